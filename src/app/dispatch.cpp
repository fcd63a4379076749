#include "app/dispatch.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "core/log.hpp"
#include "core/text_bounds.hpp"

namespace qzn {

namespace {
constexpr Logger kLog{"dispatch"};

// Asynchronous commands whose calls run in arrival order, one lane per value
// of the named argument.
struct OrderedCommand {
    std::string_view command;
    std::string_view lane;
};
constexpr OrderedCommand kOrderedCommands[] = {
    // A guest's injected input, per party: a key's release must never
    // overtake its press.
    {"party_share_inject", "partyId"},
};

constexpr std::array<std::string_view, kCommandCount> make_lane_table() {
    std::array<std::string_view, kCommandCount> lanes{};
    for (const auto& ordered : kOrderedCommands) lanes[find_command(ordered.command)] = ordered.lane;
    return lanes;
}
constexpr auto kLanes = make_lane_table();
}  // namespace

struct Dispatcher::Workers {
    explicit Workers(unsigned n) : pool(n) {}
    boost::asio::thread_pool pool;
    // The waiting calls of each busy lane; a lane is listed while a task
    // runs its calls.
    std::mutex lanes_mutex;
    std::map<Lane, std::deque<CommandCall>> lanes;
};

std::string not_built_text(std::string_view command) {
    return fmt::format("La commande {} n'est pas encore disponible dans ce client.", command);
}

Dispatcher::Dispatcher(Runtime& runtime, const std::array<CommandFn, kCommandCount>& handlers, unsigned workers)
    : runtime_(runtime), handlers_(handlers), workers_(std::make_unique<Workers>(workers)) {}

void Dispatcher::post(std::function<void()> job) {
    boost::asio::post(workers_->pool, [job = std::move(job)] {
        try {
            job();
        } catch (const std::exception& e) {
            kLog.warn("background job: {}", e.what());
        }
    });
}

Dispatcher::~Dispatcher() {
    shutdown();
}

void Dispatcher::shutdown() {
    if (workers_) workers_->pool.join();
}

std::size_t Dispatcher::built_count() const {
    std::size_t n = 0;
    for (auto fn : handlers_) n += fn != nullptr;
    return n;
}

Reply error_reply(std::string_view text) {
    return Reply{false, json(text).dump(-1, ' ', false, json::error_handler_t::replace)};
}

Reply value_reply(const json& value) {
    try {
        return Reply{true, value.dump()};
    } catch (const json::exception& e) {
        // A value that cannot be serialised fails the call instead.
        return error_reply(e.what());
    }
}

namespace {

// A text that no bound of the command stopped reaches the database, whose
// strict server refuses the statement: the user reads which of his fields
// was too long instead of the server's text. The cause is in the log
// already, from the step that failed.
std::optional<Reply> too_long_reply(const Payload& payload, std::string_view text) {
    const auto column = too_long_column(text);
    if (!column) return std::nullopt;
    return error_reply(too_long_text(argument_for_column(payload.is_bytes ? json() : payload.value, *column)));
}

}  // namespace

Reply run_handler(Runtime& runtime, std::string_view name, CommandFn fn, const Payload& payload) {
    Reply reply;
    try {
        if (!fn) throw CommandError(not_built_text(name));
        Ctx ctx(runtime, name);
        Args args(name, payload);
        reply = value_reply(fn(ctx, args));
    } catch (const CommandError& e) {
        auto refused = too_long_reply(payload, e.what());
        reply = refused ? std::move(*refused) : error_reply(e.what());
    } catch (const db::UnavailableError& e) {
        // The server is down or silent: the pool's sentence is already the
        // whole answer, prefix included.
        kLog.warn("{}: {}", name, e.what());
        reply = error_reply(e.what());
    } catch (const db::DbError& e) {
        // A database failure that the command did not wrap itself still
        // answers the call, with the step that failed.
        auto refused = too_long_reply(payload, e.what());
        kLog.warn("{}: {}", name, e.what());
        reply = refused ? std::move(*refused) : error_reply(fmt::format("Erreur base de données : {}", e.what()));
    } catch (const std::exception& e) {
        kLog.error("{} failed: {}", name, e.what());
        reply = error_reply(fmt::format("Erreur interne de la commande {}", name));
    }
    return reply;
}

void Dispatcher::run(std::size_t index, CommandCall& call) {
    Reply reply = run_handler(runtime_, kRegistry[index].name, handlers_[index], call.payload);
    if (call.reply) {
        auto fn = std::move(call.reply);
        fn(std::move(reply));
    }
}

void Dispatcher::enqueue(Lane lane, CommandCall call) {
    {
        std::lock_guard lock(workers_->lanes_mutex);
        auto [queue, idle] = workers_->lanes.try_emplace(lane);
        queue->second.push_back(std::move(call));
        if (!idle) return;
    }
    boost::asio::post(workers_->pool, [this, lane = std::move(lane)] { drain(lane); });
}

void Dispatcher::drain(const Lane& lane) {
    while (true) {
        CommandCall call;
        {
            std::lock_guard lock(workers_->lanes_mutex);
            auto queue = workers_->lanes.find(lane);
            if (queue->second.empty()) {
                workers_->lanes.erase(queue);
                return;
            }
            call = std::move(queue->second.front());
            queue->second.pop_front();
        }
        run(lane.first, call);
    }
}

bool Dispatcher::invoke_handler(CommandCall call) {
    const int index = find_command(call.name);
    if (index < 0) return false;
    const std::string_view lane = kLanes[index];
    if (kRegistry[index].kind == CommandKind::Sync) {
        run(static_cast<std::size_t>(index), call);
    } else if (!lane.empty()) {
        // The lane is the argument's value as JSON text ("" without it).
        std::string key;
        if (!call.payload.is_bytes && call.payload.value.is_object()) {
            if (auto found = call.payload.value.find(lane); found != call.payload.value.end()) key = found->dump();
        }
        enqueue({static_cast<std::size_t>(index), std::move(key)}, std::move(call));
    } else {
        boost::asio::post(workers_->pool, [this, index, call = std::move(call)]() mutable {
            run(static_cast<std::size_t>(index), call);
        });
    }
    return true;
}

}  // namespace qzn
