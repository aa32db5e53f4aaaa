// The file-mode path through the real window under a display: a file encrypted to .vqx,
// the .vqx processed (its body goes into the hidden input box) and decrypted to a file,
// with the file dialogs answered by stand-ins. After each action the event loop runs until
// it has been idle for a while and the shown text boxes have no layout left, as it would
// once the user's click is done. Prints each step's time, the longest single pass after
// it and how long the loop was held at most (the longer of the two: the click itself is
// one pass), and the peak resident memory.
// With "text BYTES", the same in text mode for a typed text of that many bytes: Encrypt,
// Save to file, the package pasted back into the input box, Process, Decrypt, and (at
// High) Process of a package of the same length whose body is one line of "@". BYTES may
// be "limit", the largest text the level takes. The text is in lines of 100 characters,
// or with "line" one line of "@", the widest ASCII character in Arial and so the most
// display lines a byte can make. A text over the limit is refused: then the steps time
// that refusal, of Encrypt and of Process and Decrypt with the text pasted as it is.
// With "paste BYTES|limit SECONDS", a package pasted with <<Paste>> from a clipboard that a
// second process holds: the package of High's largest text at "limit", else BYTES of "A".
// Prints how long the paste took and how late the window answered meanwhile, then for each
// 10 s of SECONDS how late it answered at most, then times Process and Decrypt. With
// "entry", the clipboard goes into the first answer field instead of the input box; with
// "xlib", a plain Xlib program (x_selection) holds it and sends it in one property, as
// many programs do, where the toolkit's programs send large texts in INCR chunks.
//   window_path FILE [High|Zelmoq]          (run from the project root, where img/ lives)
//   window_path text BYTES|limit [High|Zelmoq] [lines|line]
//   window_path paste BYTES|limit SECONDS [entry|xlib]
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "common/base64.hpp"
#include "common/files.hpp"
#include "settings/config.hpp"
#include "toolkit/tk.hpp"
#include "window/velqorin.hpp"
#include "workflows/package.hpp"
#include "workflows/size_guards.hpp"
#include "workflows/workflows.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the user feels after an action: the longest single pass of the event loop, and
// for how long the window answered late (a probe due every 50 ms, as a user's events
// would come, handled more than 100 ms after it fell due).
struct Feel {
    double longest_pass = 0, slow_for = 0;
};

// Whether a shown text box still has line heights to find in idle work. Its passes start
// cheap and grow, so a few quiet seconds do not mean the window is done.
bool layout_pending() {
    for (const std::string& box : {window::kTextOutput, window::state.text_entry})
        if (tk::call({"winfo", "exists", box}) == "1" && tk::call({"winfo", "ismapped", box}) == "1" &&
            tk::call({box, "pendingsync"}) == "1")
            return true;
    return false;
}

// Runs the event loop, one event or idle task per pass, until no probe has been late for
// 3 s and the shown boxes have no layout left (at most 15 minutes). Timers (the text
// box's layout runs in them) count as events.
Feel run_event_loop_until_quiet() {
    using std::chrono::milliseconds;
    Feel feel;
    const auto start = Clock::now();
    auto due = start + milliseconds(50), last_late = start;
    bool pending = true;
    auto checked = start;
    while ((seconds_since(last_late) < 3.0 || pending) && seconds_since(start) < 900) {
        if (seconds_since(checked) > 0.1) {
            pending = layout_pending();
            checked = Clock::now();
        }
        auto pass_start = Clock::now();
        bool did = Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS) != 0;
        auto now = Clock::now();
        feel.longest_pass = std::max(feel.longest_pass, std::chrono::duration<double>(now - pass_start).count());
        if (now >= due) {
            if (now - due > milliseconds(100)) {
                last_late = now;
                feel.slow_for = std::chrono::duration<double>(now - start).count();
            }
            due = now + milliseconds(50);
        }
        if (!did) std::this_thread::sleep_for(milliseconds(1));
    }
    return feel;
}

struct Step {
    std::string name;
    double seconds;
    Feel feel;
};

