#include "tools/rust_plus_cameras.hpp"

#include <fmt/format.h>

#include <atomic>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "tools/rust_plus_requests.hpp"
#include "tools/rust_plus_socket.hpp"
#include "tools/rust_plus_tokens.hpp"
#include "tools/rust_plus_wire.hpp"

namespace qzn {

// One relay's control block, shared by its task and the manager.
struct CameraRelay {
    explicit CameraRelay(std::size_t max_message) : socket(std::make_shared<RustPlusSocket>(max_message)) {}

    // After this returns no frame of this relay reaches the page any more:
    // a frame being emitted is waited for, later ones see `stopped`.
    void abort() {
        {
            std::lock_guard lock(emit_mutex);
            stopped = true;
        }
        socket->abort();
    }

    const std::shared_ptr<RustPlusSocket> socket;
    std::mutex emit_mutex;
    bool stopped = false;
    std::atomic<bool> finished{false};
};

namespace {

constexpr std::string_view kFrameEvent = "rustplus-camera-frame";
constexpr std::uint32_t kDefaultCameraSide = 256;

struct RelayParams {
    EventBus* events;
    std::string server_id;
    std::string host;
    std::uint16_t port;
    std::uint64_t steam_id;
    std::int32_t token;
    std::string identifier;
    RustPlusCameraInfo size;
    RustPlusLimits limits;
};

void emit_frame(CameraRelay& relay, const RelayParams& p, const RustPlusCameraFrame& frame) {
    std::lock_guard lock(relay.emit_mutex);
    if (relay.stopped) return;
    try {
        p.events->emit(kFrameEvent, camera_frame_json(p.server_id, p.identifier, p.size, frame));
    } catch (...) {
        // A failed emission never ends the relay.
    }
}

// Runs until the server closes, the stream ends, the link stays silent for
// the idle limit or the relay is aborted; it reports only through events.
void relay_camera_frames(const std::shared_ptr<CameraRelay>& relay, const RelayParams& p) {
    auto& socket = *relay->socket;
    const bool opened =
        socket.connect(rust_plus_url(p.host, p.port), p.limits.connect).outcome == ConnectOutcome::Connected &&
        socket.send_binary(build_camera_subscribe_request(2, p.steam_id, p.token, p.identifier)).empty();
    bool running = opened;
    while (running) {
        const auto item = socket.next(p.limits.relay_idle);
        switch (item.kind) {
            case ItemKind::Binary:
                if (const auto frame = read_camera_frame(item.data)) emit_frame(*relay, p, *frame);
                break;
            case ItemKind::Text:
            case ItemKind::Ping:
            case ItemKind::Pong:
            case ItemKind::Error: break;
            case ItemKind::Close:
            case ItemKind::End:
            case ItemKind::TimedOut: running = false; break;
        }
    }
    socket.release();
    relay->finished.store(true);
}

// The size the probe's first reply gives, when it gives a usable one.
RustPlusCameraInfo probe_size(const ReceivedItem& item) {
    const RustPlusCameraInfo fallback{kDefaultCameraSide, kDefaultCameraSide};
    if (item.kind != ItemKind::Binary) return fallback;
    const auto info = read_camera_info(item.data);
    if (!info || info->width > kMaxCameraSide || info->height > kMaxCameraSide) return fallback;
    return *info;
}

// A camera of a server: the link, then the camera's identifier.
struct CameraSubscribeArgs {
    RustPlusLink link;
    std::string identifier;
};
constexpr std::string_view record_name(const CameraSubscribeArgs*) {
    return "CameraSubscribeArgs";
}
template <typename V, typename R>
requires same_record<R, CameraSubscribeArgs>
void visit(V& v, R& r) {
    visit(v, r.link);  // the link's fields, at the top level
    v.field("identifier", r.identifier);
}

struct CameraUnsubscribeArgs {
    std::string server_id;
    std::string identifier;
};
constexpr std::string_view record_name(const CameraUnsubscribeArgs*) {
    return "CameraUnsubscribeArgs";
}
template <typename V, typename R>
requires same_record<R, CameraUnsubscribeArgs>
void visit(V& v, R& r) {
    v.field("serverId", r.server_id);
    v.field("identifier", r.identifier);
}

RustPlusCameraInfo rust_plus_camera_subscribe(Ctx& ctx, const Caller&, const CameraSubscribeArgs& r) {
    const auto& server_id = r.link.server_id;
    const auto& host = r.link.host;
    const auto port = r.link.port;
    const auto& steam_text = r.link.steam_id;
    const auto& identifier = r.identifier;
    auto& manager = ctx.state<CameraManager>();
    const auto limits = ctx.state<RustPlusSettings>().limits;
    const auto token = load_player_token(server_id);
    if (!token) fail(std::string(rust_plus_texts::kNoToken));
    const auto steam_id = parse_steam_id(steam_text);
    if (!steam_id) fail(std::string(rust_plus_texts::kSteamIdInvalid));
    const auto url = rust_plus_url(host, port);

    RustPlusSocket probe(limits.max_message);
    const auto connected = probe.connect(url, limits.connect);
    if (connected.outcome == ConnectOutcome::TimedOut) fail("Timeout — impossible de joindre {}", url);
    if (connected.outcome == ConnectOutcome::Failed) fail("WebSocket Rust+ : {}", connected.error);
    if (const auto error = probe.send_binary(build_camera_subscribe_request(1, *steam_id, *token, identifier));
        !error.empty())
        fail("Envoi cameraSubscribe : {}", error);
    const auto size = probe_size(probe.next(limits.first_reply));
    probe.close(limits.close_wait);

    auto relay = std::make_shared<CameraRelay>(limits.max_message);
    RelayParams params{&ctx.runtime().events, server_id, host, port, *steam_id, *token, identifier, size, limits};
    std::thread task([relay, params = std::move(params)] { relay_camera_frames(relay, params); });
    manager.replace(server_id + ":" + identifier, relay, std::move(task));
    probe.release();
    return size;
}

Nothing rust_plus_camera_unsubscribe(Ctx& ctx, const Caller&, const CameraUnsubscribeArgs& r) {
    ctx.state<CameraManager>().remove(r.server_id + ":" + r.identifier);
    return nullptr;
}

}  // namespace

void CameraManager::replace(const std::string& key, std::shared_ptr<CameraRelay> relay, std::thread thread) {
    std::lock_guard lock(mutex_);
    reap_locked();
    threads_.emplace_back(relay, std::move(thread));
    if (closing_) {
        relay->abort();
        return;
    }
    auto [it, inserted] = subscriptions_.try_emplace(key, relay);
    if (!inserted) {
        it->second->abort();
        it->second = std::move(relay);
    }
}

void CameraManager::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (auto it = subscriptions_.find(key); it != subscriptions_.end()) {
        it->second->abort();
        subscriptions_.erase(it);
    }
    reap_locked();
}

