// The settings window built for real in a temporary working directory, driven through
// its buttons; the error box is replaced by a recorder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tk.h>

#include <memory>

#include "settings/config.hpp"
#include "support/support.hpp"
#include "toolkit/tk.hpp"

using testing_support::Recorder;
using testing_support::TempDir;

namespace {

// The order matters: it is the left-to-right order of the flags, and the layout test builds the
// expected packing list from it.
const char* const kCodes[] = {"en", "pl", "de", "es", "cn"};

std::string flag_button(const std::string& code) {
    return ".flag_frame.flag_button_" + code;
}

TEST(SettingsWindowGeometry, CentresOnTheScreenTruncatingTowardZero) {
    struct Case {
        int width, height;
        const char* geometry;
    };
    // Each offset is half the difference between the screen and the 460 x 130 window: (800 - 460)
    // / 2 = 170 and (600 - 130) / 2 = 235. On the 400 x 100 screen it is (400 - 460) / 2 = -30 and
    // (100 - 130) / 2 = -15.
    const Case cases[] = {
        {800, 600, "460x130+170+235"},  // whole halves
        {801, 601, "460x130+170+235"},  // 170.5 and 235.5
        {400, 100, "460x130+-30+-15"},  // smaller than the window: the sign follows the "+"
        {459, 129, "460x130+0+0"},      // -0.5 truncates to 0, not -1
        {1280, 1024, "460x130+410+447"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(config::settings_window_geometry(c.width, c.height), c.geometry) << c.width << "x" << c.height;
}

// Does without the fixture, whose SetUp builds the window at once; here the picture has to be
// replaced first.
TEST(SettingsWindowPictures, ASquarePictureIsStretchedToFillTheFlag) {
    TempDir dir;
    dir.copy_flags();
    tk::Interp interp;
    // 64 x 64: red on the left half, blue on the right.
    tk::call({"image", "create", "photo", "square", "-width", 64, "-height", 64});
    // The second corner of -to is exclusive: red fills columns 0 to 31, and blue starts at column
    // 32.
    tk::call({"square", "put", "#ff0000", "-to", 0, 0, 32, 64});
    tk::call({"square", "put", "#0000ff", "-to", 32, 0, 64, 64});
    // Overwrites the copied German flag. This must come before build_settings_window, which loads
    // the pictures.
    tk::call({"square", "write", "img/de.png", "-format", "png"});
    config::build_settings_window();
    // Kept in proportion it would be 30 x 30, and the right-hand columns would not be blue.
    EXPECT_EQ(tk::call({"img_de_tk", "get", 2, 15}), "255 0 0");
    // Stretched from 64 to 40 columns, the colour edge moves from column 32 to column 20. Columns
    // 2 and 37 lie well away from it, so smoothing at the edge cannot disturb the check.
    EXPECT_EQ(tk::call({"img_de_tk", "get", 37, 15}), "0 0 255");
    EXPECT_EQ(tk::call({"img_de_tk", "get", 39, 29}), "0 0 255");
    EXPECT_EQ(tk::call({"img_de_tk", "get", 0, 0}), "255 0 0");
}

class SettingsWindowTest : public ::testing::Test {
protected:
    // The order is needed: the flags must be in the working directory and the message box replaced
    // before the window is built. The final update lets Tk map the window, so that sizes and
    // positions can be read.
    void SetUp() override {
        dir = std::make_unique<TempDir>();
        dir->copy_flags();
        // The language is a global that outlives a test, so it is cleared here and again in
        // TearDown.
        config::lang.reset();
        interp = std::make_unique<tk::Interp>();
        boxes = std::make_unique<Recorder>("tk_messageBox");
        config::build_settings_window();
        tk::update();
    }
    // Takes things down in the reverse order of SetUp: the recorder goes while the interpreter
    // whose command it replaced still exists, and the folder goes last.
    void TearDown() override {
        boxes.reset();
        interp.reset();
        dir.reset();
        config::lang.reset();
    }

    static std::string tcl(std::initializer_list<tk::Word> words) { return tk::call(words); }
    static void invoke(const std::string& button) {
        tk::call({button, "invoke"});
        // Handles the events the command left pending, so that the checks see the finished window.
        tk::update();
    }
    // Tk returns null once the main window is destroyed, while the interpreter itself lives on.
    // Asking a widget instead would raise a Tcl error after the window has closed.
    bool window_exists() const { return Tk_MainWindow(interp->get()) != nullptr; }
    // Comparing with a std::string compares the characters, not the pointers. An empty chosen
    // matches no code, so all five flags are expected dark.
    void expect_marks(const std::string& chosen) {
        for (const char* code : kCodes)
            EXPECT_EQ(tcl({flag_button(code), "cget", "-bg"}), code == chosen ? "white" : "#222") << code;
    }
    // The window's own texts stay Polish whatever language is chosen; one test calls this again
    // after picking "cn".
    void expect_polish_texts() {
        EXPECT_EQ(tcl({"wm", "title", "."}), "Ustawienia Velqorin");
        EXPECT_EQ(tcl({".flag_frame.text1_label", "cget", "-text"}), "Wybierz język aplikacji:");
        EXPECT_EQ(tcl({".save_button", "cget", "-text"}), "Zapisz");
    }

    std::unique_ptr<TempDir> dir;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<Recorder> boxes;
};

TEST_F(SettingsWindowTest, HasItsFixedSizePlaceAndLook) {
    expect_polish_texts();
    // Equal minimum and maximum sizes keep the user from resizing the window.
    EXPECT_EQ(tcl({"wm", "minsize", "."}), "460 130");
    EXPECT_EQ(tcl({"wm", "maxsize", "."}), "460 130");
    EXPECT_EQ(tcl({"winfo", "ismapped", "."}), "1");
    int sw = std::stoi(tcl({"winfo", "screenwidth", "."}));
    int sh = std::stoi(tcl({"winfo", "screenheight", "."}));
    // Uses the real screen size, so the test does not depend on the display it runs on.
    EXPECT_EQ(tcl({"wm", "geometry", "."}), config::settings_window_geometry(sw, sh));
    EXPECT_EQ(tcl({"winfo", "width", "."}), "460");
    EXPECT_EQ(tcl({"winfo", "height", "."}), "130");
    EXPECT_EQ(tcl({".", "cget", "-background"}), "#222");

    EXPECT_EQ(tcl({".flag_frame", "cget", "-background"}), "#222");
    EXPECT_EQ(tcl({".flag_frame.text1_label", "cget", "-font"}), "Arial 10");
    EXPECT_EQ(tcl({".flag_frame.text1_label", "cget", "-foreground"}), "#fff");
    EXPECT_EQ(tcl({".flag_frame.text1_label", "cget", "-background"}), "#222");
    EXPECT_EQ(tcl({".save_button", "cget", "-font"}), "Arial 12");
    EXPECT_EQ(tcl({".save_button", "cget", "-foreground"}), "#fff");
    EXPECT_EQ(tcl({".save_button", "cget", "-background"}), "#339999");

    // Label then the five flags left to right in a row at the top, Save at the bottom.
    std::string row = ".flag_frame.text1_label";
    for (const char* code : kCodes) row += " " + flag_button(code);
    // `pack slaves` lists widgets in packing order, which for side left is also their order from
    // left to right.
    EXPECT_EQ(tcl({"pack", "slaves", ".flag_frame"}), row);
    EXPECT_EQ(tcl({"pack", "slaves", "."}), ".flag_frame .save_button");
    // `pack info` returns option and value pairs, which Tcl can read as a dictionary.
    EXPECT_EQ(tcl({"dict", "get", tcl({"pack", "info", ".flag_frame"}), "-side"}), "top");
    EXPECT_EQ(tcl({"dict", "get", tcl({"pack", "info", ".save_button"}), "-side"}), "bottom");

    for (const char* code : kCodes) {
        SCOPED_TRACE(code);
        std::string button = flag_button(code);
        std::string image = std::string("img_") + code + "_tk";
        EXPECT_EQ(tcl({button, "cget", "-image"}), image);
        EXPECT_EQ(tcl({"image", "width", image}), "40");
        EXPECT_EQ(tcl({"image", "height", image}), "30");
        EXPECT_EQ(tcl({button, "cget", "-text"}), "");
        std::string pack = tcl({"pack", "info", button});
        EXPECT_EQ(tcl({"dict", "get", pack, "-side"}), "left");
        EXPECT_EQ(tcl({"dict", "get", pack, "-padx"}), "5");
        EXPECT_EQ(tcl({"dict", "get", pack, "-pady"}), "5");
    }
    expect_marks("");  // no flag stands out before a choice
}

TEST_F(SettingsWindowTest, AFlagBecomesTheLanguageAndTheOnlyWhiteFlag) {
    invoke(flag_button("pl"));
    EXPECT_EQ(config::lang, "pl");
    expect_marks("pl");
    invoke(flag_button("de"));
    EXPECT_EQ(config::lang, "de");
    expect_marks("de");
    // A second click on the chosen flag must leave it chosen, not switch it off.
    invoke(flag_button("de"));
    EXPECT_EQ(config::lang, "de");
    expect_marks("de");
    invoke(flag_button("cn"));
    EXPECT_EQ(config::lang, "cn");
    expect_marks("cn");
    expect_polish_texts();
    EXPECT_FALSE(testing_support::exists(config::kSettingsFile)) << "a choice alone writes nothing";
}

TEST_F(SettingsWindowTest, SaveWithoutAUsableLanguageShowsTheErrorBoxAndWritesNothing) {
    // No value (no file was found), and stored values the load does not accept.
    const std::optional<std::string> refused[] = {std::nullopt, "EN", "", " de", "fr"};
    // With a file already in place, a refused save that still emptied or rewrote it would show.
    testing_support::write(config::kSettingsFile, "left as it was");
    for (const auto& value : refused) {
        SCOPED_TRACE(value.value_or("<no value>"));
        config::lang = value;
        // Each refused value has to raise its own single box, so those of the earlier rounds are
        // dropped.
        boxes->calls.clear();
        invoke(".save_button");
        ASSERT_EQ(boxes->calls.size(), 1u);
        EXPECT_EQ(boxes->calls[0]["-title"], "Błąd");
        EXPECT_EQ(boxes->calls[0]["-icon"], "error");
        EXPECT_FALSE(boxes->calls[0]["-message"].empty());
        // The refused value stays as it was; it is not cleared or replaced by a default.
        EXPECT_EQ(config::lang, value);
        EXPECT_TRUE(window_exists());
        EXPECT_EQ(testing_support::read(config::kSettingsFile), "left as it was");
    }
}

TEST_F(SettingsWindowTest, SaveWithNoFileCreatesNone) {
    invoke(".save_button");
    EXPECT_EQ(boxes->calls.size(), 1u);
    EXPECT_FALSE(testing_support::exists(config::kSettingsFile));
    EXPECT_TRUE(window_exists());
}

TEST_F(SettingsWindowTest, SaveAfterARefusalWritesTheChoiceAloneAndClosesTheWindow) {
    // The earlier content cannot be decoded, so a save that first had to read it would fail here.
    testing_support::write(config::kSettingsFile, "not Base64 at all: %%%");
    invoke(".save_button");
    ASSERT_EQ(boxes->calls.size(), 1u);
    invoke(flag_button("pl"));
    // Two choices in a row: only the last may reach the file.
    invoke(flag_button("de"));
    invoke(".save_button");
    // Still the one box from the refusal above, as the recorder was not cleared.
    EXPECT_EQ(boxes->calls.size(), 1u) << "no box on success";
    EXPECT_FALSE(window_exists());
    std::string file = testing_support::read(config::kSettingsFile);
    // The exact size shows that nothing of the earlier text, and no extra line break, is left
    // around the new content.
    EXPECT_EQ(file.size(), 44u);
    EXPECT_EQ(config::decode_config(file, config::settings_passphrase()), "lang:de");
    EXPECT_EQ(config::lang, "de");
}

TEST_F(SettingsWindowTest, AFailedWriteKeepsTheWindowAndASecondSaveWritesAnew) {
    // A directory under the settings file's name makes opening it for writing fail, even for a
    // user whom file permissions would not stop.
    ASSERT_EQ(::mkdir(config::kSettingsFile, 0755), 0);  // cannot be written as a file
    invoke(flag_button("es"));
    testing::internal::CaptureStderr();
    invoke(".save_button");
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("save_data"), std::string::npos) << report;
    EXPECT_TRUE(boxes->calls.empty()) << "the failure shows no message";
    EXPECT_TRUE(window_exists());
    // The choice and its white mark survive the failure, so the second save below needs no new
    // click on a flag.
    EXPECT_EQ(config::lang, "es");
    expect_marks("es");

    // rmdir succeeds only on an empty directory, so this also shows that the failed save left
    // nothing inside it.
    ASSERT_EQ(::rmdir(config::kSettingsFile), 0);
    invoke(".save_button");
    EXPECT_FALSE(window_exists());
    EXPECT_EQ(config::decode_config(testing_support::read(config::kSettingsFile), config::settings_passphrase()),
              "lang:es");
}

}  // namespace