// A text of `n` bytes in lines of 100 characters, as a pasted document would be, or one
// line of "@".
std::string document(std::size_t n, bool one_line) {
    if (one_line) return std::string(n, '@');
    std::string text;
    text.reserve(n);
    for (std::size_t i = 0; i < n; ++i) text += i % 101 == 100 ? '\n' : static_cast<char>('a' + (i * 7919) % 26);
    return text;
}

// The largest text Encrypt takes with the questions and level the window holds.
std::size_t text_limit(bool sealed) {
    std::string questions[6];
    for (int n = 0; n < 6; ++n) questions[n] = window::entry_get(window::ask_input(n + 1));
    return workflows::largest_text(common::base64_encoded_size(workflows::join_questions(questions).size()), sealed);
}

// The second process of "paste": holds the clipboard with the bytes of `file`, says so on
// standard output and serves it until it is killed.
int hold_clipboard(const std::string& file) {
    const std::string data = common::read_file(file);
    tk::Interp interp;
    tk::call({"wm", "withdraw", "."});
    tk::call({"clipboard", "clear"});
    tk::call({"clipboard", "append", "--", data});
    tk::update();
    std::cout << "ready" << std::endl;
    tk::run_event_loop(nullptr);
    return 0;
}

// Starts the second process, this program again or with `xlib` x_selection; its id once
// it holds the clipboard.
pid_t start_clipboard_holder(const std::string& file, bool xlib) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<std::string> words = {self, "--hold-clipboard", file};
    if (xlib) words = {X_SELECTION_BINARY, "own", "CLIPBOARD,PRIMARY", "whole", file};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char said[6] = {};
    if (pid > 0 && read(out[0], said, 5) != 5) pid = -1;
    close(out[0]);
    return pid;
}

