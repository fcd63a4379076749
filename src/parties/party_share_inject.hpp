#pragma once
// Party input injection: the host of a "share" party replays his guests'
// keyboard, mouse and gamepad events on his own machine. Each event is one
// call of `party_share_inject`; the calls of one party run one after another
// in the order they arrived. Before replaying, the caller must be the party's
// host (read from the database at most once per party every 5 seconds) and
// the kill switch must be off. What injection holds down is tracked, and let
// go of when the kill switch goes on, when the host stops injecting
// (`party_share_inject_clear_cache`, leaving the party, handing it over) or
// when the client ends: nothing stays pressed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/ctx.hpp"
#include "core/module.hpp"
#include "core/session.hpp"
#include "platform/input_synth.hpp"

namespace qzn {

class VigemBackend;

// The last known host of a party and when it was read.
struct HostCacheEntry {
    std::int32_t host_user_id = 0;
    MonoClock::time_point fetched_at;
};

// A host read stays good for this many whole seconds.
inline constexpr std::chrono::seconds kHostCacheLifetime{5};

class PartyShareInjectState {
public:
    using NowFn = std::function<MonoClock::time_point()>;

    // The clock of the host cache (tests step their own).
    void use_clock(NowFn now) { now_ = std::move(now); }
    MonoClock::time_point now() const { return now_(); }

    // --- Host cache
    // The party's cached host while the entry is less than 5 whole seconds
    // old at `now`.
    std::optional<std::int32_t> fresh_host(std::int64_t party_id, MonoClock::time_point now);
    // Stores the host read at `fetched_at`; answers the host the entry held
    // before, if any.
    std::optional<std::int32_t> store_host(std::int64_t party_id, std::int32_t host, MonoClock::time_point fetched_at);
    // Forgets the party's entry; answers whether there was one.
    bool forget_host(std::int64_t party_id);

    // --- Replay (nothing happens while the kill switch is on)
    // Fails with "inject key: {e}".
    void replay_key(const KeyChoice& key, Press press);
    // Moves the pointer by (dx, dy), presses and releases the buttons whose
    // bit changed since the slot's last event (bit 0 left, 1 middle, 2
    // right) and turns the wheel. Fails with "move_mouse: {e}" or "scroll: {e}".
    void replay_mouse(std::int32_t slot, std::int32_t dx, std::int32_t dy, std::uint8_t buttons,
                      std::optional<double> wheel);
    // The slot's last button byte (0 when it has none).
    std::uint8_t mouse_buttons(std::int32_t slot);

    // Lets go of every key and button that injection holds and forgets the
    // slots' button states. Failures are logged.
    void release_held();

    // --- Kill switch
    bool kill_switch_active() const { return kill_switch_.load(); }
    const std::atomic<bool>& kill_switch() const { return kill_switch_; }
    // Turning it on lets go of everything injection holds and shows the
    // pads with nothing pressed.
    void set_kill_switch(bool active, VigemBackend* pads);
    // Flips it in one step; answers the value it had.
    bool flip_kill_switch(VigemBackend* pads);

    // The shortcut that flips it, as the user gave it after trimming.
    std::optional<std::string> shortcut();
    std::optional<std::string> take_shortcut();
    void store_shortcut(std::string shortcut);

private:
    void after_kill_switch(bool active, VigemBackend* pads);

    std::mutex shortcut_mutex_;
    std::optional<std::string> shortcut_;
    SharedSynth synth_;
    std::mutex cache_mutex_;
    std::map<std::int64_t, HostCacheEntry> host_cache_;
    // Taken under the synthesiser's lock, never the other way round.
    std::mutex buttons_mutex_;
    std::map<std::int32_t, std::uint8_t> mouse_buttons_;
    std::atomic<bool> kill_switch_{false};
    NowFn now_ = [] { return MonoClock::now(); };
};

// What the host's machine does when the host stops injecting for a party:
// its cached host is forgotten, everything injection holds is let go of,
// and the virtual gamepads are shown at rest and unplugged. Failures are
// logged.
void stop_party_injection(Ctx& ctx, std::int64_t party_id);

const ModuleDescriptor& party_share_inject_module();

}  // namespace qzn
