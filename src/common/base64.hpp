#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) and the lenient reader.
#include <string>
#include <string_view>

namespace common {

std::string base64_encode(std::string_view bytes);

// Lenient decoding of bytes: every byte outside the alphabet is skipped, an "=" that
// completes a group ends the decoding, and an incomplete last group throws Base64Error.
std::string base64_decode_bytes(std::string_view bytes);

// The same for a text: a character outside ASCII throws NonAsciiError first.
std::string base64_decode_text(std::string_view text);

}  // namespace common
