// Text and file modes: the widgets each switch makes, the chosen file's label, and the
// choice of an encrypted file that starts Process.
#include "workflow_fixture.hpp"

using namespace testing_support;

namespace {

class Modes : public WorkflowTest {
protected:
    static std::string grid_info(const std::string& widget) { return tcl({"grid", "info", widget}); }
    static std::string grid_option(const std::string& widget, const std::string& option) {
        return tcl({"dict", "get", grid_info(widget), option});
    }
    static std::string cget(const std::string& widget, const std::string& option) {
        return tcl({widget, "cget", option});
    }
    static bool shown(const std::string& widget) {
        return tcl({"winfo", "exists", widget}) == "1" && !grid_info(widget).empty();
    }
    static std::string label() { return cget(".file_info_label", "-text"); }
};

TEST_F(Modes, EverySwitchMakesNewWidgetsInTheSameCells) {
    build("en");
    const std::string entry0 = window::state.text_entry, process0 = window::state.process_button;
    const std::string entry_cell = grid_info(entry0), process_cell = grid_info(process0);
    const std::string entry_font = cget(entry0, "-font");
    const std::string mode_text = cget(".mode_button", "-text");
    choose_level("Standard");
    set_questions({"q1", "q2", "q3"});
    set_answers({"a1", "a2", "a3"});
    set_output("output text");
    set_input("typed text");

    std::vector<std::string> file_buttons, entries{entry0}, process_buttons{process0};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        invoke(".mode_button");  // into file mode
        ASSERT_TRUE(window::state.is_file_mode);
        const std::string button = window::state.file_button;
        for (const std::string& earlier : file_buttons) EXPECT_NE(button, earlier);
        for (const std::string& earlier : file_buttons) EXPECT_FALSE(shown(earlier));
        file_buttons.push_back(button);
        EXPECT_TRUE(mapped(button));
        EXPECT_EQ(cget(button, "-text"), "Choose file");
        EXPECT_EQ(grid_option(button, "-row"), "3");
        EXPECT_EQ(grid_option(button, "-rowspan"), "2");
        EXPECT_EQ(grid_option(button, "-column"), "0");
        EXPECT_EQ(grid_option(button, "-columnspan"), "4");
        EXPECT_EQ(grid_option(button, "-padx"), "4");
        EXPECT_EQ(grid_option(button, "-pady"), "5");
        EXPECT_EQ(grid_option(button, "-sticky"), "w");
        // The text box is hidden, not gone, and keeps what it holds.
        EXPECT_FALSE(mapped(window::state.text_entry));
        EXPECT_EQ(input(), round == 0 ? "typed text" : "");
        EXPECT_FALSE(mapped(window::state.process_button));
        EXPECT_FALSE(mapped(".file_info_label"));  // no file chosen
        EXPECT_EQ(cget(".mode_button", "-text"), mode_text);

        invoke(".mode_button");  // back to text mode
        ASSERT_FALSE(window::state.is_file_mode);
        for (const std::string& earlier : entries) EXPECT_NE(window::state.text_entry, earlier);
        for (const std::string& earlier : process_buttons) EXPECT_NE(window::state.process_button, earlier);
        for (const std::string& earlier : entries) EXPECT_FALSE(shown(earlier));
        for (const std::string& earlier : process_buttons) EXPECT_FALSE(shown(earlier));
        entries.push_back(window::state.text_entry);
        process_buttons.push_back(window::state.process_button);
        EXPECT_EQ(input(), "");  // the typed text is gone
        EXPECT_EQ(grid_info(window::state.text_entry), entry_cell);
        EXPECT_EQ(grid_info(window::state.process_button), process_cell);
        EXPECT_EQ(cget(window::state.text_entry, "-height"), "10");
        EXPECT_EQ(cget(window::state.text_entry, "-width"), "65");
        EXPECT_EQ(cget(window::state.text_entry, "-font"), entry_font);
        EXPECT_EQ(cget(window::state.process_button, "-text"), "Process the ciphertext");
        EXPECT_EQ(cget(window::state.process_button, "-style"), "Submit.TButton");
        EXPECT_FALSE(shown(button));
        EXPECT_EQ(cget(".mode_button", "-text"), mode_text);
    }
    // A switch changes nothing else in the window.
    EXPECT_EQ(level(), "Standard");
    EXPECT_EQ(questions(), (std::vector<std::string>{"q1", "q2", "q3", "", "", ""}));
    EXPECT_EQ(answers(), (std::vector<std::string>{"a1", "a2", "a3", "", "", ""}));
    EXPECT_EQ(output(), "output text");

