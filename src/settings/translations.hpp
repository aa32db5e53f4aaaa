#pragma once
// The constant translation table: every text the interface shows, in five languages.
#include <string>
#include <utility>
#include <vector>

namespace translations {

struct LanguageTexts {
    std::string code;                                        // "pl", "en", "de", "es", "cn"
    std::vector<std::pair<std::string, std::string>> texts;  // key → text, in table order
};

// The languages in the order pl, en, de, es, cn. Built once, never changed.
const std::vector<LanguageTexts>& table();

}  // namespace translations
