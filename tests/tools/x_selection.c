/* A second X client, plain Xlib, that holds or reads selections as many non-Tk programs do.
 *
 *   x_selection own SELECTIONS MODE [FILE]
 *     SELECTIONS is a comma-separated list of atom names (CLIPBOARD,PRIMARY). Writes "ready"
 *     once it owns them all, then serves them until it is killed. MODE is one of
 *       whole   answers UTF8_STRING, STRING, TEXT and TARGETS with FILE's bytes as they are,
 *               always in one property, never INCR;
 *       chunks  the same in INCR chunks of 500,000 bytes, one transfer at a time, to its end
 *               or for 30 s without a word from the requestor: other requests wait;
 *       chunks0 the same, the size it announces (a lower bound) 0;
 *       silent  never answers;
 *       refuse  offers only TARGETS and TIMESTAMP: a selection with no text form.
 *
 *   x_selection read SELECTION TARGET [TIMEOUT_SECONDS]
 *     Writes the answer's bytes to standard output and, on standard error, "one-property TYPE"
 *     or "incr TYPE CHUNKS LARGEST utf8|split" (the largest chunk's bytes; "split" when a
 *     chunk on its own is not whole UTF-8). Exit status 3 when refused, 4 when nothing came
 *     for TIMEOUT_SECONDS (default 10), 2 on any other failure.
 *
 *   x_selection again SELECTION TARGET
 *     Asks as "read" does, but stops an INCR answer at its first chunk, writes "stopped" on
 *     standard output, waits for a line on standard input, then asks again on the same
 *     window into the same property, as requestors that give a transfer up do, and goes
 *     on as "read". */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* A requestor's window may be gone by the time it is answered: that is no error of ours. */
static int ignore_errors(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

static int fail_on_error(Display* d, XErrorEvent* e) {
    char text[256];
    XGetErrorText(d, e->error_code, text, sizeof text);
    fprintf(stderr, "x_selection: X error: %s\n", text);
    exit(2);
}

static int fail_on_io_error(Display* d) {
    (void)d;
    fprintf(stderr, "x_selection: lost the display\n");
    exit(2);
}

static Window make_window(Display* d) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    return w;
}

static char* read_file(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    size_t capacity = 65536, n = 0, got;
    char* data = malloc(capacity);
    while (data && (got = fread(data + n, 1, capacity - n, f)) > 0) {
        n += got;
        if (n == capacity) data = realloc(data, capacity *= 2);
    }
    if (ferror(f)) {
        free(data);
        data = NULL;
    }
    fclose(f);
    *size = n;
    return data;
}

/* Owners must use a real server time, not CurrentTime: a zero-length append gets one. */
static Time server_time(Display* d, Window w) {
    Atom a = XInternAtom(d, "X_SELECTION_TIME", False);
    XChangeProperty(d, w, a, XA_STRING, 8, PropModeAppend, (unsigned char*)"", 0);
    XEvent e;
    do XWindowEvent(d, w, PropertyChangeMask, &e);
    while (e.xproperty.atom != a);
    return e.xproperty.time;
}

static void notify(Display* d, const XSelectionRequestEvent* r, Atom property) {
    XEvent n;
    memset(&n, 0, sizeof n);
    n.xselection.type = SelectionNotify;
    n.xselection.requestor = r->requestor;
    n.xselection.selection = r->selection;
    n.xselection.target = r->target;
    n.xselection.property = property;
    n.xselection.time = r->time;
    XSendEvent(d, r->requestor, False, NoEventMask, &n);
    XFlush(d);
}

static double now(void);

struct Deleted {
    Window window;
    Atom property;
};

static Bool is_deleted(Display* d, XEvent* e, XPointer arg) {
    (void)d;
    const struct Deleted* w = (const struct Deleted*)arg;
    return e->type == PropertyNotify && e->xproperty.window == w->window && e->xproperty.atom == w->property &&
           e->xproperty.state == PropertyDelete;
}

/* An INCR answer in chunks of 500,000 bytes, the next one each time the requestor deletes
 * the property, served to its end before anything else, as some programs do. */
static void incr_transfer(Display* d, const XSelectionRequestEvent* r, Atom property, Atom type, const char* text,
                          size_t size, int unsized) {
    const size_t chunk = 500000;
    XSelectInput(d, r->requestor, PropertyChangeMask);
    long total = unsized ? 0 : (long)size;
    XChangeProperty(d, r->requestor, property, XInternAtom(d, "INCR", False), 32, PropModeReplace,
                    (unsigned char*)&total, 1);
    notify(d, r, property);
    struct Deleted wanted = {r->requestor, property};
    size_t sent = 0;
    int done = 0;
    while (!done) {
        double deadline = now() + 30;
        XEvent e;
        while (!XCheckIfEvent(d, &e, is_deleted, (XPointer)&wanted)) {
            double left = deadline - now();
            if (left <= 0) goto give_up;
            struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 50);
            XEventsQueued(d, QueuedAfterReading);
        }
        size_t n = size - sent < chunk ? size - sent : chunk;
        XChangeProperty(d, r->requestor, property, type, 8, PropModeReplace, (unsigned char*)text + sent, (int)n);
        XFlush(d);
        sent += n;
        done = n == 0;
    }
