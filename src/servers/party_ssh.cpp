#include "servers/party_ssh.hpp"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <algorithm>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/network_settings.hpp"
#include "core/text.hpp"
#include "servers/party_sftp_access.hpp"
#include "social/page_meta.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"servers"};

constexpr std::size_t kMaxCommandBytes = 65536;
constexpr std::uint64_t kDefaultTimeoutSecs = 300;
constexpr std::uint64_t kMinTimeoutSecs = 5;
constexpr std::uint64_t kMaxTimeoutSecs = 1800;
constexpr std::uint64_t kProbeTimeoutSecs = 30;

// The probe sent to the server exactly as it stands (379 bytes).
constexpr std::string_view kOsProbe =
    "\n"
    "        echo '---UNAME---'\n"
    "        uname -a 2>/dev/null || echo unknown\n"
    "        echo '---OS_RELEASE---'\n"
    "        if [ -f /etc/os-release ]; then cat /etc/os-release; else echo unknown; fi\n"
    "        echo '---ARCH---'\n"
    "        uname -m 2>/dev/null || echo unknown\n"
    "        echo '---DOCKER---'\n"
    "        if command -v docker >/dev/null 2>&1; then docker --version; else echo none; fi\n"
    "    ";

// What one collection gathers; the channel callbacks fill it.
struct Collection {
    std::string out;
    std::string err;
    std::optional<std::int32_t> exit_code;
    bool truncated = false;
    bool closed = false;
};

void append_capped(std::string& buffer, const char* data, std::size_t size, bool& truncated) {
    const std::size_t room = kExecOutputCap - std::min(buffer.size(), kExecOutputCap);
    if (size > room) truncated = true;
    buffer.append(data, std::min(size, room));
}

int on_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr, void* userdata) {
    auto& c = *static_cast<Collection*>(userdata);
    append_capped(is_stderr ? c.err : c.out, static_cast<const char*>(data), len, c.truncated);
    // Everything is taken, also what passes the cap: the channel keeps draining.
    return static_cast<int>(len);
}

void on_exit_status(ssh_session, ssh_channel, int status, void* userdata) {
    static_cast<Collection*>(userdata)->exit_code = static_cast<std::int32_t>(status);
}

void on_close(ssh_session, ssh_channel, void* userdata) {
    static_cast<Collection*>(userdata)->closed = true;
}

std::string_view trim_quotes(std::string_view text QZN_LIFETIMEBOUND) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}

template <TemporaryString Text>
std::string_view trim_quotes(Text&& text QZN_LIFETIMEBOUND) {
    return trim_quotes(std::string_view(text));
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

struct SshExecArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::string command;
    std::optional<std::uint64_t> timeout_secs;
};
constexpr std::string_view record_name(const SshExecArgs*) {
    return "SshExecArgs";
}
template <typename V, typename R>
requires same_record<R, SshExecArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("command", r.command);
    v.field("timeoutSecs", r.timeout_secs);
}

struct SshPartyArgs {
    SessionToken token;
    std::int64_t party_id = 0;
};
constexpr std::string_view record_name(const SshPartyArgs*) {
    return "SshPartyArgs";
}
template <typename V, typename R>
requires same_record<R, SshPartyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
}

SshExecResult party_ssh_exec(Ctx& ctx, const Caller& me, const SshExecArgs& r) {
    const auto party_id = r.party_id;
    const auto& command_arg = r.command;
    const auto timeout = r.timeout_secs.value_or(kDefaultTimeoutSecs);
    const auto user_id = me.user_id;
    ctx.require_db();
    require_ssh_access(ctx, party_id, user_id);
    const auto command = trim_ws(command_arg);
    if (command.empty()) fail("Commande vide.");
    if (command.size() > kMaxCommandBytes) fail("Commande trop longue (max 64 KiB).");
    const auto target = load_party_ssh_target(ctx, party_id);
    return run_ssh_command(ctx, target, std::string(command), timeout);
}

SshOsInfo party_ssh_detect_os(Ctx& ctx, const Caller& me, const SshPartyArgs& r) {
    const auto party_id = r.party_id;
    const auto user_id = me.user_id;
    ctx.require_db();
    require_ssh_access(ctx, party_id, user_id);
    const auto target = load_party_ssh_target(ctx, party_id);
    const auto result = run_ssh_command(ctx, target, std::string(kOsProbe), kProbeTimeoutSecs);
    return parse_os_probe(result.stdout_text);
}

}  // namespace

json to_json(const SshExecResult& result) {
    return record_value(result);
}

json to_json(const SshOsInfo& info) {
    return record_value(info);
}

struct ExecListener::State {
    Collection collection;
    ssh_channel_callbacks_struct callbacks{};
};

ExecListener::ExecListener(ssh_channel_struct* channel) : channel_(channel), state_(std::make_unique<State>()) {
    auto& cb = state_->callbacks;
    cb.userdata = &state_->collection;
    cb.channel_data_function = on_data;
    cb.channel_exit_status_function = on_exit_status;
    cb.channel_close_function = on_close;
    ssh_callbacks_init(&cb);
    ssh_set_channel_callbacks(channel_, &cb);
}

ExecListener::~ExecListener() {
    ssh_remove_channel_callbacks(channel_, &state_->callbacks);
}

