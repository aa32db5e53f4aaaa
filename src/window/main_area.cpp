// The upper half below the top bar: the input column, the step texts and description,
// the level row, the blocking-password widgets (shown at the top level only) and the
// two headers of the question grid.
#include "settings/config.hpp"
#include "window/velqorin.hpp"

namespace window {

namespace {
// Creates the widgets of the upper half under fixed paths and lays them out in one grid: input,
// level and question headers in columns 0 to 3, step texts and description in column 4. Buttons
// reach the program through Tcl commands named in their options, and state keeps the paths of the
// widgets that switch_mode later replaces. state.txt_opis must be filled beforehand, since its
// text goes into a label here.
const char* kFont = "Arial 10";
const char* kFontOpis = "Arial 9";
// switch_mode rebuilds the text box with this padding and font written out, so a change here
// belongs there too.
constexpr int kPad = 10;
}  // namespace

void build_main_area() {
    using config::tr;
    tk::call({"label", ".text1_label", "-text",
              tr("Text_to_encrypt") + "/" + tr("Text_to_decrypt") + "/" + tr("File_to_encrypt") + ":"});
    grid(".text1_label", {"-row", 1, "-column", 0, "-columnspan", 4, "-padx", kPad, "-pady", kPad});
    tk::call({"label", ".text2_label", "-text", tr("Sub_info"), "-font", kFont, "-foreground", "#fff", "-background",
              "#222"});
    grid(".text2_label", {"-row", 2, "-column", 1, "-columnspan", 3, "-padx", 4, "-pady", 5});
    tk::call({"button", ".mode_button", "-text", tr("Switch_mode"), "-command", "switch_mode"});
    grid(".mode_button", {"-row", 2, "-column", 0, "-columnspan", 2, "-padx", 4, "-pady", 5, "-sticky", "w"});
    tk::call({"label", ".file_info_label", "-text", ""});
    tk::call({"button", ".file_button", "-text", tr("Choose_file"), "-command", "open_file_dialog"});
    state.file_button = ".file_button";
    state.is_file_mode = false;
    state.text_entry = ".text_entry";
    tk::call({"text", state.text_entry, "-height", 10, "-width", 65, "-font", kFont});
    grid(state.text_entry, {"-row", 3, "-rowspan", 3, "-column", 0, "-columnspan", 4, "-padx", kPad, "-pady", kPad});
    state.process_button = ".process_button";
    tk::call({"ttk::button", state.process_button, "-text", tr("Process_ciphertext"), "-style", "Submit.TButton",
              "-command", "questions_button_click"});
    grid(state.process_button, {"-row", 5, "-column", 1, "-columnspan", 3, "-padx", 10, "-pady", 10, "-sticky", "se"});
    state.file_selected = false;
    state.processed_file.reset();

    tk::call({"label", ".text5_label", "-text", tr("Encyrpt_hsteps") + ":"});
    grid(".text5_label", {"-row", 1, "-column", 4, "-padx", 4, "-pady", 4});
    tk::call({"label", ".text4_label", "-text", tr("Encyrpt_steps"), "-font", kFont, "-foreground", "#fff",
              "-background", "#222", "-width", 60, "-justify", "left"});
    grid(".text4_label", {"-row", 2, "-column", 4, "-padx", 4, "-pady", 4});
    tk::call({"label", ".text6_label", "-text", tr("Decyrpt_hsteps") + ":"});
    grid(".text6_label", {"-row", 3, "-column", 4, "-padx", 4, "-pady", 4});
    tk::call({"label", ".text7_label", "-text", tr("Decyrpt_steps"), "-font", kFont, "-foreground", "#fff",
              "-background", "#222", "-width", 60, "-justify", "left"});
    grid(".text7_label", {"-row", 4, "-column", 4, "-padx", 4, "-pady", 4});
    tk::call({"label", ".text3_label", "-text", state.txt_opis, "-font", kFontOpis, "-foreground", "#fff",
              "-background", "#222", "-width", 65, "-wraplength", 440, "-anchor", "w", "-justify", "left"});
    grid(".text3_label", {"-row", 5, "-rowspan", 2, "-column", 4, "-padx", 4, "-pady", 5});

    tk::call({"set", "level", "High"});
    tk::call({"label", ".level_label", "-text", "Poziom:"});
    grid(".level_label", {"-row", 6, "-column", 0});
    const char* levels[][2] = {
        {".level_standard_radio", "Standard"}, {".level_high_radio", "High"}, {".level_zelmoq_radio", "Zelmoq"}};
    for (int i = 0; i < 3; ++i) {
        tk::call({"radiobutton", levels[i][0], "-text", levels[i][1], "-variable", "level", "-value", levels[i][1],
                  "-command", "toggle_questions"});
        grid(levels[i][0], {"-row", 6, "-column", i + 1});
    }
    tk::call({"label", kPasswordqLabel, "-text", tr("passwordq") + ":"});
    tk::call({"entry", kPasswordqEntry, "-show", "*"});

    tk::call(
        {"label", ".question_header", "-text", tr("Th_quest"), "-wraplength", 240, "-font", kFontOpis, "-width", 38});
    grid(".question_header", {"-row", 7, "-column", 0, "-columnspan", 3});
    tk::call({"label", ".answer_header", "-text", tr("Th_pass"), "-wraplength", 100, "-font", kFontOpis, "-width", 20});
    grid(".answer_header", {"-row", 7, "-column", 3});
}

}  // namespace window
