#include "parties/party_share_inject.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "parties/browser_input.hpp"
#include "parties/party_share_gamepad.hpp"
#include "parties/party_share_kill_switch.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"party-inject"};

constexpr std::string_view kSelectInjectHost = "SELECT host_user_id FROM group_parties WHERE id = ? LIMIT 1";
constexpr const char* kNotHost = "Seul l'host de la party peut injecter.";
constexpr const char* kPartyMissing = "Party introuvable.";

// Keys a guest may never press on the host: full screen, pause, the system
// key and the context menu.
constexpr std::array<std::string_view, 8> kBlockedCodes = {
    "F11", "Pause", "OSLeft", "OSRight", "MetaLeft", "MetaRight", "ScrollLock", "ContextMenu",
};

struct GamepadInput {
    std::int32_t slot = 0;
    std::uint32_t buttons = 0;
    std::vector<std::int32_t> axes;
};

struct KeyboardInput {
    std::string code;
    bool down = false;
};

struct MouseInput {
    std::int32_t slot = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::uint8_t buttons = 0;
    std::optional<double> wheel;
};

using InjectPayload = std::variant<GamepadInput, KeyboardInput, MouseInput>;

InjectPayload read_payload(const Args& a) {
    const Args payload = a.object("payload", "InjectPayload");
    const std::string kind = payload.str("kind");
    if (kind == "gp") {
        GamepadInput pad;
        pad.slot = payload.i32("slot");
        pad.buttons = payload.opt_u32("btn").value_or(0);
        if (payload.has("axes")) pad.axes = payload.i32_list("axes");
        return pad;
    }
    if (kind == "kb") {
        KeyboardInput key;
        (void)payload.opt_i32("_slot");
        key.code = payload.str("code");
        key.down = payload.boolean("down");
        return key;
    }
    if (kind == "ms") {
        MouseInput mouse;
        mouse.slot = payload.opt_i32("slot").value_or(0);
        mouse.dx = payload.opt_i32("dx").value_or(0);
        mouse.dy = payload.opt_i32("dy").value_or(0);
        mouse.buttons = opt_u8(payload, "btn").value_or(0);
        mouse.wheel = payload.opt_f64("wheel");
        return mouse;
    }
    payload.invalid("kind", fmt::format("unknown variant `{}`, expected one of `gp`, `kb`, `ms`", kind));
}

// The party's host from the database; fails with "SELECT host: {e}" or
// "Party introuvable.".
std::int32_t read_party_host(Ctx& ctx, PartyShareInjectState& state, std::int64_t party_id) {
    const auto row = db_step("SELECT host", [&] { return ctx.db().query_one(kSelectInjectHost, party_id); });
    if (!row) {
        // A party that is gone no longer drives this machine.
        if (state.forget_host(party_id)) stop_party_injection(ctx, party_id);
        fail(kPartyMissing);
    }
    return i32_or(*row, "host_user_id");
}

// The caller must be the party's host, as the cache says while its entry is
// fresh, else as the database says. A refused caller refreshes the entry
// too. When the host changed, the former host's machine lets go of what it
// held for its guests.
void require_injecting_host(Ctx& ctx, PartyShareInjectState& state, std::int64_t party_id, std::int32_t caller) {
    const auto began = state.now();
    if (const auto host = state.fresh_host(party_id, began)) {
        if (*host != caller) fail(kNotHost);
        return;
    }
    const auto host = read_party_host(ctx, state, party_id);
    const auto previous = state.store_host(party_id, host, began);
    if (previous && *previous != host) {
        state.release_held();
        if (auto pads = ctx.runtime().states.find<VigemBackend>()) pads->neutralise();
    }
    if (host != caller) fail(kNotHost);
}

// The wheel delta of a browser (pixels, positive downwards) in notches:
// 100 pixels a notch, at most 5 either way, halves away from zero.
int wheel_notches(double delta) {
    const double notches = std::round(std::clamp(delta / 100.0, -5.0, 5.0));
    return std::isnan(notches) ? 0 : static_cast<int>(notches);
}

