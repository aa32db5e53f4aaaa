// Large work split over threads while the processor count changes between two reads of
// it (a processor taken offline, a new affinity): every byte stays what the openssl and
// coreutils command lines give, and each split reads the count once. The scripted reads
// are logged with the size of the work they were for, so each test checks that the count
// it meant for a function is the one that function got.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "common/base64.hpp"
#include "common/crypto.hpp"
#include "common/memory.hpp"
#include "common/utf8.hpp"
#include "support/support.hpp"

using namespace common;
using testing_support::same_bytes;
using testing_support::unhex;

namespace {

// While it lives, the processor count reads as `counts` in turn, then as the last of them.
struct ScriptedCounts {
    explicit ScriptedCounts(std::vector<unsigned> counts) { set_processor_counts(std::move(counts)); }
    ~ScriptedCounts() { set_processor_counts({}); }
};

// The reads of the count so far: the size of the work each was for, and the count it gave.
using Reads = std::vector<std::pair<std::size_t, unsigned>>;
Reads reads() {
    Reads out;
    for (const CountRead& r : processor_count_reads()) out.emplace_back(r.n, r.count);
    return out;
}

std::size_t ascii_span_oracle(std::string_view s, char stop) {
    std::size_t i = 0;
    while (i < s.size() && !(static_cast<unsigned char>(s[i]) & 0x80) && s[i] != stop) ++i;
    return i;
}

const std::string kKeyHex = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
                  kIvHex = "000102030405060708090a0b0c0d0e0f";

// ASCII plaintext of 24 MiB and a little: several pieces on every count, over every
// serial threshold, and no piece boundary at its end.
class WorkerCount : public testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::TempDir dir;
        plain_.assign((std::size_t{24} << 20) + 48, '\0');
        std::mt19937 rng(5);
        for (char& c : plain_) c = static_cast<char>('a' + rng() % 26);
        testing_support::write("plain.bin", plain_);
        if (std::system(("openssl enc -aes-256-cbc -nopad -K " + kKeyHex + " -iv " + kIvHex +
                         " -in plain.bin -out cipher.bin && base64 -w0 plain.bin > plain.b64")
                            .c_str()) != 0)
            return;
        cipher_ = testing_support::read("cipher.bin");
        base64_ = testing_support::read("plain.b64");
    }
    void SetUp() override {
        ASSERT_EQ(cipher_.size(), plain_.size()) << "openssl enc failed";
        ASSERT_EQ(base64_.size(), base64_encoded_size(plain_.size())) << "base64 failed";
    }
    static std::string plain_, cipher_, base64_;
};
std::string WorkerCount::plain_, WorkerCount::cipher_, WorkerCount::base64_;

// The first count a function reads, then the one it would read next: fewer pieces, more
// pieces, and one piece.
const std::vector<std::vector<unsigned>> kChanges = {{8, 4}, {4, 8}, {8, 1}};

}  // namespace

// A second read here cut pieces across the caller's, whose side buffers then stayed zero
// and went over the plaintext: every row fails on that.
TEST_F(WorkerCount, DecryptionToTheFrontKeepsEveryByte) {
    const std::string& plain = plain_;
    for (const auto& counts : kChanges) {
        for (std::size_t shift : {16, 32}) {
            SCOPED_TRACE(testing::PrintToString(counts) + " shift " + std::to_string(shift));
            std::string buffer = std::string(shift, '\x55') + cipher_;
            bool ascii = false;
            {
                ScriptedCounts scripted(counts);
                aes256_cbc_decrypt_to_front(unhex(kKeyHex), unhex(kIvHex), buffer.data(), cipher_.size(), shift,
                                            &ascii);
                EXPECT_EQ(reads(), (Reads{{cipher_.size(), counts[0]}}));
            }
            EXPECT_TRUE(same_bytes(std::string_view(buffer).substr(0, plain.size()), plain));
            EXPECT_TRUE(ascii);
        }
    }
}

// A second read here would only merge whole pieces or run them as one, each from the IV
// taken before: the bytes guard the result and would come out right even so. The read
// log is what shows one read.
TEST_F(WorkerCount, DecryptionInPlaceKeepsEveryByte) {
    for (const auto& counts : kChanges) {
        SCOPED_TRACE(testing::PrintToString(counts));
        std::string buffer = cipher_;
        {
            ScriptedCounts scripted(counts);
            aes256_cbc_decrypt_in_place(unhex(kKeyHex), unhex(kIvHex), buffer.data(), buffer.size());
            EXPECT_EQ(reads(), (Reads{{buffer.size(), counts[0]}}));
        }
        EXPECT_TRUE(same_bytes(buffer, plain_));
    }
}

// The decoder reads the count once and always did: this guards its result on each count,
// and is no test of a second read. The output buffer is made first and reads the count
// for its own split, so the script gives it one count and the decoder the next.
TEST_F(WorkerCount, Base64DecodingKeepsEveryByte) {
    for (const auto& counts : kChanges) {
        SCOPED_TRACE(testing::PrintToString(counts));
        ScriptedCounts scripted({counts[1], counts[0], counts[1]});
        EXPECT_TRUE(same_bytes(base64_decode_bytes(base64_, Require::ascii), plain_));
        EXPECT_EQ(reads(), (Reads{{plain_.size(), counts[1]}, {base64_.size(), counts[0]}}))
            << "the buffer's read, then the decoder's";
    }
}

// As with decryption in place, a second read would only merge pieces or scan as one, and
// the earliest stop wins either way: the spans guard the result, the read log shows one read.
TEST_F(WorkerCount, TheAsciiSpanEndsAtTheFirstStop) {
    // 32 MiB of Base64: over the serial threshold of the scan. No stop at all, then a stop
    // in a late piece, then a byte that is not ASCII in an earlier piece as well.
    std::vector<std::string> texts{base64_};
    texts.push_back(texts.back());
    texts.back()[texts.back().size() / 5 * 4] = ':';
    texts.push_back(texts.back());
    texts.back()[texts.back().size() / 3 + 1] = '\xC3';
    for (const auto& counts : kChanges) {
        SCOPED_TRACE(testing::PrintToString(counts));
        for (const std::string& text : texts) {
            ScriptedCounts scripted(counts);
            EXPECT_EQ(ascii_span(text, ':'), ascii_span_oracle(text, ':'));
            EXPECT_EQ(reads(), (Reads{{text.size(), counts[0]}}));
        }
    }
}
