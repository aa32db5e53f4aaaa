#include "toolkit/selection.hpp"

#include <X11/Xatom.h>
#include <tk.h>

#include <algorithm>
#include <list>
#include <optional>

#include "common/utf8.hpp"
#include "toolkit/tk.hpp"

namespace tk {

namespace {

// Tk answers in one property below 4,000 bytes and in INCR chunks of at most that many
// above; ours keep both, so that any program that read Tk's answers reads ours.
constexpr std::size_t kChunk = 4000;
// Seconds without a word from the other program before a transfer is given up, as the
// toolkit's own.
constexpr int kPatience = 5;

const char kNoAnswer[] = "the program that holds it did not answer";
const char kNoText[] = "it holds no text";
const char kNotUnicode[] = "its text is not valid Unicode";
const char kOtherForm[] = "it came in a form this program does not read";

SelectionText unreadable(const char* why) {
    return {SelectionText::Outcome::unreadable, {}, why};
}

// A Tcl command of separate words, run with the interpreter's result kept as it was:
// these run inside event handlers, in the middle of whatever command the loop interrupted.
// Returns the result (a new reference), or null when the command failed.
Tcl_Obj* eval_kept(Tcl_Interp* interp, std::initializer_list<const char*> words) {
    std::vector<Tcl_Obj*> objv;
    for (const char* w : words) {
        objv.push_back(Tcl_NewStringObj(w, -1));
        Tcl_IncrRefCount(objv.back());
    }
    Tcl_InterpState kept = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_Obj* result = nullptr;
    if (Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL) == TCL_OK) {
        result = Tcl_GetObjResult(interp);
        Tcl_IncrRefCount(result);
    }
    Tcl_RestoreInterpState(interp, kept);
    for (Tcl_Obj* o : objv) Tcl_DecrRefCount(o);
    return result;
}

std::string latin1_to_utf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (char c : latin1) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// An INCR answer of ours under way: the rest goes out a chunk each time the requestor
// deletes the property.
struct Transfer {
    Window requestor;
    Atom property;
    std::string bytes;
    std::size_t sent = 0;
    int idle = 0;
};

// A selection we asked for ourselves, on a window of our own.
struct Reading {
    Atom selection;
    Window window;
    Atom property;
    const std::function<bool(std::size_t)>* too_large;
    bool incr = false;
    Atom type = None;
    std::string bytes;
    int idle = 0;
    Tcl_TimerToken timer = nullptr;
    bool declined = false;  // the owner has no such form
    bool ended = false;     // an INCR transfer came to its empty chunk
    std::optional<SelectionText> result;
};

// An INCR transfer we stopped reading (too large): its chunks are taken and dropped to its
// end, or the owner would wait for us and answer nobody else meanwhile.
struct Drain {
    Window window;
    int idle = 0;
};

// What one interpreter's windows need of the X side.
struct Selections {
    Tcl_Interp* interp;
    Tk_Window main;
    Display* display;
    Atom utf8, incr, paste_property;
    std::list<Transfer> transfers;
    std::list<Drain> drains;
    Tcl_TimerToken ticking = nullptr;  // while either list holds one
    Reading* reading = nullptr;
};

// X errors from our own requests are expected (a requestor's window can be gone at any
// time); the toolkit drops those of a handler's span.
class IgnoreErrors {
public:
    explicit IgnoreErrors(Display* d) : handler_(Tk_CreateErrorHandler(d, -1, -1, -1, nullptr, nullptr)) {}
    ~IgnoreErrors() { Tk_DeleteErrorHandler(handler_); }
    IgnoreErrors(const IgnoreErrors&) = delete;
    IgnoreErrors& operator=(const IgnoreErrors&) = delete;

private:
    Tk_ErrorHandler handler_;
};

void notify(Selections& s, const XSelectionRequestEvent& req, Atom property) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.send_event = True;
    reply.xselection.display = req.display;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.property = property;
    reply.xselection.time = req.time;
    XSendEvent(s.display, req.requestor, False, 0, &reply);
}

// ---- Offering -------------------------------------------------------------------------

// The next chunk; false when it was the empty one that ends the transfer.
bool send_chunk(Selections& s, Transfer& t) {
    const std::size_t n = std::min(kChunk, t.bytes.size() - t.sent);
    std::size_t cut = n;
    // A chunk ends between two characters, for requestors that decode each on its own.
    if (t.sent + cut < t.bytes.size())
        while (cut > 0 && (static_cast<unsigned char>(t.bytes[t.sent + cut]) & 0xC0) == 0x80) --cut;
    if (cut == 0) cut = n;
    XChangeProperty(s.display, t.requestor, t.property, s.utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.bytes.data() + t.sent), static_cast<int>(cut));
    t.sent += cut;
    t.idle = 0;
    return cut > 0;
}

