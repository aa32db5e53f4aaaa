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

}  // namespace

std::string read_file(const std::string& path) {
    int fd = open_without_waiting(path, O_RDONLY);
    if (fd < 0) fail("Cannot open", path, errno);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail("Cannot read", path, EISDIR);
    }
    // Room for the cipher's IVs and padding, so that the engine can work in this buffer.
    std::size_t expected = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    std::string out;
    out.reserve(expected + 64);
    std::size_t used = 0;
    resize_for_overwrite(out, expected);
    for (;;) {
        char probe[4096];
        // Once the expected size is in, a small read tells the end from a file that grew.
        bool full = used == out.size();
        ssize_t n = full ? ::read(fd, probe, sizeof probe) : ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            fail("Cannot read", path, err);
        }
        if (n == 0) break;
        if (full) {
            out.resize(used);
            out.append(probe, static_cast<std::size_t>(n));
            resize_for_overwrite(out, out.size() + 65536);
        }
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(used);
    return out;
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
