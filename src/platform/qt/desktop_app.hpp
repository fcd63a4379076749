#pragma once
// The desktop application: the main window showing the page served by the
// loopback bridge, the tray icon, and the window operations the commands
// reach. Runs the window's event loop on the calling (main) thread.
#include <functional>

#include "core/runtime.hpp"
#include "platform/bridge.hpp"
#include "platform/qt/main_window.hpp"

namespace qzn {

// True when a display server is announced (X11 or Wayland).
bool display_available();

// Writes the environment the window starts with (how it draws, the web
// engine's flags). Writing the environment while another thread reads it
// can crash that thread, and every thread of the client reads it (the
// database address, the C library's own look-ups): main calls this before
// it starts any; `run_desktop` calls it otherwise.
void prepare_desktop_environment();

struct DesktopOptions {
    // Called each time the main window's page has finished loading.
    std::function<void(AppWindow& window, bool ok)> on_page_loaded;
};

// Builds the window and the tray, then runs the event loop until an exit
// request; answers the exit code.
int run_desktop(Runtime& runtime, Bridge& bridge, DesktopOptions options = {});

}  // namespace qzn
