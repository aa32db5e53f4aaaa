// The settings window: the language choice shown when start-up finds no usable language.
#include <cmath>
#include <map>

#include "settings/config.hpp"
#include "toolkit/photo.hpp"
#include "toolkit/tk.hpp"

namespace config {

namespace {

// Ties a language code to its picture. The code also forms the image and button names and is what
// a click passes on, so it must be one that is_language accepts.
struct Flag {
    const char* code;
    const char* file;
};
constexpr Flag kFlags[] = {
    {"en", "img/gb.png"}, {"pl", "img/pl.png"}, {"de", "img/de.png"}, {"es", "img/es.png"}, {"cn", "img/cn.png"},
};

// No value until the first click; from then on an entry for each flag, true for the chosen one.
std::optional<std::map<std::string, bool>> button_states;

// "pl" gives ".flag_frame.flag_button_pl", a child of .flag_frame, so the frame must be created
// before the buttons.
std::string flag_button(const std::string& code) {
    return ".flag_frame.flag_button_" + code;
}

}  // namespace

std::string settings_window_geometry(int screen_width, int screen_height) {
    // 230 and 65 are half of the 460x130 window, which centres it: a 1920x1080 screen gives
    // "460x130+730+475". A screen narrower than the window gives a negative offset, such as "+-30"
    // for a width of 400.
    double x = screen_width / 2.0 - 230.0;
    double y = screen_height / 2.0 - 65.0;
    return "460x130+" + std::to_string(static_cast<long>(std::trunc(x))) + "+" +
           std::to_string(static_cast<long>(std::trunc(y)));
}

void build_settings_window() {
    tk::call({"wm", "title", ".", "Ustawienia Velqorin"});
    tk::call({"wm", "geometry", ".", "460x130"});
    // Equal smallest and largest sizes keep the window from being resized.
    tk::call({"wm", "minsize", ".", 460, 130});
    tk::call({"wm", "maxsize", ".", 460, 130});
    int screen_width = std::stoi(tk::call({"winfo", "screenwidth", "."}));
    int screen_height = std::stoi(tk::call({"winfo", "screenheight", "."}));
    tk::call({"wm", "geometry", ".", settings_window_geometry(screen_width, screen_height)});
    tk::call({".", "configure", "-background", "#222"});
    const char* font = "Arial 10";
    const std::pair<const char*, const char*> options[] = {
        {"*Font", "Arial 12"},         {"*Label.Foreground", "#339999"}, {"*Label.Background", "#222"},
        {"*Text.Foreground", "#fff"},  {"*Text.Background", "#333"},     {"*Entry.Foreground", "#fff"},
        {"*Entry.Background", "#333"}, {"*Button.Foreground", "#fff"},   {"*Button.Background", "#333"},
    };
    // Tk consults these defaults when a widget is created, so they must be added before the
    // widgets below. Options given on a widget itself win over them.
    for (const auto& [pattern, value] : options) tk::call({"option", "add", pattern, value});

    // The images must exist under these names before the buttons refer to them.
    for (const Flag& flag : kFlags) tk::photo_from_file(std::string("img_") + flag.code + "_tk", flag.file, 40, 30);

    // Makes the C++ function callable from the buttons' Tcl commands; args holds what follows the
    // command name, here the language code.
    tk::create_command("select_language", [](const std::vector<std::string>& args) {
        select_language(args.at(0));
        return std::string();
    });
    tk::create_command("save_data", [](const std::vector<std::string>&) {
        save_data();
        return std::string();
    });

    tk::call({"frame", ".flag_frame", "-background", "#222"});
    tk::call({"label", ".flag_frame.text1_label", "-text", "Wybierz język aplikacji:", "-font", font, "-foreground",
              "#fff", "-background", "#222"});
    tk::call({"pack", ".flag_frame.text1_label", "-side", "left"});
    for (const Flag& flag : kFlags)
        tk::call({"button", flag_button(flag.code), "-image", std::string("img_") + flag.code + "_tk", "-command",
                  tk::list({"select_language", flag.code}), "-background", "#222"});
    // Packing to the left in table order, after the label, puts the flags in the order of kFlags.
    for (const Flag& flag : kFlags) tk::call({"pack", flag_button(flag.code), "-side", "left", "-padx", 5, "-pady", 5});
    tk::call({"pack", ".flag_frame", "-side", "top"});
    tk::call({"button", ".save_button", "-text", "Zapisz", "-font", "Arial 12", "-foreground", "#fff", "-background",
              "#339999", "-command", "save_data"});
    tk::call({"pack", ".save_button", "-side", "bottom", "-padx", 5, "-pady", 5});
}

void run_settings_window() {
    // tk::call takes no interpreter argument, so this one must exist before the window is built.
    tk::Interp interp;
    // Forgets the marks of an earlier run, since the new buttons start with none chosen.
    button_states.reset();
    build_settings_window();
    tk::run_event_loop(nullptr);
}

void select_language(const std::string& language) {
    // The choice holds for the running program at once, but reaches the file only through
    // save_data.
    lang = language;
    std::map<std::string, bool> states;
    // Clearing all flags before setting one keeps the choice single: "pl" followed by "de" leaves
    // only "de" true.
    for (const Flag& flag : kFlags) states[flag.code] = false;
    states[language] = true;
    button_states = states;
    update_button_state();
}

void update_button_state() {
    for (const Flag& flag : kFlags) {
        // The order matters: the optional must hold a map, and the map the code, before at() may
        // be called, as it throws on an absent key.
        bool chosen = button_states && button_states->count(flag.code) && button_states->at(flag.code);
        tk::call({flag_button(flag.code), "configure", "-bg", chosen ? "white" : "#222"});
    }
}

void save_data() {
    // is_language is false for an unset `lang`, so past this check *lang has a value. Otherwise
    // the window stays open for a choice.
    if (!is_language(lang)) {
        tk::show_error("Błąd", "Wybierz język aplikacji, aby zapisać ustawienia.");
        return;
    }
    // Written before the window is destroyed, so a SettingsWriteError leaves this function with
    // the window still there.
    write_settings_file(encode_config(build_config(*lang), settings_passphrase()));
    tk::call({"destroy", "."});
}

}  // namespace config
