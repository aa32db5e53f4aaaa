#pragma once
// Failure kinds a caller may need to tell apart. Each carries a message a user can read.
#include <stdexcept>
#include <string>

namespace common {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Base64 text whose alphabet characters leave an incomplete last group.
struct Base64Error : Error {
    using Error::Error;
};

// A text given to the Base64 decoder holds a character outside ASCII.
struct NonAsciiError : Error {
    NonAsciiError() : Error("string argument should contain only ASCII characters") {}
};

// Bytes that are not well-formed UTF-8, or a text that has no UTF-8 form.
struct Utf8Error : Error {
    using Error::Error;
};

// An IV that is not 16 bytes long.
struct IvLengthError : Error {
    explicit IvLengthError(std::size_t length) : Error("Invalid IV size (" + std::to_string(length) + ") for CBC.") {}
};

// Ciphertext that is not a whole number of AES blocks.
struct BlockLengthError : Error {
    BlockLengthError() : Error("The length of the provided data is not a multiple of the block length.") {}
};

// PKCS#7 padding that is missing or malformed.
struct PaddingError : Error {
    PaddingError() : Error("Invalid padding bytes.") {}
};

// A file that cannot be opened, read or written.
struct FileError : Error {
    using Error::Error;
};

// An input larger than this program can take; the message names the limit.
struct TooLargeError : Error {
    using Error::Error;
};

// The cipher library or the random source failed.
struct CryptoError : Error {
    using Error::Error;
};

}  // namespace common