    // The new Process button does its work.
    set_input(fixture("package-high.txt"));
    process();
    EXPECT_EQ(questions(), fixture_inputs().questions);
}

TEST_F(Modes, LabelNamesTheChosenFile) {
    build("en");
    const std::string path = dir->file("report.pdf");
    write(path, "report");
    to_file_mode();
    choose_file(path);
    ASSERT_EQ(open_dialog->calls.size(), 1u);
    EXPECT_TRUE(open_dialog->calls[0].options.empty());  // no title, parent or file types
    EXPECT_EQ(label(), "Selected file: report.pdf");
    EXPECT_TRUE(mapped(".file_info_label"));
    EXPECT_EQ(grid_option(".file_info_label", "-row"), "5");
    EXPECT_EQ(grid_option(".file_info_label", "-column"), "0");
    EXPECT_EQ(grid_option(".file_info_label", "-columnspan"), "4");
    EXPECT_EQ(grid_option(".file_info_label", "-padx"), "10");
    EXPECT_EQ(grid_option(".file_info_label", "-pady"), "10");
    EXPECT_EQ(grid_option(".file_info_label", "-sticky"), "w");

    to_text_mode();
    EXPECT_FALSE(mapped(".file_info_label"));
    to_file_mode();  // the choice outlives the visit and the label shows the full path
    EXPECT_EQ(label(), "Selected file: " + path);
    EXPECT_TRUE(mapped(".file_info_label"));
    set_questions({"q1", "q2", "q3", "q4", "q5", "q6"});
    set_answers({"a1", "a2", "a3", "a4", "a5", "a6"});
    encrypt();
    ASSERT_EQ(save_dialog->calls.size(), 1u);
    EXPECT_EQ(save_dialog->calls[0]["-initialfile"], "encrypted_report_pdf.vqx");

    // A cancelled dialog forgets the file but leaves the label naming it.
    choose_file("");
    EXPECT_FALSE(window::state.file_selected);
    EXPECT_EQ(window::state.file_path, std::optional<std::string>(""));
    EXPECT_EQ(label(), "Selected file: " + path);
    EXPECT_TRUE(mapped(".file_info_label"));
    encrypt();
    EXPECT_EQ(save_dialog->calls.size(), 1u);  // nothing to encrypt any more
    to_text_mode();
    to_file_mode();
    EXPECT_FALSE(mapped(".file_info_label"));
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

// Only a base name ending in exactly ".vqx", after something other than dots, goes to
// Process at once.
TEST_F(Modes, OnlyVqxExtensionStartsProcess) {
    build("en");
    const Inputs in = fixture_inputs();
    to_file_mode();
    const std::vector<std::pair<std::string, bool>> rows = {
        {"message.VQX", false},  {"data.vqx.bak", false}, {".vqx", false},
        {"message.vqx_", false}, {"message.vqx", true},   {"archive.tar.vqx", true},
    };
    for (const auto& [name, processed] : rows) {
        SCOPED_TRACE(name);
        set_questions({});
        set_input("");
        write(dir->file(name), fixture("package-high.txt"));
        choose_file(dir->file(name));
        EXPECT_EQ(label(), "Selected file: " + name);
        EXPECT_EQ(questions(), processed ? in.questions : std::vector<std::string>(6, ""));
        if (processed) {
            // The body goes into the hidden box, from which Decrypt reads it.
            EXPECT_FALSE(mapped(window::state.text_entry));
            EXPECT_EQ(input(), fixture("package-high.txt").substr(fixture("package-high.txt").find(':') + 1));
        }
    }
    // The body in the hidden box does not come back with text mode.
    to_text_mode();
    EXPECT_EQ(input(), "");
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

}  // namespace
