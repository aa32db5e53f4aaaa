// The blocking-password dialog: our own small modal window, since the toolkit has no
// masked input box.
#include <tcl.h>

#include "toolkit/tk.hpp"
#include "workflows/workflows.hpp"

namespace workflows {

std::optional<std::string> ask_blocking_password() {
    const std::string dialog = ".password_dialog";
    const std::string entry = dialog + ".entry";
    std::optional<std::string> result;
    bool done = false;
    tk::create_command("password_dialog_ok", [&](const std::vector<std::string>&) {
        result = tk::call({entry, "get"});
        done = true;
        return std::string();
    });
    tk::create_command("password_dialog_cancel", [&](const std::vector<std::string>&) {
        done = true;
        return std::string();
    });

    tk::call({"toplevel", dialog});
    tk::call({"wm", "title", dialog, "Password"});
    tk::call({"wm", "transient", dialog, "."});
    tk::call({"wm", "resizable", dialog, 0, 0});
    tk::call({dialog, "configure", "-background", "#222", "-padx", 12, "-pady", 10});
    tk::call({"label", dialog + ".prompt", "-text", "Enter password:"});
    tk::call({"entry", entry, "-show", "*", "-width", 30});
    tk::call({"frame", dialog + ".buttons", "-background", "#222"});
    tk::call({"button", dialog + ".buttons.ok", "-text", "OK", "-width", 8, "-command", "password_dialog_ok"});
    tk::call(
        {"button", dialog + ".buttons.cancel", "-text", "Cancel", "-width", 8, "-command", "password_dialog_cancel"});
    tk::call({"pack", dialog + ".prompt", "-anchor", "w"});
    tk::call({"pack", entry, "-fill", "x", "-pady", 6});
    tk::call({"pack", dialog + ".buttons.ok", dialog + ".buttons.cancel", "-side", "left", "-padx", 6});
    tk::call({"pack", dialog + ".buttons"});
    tk::call({"bind", dialog, "<Return>", "password_dialog_ok"});
    tk::call({"bind", dialog, "<Escape>", "password_dialog_cancel"});
    tk::call({"wm", "protocol", dialog, "WM_DELETE_WINDOW", "password_dialog_cancel"});

    // Centred over the main window.
    tk::call({"update", "idletasks"});
    int x = std::stoi(tk::call({"winfo", "rootx", "."})) + std::stoi(tk::call({"winfo", "width", "."})) / 2 -
            std::stoi(tk::call({"winfo", "reqwidth", dialog})) / 2;
    int y = std::stoi(tk::call({"winfo", "rooty", "."})) + std::stoi(tk::call({"winfo", "height", "."})) / 2 -
            std::stoi(tk::call({"winfo", "reqheight", dialog})) / 2;
    tk::call({"wm", "geometry", dialog, "+" + std::to_string(x) + "+" + std::to_string(y)});

    // Modal once it is on the screen: the grab keeps every other window of ours idle.
    while (!done && tk::call({"winfo", "viewable", dialog}) != "1") Tcl_DoOneEvent(TCL_ALL_EVENTS);
    if (!done) {
        tk::call({"grab", "set", dialog});
        tk::call({"focus", "-force", entry});
    }
    while (!done && tk::call({"winfo", "exists", dialog}) == "1") Tcl_DoOneEvent(TCL_ALL_EVENTS);
    tk::call({"grab", "release", dialog});
    tk::call({"destroy", dialog});
    tk::call({"rename", "password_dialog_ok", ""});
    tk::call({"rename", "password_dialog_cancel", ""});
    return result;
}

}  // namespace workflows