void replay(Ctx& ctx, PartyShareInjectState& state, const InjectPayload& payload) {
    if (const auto* pad = std::get_if<GamepadInput>(&payload)) {
        ctx.state<VigemBackend>().apply_gamepad(pad->slot, pad->buttons, pad->axes, &state.kill_switch());
        return;
    }
    if (const auto* key = std::get_if<KeyboardInput>(&payload)) {
        if (std::find(kBlockedCodes.begin(), kBlockedCodes.end(), key->code) != kBlockedCodes.end()) return;
        const auto chosen = browser_code_key(key->code);
        if (!chosen) return;
        state.replay_key(*chosen, key->down ? Press::Down : Press::Up);
        return;
    }
    const auto& mouse = std::get<MouseInput>(payload);
    state.replay_mouse(mouse.slot, mouse.dx, mouse.dy, mouse.buttons, mouse.wheel);
}

// `payload`: a gamepad, keyboard or mouse input told apart by its `kind`,
// read by read_payload with its own errors.
struct InjectPayloadArg {
    InjectPayload value;
    using ts_form = json;
    static InjectPayloadArg read_arg(const Args& a, std::string_view) { return {read_payload(a)}; }
};

struct ShareInjectArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    InjectPayloadArg payload;
};
constexpr std::string_view record_name(const ShareInjectArgs*) {
    return "ShareInjectArgs";
}
template <typename V, typename R>
requires same_record<R, ShareInjectArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("payload", r.payload);
}

struct ShareInjectPartyArgs {
    std::int64_t party_id = 0;
};
constexpr std::string_view record_name(const ShareInjectPartyArgs*) {
    return "ShareInjectPartyArgs";
}
template <typename V, typename R>
requires same_record<R, ShareInjectPartyArgs>
void visit(V& v, R& r) {
    v.field("partyId", r.party_id);
}

Nothing party_share_inject(Ctx& ctx, const Caller& me, const ShareInjectArgs& r) {
    const auto party_id = r.party_id;
    const auto& payload = r.payload.value;
    const auto caller = me.user_id;
    auto& state = ctx.state<PartyShareInjectState>();
    require_injecting_host(ctx, state, party_id, caller);
    if (state.kill_switch_active()) return nullptr;
    replay(ctx, state, payload);
    return nullptr;
}

Nothing party_share_inject_clear_cache(Ctx& ctx, const Caller&, const ShareInjectPartyArgs& r) {
    stop_party_injection(ctx, r.party_id);
    return nullptr;
}

// The button of each bit of a mouse event.
constexpr std::array<MouseButton, 3> kMouseBits = {MouseButton::Left, MouseButton::Middle, MouseButton::Right};

}  // namespace

std::optional<std::int32_t> PartyShareInjectState::fresh_host(std::int64_t party_id, MonoClock::time_point now) {
    std::lock_guard lock(cache_mutex_);
    const auto entry = host_cache_.find(party_id);
    if (entry == host_cache_.end()) return std::nullopt;
    if (std::chrono::duration_cast<std::chrono::seconds>(now - entry->second.fetched_at) >= kHostCacheLifetime) {
        return std::nullopt;
    }
    return entry->second.host_user_id;
}

std::optional<std::int32_t> PartyShareInjectState::store_host(std::int64_t party_id, std::int32_t host,
                                                              MonoClock::time_point fetched_at) {
    std::lock_guard lock(cache_mutex_);
    const auto [entry, added] = host_cache_.try_emplace(party_id, HostCacheEntry{host, fetched_at});
    if (added) return std::nullopt;
    const auto previous = entry->second.host_user_id;
    entry->second = HostCacheEntry{host, fetched_at};
    return previous;
}

bool PartyShareInjectState::forget_host(std::int64_t party_id) {
    std::lock_guard lock(cache_mutex_);
    return host_cache_.erase(party_id) > 0;
}

void PartyShareInjectState::replay_key(const KeyChoice& key, Press press) {
    synth_.with([&](InputSynth& synth) {
        // Read under the lock that the kill switch's release takes too.
        if (kill_switch_active()) return;
        try {
            synth.key(key, press);
        } catch (const InputSynthError& e) {
            fail("inject key: {}", e.what());
        }
    });
}

