// Apart from the rest: the X headers' macros clash with the toolkit's names.
#include <X11/Xlib.h>

#include <cstdlib>

bool raveloxDisplayReachable() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    Display* display = XOpenDisplay(name);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}
