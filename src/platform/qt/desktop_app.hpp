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

struct DesktopOptions {
    // Called each time the main window's page has finished loading.
    std::function<void(AppWindow& window, bool ok)> on_page_loaded;
};

// Builds the window and the tray, then runs the event loop until an exit
// request; answers the exit code.
int run_desktop(Runtime& runtime, Bridge& bridge, DesktopOptions options = {});

}  // namespace qzn
