// The blocking-password dialog's commands live exactly as long as the dialog: a second
// request while one waits, or a window torn down under it, never reaches a finished call.
#include "workflow_fixture.hpp"

using namespace testing_support;

namespace {

class PasswordDialog : public WorkflowTest {
protected:
    void SetUp() override {
        in = fixture_inputs();
        build("en");
        set_input(fixture("package-zelmoq.txt"));
        // A dialog that nobody can answer must not hang the test.
        tcl({"after", 5000, tk::list({"destroy", kDialog})});
    }
    static std::string dialog_commands() { return tcl({"info", "commands", "password_dialog*"}); }

    Inputs in;
};

TEST_F(PasswordDialog, SecondProcessWhileOneWaitsIsRefused) {
    int second_runs = 0;
    tk::create_command("test_second_process", [&](const std::vector<std::string>&) {
        if (tcl({"winfo", "viewable", kDialog}) != "1") {
            tcl({"after", 10, "test_second_process"});
            return std::string();
        }
        ++second_runs;
        workflows::questions_button_click();
        // The first dialog is still the one waiting, and it still answers its own Process.
        answer_dialog(Reply::Ok, in.blocking);
        return std::string();
    });
    tcl({"after", 10, "test_second_process"});
    process();
    stop_answering();

    EXPECT_EQ(second_runs, 1);
    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(level(), "Zelmoq");
    EXPECT_EQ(questions(), in.questions);
    EXPECT_EQ(blocking(), in.blocking);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(tcl({"winfo", "exists", kDialog}), "0");
    EXPECT_EQ(dialog_commands(), "");
}

TEST_F(PasswordDialog, WindowDestroyedWhileItWaitsLeavesNoCommands) {
    tcl({"after", 200, tk::list({"destroy", "."})});
    try {
        workflows::questions_button_click();
    } catch (const tk::TclError&) {
        // The toolkit's calls fail once the application is gone; that may end the action.
    }
    EXPECT_EQ(dialog_commands(), "");
}

}  // namespace
