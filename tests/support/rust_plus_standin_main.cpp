// The stand-in Rust+ server as a program of its own, for the end-to-end
// suite: a squad of two, cameras of 160×90 and frames at 30 per second. Like
// a game server, it lists no cameras: they are watched by their identifiers.
// It prints "port {n}" once listening, then one line per connection event,
// so that the suite sees the client close a camera's socket.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

#include "support/rust_plus_standin.hpp"

using namespace qzn::test;

namespace {

std::atomic<bool> g_stop{false};

StandinScript answer(const StandinRequest& request) {
    using Kind = StandinStep::Kind;
    if (request.kind == "connection_test") return {{Kind::Binary, standin_info_reply("Qu3nzo stand-in")}};
    if (request.kind == "team_info") {
        return {
            {Kind::Binary, standin_team_reply(76561198000000001ULL,
                                              {{76561198000000001ULL, "Alice", 1234.6F, 567.2F, 10, true, true},
                                               {76561198000000002ULL, "Bob", -10.4F, 20.5F, 11, false, false, 12}})}};
    }
    if (request.kind == "camera_subscribe" && request.seq == 1)
        return {{Kind::Binary, standin_camera_info_reply(160, 90)}};
    if (request.kind == "camera_subscribe") {
        // A whole picture per frame: a red band over a blue ground.
        std::string rays;
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 160; ++x) {
                const bool band = y >= 30 && y < 60;
                rays += band ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
            }
        }
        return {{Kind::Frames, standin_camera_frame_reply(65, 0, rays), std::chrono::milliseconds(33)}};
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    std::signal(SIGTERM, [](int) { g_stop.store(true); });
    std::signal(SIGINT, [](int) { g_stop.store(true); });
    std::signal(SIGPIPE, SIG_IGN);
    std::mutex out;
    RustPlusStandin server(answer, port);
    server.on_event = [&out](const std::string& line) {
        std::lock_guard lock(out);
        std::cout << line << std::endl;
    };
    {
        std::lock_guard lock(out);
        std::cout << "port " << server.port() << std::endl;
    }
    while (!g_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
