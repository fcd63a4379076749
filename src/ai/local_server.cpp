/*
 * Looks after the local Ollama server for the page: it probes the server, starts it, pulls models
 * with progress events, and deletes them. The status probe is the base of the install command,
 * which probes, launches, waits and probes again. A pull runs its reply through the shared line
 * reader into `PullLines`, which emits progress or ends the pull on an error line. Failures of a
 * pull, from the HTTP status or from inside the stream, are mostly worded by
 * `describe_pull_error`. No state is kept between calls.
 */
#include "ai/local_server.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>

#include "ai/ai_common.hpp"
#include "ai/ai_http.hpp"
#include "ai/ai_providers.hpp"
#include "ai/ai_stream.hpp"
#include "core/binding.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "platform/child_process.hpp"
#include "platform/http_transfer.hpp"

namespace qzn {

namespace {

constexpr const char* kNotInstalled =
    "Ollama n'est pas installé : installe-le depuis son site (absent des paquets Debian), puis réessaie.";
constexpr const char* kAlreadyRunning = "Ollama est déjà installé et lancé.";
constexpr const char* kStartedIt = "Ollama était déjà installé — je l'ai démarré. Télécharge un modèle léger (~1 Go).";
constexpr const char* kEmptyName = "Nom de modèle vide.";
constexpr auto kStartWait = std::chrono::seconds(3);
constexpr auto kProbeTimeout = std::chrono::seconds(5);
constexpr auto kDeleteTimeout = std::chrono::seconds(30);
constexpr auto kPullTimeout = std::chrono::seconds(3600);
constexpr std::size_t kExcerptChars = 200;
constexpr Logger kLog{"ai"};

// A non-negative integer member, else 0.
std::uint64_t count_member(const json& object, const char* key) {
    const json* v = json_path(object, {key});
    if (!v) return 0;
    // The JSON parser stores non-negative integers as unsigned, so this is the usual case; the
    // next test covers a signed value that is not negative. A negative number, a fraction such as
    // 1.5 or a string gives 0.
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return v->get<std::uint64_t>();
    return 0;
}

// The comparison is case-sensitive: callers pass lowered text, so the words must be lower case as
// well.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (const auto word : words) {
        if (text.find(word) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

// Returns 0 to 100, rounded down: 512 of 2048 gives 51200 / 2048 = 25, and 1999 of 2000 gives 99.
// A zero total gives 0, which avoids a division by zero.
std::uint32_t pull_percent(std::uint64_t completed, std::uint64_t total) {
    if (total == 0) return 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // Multiplying first keeps the precision but could overflow; above a hundredth of the maximum
    // the product is held at the maximum instead of wrapping round.
    const std::uint64_t scaled = completed > kMax / 100 ? kMax : completed * 100;
    const std::uint64_t percent = scaled / total;
    // The cap covers a count above the total: 3000 of 2000 would be 150.
    return static_cast<std::uint32_t>(percent > 100 ? 100 : percent);
}

PullProgress pull_progress_from_line(std::string_view model, const json& line) {
    PullProgress p;
    p.model = std::string(model);
    // Some lines carry only a status and no counts; they become an event with 0 of 0 and 0
    // percent.
    p.status = json_path_text(line, {"status"}).value_or("");
    p.completed = count_member(line, "completed");
    p.total = count_member(line, "total");
    p.percent = pull_percent(p.completed, p.total);
    return p;
}

// True means only that the launch did not throw, not that the server answers yet; `ollama_install`
// therefore waits and probes. A failure is logged and becomes false, never an exception.
bool start_ollama_server() {
    try {
        launch_detached({"ollama", "serve"});
        return true;
    } catch (const std::exception& e) {
        kLog.info("ollama serve not started: {}", e.what());
        return false;
    }
}

// Installs nothing: it always throws, with the text that tells the user to install Ollama by hand.
void install_ollama() {
    fail(kNotInstalled);
}

std::string ollama_site_host() {
    const char* host = std::getenv("QZN_OLLAMA_SITE_HOST");
    // An unset and an empty variable both give the default. The host is used here only as text in
    // the message about the registry.
    return host && *host ? host : "ollama.com";
}

// Sorts an error by status and words into a message for the user; the first match wins, so the
// order matters. Status 0 stands for an error without an HTTP status of its own, as from a
// progress line.
std::string describe_pull_error(std::uint16_t status, std::string_view text, std::string_view model) {
    const std::string lower = to_lower_unicode(text);
    const std::string_view head = trim_ws(lower);
    // This goes first because an HTML error page or a 5xx body can also contain words like "not
    // found" or "connect", which would send it down a wrong branch.
    if (head.starts_with("<!doctype") || lower.find("<html") != std::string::npos || status >= 500) {
        return fmt::format(
            "Le registre Ollama ({}) est temporairement indisponible (HTTP {}). Ce n'est pas un problème chez toi — "
            "réessaie dans 1-2 minutes, ou essaie un autre modèle dans la liste.",
            ollama_site_host(), status);
    }
    // Both parts are needed: "manifest not found" means an unknown model, while "not found" alone
    // falls through to the later tests.
    if (lower.find("manifest") != std::string::npos && contains_any(lower, {"not found", "404"})) {
        return fmt::format(
            "Le modèle « {} » n'existe pas dans le registre Ollama. Vérifie son nom (ex : qwen2.5:1.5b) ou "
            "choisis-en un autre dans la liste.",
            model);
    }
    if (contains_any(lower, {"space", "disk", "no space left"})) {
        return fmt::format("Espace disque insuffisant pour télécharger « {} ». Libère de l'espace et réessaie.", model);
    }
    if (contains_any(lower, {"network", "connect", "timed out"})) {
        return fmt::format(
            "Connexion réseau perdue pendant le téléchargement de « {} ». Vérifie ta connexion et réessaie.", model);
    }
    // The excerpt comes from the original text, not the lowered copy, and is cut to 200
    // characters.
    return fmt::format("Téléchargement de « {} » impossible : {}", model, utf8_prefix(text, kExcerptChars));
}

// A client that cannot be made, a transport failure and an unsuccessful status are all returned as
// "not running" with a reason, not thrown. Only a successful reply gives a version, which stays
// unset if the field is missing.
RuntimeStatus ollama_runtime_status(Ctx& ctx) {
    std::unique_ptr<AiHttpClient> client;
    try {
        client = ai_http_client(kProbeTimeout);
    } catch (const CommandError& e) {
        return RuntimeStatus{false, std::nullopt, e.what()};
    }
    AiHttpReply reply;
    try {
        reply = client->get(ollama_endpoint(ctx.settings(), "/api/version"));
    } catch (const AiTransportError& e) {
        return RuntimeStatus{false, std::nullopt, e.what()};
    }
    if (!reply.success()) return RuntimeStatus{false, std::nullopt, "HTTP " + platform::status_line(reply.status)};
    return RuntimeStatus{true, json_path_text(parse_reply_body(reply.body), {"version"}), std::nullopt};
}

namespace {

std::uint16_t pull_status(long status) {
    // Clamping comes before the narrowing cast, which would otherwise wrap: 70000 becomes 65535,
    // not 4464.
    return static_cast<std::uint16_t>(std::clamp<long>(status, 0, 65535));
}

// The model name of a pull or a deletion, trimmed; refused when blank.
// The model a pull or a removal names.
struct ModelNameArgs {
    std::string name;
};
constexpr std::string_view record_name(const ModelNameArgs*) {
    return "ModelNameArgs";
}
template <typename V, typename R>
requires same_record<R, ModelNameArgs>
void visit(V& v, R& r) {
    v.field("name", r.name);
}

// Spaces around a pasted name are removed, so " qwen2.5:1.5b " is sent as "qwen2.5:1.5b"; a name
// of spaces alone is refused before a request is made.
std::string model_name(std::string_view given) {
    auto name = std::string(trim_ws(given));
    if (name.empty()) fail(kEmptyName);
    return name;
}

RuntimeStatus ollama_status(Ctx& ctx, const Caller&, const NoArgs&) {
    return ollama_runtime_status(ctx);
}

// A probe that fails to read the server's answer counts as not running.
bool server_running(Ctx& ctx) {
    try {
        return ollama_runtime_status(ctx).running;
    } catch (const CommandError&) {
        return false;
    }
}

// What the page shows once the server runs.
std::string ollama_install(Ctx& ctx, const Caller&, const NoArgs&) {
    if (server_running(ctx)) return kAlreadyRunning;
    if (start_ollama_server()) {
        // A freshly launched server needs a moment before it accepts connections. The wait blocks
        // this call for three seconds.
        std::this_thread::sleep_for(kStartWait);
        if (server_running(ctx)) return kStartedIt;
    }
    // No return follows because this call always throws.
    install_ollama();
}

// Lines of the pull's progress stream: a line that is empty or not JSON is
// skipped, an "error" line ends the pull with its message, any other line
// is one progress event.
class PullLines {
public:
    PullLines(Ctx& ctx, std::string model) : ctx_(ctx), model_(std::move(model)) {}

    void line(std::string_view text) {
        if (text.empty()) return;
        const auto parsed = parse_json(text);
        if (!parsed.ok()) return;
        const json& value = parsed.value;
        // The error test comes before the event, so a failing line is not shown as progress.
        // Status 0 is passed because the HTTP status was already a success when the line arrived.
        // The exception travels out through the line reader and ends the transfer.
        if (auto error = json_path_text(value, {"error"})) fail(describe_pull_error(0, *error, model_));
        ctx_.emit("ollama-pull-progress", record_value(pull_progress_from_line(model_, value)));
    }

private:
    // Held by reference: the object must not outlive the call's context. In `ollama_pull_model` it
    // lives on the stack beside it.
    Ctx& ctx_;
    std::string model_;
};

Nothing ollama_pull_model(Ctx& ctx, const Caller&, const ModelNameArgs& r) {
    const auto name = model_name(r.name);
    // An hour, because a model can be gigabytes in size and the reply lasts as long as the
    // download.
    auto client = ai_http_client(kPullTimeout);
    PullLines lines(ctx, name);
    const AiHttpRequest request{"POST",
                                ollama_endpoint(ctx.settings(), "/api/pull"),
                                {"Content-Type: application/json"},
                                body_text(BodyJson{{"name", name}, {"stream", true}})};
    AiHttpReply reply;
    try {
        // Complete lines reach `lines` while the download runs, so the progress events go out
        // before this call returns.
        reply = read_stream_lines(*client, request, [&](std::string_view line) { lines.line(line); });
    } catch (const AiTransportError& e) {
        // Once a head came, a transfer that broke off is the client's own
        // failure (an unsuccessful head's body then counts as empty).
        if (e.status() >= 200 && e.status() <= 299) fail(e.what());
        // An unsuccessful status is known although its body was lost, so the message is chosen
        // from the status alone; only status 0 is reported as an unreachable server.
        if (e.status() != 0) fail(describe_pull_error(pull_status(e.status()), "", name));
        fail("Ollama inaccessible : {}", e.what());
    }
    // The line handler gets lines of successful replies only; an unsuccessful one is returned with
    // its body, which is explained here.
    if (!reply.success()) fail(describe_pull_error(pull_status(reply.status), utf8_lossy(reply.body), name));
    ctx.emit("ollama-pull-done", name);
    return nullptr;
}

Nothing ollama_delete_model(Ctx& ctx, const Caller&, const ModelNameArgs& r) {
    const auto name = model_name(r.name);
    auto client = ai_http_client(kDeleteTimeout);
    AiHttpReply reply;
    try {
        reply = client->send(AiHttpRequest{"DELETE",
                                           ollama_endpoint(ctx.settings(), "/api/delete"),
                                           {"Content-Type: application/json"},
                                           body_text(BodyJson{{"name", name}})});
    } catch (const AiTransportError& e) {
        if (e.status() == 0) fail("Ollama inaccessible : {}", e.what());
        // The status is enough to judge a deletion. A transfer cut after a 200 still counts as
        // done, while one cut after a 404 fails below with an empty detail.
        reply.status = e.status();
    }
    if (!reply.success()) fail("Erreur Ollama delete : {}", utf8_lossy(reply.body));
    return nullptr;
}

}  // namespace

const ModuleDescriptor& ai_local_server_module() {
    // The entries tie the public command names to the functions above; a new command needs a line
    // here. The table is static because the descriptor refers to it.
    static constexpr CommandBinding kCommands[] = {
        {.name = "ollama_status", .fn = bind<ollama_status>()},
        {.name = "ollama_install", .fn = bind<ollama_install>()},
        {.name = "ollama_pull_model", .fn = bind<ollama_pull_model>()},
        {.name = "ollama_delete_model", .fn = bind<ollama_delete_model>()},
    };
    static constexpr ModuleDescriptor kModule{"ai_local_server", kCommands};
    return kModule;
}

}  // namespace qzn
