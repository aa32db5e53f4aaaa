// Decrypt's checks and failures, in text and file mode: the box each shows and what it
// leaves changed.
#include <sys/resource.h>

#include <csignal>
#include <functional>

#include "workflow_fixture.hpp"

using namespace testing_support;

namespace {

// Names relative to the folder, subfolders included, and sorted because a directory is read in no
// fixed order. Comparing two such lists shows a file added, removed or left behind, but not a
// change of contents.
std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(e.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A lone surrogate has no UTF-8 form, so it cannot be handed over as text. The script is plain
// ASCII and Tcl itself makes the character from its number.
void insert_surrogate(const std::string& entry) {
    std::string script = entry + " insert 0 [format %c 0xD800]";
    ASSERT_EQ(Tcl_EvalEx(tk::current(), script.c_str(), -1, 0), TCL_OK);
}

// How far Decrypt gets. FillAll is the check for empty fields and leaves the output alone.
// EngineBox is a failed decryption and empties the output. OwnErrorBox shows the error's own
// message and, in text mode, leaves the output alone.
enum class Outcome { FillAll, EngineBox, OwnErrorBox };

// `change` spoils a state that would otherwise decrypt, so the expected box can be put down to
// that change alone. `name` is also the name of the test.
struct DecryptCase {
    std::string name, package;  // the fixture processed first
    std::function<void()> change;
    Outcome outcome;
};
void PrintTo(const DecryptCase& c, std::ostream* os) {
    *os << c.name;
}

class DecryptText : public WorkflowTest, public ::testing::WithParamInterface<DecryptCase> {};

TEST_P(DecryptText, BoxAndOutput) {
    const DecryptCase& c = GetParam();
    const Inputs in = fixture_inputs();
    build("en");
    set_input(fixture(c.package));
    process();
    // The correct answers go in after process and before the change. "earlier" is a marker that
    // tells an output left alone from one that was emptied.
    set_answers(in.answers);
    set_output("earlier");
    c.change();
    // A field without a UTF-8 form cannot be read back here.
    const bool readable = c.name.find("Surrogate") == std::string::npos;
    // `readable` goes by the case's name, so a new case that calls insert_surrogate needs
    // "Surrogate" in its name. The body is read in every case, since the surrogates are only put
    // into entries.
    const auto q = readable ? questions() : std::vector<std::string>{};
    const auto a = readable ? answers() : std::vector<std::string>{};
    const auto body = input();
    decrypt();

    // Stops the test unless there is exactly one box, because the switch below reads the first
    // one.
    ASSERT_EQ(boxes->calls.size(), 1u) << testing::PrintToString(box_texts());
    switch (c.outcome) {
        case Outcome::FillAll:
            EXPECT_EQ(box_texts()[0], kFillAll);
            EXPECT_EQ(output(), "earlier");
            break;
        case Outcome::EngineBox:
            EXPECT_EQ(box_texts()[0], kDecryptedProblem);
            EXPECT_EQ(output(), "");
            break;
        case Outcome::OwnErrorBox:
            EXPECT_EQ(boxes->calls[0]["-title"], "Error");
            // The exact wording is left open; it only has to be some text other than the two fixed
            // ones.
            EXPECT_NE(boxes->calls[0]["-message"], "");
            EXPECT_NE(box_texts()[0], kFillAll);
            EXPECT_NE(box_texts()[0], kDecryptedProblem);
            EXPECT_EQ(output(), "earlier");
            break;
    }
    if (readable) {
        // Nothing is cleared, so the user can correct an answer and try again.
        EXPECT_EQ(questions(), q);
        EXPECT_EQ(answers(), a);
        EXPECT_EQ(input(), body);
    }
}

void set_entry(const std::string& entry, const std::string& text) {
    window::entry_set(entry, text);
}

// An empty body is stopped by the check for empty fields, while one of only blanks passes it and
// ends in an error of its own. "AAAA" is valid base64, but stands for just 3 bytes.
INSTANTIATE_TEST_SUITE_P(
    Rows, DecryptText,
    ::testing::Values(DecryptCase{"HighEmptyQuestion6AndAnswer1", "package-high.txt",
                                  [] {
                                      // Two fields are empty at once, and still a single box is
                                      // expected.
                                      set_entry(window::ask_input(6), "");
                                      set_entry(window::password_entry(1), "");
                                  },
                                  Outcome::FillAll},
                      DecryptCase{"StandardEmptyQuestion3", "package-standard.txt",
                                  [] { set_entry(window::ask_input(3), ""); }, Outcome::FillAll},
                      DecryptCase{"EmptyAnswer2", "package-high.txt", [] { set_entry(window::password_entry(2), ""); },
                                  Outcome::FillAll},
                      DecryptCase{"StandardEmptyAnswer3", "package-standard.txt",
                                  [] { set_entry(window::password_entry(3), ""); }, Outcome::FillAll},
                      DecryptCase{"EmptyBody", "package-high.txt",
                                  [] { window::text_set(window::state.text_entry, ""); }, Outcome::FillAll},
                      DecryptCase{"HighEmptyAnswers4To6", "package-high.txt",
                                  [] {
                                      // With this package empty answers 4 to 6 pass the check that
                                      // stops an empty answer 2. They fail only in the decryption,
                                      // so the output ends up empty instead of keeping "earlier".
                                      for (int n = 4; n <= 6; ++n) set_entry(window::password_entry(n), "");
                                  },
                                  Outcome::EngineBox},
                      DecryptCase{"WrongAnswer", "package-high.txt",
                                  [] { set_entry(window::password_entry(3), "wrong"); }, Outcome::EngineBox},
                      DecryptCase{"WrongQuestion", "package-standard.txt",
                                  [] { set_entry(window::ask_input(2), "changed"); }, Outcome::EngineBox},
                      DecryptCase{"BlankBody", "package-high.txt",
                                  [] { window::text_set(window::state.text_entry, "  \n \t "); }, Outcome::OwnErrorBox},
                      DecryptCase{"ShortBody", "package-high.txt",
                                  [] { window::text_set(window::state.text_entry, "AAAA"); }, Outcome::OwnErrorBox},
                      DecryptCase{"BodyOfWrongLength", "package-high.txt",
                                  [] {
                                      window::text_set(window::state.text_entry,
                                                       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
                                  },
                                  Outcome::OwnErrorBox},
                      DecryptCase{"SurrogateInQuestion", "package-high.txt",
                                  [] { insert_surrogate(window::ask_input(1)); }, Outcome::OwnErrorBox},
                      DecryptCase{"SurrogateInAnswer", "package-high.txt",
                                  [] { insert_surrogate(window::password_entry(2)); }, Outcome::OwnErrorBox}),
    [](const auto& info) { return info.param.name; });

// The blocking password is needed once, while the package is processed. After that its field may
// be empty or hold something else and the same plaintext comes out.
TEST_F(WorkflowTest, DecryptIgnoresTheBlockingPasswordAfterProcess) {
    const Inputs in = fixture_inputs();
    build("en");
    set_input(fixture("package-zelmoq.txt"));
    // process opens the dialog and waits for it, so the reply has to be arranged before the call.
    answer_dialog(Reply::Ok, in.blocking);
    process();
    stop_answering();
    set_answers(in.answers);
    for (std::string blocking : {"", "changed"}) {
        set_blocking(blocking);
        // Emptied in each round, so that the text from the first decryption cannot pass for the
        // result of the second.
        set_output("");
        decrypt();
        EXPECT_EQ(output(), fixture("plaintext.bin"));
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

// A plaintext that is not UTF-8 cannot be shown as text: the error's own box.
TEST_F(WorkflowTest, DecryptTextThatIsNotUtf8) {
    build("en");
    const std::vector<std::string> a{"a1", "a2", "a3", "a4", "a5", "a6"};
    set_questions({"q1", "q2", "q3", "q4", "q5", "q6"});
    set_answers(a);
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8. File mode encrypts them as they are,
    // which is how such a plaintext gets into a package.
    write(dir->file("bytes.bin"), "ok \xff\xfe bytes");
    to_file_mode();
    encrypt_file(dir->file("bytes.bin"), dir->file("bytes.vqx"));
    to_text_mode();
    // The contents of the encrypted file are put into the text box whole and processed like a
    // pasted message.
    set_input(read(dir->file("bytes.vqx")));
    process();
    set_answers(a);
    set_output("earlier");
    decrypt();
    ASSERT_EQ(boxes->calls.size(), 1u);
    EXPECT_EQ(boxes->calls[0]["-title"], "Error");
    // The decryption itself succeeds here and only showing the text fails, so the engine's box
    // would be wrong. The output keeps what it had.
    EXPECT_NE(box_texts()[0], kDecryptedProblem);
    EXPECT_EQ(output(), "earlier");
}

// A body processed in text mode, then Decrypt in file mode: no file has given the box
// its body, whether or not one was chosen and processed before text mode.
TEST_F(WorkflowTest, DecryptInFileModeWithNoFileChosen) {
    const Inputs in = fixture_inputs();
    for (bool processed_before : {false, true}) {
        SCOPED_TRACE(processed_before);
        build("en");
        if (processed_before) {
            write(dir->file("encrypted_alpha_pdf.vqx"), fixture("package-high.txt"));
            to_file_mode();
            choose_file(dir->file("encrypted_alpha_pdf.vqx"));
            to_text_mode();
        }
        set_input(fixture("package-high.txt"));
        process();
        set_answers(in.answers);
        to_file_mode();
        set_output("earlier");
        decrypt();
        EXPECT_EQ(box_texts(), std::vector<std::string>{"Error / No file has been chosen."});
        EXPECT_TRUE(save_dialog->calls.empty());
        EXPECT_EQ(output(), "");
        TearDown();
    }
}

// File mode: an encrypted file made and processed through the window, then decrypted.
class DecryptFile : public WorkflowTest {
protected:
    // Leaves each test with a processed file, correct answers, no boxes and no recorded save
    // dialogs, so a single Decrypt is all that remains to be done.
    void SetUp() override {
        build("en");
        set_questions({"q1", "q2", "q3", "q4", "q5", "q6"});
        set_answers(kA);
        write(dir->file("plain.txt"), "file contents\n");
        to_file_mode();
        encrypt_file(dir->file("plain.txt"), dir->file("encrypted_plain_txt.vqx"));
        choose_file(dir->file("encrypted_plain_txt.vqx"));
        ASSERT_EQ(box_texts(), std::vector<std::string>{});
        // Choosing a file puts the part after its first colon into the body: "ab:cd" would give
        // "cd". Without a colon, npos + 1 wraps round to 0 and the whole text would be expected.
        ASSERT_EQ(input(), read(dir->file("encrypted_plain_txt.vqx"))
                               .substr(read(dir->file("encrypted_plain_txt.vqx")).find(':') + 1));
        // Forgets the dialogs used while the file was made, so the tests count only those opened
        // by Decrypt.
        save_dialog->calls.clear();
        set_answers(kA);
        set_output("earlier");
    }
    void expect_own_error_box(const std::string& text_in_message) {
        ASSERT_EQ(boxes->calls.size(), 1u);
        EXPECT_EQ(boxes->calls[0]["-title"], "Error");
        EXPECT_NE(boxes->calls[0]["-message"].find(text_in_message), std::string::npos) << boxes->calls[0]["-message"];
    }
    const std::vector<std::string> kA{"a1", "a2", "a3", "a4", "a5", "a6"};
};

// The file vanishes after it was chosen and processed. The body is still in the window, but
// Decrypt reads the file itself at the click and has to name it in the box.
TEST_F(DecryptFile, EncryptedFileGoneGivesBoxBeforeAnyDialog) {
    std::filesystem::remove(dir->file("encrypted_plain_txt.vqx"));
    const auto before = files_in(dir->path());
    decrypt();
    expect_own_error_box("encrypted_plain_txt.vqx");
    EXPECT_TRUE(save_dialog->calls.empty());
    EXPECT_EQ(output(), "");
    EXPECT_EQ(files_in(dir->path()), before);
}

// A cancelled choice leaves the box's body, and the file it came from, as they were.
TEST_F(DecryptFile, CancelledChoiceStillDecryptsTheProcessedFile) {
    choose_file("");
    save_dialog->answers.push_back(dir->file("out.txt"));
    decrypt();
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    ASSERT_EQ(save_dialog->calls.size(), 1u);
    EXPECT_EQ(save_dialog->calls[0]["-initialfile"], "plain.txt");
    EXPECT_EQ(read(dir->file("out.txt")), "file contents\n");
    EXPECT_EQ(output(), "");
}

TEST_F(DecryptFile, WrongAnswersShowOnlyTheEngineBox) {
    window::entry_set(window::password_entry(6), "wrong");
    const auto before = files_in(dir->path());
    // This answer would send the result over the original plain.txt if the save dialog were
    // opened. The checks below would then find both the call and the changed file.
    save_dialog->answers.push_back(dir->file("plain.txt"));
    decrypt();
    EXPECT_EQ(box_texts(), std::vector<std::string>{kDecryptedProblem});
    EXPECT_TRUE(save_dialog->calls.empty());
    EXPECT_EQ(files_in(dir->path()), before);
    EXPECT_EQ(read(dir->file("plain.txt")), "file contents\n");
    EXPECT_EQ(output(), "");
}

TEST_F(DecryptFile, CancelledSaveWritesNothing) {
    const auto before = files_in(dir->path());
    // No answer is queued, which stands for a cancelled dialog. That it was opened at all shows
    // that the decryption had already succeeded, and cancelling is not reported as an error.
    decrypt();
    EXPECT_EQ(save_dialog->calls.size(), 1u);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(files_in(dir->path()), before);
    EXPECT_EQ(output(), "");
}

TEST_F(DecryptFile, UnwritableTargetShowsTheErrorsText) {
    // A file cannot take the place of this directory, so saving must fail. It has to stay empty as
    // well, with no partial file left inside.
    std::filesystem::create_directory(dir->file("target.txt"));
    save_dialog->answers.push_back(dir->file("target.txt"));
    decrypt();
    expect_own_error_box("target.txt");
    EXPECT_TRUE(std::filesystem::is_empty(dir->file("target.txt")));
    EXPECT_EQ(output(), "");
}

TEST_F(DecryptFile, ReplacesAnEarlierFileOrKeepsItWholeOnFailure) {
    // Much longer than the 14 bytes of the plaintext, so writing over it in place would leave a
    // tail of "o" that the last comparison would find.
    write(dir->file("old.txt"), std::string(5000, 'o'));
    const auto before = files_in(dir->path());

    // A write that fails part-way (the file size limit) keeps the earlier file.
    save_dialog->answers.push_back(dir->file("old.txt"));
    {
        // A limit of 4 is below the 14 bytes to be written, so the write starts and then fails.
        // The block ends the limit before the second attempt.
        testing_support::FileSizeLimit limit(4);
        decrypt();
    }
    expect_own_error_box("old.txt");
    EXPECT_EQ(read(dir->file("old.txt")), std::string(5000, 'o'));
    // The same list of names as before means that the failed write left no temporary file either.
    EXPECT_EQ(files_in(dir->path()), before);

    // Without the limit the same click replaces it whole.
    boxes->calls.clear();
    // The first answer was used up by the failed attempt, so the path is queued again.
    save_dialog->answers.push_back(dir->file("old.txt"));
    decrypt();
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(read(dir->file("old.txt")), "file contents\n");
    EXPECT_EQ(files_in(dir->path()), before);
}

}  // namespace
