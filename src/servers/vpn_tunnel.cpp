/*
 * Brings the tunnel up and down by running wg-quick, and records every outcome in one shared
 * status. A start marks the status as connecting, checks the configuration file, reads its
 * address, runs the program, then records connected or error; a stop makes the same file check
 * before it runs the program. The lock is held for the short updates alone, so the status can be
 * read while wg-quick is still running. Each failure is recorded before it is raised, because
 * raising it leaves the command.
 */
#include "servers/vpn_tunnel.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "core/vpn_settings.hpp"
#include "platform/child_process.hpp"
#include "servers/rcon_protocol.hpp"
#include "servers/vpn_config.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

// Bounds only the quoted program output in a failure message; the label in front of it is not
// counted.
constexpr std::size_t kDetailLimit = 300;
constexpr std::string_view kNoConfigFile = "Fichier VPN conf introuvable — génère et sauvegarde la config d'abord";

// The executable `program` in a folder of PATH, as a full path.
std::optional<std::string> find_on_path(std::string_view program) {
    const char* search = std::getenv("PATH");
    std::string_view folders = search ? search : "";
    // Folders are tried in order and the first hit wins: with "/usr/local/bin:/usr/bin" the first
    // pass tests /usr/local/bin/wg-quick, and the second, where no colon is left, is the last.
    while (true) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        const fs::path candidate = fs::path(folder.empty() ? "." : std::string(folder)) / std::string(program);
        struct stat info {};
        // The regular-file test is needed because a folder that may be entered passes X_OK too.
        // stat follows symbolic links, so a link to a program counts.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        // This must come before the advance below: npos + 1 wraps to 0, which would remove nothing
        // and repeat the same folder forever.
        if (colon == std::string_view::npos) return std::nullopt;
        folders.remove_prefix(colon + 1);
    }
}

std::string start_error_text(const std::system_error& e) {
    return e.code().value() == ENOENT ? "program not found" : e.code().message();
}

// Changes the state alone; an ip recorded by an earlier start stays in place.
void set_state(VpnManager& manager, VpnState state) {
    manager.with_status([state](VpnStatus& s) { s.status = state; });
}

// The tunnel file as wg-quick may be given it, for up and for down alike:
// in its own private folder and holding only what the save writes (wg-quick
// runs its hook lines as root). Otherwise the status reads "error" and the
// command fails with why.
std::filesystem::path checked_tunnel_file(Ctx& ctx) {
    auto& manager = ctx.state<VpnManager>();
    const auto path = tunnel_config_path(ctx.state<VpnSettings>());
    struct stat info {};
    // The empty path is tested first because path-> needs a value. No path and a file that stat
    // cannot reach give the same message.
    if (!path || ::stat(path->c_str(), &info) != 0) {
        set_state(manager, VpnState::Error);
        fail(std::string(kNoConfigFile));
    }
    // The first refusal is the one reported: the file itself is examined only when its folder
    // raised nothing, and only a folder refusal gets the prefix.
    auto refusal = private_folder_refusal(path->parent_path(), FolderUse::Check);
    if (refusal) refusal = fmt::format("Fichier VPN conf : {}", *refusal);
    if (!refusal) refusal = tunnel_file_refusal(*path);
    if (refusal) {
        set_state(manager, VpnState::Error);
        fail(*refusal);
    }
    return *path;
}

Nothing vpn_start(Ctx& ctx, const Caller&, const NoArgs&) {
    auto& manager = ctx.state<VpnManager>();
    // The test and the change to Connecting share one hold of the lock, so no other command can
    // alter the status between them. An Error left by an earlier attempt does not block a new
    // start.
    const bool already_connected = manager.with_status([](VpnStatus& s) {
        if (s.status == VpnState::Connected) return true;
        s.status = VpnState::Connecting;
        return false;
    });
    if (already_connected) fail("VPN déjà connecté");
    const auto path = checked_tunnel_file(ctx);
    // A missing address is no failure: the tunnel is still started and the recorded ip is then
    // null.
    const auto address = read_config_address(path);
    // Blocks for as long as wg-quick runs, up to the time limit; a status read meanwhile says
    // "connecting".
    const auto error = run_wg_quick("up", path, ctx.state<VpnSettings>().wg_quick_time_limit);
    manager.with_status([&](VpnStatus& s) {
        if (error) {
            s.status = VpnState::Error;
            return;
        }
        s.status = VpnState::Connected;
        s.ip = address ? std::optional<std::string>(address->substr(0, address->find('/'))) : std::nullopt;
    });
    if (error) fail(*error);
    return nullptr;
}

