#include "platform/bridge.hpp"

#include <openssl/crypto.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "core/heap.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/random.hpp"
#include "core/refusal_record.hpp"
#include "platform/assets.hpp"
#include "platform/descriptors.hpp"
#include "platform/file_scope.hpp"

namespace qzn {

constexpr Logger kBridgeLog{"bridge"};

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

bool same_secret(std::string_view given, const std::string& secret) {
    return given.size() == secret.size() && CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

std::string query_param(std::string_view target, std::string_view name) {
    const auto q = target.find('?');
    if (q == std::string_view::npos) return {};
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name && eq != std::string_view::npos) return std::string(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return {};
}

std::string percent_decode(std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(in.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out.find('\0') == std::string::npos ? out : std::string();
}

// What a previewed page may do: inline styles and scripts, pictures, fonts
// and media carried in the page itself, nothing from the network, in a
// sandbox of its own (scripts, and the print dialog of a document).
constexpr const char* kEditorPreviewPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data: blob:; "
    "font-src data:; media-src data: blob:; sandbox allow-scripts allow-modals";

// One field of a form body (application/x-www-form-urlencoded), decoded;
// empty when it is missing.
std::string form_field(std::string_view body, std::string_view name) {
    while (!body.empty()) {
        const auto amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
            std::string value(pair.substr(eq + 1));
            std::replace(value.begin(), value.end(), '+', ' ');
            return percent_decode(value);
        }
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return {};
}

std::string_view local_content_type(const std::string& file) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".png", "image/png"},   {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"},
        {".webp", "image/webp"}, {".mp4", "video/mp4"},  {".webm", "video/webm"}, {".mp3", "audio/mpeg"},
        {".ogg", "audio/ogg"},   {".wav", "audio/wav"},  {".m4a", "audio/mp4"},   {".txt", "text/plain"},
    };
    std::string ext = std::filesystem::path(file).extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [e, type] : kTypes) {
        if (e == ext) return type;
    }
    return "application/octet-stream";
}

// The calling window's label; a page that names none is the main window's.
std::string window_label(std::string given) {
    return given.empty() ? std::string("main") : given;
}

