/*
 * Polls the X server over a connection of its own, opened and closed within the one call, until
 * some client owns the tray selection or the scaled time limit has passed.
 */
#include "window/tray_support.hpp"
#include "support/slow_factor.hpp"

#include <X11/Xlib.h>

#include <thread>

namespace qzn::test {

bool wait_for_system_tray(std::chrono::seconds limit) {
    Display* display = XOpenDisplay(nullptr);
    // Without a display the answer is false at once, with no waiting.
    if (!display) return false;
    const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    const auto until = std::chrono::steady_clock::now() + qzn::test::scaled(limit);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < until) {
        found = XGetSelectionOwner(display, selection) != None;
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XCloseDisplay(display);
    return found;
}

}  // namespace qzn::test
