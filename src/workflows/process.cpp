// Process the ciphertext: a package taken apart, its sealed parts opened, the questions
// and level set, and the cipher body left in the input box for Decrypt.
#include "common/files.hpp"
#include "common/utf8.hpp"
#include "engine/functions.hpp"
#include "engine/limits.hpp"
#include "window/velqorin.hpp"
#include "workflows/size_guards.hpp"
#include "workflows/workflows.hpp"

namespace workflows {

using window::state;

namespace {

void set_level(const char* level) {
    tk::call({"set", "level", level});
    window::toggle_questions();
}

}  // namespace

void questions_button_click() {
    std::string text;
    std::optional<std::string> source;  // the file the body comes from, in file mode
    if (state.is_file_mode) {
        if (!state.file_path || state.file_path->empty()) throw common::FileError("No file has been chosen.");
        source = *state.file_path;
        try {
            text = common::read_file(*source, functions::max_package_file_size());
        } catch (const common::TooLargeError&) {
            return package_too_large_box();
        }
    } else {
        text = window::text_get(state.text_entry);
        if (pasted_too_large(text.size())) return pasted_too_large_box();
    }

    // A file's UTF-8 check and the split go in one pass.
    PackageParts parts = state.is_file_mode ? split_package_file(text) : split_package(text);
    std::string part1(parts.question_part);
    // The body is taken where it lies in the text: a large body is neither copied nor moved.
    std::string_view part2 = parts.body_part;
    std::string opened_body;

    bool sealed = functions::begins_with_block_magic(part1);
    // The body goes into a text box, which holds one Tcl string at most.
    if (!sealed && part2.size() > functions::kMaxTclString) return package_too_large_box();
    std::string blocking_password;
    if (sealed) {
        std::optional<std::string> typed = ask_blocking_password();
        if (!typed) return;
        try {
            std::string opened_questions = functions::decryptq(part1, *typed);
            opened_body = functions::decryptq(part2, *typed);
            part2 = opened_body;
            part1 = std::move(opened_questions);
        } catch (const functions::SealedBlockError&) {
            tk::show_error("Error", "Wrong password!");
            return;
        }
        if (part2.size() > functions::kMaxTclString) return package_too_large_box();
        set_level("Zelmoq");
        blocking_password = *typed;
    }

    std::string questions[6];
    read_question_block(part1, questions);

    bool standard = questions[3].empty() && questions[4].empty() && questions[5].empty();
    set_level(standard ? "Standard" : sealed ? "Zelmoq" : "High");
    for (int n = 1; n <= 6; ++n) {
        tk::call({window::ask_input(n), "delete", 0, "end"});
        tk::call({window::password_entry(n), "delete", 0, "end"});
        tk::call({window::password_entry(n), "configure", "-background", "#339999"});
        tk::call({window::ask_input(n), "insert", 0, questions[n - 1]});
        state.processed_ask[n - 1] = questions[n - 1];
    }
    window::entry_set(window::kPasswordqEntry, blocking_password);
    // Until the new body is in, the box holds no file's body.
    state.processed_file.reset();
    window::input_set(part2);
    state.processed_file = std::move(source);
}

}  // namespace workflows