// The window left alone for `seconds`, a probe due every 50 ms: how late the window
// answered at most in each 10 s, and its longest pass there.
void watch(double seconds) {
    using std::chrono::milliseconds;
    const auto start = Clock::now();
    auto due = start + milliseconds(50);
    double late = 0, longest = 0, from = 0;
    auto report = [&](double to) {
        std::cout << "  " << from << "-" << to << " s after: answered up to " << late << " s late, longest pass "
                  << longest << " s\n";
        late = longest = 0;
        from = to;
    };
    while (seconds_since(start) < seconds) {
        auto pass_start = Clock::now();
        bool did = Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS) != 0;
        auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - pass_start).count());
        if (now >= due) {
            late = std::max(late, std::chrono::duration<double>(now - due).count());
            due = now + milliseconds(50);
        }
        if (seconds_since(start) >= from + 10) report(from + 10);
        if (!did) std::this_thread::sleep_for(milliseconds(1));
    }
    if (from < seconds) report(seconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--hold-clipboard") return hold_clipboard(argv[2]);
    const bool paste_mode = argc >= 4 && argc <= 5 && std::string(argv[1]) == "paste" &&
                            (argc == 4 || std::string(argv[4]) == "entry" || std::string(argv[4]) == "xlib");
    const bool text_mode = argc >= 3 && std::string(argv[1]) == "text";
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::size_t fixed = text_mode ? 2 : 1;  // "text BYTES" or FILE
    const bool one_line = text_mode && args.back() == "line";
    const std::size_t options = args.size() - fixed;
    if (!paste_mode &&
        (argc < 2 || options > (text_mode ? 2u : 1u) || (options == 2 && !one_line && args.back() != "lines"))) {
        std::cerr << "usage: window_path FILE [High|Zelmoq] | window_path text BYTES|limit [High|Zelmoq] [lines|line]"
                     " | window_path paste BYTES|limit SECONDS [entry|xlib]\n";
        return 2;
    }
    const std::string input = text_mode || paste_mode ? std::string() : std::filesystem::absolute(argv[1]).string();
    std::string level = "High";
    for (std::size_t i = fixed; i < args.size() && !paste_mode; ++i)
        if (args[i] != "line" && args[i] != "lines") level = args[i];
    const std::string work =
        std::filesystem::temp_directory_path() / ("velqorin-window-path-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    const std::string vqx = work + "/big.vqx", back = work + "/back.bin", saved = work + "/saved.txt";
    config::lang = "en";
    workflows::install();
    auto interp = std::make_unique<tk::Interp>();
    std::string next_open, next_save;
    tk::create_command("tk_messageBox", [](const std::vector<std::string>& args) {
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-message") std::cerr << "box: " << args[i + 1] << "\n";
        return std::string("ok");
    });
    tk::create_command("tk_getOpenFile", [&](const std::vector<std::string>&) { return next_open; });
    tk::create_command("tk_getSaveFile", [&](const std::vector<std::string>&) { return next_save; });
    // Types the blocking password into its dialog once the dialog is up.
    Tcl_Eval(interp->get(),
             "proc answer_password_dialog {} {\n"
             "  if {[winfo exists .password_dialog] && [winfo viewable .password_dialog]} {\n"
             "    .password_dialog.entry insert end blocking\n"
             "    .password_dialog.buttons.ok invoke\n"
             "  } else { after 10 answer_password_dialog }\n"
             "}");
    window::set_defaults("en");
    window::build_main_window();
    tk::update();
    tk::call({level == "Zelmoq" ? ".level_zelmoq_radio" : ".level_high_radio", "invoke"});
    window::entry_set(window::kPasswordqEntry, "blocking");
    for (int n = 1; n <= 6; ++n) window::entry_set(window::password_entry(n), "answer");

    std::vector<Step> steps;
    auto run_step = [&](const std::string& name, const std::function<void()>& action) {
        auto start = Clock::now();
        action();
        double took = seconds_since(start);
        steps.push_back({name, took, run_event_loop_until_quiet()});
    };
    auto answers = [] {
        for (int n = 1; n <= 6; ++n) window::entry_set(window::password_entry(n), "answer");
    };
    auto input_box = [] { return window::state.text_entry; };
    bool same = false;
    std::string size_note;
    if (paste_mode) {
        std::string clipboard, text;
        if (args[1] == "limit") {
            text = document(text_limit(false), false);
            window::text_set(input_box(), text);
            tk::call({".encrypt_button", "invoke"});
            clipboard = window::text_get(window::kTextOutput);
            window::text_set(input_box(), "");
            window::text_set(window::kTextOutput, "");
        } else {
            clipboard = std::string(std::stoul(args[1]), 'A');
        }
        const std::string held = work + "/clipboard";
        common::write_file_replacing(held, clipboard);
        const bool xlib = args.size() == 4 && args[3] == "xlib";
        const pid_t holder = start_clipboard_holder(held, xlib);
        if (holder <= 0) {
            std::cerr << "the second process does not hold the clipboard\n";
            return 1;
        }
        const bool into_entry = args.size() == 4 && args[3] == "entry";
        const std::string target = into_entry ? window::password_entry(1) : input_box();
        size_note = "clipboard " + std::to_string(clipboard.size()) + " bytes, held by process " +
                    std::to_string(holder) + ", pasted into " + target;
        std::cout << size_note << std::endl;
        run_event_loop_until_quiet();
        if (into_entry) window::entry_set(target, "");
        // The toolkit fetches another program's clipboard in an event loop of its own: a
        // probe due every 50 ms tells whether the window answered while it waited.
        tk::call({"eval",
                  "set ::late 0; proc probe {} {\n"
                  "  set now [clock milliseconds]\n"
                  "  if {[info exists ::due] && $now - $::due > $::late} { set ::late [expr {$now - $::due}] }\n"
                  "  set ::due [expr {$now + 50}]; after 50 probe\n"
                  "}; probe"});
        auto start = Clock::now();
        tk::call({"event", "generate", target, "<<Paste>>"});
        const double took = seconds_since(start);
        tk::call({"eval", "after cancel probe; set ::late [expr {max($::late, [clock milliseconds] - $::due)}]"});
        std::cout << "paste took " << took << " s, the window answering up to "
                  << std::stod(tk::call({"set", "::late"})) / 1000 << " s late meanwhile" << std::endl;
        watch(std::stod(args[2]));
        kill(holder, SIGTERM);
        waitpid(holder, nullptr, 0);
        const std::string got = into_entry ? window::entry_get(target) : window::text_get(target);
        same = got == clipboard;
        if (!into_entry && !text.empty()) {
            run_step("process", [] { tk::call({window::state.process_button, "invoke"}); });
            answers();
            run_step("decrypt", [] { tk::call({".decrypt_button", "invoke"}); });
            same = same && window::text_get(window::kTextOutput) == text;
        } else if (!into_entry) {
            same = workflows::pasted_too_large(clipboard.size()) ? got.empty() : same;  // refused, or in as it was
        }
        size_note.clear();
    } else if (text_mode) {
        const bool sealed = level == "Zelmoq";
        const std::size_t n = args[1] == "limit" ? text_limit(sealed) : std::stoul(args[1]);
        size_note = std::to_string(n) + " bytes of text";
        const std::string text = document(n, one_line);
        run_event_loop_until_quiet();
        run_step("paste", [&] { window::text_set(input_box(), text); });
        run_step("encrypt", [] { tk::call({".encrypt_button", "invoke"}); });
        const std::string package = window::text_get(window::kTextOutput);
        size_note += ", package " + std::to_string(package.size()) + " bytes";
        if (package.empty()) {
            // Refused: the same text pasted where a package or a body would go.
            run_step("process (the text as pasted)", [] { tk::call({window::state.process_button, "invoke"}); });
            answers();
            run_step("decrypt (the text as pasted)", [] { tk::call({".decrypt_button", "invoke"}); });
            same = window::text_get(window::kTextOutput).empty() && window::text_get(input_box()) == text;
        } else {
            run_step("save to file", [&] {
                next_save = saved;
                tk::call({".save_button", "invoke"});
            });
            run_step("paste package", [&] { window::text_set(input_box(), package); });
            if (sealed) tk::call({"after", 20, "answer_password_dialog"});
            run_step("process", [] { tk::call({window::state.process_button, "invoke"}); });
            answers();
            run_step("decrypt", [] { tk::call({".decrypt_button", "invoke"}); });
            same = window::text_get(window::kTextOutput) == text && common::read_file(saved) == package + "\n";
            if (!sealed) {
                // The body Process shows is whatever the package holds after its ":".
                std::size_t colon = package.find(':') + 1;
                std::string odd = package.substr(0, colon) + std::string(package.size() - colon, '@');
                run_step("paste odd package", [&] { window::text_set(input_box(), odd); });
                run_step("process odd package", [] { tk::call({window::state.process_button, "invoke"}); });
                same = same && window::text_get(input_box()) == odd.substr(colon);
            }
        }
    } else {
        tk::call({".mode_button", "invoke"});
        run_event_loop_until_quiet();
        run_step("encrypt", [&] {
            next_open = input;
            next_save = vqx;
            tk::call({window::state.file_button, "invoke"});
            tk::call({".encrypt_button", "invoke"});
        });
        run_step("process", [&] {
            next_open = vqx;
            if (level == "Zelmoq") tk::call({"after", 20, "answer_password_dialog"});
            tk::call({window::state.file_button, "invoke"});  // a .vqx goes to Process at once
        });
        answers();
        run_step("decrypt", [&] {
            next_save = back;
            tk::call({".decrypt_button", "invoke"});
        });
        same = common::read_file(back) == common::read_file(input);
    }
    std::filesystem::remove_all(work);
    // What the program skips at exit: tearing down the window and its boxes.
    auto teardown_start = Clock::now();
    interp.reset();
    double teardown = seconds_since(teardown_start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (!size_note.empty()) std::cout << size_note << "\n";
    for (const Step& s : steps)
        std::cout << s.name << " " << s.seconds << " s (longest pass " << s.feel.longest_pass << " s, slow for "
                  << s.feel.slow_for << " s; held the loop " << std::max(s.seconds, s.feel.longest_pass) << " s)\n";
    std::cout << "teardown at exit (skipped by the program) " << teardown << " s\n";
    std::cout << "peak " << usage.ru_maxrss / 1024 << " MiB, " << level << ", "
              << (same ? "input given back" : "INPUT DIFFERS") << "\n";
    return same ? 0 : 1;
}
