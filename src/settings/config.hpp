#pragma once
// The settings unit: the current language and its lookup, the codec of config.ini,
// the settings load at start-up and the settings window.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/errors.hpp"

namespace config {

// ---- Current language and lookup

// The current language: a text, or no value before the settings load has given one.
extern std::optional<std::string> lang;

// The text of `text` (a translation key) in the current language, or `text` itself when
// the language or the key is not in the table. An unset or empty language becomes "en".
std::string tr(const std::string& text);

// The five language codes, in the order the flags show them.
inline constexpr const char* kLanguages[] = {"en", "pl", "de", "es", "cn"};
bool is_language(const std::optional<std::string>& code);

// ---- Settings file and its codec

inline constexpr const char* kSettingsFile = "config.ini";

// config.ini cannot be opened (missing, not a file, not readable).
struct SettingsOpenError : common::FileError {
    using common::FileError::FileError;
};
// config.ini holds bytes that are not text in the system's character set (UTF-8).
struct SettingsReadError : common::FileError {
    using common::FileError::FileError;
};
// config.ini cannot be created or written.
struct SettingsWriteError : common::FileError {
    using common::FileError::FileError;
};
// A settings line without a ":" or with more than one.
struct MalformedLineError : common::Error {
    using common::Error::Error;
};
// A settings text without a "lang" entry.
struct MissingLangError : common::Error {
    MissingLangError() : common::Error("The settings file has no 'lang' entry.") {}
};

// The pass phrase every reader and writer of config.ini shares; set when building.
const std::string& settings_passphrase();

// The UTF-8 bytes of the settings text that `text` (the stripped file text) enciphers.
std::string decode_config(std::string_view text, std::string_view password);
// The Base64 text of a fresh IV and the ciphertext of `text`: the whole file content.
std::string encode_config(std::string_view text, std::string_view password);
// key → value of each line "key:value"; a later line wins.
std::map<std::string, std::string> parse_config(std::string_view data_str);
// "lang:" followed by the code.
std::string build_config(std::string_view lang);

bool settings_file_exists();
// config.ini read as text, without white space at either end.
std::string read_settings_file();
// Replaces config.ini whole; a failed write leaves the earlier file as it was.
void write_settings_file(std::string_view encoded_config);

// ---- Start-up load and settings window

// Sets `lang` from config.ini and, when that gives no usable language, runs the settings
// window to its end. Lets every fault of the file except the Base64 format error through.
void init_config();
// Brings the settings unit up: runs init_config the first time only.
void start_settings();

// The settings window's geometry for a screen of the given size.
std::string settings_window_geometry(int screen_width, int screen_height);
// Builds the settings window in the current interpreter (its root window ".").
void build_settings_window();
// Makes an interpreter of its own, builds the window, runs its loop until it is gone.
void run_settings_window();

void select_language(const std::string& language);
void update_button_state();
void save_data();

}  // namespace config
