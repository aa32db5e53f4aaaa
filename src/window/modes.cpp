// Text and file modes, and the choice of a file.
#include <vector>

#include "common/paths.hpp"
#include "settings/config.hpp"
#include "window/velqorin.hpp"

namespace window {

namespace {

const std::string kFileInfoLabel = ".file_info_label";
// The label's lines wrap within the columns left of the output box: they are at least
// 480 px wide in every language, padding included.
constexpr int kFileInfoWrap = 460;
// Two lines fit beside the description in every language without making a row taller,
// so nothing else in the window moves.
constexpr int kFileInfoLines = 2;

int label_height(const std::string& text) {
    tk::call({kFileInfoLabel, "configure", "-text", text});
    return std::stoi(tk::call({"winfo", "reqheight", kFileInfoLabel}));
}

// `name` with its middle elided: its first `head` and last `tail` characters around "…".
std::string elided(const std::string& name, const std::vector<std::size_t>& starts, std::size_t head,
                   std::size_t tail) {
    auto at = [&](std::size_t i) { return i < starts.size() ? starts[i] : name.size(); };
    return name.substr(0, at(head)) + "\u2026" + name.substr(at(starts.size() - tail));
}

void show_file_info(const std::string& name) {
    const std::string prefix = "Selected file: ";
    tk::call({kFileInfoLabel, "configure", "-wraplength", kFileInfoWrap, "-justify", "left"});
    const int room = label_height(std::string(kFileInfoLines - 1, '\n'));
    if (label_height(prefix + name) > room) {
        // A name too long for its lines keeps its start and its end, where the file's own
        // name and extension are, and loses its middle: the most characters that fit.
        std::vector<std::size_t> starts;
        for (std::size_t i = 0; i < name.size(); ++i)
            if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
        auto text_of = [&](std::size_t kept) { return prefix + elided(name, starts, kept / 3, kept - kept / 3); };
        std::size_t fits = 0, too_many = starts.size();
        while (too_many - fits > 1) {
            std::size_t kept = fits + (too_many - fits) / 2;
            (label_height(text_of(kept)) <= room ? fits : too_many) = kept;
        }
        label_height(text_of(fits));
    }
    grid(kFileInfoLabel, {"-row", 5, "-column", 0, "-columnspan", 4, "-padx", 10, "-pady", 10, "-sticky", "w"});
}

}  // namespace

void switch_mode() {
    // File mode's box is dropped on the way out; on the way in it holds text mode's text.
    state.processed_file.reset();
    state.is_file_mode = !state.is_file_mode;
    if (state.is_file_mode) {
        std::string old_button = state.file_button;
        state.file_button = new_name(".file_button");
        tk::call({"destroy", old_button});  // replaced widgets are never shown again
        tk::call({"button", state.file_button, "-text", config::tr("Choose_file"), "-command", "open_file_dialog"});
        grid(state.file_button,
             {"-row", 3, "-rowspan", 2, "-column", 0, "-columnspan", 4, "-padx", 4, "-pady", 5, "-sticky", "w"});
        if (state.file_selected) show_file_info(state.file_path.value_or(""));
        ungrid("remove", {state.text_entry, state.process_button});
        tk::call({".mode_button", "configure", "-text", config::tr("Switch_mode")});
    } else {
        ungrid("remove", {state.file_button, ".file_info_label"});
        // The hidden box of file mode (and the body in it) is dropped with the old names.
        tk::call({"destroy", state.text_entry, state.process_button});
        state.text_entry = new_name(".text_entry");
        tk::call({"text", state.text_entry, "-height", 10, "-width", 65, "-font", "Arial 10"});
        grid(state.text_entry, {"-row", 3, "-rowspan", 3, "-column", 0, "-columnspan", 4, "-padx", 10, "-pady", 10});
        state.process_button = new_name(".process_button");
        tk::call({"ttk::button", state.process_button, "-text", config::tr("Process_ciphertext"), "-style",
                  "Submit.TButton", "-command", "questions_button_click"});
        grid(state.process_button,
             {"-row", 5, "-column", 1, "-columnspan", 3, "-padx", 10, "-pady", 10, "-sticky", "se"});
        tk::call({".mode_button", "configure", "-text", config::tr("Switch_mode")});
    }
}

void input_set(std::string_view content) {
    if (!state.is_file_mode) return text_set(state.text_entry, content);
    // A text box that has once been shown goes on laying out its lines in idle time after
    // it is hidden: seconds of a stopped window for a large body. Elided text is not laid
    // out, and "get" still reads it.
    tk::call({state.text_entry, "tag", "configure", "hidden", "-elide", 1});
    tk::call({state.text_entry, "delete", "1.0", "end"});
    tk::call({state.text_entry, "insert", "1.0", content, "hidden"});
}

void open_file_dialog() {
    state.file_path = tk::call({"tk_getOpenFile"});
    if (!state.file_path->empty()) {
        state.file_selected = true;
        show_file_info(common::base_name(*state.file_path));
        if (common::extension(*state.file_path) == ".vqx") actions.questions_button_click();
    } else {
        state.file_selected = false;
    }
}

}  // namespace window
