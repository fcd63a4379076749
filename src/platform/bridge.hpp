#pragma once
// The loopback bridge between the page and the back end: it serves the
// embedded front end over HTTP and carries command calls and events. It
// listens on 127.0.0.1 only and requires the per-launch secret on every call
// and event connection; Host and Origin are checked so that no other web
// page can drive the commands.
//
//   GET  /...                      embedded files (the page for unknown paths)
//   POST /invoke/<command>         X-Qzn-Key: <secret>; JSON or byte body
//                                  -> {"ok":true,"value":...} | {"ok":false,"error":...}
//   GET  /asset/<percent-encoded absolute path>?key=<secret>
//                                  a local file within the page's file scope
//   GET  /events?key=<secret>      WebSocket: events {"event","payload"} and
//                                  calls {"id","cmd","args"} -> {"id","ok","value"|"error"}
//
// A connection that has not shown the key is closed a few seconds after it
// opened, whatever it sends meanwhile; few such connections are held at
// once, the oldest closed first for a new one. The connections stay below the
// process's descriptor limit less a reserve for the client's own work, so
// that no number of connections opened by a local process holds the page's
// calls or the client.
//
// Every call goes to the back end's router with the calling window's label
// (from "&window=<label>" on the socket or the X-Qzn-Window header, "main"
// when absent); the framework layer checks its calls against it.
//
// Nothing of a request's body is read before its Host, Origin and launch key
// have passed; arguments nested deeper than kMaxJsonDepth, or holding an
// object of more than kMaxJsonMembers members, are refused while they are
// parsed. The I/O thread moves bytes and parses only small bodies (a few
// kilobytes, nearly every call): wider ones are parsed and handed to the
// router by a few workers of the bridge's own, each call as soon as it is
// parsed. The bodies in flight share a bounded room, in which each counts
// the bytes of it that have arrived: one announced and not sent holds no
// other call, and one whose sender goes quiet is dropped. The calls taken in
// share another, from their parse until their answer, in which each counts
// its values: however many calls wait (on a lane, for the database or a
// program), what they hold at once is bounded, and one past the room waits
// for it, then is refused as too large. A call's answer then holds its
// bytes in the same room until it is written out or its caller is gone, so
// however many callers read slowly (or not at all) what their answers hold
// is bounded too: an answer that finds no room is let go and refused as too
// large. The answer's text goes from the command to the socket without a
// copy.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/runtime.hpp"
#include "platform/call_router.hpp"

namespace qzn {

struct BridgeOptions {
    std::uint16_t port = 0;  // 0: any free port
    std::string secret;      // empty: a fresh random secret
    std::size_t max_body_bytes = 64u << 20;
    // How long a body (or a socket message) begun may go without a byte
    // before its connection is closed and its room given back.
    std::chrono::milliseconds body_idle{10'000};
    // The memory the wide calls taken in and not answered yet may hold at
    // once (their values, built or about to be), with the wide answers and
    // events not yet written out: two of the widest a call may build. A page
    // socket whose events waiting pass a quarter of it is closed.
    std::size_t max_held_bytes = 288u << 20;
    // How long a call may wait for that room before it is refused as too
    // large ("Requête trop volumineuse"): its connection is not read
    // meanwhile, so a page's socket waits no longer than this.
    std::chrono::milliseconds held_wait{15'000};
};

class Bridge {
public:
    // Events of `runtime` go to every open socket; its FileScope state
    // bounds the local files served.
    Bridge(Runtime& runtime, CallRouter& router, BridgeOptions options = {});
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Binds and starts serving on a thread of its own; throws on failure.
    void start();
    void stop();

    std::uint16_t port() const;
    // What the calls taken in, their answers and the events not yet written
    // hold now, as the bridge counts them: within `max_held_bytes` and the
    // small calls' room, one answer more.
    std::size_t held_bytes() const;
    const std::string& secret() const;
    // The address that opens the application: the secret rides in the
    // fragment, which the browser never sends to the server.
    std::string url() const;
    std::string origin() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace qzn