// Texts from outside (a command name, a file name in an event) may not be
// UTF-8: they are sent with the bad bytes replaced rather than failing.
std::string to_text(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string json_error(std::string_view text) {
    record_refusal(to_text(json(text)));
    return to_text(json{{"ok", false}, {"error", text}});
}

CallAnswer error_answer(std::string_view text) {
    CallAnswer answer{false, to_text(json(text)), false};
    record_refusal(answer.body);
    return answer;
}

// The threads that parse requests and hand them on: a few wide bodies at
// once still leave one for every other call.
constexpr std::size_t kRequestWorkers = 4;

// An execution context whose handlers, still queued once it has stopped,
// can be dropped without being run: they hold the sessions, and the
// sessions hold the bridge, which would otherwise never be freed.
template <class Context>
struct DroppableContext : Context {
    using Context::Context;
    void drop_queued() { Context::shutdown(); }
};
// A body up to this size (nearly every call of the page) is parsed and
// handed on by the I/O thread itself: its parse takes less than the hand-off
// to a worker would, and the call's answer comes that much sooner.
constexpr std::size_t kInlineBody = 4096;
// The longest a request's head, or its body, may take to arrive.
constexpr auto kReadDeadline = std::chrono::seconds(60);

constexpr std::string_view kInvalidArgsJson = "Arguments JSON invalides";
constexpr std::string_view kInvalidMessage = "Message invalide";
// A body past the cap of its text, or whose values would take more memory
// than a call may: the page reads both alike.
constexpr std::string_view kRequestTooLarge = "Requête trop volumineuse";

// Arguments are parsed with every bound: no call needs more, the readers of
// an argument look it up member by member, and the values built stay within
// the memory of a call whatever the shape of the text.
ParsedJson parse_arguments(std::string_view text) {
    return parse_json(text, kMaxJsonDepth, kMaxJsonMembers, kMaxJsonBuilt);
}

// The refusal of arguments nested too deep or holding too wide an object.
// `path` leads from the arguments to the refused value (too deep) or object
// (too wide): under a key, the argument error for that key; otherwise the
// parse error of the whole arguments.
std::string bounded_args_text(std::string_view command, JsonFault fault, const json& path) {
    const bool deep = fault == JsonFault::TooDeep;
    if (!path.empty() && path.front().is_string()) {
        return invalid_args_text(command, path.front().get_ref<const std::string&>(),
                                 deep ? too_deep_text() : too_wide_text());
    }
    if (deep) return fmt::format("{} : imbrication de plus de {} niveaux", kInvalidArgsJson, kMaxJsonDepth);
    return fmt::format("{} : objet de plus de {} membres", kInvalidArgsJson, kMaxJsonMembers);
}

// The path of a refusal for depth or width: from the root of the parsed text
// to what was refused.
const json& refused_path(const ParsedJson& parsed) {
    return parsed.fault == JsonFault::TooDeep ? parsed.deep_path : parsed.wide_path;
}

bool bound_exceeded(const ParsedJson& parsed) {
    return parsed.fault == JsonFault::TooDeep || parsed.fault == JsonFault::TooWide;
}

// The refusal of arguments that name a member twice, or nothing when the
// arguments name every member once. `path` leads from the arguments to the
// object holding the repeat: under a key, the argument error for that key.
std::optional<std::string> repeated_args_text(std::string_view command, const json& path,
                                              const std::optional<std::string>& key) {
    if (!key) return std::nullopt;
    const std::string reason = fmt::format("duplicate field `{}`", *key);
    if (!path.empty() && path.front().is_string()) {
        return invalid_args_text(command, path.front().get_ref<const std::string&>(), reason);
    }
    return invalid_args_text(command, *key, reason);
}

// Takes the waiters out of a budget's two rooms, dropped once its lock is
// let go: what a waiter holds may give room back as it goes.
template <typename Room>
void drop_waiters(std::mutex& mutex, Room& small, Room& wide) {
    decltype(small.waiting) small_waiting, wide_waiting;
    {
        std::lock_guard lock(mutex);
        small_waiting.swap(small.waiting);
        wide_waiting.swap(wide.waiting);
    }
}

// The bodies being read or parsed at once. One body is bounded already, but
// a parse takes several times its text in memory, so bodies at once must be
// bounded too. A body counts the bytes of it that have arrived, as they
// arrive, until it is parsed and handed on: a body announced and not sent
// holds nothing, so no number of slow senders holds another call. Wide bodies
// share the room of one largest body; small ones (the page's everyday calls)
// have a room of their own, so that a few wide bodies in flight never hold
// them. A body of unknown length (chunked, a socket message) starts small and
// moves to the wide room once it outgrows a small one.
//
// A connection's read is always taken, as its header's is: a call whose body
// comes in one read (nearly every call of the page) never waits. A body that
// needs more once its room is full waits, in arrival order, with its next
// bytes in the socket, for room given back; it is not refused, since the page
// would lose what it sent. When none of the bodies in a full room is whole,
// one of them at a time reads on past the room to its end, so bodies that
// fill the room while each waits for more still end: the room's bytes are
// bounded by the room, one body more and one read of each connection, which
// has one body in flight at a time (its next request or message is read once
// this one is handed on). A body whose sender goes quiet is dropped after the
// bridge's idle time, and gives its room back.
class BodyBudget : public std::enable_shared_from_this<BodyBudget> {
public:
    // Bodies up to this size are small.
    static constexpr std::size_t kSmallBody = 64u << 10;
    static constexpr std::size_t kSmallRoom = 16u << 20;
    // About what one read of a connection brings at most.
    static constexpr std::size_t kReadStep = 64u << 10;

    // The room of one body: the bytes of it counted so far, given back when
    // the last holder drops it.
    class Ticket {
    public:
        Ticket(std::shared_ptr<BodyBudget> budget, bool wide) : budget_(std::move(budget)), wide_(wide) {}
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket() { budget_->give_back(*this); }

        // The body's bytes so far (they are in memory already).
        void arrived(std::size_t bytes) { budget_->count(*this, bytes); }
        // The whole body is in: its room comes back once it is parsed.
        void complete() { budget_->complete(*this); }

    private:
        friend class BodyBudget;
        std::shared_ptr<BodyBudget> budget_;
        bool wide_;
        bool complete_ = false;
        std::size_t held_ = 0;
    };
    using Go = std::function<void()>;

    explicit BodyBudget(std::size_t wide_room) : wide_(wide_room) {}

    // The room of a body about to be read; `wide` when its announced length
    // is more than a small body.
    std::shared_ptr<Ticket> open(bool wide) { return std::make_shared<Ticket>(shared_from_this(), wide); }

    // Runs `go` once `ticket`'s body may read more: here when its room has
    // space, else on the thread that gives back enough.
    void when_room(std::shared_ptr<Ticket> ticket, Go go) {
        std::vector<Waiter> ready;
        bool free = false;
        {
            std::lock_guard lock(mutex_);
            Room& room = room_of(*ticket);
            free = room.overdraft == ticket.get() || (room.waiting.empty() && room.used < room.limit);
            if (!free) {
                room.waiting.push_back({std::move(ticket), std::move(go)});
                wake(room, ready);
            }
        }
        if (free) go();
        run(ready);
    }

    // Forgets the bodies still waiting (the bridge stops).
    void drop_waiting() { drop_waiters(mutex_, small_, wide_); }

private:
    struct Waiter {
        std::shared_ptr<Ticket> ticket;
        Go go;
    };
    struct Room {
        explicit Room(std::size_t room) : limit(room) {}
        std::size_t limit;
        std::size_t used = 0;
        // The one body that reads on past a full room, when none of the
        // bodies in it is whole (a whole one gives its room back once
        // parsed, so the others need not read past it).
        const Ticket* overdraft = nullptr;
        std::size_t complete = 0;
        std::deque<Waiter> waiting;
    };

    Room& room_of(const Ticket& ticket) { return ticket.wide_ ? wide_ : small_; }

    // Lets go the bodies that now may read on, first come first: as many as
    // the room's space takes a read of each, or the one that reads past it.
    static void wake(Room& room, std::vector<Waiter>& ready) {
        std::size_t expected = room.used;
        while (!room.waiting.empty()) {
            if (expected >= room.limit) {
                if (room.overdraft || room.complete > 0 || !ready.empty()) break;
                room.overdraft = room.waiting.front().ticket.get();
            }
            expected += kReadStep;
            ready.push_back(std::move(room.waiting.front()));
            room.waiting.pop_front();
        }
    }

    static void run(std::vector<Waiter>& ready) {
        for (auto& waiter : ready) waiter.go();
    }

    void count(Ticket& ticket, std::size_t bytes) {
        std::vector<Waiter> ready;
        {
            std::lock_guard lock(mutex_);
            if (!ticket.wide_ && bytes > kSmallBody) {
                if (small_.overdraft == &ticket) small_.overdraft = nullptr;
                small_.used -= ticket.held_;
                ticket.wide_ = true;
                wide_.used += bytes;
                wake(small_, ready);
            } else {
                Room& room = room_of(ticket);
                room.used = room.used - ticket.held_ + bytes;
            }
            ticket.held_ = bytes;
        }
        run(ready);
    }

    void complete(Ticket& ticket) {
        std::lock_guard lock(mutex_);
        if (!ticket.complete_) ++room_of(ticket).complete;
        ticket.complete_ = true;
    }

    void give_back(const Ticket& ticket) {
        std::vector<Waiter> ready;
        {
            std::lock_guard lock(mutex_);
            Room& room = room_of(ticket);
            room.used -= ticket.held_;
            if (ticket.complete_) --room.complete;
            if (room.overdraft == &ticket) room.overdraft = nullptr;
            wake(room, ready);
        }
        run(ready);
    }

    std::mutex mutex_;
    Room small_{kSmallRoom};
    Room wide_;
};

// The memory of the calls taken in and of their answers not yet written. A
// body once whole holds, before it is parsed, the most its values may take
// (some thirty times its text, the memory of one call at most), then what
// they took once built, until its call is answered: calls that wait on a
// lane, or for the database or a program, hold their values all that time,
// so what the calls hold is bounded as a whole and not only one by one. A
// call past the room waits, first come first, with its body unparsed and its
// connection unread, for room given back; past the bridge's wait it is
// refused as too large, which it is for the room left. Small calls (the
// page's everyday ones) have a room of their own, which no wide one holds.
//
// An answer then holds its text in the same room until the socket has taken
// it, or its caller is gone: a caller that reads slowly, or not at all, holds
// its answer's bytes all that time. An answer is built already when it comes
// (the bridge cannot know its size before), so it does not queue behind the
// calls waiting: it takes its room at once when there is space, and a wide
// one moves to the wide room; when there is none it is refused as too large
// and its text let go at once, since holding it to wait would put it outside
// the room. An answer alone in its room has it whatever its size, as a call
// does. An event broadcast to the page sockets counts the same way, once for
// all of them, until the last has written it (one finding no room is not
// sent); a socket whose events waiting pass its share is closed. What the
// calls, answers and events hold at once is the rooms, one answer more, and
// what the commands build meanwhile.
class HeldRoom : public std::enable_shared_from_this<HeldRoom> {
public:
    static constexpr std::size_t kSmallRoom = 32u << 20;
    // What any call holds beside its values: its name, its answer's way
    // back, its place in a queue.
    static constexpr std::size_t kCallCost = 2u << 10;

    // The room of one call, given back once it is answered.
    class Hold {
    public:
        Hold(std::shared_ptr<HeldRoom> room, bool wide, std::size_t bytes)
            : room_(std::move(room)), wide_(wide), held_(bytes) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }

        // The call's values are built: from now on it holds what they take.
        void built(std::size_t bytes) {
            if (!released_) room_->resize(*this, bytes + kCallCost);
        }
        // The call's answer is built, `bytes` of it: from now on the call
        // holds them, until they are written out or the caller is gone
        // (release). False when the room has no space for them: the answer
        // is then refused, and the call holds what any call does.
        bool answer(std::size_t bytes) { return released_ || room_->take_answer(*this, bytes + kCallCost); }
        // The call's answer is out, or its caller gone: its room comes back
        // (once; later calls do nothing).
        void release() {
            if (!released_.exchange(true)) room_->resize(*this, 0);
        }

    private:
        friend class HeldRoom;
        std::shared_ptr<HeldRoom> room_;
        // Where it counts, and how much: the room's to change, under its lock.
        bool wide_;
        std::size_t held_;
        std::atomic<bool> released_{false};
    };
    using Granted = std::function<void(std::shared_ptr<Hold>)>;
    using Refused = std::function<void()>;

    explicit HeldRoom(std::size_t wide_room) : wide_(wide_room) {}

    // What a call whose body is `text` bytes holds before its parse: the
    // most its values may take (`bytes`: they are its text, copied).
    static std::size_t before_parse(std::size_t text, bool bytes) {
        // The widest values per byte of text: short strings, each a slot
        // and a record of its own (some 27 bytes a byte of text).
        constexpr std::size_t kBuiltPerByte = 32;
        const std::size_t values = bytes ? text : std::min(kMaxJsonBuilt, text * kBuiltPerByte);
        return values + kCallCost;
    }

    // The room of a call of `bytes`: here at once when it is free and no
    // call waits before it; else nothing, and later `granted` runs on the
    // thread that gave back enough, or `refused` runs on `executor` once
    // `wait` has passed without.
    std::shared_ptr<Hold> take(std::size_t bytes, bool wide, const net::any_io_executor& executor,
                               std::chrono::steady_clock::duration wait, Granted granted, Refused refused) {
        std::lock_guard lock(mutex_);
        Room& room = wide ? wide_ : small_;
        // A call wider than the whole room has it alone.
        bytes = std::min(bytes, room.limit);
        if (room.waiting.empty() && room.used + bytes <= room.limit) {
            room.used += bytes;
            return std::make_shared<Hold>(shared_from_this(), wide, bytes);
        }
        auto timer = std::make_shared<net::steady_timer>(executor, wait);
        const std::uint64_t id = ++last_id_;
        room.waiting.push_back({id, bytes, std::move(granted), std::move(refused), timer});
        timer->async_wait([weak = weak_from_this(), wide, id](beast::error_code ec) {
            auto self = weak.lock();
            if (ec || !self) return;
            if (auto waiter = self->withdraw(wide, id)) waiter->refused();
        });
        return nullptr;
    }

    // The room of `bytes` that are built already (an event to write on the
    // sockets): at once when its room has space for them, or holds nothing,
    // as an answer's; else nothing.
    std::shared_ptr<Hold> take_built(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        const bool wide = bytes > BodyBudget::kSmallBody;
        Room& room = wide ? wide_ : small_;
        if (room.used != 0 && room.used + bytes > room.limit) return nullptr;
        room.used += bytes;
        return std::make_shared<Hold>(shared_from_this(), wide, bytes);
    }

    // What the events waiting on one socket may hold: a quarter of the wide
    // room, so that a few pages that read nothing never fill it.
    std::size_t event_share() const { return wide_.limit / 4; }

    // Forgets the calls still waiting (the bridge stops).
    void drop_waiting() { drop_waiters(mutex_, small_, wide_); }

    // What the calls and their answers hold now, in both rooms.
    std::size_t used() {
        std::lock_guard lock(mutex_);
        return small_.used + wide_.used;
    }

private:
    struct Waiter {
        std::uint64_t id;
        std::size_t bytes;
        Granted granted;
        Refused refused;
        std::shared_ptr<net::steady_timer> timer;
    };
    struct Room {
        explicit Room(std::size_t room) : limit(room) {}
        std::size_t limit;
        std::size_t used = 0;
        std::deque<Waiter> waiting;
    };

    std::optional<Waiter> withdraw(bool wide, std::uint64_t id) {
        std::lock_guard lock(mutex_);
        auto& waiting = (wide ? wide_ : small_).waiting;
        const auto found = std::find_if(waiting.begin(), waiting.end(), [id](const Waiter& w) { return w.id == id; });
        if (found == waiting.end()) return std::nullopt;
        Waiter waiter = std::move(*found);
        waiting.erase(found);
        return waiter;
    }

    using Ready = std::vector<std::pair<Waiter, std::shared_ptr<Hold>>>;

    Room& room_of(const Hold& hold) { return hold.wide_ ? wide_ : small_; }

    // The calls waiting in `room` that its space now takes, first come
    // first; under the lock.
    void grant(Room& room, Ready& ready) {
        while (!room.waiting.empty() && room.used + room.waiting.front().bytes <= room.limit) {
            Waiter& next = room.waiting.front();
            room.used += next.bytes;
            auto granted = std::make_shared<Hold>(shared_from_this(), &room == &wide_, next.bytes);
            ready.emplace_back(std::move(next), std::move(granted));
            room.waiting.pop_front();
        }
    }

    void resize(Hold& hold, std::size_t bytes) {
        Ready ready;
        {
            std::lock_guard lock(mutex_);
            Room& room = room_of(hold);
            room.used = room.used - hold.held_ + bytes;
            hold.held_ = bytes;
            grant(room, ready);
        }
        go_on(ready);
    }

    bool take_answer(Hold& hold, std::size_t bytes) {
        Ready ready;
        bool taken = false;
        {
            std::lock_guard lock(mutex_);
            Room& from = room_of(hold);
            from.used -= hold.held_;
            Room& to = hold.wide_ || bytes > BodyBudget::kSmallBody ? wide_ : small_;
            taken = to.used + bytes <= to.limit || to.used == 0;
            Room& into = taken ? to : from;
            hold.held_ = taken ? bytes : kCallCost;
            hold.wide_ = &into == &wide_;
            into.used += hold.held_;
            // What the call held before may have been more than what it
            // holds now, where it was.
            grant(from, ready);
        }
        go_on(ready);
        return taken;
    }

    static void go_on(Ready& ready) {
        for (auto& [waiter, granted] : ready) {
            // Its wait ends: the timer is the waiter's executor's to cancel.
            net::post(waiter.timer->get_executor(), [timer = waiter.timer] { timer->cancel(); });
            waiter.granted(std::move(granted));
        }
    }

    std::mutex mutex_;
    std::uint64_t last_id_ = 0;
    Room small_{kSmallRoom};
    Room wide_;
};

