// The size limits against a real Tcl string and the lengths of real bodies and sealed
// blocks, the buffer the file encryption works in, and helper threads that cannot be
// started.
#include "engine/limits.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tcl.h>

#include <random>

#include "common/base64.hpp"
#include "common/files.hpp"
#include "common/memory.hpp"
#include "engine/functions.hpp"
#include "support/support.hpp"

using namespace functions;

namespace {

const std::string q = "question", a = "answer";

// A fixed seed gives the same bytes on every run, so a failing size can be repeated.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

std::string enc(const std::string& bytes) {
    return encrypt_filebin(bytes, q, q, q, q, q, q, a, a, a, a, a, a);
}
std::string dec(const std::string& body) {
    return decrypt_filebin(body, q, q, q, q, q, q, a, a, a, a, a, a);
}

// Thread starts fail after `n` more while it lives.
struct ThreadStartBudget {
    // The destructor sets -1 rather than the earlier budget, so nesting two of these would end the
    // outer one early.
    explicit ThreadStartBudget(long n) { common::set_thread_start_budget(n); }
    ~ThreadStartBudget() { common::set_thread_start_budget(-1); }
};

}  // namespace

TEST(Limits, SizesAreThoseOfRealBodiesAndBlocks) {
    const std::string question_block = common::base64_encode("q1#!$#q2#!$#q3#!$##!$##!$#");
    // The sizes straddle the 16-byte block edges. Padding adds 1 to 16 bytes and the two IVs add
    // 32, so 15 bytes become 48 and a body of 64 characters, while 16 bytes take a whole extra
    // block, become 64 and give 88.
    for (std::size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100, 1000, 4096}) {
        SCOPED_TRACE(n);
        std::string body = enc(random_bytes(n, static_cast<unsigned>(n)));
        EXPECT_EQ(body_size(n), body.size());
        std::string sealed = encryptq(random_bytes(n, 1), "pw");
        EXPECT_EQ(sealed_size(n), sealed.size());
        EXPECT_EQ(package_size(n, question_block.size(), false), question_block.size() + 1 + body.size());
        EXPECT_EQ(package_size(n, question_block.size(), true),
                  encryptq(question_block, "pw").size() + 1 + encryptq(body, "pw").size());
    }
}

TEST(Limits, ATclStringHoldsTheLimitAndNotOneByteMore) {
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    // One byte over: Tcl refuses it and names its own limit.
    ASSERT_EQ(Tcl_Eval(interp, "string repeat ab 1073741824"), TCL_ERROR);
    EXPECT_EQ(std::string(Tcl_GetStringResult(interp)),
              "result exceeds max size for a Tcl value (" + std::to_string(kMaxTclString) + " bytes)");
    // Exactly the limit: Tcl's buffer is allocated but never written, so it costs no memory.
    Tcl_Obj* longest = Tcl_NewObj();
    Tcl_SetObjLength(longest, static_cast<int>(kMaxTclString));
    ASSERT_NE(Tcl_SetVar2Ex(interp, "longest", nullptr, longest, TCL_LEAVE_ERR_MSG), nullptr);
    ASSERT_EQ(Tcl_Eval(interp, "string length $longest"), TCL_OK) << Tcl_GetStringResult(interp);
    EXPECT_EQ(std::string(Tcl_GetStringResult(interp)), std::to_string(kMaxTclString));
    Tcl_DeleteInterp(interp);
}

TEST(Limits, TheLargestPlaintextIsTheLastWhoseBodyFitsOneTclString) {
    const std::size_t max = max_plaintext_size();
    EXPECT_EQ(max, 1610612687u);
    EXPECT_EQ(max >> 20, 1535u) << "1535 MiB is the largest whole MiB";
    // The largest .vqx worth reading holds both sealed parts of any package this program
    // writes, the longest question block (questions that fill a Tcl string) included.
    EXPECT_GE(max_package_file_size(), package_size(max, kMaxTclString, true));
}

TEST(Limits, AFileReadIntoTheEnginesRoomIsEncryptedWithoutACopy) {
    testing_support::TempDir dir;
    for (std::size_t n : {std::size_t{0}, std::size_t{5}, std::size_t{48}, (std::size_t{3} << 20) + 17}) {
        SCOPED_TRACE(n);
        std::string bytes = random_bytes(n, 3);
        testing_support::write("plain.bin", bytes);
        common::Placed file = common::read_file("plain.bin", max_plaintext_size(), plaintext_layout);
        EXPECT_EQ(file.buffer.size(), body_size(n)) << "the buffer is the body's size, nothing more";
        // The address is taken before the move. Even n = 0 needs a 64-character buffer, too long
        // for a string's inline storage, so moving the string keeps its address.
        const char* buffer = file.buffer.data();
        std::string body = encrypt_filebin(std::move(file), q, q, q, q, q, q, a, a, a, a, a, a);
        EXPECT_EQ(body.data(), buffer) << "the body is written in the buffer the file was read into";
        EXPECT_EQ(dec(body), bytes);
    }
    // Bytes laid out otherwise are copied, with the same result.
    common::Placed other{"xx" + std::string("plain") + "yyy", 2, 5};
    // Offset 2 and length 5 select "plain"; the x and y bytes around it must not reach the body.
    EXPECT_EQ(dec(encrypt_filebin(std::move(other), q, q, q, q, q, q, a, a, a, a, a, a)), "plain");
}

TEST(Limits, AHelperThreadThatCannotStartLeavesItsWorkToTheCaller) {
    const std::string bytes = random_bytes((std::size_t{12} << 20) + 5, 7);
    // Both are made before any budget applies, so opening them below tests decryption apart from
    // encryption under the same shortage.
    const std::string body = enc(bytes), sealed = encryptq(body, "pw");
    for (long budget : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(budget);
        // One budget covers the whole pass, so earlier calls may use up the starts before later
        // ones run.
        ThreadStartBudget limit(budget);
        std::string again = enc(bytes);
        // Only the sizes can be compared, because fresh IVs change the text.
        EXPECT_EQ(again.size(), body.size());
        EXPECT_EQ(dec(again), bytes);
        EXPECT_EQ(dec(body), bytes);
        EXPECT_EQ(decryptq(encryptq(body, "pw"), "pw"), body);
        EXPECT_EQ(decryptq(sealed, "pw"), body);
        EXPECT_EQ(common::base64_decode_bytes(common::base64_encode(bytes)), bytes);
    }
}