std::size_t CameraManager::running() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [relay, thread] : threads_) count += relay->finished.load() ? 0 : 1;
    return count;
}

std::size_t CameraManager::entries() const {
    std::lock_guard lock(mutex_);
    return subscriptions_.size();
}

// Joins the threads of relays that have ended; their joins do not wait.
void CameraManager::reap_locked() {
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (it->first->finished.load()) {
            if (it->second.joinable()) it->second.join();
            it = threads_.erase(it);
        } else {
            ++it;
        }
    }
}

CameraManager::~CameraManager() {
    std::vector<std::pair<std::shared_ptr<CameraRelay>, std::thread>> running;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        for (auto& [relay, thread] : threads_) relay->abort();
        running.swap(threads_);
        subscriptions_.clear();
    }
    for (auto& [relay, thread] : running) {
        if (thread.joinable()) thread.join();
    }
}

const ModuleDescriptor& rust_plus_cameras_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "rust_plus_camera_subscribe", .fn = bind<rust_plus_camera_subscribe>()},
        {.name = "rust_plus_camera_unsubscribe", .fn = bind<rust_plus_camera_unsubscribe>()},
    };
    static constexpr StateBinding kStates[] = {
        {"CameraManager", [](Runtime& r) { r.states.emplace<CameraManager>(); }}};
    static constexpr ModuleDescriptor kModule{"rust_plus_cameras", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
