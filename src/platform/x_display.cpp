#include "platform/x_display.hpp"

#include <X11/Xlib.h>

namespace qzn {

Display* open_x_display(const char* name) {
    // The first caller runs it; later ones wait for it to have run.
    static const bool threads_enabled = XInitThreads() != 0;
    (void)threads_enabled;
    return XOpenDisplay(name);
}

std::unique_lock<std::mutex> lock_x_extensions() {
    static std::mutex extensions;
    return std::unique_lock(extensions);
}

}  // namespace qzn
