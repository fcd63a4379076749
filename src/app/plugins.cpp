#include "app/plugins.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "config/permissions.hpp"
#include "platform/file_scope.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/local_db.hpp"

namespace qzn {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

CommandFn find_plugin_command(std::string_view key) {
    static const std::span<const PluginBinding> kTables[] = {
        sql_plugin_commands(),    fs_plugin_commands(),       system_plugin_commands(),
        window_plugin_commands(), shortcut_plugin_commands(), screencap_plugin_commands(),
    };
    for (const auto& table : kTables) {
        for (const auto& binding : table) {
            if (binding.key == key) return binding.fn;
        }
    }
    return nullptr;
}

}  // namespace

bool is_plugin_call(std::string_view name) {
    return name.substr(0, kPluginPrefix.size()) == kPluginPrefix;
}

struct PluginRouter::Workers {
    explicit Workers(unsigned n) : pool(n) {}
    boost::asio::thread_pool pool;
};

PluginRouter::PluginRouter(Runtime& runtime, unsigned workers)
    : runtime_(runtime), workers_(std::make_unique<Workers>(workers)) {}

PluginRouter::~PluginRouter() {
    shutdown();
}

void PluginRouter::shutdown() {
    if (workers_) workers_->pool.join();
}

bool PluginRouter::invoke(std::string_view window, CommandCall& call) {
    if (!is_plugin_call(call.name)) return false;
    auto reply = std::move(call.reply);
    if (auto refusal = config::refuse_plugin_call(call.name, window)) {
        if (reply) reply(error_reply(*refusal));
        return true;
    }
    CommandFn fn = find_plugin_command(call.name);
    if (!fn) {
        if (reply) reply(error_reply(fmt::format("Command {} not available in this client", call.name)));
        return true;
    }
    boost::asio::post(workers_->pool, [this, fn, name = std::move(call.name), payload = std::move(call.payload),
                                       reply = std::move(reply)]() mutable {
        Reply answer = run_handler(runtime_, name, fn, payload);
        // Let go before the answer, as the dispatcher's calls are.
        payload = Payload{};
        if (reply) reply(std::move(answer));
    });
    return true;
}

const ModuleDescriptor& plugins_module() {
    // The framework layer's own states: the page's local databases, the
    // files it may reach and its global shortcuts.
    static constexpr StateBinding kStates[] = {
        {"LocalDatabases", [](Runtime& r) { r.states.emplace<LocalDatabases>(); }},
        {"FileScope", [](Runtime& r) { r.states.emplace<FileScope>(); }},
        {"GlobalShortcuts", [](Runtime& r) { r.states.emplace<GlobalShortcuts>(r.events); }},
    };
    static constexpr ModuleDescriptor kModule{"plugins", {}, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