void end_transfer(Selections& s, std::list<Transfer>::iterator it) {
    const Window requestor = it->requestor;
    s.transfers.erase(it);
    const bool more = std::any_of(s.transfers.begin(), s.transfers.end(),
                                  [&](const Transfer& t) { return t.requestor == requestor; });
    if (!more) XSelectInput(s.display, requestor, 0);
}

void tick(ClientData data);

void keep_ticking(Selections& s) {
    if (s.ticking == nullptr && !(s.transfers.empty() && s.drains.empty()))
        s.ticking = Tcl_CreateTimerHandler(1000, tick, &s);
}

// Once a second: transfers and drains silent for too long are given up.
void tick(ClientData data) {
    auto& s = *static_cast<Selections*>(data);
    s.ticking = nullptr;
    IgnoreErrors quiet(s.display);
    for (auto it = s.transfers.begin(); it != s.transfers.end();) {
        auto next = std::next(it);
        if (++it->idle >= kPatience) end_transfer(s, it);
        it = next;
    }
    for (auto it = s.drains.begin(); it != s.drains.end();) {
        auto next = std::next(it);
        if (++it->idle >= kPatience) {
            XDestroyWindow(s.display, it->window);
            s.drains.erase(it);
        }
        it = next;
    }
    keep_ticking(s);
}

