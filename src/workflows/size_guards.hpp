#pragma once
// Inputs too large for the program, or for the memory left: refused with an error box
// before any work where the size is known, caught and boxed where it is not.
#include <functional>
#include <string>

namespace workflows {

// The error boxes: a file too large to encrypt, an encrypted file too large to open, a text
// too large to encrypt at the current level, and memory running out.
void file_too_large_box();
void package_too_large_box();
void text_too_large_box(std::size_t question_block, bool sealed);
void out_of_memory_box();

// True when the package of a text of `n` bytes would not fit the output box.
bool text_too_large(std::size_t n, std::size_t question_block, bool sealed);
// The longest text whose package still fits.
std::size_t largest_text(std::size_t question_block, bool sealed);

// `action` with memory running out and any input too large ending in a box: a huge input
// never ends an action silently.
std::function<void()> guarded(void (*action)());

}  // namespace workflows
