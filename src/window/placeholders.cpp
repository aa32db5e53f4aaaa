// Question placeholders: a field holding a default question or the prompt empties
// itself on focus; a field left empty shows the prompt.
#include "settings/config.hpp"
#include "window/velqorin.hpp"

namespace window {

void remove_text(const std::string& entry) {
    bool placeholder = entry_get(entry) == config::tr("Enter_text");
    for (int n = 0; n < 6 && !placeholder; ++n) placeholder = entry_get(entry) == state.default_ask[n];
    if (placeholder) tk::call({entry, "delete", 0, "end"});
}

void restore_text(const std::string& entry) {
    if (entry_get(entry).empty()) tk::call({entry, "insert", 0, config::tr("Enter_text")});
}

}  // namespace window
