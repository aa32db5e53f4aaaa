#pragma once
// Whole-file reading and writing.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

namespace common {

// The whole content of a regular file (or anything readable), as bytes. Throws FileError,
// or TooLargeError as soon as more than `max` bytes have come (an endless pipe or
// /dev/zero is never read further than that).
std::string read_file(const std::string& path, std::size_t max = std::numeric_limits<std::size_t>::max());

// Room a reader leaves around the `size` bytes it reads: `before` in front, `after` behind.
struct Layout {
    std::size_t before = 0, after = 0;
};
using LayoutFor = std::function<Layout(std::size_t size)>;

// Bytes that sit inside a larger buffer: buffer[offset, offset + size).
struct Placed {
    std::string buffer;
    std::size_t offset = 0, size = 0;
    std::string_view view() const { return std::string_view(buffer).substr(offset, size); }
};

// As read_file, but straight into a buffer laid out by `layout` for the size read: the
// bytes at layout(size).before, the buffer layout(size).after bytes longer than them (its
// content there unspecified). The room is made from the size the file reports before it
// is read, and moved once when the bytes read turn out more or fewer.
Placed read_file(const std::string& path, std::size_t max, const LayoutFor& layout);

// Throws FileError unless `path` opens for reading as a file.
void check_readable(const std::string& path);

// Replaces the content of `path` with `data` so that a failed write never leaves the
// earlier file empty or cut short: the data goes to a temporary file in the same folder
// (unnamed where the file system allows, else private until complete), which is fsynced
// and then renamed over the target; the folder is fsynced after. A symbolic link is
// followed (the link stays, its file is replaced); an existing file keeps its permission
// bits; an existing target that is not a regular file (a device, a pipe) is written
// directly. As with a plain open for writing, a target the user may not write is refused,
// and one the user may write in a folder that takes no new file (or, being sticky, will
// not let it be renamed over) is written in place: its new size is reserved first, without
// changing its size, so that a full disk still leaves it whole. The one case that can leave
// the old file partly overwritten is a failure or a kill during such an in-place write, once
// it has begun overwriting; a failure then says so. Where nothing can be reserved (ext2,
// many NFS versions, FUSE) the write goes on without, and on a copy-on-write file system
// (btrfs, XFS with shared extents, ZFS) a reservation over existing data holds no room: on
// those, a full disk can still stop an in-place write partway. Throws FileError.
void write_file_replacing(const std::string& path, std::string_view data);
// The same for data given in pieces, written one after the other.
void write_file_replacing(const std::string& path, std::initializer_list<std::string_view> pieces);

}  // namespace common
