// Security levels: the flags the actions read and the rows each level shows.
#include "window/velqorin.hpp"

namespace window {

void toggle_questions() {
    std::string level = tk::call({"set", "level"});
    state.show_all_questions = level == "High" || level == "Zelmoq";
    state.zelmoq_mode = level == "Zelmoq";
    for (int n = 4; n <= 6; ++n) {
        int row = 7 + n;
        if (state.show_all_questions) {
            grid(ask_label(n), {"-row", row, "-column", 0, "-padx", 5});
            grid(ask_input(n), {"-row", row, "-column", 1, "-columnspan", 2});
            grid(password_entry(n), {"-row", row, "-column", 3});
        } else {
            ungrid("forget", {ask_label(n), ask_input(n), password_entry(n)});
        }
    }
    if (state.zelmoq_mode) {
        grid(kPasswordqLabel, {"-row", 14, "-column", 0, "-columnspan", 2, "-padx", 5, "-sticky", "e"});
        grid(kPasswordqEntry, {"-row", 14, "-column", 2, "-columnspan", 2});
    } else {
        ungrid("forget", {kPasswordqLabel, kPasswordqEntry});
    }
}

}  // namespace window