// What goes out on a connection: a lead (an answer's HTTP head), then a
// text in three pieces, of which the middle one is a command's own answer
// moved in, never copied: a reply of tens of megabytes is held once, from
// the command that built it until the socket has taken it. A broadcast
// event's text is held once for every socket it goes to. The room it holds
// among the calls (none for a refusal made before a call was taken in) comes
// back once it is dropped, after its bytes.
struct Outgoing {
    // A call's room, given back when its answer is dropped.
    class Room {
    public:
        Room() = default;
        explicit Room(std::shared_ptr<HeldRoom::Hold> hold) : hold_(std::move(hold)) {}
        Room(Room&&) noexcept = default;
        Room& operator=(Room&& other) noexcept {
            if (this != &other) {
                give_back();
                hold_ = std::move(other.hold_);
            }
            return *this;
        }
        ~Room() { give_back(); }
        explicit operator bool() const { return static_cast<bool>(hold_); }

    private:
        void give_back() {
            if (hold_) hold_->release();
            hold_.reset();
        }
        std::shared_ptr<HeldRoom::Hold> hold_;
    };

    // Declared first: given back once the texts are let go.
    Room hold;
    std::string lead;
    std::string head;
    std::string body;
    std::string tail;
    // An event's text, shared with the other sockets (in place of `body`),
    // and what it counts among the socket's events waiting.
    std::shared_ptr<const struct BroadcastEvent> event;
    std::size_t event_bytes = 0;

    std::size_t size() const;
    std::array<net::const_buffer, 4> buffers() const;
};

// A broadcast event: its text once for every socket it goes to, counted once
// in the room until the last of them has written it.
struct BroadcastEvent {
    // Declared first: given back once the text is let go.
    Outgoing::Room hold;
    std::string text;
};

std::size_t Outgoing::size() const {
    return lead.size() + head.size() + (event ? event->text.size() : body.size()) + tail.size();
}

std::array<net::const_buffer, 4> Outgoing::buffers() const {
    return {net::buffer(lead), net::buffer(head), event ? net::buffer(event->text) : net::buffer(body),
            net::buffer(tail)};
}

// The one encoding of an answer, over HTTP (no id) and on the socket: the
// answer's text goes in whole, between its envelope's two ends.
Outgoing answer_out(const json* id, CallAnswer answer) {
    Outgoing out;
    out.head = "{";
    if (id) out.head += "\"id\":" + to_text(*id) + ",";
    out.head += answer.ok ? "\"ok\":true,\"value\":" : "\"ok\":false,\"error\":";
    out.body = std::move(answer.body);
    if (answer.not_found) out.tail += ",\"notFound\":true";
    // The key of the text a failure was written from, after the sentence
    // itself: a caller that reads only the sentence reads what it always did.
    if (!answer.ok && !answer.key.empty()) out.tail += ",\"key\":" + to_text(json(answer.key));
    out.tail += "}";
    return out;
}

// The same answer as one text (a small one: a refusal).
std::string encode_answer(const json* id, CallAnswer answer) {
    Outgoing out = answer_out(id, std::move(answer));
    return out.head + out.body + out.tail;
}

// The answer of a call that holds `hold`, holding it until it is written
// out; an answer for which the room has no space is let go and refused as
// too large (the refusal holds no room).
Outgoing held_answer(const json* id, CallAnswer answer, std::shared_ptr<HeldRoom::Hold> hold) {
    // What the envelope adds, about.
    constexpr std::size_t kEnvelope = 256;
    if (!hold->answer(answer.body.size() + answer.key.size() + kEnvelope)) {
        answer = CallAnswer{};
        hold.reset();
        return answer_out(id, error_answer(kRequestTooLarge));
    }
    Outgoing out = answer_out(id, std::move(answer));
    out.hold = Outgoing::Room(std::move(hold));
    return out;
}

// What is left of the wait a call may make for room once it has waited
// `waited` for the room of its body's bytes: one wait in all.
std::chrono::steady_clock::duration held_wait_left(const BridgeOptions& options,
                                                   std::chrono::steady_clock::duration waited) {
    return std::max<std::chrono::steady_clock::duration>(options.held_wait - waited, {});
}

// The waits between failed accepts: doubling from the first to the longest.
constexpr auto kFirstAcceptDelay = std::chrono::milliseconds(10);
constexpr auto kLongestAcceptDelay = std::chrono::milliseconds(500);

std::chrono::milliseconds next_accept_delay(std::chrono::milliseconds previous) {
    if (previous < kFirstAcceptDelay) return kFirstAcceptDelay;
    return std::min<std::chrono::milliseconds>(previous * 2, kLongestAcceptDelay);
}

// The longest a connection may stay open before it shows the launch key: the
// page sends its request as soon as it connects, and files of the page
// itself (asked for without the key) come at once. A keep-alive does not
// extend it.
constexpr auto kKeyDeadline = std::chrono::seconds(5);
// The most connections without the key held at once.
constexpr std::size_t kMostUnkeyed = 32;
// The most connections held at once, whatever the descriptor limit.
constexpr std::size_t kMostConnections = 4096;

// The connections the bridge holds, each a descriptor of the process. They
// stay below the descriptor limit less the reserve of the client's own work
// (the keyring, the database, files, child processes): at most that many
// are held, and a connection given a descriptor past that line is taken as
// the sign that the process is short of them, whoever holds them. A local
// process may open connections at will: those that have not shown the key
// are few, and the oldest of them is closed for each new one past their
// share, or once the descriptors or the slots run short; only when every
// slot holds a connection that showed the key does the bridge stop
// accepting, until one is closed.
class ConnectionSlots : public std::enable_shared_from_this<ConnectionSlots> {
public:
    using Closer = std::function<void()>;

