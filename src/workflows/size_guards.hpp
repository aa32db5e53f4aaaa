#pragma once
// Inputs too large for the program, or for the memory left: refused with an error box
// before any work where the size is known, caught and boxed where it is not.
#include <cstddef>
#include <functional>
#include <string>

namespace workflows {

// The longest package text mode takes: the package Encrypt shows, and what the user pastes
// into the input box for Process or for Decrypt. Each is one long line, and the toolkit
// lays one out in more than linear time, all of it inside the click (window::text_insert);
// the body Process shows and the text Decrypt shows are no longer. Measured with
// bench/window_path text limit (Release, a shared 15-core machine, each action 5 times):
// at 1 MiB no action held the loop over 0.5 s, and the costliest line of that length (a
// body of "@", the widest character, shown by Process) 1.0 s; a line of 1.33 MiB took up
// to 1.3 s, one of 2.67 MiB 5.3 s. Half the 2 s bound is left for slower machines.
inline constexpr std::size_t kMaxTextModePackage = std::size_t{1} << 20;

// The error boxes: a file too large to encrypt, an encrypted file too large to open, a text
// too large to encrypt at the current level, an encrypted text too large to process or
// decrypt in text mode, and memory running out.
void file_too_large_box();
void package_too_large_box();
void text_too_large_box(std::size_t question_block, bool sealed);
void pasted_too_large_box();
void out_of_memory_box();

// True when the package of a text of `n` bytes would be longer than text mode takes.
bool text_too_large(std::size_t n, std::size_t question_block, bool sealed);
// The longest text whose package text mode still takes.
std::size_t largest_text(std::size_t question_block, bool sealed);
// True when an encrypted text of `n` bytes in the input box is longer than text mode takes.
bool pasted_too_large(std::size_t n);
// A paste that would leave a text box holding `n` bytes: true, after the box Process gives,
// when that is longer than text mode takes.
bool paste_refused(std::size_t n);

// `action` with memory running out and any input too large ending in a box: a huge input
// never ends an action silently.
std::function<void()> guarded(void (*action)());

}  // namespace workflows
