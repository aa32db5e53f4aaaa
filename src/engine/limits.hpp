#pragma once
// How large an input may be. A Tcl 8.6 string holds at most 2^31 - 1 bytes, and the cipher
// body of a file waits in a text box between Process and Decrypt, so the body must fit
// one such string; every other size follows from that.
#include <cstddef>

#include "common/base64.hpp"
#include "common/crypto.hpp"

namespace functions {

inline constexpr std::size_t kMaxTclString = 2147483647;

// Length of the cipher body of `n` plaintext bytes: the Base64 of iv2, iv1 and the padded
// plaintext.
constexpr std::size_t body_size(std::size_t n) {
    return common::base64_encoded_size(2 * common::kBlock + (n / common::kBlock + 1) * common::kBlock);
}

// Length of the sealed block of `n` bytes: the magic, then the Base64 of the IV and the
// padded bytes.
constexpr std::size_t sealed_size(std::size_t n) {
    return 8 + common::base64_encoded_size(common::kBlock + (n / common::kBlock + 1) * common::kBlock);
}

// The largest plaintext whose cipher body fits one Tcl string.
constexpr std::size_t max_plaintext_size() {
    std::size_t padded = kMaxTclString / 4 * 3 / common::kBlock * common::kBlock;  // ivs + padded plaintext
    return padded - 2 * common::kBlock - 1;
}
static_assert(body_size(max_plaintext_size()) <= kMaxTclString);
static_assert(body_size(max_plaintext_size() + 1) > kMaxTclString);

// Length of the package "question part:body part" for `n` plaintext bytes and a question
// block (the Base64 of the joined questions) of `question_block` characters.
constexpr std::size_t package_size(std::size_t n, std::size_t question_block, bool sealed) {
    return sealed ? sealed_size(question_block) + 1 + sealed_size(body_size(n)) : question_block + 1 + body_size(n);
}

// The largest .vqx file worth reading: both sealed parts at their largest.
constexpr std::size_t max_package_file_size() {
    return 2 * sealed_size(kMaxTclString) + 1;
}

}  // namespace functions
