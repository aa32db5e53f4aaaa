#include "workflows/size_guards.hpp"

#include <new>

#include "common/errors.hpp"
#include "engine/limits.hpp"
#include "settings/config.hpp"
#include "toolkit/tk.hpp"

namespace workflows {

namespace {

// Rounds down, so the size shown is at most the real limit: 2,621,440 bytes, which is 2.5 MiB,
// reads "2 MiB".
std::string mib(std::size_t bytes) {
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

// Whole MiB as such, else whole KiB (rounded down, as the limit is "larger than"), else bytes.
std::string size_text(std::size_t bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return mib(bytes);
    if (bytes >= 1024) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

void file_too_large_box() {
    tk::show_error(config::tr("Error"), "The file is larger than " + mib(functions::max_plaintext_size()) +
                                            ", the largest this program can encrypt.");
}

void package_too_large_box() {
    tk::show_error(config::tr("Error"), "This encrypted file holds more than " + mib(functions::max_plaintext_size()) +
                                            ", the largest this program can decrypt.");
}

bool text_too_large(std::size_t n, std::size_t question_block, bool sealed) {
    return functions::package_size(n, question_block, sealed) > kMaxTextModePackage;
}

std::size_t largest_text(std::size_t question_block, bool sealed) {
    std::size_t low = 0, high = kMaxTextModePackage;  // a package is never shorter than its text
    while (low < high) {
        std::size_t mid = low + (high - low + 1) / 2;
        if (text_too_large(mid, question_block, sealed))
            high = mid - 1;
        else
            low = mid;
    }
    return low;
}

void text_too_large_box(std::size_t question_block, bool sealed) {
    tk::show_error(config::tr("Error"), "The text is larger than " + size_text(largest_text(question_block, sealed)) +
                                            ", the largest this program can encrypt at this level in text mode. "
                                            "File mode encrypts any file of up to " +
                                            mib(functions::max_plaintext_size()) + ".");
}

bool pasted_too_large(std::size_t n) {
    return n > kMaxTextModePackage;
}

void pasted_too_large_box() {
    tk::show_error(config::tr("Error"), "The encrypted text is larger than " + size_text(kMaxTextModePackage) +
                                            ", the largest this program can decrypt in text mode. File mode "
                                            "decrypts any encrypted file that holds up to " +
                                            mib(functions::max_plaintext_size()) + ".");
}

bool paste_refused(std::size_t n) {
    if (!pasted_too_large(n)) return false;
    pasted_too_large_box();
    return true;
}

void out_of_memory_box() {
    tk::show_error(config::tr("Error"), "Not enough memory to finish this action.");
}

// Exceptions of other types still pass through to the caller.
std::function<void()> guarded(void (*action)()) {
    return [action] {
        try {
            action();
        } catch (const std::bad_alloc&) {
            out_of_memory_box();
        } catch (const common::TooLargeError& e) {
            tk::show_error(config::tr("Error"), e.what());
        }
    };
}

}  // namespace workflows
