// Window, dialog and window-state commands: forwarded to the native window
// layer. Files and folders the user picks in a dialog join the file scope
// for the rest of the run.
#include "app/plugins.hpp"
#include "platform/desktop_host.hpp"
#include "platform/file_scope.hpp"
#include "core/lifetime.hpp"

namespace qzn {

namespace {

DesktopHost& host(Ctx& ctx) {
    auto found = ctx.runtime().states.find<DesktopHost>();
    if (!found) fail(kNoDisplay);
    return *found;
}

std::string_view command_part(std::string_view key QZN_LIFETIMEBOUND) {
    return key.substr(key.find('|') + 1);
}

template <TemporaryString Text>
std::string_view command_part(Text&& key QZN_LIFETIMEBOUND) {
    return command_part(std::string_view(key));
}

json arguments(const Args& a) {
    auto all = a.opt_value("options");
    return all ? *all : json::object();
}

// Every window command names its target window by label ("main" when
// absent) and is run as is by the window layer.
json window_forward(Ctx& ctx, const Args& a) {
    const auto label = a.opt_str("label").value_or("main");
    auto value = a.opt_value("value");
    return host(ctx).window_command(label, command_part(ctx.command()), value ? *value : json(nullptr));
}

void remember_picked(Ctx& ctx, const json& picked, bool folders) {
    auto& scope = ctx.state<FileScope>();
    auto add = [&](const json& p) {
        if (!p.is_string()) return;
        if (folders) {
            scope.allow_tree(p.get<std::string>());
        } else {
            scope.allow_file(p.get<std::string>());
        }
    };
    if (picked.is_array()) {
        for (const auto& p : picked) add(p);
    } else {
        add(picked);
    }
}

json dialog_open(Ctx& ctx, const Args& a) {
    const json options = arguments(a);
    json picked = host(ctx).dialog("open", options);
    remember_picked(ctx, picked, options.value("directory", false));
    return picked;
}

json dialog_save(Ctx& ctx, const Args& a) {
    json picked = host(ctx).dialog("save", arguments(a));
    remember_picked(ctx, picked, false);
    return picked;
}

json dialog_message(Ctx& ctx, const Args& a) {
    json options = arguments(a);
    options["message"] = a.str("message");
    return host(ctx).dialog("message", options);
}

json window_state_filename(Ctx&, const Args&) {
    return ".window-state.json";
}

json window_state_save(Ctx& ctx, const Args&) {
    return host(ctx).window_command("main", "save_window_state", nullptr);
}

json window_state_restore(Ctx& ctx, const Args& a) {
    const auto label = a.opt_str("label").value_or("main");
    return host(ctx).window_command(label, "restore_state", nullptr);
}

// The page relabels the tray menu's items in its language.
json tray_item_text(Ctx& ctx, const Args& a) {
    const auto item = a.str("id");
    const auto text = a.str("text");
    host(ctx).set_tray_text(item, text);
    return nullptr;
}

json webview_zoom(Ctx& ctx, const Args& a) {
    const auto label = a.opt_str("label").value_or("main");
    return host(ctx).window_command(label, "set_webview_zoom", a.f64("value"));
}

}  // namespace

std::span<const PluginBinding> window_plugin_commands() {
    static constexpr PluginBinding kTable[] = {
        {"plugin:window|minimize", window_forward},
        {"plugin:window|maximize", window_forward},
        {"plugin:window|unmaximize", window_forward},
        {"plugin:window|toggle_maximize", window_forward},
        {"plugin:window|internal_toggle_maximize", window_forward},
        {"plugin:window|hide", window_forward},
        {"plugin:window|close", window_forward},
        {"plugin:window|destroy", window_forward},
        {"plugin:window|center", window_forward},
        {"plugin:window|start_dragging", window_forward},
        {"plugin:window|set_fullscreen", window_forward},
        {"plugin:window|set_size", window_forward},
        {"plugin:window|set_min_size", window_forward},
        {"plugin:window|create", window_forward},
        {"plugin:window|is_maximized", window_forward},
        {"plugin:window|is_minimized", window_forward},
        {"plugin:window|is_fullscreen", window_forward},
        {"plugin:window|is_visible", window_forward},
        {"plugin:window|is_focused", window_forward},
        {"plugin:window|inner_size", window_forward},
        {"plugin:window|outer_size", window_forward},
        {"plugin:window|inner_position", window_forward},
        {"plugin:window|outer_position", window_forward},
        {"plugin:window|scale_factor", window_forward},
        {"plugin:window|title", window_forward},
        {"plugin:dialog|open", dialog_open},
        {"plugin:dialog|save", dialog_save},
        {"plugin:dialog|message", dialog_message},
        {"plugin:window-state|filename", window_state_filename},
        {"plugin:window-state|save_window_state", window_state_save},
        {"plugin:window-state|restore_state", window_state_restore},
        {"plugin:webview|set_webview_zoom", webview_zoom},
        {"plugin:menu|set_text", tray_item_text},
    };
    return kTable;
}

}  // namespace qzn
