#include "engine/functions.hpp"

#include <gtest/gtest.h>

#include <random>

#include "common/base64.hpp"
#include "common/errors.hpp"
#include "settings/config.hpp"
#include "support/support.hpp"
#include "toolkit/tk.hpp"

using namespace functions;
using testing_support::Recorder;

namespace {

// Six questions and six answers, all different, so that a swapped pair or group shows.
struct Keys {
    std::string q[6] = {"Mother's name?", "Pies", "最喜欢的颜色", "Stadt", "Año", "PIN"};
    std::string a[6] = {"Kowalska", "Burek", "蓝色", "München", "1999", "0420"};
};

// All six questions go before all six answers; the parameters are plain strings, so the compiler
// would not notice a wrong order.
std::string enc_text(const std::string& t, const Keys& k) {
    return encrypt_text(t, k.q[0], k.q[1], k.q[2], k.q[3], k.q[4], k.q[5], k.a[0], k.a[1], k.a[2], k.a[3], k.a[4],
                        k.a[5]);
}
std::string enc_bin(const std::string& t, const Keys& k) {
    return encrypt_filebin(t, k.q[0], k.q[1], k.q[2], k.q[3], k.q[4], k.q[5], k.a[0], k.a[1], k.a[2], k.a[3], k.a[4],
                           k.a[5]);
}
std::string dec_text(const std::string& t, const Keys& k) {
    return decrypt_text(t, k.q[0], k.q[1], k.q[2], k.q[3], k.q[4], k.q[5], k.a[0], k.a[1], k.a[2], k.a[3], k.a[4],
                        k.a[5]);
}
std::string dec_bin(const std::string& t, const Keys& k) {
    return decrypt_filebin(t, k.q[0], k.q[1], k.q[2], k.q[3], k.q[4], k.q[5], k.a[0], k.a[1], k.a[2], k.a[3], k.a[4],
                           k.a[5]);
}

// Repeats only whole units, so no character is cut: "東" has three bytes, and a limit of 16 gives
// five of them, 15 bytes, while a limit of 1 gives an empty string. The unit must not be empty, or
// the loop would not end.
std::string text_of(const std::string& unit, std::size_t bytes) {
    std::string s;
    while (s.size() + unit.size() <= bytes) s += unit;
    return s;
}

// A fixed seed gives the same bytes on each run, so a failure can be repeated. Each byte is the
// low eight bits of one generator value.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// Returns Base64 text that decodes to the given number of bytes, so a test can choose the decoded
// length a decryption sees.
std::string decoded_body(std::size_t bytes) {
    return common::base64_encode(std::string(bytes, '\x42'));
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override { config::lang = "en"; }
    tk::Interp interp;
    Recorder boxes{"tk_messageBox"};
    Keys keys;
};

}  // namespace

TEST_F(Engine, RoundTripsOfAllOperations) {
    // The lengths lie on and next to multiples of the 16-byte block, where padding changes size,
    // and end with 1 MiB.
    const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 47, 48, 1 << 20};
    std::string all_bytes;
    for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
    for (std::size_t n : lengths) {
        SCOPED_TRACE(n);
        for (const std::string& text : {text_of("a", n), text_of("ż", n), text_of("東", n)}) {
            EXPECT_EQ(dec_text(enc_text(text, keys), keys), text);
            EXPECT_EQ(dec_bin(enc_text(text, keys), keys), text) << "a body does not tell which operation wrote it";
            EXPECT_EQ(decryptq(encryptq(text, "blokada"), "blokada"), text);
        }
        // Random bytes are rarely valid UTF-8, so they go through the byte operations only.
        std::string bytes = random_bytes(n, static_cast<unsigned>(n));
        EXPECT_EQ(dec_bin(enc_bin(bytes, keys), keys), bytes);
    }
    EXPECT_EQ(dec_bin(enc_bin(all_bytes, keys), keys), all_bytes);
    EXPECT_TRUE(boxes.calls.empty());
}

