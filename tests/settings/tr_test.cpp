/*
 * The tests compare the translation tables with one another and then look texts up through tr.
 * Polish, the first table, is the reference for keys and their order. tr depends on the global
 * lang and may change it, so each lookup sets lang first and checks it afterwards.
 */
#include <gtest/gtest.h>

#include "settings/config.hpp"
#include "settings/translations.hpp"

using config::lang;
using config::tr;

TEST(Translations, FiveLanguagesWithTheSameKeysInOrder) {
    const auto& table = translations::table();
    // The later table[0] and codes[i] are only valid with exactly five tables, so a wrong count
    // ends the test.
    ASSERT_EQ(table.size(), 5u);
    const char* codes[] = {"pl", "en", "de", "es", "cn"};
    std::vector<std::string> polish_keys;
    for (const auto& [key, text] : table[0].texts)
        if (key != "Incorrect_login_details") polish_keys.push_back(key);
    EXPECT_EQ(table[0].texts.size(), 79u);
    EXPECT_EQ(polish_keys.size(), 78u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].code, codes[i]);
        if (i == 0) continue;
        std::vector<std::string> keys;
        for (const auto& [key, text] : table[i].texts) {
            keys.push_back(key);
            EXPECT_FALSE(text.empty()) << table[i].code << " " << key;
        }
        // Comparing vectors checks the order as well as the set of keys.
        EXPECT_EQ(keys, polish_keys) << table[i].code;
    }
    EXPECT_EQ(polish_keys.front(), "top_message");
    EXPECT_EQ(polish_keys.back(), "passwordq");
}

TEST(Translations, LookupFollowsTheCurrentLanguage) {
    struct Case {
        std::optional<std::string> language;
        std::string key;
        std::string text;
        std::optional<std::string> language_after;
    };
    // An unset or empty language becomes "en" and is stored. Unknown codes such as "fr" or "EN"
    // stay as they are and return the key, as does a missing key.
    const Case cases[] = {
        {"de", "Error", "Fehler", "de"},
        {"cn", "Error", "错误", "cn"},
        {std::nullopt, "Error", "Error", "en"},
        {"", "Error", "Error", "en"},
        {"fr", "Fill_all", "Fill_all", "fr"},
        {"EN", "Fill_all", "Fill_all", "EN"},
        {"pl", "Incorrect_login_details", "Nieprawidłowe dane logowania", "pl"},
        {"en", "Incorrect_login_details", "Incorrect_login_details", "en"},
        {"es", "File_to_encrypt", "File_to_encrypt", "es"},
        {"en", "error", "error", "en"},
        {"en", "", "", "en"},
        {"pl", "Restart_app", "Uruchom ponownie aplikację.", "pl"},
        {"es", "Nothing_to_save", "¡No hay nada que salvar", "es"},
        {"cn", "pass1", "密码 1：", "cn"},
        {"en", "Sub_info", "Attention! Use the [Process] button only\n when pasting text to be decrypted", "en"},
    };
    for (const Case& c : cases) {
        lang = c.language;
        EXPECT_EQ(tr(c.key), c.text) << c.key;
        EXPECT_EQ(lang, c.language_after) << c.key;
    }
    lang = "en";
    std::string steps = tr("Encyrpt_steps");
    auto newline = steps.find('\n');
    // Without a newline, npos + 1 would wrap to 0 and the next check would read the start of the
    // text.
    ASSERT_NE(newline, std::string::npos);
    // The arrow takes three bytes in UTF-8, hence 16 + 3.
    EXPECT_EQ(steps.substr(newline + 1, 16 + 3), std::string(16, ' ') + "→");
}
