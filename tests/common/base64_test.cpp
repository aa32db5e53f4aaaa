/*
 * Tests Base64 encoding and the lenient decoding, which skips stray characters and reports
 * failures as distinct exception types. A table runs each input through the text decoder and the
 * byte decoder, since the two part ways on non-ASCII input. Further tests pin the error messages,
 * the encoding and the round trip. The last one holds the decoder's built-in input checks against
 * a plain reference that checks the whole input before decoding. Some inputs pass 8 MiB so that
 * the threaded decoding is covered too.
 */
#include "common/base64.hpp"

#include <gtest/gtest.h>

#include <random>

#include "common/errors.hpp"
#include "common/utf8.hpp"

using namespace common;

namespace {

// Scoped, so that the enumerator Base64Error does not hide the exception class of the same name,
// which the tests catch unqualified.
enum class Outcome { Bytes, Base64Error, NonAscii };

// The two outcomes differ just in the rows with non-ASCII bytes: the text decoder refuses them,
// the byte decoder skips them. One result therefore serves both.
struct Case {
    const char* name;
    std::string input;
    Outcome text;        // decoding the input as a text
    Outcome bytes;       // decoding it as bytes
    std::string result;  // when an outcome is Bytes
};

std::string repeat(char c, int n) {
    return std::string(static_cast<std::size_t>(n), c);
}

// A pad counts by its place in the group of four. In "Q=UJD" it follows a single character and is
// skipped, leaving QUJD, "ABC". In "QQ==" the second pad completes the group, and what follows is
// ignored. "QU=" ends with its group still open, an error.
const Case kCases[] = {
    {"empty", "", Outcome::Bytes, Outcome::Bytes, ""},
    {"no alphabet characters", "!! \n\t", Outcome::Bytes, Outcome::Bytes, ""},
    {"one group", "QUJD", Outcome::Bytes, Outcome::Bytes, "ABC"},
    {"two pads", "QQ==", Outcome::Bytes, Outcome::Bytes, "A"},
    {"one pad", "QUI=", Outcome::Bytes, Outcome::Bytes, "AB"},
    {"text after completing pads is ignored", "QQ==QUJD", Outcome::Bytes, Outcome::Bytes, "A"},
    {"text after a completing pad is ignored", "QUI=QUJD%%", Outcome::Bytes, Outcome::Bytes, "AB"},
    {"line breaks and blanks anywhere", " Q U\r\nJ\tD \n", Outcome::Bytes, Outcome::Bytes, "ABC"},
    {"blanks between pads", "QQ= \n=", Outcome::Bytes, Outcome::Bytes, "A"},
    {"lone pad inside a group", "QU=JD", Outcome::Bytes, Outcome::Bytes, "ABC"},
    {"pad after one character is skipped", "Q=UJD", Outcome::Bytes, Outcome::Bytes, "ABC"},
    {"pad at a group start is skipped", "=QUJD", Outcome::Bytes, Outcome::Bytes, "ABC"},
    {"43 alphabet characters: incorrect padding", repeat('A', 43), Outcome::Base64Error, Outcome::Base64Error, ""},
    {"41 alphabet characters: invalid length", repeat('A', 41), Outcome::Base64Error, Outcome::Base64Error, ""},
    {"one character with pads", "Q==", Outcome::Base64Error, Outcome::Base64Error, ""},
    {"two characters, one pad", "QU=", Outcome::Base64Error, Outcome::Base64Error, ""},
    {"byte-order mark", "\xEF\xBB\xBFQUJD", Outcome::NonAscii, Outcome::Bytes, "ABC"},
    {"non-ASCII after the data", "QUJD\xC3\xA9", Outcome::NonAscii, Outcome::Bytes, "ABC"},
    {"non-ASCII inside a group", "QU\xC5\xBCJD", Outcome::NonAscii, Outcome::Bytes, "ABC"},
    {"non-ASCII after completing pads", "QQ==\xE4\xB8\xAD", Outcome::NonAscii, Outcome::Bytes, "A"},
};

// Runs the decoder once, inside the assertion for the outcome; the expected bytes matter for Bytes
// alone.
void expect(Outcome outcome, const std::string& expected, const std::function<std::string()>& decode) {
    switch (outcome) {
        case Outcome::Bytes:
            EXPECT_EQ(decode(), expected);
            break;
        case Outcome::Base64Error:
            EXPECT_THROW(decode(), Base64Error);
            break;
        case Outcome::NonAscii:
            EXPECT_THROW(decode(), NonAsciiError);
            break;
    }
}

}  // namespace

TEST(Base64, LenientDecodingEdgeCases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        expect(c.text, c.result, [&] { return base64_decode_text(c.input); });
        expect(c.bytes, c.result, [&] { return base64_decode_bytes(c.input); });
    }
}

