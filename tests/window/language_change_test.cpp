// The language change from the top bar: Change, then a flag, in the real window.
#include <unistd.h>

#include "common/base64.hpp"
#include "common/crypto.hpp"
#include "support/window_fixture.hpp"

using testing_support::WindowTest;

namespace {

const std::string top = window::kFrameTop;
// Pressing this button makes the five flag buttons; the language changes just when one of those is
// pressed.
const std::string change = top + ".settings_button";

// A settings file of any bytes under any pass phrase.
std::string file_of(const std::string& bytes, const std::string& password = config::settings_passphrase()) {
    // The IV is a fixed 16 bytes, one AES block, so the same text under the same pass phrase gives
    // the same file. It stands unencrypted before the ciphertext, and the key is the SHA-256 of
    // the pass phrase. The default pass phrase is the one stored_text() decodes with; another one
    // gives a file whose form is right but whose key is wrong.
    std::string iv = "0123456789abcdef";
    return common::base64_encode(iv +
                                 common::aes256_cbc_encrypt(common::sha256(password), iv, common::pkcs7_pad(bytes)));
}

std::string stored_text() {
    // Reads through the program's own decoder, so a comparison covers the whole stored text: an
    // extra line or a trailing line break would show.
    return config::decode_config(testing_support::read(config::kSettingsFile), config::settings_passphrase());
}

std::string grid_value(const std::string& widget, const char* option) {
    // For a widget that is not on the grid, grid info is empty and Tcl's dict get fails, so this
    // suits placed widgets alone. The option is named with its dash, as in "-column".
    return tk::call({"dict", "get", tk::call({"grid", "info", widget}), option});
}

// Where each widget of the top bar stands on the screen.
std::map<std::string, std::string> placements(const std::vector<std::string>& widgets) {
    std::map<std::string, std::string> out;
    // Screen coordinates rather than those within the parent, as "x,y WIDTHxHEIGHT", so a shift of
    // the bar itself would show as well.
    for (const auto& w : widgets)
        out[w] = tk::call({"winfo", "rootx", w}) + "," + tk::call({"winfo", "rooty", w}) + " " +
                 tk::call({"winfo", "width", w}) + "x" + tk::call({"winfo", "height", w});
    return out;
}

std::vector<std::string> bar_widgets() {
    std::vector<std::string> out;
    for (const char* name : {"label_lang", "flag_button_current", "settings_button", "label_1", "label_2", "label_3",
                             "label_4", "label_5", "label_6"})
        out.push_back(top + "." + name);
    return out;
}

TEST_F(WindowTest, ChangeShowsTheFiveFlagsOverTheSpacers) {
    build("pl");
    invoke(change);
    // kFlags and state.flag_button run in parallel: entry i of both is the same flag, in column 9
    // + i. The first flag is thus in column 9 and the fifth in column 13, over label_1 to label_5.
    for (int i = 0; i < 5; ++i) {
        const char* code = window::kFlags[i].code;
        SCOPED_TRACE(code);
        const std::string& b = window::state.flag_button[i];
        // Stops here on an empty name, since the queries below need a widget path.
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(grid_value(b, "-row"), "0");
        EXPECT_EQ(grid_value(b, "-column"), std::to_string(9 + i));
        EXPECT_EQ(grid_value(b, "-padx"), "1");
        EXPECT_EQ(grid_value(b, "-pady"), "0");
        EXPECT_EQ(tcl({b, "cget", "-image"}), std::string("img_") + code + "_tk");
        EXPECT_EQ(tcl({b, "cget", "-cursor"}), "hand2");
        EXPECT_EQ(tcl({b, "cget", "-text"}), "");
        EXPECT_EQ(tcl({b, "cget", "-background"}), "#333");  // from the option database
        EXPECT_EQ(tcl({"winfo", "ismapped", b}), "1");
        // The spacer of the same cell stays beneath the button.
        EXPECT_EQ(grid_value(top + ".label_" + std::to_string(i + 1), "-column"), std::to_string(9 + i));
    }
    // Showing the flags decides nothing yet: no message box and no request to quit.
    EXPECT_TRUE(boxes->calls.empty());
    EXPECT_FALSE(window::state.quit);
}

TEST_F(WindowTest, PressingChangeAgainShowsTheSameFlagsInTheSameCells) {
    build("en");
    // Taken before the first press, so the comparison at the end covers both presses together.
    auto fixed = placements(bar_widgets());
    invoke(change);
    // Copies of the names, because the next press overwrites state.flag_button with those of the
    // new buttons.
    std::vector<std::string> first(std::begin(window::state.flag_button), std::end(window::state.flag_button));
    auto first_places = placements(first);
    invoke(change);
    std::vector<std::string> second(std::begin(window::state.flag_button), std::end(window::state.flag_button));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(window::kFlags[i].code);
        EXPECT_NE(second[i], first[i]) << "the name is bound to a new button";
        // The two maps have different keys, as the new buttons have new names, so the rectangles
        // are compared by value.
        EXPECT_EQ(placements({second[i]})[second[i]], first_places[first[i]]);
        EXPECT_EQ(tcl({second[i], "cget", "-image"}), tcl({first[i], "cget", "-image"}));
        EXPECT_EQ(tcl({"winfo", "exists", first[i]}), "1") << "earlier buttons stay";
        EXPECT_EQ(grid_value(first[i], "-column"), std::to_string(9 + i));
    }
    EXPECT_EQ(placements(bar_widgets()), fixed) << "no other widget moves";
}

