// Writes a large file through write_file_replacing, for tests that kill a process while
// it writes. Usage:
//   write_helper TARGET MIB unnamed|named magick|plain [term-while-naming|hup-while-removing]
// "magick" first lets the image library install its signal handlers, as the program does.
// "term-while-naming" sends the process SIGTERM while the temporary file gets its name,
// with a second thread that blocks no signal standing by, as the toolkit's does;
// "hup-while-removing" does the same and then sends SIGHUP while the SIGTERM handler is
// removing the file, as a logout sends both.
#include <Magick++.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/files.hpp"
#include "common/files_internal.hpp"

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: write_helper TARGET MIB unnamed|named magick|plain "
                     "[term-while-naming|hup-while-removing]\n");
        return 2;
    }
    if (argc == 6) {
        std::thread([] {
            for (;;) ::pause();
        }).detach();
        common::files_internal::while_naming = [] {
            ::kill(::getpid(), SIGTERM);
            // Time for the other thread to take it, were it to.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        };
        if (std::string(argv[5]) == "hup-while-removing")
            common::files_internal::while_removing = [] { ::raise(SIGHUP); };
    }
    if (std::string(argv[4]) == "magick") Magick::InitializeMagick(nullptr);
    common::files_internal::force_named_temporary = std::string(argv[3]) == "named";
    std::string data(std::strtoul(argv[2], nullptr, 10) << 20, 'n');
    try {
        common::write_file_replacing(argv[1], data);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