give_up:
    XSelectInput(d, r->requestor, NoEventMask);
    XFlush(d);
}

static int own(Display* d, char* selections, const char* mode, const char* path) {
    int unsized = strcmp(mode, "chunks0") == 0;
    int chunks = unsized || strcmp(mode, "chunks") == 0;
    int whole = chunks || strcmp(mode, "whole") == 0, refuse = strcmp(mode, "refuse") == 0;
    if (!whole && !refuse && strcmp(mode, "silent") != 0) {
        fprintf(stderr, "x_selection: unknown mode %s\n", mode);
        return 2;
    }
    char* text = NULL;
    size_t size = 0;
    if (whole) {
        if (!path) {
            fprintf(stderr, "x_selection: mode whole needs a FILE\n");
            return 2;
        }
        if (!(text = read_file(path, &size))) {
            perror("x_selection: FILE");
            return 2;
        }
        /* One ChangeProperty request carries it all; its header takes 7 units with BIG-REQUESTS. */
        long units = XExtendedMaxRequestSize(d);
        if (!units) units = XMaxRequestSize(d);
        size_t most = ((size_t)units - 7) * 4;
        if (!chunks && size > most) {
            fprintf(stderr, "x_selection: %zu bytes do not fit in one request (at most %zu)\n", size, most);
            return 2;
        }
    }
    XSetErrorHandler(ignore_errors);
    Window w = make_window(d);
    Time owned = server_time(d, w);
    int count = 0;
    for (char* name = strtok(selections, ","); name; name = strtok(NULL, ",")) {
        Atom s = XInternAtom(d, name, False);
        XSetSelectionOwner(d, s, w, owned);
        if (XGetSelectionOwner(d, s) != w) {
            fprintf(stderr, "x_selection: could not own %s\n", name);
            return 2;
        }
        ++count;
    }
    if (!count) {
        fprintf(stderr, "x_selection: no selection to own\n");
        return 2;
    }
    if (fputs("ready\n", stdout) == EOF || fflush(stdout) == EOF) return 2;

    Atom targets = XInternAtom(d, "TARGETS", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom text_atom = XInternAtom(d, "TEXT", False), timestamp = XInternAtom(d, "TIMESTAMP", False);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != SelectionRequest || (!whole && !refuse)) continue;
        XSelectionRequestEvent* r = &e.xselectionrequest;
        Atom property = r->property != None ? r->property : r->target;
        Atom answer = property;
        if (r->target == targets) {
            Atom offered[4] = {targets, utf8, XA_STRING, text_atom};
            if (refuse) offered[1] = timestamp;
            XChangeProperty(d, r->requestor, property, XA_ATOM, 32, PropModeReplace, (unsigned char*)offered,
                            whole ? 4 : 2);
        } else if (refuse && r->target == timestamp) {
            long t = (long)owned;
            XChangeProperty(d, r->requestor, property, XA_INTEGER, 32, PropModeReplace, (unsigned char*)&t, 1);
        } else if (chunks && (r->target == utf8 || r->target == text_atom || r->target == XA_STRING)) {
            incr_transfer(d, r, property, r->target == XA_STRING ? XA_STRING : utf8, text, size, unsized);
            continue;
        } else if (whole && (r->target == utf8 || r->target == text_atom || r->target == XA_STRING)) {
            Atom type = r->target == XA_STRING ? XA_STRING : utf8;
            XChangeProperty(d, r->requestor, property, type, 8, PropModeReplace, (unsigned char*)text, (int)size);
        } else {
            answer = None;
        }
        notify(d, r, answer);
    }
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* The next event, or 0 when none comes before the deadline. */
static int next_event(Display* d, XEvent* e, double deadline) {
    while (!XPending(d)) {
        double left = deadline - now();
        if (left <= 0) return 0;
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, (int)(left * 1000) + 1);
    }
    XNextEvent(d, e);
    return 1;
}

/* Reads the whole property and deletes it. Returns its bytes as they went over the wire
 * (to be XFree'd), or NULL when it is missing. */
static unsigned char* take_property(Display* d, Window w, Atom property, Atom* type, unsigned long* bytes) {
    int format;
    unsigned long n, after;
    unsigned char* data = NULL;
    XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, type, &format, &n, &after, &data);
    if (data) XFree(data);
    if (*type == None) return NULL;
    XGetWindowProperty(d, w, property, 0, (long)((after + 3) / 4), True, AnyPropertyType, type, &format, &n, &after,
                       &data);
    if (*type == None || after != 0) {
        fprintf(stderr, "x_selection: the answer changed while it was read\n");
        exit(2);
    }
    /* Xlib hands back 32-bit items as longs: pack them as the 4 bytes each one was. */
    if (format == 32)
        for (unsigned long i = 0; i < n; ++i) ((uint32_t*)data)[i] = (uint32_t)((long*)data)[i];
    *bytes = n * (unsigned long)(format / 8);
    return data;
}

