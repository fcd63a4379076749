// Events, OS information, process exit, opener, notifications, autostart,
// updater check and the package information.
#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "app/plugins.hpp"
#include "config/app_context.hpp"
#include "platform/app_paths.hpp"
#include "platform/child_process.hpp"
#include "platform/desktop_host.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

// --- events: the page receives every event on its socket already; listen
// only hands out an id so that unlisten has something to name.
json event_emit(Ctx& ctx, const Args& a) {
    const auto event = a.str("event");
    auto payload = a.opt_value("payload");
    ctx.emit(event, payload ? *payload : json(nullptr));
    return nullptr;
}

json event_listen(Ctx&, const Args& a) {
    static std::atomic<std::int64_t> next_id{1};
    a.str("event");
    return next_id++;
}

json event_unlisten(Ctx&, const Args&) {
    return nullptr;
}

// --- OS information

json os_arch(Ctx&, const Args&) {
    utsname u{};
    ::uname(&u);
    return std::string(u.machine);
}
json os_version(Ctx&, const Args&) {
    utsname u{};
    ::uname(&u);
    return std::string(u.release);
}
json os_platform(Ctx&, const Args&) {
    return "linux";
}
json os_family(Ctx&, const Args&) {
    return "unix";
}
json os_exe_extension(Ctx&, const Args&) {
    return "";
}
// "fr_FR.UTF-8" -> "fr-FR"; null when the environment names no locale.
json os_locale(Ctx&, const Args&) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v || std::string_view(v) == "C" || std::string_view(v) == "POSIX") continue;
        std::string tag(v);
        tag = tag.substr(0, tag.find_first_of(".@"));
        for (auto& c : tag) c = c == '_' ? '-' : c;
        return tag;
    }
    return nullptr;
}

// --- process
json process_exit(Ctx& ctx, const Args& a) {
    ctx.request_exit(a.opt_i32("code").value_or(0));
    return nullptr;
}

json process_restart(Ctx& ctx, const Args&) {
    launch_detached({(paths::executable_dir() / "qu3nzo").string()});
    ctx.request_exit(0);
    return nullptr;
}

// --- opener: links of the web only, and folders (never a file, which would
// run whatever handler the desktop has for it).
bool openable_url(std::string_view url) {
    for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
        if (url.substr(0, scheme.size()) == scheme) return true;
    }
    return false;
}

// Hands a web link to the desktop; `what` names the argument in the texts.
json open_link(std::string_view what, const std::string& link) {
    if (!openable_url(link)) fail("Not allowed to open {} {}", what, link);
    try {
        open_with_desktop(link);
    } catch (const std::exception& e) {
        fail("Failed to open {}: {}", what, e.what());
    }
    return nullptr;
}

json opener_open_url(Ctx&, const Args& a) {
    return open_link("url", a.str("url"));
}

json shell_open(Ctx&, const Args& a) {
    return open_link("path", a.str("path"));
}

json opener_reveal_item_in_dir(Ctx&, const Args& a) {
    const fs::path item(a.str("path"));
    std::error_code ec;
    const fs::path folder = fs::is_directory(item, ec) ? item : item.parent_path();
    if (!fs::is_directory(folder, ec)) fail("Failed to reveal {}: not found", item.string());
    try {
        open_with_desktop(folder.string());
    } catch (const std::exception& e) {
        fail("Failed to reveal {}: {}", item.string(), e.what());
    }
    return nullptr;
}

// --- shell: no generic program runner. The page may only ask a local game
// server to stop (a TERM signal to one process id, failures swallowed), the
// one thing it needs when the window closes, and open the desktop's
// WireGuard tool; anything else is refused.
constexpr std::string_view kShellScopeRefusal = "program not allowed on the configured shell scope: ";
constexpr std::chrono::seconds kShellTimeout{10};

bool stop_server_command(const std::string& text) {
    static const std::regex kStopServer(R"(^kill -TERM [1-9][0-9]{0,9} 2>/dev/null \|\| true$)");
    return std::regex_match(text, kStopServer);
}

json shell_execute(Ctx&, const Args& a) {
    const auto program = a.str("program");
    if (program != "bash") fail("{}{}", kShellScopeRefusal, program);
    const auto args = a.str_list("args");
    if (args.size() != 2) a.invalid("args", fmt::format("expected 2 arguments for {}, got {}", program, args.size()));
    if (args[0] != "-c") a.invalid("args", "argument at position 0 must be -c");
    if (!stop_server_command(args[1])) a.invalid("args", "argument at position 1 is not a stop-server command");
    RunResult r;
    try {
        r = run_program({program, args[0], args[1]}, kShellTimeout);
    } catch (const std::exception& e) {
        fail("failed to run {}: {}", program, e.what());
    }
    return {{"code", r.signal ? json(nullptr) : json(r.exit_code)},
            {"signal", r.signal ? json(*r.signal) : json(nullptr)},
            {"stdout", r.output},
            {"stderr", r.error_output}};
}

// "Ouvrir WireGuard": the page tries these in order, with no arguments, and
// opens the install page when none starts.
constexpr std::string_view kWireGuardTools[] = {"wireguard-gui", "wg-gui", "nm-connection-editor"};

