#pragma once
// The real main window driven as a user drives the cipher workflows: levels by their radio
// buttons, files through the open dialog, the blocking password typed into its dialog.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/window_fixture.hpp"

extern char** environ;

namespace testing_support {

// The questions, answers and blocking password the cipher fixtures were made with.
struct Inputs {
    std::vector<std::string> questions, answers;
    std::string blocking;
};

inline Inputs fixture_inputs() {
    std::istringstream in(fixture("inputs.txt"));
    Inputs inputs;
    std::string line;
    for (int n = 0; n < 13 && std::getline(in, line); ++n) {
        if (n < 6)
            inputs.questions.push_back(line);
        else if (n < 12)
            inputs.answers.push_back(line);
        else
            inputs.blocking = line;
    }
    return inputs;
}

// How the user leaves the blocking-password dialog.
enum class Reply { Ok, ReturnKey, CancelButton, EscapeKey, CloseBox };

// What the dialog looked like when it was answered.
struct DialogSeen {
    int shown = 0;
    std::string title, prompt, show, focus, grab;
};

class WorkflowTest : public WindowTest {
protected:
    static constexpr const char* kDialog = ".password_dialog";

    static void choose_level(const std::string& level) {
        // Any name other than "Standard" or "High" selects the third radio button, so a misspelt
        // level is not reported.
        std::string radio = level == "Standard" ? ".level_standard_radio"
                            : level == "High"   ? ".level_high_radio"
                                                : ".level_zelmoq_radio";
        invoke(radio);
    }
    static std::string level() { return tcl({"set", "level"}); }

    static void set_questions(const std::vector<std::string>& q) {
        // Widgets count from 1 and the vector from 0. Given two questions, entries 1 and 2 take
        // q[0] and q[1], and entries 3 to 6 are cleared, so no text from an earlier step survives.
        for (int n = 1; n <= 6; ++n) window::entry_set(window::ask_input(n), n <= int(q.size()) ? q[n - 1] : "");
    }
    static void set_answers(const std::vector<std::string>& a) {
        for (int n = 1; n <= 6; ++n) window::entry_set(window::password_entry(n), n <= int(a.size()) ? a[n - 1] : "");
    }
    static std::vector<std::string> questions() {
        std::vector<std::string> q;
        for (int n = 1; n <= 6; ++n) q.push_back(window::entry_get(window::ask_input(n)));
        return q;
    }
    static std::vector<std::string> answers() {
        std::vector<std::string> a;
        for (int n = 1; n <= 6; ++n) a.push_back(window::entry_get(window::password_entry(n)));
        return a;
    }
    static void set_blocking(const std::string& password) { window::entry_set(window::kPasswordqEntry, password); }
    static std::string blocking() { return window::entry_get(window::kPasswordqEntry); }

    static void set_input(const std::string& text) { window::text_set(window::state.text_entry, text); }
    static std::string input() { return window::text_get(window::state.text_entry); }
    static void set_output(const std::string& text) { window::text_set(window::kTextOutput, text); }
    static std::string output() { return window::text_get(window::kTextOutput); }
    static bool mapped(const std::string& widget) { return tcl({"winfo", "ismapped", widget}) == "1"; }

    static void encrypt() { invoke(".encrypt_button"); }
    static void decrypt() { invoke(".decrypt_button"); }
    static void process() { invoke(window::state.process_button); }

    static void to_file_mode() {
        // The same button serves both directions, so the check on the current mode keeps a
        // repeated call from switching back.
        if (!window::state.is_file_mode) invoke(".mode_button");
    }
    static void to_text_mode() {
        if (window::state.is_file_mode) invoke(".mode_button");
    }
    // Chooses `path` with the current "Choose file" button; "" cancels the dialog.
    void choose_file(const std::string& path) {
        open_dialog->answers.push_back(path);
        invoke(window::state.file_button);
    }

    // File mode's Encrypt of `input`, the save dialog answered with `target`.
    void encrypt_file(const std::string& input, const std::string& target) {
        choose_file(input);
        // Queued before the button is pressed, because the save dialog takes its answer while
        // `encrypt()` is still running.
        save_dialog->answers.push_back(target);
        encrypt();
    }