static void write_out(unsigned char* data, unsigned long bytes) {
    if (bytes && fwrite(data, 1, bytes, stdout) != bytes) {
        perror("x_selection: output");
        exit(2);
    }
    XFree(data);
}

/* Whether `bytes` are whole UTF-8 on their own (no character cut at either end). */
static int whole_utf8(const unsigned char* p, unsigned long n) {
    for (unsigned long i = 0; i < n;) {
        unsigned char c = p[i];
        unsigned long len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (!len || i + len > n) return 0;
        for (unsigned long k = 1; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return 0;
        i += len;
    }
    return 1;
}

static int wait_for_notify(Display* d, double timeout, XEvent* e) {
    do
        if (!next_event(d, e, now() + timeout)) return 0;
    while (e->type != SelectionNotify);
    return 1;
}

/* Asks for TARGET of SELECTION into `property` of `w` and reads the answer to standard
 * output. With `stop_early`, an INCR answer is left at its first chunk (returns -1). */
static int convert_and_read(Display* d, Window w, Atom property, const char* selection, const char* target,
                            double timeout, int stop_early) {
    XConvertSelection(d, XInternAtom(d, selection, False), XInternAtom(d, target, False), property, w, CurrentTime);
    XEvent e;
    if (!wait_for_notify(d, timeout, &e)) {
        fprintf(stderr, "timeout\n");
        return 4;
    }
    if (e.xselection.property == None) {
        fprintf(stderr, "refused\n");
        return 3;
    }
    Atom answer = e.xselection.property, type;
    unsigned long bytes;
    unsigned char* data = take_property(d, w, answer, &type, &bytes);
    if (!data) {
        fprintf(stderr, "x_selection: the answer's property is missing\n");
        return 2;
    }
    if (type != XInternAtom(d, "INCR", False)) {
        write_out(data, bytes);
        char* name = XGetAtomName(d, type);
        fprintf(stderr, "one-property %s\n", name);
        XFree(name);
        return fflush(stdout) == 0 ? 0 : 2;
    }
    /* Taking the INCR property deleted it, which asks the owner for the first chunk. */
    XFree(data);
    Atom chunk_type = None;
    unsigned long chunks = 0, largest = 0;
    int all_whole = 1;
    for (double deadline = now() + timeout;;) {
        if (!next_event(d, &e, deadline)) {
            fprintf(stderr, "timeout\n");
            return 4;
        }
        if (e.type != PropertyNotify || e.xproperty.atom != answer || e.xproperty.state != PropertyNewValue) continue;
        if (stop_early) return -1;
        Atom t;
        if (!(data = take_property(d, w, answer, &t, &bytes))) continue;
        if (chunk_type == None) chunk_type = t;
        if (bytes > largest) largest = bytes;
        all_whole = all_whole && whole_utf8(data, bytes);
        write_out(data, bytes);
        if (!bytes) break;
        ++chunks;
        deadline = now() + timeout;
    }
    char* name = XGetAtomName(d, chunk_type);
    fprintf(stderr, "incr %s %lu %lu %s\n", name, chunks, largest, all_whole ? "utf8" : "split");
    XFree(name);
    return fflush(stdout) == 0 ? 0 : 2;
}

static int read_selection(Display* d, const char* selection, const char* target, double timeout, int again) {
    XSetErrorHandler(fail_on_error);
    Window w = make_window(d);
    Atom property = XInternAtom(d, "X_SELECTION_DATA", False);
    if (again) {
        int first = convert_and_read(d, w, property, selection, target, timeout, 1);
        if (first != -1) {
            fprintf(stderr, "x_selection: the first answer was no INCR transfer\n");
            return 2;
        }
        char line[16];
        if (fputs("stopped\n", stdout) == EOF || fflush(stdout) == EOF || !fgets(line, sizeof line, stdin)) return 2;
    }
    return convert_and_read(d, w, property, selection, target, timeout, 0);
}

int main(int argc, char** argv) {
    int owning = argc >= 4 && argc <= 5 && strcmp(argv[1], "own") == 0;
    int again = argc == 4 && strcmp(argv[1], "again") == 0;
    int reading = again || (argc >= 4 && argc <= 5 && strcmp(argv[1], "read") == 0);
    double timeout = reading && argc == 5 ? strtod(argv[4], NULL) : 10.0;
    if ((!owning && !reading) || !(timeout > 0)) {
        fprintf(stderr,
                "usage: x_selection own SELECTIONS whole|chunks|chunks0|silent|refuse [FILE]\n"
                "       x_selection read SELECTION TARGET [TIMEOUT_SECONDS]\n"
                "       x_selection again SELECTION TARGET\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "x_selection: cannot open the display\n");
        return 2;
    }
    XSetIOErrorHandler(fail_on_io_error);
    if (owning) return own(d, argv[2], argv[3], argc == 5 ? argv[4] : NULL);
    int status = read_selection(d, argv[2], argv[3], timeout, again);
    XCloseDisplay(d);  /* a leak checker's build then finds nothing left */
    return status;
}
