// The main window's body as built: every widget's class, text, own options and grid cell,
// read back from the real widgets.
#include <tcl.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "support/window_fixture.hpp"

using config::tr;
using testing_support::WindowTest;

namespace {

// The defaults are those of Tk's grid, so an entry gives values up to the last one that differs.
// Cell{1, 0, 4, 1, 10, 10} is row 1, column 0, four columns wide, one row high, with 10 pixels of
// padding both ways.
struct Cell {
    int row, column, columnspan = 1, rowspan = 1, padx = 0, pady = 0;
    std::string sticky = "";
};

// Readable in a failure message, and in the same order as `grid info` gives its fields.
std::string describe(const Cell& c) {
    // Cell has no comparison of its own: the test compares these texts, so a field left out here
    // would go unchecked. The span is columns before rows: four columns and one row read "span
    // 4x1".
    return "row " + std::to_string(c.row) + " column " + std::to_string(c.column) + " span " +
           std::to_string(c.columnspan) + "x" + std::to_string(c.rowspan) + " pad " + std::to_string(c.padx) + "," +
           std::to_string(c.pady) + " sticky '" + c.sticky + "'";
}

// Stands for "the toolkit's own default": no option database entry and nothing set.
const std::string kToolkitDefault = "<toolkit default>";

using Options = std::vector<std::pair<std::string, std::string>>;

// One expected widget. The test checks the options listed here and no others, so an option that
// matters has to be named, if need be with kToolkitDefault.
struct Widget {
    std::string path;
    std::string cls;
    std::string text;  // -text, or the content of an entry or text box
    Options options;
    std::optional<Cell> cell;  // none: made but not placed
};

// Joins the lists without replacing anything: an option named in both is checked against both
// values, so the second list cannot override the first.
Options operator+(Options a, const Options& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the option database gives each class.
const Options kLabelLook = {{"-foreground", "#339999"}, {"-background", "#222"}, {"-font", "Arial 11"}};
const Options kFieldColours = {{"-foreground", "#fff"}, {"-background", "#333"}};
const Options kButtonLook = {{"-foreground", "#fff"}, {"-background", "#333"}, {"-font", "Arial 11"}};
// Not built on kLabelLook, because font and foreground differ from it and both values would then
// be checked.
const Options kWhiteNote = {{"-font", "Arial 10"}, {"-foreground", "#fff"}, {"-background", "#222"}};
const Options kActionButton = {{"-font", "Arial 12"}, {"-foreground", "#fff"}, {"-background", "#339999"}};

std::vector<Widget> expected_body() {
    // Call this after build(): tr() and default_ask give the texts of the language in use at that
    // moment.
    const auto& ask = window::state.default_ask;
    // Texts written as literals, such as "Poziom:" and "File_to_encrypt:", are expected unchanged
    // in each language tested. An entry with std::nullopt must exist but stand in no grid cell.
    std::vector<Widget> w = {
        {".text1_label", "Label", tr("Text_to_encrypt") + "/" + tr("Text_to_decrypt") + "/File_to_encrypt:", kLabelLook,
         Cell{1, 0, 4, 1, 10, 10}},
        {".text2_label", "Label", tr("Sub_info"), kWhiteNote + Options{{"-justify", kToolkitDefault}},
         Cell{2, 1, 3, 1, 4, 5}},
        {".mode_button", "Button", tr("Switch_mode"), kButtonLook + Options{{"-command", "switch_mode"}},
         Cell{2, 0, 2, 1, 4, 5, "w"}},
        {".file_info_label", "Label", "", kLabelLook, std::nullopt},
        {".file_button", "Button", tr("Choose_file"), kButtonLook + Options{{"-command", "open_file_dialog"}},
         std::nullopt},
        {".text_entry", "Text", "", kFieldColours + Options{{"-font", "Arial 10"}, {"-height", "10"}, {"-width", "65"}},
         Cell{3, 0, 4, 3, 10, 10}},
        {".process_button",
         "TButton",
         tr("Process_ciphertext"),
         {{"-style", "Submit.TButton"}, {"-command", "questions_button_click"}},
         Cell{5, 1, 3, 1, 10, 10, "es"}},
        {".text5_label", "Label", tr("Encyrpt_hsteps") + ":", kLabelLook, Cell{1, 4, 1, 1, 4, 4}},
        {".text4_label", "Label", tr("Encyrpt_steps"), kWhiteNote + Options{{"-width", "60"}, {"-justify", "left"}},
         Cell{2, 4, 1, 1, 4, 4}},
        {".text6_label", "Label", tr("Decyrpt_hsteps") + ":", kLabelLook, Cell{3, 4, 1, 1, 4, 4}},
        {".text7_label", "Label", tr("Decyrpt_steps"), kWhiteNote + Options{{"-width", "60"}, {"-justify", "left"}},
         Cell{4, 4, 1, 1, 4, 4}},
        {".text3_label",
         "Label",
         tr("top_message"),
         {{"-font", "Arial 9"},
          {"-foreground", "#fff"},
          {"-background", "#222"},
          {"-width", "65"},
          {"-wraplength", "440"},
          {"-anchor", "w"},
          {"-justify", "left"}},
         Cell{5, 4, 1, 2, 4, 5}},
        {".level_label", "Label", "Poziom:", kLabelLook, Cell{6, 0}},
        {".passwordq_label", "Label", tr("passwordq") + ":", kLabelLook, std::nullopt},
        {".passwordq_entry", "Entry", "", kFieldColours + Options{{"-show", "*"}, {"-width", kToolkitDefault}},
         std::nullopt},
        {".question_header",
         "Label",
         tr("Th_quest"),
         {{"-wraplength", "240"}, {"-font", "Arial 9"}, {"-width", "38"}, {"-foreground", "#339999"}},
         Cell{7, 0, 3}},
        {".answer_header",
         "Label",
         tr("Th_pass"),
         {{"-wraplength", "100"}, {"-font", "Arial 9"}, {"-width", "20"}, {"-foreground", "#339999"}},
         Cell{7, 3}},
    };
    const char* levels[] = {"Standard", "High", "Zelmoq"};
    const char* radios[] = {".level_standard_radio", ".level_high_radio", ".level_zelmoq_radio"};
    // The three buttons follow the level label along row 6: Standard in column 1, High in 2,
    // Zelmoq in 3. They share the variable "level", which is what makes them exclude one another.
    for (int i = 0; i < 3; ++i)
        w.push_back({radios[i],
                     "Radiobutton",
                     levels[i],
                     {{"-variable", "level"},
                      {"-value", levels[i]},
                      {"-command", "toggle_questions"},
                      {"-font", "Arial 11"},
                      {"-foreground", kToolkitDefault},
                      {"-background", kToolkitDefault}},
                     Cell{6, i + 1}});
    for (int n = 1; n <= 6; ++n) {
        // The header labels are in row 7, so question 1 is in row 8 and question 6 in row 13. In
        // each row the label takes column 0, the question columns 1 and 2, and the password column
        // 3. The widget names count from 1 but default_ask from 0, hence ask[n - 1].
        int row = 7 + n;
        w.push_back({window::ask_label(n), "Label", tr("pass" + std::to_string(n)), kLabelLook, Cell{row, 0, 1, 1, 5}});
        w.push_back({window::ask_input(n), "Entry", ask[n - 1],
                     kFieldColours + Options{{"-font", "Arial 10"}, {"-width", "33"}, {"-show", kToolkitDefault}},
                     Cell{row, 1, 2}});
        // The password is masked with "*", while the question above must keep the toolkit's
        // default for -show and so stay readable.
        w.push_back({window::password_entry(n), "Entry", "",
                     kFieldColours + Options{{"-font", "Arial 10"}, {"-width", "20"}, {"-show", "*"}}, Cell{row, 3}});
    }
    w.push_back({".encrypt_button", "Button", tr("Encrypt"),
                 kActionButton + Options{{"-command", "encrypt_button_click"}}, Cell{15, 1, 2, 1, 10, 10}});
    w.push_back({".decrypt_button", "Button", tr("Decrypt"),
                 kActionButton + Options{{"-command", "decrypt_button_click"}}, Cell{15, 3, 1, 1, 10, 10}});
    w.push_back({".save_button", "Button", "↓ " + tr("Download_file") + " ↓",
                 kActionButton + Options{{"-command", "save_to_file"}}, Cell{14, 4, 1, 1, 10, 10}});
    w.push_back({".text_label", "Label", tr("Encrypted_text") + "/" + tr("Decrypted") + ":", kLabelLook, Cell{7, 4}});
    // Six rows from row 8 reach down to row 13, so the box stands beside the six questions, under
    // its label in row 7 and above the save button in row 14.
    w.push_back({".text_output", "Text", "",
                 kFieldColours + Options{{"-font", "Arial 9"}, {"-height", "10"}, {"-width", "68"}}, Cell{8, 4, 1, 6}});
    w.push_back({".quit_button",
                 "Button",
                 tr("Close_app"),
                 {{"-background", "#800000"}, {"-foreground", "#fff"}, {"-font", "Arial 11"}, {"-command", "quit"}},
                 Cell{15, 4, 1, 1, 20, 2, "e"}});
    return w;
}

// Splits with Tcl's own list parser, since splitting at blanks would break quoted elements:
// "-sticky {}" has to give an empty second element, not two braces. Text that is not a valid list
// gives an empty vector.
std::vector<std::string> words_of(const std::string& list) {
    Tcl_Obj* obj = tk::to_tcl(list);
    // Holds a reference while the list is in use. The item pointers belong to the list object, so
    // their texts are copied out before the release below, which may free it.
    Tcl_IncrRefCount(obj);
    int n = 0;
    Tcl_Obj** items = nullptr;
    std::vector<std::string> out;
    if (Tcl_ListObjGetElements(nullptr, obj, &n, &items) == TCL_OK)
        for (int i = 0; i < n; ++i) out.push_back(tk::from_tcl(items[i]));
    Tcl_DecrRefCount(obj);
    return out;
}

std::optional<Cell> placed_cell(const std::string& path) {
    auto info = words_of(tk::call({"grid", "info", path}));
    // Tk answers with an empty list for a widget that no grid manages, which is how "made but not
    // placed" is recognised.
    if (info.empty()) return std::nullopt;
    std::map<std::string, std::string> f;
    // The list alternates names and values, as in "-row 3 -column 0"; the bound i + 1 keeps the
    // value's index inside the list.
    for (std::size_t i = 0; i + 1 < info.size(); i += 2) f[info[i]] = info[i + 1];
    // These three fields have no place in Cell, so they are checked here for each placed widget:
    // the main window as master and no inner padding.
    EXPECT_EQ(f["-in"], ".");
    EXPECT_EQ(f["-ipadx"], "0");
    EXPECT_EQ(f["-ipady"], "0");
    // A field missing from the answer would be an empty string here, on which std::stoi throws,
    // and that fails the test.
    return Cell{std::stoi(f["-row"]),
                std::stoi(f["-column"]),
                std::stoi(f["-columnspan"]),
                std::stoi(f["-rowspan"]),
                std::stoi(f["-padx"]),
                std::stoi(f["-pady"]),
                f["-sticky"]};
}

std::string content(const Widget& w) {
    if (w.cls == "Entry") return tk::call({w.path, "get"});
    // Tk keeps a line break after the last character of a text widget, so reading to "end" would
    // give "\n" for an empty box. "end-1c" leaves that character out.
    if (w.cls == "Text") return tk::call({w.path, "get", "1.0", "end-1c"});
    return tk::call({w.path, "cget", "-text"});
}

// The value an option has; asked for the toolkit default, whether it still is the class's
// built-in value (a value equal to the default cannot tell "set" from "not set").
std::string option_value(const std::string& path, const std::string& option, const std::string& expected) {
    if (expected == kToolkitDefault) {
        // For one option, configure answers with five elements: option name, database name,
        // database class, built-in default and current value. Elements 3 and 4 are thus the ones
        // to compare. An entry in the option database changes the current value but not the
        // default, so it is noticed. A synonym such as -bg answers with two elements, hence the
        // check of the size.
        auto line = words_of(tk::call({path, "configure", option}));
        if (line.size() == 5 && line[3] == line[4]) return kToolkitDefault;
    }
    // Also reached when the default was expected but something else is set, so the failure message
    // shows the actual value.
    return tk::call({path, "cget", option});
}

class BodyLayout : public WindowTest, public ::testing::WithParamInterface<std::string> {};

}  // namespace

TEST_P(BodyLayout, EveryWidgetAsBuilt) {
    build(GetParam());
    // The top bar is on the grid but not part of expected_body(), so it is entered beforehand for
    // the comparison after the loop.
    std::set<std::string> placed = {window::kFrameTop};
    for (const Widget& w : expected_body()) {
        SCOPED_TRACE(w.path);
        ASSERT_EQ(tcl({"winfo", "exists", w.path}), "1");
        EXPECT_EQ(tcl({"winfo", "class", w.path}), w.cls);
        EXPECT_EQ(tcl({"winfo", "parent", w.path}), ".");
        EXPECT_EQ(content(w), w.text);
        for (const auto& [option, value] : w.options) EXPECT_EQ(option_value(w.path, option, value), value) << option;
        auto cell = placed_cell(w.path);
        // An assertion rather than an expectation: once it holds, a found cell means an expected
        // one, so *w.cell below can be read.
        ASSERT_EQ(cell.has_value(), w.cell.has_value());
        if (cell) {
            EXPECT_EQ(describe(*cell), describe(*w.cell));
            placed.insert(w.path);
        }
        // A widget on the grid must really be on the screen, and one without a cell must not be.
        EXPECT_EQ(tcl({"winfo", "ismapped", w.path}), w.cell ? "1" : "0");
    }
    auto slaves = words_of(tcl({"grid", "slaves", "."}));
    // Compared as sets, because grid slaves lists the widgets in its own order. A widget that the
    // window places but expected_body() does not list is found here alone.
    EXPECT_EQ(std::set<std::string>(slaves.begin(), slaves.end()), placed) << "nothing else is on the grid";
    // Rows 0 to 15 and columns 0 to 4 are the ones the expected cells use. With weight 0 a row or
    // column takes no share of spare room, so the layout does not stretch with the window.
    for (int row = 0; row <= 15; ++row)
        EXPECT_EQ(tcl({"grid", "rowconfigure", ".", row, "-weight"}), "0") << "row " << row;
    for (int column = 0; column <= 4; ++column)
        EXPECT_EQ(tcl({"grid", "columnconfigure", ".", column, "-weight"}), "0") << "column " << column;
    // With one argument Tcl's set reads the variable, the one the three radio buttons share.
    EXPECT_EQ(tcl({"set", "level"}), "High") << "the High radio button is the selected one";
    EXPECT_TRUE(window::state.show_all_questions);
    EXPECT_FALSE(window::state.zelmoq_mode);
    EXPECT_FALSE(window::state.is_file_mode);
    EXPECT_FALSE(window::state.file_selected);
}

INSTANTIATE_TEST_SUITE_P(Languages, BodyLayout, ::testing::Values("en", "cn", "pl"));

// The texts are put together without blanks, and the default questions are the
// language's own, whatever the table says.
TEST_F(WindowTest, EnglishBodyReadsAsWritten) {
    build("en");
    EXPECT_EQ(tcl({".text1_label", "cget", "-text"}), "Text to be encrypted/Text to be decrypted/File_to_encrypt:");
    EXPECT_EQ(tcl({".text_label", "cget", "-text"}), "Encrypted text/Decrypted:");
    EXPECT_EQ(tcl({".save_button", "cget", "-text"}), "↓ Download file ↓");
    EXPECT_EQ(tcl({".passwordq_label", "cget", "-text"}), "Blocking password:");
    // Questions 1 and 6 are the first and last of the list, so defaults shifted by one place would
    // show here.
    EXPECT_EQ(tcl({".ask1_input", "get"}), "e.g.Mother's family name");
    EXPECT_EQ(tcl({".ask6_input", "get"}), "e.g.Wedding date in YYYYMMDD format");
    EXPECT_EQ(tcl({".ask1_label", "cget", "-text"}), "Password 1:");
}