TEST(Base64, FormatErrorsAreTheirOwnKind) {
    try {
        // 41 characters are ten whole groups and one left over. Six bits cannot make a byte, so no
        // padding could mend it, and the message differs from that of 43 characters.
        base64_decode_text(repeat('A', 41));
        FAIL();
    } catch (const Base64Error& e) {
        EXPECT_NE(std::string(e.what()).find("1 more than a multiple of 4"), std::string::npos);
    }
    // The count covers the whole groups the fast path decoded before the last character,
    // also past the size at which the decoding runs on several threads.
    for (std::size_t groups : {std::size_t{10}, (std::size_t{8} << 20) / 4 + 3}) {
        SCOPED_TRACE(groups);
        // Gives 41 characters for the first size and 8,388,621 for the second, just over 8 MiB. A
        // decoder that counted its last piece alone would report a smaller number.
        std::string text = repeat('A', static_cast<int>(groups * 4)) + "A";
        try {
            base64_decode_text(text);
            FAIL();
        } catch (const Base64Error& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid base64-encoded string: number of data characters (" +
                                                 std::to_string(text.size()) +
                                                 ") cannot be 1 more than a multiple of 4");
        }
    }
    try {
        // These three bytes hold no alphabet character, so without the ASCII check they would
        // decode to nothing and reach FAIL. The Base64Error handler stands first to catch an error
        // of the wrong kind.
        base64_decode_text("\xEF\xBB\xBF");
        FAIL();
    } catch (const Base64Error&) {
        FAIL() << "a non-ASCII text is not a Base64 format error";
    } catch (const NonAsciiError&) {
    }
}

TEST(Base64, EncodesTheRfc4648Vectors) {
    // The lengths 0 to 6 meet every remainder by three: one byte left over gives two pads, two
    // bytes give one, none gives no pad.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64_encode(plain), encoded);
        EXPECT_EQ(base64_decode_text(encoded), plain);
    }
}

TEST(Base64, RoundTripsRandomBytes) {
    // The fixed seed makes a failure repeatable; the lengths run from 0 to 199.
    std::mt19937 rng(7);
    for (int n = 0; n < 200; ++n) {
        std::string bytes(static_cast<std::size_t>(n), '\0');
        for (char& b : bytes) b = static_cast<char>(rng());
        std::string encoded = base64_encode(bytes);
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(base64_decode_bytes(encoded), bytes);
    }
}

// The input checks run inside the decoding, on what its fast path hands on; the outcome
// must be that of checking the whole input first: UTF-8, then ASCII, then the format.
TEST(Base64, InputChecksComeFirstWhereverTheFaultLies) {
    // 9 MiB divides by three, so the one extra byte makes the encoding end in "==", which the row
    // with bytes after the ending needs.
    const std::string big = base64_encode(std::string((std::size_t{9} << 20) + 1, 'b'));  // threaded path
    // C3 opens a two-byte sequence: "(" cannot continue it, A9 can. The first is therefore broken
    // UTF-8, the second valid but not ASCII.
    const std::string bad_utf8 = "\xC3(", non_ascii = "\xC3\xA9";
    struct Row {
        const char* name;
        std::string input;
    };
    // The encoded text has 12,582,916 characters, so its middle falls after the second character
    // of a group, and the inserted bytes split that group.
    const Row rows[] = {
        {"clean", big},
        {"bad UTF-8 after the ending '='", big + bad_utf8},
        {"bad UTF-8 before a broken group", "QUJD" + bad_utf8 + "A"},
        {"non-ASCII in the middle", big.substr(0, big.size() / 2) + non_ascii + big.substr(big.size() / 2)},
        {"bad UTF-8 in the middle", big.substr(0, big.size() / 2) + bad_utf8 + big.substr(big.size() / 2)},
        {"broken group, then non-ASCII", "QUJDR" + non_ascii},
        {"line break, then bad UTF-8 at the end", "QUJD\nQUJD" + std::string("\xFF")},
    };
    // Broken UTF-8 is also non-ASCII, so the order of the checks shows: a stray FF must give
    // Utf8Error under utf8_then_ascii but NonAsciiError under ascii.
    auto reference = [](const std::string& in, Require r) {
        if ((r == Require::utf8 || r == Require::utf8_then_ascii) && !is_utf8(in)) throw Utf8Error("");
        if ((r == Require::ascii || r == Require::utf8_then_ascii) && !is_ascii(in)) throw NonAsciiError();
        return base64_decode_exact(in);
    };
    // Boils a run down to a short string, so a mismatch on megabytes of output stays readable.
    // Decoded bytes are compared by hash, format errors by their full message, counts included.
    auto outcome = [](auto&& f) -> std::string {
        try {
            return "ok " + std::to_string(std::hash<std::string>{}(f()));
        } catch (const Utf8Error&) {
            return "utf8";
        } catch (const NonAsciiError&) {
            return "ascii";
        } catch (const Base64Error& e) {
            return std::string("format ") + e.what();
        }
    };
    for (const Row& row : rows) {
        // Every row meets every requirement, because the same fault may be refused under one and
        // skipped under another.
        for (Require r : {Require::nothing, Require::utf8, Require::ascii, Require::utf8_then_ascii}) {
            SCOPED_TRACE(std::string(row.name) + " " + std::to_string(static_cast<int>(r)));
            EXPECT_EQ(outcome([&] { return base64_decode_bytes(row.input, r); }),
                      outcome([&] { return reference(row.input, r); }));
        }
    }
}
