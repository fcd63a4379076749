#include "config/permissions.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

namespace qzn::config {
namespace {

struct PluginGrant {
    std::string_view plugin;
    std::initializer_list<std::string_view> commands;
};

// The framework's core default set, open to both windows, plus closing a
// window and dragging it by the page's own title bar (the page is
// undecorated, so its drag region is the only way to move it).
const PluginGrant kCoreGrants[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "framework_version", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",
      "available_monitors",
      "close",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "start_dragging",
      "theme",
      "title"}},
};

// What the main window may call besides the core set. The shell plug-in's
// execute is scoped by its handler to stopping a local game server, and its
// spawn to starting the desktop's WireGuard tool; every other program the
// product needs is run by a dedicated back-end command.
// The local message cache writes its rows through sql's execute, so the main
// window holds it.
const PluginGrant kMainGrants[] = {
    {"autostart", {"enable", "disable", "is_enabled"}},
    {"dialog", {"message", "open", "save"}},
    // Push-to-talk: the key grab serves the main window's page only.
    {"global-shortcut", {"register", "unregister", "unregister_all", "is_registered"}},
    {"fs",
     {"copy_file",
      "create",
      "exists",
      "fstat",
      "ftruncate",
      "lstat",
      "mkdir",
      "open",
      "read",
      "read_dir",
      "read_file",
      "read_text_file",
      "read_text_file_lines",
      "read_text_file_lines_next",
      "remove",
      "rename",
      "seek",
      "stat",
      "truncate",
      "unwatch",
      "watch",
      "write",
      "write_file",
      "write_text_file"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
      "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
      "register_listener", "remove_active", "request_permission", "show"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}},
    {"process", {"exit", "restart"}},
    {"screencap", {"start_capture", "stop_capture"}},
    {"shell", {"execute", "open", "spawn"}},
    {"sql", {"load", "select", "execute", "close"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"set_webview_zoom"}},
    {"window-state", {"filename", "restore_state", "save_window_state"}},
    {"window",
     {"center", "create", "destroy", "hide", "maximize", "minimize", "set_fullscreen", "set_min_size", "set_size",
      "toggle_maximize", "unmaximize"}},
};

bool listed(std::span<const PluginGrant> grants, std::string_view plugin, std::string_view command) {
    return std::any_of(grants.begin(), grants.end(), [&](const PluginGrant& g) {
        return g.plugin == plugin && std::find(g.commands.begin(), g.commands.end(), command) != g.commands.end();
    });
}

void collect(std::span<const PluginGrant> grants, std::vector<std::string>& out) {
    for (const auto& g : grants) {
        for (auto c : g.commands) out.push_back(fmt::format("plugin:{}|{}", g.plugin, c));
    }
}

}  // namespace

std::optional<std::string> refuse_plugin_call(std::string_view key, std::string_view window) {
    const auto refusal = fmt::format("Command {} not allowed by ACL", key);
    constexpr std::string_view kPrefix = "plugin:";
    if (key.substr(0, kPrefix.size()) != kPrefix) return refusal;
    const auto bar = key.find('|');
    if (bar == std::string_view::npos) return refusal;
    const auto plugin = key.substr(kPrefix.size(), bar - kPrefix.size());
    const auto command = key.substr(bar + 1);
    if (window != kMainWindow && window != kVoiceOverlayWindow) return refusal;
    if (listed(kCoreGrants, plugin, command)) return std::nullopt;
    if (window == kMainWindow && listed(kMainGrants, plugin, command)) return std::nullopt;
    return refusal;
}

std::vector<std::string> granted_plugin_commands(std::string_view window) {
    std::vector<std::string> out;
    if (window != kMainWindow && window != kVoiceOverlayWindow) return out;
    collect(kCoreGrants, out);
    if (window == kMainWindow) collect(kMainGrants, out);
    return out;
}

}  // namespace qzn::config
