/* Runs a command and writes to REPORT one line per top-level window mapped while it runs:
 * "WINDOW-ID WIDTHxHEIGHT+X+Y TITLE". Exits with the command's own status (128 + signal when killed).
 * Usage: xmapwatch REPORT COMMAND [ARGS...] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

/* A window may be gone by the time its map is read: that is no error of ours. */
static int ignore_errors(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

static void report_map(Display* d, FILE* out, Window w) {
    XWindowAttributes a;
    char* name = NULL;
    if (!XGetWindowAttributes(d, w, &a)) return;
    XFetchName(d, w, &name);
    fprintf(out, "0x%lx %dx%d+%d+%d %s\n", (unsigned long)w, a.width, a.height, a.x, a.y, name ? name : "");
    if (name) XFree(name);
    fflush(out);
}

static void drain(Display* d, FILE* out) {
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify && e.xmap.event == DefaultRootWindow(d)) report_map(d, out, e.xmap.window);
    }
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: xmapwatch REPORT COMMAND [ARGS...]\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        perror("xmapwatch: report");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xmapwatch: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    fcntl(ConnectionNumber(d), F_SETFD, FD_CLOEXEC);
    /* Watch before the command starts, so that no early map is missed. */
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);

    pid_t child = fork();
    if (child < 0) {
        perror("xmapwatch: fork");
        return 2;
    }
    if (child == 0) {
        fclose(out);
        execvp(argv[2], argv + 2);
        perror("xmapwatch: exec");
        _exit(127);
    }
    int status = 0;
    for (;;) {
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 20);
        drain(d, out);
        if (waitpid(child, &status, WNOHANG) == child) break;
    }
    /* Maps the command asked for before it ended reach us after a round trip. */
    XSync(d, False);
    drain(d, out);
    fclose(out);
    XCloseDisplay(d);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
