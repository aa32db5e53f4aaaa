#pragma once
// Other programs on the same display, for the clipboard tests: one that holds the clipboard
// and the primary selection, and one that reads a selection of ours, as the user's mail or
// editor would. Both are separate processes; this one keeps its event loop going while
// they talk to it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tcl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/support.hpp"
#include "toolkit/tk.hpp"

namespace testing_support {

// Starts `argv` with `actions`; its id, or -1.
inline pid_t spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ) == 0 ? pid : -1;
}

// A program that holds CLIPBOARD and PRIMARY while it lives. `argv` runs it; it says
// "ready" on standard output once it owns them.
class SelectionOwner {
public:
    explicit SelectionOwner(const std::vector<std::string>& argv) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_ = spawn(argv, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string said;
        pollfd p{out[0], POLLIN, 0};
        char buffer[64];
        while (pid_ > 0 && said.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1) {
            ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
        ready_ = said == "ready\n";
        // The news that we lost the selections (when we held them) is taken in, as it
        // would be long before a user's next key: a round trip to the server brings it.
        tk::call({"winfo", "pointerxy", "."});
        tk::update();
    }
    ~SelectionOwner() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The toolkit's way: a Tk program (clipboard_owner), which answers over 4,000 bytes in INCR
// chunks. With `escapes`, the Tcl escapes of `data` (\ud800) are turned into characters.
inline std::vector<std::string> tk_owner(const TempDir& dir, const std::string& data, bool escapes = false) {
    const std::string file = dir.file("held-by-tk");
    write(file, data);
    if (escapes) return {CLIPBOARD_OWNER_BINARY, file, "escapes"};
    return {CLIPBOARD_OWNER_BINARY, file};
}

// The way of many other programs: plain Xlib (x_selection), the whole text in one property
// whatever its size ("whole"), or in INCR chunks of 500,000 bytes, one transfer at a time
// ("chunks", or "chunks0" announcing its size as 0); or one that never answers ("silent"),
// or has no text form ("refuse").
inline std::vector<std::string> xlib_owner(const TempDir& dir, const std::string& data,
                                           const std::string& mode = "whole") {
    const std::string file = dir.file("held-by-xlib");
    write(file, data);
    return {X_SELECTION_BINARY, "own", "CLIPBOARD,PRIMARY", mode, file};
}

// What another program (plain Xlib) gets when it asks us for `target` of `selection`.
struct ReadElsewhere {
    int status = -1;   // its exit status: 0 when it got an answer
    std::string data;  // the answer's bytes
    std::string how;   // "one-property TYPE" or "incr TYPE CHUNKS LARGEST utf8|split"
};

// With `between`, the other program gives the first INCR answer up after its first chunk,
// `between` runs, and it asks again into the same property of the same window.
inline ReadElsewhere read_elsewhere(const std::string& selection, const std::string& target,
                                    const std::function<void()>& between = nullptr) {
    // A program that ends early fails the test, not the test program.
    static const bool sigpipe_ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)sigpipe_ignored;
    ReadElsewhere got;
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return got;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {in[1], out[0], err[0]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> argv = {X_SELECTION_BINARY, between ? "again" : "read", selection, target};
    if (!between) argv.push_back("10");
    const pid_t pid = spawn(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {in[0], out[1], err[1]}) close(fd);
    // Our event loop answers it meanwhile.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&got.data, &got.how};
    int open_pipes = pid > 0 ? 2 : 0;
    bool stopped = !between;
    char buffer[65536];
    while (open_pipes > 0) {
        while (Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS)) {
        }
        if (!stopped && got.data == "stopped\n") {
            stopped = true;
            got.data.clear();
            between();
            if (::write(in[1], "\n", 1) != 1) break;
        }
        if (poll(fds, 2, 5) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    close(in[1]);
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) got.status = WEXITSTATUS(status);
    while (!got.how.empty() && got.how.back() == '\n') got.how.pop_back();
    return got;
}

}  // namespace testing_support
