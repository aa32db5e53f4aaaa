// The file-mode path through the real window under a display: a file encrypted to .vqx,
// the .vqx processed (its body goes into the hidden input box) and decrypted to a file,
// with the file dialogs answered by stand-ins. Prints each step's time and the peak
// resident memory.   window_path FILE   (run from the project root, where img/ lives)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>

#include "common/files.hpp"
#include "settings/config.hpp"
#include "toolkit/tk.hpp"
#include "window/velqorin.hpp"
#include "workflows/workflows.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: window_path FILE\n";
        return 2;
    }
    const std::string input = std::filesystem::absolute(argv[1]).string();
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
    window::set_defaults("en");
    window::build_main_window();
    tk::update();
    for (int n = 1; n <= 6; ++n) window::entry_set(window::password_entry(n), "answer");

    tk::call({".mode_button", "invoke"});
    auto start = std::chrono::steady_clock::now();
    next_open = input;
    next_save = vqx;
    tk::call({window::state.file_button, "invoke"});
    tk::call({".encrypt_button", "invoke"});
    double encrypt = seconds_since(start);

    start = std::chrono::steady_clock::now();
    next_open = vqx;
    tk::call({window::state.file_button, "invoke"});  // a .vqx goes to Process at once
    double process = seconds_since(start);
    for (int n = 1; n <= 6; ++n) window::entry_set(window::password_entry(n), "answer");

    start = std::chrono::steady_clock::now();
    next_save = back;
    tk::call({".decrypt_button", "invoke"});
    double decrypt = seconds_since(start);

    bool same = common::read_file(back) == common::read_file(input);
    std::filesystem::remove_all(work);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cout << "encrypt " << encrypt << " s, process " << process << " s, decrypt " << decrypt << " s, peak "
              << usage.ru_maxrss / 1024 << " MiB, " << (same ? "file given back" : "FILE DIFFERS") << "\n";
    return same ? 0 : 1;
}