struct Change {
    const char* start;
    const char* flag;
};
// GoogleTest calls this to print the parameter; without it a failure would show the raw bytes of
// the struct.
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.start << " to " << c.flag;
}

class LanguageChangeTest : public WindowTest, public ::testing::WithParamInterface<Change> {};

TEST_P(LanguageChangeTest, FlagRewritesTheFileShowsTheBoxInTheOldLanguageAndEnds) {
    const Change& c = GetParam();
    build(c.start);
    std::string before = testing_support::read(config::kSettingsFile);
    // Both texts are fetched before the flag is pressed, so they are in the starting language,
    // which the box has to use.
    std::string title = config::tr("Lang_changed"), message = config::tr("Restart_app");
    invoke(change);
    // Finds the button by language code, comparing characters rather than pointers. The search
    // ends at a match alone, so a flag named in the parameters has to be one of kFlags.
    int index = 0;
    while (window::kFlags[index].code != std::string(c.flag)) ++index;
    invoke(window::state.flag_button[index]);

    std::string after = testing_support::read(config::kSettingsFile);
    EXPECT_NE(after, before) << "a fresh IV even for the language in use";
    // "lang:" and a two-letter code make 7 bytes, padded to one 16-byte block. With the 16-byte IV
    // that is 32 bytes, and base64 turns these into 11 groups of 4, or 44 characters, with no line
    // break at the end.
    EXPECT_EQ(after.size(), 44u);
    EXPECT_EQ(stored_text(), std::string("lang:") + c.flag);
    ASSERT_EQ(boxes->calls.size(), 1u);
    EXPECT_EQ(boxes->calls[0]["-icon"], "info");
    EXPECT_EQ(boxes->calls[0]["-title"], title);
    EXPECT_EQ(boxes->calls[0]["-message"], message);
    EXPECT_TRUE(window::state.quit);
    EXPECT_EQ(config::lang, c.start) << "the language in use is left alone";
}

// "de" to "de" is the case of choosing the language already in use, which must still rewrite the
// file, show the box and quit.
INSTANTIATE_TEST_SUITE_P(Flags, LanguageChangeTest,
                         ::testing::Values(Change{"pl", "en"}, Change{"de", "de"}, Change{"en", "cn"},
                                           Change{"cn", "es"}),
                         [](const auto& info) { return std::string(info.param.start) + "_to_" + info.param.flag; });

TEST_F(WindowTest, PolishBoxReadsInPolish) {
    build("pl");
    invoke(change);
    invoke(window::state.flag_button[0]);
    ASSERT_EQ(boxes->calls.size(), 1u);
    // Literal texts, where the test above compares with config::tr: a wrong entry in the
    // translation table would pass there and fail here.
    EXPECT_EQ(boxes->calls[0]["-title"], "Język zmieniony");
    EXPECT_EQ(boxes->calls[0]["-message"], "Uruchom ponownie aplikację.");
    EXPECT_EQ(stored_text(), "lang:en");
}

