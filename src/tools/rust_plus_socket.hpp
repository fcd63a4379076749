#pragma once
// A plain ws:// client for the Rust+ companion link: connect under a time
// limit, send binary messages, receive the next item (a message of any kind,
// an error or the end of the stream) under a time limit, and send a Close
// without a close frame. Each socket runs its own event loop on the calling
// thread; only `abort` may be called from another thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qzn {

// The link's time limits and the largest message it takes in, in one place
// so that the tests can shorten them.
struct RustPlusLimits {
    std::chrono::milliseconds connect{8000};
    std::chrono::milliseconds first_reply{5000};
    std::chrono::milliseconds relay_idle{30000};
    // How long a closing handshake may wait for the server's answer before
    // the connection is simply dropped.
    std::chrono::milliseconds close_wait{2000};
    // A received message above this size fails the link, before it is read.
    std::size_t max_message = 16 * 1024 * 1024;
};

enum class ConnectOutcome { Connected, TimedOut, Failed };

struct ConnectResult {
    ConnectOutcome outcome = ConnectOutcome::Failed;
    std::string error;  // the failure's description when Failed
};

enum class ItemKind { Binary, Text, Ping, Pong, Close, Error, End, TimedOut };

struct ReceivedItem {
    ItemKind kind = ItemKind::End;
    std::string data;   // the message's bytes (Binary and Text)
    std::string error;  // the failure's description (Error)
};

class RustPlusSocket {
public:
    explicit RustPlusSocket(std::size_t max_message);
    ~RustPlusSocket();
    RustPlusSocket(const RustPlusSocket&) = delete;
    RustPlusSocket& operator=(const RustPlusSocket&) = delete;

    // Opens `url` ("ws://host:port"), name look-up, TCP and the opening
    // handshake all within `limit`.
    ConnectResult connect(const std::string& url, std::chrono::milliseconds limit);
    // One binary message; the error description, or empty on success.
    std::string send_binary(std::string_view data);
    // The next item within `limit`. After an error the next call reports
    // the end of the stream.
    ReceivedItem next(std::chrono::milliseconds limit);
    // Sends a Close without a close frame and waits at most `limit` for the
    // handshake to end; the outcome is not reported.
    void close(std::chrono::milliseconds limit);
    // Drops the connection without a closing handshake (the loop's thread).
    void release();
    // From any thread: the socket is closed and every wait ends at once;
    // later calls fail.
    void abort();
    bool aborted() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace qzn
