// The question fields' placeholders, driven by real focus changes: the toolkit sends
// FocusOut to the field that loses the focus and FocusIn to the one that gets it.
#include "support/window_fixture.hpp"

using config::tr;
using testing_support::WindowTest;

namespace {

class Placeholders : public WindowTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        build(GetParam());
        // Somewhere to put the focus that has no placeholder of its own.
        focus_on(window::password_entry(1));
    }

    static std::string get(const std::string& entry) { return window::entry_get(entry); }
    static void put(const std::string& entry, const std::string& text) { window::entry_set(entry, text); }
    static const std::string& ask(int n) { return window::state.default_ask[n - 1]; }
};

// `s` with its first ASCII letter in the other case; empty when it has none.
std::string other_case(std::string s) {
    for (char& c : s)
        if (std::isalpha(static_cast<unsigned char>(c))) {
            c = std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c);
            return s;
        }
    return "";
}

// `s` (UTF-8) without its last character.
std::string chopped(std::string s) {
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    if (!s.empty()) s.pop_back();
    return s;
}

}  // namespace

TEST_P(Placeholders, UntouchedFieldEmptiesAndLeftEmptyShowsThePrompt) {
    const std::string q1 = window::ask_input(1), q2 = window::ask_input(2);
    focus_on(q1);
    EXPECT_EQ(get(q1), "");
    EXPECT_EQ(get(q2), ask(2));
    focus_on(q2);
    EXPECT_EQ(get(q1), tr("Enter_text")) << "not its own default question again";
    EXPECT_EQ(get(q2), "");
    focus_on(q1);
    EXPECT_EQ(get(q1), "") << "the prompt empties too";
    EXPECT_EQ(get(q2), tr("Enter_text"));
    tcl({q1, "insert", "end", "My own question"});
    focus_on(q2);
    EXPECT_EQ(get(q1), "My own question");
    focus_on(q1);
    EXPECT_EQ(get(q1), "My own question");
}

TEST_P(Placeholders, WhatAFieldHoldsDecides) {
    struct Case {
        std::string name, content, after_focus_in, after_focus_out;
    };
    const std::string prompt = tr("Enter_text");
    std::string cased;
    for (int n = 1; n <= 6 && cased.empty(); ++n) cased = other_case(ask(n));
    ASSERT_FALSE(cased.empty()) << "some default question holds a Latin letter";
    const std::string one_changed = chopped(ask(3)) + "x", one_short = chopped(ask(2));
    std::vector<Case> cases = {
        {"its own default question", ask(3), "", prompt},
        {"another field's default question", ask(1), "", prompt},
        {"the last field's default question", ask(6), "", prompt},
        {"the prompt", prompt, "", prompt},
        {"empty", "", "", prompt},
        {"a blank behind", ask(1) + " ", ask(1) + " ", ask(1) + " "},
        {"a blank in front", " " + ask(1), " " + ask(1), " " + ask(1)},
        {"one character changed", one_changed, one_changed, one_changed},
        {"one character short", one_short, one_short, one_short},
        {"a letter in the other case", cased, cased, cased},
        {"the prompt with a dot", prompt + ".", prompt + ".", prompt + "."},
        {"only blanks", "   ", "   ", "   "},
    };
    if (GetParam() != "en") {
        // Only the texts of the window's own language are placeholders.
        cases.push_back({"the English prompt", "Enter the text", "Enter the text", "Enter the text"});
        cases.push_back({"an English default question", "e.g.Mother's family name", "e.g.Mother's family name",
                         "e.g.Mother's family name"});
    }
    const std::string field = window::ask_input(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(field, c.content);
        focus_on(field);
        EXPECT_EQ(get(field), c.after_focus_in);
        focus_on(window::password_entry(1));
        EXPECT_EQ(get(field), c.after_focus_out);
    }
}

TEST_P(Placeholders, BlanksTypedIntoAnEmptiedFieldStay) {
    const std::string field = window::ask_input(5);
    focus_on(field);
    ASSERT_EQ(get(field), "");
    tcl({field, "insert", "end", "  "});
    focus_on(window::ask_input(6));
    EXPECT_EQ(get(field), "  ");
}

TEST_P(Placeholders, AnswerFieldsHaveNone) {
    const std::string answer = window::password_entry(2), blocking = window::kPasswordqEntry;
    put(answer, ask(2));
    focus_on(answer);
    focus_on(window::password_entry(3));
    EXPECT_EQ(get(answer), ask(2));
    EXPECT_EQ(get(window::password_entry(3)), "") << "left empty, still empty";
    invoke(".level_zelmoq_radio");
    put(blocking, tr("Enter_text"));
    focus_on(blocking);
    focus_on(window::password_entry(3));
    EXPECT_EQ(get(blocking), tr("Enter_text"));
}

TEST_P(Placeholders, HiddenRowsKeepTheirBindings) {
    invoke(".level_standard_radio");
    for (int n = 4; n <= 6; ++n) {
        EXPECT_NE(tcl({"bind", window::ask_input(n), "<FocusIn>"}), "");
        EXPECT_NE(tcl({"bind", window::ask_input(n), "<FocusOut>"}), "");
    }
    invoke(".level_high_radio");
    const std::string field = window::ask_input(6);
    focus_on(field);
    EXPECT_EQ(get(field), "");
    focus_on(window::ask_input(4));
    EXPECT_EQ(get(field), tr("Enter_text"));
    EXPECT_EQ(get(window::ask_input(4)), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, Placeholders, ::testing::Values("en", "cn"));
