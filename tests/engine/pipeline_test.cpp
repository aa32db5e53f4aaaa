// Large inputs go through the pipelined encryption and the parallel Base64 paths: their
// output is opened here by the openssl command line, not by our own code.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "common/base64.hpp"
#include "engine/functions.hpp"
#include "support/support.hpp"

using testing_support::TempDir;

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    // A command that cannot be started yields an empty string, which the callers' comparisons then
    // report.
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The check is non-fatal because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(pclose(p), 0) << command;
    return out;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps the shift within 0 to 15: byte 0xAF gives "af", where a negative
    // char would index before the table.
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// SHA-256 key of one group with empty answers: the digest of the Base64 of "#!$##!$#",
// both made by the command-line tools.
std::string empty_group_key() {
    // Two separators stand between three empty answers. printf adds no newline and -w0 adds no
    // line break, either of which would change the digest.
    std::string quest = run("printf '%s' '#!$##!$#' | base64 -w0");
    return run("printf '%s' '" + quest + "' | openssl dgst -sha256 -r | cut -c1-64");
}

}  // namespace

TEST(Pipeline, LargeBodiesOpenWithTheOpensslCommandLine) {
    TempDir dir;
    std::mt19937 rng(5);
    // The lengths leave 0, 7 and 1 bytes in the last block, so the padding is 16, 9 and 15 bytes.
    for (std::size_t n : {std::size_t{1} << 20, (std::size_t{3} << 20) + 7, (std::size_t{9} << 20) + 33}) {
        std::string plain(n, '\0');
        for (char& c : plain) c = static_cast<char>(rng());
        std::string body =
            functions::encrypt_filebin(std::string(plain), "", "", "", "", "", "", "", "", "", "", "", "");
        testing_support::write("body.txt", body);
        std::string key = empty_group_key();
        // cut ends its output with a newline, which would break the openssl command line if it
        // stayed in the key.
        key.erase(key.find_last_not_of("\n") + 1);
        std::string decoded = run("base64 -d body.txt");
        // The 32 bytes are the two IVs. For 1 MiB the total is 1048576 + 16 + 32 = 1048624. A
        // wrong size stops the test before the fixed offsets below are used.
        ASSERT_EQ(decoded.size(), 32 + (n / 16 + 1) * 16);
        testing_support::write("outer.bin", decoded.substr(16));
        // The outer layer holds the inner IV and ciphertext, already whole blocks with no padding
        // of their own, hence -nopad. The same key opens both layers because both answer groups
        // are empty.
        std::string inner = run("openssl enc -d -aes-256-cbc -nopad -K " + key + " -iv " + hex(decoded.substr(0, 16)) +
                                " -in outer.bin");
        testing_support::write("inner.bin", inner.substr(16));
        std::string padded =
            run("openssl enc -d -aes-256-cbc -nopad -K " + key + " -iv " + hex(inner.substr(0, 16)) + " -in inner.bin");
        // With -nopad the inner padding is still there, and its last byte tells how many bytes to
        // cut.
        std::size_t pad = static_cast<unsigned char>(padded.back());
        EXPECT_EQ(padded.substr(0, padded.size() - pad), plain) << n;
        EXPECT_EQ(common::base64_decode_bytes(body), decoded) << "the parallel decoder agrees with base64(1)";
    }
}

TEST(Pipeline, LargeSealedBlocksOpenWithTheOpensslCommandLine) {
    TempDir dir;
    std::mt19937 rng(9);
    for (std::size_t n : {std::size_t{1} << 20, (std::size_t{5} << 20) + 3}) {
        std::string data(n, '\0');
        for (char& c : data) c = static_cast<char>(rng());
        std::string sealed = functions::encryptq(data, "blokada");
        ASSERT_EQ(sealed.substr(0, 8), "IZELMOQI");
        // The eight leading characters are not part of the Base64 data. Left in, they would decode
        // to six extra bytes and shift the IV.
        testing_support::write("sealed.txt", sealed.substr(8));
        // Here the key is the digest of the pass phrase itself, with no separators or Base64 step.
        std::string key = run("printf '%s' blokada | openssl dgst -sha256 -r | cut -c1-64");
        key.erase(key.find_last_not_of("\n") + 1);
        std::string decoded = run("base64 -d sealed.txt");
        testing_support::write("ciphertext.bin", decoded.substr(16));
        // The command line's own PKCS#7 check opens it.
        EXPECT_EQ(
            run("openssl enc -d -aes-256-cbc -K " + key + " -iv " + hex(decoded.substr(0, 16)) + " -in ciphertext.bin"),
            data)
            << n;
    }
}

TEST(Pipeline, FastBase64PathsAgreeWithTheExactDecoder) {
    std::mt19937 rng(11);
    const std::string junk[] = {"\n", "\r\n", " ", "=", "==", "\xC3\xA9", "!", "A", "AB="};
    for (std::size_t n : {std::size_t{0}, std::size_t{5}, std::size_t{1000}, std::size_t{12} << 20}) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        std::string text = common::base64_encode(bytes);
        for (int k = 0; k < 12; ++k) {
            std::string damaged = text;
            // Each round makes one to three insertions, by k modulo 3. The position is taken from
            // the text as already damaged, and an empty text takes its first insertion at 0.
            for (int j = 0; j <= k % 3; ++j) {
                std::size_t at = damaged.empty() ? 0 : rng() % damaged.size();
                damaged.insert(at, junk[rng() % std::size(junk)]);
            }
            // A decoder that throws leaves its result empty, so two failures compare equal and the
            // error names decide.
            std::string exact, fast;
            std::string exact_error, fast_error;
            try {
                exact = common::base64_decode_exact(damaged);
            } catch (const std::exception& e) {
                // Through the base reference typeid gives the thrown type, so both decoders must
                // fail for the same reason.
                exact_error = typeid(e).name();
            }
            try {
                fast = common::base64_decode_bytes(damaged);
            } catch (const std::exception& e) {
                fast_error = typeid(e).name();
            }
            EXPECT_EQ(fast_error, exact_error) << n << " " << k;
            // EXPECT_TRUE keeps up to 12 MiB of binary data out of a failure message.
            EXPECT_TRUE(fast == exact) << n << " " << k;
        }
        EXPECT_EQ(common::base64_decode_bytes(text), bytes);
    }
}
