#pragma once
// The record of whether the front end's real-time link counts as connected.
// Only ws_connect and ws_disconnect change it, each broadcasting "ws://state".
#include <cstdint>
#include <mutex>
#include <span>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

class WsClient {
public:
    void set_connected(bool value) {
        std::lock_guard lock(mutex_);
        connected_ = value;
    }
    bool connected() const {
        std::lock_guard lock(mutex_);
        return connected_;
    }

private:
    mutable std::mutex mutex_;
    bool connected_ = false;
};

// Milliseconds since 1970-01-01T00:00:00Z on the wall clock; 0 before it.
std::uint64_t wall_clock_ms();

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& ws_module();

}  // namespace qzn
