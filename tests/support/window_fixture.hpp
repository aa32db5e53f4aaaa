#pragma once
// The real main window, built in-process in a temporary working directory with its own
// config.ini and img/, with the modal boxes and file dialogs replaced by recorders.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "settings/config.hpp"
#include "support/support.hpp"
#include "toolkit/tk.hpp"
#include "window/velqorin.hpp"
#include "workflows/workflows.hpp"

namespace testing_support {

class WindowTest : public ::testing::Test {
protected:
    // Builds the window in `language` (one of the five codes).
    void build(const std::string& language = "en") {
        dir = std::make_unique<TempDir>();
        dir->copy_flags();
        write(config::kSettingsFile,
              config::encode_config(config::build_config(language), config::settings_passphrase()));
        config::lang = language;
        window::state = window::Velqorin{};
        workflows::install();
        interp = std::make_unique<tk::Interp>();
        boxes = std::make_unique<Recorder>("tk_messageBox");
        save_dialog = std::make_unique<Recorder>("tk_getSaveFile");
        open_dialog = std::make_unique<Recorder>("tk_getOpenFile");
        window::set_defaults(language);
        window::build_main_window();
        tk::update();
    }
    void TearDown() override {
        boxes.reset();
        save_dialog.reset();
        open_dialog.reset();
        interp.reset();
        dir.reset();
    }

    // Runs one command of words in the window's interpreter, like a user's action would.
    static std::string tcl(std::initializer_list<tk::Word> words) { return tk::call(words); }
    static void invoke(const std::string& button) {
        tk::call({button, "invoke"});
        tk::update();
    }
    // Moves the keyboard focus as a click would and lets every focus event be handled.
    // The pointer query is a round trip: the server's own focus events are in by then.
    static void focus_on(const std::string& widget) {
        tk::call({"focus", "-force", widget});
        tk::update();
        tk::call({"winfo", "pointerxy", "."});
        tk::update();
        ASSERT_EQ(tk::call({"focus"}), widget);
    }
    // A key pressed and released as the user types it: the toolkit gives it to the
    // widget with the focus, whichever window it arrives at.
    static void press_key(const std::string& keysym) {
        tk::call({"event", "generate", ".", "<KeyPress>", "-keysym", keysym});
        tk::call({"event", "generate", ".", "<KeyRelease>", "-keysym", keysym});
        tk::update();
        tk::call({"winfo", "pointerxy", "."});
        tk::update();
    }

    std::unique_ptr<TempDir> dir;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<Recorder> boxes, save_dialog, open_dialog;
};

}  // namespace testing_support
