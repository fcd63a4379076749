#include "tools/rust_plus_requests.hpp"

#include <fmt/format.h>

#include <chrono>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "tools/rust_plus_tokens.hpp"
#include "tools/rust_plus_wire.hpp"

namespace qzn {

namespace {

using Clock = std::chrono::steady_clock;

// The texts of one command's steps before its reply.
struct StepTexts {
    std::string_view steam_id;
    std::string_view timeout;  // holds the URL
    std::string_view send;     // holds the send failure
};

constexpr StepTexts kTestTexts{"Steam ID invalide — doit être un entier 64 bits",
                               "Timeout — impossible de joindre {} dans les 8 secondes", "Envoi requête Rust+ : {}"};
constexpr StepTexts kTeamTexts{rust_plus_texts::kSteamIdInvalid, "Timeout — impossible de joindre {}",
                               "Envoi getTeamInfo : {}"};
constexpr StepTexts kCameraTexts{rust_plus_texts::kSteamIdInvalid, "Timeout — impossible de joindre {}",
                                 "Envoi getCameraList : {}"};

constexpr std::string_view kCamerasNoToken = "Aucun Player Token pour ce serveur — ajoutez-le d'abord.";

// What a connection test answers for a server's AppError; its text comes
// from the server and is shown shortened.
std::string refusal_text(std::string_view error) {
    const auto reason = truncate_with_ellipsis(trim_ws(error), 120);
    if (reason.empty()) return "Le serveur Rust a refusé la requête — vérifiez le Steam ID et le Player Token.";
    return fmt::format("Le serveur Rust a refusé la requête ({}) — vérifiez le Steam ID et le Player Token.", reason);
}

const RustPlusLimits& limits_of(Ctx& ctx) {
    return ctx.state<RustPlusSettings>().limits;
}

std::uint64_t steam_id_or_fail(const std::string& text, const StepTexts& texts) {
    const auto steam_id = parse_steam_id(text);
    if (!steam_id) fail(std::string(texts.steam_id));
    return *steam_id;
}

// Connects and sends the request; the failures are the command's texts.
void open_and_send(RustPlusSocket& socket, const std::string& url, const std::string& request,
                   const RustPlusLimits& limits, const StepTexts& texts) {
    const auto connected = socket.connect(url, limits.connect);
    if (connected.outcome == ConnectOutcome::TimedOut) fail(fmt::format(fmt::runtime(texts.timeout), url));
    if (connected.outcome == ConnectOutcome::Failed) fail("WebSocket Rust+ : {}", connected.error);
    if (const auto error = socket.send_binary(request); !error.empty())
        fail(fmt::format(fmt::runtime(texts.send), error));
}

using RequestBuilder = WireBytes (*)(std::uint32_t, std::uint64_t, std::int32_t);

// The steps of a request made with the server's stored token, in order:
// token, Steam ID, connection, request; then its first reply.
ReceivedItem ask_with_stored_token(RustPlusSocket& socket, const RustPlusLink& link, const RustPlusLimits& limits,
                                   std::string_view no_token, const StepTexts& texts, RequestBuilder build) {
    const auto token = load_player_token(link.server_id);
    if (!token) fail(std::string(no_token));
    const auto steam_id = steam_id_or_fail(link.steam_id, texts);
    open_and_send(socket, rust_plus_url(link.host, link.port), build(1, steam_id, *token), limits, texts);
    return socket.next(limits.first_reply);
}

// A connection test takes the token as typed, not the stored one.
struct ConnectionTestArgs {
    std::string host;
    std::uint16_t port = 0;
    std::string steam_id;
    std::int32_t player_token = 0;
};
constexpr std::string_view record_name(const ConnectionTestArgs*) {
    return "ConnectionTestArgs";
}
template <typename V, typename R>
requires same_record<R, ConnectionTestArgs>
void visit(V& v, R& r) {
    v.field("host", r.host);
    v.field("port", r.port);
    v.field("steamId", r.steam_id);
    v.field("playerToken", r.player_token);
}

RustPlusConnectionTest rust_plus_test_connection(Ctx& ctx, const Caller&, const ConnectionTestArgs& r) {
    const auto& limits = limits_of(ctx);
    const auto steam_id = steam_id_or_fail(r.steam_id, kTestTexts);
    const auto url = rust_plus_url(r.host, r.port);
    const auto started = Clock::now();
    RustPlusSocket socket(limits.max_message);
    open_and_send(socket, url, build_connection_test_request(1, steam_id, r.player_token), limits, kTestTexts);
    const auto reply = socket.next(limits.first_reply);
    const auto ping_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
    switch (reply.kind) {
        case ItemKind::Binary:
            if (reply.data.empty()) fail("Réponse vide — vérifiez le Steam ID et le Player Token.");
            // The server answered, but with an AppError: the request was refused.
            if (const auto refused = read_response_error(reply.data)) {
                socket.close(limits.close_wait);
                fail(refusal_text(*refused));
            }
            break;
        case ItemKind::Text:
        case ItemKind::Ping:
        case ItemKind::Pong:
        case ItemKind::Close: break;
        case ItemKind::Error: fail("Erreur WebSocket : {}", reply.error);
        case ItemKind::End:
            fail("Connexion fermée immédiatement — vérifiez IP, port et que le serveur Rust est en ligne.");
        case ItemKind::TimedOut: fail("Timeout 5 s — le serveur Rust ne répond pas. Player Token peut être expiré.");
    }
    socket.close(limits.close_wait);
    return RustPlusConnectionTest{true, ping_ms};
}

RustPlusTeamInfo rust_plus_get_team_info(Ctx& ctx, const Caller&, const RustPlusLink& link) {
    const auto& limits = limits_of(ctx);
    RustPlusSocket socket(limits.max_message);
    const auto reply =
        ask_with_stored_token(socket, link, limits, rust_plus_texts::kNoToken, kTeamTexts, build_team_info_request);
    switch (reply.kind) {
        case ItemKind::Binary: {
            socket.close(limits.close_wait);
            const auto team = read_team_info(reply.data);
            if (!team) fail("Aucune info d'équipe reçue — serveur solo ou token expiré.");
            return *team;
        }
        case ItemKind::Text:
        case ItemKind::Ping:
        case ItemKind::Pong:
        case ItemKind::Close: fail("Réponse inattendue.");
        case ItemKind::Error: fail("Erreur WebSocket : {}", reply.error);
        case ItemKind::End:
        case ItemKind::TimedOut: break;
    }
    fail("Timeout — serveur ne répond pas.");
}

std::vector<std::string> rust_plus_get_cameras(Ctx& ctx, const Caller&, const RustPlusLink& link) {
    const auto& limits = limits_of(ctx);
    RustPlusSocket socket(limits.max_message);
    const auto reply =
        ask_with_stored_token(socket, link, limits, kCamerasNoToken, kCameraTexts, build_camera_list_request);
    switch (reply.kind) {
        case ItemKind::Binary: socket.close(limits.close_wait); return read_camera_list(reply.data);
        case ItemKind::Text:
        case ItemKind::Ping:
        case ItemKind::Pong:
        case ItemKind::Close: socket.close(limits.close_wait); return {};
        case ItemKind::Error: fail("Erreur WebSocket : {}", reply.error);
        case ItemKind::End: fail("Connexion fermée par le serveur.");
        case ItemKind::TimedOut: break;
    }
    fail("Timeout — le serveur ne répond pas à getCameraList.");
}

}  // namespace

const ModuleDescriptor& rust_plus_requests_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "rust_plus_test_connection", .fn = bind<rust_plus_test_connection>()},
        {.name = "rust_plus_get_team_info", .fn = bind<rust_plus_get_team_info>()},
        {.name = "rust_plus_get_cameras", .fn = bind<rust_plus_get_cameras>()},
    };
    static constexpr StateBinding kStates[] = {
        {"RustPlusSettings", [](Runtime& r) { r.states.emplace<RustPlusSettings>(); }}};
    static constexpr ModuleDescriptor kModule{"rust_plus_requests", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
