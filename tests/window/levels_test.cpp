// The level radio buttons as a user picks them: the flags the actions read, and which
// question rows and blocking-password row are on the grid.
#include <tcl.h>

#include <set>

#include "support/window_fixture.hpp"

using testing_support::WindowTest;

namespace {

// One radio button and what must hold once it is picked: the Tcl variable `level` equals value,
// and the two flags in window::state equal the two here. show_all_questions also decides whether
// rows 4 to 6 are on the grid, zelmoq_mode whether the blocking-password row is.
struct Level {
    const char* radio;
    const char* value;
    bool show_all_questions;
    bool zelmoq_mode;
};
const Level kStandard{".level_standard_radio", "Standard", false, false};
const Level kHigh{".level_high_radio", "High", true, false};
const Level kZelmoq{".level_zelmoq_radio", "Zelmoq", true, true};

std::vector<std::string> row_widgets(int n) {
    return {window::ask_label(n), window::ask_input(n), window::password_entry(n)};
}

// Tk answers with an empty string for a widget that the grid does not manage, which is how
// expect_state recognises a hidden row.
std::string grid_info(const std::string& path) {
    return tk::call({"grid", "info", path});
}
// Tk maps and unmaps widgets while it handles its pending events, so the answer is current only
// after an update.
bool mapped(const std::string& path) {
    return tk::call({"winfo", "ismapped", path}) == "1";
}

class Levels : public WindowTest {
protected:
    void SetUp() override {
        build("en");
        // Rows 4 to 6 as built: where they must stand whenever they are shown.
        for (int n = 4; n <= 6; ++n)
            for (const auto& w : row_widgets(n)) start_cells[w] = grid_info(w);
    }

    void pick(const Level& level) { invoke(level.radio); }

    // Checks the variable, the flags, the mapping and the grid options together, so a level that
    // sets its flags but leaves the rows behind still fails.
    void expect_state(const Level& level) {
        SCOPED_TRACE(level.value);
        EXPECT_EQ(tcl({"set", "level"}), level.value);
        EXPECT_EQ(window::state.show_all_questions, level.show_all_questions);
        EXPECT_EQ(window::state.zelmoq_mode, level.zelmoq_mode);
        for (int n = 1; n <= 3; ++n)
            for (const auto& w : row_widgets(n)) EXPECT_TRUE(mapped(w)) << w;
        for (int n = 4; n <= 6; ++n)
            for (const auto& w : row_widgets(n)) {
                EXPECT_EQ(mapped(w), level.show_all_questions) << w;
                // Comparing the whole option string catches a row that returns in another cell or
                // with lost padding. Empty means the row has left the grid.
                EXPECT_EQ(grid_info(w), level.show_all_questions ? start_cells[w] : "") << w;
            }
        EXPECT_EQ(mapped(window::kPasswordqLabel), level.zelmoq_mode);
        EXPECT_EQ(mapped(window::kPasswordqEntry), level.zelmoq_mode);
        if (level.zelmoq_mode) {
            // This row is not in start_cells, so its place is spelled out: label in columns 0 and
            // 1, entry in columns 2 and 3, both in row 14.
            EXPECT_EQ(grid_info(window::kPasswordqLabel),
                      "-in . -column 0 -row 14 -columnspan 2 -rowspan 1 -ipadx 0 -ipady 0 -padx 5 -pady 0 -sticky e");
            EXPECT_EQ(grid_info(window::kPasswordqEntry),
                      "-in . -column 2 -row 14 -columnspan 2 -rowspan 1 -ipadx 0 -ipady 0 -padx 0 -pady 0 -sticky {}");
        } else {
            EXPECT_EQ(grid_info(window::kPasswordqLabel), "");
            EXPECT_EQ(grid_info(window::kPasswordqEntry), "");
        }
    }

