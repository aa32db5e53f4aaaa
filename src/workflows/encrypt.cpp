// The Encrypt action: the fields checked, the input encrypted, the package shown or
// written as an encrypted file.
#include "common/base64.hpp"
#include "common/files.hpp"
#include "common/paths.hpp"
#include "common/utf8.hpp"
#include "engine/functions.hpp"
#include "engine/limits.hpp"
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

void encrypt_button_click() {
    // Only the fields the level uses are read: what hidden rows 4 to 6, or a hidden
    // blocking-password field, hold never matters. At Standard pairs 4 to 6 stay empty.
    const int pairs = state.show_all_questions ? 6 : 3;
    FieldText answer_fields[6], question_fields[6], passwordq_field;
    for (int n = 0; n < pairs; ++n) answer_fields[n] = FieldText(window::password_entry(n + 1));
    if (state.zelmoq_mode) passwordq_field = FieldText(window::kPasswordqEntry);
    for (int n = 0; n < pairs; ++n) question_fields[n] = FieldText(window::ask_input(n + 1));
    std::string input;
    common::Placed file;  // in file mode, read straight into the room the engine works in
    try {
        if (!state.is_file_mode) input = window::text_get(state.text_entry);
    } catch (const common::Utf8Error& e) {
        // A text with no UTF-8 form cannot be encrypted: say so.
        tk::show_error(config::tr("Error"), e.what());
        return;
    }
    if (state.is_file_mode) {
        // No file chosen, or one that cannot be read: the action ends here, with no box.
        if (!state.file_path || state.file_path->empty()) throw common::FileError("No file has been chosen.");
        // A file over the limit (or an endless pipe) is refused before it is read whole.
        try {
            file = common::read_file(*state.file_path, functions::max_plaintext_size(), functions::plaintext_layout);
        } catch (const common::TooLargeError&) {
            return file_too_large_box();
        }
    }

    if (state.zelmoq_mode && passwordq_field.empty()) return fill_all_box();
    for (int n = 0; n < pairs; ++n)
        if (question_fields[n].empty() || answer_fields[n].empty()) return fill_all_box();

    try {
        // A used field with no UTF-8 form ends the action here, with its box.
        std::string answers[6], questions[6];
        for (int n = 0; n < 6; ++n) answers[n] = answer_fields[n].utf8(), questions[n] = question_fields[n].utf8();
        std::string passwordq = passwordq_field.utf8();
        std::string joined = join_questions(questions);
        bool blank = state.is_file_mode ? common::strip_ascii_bytes(file.view()).empty() : common::strip(input).empty();
        if (blank) return fill_all_box();
        std::size_t question_block_size = common::base64_encoded_size(joined.size());
        if (!state.is_file_mode && text_too_large(input.size(), question_block_size, state.zelmoq_mode))
            return text_too_large_box(question_block_size, state.zelmoq_mode);
        std::string body = state.is_file_mode
                               ? functions::encrypt_filebin(std::move(file), questions[0], questions[1], questions[2],
                                                            questions[3], questions[4], questions[5], answers[0],
                                                            answers[1], answers[2], answers[3], answers[4], answers[5])
                               : functions::encrypt_text(input, questions[0], questions[1], questions[2], questions[3],
                                                         questions[4], questions[5], answers[0], answers[1], answers[2],
                                                         answers[3], answers[4], answers[5]);
        input = std::string();  // the plaintext is not needed any more
        std::string question_block = common::base64_encode(joined);
        // The package is kept as its two parts: a large body is never copied to join them.
        std::string head, tail;
        if (state.zelmoq_mode) {
            head = functions::encryptq(question_block, passwordq) + ":";
            tail = functions::encryptq(body, passwordq);
        } else {
            head = question_block + ":";
            tail = std::move(body);
        }
        body = std::string();
        tk::call({window::kTextOutput, "delete", "1.0", "end"});
        if (!state.is_file_mode) {
            window::text_insert(window::kTextOutput, {head, tail});
            return;
        }
        std::string path = tk::call({"tk_getSaveFile", "-defaultextension", ".vqx", "-filetypes",
                                     tk::list({tk::list({"Encrypted files", "*.vqx"})}), "-initialfile",
                                     encrypted_file_name(common::base_name(*state.file_path))});
        if (!path.empty()) common::write_file_replacing(path, {head, tail});
    } catch (const std::bad_alloc&) {
        out_of_memory_box();
    } catch (const std::exception& e) {
        tk::show_error(config::tr("Error"), e.what());
    }
}

void install() {
    window::actions.encrypt_button_click = guarded(encrypt_button_click);
    window::actions.questions_button_click = guarded(questions_button_click);
    window::actions.decrypt_button_click = guarded(decrypt_button_click);
    window::actions.paste_refused = paste_refused;
}

}  // namespace workflows
