#include "toolkit/tk.hpp"

#include <tk.h>

#include <algorithm>
#include <iostream>
#include <mutex>

#include "common/utf8.hpp"

namespace tk {

namespace {

constexpr std::size_t kMaxLength = 2147483647;  // the longest Tcl 8.6 string

Tcl_Interp* g_current = nullptr;
Tcl_Encoding g_utf8 = nullptr;

void init_tcl_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        Tcl_FindExecutable(nullptr);
        g_utf8 = Tcl_GetEncoding(nullptr, "utf-8");
    });
}

// Plain ASCII without NUL is the same in both forms and needs no conversion.
bool needs_conversion(std::string_view s) {
    if (!common::is_ascii(s)) return true;
    return s.find('\0') != std::string_view::npos;
}

// Tcl's lengths are ints: a longer text is refused, never cut short or wrapped.
void check_tcl_length(std::size_t n) {
    if (n > kMaxLength)
        throw common::TooLargeError("The text is too long for the window: a text box holds at most " +
                                    std::to_string(kMaxLength / (1024 * 1024)) + " MiB.");
}

// The length of a UTF-8 text in Tcl's form: NUL takes two bytes there and a character
// beyond the BMP six, so a text that fits may not fit once converted. (Each byte that is
// not UTF-8 takes two as well; the result is then a lower bound.)
std::size_t internal_length(std::string_view utf8) {
    std::size_t grown = utf8.size();
    for (char c : utf8) grown += c == '\0' ? 1 : (static_cast<unsigned char>(c) & 0xF8) == 0xF0 ? 2 : 0;
    return grown;
}

// Runs Tcl's "utf-8" encoding over `src`, into Tcl's form (`to_internal`) or out of it, in a
// buffer of our own that grows as needed: Tcl's own string buffers double an int and
// overflow for results past about 1.6 GB. `expected` is the length the result should have.
std::string convert(bool to_internal, std::string_view src, std::size_t expected) {
    init_tcl_once();
    constexpr std::size_t kSlack = 16;  // room for the NUL and a character that ends the buffer
    std::string out(expected + kSlack, '\0');
    std::size_t read = 0, wrote = 0;
    int flags = TCL_ENCODING_START | TCL_ENCODING_END;
    Tcl_EncodingState encoding_state = nullptr;
    for (;;) {
        int src_len = static_cast<int>(std::min(src.size() - read, kMaxLength));
        int dst_len = static_cast<int>(std::min(out.size() - wrote, kMaxLength));
        int src_read = 0, dst_wrote = 0;
        int rc = to_internal ? Tcl_ExternalToUtf(nullptr, g_utf8, src.data() + read, src_len, flags, &encoding_state,
                                                 out.data() + wrote, dst_len, &src_read, &dst_wrote, nullptr)
                             : Tcl_UtfToExternal(nullptr, g_utf8, src.data() + read, src_len, flags, &encoding_state,
                                                 out.data() + wrote, dst_len, &src_read, &dst_wrote, nullptr);
        read += static_cast<std::size_t>(src_read);
        wrote += static_cast<std::size_t>(dst_wrote);
        flags &= ~TCL_ENCODING_START;
        if (rc != TCL_CONVERT_NOSPACE || read == src.size()) break;
        out.resize(out.size() + std::max(src.size() - read, std::size_t{64}) + kSlack);
    }
    out.resize(wrote);
    return out;
}

struct CommandData {
    std::string name;
    Handler handler;
};

// A report that could not be written (standard error on a full disk) leaves std::cerr
// failed, which would silence every later one: each report tries again.
void report(const std::string& command, const char* what) {
    std::cerr.clear();
    std::cerr << "velqorin: " << command << ": " << what << std::endl;
}

int trampoline(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* cmd = static_cast<CommandData*>(data);
    try {
        std::vector<std::string> args;
        args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
        for (int i = 1; i < objc; ++i) args.push_back(from_tcl(objv[i]));
        std::string result = cmd->handler(args);
        Tcl_SetObjResult(interp, to_tcl(result));
    } catch (const std::exception& e) {
        // Never the data the handler worked on: only which handler failed and why.
        report(cmd->name, e.what());
        Tcl_ResetResult(interp);
    } catch (...) {
        report(cmd->name, "unknown error");
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

void delete_command(ClientData data) {
    delete static_cast<CommandData*>(data);
}

}  // namespace

Interp::Interp() : interp_(nullptr), previous_(g_current) {
    init_tcl_once();
    interp_ = Tcl_CreateInterp();
    if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
        std::string message = Tcl_GetStringResult(interp_);
        Tcl_DeleteInterp(interp_);
        throw TclError("Cannot start the toolkit: " + message);
    }
    g_current = interp_;
}

