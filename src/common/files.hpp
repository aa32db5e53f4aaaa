#pragma once
// Whole-file reading and writing.
#include <initializer_list>
#include <string>
#include <string_view>

namespace common {

// The whole content of a regular file (or anything readable), as bytes. Throws FileError.
std::string read_file(const std::string& path);

// Throws FileError unless `path` opens for reading as a file.
void check_readable(const std::string& path);

// Replaces the content of `path` with `data` so that a failed write never leaves the
// earlier file empty or cut short: the data goes to a temporary file in the same folder
// (unnamed where the file system allows, else private until complete), which is fsynced
// and then renamed over the target; the folder is fsynced after. A symbolic link is
// followed (the link stays, its file is replaced); an existing file keeps its permission
// bits; an existing target that is not a regular file (a device, a pipe) is written
// directly. As with a plain open for writing, a target the user may not write is refused,
// and one the user may write in a folder that takes no new file is written in place.
// Throws FileError.
void write_file_replacing(const std::string& path, std::string_view data);
// The same for data given in pieces, written one after the other.
void write_file_replacing(const std::string& path, std::initializer_list<std::string_view> pieces);

}  // namespace common
