#pragma once
// The language change from the main window: rewrites config.ini for the next start.
#include <string>

namespace cconfig {

// Reads and checks config.ini whole, then writes it anew holding `language` alone.
// Every failure passes to the caller with the file left as it was.
void cchange_language(const std::string& language);

}  // namespace cconfig
