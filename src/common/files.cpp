#include "common/files.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include "common/errors.hpp"
#include "common/files_internal.hpp"
#include "common/memory.hpp"

namespace common {

std::atomic<bool> files_internal::force_named_temporary{false};
void (*files_internal::while_naming)() = nullptr;
void (*files_internal::while_removing)() = nullptr;
int (*files_internal::fault)(const char*) = nullptr;

namespace {

int injected(const char* step) {
    return files_internal::fault ? files_internal::fault(step) : 0;
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
    throw FileError(what + " '" + path + "': " + std::strerror(err));
}

// An open descriptor, closed on every way out (running out of memory included) unless it
// was closed on purpose, where its close's error counts.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    // 0, or the error of the close.
    int close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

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
    Descriptor file(open_without_waiting(path, O_RDONLY));
    const int fd = file.get();
    if (fd < 0) fail("Cannot open", path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        fail("Cannot read", path, errno);
    }
    if (S_ISDIR(st.st_mode)) fail("Cannot read", path, EISDIR);
    std::size_t expected = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    if (expected > max) too_large(path, max);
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
            fail("Cannot read", path, errno);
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
        if (used > max) too_large(path, max);
    }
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

namespace {

// The disk's write-back of what has been written is started every so many bytes, so that
// the disk works while the rest is written and the fsync at the end has little left to do.
constexpr off_t kWriteBackStep = off_t{32} << 20;

// Writes pieces one after the other; for a regular file it starts the write-back of each
// step as soon as the step is written.
class Output {
public:
    Output(int fd, const std::string& path, bool regular, const char* step = "write")
        : fd_(fd), path_(path), regular_(regular), step_(step) {}

    off_t written() const { return written_; }

    void write(std::string_view data) {
        while (!data.empty()) {
            std::size_t most =
                regular_ ? static_cast<std::size_t>(kWriteBackStep - (written_ - started_)) : std::size_t{1} << 30;
            int err = injected(step_);
            ssize_t n = err ? (errno = err, -1) : ::write(fd_, data.data(), std::min(data.size(), most));
            if (n < 0) {
                if (errno == EINTR) continue;
                fail("Cannot write", path_, errno);
            }
            data.remove_prefix(static_cast<std::size_t>(n));
            written_ += n;
            if (regular_ && written_ - started_ >= kWriteBackStep) {
                // Only a start: whatever fails here, the fsync reports.
                ::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
                started_ = written_;
            }
        }
    }

private:
    int fd_;
    const std::string& path_;
    bool regular_;
    const char* step_;  // its name for the tests' faults
    off_t written_ = 0;
    off_t started_ = 0;
};

// Opens `path` as it is and writes into it: for devices and pipes, and for a file that may
// be written in a folder that may not (as a plain open for writing would). Such a file is
// not emptied first: its new size is reserved before any old byte is overwritten, so that
// a full disk, a quota or a size limit leaves it as it was. Only a failure after that can
// leave it partly overwritten, and then the error says so.
void write_directly(const std::string& path, std::initializer_list<std::string_view> pieces, bool regular) {
    Descriptor file(open_without_waiting(path, O_WRONLY));
    const int fd = file.get();
    if (fd < 0) fail("Cannot open", path, errno);
    Output out(fd, path, regular, "write in place");
    if (!regular) {
        for (std::string_view data : pieces) out.write(data);
        if (int err = file.close()) fail("Cannot write", path, err);
        return;
    }
    off_t size = 0;
    for (std::string_view data : pieces) size += static_cast<off_t>(data.size());
    // A reservation with the size kept is not held to the limit on a file's size (ext4), so
    // the limit is checked here, before the writes would stop at it halfway.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur)
        fail("Cannot write", path, EFBIG);
    // The size stays as it is until the writes move it, so that a kill before them leaves
    // the old file. Not posix_fallocate: where the file system cannot reserve, glibc reads
    // the file instead, which a write-only descriptor refuses.
    int reserved = 0;
    if (size > 0) {
        do reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0 ? 0 : errno;
        while (reserved == EINTR);
    }
    // Room reserved past the end is given back by a cut at the size the file has.
    auto give_back = [fd] {
        struct stat now;
        if (::fstat(fd, &now) == 0) {
            [[maybe_unused]] int ignored = ::ftruncate(fd, now.st_size);  // the content is the same either way
        }
    };
    // Where the file system cannot reserve room, the write goes on without.
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != ENOSYS && reserved != EINVAL) {
        give_back();
        fail("Cannot write", path, reserved);
    }
    bool cut = false;  // the file's end moved to the new size
    try {
        for (std::string_view data : pieces) out.write(data);
        cut = true;
        if (::ftruncate(fd, size) != 0 || ::fsync(fd) != 0) fail("Cannot write", path, errno);
        if (int err = file.close()) fail("Cannot write", path, err);
    } catch (const FileError& e) {
        if (!cut) give_back();
        if (!cut && out.written() == 0) throw;  // not one old byte touched
        throw FileError(std::string(e.what()) +
                        ". It was being written in place, so part of its earlier content is already overwritten.");
    }
}

// A short name, whatever the target's, so that a target name the file system takes is
// never made too long by it.
std::string temporary_name() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[8];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned long> counter{0};
        unsigned long seed = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                             (static_cast<unsigned long>(::getpid()) << 32) ^ counter++;
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(seed >>= 7);
    }
    std::string name = ".vq";
    for (unsigned char b : bytes) name += letters[b % (sizeof letters - 1)];
    return name;
}

