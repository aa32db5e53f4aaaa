#include "common/base64.hpp"

#include <array>
#include <cstdint>

#include "common/errors.hpp"
#include "common/utf8.hpp"

namespace common {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kSkip = 0xFF;

constexpr std::array<unsigned char, 256> make_decode_table() {
    std::array<unsigned char, 256> t{};
    for (auto& v : t) v = kSkip;
    for (unsigned i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    return t;
}
constexpr auto kDecode = make_decode_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::string out((n + 2) / 3 * 4, '\0');
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    if (n - i == 1) {
        std::uint32_t v = std::uint32_t{in[i]} << 16;
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (n - i == 2) {
        std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = '=';
    }
    return out;
}

std::string base64_decode_bytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() / 4 * 3 + 3);
    int quad_pos = 0;   // alphabet characters of the unfinished group
    int pads = 0;       // "=" seen since the group's last alphabet character
    unsigned left = 0;  // bits carried to the next output byte
    std::size_t data_chars = 0;
    for (unsigned char c : bytes) {
        if (c == '=') {
            // Only an "=" after the second or third character of a group counts towards it.
            if (quad_pos >= 2 && quad_pos + ++pads >= 4) return out;
            continue;
        }
        unsigned char v = kDecode[c];
        if (v == kSkip) continue;
        ++data_chars;
        pads = 0;
        switch (quad_pos) {
            case 0:
                left = v;
                quad_pos = 1;
                break;
            case 1:
                out.push_back(static_cast<char>((left << 2) | (v >> 4)));
                left = v & 0x0F;
                quad_pos = 2;
                break;
            case 2:
                out.push_back(static_cast<char>((left << 4) | (v >> 2)));
                left = v & 0x03;
                quad_pos = 3;
                break;
            default:
                out.push_back(static_cast<char>((left << 6) | v));
                quad_pos = 0;
                break;
        }
    }
    if (quad_pos == 1)
        throw Base64Error("Invalid base64-encoded string: number of data characters (" + std::to_string(data_chars) +
                          ") cannot be 1 more than a multiple of 4");
    if (quad_pos != 0) throw Base64Error("Incorrect padding");
    return out;
}

std::string base64_decode_text(std::string_view text) {
    if (!is_ascii(text)) throw NonAsciiError();
    return base64_decode_bytes(text);
}

}  // namespace common
