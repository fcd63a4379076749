#include "parties/party_share_kill_switch.hpp"

#include <optional>
#include <string>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "parties/party_share_gamepad.hpp"
#include "parties/party_share_inject.hpp"
#include "platform/global_shortcuts.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"kill-switch"};

struct KillSwitchStatus {
    bool active = false;
    std::optional<std::string> shortcut;
};
constexpr std::string_view record_name(const KillSwitchStatus*) {
    return "KillSwitchStatus";
}
template <typename V, typename R>
requires same_record<R, KillSwitchStatus>
void visit(V& v, R& r) {
    v.field("active", r.active);
    v.field("shortcut", r.shortcut);
}

struct KillSwitchActiveArgs {
    bool active = false;
};
constexpr std::string_view record_name(const KillSwitchActiveArgs*) {
    return "KillSwitchActiveArgs";
}
template <typename V, typename R>
requires same_record<R, KillSwitchActiveArgs>
void visit(V& v, R& r) {
    v.field("active", r.active);
}

struct KillSwitchShortcutArgs {
    std::optional<std::string> shortcut;
};
constexpr std::string_view record_name(const KillSwitchShortcutArgs*) {
    return "KillSwitchShortcutArgs";
}
template <typename V, typename R>
requires same_record<R, KillSwitchShortcutArgs>
void visit(V& v, R& r) {
    v.field("shortcut", r.shortcut);
}

KillSwitchStatus kill_switch_status(PartyShareInjectState& state) {
    const bool active = state.kill_switch_active();
    return KillSwitchStatus{active, state.shortcut()};
}

KillSwitchStatus party_share_kill_switch_status(Ctx& ctx, const Caller&, const NoArgs&) {
    return kill_switch_status(ctx.state<PartyShareInjectState>());
}

// Turning the switch on also lets go of every key and button that guests'
// input holds and shows their gamepads at rest: their releases would
// otherwise be dropped with everything else.
KillSwitchStatus party_share_kill_switch_set_active(Ctx& ctx, const Caller&, const KillSwitchActiveArgs& r) {
    const bool active = r.active;
    auto& state = ctx.state<PartyShareInjectState>();
    state.set_kill_switch(active, ctx.runtime().states.find<VigemBackend>().get());
    return kill_switch_status(state);
}

// The previous shortcut is released first; a new one that cannot be read or
// grabbed leaves none at all.
KillSwitchStatus party_share_kill_switch_set_shortcut(Ctx& ctx, const Caller&, const KillSwitchShortcutArgs& r) {
    const auto& wanted = r.shortcut;
    auto& state = ctx.state<PartyShareInjectState>();
    auto& shortcuts = ctx.state<GlobalShortcuts>();
    if (const auto previous = state.take_shortcut()) {
        best_effort(kLog, "unregister shortcut", [&] { shortcuts.unregister_all({*previous}); });
    }
    const std::string text(wanted ? trim_ws(*wanted) : std::string_view());
    if (text.empty()) return kill_switch_status(state);
    try {
        shortcuts.register_all({text});
    } catch (const ShortcutError& e) {
        fail("register shortcut: {}", e.what());
    }
    state.store_shortcut(text);
    return kill_switch_status(state);
}

bool party_share_inject_is_elevated(Ctx&, const Caller&, const NoArgs&) {
    return true;
}

Nothing party_share_inject_relaunch_elevated(Ctx&, const Caller&, const NoArgs&) {
    fail("Relance en administrateur inutile sous Linux.");
}

}  // namespace

void listen_for_kill_switch_shortcut(Runtime& runtime, std::weak_ptr<PartyShareInjectState> held) {
    runtime.events.listen([&runtime, held](std::string_view event, const json& payload) {
        if (event != kShortcutEvent || !payload.is_object()) return;
        if (payload.value("state", std::string()) != "Pressed") return;
        const auto state = held.lock();
        if (!state) return;
        const auto shortcut = state->shortcut();
        if (!shortcut || payload.value("shortcut", std::string()) != *shortcut) return;
        const bool was = state->flip_kill_switch(runtime.states.find<VigemBackend>().get());
        kLog.info("toggled via shortcut: {} -> {}", was, !was);
    });
}

const ModuleDescriptor& party_share_kill_switch_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_share_kill_switch_status", .fn = bind<party_share_kill_switch_status>()},
        {.name = "party_share_kill_switch_set_active", .fn = bind<party_share_kill_switch_set_active>()},
        {.name = "party_share_kill_switch_set_shortcut", .fn = bind<party_share_kill_switch_set_shortcut>()},
        {.name = "party_share_inject_is_elevated", .fn = bind<party_share_inject_is_elevated>()},
        {.name = "party_share_inject_relaunch_elevated", .fn = bind<party_share_inject_relaunch_elevated>()},
    };
    static constexpr ModuleDescriptor kModule{"party_share_kill_switch", kCommands};
    return kModule;
}

}  // namespace qzn
