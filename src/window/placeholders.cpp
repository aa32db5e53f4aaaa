// Question placeholders: a field holding a default question or the prompt empties
// itself on focus; a field left empty shows the prompt. A question that Process wrote is
// the package's own and is never taken for a placeholder while the field still holds it.
#include "settings/config.hpp"
#include "window/velqorin.hpp"

namespace window {

namespace {

// True while `entry` still holds the question Process wrote into it; once it holds
// anything else, it is an ordinary field again.
bool holds_processed_question(const std::string& entry) {
    for (int n = 1; n <= 6; ++n) {
        if (entry != ask_input(n)) continue;
        std::optional<std::string>& written = state.processed_ask[n - 1];
        if (written && entry_get(entry) != *written) written.reset();
        return written.has_value();
    }
    return false;
}

}  // namespace

void remove_text(const std::string& entry) {
    if (holds_processed_question(entry)) return;
    bool placeholder = entry_get(entry) == config::tr("Enter_text");
    for (int n = 0; n < 6 && !placeholder; ++n) placeholder = entry_get(entry) == state.default_ask[n];
    if (placeholder) tk::call({entry, "delete", 0, "end"});
}

void restore_text(const std::string& entry) {
    holds_processed_question(entry);  // a changed field is let go
    if (entry_get(entry).empty()) tk::call({entry, "insert", 0, config::tr("Enter_text")});
}

}  // namespace window
