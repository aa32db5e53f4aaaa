// The question grid, the action buttons and the output box.
#include "settings/config.hpp"
#include "window/velqorin.hpp"

namespace window {

// Puts six question rows in columns 0 to 3 and the output box beside them in column 4. At start-up
// it runs after set_defaults has filled state.default_ask and after build_top_bar has filled the
// option database, which colours the labels here.
void build_question_grid() {
    using config::tr;
    const char* font = "Arial 10";
    for (int n = 1; n <= 6; ++n) {
        // Question 1 lands on row 8 and question 6 on row 13, the same six rows the output box
        // spans.
        int row = 7 + n;
        tk::call({"label", ask_label(n), "-text", tr("pass" + std::to_string(n))});
        grid(ask_label(n), {"-row", row, "-column", 0, "-padx", 5});
        tk::call({"entry", ask_input(n), "-font", font, "-width", 33});
        grid(ask_input(n), {"-row", row, "-column", 1, "-columnspan", 2});
        // The mask changes only what is displayed: the entry's get still returns the characters
        // typed.
        tk::call({"entry", password_entry(n), "-show", "*", "-font", font, "-width", 20});
        grid(password_entry(n), {"-row", row, "-column", 3});
    }
    // default_ask counts from 0 while the widget names count from 1, hence n - 1.
    for (int n = 1; n <= 6; ++n) tk::call({ask_input(n), "insert", 0, state.default_ask[n - 1]});
    for (int n = 1; n <= 6; ++n) {
        // Built as a Tcl list, the script stays one command with the path as its single argument,
        // which the handler reads as args.at(0).
        tk::call({"bind", ask_input(n), "<FocusIn>", tk::list({"remove_text", ask_input(n)})});
        tk::call({"bind", ask_input(n), "<FocusOut>", tk::list({"restore_text", ask_input(n)})});
    }
    const char* big = "Arial 12";
    tk::call({"button", ".encrypt_button", "-text", tr("Encrypt"), "-font", big, "-foreground", "#fff", "-background",
              "#339999", "-command", "encrypt_button_click"});
    grid(".encrypt_button", {"-row", 15, "-column", 1, "-columnspan", 2, "-padx", 10, "-pady", 10});
    tk::call({"button", ".decrypt_button", "-text", tr("Decrypt"), "-font", big, "-foreground", "#fff", "-background",
              "#339999", "-command", "decrypt_button_click"});
    grid(".decrypt_button", {"-row", 15, "-column", 3, "-padx", 10, "-pady", 10});
    tk::call({"button", ".save_button", "-text", "↓ " + tr("Download_file") + " ↓", "-font", big, "-foreground", "#fff",
              "-background", "#339999", "-command", "save_to_file"});
    grid(".save_button", {"-row", 14, "-column", 4, "-padx", 10, "-pady", 10});
    tk::call({"label", ".text_label", "-text", tr("Encrypted_text") + "/" + tr("Decrypted") + ":"});
    grid(".text_label", {"-row", 7, "-column", 4});
    tk::call({"text", kTextOutput, "-height", 10, "-width", 68, "-font", "Arial 9"});
    grid(kTextOutput, {"-column", 4, "-row", 8, "-rowspan", 6});
    tk::call({"button", ".quit_button", "-text", tr("Close_app"), "-background", "#800000", "-command", "quit"});
    grid(".quit_button", {"-row", 15, "-column", 4, "-padx", 20, "-pady", 2, "-sticky", "e"});
}

}  // namespace window
