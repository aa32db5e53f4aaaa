// Writing files: names at the file system's limit, the error a refused folder gives, and
// permission cases, which run as a user other than root (root ignores permission bits).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/files_internal.hpp"
#include "support/support.hpp"
#include "temporaries.hpp"

using common::FileError;
using common::write_file_replacing;
using testing_support::TempDir;

namespace {

std::string error_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const FileError& e) {
        return e.what();
    }
    return "";
}

// Runs `body` in a child process as the user nobody (when the tests run as root) and
// returns the message of the FileError it threw, or "" when it succeeded.
std::string error_as_nobody(const std::function<void()>& body) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        std::string message;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            message = "cannot become nobody";
        } else {
            message = error_of(body);
        }
        if (::write(out[1], message.data(), message.size()) < 0) _exit(2);
        _exit(0);
    }
    ::close(out[1]);
    std::string message;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
    return message;
}

ino_t inode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

blkcnt_t blocks_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_blocks;
}

// From here on, fallocate(2) fails with `err` in this process, as on a file system that
// cannot reserve room (ext2, older NFS, FUSE) or a kernel without the call.
void refuse_fallocate(int err) {
#if defined(__x86_64__)
    constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fallocate, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(err) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        throw FileError("cannot install the seccomp filter");
}

}  // namespace

TEST_P(Temporaries, NamesUpToTheLimitAreWritten) {
    TempDir dir;
    // "ł" is two bytes: a name at the limit in bytes need not be at it in characters.
    std::string polish;
    while (polish.size() < 254) polish += "ł";
    polish += "x";
    for (const std::string& name :
         {std::string(248, 'a'), std::string(251, 'b') + ".vqx", std::string(255, 'c'), polish}) {
        SCOPED_TRACE(name.size());
        ASSERT_EQ(error_of([&] { write_file_replacing(name, "new"); }), "");
        ASSERT_EQ(error_of([&] { write_file_replacing(name, "again"); }), "") << "an existing target";
        EXPECT_EQ(testing_support::read(name), "again");
        EXPECT_EQ(listing(dir.path()), std::vector<std::string>{name});
        std::filesystem::remove(name);
    }
    EXPECT_NE(error_of([] { write_file_replacing(std::string(256, 'd'), "x"); }).find("too long"), std::string::npos);
    EXPECT_TRUE(listing(dir.path()).empty());
}

TEST(Files, AFolderThatCannotHoldFilesIsNamedAsSuch) {
    std::string message = error_of([] { write_file_replacing("/proc/velqorin-test.txt", "x"); });
    EXPECT_NE(message.find("'/proc/velqorin-test.txt'"), std::string::npos) << message;
    EXPECT_EQ(message.find("No such file"), std::string::npos) << message;
    // Where the folder is missing, that is the cause.
    message = error_of([] { write_file_replacing("/nonexistent-folder/x.txt", "x"); });
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
}

// A folder the user may not write, a target the user may not write, and a sticky folder
// (the user may write the target but not rename over it): the result is what a plain
// open for writing would give.
TEST_P(Temporaries, PermissionsAreThoseOfAPlainOpen) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    struct Case {
        const char* what;
        mode_t folder;
        bool target_exists;
        mode_t target;
        const char* error;  // "" when the write succeeds
    };
    const Case cases[] = {
        {"writable target in a closed folder", 0555, true, 0666, ""},
        {"writable target in a sticky folder", 01777, true, 0666, ""},
        {"new file in a closed folder", 0555, false, 0, "Cannot create a file in the folder of"},
        {"new file in a folder that may not be read", 0333, false, 0, ""},
        {"read-only target in an open folder", 0777, true, 0444, "Cannot open"},
        {"read-only target in a closed folder", 0555, true, 0444, "Cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directory("folder");
        std::string target = dir.file("folder/target.txt");
        if (c.target_exists) {
            testing_support::write(target, "the old content");
            ::chmod(target.c_str(), c.target);
        }
        ::chmod("folder", c.folder);
        ino_t inode = inode_of(target);

        std::string message = error_as_nobody([&] { write_file_replacing(target, "new"); });

        if (*c.error == '\0') {
            EXPECT_EQ(message, "");
            EXPECT_EQ(testing_support::read(target), "new");
            // A user who owns the target (tests not run as root) may rename over it there.
            bool others_target = ::geteuid() == 0 || c.folder != 01777;
            if (c.target_exists && others_target) {
                EXPECT_EQ(inode_of(target), inode) << "written in place";
            }
            if (c.target_exists) {
                EXPECT_EQ(mode_of(target), c.target);
            }
        } else {
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
            EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
            if (c.target_exists) {
                EXPECT_EQ(testing_support::read(target), "the old content");
            }
        }
        ::chmod("folder", 0755);
        bool target_left = c.target_exists || *c.error == '\0';
        EXPECT_EQ(listing(dir.file("folder")).size(), target_left ? 1u : 0u) << "no temporary file";
        std::filesystem::remove_all("folder");
    }
}

namespace {

// The in-place write's faults, counted from the write's start.
int g_fail_in_place_write = 0;  // the number of the write into the target that fails (0: none)
int g_in_place_writes = 0;
int fail_an_in_place_write(const char* step) {
    if (std::string_view(step) != "write in place") return 0;
    return ++g_in_place_writes == g_fail_in_place_write ? EIO : 0;
}

}  // namespace