std::string proc_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// While a temporary file has a name, SIGTERM, SIGHUP and SIGINT remove it before they take
// their earlier course (the image library's handler, which ends the program, or the
// default). The handler uses async-signal-safe calls only.
class RemovalOnSignal {
public:
    RemovalOnSignal() : lock_(mutex) {
        writer = ::pthread_self();
        writing.store(true);
        struct sigaction ours {};
        ours.sa_handler = handler;
        ours.sa_flags = SA_RESTART;
        // A second signal (a logout sends SIGHUP and SIGTERM) waits until the first has
        // removed the file, rather than ending the program halfway through.
        sigemptyset(&ours.sa_mask);
        for (int s : kSignals) sigaddset(&ours.sa_mask, s);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            installed[i] = false;
            if (::sigaction(kSignals[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN) continue;
            installed[i] = ::sigaction(kSignals[i], &ours, nullptr) == 0;
        }
    }
    ~RemovalOnSignal() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            if (installed[i]) ::sigaction(kSignals[i], &previous[i], nullptr);
        forget();
        writing.store(false);
    }
    RemovalOnSignal(const RemovalOnSignal&) = delete;
    RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;

    void remember(int folder_fd, const std::string& temp) {
        std::snprintf(name, sizeof name, "%s", temp.c_str());
        folder.store(folder_fd);
    }
    void forget() { folder.store(-1); }

private:
    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
    static inline std::mutex mutex;  // one write at a time has a name registered
    static inline struct sigaction previous[std::size(kSignals)];
    static inline bool installed[std::size(kSignals)];
    static inline std::atomic<int> folder{-1};
    static inline char name[32];
    static inline std::atomic<bool> writing{false};
    static inline pthread_t writer;