    // One connection's slot, given back when the connection ends.
    class Slot {
    public:
        Slot(std::shared_ptr<ConnectionSlots> slots, std::uint64_t id) : slots_(std::move(slots)), id_(id) {}
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot() { slots_->give_back(id_, keyed_); }

        // The connection showed the key: it is no longer closed to make room.
        void keyed() {
            if (keyed_) return;
            keyed_ = true;
            slots_->mark_keyed(id_);
        }
        bool is_keyed() const { return keyed_; }

    private:
        std::shared_ptr<ConnectionSlots> slots_;
        std::uint64_t id_;
        bool keyed_ = false;
    };

    explicit ConnectionSlots(std::size_t descriptor_limit) {
        const std::size_t usable =
            descriptor_limit - std::min(descriptor_limit, platform::descriptor_reserve(descriptor_limit));
        // A descriptor numbered past the line means at least that many are
        // open: the kernel hands out the lowest free one.
        descriptor_line_ = static_cast<int>(std::min<std::size_t>(usable, std::numeric_limits<int>::max()));
        most_ = std::clamp<std::size_t>(usable, 1, kMostConnections);
        most_unkeyed_ = std::clamp<std::size_t>(most_ / 4, 1, kMostUnkeyed);
    }

    // A slot for a connection accepted on descriptor `fd`, closing the
    // oldest connection without the key when there is no room for it; none
    // when no room can be made.
    std::unique_ptr<Slot> take(int fd, Closer close) {
        std::vector<Closer> closing;
        std::unique_ptr<Slot> slot;
        {
            std::lock_guard lock(mutex_);
            const bool short_of_descriptors = fd >= descriptor_line_;
            const bool full = open_ >= most_ || short_of_descriptors;
            if (full || unkeyed_.size() >= most_unkeyed_) closing = close_oldest_unkeyed();
            if (full && closing.empty()) return nullptr;
            const std::uint64_t id = next_id_++;
            ++open_;
            unkeyed_.emplace(id, std::move(close));
            slot = std::make_unique<Slot>(shared_from_this(), id);
        }
        for (auto& c : closing) c();
        return slot;
    }

    // Whether a connection accepted now could have a slot.
    bool room() {
        std::lock_guard lock(mutex_);
        return open_ < most_ || !unkeyed_.empty();
    }

    // Runs `go` once a slot is given back (at once when there is room).
    void when_room(std::function<void()> go) {
        {
            std::lock_guard lock(mutex_);
            if (open_ >= most_ && unkeyed_.empty()) {
                waiting_.push_back(std::move(go));
                return;
            }
        }
        go();
    }

private:
    std::vector<Closer> close_oldest_unkeyed() {
        std::vector<Closer> closing;
        if (unkeyed_.empty()) return closing;
        closing.push_back(std::move(unkeyed_.begin()->second));
        unkeyed_.erase(unkeyed_.begin());
        return closing;
    }

    void mark_keyed(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        unkeyed_.erase(id);
    }

    void give_back(std::uint64_t id, bool keyed) {
        std::vector<std::function<void()>> ready;
        {
            std::lock_guard lock(mutex_);
            --open_;
            if (!keyed) unkeyed_.erase(id);
            ready.swap(waiting_);
        }
        for (auto& go : ready) go();
    }

    std::mutex mutex_;
    int descriptor_line_ = 0;
    std::size_t most_ = 1;
    std::size_t most_unkeyed_ = 1;
    std::size_t open_ = 0;
    std::uint64_t next_id_ = 0;
    // The connections without the key, oldest first, and how to close each.
    std::map<std::uint64_t, Closer> unkeyed_;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace

struct Bridge::Impl : std::enable_shared_from_this<Bridge::Impl> {
    Impl(Runtime& r, CallRouter& c, BridgeOptions o)
        : runtime(r),
          router(c),
          options(std::move(o)),
          bodies(std::make_shared<BodyBudget>(options.max_body_bytes)),
          held(std::make_shared<HeldRoom>(options.max_held_bytes)),
          slots(std::make_shared<ConnectionSlots>(platform::descriptor_limit())),
          acceptor(io),
          accept_timer(io) {
        if (options.secret.empty()) options.secret = hex_encode(secure_random_bytes(32));
    }

    Runtime& runtime;
    CallRouter& router;
    BridgeOptions options;
    // The room of the bodies being read or parsed at once.
    std::shared_ptr<BodyBudget> bodies;
    // The room of the calls taken in and not answered yet.
    std::shared_ptr<HeldRoom> held;
    // The connections held, within the descriptors the client may use.
    std::shared_ptr<ConnectionSlots> slots;
    DroppableContext<net::io_context> io{1};
    // Requests are parsed and handed to the router on these threads, never
    // on the I/O thread: a body of tens of megabytes takes a while to read,
    // and the I/O thread serves every other connection meanwhile. The router
    // only starts each call's work, so a call is handed on from the worker
    // that parsed it, without waiting for the calls of other connections.
    DroppableContext<net::thread_pool> workers{kRequestWorkers};
    tcp::acceptor acceptor;
    net::steady_timer accept_timer;
    std::chrono::milliseconds accept_delay{0};
    std::thread thread;
    std::uint16_t bound_port = 0;
    int listener_id = 0;

    class WsSession;
    std::mutex sessions_mutex;
    std::set<std::shared_ptr<WsSession>> sessions;

    // Requests must name our own address, so a page on another origin that
    // resolves a name to 127.0.0.1 cannot reach us.
    bool host_ok(std::string_view host) const {
        const std::string port = std::to_string(bound_port);
        return host == "127.0.0.1:" + port || host == "localhost:" + port;
    }
    bool origin_ok(std::string_view origin) const {
        if (origin.empty()) return true;  // not a browser page
        const std::string port = std::to_string(bound_port);
        return origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
    }

    void broadcast(std::string text);

    // Hands one parsed call to the router; a socket's next message is read
    // once this returns, so its calls reach the router in the order sent.
    void route(const std::string& window, std::string name, Payload payload, AnswerFn answer) {
        // The router answers the failures of the commands; one of its own
        // (no memory left, say) still answers the call.
        const AnswerFn fallback = answer;
        try {
            router.route(window, std::move(name), std::move(payload), std::move(answer));
        } catch (const std::exception& e) {
            kBridgeLog.warn("call not handed on: {}", e.what());
            fallback(error_answer("Erreur interne du client"));
        }
    }

    class WsSession : public std::enable_shared_from_this<WsSession> {
    public:
        WsSession(std::shared_ptr<Impl> bridge, tcp::socket socket, std::unique_ptr<ConnectionSlots::Slot> slot,
                  std::string window)
            : bridge_(std::move(bridge)), slot_(std::move(slot)), ws_(std::move(socket)), window_(std::move(window)) {}

        void run(http::request<http::string_body> request) {
            ws_.read_message_max(bridge_->options.max_body_bytes);
            ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
            ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
                if (ec) return;
                {
                    std::lock_guard lock(self->bridge_->sessions_mutex);
                    self->bridge_->sessions.insert(self);
                }
                self->read();
            });
        }

        void send(std::string text) {
            Outgoing out;
            out.body = std::move(text);
            send(std::move(out));
        }

        // A broadcast event (its room taken once for every socket). A socket
        // whose events waiting would pass its share is a page that reads
        // nothing, or too slowly to follow: it is closed with its queue
        // rather than hold them on (the page opens a new one).
        void send_event(const std::shared_ptr<const BroadcastEvent>& event) {
            if (closing_) return;
            const std::size_t bytes = event->text.size();
            const std::size_t waiting = events_waiting_.load();
            if (waiting > 0 && waiting + bytes > bridge_->held->event_share()) {
                if (!closing_.exchange(true)) {
                    kBridgeLog.warn("page socket closed: {} bytes of events waiting, past its share", waiting);
                    shut();
                }
                return;
            }
            events_waiting_ += bytes;
            Outgoing out;
            out.event = event;
            out.event_bytes = bytes;
            send(std::move(out));
        }

        // An answer, with its room among the calls until it is written out
        // or the socket is closed.
        void send(Outgoing out) {
            net::post(ws_.get_executor(), [self = shared_from_this(), out = std::move(out)]() mutable {
                self->queue_.push_back(std::move(out));
                if (self->queue_.size() == 1) self->write_next();
            });
        }

