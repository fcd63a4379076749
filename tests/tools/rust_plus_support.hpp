#pragma once
// What the Rust+ tests share: a back end with short link limits, a server id
// of the test's own (the keyring is shared by parallel test processes), the
// stand-in server and a recorder of the camera-frame events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.hpp"
#include "platform/credentials.hpp"
#include "support/call.hpp"
#include "support/rust_plus_standin.hpp"
#include "support/slow_factor.hpp"
#include "tools/rust_plus_requests.hpp"
#include "tools/rust_plus_tokens.hpp"

namespace qzn::test {

using namespace std::chrono_literals;
using Kind = StandinStep::Kind;

inline constexpr const char* kSteamId = "76561198000000001";
inline constexpr std::uint64_t kSteamNumber = 76561198000000001ULL;

class FrameRecorder {
public:
    explicit FrameRecorder(EventBus& bus) : bus_(bus) {
        id_ = bus_.listen([this](std::string_view event, const json& payload) {
            if (event != "rustplus-camera-frame") return;
            std::lock_guard lock(mutex_);
            frames_.push_back(payload);
            changed_.notify_all();
        });
    }
    ~FrameRecorder() { bus_.unlisten(id_); }

    std::vector<json> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    // Waits until at least `n` frames came; false once `limit` (on a quiet
    // machine, as this run allows it) has passed.
    bool wait_for(std::size_t n, std::chrono::milliseconds limit = 5s) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, scaled(limit), [&] { return frames_.size() >= n; });
    }
    // Waits until the frames so far satisfy `seen`; false once `limit` (on a
    // quiet machine, as this run allows it) has passed.
    template <typename Seen>
    bool wait_until(Seen seen, std::chrono::milliseconds limit = 5s) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, scaled(limit), [&] { return seen(frames_); });
    }

private:
    EventBus& bus_;
    int id_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<json> frames_;
};

class RustPlusTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend_ = std::make_unique<Backend>();
        // Short, for quick tests, and as much longer as this run is slower:
        // a loaded machine must not end a relay or a probe that a quiet one
        // would keep.
        auto& limits = backend_->runtime.states.find<RustPlusSettings>()->limits;
        limits.connect = scaled(1500ms);
        limits.first_reply = scaled(400ms);
        limits.relay_idle = scaled(700ms);
        limits.close_wait = scaled(300ms);
        server_id_ =
            "srv-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        platform::delete_secret(kRustPlusKeyService, server_id_);
    }
    void TearDown() override {
        platform::delete_secret(kRustPlusKeyService, server_id_);
        backend_.reset();
    }

    void store_token(const std::string& token) { platform::set_secret(kRustPlusKeyService, server_id_, token); }

    CallResult call(const std::string& name, json args) { return test::call(*backend_, name, std::move(args)); }
    json ok(const std::string& name, json args) {
        auto r = call(name, std::move(args));
        EXPECT_TRUE(r.ok) << name << ": " << r.error();
        return r.value;
    }
    std::string err(const std::string& name, json args) {
        auto r = call(name, std::move(args));
        EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
        return r.error();
    }

    // The arguments of a request to the stand-in on `port`.
    json link_args(int port, const std::string& steam_id = kSteamId) const {
        return json{{"serverId", server_id_}, {"host", "127.0.0.1"}, {"port", port}, {"steamId", steam_id}};
    }

    std::unique_ptr<Backend> backend_;
    std::string server_id_;
};

}  // namespace qzn::test
