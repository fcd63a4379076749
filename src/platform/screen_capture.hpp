#pragma once
// Still captures of a whole monitor of the X11 display.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/image_codec.hpp"

namespace qzn {

struct Monitor {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool primary = false;
};

class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The monitors of the display, in the server's order; throws CaptureError
// when the display cannot be reached.
std::vector<Monitor> list_monitors();
// The monitor's whole area as RGBA pixels.
Image capture_monitor(const Monitor& monitor);

}  // namespace qzn