    static void handler(int signal) {
        int saved = errno;
        // The signal may reach another thread (the toolkit's) while the writer holds it off
        // to name its file: only the writer knows whether a name exists, so it takes the
        // signal once it may.
        if (writing.load() && !::pthread_equal(::pthread_self(), writer)) {
            ::pthread_kill(writer, signal);
            errno = saved;
            return;
        }
        int dir = folder.exchange(-1);
        if (dir >= 0 && files_internal::while_removing) files_internal::while_removing();
        if (dir >= 0) ::unlinkat(dir, name, 0);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            if (kSignals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
        // Blocked until this handler returns; then it goes where it would have gone.
        ::raise(signal);
        errno = saved;
    }

    std::lock_guard<std::mutex> lock_;
};

// Blocks the signals that RemovalOnSignal handles in this thread, while a name is made and
// registered.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&set, s);
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

struct Temporary {
    Descriptor fd;
    std::string name;  // empty while the file has none
    int error = 0;     // why there is no file
};

// An unnamed file in the folder where the file system has them, else a private named one.
Temporary create_temporary(int folder, RemovalOnSignal& removal) {
    Temporary temp;
    int unsupported = 0;
    if (!files_internal::force_named_temporary) {
        // The kernel gives it the mode a new file gets (umask, default ACL); nobody can
        // open it while it has no name.
        temp.fd = Descriptor(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (temp.fd.get() >= 0) {
            // Without /proc it could not be given a name at the end.
            if (::access(proc_path(temp.fd.get()).c_str(), F_OK) == 0) return temp;
            temp.fd = Descriptor();
        } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            unsupported = errno;
        } else {
            temp.error = errno;
            return temp;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Room for the name before the file exists: nothing may fail between the two.
        temp.name = temporary_name();
        SignalsHeld held;
        temp.fd = Descriptor(::openat(folder, temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (temp.fd.get() >= 0) {
            if (files_internal::while_naming) files_internal::while_naming();
            removal.remember(folder, temp.name);
            return temp;
        }
        int err = errno;
        temp.name.clear();
        if (err == EEXIST) continue;
        // A folder that exists but holds no files of its own (in /proc) says ENOENT here;
        // the first attempt told the cause.
        temp.error = err == ENOENT && unsupported != 0 ? unsupported : err;
        return temp;
    }
    temp.error = EEXIST;
    return temp;
}

// Errors of creating a file that come from the folder, not from the disk: a target that may
// be written is then written in place.
bool folder_refuses(int err) {
    return err == EACCES || err == EPERM || err == EROFS || err == EOPNOTSUPP;
}

mode_t new_file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void write_file_replacing(const std::string& requested, std::initializer_list<std::string_view> pieces) {
    std::string path = resolve_links(requested);
    struct stat st;
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) fail("Cannot write", path, EISDIR);
        // A device or a pipe cannot be renamed over: write to it as it is.
        write_directly(path, pieces, false);
        return;
    }
    // A file the user may not write is refused, as opening it for writing would be.
    if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) fail("Cannot open", path, errno);

    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Opened to be read for its fsync; a folder that may be written but not read is used
    // without one.
    bool folder_syncs = true;
    Descriptor folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 && errno == EACCES) {
        folder_syncs = false;
        folder = Descriptor(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (folder.get() < 0) fail("Cannot create a file in the folder of", path, errno);

    RemovalOnSignal removal;
    Temporary temp = create_temporary(folder.get(), removal);
    if (temp.fd.get() < 0) {
        folder = Descriptor();
        if (exists && folder_refuses(temp.error)) return write_directly(path, pieces, true);
        fail("Cannot create a file in the folder of", path, temp.error);
    }
    bool unnamed = temp.name.empty();
    bool in_place = false;
    try {
        const int fd = temp.fd.get();
        if (unnamed && exists && ::fchmod(fd, st.st_mode & 07777) != 0)
            fail("Cannot set the permissions of", path, errno);
        Output out(fd, path, true);
        for (std::string_view data : pieces) out.write(data);
        // Private until complete; now the mode it is to have, made durable with the data.
        if (!unnamed && ::fchmod(fd, exists ? st.st_mode & 07777 : new_file_mode()) != 0)
            fail("Cannot set the permissions of", path, errno);
        if (::fsync(fd) != 0) fail("Cannot write", path, errno);
        if (unnamed) {
            // A name for the rename; it lives only until the rename.
            const std::string link_from = proc_path(fd);
            for (int attempt = 0; temp.name.empty(); ++attempt) {
                std::string name = temporary_name();
                SignalsHeld held;
                if (::linkat(AT_FDCWD, link_from.c_str(), folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    temp.name = std::move(name);
                    if (files_internal::while_naming) files_internal::while_naming();
                    removal.remember(folder.get(), temp.name);
                } else if (errno != EEXIST || attempt == 100) {
                    fail("Cannot write", path, errno);
                }
            }
        }
        // Closed before the rename: once the target is replaced, nothing is left to fail.
        int err = temp.fd.close();
        if (err == 0) err = injected("close");
        if (err != 0) fail("Cannot write", path, err);
        if (::renameat(folder.get(), temp.name.c_str(), folder.get(), base.c_str()) == 0) {
            temp.name.clear();  // it is the target's name now
        } else {
            err = errno;
            // A sticky folder lets only the owner replace a file that others may write.
            if (!(exists && (err == EPERM || err == EACCES))) fail("Cannot replace", path, err);
            in_place = true;
        }
    } catch (...) {
        if (!temp.name.empty()) ::unlinkat(folder.get(), temp.name.c_str(), 0);
        removal.forget();
        throw;
    }
    if (in_place) {
        // Removed first, so that the room it took is there for the target's new size.
        ::unlinkat(folder.get(), temp.name.c_str(), 0);
        removal.forget();
        folder = Descriptor();
        return write_directly(path, pieces, true);
    }
    removal.forget();
    // Makes the rename itself durable. File systems that cannot fsync a folder say EINVAL.
    int err = folder_syncs && ::fsync(folder.get()) != 0 && errno != EINVAL ? errno : injected("folder fsync");
    if (err != 0)
        throw FileError("'" + path +
                        "' was written, but its new name may not be durable yet: its folder cannot be synced (" +
                        std::strerror(err) + ").");
}

void write_file_replacing(const std::string& path, std::string_view data) {
    write_file_replacing(path, {data});
}

}  // namespace common
