// Start-up, the main loop and the helpers every part of the window uses.
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "common/utf8.hpp"
#include "settings/config.hpp"
#include "settings/translations.hpp"
#include "toolkit/selection.hpp"
#include "window/velqorin.hpp"

namespace window {

Velqorin state;
Actions actions;

std::string ask_label(int n) {
    return ".ask" + std::to_string(n) + "_label";
}
std::string ask_input(int n) {
    return ".ask" + std::to_string(n) + "_input";
}
std::string password_entry(int n) {
    return ".password" + std::to_string(n) + "_entry";
}

void grid(const std::string& widget, std::initializer_list<tk::Word> options) {
    std::vector<tk::Word> words{"grid", widget};
    words.insert(words.end(), options.begin(), options.end());
    tk::call(words);
}

void ungrid(const char* how, std::initializer_list<std::string> widgets) {
    // Keys go to the focus whether or not its widget is shown: a hidden box or field would
    // take what the user types next. The window itself takes the focus instead.
    const std::string focus = tk::call({"focus", "-lastfor", "."});
    std::vector<tk::Word> words{"grid", how};
    words.insert(words.end(), widgets.begin(), widgets.end());
    tk::call(words);
    if (std::find(widgets.begin(), widgets.end(), focus) != widgets.end()) tk::call({"focus", "."});
}

std::string entry_get(const std::string& entry) {
    return tk::call({entry, "get"});
}

void entry_set(const std::string& entry, const std::string& text) {
    tk::call({entry, "delete", 0, "end"});
    tk::call({entry, "insert", 0, text});
}

std::string text_get(const std::string& text) {
    return tk::call({text, "get", "1.0", "end-1c"});
}

namespace {

// Longer than the 50 display lines the toolkit lays out in one idle pass in these boxes.
// `before` and `after` are the lengths of the line the pieces go into, on either side.
bool has_long_line(std::initializer_list<std::string_view> pieces, std::size_t before = 0, std::size_t after = 0) {
    constexpr std::size_t kLong = 2048;
    std::size_t run = before;  // a line may go on from one piece into the next
    for (std::string_view piece : pieces) {
        for (std::size_t nl = piece.find('\n'); nl != std::string_view::npos; nl = piece.find('\n')) {
            if (run + nl > kLong) return true;
            run = 0;
            piece.remove_prefix(nl + 1);
        }
        run += piece.size();
        if (run > kLong) return true;
    }
    return run + after > kLong;
}

// The tags the characters on both sides of `index` share: the toolkit's own insertion
// gives them to the new text (text pasted inside the selection is selected).
std::vector<std::string> shared_tags(const std::string& text, const std::string& index) {
    std::vector<std::string> shared;
    if (tk::call({text, "compare", index, "==", "1.0"}) == "1") return shared;
    Tcl_Obj* before = tk::call_obj({text, "tag", "names", index + " -1c"});
    Tcl_Obj* after = tk::call_obj({text, "tag", "names", index});
    int n_before = 0, n_after = 0;
    Tcl_Obj **tags_before = nullptr, **tags_after = nullptr;
    if (Tcl_ListObjGetElements(nullptr, before, &n_before, &tags_before) == TCL_OK &&
        Tcl_ListObjGetElements(nullptr, after, &n_after, &tags_after) == TCL_OK)
        for (int i = 0; i < n_before; ++i) {
            std::string tag = tk::from_tcl(tags_before[i]);
            if (tag == "stretch_a" || tag == "stretch_b") continue;
            for (int j = 0; j < n_after; ++j)
                if (tk::from_tcl(tags_after[j]) == tag) shared.push_back(tag);
        }
    Tcl_DecrRefCount(before);
    Tcl_DecrRefCount(after);
    return shared;
}

}  // namespace

void text_insert(const std::string& text, std::initializer_list<std::string_view> pieces) {
    text_insert_at(text, "1.0", pieces);
}

void text_insert_at(const std::string& text, const std::string& index, std::initializer_list<std::string_view> pieces) {
    // The toolkit lays out each display line of a long line at a cost that grows with the
    // stretch of plain text it lies in: a package of 100 KB on one line kept the window busy
    // for seconds. Short stretches, every other one under a tag without options, keep the
    // line and its text as they are; each stretch costs the insert a little, so a very long
    // text takes longer ones.
    tk::check_length(pieces);  // the box holds no more than one Tcl string
    std::size_t total = 0;
    for (std::string_view piece : pieces) total += piece.size();
    const std::size_t stretch = std::max<std::size_t>(4096, total / 1024);
    if (total == 0) return;
    const std::vector<std::string> shared = shared_tags(text, index);
    auto tags = [&](const char* stretch_tag) -> tk::Word {
        if (shared.empty()) return stretch_tag;
        Tcl_Obj* list = tk::list({stretch_tag});
        for (const std::string& tag : shared) Tcl_ListObjAppendElement(nullptr, list, tk::to_tcl(tag));
        return list;
    };
    std::vector<tk::Word> words{text, "insert", index};
    std::size_t n = 0;
    for (std::string_view piece : pieces) {
        while (!piece.empty()) {
            std::size_t cut = std::min(piece.size(), stretch);
            while (cut < piece.size() && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80) ++cut;
            words.emplace_back(piece.substr(0, cut));
            words.push_back(tags(n++ % 2 == 0 ? "stretch_a" : "stretch_b"));
            piece.remove_prefix(cut);
        }
    }
    auto line_length = [&](const std::string& from, const std::string& to) -> std::size_t {
        return std::stoul(tk::call({text, "count", "-chars", from, to}));
    };
    // The pieces alone, or with the rest of the line they go into.
    const bool long_line = has_long_line(pieces) || has_long_line(pieces, line_length(index + " linestart", index),
                                                                  line_length(index, index + " lineend"));
    tk::call(words);
    // Left to idle work, the height of a line that wraps into thousands of display lines is
    // found 50 display lines at a time, each time laying the line out again from its start:
    // passes that grow to most of a second, for minutes. Found at once, it is one pass. A
    // box that is not shown does no such work.
    if (long_line && tk::call({"winfo", "ismapped", text}) == "1") tk::call({text, "sync"});
}

void text_set(const std::string& text, std::string_view content) {
    tk::call({text, "delete", "1.0", "end"});
    text_insert(text, {content});
}

std::string new_name(const std::string& base) {
    return base + "_" + std::to_string(++state.serial);
}

std::optional<std::map<std::string, std::string>> load_settings() {
    if (!config::settings_file_exists()) return std::nullopt;
    std::string bytes = config::decode_config(config::read_settings_file(), config::settings_passphrase());
    common::require_utf8(bytes);
    return config::parse_config(bytes);
}

void set_defaults(const std::string& lang) {
    state.lang = lang;
    for (int n = 0; n < 6; ++n) state.default_ask[n] = config::tr("ask" + std::to_string(n + 1));
}

int run() {
    translations::table();
    config::start_settings();
    state.show_all_questions = true;
    state.zelmoq_mode = false;
    auto settings = load_settings();
    if (!settings) return 0;
    auto entry = settings->find("lang");
    if (entry == settings->end()) throw config::MissingLangError();
    if (!config::is_language(entry->second)) return 0;
    set_defaults(entry->second);
    // Never torn down: once the loop ends, all the program keeps (config.ini) is written,
    // and the window with its text boxes, a body of a gigabyte perhaps, goes with the
    // process instead of being freed piece by piece while the user waits.
    static tk::Interp* interp = new tk::Interp;
    (void)interp;
    build_main_window();
    tk::run_event_loop(&state.quit);
    return 0;
}

std::string main_window_geometry(int screen_width, int screen_height) {
    auto floor_half = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    int x = floor_half(screen_width) - 1040 / 2;
    int y = floor_half(screen_height) - 650 / 2;
    return "1040x650+" + std::to_string(x) + "+" + std::to_string(y);
}

void build_main_window() {
    auto command = [](const char* name, std::function<void()> f) {
        tk::create_command(name, [f](const std::vector<std::string>&) {
            f();
            return std::string();
        });
    };
    // The handlers exist before the widgets that are bound to them.
    command("encrypt_button_click", [] { actions.encrypt_button_click(); });
    command("decrypt_button_click", [] { actions.decrypt_button_click(); });
    command("questions_button_click", [] { actions.questions_button_click(); });
    command("save_to_file", save_to_file);
    command("settings_click", settings_click);
    command("switch_mode", switch_mode);
    command("open_file_dialog", open_file_dialog);
    command("toggle_questions", toggle_questions);
    command("quit", [] { state.quit = true; });
    tk::create_command("change_language", [](const std::vector<std::string>& args) {
        change_language(args.at(0));
        return std::string();
    });
    tk::create_command("remove_text", [](const std::vector<std::string>& args) {
        remove_text(args.at(0));
        return std::string();
    });
    tk::create_command("restore_text", [](const std::vector<std::string>& args) {
        restore_text(args.at(0));
        return std::string();
    });

    tk::call({"wm", "title", ".", "Velqorin - " + config::tr("H1_text")});
    int screen_width = std::stoi(tk::call({"winfo", "screenwidth", "."}));
    int screen_height = std::stoi(tk::call({"winfo", "screenheight", "."}));
    tk::call({"wm", "geometry", ".", main_window_geometry(screen_width, screen_height)});
    tk::call({"wm", "resizable", ".", 0, 0});
    tk::call({".", "configure", "-background", "#222"});
    build_top_bar();
    build_main_area();
    build_question_grid();
    bind_paste();
    // Copied text leaves as UTF-8, characters beyond U+FFFF included.
    tk::offer_utf8_selections();
}

}  // namespace window