Nothing vpn_stop(Ctx& ctx, const Caller&, const NoArgs&) {
    auto& manager = ctx.state<VpnManager>();
    // wg-quick finds the tunnel by its file (by a bare name it would look in
    // /etc/wireguard) and runs its down hooks: the file is checked as for a
    // start. A stop runs whatever the recorded status.
    const auto path = checked_tunnel_file(ctx);
    const auto error = run_wg_quick("down", path, ctx.state<VpnSettings>().wg_quick_time_limit);
    manager.with_status([&](VpnStatus& s) {
        if (error) {
            s.status = VpnState::Error;
            return;
        }
        // Resets the whole record, so the address of the removed tunnel does not linger beside
        // "disconnected".
        s = VpnStatus{};
    });
    if (error) fail(*error);
    return nullptr;
}

// The recorded status as the screens read it.
struct VpnStatusReply {
    std::string status;
    std::optional<std::string> interface_name;
    std::optional<std::string> ip;
    std::uint64_t rx_bytes = 0;
    std::uint64_t tx_bytes = 0;
};
constexpr std::string_view record_name(const VpnStatusReply*) {
    return "VpnStatusReply";
}
template <typename V, typename R>
requires same_record<R, VpnStatusReply>
void visit(V& v, R& r) {
    v.field("status", r.status);
    // The reply key differs from the member name; readers of the reply depend on the key.
    v.field("interface", r.interface_name);
    v.field("ip", r.ip);
    v.field("rx_bytes", r.rx_bytes);
    v.field("tx_bytes", r.tx_bytes);
}

VpnStatusReply vpn_get_status(Ctx& ctx, const Caller&, const NoArgs&) {
    // One copy taken under the lock, so all the fields of the reply belong to the same moment.
    const VpnStatus status = ctx.state<VpnManager>().snapshot();
    return {std::string(vpn_state_text(status.status)), status.interface_name, status.ip, status.rx_bytes,
            status.tx_bytes};
}

}  // namespace

std::string_view vpn_state_text(VpnState state) {
    switch (state) {
        case VpnState::Disconnected: return "disconnected";
        case VpnState::Connecting: return "connecting";
        case VpnState::Connected: return "connected";
        case VpnState::Error: return "error";
    }
    // Reached only by a value outside the enumerators.
    return "error";
}

std::optional<std::string> read_config_address(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || !is_valid_utf8(text)) return std::nullopt;
    std::string_view rest(text);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a line end leaves rest empty, which ends the loop after that line.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Case matters, and a line commented out with "#" does not match.
        if (!trim_ws(line).starts_with("Address")) continue;
        // Only the first Address line counts, whatever it holds.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view value = line.substr(equals + 1);
        return std::string(trim_ws(value.substr(0, value.find('='))));
    }
    return std::nullopt;
}

std::optional<std::string> run_wg_quick(std::string_view action, const fs::path& file,
                                        std::chrono::milliseconds time_limit) {
    const std::string label = fmt::format("wg-quick {}", action);
    std::vector<std::string> argv;
    // The effective user decides, since that is the identity whose rights wg-quick would run with.
    if (::geteuid() == 0) {
        argv = {"wg-quick", std::string(action), file.string()};
    } else {
        // pkexec runs its program as root with a clean environment: it gets
        // wg-quick's full path, found here on the user's own search path.
        const auto program = find_on_path("wg-quick");
        if (!program) return fmt::format("{} : program not found", label);
        argv = {"pkexec", *program, std::string(action), file.string()};
    }
    RunResult result;
    try {
        result = run_program(argv, time_limit);
    } catch (const std::system_error& e) {
        // Tells a missing pkexec ("wg-quick up : pkexec : program not found") from a missing
        // wg-quick, which was answered above without that part.
        const std::string_view through = argv.front() == "pkexec" ? "pkexec : " : "";
        return fmt::format("{} : {}{}", label, through, start_error_text(e));
    }
    // Tested before the exit code, so a run that was cut off cannot pass for a success whatever
    // exit_code holds.
    if (result.timed_out) return time_limit_text(label, time_limit);
    if (result.exit_code == 0) return std::nullopt;
    // A refused authorisation ends up here as well, since pkexec then exits with a code other than
    // 0.
    std::string detail = utf8_lossy(result.error_output);
    if (detail.empty()) detail = utf8_lossy(result.output);
    return fmt::format("{} échoué : {}", label, utf8_prefix(detail, kDetailLimit));
}

const ModuleDescriptor& vpn_tunnel_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "vpn_start", .fn = bind<vpn_start>()},
        {.name = "vpn_stop", .fn = bind<vpn_stop>()},
        {.name = "vpn_get_status", .fn = bind<vpn_get_status>()},
    };
    // The commands fetch VpnManager from the runtime's states, so it has to be placed there before
    // any of them runs; they all share this one instance.
    static constexpr StateBinding kStates[] = {
        {"VpnManager", [](Runtime& r) { r.states.emplace<VpnManager>(); }},
    };
    static constexpr ModuleDescriptor kModule{"vpn_tunnel", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
