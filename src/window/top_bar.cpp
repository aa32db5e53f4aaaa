// The top bar: language label, the flag in use, the Change button and the spacers;
// the five flag images; then the option database that gives later widgets their look.
#include "settings/config.hpp"
#include "toolkit/photo.hpp"
#include "window/velqorin.hpp"

namespace window {

// Needs state.lang set, and comes before the other builders: the options added at its end reach
// only widgets created later, so the bar's own widgets do not get them.
void build_top_bar() {
    const std::string top = kFrameTop;
    tk::call({"frame", top, "-width", 1040, "-height", 20});
    grid(top, {"-row", 0, "-column", 0, "-columnspan", 16, "-sticky", "ew"});
    for (const Flag& flag : kFlags) tk::photo_from_file(std::string("img_") + flag.code + "_tk", flag.file, 20, 15);
    // With lang "pl" this is img_pl_tk, made by the loop above; a code missing from kFlags would
    // have no image from that loop.
    std::string current_flag = "img_" + state.lang + "_tk";

    // A path such as .frame_top.label_lang makes the widget a child of the frame, so the columns
    // below are the frame's own, not the question grid's.
    auto in_top = [&](const std::string& name) { return top + "." + name; };
    tk::call({"label", in_top("label_lang"), "-text", config::tr("Lang") + ": "});
    grid(in_top("label_lang"), {"-row", 0, "-column", 6, "-padx", 0, "-pady", 0});
    tk::call({"button", in_top("flag_button_current"), "-image", current_flag});
    grid(in_top("flag_button_current"), {"-row", 0, "-column", 7, "-padx", 1, "-pady", 0});
    tk::call({"button", in_top("settings_button"), "-text", " " + config::tr("Change") + " ", "-command",
              "settings_click", "-cursor", "hand2", "-relief", "flat", "-borderwidth", 0, "-font", "Arial 10"});
    grid(in_top("settings_button"), {"-row", 0, "-column", 8, "-padx", 0, "-pady", 0});
    // Blanks per spacer, one entry for each pass of the loop: label_1 gets 10 in column 9, label_5
    // gets 9 in column 13.
    const int spacer_blanks[] = {10, 9, 8, 9, 9};
    for (int i = 0; i < 5; ++i) {
        std::string label = in_top("label_" + std::to_string(i + 1));
        tk::call({"label", label, "-text", std::string(static_cast<std::size_t>(spacer_blanks[i]), ' ')});
        grid(label, {"-row", 0, "-column", 9 + i, "-padx", 0, "-pady", 0});
    }
    tk::call({"label", in_top("label_6"), "-text", std::string(90, ' '), "-font", "Arial 10"});
    grid(in_top("label_6"), {"-row", 0, "-column", 16, "-columnspan", 5, "-padx", 0, "-pady", 0});
    state.txt_opis = config::tr("top_message");

    const std::pair<const char*, const char*> options[] = {
        {"*Font", "Arial 11"},         {"*Label.Foreground", "#339999"}, {"*Label.Background", "#222"},
        {"*Text.Foreground", "#fff"},  {"*Text.Background", "#333"},     {"*Entry.Foreground", "#fff"},
        {"*Entry.Background", "#333"}, {"*Button.Foreground", "#fff"},   {"*Button.Background", "#333"},
    };
    // These are defaults: an option given when a widget is created wins, so the Encrypt button
    // keeps its #339999 background instead of #333.
    for (const auto& [pattern, value] : options) tk::call({"option", "add", pattern, value});
}

}  // namespace window