    // Everything a user could see of the grid: who is where, how large, holding what.
    std::string snapshot() {
        std::string out;
        std::string slaves = tcl({"grid", "slaves", "."});
        // The sorted set takes the stacking order out of the result: `grid slaves` lists the
        // latest managed widget first, so a row removed and put back in the same cell would
        // otherwise look like a change.
        std::set<std::string> names;
        Tcl_Obj* list = tk::to_tcl(slaves);
        // The reference keeps the list alive, and with it the array that items points into, until
        // the loop has copied the names.
        Tcl_IncrRefCount(list);
        int n = 0;
        Tcl_Obj** items = nullptr;
        Tcl_ListObjGetElements(nullptr, list, &n, &items);
        for (int i = 0; i < n; ++i) names.insert(tk::from_tcl(items[i]));
        Tcl_DecrRefCount(list);
        for (const auto& w : names) out += w + " " + grid_info(w) + " " + tcl({"winfo", "geometry", w}) + "\n";
        // Reads all six rows, because the grid listing above leaves out the hidden ones, whose
        // texts must not change either.
        for (int k = 1; k <= 6; ++k)
            out += window::entry_get(window::ask_input(k)) + "|" + window::entry_get(window::password_entry(k)) + "\n";
        out += window::entry_get(window::kPasswordqEntry) + "\n";
        return out;
    }

    // Grid options by widget path, recorded in SetUp before any pick.
    std::map<std::string, std::string> start_cells;
};

void type_into(const std::string& entry, const std::string& text) {
    tk::call({entry, "delete", 0, "end"});
    tk::call({entry, "insert", "end", text});
}

}  // namespace

TEST_F(Levels, EachLevelSetsItsFlagsAndRows) {
    expect_state(kHigh);  // before any pick, although toggle_questions has not run
    // Every ordered pair of the three levels once.
    for (const Level* level : {&kZelmoq, &kStandard, &kHigh, &kStandard, &kZelmoq, &kHigh}) {
        // The window starts at High, so the steps are High to Zelmoq, Zelmoq to Standard, Standard
        // to High, High to Standard, Standard to Zelmoq and Zelmoq to High.
        pick(*level);
        expect_state(*level);
    }
}

TEST_F(Levels, HiddenRowsComeBackWithTheirTexts) {
    // Only this level shows rows 4 to 6 and the blocking row together, so every field that can be
    // hidden gets its text here.
    pick(kZelmoq);
    for (int n = 4; n <= 6; ++n) {
        type_into(window::ask_input(n), "question " + std::to_string(n));
        type_into(window::password_entry(n), "answer " + std::to_string(n));
    }
    type_into(window::kPasswordqEntry, "blocking");
    auto expect_texts = [] {
        for (int n = 4; n <= 6; ++n) {
            EXPECT_EQ(window::entry_get(window::ask_input(n)), "question " + std::to_string(n));
            EXPECT_EQ(window::entry_get(window::password_entry(n)), "answer " + std::to_string(n));
        }
        EXPECT_EQ(window::entry_get(window::kPasswordqEntry), "blocking");
    };

    pick(kStandard);
    expect_state(kStandard);
    expect_texts();
    pick(kHigh);
    expect_state(kHigh);
    expect_texts();
    // Going from Standard straight to Zelmoq brings back both groups in one step; the pick of High
    // above left the blocking row hidden.
    pick(kStandard);
    pick(kZelmoq);
    expect_state(kZelmoq);
    expect_texts();
}

TEST_F(Levels, PickingTheChosenLevelAgainChangesNothingVisible) {
    type_into(window::ask_input(5), "typed");
    for (const Level* level : {&kHigh, &kStandard, &kZelmoq}) {
        SCOPED_TRACE(level->value);
        pick(*level);
        std::string before = snapshot();
        pick(*level);
        EXPECT_EQ(snapshot(), before);
        expect_state(*level);
    }
}

TEST_F(Levels, ClickOnTheSelectedButtonStillAppliesTheLevel) {
    // Setting the variable from code selects the button without running its command,
    // as Process does before it calls toggle_questions itself.
    tcl({"set", "level", "Standard"});
    tk::update();
    // Both checks still see High, the level at the start, so the pick below has something to
    // change although its button is already selected.
    EXPECT_TRUE(window::state.show_all_questions);
    EXPECT_TRUE(mapped(window::ask_input(4)));
    pick(kStandard);
    expect_state(kStandard);
}
