#pragma once
// Strict UTF-8 and the white space the interface strips.
#include <string>
#include <string_view>

namespace common {

// True when `s` is well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_utf8(std::string_view s) noexcept;

// Throws Utf8Error unless `s` is well-formed UTF-8.
void require_utf8(std::string_view s);

bool is_ascii(std::string_view s) noexcept;

// Length of the longest start of `s` that holds only ASCII bytes other than `stop`.
std::size_t ascii_span(std::string_view s, char stop);

// Unicode white space: ASCII tab to CR, 0x1C-0x1F, blank, U+0085 and the Zs, Zl, Zp categories.
bool is_white_space(char32_t c) noexcept;

// `s` (valid UTF-8) without white space at either end.
std::string_view strip(std::string_view s) noexcept;

// ASCII white space: blank, tab, LF, CR, VT and FF.
inline constexpr std::string_view kAsciiWhiteSpace = " \t\n\r\v\f";
bool is_ascii_white_space(char c) noexcept;

// `s` without ASCII white space at either end.
std::string_view strip_ascii_bytes(std::string_view s) noexcept;

// The first `n` code points of valid UTF-8 `s` that are not ASCII white space removed,
// with the white space before and among them (all of `s` when it holds fewer).
std::string_view drop_code_points_past_white_space(std::string_view s, std::size_t n) noexcept;

}  // namespace common
