#pragma once
// What the window tests need of the X server beside Qt (kept apart: Xlib's
// macros clash with Qt's and the project's names).
#include <chrono>

namespace qzn::test {

// Waits until a system tray owns its selection on the current display.
bool wait_for_system_tray(std::chrono::seconds limit);

}  // namespace qzn::test
