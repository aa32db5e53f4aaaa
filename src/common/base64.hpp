#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) and the lenient reader.
#include <cstddef>
#include <string>
#include <string_view>

namespace common {

std::string base64_encode(std::string_view bytes);
// Length of the encoding of `n` bytes.
constexpr std::size_t base64_encoded_size(std::size_t n) {
    return (n + 2) / 3 * 4;
}
// Writes the encoding of in[0, n) to out[0, base64_encoded_size(n)).
void base64_encode_into(const unsigned char* in, std::size_t n, char* out);

// What the decoder requires of its whole input before it decodes it: well-formed UTF-8
// (else Utf8Error), ASCII (else NonAsciiError), or both in that order. Checked within the
// decoding: the plain groups that the fast path takes are ASCII.
enum class Require { nothing, utf8, ascii, utf8_then_ascii };

// Lenient decoding of bytes: every byte outside the alphabet is skipped, an "=" that
// completes a group ends the decoding, and an incomplete last group throws Base64Error.
std::string base64_decode_bytes(std::string_view bytes, Require require = Require::nothing);

// The same for a text: a character outside ASCII throws NonAsciiError first.
std::string base64_decode_text(std::string_view text);

// The character-by-character decoder that defines the lenient rules; the fast paths
// above hand it everything that is not plain groups of four alphabet characters.
std::string base64_decode_exact(std::string_view bytes);

}  // namespace common
