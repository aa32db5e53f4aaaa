// The keyboard focus as the user meets it: keys never reach a widget a switch has hidden,
// and a question that Process wrote is never taken for a placeholder.
#include "workflow_fixture.hpp"

using namespace testing_support;

namespace {

class Focus : public WorkflowTest {
protected:
    static const std::string& example(int n) { return window::state.default_ask[n - 1]; }
    static std::string focus() { return tcl({"focus"}); }
};

// Clicked into the text box, then file mode and a .vqx chosen: a letter typed before any
// other click must not land in the hidden body that Decrypt reads.
TEST_F(Focus, KeysAfterSwitchModeDoNotReachTheHiddenBody) {
    build("en");
    const Inputs in = fixture_inputs();
    set_questions(in.questions);
    set_answers(in.answers);
    const std::string plain = dir->file("plain.bin"), sealed = dir->file("plain.vqx"), opened = dir->file("out.bin");
    const std::string bytes = "48 bytes of a file, not text: \x01\x02\x03\xff and the rest.";
    ASSERT_EQ(bytes.size(), 48u);
    write(plain, bytes);
    to_file_mode();
    encrypt_file(plain, sealed);
    ASSERT_EQ(box_texts(), std::vector<std::string>{});
    to_text_mode();

    focus_on(window::state.text_entry);
    to_file_mode();
    EXPECT_NE(focus(), window::state.text_entry);
    choose_file(sealed);
    ASSERT_EQ(questions(), in.questions);
    press_key("k");
    set_answers(in.answers);
    save_dialog->answers.push_back(opened);
    decrypt();
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(read(opened), bytes);
}

// A level that hides the field with the focus takes the focus from it; the field keeps
// what it held when its row comes back. The blocking password the same way.
TEST_F(Focus, KeysAfterALevelSwitchDoNotReachAHiddenField) {
    build("en");
    const std::string q5 = window::ask_input(5);
    window::entry_set(q5, "Name of the first teacher");
    focus_on(q5);
    choose_level("Standard");
    EXPECT_FALSE(mapped(q5));
    press_key("x");
    choose_level("High");
    EXPECT_EQ(window::entry_get(q5), "Name of the first teacher");

    choose_level("Zelmoq");
    focus_on(window::kPasswordqEntry);
    choose_level("High");
    press_key("y");
    EXPECT_EQ(window::entry_get(window::kPasswordqEntry), "");
}

// The six example questions kept by the user: after Process, the fields are read, by Tab
// or by clicks, and the right answers open the text.
TEST_F(Focus, ProcessedExampleQuestionsStayWhenTheirFieldsGetTheFocus) {
    for (const bool by_tab : {false, true}) {
        SCOPED_TRACE(by_tab ? "Tab" : "clicks");
        build("en");
        std::vector<std::string> examples;
        for (int n = 1; n <= 6; ++n) examples.push_back(window::entry_get(window::ask_input(n)));
        ASSERT_EQ(examples[0], example(1));
        const std::vector<std::string> answers{"one", "two", "three", "four", "five", "six"};
        set_answers(answers);
        set_input("kept under the example questions");
        encrypt();
        set_input(output());
        set_output("");
        process();
        ASSERT_EQ(questions(), examples);

        if (by_tab) {
            focus_on(window::ask_input(1));
            for (int n = 0; n < 11; ++n) press_key("Tab");  // to the sixth answer
        } else {
            for (int n = 1; n <= 6; ++n) {
                focus_on(window::ask_input(n));
                EXPECT_EQ(window::entry_get(window::ask_input(n)), examples[n - 1]);
            }
        }
        focus_on(window::password_entry(1));
        EXPECT_EQ(questions(), examples);
        set_answers(answers);
        decrypt();
        EXPECT_EQ(box_texts(), std::vector<std::string>{});
        EXPECT_EQ(output(), "kept under the example questions");
        TearDown();
    }
}

// Once the user changes a processed field it is an ordinary field again; the example
// questions of an untouched window still empty on focus.
TEST_F(Focus, AChangedProcessedFieldIsOrdinaryAgain) {
    build("en");
    const std::string q1 = window::ask_input(1), q2 = window::ask_input(2), q3 = window::ask_input(3);
    focus_on(window::password_entry(1));
    set_answers({"1", "2", "3", "4", "5", "6"});
    set_input("text");
    encrypt();
    set_input(output());
    process();

    focus_on(q1);  // the user deletes the processed question and leaves
    window::entry_set(q1, "");
    focus_on(q2);
    EXPECT_EQ(window::entry_get(q1), config::tr("Enter_text"));
    EXPECT_EQ(window::entry_get(q2), example(2));
    window::entry_set(q2, example(3));  // another example question, typed over it
    focus_on(q3);
    EXPECT_EQ(window::entry_get(q3), example(3));
    focus_on(q2);
    EXPECT_EQ(window::entry_get(q2), "");
    focus_on(q1);
    EXPECT_EQ(window::entry_get(q1), "");

    // A new window: nothing processed, the example questions are placeholders.
    TearDown();
    build("en");
    focus_on(q3);
    EXPECT_EQ(window::entry_get(q3), "");
}

}  // namespace
