#pragma once
// The thin binding to Tcl/Tk: one interpreter per root window, calls made of separate
// words (never a script pasted together from user text), C++ commands, the event loop.
#include <tcl.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.hpp"

namespace tk {

struct TclError : common::Error {
    using common::Error::Error;
};

// A Tcl interpreter with Tk loaded, whose root window is ".". While it exists it is the
// current interpreter, the one that every call below talks to.
class Interp {
public:
    Interp();
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;
    Tcl_Interp* get() const { return interp_; }

private:
    Tcl_Interp* interp_;
    Tcl_Interp* previous_;
};

// The current interpreter; throws TclError when there is none.
Tcl_Interp* current();

// UTF-8 text to a Tcl object and back. Tcl keeps strings in a form of its own (NUL as two
// bytes, characters beyond the BMP as surrogates), so every text crosses through the
// "utf-8" encoding; a text with no UTF-8 form (an unpaired surrogate) throws Utf8Error.
Tcl_Obj* to_tcl(std::string_view utf8);
std::string from_tcl(Tcl_Obj* obj);

// Tcl's lengths are ints: throws common::TooLargeError when texts of these UTF-8 lengths,
// together, would pass the longest Tcl string (2^31 - 1 bytes) once in Tcl's own form.
void check_length(std::initializer_list<std::string_view> utf8);

// One word of a command: a text, a number or a Tcl object.
class Word {
public:
    Word(std::string_view text) : obj_(to_tcl(text)) {}
    Word(const std::string& text) : obj_(to_tcl(text)) {}
    Word(const char* text) : obj_(to_tcl(text)) {}
    Word(int value) : obj_(Tcl_NewIntObj(value)) {}
    Word(Tcl_Obj* obj) : obj_(obj) {}
    Tcl_Obj* obj() const { return obj_; }

private:
    Tcl_Obj* obj_;
};

// Runs one command, each word its own Tcl_Obj; returns its result as UTF-8 text.
// Throws TclError with the interpreter's message when the command fails.
std::string call(std::initializer_list<Word> words);
std::string call(const std::vector<Word>& words);
// The same, with the result as a Tcl object (a new reference the caller must release).
Tcl_Obj* call_obj(const std::vector<Word>& words);

// A command's result held without copying it: a view of its UTF-8 text (Tcl's own bytes
// when they are plain ASCII, a converted copy otherwise). Large texts, such as a cipher
// body in a text box, are then read without a copy.
class Result {
public:
    explicit Result(std::initializer_list<Word> words);
    ~Result();
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    std::string_view view() const { return view_; }

private:
    Tcl_Obj* obj_;
    std::string converted_;
    std::string_view view_;
};

// A Tcl list of the given words, for options that take a list or a script of one command.
Tcl_Obj* list(std::initializer_list<Word> words);

// Makes a Tcl command that runs `handler` with its arguments as UTF-8 texts and returns
// the handler's result. An exception from the handler is reported on standard error in
// one line and the command returns normally, so the event loop goes on.
using Handler = std::function<std::string(const std::vector<std::string>& args)>;
void create_command(const std::string& name, Handler handler);

// Processes events until the root window is gone or `*quit` becomes true.
void run_event_loop(const bool* quit);
// Processes every pending event and idle task, as Tk's "update" does.
void update();

// The toolkit's modal message boxes.
void show_error(const std::string& title, const std::string& message);
void show_info(const std::string& title, const std::string& message);

// When set, show_error and show_info hand their box to `hook` instead (icon "error" or
// "info"), so that code showing boxes can run without a display. The program never sets
// it; an empty hook brings the real boxes back.
using MessageBoxHook =
    std::function<void(const std::string& icon, const std::string& title, const std::string& message)>;
void set_message_box_hook(MessageBoxHook hook);

}  // namespace tk