    // Answers the next blocking-password dialog once it is on the screen: types `typed`
    // into its entry, then leaves it the way `how` says. Call before the action opens it.
    void answer_dialog(Reply how, const std::string& typed = "") {
        seen = DialogSeen{};
        tries = 0;
        // The callback captures `this` and writes to `seen` and `tries`, so the fixture must
        // outlive any pending timer.
        tk::create_command("test_answer_dialog", [this, how, typed](const std::vector<std::string>&) {
            std::string dialog = kDialog, entry = dialog + ".entry";
            if (tcl({"winfo", "exists", dialog}) != "1" || tcl({"winfo", "viewable", dialog}) != "1") {
                // Polls again in 10 ms until the dialog is viewable. The 500th unsuccessful run
                // does not reschedule, so waiting ends about five seconds after arming (20 + 499 ×
                // 10 ms) and `seen.shown` stays 0.
                if (++tries < 500) tcl({"after", 10, "test_answer_dialog"});
                return std::string();
            }
            ++seen.shown;
            seen.title = tcl({"wm", "title", dialog});
            // Finds the prompt by widget class, so it does not depend on the label's path; with
            // several labels the last one wins.
            for (const std::string& child : split_list(tcl({"winfo", "children", dialog})))
                if (tcl({"winfo", "class", child}) == "Label") seen.prompt = tcl({child, "cget", "-text"});
            seen.show = tcl({entry, "cget", "-show"});
            seen.focus = tcl({"focus"});
            seen.grab = tcl({"grab", "current"});
            // Appends to whatever the entry already holds. The state above is recorded first,
            // since the reply may destroy the dialog.
            tcl({entry, "insert", "end", typed});
            switch (how) {
                case Reply::Ok:
                    tcl({dialog + ".buttons.ok", "invoke"});
                    break;
                case Reply::CancelButton:
                    tcl({dialog + ".buttons.cancel", "invoke"});
                    break;
                case Reply::ReturnKey:
                    tcl({"event", "generate", entry, "<Return>"});
                    break;
                case Reply::EscapeKey:
                    tcl({"event", "generate", entry, "<Escape>"});
                    break;
                case Reply::CloseBox:
                    close_box("Password");
                    break;
            }
            return std::string();
        });
        tcl({"after", 20, "test_answer_dialog"});
    }
    // Cancels by script text, which does nothing if no timer is pending. Use it when the dialog
    // may not have appeared, or polling would carry on into later steps.
    void stop_answering() { tcl({"after", "cancel", "test_answer_dialog"}); }

    // The window manager's close box: a WM_DELETE_WINDOW message from another client.
    static void close_box(const std::string& title) {
        std::string tool = xclose_tool();
        char* argv[] = {tool.data(), const_cast<char*>(title.c_str()), const_cast<char*>("5"), nullptr};
        pid_t pid;
        if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ) != 0) return;
        int status = 0;
        // Blocks the event loop until the helper exits, so Tk handles the close message only after
        // this returns.
        waitpid(pid, &status, 0);
    }
    static std::string xclose_tool() {
        // Resolved from the running test binary, not the working directory; `xclose` must sit
        // beside it.
        return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "xclose").string();
    }

    // Leaves the parsing to Tcl so that quoting is respected: `a {b c}` gives two items, "a" and
    // "b c".
    static std::vector<std::string> split_list(const std::string& list) {
        std::vector<std::string> items;
        int n = std::stoi(tcl({"llength", list}));
        for (int i = 0; i < n; ++i) items.push_back(tcl({"lindex", list, i}));
        return items;
    }

    // Every message box shown so far, as "title / message".
    std::vector<std::string> box_texts() const {
        std::vector<std::string> texts;
        for (const Call& call : boxes->calls) texts.push_back(call["-title"] + " / " + call["-message"]);
        return texts;
    }

    // Reset by each `answer_dialog` call, so read it before arming the next reply.
    DialogSeen seen;
    int tries = 0;
};

inline const std::string kFillAll = "Error / All fields must be filled.";
inline const std::string kDecryptedProblem =
    "Error / The text could not be decrypted. Make sure you have entered the correct passwords.";
inline const std::string kWrongPassword = "Error / Wrong password!";
inline const std::string kPastedTooLarge =
    "Error / The encrypted text is larger than 1 MiB, the largest this program can decrypt in text mode. File mode "
    "decrypts any encrypted file that holds up to 1535 MiB.";

}  // namespace testing_support
