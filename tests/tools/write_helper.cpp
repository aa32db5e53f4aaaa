// Writes a large file through write_file_replacing, for tests that kill a process while
// it writes. Usage: write_helper TARGET MIB unnamed|named magick|plain
// "magick" first lets the image library install its signal handlers, as the program does.
#include <Magick++.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/files.hpp"
#include "common/files_internal.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: write_helper TARGET MIB unnamed|named magick|plain\n");
        return 2;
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