TEST_F(WindowTest, StoredExtraLinesOrNoLangLineAreReplacedByTheLangLineAlone) {
    for (const char* text : {"colour:red\nlang:pl\nsize:10", "colour:red"}) {
        SCOPED_TRACE(text);
        build("pl");
        // Written after build(), so the window starts from its usual settings and the flag press
        // is what meets this file.
        testing_support::write(config::kSettingsFile, file_of(text));
        invoke(change);
        invoke(window::state.flag_button[2]);
        EXPECT_EQ(stored_text(), "lang:de");
        EXPECT_TRUE(window::state.quit);
        // Ends this pass's window before the next build(). GoogleTest calls TearDown() once more
        // after the test body, so it has to bear being called twice.
        TearDown();
    }
}

struct Damage {
    const char* name;
    std::string content;  // empty: config.ini is deleted
};
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class LanguageChangeFailureTest : public WindowTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(LanguageChangeFailureTest, LeavesTheFileAsItWasShowsNothingAndGoesOn) {
    // The window is built first and the file damaged afterwards, so the failure arises in the
    // change and not at the start.
    const Damage& d = GetParam();
    build("pl");
    if (d.content.empty())
        ASSERT_EQ(::unlink(config::kSettingsFile), 0);
    else
        testing_support::write(config::kSettingsFile, d.content);
    invoke(change);
    // Capturing starts after Change was pressed, so the report holds what the flag press alone
    // wrote.
    testing::internal::CaptureStderr();
    invoke(window::state.flag_button[0]);
    std::string report = testing::internal::GetCapturedStderr();

    EXPECT_NE(report.find("velqorin: change_language: "), std::string::npos) << report;
    EXPECT_TRUE(boxes->calls.empty());
    EXPECT_FALSE(window::state.quit);
    EXPECT_EQ(config::lang, "pl");
    // The content is compared byte for byte, so a rewrite with the same meaning but a fresh IV
    // would fail too.
    if (d.content.empty())
        EXPECT_FALSE(testing_support::exists(config::kSettingsFile)) << "a missing file is not created";
    else
        EXPECT_EQ(testing_support::read(config::kSettingsFile), d.content);
    // The flags stay on the screen, so the user can try again without pressing Change.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tcl({"winfo", "ismapped", window::state.flag_button[i]}), "1");
}

// The cases fail at different depths. "abcd" is valid base64 but gives 3 bytes, fewer than an IV.
// The other pass phrase gives the wrong key. The last three decrypt properly and are wrong as
// text: the byte 0xFF occurs nowhere in UTF-8, one line has a second colon, and a final line break
// leaves an empty last line.
INSTANTIATE_TEST_SUITE_P(
    Files, LanguageChangeFailureTest,
    ::testing::Values(Damage{"deleted", ""}, Damage{"white_space_only", " \n\t\n"}, Damage{"too_short", "abcd"},
                      Damage{"other_pass_phrase", file_of("lang:pl", "AnotherPassPhrase123abcdefgh")},
                      Damage{"not_utf8", file_of("lang:\xff")}, Damage{"two_colons", file_of("lang:pl:x")},
                      Damage{"trailing_line_break", file_of("lang:pl\n")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, AFlagPressedAgainAfterAFailureRunsTheWholeChange) {
    build("de");
    std::string saved = testing_support::read(config::kSettingsFile);
    ASSERT_EQ(::unlink(config::kSettingsFile), 0);
    invoke(change);
    // Keeps the expected report out of the test's output; fetching it below also ends the capture,
    // so its text is dropped on purpose.
    testing::internal::CaptureStderr();
    invoke(window::state.flag_button[3]);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(window::state.quit);

    testing_support::write(config::kSettingsFile, saved);
    // The same button as in the failed try, without a new press of Change: the failure must not
    // have used it up.
    invoke(window::state.flag_button[3]);
    EXPECT_EQ(stored_text(), "lang:es");
    // One box in total, so the failed first press showed none.
    ASSERT_EQ(boxes->calls.size(), 1u);
    EXPECT_EQ(boxes->calls[0]["-title"], "Sprache geändert");
    EXPECT_TRUE(window::state.quit);
}

}  // namespace