// Starts one of the WireGuard tools detached: it belongs to the desktop
// session and stays open when the client ends. The detached start cannot
// tell the tool's process id, so a started tool answers null.
json shell_spawn(Ctx&, const Args& a) {
    const auto program = a.str("program");
    if (std::find(std::begin(kWireGuardTools), std::end(kWireGuardTools), program) == std::end(kWireGuardTools)) {
        fail("{}{}", kShellScopeRefusal, program);
    }
    const auto args = a.str_list("args");
    if (!args.empty()) a.invalid("args", fmt::format("expected 0 arguments for {}, got {}", program, args.size()));
    try {
        launch_detached({program});
    } catch (const std::exception& e) {
        fail("failed to run {}: {}", program, e.what());
    }
    return nullptr;
}

// --- notifications: shown by the desktop; nothing to ask the user for.
json notification_granted(Ctx&, const Args&) {
    return true;
}
json notification_permission_state(Ctx&, const Args&) {
    return "granted";
}

json notification_notify(Ctx& ctx, const Args& a) {
    auto options = a.opt_value("options");
    const json o = options && options->is_object() ? *options : json::object();
    auto host = ctx.runtime().states.find<DesktopHost>();
    if (!host) fail(kNoDisplay);
    host->notify(o.value("title", std::string(config::kProductName)), o.value("body", std::string()));
    return nullptr;
}

// --- autostart: a desktop entry in the user's autostart folder.
fs::path autostart_entry() {
    return paths::config_home() / "autostart" / "qu3nzo.desktop";
}

json autostart_enable(Ctx&, const Args&) {
    const auto entry = autostart_entry();
    std::error_code ec;
    fs::create_directories(entry.parent_path(), ec);
    std::ofstream out(entry, std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=" << config::kProductName
        << "\nExec=" << (paths::executable_dir() / "qu3nzo").string() << "\nX-GNOME-Autostart-enabled=true\n";
    if (!out) fail("failed to write {}", entry.string());
    return nullptr;
}

json autostart_disable(Ctx&, const Args&) {
    std::error_code ec;
    fs::remove(autostart_entry(), ec);
    if (ec) fail("failed to remove {}: {}", autostart_entry().string(), ec.message());
    return nullptr;
}

json autostart_is_enabled(Ctx&, const Args&) {
    std::error_code ec;
    return fs::exists(autostart_entry(), ec);
}

// --- updater: reads the release description and tells whether a newer
// version is published. Installing is not offered by this client.
json updater_check(Ctx&, const Args&) {
    const auto endpoint = config::updater_endpoint();
    RunResult r;
    try {
        r = run_program(
            {"curl", "-fsSL", "--proto", "=https", "--max-time", "20", "--max-filesize", "1048576", "--", endpoint},
            std::chrono::seconds(25));
    } catch (const std::exception& e) {
        fail("Could not fetch a valid release JSON from the remote: {}", e.what());
    }
    auto parsed = parse_json(r.output);
    json release = parsed.ok() ? std::move(parsed.value) : json();
    if (r.exit_code != 0 || !release.is_object() || !release["version"].is_string()) {
        fail("Could not fetch a valid release JSON from the remote");
    }
    const auto version = release["version"].get<std::string>();
    if (!config::is_newer_version(version, config::kVersion)) return nullptr;
    return {{"version", version},
            {"currentVersion", config::kVersion},
            {"body", release.value("notes", std::string())},
            {"date", release.value("pub_date", std::string())}};
}

json updater_install(Ctx&, const Args&) {
    fail("Mise à jour automatique indisponible sur ce système : installe la nouvelle version depuis le site.");
}

// --- package information
json app_version(Ctx&, const Args&) {
    return config::kVersion;
}
json app_name(Ctx&, const Args&) {
    return config::kProductName;
}
json app_identifier(Ctx&, const Args&) {
    return config::kIdentifier;
}

}  // namespace

std::span<const PluginBinding> system_plugin_commands() {
    static constexpr PluginBinding kTable[] = {
        {"plugin:event|emit", event_emit},
        {"plugin:event|emit_to", event_emit},
        {"plugin:event|listen", event_listen},
        {"plugin:event|unlisten", event_unlisten},
        {"plugin:os|arch", os_arch},
        {"plugin:os|version", os_version},
        {"plugin:os|platform", os_platform},
        {"plugin:os|os_type", os_platform},
        {"plugin:os|family", os_family},
        {"plugin:os|exe_extension", os_exe_extension},
        {"plugin:os|locale", os_locale},
        {"plugin:process|exit", process_exit},
        {"plugin:process|restart", process_restart},
        {"plugin:opener|open_url", opener_open_url},
        {"plugin:opener|reveal_item_in_dir", opener_reveal_item_in_dir},
        {"plugin:shell|open", shell_open},
        {"plugin:shell|execute", shell_execute},
        {"plugin:shell|spawn", shell_spawn},
        {"plugin:notification|is_permission_granted", notification_granted},
        {"plugin:notification|request_permission", notification_permission_state},
        {"plugin:notification|permission_state", notification_permission_state},
        {"plugin:notification|notify", notification_notify},
        {"plugin:notification|show", notification_notify},
        {"plugin:autostart|enable", autostart_enable},
        {"plugin:autostart|disable", autostart_disable},
        {"plugin:autostart|is_enabled", autostart_is_enabled},
        {"plugin:updater|check", updater_check},
        {"plugin:updater|download", updater_install},
        {"plugin:updater|install", updater_install},
        {"plugin:updater|download_and_install", updater_install},
        {"plugin:app|version", app_version},
        {"plugin:app|name", app_name},
        {"plugin:app|identifier", app_identifier},
    };
    return kTable;
}

}  // namespace qzn
