#pragma once
// The local model server (an `ollama` program on the user's machine, reached
// over plain HTTP at the address setting): its status and model list, its
// start, the progress record of a model pull and the wording of a failed
// pull, and the four commands that drive it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// Whether the server answers, and which version it reports.
struct RuntimeStatus {
    bool running = false;
    std::optional<std::string> version;
    std::optional<std::string> error;
};
constexpr std::string_view record_name(const RuntimeStatus*) {
    return "RuntimeStatus";
}
template <typename V, typename R>
requires same_record<R, RuntimeStatus>
void visit(V& v, R& r) {
    v.field("running", r.running);
    v.field("version", r.version);
    v.field("error", r.error);
}

// The payload of each "ollama-pull-progress" event.
struct PullProgress {
    std::string model;
    std::string status;
    std::uint64_t completed = 0;
    std::uint64_t total = 0;
    std::uint32_t percent = 0;
};
constexpr std::string_view record_name(const PullProgress*) {
    return "PullProgress";
}
template <typename V, typename R>
requires same_record<R, PullProgress>
void visit(V& v, R& r) {
    v.field("model", r.model);
    v.field("status", r.status);
    v.field("completed", r.completed);
    v.field("total", r.total);
    v.field("percent", r.percent);
}

// completed × 100 ÷ total, rounded down and capped at 100 (the product
// saturating at the 64-bit range); 0 when total is 0.
std::uint32_t pull_percent(std::uint64_t completed, std::uint64_t total);

// The progress record of one line of the server's pull stream.
PullProgress pull_progress_from_line(std::string_view model, const json& line);

// GET /api/version with a 5-second limit. Fails (CommandError) only when a
// success answer is not JSON.
RuntimeStatus ollama_runtime_status(Ctx& ctx);

// Starts `ollama serve` on its own (found through PATH, not waited for and
// never stopped by us); true when the process could be created.
bool start_ollama_server();

// There is no package of the server to install here: always fails with the
// sentence that tells the user to install it from its site.
[[noreturn]] void install_ollama();

// The host name of the server maker's public site, which also serves its
// model registry (QZN_OLLAMA_SITE_HOST, else "ollama.com").
std::string ollama_site_host();

// The French message of a failed pull: `status` is the HTTP status of the
// refused request, 0 for an "error" line inside the progress stream.
std::string describe_pull_error(std::uint16_t status, std::string_view text, std::string_view model);

const ModuleDescriptor& ai_local_server_module();

}  // namespace qzn
