// Writes the seed inputs of fuzz/corpus/<target>/, made by the program's own encoders so
// that the fuzzer starts from inputs that pass every early test. Run it as
// `fuzz_make_seeds fuzz/corpus`; the IVs are fresh, so the bytes differ at every run.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>

#include "checks.hpp"
#include "common/base64.hpp"
#include "common/files.hpp"
#include "engine/functions.hpp"
#include "settings/config.hpp"
#include "workflows/package.hpp"

namespace {

using fuzz_checks::kAnswers;
using fuzz_checks::kBlockingPassword;
using fuzz_checks::kQuestions;

// Set once by main before its first call of seed, which builds each path from it.
std::filesystem::path g_root;

void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    // Does nothing for a folder that is already there; a seed of the same name from an earlier run
    // is replaced.
    std::filesystem::create_directories(g_root / target);
    common::write_file_replacing((g_root / target / ("seed-" + name)).string(), bytes);
}

std::string body_of(const std::string& plain, bool text, const std::string (&q)[6], const std::string (&a)[6]) {
    if (text)
        return functions::encrypt_text(plain, q[0], q[1], q[2], q[3], q[4], q[5], a[0], a[1], a[2], a[3], a[4], a[5]);
    return functions::encrypt_filebin(plain, q[0], q[1], q[2], q[3], q[4], q[5], a[0], a[1], a[2], a[3], a[4], a[5]);
}

// Lays out four bytes and then the patch: boundary, offset as a signed 16-bit value with its low
// byte first, extra. An offset of -3 becomes FD FF.
std::string large_header(unsigned boundary, std::int16_t offset, unsigned extra, const std::string& patch) {
    std::string h;
    h.push_back(static_cast<char>(boundary));
    h.push_back(static_cast<char>(offset & 0xFF));
    h.push_back(static_cast<char>((offset >> 8) & 0xFF));
    h.push_back(static_cast<char>(extra));
    return h + patch;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_seeds CORPUS-FOLDER\n";
        return 2;
    }
    g_root = argv[1];

    std::string random_bytes;
    // 37 is odd, so the 200 values stay distinct modulo 256: 11, 48, 85 and so on, the same at
    // every run.
    for (int i = 0; i < 200; ++i) random_bytes.push_back(static_cast<char>(i * 37 + 11));
    std::string wrapped = common::base64_encode(random_bytes);
    // The step is 78 because each insertion shifts the rest by two. The 268 characters get breaks
    // at 76, 154 and 232, which leaves a last line of 40.
    for (std::size_t at = 76; at < wrapped.size(); at += 78) wrapped.insert(at, "\r\n");
    seed("base64", "groups", "QUJDREVG");
    // The second "=" completes the group, so the lenient decoder returns "A" and never reaches
    // QUJD.
    seed("base64", "pads-then-more", "QQ==QUJD");
    seed("base64", "blanks", " Q U\r\nJ\tD \n");
    // After two characters a single "=" makes only 3 of 4, and J resets the count of pads, so this
    // decodes to "ABC".
    seed("base64", "lone-pad", "QU=JD");
    seed("base64", "non-ascii", "QU\xC5\xBCJD");
    // 41 is one more than a multiple of 4: ten groups decode, then the character left over throws
    // Base64Error.
    seed("base64", "invalid-length", std::string(41, 'A'));
    seed("base64", "wrapped", wrapped);

    seed("base64_large", "pad-at-piece", large_header(1, 0, 0, "="));
    seed("base64_large", "wrapped-end", large_header(8, -3, 0x83, "Q=="));
    seed("base64_large", "odd-tail", large_header(8, 0, 1, ""));
    seed("base64_large", "blank-in-piece", large_header(3, 5, 0, " "));

    const std::string& passphrase = config::settings_passphrase();
    seed("config", "lang", config::encode_config(config::build_config("pl"), passphrase));
    seed("config", "two-lines-crlf", config::encode_config("lang:en\r\nname: value ", passphrase) + "\r\n");
    seed("config", "blank-around", "  \n" + config::encode_config("lang:cn", passphrase) + "\n\t");
    seed("config", "plain-text", "lang:de\n");
    seed("config", "not-text", "\xFF\xFE");

    seed("sealed_block", "questions", kBlockingPassword + "\n" + functions::encryptq("UGllcyM=", kBlockingPassword));
    seed("sealed_block", "empty", "pw\n" + functions::encryptq("", "pw"));
    seed("sealed_block", "no-password", "\n" + functions::encryptq("zażółć", ""));
    seed("sealed_block", "wrong-password", "other\n" + functions::encryptq("text", "pw"));

    std::string other[6] = {"a", "b", "c", "d", "e", "f"};
    seed("two_layer", "text", body_of("Hello, świecie", true, kQuestions, kAnswers));
    // The length is given because a constructor taking only the pointer would stop at the leading
    // zero byte and yield an empty string.
    seed("two_layer", "binary", body_of(std::string("\x00\xFF\xC3 bin", 7), false, kQuestions, kAnswers));
    seed("two_layer", "empty", body_of("", true, kQuestions, kAnswers));
    seed("two_layer", "wrong-answers", body_of("secret", true, other, other));
    seed("two_layer", "one-block", common::base64_encode(std::string(16, 'x')));

    std::string standard[6] = {"one", "two", "three", "", "", ""};
    std::string block = common::base64_encode(workflows::join_questions(kQuestions));
    std::string body = body_of("tekst", true, kQuestions, kAnswers);
    seed("package", "high", block + ":" + body);
    seed("package", "standard", common::base64_encode(workflows::join_questions(standard)) + ":" + body);
    seed("package", "zelmoq",
         functions::encryptq(block, kBlockingPassword) + ":" + functions::encryptq(body, kBlockingPassword));
    // One field more than the six questions used above, and a second colon; the next seed has one
    // field fewer and nothing after its colon.
    seed("package", "seven-questions", common::base64_encode("1#!$#2#!$#3#!$#4#!$#5#!$#6#!$#7") + ":x:y");
    seed("package", "five-questions", common::base64_encode("1#!$#2#!$#3#!$#4#!$#5") + ":");
    return 0;
}
