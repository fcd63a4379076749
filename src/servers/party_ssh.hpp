#pragma once
// Shell commands on a party's game server over SSH, with the account of the
// party's SFTP configuration: `party_ssh_exec` runs one command line and
// answers what it printed; `party_ssh_detect_os` runs a fixed probe and
// answers the server's system family, kernel line, distribution,
// architecture and whether Docker is there.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/records.hpp"
#include "core/module.hpp"

struct ssh_channel_struct;

namespace qzn {

// What each output stream keeps at most.
inline constexpr std::size_t kExecOutputCap = 262144;

struct PartySshTarget {
    std::string host;
    std::uint16_t port = 22;
    std::string username;
    std::string password;
};

struct SshExecResult {
    std::string stdout_text;
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;
    bool truncated = false;
};
constexpr std::string_view record_name(const SshExecResult*) {
    return "SshExecResult";
}
template <typename V, typename R>
requires same_record<R, SshExecResult>
void visit(V& v, R& r) {
    v.field("stdout", r.stdout_text);
    v.field("stderr", r.stderr_text);
    v.field("exit_code", r.exit_code);
    v.field("truncated", r.truncated);
}

struct SshOsInfo {
    std::string family;
    std::string uname;
    std::optional<std::string> distro;
    std::optional<std::string> arch;
    bool has_docker = false;
};
constexpr std::string_view record_name(const SshOsInfo*) {
    return "SshOsInfo";
}
template <typename V, typename R>
requires same_record<R, SshOsInfo>
void visit(V& v, R& r) {
    v.field("family", r.family);
    v.field("uname", r.uname);
    v.field("distro", r.distro);
    v.field("arch", r.arch);
    v.field("has_docker", r.has_docker);
}

// The records' JSON values, as the commands answer them.
json to_json(const SshExecResult& result);
json to_json(const SshOsInfo& info);

// Listens on a session channel from before its exec request is sent, so
// output that comes with the request's answer is not missed. Stops
// listening when dropped.
class ExecListener {
public:
    explicit ExecListener(ssh_channel_struct* channel);
    ~ExecListener();
    ExecListener(const ExecListener&) = delete;
    ExecListener& operator=(const ExecListener&) = delete;

    struct State;

private:
    friend std::optional<SshExecResult> collect_exec_output(ExecListener& listener,
                                                            std::chrono::steady_clock::time_point deadline);
    ssh_channel_struct* channel_;
    std::unique_ptr<State> state_;
};

// Gathers an exec channel's output until the channel closes, then its exit
// status (OpenSSH sends it after its end-of-file); nothing when the deadline
// passes first. Each stream keeps kExecOutputCap bytes; the rest is read and
// dropped.
std::optional<SshExecResult> collect_exec_output(ExecListener& listener,
                                                 std::chrono::steady_clock::time_point deadline);

// The first non-empty PRETTY_NAME value of an os-release text, unquoted.
std::optional<std::string> os_release_pretty_name(std::string_view text);
// The trimmed text after "---NAME---" up to the next line starting "---".
std::string extract_marked_section(std::string_view output, std::string_view name);
// The probe's answer read from its output.
SshOsInfo parse_os_probe(std::string_view output);

// Fails with "Permission MANAGE_SERVER requise pour l'accès SSH.".
void require_ssh_access(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);
PartySshTarget load_party_ssh_target(Ctx& ctx, std::int64_t party_id);
// Runs `command` unchanged; `timeout_secs` is brought into 5..1800 for the
// wait, the time-out text names it as given.
SshExecResult run_ssh_command(Ctx& ctx, const PartySshTarget& target, const std::string& command,
                              std::uint64_t timeout_secs);

const ModuleDescriptor& party_ssh_module();

}  // namespace qzn