Interp::~Interp() {
    if (Tk_MainWindow(interp_) != nullptr) Tcl_EvalEx(interp_, "destroy .", -1, TCL_EVAL_GLOBAL);
    Tcl_DeleteInterp(interp_);
    // Let Tk finish tearing down its windows before another root window is made.
    while (Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS)) {
    }
    g_current = previous_;
}

Tcl_Interp* current() {
    if (g_current == nullptr) throw TclError("No toolkit interpreter is running.");
    return g_current;
}

Tcl_Obj* to_tcl(std::string_view utf8) {
    check_tcl_length(utf8.size());
    if (!needs_conversion(utf8)) return Tcl_NewStringObj(utf8.data(), static_cast<int>(utf8.size()));
    std::size_t grown = internal_length(utf8);
    check_tcl_length(grown);
    std::string internal = convert(true, utf8, grown);
    check_tcl_length(internal.size());
    return Tcl_NewStringObj(internal.data(), static_cast<int>(internal.size()));
}

void check_length(std::initializer_list<std::string_view> utf8) {
    std::size_t total = 0;
    for (std::string_view s : utf8) total += s.size();
    check_tcl_length(total);
    if (total <= kMaxLength / 2) return;  // no text grows to more than twice its length
    total = 0;
    for (std::string_view s : utf8) total += internal_length(s);
    check_tcl_length(total);
}

std::string from_tcl(Tcl_Obj* obj) {
    int len = 0;
    const char* s = Tcl_GetStringFromObj(obj, &len);
    std::string_view internal(s, static_cast<std::size_t>(len));
    if (common::is_ascii(internal)) return std::string(internal);
    std::string out = convert(false, internal, internal.size());
    if (!common::is_utf8(out)) throw common::Utf8Error("The text has no UTF-8 form.");
    return out;
}

Tcl_Obj* call_obj(const std::vector<Word>& words) {
    Tcl_Interp* interp = current();
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const Word& w : words) {
        Tcl_IncrRefCount(w.obj());
        objv.push_back(w.obj());
    }
    int rc = Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj* o : objv) Tcl_DecrRefCount(o);
    if (rc != TCL_OK) {
        std::string message = Tcl_GetStringResult(interp);
        throw TclError(message);
    }
    Tcl_Obj* result = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(result);
    return result;
}

std::string call(const std::vector<Word>& words) {
    Tcl_Obj* result = call_obj(words);
    std::string out;
    try {
        out = from_tcl(result);
    } catch (...) {
        Tcl_DecrRefCount(result);
        throw;
    }
    Tcl_DecrRefCount(result);
    return out;
}

Result::Result(std::initializer_list<Word> words) : obj_(call_obj(std::vector<Word>(words))) {
    int len = 0;
    const char* s = Tcl_GetStringFromObj(obj_, &len);
    view_ = std::string_view(s, static_cast<std::size_t>(len));
    if (common::is_ascii(view_)) return;
    try {
        converted_ = from_tcl(obj_);
    } catch (...) {
        Tcl_DecrRefCount(obj_);
        throw;
    }
    view_ = converted_;
}

Result::~Result() {
    Tcl_DecrRefCount(obj_);
}

std::string call(std::initializer_list<Word> words) {
    return call(std::vector<Word>(words));
}

Tcl_Obj* list(std::initializer_list<Word> words) {
    Tcl_Obj* l = Tcl_NewListObj(0, nullptr);
    for (const Word& w : words) Tcl_ListObjAppendElement(nullptr, l, w.obj());
    return l;
}

void create_command(const std::string& name, Handler handler) {
    auto* data = new CommandData{name, std::move(handler)};
    Tcl_CreateObjCommand(current(), name.c_str(), trampoline, data, delete_command);
}

void run_event_loop(const bool* quit) {
    while (!(quit != nullptr && *quit) && Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

void update() {
    while (Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS)) {
    }
}

namespace {
MessageBoxHook g_message_box_hook;

void show_box(const char* icon, const std::string& title, const std::string& message) {
    if (g_message_box_hook) return g_message_box_hook(icon, title, message);
    call({"tk_messageBox", "-icon", icon, "-type", "ok", "-title", title, "-message", message});
}
}  // namespace

void show_error(const std::string& title, const std::string& message) {
    show_box("error", title, message);
}

void show_info(const std::string& title, const std::string& message) {
    show_box("info", title, message);
}

void set_message_box_hook(MessageBoxHook hook) {
    g_message_box_hook = std::move(hook);
}

}  // namespace tk
