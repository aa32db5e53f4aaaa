#pragma once
// The names offered for encrypted and decrypted files.
#include <string>
#include <string_view>

namespace workflows {

// "encrypted_" + stem + "_" + extension without its dot + ".vqx".
std::string encrypted_file_name(std::string_view base);

struct DecryptedName {
    std::string name;
    std::string stored_extension;
};
// The exact inverse of encrypted_file_name: report_pdf → report.pdf, README_ → README.
DecryptedName decrypted_file_name(std::string_view base);

}  // namespace workflows
