#pragma once
// Live Rust+ cameras: a subscription probes the camera's picture size on a
// short connection of its own, then leaves one relay per
// "{serverId}:{identifier}" that holds its own connection and forwards every
// frame to the page as a "rustplus-camera-frame" event. A new subscription
// of the same key, or an unsubscribe, aborts the relay.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/module.hpp"

namespace qzn {

struct CameraRelay;

class CameraManager {
public:
    CameraManager() = default;
    ~CameraManager();
    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    // Puts `relay` under `key`, aborting the relay it replaces; the thread
    // that runs it is joined at the latest when the manager ends.
    void replace(const std::string& key, std::shared_ptr<CameraRelay> relay, std::thread thread);
    // Aborts and forgets the relay of `key`, if any.
    void remove(const std::string& key);
    // Relays whose task still runs (ended ones keep their entry until the
    // next subscribe or unsubscribe of their key).
    std::size_t running() const;
    std::size_t entries() const;

private:
    void reap_locked();

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<CameraRelay>> subscriptions_;
    std::vector<std::pair<std::shared_ptr<CameraRelay>, std::thread>> threads_;
    bool closing_ = false;
};

// The largest picture side the page is asked to hold; a larger reported size
// is not used.
inline constexpr std::uint32_t kMaxCameraSide = 4096;

const ModuleDescriptor& rust_plus_cameras_module();

}  // namespace qzn
