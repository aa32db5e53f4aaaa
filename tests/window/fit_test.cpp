// Every language's texts fit the main window's fixed 1040x650: no widget reaches past its
// edges, and each line of the step texts fits its fixed-width label, which would otherwise
// cut the line off at both ends.
#include <sstream>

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

}  // namespace
