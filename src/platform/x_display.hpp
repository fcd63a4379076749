#pragma once
// Connections to the X server. Several parts of the client talk to it at
// once, each on a connection and thread of its own (screen captures on the
// command workers, the input idle time, the global-shortcut thread).
//
// Two guards make that safe. Xlib protects its process-wide state only once
// XInitThreads has run, before any other Xlib call: open_x_display sees to
// it. And libXext keeps, for each extension (RandR, the screen saver, XTest
// ...), one list of the connections that used it, read without a lock on
// every request of that extension and changed on a connection's first
// request and when it closes: two captures listing monitors at once corrupt
// the heap. Hold lock_x_extensions() around every extension request and
// around the closing of a connection that made any (a short-lived
// connection simply holds it from its first such request to its close).
#include <mutex>

struct _XDisplay;

namespace qzn {

// XOpenDisplay(`name`, null for $DISPLAY) after making Xlib thread-safe for
// the whole process; null when the display cannot be reached.
_XDisplay* open_x_display(const char* name = nullptr);

// The process-wide lock of the extensions' connection lists.
[[nodiscard]] std::unique_lock<std::mutex> lock_x_extensions();

}  // namespace qzn
