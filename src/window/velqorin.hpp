#pragma once
// The main window's unit: its widget names, its window-wide state and its handlers.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/tk.hpp"

namespace window {

// Widgets made once, by their Tk path names.
inline const std::string kTextOutput = ".text_output";
inline const std::string kPasswordqEntry = ".passwordq_entry";
inline const std::string kPasswordqLabel = ".passwordq_label";
inline const std::string kFrameTop = ".frame_top";
struct Flag {
    const char* code;
    const char* file;
};
inline constexpr Flag kFlags[] = {
    {"en", "img/gb.png"}, {"pl", "img/pl.png"}, {"de", "img/de.png"}, {"es", "img/es.png"}, {"cn", "img/cn.png"},
};
std::string ask_label(int n);       // row label of question n (1 to 6)
std::string ask_input(int n);       // question field n
std::string password_entry(int n);  // answer field n

struct Velqorin {
    // Levels: pairs 4 to 6 in use, the blocking password in use.
    bool show_all_questions = true;
    bool zelmoq_mode = false;
    // Modes and the chosen file.
    bool is_file_mode = false;
    bool file_selected = false;
    std::optional<std::string> file_path;  // unset until the open dialog is first used
    // In file mode, the encrypted file whose body the input box holds: set by a Process
    // that fills the box, unset whenever the box is emptied or refilled otherwise.
    std::optional<std::string> processed_file;
    // The language read from config.ini at start and the default questions in it.
    std::string lang;
    std::string default_ask[6];
    // The questions Process wrote into the fields, while each field still holds its own:
    // a user's question, kept when the field gets the focus even if it reads like a
    // placeholder.
    std::optional<std::string> processed_ask[6];
    std::string txt_opis;
    // Widgets that handlers make anew: the names every later read goes to.
    std::string text_entry = ".text_entry";
    std::string process_button = ".process_button";
    std::string file_button = ".file_button";
    std::string flag_button[5];  // en, pl, de, es, cn; empty until the Change button
    int serial = 0;              // numbers the widgets made anew
    bool quit = false;           // the event loop returns when set
};

extern Velqorin state;

// The cipher actions the buttons run; the workflows install them.
struct Actions {
    std::function<void()> encrypt_button_click = [] {};
    std::function<void()> decrypt_button_click = [] {};
    std::function<void()> questions_button_click = [] {};
    // True, once the user has been told, when a paste would leave a text box holding `n`
    // bytes, more than text mode takes.
    std::function<bool(std::size_t n)> paste_refused = [](std::size_t) { return false; };
};
extern Actions actions;

// Start-up: brings up the settings, checks config.ini again, builds the window and runs
// its event loop. Returns the exit status; an error nobody catches passes out of it.
int run();

// config.ini read once more: no value when it does not exist; throws on any fault.
std::optional<std::map<std::string, std::string>> load_settings();

// Sets `state.lang` and the six default questions (in the current language).
void set_defaults(const std::string& lang);

std::string main_window_geometry(int screen_width, int screen_height);
// Makes the root window's content in the current interpreter.
void build_main_window();
void build_top_bar();
void build_main_area();
void build_question_grid();
void bind_paste();  // the text boxes' paste bindings, through text_insert_at

void toggle_questions();
void switch_mode();
void open_file_dialog();
void remove_text(const std::string& entry);
void restore_text(const std::string& entry);
void save_to_file();
void settings_click();
void load_flag_buttons();
void change_language(const std::string& lg);

// Small helpers over the toolkit.
void grid(const std::string& widget, std::initializer_list<tk::Word> options);
// Takes the widgets out of the grid ("remove" or "forget"); the focus leaves them.
void ungrid(const char* how, std::initializer_list<std::string> widgets);
std::string entry_get(const std::string& entry);
void entry_set(const std::string& entry, const std::string& text);
std::string text_get(const std::string& text);  // "1.0" to "end-1c"
void text_set(const std::string& text, std::string_view content);
// Inserts the pieces, one after the other, at the start of a text box.
void text_insert(const std::string& text, std::initializer_list<std::string_view> pieces);
// The same at `index`, the new text with the tags the characters on both sides share.
void text_insert_at(const std::string& text, const std::string& index, std::initializer_list<std::string_view> pieces);
// The input box's new content; in file mode, where the box is hidden, without layout work.
void input_set(std::string_view content);
std::string new_name(const std::string& base);  // a fresh path name for a widget made anew

}  // namespace window
