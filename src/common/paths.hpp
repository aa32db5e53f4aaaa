#pragma once
// Base names and extensions of the paths the file dialogs return.
#include <string>
#include <string_view>

namespace common {

// The part of a path after its last slash or backslash (and after a drive prefix).
std::string base_name(std::string_view path);

struct StemAndExtension {
    std::string stem, ext;
};
// Splits a base name at its last dot, when something other than dots stands before
// that dot: "archive.tar.gz" → "archive.tar" and ".gz"; ".profile" has no extension.
StemAndExtension split_extension(std::string_view base);

// The extension of the path's base name, dot included, or empty.
std::string extension(std::string_view path);

}  // namespace common
