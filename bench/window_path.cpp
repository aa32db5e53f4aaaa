// The file-mode path through the real window under a display: a file encrypted to .vqx,
// the .vqx processed (its body goes into the hidden input box) and decrypted to a file,
// with the file dialogs answered by stand-ins. After each action the event loop runs until
// it has been idle for a while, as it would once the user's click is done: what the user
// feels is its longest single pass. Prints each step's time, that longest pass and the
// peak resident memory.
//   window_path FILE [High|Zelmoq]   (run from the project root, where img/ lives)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "common/files.hpp"
#include "settings/config.hpp"
#include "toolkit/tk.hpp"
#include "window/velqorin.hpp"
#include "workflows/workflows.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the event loop, one event or idle task per pass, until nothing has come for
// `quiet` seconds; returns the longest pass. Timers (the text box's layout runs in them)
// count as events.
double longest_event_loop_pass(double quiet = 1.0) {
    double longest = 0;
    auto last_event = Clock::now();
    while (seconds_since(last_event) < quiet) {
        auto start = Clock::now();
        bool did = Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS) != 0;
        double pass = seconds_since(start);
        longest = std::max(longest, pass);
        if (did)
            last_event = Clock::now();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return longest;
}

struct Step {
    const char* name;
    double seconds, longest_pass;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: window_path FILE [High|Zelmoq]\n";
        return 2;
    }
    const std::string input = std::filesystem::absolute(argv[1]).string();
    const std::string level = argc == 3 ? argv[2] : "High";
    const std::string work =
        std::filesystem::temp_directory_path() / ("velqorin-window-path-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    const std::string vqx = work + "/big.vqx", back = work + "/back.bin";
    config::lang = "en";
    workflows::install();
    tk::Interp interp;
    std::string next_open, next_save;
    tk::create_command("tk_messageBox", [](const std::vector<std::string>& args) {
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-message") std::cerr << "box: " << args[i + 1] << "\n";
        return std::string("ok");
    });
    tk::create_command("tk_getOpenFile", [&](const std::vector<std::string>&) { return next_open; });
    tk::create_command("tk_getSaveFile", [&](const std::vector<std::string>&) { return next_save; });
    // Types the blocking password into its dialog once the dialog is up.
    Tcl_Eval(interp.get(),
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

    tk::call({".mode_button", "invoke"});
    longest_event_loop_pass();
    std::vector<Step> steps;
    auto start = Clock::now();
    next_open = input;
    next_save = vqx;
    tk::call({window::state.file_button, "invoke"});
    tk::call({".encrypt_button", "invoke"});
    steps.push_back({"encrypt", seconds_since(start), longest_event_loop_pass()});

    start = Clock::now();
    next_open = vqx;
    if (level == "Zelmoq") tk::call({"after", 20, "answer_password_dialog"});
    tk::call({window::state.file_button, "invoke"});  // a .vqx goes to Process at once
    steps.push_back({"process", seconds_since(start), longest_event_loop_pass()});
    for (int n = 1; n <= 6; ++n) window::entry_set(window::password_entry(n), "answer");

    start = Clock::now();
    next_save = back;
    tk::call({".decrypt_button", "invoke"});
    steps.push_back({"decrypt", seconds_since(start), longest_event_loop_pass()});

    bool same = common::read_file(back) == common::read_file(input);
    std::filesystem::remove_all(work);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    for (const Step& s : steps)
        std::cout << s.name << " " << s.seconds << " s (longest pass " << s.longest_pass << " s), ";
    std::cout << "peak " << usage.ru_maxrss / 1024 << " MiB, " << level << ", "
              << (same ? "file given back" : "FILE DIFFERS") << "\n";
    return same ? 0 : 1;
}