    private:
        // A message is read as it comes, each read's bytes counted in its
        // room; once begun, it may go without a byte for the bridge's idle
        // time at most (between messages the socket may be quiet).
        void read() {
            waited_ = {};
            read_part(bridge_->bodies->open(false));
        }

        void read_part(std::shared_ptr<BodyBudget::Ticket> room) {
            const unsigned part = ++part_;
            if (buffer_.size() > 0) {
                idle_.expires_after(bridge_->options.body_idle);
                idle_.async_wait([self = shared_from_this(), part](beast::error_code ec) {
                    beast::error_code ignored;
                    if (!ec && part == self->part_) beast::get_lowest_layer(self->ws_).socket().close(ignored);
                });
            }
            ws_.async_read_some(
                buffer_, BodyBudget::kReadStep,
                [self = shared_from_this(), room = std::move(room)](beast::error_code ec, std::size_t) mutable {
                    ++self->part_;
                    self->idle_.cancel();
                    if (ec) {
                        self->close();
                        return;
                    }
                    room->arrived(self->buffer_.size());
                    if (self->ws_.is_message_done()) {
                        room->complete();
                        self->take(std::move(room));
                        return;
                    }
                    const auto asked = std::chrono::steady_clock::now();
                    self->bridge_->bodies->when_room(room, [self, room, asked] {
                        net::post(self->ws_.get_executor(), [self, room, asked] {
                            self->waited_ += std::chrono::steady_clock::now() - asked;
                            self->read_part(room);
                        });
                    });
                });
        }

        // The next message is read once this one is parsed: one socket has
        // one message in hand at a time, and its calls reach the router in
        // the order they were sent. A message waits for its room among the
        // calls taken in with the socket unread; past the wait it is refused.
        void take(std::shared_ptr<BodyBudget::Ticket> room) {
            const std::size_t size = buffer_.size();
            auto self = shared_from_this();
            auto hold = bridge_->held->take(
                HeldRoom::before_parse(size, false), size > BodyBudget::kSmallBody, ws_.get_executor(),
                held_wait_left(bridge_->options, waited_),
                [self, room](std::shared_ptr<HeldRoom::Hold> hold) { self->take_on_worker(room, std::move(hold)); },
                [self, room] { self->take_on_worker(room, nullptr); });
            if (!hold) return;
            if (size <= kInlineBody) {
                take_message(std::move(hold));
                room.reset();
                read();
                return;
            }
            take_on_worker(std::move(room), std::move(hold));
        }

        // The message in hand is taken by a request worker, and the next one
        // read after it; without `hold`, it is refused.
        void take_on_worker(std::shared_ptr<BodyBudget::Ticket> room, std::shared_ptr<HeldRoom::Hold> hold) {
            net::post(bridge_->workers,
                      [self = shared_from_this(), room = std::move(room), hold = std::move(hold)]() mutable {
                          self->take_message(std::move(hold));
                          room.reset();
                          net::post(self->ws_.get_executor(), [self] { self->read(); });
                      });
        }

        // Parses the message in hand and hands its call on (or, without
        // `hold`, refuses it), then lets go of its bytes (a wide message
        // leaves no room of its size behind it) before its room is given back.
        void take_message(std::shared_ptr<HeldRoom::Hold> hold) {
            try {
                const auto data = buffer_.data();
                const std::string_view text(static_cast<const char*>(data.data()), data.size());
                if (hold) {
                    handle(text, std::move(hold));
                } else {
                    refuse_held(text);
                }
            } catch (const std::exception& e) {
                // One bad message must not end the client.
                kBridgeLog.warn("socket message dropped: {}", e.what());
                send(json_error(kInvalidMessage));
            }
            buffer_.consume(buffer_.size());
            if (buffer_.capacity() > BodyBudget::kSmallBody) buffer_.shrink_to_fit();
        }

        // A message that found no room: answered by its id, read from the
        // scalars of the message alone (nothing of its arguments is built).
        void refuse_held(std::string_view text) {
            const ParsedJson parsed = parse_json(text, kMaxJsonDepth, kMaxJsonMembers, 0);
            const json& message = parsed.value;
            if (text.size() > kInlineBody) release_heap_when_quiet();
            if (parsed.fault == JsonFault::Malformed || !message.is_object() || !message.contains("id") ||
                !message.contains("cmd") || !message["cmd"].is_string()) {
                send(json_error(kInvalidMessage));
                return;
            }
            send(encode_answer(&message["id"], error_answer(kRequestTooLarge)));
        }

        // {"id","cmd","args"}: the answer carries the same id. Runs on a
        // request worker, or on the I/O thread for a small message. The call
        // holds `hold` until it is answered.
        void handle(std::string_view text, std::shared_ptr<HeldRoom::Hold> hold) {
            ParsedJson parsed = parse_arguments(text);
            // A wide message's parse may have freed much: given back once
            // the calls pause.
            if (text.size() > kInlineBody) release_heap_when_quiet();
            json& message = parsed.value;
            // Refused within the arguments (a deep value under "args", or
            // "args" itself or an object in it too wide): answered by id.
            const json& path = refused_path(parsed);
            const std::size_t args_levels = parsed.fault == JsonFault::TooDeep ? 2 : 1;
            const bool bounded_args = bound_exceeded(parsed) && path.size() >= args_levels && path.front() == "args";
            const bool too_large = parsed.fault == JsonFault::TooLarge;
            if ((!parsed.ok() && !bounded_args && !too_large) || !message.is_object() || !message.contains("id") ||
                !message.contains("cmd") || !message["cmd"].is_string()) {
                send(json_error(kInvalidMessage));
                return;
            }
            std::string name = message["cmd"].get<std::string>();
            auto self = shared_from_this();
            auto answer = [self, id = message["id"], hold](CallAnswer a) {
                self->send(held_answer(&id, std::move(a), hold));
            };
            if (too_large) {
                // Given back before the page may send its next message.
                parsed = ParsedJson{};
                release_heap_now();
                answer(error_answer(kRequestTooLarge));
                return;
            }
            if (bounded_args) {
                const json inner(path.begin() + 1, path.end());
                answer(error_answer(bounded_args_text(name, parsed.fault, inner)));
                return;
            }
            if (parsed.duplicate_key && !parsed.duplicate_path.empty() && parsed.duplicate_path.front() == "args") {
                const json path(parsed.duplicate_path.begin() + 1, parsed.duplicate_path.end());
                if (auto refusal = repeated_args_text(name, path, parsed.duplicate_key)) {
                    answer(error_answer(*refusal));
                    return;
                }
            }
            hold->built(parsed.built);
            auto args = message.find("args");
            Payload payload = Payload::from_json(args != message.end() ? std::move(*args) : json(nullptr));
            bridge_->route(window_, std::move(name), std::move(payload), std::move(answer));
        }

