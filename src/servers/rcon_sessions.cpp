#include "servers/rcon_sessions.hpp"

#include <fmt/format.h>

#include <chrono>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "servers/party_rcon_config.hpp"

namespace qzn {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kNoQuakePassword =
    "Mot de passe RCON requis pour ETLegacy. Définis `rconpassword` dans la config du serveur, puis renseigne-le ici.";
constexpr std::string_view kNotConnected = "serveur non connecté — utilise rcon_connect d'abord";

std::uint64_t elapsed_ms(Clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

struct RconStatus {
    bool connected = true;
    std::uint64_t ping_ms = 0;
};
constexpr std::string_view record_name(const RconStatus*) {
    return "RconStatus";
}
template <typename V, typename R>
requires same_record<R, RconStatus>
void visit(V& v, R& r) {
    v.field("connected", r.connected);
    v.field("ping_ms", r.ping_ms);
}

RconStatus rcon_status(std::uint64_t ping_ms) {
    return {true, ping_ms};
}

// A port sent as any whole number, refused outside 0..65535 with the text
// of a u16 argument.
struct RconPortArg {
    std::int64_t value = 0;
    using ts_form = std::int64_t;
    static RconPortArg read_arg(const Args& a, std::string_view key) {
        const std::int64_t port = a.i64(key);
        if (port < 0 || port > 65535) a.invalid(key, fmt::format("invalid value: integer `{}`, expected u16", port));
        return {port};
    }
};

struct RconConnectArgs {
    std::string server_id;
    std::string host;
    RconPortArg port;
    std::optional<std::string> game;
};
constexpr std::string_view record_name(const RconConnectArgs*) {
    return "RconConnectArgs";
}
template <typename V, typename R>
requires same_record<R, RconConnectArgs>
void visit(V& v, R& r) {
    v.field("serverId", r.server_id);
    v.field("host", r.host);
    v.field("port", r.port);
    v.field("game", r.game);
}

struct RconSendArgs {
    std::string server_id;
    std::string command;
};
constexpr std::string_view record_name(const RconSendArgs*) {
    return "RconSendArgs";
}
template <typename V, typename R>
requires same_record<R, RconSendArgs>
void visit(V& v, R& r) {
    v.field("serverId", r.server_id);
    v.field("command", r.command);
}

struct RconSessionArgs {
    std::string server_id;
};
constexpr std::string_view record_name(const RconSessionArgs*) {
    return "RconSessionArgs";
}
template <typename V, typename R>
requires same_record<R, RconSessionArgs>
void visit(V& v, R& r) {
    v.field("serverId", r.server_id);
}

// Checks a Quake-style server with "status" and answers the session to keep.
RconUdpTarget connect_quake(const std::string& address, const std::string& password) {
    if (password.empty()) fail(std::string(kNoQuakePassword));
    const RconReply status = quake_rcon_exchange(address, password, "status");
    if (!status.ok) fail(status.text);
    if (status.text.empty()) {
        fail(
            "Aucune réponse de {}. Vérifie que le serveur ETLegacy tourne, que le port jeu/UDP est ouvert "
            "(port-forwarding / firewall), et que tu vises bien le port jeu (souvent 27960).",
            address);
    }
    const std::string lowered = to_lower_unicode(status.text);
    if (lowered.find("bad rconpassword") != std::string::npos) {
        fail("Mot de passe RCON incorrect (le serveur a répondu « Bad rconpassword »).");
    }
    if (lowered.find("no rconpassword") != std::string::npos) {
        fail("Le serveur n'a pas de `rconpassword` défini. Ajoute `set rconpassword \"…\"` dans sa config.");
    }
    return RconUdpTarget{address, password};
}

// Opens and authenticates a Source-style connection.
std::shared_ptr<RconTcpLink> connect_source(const std::string& address, std::int64_t port,
                                            const std::string& password) {
    auto link = std::make_shared<RconTcpLink>();
    const RconConnectOutcome connected = rcon_tcp_connect(link->io, link->socket, address);
    switch (connected.kind) {
        case RconConnectOutcome::Kind::Connected: break;
        case RconConnectOutcome::Kind::Elapsed:
            fail(
                "Délai dépassé en joignant {}. Vérifie que le serveur tourne et que le port RCON est ouvert "
                "(firewall / port-forwarding).",
                address);
        case RconConnectOutcome::Kind::Refused:
            fail(
                "Connexion refusée par {} : le port est joignable mais aucun service RCON n'écoute. Vérifie : (1) "
                "que le serveur a bien démarré, (2) que RCON est activé (Rust : `+rcon.web 1 +rcon.port {}`, "
                "Minecraft : `enable-rcon=true` + `rcon.port={}` dans server.properties, CS2/Source : "
                "`rcon_password` + `+net_public_adr`), (3) que le port saisi est bien le port RCON (pas le port de "
                "jeu).",
                address, port, port);
        case RconConnectOutcome::Kind::SystemTimeout:
            fail("Timeout TCP en joignant {}. Firewall ou route bloquée ?", address);
        case RconConnectOutcome::Kind::Other: fail("Connexion TCP impossible vers {} : {}", address, connected.error);
    }
    if (auto refused = rcon_tcp_authenticate(link->io, link->socket, password)) fail(*refused);
    return link;
}

RconStatus rcon_connect(Ctx& ctx, const Caller&, const RconConnectArgs& r) {
    const std::string& server_id = r.server_id;
    const std::string& host = r.host;
    const std::int64_t port = r.port.value;
    const std::optional<std::string>& game = r.game;

    const std::string address = rcon_address(host, port);
    const auto start = Clock::now();
    const std::string password = rcon_password_for_server_id(server_id, host, port).value_or("");
    auto& manager = ctx.state<RconManager>();
    if (is_quake_rcon_game(game)) {
        RconUdpTarget target = connect_quake(address, password);
        const auto ping = elapsed_ms(start);
        manager.insert(server_id, std::move(target));
        return rcon_status(ping);
    }
    auto link = connect_source(address, port, password);
    const auto ping = elapsed_ms(start);
    manager.insert(server_id, std::move(link));
    return rcon_status(ping);
}

std::string rcon_send(Ctx& ctx, const Caller&, const RconSendArgs& r) {
    const std::string& server_id = r.server_id;
    const std::string& command = r.command;
    auto connection = ctx.state<RconManager>().find(server_id);
    if (!connection) fail(std::string(kNotConnected));
    if (const auto* udp = std::get_if<RconUdpTarget>(&*connection)) {
        const RconReply reply = quake_rcon_exchange(udp->address, udp->password, command);
        if (!reply.ok) fail(reply.text);
        return reply.text;
    }
    auto& link = std::get<std::shared_ptr<RconTcpLink>>(*connection);
    std::lock_guard guard(link->lock);
    const RconReply reply = rcon_tcp_command(link->io, link->socket, command);
    // A stream that lost its framing would hand every later command the
    // leftovers of this reply: the session ends, so the console reconnects
    // (it is told the server is no longer connected).
    if (reply.framing_lost) {
        ctx.state<RconManager>().remove_link(server_id, link);
        boost::system::error_code ignored;
        link->socket.close(ignored);
    }
    if (!reply.ok) fail(reply.text);
    return reply.text;
}

Nothing rcon_disconnect(Ctx& ctx, const Caller&, const RconSessionArgs& r) {
    ctx.state<RconManager>().remove(r.server_id);
    return nullptr;
}

bool rcon_is_connected(Ctx& ctx, const Caller&, const RconSessionArgs& r) {
    return ctx.state<RconManager>().contains(r.server_id);
}

}  // namespace

void RconManager::insert(const std::string& server_id, RconConnection connection) {
    RconConnection replaced;
    {
        std::lock_guard guard(mutex_);
        auto [it, inserted] = sessions_.try_emplace(server_id, connection);
        if (!inserted) {
            replaced = std::move(it->second);
            it->second = std::move(connection);
        }
    }
    // A replaced TCP stream closes here, outside the lock, unless a running
    // command still holds it.
}

std::optional<RconConnection> RconManager::find(const std::string& server_id) {
    std::lock_guard guard(mutex_);
    const auto it = sessions_.find(server_id);
    if (it == sessions_.end()) return std::nullopt;
    return it->second;
}

void RconManager::remove(const std::string& server_id) {
    RconConnection removed;
    {
        std::lock_guard guard(mutex_);
        const auto it = sessions_.find(server_id);
        if (it == sessions_.end()) return;
        removed = std::move(it->second);
        sessions_.erase(it);
    }
}

void RconManager::remove_link(const std::string& server_id, const std::shared_ptr<RconTcpLink>& link) {
    RconConnection removed;
    {
        std::lock_guard guard(mutex_);
        const auto it = sessions_.find(server_id);
        if (it == sessions_.end()) return;
        const auto* held = std::get_if<std::shared_ptr<RconTcpLink>>(&it->second);
        if (!held || *held != link) return;
        removed = std::move(it->second);
        sessions_.erase(it);
    }
}

bool RconManager::contains(const std::string& server_id) {
    std::lock_guard guard(mutex_);
    return sessions_.contains(server_id);
}

const ModuleDescriptor& rcon_sessions_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "rcon_connect", .fn = bind<rcon_connect>()},
        {.name = "rcon_send", .fn = bind<rcon_send>()},
        {.name = "rcon_disconnect", .fn = bind<rcon_disconnect>()},
        {.name = "rcon_is_connected", .fn = bind<rcon_is_connected>()},
    };
    static constexpr StateBinding kStates[] = {
        {"RconManager", [](Runtime& r) { r.states.emplace<RconManager>(); }},
    };
    static constexpr ModuleDescriptor kModule{"rcon_sessions", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
