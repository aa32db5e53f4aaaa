/*
 * Folds a file's extension into the name of its encrypted copy and recovers it on decryption.
 * Encrypting joins stem and extension with an underscore; decrypting splits there again and hands
 * the extension on to choose the save dialog's file type.
 */
#include "workflows/names.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "common/paths.hpp"

namespace workflows {

std::string encrypted_file_name(std::string_view base) {
    auto [stem, ext] = common::split_extension(base);
    // The empty case is tested first because substr(1) on an empty string throws.
    return "encrypted_" + stem + "_" + (ext.empty() ? "" : ext.substr(1)) + ".vqx";
}

DecryptedName decrypted_file_name(std::string_view base) {
    std::string stem = common::split_extension(base).stem;
    constexpr std::string_view prefix = "encrypted_";
    if (stem.compare(0, prefix.size(), prefix) == 0) stem.erase(0, prefix.size());
    // The last underscore counts, so earlier ones stay in the name: my_notes_txt gives
    // my_notes.txt.
    auto underscore = stem.rfind('_');
    if (underscore == std::string::npos) return {stem, ""};
    std::string ext = stem.substr(underscore + 1);
    stem.erase(underscore);
    return {ext.empty() ? stem : stem + "." + ext, ext};
}

FileType decrypted_file_type(const std::string& stored_extension) {
    if (stored_extension.empty()) return {"All files", "*"};
    return {upper_case(stored_extension) + " files", "*" + stored_extension};
}

std::string upper_case(const std::string& utf8) {
    // The root locale: no Turkish dotted I or other language's rule depends on the machine.
    std::string out;
    icu::UnicodeString::fromUTF8(utf8).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace workflows
