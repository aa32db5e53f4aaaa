// The lenient Base64 decoder against CPython's binascii.a2b_base64 in its default
// (non-strict) mode, whose rules it follows: one python3 process decodes every input, and
// ours must give the same bytes or the same error, message included.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/base64.hpp"
#include "common/errors.hpp"
#include "common/utf8.hpp"
#include "support/support.hpp"

namespace {

using testing_support::read;
using testing_support::TempDir;
using testing_support::write;

// Reads inputs written as "<length>\n<bytes>" and prints one line for each: "ok <hex>"
// or "error <message>" for binascii.Error.
constexpr const char* kDecoder = R"(import binascii, sys
data = open(sys.argv[1], 'rb').read()
out, pos = [], 0
while pos < len(data):
    eol = data.index(b'\n', pos)
    n = int(data[pos:eol])
    chunk = data[eol + 1:eol + 1 + n]
    pos = eol + 1 + n
    try:
        out.append('ok ' + binascii.a2b_base64(chunk).hex())
    except binascii.Error as e:
        out.append('error ' + str(e))
open(sys.argv[2], 'w').write('\n'.join(out) + '\n')
)";

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) out += {digits[b >> 4], digits[b & 15]};
    return out;
}

template <class F>
std::string outcome(F&& decode) {
    try {
        return "ok " + hex(decode());
    } catch (const common::Base64Error& e) {
        return std::string("error ") + e.what();
    }
}

// The failure kinds as the program tells them apart, for the report of a difference.
std::string kind(const std::string& result) {
    if (result.rfind("ok ", 0) == 0) return "bytes";
    if (result == "error Incorrect padding") return "incorrect padding";
    if (result.find("1 more than a multiple of 4") != std::string::npos) return "invalid length";
    return "other error";
}

std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out.size() > 200 ? out.substr(0, 200) + "..." : out;
}

std::vector<std::string> make_inputs() {
    std::vector<std::string> inputs = {
        "",
        "!! \n\t",
        "QUJD",
        "QQ==",
        "QUI=",
        "QQ==QUJD",
        "QUI=QUJD%%",
        " Q U\r\nJ\tD \n",
        "QQ= \n=",
        "QU=JD",
        "Q=UJD",
        "=QUJD",
        std::string(43, 'A'),
        std::string(41, 'A'),
        "Q==",
        "QU=",
        "\xEF\xBB\xBFQUJD",
        "QUJD\xC3\xA9",
        "QU\xC5\xBCJD",
        "QQ==\xE4\xB8\xAD",
        "====",
        "Q",
        "QU",
        "QUJ",
        "QU==",
        "QUJ==",
        "QU=\n=QUJD",
        std::string("QU\0JD", 5),
    };
    // Whole groups first, so that the fast paths hand a tail to the reference decoder.
    for (const char* tail : {"Q", "QU", "QUJ", "Q=", "QU=", "QU==", " QUJ=", "\nQ", "\r\nQUJD", "=", "\xC3\xA9Q"})
        for (int groups : {1, 2, 7, 40}) {
            std::string s;
            for (int g = 0; g < groups; ++g) s += "QUJD";
            inputs.push_back(s + tail);
        }
    // Large enough for the decoder's threads: a clean tail, a stray character in a middle
    // piece, and line breaks throughout.
    const std::size_t large = (std::size_t{8} << 20) + 12;
    std::string plain(large, 'A');
    for (std::size_t i = 0; i < large; ++i) plain[i] = "Zm9vYmFy"[i % 8];
    inputs.push_back(plain + "Q");
    std::string stray = plain;
    stray[large / 2 + 1] = '=';
    stray[large / 2 + 2] = '=';
    inputs.push_back(stray);
    std::string wrapped = plain;
    for (std::size_t i = 76; i < large; i += 77) wrapped[i] = '\n';
    inputs.push_back(wrapped);

    // Random texts over a small alphabet weighted towards what moves the decoder's state.
    const std::string classes[] = {"=", "ABCXYZabcxyz0189+/", " \t", "\n\r", "!-_.:#*", "\x80\xC3\xA9\xFF\xEF"};
    const int weights[] = {5, 10, 2, 2, 1, 1};
    std::mt19937 rng(20261221);
    std::discrete_distribution<int> pick(std::begin(weights), std::end(weights));
    for (int n = 0; n < 4000; ++n) {
        std::size_t length = n < 3000 ? rng() % 24 : rng() % 200;
        std::string s;
        if (n % 5 == 0)
            for (unsigned g = rng() % 4; g > 0; --g) s += "Zm9v";
        for (std::size_t i = 0; i < length; ++i) {
            const std::string& cls = classes[pick(rng)];
            s += cls[rng() % cls.size()];
        }
        inputs.push_back(s);
    }
    return inputs;
}

}  // namespace

TEST(Base64Differential, DecodesAsCPythonBinasciiDoes) {
    std::vector<std::string> inputs = make_inputs();
    TempDir dir;
    std::string all;
    for (const std::string& s : inputs) all += std::to_string(s.size()) + "\n" + s;
    write(dir.file("inputs"), all);
    write(dir.file("decode.py"), kDecoder);
    std::string command =
        "/usr/bin/python3 '" + dir.file("decode.py") + "' '" + dir.file("inputs") + "' '" + dir.file("results") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::istringstream results(read(dir.file("results")));
    std::string expected;
    for (const std::string& input : inputs) {
        ASSERT_TRUE(std::getline(results, expected)) << "python3 gave fewer results than inputs";
        // EXPECT_TRUE, not EXPECT_EQ: a result of the large inputs is megabytes of hex.
        std::string bytes = outcome([&] { return common::base64_decode_bytes(input); });
        EXPECT_TRUE(bytes == expected) << "bytes " << printable(input) << ": ours " << kind(bytes) << " "
                                       << printable(bytes) << ", CPython " << kind(expected) << " "
                                       << printable(expected);
        if (common::is_ascii(input)) {
            std::string text = outcome([&] { return common::base64_decode_text(input); });
            EXPECT_TRUE(text == expected)
                << "text " << printable(input) << ": ours " << kind(text) << " " << printable(text) << ", CPython "
                << kind(expected) << " " << printable(expected);
        } else {
            EXPECT_THROW(common::base64_decode_text(input), common::NonAsciiError) << printable(input);
        }
    }
}
