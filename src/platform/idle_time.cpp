#include "platform/idle_time.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <memory>

#include "platform/x_display.hpp"

namespace qzn {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
struct InfoFree {
    void operator()(XScreenSaverInfo* info) const { XFree(info); }
};

}  // namespace

std::uint64_t input_idle_milliseconds(const char* display_name) {
    // Held until the connection, which made screen-saver requests, is closed.
    const auto extensions = lock_x_extensions();
    std::unique_ptr<Display, DisplayCloser> display(open_x_display(display_name));
    if (!display) throw IdleTimeError("XOpenDisplay failed");
    int event_base = 0;
    int error_base = 0;
    if (!XScreenSaverQueryExtension(display.get(), &event_base, &error_base)) {
        throw IdleTimeError("XScreenSaverQueryExtension failed");
    }
    std::unique_ptr<XScreenSaverInfo, InfoFree> info(XScreenSaverAllocInfo());
    if (!info) throw IdleTimeError("XScreenSaverAllocInfo failed");
    if (!XScreenSaverQueryInfo(display.get(), DefaultRootWindow(display.get()), info.get())) {
        throw IdleTimeError("XScreenSaverQueryInfo failed");
    }
    return info->idle;
}

}  // namespace qzn
