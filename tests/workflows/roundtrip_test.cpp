// Encrypt, Process and Decrypt through the real window give back exactly the input, at
// every level, for texts and for files.
#include <random>

#include "workflow_fixture.hpp"

using namespace testing_support;

namespace {

struct Content {
    std::string name;
    std::string language;  // the window's language
    bool file;
    std::string data;
};

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Only the low byte
// of each number drawn is used.
std::string random_bytes(std::size_t n) {
    std::mt19937 rng(20240607);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

// The counter is an int because a char could not reach 256 and the loop would not end.
std::string every_byte() {
    std::string s;
    for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
    return s;
}

// Built on the first call, which may come from the test-name function below while tests are being
// registered, so it does not depend on the initialisation order of globals. Tests refer to entries
// by index: a new entry also needs a larger end in the Range below.
const std::vector<Content>& contents() {
    static const std::vector<Content> all = {
        {"English", "en", false, "  Meet me at the old bridge.\n\tBring the map.\n\n"},
        {"Polish", "pl", false, "Zażółć gęślą jaźń\nŁódź, Kraków, Gdańsk"},
        {"German", "de", false, "Grüße aus München!\nÄrger über Öl — Straße\n"},
        {"Spanish", "es", false, "¿Dónde está la biblioteca?\n¡Año nuevo, vida nueva!"},
        {"Chinese", "cn", false, "你好，世界\n最喜欢的颜色是蓝色 🔑\n"},
        {"OneByte", "en", true, "x"},
        {"RandomMiB", "en", true, random_bytes(1 << 20)},
        {"EveryByte", "en", true, every_byte()},
    };
    return all;
}

using Case = std::tuple<std::string, std::size_t>;  // level, index into contents()

class RoundTrip : public WorkflowTest, public ::testing::WithParamInterface<Case> {};

// Encrypts in one state of the window, wipes level, questions, answers and blocking password, then
// lets Process restore what the package carries. The answers are typed again by the test, as the
// package does not bring them back.
TEST_P(RoundTrip, GivesBackTheInput) {
    const auto& [lvl, index] = GetParam();
    const Content& content = contents()[index];
    const Inputs in = fixture_inputs();
    const bool zelmoq = lvl == "Zelmoq";
    build(content.language);

    choose_level(lvl);
    set_questions(in.questions);
    set_answers(in.answers);  // at Standard rows 4 to 6 are hidden and must not count
    set_blocking(in.blocking);

    std::string package_file;
    if (content.file) {
        to_file_mode();
        write(dir->file("input.bin"), content.data);
        choose_file(dir->file("input.bin"));
        // Choosing a plain file must not ask for a target yet; the save dialog belongs to Encrypt,
        // so the count goes from 0 to 1 across that call.
        ASSERT_EQ(save_dialog->calls.size(), 0u);
        save_dialog->answers.push_back(dir->file("input.bin.vqx"));
        encrypt();
        ASSERT_EQ(save_dialog->calls.size(), 1u);
        package_file = dir->file("input.bin.vqx");
        ASSERT_TRUE(exists(package_file));
    } else {
        set_input(content.data);
        encrypt();
    }
    ASSERT_EQ(box_texts(), std::vector<std::string>{});
    const std::string package = content.file ? read(package_file) : output();
    // With position 0, rfind compares at the start only, which makes this a prefix test that does
    // not search a package of more than a MiB.
    EXPECT_EQ(package.rfind("IZELMOQI", 0) == 0, zelmoq);

    // Start the decryption from a window that shows none of it.
    choose_level(lvl == "High" ? "Standard" : "High");
    set_questions({});
    set_answers({});
    set_blocking("");
    // This has to come before choose_file() as well as process(), since either one opens the
    // dialog.
    if (zelmoq) answer_dialog(Reply::Ok, in.blocking);
    if (content.file) {
        choose_file(package_file);  // a .vqx goes to Process at once
    } else {
        set_input(package);
        process();
    }
    stop_answering();
    EXPECT_EQ(seen.shown, zelmoq ? 1 : 0);
    EXPECT_EQ(level(), lvl);
    std::vector<std::string> expected_questions = in.questions;
    if (lvl == "Standard") std::fill(expected_questions.begin() + 3, expected_questions.end(), "");
    EXPECT_EQ(questions(), expected_questions);
    EXPECT_EQ(blocking(), zelmoq ? in.blocking : "");

    set_answers(in.answers);
    if (content.file) {
        save_dialog->answers.push_back(dir->file("output.bin"));
        decrypt();
        ASSERT_EQ(box_texts(), std::vector<std::string>{});
        ASSERT_TRUE(exists(dir->file("output.bin")));
        // Compared inside EXPECT_TRUE so that a failure does not print a MiB of binary data, as
        // EXPECT_EQ would.
        EXPECT_TRUE(read(dir->file("output.bin")) == content.data) << "decrypted file differs";
        EXPECT_EQ(output(), "");
    } else {
        decrypt();
        EXPECT_EQ(box_texts(), std::vector<std::string>{});
        EXPECT_EQ(output(), content.data);
    }
}

// The end of Range is excluded, so the indexes are 0 to 7; with three levels this makes 24 tests.
INSTANTIATE_TEST_SUITE_P(LevelsAndInputs, RoundTrip,
                         ::testing::Combine(::testing::Values("Standard", "High", "Zelmoq"),
                                            ::testing::Range<std::size_t>(0, 8)),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Gives names such as Standard_English. GoogleTest accepts only
                             // letters, digits and underscores here, so the names in contents()
                             // must keep to them.
                             return std::get<0>(info.param) + "_" + contents()[std::get<1>(info.param)].name;
                         });

// A file name full of Tcl's special characters stays one name from dialog to file.
TEST_F(WorkflowTest, FileNameWithTclSyntaxRoundTrips) {
    const Inputs in = fixture_inputs();
    build("en");
    set_questions(in.questions);
    set_answers(in.answers);
    // Evaluated as Tcl, the brackets would run exit, $x would be substituted and the braces would
    // group. The check on "." at the end shows the application is still running.
    const std::string name = "[exit 1] $x {y}.txt";
    const std::string plain = "contents of a file with an awkward name\n";
    write(dir->file(name), plain);

    to_file_mode();
    choose_file(dir->file(name));
    EXPECT_EQ(tcl({".file_info_label", "cget", "-text"}), "Selected file: " + name);
    // Encrypt's suggestion puts encrypted_ in front, turns the dot of the extension into an
    // underscore and appends .vqx.
    const std::string encrypted = "encrypted_[exit 1] $x {y}_txt.vqx";
    save_dialog->answers.push_back(dir->file(encrypted));
    encrypt();
    ASSERT_EQ(save_dialog->calls.size(), 1u);
    EXPECT_EQ(save_dialog->calls[0]["-initialfile"], encrypted);
    ASSERT_TRUE(exists(dir->file(encrypted)));

    set_questions({});
    choose_file(dir->file(encrypted));
    EXPECT_EQ(questions(), in.questions);
    set_answers(in.answers);
    // The decrypted copy has the same name as the original, so it goes to a folder of its own;
    // otherwise the comparison could read the original file.
    std::filesystem::create_directory(dir->file("out"));
    save_dialog->answers.push_back(dir->file("out/" + name));
    decrypt();
    ASSERT_EQ(save_dialog->calls.size(), 2u);
    EXPECT_EQ(save_dialog->calls[1]["-initialfile"], name);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(read(dir->file("out/" + name)), plain);
    EXPECT_EQ(tcl({"winfo", "exists", "."}), "1");
}

}  // namespace
