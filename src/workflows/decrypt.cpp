// The Decrypt action: the body in the input box opened under the questions and answers,
// into the output box or into a file.
#include <memory>

#include "common/files.hpp"
#include "common/paths.hpp"
#include "common/utf8.hpp"
#include "engine/functions.hpp"
#include "settings/config.hpp"
#include "window/velqorin.hpp"
#include "workflows/fields.hpp"
#include "workflows/names.hpp"
#include "workflows/size_guards.hpp"
#include "workflows/workflows.hpp"

namespace workflows {

using window::state;

namespace {

void fill_all_box() {
    tk::show_error(config::tr("Error"), config::tr("Fill_all"));
}

}  // namespace

void decrypt_button_click() {
    // Only the fields the level uses are read: at Standard rows 4 to 6 never matter and
    // pairs 4 to 6 stay empty; answers 4 to 6 are read once the questions have passed.
    const int asked = state.show_all_questions ? 6 : 3;
    FieldText q_fields[6], a_fields[6];
    for (int n = 0; n < asked; ++n) q_fields[n] = FieldText(window::ask_input(n + 1));
    for (int n = 0; n < 3; ++n) a_fields[n] = FieldText(window::password_entry(n + 1));
    for (int n = 0; n < asked; ++n)
        if (q_fields[n].empty()) return fill_all_box();
    if (state.show_all_questions)
        for (int n = 3; n < 6; ++n) a_fields[n] = FieldText(window::password_entry(n + 1));
    std::unique_ptr<tk::Result> body_text;  // the box's content, read without a copy
    std::string_view body;
    try {
        body_text =
            std::make_unique<tk::Result>(std::initializer_list<tk::Word>{state.text_entry, "get", "1.0", "end-1c"});
        body = body_text->view();
    } catch (const common::Utf8Error& e) {
        tk::show_error(config::tr("Error"), e.what());
        return;
    }
    // A body pasted straight into the input box, with no Process, is held to what a
    // pasted package may be: its text goes into the output box as Encrypt's package would.
    if (!state.is_file_mode && pasted_too_large(body.size())) return pasted_too_large_box();
    if (a_fields[0].empty() || a_fields[1].empty() || a_fields[2].empty() || body.empty()) return fill_all_box();

    try {
        // A used field with no UTF-8 form ends the action here, with its box.
        std::string q[6], a[6];
        for (int n = 0; n < 6; ++n) q[n] = q_fields[n].utf8(), a[n] = a_fields[n].utf8();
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
        // The name and type come from the file the body was read from, not from a file
        // chosen after it that did not replace the body.
        if (!state.processed_file) throw common::FileError("No file has been chosen.");
        common::check_readable(*state.processed_file);
        DecryptedName name = decrypted_file_name(common::base_name(*state.processed_file));
        FileType type = decrypted_file_type(name.stored_extension);
        // The dialog reads a file type's patterns as a list: a one-item list keeps an
        // extension with blanks or braces in it one pattern.
        std::string path =
            tk::call({"tk_getSaveFile", "-filetypes", tk::list({tk::list({type.label, tk::list({type.pattern})})}),
                      "-initialfile", name.name});
        if (!path.empty()) common::write_file_replacing(path, *plaintext);
    } catch (const std::bad_alloc&) {
        out_of_memory_box();
    } catch (const std::exception& e) {
        tk::show_error(config::tr("Error"), e.what());
    }
}

}  // namespace workflows
