#include "common/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/errors.hpp"
#include "common/memory.hpp"

namespace common {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
    throw FileError(what + " '" + path + "': " + std::strerror(err));
}

void write_all(int fd, std::string_view data, const std::string& path) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, std::min<std::size_t>(left, std::size_t{1} << 30));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write", path, errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// A pipe with nobody at its other end would keep the window waiting for ever: it opens
// at once instead (empty to read, an error to write), then reads and writes block as usual.
int open_without_waiting(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Follows symbolic links to the file they name, which need not exist yet.
std::string resolve_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) fail("Cannot read the link", path, errno);
        target.resize(static_cast<std::size_t>(n));
        if (!target.empty() && target[0] != '/') {
            auto slash = path.rfind('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = target;
    }
    fail("Cannot resolve", path, ELOOP);
}

[[noreturn]] void too_large(const std::string& path, std::size_t max) {
    throw TooLargeError("Cannot read '" + path + "': it is larger than " + std::to_string(max >> 20) +
                        " MiB, the most this program can take.");
}

}  // namespace

Placed read_file(const std::string& path, std::size_t max, const LayoutFor& layout) {
    int fd = open_without_waiting(path, O_RDONLY);
    if (fd < 0) fail("Cannot open", path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        fail("Cannot read", path, err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail("Cannot read", path, EISDIR);
    }
    std::size_t expected = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    if (expected > max) {
        ::close(fd);
        too_large(path, max);
    }
    Layout room = layout(expected);
    Placed out;
    out.offset = room.before;
    resize_for_overwrite(out.buffer, room.before + expected + room.after);
    // Reads go straight into the buffer up to `target`, the size expected. Then a small
    // read tells the end from a file that grew (or a pipe); when more comes, the buffer
    // grows and fills again, never taking more than one byte past `max`.
    std::size_t used = 0, target = expected;
    auto read_some = [&](char* into, std::size_t want) {
        for (;;) {
            ssize_t n = ::read(fd, into, want);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            fail("Cannot read", path, err);
        }
    };
    for (;;) {
        if (used < target) {
            std::size_t n = read_some(out.buffer.data() + out.offset + used, target - used);
            if (n == 0) break;
            used += n;
        } else {
            char probe[4096];
            std::size_t allowed = max - used;  // used <= max here
            std::size_t n = read_some(probe, allowed < sizeof probe ? allowed + 1 : sizeof probe);
            if (n == 0) break;
            if (out.buffer.size() < out.offset + used + n) {
                std::size_t grown = std::max(out.offset + used + n, out.buffer.size() * 2);
                if (allowed < grown - out.offset - used) grown = out.offset + used + allowed + 1;
                resize_for_overwrite(out.buffer, std::max(grown, out.offset + used + n));
            }
            std::memcpy(out.buffer.data() + out.offset + used, probe, n);
            used += n;
            target = out.buffer.size() - out.offset;
        }
        if (used > max) {
            ::close(fd);
            too_large(path, max);
        }
    }
    ::close(fd);
    out.size = used;
    Layout final_room = layout(used);
    if (final_room.before != out.offset) {
        // Fewer or more bytes than the file said: the room in front changes with the size.
        std::size_t total = final_room.before + used + final_room.after;
        if (total > out.buffer.size()) resize_for_overwrite(out.buffer, total);
        std::memmove(out.buffer.data() + final_room.before, out.buffer.data() + out.offset, used);
        out.offset = final_room.before;
    }
    out.buffer.resize(out.offset + used + final_room.after);
    return out;
}

std::string read_file(const std::string& path, std::size_t max) {
    Placed placed = read_file(path, max, [](std::size_t) { return Layout{}; });
    return std::move(placed.buffer);
}

void check_readable(const std::string& path) {
    int fd = open_without_waiting(path, O_RDONLY);
    if (fd < 0) fail("Cannot open", path, errno);
    struct stat st;
    bool dir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    if (dir) fail("Cannot open", path, EISDIR);
}

void write_file_replacing(const std::string& requested, std::initializer_list<std::string_view> pieces) {
    std::string path = resolve_links(requested);
    struct stat st;
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) fail("Cannot write", path, EISDIR);
        // A device or a pipe cannot be renamed over: write to it as it is.
        int fd = open_without_waiting(path, O_WRONLY | O_TRUNC);
        if (fd < 0) fail("Cannot open", path, errno);
        try {
            for (std::string_view data : pieces) write_all(fd, data, path);
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (::close(fd) != 0) fail("Cannot write", path, errno);
        return;
    }
    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + "." + base + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) fail("Cannot create a file in the folder of", path, errno);
    try {
        mode_t mode;
        if (exists) {
            mode = st.st_mode & 07777;
        } else {
            mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(fd, mode) != 0) fail("Cannot set the permissions of", temp, errno);
        for (std::string_view data : pieces) write_all(fd, data, path);
        if (::fsync(fd) != 0) fail("Cannot write", path, errno);
        int fd_copy = fd;
        fd = -1;
        if (::close(fd_copy) != 0) fail("Cannot write", path, errno);
        if (::rename(temp.c_str(), path.c_str()) != 0) fail("Cannot replace", path, errno);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
}

void write_file_replacing(const std::string& path, std::string_view data) {
    write_file_replacing(path, {data});
}

}  // namespace common
