#include "servers/turn_relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "platform/unique_fd.hpp"

namespace qzn {

namespace {

constexpr std::string_view kBlankCredentials = "Username et credential TURN ne peuvent pas être vides.";
constexpr std::string_view kRecordName = "TurnConfigDTO";
constexpr std::size_t kRecordFields = 5;

// The argument `cfg`, exactly as sent: nothing is trimmed or changed in case.
struct TurnConfig {
    std::string host;
    std::optional<std::string> bind_host;
    unsigned port = 0;
    std::string username;
    std::string credential;
};

unsigned read_port(const Args& cfg) {
    const json& v = cfg.value("port");
    if (!v.is_number_integer()) cfg.invalid("port", fmt::format("invalid type: {}, expected u16", describe_json(v)));
    const bool in_range = v.is_number_unsigned() ? v.get<std::uint64_t>() <= 65535
                                                 : v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 65535;
    if (!in_range) cfg.invalid("port", fmt::format("invalid value: {}, expected u16", describe_json(v)));
    return static_cast<unsigned>(v.get<std::int64_t>());
}

// An object with `bind_host` or its alias `bindHost` (not both), or an array
// of the five fields in order.
TurnConfig read_turn_config(const Args& a) {
    const json& raw = a.value("cfg");
    if (raw.is_array() && raw.size() != kRecordFields) {
        a.invalid("cfg", fmt::format("invalid length {}, expected struct {} with {} elements", raw.size(), kRecordName,
                                     kRecordFields));
    }
    if (raw.is_object() && raw.contains("bind_host") && raw.contains("bindHost")) {
        a.invalid("cfg", "duplicate field `bind_host`");
    }
    const Args cfg = a.object("cfg", kRecordName, {"host", "bind_host", "port", "username", "credential"});
    TurnConfig out;
    out.host = cfg.str("host");
    out.bind_host = cfg.given("bindHost") ? cfg.opt_str("bindHost") : cfg.opt_str("bind_host");
    out.port = read_port(cfg);
    out.username = cfg.str("username");
    out.credential = cfg.str("credential");
    return out;
}

// The shape the screens send `cfg` in (the reader also takes `bind_host`).
struct TurnConfigForm {
    std::string host;
    std::optional<std::string> bind_host;
    std::uint16_t port = 0;
    std::string username;
    std::string credential;
};
constexpr std::string_view record_name(const TurnConfigForm*) {
    return kRecordName;
}
template <typename V, typename R>
requires same_record<R, TurnConfigForm>
void visit(V& v, R& r) {
    v.field("host", r.host);
    v.field("bindHost", r.bind_host);
    v.field("port", r.port);
    v.field("username", r.username);
    v.field("credential", r.credential);
}

// `cfg` read by read_turn_config: its alias, duplicate and port refusals
// are its own.
struct TurnConfigArg {
    TurnConfig value;
    using ts_form = TurnConfigForm;
    static TurnConfigArg read_arg(const Args& a, std::string_view) { return {read_turn_config(a)}; }
};

struct TurnStartArgs {
    TurnConfigArg cfg;
};
constexpr std::string_view record_name(const TurnStartArgs*) {
    return "TurnStartArgs";
}
template <typename V, typename R>
requires same_record<R, TurnStartArgs>
void visit(V& v, R& r) {
    v.field("cfg", r.cfg);
}

// The relay as every command answers it; the credential never shows.
struct TurnStatus {
    bool running = false;
    std::optional<std::string> bound_addr;
    std::optional<std::string> realm;
    std::optional<std::string> error;
};
constexpr std::string_view record_name(const TurnStatus*) {
    return "TurnStatus";
}
template <typename V, typename R>
requires same_record<R, TurnStatus>
void visit(V& v, R& r) {
    v.field("running", r.running);
    v.field("bound_addr", r.bound_addr);
    v.field("realm", r.realm);
    v.field("error", r.error);
}

struct TurnIp {
    int family = AF_INET;
    std::string text;  // the canonical numeric text, without brackets