void PartyShareInjectState::replay_mouse(std::int32_t slot, std::int32_t dx, std::int32_t dy, std::uint8_t buttons,
                                         std::optional<double> wheel) {
    synth_.with([&](InputSynth& synth) {
        if (kill_switch_active()) return;
        if (dx != 0 || dy != 0) {
            try {
                synth.move_by(dx, dy);
            } catch (const InputSynthError& e) {
                fail("move_mouse: {}", e.what());
            }
        }
        const std::uint8_t previous = mouse_buttons(slot);
        for (std::size_t bit = 0; bit < kMouseBits.size(); ++bit) {
            const bool was = previous & (1u << bit);
            const bool now = buttons & (1u << bit);
            if (was == now) continue;
            best_effort(kLog, "mouse button", [&] { synth.button(kMouseBits[bit], now ? Press::Down : Press::Up); });
        }
        {
            std::lock_guard lock(buttons_mutex_);
            mouse_buttons_[slot] = buttons;
        }
        const int notches = wheel ? wheel_notches(*wheel) : 0;
        if (notches == 0) return;
        try {
            synth.scroll(notches);
        } catch (const InputSynthError& e) {
            fail("scroll: {}", e.what());
        }
    });
}

std::uint8_t PartyShareInjectState::mouse_buttons(std::int32_t slot) {
    std::lock_guard lock(buttons_mutex_);
    const auto found = mouse_buttons_.find(slot);
    return found == mouse_buttons_.end() ? 0 : found->second;
}

void PartyShareInjectState::release_held() {
    synth_.if_made([&](InputSynth* synth) {
        if (synth) best_effort(kLog, "release held input", [&] { synth->release_all(); });
        std::lock_guard lock(buttons_mutex_);
        mouse_buttons_.clear();
    });
}

void PartyShareInjectState::after_kill_switch(bool active, VigemBackend* pads) {
    if (!active) return;
    release_held();
    if (pads) pads->neutralise();
}

void PartyShareInjectState::set_kill_switch(bool active, VigemBackend* pads) {
    kill_switch_.store(active);
    after_kill_switch(active, pads);
}

bool PartyShareInjectState::flip_kill_switch(VigemBackend* pads) {
    bool was = kill_switch_.load();
    while (!kill_switch_.compare_exchange_weak(was, !was)) {
    }
    after_kill_switch(!was, pads);
    return was;
}

std::optional<std::string> PartyShareInjectState::shortcut() {
    std::lock_guard lock(shortcut_mutex_);
    return shortcut_;
}

std::optional<std::string> PartyShareInjectState::take_shortcut() {
    std::lock_guard lock(shortcut_mutex_);
    auto out = std::move(shortcut_);
    shortcut_.reset();
    return out;
}

void PartyShareInjectState::store_shortcut(std::string shortcut) {
    std::lock_guard lock(shortcut_mutex_);
    shortcut_ = std::move(shortcut);
}

void stop_party_injection(Ctx& ctx, std::int64_t party_id) {
    auto& runtime = ctx.runtime();
    if (auto state = runtime.states.find<PartyShareInjectState>()) {
        state->forget_host(party_id);
        state->release_held();
    }
    if (auto pads = runtime.states.find<VigemBackend>()) {
        best_effort(kLog, "reset gamepads", [&] { pads->reset_gamepads(); });
    }
}

const ModuleDescriptor& party_share_inject_module() {
    static constexpr CommandBinding kCommands[] = {
        // The dispatcher runs one party's calls in the order they arrived.
        {.name = "party_share_inject", .fn = bind<party_share_inject>(), .needs = Needs::Session},
        {.name = "party_share_inject_clear_cache", .fn = bind<party_share_inject_clear_cache>()},
    };
    static constexpr StateBinding kStates[] = {
        {"PartyShareInjectState",
         [](Runtime& r) {
             auto state = std::make_shared<PartyShareInjectState>();
             r.states.manage(state);
             listen_for_kill_switch_shortcut(r, state);
         }},
    };
    static constexpr ModuleDescriptor kModule{"party_share_inject", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
