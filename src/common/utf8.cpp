#include "common/utf8.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/errors.hpp"
#include "common/memory.hpp"

namespace common {

namespace {

// Length of the well-formed sequence at s[i], or 0 when it is not one.
std::size_t sequence_length(const unsigned char* s, std::size_t n, std::size_t i, char32_t* out) noexcept {
    unsigned char b0 = s[i];
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    char32_t min;
    // 0xC0 and 0xC1 could only start overlong forms, and lead bytes above 0xF4 only values past
    // U+10FFFF, so they fall through to the 0 below along with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is malformed; this check also keeps the loop
    // below from reading past n.
    if (i + len > n) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = s[i + k];
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms the lead byte lets through: E0 80 80 decodes to 0, below
    // 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *out = cp;
    return len;
}

}  // namespace

bool is_ascii(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size();
    std::size_t i = 0;
    // Eight bytes at a time: cipher bodies of large files are long ASCII texts.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ULL) return false;
    }
    for (; i < n; ++i)
        if (p[i] & 0x80) return false;
    return true;
}

namespace {

std::size_t ascii_span_serial(std::string_view s, char stop) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size();
    std::size_t i = 0;
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    const std::uint64_t stops = kOnes * static_cast<unsigned char>(stop);
    // A word is clean when no byte has its high bit set and none equals `stop` (a zero
    // byte of w ^ stops); four words at a time, as large packages are long ASCII texts.
    auto clean = [&](std::uint64_t w) {
        std::uint64_t x = w ^ stops;
        // A byte equal to `stop` is 0 in x; subtracting 1 sets its high bit, and ~x keeps it. A
        // borrow can also flag the byte above, but only when a real match lies below it, so the
        // verdict for the word stays right.
        return ((w | ((x - kOnes) & ~x)) & kHigh) == 0;
    };
    for (; i + 32 <= n; i += 32) {
        std::uint64_t w[4];
        std::memcpy(w, p + i, 32);
        if (!(clean(w[0]) && clean(w[1]) && clean(w[2]) && clean(w[3]))) break;
    }
    // Finds the exact position inside the block that broke the loop above, and covers a tail
    // shorter than 32 bytes.
    for (; i < n; ++i)
        if ((p[i] & 0x80) || p[i] == static_cast<unsigned char>(stop)) break;
    return i;
}

}  // namespace

std::size_t ascii_span(std::string_view s, char stop) {
    // A large package is scanned in pieces at once; the first piece that stops short ends
    // the span.
    constexpr std::size_t kSerialBelow = std::size_t{16} << 20, kAlign = 4096;
    unsigned workers = worker_threads(s.size(), kSerialBelow);
    if (workers == 1) return ascii_span_serial(s, stop);
    std::vector<std::size_t> ends(workers, s.size());
    const std::size_t piece = s.size() / workers / kAlign * kAlign;
    run_pieces(workers, piece, s.size(), [&](std::size_t begin, std::size_t end) {
        std::size_t span = ascii_span_serial(s.substr(begin, end - begin), stop);
        if (span < end - begin) ends[begin / piece] = begin + span;
    });
    return *std::min_element(ends.begin(), ends.end());
}

bool is_utf8(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // The word test runs only at a sequence boundary, since i advances by whole sequences, so
        // skipping eight ASCII bytes cannot split a character.
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (!(w & 0x8080808080808080ULL)) {
                i += 8;
                continue;
            }
        }
        char32_t cp;
        std::size_t len = sequence_length(p, n, i, &cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

void require_utf8(std::string_view s) {
    if (!is_utf8(s)) throw Utf8Error("The text is not valid UTF-8.");
}

bool is_white_space(char32_t c) noexcept {
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) return true;
    switch (c) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view strip(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size();
    std::size_t begin = 0;
    while (begin < n) {
        char32_t cp;
        std::size_t len = sequence_length(p, n, begin, &cp);
        if (len == 0 || !is_white_space(cp)) break;
        begin += len;
    }
    std::size_t end = n;
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (p[start] & 0xC0) == 0x80 && end - start < 4) --start;
        char32_t cp;
        std::size_t len = sequence_length(p, n, start, &cp);
        // The sequence must end exactly at `end`; otherwise the tail is malformed and stays in the
        // result.
        if (len != end - start || !is_white_space(cp)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

bool is_ascii_white_space(char c) noexcept {
    return kAsciiWhiteSpace.find(c) != std::string_view::npos;
}

std::string_view strip_ascii_bytes(std::string_view s) noexcept {
    std::size_t begin = s.find_first_not_of(kAsciiWhiteSpace);
    if (begin == std::string_view::npos) return {};
    std::size_t end = s.find_last_not_of(kAsciiWhiteSpace);
    return s.substr(begin, end - begin + 1);
}

std::string_view drop_code_points_past_white_space(std::string_view s, std::size_t n) noexcept {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size();) {
        if (is_ascii_white_space(s[i++])) continue;
        ++k;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(i);
}

}  // namespace common
