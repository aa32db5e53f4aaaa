#include "workflows/names.hpp"

#include "common/paths.hpp"

namespace workflows {

std::string encrypted_file_name(std::string_view base) {
    auto [stem, ext] = common::split_extension(base);
    return "encrypted_" + stem + "_" + (ext.empty() ? "" : ext.substr(1)) + ".vqx";
}

DecryptedName decrypted_file_name(std::string_view base) {
    std::string stem = common::split_extension(base).stem;
    constexpr std::string_view prefix = "encrypted_";
    if (stem.compare(0, prefix.size(), prefix) == 0) stem.erase(0, prefix.size());
    auto underscore = stem.rfind('_');
    if (underscore == std::string::npos) return {stem, ""};
    std::string ext = stem.substr(underscore + 1);
    stem.erase(underscore);
    return {ext.empty() ? stem : stem + "." + ext, ext};
}

}  // namespace workflows