// Padding adds 1 to 16 bytes, so 15 bytes become 16 and 16 become 32. A body holds 32 bytes more
// than the padded data, a sealed block 16 more. For n = 16 the body is 64 bytes, 88 characters in
// Base64, and the sealed block is 48 bytes, 64 characters plus the eight of the magic, 72.
TEST_F(Engine, LengthsAndPadding) {
    struct Row {
        std::size_t n, body, sealed;
        const char* body_end;
        const char* sealed_end;
    };
    const Row rows[] = {
        {0, 64, 52, "", "="},     {15, 64, 52, "", "="},   {16, 88, 72, "==", ""},
        {32, 108, 96, "=", "=="}, {48, 128, 116, "", "="},
    };
    // Returns the run of "=" at the end; with none there, the start equals the string's size and
    // the result is empty.
    auto padding = [](const std::string& s) { return s.substr(s.find_last_not_of('=') + 1); };
    for (const Row& r : rows) {
        std::string body = enc_bin(std::string(r.n, 'x'), keys);
        std::string sealed = encryptq(std::string(r.n, 'x'), "pw");
        EXPECT_EQ(body.size(), r.body) << r.n;
        EXPECT_EQ(padding(body), r.body_end) << r.n;
        EXPECT_EQ(sealed.size(), r.sealed) << r.n;
        EXPECT_EQ(padding(sealed), r.sealed_end) << r.n;
        EXPECT_EQ(sealed.substr(0, 8), "IZELMOQI");
        // The fixture test splits a package at its first colon, so a colon inside a body would be
        // ambiguous.
        EXPECT_EQ(body.find_first_of(": \n"), std::string::npos);
    }
    // Equal text under equal keys must still encrypt differently each time, so no test can compare
    // against a fixed ciphertext.
    EXPECT_NE(enc_text("same", keys), enc_text("same", keys));
    EXPECT_NE(encryptq("same", "pw"), encryptq("same", "pw"));
}

TEST_F(Engine, KeysComeFromBothGroupsExactly) {
    std::string body = enc_text("secret", keys);
    // Answers are joined without a separator: a different split of one group is the same key.
    Keys resplit = keys;
    // Group A joins answers 0, 2 and 4: "Kowal" + "ska蓝色" + "1999" is the same string as
    // "Kowalska" + "蓝色" + "1999".
    resplit.a[0] = "Kowal";
    resplit.a[2] = "ska蓝色";
    EXPECT_EQ(dec_text(body, resplit), "secret");
    // Each copy starts from the right keys and gets its own change, so a failure points to one
    // rule.
    Keys variants[5] = {keys, keys, keys, keys, keys};
    variants[0].a[1] = "burek";                     // letter case of a group B answer
    variants[1].q[4] = "Año ";                      // a trailing blank in a group A question
    std::swap(variants[2].a[0], variants[2].a[1]);  // pairs 1 and 2 swapped
    for (int i = 0; i < 6; ++i) std::swap(variants[3].q[i], variants[3].a[i]);
    variants[4].a[5] = "";
    for (const Keys& wrong : variants) {
        boxes.calls.clear();
        EXPECT_EQ(dec_text(body, wrong), "");
        // ASSERT stops the test here when no box was shown, before calls[0] would be read from an
        // empty list.
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0]["-title"], "Error");
        EXPECT_EQ(boxes.calls[0]["-message"],
                  "The text could not be decrypted. Make sure you have entered the correct passwords.");
    }
    // Empty questions and answers are no failure.
    Keys empty;
    // A new Keys already holds the sample questions and answers, so they have to be cleared.
    for (auto& s : empty.q) s.clear();
    for (auto& s : empty.a) s.clear();
    EXPECT_EQ(dec_text(enc_text("x", empty), empty), "x");
}

