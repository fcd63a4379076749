// Live Rust+ cameras against the stand-in server: the size probe, one relay
// per server and camera (also under racing subscribes), frames reaching the
// page as "rustplus-camera-frame" events, and the relay's ends (unsubscribe,
// a replacing subscribe, the server closing, silence).
#include <barrier>

#include "rust_plus_support.hpp"
#include "support/free_port.hpp"
#include "support/silent_host.hpp"
#include "tools/rust_plus_cameras.hpp"

namespace qzn::test {
namespace {

// The last probe request (seq 1) the server received.
StandinRequest probe_of(const RustPlusStandin& server) {
    // Searches from the newest request back, because a server that takes several subscribes gets
    // one seq 1 request for each. With probes for "a" and then "b", this returns the one for "b".
    const auto requests = server.requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
        if (it->seq == 1) return *it;
    // With no probe received the result is a default-constructed request, not a failure of its
    // own.
    return {};
}

// A camera that answers its probe with `probe_reply` and then streams
// `frame` to its relay every 20 ms until the client goes away.
RustPlusStandin::Handler streaming_camera(std::string probe_reply, std::string frame) {
    // The lambda owns both strings, as the handler outlives this call: the server runs it for each
    // request until the test ends.
    return [probe_reply = std::move(probe_reply), frame = std::move(frame)](const StandinRequest& request) {
        // Probe and relay arrive on separate connections but at the same handler, so the sequence
        // number alone tells them apart: 1 is the probe, anything else is treated as the relay.
        if (request.seq == 1) return StandinScript{{Kind::Binary, probe_reply}};
        return StandinScript{{Kind::Frames, frame, 20ms}};
    };
}

// Adds to the base fixture what a subscribe needs (a stored token) and what its effects are read
// from: the recorder for events, the manager for relay counts.
class RustPlusCamerasTest : public RustPlusTest {
protected:
    void SetUp() override {
        // The base goes first: it creates the back end and the server id that the next two lines
        // use.
        RustPlusTest::SetUp();
        store_token("4242");
        recorder_ = std::make_unique<FrameRecorder>(backend_->runtime.events);
    }
    void TearDown() override {
        // The recorder unlistens from the back end's event bus in its destructor and holds that
        // bus by reference, so it must be gone before the base destroys the back end.
        recorder_.reset();
        RustPlusTest::TearDown();
    }
    json subscribe_args(int port, const std::string& identifier) const {
        auto a = link_args(port);
        a["identifier"] = identifier;
        return a;
    }
    // An unsubscribe names only the server id and the identifier. Host, port and Steam ID play no
    // part, so a relay can be ended without knowing where it connected.
    json unsubscribe_args(const std::string& identifier) const {
        return json{{"serverId", server_id_}, {"identifier", identifier}};
    }
    CameraManager& manager() { return *backend_->runtime.states.find<CameraManager>(); }
    // Waits until the manager's running relays number `n`, for `limit` on a
    // quiet machine.
    bool wait_running(std::size_t n, std::chrono::milliseconds limit = 3s) {
        // The limit is stretched by the run's slow factor, as the link limits in the base fixture
        // are, so both grow together on a loaded machine.
        const auto until = std::chrono::steady_clock::now() + scaled(limit);
        // Polls for an exact match and returns at the first one. It does not show that the number
        // stays at `n`, so tests that need this check the entries or the open sockets afterwards.
        while (manager().running() != n) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    std::unique_ptr<FrameRecorder> recorder_;
};

TEST_F(RustPlusCamerasTest, FramesReachThePageUntilUnsubscribe) {
    // The 65 and the 3 come back below as vertical_fov and sample_offset, and the six bytes as the
    // numbers 1 to 6 in ray_data.
    const auto frame = standin_camera_frame_reply(65, 3, "\x01\x02\x03\x04\x05\x06");
    RustPlusStandin server(streaming_camera(standin_camera_info_reply(160, 90), frame));
    EXPECT_EQ(ok("rust_plus_camera_subscribe", subscribe_args(server.port(), "CAM1")),
              (json{{"width", 160}, {"height", 90}}));
    // Three frames show that the relay keeps streaming rather than passing on a single message.
    ASSERT_TRUE(recorder_->wait_for(3));
    const auto first = recorder_->frames().front();
    EXPECT_EQ(first, (json{{"server_id", server_id_},
                           {"identifier", "CAM1"},
                           {"width", 160},
                           {"height", 90},
                           {"sample_offset", 3},
                           {"vertical_fov", 65},
                           {"ray_data", {1, 2, 3, 4, 5, 6}}}));
    // In alphabetical order "height" would come first, so this checks that the payload keeps its
    // own key order.
    EXPECT_EQ(first.begin().key(), "server_id");
    // The probe (seq 1) and the relay (seq 2) each asked for the camera.
    const auto requests = server.requests();
    // An assertion that stops the test, since the next lines index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].seq, 1u);
    EXPECT_EQ(requests[1].seq, 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.kind, "camera_subscribe");
        EXPECT_EQ(r.camera_id, "CAM1");
        EXPECT_EQ(r.player_token, 4242);
    }
    // The probe closed its link with a close message.
    EXPECT_EQ(server.client_closes(), 1);

