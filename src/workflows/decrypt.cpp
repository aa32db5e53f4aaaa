// The Decrypt action: the body in the input box opened under the questions and answers,
// into the output box or into a file.
#include <memory>

#include "common/files.hpp"
#include "common/paths.hpp"
#include "common/utf8.hpp"
#include "engine/functions.hpp"
#include "settings/config.hpp"
#include "window/velqorin.hpp"
#include "workflows/names.hpp"
#include "workflows/size_guards.hpp"
#include "workflows/workflows.hpp"

namespace workflows {

using window::state;

namespace {

void fill_all_box() {
    tk::show_error(config::tr("Error"), config::tr("Fill_all"));
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

void decrypt_button_click() {
    std::string q[6], a[6];
    std::unique_ptr<tk::Result> body_text;  // the box's content, read without a copy
    std::string_view body;
    try {
        for (int n = 0; n < 6; ++n) q[n] = window::entry_get(window::ask_input(n + 1));
        for (int n = 0; n < 3; ++n) a[n] = window::entry_get(window::password_entry(n + 1));
        int asked = state.show_all_questions ? 6 : 3;
        for (int n = 0; n < asked; ++n)
            if (q[n].empty()) return fill_all_box();
        if (state.show_all_questions) {
            for (int n = 3; n < 6; ++n) a[n] = window::entry_get(window::password_entry(n + 1));
        } else {
            for (int n = 3; n < 6; ++n) q[n].clear();
        }
        body_text =
            std::make_unique<tk::Result>(std::initializer_list<tk::Word>{state.text_entry, "get", "1.0", "end-1c"});
        body = body_text->view();
    } catch (const common::Utf8Error& e) {
        tk::show_error(config::tr("Error"), e.what());
        return;
    }
    if (a[0].empty() || a[1].empty() || a[2].empty() || body.empty()) return fill_all_box();

    try {
        if (!state.is_file_mode) {
            std::string plaintext =
                functions::decrypt_text(body, q[0], q[1], q[2], q[3], q[4], q[5], a[0], a[1], a[2], a[3], a[4], a[5]);
            body_text.reset();
            window::text_set(window::kTextOutput, plaintext);
            return;
        }
        std::optional<std::string> plaintext = functions::decrypt_filebin_checked(
            body, q[0], q[1], q[2], q[3], q[4], q[5], a[0], a[1], a[2], a[3], a[4], a[5]);
        body_text.reset();
        tk::call({window::kTextOutput, "delete", "1.0", "end"});
        // After the engine's failure box there is nothing to write: an empty file would
        // replace whatever the user picked.
        if (!plaintext) return;
        if (!state.file_path) throw common::FileError("No file has been chosen.");
        common::check_readable(*state.file_path);
        DecryptedName name = decrypted_file_name(common::base_name(*state.file_path));
        // The dialog reads a file type's patterns as a list: a one-item list keeps an
        // extension with blanks or braces in it one pattern.
        std::string path = tk::call(
            {"tk_getSaveFile", "-filetypes",
             tk::list({tk::list({upper(name.stored_extension) + " files", tk::list({"*" + name.stored_extension})})}),
             "-initialfile", name.name});
        if (!path.empty()) common::write_file_replacing(path, *plaintext);
    } catch (const std::bad_alloc&) {
        out_of_memory_box();
    } catch (const std::exception& e) {
        tk::show_error(config::tr("Error"), e.what());
    }
}

}  // namespace workflows
