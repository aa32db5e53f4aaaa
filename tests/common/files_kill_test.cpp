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
    const off_t size = off_t{128} << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " " + c.temporary + " " + c.handlers);
        const bool named = std::string(c.temporary) == "named";
        // A loaded machine may let the write end before it is seen: then it is tried again.
        bool mid_write = false;
        for (int attempt = 0; attempt < 5 && !mid_write; ++attempt) {
            testing_support::write(target, old_content);
            ::chmod(target.c_str(), 0644);
            std::string mib = std::to_string(size >> 20);
            const char* argv[] = {WRITE_HELPER_BINARY, target.c_str(), mib.c_str(), c.temporary, c.handlers, nullptr};
            pid_t pid;
            ASSERT_EQ(::posix_spawn(&pid, WRITE_HELPER_BINARY, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
            int status = 0;
            for (;;) {
                OpenFile file = open_file_in(pid, folder);
                struct stat st {};
                if (!file.name.empty() && ::stat(file.proc_path.c_str(), &st) == 0 &&
                    st.st_size >= off_t{c.kill_after_mib} << 20) {
                    // Stopped, it can be looked at; the signal arrives when it goes on.
                    ::kill(pid, SIGSTOP);
                    ::waitpid(pid, &status, WUNTRACED);
                    mid_write = ::stat(file.proc_path.c_str(), &st) == 0 && st.st_size < size;
                    if (mid_write && named) {
                        EXPECT_EQ(st.st_mode & 07777, 0600u) << "private while it is written";
                    } else if (mid_write) {
                        EXPECT_NE(file.name.find("(deleted)"), std::string::npos) << file.name << " has a name";
                    }
                    ::kill(pid, c.signal);
                    ::kill(pid, SIGCONT);
                    ::waitpid(pid, &status, 0);
                    break;
                }
                if (::waitpid(pid, &status, WNOHANG) == pid) break;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (mid_write) {
                EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write ended before the signal";
            }

            std::vector<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                std::string name = e.path().filename();
                // Nothing can remove a named file on SIGKILL: it stays, but private.
                if (c.signal == SIGKILL && named && name != "decrypted.bin") {
                    EXPECT_EQ(e.status().permissions(),
                              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
                    std::filesystem::remove(e.path());
                    continue;
                }
                names.push_back(name);
            }
            EXPECT_EQ(names, std::vector<std::string>{"decrypted.bin"});
            std::string content = testing_support::read(target);
            if (mid_write) {
                EXPECT_EQ(content, old_content);
            } else {
                EXPECT_TRUE(content == old_content || content == std::string(size, 'n')) << "cut short";
            }
            for (const auto& e : std::filesystem::directory_iterator(folder))
                if (e.path() != target) std::filesystem::remove(e.path());
        }
        EXPECT_TRUE(mid_write) << "no attempt was stopped while it wrote";
    }
    std::filesystem::remove_all(folder);
}

// A signal sent to the process may reach a thread other than the writer (the toolkit has
// one) just while the writer, signals held off, gives its file a name; a second signal may
// come while the handler of the first removes the file: the file must still go with the
// process.
TEST(FilesKill, ASignalWhileTheFileIsNamedLeavesNothing) {
    const std::string folder = scratch_folder();
    ASSERT_NE(folder, "");
    const std::string target = folder + "/decrypted.bin";
    for (const char* temporary : {"unnamed", "named"}) {
        for (const char* handlers : {"magick", "plain"}) {
            for (const char* signals : {"term-while-naming", "hup-while-removing"}) {
                SCOPED_TRACE(std::string(temporary) + " " + handlers + " " + signals);
                testing_support::write(target, "old");
                const char* argv[] = {WRITE_HELPER_BINARY, target.c_str(), "1", temporary, handlers, signals, nullptr};
                pid_t pid;
                ASSERT_EQ(::posix_spawn(&pid, WRITE_HELPER_BINARY, nullptr, nullptr, const_cast<char**>(argv), environ),
                          0);
                int status = 0;
                ::waitpid(pid, &status, 0);
                EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the signal did not end it";
                std::vector<std::string> names;
                for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
                EXPECT_EQ(names, std::vector<std::string>{"decrypted.bin"});
                EXPECT_EQ(testing_support::read(target), "old");
                for (const auto& e : std::filesystem::directory_iterator(folder))
                    if (e.path() != target) std::filesystem::remove(e.path());
            }
        }
    }
    std::filesystem::remove_all(folder);
}
