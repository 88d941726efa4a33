/* For bench/posix/editor_startup.py: watches the X server for new top-level windows and prints, on
 * CLOCK_MONOTONIC, when each is mapped and when the server first sees pixels drawn into it:
 *
 *   ready
 *   map <window> <ns>
 *   pixels <window> <ns>
 *
 * A window's first pixels are its first damage (XDamage, reported when the damaged region
 * stops being empty): Qt gives its windows no background, so mapping alone draws nothing and
 * the first damage is the program's own first picture reaching the screen. Runs until killed. */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <time.h>

static long long Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

/* A window may be gone before its damage object is made: that is no reason to stop. */
static int IgnoreErrors(Display *display, XErrorEvent *error) {
    (void)display;
    (void)error;
    return 0;
}

int main(void) {
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "x11_first_pixels: cannot open the display\n");
        return 1;
    }
    int damage_event, damage_error;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
        fprintf(stderr, "x11_first_pixels: the X server has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        const long long at = Now();
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
            XFlush(display);
        } else if (event.type == MapNotify && event.xmap.event == root) {
            printf("map %lu %lld\n", (unsigned long)event.xmap.window, at);
            fflush(stdout);
        } else if (event.type == damage_event + XDamageNotify) {
            const XDamageNotifyEvent *damage = (const XDamageNotifyEvent *)&event;
            printf("pixels %lu %lld\n", (unsigned long)damage->drawable, at);
            fflush(stdout);
            /* One report per window is enough: the object goes, no more events come. */
            XDamageDestroy(display, damage->damage);
            XFlush(display);
        }
    }
}
