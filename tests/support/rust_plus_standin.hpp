#pragma once
// A stand-in Rust+ companion server on 127.0.0.1: a WebSocket server (one
// thread per connection) that decodes each request (an AppRequest) with
// libprotobuf and answers it with the steps its handler gives, and counts how
// connections end, so that tests see a client close its socket. Replies (an
// AppMessage holding an AppResponse or an AppBroadcast) are encoded with
// libprotobuf too, so the client's hand-written codec meets an independent
// implementation on both sides.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qzn::test {

// A request as the stand-in decoded it.
struct StandinRequest {
    // false: the bytes were no AppRequest (a required field missing, in the
    // request or in its sub-request, or no message at all)
    bool parsed = false;
    std::uint32_t seq = 0;
    std::uint64_t player_id = 0;
    std::int32_t player_token = 0;
    // What was asked: "connection_test" (getInfo), "team_info"
    // (getTeamInfo), "camera_subscribe", or "" when none of these was set.
    std::string kind;
    // The names of every sub-request field set, as the companion's
    // definition names them ("get_info", "send_clan_message"…), in field
    // order; fields it does not define are left out.
    std::vector<std::string> asked;
    std::string camera_id;
    std::string raw;
};

struct StandinStep {
    enum class Kind {
        Binary,      // one binary message with `data`
        Text,        // one text message with `data`
        Ping,        // a ping frame
        Close,       // a close frame, then the connection ends
        Drop,        // the TCP connection ends without a close frame
        Wait,        // `wait` without a word
        Frames,      // binary `data` every `wait` until the client goes away
        HugeHeader,  // a frame header announcing `size` bytes, then silence
    };
    Kind kind = Kind::Binary;
    std::string data = {};
    std::chrono::milliseconds wait{0};
    std::uint64_t size = 0;
};
using StandinScript = std::vector<StandinStep>;

struct StandinMember {
    std::uint64_t steam_id = 0;
    std::string name;
    float x = 0;
    float y = 0;
    std::uint32_t spawn_time = 0;
    bool is_online = false;
    std::optional<bool> is_alive{};  // none: the field is left out
    std::uint32_t death_time = 0;
};

// Replies encoded by libprotobuf: responses (sequence number 1) and the
// camera-rays broadcast.
std::string standin_team_reply(std::uint64_t leader, const std::vector<StandinMember>& members);
std::string standin_camera_list_reply(const std::vector<std::string>& identifiers);
std::string standin_camera_info_reply(std::uint32_t width, std::uint32_t height);
std::string standin_info_reply(const std::string& name);
std::string standin_error_reply(const std::string& error);
std::string standin_camera_frame_reply(std::optional<float> vertical_fov, std::optional<std::uint32_t> sample_offset,
                                       const std::string& ray_data);
// The request libprotobuf writes for these values (kind as in StandinRequest).
std::string standin_request_bytes(const StandinRequest& request);
// A request decoded by libprotobuf.
StandinRequest standin_decode_request(const std::string& bytes);

class RustPlusStandin {
public:
    using Handler = std::function<StandinScript(const StandinRequest&)>;
    explicit RustPlusStandin(Handler handler, int port = 0);
    ~RustPlusStandin();
    RustPlusStandin(const RustPlusStandin&) = delete;
    RustPlusStandin& operator=(const RustPlusStandin&) = delete;

    int port() const { return port_; }
    std::vector<StandinRequest> requests() const;
    int connections() const { return connections_.load(); }
    int open_connections() const { return open_.load(); }
    // Connections whose client ended them: with a close frame, or by
    // closing the TCP connection without one.
    int client_closes() const { return client_closes_.load(); }
    int client_drops() const { return client_drops_.load(); }
    // Waits until at most `count` connections are open; false once `limit`
    // (on a quiet machine, as this run allows it) has passed.
    bool wait_open_at_most(int count, std::chrono::milliseconds limit) const;
    // Called with a line for every connection that opens or ends (the
    // stand-in program prints them).
    std::function<void(const std::string&)> on_event;

private:
    void serve(int fd);
    void note(const std::string& line);

    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> open_{0};
    std::atomic<int> client_closes_{0};
    std::atomic<int> client_drops_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<StandinRequest> requests_;
    std::vector<int> client_fds_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace qzn::test
