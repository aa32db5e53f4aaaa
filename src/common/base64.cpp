#include "common/base64.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "common/errors.hpp"
#include "common/memory.hpp"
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

// Two output characters for every 12 input bits.
struct PairTable {
    char pairs[4096][2];
    constexpr PairTable() : pairs{} {
        for (unsigned i = 0; i < 4096; ++i) {
            pairs[i][0] = kAlphabet[i >> 6];
            pairs[i][1] = kAlphabet[i & 63];
        }
    }
};
constexpr PairTable kPairs;

// Four decoded values packed in place of a 24-bit group, or a value with bit 31 set when
// any of the four characters is outside the alphabet.
inline std::uint32_t group_bits(const unsigned char* s) {
    std::uint32_t a = kDecode[s[0]], b = kDecode[s[1]], c = kDecode[s[2]], d = kDecode[s[3]];
    if ((a | b | c | d) & 0x80) return 0x80000000u;
    return (a << 18) | (b << 12) | (c << 6) | d;
}

// Decodes whole groups of four alphabet characters from in[0, n) into out, skipping line
// breaks between groups when `line_breaks`; stops at anything else. Returns the input
// consumed; *written gets the bytes written.
std::size_t decode_groups(const unsigned char* in, std::size_t n, unsigned char* out, std::size_t* written,
                          bool line_breaks) {
    std::size_t i = 0, o = 0;
    while (i + 4 <= n) {
        std::uint32_t v = group_bits(in + i);
        if (v & 0x80000000u) {
            if (line_breaks && (in[i] == '\n' || in[i] == '\r')) {
                ++i;
                continue;
            }
            break;
        }
        out[o] = static_cast<unsigned char>(v >> 16);
        out[o + 1] = static_cast<unsigned char>(v >> 8);
        out[o + 2] = static_cast<unsigned char>(v);
        i += 4;
        o += 3;
    }
    *written = o;
    return i;
}

}  // namespace

void base64_encode_into(const unsigned char* in, std::size_t n, char* o) {
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        std::memcpy(o, kPairs.pairs[v >> 12], 2);
        std::memcpy(o + 2, kPairs.pairs[v & 0xFFF], 2);
    }
    if (n - i == 1) {
        std::uint32_t v = std::uint32_t{in[i]} << 16;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = '=';
        o[3] = '=';
    } else if (n - i == 2) {
        std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = '=';
    }
}

std::string base64_encode(std::string_view bytes) {
    std::string out;
    resize_for_overwrite(out, base64_encoded_size(bytes.size()));
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    char* o = out.data();
    parallel_pieces(bytes.size(), 3 * 1024, std::size_t{8} << 20, [in, o](std::size_t begin, std::size_t end) {
        base64_encode_into(in + begin, end - begin, o + begin / 3 * 4);
    });
    return out;
}

namespace {

// The reference decoder on input that follows `data_chars` alphabet characters already
// decoded in whole groups: the invalid-length message counts them all.
std::string decode_exact(std::string_view bytes, std::size_t data_chars) {
    std::string out;
    out.reserve(bytes.size() / 4 * 3 + 3);
    int quad_pos = 0;   // alphabet characters of the unfinished group
    int pads = 0;       // "=" seen since the group's last alphabet character
    unsigned left = 0;  // bits carried to the next output byte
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

}  // namespace

std::string base64_decode_exact(std::string_view bytes) {
    return decode_exact(bytes, 0);
}

std::string base64_decode_bytes(std::string_view bytes, Require require) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::string out;
    resize_for_overwrite(out, n / 4 * 3);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::size_t consumed = 0, written = 0;

    // Plain groups of four split at multiples of four decode the same in any piece.
    unsigned workers = worker_threads(n, std::size_t{8} << 20);
    if (workers > 1) {
        std::size_t piece = n / workers / 4 * 4;
        std::vector<std::size_t> done(workers);
        {
            Helpers helpers(workers);
            for (unsigned w = 0; w < workers; ++w) {
                std::size_t begin = w * piece, end = w + 1 == workers ? n / 4 * 4 : begin + piece;
                helpers.run([&, w, begin, end] {
                    std::size_t wrote = 0;
                    done[w] = decode_groups(in + begin, end - begin, o + begin / 4 * 3, &wrote, false);
                });
            }
        }
        std::size_t w = 0;
        while (w + 1 < workers && done[w] == piece) ++w;
        consumed = w * piece + done[w];
        written = consumed / 4 * 3;
        if (w + 1 < workers) consumed = 0, written = 0;  // something else in a middle piece
    }
    if (consumed == 0) consumed = decode_groups(in, n, o, &written, true);
    out.resize(written);
    if (consumed < n) {
        // What the fast path took is ASCII: the checks of the input need only the rest.
        std::string_view rest = bytes.substr(consumed);
        if (require == Require::utf8 || require == Require::utf8_then_ascii) require_utf8(rest);
        if (require == Require::ascii || require == Require::utf8_then_ascii)
            if (!is_ascii(rest)) throw NonAsciiError();
        out += decode_exact(rest, written / 3 * 4);
    }
    return out;
}

std::string base64_decode_text(std::string_view text) {
    return base64_decode_bytes(text, Require::ascii);
}

}  // namespace common
