#pragma once
// How long the local machine has had no keyboard or mouse input, from the X11
// screen-saver extension.
#include <cstdint>
#include <stdexcept>

namespace qzn {

class IdleTimeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Milliseconds since the last input on `display_name` (the DISPLAY of the
// process when null). Throws IdleTimeError with the cause when the display
// cannot be reached or has no screen-saver extension.
std::uint64_t input_idle_milliseconds(const char* display_name = nullptr);

}  // namespace qzn
