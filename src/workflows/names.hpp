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

// The save dialog's one file type for a decrypted file: "<EXT> files" with the pattern
// "*<ext>", or "All files" / "*" when the name stores no extension. Fixed in every language.
struct FileType {
    std::string label, pattern;
};
FileType decrypted_file_type(const std::string& stored_extension);

// Upper case by the full Unicode case map, the same on every machine: ß → SS, ǰ → J̌.
std::string upper_case(const std::string& utf8);

}  // namespace workflows
