// The blocking-password dialog: our own small modal window, since the toolkit has no
// masked input box.
#include <tcl.h>

#include <memory>

#include "toolkit/tk.hpp"
#include "workflows/workflows.hpp"

namespace workflows {

namespace {

const std::string kDialog = ".password_dialog";
const char* const kOk = "password_dialog_ok";
const char* const kCancel = "password_dialog_cancel";

// What OK and Cancel leave; the commands own it with the caller, so a command run late
// still writes into live memory.
struct Answer {
    std::optional<std::string> typed;
    bool done = false;
};

// Set while a dialog waits: its names and commands are taken, and a second request
// (from a timer in the wait loop) is refused rather than sharing them.
bool g_waiting = false;

// Takes away everything the dialog put into the interpreter, on every way out: a failed
// toolkit call, or a root window destroyed while the dialog waits.
class Cleanup {
public:
    explicit Cleanup(Tcl_Interp* interp) : interp_(interp) { g_waiting = true; }
    ~Cleanup() {
        Tcl_DeleteCommand(interp_, kOk);
        Tcl_DeleteCommand(interp_, kCancel);
        if (made_) {
            try {
                tk::call({"grab", "release", kDialog});
                tk::call({"destroy", kDialog});
            } catch (const std::exception&) {
                // The application is gone, and its windows with it.
            }
        }
        g_waiting = false;
    }
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;
    void made() { made_ = true; }

private:
    Tcl_Interp* interp_;
    bool made_ = false;
};

}  // namespace

std::optional<std::string> ask_blocking_password() {
    if (g_waiting) return std::nullopt;
    const std::string& dialog = kDialog;
    const std::string entry = dialog + ".entry";
    Cleanup cleanup(tk::current());

    tk::call({"toplevel", dialog});
    cleanup.made();
    auto answer = std::make_shared<Answer>();
    tk::create_command(kOk, [answer, entry](const std::vector<std::string>&) {
        answer->typed = tk::call({entry, "get"});
        answer->done = true;
        return std::string();
    });
    tk::create_command(kCancel, [answer](const std::vector<std::string>&) {
        answer->done = true;
        return std::string();
    });

    tk::call({"wm", "title", dialog, "Password"});
    tk::call({"wm", "transient", dialog, "."});
    tk::call({"wm", "resizable", dialog, 0, 0});
    tk::call({dialog, "configure", "-background", "#222", "-padx", 12, "-pady", 10});
    tk::call({"label", dialog + ".prompt", "-text", "Enter password:"});
    tk::call({"entry", entry, "-show", "*", "-width", 30});
    tk::call({"frame", dialog + ".buttons", "-background", "#222"});
    tk::call({"button", dialog + ".buttons.ok", "-text", "OK", "-width", 8, "-command", kOk});
    tk::call({"button", dialog + ".buttons.cancel", "-text", "Cancel", "-width", 8, "-command", kCancel});
    tk::call({"pack", dialog + ".prompt", "-anchor", "w"});
    tk::call({"pack", entry, "-fill", "x", "-pady", 6});
    tk::call({"pack", dialog + ".buttons.ok", dialog + ".buttons.cancel", "-side", "left", "-padx", 6});
    tk::call({"pack", dialog + ".buttons"});
    tk::call({"bind", dialog, "<Return>", kOk});
    tk::call({"bind", dialog, "<Escape>", kCancel});
    tk::call({"wm", "protocol", dialog, "WM_DELETE_WINDOW", kCancel});

    // Centred over the main window.
    tk::call({"update", "idletasks"});
    int x = std::stoi(tk::call({"winfo", "rootx", "."})) + std::stoi(tk::call({"winfo", "width", "."})) / 2 -
            std::stoi(tk::call({"winfo", "reqwidth", dialog})) / 2;
    int y = std::stoi(tk::call({"winfo", "rooty", "."})) + std::stoi(tk::call({"winfo", "height", "."})) / 2 -
            std::stoi(tk::call({"winfo", "reqheight", dialog})) / 2;
    tk::call({"wm", "geometry", dialog, "+" + std::to_string(x) + "+" + std::to_string(y)});

    // Modal once it is on the screen: the grab keeps every other window of ours idle.
    while (!answer->done && tk::call({"winfo", "viewable", dialog}) != "1") Tcl_DoOneEvent(TCL_ALL_EVENTS);
    if (!answer->done) {
        tk::call({"grab", "set", dialog});
        tk::call({"focus", "-force", entry});
    }
    while (!answer->done && tk::call({"winfo", "exists", dialog}) == "1") Tcl_DoOneEvent(TCL_ALL_EVENTS);
    return answer->typed;
}

}  // namespace workflows
