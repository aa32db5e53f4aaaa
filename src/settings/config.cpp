/*
 * Keeps the current language, looks texts up in it, and loads and stores the encrypted settings
 * file that remembers it. At start-up the file text is read, stripped, Base64-decoded, decrypted
 * and split into key:value lines, and the value under "lang" ends in the shared `lang`. Writing
 * runs the other way, through build_config, encode_config and write_settings_file. If the load
 * yields no known code, control passes to the settings window, which sets `lang` by itself.
 */
#include "settings/config.hpp"

#include <sys/stat.h>

#include <unordered_map>

#include "common/base64.hpp"
#include "common/crypto.hpp"
#include "common/files.hpp"
#include "common/utf8.hpp"
#include "settings/translations.hpp"

namespace config {

std::optional<std::string> lang;

namespace {

using Trans = std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;

// Built once from the constant table; read only by tr.
const Trans& trans() {
    static const Trans t = [] {
        Trans out;
        for (const auto& language : translations::table()) {
            auto& texts = out[language.code];
            // emplace leaves an existing entry alone, so of two texts under one key the first in
            // the table stays.
            for (const auto& [key, text] : language.texts) texts.emplace(key, text);
        }
        return out;
    }();
    return t;
}

}  // namespace

std::string tr(const std::string& text) {
    // This writes the shared variable, so a lookup made before the load leaves "en" in it;
    // init_config then overwrites that, even with no value.
    if (!lang || lang->empty()) lang = "en";
    const Trans& t = trans();
    auto language = t.find(*lang);
    if (language != t.end()) {
        auto found = language->second.find(text);
        if (found != language->second.end()) return found->second;
    }
    return text;
}

bool is_language(const std::optional<std::string>& code) {
    if (!code) return false;
    for (const char* known : kLanguages)
        if (*code == known) return true;
    return false;
}

std::string decode_config(std::string_view text, std::string_view password) {
    std::string decoded = common::base64_decode_text(text);
    std::string key = common::sha256(password);
    std::string_view all(decoded);
    std::string_view iv = all.substr(0, std::min<std::size_t>(common::kBlock, all.size()));
    // Must come before the substr below, which throws std::out_of_range when the data is shorter
    // than one block.
    if (iv.size() != common::kBlock) throw common::IvLengthError(iv.size());
    std::string plain = common::aes256_cbc_decrypt(key, iv, all.substr(common::kBlock));
    // Bytes deciphered under another pass phrase seldom end in valid padding, so a mismatch
    // usually surfaces here as a PaddingError.
    plain.resize(common::pkcs7_unpadded_length(plain));
    return plain;
}

std::string encode_config(std::string_view text, std::string_view password) {
    std::string key = common::sha256(password);
    std::string iv = common::random_iv();
    // The IV travels unencrypted in front because decode_config takes the first block as the IV.
    std::string data = iv + common::aes256_cbc_encrypt(key, iv, common::pkcs7_pad(text));
    return common::base64_encode(data);
}

std::map<std::string, std::string> parse_config(std::string_view data_str) {
    std::map<std::string, std::string> data;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = data_str.find('\n', start);
        // On the last line `end` is npos, which substr reads as "up to the end". An empty line
        // holds no colon and throws below, and an empty text counts as one such line.
        std::string_view line =
            common::strip(data_str.substr(start, end == std::string_view::npos ? end : end - start));
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || line.find(':', colon + 1) != std::string_view::npos)
            throw MalformedLineError("A settings line does not hold exactly one ':'.");
        // "lang:pl" gives the key "lang" and the value "pl". Only the ends of the line are
        // stripped, so spaces next to the colon stay in the key or value.
        data[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 1));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return data;
}

std::string build_config(std::string_view code) {
    return "lang:" + std::string(code);
}

bool settings_file_exists() {
    struct stat st;
    // stat follows links, so a link to a regular file counts, while a directory of that name does
    // not.
    return ::stat(kSettingsFile, &st) == 0 && S_ISREG(st.st_mode);
}

std::string read_settings_file() {
    std::string bytes;
    try {
        bytes = common::read_file(kSettingsFile);
    } catch (const common::FileError& e) {
        throw SettingsOpenError(e.what());
    }
    if (!common::is_utf8(bytes)) throw SettingsReadError("config.ini is not a text file.");
    // Universal newlines, as a text read gives them; the Base64 reading skips them anyway.
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Both "\r\n" and a lone "\r" become one "\n": "a\r\nb\rc" turns into "a\nb\nc".
        if (bytes[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            text.push_back(bytes[i]);
        }
    }
    return std::string(common::strip(text));
}

void write_settings_file(std::string_view encoded_config) {
    try {
        common::write_file_replacing(kSettingsFile, encoded_config);
    } catch (const common::FileError& e) {
        throw SettingsWriteError(e.what());
    }
}

void init_config() {
    std::optional<std::string> found;
    if (settings_file_exists()) {
        std::string file_content = read_settings_file();
        // The text is already stripped, so a file of white space alone also counts as no settings.
        if (!file_content.empty()) {
            std::string bytes;
            bool decoded = true;
            try {
                bytes = decode_config(file_content, settings_passphrase());
            } catch (const common::Base64Error&) {
                decoded = false;  // an incomplete Base64 text counts as no settings
            }
            if (decoded) {
                common::require_utf8(bytes);
                auto data = parse_config(bytes);
                auto entry = data.find("lang");
                if (entry == data.end()) throw MissingLangError();
                found = entry->second;
            }
        }
    }
    // If the window is closed without a choice, this value stays: with none, tr falls back to
    // "en"; with a code outside the table, it returns the keys themselves.
    lang = found;
    if (!is_language(lang)) run_settings_window();
}

void start_settings() {
    static bool up = false;
    if (up) return;
    init_config();
    // Set only after init_config returns, so a call that threw is tried again the next time.
    up = true;
}

}  // namespace config
