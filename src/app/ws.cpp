#include "app/ws.hpp"

#include <chrono>

#include "core/binding.hpp"

namespace qzn {

namespace {
constexpr const char* kStateEvent = "ws://state";

json connected_state(std::uint64_t since_ms) {
    return json{{"kind", "connected"}, {"sinceMs", since_ms}};
}
json disconnected_state() {
    return json{{"kind", "disconnected"}};
}
}  // namespace

std::uint64_t wall_clock_ms() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

namespace {

struct WsConnectArgs {
    SessionToken token;
};
constexpr std::string_view record_name(const WsConnectArgs*) {
    return "WsConnectArgs";
}
template <typename V, typename R>
requires same_record<R, WsConnectArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

// The link's state as the state event carries it (its keys differ with its
// kind), and the reconnection attempt.
struct WsStatus {
    json state;
    std::int32_t attempt = 0;
};
constexpr std::string_view record_name(const WsStatus*) {
    return "WsStatus";
}
template <typename V, typename R>
requires same_record<R, WsStatus>
void visit(V& v, R& r) {
    v.field("state", r.state);
    v.field("attempt", r.attempt);
}

struct WsSendArgs {
    std::string payload;
};
constexpr std::string_view record_name(const WsSendArgs*) {
    return "WsSendArgs";
}
template <typename V, typename R>
requires same_record<R, WsSendArgs>
void visit(V& v, R& r) {
    v.field("payload", r.payload);
}

// The token only has to be non-blank: it is neither stored, logged nor
// looked up.
Nothing ws_connect(Ctx& ctx, const Caller&, const WsConnectArgs& r) {
    if (r.token.text.empty()) fail("Token manquant");
    ctx.state<WsClient>().set_connected(true);
    ctx.emit(kStateEvent, connected_state(wall_clock_ms()));
    return nullptr;
}

Nothing ws_disconnect(Ctx& ctx, const Caller&, const NoArgs&) {
    ctx.state<WsClient>().set_connected(false);
    ctx.emit(kStateEvent, disconnected_state());
    return nullptr;
}

// The record keeps no connection time; "sinceMs" is the time of the query.
WsStatus ws_status(Ctx& ctx, const Caller&, const NoArgs&) {
    const bool connected = ctx.state<WsClient>().connected();
    return {connected ? connected_state(wall_clock_ms()) : disconnected_state(), 0};
}

// Nothing relays frames to a real-time server: the payload is accepted and
// dropped. The front end keeps its offline queue until the link is back.
Nothing ws_send(Ctx&, const Caller&, const WsSendArgs&) {
    return nullptr;
}

}  // namespace

const ModuleDescriptor& ws_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "ws_connect", .fn = bind<ws_connect>()},
        {.name = "ws_disconnect", .fn = bind<ws_disconnect>()},
        {.name = "ws_send", .fn = bind<ws_send>()},
        {.name = "ws_status", .fn = bind<ws_status>()},
    };
    static constexpr StateBinding kStates[] = {{"WsClient", [](Runtime& r) { r.states.emplace<WsClient>(); }}};
    static constexpr ModuleDescriptor kModule{"ws", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
