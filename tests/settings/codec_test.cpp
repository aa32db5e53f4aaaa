/*
 * These tests drive the encrypted settings file from its text form to a language change on disk.
 * file_of builds files with chosen contents or key, read_lang takes them through reading,
 * decoding, the UTF-8 check and parsing in that order, and kind_of turns the first failure into a
 * value that a table can hold. Tests that touch the disk create a TempDir first, because the
 * settings file lies in the working directory.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "common/base64.hpp"
#include "common/crypto.hpp"
#include "common/errors.hpp"
#include "common/utf8.hpp"
#include "settings/cconfig.hpp"
#include "settings/config.hpp"
#include "support/support.hpp"

using namespace config;
using testing_support::TempDir;

namespace {

const std::string& pass() {
    return settings_passphrase();
}

// A file of the codec's format with a chosen IV, under any key, of any bytes.
std::string file_of(const std::string& bytes, const std::string& password = settings_passphrase()) {
    // The IV is 16 bytes and goes in front of the ciphertext, where decoding looks for it. Being
    // fixed, it makes a wrong pass phrase give the same garbage, and so the same error, on every
    // run.
    std::string iv = "0123456789abcdef";
    return common::base64_encode(iv +
                                 common::aes256_cbc_encrypt(common::sha256(password), iv, common::pkcs7_pad(bytes)));
}

// What every reader does with the file text: strip, decode, UTF-8, parse, take "lang".
std::string read_lang(const std::string& file_text) {
    // This overwrites the settings file in the working directory, so the caller needs a TempDir.
    testing_support::write(kSettingsFile, file_text);
    std::string bytes = decode_config(read_settings_file(), pass());
    common::require_utf8(bytes);
    auto data = parse_config(bytes);
    // Without this test a missing key would surface as the map's own out_of_range, which kind_of
    // does not know.
    if (!data.count("lang")) throw MissingLangError();
    return data.at("lang");
}

enum class Kind { Ok, NonAscii, Base64, IvLength, BlockLength, Padding, Utf8, Malformed, NoLang, NotText };

// Any exception type not listed here passes through and fails the calling test.
Kind kind_of(const std::function<void()>& f) {
    try {
        f();
        return Kind::Ok;
    } catch (const common::NonAsciiError&) {
        return Kind::NonAscii;
    } catch (const common::Base64Error&) {
        return Kind::Base64;
    } catch (const common::IvLengthError&) {
        return Kind::IvLength;
    } catch (const common::BlockLengthError&) {
        return Kind::BlockLength;
    } catch (const common::PaddingError&) {
        return Kind::Padding;
    } catch (const common::Utf8Error&) {
        return Kind::Utf8;
    } catch (const MalformedLineError&) {
        return Kind::Malformed;
    } catch (const MissingLangError&) {
        return Kind::NoLang;
    } catch (const SettingsReadError&) {
        return Kind::NotText;
    }
}

// The decoded length is what matters: it steers a file into the IV, block or padding check without
// real ciphertext.
std::string b64_of_length(std::size_t bytes) {
    return common::base64_encode(std::string(bytes, 'z'));
}

}  // namespace

TEST(Codec, EveryWrittenLanguageGivesA44CharacterFile) {
    for (const char* code : kLanguages) {
        std::string a = encode_config(build_config(code), pass());
        std::string b = encode_config(build_config(code), pass());
        // "lang:de" is 7 bytes, padded to 16. With the IV that is 32 bytes, or 11 groups of four
        // characters, and the last group carries two bytes and one "=".
        EXPECT_EQ(a.size(), 44u);
        EXPECT_EQ(a.back(), '=');
        EXPECT_NE(a, b) << "a fresh IV at every write";
        EXPECT_EQ(decode_config(a, pass()), std::string("lang:") + code);
        EXPECT_EQ(decode_config(b, pass()), std::string("lang:") + code);
    }
    // Empty text still gets a full block of padding, so its file is as long as the others.
    std::string empty = encode_config("", pass());
    EXPECT_EQ(empty.size(), 44u);
    EXPECT_EQ(decode_config(empty, pass()), "");
}

TEST(Codec, FileEdgeCases) {
    TempDir dir;
    std::string good = file_of("lang:de");
    struct Case {
        const char* name;
        std::string file;
        Kind kind;
    };
    // After decoding, fewer than 16 bytes fail as the IV, and 17 or 31 leave a broken block of 1
    // or 15. Exactly 16 leave no ciphertext and so no padding to check. 41 or 43 characters are no
    // multiple of four and fail earlier, in Base64. A byte-order mark is valid UTF-8 and gets as
    // far as the decoder, while FF FE is refused on reading.
    const Case cases[] = {
        {"the bare text", good, Kind::Ok},
        {"a trailing line break and blanks around", "  " + good + "\r\n\n", Kind::Ok},
        {"wrapped over lines", good.substr(0, 20) + "\n" + good.substr(20, 10) + "\r\n" + good.substr(30), Kind::Ok},
        {"further text after the completing pad", good + "trailing", Kind::Ok},
        {"white space only", " \n\t ", Kind::IvLength},
        {"a byte-order mark", "\xEF\xBB\xBF" + good, Kind::NonAscii},
        {"an accented letter inside", good.substr(0, 10) + "é" + good.substr(10), Kind::NonAscii},
        {"not text at all", "\xFF\xFE" + good, Kind::NotText},
        {"43 alphabet characters", std::string(43, 'A'), Kind::Base64},
        {"41 alphabet characters", std::string(41, 'A'), Kind::Base64},
        {"abc", "abc", Kind::Base64},
        {"abcd: three bytes", "abcd", Kind::IvLength},
        {"15 bytes", b64_of_length(15), Kind::IvLength},
        {"16 bytes: no ciphertext", b64_of_length(16), Kind::Padding},
        {"17 bytes", b64_of_length(17), Kind::BlockLength},
        {"31 bytes", b64_of_length(31), Kind::BlockLength},
        {"another pass phrase", file_of("lang:de", "another pass phrase of 24"), Kind::Padding},
        {"not UTF-8 inside", file_of("lang:\xFF"), Kind::Utf8},
        {"an empty settings text", file_of(""), Kind::Malformed},
        {"a trailing LF", file_of("lang:de\n"), Kind::Malformed},
        {"a value holding a colon", file_of("lang:de:x"), Kind::Malformed},
        {"a blank before the colon", file_of("lang :de"), Kind::NoLang},
        {"no lang line", file_of("theme:dark"), Kind::NoLang},
    };
    for (const Case& c : cases) EXPECT_EQ(kind_of([&] { read_lang(c.file); }), c.kind) << c.name;
}

TEST(Codec, ParseKeepsBlanksNearTheColonAndTakesTheLaterLine) {
    // Blanks are trimmed at the ends of a line but kept beside the colon, so this value starts
    // with a space.
    EXPECT_EQ(parse_config("lang: de").at("lang"), " de");
    EXPECT_EQ(parse_config("  lang:de \t").at("lang"), "de");
    EXPECT_EQ(parse_config("lang:xx\r\nlang:de").at("lang"), "de");
    // An empty value is accepted; it is not a malformed line.
    EXPECT_EQ(parse_config("lang:").at("lang"), "");
    auto data = parse_config("a:1\nb:2");
    EXPECT_EQ(data.size(), 2u);
    EXPECT_EQ(build_config("de"), "lang:de");
}

TEST(SettingsFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    std::string old = encode_config("lang:pl", pass());
    testing_support::write(kSettingsFile, old);
    {
        // The new text has 44 characters, so the write breaks off after 10 bytes.
        testing_support::FileSizeLimit limit(10);
        EXPECT_THROW(write_settings_file(encode_config("lang:de", pass())), SettingsWriteError);
    }
    EXPECT_EQ(testing_support::read(kSettingsFile), old);
    // The one entry is the settings file; a leftover temporary file would make two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
}

TEST(LanguageChange, RewritesOnlyASoundFile) {
    TempDir dir;
    testing_support::write(kSettingsFile, file_of("theme:dark\nlang:pl"));
    std::string before = testing_support::read(kSettingsFile);
    cconfig::cchange_language("de");
    std::string after = testing_support::read(kSettingsFile);
    EXPECT_NE(after, before);
    // The old file held 18 bytes of text in two blocks, 64 characters in all. The theme line is
    // not carried over, so the new one has 44.
    EXPECT_EQ(after.size(), 44u);
    EXPECT_EQ(decode_config(after, pass()), "lang:de");

    cconfig::cchange_language("de");
    EXPECT_NE(testing_support::read(kSettingsFile), after) << "the same language is written anew";

    // The three fail at different stages: parsing, the IV length and the padding. Each must throw
    // before anything is written.
    const std::string damaged[] = {file_of("lang:de:x"), " \n", file_of("lang:de", "another pass phrase of 24")};
    for (const std::string& file : damaged) {
        testing_support::write(kSettingsFile, file);
        EXPECT_ANY_THROW(cconfig::cchange_language("en"));
        EXPECT_EQ(testing_support::read(kSettingsFile), file);
    }
    std::filesystem::remove(kSettingsFile);
    EXPECT_THROW(cconfig::cchange_language("en"), SettingsOpenError);
    // A failed change must not create the file it could not open.
    EXPECT_FALSE(testing_support::exists(kSettingsFile));
}