        void write_next() {
            ws_.text(true);
            ws_.async_write(queue_.front().buffers(), [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) {
                    // What waited to be sent is let go with its room: no
                    // one reads it any more.
                    self->drop_queue();
                    self->close();
                    return;
                }
                self->events_waiting_ -= self->queue_.front().event_bytes;
                self->queue_.pop_front();
                if (!self->queue_.empty()) self->write_next();
            });
        }

        void drop_queue() {
            for (const auto& out : queue_) events_waiting_ -= out.event_bytes;
            queue_.clear();
        }

        void close() {
            std::lock_guard lock(bridge_->sessions_mutex);
            bridge_->sessions.erase(shared_from_this());
        }

        // Closes the connection: the write in flight ends with an error,
        // which lets the queue go.
        void shut() {
            net::post(ws_.get_executor(), [self = shared_from_this()] {
                beast::error_code ignored;
                beast::get_lowest_layer(self->ws_).socket().close(ignored);
                self->close();
            });
        }

        std::shared_ptr<Impl> bridge_;
        // Given back once the socket is closed (declared before it, so it
        // outlives it).
        std::unique_ptr<ConnectionSlots::Slot> slot_;
        websocket::stream<beast::tcp_stream> ws_;
        // The label of the window whose page opened this socket; the
        // framework-layer permissions depend on it.
        std::string window_;
        beast::flat_buffer buffer_;
        // How long the message being read has waited for room.
        std::chrono::steady_clock::duration waited_{};
        // The wait for the next bytes of a message begun, and the number of
        // the read it is for.
        net::steady_timer idle_{ws_.get_executor()};
        unsigned part_ = 0;
        std::deque<Outgoing> queue_;
        // The bytes of the events queued and not yet written, counted as they
        // are sent from any thread.
        std::atomic<std::size_t> events_waiting_{0};
        std::atomic<bool> closing_{false};
    };

    // One connection's requests, one after another. Each request's header
    // is read and checked first; only a command call that passed every check
    // has its body read.
    class HttpSession : public std::enable_shared_from_this<HttpSession> {
    public:
        HttpSession(std::shared_ptr<Impl> bridge, tcp::socket socket)
            : bridge_(std::move(bridge)), stream_(std::move(socket)) {}

        // Takes the connection's slot and serves it; false when there is no
        // room for it, and the connection is closed.
        bool run() {
            std::weak_ptr<HttpSession> weak = shared_from_this();
            slot_ = bridge_->slots->take(stream_.socket().native_handle(), [weak, on = stream_.get_executor()] {
                net::post(on, [weak] {
                    if (auto self = weak.lock()) self->drop();
                });
            });
            if (!slot_) {
                drop();
                return false;
            }
            key_by_ = std::chrono::steady_clock::now() + kKeyDeadline;
            read();
            return true;
        }

    private:
        void drop() {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
            stream_.close();
        }

        // Whether `given` is the launch key; once it is, the connection
        // keeps its slot as long as it is used.
        bool shows_key(std::string_view given) {
            if (!same_secret(given, bridge_->options.secret)) return false;
            slot_->keyed();
            return true;
        }

        void read() {
            // Without the key, the connection ends at its deadline, however
            // many requests it sends meanwhile.
            if (slot_->is_keyed()) {
                stream_.expires_after(kReadDeadline);
            } else {
                const auto left = key_by_ - std::chrono::steady_clock::now();
                if (left <= std::chrono::steady_clock::duration::zero()) {
                    drop();
                    return;
                }
                stream_.expires_after(std::min<std::chrono::steady_clock::duration>(kReadDeadline, left));
            }
            parser_.emplace();
            // The body's size is judged once the caller is known.
            parser_->body_limit(boost::none);
            parser_->header_limit(16 * 1024);
            http::async_read_header(stream_, buffer_, *parser_,
                                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                        if (self->read_failed(ec)) return;
                                        self->guarded([&] { self->on_header(); });
                                    });
        }

        // Answers a failed read; true when the request is over.
        bool read_failed(beast::error_code ec) {
            if (!ec) return false;
            if (ec == net::error::operation_aborted) return true;  // closed to make room
            if (ec == http::error::body_limit) {
                respond(http::status::payload_too_large, "application/json", json_error("Requête trop volumineuse"),
                        false);
            } else if (ec == http::error::header_limit) {
                respond(http::status::request_header_fields_too_large, "application/json",
                        json_error("En-têtes trop volumineux"), false);
            } else if (ec == http::error::end_of_stream || ec == beast::error::timeout) {
                stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
            } else {
                respond(http::status::bad_request, "application/json", json_error("Requête invalide"), false);
            }
            return true;
        }

        // A fault while answering ends this connection, never the client.
        template <typename F>
        void guarded(F&& step) {
            try {
                step();
            } catch (const std::exception& e) {
                kBridgeLog.warn("request failed: {}", e.what());
                respond(http::status::internal_server_error, "application/json", json_error("Erreur interne du client"),
                        false);
            }
        }

        // The answer of a request worker, written by the connection's own
        // executor; `last` closes the connection after it.
        void respond_from_worker(http::status status, std::string body, bool last = false) {
            net::dispatch(stream_.get_executor(),
                          [self = shared_from_this(), status, body = std::move(body), last]() mutable {
                              self->respond(status, "application/json", std::move(body), self->keep_alive_ && !last);
                          });
        }

        void on_header() {
            // The head is in: what answers it has the time of a whole read.
            stream_.expires_after(kReadDeadline);
            const auto& req = parser_->get();
            // A body that is not going to be read leaves the connection
            // unusable for a next request.
            keep_alive_ = req.keep_alive() && parser_->is_done();
            const std::string target(req.target());
            if (!bridge_->host_ok(req[http::field::host])) {
                respond(http::status::forbidden, "application/json", json_error("Hôte refusé"), false);
                return;
            }
            if (!bridge_->origin_ok(req[http::field::origin])) {
                respond(http::status::forbidden, "application/json", json_error("Origine refusée"), false);
                return;
            }
            const std::string_view path = std::string_view(target).substr(0, target.find('?'));
            if (path == "/events") {
                open_events(target);
                return;
            }
            if (path.rfind("/invoke/", 0) == 0) {
                accept_call(std::string(path.substr(8)));
                return;
            }
            if (path == "/editor-preview") {
                accept_preview(target);
                return;
            }
            if (req.method() != http::verb::get && req.method() != http::verb::head) {
                respond(http::status::method_not_allowed, "application/json", json_error("Méthode non autorisée"),
                        keep_alive_);
                return;
            }
            if (path.rfind("/asset/", 0) == 0) {
                serve_local_file(path.substr(6), target, req.method() == http::verb::head);
                return;
            }
            serve_file(target, req.method() == http::verb::head);
        }

        void open_events(const std::string& target) {
            if (!websocket::is_upgrade(parser_->get())) {
                respond(http::status::bad_request, "application/json", json_error("WebSocket attendu"), false);
                return;
            }
            if (!shows_key(query_param(target, "key"))) {
                respond(http::status::unauthorized, "application/json", json_error("Clé de lancement invalide"), false);
                return;
            }
            if (!parser_->is_done()) {
                respond(http::status::bad_request, "application/json", json_error("Requête invalide"), false);
                return;
            }
            std::make_shared<WsSession>(bridge_, stream_.release_socket(), std::move(slot_),
                                        window_label(query_param(target, "window")))
                ->run(parser_->release());
        }

        // A POST whose key and announced size are checked before a byte of
        // its body is read; `next` runs once the whole body is in, with the
        // body's room among the bodies in flight (none without a body).
        template <typename Next>
        void accept_post(std::string_view key, Next next) {
            const auto& req = parser_->get();
            if (req.method() != http::verb::post) {
                respond(http::status::method_not_allowed, "application/json", json_error("Méthode non autorisée"),
                        keep_alive_);
                return;
            }
            if (!shows_key(key)) {
                respond(http::status::unauthorized, "application/json", json_error("Clé de lancement invalide"),
                        keep_alive_);
                return;
            }
            const auto limit = bridge_->options.max_body_bytes;
            const auto announced = parser_->content_length();
            if (announced && *announced > limit) {
                respond(http::status::payload_too_large, "application/json", json_error("Requête trop volumineuse"),
                        false);
                return;
            }
            room_waited_ = {};
            if (parser_->is_done()) {
                next(nullptr);
                return;
            }
            read_body(std::move(next), bridge_->bodies->open(announced && *announced > BodyBudget::kSmallBody));
        }

        // The body is read as it comes, each read's bytes counted in its
        // room, within the idle time between reads and the deadline of the
        // whole body (the waits for room aside: the sender is not slow then).
        template <typename Next>
        void read_body(Next next, std::shared_ptr<BodyBudget::Ticket> room) {
            parser_->body_limit(bridge_->options.max_body_bytes);  // a chunked body counts as it comes
            body_deadline_ = std::chrono::steady_clock::now() + kReadDeadline;
            // A wide body comes in reads of this size rather than of what
            // the buffer holds after a header.
            const auto announced = parser_->content_length();
            buffer_.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(announced.value_or(BodyBudget::kReadStep), BodyBudget::kReadStep)));
            read_more(std::move(next), std::move(room));
        }

        template <typename Next>
        void read_more(Next next, std::shared_ptr<BodyBudget::Ticket> room) {
            const auto left = body_deadline_ - std::chrono::steady_clock::now();
            stream_.expires_after(std::min<std::chrono::steady_clock::duration>(bridge_->options.body_idle, left));
            http::async_read_some(
                stream_, buffer_, *parser_,
                [self = shared_from_this(), next = std::move(next), room = std::move(room)](beast::error_code ec,
                                                                                            std::size_t) mutable {
                    if (self->read_failed(ec)) return;
                    room->arrived(self->parser_->get().body().size());
                    if (self->parser_->is_done()) {
                        room->complete();
                        // The idle time is the sender's: what answers the
                        // body (a refusal after a long parse) has the time
                        // of a whole read.
                        self->stream_.expires_after(kReadDeadline);
                        self->buffer_.shrink_to_fit();
                        self->keep_alive_ = self->parser_->get().keep_alive();
                        self->guarded([&] { next(std::move(room)); });
                        return;
                    }
                    const auto asked = std::chrono::steady_clock::now();
                    self->bridge_->bodies->when_room(room, [self, next = std::move(next), room, asked]() mutable {
                        net::dispatch(self->stream_.get_executor(),
                                      [self, next = std::move(next), room = std::move(room), asked]() mutable {
                                          const auto waited = std::chrono::steady_clock::now() - asked;
                                          self->body_deadline_ += waited;
                                          self->room_waited_ += waited;
                                          self->read_more(std::move(next), std::move(room));
                                      });
                    });
                });
        }

        // POST /invoke/<name>, with the key in its header.
        void accept_call(std::string name) {
            const std::string key(parser_->get()["X-Qzn-Key"]);
            accept_post(key, [self = shared_from_this(), name = std::move(name)](
                                 std::shared_ptr<BodyBudget::Ticket> room) { self->call(name, std::move(room)); });
        }

        // POST /editor-preview: the editor's preview frame posts the page it
        // shows (one form field, "document") and gets it back under a policy
        // of its own. The page's policy would otherwise reach the frame and
        // block the previewed page's inline script. The answer is sandboxed
        // by its own header, so it runs in an opaque origin with no network,
        // whoever frames it.
        void accept_preview(const std::string& target) {
            // The room of the body is given back once the page is answered.
            accept_post(query_param(target, "key"),
                        [self = shared_from_this()](std::shared_ptr<BodyBudget::Ticket>) { self->serve_preview(); });
        }

        void serve_preview() {
            auto req = parser_->release();
            auto res = std::make_shared<http::response<http::string_body>>(http::status::ok, 11);
            res->set(http::field::content_type, "text/html; charset=utf-8");
            res->set(http::field::cache_control, "no-store");
            res->set("X-Content-Type-Options", "nosniff");
            res->set("Content-Security-Policy", kEditorPreviewPolicy);
            res->body() = form_field(req.body(), "document");
            res->prepare_payload();
            res->keep_alive(keep_alive_);
            write(res);
        }

        // Under one argument's key, answered like that argument's error; a
        // body not tied to a key is refused like malformed JSON.
        template <typename Answer>
        void refuse_bounded_body(std::string_view name, const ParsedJson& parsed, Answer& answer) {
            const json& path = refused_path(parsed);
            const std::string text = bounded_args_text(name, parsed.fault, path);
            if (!path.empty() && path.front().is_string()) {
                answer(error_answer(text));
            } else {
                respond_from_worker(http::status::bad_request, json_error(text));
            }
        }

        // The body is read; once the call has its room among the calls
        // taken in, it is parsed and handed on by a request worker, which
        // gives back the body's room once the call is handed on. Past the
        // wait for room it is refused, unparsed.
        void call(std::string name, std::shared_ptr<BodyBudget::Ticket> room) {
            auto req = std::make_shared<http::request<http::string_body>>(parser_->release());
            const std::size_t size = req->body().size();
            const bool bytes = is_bytes_body(*req);
            auto work = [self = shared_from_this(), name = std::move(name), req,
                         room](std::shared_ptr<HeldRoom::Hold> hold) {
                try {
                    self->hand_on(name, std::move(*req), std::move(hold));
                } catch (const std::exception& e) {
                    kBridgeLog.warn("request failed: {}", e.what());
                    self->respond_from_worker(http::status::internal_server_error,
                                              json_error("Erreur interne du client"), true);
                }
            };
            auto& workers = bridge_->workers;
            auto hold = bridge_->held->take(
                HeldRoom::before_parse(size, bytes), size > BodyBudget::kSmallBody, stream_.get_executor(),
                held_wait_left(bridge_->options, room_waited_),
                [&workers, work](std::shared_ptr<HeldRoom::Hold> hold) {
                    net::post(workers, [work, hold = std::move(hold)]() mutable { work(std::move(hold)); });
                },
                [self = shared_from_this(), req, room]() mutable {
                    req.reset();
                    room.reset();
                    release_heap_when_quiet();
                    self->respond(http::status::payload_too_large, "application/json", json_error(kRequestTooLarge),
                                  self->keep_alive_);
                });
            if (!hold) return;
            if (size <= kInlineBody) {
                work(std::move(hold));
            } else {
                net::post(workers, [work, hold = std::move(hold)]() mutable { work(std::move(hold)); });
            }
        }

        static bool is_bytes_body(const http::request<http::string_body>& req) {
            return req[http::field::content_type].rfind("application/octet-stream", 0) == 0;
        }

        // Runs on a request worker, or on the I/O thread for a small body.
        // The call holds `hold` until it is answered.
        void hand_on(std::string name, http::request<http::string_body> req, std::shared_ptr<HeldRoom::Hold> hold) {
            auto self = shared_from_this();
            auto answer = [self, hold](CallAnswer a) {
                auto status = a.not_found ? http::status::not_found : http::status::ok;
                Outgoing out = held_answer(nullptr, std::move(a), hold);
                if (!out.hold) status = http::status::payload_too_large;
                self->answer_call(status, std::move(out));
            };
            Payload payload;
            if (is_bytes_body(req)) {
                payload = Payload::from_bytes(Bytes(req.body().begin(), req.body().end()));
                hold->built(req.body().size());
            } else if (req.body().empty()) {
                payload = Payload::from_json(nullptr);
            } else {
                ParsedJson parsed = parse_arguments(req.body());
                const std::size_t text_size = req.body().size();
                // The text is done with once parsed: the page's next body is
                // never held beside it.
                std::string().swap(req.body());
                // A wide body's parse may have freed much: given back once
                // the calls pause.
                if (text_size > kInlineBody) release_heap_when_quiet();
                if (parsed.fault == JsonFault::Malformed) {
                    respond_from_worker(http::status::bad_request, json_error(kInvalidArgsJson));
                    return;
                }
                if (parsed.fault == JsonFault::TooLarge) {
                    // Given back before the page may send its next body.
                    parsed = ParsedJson{};
                    release_heap_now();
                    respond_from_worker(http::status::payload_too_large, json_error(kRequestTooLarge));
                    return;
                }
                if (bound_exceeded(parsed)) {
                    refuse_bounded_body(name, parsed, answer);
                    return;
                }
                if (auto refusal = repeated_args_text(name, parsed.duplicate_path, parsed.duplicate_key)) {
                    answer(error_answer(*refusal));
                    return;
                }
                hold->built(parsed.built);
                payload = Payload::from_json(std::move(parsed.value));
            }
            bridge_->route(window_label(std::string(req["X-Qzn-Window"])), std::move(name), std::move(payload),
                           std::move(answer));
        }

        // A local file shown by the page (a picture or a video the user
        // picked, a snap): only within the page's file scope.
        void serve_local_file(std::string_view encoded, const std::string& target, bool head_only) {
            if (!shows_key(query_param(target, "key"))) {
                respond(http::status::unauthorized, "application/json", json_error("Clé de lancement invalide"),
                        keep_alive_);
                return;
            }
            const std::string file = percent_decode(encoded);
            auto scope = bridge_->runtime.states.find<FileScope>();
            if (file.empty() || !scope || !scope->permits(file)) {
                respond(http::status::forbidden, "text/plain", "forbidden path", keep_alive_);
                return;
            }
            beast::error_code ec;
            http::file_body::value_type body;
            body.open(file.c_str(), beast::file_mode::scan, ec);
            if (ec) {
                respond(http::status::not_found, "text/plain", "asset not found", keep_alive_);
                return;
            }
            auto res = std::make_shared<http::response<http::file_body>>(http::status::ok, 11);
            res->set(http::field::content_type, local_content_type(file));
            res->set(http::field::cache_control, "no-store");
            res->set("X-Content-Type-Options", "nosniff");
            const auto size = body.size();
            if (!head_only) res->body() = std::move(body);
            res->content_length(size);
            res->keep_alive(keep_alive_);
            http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                if (ec) return;
                if (!res->keep_alive()) {
                    self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
                    return;
                }
                self->read();
            });
        }

        void serve_file(const std::string& target, bool head_only) {
            // The files are embedded compressed: a page that takes brotli gets those bytes as they are.
            const bool brotli = assets::accepts_brotli(parser_->get()[http::field::accept_encoding]);
            auto found = assets::serve(target, brotli);
            if (!found) {
                respond(http::status::not_found, "text/plain", "asset not found", keep_alive_);
                return;
            }
            auto res = std::make_shared<http::response<http::string_body>>(http::status::ok, 11);
            res->set(http::field::content_type, found->content_type);
            res->set(http::field::cache_control, found->content_type == "text/html" ? "no-cache" : "max-age=3600");
            res->set("X-Content-Type-Options", "nosniff");
            if (!found->policy.empty()) res->set("Content-Security-Policy", found->policy);
            if (!found->encoding.empty()) res->set(http::field::content_encoding, found->encoding);
            res->set(http::field::vary, "Accept-Encoding");
            if (head_only) {
                res->content_length(found->body.size());
            } else {
                res->body() = std::move(found->body);
                res->prepare_payload();
            }
            res->keep_alive(keep_alive_);
            write(res);
        }

        static std::shared_ptr<http::response<http::string_body>> response(http::status status, std::string_view type,
                                                                           std::string body, bool keep_alive) {
            auto res = std::make_shared<http::response<http::string_body>>(status, 11);
            res->set(http::field::content_type, type);
            res->set(http::field::cache_control, "no-store");
            res->body() = std::move(body);
            res->prepare_payload();
            res->keep_alive(keep_alive);
            return res;
        }

        void respond(http::status status, std::string_view type, std::string body, bool keep_alive) {
            write(response(status, type, std::move(body), keep_alive));
        }

        // The answer of a call, from whichever thread the call ends on. While
        // a call runs its connection does nothing else (the next request is
        // read once this answer is written), so the answer goes straight
        // into the socket from here when the socket takes it whole at once:
        // the page has it without waiting for the I/O thread to wake. What
        // the socket does not take is written by the I/O thread as ever. The
        // answer's text goes out as it was built, after its head, and with
        // it its room among the calls once the socket has taken it all or
        // the page is gone.
        void answer_call(http::status status, Outgoing out) {
            const bool keep_alive = keep_alive_;
            http::response<http::empty_body> res(status, 11);
            res.set(http::field::content_type, "application/json");
            res.set(http::field::cache_control, "no-store");
            res.content_length(out.size());
            res.keep_alive(keep_alive);
            std::ostringstream head;
            head << res.base();
            out.lead = std::move(head).str();
            auto wire = std::make_shared<Outgoing>(std::move(out));
            const auto buffers = wire->buffers();
            std::array<iovec, std::tuple_size_v<decltype(buffers)>> pieces{};
            for (std::size_t i = 0; i < buffers.size(); ++i) {
                pieces[i] = {const_cast<void*>(buffers[i].data()), buffers[i].size()};
            }
            msghdr message{};
            message.msg_iov = pieces.data();
            message.msg_iovlen = pieces.size();
            const ssize_t sent = ::sendmsg(stream_.socket().native_handle(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
            const std::size_t taken = sent > 0 ? static_cast<std::size_t>(sent) : 0;
            const bool broken = sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            net::post(stream_.get_executor(), [self = shared_from_this(), wire, taken, broken, keep_alive]() mutable {
                if (broken) return;  // the page is gone
                if (taken == wire->size()) {
                    wire.reset();
                    self->written(keep_alive);
                    return;
                }
                self->stream_.expires_after(std::chrono::seconds(60));
                beast::buffers_suffix<std::array<net::const_buffer, 4>> rest(wire->buffers());
                rest.consume(taken);
                net::async_write(self->stream_, rest,
                                 [self, wire = std::move(wire), keep_alive](beast::error_code ec, std::size_t) mutable {
                                     // The answer is let go before the next request is read.
                                     wire.reset();
                                     if (!ec) self->written(keep_alive);
                                 });
            });
        }

        // A response is out: the next request, or the end.
        void written(bool keep_alive) {
            if (!keep_alive) {
                beast::error_code ec;
                stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
                return;
            }
            read();
        }

        void write(std::shared_ptr<http::response<http::string_body>> res) {
            http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                if (!ec) self->written(res->keep_alive());
            });
        }

        std::shared_ptr<Impl> bridge_;
        // Given back once the socket is closed (declared before it, so it
        // outlives it).
        std::unique_ptr<ConnectionSlots::Slot> slot_;
        // When a connection that has not shown the key is closed.
        std::chrono::steady_clock::time_point key_by_;
        beast::tcp_stream stream_;
        beast::flat_buffer buffer_;
        std::optional<http::request_parser<http::string_body>> parser_;
        bool keep_alive_ = true;
        // When the body being read must be in by.
        std::chrono::steady_clock::time_point body_deadline_;
        // How long the body being read has waited for room.
        std::chrono::steady_clock::duration room_waited_{};
    };

    void accept() {
        // Every slot holds a connection that showed the key: the next waits
        // in the backlog until one is given back.
        if (!slots->room()) {
            slots->when_room([weak = weak_from_this()] {
                if (auto self = weak.lock()) net::post(self->io, [self] { self->accept(); });
            });
            return;
        }
        acceptor.async_accept(net::make_strand(io),
                              [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                                  if (ec == net::error::operation_aborted) return;
                                  if (ec) {
                                      self->accept_later(ec.message());
                                      return;
                                  }
                                  // Each answer leaves in one write: it never
                                  // waits for the page's acknowledgement of the
                                  // one before.
                                  socket.set_option(tcp::no_delay(true), ec);
                                  // The descriptors are short and no connection
                                  // without the key is left to close: others
                                  // hold them, and give them back unasked.
                                  if (!std::make_shared<HttpSession>(self, std::move(socket))->run()) {
                                      self->accept_later("no descriptor left for the client's own work");
                                      return;
                                  }
                                  self->accept_delay = std::chrono::milliseconds(0);
                                  self->accept();
                              });
    }

    // At the descriptor limit an accept fails at once, again and again, while
    // the connection waits in the backlog: wait a little longer after each
    // failure instead of spinning; a success goes back to full speed.
    void accept_later(const std::string& why) {
        if (accept_delay.count() == 0) kBridgeLog.warn("accept failed: {}", why);
        accept_delay = next_accept_delay(accept_delay);
        accept_timer.expires_after(accept_delay);
        accept_timer.async_wait([self = shared_from_this()](beast::error_code wait_ec) {
            if (!wait_ec) self->accept();
        });
    }
};

