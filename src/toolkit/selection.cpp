#include "toolkit/selection.hpp"

#include <X11/Xatom.h>
#include <tk.h>

#include <algorithm>
#include <list>
#include <memory>
#include <optional>
#include <vector>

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

// A reference to a Tcl object, given back when it goes.
struct DecrRef {
    void operator()(Tcl_Obj* obj) const { Tcl_DecrRefCount(obj); }
};
using ObjRef = std::unique_ptr<Tcl_Obj, DecrRef>;

ObjRef hold(Tcl_Obj* obj) {
    Tcl_IncrRefCount(obj);
    return ObjRef(obj);
}

// A Tcl command of separate words, run with the interpreter's result kept as it was:
// these run inside event handlers, in the middle of whatever command the loop interrupted.
// Returns the result, or null when the command failed.
ObjRef eval_kept(Tcl_Interp* interp, std::initializer_list<const char*> words) {
    std::vector<Tcl_Obj*> objv;
    for (const char* w : words) {
        objv.push_back(Tcl_NewStringObj(w, -1));
        Tcl_IncrRefCount(objv.back());
    }
    Tcl_InterpState kept = Tcl_SaveInterpState(interp, TCL_OK);
    ObjRef result;
    if (Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL) == TCL_OK)
        result = hold(Tcl_GetObjResult(interp));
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

// An INCR transfer we stopped reading (too large): its chunks are taken and dropped to its
// end, or the owner would wait for us and answer nobody else meanwhile.
struct Drain {
    Window window;
    int idle = 0;
};

// A selection we asked another program for, on a window of our own. The event handler
// only notes what arrived; the waiting loop reads it, and asks too_large, outside it.
struct Reading {
    Atom selection;
    Window window;
    Atom property;
    bool notified = false;     // the owner's SelectionNotify came
    Atom answer = None;        // its property: None when the owner has no such form
    bool chunk_ready = false;  // an INCR chunk waits in our property
    bool incr = false;         // an INCR transfer began
    bool ended = false;        // it came to its empty chunk
    bool asking = false;       // too_large is being asked (its box may be up)
    bool timed_out = false;
    Atom type = None;
    std::string bytes;
    int idle = 0;
    Tcl_TimerToken timer = nullptr;
    std::optional<SelectionText> result;
};

