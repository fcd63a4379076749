#include "app/ws.hpp"

#include <chrono>

#include "core/guards.hpp"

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

// The token only has to be non-blank: it is neither stored, logged nor
// looked up.
json ws_connect(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::Trimmed);
    if (token.text.empty()) fail("Token manquant");
    ctx.state<WsClient>().set_connected(true);
    ctx.emit(kStateEvent, connected_state(wall_clock_ms()));
    return nullptr;
}

json ws_disconnect(Ctx& ctx, const Args&) {
    ctx.state<WsClient>().set_connected(false);
    ctx.emit(kStateEvent, disconnected_state());
    return nullptr;
}

// The record keeps no connection time; "sinceMs" is the time of the query.
json ws_status(Ctx& ctx, const Args&) {
    const bool connected = ctx.state<WsClient>().connected();
    const json state = connected ? connected_state(wall_clock_ms()) : disconnected_state();
    return json{{"state", state}, {"attempt", 0}};
}

// Nothing relays frames to a real-time server: the payload is accepted and
// dropped. The front end keeps its offline queue until the link is back.
json ws_send(Ctx&, const Args& a) {
    a.str("payload");
    return nullptr;
}

}  // namespace

const ModuleDescriptor& ws_module() {
    static constexpr CommandBinding kCommands[] = {
        {"ws_connect", ws_connect},
        {"ws_disconnect", ws_disconnect},
        {"ws_send", ws_send},
        {"ws_status", ws_status},
    };
    static constexpr StateBinding kStates[] = {{"WsClient", [](Runtime& r) { r.states.emplace<WsClient>(); }}};
    static constexpr ModuleDescriptor kModule{"ws", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
