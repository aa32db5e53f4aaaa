// Holds the clipboard and the primary selection as another program would, both with the
// bytes of FILE. Writes "ready" to standard output once it owns them, then serves them
// until it is killed.
//   clipboard_owner FILE
#include <iostream>

#include "common/files.hpp"
#include "toolkit/tk.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: clipboard_owner FILE\n";
        return 2;
    }
    const std::string data = common::read_file(argv[1]);
    tk::Interp interp;
    tk::call({"wm", "withdraw", "."});
    tk::call({"clipboard", "clear"});
    tk::call({"clipboard", "append", "--", data});
    tk::call({"set", "primary", data});
    tk::call({"proc", "serve_primary", "offset most", "string range $::primary $offset [expr {$offset + $most - 1}]"});
    for (const char* type : {"STRING", "UTF8_STRING"})
        tk::call({"selection", "handle", "-selection", "PRIMARY", "-type", type, ".", "serve_primary"});
    tk::call({"selection", "own", "-selection", "PRIMARY", "."});
    tk::update();
    std::cout << "ready" << std::endl;
    tk::run_event_loop(nullptr);
    return 0;
}