void Bridge::Impl::broadcast(std::string text) {
    std::vector<std::shared_ptr<WsSession>> targets;
    {
        std::lock_guard lock(sessions_mutex);
        targets.assign(sessions.begin(), sessions.end());
    }
    if (targets.empty()) return;
    // An event counts in the room of the calls like an answer; one that finds
    // no room there (answers not read fill it) is not sent, as an answer
    // would be refused.
    auto hold = held->take_built(text.size() + HeldRoom::kCallCost);
    if (!hold) {
        kBridgeLog.warn("event of {} bytes not sent: the room of the calls is full", text.size());
        return;
    }
    auto event = std::make_shared<BroadcastEvent>();
    event->hold = Outgoing::Room(std::move(hold));
    event->text = std::move(text);
    const std::shared_ptr<const BroadcastEvent> shared = std::move(event);
    for (auto& s : targets) s->send_event(shared);
}

Bridge::Bridge(Runtime& runtime, CallRouter& router, BridgeOptions options)
    : impl_(std::make_shared<Impl>(runtime, router, std::move(options))) {}

Bridge::~Bridge() {
    stop();
}

void Bridge::start() {
    auto& i = *impl_;
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), i.options.port);
    i.acceptor.open(endpoint.protocol());
    i.acceptor.set_option(net::socket_base::reuse_address(true));
    i.acceptor.bind(endpoint);
    i.acceptor.listen(net::socket_base::max_listen_connections);
    i.bound_port = i.acceptor.local_endpoint().port();
    std::weak_ptr<Impl> weak = impl_;
    i.listener_id = i.runtime.events.listen([weak](std::string_view event, const json& payload) {
        if (auto self = weak.lock()) self->broadcast(to_text(json{{"event", event}, {"payload", payload}}));
    });
    i.accept();
    i.thread = std::thread([impl = impl_] { impl->io.run(); });
}