// What one interpreter's windows need of the X side.
struct Selections {
    Tcl_Interp* interp;
    Display* display;
    Atom utf8, incr, paste_property;
    std::list<Transfer> transfers;
    std::list<Drain> drains;
    Tcl_TimerToken ticking = nullptr;  // while either list holds one
    Reading* reading = nullptr;
    bool answering = false;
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

// ---- Offering -------------------------------------------------------------------------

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

// As the toolkit ends its own transfers: the requestor's property changes no longer reach us.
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
    if (req.target != s.utf8 || s.answering) return false;
    Tk_Window main = Tk_MainWindow(s.interp);
    if (main == nullptr) return false;  // the window is gone: the toolkit's to refuse
    // Still ours, so the toolkit holds the text and hands it over without the server.
    // (A request that comes after another program took the selection is the toolkit's.)
    if (XGetSelectionOwner(s.display, req.selection) != req.owner) return false;
    ObjRef text;
    {
        struct Answering {
            bool& flag;
            explicit Answering(bool& f) : flag(f) { flag = true; }
            ~Answering() { flag = false; }
        } answering(s.answering);
        text = eval_kept(s.interp, {"selection", "get", "-displayof", ".", "-selection",
                                    Tk_GetAtomName(main, req.selection), "-type", "UTF8_STRING"});
    }
    if (!text) return false;  // no text: the toolkit refuses it as before
    std::optional<std::string> bytes;
    try {
        bytes = from_tcl(text.get());
    } catch (const std::exception&) {
        // No UTF-8 form (an unpaired surrogate), or no memory: refused, never sent wrong.
    }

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

// A new request into the property of one of our transfers: the requestor gave that one up.
void drop_given_up(Selections& s, const XSelectionRequestEvent& req) {
    const Atom property = req.property != None ? req.property : req.target;
    auto it = std::find_if(s.transfers.begin(), s.transfers.end(),
                           [&](const Transfer& t) { return t.requestor == req.requestor && t.property == property; });
    if (it == s.transfers.end()) return;
    IgnoreErrors quiet(s.display);
    end_transfer(s, it);
}

// The property of one of our transfers changed: a deletion asks for the next chunk; our
// own writes are ours to drop.
bool transfer_event(Selections& s, const XPropertyEvent& ev) {
    auto it = std::find_if(s.transfers.begin(), s.transfers.end(),
                           [&](const Transfer& t) { return t.requestor == ev.window && t.property == ev.atom; });
    if (it == s.transfers.end()) return false;
    if (ev.state != PropertyDelete) return true;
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

// `words` 32-bit units of our property on `window`, from the start; deleted when `remove`
// and read whole.
Property get_property(Selections& s, Window window, long words, bool remove) {
    Property p;
    unsigned long items = 0;
    unsigned char* data = nullptr;
    IgnoreErrors quiet(s.display);
    if (XGetWindowProperty(s.display, window, s.paste_property, 0, words, remove ? True : False, AnyPropertyType,
                           &p.type, &p.format, &items, &p.rest, &data) != Success)
        p.type = None;
    if (data != nullptr) {
        std::size_t unit = p.format == 32 ? sizeof(long) : p.format == 16 ? sizeof(short) : 1;
        p.bytes.assign(reinterpret_cast<const char*>(data), items * unit);
        XFree(data);
    }
    return p;
}

bool text_type(Selections& s, const Property& p) {
    return p.format == 8 && (p.type == s.utf8 || p.type == XA_STRING);
}

// too_large, with the reading's clock stopped while its box is up.
bool too_large_now(Reading& r, const std::function<bool(std::size_t)>& too_large, std::size_t n) {
    r.asking = true;
    const bool refuse = too_large(n);
    r.asking = false;
    r.idle = 0;
    if (refuse) r.result = SelectionText{SelectionText::Outcome::refused, {}, {}};
    return refuse;
}

void finish(Reading& r) {
    if (r.type == XA_STRING) return void(r.result = SelectionText{SelectionText::Outcome::text, latin1_to_utf8(r.bytes), {}});
    // Through Tcl's "utf-8" decoder, as the toolkit takes the text in: a pair of surrogates
    // (as older Tk programs send a character beyond U+FFFF) is that character; what then
    // has no UTF-8 form, such as a surrogate on its own, is refused.
    ObjRef text = hold(to_tcl(r.bytes));
    try {
        r.result = SelectionText{SelectionText::Outcome::text, from_tcl(text.get()), {}};
    } catch (const common::Utf8Error&) {
        r.result = unreadable(kNotUnicode);
    }
}

// The owner answered: with none, in one property, or with the start of an INCR transfer.
// The size is decided on before anything is read or the transfer begins.
void on_notify(Selections& s, Reading& r, const std::function<bool(std::size_t)>& too_large) {
    if (r.answer == None) return void(r.result = unreadable(kNoText));
    Property head = get_property(s, r.window, 0, false);
    if (head.type == s.incr) {
        r.incr = true;  // from here on, a transfer stopped short is drained
        Property size = get_property(s, r.window, 1, false);
        if (size.format == 32 && size.bytes.size() == sizeof(long)) {
            long lower_bound = 0;
            std::copy_n(size.bytes.data(), sizeof lower_bound, reinterpret_cast<char*>(&lower_bound));
            if (lower_bound > 0 && too_large_now(r, too_large, static_cast<std::size_t>(lower_bound))) return;
        }
        XDeleteProperty(s.display, r.window, r.property);  // the transfer begins
        XFlush(s.display);
        return;
    }
    if (!text_type(s, head)) return void(r.result = unreadable(head.type == None ? kNoText : kOtherForm));
    if (too_large_now(r, too_large, head.rest)) return;
    Property whole = get_property(s, r.window, static_cast<long>((head.rest + 3) / 4), true);
    if (whole.rest != 0 || whole.type != head.type) return void(r.result = unreadable(kOtherForm));
    r.type = whole.type;
    r.bytes = std::move(whole.bytes);
    finish(r);
}

void on_chunk(Selections& s, Reading& r, const std::function<bool(std::size_t)>& too_large) {
    Property head = get_property(s, r.window, 0, false);
    if (head.type == None) return;
    r.idle = 0;
    if (head.rest == 0) {
        XDeleteProperty(s.display, r.window, r.property);
        r.ended = true;
        return finish(r);
    }
    if (!text_type(s, head) || (r.type != None && head.type != r.type)) return void(r.result = unreadable(kOtherForm));
    if (too_large_now(r, too_large, r.bytes.size() + head.rest)) return;
    Property chunk = get_property(s, r.window, static_cast<long>((head.rest + 3) / 4), true);  // the owner sends the next
    XFlush(s.display);
    r.type = chunk.type;
    r.bytes += chunk.bytes;
}

bool reading_event(Selections& s, const XEvent& ev) {
    Reading* r = s.reading;
    if (r == nullptr) return false;
    if (ev.type == SelectionNotify && ev.xselection.requestor == r->window) {
        if (ev.xselection.selection == r->selection && !r->notified && !r->incr) {
            r->notified = true;
            r->answer = ev.xselection.property;
        }
        return true;
    }
    if (ev.type == PropertyNotify && ev.xproperty.window == r->window) {
        if (r->incr && ev.xproperty.atom == r->property && ev.xproperty.state == PropertyNewValue)
            r->chunk_ready = true;
        return true;
    }
    return false;
}

// Once a second while a reading waits. The clock stands while an answer that came waits
// for the reading's loop (another loop, such as a box, may hold it up) or while too_large
// is asked.
void reading_tick(ClientData data) {
    auto& r = *static_cast<Reading*>(data);
    r.timer = Tcl_CreateTimerHandler(1000, reading_tick, data);
    if (!r.asking && !r.notified && !r.chunk_ready && ++r.idle >= kPatience) r.timed_out = true;
}

bool drain_event(Selections& s, const XEvent& ev) {
    if (ev.type != PropertyNotify) return false;
    auto it = std::find_if(s.drains.begin(), s.drains.end(), [&](const Drain& d) { return d.window == ev.xproperty.window; });
    if (it == s.drains.end()) return false;
    if (ev.xproperty.atom != s.paste_property || ev.xproperty.state != PropertyNewValue) return true;
    const Property head = get_property(s, it->window, 0, false);
    if (head.type == None) return true;  // gone already: a value we deleted
    IgnoreErrors quiet(s.display);
    it->idle = 0;
    XDeleteProperty(s.display, it->window, s.paste_property);  // read: the owner sends the next
    if (head.rest == 0 && head.type != s.incr) {  // the empty chunk: the owner is done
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
        if (reading_event(s, *ev) || drain_event(s, *ev)) return 1;
        if (ev->type == SelectionRequest) {
            drop_given_up(s, ev->xselectionrequest);
            return answer(s, ev->xselectionrequest) ? 1 : 0;
        }
        if (ev->type == PropertyNotify) return transfer_event(s, ev->xproperty) ? 1 : 0;
    } catch (const std::exception&) {
        // Out of memory for a copy: the toolkit's own handling goes on.
    }
    return 0;
}

void forget(ClientData data, Tcl_Interp*) {
    auto* s = static_cast<Selections*>(data);
    Tk_DeleteGenericHandler(on_event, s);
    if (s->ticking != nullptr) Tcl_DeleteTimerHandler(s->ticking);
    {
        IgnoreErrors quiet(s->display);
        for (const Transfer& t : s->transfers) XSelectInput(s->display, t.requestor, 0);
        for (const Drain& d : s->drains) XDestroyWindow(s->display, d.window);
        XFlush(s->display);
    }
    delete s;
}

// The interpreter's record, made at the first use; none once its window is gone.
Selections* selections() {
    Tcl_Interp* interp = current();
    static const char kKey[] = "velqorin-selections";
    if (auto* s = static_cast<Selections*>(Tcl_GetAssocData(interp, kKey, nullptr))) return s;
    Tk_Window main = Tk_MainWindow(interp);
    if (main == nullptr) return nullptr;
    auto* s = new Selections{};
    s->interp = interp;
    s->display = Tk_Display(main);
    s->utf8 = Tk_InternAtom(main, "UTF8_STRING");
    s->incr = Tk_InternAtom(main, "INCR");
    s->paste_property = Tk_InternAtom(main, "VELQORIN_PASTE");
    Tcl_SetAssocData(interp, kKey, forget, s);
    Tk_CreateGenericHandler(on_event, s);
    return s;
}

// One request of ours and its answer, on a window made for it.
class ReadingOf {
public:
    ReadingOf(Selections& s, Atom selection, Atom target) : s_(s) {
        r_.selection = selection;
        r_.property = s.paste_property;
        IgnoreErrors quiet(s.display);
        r_.window = XCreateSimpleWindow(s.display, DefaultRootWindow(s.display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(s.display, r_.window, PropertyChangeMask);
        XConvertSelection(s.display, selection, target, r_.property, r_.window, CurrentTime);
        XFlush(s.display);
        s.reading = &r_;
        r_.timer = Tcl_CreateTimerHandler(1000, reading_tick, &r_);
    }
    ~ReadingOf() {
        Tcl_DeleteTimerHandler(r_.timer);
        s_.reading = nullptr;
        IgnoreErrors quiet(s_.display);
        // A transfer stopped short goes on, to be dropped; so does one that may yet come
        // after we stopped waiting for an answer.
        if ((r_.incr && !r_.ended) || r_.timed_out) {
            XDeleteProperty(s_.display, r_.window, r_.property);
            s_.drains.push_back(Drain{r_.window});
            keep_ticking(s_);
        } else {
            XDestroyWindow(s_.display, r_.window);  // its property goes with it
        }
        XFlush(s_.display);
    }
    ReadingOf(const ReadingOf&) = delete;
    ReadingOf& operator=(const ReadingOf&) = delete;

    // Events are processed until the answer is whole, refused or overdue.
    SelectionText wait(const std::function<bool(std::size_t)>& too_large) {
        while (!r_.result) {
            Tcl_DoOneEvent(0);
            if (r_.notified || r_.chunk_ready) {
                r_.idle = 0;
                r_.timed_out = false;
            }
            if (r_.notified) {
                r_.notified = false;
                on_notify(s_, r_, too_large);
            } else if (r_.chunk_ready) {
                r_.chunk_ready = false;
                on_chunk(s_, r_, too_large);
            } else if (r_.timed_out) {
                r_.result = unreadable(kNoAnswer);
            }
        }
        return std::move(*r_.result);
    }

private:
    Selections& s_;
    Reading r_;
};

// Another program's selection, read whole whatever its size (up to what `too_large` lets
// through), as UTF8_STRING or, where the owner has no such form, as STRING.
SelectionText read_from_other_program(Selections& s, Atom selection, const std::function<bool(std::size_t)>& too_large) {
    if (s.reading != nullptr) return {};  // a paste already waits for its answer
    Tcl_Preserve(s.interp);
    struct Release {
        Tcl_Interp* interp;
        ~Release() { Tcl_Release(interp); }
    } release{s.interp};
    {
        ReadingOf utf8(s, selection, s.utf8);
        SelectionText got = utf8.wait(too_large);
        // Not as UTF-8 (none, or in a form we do not read): as STRING, then.
        if (got.outcome != SelectionText::Outcome::unreadable || (got.why != kNoText && got.why != kOtherForm))
            return got;
    }
    ReadingOf latin1(s, selection, XA_STRING);
    return latin1.wait(too_large);
}

}  // namespace

SelectionText read_selection(const std::string& window, const std::string& selection,
                             const std::function<bool(std::size_t)>& too_large) {
    Selections* s = selections();
    Tk_Window main = Tk_MainWindow(current());
    if (s == nullptr || main == nullptr) return {};
    const Atom atom = Tk_InternAtom(main, selection.c_str());
    const Window owner = XGetSelectionOwner(s->display, atom);
    if (owner == None) return {};
    if (Tk_IdToWindow(s->display, owner) == nullptr) return read_from_other_program(*s, atom, too_large);
    // Ours: the toolkit hands its own text over without the server, as its bindings read it.
    for (const char* target : {"UTF8_STRING", "STRING"}) {
        ObjRef text = eval_kept(
            s->interp, {"selection", "get", "-displayof", window.c_str(), "-selection", selection.c_str(), "-type", target});
        if (!text) continue;
        try {
            return {SelectionText::Outcome::text, from_tcl(text.get()), {}};
        } catch (const common::Utf8Error&) {
            return unreadable(kNotUnicode);
        }
    }
    return {};  // an entry that owns the primary selection after its selected text went
}

void offer_utf8_selections() {
    selections();
}

}  // namespace tk
