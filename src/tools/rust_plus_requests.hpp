#pragma once
// The Rust+ requests that take one reply: the connection test (with its
// round trip), the team information and the camera list. Each call opens its
// own connection to the game server, sends one request and takes the first
// message back as the reply; nothing is kept between calls.
#include "core/module.hpp"
#include "tools/rust_plus_socket.hpp"

namespace qzn {

// The link's limits as a process-wide state (the tests shorten them).
struct RustPlusSettings {
    RustPlusLimits limits;
};

const ModuleDescriptor& rust_plus_requests_module();

}  // namespace qzn
