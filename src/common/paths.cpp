/*
 * Reduces a path to its base name, then cuts that at its last dot; extension chains the two steps,
 * so a dot in a folder name never counts.
 */
#include "common/paths.hpp"

namespace common {

std::string base_name(std::string_view path) {
    // With the prefix gone, "C:a.txt" yields "a.txt" although it holds no separator.
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        path.remove_prefix(2);
    auto sep = path.find_last_of("/\\");
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

StemAndExtension split_extension(std::string_view base) {
    auto dot = base.rfind('.');
    if (dot == std::string_view::npos || base.substr(0, dot).find_first_not_of('.') == std::string_view::npos)
        return {std::string(base), ""};
    return {std::string(base.substr(0, dot)), std::string(base.substr(dot))};
}

std::string extension(std::string_view path) {
    return split_extension(base_name(path)).ext;
}

}  // namespace common
