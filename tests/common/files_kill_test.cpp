// A process killed while it writes a file leaves the old file whole and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "support/support.hpp"

extern char** environ;

namespace {

// tmpfs where there is one: the test is about signals, not disks.
std::string scratch_folder() {
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string tmpl = base + "/velqorin-kill-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) return "";
    return tmpl;
}

// The file that `pid` has open in `folder` (its temporary file): the path under /proc,
// through which it can be stat'ed even when it has no name, and the name the kernel
// shows for it. Empty while there is none.
struct OpenFile {
    std::string proc_path;
    std::string name;
};
OpenFile open_file_in(pid_t pid, const std::string& folder) {
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
        std::string name = std::filesystem::read_symlink(e.path(), ec).string();
        if (!ec && name.rfind(folder + "/", 0) == 0) return {e.path().string(), name};
    }
    return {};
}

}  // namespace

TEST(FilesKill, AKilledWriteLeavesTheOldFileAndNothingElse) {
    struct Case {
        int signal;
        const char* temporary;  // unnamed (O_TMPFILE) or named (the fallback)
        const char* handlers;   // the image library's signal handlers, or the default ones
        unsigned kill_after_mib;
    };
    const Case cases[] = {
        {SIGKILL, "unnamed", "magick", 8}, {SIGTERM, "unnamed", "magick", 40}, {SIGHUP, "unnamed", "magick", 8},
        {SIGINT, "unnamed", "plain", 40},  {SIGKILL, "named", "magick", 40},   {SIGTERM, "named", "magick", 8},
        {SIGHUP, "named", "plain", 40},    {SIGINT, "named", "magick", 8},     {SIGTERM, "named", "plain", 8},
    };
    const std::string folder = scratch_folder();
    ASSERT_NE(folder, "");
    const std::string target = folder + "/decrypted.bin";
    const std::string old_content = "the user's earlier content\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " " + c.temporary + " " + c.handlers);
        testing_support::write(target, old_content);
        ::chmod(target.c_str(), 0644);
        std::string mib = "128";
        const char* argv[] = {WRITE_HELPER_BINARY, target.c_str(), mib.c_str(), c.temporary, c.handlers, nullptr};
        pid_t pid;
        ASSERT_EQ(::posix_spawn(&pid, WRITE_HELPER_BINARY, nullptr, nullptr, const_cast<char**>(argv), environ), 0);

        bool killed = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!killed && std::chrono::steady_clock::now() < deadline) {
            OpenFile file = open_file_in(pid, folder);
            struct stat st {};
            if (!file.name.empty() && ::stat(file.proc_path.c_str(), &st) == 0 &&
                st.st_size >= off_t{c.kill_after_mib} << 20) {
                if (std::string(c.temporary) == "named") {
                    EXPECT_EQ(st.st_mode & 07777, 0600u) << "private while it is written";
                } else {
                    EXPECT_NE(file.name.find("(deleted)"), std::string::npos) << file.name << " has a name";
                }
                ::kill(pid, c.signal);
                killed = true;
            }
            if (!killed) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(killed) << "the write was not seen";
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write ended before the signal";

        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            std::string name = e.path().filename();
            // Nothing can remove a named file on SIGKILL: it stays, but private.
            if (c.signal == SIGKILL && std::string(c.temporary) == "named" && name != "decrypted.bin") {
                EXPECT_EQ(e.status().permissions(),
                          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
                continue;
            }
            names.push_back(name);
        }
        EXPECT_EQ(names, std::vector<std::string>{"decrypted.bin"});
        EXPECT_EQ(testing_support::read(target), old_content);
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path() != target) std::filesystem::remove(e.path());
    }
    std::filesystem::remove_all(folder);
}
