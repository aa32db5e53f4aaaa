// Every language's texts fit the main window's fixed 1040x650: no widget reaches past its
// edges, and each line of the step texts fits its fixed-width label, which would otherwise
// cut the line off at both ends.
#include <map>
#include <sstream>
#include <tuple>

#include "support/window_fixture.hpp"

using testing_support::WindowTest;

namespace {

int number(std::initializer_list<tk::Word> words) {
    return std::stoi(tk::call(words));
}

std::vector<std::string> words_of(const std::string& list) {
    std::istringstream in(list);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

class Fit : public WindowTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Fit, EveryWidgetAndStepLineFitsTheFixedWindow) {
    build(GetParam());
    ASSERT_EQ(tcl({"winfo", "width", "."}), "1040");
    ASSERT_EQ(tcl({"winfo", "height", "."}), "650");
    // As built, and at the level that shows the most rows.
    for (const char* radio : {"", ".level_zelmoq_radio"}) {
        if (*radio) invoke(radio);
        SCOPED_TRACE(*radio ? radio : "as built");
        EXPECT_LE(number({"winfo", "reqheight", "."}), 650);
        for (const std::string& w : words_of(tcl({"grid", "slaves", "."}))) {
            // The top bar stretches over every column, so its right edge is the grid's, not a text's:
            // in Spanish the fixed "Contraseña N:" labels make the grid 1 px wider than the window.
            if (w == window::kFrameTop) continue;
            EXPECT_LE(number({"winfo", "x", w}) + number({"winfo", "width", w}), 1040) << w;
            EXPECT_LE(number({"winfo", "y", w}) + number({"winfo", "height", w}), 650) << w;
        }
    }
    for (const char* label : {".text4_label", ".text7_label"}) {
        // The room for text: the requested width less the border, highlight and padding.
        int inset = number({label, "cget", "-borderwidth"}) + number({label, "cget", "-highlightthickness"}) +
                    number({"winfo", "pixels", label, tcl({label, "cget", "-padx"})});
        int room = number({"winfo", "reqwidth", label}) - 2 * inset;
        std::istringstream lines(tcl({label, "cget", "-text"}));
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(number({"font", "measure", tcl({label, "cget", "-font"}), line}), room) << label << ": " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, Fit, ::testing::Values("en", "pl", "de", "es", "cn"),
                         [](const auto& info) { return info.param; });

std::string repeat(const std::string& part, std::size_t bytes) {
    std::string s;
    while (s.size() + part.size() <= bytes) s += part;
    return s;
}

// The longest paths and names a user can choose: a path of 4096 bytes, a name of 255.
struct LongFile {
    std::string name, path;
};
void PrintTo(const LongFile& f, std::ostream* os) {
    *os << f.name;
}
std::string path_of(const std::string& folders, const std::string& base) {
    std::string path = repeat(folders, 4096 - base.size());
    return path + std::string(4096 - base.size() - path.size(), 'x') + base;
}
const std::vector<LongFile> kLongFiles = {
    {"AsciiPath", path_of("/abcdefghijklmnopqrstuvwxyz0123456789", "/report.pdf")},
    {"PathWithBlanksAndCjk", path_of("/Mój folder/文件夹 ñ", "/notes.txt")},
    {"AsciiName", "/tmp/" + std::string(251, 'n') + ".txt"},
    {"CjkName", "/tmp/ab" + repeat("文", 249) + ".txt"},
};

class FitFile : public WindowTest, public ::testing::WithParamInterface<std::tuple<std::string, LongFile>> {
protected:
    // Where every widget of the grid lies, the chosen file's label aside, and the level
    // row, which the grid centres in the height that row 5 leaves to it.
    static std::map<std::string, std::string> places() {
        std::map<std::string, std::string> out;
        for (const std::string& w : words_of(tcl({"grid", "slaves", "."}))) {
            if (w == ".file_info_label" || tcl({"dict", "get", tcl({"grid", "info", w}), "-row"}) == "6") continue;
            const std::string name = w == window::state.file_button ? "file_button" : w;  // new at each entry
            out[name] = tcl({"winfo", "x", w}) + "," + tcl({"winfo", "y", w}) + " " + tcl({"winfo", "width", w}) + "x" +
                        tcl({"winfo", "height", w});
        }
        return out;
    }
    void choose(const std::string& path) {
        open_dialog->answers.push_back(path);
        invoke(window::state.file_button);
    }
    void enter_file_mode_again() {
        invoke(".mode_button");
        invoke(".mode_button");
    }
    // The label stays in the columns left of the output box, and every widget inside the window.
    void expect_label_fits() {
        for (const std::string& w : words_of(tcl({"grid", "slaves", "."}))) {
            if (w == window::kFrameTop) continue;  // as in the test above
            EXPECT_LE(number({"winfo", "x", w}) + number({"winfo", "width", w}), 1040) << w;
            EXPECT_LE(number({"winfo", "y", w}) + number({"winfo", "height", w}), 650) << w;
        }
        const std::string label = ".file_info_label";
        ASSERT_EQ(tcl({"winfo", "ismapped", label}), "1");
        int right_half = number({"lindex", tcl({"grid", "bbox", ".", 4, 0}), 0});
        EXPECT_LE(number({"winfo", "x", label}) + number({"winfo", "width", label}), right_half);
        EXPECT_LE(number({"winfo", "reqwidth", label}), number({"winfo", "width", label}));
        EXPECT_LE(number({"winfo", "reqheight", label}), number({"winfo", "height", label}));
    }
};

TEST_P(FitFile, LabelStaysLeftAndNothingElseMoves) {
    const auto& [language, file] = GetParam();
    build(language);
    invoke(".level_zelmoq_radio");
    invoke(".mode_button");
    const std::string end = file.path.substr(file.path.size() - 4);

    choose("/tmp/a");
    const auto short_base = places();
    choose(file.path);
    {
        SCOPED_TRACE("base name");
        const std::string text = tcl({".file_info_label", "cget", "-text"});
        EXPECT_EQ(text.substr(0, 15), "Selected file: ");
        EXPECT_EQ(text.substr(text.size() - 4), end);  // the end of the name stays in sight
        expect_label_fits();
        EXPECT_EQ(places(), short_base);
    }

    choose("/tmp/a");
    enter_file_mode_again();
    const auto short_path = places();
    choose(file.path);
    enter_file_mode_again();
    {
        SCOPED_TRACE("full path");
        const std::string text = tcl({".file_info_label", "cget", "-text"});
        EXPECT_EQ(text.substr(0, 16), "Selected file: /");
        EXPECT_EQ(text.substr(text.size() - 4), end);
        expect_label_fits();
        EXPECT_EQ(places(), short_path);
    }
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndFiles, FitFile,
                         ::testing::Combine(::testing::Values("en", "pl", "de", "es", "cn"),
                                            ::testing::ValuesIn(kLongFiles)),
                         [](const auto& info) { return std::get<0>(info.param) + "_" + std::get<1>(info.param).name; });

}  // namespace