TEST_F(Engine, DecryptionFailures) {
    struct Case {
        const char* name;
        std::string body;
        const char* message;  // nullptr: the failure box and an empty result
    };
    std::string good = enc_text("ok", keys);
    // The lengths follow two layers, each starting with a 16-byte IV. Five bytes are too few for
    // the outer IV. Sixteen fill it and leave nothing for the inner one, hence size 0. With 21,
    // five bytes remain, which is no whole block. With 32, both IVs are there but no data follows,
    // and that counts as a failed decryption, not as malformed input.
    const Case cases[] = {
        {"empty body", "", "Invalid IV size (0) for CBC."},
        {"blanks and line breaks", " \n \r\n", "Invalid IV size (0) for CBC."},
        {"five bytes", decoded_body(5), "Invalid IV size (5) for CBC."},
        {"fifteen bytes", decoded_body(15), "Invalid IV size (15) for CBC."},
        {"sixteen bytes", decoded_body(16), "Invalid IV size (0) for CBC."},
        {"sixteen and five bytes", decoded_body(21),
         "The length of the provided data is not a multiple of the block length."},
        {"forty bytes", decoded_body(40), "The length of the provided data is not a multiple of the block length."},
        {"last character cut off", good.substr(0, good.size() - 1), "Incorrect padding"},
        {"32 bytes: nothing inside", decoded_body(32), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool text : {true, false}) {
            boxes.calls.clear();
            if (c.message) {
                try {
                    text ? dec_text(c.body, keys) : dec_bin(c.body, keys);
                    ADD_FAILURE() << "no error";
                } catch (const common::Error& e) {
                    // Only the beginning is compared, so the real message may go on after the
                    // expected text.
                    EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.message).size()), c.message);
                }
                EXPECT_TRUE(boxes.calls.empty());
            } else {
                EXPECT_EQ(text ? dec_text(c.body, keys) : dec_bin(c.body, keys), "");
                EXPECT_EQ(boxes.calls.size(), 1u);
            }
        }
    }
    // Line breaks and blanks anywhere in a pasted body are skipped.
    std::string wrapped = " " + good.substr(0, 30) + "\n" + good.substr(30) + "\r\n";
    EXPECT_EQ(dec_text(wrapped, keys), "ok");
    // A plaintext that is not UTF-8 opens as bytes but not as a text.
    std::string binary = enc_bin("\xFF\xFE", keys);
    EXPECT_EQ(dec_bin(binary, keys), "\xFF\xFE");
    EXPECT_THROW(dec_text(binary, keys), common::Utf8Error);
    // A byte-order mark stays the first character.
    EXPECT_EQ(dec_text(enc_text("\xEF\xBB\xBFhi", keys), keys), "\xEF\xBB\xBFhi");
}

// The test that tells a sealed package part from an unsealed one.
TEST_F(Engine, BlockMagicPastWhiteSpace) {
    const std::string sealed = encryptq("questions", "pw"), rest = sealed.substr(8);
    const std::string unsealed = testing_support::fixture("package-high.txt").substr(0, 40);
    const std::pair<std::string, bool> rows[] = {
        {sealed, true},
        {"\n" + sealed, true},
        {" \t\n\v\f\r" + sealed, true},
        {"IZEL\r\nMOQI" + rest, true},
        {"I Z E L M O Q I", true},
        {"IZELMOQI", true},
        {"", false},
        {" \r\n", false},
        {"IZELMOQ", false},
        {"IZELMOQ\n", false},
        {"izelmoqi" + rest, false},
        {"XXXXXXXX" + rest, false},
        {"IZELMOQ*I" + rest, false},       // the Base64 reading skips "*", but it is no white space
        {"\x1C" + sealed, false},          // nor is 0x1C
        {"\xEF\xBB\xBF" + sealed, false},  // nor a byte-order mark
        {unsealed, false},
        {"\r\n" + unsealed, false},
        {common::base64_encode("IZELMOQI#!$#"), false},
    };
    for (const auto& [part, sealed_part] : rows) EXPECT_EQ(begins_with_block_magic(part), sealed_part) << part;
}

TEST_F(Engine, SealedBlockFailuresAreOneKind) {
    std::string sealed = encryptq("questions", "pw");
    const std::string bad[] = {
        sealed.substr(0, 8) + "ł" + sealed.substr(8),              // non-ASCII after the magic
        sealed.substr(0, sealed.size() - 1),                       // incomplete last group
        "IZELMOQI" + common::base64_encode("short"),               // no whole IV
        "IZELMOQI" + common::base64_encode(std::string(20, 'x')),  // not whole blocks
        "IZELMOQI" + common::base64_encode(std::string(16, 'x')),  // IV alone
        sealed.substr(8),                                          // the magic left off
        "IZEL",
    };
    for (const std::string& b : bad) EXPECT_THROW(decryptq(b, "pw"), SealedBlockError) << b;
    EXPECT_THROW(decryptq(sealed, "PW"), SealedBlockError);
    EXPECT_THROW(decryptq(sealed, ""), SealedBlockError);
    EXPECT_THROW(decryptq(encryptq("\xFF", "pw"), "pw"), SealedBlockError);
    EXPECT_EQ(decryptq("XXXXXXXX" + sealed.substr(8), "pw"), "questions") << "the magic is not compared";
    EXPECT_EQ(decryptq(sealed + "\r\n  ", "pw"), "questions");
    EXPECT_EQ(decryptq(encryptq("", ""), ""), "");
}
