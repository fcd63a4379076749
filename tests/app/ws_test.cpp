/*
 * Drives the `ws_*` commands through a real `Backend` and checks their replies against the events
 * it emits. A listener installed before each test records every event, so a test can assert both
 * what a call returned and what it broadcast, or that it broadcast nothing. State carries over
 * between calls within one test, so call order matters there.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "app/ws.hpp"
#include "support/call.hpp"

namespace qzn {
namespace {

class WsTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend_ = std::make_unique<Backend>([] { return std::string(); }, 2);
        backend_->runtime.events.listen([this](std::string_view event, const json& payload) {
            std::lock_guard lock(mutex_);
            events_.emplace_back(std::string(event), payload);
        });
    }
    // Hands back a copy taken under the lock, so a test can walk it while the listener may still
    // append.
    std::vector<std::pair<std::string, json>> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    test::CallResult call(const std::string& name, json args = json::object()) {
        return test::call(*backend_, name, std::move(args));
    }

    std::unique_ptr<Backend> backend_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, json>> events_;
};

TEST_F(WsTest, StartsDisconnected) {
    auto r = call("ws_status");
    EXPECT_EQ(r.value, (json{{"state", {{"kind", "disconnected"}}}, {"attempt", 0}}));
    EXPECT_TRUE(events().empty());
}

TEST_F(WsTest, BlankTokensAreRefused) {
    // The last token holds only non-ASCII bytes, so trimming ASCII whitespace alone would not get
    // it refused.
    for (const char* token : {"", "   ", "\t\n\r", "\xC2\xA0\xE3\x80\x80"}) {
        auto r = call("ws_connect", {{"token", token}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error(), "Token manquant");
    }
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(call("ws_status").value["state"]["kind"], "disconnected");
}

TEST_F(WsTest, ConnectAndDisconnectBroadcastEveryTime) {
    const auto before = wall_clock_ms();
    EXPECT_TRUE(call("ws_connect", {{"token", "  tok  "}}).value.is_null());
    EXPECT_TRUE(call("ws_connect", {{"token", "tok"}}).ok);
    EXPECT_EQ(call("ws_status").value["state"]["kind"], "connected");
    EXPECT_TRUE(call("ws_disconnect").ok);
    EXPECT_TRUE(call("ws_disconnect").ok);
    auto seen = events();
    // Two connects and two disconnects give four events: repeating a call that leaves the kind
    // unchanged still broadcasts.
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& [name, payload] : seen) EXPECT_EQ(name, "ws://state");
    EXPECT_EQ(seen[0].second["kind"], "connected");
    // `before` was read ahead of the first connect; equality is allowed because both can fall in
    // the same millisecond.
    EXPECT_GE(seen[0].second["sinceMs"].get<std::uint64_t>(), before);
    EXPECT_EQ(seen[0].second.begin().key(), "kind");
    EXPECT_EQ(seen[1].second["kind"], "connected");
    // Comparing the whole object also proves that no `sinceMs` lingers after a disconnect.
    EXPECT_EQ(seen[2].second, (json{{"kind", "disconnected"}}));
    EXPECT_EQ(seen[3].second, (json{{"kind", "disconnected"}}));
    EXPECT_EQ(call("ws_status").value, (json{{"state", {{"kind", "disconnected"}}}, {"attempt", 0}}));
}

TEST_F(WsTest, SendChangesNothing) {
    EXPECT_TRUE(call("ws_send", {{"payload", ""}}).value.is_null());
    EXPECT_TRUE(call("ws_send", {{"payload", R"({"type":"presence"})"}}).ok);
    // An empty payload is accepted above, but a missing one is an error.
    EXPECT_FALSE(call("ws_send", json::object()).ok);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(call("ws_status").value["state"]["kind"], "disconnected");
}

}  // namespace
}  // namespace qzn