// A request for UTF8_STRING of a selection we own: answered here with the UTF-8 of its
// text, which the toolkit reads from its own handler. Anything else stays the toolkit's.
bool answer(Selections& s, const XSelectionRequestEvent& req) {
    if (req.target != s.utf8) return false;
    // Still ours: the toolkit then holds the text and hands it over locally. (A request
    // that comes after we gave the selection up is left to the toolkit, which refuses it.)
    if (XGetSelectionOwner(s.display, req.selection) != req.owner) return false;
    const char* name = Tk_GetAtomName(s.main, req.selection);
    Tcl_Obj* text = eval_kept(s.interp, {"selection", "get", "-displayof", ".", "-selection", name, "-type", "UTF8_STRING"});
    if (text == nullptr) return false;  // no text: the toolkit refuses it as before
    std::optional<std::string> bytes;
    try {
        bytes = from_tcl(text);
    } catch (const std::exception&) {
        // No UTF-8 form (an unpaired surrogate), or no memory: refused, never sent wrong.
    }
    Tcl_DecrRefCount(text);

    IgnoreErrors quiet(s.display);
    const Atom property = req.property != None ? req.property : req.target;
    if (!bytes) {
        notify(s, req, None);
    } else if (bytes->size() < kChunk) {
        XChangeProperty(s.display, req.requestor, property, s.utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<int>(bytes->size()));
        notify(s, req, property);
    } else {
        XSelectInput(s.display, req.requestor, PropertyChangeMask);
        const long size = static_cast<long>(bytes->size());
        XChangeProperty(s.display, req.requestor, property, s.incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        s.transfers.push_back(Transfer{req.requestor, property, std::move(*bytes)});
        keep_ticking(s);
        notify(s, req, property);
    }
    XFlush(s.display);
    return true;
}

bool next_chunk(Selections& s, const XPropertyEvent& ev) {
    if (ev.state != PropertyDelete) return false;
    auto it = std::find_if(s.transfers.begin(), s.transfers.end(),
                           [&](const Transfer& t) { return t.requestor == ev.window && t.property == ev.atom; });
    if (it == s.transfers.end()) return false;
    IgnoreErrors quiet(s.display);
    if (!send_chunk(s, *it)) end_transfer(s, it);
    XFlush(s.display);
    return true;
}

// ---- Reading --------------------------------------------------------------------------

struct Property {
    Atom type = None;
    int format = 0;
    std::string bytes;       // what was read
    unsigned long rest = 0;  // bytes left unread
};

// `words` 32-bit units of our property, from the start; deleted when read whole.
Property get_property(Selections& s, Reading& r, long words, bool remove) {
    Property p;
    unsigned long items = 0;
    unsigned char* data = nullptr;
    IgnoreErrors quiet(s.display);
    if (XGetWindowProperty(s.display, r.window, r.property, 0, words, remove ? True : False, AnyPropertyType, &p.type,
                           &p.format, &items, &p.rest, &data) != Success)
        p.type = None;
    if (data != nullptr) {
        std::size_t unit = p.format == 32 ? sizeof(long) : p.format == 16 ? sizeof(short) : 1;
        p.bytes.assign(reinterpret_cast<const char*>(data), items * unit);
        XFree(data);
    }
    return p;
}

void finish(Reading& r) {
    if (r.type == XA_STRING) return void(r.result = SelectionText{SelectionText::Outcome::text, latin1_to_utf8(r.bytes), {}});
    // Through Tcl's "utf-8" decoder, as the toolkit takes the text in: a pair of surrogates
    // (as older Tk programs send a character beyond U+FFFF) is that character; what then
    // has no UTF-8 form, such as a surrogate on its own, is refused.
    Tcl_Obj* text = to_tcl(r.bytes);
    Tcl_IncrRefCount(text);
    try {
        r.result = SelectionText{SelectionText::Outcome::text, from_tcl(text), {}};
    } catch (const common::Utf8Error&) {
        r.result = unreadable(kNotUnicode);
    }
    Tcl_DecrRefCount(text);
}

bool text_type(Selections& s, const Property& p) {
    return p.format == 8 && (p.type == s.utf8 || p.type == XA_STRING);
}

// The answer has arrived in our property: one piece, or the start of an INCR transfer.
void first_answer(Selections& s, Reading& r) {
    Property head = get_property(s, r, 0, false);
    if (head.type == s.incr) {
        Property size = get_property(s, r, 1, true);  // the deletion starts the transfer
        r.incr = true;
        if (size.format == 32 && size.bytes.size() == sizeof(long)) {
            long lower_bound = 0;
            std::copy_n(size.bytes.data(), sizeof lower_bound, reinterpret_cast<char*>(&lower_bound));
            if (lower_bound > 0 && (*r.too_large)(static_cast<std::size_t>(lower_bound))) {
                r.result = SelectionText{SelectionText::Outcome::refused, {}, {}};
                return;
            }
        }
        return;
    }
    if (!text_type(s, head)) return void(r.result = unreadable(head.type == None ? kNoText : kOtherForm));
    if ((*r.too_large)(head.rest)) {
        XDeleteProperty(s.display, r.window, r.property);
        return void(r.result = SelectionText{SelectionText::Outcome::refused, {}, {}});
    }
    Property whole = get_property(s, r, static_cast<long>((head.rest + 3) / 4), true);
    if (whole.rest != 0 || whole.type != head.type) return void(r.result = unreadable(kOtherForm));
    r.type = whole.type;
    r.bytes = std::move(whole.bytes);
    finish(r);
}

void incr_chunk(Selections& s, Reading& r) {
    Property head = get_property(s, r, 0, false);
    if (head.type == None) return;  // the deletion of a chunk read before
    Property chunk = get_property(s, r, static_cast<long>((head.rest + 3) / 4), true);
    r.idle = 0;
    if (chunk.bytes.empty()) {
        r.ended = true;
        return finish(r);
    }
    if (!text_type(s, chunk) || (r.type != None && chunk.type != r.type))
        return void(r.result = unreadable(kOtherForm));
    r.type = chunk.type;
    r.bytes += chunk.bytes;
    if ((*r.too_large)(r.bytes.size())) r.result = SelectionText{SelectionText::Outcome::refused, {}, {}};
}

bool reading_event(Selections& s, XEvent& ev) {
    Reading* r = s.reading;
    if (r == nullptr || r->result) return false;
    if (ev.type == SelectionNotify && ev.xselection.requestor == r->window) {
        if (ev.xselection.selection != r->selection) return true;
        if (ev.xselection.property == None) {
            r->declined = true;
            r->result = unreadable(kNoText);
        } else {
            first_answer(s, *r);
        }
        return true;
    }
    if (ev.type == PropertyNotify && ev.xproperty.window == r->window) {
        if (r->incr && ev.xproperty.atom == r->property && ev.xproperty.state == PropertyNewValue) incr_chunk(s, *r);
        return true;
    }
    return false;
}

void reading_tick(ClientData data) {
    auto& r = *static_cast<Reading*>(data);
    r.timer = nullptr;
    if (r.result) return;
    if (++r.idle >= kPatience) return void(r.result = unreadable(kNoAnswer));
    r.timer = Tcl_CreateTimerHandler(1000, reading_tick, data);
}

bool drain_event(Selections& s, const XEvent& ev) {
    if (ev.type != PropertyNotify) return false;
    auto it = std::find_if(s.drains.begin(), s.drains.end(), [&](const Drain& d) { return d.window == ev.xproperty.window; });
    if (it == s.drains.end()) return false;
    if (ev.xproperty.atom != s.paste_property || ev.xproperty.state != PropertyNewValue) return true;
    IgnoreErrors quiet(s.display);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, rest = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(s.display, it->window, s.paste_property, 0, 0, False, AnyPropertyType, &type, &format, &items,
                       &rest, &data);
    if (data != nullptr) XFree(data);
    XDeleteProperty(s.display, it->window, s.paste_property);  // the owner sends the next
    it->idle = 0;
    if (rest == 0) {  // the empty chunk: the owner is done
        XDestroyWindow(s.display, it->window);
        s.drains.erase(it);
    }
    XFlush(s.display);
    return true;
}

int on_event(ClientData data, XEvent* ev) {
    auto& s = *static_cast<Selections*>(data);
    if (ev->xany.display != s.display) return 0;
    try {
        if (reading_event(s, *ev)) return 1;
        if (drain_event(s, *ev)) return 1;
        if (ev->type == SelectionRequest) return answer(s, ev->xselectionrequest) ? 1 : 0;
        if (ev->type == PropertyNotify) return next_chunk(s, ev->xproperty) ? 1 : 0;
    } catch (const std::exception&) {
        // Out of memory for a copy: the toolkit's own handling goes on.
    }
    return 0;
}

void forget(ClientData data, Tcl_Interp*) {
    auto* s = static_cast<Selections*>(data);
    Tk_DeleteGenericHandler(on_event, s);
    if (s->ticking != nullptr) Tcl_DeleteTimerHandler(s->ticking);
    delete s;
}

// The interpreter's record, made at the first use.
Selections& selections() {
    Tcl_Interp* interp = current();
    static const char kKey[] = "velqorin-selections";
    if (auto* s = static_cast<Selections*>(Tcl_GetAssocData(interp, kKey, nullptr))) return *s;
    Tk_Window main = Tk_MainWindow(interp);
    if (main == nullptr) throw TclError("no main window");
    auto* s = new Selections{};
    s->interp = interp;
    s->main = main;
    s->display = Tk_Display(main);
    s->utf8 = Tk_InternAtom(main, "UTF8_STRING");
    s->incr = Tk_InternAtom(main, "INCR");
    s->paste_property = Tk_InternAtom(main, "VELQORIN_PASTE");
    Tcl_SetAssocData(interp, kKey, forget, s);
    Tk_CreateGenericHandler(on_event, s);
    return *s;
}

// Another program's selection, asked for on a window of our own and read whole whatever
// its size (up to what `too_large` lets through), as UTF8_STRING or, where the owner has
// no such form, as STRING.
SelectionText read_from_other_program(Atom selection, const std::function<bool(std::size_t)>& too_large) {
    Selections& s = selections();
    if (s.reading != nullptr) return {};  // a paste already waits for its answer
    Tcl_Preserve(s.interp);
    SelectionText got = unreadable(kNoText);
    for (const Atom target : {s.utf8, static_cast<Atom>(XA_STRING)}) {
        Reading r{};
        r.selection = selection;
        r.property = s.paste_property;
        r.too_large = &too_large;
        {
            IgnoreErrors quiet(s.display);
            r.window = XCreateSimpleWindow(s.display, DefaultRootWindow(s.display), 0, 0, 1, 1, 0, 0, 0);
            XSelectInput(s.display, r.window, PropertyChangeMask);
            XConvertSelection(s.display, selection, target, r.property, r.window, CurrentTime);
            XFlush(s.display);
        }
        s.reading = &r;
        r.timer = Tcl_CreateTimerHandler(1000, reading_tick, &r);
        while (!r.result) Tcl_DoOneEvent(0);
        if (r.timer != nullptr) Tcl_DeleteTimerHandler(r.timer);
        s.reading = nullptr;
        if (r.incr && !r.ended) {
            s.drains.push_back(Drain{r.window});
            keep_ticking(s);
        } else {
            IgnoreErrors quiet(s.display);
            XDestroyWindow(s.display, r.window);  // its property goes with it
            XFlush(s.display);
        }
        got = std::move(*r.result);
        if (!r.declined) break;
    }
    Tcl_Release(s.interp);
    return got;
}

}  // namespace

SelectionText read_selection(const std::string& window, const std::string& selection,
                             const std::function<bool(std::size_t)>& too_large) {
    Selections& s = selections();
    const Atom atom = Tk_InternAtom(s.main, selection.c_str());
    const Window owner = XGetSelectionOwner(s.display, atom);
    if (owner == None) return {};
    if (Tk_IdToWindow(s.display, owner) == nullptr) return read_from_other_program(atom, too_large);
    // Ours: the toolkit hands its own text over without the server, as its bindings read it.
    for (const char* target : {"UTF8_STRING", "STRING"}) {
        Tcl_Obj* text = eval_kept(
            s.interp, {"selection", "get", "-displayof", window.c_str(), "-selection", selection.c_str(), "-type", target});
        if (text == nullptr) continue;
        SelectionText got{SelectionText::Outcome::text, {}, {}};
        try {
            got.text = from_tcl(text);
        } catch (const common::Utf8Error&) {
            got = unreadable(kNotUnicode);
        }
        Tcl_DecrRefCount(text);
        return got;
    }
    return {};  // an entry that owns the primary selection after its selected text went
}

void offer_utf8_selections() {
    selections();
}

}  // namespace tk
