// Process the ciphertext: packages made by the openssl command line, the level it picks,
// the blocking-password dialog, and the faults that change nothing.
#include "common/base64.hpp"
#include "engine/functions.hpp"
#include "workflow_fixture.hpp"

using namespace testing_support;

namespace {

// What Process may change, read back from the widgets.
struct Snapshot {
    // Each vector holds six entries, one per row of the window, hidden rows included, so a change
    // in a single row is enough to make two snapshots differ.
    std::vector<std::string> questions, answers, backgrounds;
    std::string level, blocking, input;
    // Rows 4 to 6 are judged by the entry of question 4 alone, and the blocking row by its
    // password entry.
    bool rows_4_to_6 = false, blocking_row = false;
    // The defaulted comparison takes in each member, so a field added here joins the "nothing
    // changed" checks without further work, provided snapshot() fills it.
    bool operator==(const Snapshot&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. The input is
// cut to 40 bytes, so two snapshots that differ only further on in the input print alike.
void PrintTo(const Snapshot& s, std::ostream* os) {
    *os << "level " << s.level << ", questions " << testing::PrintToString(s.questions) << ", answers "
        << testing::PrintToString(s.answers) << ", backgrounds " << testing::PrintToString(s.backgrounds)
        << ", blocking " << s.blocking << ", rows 4-6 " << s.rows_4_to_6 << ", blocking row " << s.blocking_row
        << ", input " << testing::PrintToString(s.input.substr(0, 40));
}

// Part 0 is the text before the first colon; another n gives all that follows it, later colons
// included: "a:b:c" splits into "a" and "b:c". Without a colon both calls return the whole text,
// since npos + 1 wraps round to 0.
std::string part(const std::string& package, int n) {
    auto colon = package.find(':');
    return n == 0 ? package.substr(0, colon) : package.substr(colon + 1);
}

class Process : public WorkflowTest {
protected:
    // Only the inputs are loaded here. Each test calls build() itself, because the window's
    // language is its own choice.
    void SetUp() override { in = fixture_inputs(); }

    // The braces fill the members in the order they are declared, so reordering Snapshot means
    // reordering this list. The empty braces stand for backgrounds, which the loop below adds row
    // by row.
    Snapshot snapshot() const {
        Snapshot s{questions(),
                   answers(),
                   {},
                   level(),
                   blocking(),
                   input(),
                   mapped(window::ask_input(4)),
                   mapped(window::kPasswordqEntry)};
        for (int n = 1; n <= 6; ++n) s.backgrounds.push_back(tcl({window::password_entry(n), "cget", "-background"}));
        return s;
    }
    // A window that shows something in every field Process writes.
    void fill_window(const std::string& lvl = "High") {
        // Each row gets a value of its own, so rows that were swapped or shifted would show up in
        // a comparison, not just rows that were cleared.
        choose_level(lvl);
        set_questions({"k1", "k2", "k3", "k4", "k5", "k6"});
        set_answers({"x1", "x2", "x3", "x4", "x5", "x6"});
        set_blocking("keep");
    }
    // Seals one part with the blocking password. A sealed package is its question block and its
    // body sealed separately and then joined by a plain colon, which is why the tests call this
    // once for each part.
    std::string sealed(const std::string& text) const { return functions::encryptq(text, in.blocking); }

    Inputs in;
};

// The level does double duty: the expectations are derived from it, and it becomes the suffix of
// the test's name.
struct FixtureCase {
    std::string file, level;
};
void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.file;
}

class ProcessFixture : public Process, public ::testing::WithParamInterface<FixtureCase> {};

// Runs Process on a package made outside the program, compares the whole window with what the
// level calls for, then types the answers and decrypts to show that the body left in the input box
// is usable.
TEST_P(ProcessFixture, PreparesTheWindowAndDecrypts) {
    const FixtureCase& c = GetParam();
    build("en");
    // The window starts at a level other than the expected one, so the right level can only come
    // from the package: a High package starts from Standard, the other two from High.
    fill_window(c.level == "High" ? "Standard" : "High");
    const std::string package = fixture(c.file);
    // This local hides the member function sealed() for the rest of the test.
    const bool sealed = c.level == "Zelmoq";
    set_input(package);
    // process() does not return while the dialog waits, so the reply has to be arranged before the
    // call.
    if (sealed) answer_dialog(Reply::ReturnKey, in.blocking);
    process();
    stop_answering();
    EXPECT_EQ(box_texts(), std::vector<std::string>{});

    std::vector<std::string> q = in.questions;
    // The inputs hold six questions, but a Standard package brings back only the first three;
    // Process must empty the other rows instead of leaving k4 to k6 there.
    if (c.level == "Standard") std::fill(q.begin() + 3, q.end(), "");
    const Snapshot after = snapshot();
    EXPECT_EQ(after.level, c.level);
    EXPECT_EQ(after.questions, q);
    EXPECT_EQ(after.answers, std::vector<std::string>(6, ""));  // answers typed before are lost
    EXPECT_EQ(after.backgrounds, std::vector<std::string>(6, "#339999"));
    EXPECT_EQ(after.blocking, sealed ? in.blocking : "");
    EXPECT_EQ(after.rows_4_to_6, c.level != "Standard");
    EXPECT_EQ(after.blocking_row, sealed);
    // Process replaces the package in the input box with its body. For a sealed package that is
    // the opened body, not the sealed text after the colon.
    EXPECT_EQ(after.input, sealed ? fixture("body.txt") : part(package, 1));
    if (sealed) {
        EXPECT_EQ(seen.shown, 1);
        EXPECT_EQ(seen.title, "Password");
        EXPECT_EQ(seen.prompt, "Enter password:");
        EXPECT_EQ(seen.show, "*");
        EXPECT_EQ(seen.focus, std::string(kDialog) + ".entry");
        EXPECT_EQ(seen.grab, kDialog);
        EXPECT_EQ(tcl({"winfo", "exists", kDialog}), "0");
        EXPECT_EQ(tcl({"grab", "current"}), "");
    }

    set_answers(in.answers);
    if (c.level == "Standard") {
        // Text in the hidden rows takes no part at Standard.
        window::entry_set(window::ask_input(5), "left over");
        window::entry_set(window::password_entry(5), "left over");
    }
    decrypt();
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(output(), fixture("plaintext.bin"));
    decrypt();  // twice, the same
    EXPECT_EQ(output(), fixture("plaintext.bin"));
}

INSTANTIATE_TEST_SUITE_P(Packages, ProcessFixture,
                         ::testing::Values(FixtureCase{"package-standard.txt", "Standard"},
                                           FixtureCase{"package-high.txt", "High"},
                                           FixtureCase{"package-zelmoq.txt", "Zelmoq"}),
                         [](const auto& info) { return info.param.level; });

// Inputs that are not a package Process can read: no box, nothing changes.
TEST_F(Process, UnreadableTextChangesNothing) {
    build("en");
    const std::string body = part(fixture("package-high.txt"), 1);
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"empty box", ""},
        {"no colon", "no colon here"},
        {"question block of a wrong length", "abc:" + body},
        {"question block not UTF-8", "/w==:" + body},
        {"fewer than six questions", common::base64_encode("a#!$#b#!$#c#!$#d#!$#e") + ":" + body},
    };
    for (const auto& [name, text] : rows) {
        SCOPED_TRACE(name);
        fill_window();
        set_input(text);
        const Snapshot before = snapshot();
        answer_dialog(Reply::Ok, in.blocking);  // must not be needed
        process();
        stop_answering();
        EXPECT_EQ(seen.shown, 0);
        EXPECT_EQ(snapshot(), before);
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

struct SealedCase {
    std::string name;
    Reply reply;
    bool right_password;  // else types "nope"; EmptyPassword types nothing
    std::string body;     // "" keeps the fixture's sealed body
    // True where a password was submitted and a part failed to open; the three ways of cancelling
    // end without a box.
    bool wrong_password_box;
};
void PrintTo(const SealedCase& c, std::ostream* os) {
    *os << c.name;
}

class ProcessSealed : public Process, public ::testing::WithParamInterface<SealedCase> {};

// Each row either submits something that cannot open the package or leaves the dialog, and the
// window must then equal the snapshot taken before, with the dialog and its grab gone.
TEST_P(ProcessSealed, FailsOrCancelsChangingNothing) {
    const SealedCase& c = GetParam();
    if (c.reply == Reply::CloseBox && !std::filesystem::exists(xclose_tool())) GTEST_SKIP() << "xclose not built";
    build("en");
    fill_window("Standard");
    std::string package = fixture("package-zelmoq.txt");
    // Only the body is swapped. The question block still opens with the right password, so these
    // rows show that the window is left alone until both parts have been opened.
    if (!c.body.empty()) package = part(package, 0) + ":" + c.body;
    set_input(package);
    const Snapshot before = snapshot();
    // The cancelling rows are given the right password, so it is the cancelling itself that has to
    // stop Process and not a failed opening.
    answer_dialog(c.reply, c.name == "EmptyPassword" ? "" : c.right_password ? in.blocking : "nope");
    process();
    stop_answering();
    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(box_texts(),
              c.wrong_password_box ? std::vector<std::string>{kWrongPassword} : std::vector<std::string>{});
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(tcl({"winfo", "exists", kDialog}), "0");
    EXPECT_EQ(tcl({"grab", "current"}), "");
}

// DamagedBody has the sealed mark IZELMOQI with almost nothing behind it, UnsealedBody has the
// mark in front of a body that was never sealed, and PlainBody lacks the mark. The fixture() calls
// run while GoogleTest builds its parameter list, before SetUp of the tests.
INSTANTIATE_TEST_SUITE_P(Rows, ProcessSealed,
                         ::testing::Values(SealedCase{"WrongPassword", Reply::Ok, false, "", true},
                                           SealedCase{"EmptyPassword", Reply::Ok, false, "", true},
                                           SealedCase{"CancelButton", Reply::CancelButton, true, "", false},
                                           SealedCase{"EscapeKey", Reply::EscapeKey, true, "", false},
                                           SealedCase{"CloseBox", Reply::CloseBox, true, "", false},
                                           SealedCase{"DamagedBody", Reply::Ok, true, "IZELMOQIAAAA", true},
                                           SealedCase{"UnsealedBody", Reply::Ok, true, "IZELMOQI" + fixture("body.txt"),
                                                      true},
                                           SealedCase{"PlainBody", Reply::Ok, true, fixture("body.txt"), true}),
                         [](const auto& info) { return info.param.name; });

// A sealed package as mail programs pass it on: a line break or a blank before it, CRLF,
// lines wrapped. The magic is found past white space, also where a break falls inside it.
std::vector<std::pair<std::string, std::string>> sealed_packages_with_white_space() {
    const std::string package = fixture("package-zelmoq.txt");
    const std::size_t body = package.find(':') + 1;
    auto inserted = [&](std::vector<std::pair<std::size_t, std::string>> at) {
        std::string s = package;
        for (auto it = at.rbegin(); it != at.rend(); ++it) s.insert(it->first, it->second);
        return s;
    };
    std::string wrapped;  // 76 columns with CRLF, as MIME wraps Base64
    for (std::size_t i = 0; i < package.size(); i += 76) wrapped += package.substr(i, 76) + "\r\n";
    EXPECT_LT((body / 76 + 1) * 76, body + 8) << "the wrap no longer breaks the body's magic";
    return {
        {"as made", package},
        {"line break before", "\n" + package},
        {"blank before", " " + package},
        {"CRLF and a tab before", "\r\n\t" + package},
        {"CRLF inside the questions' magic", inserted({{4, "\r\n"}})},
        {"CRLF inside the body's magic", inserted({{body + 4, "\r\n"}})},
        {"CRLF after both magics", inserted({{8, "\r\n"}, {body + 8, "\r\n"}})},
        {"wrapped at 76 columns after a line break", "\r\n" + wrapped},
    };
}

TEST_F(Process, SealedPackageWithWhiteSpaceInFrontOrInItsMagic) {
    build("en");
    for (const auto& [name, text] : sealed_packages_with_white_space()) {
        SCOPED_TRACE(name);
        boxes->calls.clear();
        fill_window("High");
        set_input(text);
        const Snapshot before = snapshot();
        answer_dialog(Reply::Ok, "nope");
        process();
        stop_answering();
        EXPECT_EQ(seen.shown, 1);
        EXPECT_EQ(box_texts(), std::vector<std::string>{kWrongPassword});
        EXPECT_EQ(snapshot(), before);

        answer_dialog(Reply::Ok, in.blocking);
        process();
        stop_answering();
        EXPECT_EQ(seen.shown, 1);
        EXPECT_EQ(level(), "Zelmoq");
        EXPECT_EQ(questions(), in.questions);
        EXPECT_EQ(blocking(), in.blocking);
        EXPECT_EQ(input(), fixture("body.txt"));
        set_answers(in.answers);
        decrypt();
        EXPECT_EQ(output(), fixture("plaintext.bin"));
        EXPECT_EQ(box_texts(), std::vector<std::string>{kWrongPassword});
        set_output("");
    }
}

// The same packages saved as encrypted files: Process runs as soon as the file is chosen.
TEST_F(Process, SealedFileWithWhiteSpaceInFrontOrInItsMagic) {
    build("en");
    to_file_mode();
    for (const auto& [name, text] : sealed_packages_with_white_space()) {
        SCOPED_TRACE(name);
        fill_window("High");
        write(dir->file("mail.vqx"), text);
        answer_dialog(Reply::ReturnKey, in.blocking);
        choose_file(dir->file("mail.vqx"));
        stop_answering();
        EXPECT_EQ(seen.shown, 1);
        EXPECT_EQ(level(), "Zelmoq");
        EXPECT_EQ(questions(), in.questions);
        EXPECT_EQ(blocking(), in.blocking);
        set_answers(in.answers);
        save_dialog->answers.push_back(dir->file("mail"));
        decrypt();
        EXPECT_TRUE(exists(dir->file("mail")));
        if (exists(dir->file("mail"))) {
            EXPECT_EQ(read(dir->file("mail")), fixture("plaintext.bin"));
        }
        std::filesystem::remove(dir->file("mail"));
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

// A sealed package whose question block is unreadable: the level has already become
// Zelmoq with its rows; nothing else changes and no box shows.
TEST_F(Process, SealedUnreadableQuestionsLeaveOnlyTheLevel) {
    build("en");
    const std::string body = sealed(fixture("body.txt"));
    // Both blocks open with the password and fail afterwards: the first is not Base64, the second
    // decodes to two questions instead of six.
    for (std::string questions : {std::string("not*base64!"), common::base64_encode("a#!$#b")}) {
        SCOPED_TRACE(questions);
        fill_window("Standard");
        set_input(sealed(questions) + ":" + body);
        // The expectation is the old window with three fields altered. Its blocking field
        // therefore stays at "keep": the password typed into the dialog must not be written there.
        Snapshot expected = snapshot();
        answer_dialog(Reply::Ok, in.blocking);
        process();
        stop_answering();
        EXPECT_EQ(seen.shown, 1);
        expected.level = "Zelmoq";
        expected.rows_4_to_6 = expected.blocking_row = true;
        EXPECT_EQ(snapshot(), expected);
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

// The empty questions 4 to 6 decide first: a sealed package of a Standard encryption
// gives Standard, and the hidden blocking-password field still gets the typed text.
TEST_F(Process, SealedWithEmptyQuestions4To6IsStandard) {
    build("en");
    fill_window("High");
    const std::string standard = fixture("package-standard.txt");
    // The two parts are sealed one by one; sealing the joined package would hide the colon that
    // separates them.
    set_input(sealed(part(standard, 0)) + ":" + sealed(part(standard, 1)));
    answer_dialog(Reply::Ok, in.blocking);
    process();
    stop_answering();
    const Snapshot after = snapshot();
    EXPECT_EQ(after.level, "Standard");
    EXPECT_FALSE(after.rows_4_to_6);
    EXPECT_FALSE(after.blocking_row);
    EXPECT_EQ(after.blocking, in.blocking);
    EXPECT_EQ(after.input, part(standard, 1));
    set_answers({in.answers[0], in.answers[1], in.answers[2]});
    decrypt();
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(output(), fixture("plaintext.bin"));
}

// A blank is not empty: questions 4 to 6 of one space each still count as questions, so the
// package is High.
TEST_F(Process, BlankQuestions4To6AreHigh) {
    build("en");
    choose_level("High");
    set_questions({"q1", "q2", "q3", " ", " ", " "});
    set_answers({"a1", "a2", "a3", "a4", "a5", "a6"});
    set_input("text");
    encrypt();
    set_input(output());
    // Moves the window away from High, so that the level checked below has to come from Process.
    choose_level("Standard");
    process();
    EXPECT_EQ(level(), "High");
    EXPECT_EQ(questions(), (std::vector<std::string>{"q1", "q2", "q3", " ", " ", " "}));
}

TEST_F(Process, TextAroundThePackage) {
    build("en");
    const std::string package = fixture("package-high.txt");
    const std::string body = part(package, 1);
    struct Row {
        std::string name, text, body_left;
    };
    // Text after a second colon is cut off and blanks in front are skipped, but a line break at
    // the end stays with the body. Decrypt has to cope with that last one, as the loop goes on to
    // check.
    for (const Row& row :
         {Row{"further colons dropped", package + ":more:parts", body}, Row{"blanks before", " \n\t" + package, body},
          Row{"line break after", package + "\n", body + "\n"}}) {
        SCOPED_TRACE(row.name);
        fill_window("Standard");
        set_input(row.text);
        process();
        EXPECT_EQ(level(), "High");
        EXPECT_EQ(questions(), in.questions);
        EXPECT_EQ(input(), row.body_left);
        set_answers(in.answers);
        decrypt();
        EXPECT_EQ(output(), fixture("plaintext.bin"));

        // The box now holds the body alone: a second Process changes nothing.
        const Snapshot before = snapshot();
        process();
        EXPECT_EQ(snapshot(), before);
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

// In file mode an encrypted file that is not a readable package is dropped silently.
TEST_F(Process, UnreadableEncryptedFileChangesNothing) {
    build("en");
    std::string not_utf8 = fixture("package-high.txt");
    // The byte lands behind the first four characters of the body, so the question block stays
    // intact; the file is still refused as a whole.
    not_utf8.insert(not_utf8.find(':') + 5, "\xff");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"bom.vqx", "\xEF\xBB\xBF" + fixture("package-high.txt")},
        {"latin1.vqx", not_utf8},
        {"empty.vqx", ""},
    };
    to_file_mode();
    for (const auto& [name, data] : rows) {
        SCOPED_TRACE(name);
        fill_window();
        write(dir->file(name), data);
        const Snapshot before = snapshot();
        // Choosing a .vqx file starts Process by itself, hence no process() call here.
        choose_file(dir->file(name));
        EXPECT_EQ(snapshot(), before);
    }
    std::filesystem::create_directory(dir->file("folder.vqx"));
    // These two fail on reading the file, one because it does not exist and one because it is a
    // folder, and not on what it contains.
    for (std::string name : {"missing.vqx", "folder.vqx"}) {
        fill_window();
        const Snapshot before = snapshot();
        choose_file(dir->file(name));
        EXPECT_EQ(snapshot(), before);
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

// Boxes speak the window's language, except the blocking password's dialog and box,
// which are the same in every language.
TEST_F(Process, BoxTextsInTheWindowsLanguage) {
    build("pl");
    const std::string fill_all = "Błąd / Wszystkie pola muszą być wypełnione.";
    set_input(fixture("package-zelmoq.txt"));
    answer_dialog(Reply::Ok, "nope");
    process();
    EXPECT_EQ(seen.title, "Password");
    EXPECT_EQ(seen.prompt, "Enter password:");
    // The failed attempt left the package in the input box, so the second Process needs no new
    // input.
    answer_dialog(Reply::Ok, in.blocking);
    process();
    stop_answering();
    set_answers(in.answers);
    window::entry_set(window::password_entry(1), "wrong");
    decrypt();
    window::entry_set(window::password_entry(1), "");
    decrypt();
    set_blocking("");
    encrypt();
    // The boxes in order: Process with the wrong blocking password, Decrypt with a wrong answer,
    // Decrypt with an empty one, and Encrypt with fields left empty.
    EXPECT_EQ(box_texts(),
              (std::vector<std::string>{
                  kWrongPassword, "Błąd / Nie udało się odszyfrować tekstu. Upewnij się, że podałeś poprawne hasła.",
                  fill_all, fill_all}));
}

}  // namespace
