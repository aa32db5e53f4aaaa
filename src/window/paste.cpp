// Paste into the text boxes. The toolkit's own bindings put the clipboard in as one plain
// stretch and leave the layout of a long line to idle passes that grow slower for minutes
// (a package of 1 MiB left the window seconds late for as long as it stayed): these do
// what they do, with the text going in through text_insert_at instead, and the selection
// read whole from any program (tk::read_selection).
#include <optional>

#include "settings/config.hpp"
#include "toolkit/selection.hpp"
#include "window/velqorin.hpp"

namespace window {

namespace {

// The class bindings that paste, as the toolkit makes them, each calling one of ours.
const char* kBindings = R"(
bind Text <<Paste>> {paste_clipboard %W}
bind Text <<PasteSelection>> {
    if {$tk_strictMotif || ![info exists tk::Priv(mouseMoved)] || !$tk::Priv(mouseMoved)} {
        paste_selection %W %x %y
    }
}
bind Text <Insert> {insert_selection %W}
)";

// The selection's text (tk::read_selection). None when no program holds it, and when it
// could not be had: the user has then been told why (too large, or unreadable). None as
// well when the window was closed while the other program answered.
std::optional<std::string> selection_text(const std::string& box, const char* selection) {
    tk::SelectionText got = tk::read_selection(box, selection, actions.paste_refused);
    if (tk::call({"winfo", "exists", box}) != "1") return std::nullopt;
    if (got.outcome == tk::SelectionText::Outcome::text) return std::move(got.text);
    if (got.outcome == tk::SelectionText::Outcome::unreadable)
        tk::show_error(config::tr("Error"), std::string(selection == std::string_view("CLIPBOARD")
                                                            ? "The clipboard could not be read: "
                                                            : "The selected text could not be read: ") +
                                                got.why + ".");
    return std::nullopt;
}

std::size_t bytes(const std::string& box, const char* from, const char* to) {
    return tk::Result({box, "get", from, to}).view().size();
}

bool selection_covers_insert(const std::string& box) {
    return tk::call({"::tk::TextCursorInSelection", box}) == "1";
}

// `text` in at the insert mark of `box`, after the selection is deleted when `replace`, as
// one step of undo when `own_step`. Nothing changes when the box would then hold more than
// text mode takes: the user is told instead.
void put(const std::string& box, std::string_view text, bool replace, bool own_step) {
    std::size_t removed = replace ? bytes(box, "sel.first", "sel.last") : 0;
    if (actions.paste_refused(bytes(box, "1.0", "end-1c") - removed + text.size())) return;
    const bool separators = own_step && tk::call({box, "cget", "-autoseparators"}) == "1";
    if (separators) {
        tk::call({box, "configure", "-autoseparators", 0});
        tk::call({box, "edit", "separator"});
    }
    if (replace) tk::call({box, "delete", "sel.first", "sel.last"});
    text_insert_at(box, "insert", {text});
    if (separators) {
        tk::call({box, "edit", "separator"});
        tk::call({box, "configure", "-autoseparators", 1});
    }
}

bool disabled(const std::string& box) {
    return tk::call({box, "cget", "-state"}) == "disabled";
}

// Ctrl+V and the other keys of <<Paste>>: the clipboard at the insert mark. Only off X11
// does it replace the selection.
void paste_clipboard(const std::string& box) {
    auto text = selection_text(box, "CLIPBOARD");
    if (!text || disabled(box)) return;
    bool replace = tk::call({"tk", "windowingsystem"}) != "x11" && !tk::call({box, "tag", "ranges", "sel"}).empty();
    put(box, *text, replace, true);
}

// The middle click: the primary selection where the mouse is, and the keyboard focus.
void paste_selection(const std::string& box, const std::string& x, const std::string& y) {
    tk::call({box, "mark", "set", "insert", tk::call({"::tk::TextClosestGap", box, x, y})});
    if (disabled(box)) return;
    if (auto text = selection_text(box, "PRIMARY")) put(box, *text, false, true);
    if (tk::call({"winfo", "exists", box}) == "1") tk::call({"focus", box});
}

// The Insert key: the primary selection typed in, over the selection when the insert
// mark is in it.
void insert_selection(const std::string& box) {
    auto text = selection_text(box, "PRIMARY");
    if (!text || text->empty() || disabled(box)) return;
    bool replace = selection_covers_insert(box);
    put(box, *text, replace, replace);
    tk::call({box, "see", "insert"});
}

}  // namespace

void bind_paste() {
    tk::create_command("paste_clipboard", [](const std::vector<std::string>& args) {
        paste_clipboard(args.at(0));
        return std::string();
    });
    tk::create_command("paste_selection", [](const std::vector<std::string>& args) {
        paste_selection(args.at(0), args.at(1), args.at(2));
        return std::string();
    });
    tk::create_command("insert_selection", [](const std::vector<std::string>& args) {
        insert_selection(args.at(0));
        return std::string();
    });
    tk::call({"eval", kBindings});
}

}  // namespace window
