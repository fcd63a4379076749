#include "servers/local_exec.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "platform/app_paths.hpp"
#include "platform/child_process.hpp"
#include "social/page_meta.hpp"

namespace qzn {

namespace {

constexpr const char* kHostOnly = "Seul le host de la partie peut exécuter des commandes sur son serveur local.";
constexpr const char* kPartyNotFound = "Partie introuvable.";
constexpr std::string_view kSelectHost = "SELECT host_user_id FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kLineEvent = "local-exec-line";
constexpr std::size_t kMaxCommandBytes = 65536;
constexpr std::uint64_t kMinTimeout = 5;
constexpr std::uint64_t kMaxTimeout = 1800;

// One stream of the child: the bytes kept, and the part of a line not yet
// ended, sent as an event once its line feed arrives (or at the end).
struct StreamSink {
    const char* name;
    std::string kept;
    std::string pending;
};

struct Collected {
    std::string stdout_text;
    std::string stderr_text;
    std::optional<int> exit_code;
    bool truncated = false;
    bool timed_out = false;
};

void emit_line(Ctx& ctx, std::int64_t party_id, const StreamSink& sink, std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ctx.emit(kLineEvent,
             json{{"partyId", std::to_string(party_id)}, {"stream", sink.name}, {"line", decode_utf8_lossy(line)}});
}

void take_bytes(Ctx& ctx, std::int64_t party_id, StreamSink& sink, std::string_view bytes, bool& truncated) {
    const std::size_t room = kLocalExecOutputCap - sink.kept.size();
    if (bytes.size() > room) truncated = true;
    sink.kept.append(bytes.substr(0, std::min(room, bytes.size())));
    sink.pending.append(bytes);
    std::size_t start = 0;
    for (std::size_t nl = sink.pending.find('\n'); nl != std::string::npos; nl = sink.pending.find('\n', start)) {
        emit_line(ctx, party_id, sink, std::string_view(sink.pending).substr(start, nl - start));
        start = nl + 1;
    }
    sink.pending.erase(0, start);
    // A line longer than the cap is sent in pieces rather than held without bound.
    if (sink.pending.size() > kLocalExecOutputCap) {
        emit_line(ctx, party_id, sink, sink.pending);
        sink.pending.clear();
    }
}

// Runs the command line through bash in `folder`, in a session of its own so
// that a time-out ends the whole process group, not only the shell.
Collected run_local(Ctx& ctx, std::int64_t party_id, const std::filesystem::path& folder, const std::string& command,
                    std::uint64_t limit_secs) {
    // The folder and the command reach bash as arguments, never as code of ours.
    const std::vector<std::string> argv = {"setsid", "bash",          "-c",   "cd -- \"$1\" && exec bash -c \"$2\"",
                                           "bash",   folder.string(), command};
    ChildProcess child;
    try {
        child = spawn_process(argv, true);
    } catch (const std::system_error& e) {
        fail("Impossible de lancer bash : {}", e.what());
    }
    ::close(child.stdin_fd);
    child.stdin_fd = -1;
    Collected out;
    StreamSink sinks[2] = {{"stdout", {}, {}}, {"stderr", {}, {}}};
    pollfd fds[2] = {{child.stdout_fd, POLLIN, 0}, {child.stderr_fd, POLLIN, 0}};
    int open_fds = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_secs);
    char buffer[16384];
    while (open_fds > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            out.timed_out = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                take_bytes(ctx, party_id, sinks[i], std::string_view(buffer, static_cast<std::size_t>(n)),
                           out.truncated);
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    if (out.timed_out) {
        ::kill(-child.pid, SIGKILL);
        child.kill_and_wait();
        return out;
    }
    for (auto& sink : sinks) {
        if (!sink.pending.empty()) emit_line(ctx, party_id, sink, sink.pending);
    }
    int status = 0;
    child.close_pipes();
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Whatever the shell left behind in its group goes with it.
    ::kill(-child.pid, SIGKILL);
    if (WIFEXITED(status))
        out.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        out.exit_code = 128 + WTERMSIG(status);
    out.stdout_text = decode_utf8_lossy(sinks[0].kept);
    out.stderr_text = decode_utf8_lossy(sinks[1].kept);
    return out;
}

void require_party_host(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    auto row = db_step("SELECT group_parties", [&] { return ctx.db().query_one(kSelectHost, party_id); });
    if (!row) fail(kPartyNotFound);
    if (row->i32(0) != user_id) fail(kHostOnly);
}

// The token is read after the other arguments.
struct LocalExecArgs {
    std::int64_t party_id = 0;
    std::string command;
    std::optional<std::uint64_t> timeout_secs;
    SessionToken token;
};
constexpr std::string_view record_name(const LocalExecArgs*) {
    return "LocalExecArgs";
}
template <typename V, typename R>
requires same_record<R, LocalExecArgs>
void visit(V& v, R& r) {
    v.field("partyId", r.party_id);
    v.field("command", r.command);
    v.field("timeoutSecs", r.timeout_secs);
    v.field("token", r.token);
}

struct LocalExecResult {
    std::string stdout_text;
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;
    bool truncated = false;
};
constexpr std::string_view record_name(const LocalExecResult*) {
    return "LocalExecResult";
}
template <typename V, typename R>
requires same_record<R, LocalExecResult>
void visit(V& v, R& r) {
    v.field("stdout", r.stdout_text);
    v.field("stderr", r.stderr_text);
    v.field("exit_code", r.exit_code);
    v.field("truncated", r.truncated);
}

LocalExecResult local_server_exec(Ctx& ctx, const Caller& me, const LocalExecArgs& r) {
    const auto party_id = r.party_id;
    const auto& command_arg = r.command;
    const auto& timeout_arg = r.timeout_secs;
    const auto user_id = me.user_id;
    require_party_host(ctx, party_id, user_id);
    const std::string command(trim_ws(command_arg));
    if (command.empty()) fail("Commande vide.");
    if (command.size() > kMaxCommandBytes) fail("Commande trop longue (max 64 KiB).");
    const auto asked = timeout_arg.value_or(kLocalExecDefaultTimeout);
    const auto folder = local_server_folder(party_id);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) fail("Dossier du serveur local {} : {}", folder.string(), ec.message());
    const auto out = run_local(ctx, party_id, folder, command, std::clamp(asked, kMinTimeout, kMaxTimeout));
    if (out.timed_out) fail("Timeout exec local ({}s) — commande tuée.", asked);
    return {out.stdout_text, out.stderr_text, out.exit_code, out.truncated};
}

}  // namespace

std::filesystem::path local_server_folder(std::int64_t party_id) {
    return paths::data_dir() / "server" / std::to_string(party_id);
}

const ModuleDescriptor& local_exec_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "local_server_exec", .fn = bind<local_server_exec>(), .needs = Needs::Session}};
    static constexpr ModuleDescriptor kModule{"local_exec", kCommands};
    return kModule;
}

}  // namespace qzn