    bool unspecified() const { return text == "0.0.0.0" || text == "::"; }
    std::string loopback() const { return family == AF_INET ? "127.0.0.1" : "::1"; }
};

// "localhost" (exactly so) is 127.0.0.1; anything else must be a numeric
// IPv4 or IPv6 address: no brackets, no port, no name look-up.
TurnIp parse_turn_host(const std::string& host) {
    if (host == "localhost") return TurnIp{AF_INET, "127.0.0.1"};
    sockaddr_storage address{};
    socklen_t length = 0;
    if (!numeric_socket_address(host, 0, address, length)) {
        fail("Host TURN invalide « {} » : invalid IP address syntax", host);
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    } else {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
    }
    return TurnIp{address.ss_family, text};
}

std::string socket_text(const TurnIp& ip, unsigned port) {
    return ip.family == AF_INET6 ? fmt::format("[{}]:{}", ip.text, port) : fmt::format("{}:{}", ip.text, port);
}

std::string errno_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Binds a UDP socket on the listener's address and releases it again: the
// port is free and the address local, and for port 0 the system's choice
// becomes the port the relay listens on.
struct TestedListener {
    TurnIp ip;
    unsigned port = 0;
    std::string bound_addr;
};

TestedListener test_bind(const TurnIp& ip, unsigned port) {
    const std::string wanted = socket_text(ip, port);
    sockaddr_storage address{};
    socklen_t length = 0;
    numeric_socket_address(ip.text, port, address, length);
    const UniqueFd socket(::socket(ip.family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.valid() || ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
        fail("Bind UDP {} a échoué : {}", wanted, errno_text(errno));
    }
    sockaddr_storage local{};
    socklen_t local_length = sizeof local;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local), &local_length) != 0) {
        fail("local_addr a échoué : {}", errno_text(errno));
    }
    const unsigned bound_port =
        ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port
                                          : reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    return TestedListener{ip, bound_port, socket_text(ip, bound_port)};
}