void Bridge::stop() {
    if (!impl_ || !impl_->thread.joinable()) return;
    impl_->runtime.events.unlisten(impl_->listener_id);
    impl_->io.stop();
    impl_->thread.join();
    // A request being parsed or handed on finishes; those waiting are dropped.
    impl_->workers.stop();
    impl_->workers.join();
    // Bodies still waiting for room are not read any more.
    impl_->bodies->drop_waiting();
    impl_->held->drop_waiting();
    // A stopped bridge gives its port back at once.
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    {
        std::lock_guard lock(impl_->sessions_mutex);
        impl_->sessions.clear();
    }
    // The handlers still queued are dropped, the workers' first (they post
    // to the I/O thread, never the other way), so the sessions they hold and
    // the bridge itself are freed once the last owner lets go.
    impl_->workers.drop_queued();
    impl_->io.drop_queued();
}

std::size_t Bridge::held_bytes() const {
    return impl_->held->used();
}

std::uint16_t Bridge::port() const {
    return impl_->bound_port;
}
const std::string& Bridge::secret() const {
    return impl_->options.secret;
}
std::string Bridge::origin() const {
    return fmt::format("http://127.0.0.1:{}", impl_->bound_port);
}
std::string Bridge::url() const {
    return fmt::format("{}/#key={}", origin(), impl_->options.secret);
}

}  // namespace qzn
