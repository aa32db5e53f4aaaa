// The cipher package that Encrypt writes: its shape, its question block, fresh IVs, and
// the encrypted file that holds it.
#include "workflows/package.hpp"

#include "common/base64.hpp"
#include "common/errors.hpp"
#include "common/utf8.hpp"
#include "workflow_fixture.hpp"

using namespace testing_support;

namespace {

std::string question_part(const std::string& package) {
    return package.substr(0, package.find(':'));
}
std::string body_part(const std::string& package) {
    return package.substr(package.find(':') + 1);
}

bool is_ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class Package : public WorkflowTest {
protected:
    // Encrypts `text` in text mode at `lvl` with the given pairs and returns the package.
    std::string encrypt_at(const std::string& lvl, const std::vector<std::string>& q, const std::vector<std::string>& a,
                           const std::string& text = "secret") {
        choose_level(lvl);
        set_blocking("pw");  // Process of an unsealed package empties it
        set_questions(q);
        set_answers(a);
        set_input(text);
        encrypt();
        EXPECT_EQ(box_texts(), std::vector<std::string>{});
        return output();
    }
    const std::vector<std::string> six_q{"q1", "q2", "q3", "q4", "q5", "q6"};
    const std::vector<std::string> six_a{"a1", "a2", "a3", "a4", "a5", "a6"};
};

TEST_F(Package, ShapeAtEveryLevel) {
    build("en");
    // encrypt_at leaves a blocking password in the hidden field at Standard and High too:
    // it must not seal.
    for (std::string lvl : {"Standard", "High", "Zelmoq"}) {
        SCOPED_TRACE(lvl);
        const std::string package = encrypt_at(lvl, six_q, six_a, "line one\nline two\n");
        EXPECT_EQ(std::count(package.begin(), package.end(), ':'), 1);
        EXPECT_EQ(package.find_first_of("\r\n"), std::string::npos);
        EXPECT_TRUE(is_ascii(package));
        const bool sealed = lvl == "Zelmoq";
        EXPECT_EQ(question_part(package).rfind("IZELMOQI", 0) == 0, sealed);
        EXPECT_EQ(body_part(package).rfind("IZELMOQI", 0) == 0, sealed);
    }
}

TEST_F(Package, QuestionBlockAtStandardIgnoresHiddenRows) {
    build("en");
    // Text left in rows 4 to 6, hidden at Standard, takes no part.
    const std::string package =
        encrypt_at("Standard", {"one", "two", "three", "left", "in", "rows"}, {"a", "b", "c", "x", "y", "z"});
    EXPECT_EQ(question_part(package), "b25lIyEkI3R3byMhJCN0aHJlZSMhJCMjISQjIyEkIw==");
    EXPECT_EQ(question_part(package).size(), 44u);

    // The package decrypts with the three answers alone.
    set_input(package);
    process();
    EXPECT_EQ(level(), "Standard");
    set_answers({"a", "b", "c"});
    decrypt();
    EXPECT_EQ(output(), "secret");
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

TEST_F(Package, QuestionsKeepBlanksAndBecomeUtf8) {
    build("en");
    const std::string package = encrypt_at("Standard", {" one ", "Żółw", "東京"}, {"a", "b", "c"});
    EXPECT_EQ(question_part(package), "IG9uZSAjISQjxbvDs8WCdyMhJCPmnbHkuqwjISQjIyEkIyMhJCM=");
    EXPECT_TRUE(is_ascii(package));
}

TEST_F(Package, TwoEncryptionsDiffer) {
    build("en");
    for (std::string lvl : {"Standard", "High", "Zelmoq"}) {
        SCOPED_TRACE(lvl);
        const std::string first = encrypt_at(lvl, six_q, six_a);
        encrypt();
        const std::string second = output();
        EXPECT_NE(first, second);
        EXPECT_NE(body_part(first), body_part(second));
        if (lvl == "Zelmoq")
            EXPECT_NE(question_part(first), question_part(second));
        else
            EXPECT_EQ(question_part(first), question_part(second));

        // Both decrypt to the same plaintext.
        for (const std::string& package : {first, second}) {
            if (lvl == "Zelmoq") answer_dialog(Reply::Ok, "pw");
            set_input(package);
            process();
            set_answers(six_a);
            decrypt();
            EXPECT_EQ(output(), "secret");
        }
        EXPECT_EQ(box_texts(), std::vector<std::string>{});
    }
}

TEST_F(Package, EncryptedFileIsThePackageBytes) {
    build("en");
    choose_level("High");
    set_questions({"one", "two", "three", "four", "five", "six"});
    set_answers(six_a);
    set_output("earlier");
    write(dir->file("report.pdf"), "%PDF-1.4 not really\n");
    to_file_mode();
    encrypt_file(dir->file("report.pdf"), dir->file("report.vqx"));
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(output(), "");  // emptied in file mode
    const std::string file = read(dir->file("report.vqx"));

    EXPECT_EQ(question_part(file), common::base64_encode("one#!$#two#!$#three#!$#four#!$#five#!$#six"));
    EXPECT_EQ(std::count(file.begin(), file.end(), ':'), 1);
    EXPECT_EQ(file.find_first_of("\r\n"), std::string::npos);
    EXPECT_TRUE(is_ascii(file));  // no byte-order mark either

    // The same bytes pasted as text are a package that decrypts to the file.
    to_text_mode();
    set_input(file);
    process();
    EXPECT_EQ(input(), body_part(file));
    set_answers(six_a);
    decrypt();
    EXPECT_EQ(output(), "%PDF-1.4 not really\n");
}

TEST_F(Package, QuestionHoldingTheSeparatorComesBackSplit) {
    build("en");
    const std::string package = encrypt_at("High", {"a#!$#b", "q2", "q3", "q4", "q5", "q6"}, six_a);
    set_input(package);
    process();
    EXPECT_EQ(questions(), (std::vector<std::string>{"a", "b", "q2", "q3", "q4", "q5"}));
}

}  // namespace

// The one-pass split of an encrypted file gives what the UTF-8 check of the whole file and
// then the plain split give, which error wins included.
TEST(PackageFile, SplitsInOnePassAsTheCheckAndTheSplitWould) {
    const std::string body(100000, 'B');
    const std::string rows[] = {
        "Q:" + body,
        "Q:" + body + ":more",
        "Q:" + body + "\n",
        body,                             // no ':'
        "",                               // nothing at all
        "Q:" + body + "\xFF",             // not UTF-8 after the body
        "Q:" + body + ":x\xC3",           // not UTF-8 after the second ':'
        "\xFF" + body,                    // not UTF-8, and no ':'
        "pyta\xC5\x84ie:" + body,         // non-ASCII question part
        "Q:" + body + "\xC5\x84" + ":c",  // non-ASCII body, then a ':'
        "Q\xC5\x84" + body,               // non-ASCII, no ':'
        ":",
        "::",
    };
    auto outcome = [](auto&& split) -> std::string {
        try {
            workflows::PackageParts p = split();
            return std::string(p.question_part) + "|" + std::string(p.body_part);
        } catch (const common::Utf8Error& e) {
            return std::string("utf8 ") + e.what();
        } catch (const common::Error& e) {
            return std::string("error ") + e.what();
        }
    };
    for (const std::string& row : rows) {
        SCOPED_TRACE(row.substr(0, 20));
        EXPECT_EQ(outcome([&] { return workflows::split_package_file(row); }), outcome([&] {
                      if (!common::is_utf8(row)) throw common::Utf8Error("The encrypted file is not UTF-8 text.");
                      return workflows::split_package(row);
                  }));
    }
}
