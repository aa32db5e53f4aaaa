#pragma once
// The cipher engine: two-layer encryption under six questions and six answers, and the
// sealed block under the blocking password. Stateless; texts are UTF-8.
#include <optional>
#include <string>
#include <string_view>

#include "common/errors.hpp"
#include "common/files.hpp"

namespace functions {

using Text = const std::string&;

// Every failure of opening a sealed block is of this one kind.
struct SealedBlockError : common::Error {
    using common::Error::Error;
};

// The cipher body (Base64 text) of the UTF-8 bytes of `text`, or of the bytes `text`.
std::string encrypt_text(Text text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6, Text password1,
                         Text password2, Text password3, Text password4, Text password5, Text password6);
std::string encrypt_filebin(Text text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6, Text password1,
                            Text password2, Text password3, Text password4, Text password5, Text password6);
// The same, taking over the bytes' buffer as its working space instead of copying it.
std::string encrypt_filebin(std::string&& text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6,
                            Text password1, Text password2, Text password3, Text password4, Text password5,
                            Text password6);
// The same on a file read straight into the buffer the encryption works in, laid out
// by plaintext_layout (common::read_file with it): the plaintext is never copied. Any
// other buffer is copied first.
std::string encrypt_filebin(common::Placed&& text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6,
                            Text password1, Text password2, Text password3, Text password4, Text password5,
                            Text password6);
// The room encrypt_filebin works in around `n` plaintext bytes.
common::Layout plaintext_layout(std::size_t n);

// The plaintext of the cipher body `text`. On a wrong padding (the usual sign of a wrong
// answer) the toolkit's error box is shown and the result is empty; every other failure
// throws with its own message.
std::string decrypt_text(std::string_view text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6,
                         Text password1, Text password2, Text password3, Text password4, Text password5,
                         Text password6);
std::string decrypt_filebin(std::string_view text, Text ask1, Text ask2, Text ask3, Text ask4, Text ask5, Text ask6,
                            Text password1, Text password2, Text password3, Text password4, Text password5,
                            Text password6);

// As decrypt_filebin, but no value after the failure box, so that a caller can tell it
// from an empty plaintext.
std::optional<std::string> decrypt_filebin_checked(std::string_view text, Text ask1, Text ask2, Text ask3, Text ask4,
                                                   Text ask5, Text ask6, Text password1, Text password2, Text password3,
                                                   Text password4, Text password5, Text password6);

// "IZELMOQI" and the Base64 of a fresh IV and the ciphertext of `quest` under `passwordq`.
std::string encryptq(std::string_view quest, Text passwordq);
// The UTF-8 text sealed in `quest`, whose first eight characters past ASCII white space
// are dropped unlooked-at. Throws SealedBlockError for every failure.
std::string decryptq(std::string_view quest, Text passwordq);

inline constexpr std::string_view kBlockMagic = "IZELMOQI";

// Whether the first eight characters of `part` that are not ASCII white space are the
// magic: mail programs put line breaks before a package and inside it, and the Base64
// reading skips them everywhere else.
bool begins_with_block_magic(std::string_view part);

}  // namespace functions
