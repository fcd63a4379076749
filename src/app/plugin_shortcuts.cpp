// Global shortcuts (push-to-talk): the page registers accelerators and
// hears their presses and releases as "global-shortcut://event" events. The
// permission table grants these to the main window only.
#include "app/plugins.hpp"
#include "platform/global_shortcuts.hpp"

namespace qzn {

namespace {

GlobalShortcuts& shortcuts(Ctx& ctx) {
    return ctx.state<GlobalShortcuts>();
}

// "shortcuts" (a list) or "shortcut" (one).
std::vector<std::string> named_shortcuts(const Args& a) {
    if (a.has("shortcuts")) return a.str_list("shortcuts");
    return {a.str("shortcut")};
}

template <typename Fn>
json with_shortcut_errors(Fn&& fn) {
    try {
        return fn();
    } catch (const ShortcutError& e) {
        fail("register shortcut: {}", e.what());
    }
}

json shortcut_register(Ctx& ctx, const Args& a) {
    const auto wanted = named_shortcuts(a);
    return with_shortcut_errors([&] {
        shortcuts(ctx).register_all(wanted);
        return json(nullptr);
    });
}

json shortcut_unregister(Ctx& ctx, const Args& a) {
    shortcuts(ctx).unregister_all(named_shortcuts(a));
    return nullptr;
}

json shortcut_unregister_all(Ctx& ctx, const Args&) {
    shortcuts(ctx).clear();
    return nullptr;
}

json shortcut_is_registered(Ctx& ctx, const Args& a) {
    return shortcuts(ctx).is_registered(a.str("shortcut"));
}

}  // namespace

std::span<const PluginBinding> shortcut_plugin_commands() {
    static constexpr PluginBinding kTable[] = {
        {"plugin:global-shortcut|register", shortcut_register},
        {"plugin:global-shortcut|unregister", shortcut_unregister},
        {"plugin:global-shortcut|unregister_all", shortcut_unregister_all},
        {"plugin:global-shortcut|is_registered", shortcut_is_registered},
    };
    return kTable;
}

}  // namespace qzn
