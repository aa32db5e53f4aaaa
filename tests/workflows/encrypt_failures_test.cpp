// Encrypt's checks and failures: the box each shows (or none) and what it leaves changed.
#include <sys/resource.h>

#include <csignal>

#include "workflow_fixture.hpp"

using namespace testing_support;

namespace {

// Each text is unique to its row, so swapped or shifted fields show up when they are compared. Row
// n sits at index n - 1.
const std::vector<std::string> kQ{"q1", "q2", "q3", "q4", "q5", "q6"};
const std::vector<std::string> kA{"a1", "a2", "a3", "a4", "a5", "a6"};

// Takes the vector by value, so kQ and kA stay as they are. Rows count from 1, as in the window:
// with(kA, 6, "") empties v[5]. n must lie between 1 and the vector's size, since the index is
// unchecked.
std::vector<std::string> with(std::vector<std::string> v, int n, const std::string& text) {
    v[n - 1] = text;
    return v;
}

// Sorted because a directory iterator promises no order; two snapshots of an unchanged folder then
// compare equal. Subfolders are listed by name but not entered.
std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One filling of the window and its expected result. With fill_all the output box must keep its
// old text; without it the package must decrypt back to exactly `text`.
struct FieldCase {
    std::string name, level;
    std::vector<std::string> q, a;
    std::string blocking, text;
    bool fill_all;  // the one box; otherwise encrypted without a box
};
// googletest finds this by argument-dependent lookup and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class EncryptFields : public WorkflowTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(EncryptFields, BoxOrPackage) {
    const FieldCase& c = GetParam();
    build("en");
    choose_level(c.level);
    set_questions(c.q);
    set_answers(c.a);
    set_blocking(c.blocking);
    set_input(c.text);
    // A known text that tells an output box left alone from one that was cleared or rewritten.
    set_output("earlier");
    encrypt();
    // Fields are read, never changed.
    EXPECT_EQ(questions(), c.q);
    EXPECT_EQ(answers(), c.a);
    EXPECT_EQ(blocking(), c.blocking);
    EXPECT_EQ(input(), c.text);
    if (c.fill_all) {
        EXPECT_EQ(box_texts(), std::vector<std::string>{kFillAll});
        EXPECT_EQ(output(), "earlier");
        return;
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    const std::string package = output();
    // Has to be an ASSERT: without a ':' there is no package, and the steps below would only add
    // misleading failures.
    ASSERT_NE(package.find(':'), std::string::npos) << package;

    // Blanks count as filled and are used unchanged: the package opens with them.
    if (c.level == "Zelmoq") answer_dialog(Reply::Ok, c.blocking);
    // For Zelmoq the dialog's reply is set up before process() runs, and stop_answering() ends it
    // afterwards, so a dialog opened during decrypt() would not be answered by it.
    set_input(package);
    process();
    stop_answering();
    EXPECT_EQ(level(), c.level);
    set_answers(c.a);
    decrypt();
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    // An exact comparison: for SingleBlanks the leading newline, the padding and both trailing
    // newlines have to come back.
    EXPECT_EQ(output(), c.text);
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores. Rows with fill_all mostly leave one thing empty, so that one alone must cause the
// box. An empty row 3 stops Standard, while its empty rows 4 to 6 do not.
INSTANTIATE_TEST_SUITE_P(
    Rows, EncryptFields,
    ::testing::Values(
        FieldCase{"ZelmoqEmptyBlockingAndQuestions", "Zelmoq", {"", "", "", "", "", ""}, kA, "", "text", true},
        FieldCase{"ZelmoqEmptyBlocking", "Zelmoq", kQ, kA, "", "text", true},
        FieldCase{"HighEmptyAnswer6", "High", kQ, with(kA, 6, ""), "", "text", true},
        FieldCase{"HighEmptyQuestion6", "High", with(kQ, 6, ""), kA, "", "text", true},
        FieldCase{"ZelmoqEmptyQuestion4", "Zelmoq", with(kQ, 4, ""), kA, "pw", "text", true},
        FieldCase{"StandardEmptyQuestion3", "Standard", with(kQ, 3, ""), kA, "", "text", true},
        FieldCase{"StandardEmptyAnswer1", "Standard", kQ, with(kA, 1, ""), "", "text", true},
        FieldCase{"BlankText", "High", kQ, kA, "", "  \n\t\n  ", true},
        FieldCase{"EmptyText", "High", kQ, kA, "", "", true},
        FieldCase{"EmptyFieldAndBlankText", "High", with(kQ, 2, ""), kA, "", " \n", true},
        FieldCase{"StandardHiddenRowsEmpty",
                  "Standard",
                  {"q1", "q2", "q3", "", "", ""},
                  {"a1", "a2", "a3", "", "", ""},
                  "",
                  "text",
                  false},
        FieldCase{"SingleBlanks",
                  "Zelmoq",
                  {" ", "q2", "q3", "q4", "q5", " "},
                  {"a1", " ", "a3", "a4", "a5", " "},
                  " ",
                  "\n  padded text  \n\n",
                  false}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

// A field holding text with no UTF-8 form (an unpaired surrogate) cannot be encrypted.
TEST_F(WorkflowTest, EncryptTextWithoutUtf8FormGivesBox) {
    build("en");
    // One question, one answer and the text itself, so each kind of input is tried on its own.
    for (std::string target : {window::ask_input(2), window::password_entry(5), window::state.text_entry}) {
        SCOPED_TRACE(target);
        boxes->calls.clear();
        // Every field is filled anew in each round, because the round before left a surrogate in
        // one of them.
        set_questions(kQ);
        set_answers(kA);
        set_input("text");
        set_output("earlier");
        // A text widget counts positions as line.column, starting at 1.0, while an entry counts
        // characters from 0. The brackets need a real script evaluation, which replaces them with
        // the character that format returns.
        std::string script =
            target + (target == window::state.text_entry ? " insert 1.0" : " insert 0") + " [format %c 0xD800]";
        ASSERT_EQ(Tcl_EvalEx(tk::current(), script.c_str(), -1, 0), TCL_OK);
        encrypt();
        // Stops the test unless there is exactly one box, since calls[0] is read next.
        ASSERT_EQ(boxes->calls.size(), 1u);
        EXPECT_EQ(boxes->calls[0]["-title"], "Error");
        EXPECT_NE(boxes->calls[0]["-message"], "");
        // The spoiled field is not empty, so the box must be about its text and not the request to
        // fill everything.
        EXPECT_NE(box_texts()[0], kFillAll);
        EXPECT_EQ(output(), "earlier");
    }
}

class EncryptFile : public WorkflowTest {
protected:
    // Every test starts with valid fields in file mode, so whatever happens next depends on the
    // file, the save dialog or a field the test itself changes.
    void SetUp() override {
        build("en");
        set_questions(kQ);
        set_answers(kA);
        set_output("earlier");
        to_file_mode();
    }
};

TEST_F(EncryptFile, NoReadableFileDoesNothing) {
    // With no file chosen, after a cancelled choice, or with the chosen file gone: no box,
    // whatever the fields hold, since the file is read before any check.
    set_answers({});
    // The answers are empty here, so a field check that ran before the file was read would show a
    // box.
    encrypt();
    write(dir->file("plain.txt"), "data");
    choose_file(dir->file("plain.txt"));
    // plain.txt still exists, so if the cancelled choice left it selected, encrypt() would read it
    // and the empty answers would give a box.
    choose_file("");
    encrypt();
    choose_file(dir->file("plain.txt"));
    std::filesystem::remove(dir->file("plain.txt"));
    encrypt();
    // The name exists but cannot be read as a file, unlike the removed one above.
    std::filesystem::create_directory(dir->file("folder.txt"));
    choose_file(dir->file("folder.txt"));
    encrypt();
    // Boxes add up over the whole test, so this one check covers all four encrypt() calls.
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_TRUE(save_dialog->calls.empty());
    EXPECT_EQ(output(), "earlier");
}

TEST_F(EncryptFile, BlankFileGivesBoxAfterFieldChecks) {
    for (std::string data : {std::string(), std::string(" \t\r\n\v\f  \n")}) {
        SCOPED_TRACE(testing::PrintToString(data));
        // Starts the count again, so each round expects one box and then two.
        boxes->calls.clear();
        write(dir->file("blank.txt"), data);
        choose_file(dir->file("blank.txt"));
        encrypt();
        EXPECT_EQ(box_texts(), std::vector<std::string>{kFillAll});
        // With an empty answer as well, still one box.
        set_answers(with(kA, 2, ""));
        encrypt();
        EXPECT_EQ(box_texts(), (std::vector<std::string>{kFillAll, kFillAll}));
        // Without this the second round's first box could come from the empty answer instead of
        // the blank file.
        set_answers(kA);
    }
    EXPECT_TRUE(save_dialog->calls.empty());
    EXPECT_EQ(output(), "earlier");
}

TEST_F(EncryptFile, CancelledSaveWritesNothing) {
    write(dir->file("plain.txt"), "data");
    choose_file(dir->file("plain.txt"));
    // Taken after plain.txt is written, so any new name comes from encrypt().
    const auto before = files_in(dir->path());
    encrypt();  // the save dialog answers "": cancelled
    EXPECT_EQ(save_dialog->calls.size(), 1u);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    // A failed check keeps the earlier output, but once the checks have passed the box ends up
    // empty, even if nothing is saved.
    EXPECT_EQ(output(), "");
    EXPECT_EQ(files_in(dir->path()), before);
}

TEST_F(EncryptFile, UnwritableTargetShowsTheErrorsText) {
    write(dir->file("plain.txt"), "data");
    choose_file(dir->file("plain.txt"));
    // A folder under the target's name cannot be replaced by a file, so the save fails whatever
    // the user's rights are.
    std::filesystem::create_directory(dir->file("target.vqx"));
    save_dialog->answers.push_back(dir->file("target.vqx"));
    encrypt();
    ASSERT_EQ(boxes->calls.size(), 1u);
    EXPECT_EQ(boxes->calls[0]["-title"], "Error");
    EXPECT_NE(boxes->calls[0]["-message"].find("target.vqx"), std::string::npos) << boxes->calls[0]["-message"];
    EXPECT_EQ(output(), "");
    EXPECT_TRUE(std::filesystem::is_directory(dir->file("target.vqx")));
    // Shows that no partial or temporary file was left inside the folder either.
    EXPECT_TRUE(std::filesystem::is_empty(dir->file("target.vqx")));
}

// A write that fails part-way (here: the file size limit) leaves the earlier file whole
// and no temporary file behind.
TEST_F(EncryptFile, FailedWriteKeepsTheEarlierFile) {
    // Long enough for its package to exceed the limit of 1000 set below, so the write breaks off
    // before the end.
    write(dir->file("plain.txt"), std::string(4096, 'x'));
    choose_file(dir->file("plain.txt"));
    write(dir->file("old.vqx"), "earlier package");
    const auto before = files_in(dir->path());
    save_dialog->answers.push_back(dir->file("old.vqx"));

    {
        // The limit lives only in this block, so the checks below run without it.
        testing_support::FileSizeLimit limit(1000);
        encrypt();
    }

    ASSERT_EQ(boxes->calls.size(), 1u);
    EXPECT_EQ(boxes->calls[0]["-title"], "Error");
    EXPECT_NE(boxes->calls[0]["-message"].find("old.vqx"), std::string::npos) << boxes->calls[0]["-message"];
    EXPECT_EQ(read(dir->file("old.vqx")), "earlier package");
    EXPECT_EQ(files_in(dir->path()), before);
    EXPECT_EQ(output(), "");
}

}  // namespace
