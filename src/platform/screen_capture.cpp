#include "platform/screen_capture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

#include <fmt/format.h>

#include "platform/x_display.hpp"

namespace qzn {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

DisplayHandle open_display() {
    DisplayHandle display(open_x_display());
    if (!display) throw CaptureError("cannot open the X display");
    return display;
}

// The position of a channel's lowest bit in a pixel mask.
int shift_of(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

std::vector<Monitor> list_monitors() {
    // Held until the connection, which made RandR requests, is closed.
    const auto extensions = lock_x_extensions();
    auto display = open_display();
    const Window root = DefaultRootWindow(display.get());
    std::vector<Monitor> out;
    int count = 0;
    if (XRRMonitorInfo* monitors = XRRGetMonitors(display.get(), root, True, &count)) {
        for (int i = 0; i < count; ++i) {
            out.push_back(
                {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height, monitors[i].primary != 0});
        }
        XRRFreeMonitors(monitors);
    }
    if (out.empty()) {
        // No RandR monitors: the whole screen is the one monitor.
        const int screen = DefaultScreen(display.get());
        out.push_back({0, 0, DisplayWidth(display.get(), screen), DisplayHeight(display.get(), screen), true});
    }
    return out;
}

Image capture_monitor(const Monitor& m) {
    auto display = open_display();
    const Window root = DefaultRootWindow(display.get());
    // XGetImage outside the screen is a protocol error, and Xlib's default
    // handler ends the whole program on one. RandR monitors can be declared
    // anywhere (or the screen shrinks after they were listed), so the area is
    // checked against the screen on this connection first.
    const int screen = DefaultScreen(display.get());
    const int screen_width = DisplayWidth(display.get(), screen);
    const int screen_height = DisplayHeight(display.get(), screen);
    if (m.width <= 0 || m.height <= 0 || m.x < 0 || m.y < 0 || m.x > screen_width - m.width ||
        m.y > screen_height - m.height) {
        throw CaptureError(fmt::format("monitor {}x{}+{}+{} lies outside the {}x{} screen", m.width, m.height, m.x, m.y,
                                       screen_width, screen_height));
    }
    XImage* raw = XGetImage(display.get(), root, m.x, m.y, static_cast<unsigned>(m.width),
                            static_cast<unsigned>(m.height), AllPlanes, ZPixmap);
    if (!raw) throw CaptureError("XGetImage failed");
    auto destroy = [](XImage* i) { return XDestroyImage(i); };
    std::unique_ptr<XImage, decltype(destroy)> image(raw, destroy);
    Image out{m.width, m.height, 4, {}};
    out.pixels.resize(static_cast<std::size_t>(m.width) * m.height * 4);
    const int rs = shift_of(image->red_mask), gs = shift_of(image->green_mask), bs = shift_of(image->blue_mask);
    const bool direct32 = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                          image->blue_mask == 0xff;
    std::uint8_t* dst = out.pixels.data();
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x, dst += 4) {
            unsigned long pixel;
            if (direct32) {
                pixel = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line)[x];
            } else {
                pixel = XGetPixel(image.get(), x, y);
            }
            dst[0] = static_cast<std::uint8_t>((pixel & image->red_mask) >> rs);
            dst[1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> gs);
            dst[2] = static_cast<std::uint8_t>((pixel & image->blue_mask) >> bs);
            dst[3] = 255;
        }
    }
    return out;
}

}  // namespace qzn
