// Fields the level does not use never matter, even when their text has no UTF-8 form;
// a used field with such a text gives its box, but only where the action reaches it.
#include "common/base64.hpp"
#include "workflow_fixture.hpp"

using namespace testing_support;

namespace {

const std::vector<std::string> kQ{"q1", "q2", "q3", "q4", "q5", "q6"};
const std::vector<std::string> kA{"a1", "a2", "a3", "a4", "a5", "a6"};
// Written as box_texts() gives a box: title, " / ", message.
const std::string kNoUtf8 = "Error / The text has no UTF-8 form.";

// An unpaired surrogate: text the entry holds, with no UTF-8 form.
void spoil(const std::string& entry) {
    // Inserts in front of what the entry holds, so the field still counts as filled and cannot
    // fail as an empty one.
    const std::string script = entry + " insert 0 [format %c 0xD800]";
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(Tcl_EvalEx(tk::current(), script.c_str(), -1, 0), TCL_OK);
}

// Base64 has no ':', so the first one ends the questions. With no ':' at all the whole text is
// returned.
std::string question_part(const std::string& package) {
    return package.substr(0, package.find(':'));
}

// `spoiled` holds the widget paths of entries that `level` does not use.
struct HiddenCase {
    std::string name, level;
    std::vector<std::string> spoiled;
};
void PrintTo(const HiddenCase& c, std::ostream* os) {
    *os << c.name;
}

class EncryptHidden : public WorkflowTest, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(EncryptHidden, IsIgnored) {
    const HiddenCase& c = GetParam();
    build("en");
    choose_level(c.level);
    set_questions(kQ);
    set_answers(kA);
    set_input("text");
    // Comes after the setters, which would otherwise overwrite the surrogates.
    for (const std::string& entry : c.spoiled) spoil(entry);
    encrypt();
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    // Six questions are always joined by five "#!$#". Standard puts empty strings in for rows 4 to
    // 6, so q3 is followed by three separators with nothing between them.
    const std::string joined =
        c.level == "Standard" ? "q1#!$#q2#!$#q3#!$##!$##!$#" : "q1#!$#q2#!$#q3#!$#q4#!$#q5#!$#q6";
    EXPECT_EQ(question_part(output()), common::base64_encode(joined));  // not sealed either
}

INSTANTIATE_TEST_SUITE_P(Rows, EncryptHidden,
                         ::testing::Values(HiddenCase{"StandardRows4To6AndBlocking",
                                                      "Standard",
                                                      {window::ask_input(4), window::ask_input(6),
                                                       window::password_entry(5), window::kPasswordqEntry}},
                                           HiddenCase{"HighBlocking", "High", {window::kPasswordqEntry}}),
                         [](const auto& info) { return info.param.name; });

// The counterpart of the HighBlocking row: the same entry is spoiled, but Zelmoq uses it, so
// encryption stops and the output stays.
TEST_F(WorkflowTest, EncryptZelmoqSpoiledBlockingGivesBox) {
    build("en");
    choose_level("Zelmoq");
    set_questions(kQ);
    set_answers(kA);
    set_blocking("b");
    set_input("text");
    set_output("earlier");
    spoil(window::kPasswordqEntry);
    encrypt();
    EXPECT_EQ(box_texts(), std::vector<std::string>{kNoUtf8});
    EXPECT_EQ(output(), "earlier");
}

// The file is read before any check: without one there is no box, whatever the fields hold.
TEST_F(WorkflowTest, EncryptFileModeMissingFileEndsBeforeAFieldsBox) {
    build("en");
    set_questions(kQ);
    set_answers(kA);
    set_output("earlier");
    // Row 2 is used even by Standard, so this field would give its box as soon as encryption
    // reached it.
    spoil(window::ask_input(2));
    to_file_mode();
    encrypt();
    write(dir->file("gone.txt"), "data");
    choose_file(dir->file("gone.txt"));
    std::filesystem::remove(dir->file("gone.txt"));
    encrypt();
    // Covers both calls above: no file chosen yet, and a chosen file that is gone.
    EXPECT_EQ(box_texts(), std::vector<std::string>{});

    write(dir->file("here.txt"), "data");
    choose_file(dir->file("here.txt"));
    encrypt();
    // The fields are unchanged; only the readable file is new. The list holds this one box because
    // the earlier calls added none.
    EXPECT_EQ(box_texts(), std::vector<std::string>{kNoUtf8});
    // The field's error comes before the save dialog, so the user is not asked for a target that
    // would never be written.
    EXPECT_TRUE(save_dialog->calls.empty());
    EXPECT_EQ(output(), "earlier");
}

TEST_F(WorkflowTest, DecryptStandardIgnoresRows4To6) {
    const Inputs in = fixture_inputs();
    build("en");
    set_input(fixture("package-standard.txt"));
    process();
    // At another level rows 4 to 6 would be in use and the test would prove nothing, so it stops
    // here.
    ASSERT_EQ(level(), "Standard");
    set_answers(in.answers);
    // Done after process() and set_answers(), so neither can replace the spoiled texts before
    // decrypt() runs. The comma keeps both calls in the loop's body.
    for (int n = 4; n <= 6; ++n) spoil(window::ask_input(n)), spoil(window::password_entry(n));
    decrypt();
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(output(), fixture("plaintext.bin"));
}

}  // namespace
