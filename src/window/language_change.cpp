// The language change from the top bar: five flags; a flag rewrites config.ini for the
// next start and ends the program.
#include "settings/cconfig.hpp"
#include "settings/config.hpp"
#include "window/velqorin.hpp"

namespace window {

void settings_click() {
    load_flag_buttons();
    for (int i = 0; i < 5; ++i)
        tk::call({"grid", state.flag_button[i], "-row", 0, "-column", 9 + i, "-padx", 1, "-pady", 0});
}

void load_flag_buttons() {
    for (int i = 0; i < 5; ++i) {
        const char* code = kFlags[i].code;
        // Earlier buttons under these names stay where they are; the new ones cover them.
        std::string button = new_name(kFrameTop + ".flag_button_" + code);
        tk::call({"button", button, "-image", std::string("img_") + code + "_tk", "-command",
                  tk::list({"change_language", code}), "-cursor", "hand2"});
        state.flag_button[i] = button;
    }
}

void change_language(const std::string& lg) {
    cconfig::cchange_language(lg);
    tk::show_info(config::tr("Lang_changed"), config::tr("Restart_app"));
    state.quit = true;  // the program ends with status 0; nothing else runs
}

}  // namespace window
