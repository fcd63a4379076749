#pragma once
// The framework-layer commands ("plugin:<name>|<command>"): windows, events,
// dialogs, files, notifications, opener, OS, process, local SQL, window state,
// autostart, updater and screen capture. They travel over the same bridge as the
// application's commands but never reach the dispatcher: the router takes
// them first, checks the permission table for the calling window and runs
// them on its own workers (a dialog may wait for the user).
#include <memory>
#include <span>
#include <string_view>

#include "app/dispatch.hpp"

namespace qzn {

struct PluginBinding {
    std::string_view key;  // "plugin:sql|load"
    CommandFn fn;
};

// True when the name carries the plug-in prefix.
bool is_plugin_call(std::string_view name);

class PluginRouter {
public:
    PluginRouter(Runtime& runtime, unsigned workers = 4);
    ~PluginRouter();
    PluginRouter(const PluginRouter&) = delete;
    PluginRouter& operator=(const PluginRouter&) = delete;

    // False when the call is not a plug-in call (it is left untouched for the
    // dispatcher). Otherwise the router owns the call and answers it once:
    // with the refusal of the permission table, or with the command's answer.
    bool invoke(std::string_view window, CommandCall& call);

    void shutdown();

private:
    Runtime& runtime_;
    struct Workers;
    std::unique_ptr<Workers> workers_;
};

// The framework layer's states (its commands route through PluginRouter).
const ModuleDescriptor& plugins_module();
// The screen-capture plug-in's state (`Screencap`).
const ModuleDescriptor& screencap_plugin_module();

std::span<const PluginBinding> sql_plugin_commands();
std::span<const PluginBinding> fs_plugin_commands();
std::span<const PluginBinding> system_plugin_commands();
std::span<const PluginBinding> window_plugin_commands();
std::span<const PluginBinding> shortcut_plugin_commands();
std::span<const PluginBinding> screencap_plugin_commands();

}  // namespace qzn