// Whether the address belongs to this machine (a socket can be bound on it).
bool is_local_address(const TurnIp& ip) {
    sockaddr_storage address{};
    socklen_t length = 0;
    numeric_socket_address(ip.text, 0, address, length);
    const UniqueFd socket(::socket(ip.family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    return socket.valid() && ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) == 0;
}

// turnserver refuses a user name holding any of these before it looks the
// user up, so a relay started for one would refuse its only user.
void require_relay_user_name(const std::string& username) {
    if (username.find_first_of(std::string_view(" \t\r\n\"'\\")) != std::string::npos) {
        fail(
            "Username TURN invalide « {} » : turnserver n'accepte ni espace, ni guillemet, ni apostrophe, ni barre "
            "oblique inverse dans un nom d'utilisateur.",
            username);
    }
}

// The relay's local address is the host's when the host is an address of
// this machine; otherwise (an address that a router forwards here) the
// relay sockets stay on the listener's address and clients are given the
// host's in their place.
TurnServerPlan relay_plan(const TurnIp& relayed, const TestedListener& listener, const TurnConfig& cfg,
                          const TurnRelaySettings& settings) {
    TurnServerPlan plan;
    plan.listening_ip = listener.ip.text;
    plan.port = listener.port;
    if (is_local_address(relayed)) {
        plan.relay_ip = relayed.text;
    } else {
        plan.external_ip = relayed.text;
        if (!listener.ip.unspecified()) plan.relay_ip = listener.ip.text;
    }
    plan.realm = std::string(kTurnRealm);
    plan.username = cfg.username;
    plan.key_hex = turn_long_term_key_hex(cfg.username, kTurnRealm, cfg.credential);
    plan.allow_loopback_peers = settings.allow_loopback_peers;
    plan.probe_ip = listener.ip.unspecified() ? listener.ip.loopback() : listener.ip.text;
    return plan;
}

TurnStatus turn_status(const std::optional<std::string>& bound_addr, const std::optional<std::string>& error) {
    return {bound_addr.has_value(), bound_addr, bound_addr ? std::optional<std::string>(kTurnRealm) : std::nullopt,
            error};
}

// A relay whose turnserver ended by itself is stopped: it leaves the slot
// and its exit becomes the last error. Called with the relay lock held.
void forget_ended_relay(TurnServerManager& manager) {
    if (!manager.relay) return;
    auto ended = manager.relay->server->ended();
    if (!ended) return;
    manager.relay.reset();
    std::lock_guard error_lock(manager.last_error_mutex);
    manager.last_error = std::move(ended);
}

std::optional<std::string> copy_last_error(TurnServerManager& manager) {
    std::lock_guard error_lock(manager.last_error_mutex);
    return manager.last_error;
}

TurnStatus turn_server_start(Ctx& ctx, const Caller&, const TurnStartArgs& r) {
    const TurnConfig& cfg = r.cfg.value;
    if (trim_ws(cfg.username).empty() || trim_ws(cfg.credential).empty()) fail(std::string(kBlankCredentials));
    auto& manager = ctx.state<TurnServerManager>();
    std::lock_guard relay_lock(manager.relay_mutex);
    forget_ended_relay(manager);
    // A running relay keeps its settings: only a stop then a start applies
    // new ones.
    if (manager.relay) return turn_status(manager.relay->bound_addr, std::nullopt);

    const TurnIp relayed = parse_turn_host(cfg.host);
    const bool bind_given = cfg.bind_host && !trim_ws(*cfg.bind_host).empty();
    const TurnIp bind_ip = parse_turn_host(bind_given ? *cfg.bind_host : cfg.host);
    const TestedListener listener = test_bind(bind_ip, cfg.port);
    require_relay_user_name(cfg.username);
    auto server = TurnServerProcess::start(relay_plan(relayed, listener, cfg, manager.settings));
    manager.relay = RunningTurnServer{std::move(server), listener.bound_addr};
    {
        std::lock_guard error_lock(manager.last_error_mutex);
        manager.last_error.reset();
    }
    return turn_status(listener.bound_addr, std::nullopt);
}

TurnStatus turn_server_stop(Ctx& ctx, const Caller&, const NoArgs&) {
    auto& manager = ctx.state<TurnServerManager>();
    std::lock_guard relay_lock(manager.relay_mutex);
    std::optional<RunningTurnServer> running = std::move(manager.relay);
    manager.relay.reset();
    if (running) {
        // It is stopped from here on, whatever the close answers.
        std::optional<std::string> recorded;
        if (auto ended = running->server->ended()) {
            recorded = std::move(ended);
        } else if (auto failure = running->server->stop()) {
            recorded = "close: " + *failure;
        }
        if (recorded) {
            std::lock_guard error_lock(manager.last_error_mutex);
            manager.last_error = std::move(recorded);
        }
        running.reset();
    }
    return turn_status(std::nullopt, copy_last_error(manager));
}

TurnStatus turn_server_status(Ctx& ctx, const Caller&, const NoArgs&) {
    auto& manager = ctx.state<TurnServerManager>();
    std::lock_guard relay_lock(manager.relay_mutex);
    forget_ended_relay(manager);
    const auto error = copy_last_error(manager);
    if (manager.relay) return turn_status(manager.relay->bound_addr, error);
    return turn_status(std::nullopt, error);
}

}  // namespace

TurnRelaySettings TurnRelaySettings::from_environment() {
    TurnRelaySettings settings;
    const char* allow = std::getenv("QZN_TURN_ALLOW_LOOPBACK_PEERS");
    settings.allow_loopback_peers = allow && std::string_view(allow) == "1";
    return settings;
}

std::string turn_long_term_key_hex(std::string_view user, std::string_view realm, std::string_view password) {
    const std::string joined = fmt::format("{}:{}:{}", user, realm, password);
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_Digest(joined.data(), joined.size(), digest, &size, EVP_md5(), nullptr) != 1) {
        fail("Création Server TURN a échoué : MD5 indisponible");
    }
    return hex_encode(digest, size);
}

const ModuleDescriptor& turn_relay_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "turn_server_start", .fn = bind<turn_server_start>()},
        {.name = "turn_server_stop", .fn = bind<turn_server_stop>()},
        {.name = "turn_server_status", .fn = bind<turn_server_status>()},
    };
    static constexpr StateBinding kStates[] = {
        {"TurnServerManager", [](Runtime& r) { r.states.emplace<TurnServerManager>(); }},
    };
    static constexpr ModuleDescriptor kModule{"turn_relay", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
