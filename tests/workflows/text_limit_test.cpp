// Text mode's limit: a package longer than the toolkit can lay out on one line within a
// click is refused before any work, whichever action would show it; one at the limit goes
// through every action, each within the bound.
#include <chrono>
#include <functional>
#include <utility>

#include "common/base64.hpp"
#include "engine/functions.hpp"
#include "engine/limits.hpp"
#include "workflow_fixture.hpp"
#include "workflows/package.hpp"
#include "workflows/size_guards.hpp"

using namespace testing_support;
using workflows::kMaxTextModePackage;

namespace {

std::string text_too_large(const std::string& size) {
    return "Error / The text is larger than " + size +
           ", the largest this program can encrypt at this level in text mode. File mode encrypts any file of up to "
           "1535 MiB.";
}

// A text of `n` bytes in lines of 100 characters: cheap for the input box to show.
std::string document(std::size_t n) {
    std::string text(n, 'x');
    for (std::size_t i = 100; i < n; i += 101) text[i] = '\n';
    return text;
}

// The largest text each level takes with the fixture's questions: its package is the
// longest that fits. Zelmoq seals both parts, so its text is shorter.
struct Level {
    const char* name;
    bool sealed;
    std::size_t largest;
    const char* shown;  // as the box names it
};
const Level kLevels[] = {
    {"Standard", false, 786367, "767 KiB"}, {"High", false, 786351, "767 KiB"}, {"Zelmoq", true, 589695, "575 KiB"}};

class TextLimit : public WorkflowTest {
protected:
    void SetUp() override {
        build();
        set_questions({"q1", "q2", "q3", "q4", "q5", "q6"});
        set_answers({"a1", "a2", "a3", "a4", "a5", "a6"});
    }
    void choose(const Level& level) {
        choose_level(level.name);
        set_questions({"q1", "q2", "q3", "q4", "q5", "q6"});
        set_answers({"a1", "a2", "a3", "a4", "a5", "a6"});
        set_blocking("blocking");
    }
    // The question block Encrypt makes at `level` from the fixture's questions.
    static std::size_t question_block(const Level& level) {
        std::string q[6] = {"q1", "q2", "q3"};
        if (level.name != std::string("Standard")) q[3] = "q4", q[4] = "q5", q[5] = "q6";
        return common::base64_encoded_size(workflows::join_questions(q).size());
    }
    // The unsealed question part of the fixture's questions.
    static std::string question_part() { return common::base64_encode("q1#!$#q2#!$#q3#!$#q4#!$#q5#!$#q6") + ":"; }
};

TEST_F(TextLimit, EncryptRefusesATextOneByteOverTheLimitAndLeavesTheOutputAlone) {
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.name);
        const std::size_t largest = level.largest, block = question_block(level);
        ASSERT_LE(functions::package_size(largest, block, level.sealed), kMaxTextModePackage);
        ASSERT_GT(functions::package_size(largest + 1, block, level.sealed), kMaxTextModePackage);
        EXPECT_EQ(workflows::largest_text(block, level.sealed), largest);
        choose(level);
        set_output("an earlier package");
        set_input(document(largest + 1));
        boxes->calls.clear();
        encrypt();
        EXPECT_EQ(box_texts(), std::vector<std::string>{text_too_large(level.shown)});
        EXPECT_TRUE(same_bytes(output(), "an earlier package"));
        EXPECT_EQ(input().size(), largest + 1);
    }
}

TEST_F(TextLimit, ProcessRefusesAPastedPackageOverTheLimitAndChangesNothing) {
    // Both before any work: the sealed one never asks for its blocking password.
    const std::string sealed_part = functions::encryptq(question_part().substr(0, question_part().size() - 1), "pw");
    const std::pair<const char*, std::string> heads[] = {{"unsealed", question_part()}, {"sealed", sealed_part + ":"}};
    for (const auto& [name, head] : heads) {
        SCOPED_TRACE(name);
        choose(kLevels[0]);
        set_questions({"mine 1", "mine 2", "mine 3"});
        const std::string pasted = head + std::string(kMaxTextModePackage + 1 - head.size(), 'A');
        set_input(pasted);
        boxes->calls.clear();
        answer_dialog(Reply::CancelButton);
        process();
        stop_answering();
        EXPECT_EQ(seen.shown, 0);
        EXPECT_EQ(box_texts(), std::vector<std::string>{kPastedTooLarge});
        EXPECT_TRUE(same_bytes(input(), pasted));
        EXPECT_EQ(questions(), (std::vector<std::string>{"mine 1", "mine 2", "mine 3", "", "", ""}));
        EXPECT_EQ(level(), "Standard");
    }
}

TEST_F(TextLimit, DecryptRefusesABodyPastedOverTheLimit) {
    // A body pasted straight into the input box, with no Process: its text would be longer
    // than any Encrypt shows.
    const std::string text = document(kMaxTextModePackage / 4 * 3);
    const std::string body =
        functions::encrypt_text(text, "q1", "q2", "q3", "q4", "q5", "q6", "a1", "a2", "a3", "a4", "a5", "a6");
    ASSERT_GT(body.size(), kMaxTextModePackage);
    set_input(body);
    set_output("an earlier text");
    decrypt();
    EXPECT_EQ(box_texts(), std::vector<std::string>{kPastedTooLarge});
    EXPECT_TRUE(same_bytes(output(), "an earlier text"));
}

using Clock = std::chrono::steady_clock;

// How long the action held the loop: the click, then every pass it left behind.
double held(const std::function<void()>& action) {
    auto start = Clock::now();
    action();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Measured, each action takes about half a second here (a body of "@" up to a second);
// the bound only catches a limit raised well past what the toolkit lays out in time (a
// package of 4 MiB took 4 to 7 s to show).
constexpr double kGenerous = 5.0;

TEST_F(TextLimit, ATextAtTheLimitGoesThroughEveryActionWithinTheBound) {
    for (const Level& level : {kLevels[1], kLevels[2]}) {
        SCOPED_TRACE(level.name);
        choose(level);
        const std::string text = document(level.largest);
        set_input(text);
        boxes->calls.clear();
        EXPECT_LT(held([] { encrypt(); }), kGenerous);
        const std::string package = output();
        ASSERT_LE(package.size(), kMaxTextModePackage);
        EXPECT_GT(package.size(), kMaxTextModePackage - 64);
        save_dialog->answers.push_back(dir->file("package.txt"));
        EXPECT_LT(held([] { invoke(".save_button"); }), kGenerous);
        EXPECT_TRUE(same_bytes(read(dir->file("package.txt")), package + "\n"));
        set_input(package);
        if (level.sealed) answer_dialog(Reply::Ok, "blocking");
        EXPECT_LT(held([] { process(); }), kGenerous);
        set_answers({"a1", "a2", "a3", "a4", "a5", "a6"});
        EXPECT_LT(held([] { decrypt(); }), kGenerous);
        EXPECT_TRUE(same_bytes(output(), text));
        EXPECT_EQ(box_texts(), std::vector<std::string>{});
    }
}

TEST_F(TextLimit, ProcessTakesAPastedPackageOfExactlyTheLimit) {
    // The costliest body for its length: one line of the widest character.
    const std::string body(kMaxTextModePackage - question_part().size(), '@');
    set_input(question_part() + body);
    EXPECT_LT(held([] { process(); }), kGenerous);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(questions(), (std::vector<std::string>{"q1", "q2", "q3", "q4", "q5", "q6"}));
    EXPECT_TRUE(same_bytes(input(), body));
}

}  // namespace