// A target written in place (its folder takes no new file, or will not let it be renamed
// over) is not emptied first: a limit on its size leaves it whole, and a failure once its
// old bytes are being overwritten says so.
TEST_P(Temporaries, AFailedInPlaceWriteKeepsTheOldFileOrSaysItIsOverwritten) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string old_content = "the user's earlier content, 44 bytes long..";
    // Over one write-back step, so that the write into the target takes more than one call.
    const std::string data(std::size_t{40} << 20, 'n');
    struct Case {
        const char* what;
        mode_t folder;
        unsigned long size_limit;  // 0: none
        int failing_write;         // 0: none
        const char* error;
        bool overwritten;  // the old content is partly gone, and the message says so
    };
    const Case cases[] = {
        {"size limit, closed folder", 0555, 1 << 20, 0, "File too large", false},
        {"first write fails, closed folder", 0555, 0, 1, "Input/output error", false},
        {"second write fails, closed folder", 0555, 0, 2, "Input/output error", true},
        {"second write fails, sticky folder", 01777, 0, 2, "Input/output error", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only another user's target is written in place in a sticky folder.
        if (c.folder == 01777 && ::geteuid() != 0) continue;
        std::filesystem::create_directory("folder");
        std::string target = dir.file("folder/target.bin");
        testing_support::write(target, old_content);
        ::chmod(target.c_str(), 0666);
        ::chmod("folder", c.folder);
        const blkcnt_t old_blocks = blocks_of(target);
        g_fail_in_place_write = c.failing_write;
        g_in_place_writes = 0;
        common::files_internal::fault = fail_an_in_place_write;

        std::string message = error_as_nobody([&] {
            std::optional<testing_support::FileSizeLimit> limit;
            if (c.size_limit) limit.emplace(c.size_limit);
            write_file_replacing(target, data);
        });

        common::files_internal::fault = nullptr;
        EXPECT_NE(message.find("Cannot write '" + target + "': " + c.error), std::string::npos) << message;
        EXPECT_EQ(message.find("overwritten") != std::string::npos, c.overwritten) << message;
        std::string content = testing_support::read(target);
        if (c.overwritten) {
            EXPECT_EQ(content.substr(0, 4), "nnnn");
        } else {
            EXPECT_TRUE(testing_support::same_bytes(content, old_content)) << "beginning " << content.substr(0, 8);
            EXPECT_EQ(blocks_of(target), old_blocks) << "the room reserved is given back";
        }
        ::chmod("folder", 0755);
        EXPECT_EQ(listing(dir.file("folder")), std::vector<std::string>{"target.bin"}) << "no temporary file";
        std::filesystem::remove_all("folder");
    }
}

// Where the file system cannot reserve room, the in-place write goes on without: over a
// longer old file (the reported case: 100 bytes over 8 KiB) and a shorter one.
TEST_P(Temporaries, AnInPlaceWriteGoesOnWhereNothingCanBeReserved) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    struct Case {
        mode_t folder;
        int refusal;
        std::size_t old_size, new_size;
    };
    const Case cases[] = {
        {0555, EOPNOTSUPP, 8192, 100},
        {0555, EOPNOTSUPP, 100, 20000},
        {01777, EOPNOTSUPP, 8192, 100},
        {0555, ENOSYS, 8192, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "folder " << std::oct << c.folder << std::dec << ", "
                                        << std::strerror(c.refusal) << ", " << c.old_size << " -> " << c.new_size);
        std::filesystem::create_directory("folder");
        std::string target = dir.file("folder/target.bin");
        testing_support::write(target, std::string(c.old_size, 'o'));
        ::chmod(target.c_str(), 0666);
        ::chmod("folder", c.folder);
        ino_t inode = inode_of(target);
        const std::string data(c.new_size, 'n');

        std::string message = error_as_nobody([&] {
            refuse_fallocate(c.refusal);
            write_file_replacing(target, data);
        });

        EXPECT_EQ(message, "");
        EXPECT_TRUE(testing_support::same_bytes(testing_support::read(target), data));
        if (::geteuid() == 0) {
            EXPECT_EQ(inode_of(target), inode) << "written in place";
        }
        ::chmod("folder", 0755);
        EXPECT_EQ(listing(dir.file("folder")), std::vector<std::string>{"target.bin"}) << "no temporary file";
        std::filesystem::remove_all("folder");
    }
}

// A kill after the room is reserved but before the first write leaves the old file as it
// was, its size included: the reservation does not grow it.
TEST_P(Temporaries, AKillBeforeTheFirstInPlaceWriteLeavesTheOldFile) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    std::filesystem::create_directory("folder");
    std::string target = dir.file("folder/target.bin");
    const std::string old_content(10000, 'o');
    testing_support::write(target, old_content);
    ::chmod(target.c_str(), 0666);
    ::chmod("folder", 0555);
    common::files_internal::fault = [](const char* step) {
        if (std::string_view(step) == "write in place") ::raise(SIGKILL);
        return 0;
    };

    std::string message = error_as_nobody([&] { write_file_replacing(target, std::string(50000, 'n')); });

    common::files_internal::fault = nullptr;
    EXPECT_EQ(message, "the child failed") << "killed at its first write";
    EXPECT_TRUE(testing_support::same_bytes(testing_support::read(target), old_content));
    ::chmod("folder", 0755);
}