    EXPECT_EQ(ok("rust_plus_camera_unsubscribe", unsubscribe_args("CAM1")), nullptr);
    // No frame after the unsubscribe answered, and the relay's socket closed.
    const auto seen = recorder_->count();
    // Waits for the socket to go before the pause, so that frames already under way have had their
    // chance to arrive.
    ASSERT_TRUE(server.wait_open_at_most(0, 3s));
    // At one frame every 20 ms, 100 ms would hold about five more frames if the relay were still
    // forwarding.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(recorder_->count(), seen);
    EXPECT_TRUE(wait_running(0));
    EXPECT_EQ(manager().entries(), 0u);
}

TEST_F(RustPlusCamerasTest, ProbeSizes) {
    struct Case {
        const char* name;
        StandinScript probe;
        json size;
    };
    // Whatever goes wrong with the probe, the subscribe still succeeds and answers 256 x 256. The
    // bounds are tested from both sides: 4096 is accepted, 4097 is not. One bad or absent side
    // discards both, so 4097 x 10 gives 256 x 256 and not 256 x 10.
    const Case cases[] = {
        {"size", {{Kind::Binary, standin_camera_info_reply(320, 240)}}, {{"width", 320}, {"height", 240}}},
        {"silence", {}, {{"width", 256}, {"height", 256}}},
        {"text", {{Kind::Text, "size"}}, {{"width", 256}, {"height", 256}}},
        {"no size", {{Kind::Binary, standin_camera_list_reply({"A"})}}, {{"width", 256}, {"height", 256}}},
        {"width only", {{Kind::Binary, "\xa2\x01\x02\x08\x05"}}, {{"width", 256}, {"height", 256}}},
        {"dropped", {{Kind::Drop}}, {{"width", 256}, {"height", 256}}},
        {"too wide", {{Kind::Binary, standin_camera_info_reply(4097, 10)}}, {{"width", 256}, {"height", 256}}},
        {"too tall", {{Kind::Binary, standin_camera_info_reply(10, 100000)}}, {{"width", 256}, {"height", 256}}},
        {"largest", {{Kind::Binary, standin_camera_info_reply(4096, 4096)}}, {{"width", 4096}, {"height", 4096}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, whose handler refers to `c` and is destroyed before the loop
        // moves on. The relay gets an empty script because only the probe matters here.
        RustPlusStandin server([&](const StandinRequest& r) { return r.seq == 1 ? c.probe : StandinScript{}; });
        EXPECT_EQ(ok("rust_plus_camera_subscribe", subscribe_args(server.port(), "CAM")), c.size);
        // Every case uses the same server id and identifier, hence the same key. Without this the
        // next subscribe would replace a leftover relay instead of starting from nothing.
        EXPECT_EQ(ok("rust_plus_camera_unsubscribe", unsubscribe_args("CAM")), nullptr);
    }
}

TEST_F(RustPlusCamerasTest, TheProbeSizeStaysForTheWholeSubscription) {
    // The relay's link reports another size before its frames: not used.
    RustPlusStandin server([](const StandinRequest& r) {
        if (r.seq == 1) return StandinScript{{Kind::Binary, standin_camera_info_reply(160, 90)}};
        // The order matters. The frame with empty rays comes first, so the first recorded event
        // must be the one with ray 9. The text and the ping stand before the repeating frames, so
        // any event with ray 7 shows that the relay outlived both.
        return StandinScript{{Kind::Binary, standin_camera_info_reply(320, 240)},
                             {Kind::Binary, standin_camera_frame_reply(1, 2, "")},
                             {Kind::Binary, standin_camera_frame_reply(std::nullopt, std::nullopt, "\x09")},
                             {Kind::Text, "ignored"},
                             {Kind::Ping},
                             {Kind::Frames, standin_camera_frame_reply(1, 2, "\x07"), 20ms}};
    });
    ok("rust_plus_camera_subscribe", subscribe_args(server.port(), "CAM"));
    // The single frame with ray 9 accounts for one event, so the other two must come from the
    // repeating step at the end of the script.
    ASSERT_TRUE(recorder_->wait_for(3));
    const auto frames = recorder_->frames();
    // The frame with empty rays made no event; the one without numbers reads 0.
    EXPECT_EQ(frames[0]["ray_data"], json({9}));
    EXPECT_EQ(frames[0]["vertical_fov"], 0);
    EXPECT_EQ(frames[0]["sample_offset"], 0);
    // The relay's link reported 320 x 240 ahead of these frames, yet each must carry the probe's
    // 160 x 90.
    for (const auto& f : frames) {
        EXPECT_EQ(f["width"], 160);
        EXPECT_EQ(f["height"], 90);
    }
    ok("rust_plus_camera_unsubscribe", unsubscribe_args("CAM"));
}

TEST_F(RustPlusCamerasTest, ASecondSubscribeLeavesOneRelay) {
    RustPlusStandin server(
        streaming_camera(standin_camera_info_reply(16, 9), standin_camera_frame_reply(1, 0, "\x01\x02\x03")));
    ok("rust_plus_camera_subscribe", subscribe_args(server.port(), "CAM"));
    // A frame proves that the first relay is live, so the second subscribe really replaces a
    // running one.
    ASSERT_TRUE(recorder_->wait_for(1));
    ok("rust_plus_camera_subscribe", subscribe_args(server.port(), "CAM"));
    EXPECT_TRUE(wait_running(1));
    EXPECT_EQ(manager().entries(), 1u);
    // The first relay's socket closed: only the second one is open.
    EXPECT_TRUE(server.wait_open_at_most(1, 3s));
    // Each subscribe opens at most one probe and one relay link, so two of them make 2 x 2 = 4 at
    // most.
    EXPECT_LE(server.connections(), 4);
    ok("rust_plus_camera_unsubscribe", unsubscribe_args("CAM"));
    EXPECT_TRUE(server.wait_open_at_most(0, 3s));
}

TEST_F(RustPlusCamerasTest, RacingSubscribesLeaveOneRelay) {
    RustPlusStandin server(
        streaming_camera(standin_camera_info_reply(16, 9), standin_camera_frame_reply(1, 0, "\x01\x02\x03")));
    constexpr int kCallers = 4;
    // Holds each thread until all four have arrived, so the subscribes overlap instead of running
    // one after another.
    std::barrier start(kCallers);
    std::vector<std::thread> callers;
    // Atomic because the four threads may count at the same time.
    std::atomic<int> answered{0};
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&] {
            start.arrive_and_wait();
            if (call("rust_plus_camera_subscribe", subscribe_args(server.port(), "CAM")).ok) ++answered;
        });
    }
    // The threads use the locals above by reference, so they are joined before the counter is read
    // and before any of those locals goes away.
    for (auto& t : callers) t.join();
    // Losing the race is not an error: each caller gets a successful answer even though one relay
    // remains.
    EXPECT_EQ(answered.load(), kCallers);
    EXPECT_TRUE(wait_running(1));
    EXPECT_EQ(manager().entries(), 1u);
    EXPECT_TRUE(server.wait_open_at_most(1, 3s));
    ok("rust_plus_camera_unsubscribe", unsubscribe_args("CAM"));
    EXPECT_TRUE(server.wait_open_at_most(0, 3s));
}

TEST_F(RustPlusCamerasTest, TwoCamerasTwoRelays) {
    RustPlusStandin server([](const StandinRequest& r) {
        if (r.seq == 1) return StandinScript{{Kind::Binary, standin_camera_info_reply(8, 8)}};
        // The relay streams the camera's own identifier as its rays, which ties each frame to the
        // camera that sent it: "A" arrives as ray_data [65].
        return StandinScript{{Kind::Frames, standin_camera_frame_reply(1, 0, r.camera_id), 20ms}};
    });
    ok("rust_plus_camera_subscribe", subscribe_args(server.port(), "A"));
    ok("rust_plus_camera_subscribe", subscribe_args(server.port(), "B"));
    EXPECT_TRUE(wait_running(2));
    // Both relays forward frames: on a loaded machine one of them may send
    // many before the other's first.
    const auto from_both = [](const std::vector<json>& frames) {
        std::set<std::string> seen;
        for (const auto& f : frames) seen.insert(f["identifier"].get<std::string>());
        return seen.size() == 2;
    };
    // The predicate runs while the recorder's mutex is held, so it works on the vector it is
    // given. Calling frames() or count() inside it would lock the same mutex again.
    ASSERT_TRUE(recorder_->wait_until(from_both));
    std::set<std::string> identifiers;
    for (const auto& f : recorder_->frames()) {
        identifiers.insert(f["identifier"].get<std::string>());
        // Each relay forwards its own camera's frames.
        EXPECT_EQ(f["ray_data"][0], f["identifier"].get<std::string>()[0]);
    }
    EXPECT_EQ(identifiers, (std::set<std::string>{"A", "B"}));
    ok("rust_plus_camera_unsubscribe", unsubscribe_args("A"));
    // The identifier is part of the key, so ending "A" leaves the relay of "B" running.
    EXPECT_TRUE(wait_running(1));
    ok("rust_plus_camera_unsubscribe", unsubscribe_args("B"));
    EXPECT_TRUE(wait_running(0));
}

TEST_F(RustPlusCamerasTest, RelayEnds) {
    struct Case {
        const char* name;
        StandinScript relay;
    };
    // Four ways for a relay to stop without an unsubscribe. In the silence case nothing follows
    // the first frame, so the end comes from the idle limit that the base fixture sets to 700 ms,
    // scaled.
    const Case cases[] = {
        {"server closes", {{Kind::Binary, standin_camera_frame_reply(1, 0, "\x01")}, {Kind::Close}}},
        {"server drops", {{Kind::Binary, standin_camera_frame_reply(1, 0, "\x01")}, {Kind::Drop}}},
        {"silence", {{Kind::Binary, standin_camera_frame_reply(1, 0, "\x01")}}},
        {"20 MiB message", {{Kind::HugeHeader, {}, 0ms, 20ull * 1024 * 1024}, {Kind::Wait, {}, 1500ms}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RustPlusStandin server([&](const StandinRequest& r) {
            return r.seq == 1 ? StandinScript{{Kind::Binary, standin_camera_info_reply(4, 4)}} : c.relay;
        });
        ok("rust_plus_camera_subscribe", subscribe_args(server.port(), "CAM"));
        // The relay ends on its own (silence after the idle limit) and keeps
        // its entry until the next unsubscribe or subscribe of its key.
        EXPECT_TRUE(wait_running(0));
        EXPECT_TRUE(server.wait_open_at_most(0, 3s));
        // Running relays and entries are counted apart: here nothing runs any more, yet the entry
        // is still held. The unsubscribe below takes it from 1 to 0.
        EXPECT_EQ(manager().entries(), 1u);
        ok("rust_plus_camera_unsubscribe", unsubscribe_args("CAM"));
        EXPECT_EQ(manager().entries(), 0u);
    }
    // After an end a new subscribe starts a new relay.
    RustPlusStandin server(streaming_camera(standin_camera_info_reply(4, 4), standin_camera_frame_reply(1, 0, "\x05")));
    // The recorder still holds the frames of the cases above, so the new relay is judged by growth
    // from here and not from zero.
    const auto before = recorder_->count();
    ok("rust_plus_camera_subscribe", subscribe_args(server.port(), "CAM"));
    EXPECT_TRUE(recorder_->wait_for(before + 1));
    ok("rust_plus_camera_unsubscribe", unsubscribe_args("CAM"));
}

TEST_F(RustPlusCamerasTest, SubscribeFailuresLeaveTheRunningRelay) {
    RustPlusStandin server(streaming_camera(standin_camera_info_reply(4, 4), standin_camera_frame_reply(1, 0, "\x05")));
    ok("rust_plus_camera_subscribe", subscribe_args(server.port(), "CAM"));
    EXPECT_TRUE(wait_running(1));

    // A port just found free, so connecting to it is refused. Together with the silent host this
    // gives the two ways in which a connection can fail.
    const int refused = free_tcp_port();
    SilentHost silent;
    const std::string silent_url = "ws://127.0.0.1:" + std::to_string(silent.port());
    EXPECT_TRUE(err("rust_plus_camera_subscribe", subscribe_args(refused, "CAM")).starts_with("WebSocket Rust+ : "));
    EXPECT_EQ(err("rust_plus_camera_subscribe", subscribe_args(silent.port(), "CAM")),
              "Timeout — impossible de joindre " + silent_url);
    // The last value is 2^64, one more than an unsigned 64-bit number holds. The server here is
    // reachable, so the Steam ID alone causes the error.
    for (const char* steam : {"-1", " 1", "", "abc", "18446744073709551616"}) {
        auto a = subscribe_args(server.port(), "CAM");
        a["steamId"] = steam;
        EXPECT_EQ(err("rust_plus_camera_subscribe", a), "Steam ID invalide") << steam;
    }
    // The earlier relay still streams.
    EXPECT_EQ(manager().running(), 1u);
    const auto seen = recorder_->count();
    // Two frames more than were counted after the failures: the stream is still moving, not merely
    // listed as running.
    EXPECT_TRUE(recorder_->wait_for(seen + 2));
    ok("rust_plus_camera_unsubscribe", unsubscribe_args("CAM"));

    // Without a token the token text comes first.
    platform::delete_secret(kRustPlusKeyService, server_id_);
    // The Steam ID is wrong as well, so the answer shows which check comes first.
    auto a = subscribe_args(server.port(), "CAM");
    a["steamId"] = "abc";
    EXPECT_EQ(err("rust_plus_camera_subscribe", a), "Aucun Player Token pour ce serveur.");
}

TEST_F(RustPlusCamerasTest, IdentifiersTravelAsGiven) {
    // The relay gets no frames, so it may end by idling during the test. The entry count below
    // does not depend on that, as an ended relay keeps its entry.
    RustPlusStandin server([](const StandinRequest& r) {
        return r.seq == 1 ? StandinScript{{Kind::Binary, standin_camera_info_reply(4, 4)}} : StandinScript{};
    });
    const std::string long_id(200, 'c');
    // Long, empty and padded identifiers must reach the server unchanged: " CAM " keeps its
    // spaces.
    for (const std::string& id : {long_id, std::string(), std::string(" CAM ")}) {
        ok("rust_plus_camera_subscribe", subscribe_args(server.port(), id));
        // The probe's request, answered before the subscribe returned.
        EXPECT_EQ(probe_of(server).camera_id, id);
    }
    // Three different identifiers make three entries, so the empty one is a key like the others.
    EXPECT_EQ(manager().entries(), 3u);
    // Unsubscribing a key never subscribed answers null too.
    EXPECT_EQ(ok("rust_plus_camera_unsubscribe", unsubscribe_args("never")), nullptr);
    for (const std::string& id : {long_id, std::string(), std::string(" CAM ")})
        ok("rust_plus_camera_unsubscribe", unsubscribe_args(id));
    EXPECT_EQ(manager().entries(), 0u);
}

}  // namespace
}  // namespace qzn::test
