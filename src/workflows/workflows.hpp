#pragma once
// The cipher actions behind the Encrypt, Process-the-ciphertext and Decrypt buttons.
#include <optional>
#include <string>

#include "workflows/package.hpp"

namespace workflows {

void encrypt_button_click();
void questions_button_click();
void decrypt_button_click();

// Hands the three actions to the main window's buttons.
void install();

// The blocking-password dialog: a small modal window over the main window. The typed
// text after OK or Return; no value after Cancel, Escape or the close box, and at once
// when another such dialog is still waiting.
std::optional<std::string> ask_blocking_password();

}  // namespace workflows