std::optional<SshExecResult> collect_exec_output(ExecListener& listener,
                                                 std::chrono::steady_clock::time_point deadline) {
    auto& collection = listener.state_->collection;
    ssh_channel channel = listener.channel_;
    ssh_session session = ssh_channel_get_session(channel);
    std::unique_ptr<ssh_event_struct, decltype(&ssh_event_free)> event(ssh_event_new(), ssh_event_free);
    ssh_event_add_session(event.get(), session);
    // OpenSSH sends the exit status after its end-of-file: the collection
    // runs until the channel closes, so the status is in by then.
    bool timed_out = false;
    while (!collection.closed && ssh_is_connected(session) && !ssh_channel_is_closed(channel)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        const int wait = static_cast<int>(std::min<std::int64_t>(left.count(), 1000));
        if (ssh_event_dopoll(event.get(), wait) == SSH_ERROR) break;
    }
    ssh_event_remove_session(event.get(), session);
    if (timed_out) return std::nullopt;
    SshExecResult result;
    result.stdout_text = decode_utf8_lossy(collection.out);
    result.stderr_text = decode_utf8_lossy(collection.err);
    result.exit_code = collection.exit_code;
    result.truncated = collection.truncated;
    return result;
}

std::optional<std::string> os_release_pretty_name(std::string_view text) {
    constexpr std::string_view kKey = "PRETTY_NAME=";
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.starts_with(kKey)) continue;
        const auto value = trim_quotes(trim_ws(line.substr(kKey.size())));
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

std::string extract_marked_section(std::string_view output, std::string_view name) {
    const auto marker = fmt::format("---{}---", name);
    const auto at = output.find(marker);
    if (at == std::string_view::npos) return {};
    auto rest = output.substr(at + marker.size());
    const auto stop = rest.find("\n---");
    if (stop != std::string_view::npos) rest = rest.substr(0, stop);
    return std::string(trim_ws(rest));
}

SshOsInfo parse_os_probe(std::string_view output) {
    SshOsInfo info;
    info.uname = extract_marked_section(output, "UNAME");
    const auto os_release = extract_marked_section(output, "OS_RELEASE");
    const auto arch = extract_marked_section(output, "ARCH");
    const auto docker = extract_marked_section(output, "DOCKER");
    const auto lowered = to_lower_unicode(info.uname);
    if (contains(lowered, "linux")) {
        info.family = "linux";
    } else if (contains(lowered, "darwin")) {
        info.family = "macos";
    } else if (contains(info.uname, "MINGW") || contains(info.uname, "MSYS")) {
        info.family = "windows";
    } else {
        info.family = "unknown";
    }
    info.distro = os_release_pretty_name(os_release);
    if (!arch.empty() && arch != "unknown") info.arch = arch;
    info.has_docker = !docker.empty() && docker != "none" && !docker.starts_with("bash:");
    return info;
}

void require_ssh_access(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    if (!may_manage_party_server(ctx, party_id, user_id)) fail("Permission MANAGE_SERVER requise pour l'accès SSH.");
}

PartySshTarget load_party_ssh_target(Ctx& ctx, std::int64_t party_id) {
    static constexpr PartyServerTexts kTexts{
        "Aucune config SFTP/SSH enregistrée pour cette party.",
        "SSH exec uniquement disponible quand la config est en SFTP (actuellement `{}`).", "SSH"};
    auto access = load_party_server_access(ctx, party_id, kTexts);
    return {std::move(access.host), access.port, std::move(access.username), std::move(access.password)};
}

SshExecResult run_ssh_command(Ctx& ctx, const PartySshTarget& target, const std::string& command,
                              std::uint64_t timeout_secs) {
    auto connection = SshConnection::open(target.host, target.port, target.username, target.password,
                                          ctx.state<NetworkSettings>().ssh_known_hosts);
    ssh_session s = connection.get();
    std::unique_ptr<ssh_channel_struct, decltype(&ssh_channel_free)> channel(ssh_channel_new(s), ssh_channel_free);
    if (!channel || ssh_channel_open_session(channel.get()) != SSH_OK) fail("SSH channel : {}", ssh_get_error(s));
    ExecListener listener(channel.get());
    if (ssh_channel_request_exec(channel.get(), command.c_str()) != SSH_OK) fail("SSH exec : {}", ssh_get_error(s));
    const auto waited = std::clamp(timeout_secs, kMinTimeoutSecs, kMaxTimeoutSecs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waited);
    auto result = collect_exec_output(listener, deadline);
    if (!result) {
        // The command would otherwise run on once we stop listening.
        if (ssh_channel_request_send_signal(channel.get(), "KILL") != SSH_OK) {
            kLog.warn("KILL not delivered to the remote command: {}", ssh_get_error(s));
        }
        ssh_channel_close(channel.get());
        fail("Timeout SSH exec ({}s) — commande tuée.", timeout_secs);
    }
    ssh_channel_close(channel.get());
    return std::move(*result);
}

const ModuleDescriptor& party_ssh_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_ssh_exec", .fn = bind<party_ssh_exec>(), .needs = Needs::Session},
        {.name = "party_ssh_detect_os", .fn = bind<party_ssh_detect_os>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"party_ssh", kCommands};
    return kModule;
}

}  // namespace qzn
