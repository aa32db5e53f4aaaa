// Holds the clipboard and the primary selection as another program would, both with the
// bytes of FILE. Writes "ready" to standard output once it owns them, then serves them
// until it is killed. With "escapes", FILE's Tcl backslash escapes are turned into the
// characters they name first, so that it can hold texts no UTF-8 file holds (\ud800).
//   clipboard_owner FILE [escapes]
#include <iostream>
#include <string_view>

#include "common/files.hpp"
#include "toolkit/tk.hpp"

int main(int argc, char** argv) {
    const bool escapes = argc == 3 && std::string_view(argv[2]) == "escapes";
    if (argc != 2 && !escapes) {
        std::cerr << "usage: clipboard_owner FILE [escapes]\n";
        return 2;
    }
    const std::string data = common::read_file(argv[1]);
    tk::Interp interp;
    tk::call({"wm", "withdraw", "."});
    tk::call({"set", "raw", data});
    // Kept inside Tcl: such a text has no UTF-8 form to hand back.
    tk::call({"eval", std::string(escapes ? "set primary [subst -nocommands -novariables $raw]" : "set primary $raw") +
                          "; clipboard clear; clipboard append -- $primary; return"});
    tk::call({"proc", "serve_primary", "offset most", "string range $::primary $offset [expr {$offset + $most - 1}]"});
    for (const char* type : {"STRING", "UTF8_STRING"})
        tk::call({"selection", "handle", "-selection", "PRIMARY", "-type", type, ".", "serve_primary"});
    tk::call({"selection", "own", "-selection", "PRIMARY", "."});
    tk::update();
    std::cout << "ready" << std::endl;
    tk::run_event_loop(nullptr);
    return 0;
}
