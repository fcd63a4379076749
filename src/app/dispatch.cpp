#include "app/dispatch.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "core/db_steps.hpp"
#include "core/heap.hpp"
#include "core/log.hpp"
#include "core/refusal_record.hpp"
#include "core/text_bounds.hpp"
#include "core/lifetime.hpp"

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

constexpr unsigned count_sync_commands() {
    unsigned n = 0;
    for (const auto& entry : kRegistry) n += entry.kind == CommandKind::Sync;
    return n;
}
// One thread for each synchronous command: a lane holds one at most, so a
// command that runs long never keeps another's lane waiting for a thread.
constexpr unsigned kSyncLaneThreads = count_sync_commands();
}  // namespace

struct Dispatcher::Workers {
    explicit Workers(unsigned n) : pool(n) {}
    boost::asio::thread_pool pool;
    // Where the lanes of the synchronous commands run, apart from the
    // asynchronous commands' workers: neither kind waits for the other's
    // threads.
    boost::asio::thread_pool sync_pool{kSyncLaneThreads};
    // The waiting calls of each busy lane; a lane is listed while a task
    // runs its calls.
    std::mutex lanes_mutex;
    std::map<Lane, std::deque<CommandCall>> lanes;
};

std::string not_built_text(std::string_view command) {
    return fmt::format("La commande {} n'est pas encore disponible dans ce client.", command);
}

Dispatcher::Dispatcher(Runtime& runtime, const std::array<BoundCommand, kCommandCount>& handlers, unsigned workers)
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
    if (!workers_) return;
    // A synchronous command that answers later still hands its rest to the
    // command workers: those stop last.
    workers_->sync_pool.join();
    workers_->pool.join();
}

std::size_t Dispatcher::built_count() const {
    std::size_t n = 0;
    for (const auto& fn : handlers_) n += static_cast<bool>(fn);
    return n;
}

Reply error_reply(std::string_view text, std::string key) {
    // A sentence written whole is its own key: the front end reads it from
    // the sentence, and the reply says nothing more.
    if (key == refusal_key(text)) key.clear();
    Reply reply{false, json(text).dump(-1, ' ', false, json::error_handler_t::replace), std::move(key)};
    record_refusal(reply.body);
    return reply;
}

Reply value_reply(const json& value) {
    if (const auto* text = json_text_of(value)) return Reply{true, std::string(text->begin(), text->end())};
    try {
        return Reply{true, value.dump()};
    } catch (const json::exception& e) {
        // A value that cannot be serialised fails the call instead.
        return error_reply(e.what());
    }
}

namespace {

// A value that no check of the command stopped reaches the database, whose
// strict server refuses the statement: the user reads which of his fields
// the column refused and why, instead of the server's text. A write that met
// a unique key (another client took the value between the command's check
// and its write) reads as the value existing already, naming the field when
// the key's name tells it. The cause is in the log already, from the step
// that failed.
std::optional<Reply> refused_value_reply(const Payload* payload, std::string_view text) {
    const json none;
    const json& args = payload && !payload->is_bytes ? payload->value : none;
    if (const auto refused = refused_value(text))
        return error_reply(refusal_text(refused->kind, argument_for_column(args, *refused)));
    if (const auto duplicate = duplicate_entry(text))
        return error_reply(already_exists_text(argument_for_key(args, *duplicate)));
    return std::nullopt;
}

// A lost or silent server's sentence, the one for a statement the server
// ended as too long, or the one for a write that kept losing to another
// client's, that a module wrapped in the label of its own step ("SELECT
// party head: Connexion base de données : …") is answered alone: the user
// reads what happened and that it will pass, never the statement that met
// it. The step is in the log already.
std::string_view without_step_label(std::string_view text QZN_LIFETIMEBOUND) {
    for (std::string_view sentence : {std::string_view(db::kDbUnreachable), std::string_view(db::kDbNoAnswer),
                                      std::string_view(db::kDbTooLong), std::string_view(db::kDbConflict)}) {
        if (text.ends_with(sentence)) return sentence;
    }
    return text;
}

template <TemporaryString Text>
std::string_view without_step_label(Text&& text QZN_LIFETIMEBOUND) {
    return without_step_label(std::string_view(text));
}

// One body under the handler contract: its value, or its failure as the
// answer. `payload` names the fields of a value the database refused; the
// rest of a command that answers late has none.
template <typename Body>
Reply answer_of(std::string_view name, const Payload* payload, Body&& body) {
    Reply reply;
    try {
        // A command whose transaction lost a write conflict to another
        // client runs again from its start while it has made nothing durable
        // (most commands run their transactions under
        // `db_transaction_step`, which runs just the transaction again).
        reply = rerun_on_conflict(name, [&] { return value_reply(body()); });
    } catch (const CommandError& e) {
        auto refused = refused_value_reply(payload, e.what());
        // The sentence keeps its key unless a shorter one replaces it.
        const std::string_view text = without_step_label(e.what());
        reply = refused ? std::move(*refused) : error_reply(text, text == e.what() ? e.key() : std::string());
    } catch (const db::UnavailableError& e) {
        // The server is down or silent: the pool's sentence is already the
        // whole answer, prefix included.
        kLog.warn("{}: {}", name, e.what());
        reply = error_reply(e.what());
    } catch (const db::DbError& e) {
        // A database failure that the command did not wrap itself still
        // answers the call, with the step that failed.
        auto refused = refused_value_reply(payload, e.what());
        kLog.warn("{}: {}", name, e.what());
        reply = refused ? std::move(*refused)
                        : error_reply(fmt::format("Erreur base de données : {}", e.what()),
                                      refusal_key("Erreur base de données : {}"));
    } catch (const std::exception& e) {
        kLog.error("{} failed: {}", name, e.what());
        reply = error_reply(fmt::format("Erreur interne de la commande {}", name),
                            refusal_key("Erreur interne de la commande {}"));
    }
    return reply;
}

// The way back to one caller, used once whoever answers first: the command
// itself, or the late answer it handed on.
class OnceReply {
public:
    explicit OnceReply(ReplyFn fn) : fn_(std::move(fn)) {}
    void give(Reply reply) {
        ReplyFn fn;
        {
            std::lock_guard lock(mutex_);
            fn = std::move(fn_);
            fn_ = nullptr;
        }
        if (fn) fn(std::move(reply));
    }

private:
    std::mutex mutex_;
    ReplyFn fn_;
};

}  // namespace

Reply run_handler(Runtime& runtime, std::string_view name, const BoundCommand& fn, const Payload& payload,
                  std::function<LateAnswer()> late) {
    return answer_of(name, &payload, [&] {
        if (!fn) throw CommandError(not_built_text(name));
        Ctx ctx(runtime, name);
        if (late) ctx.allow_late_answer(late);
        Args args(name, payload);
        if (fn.fn.plain) return fn.fn.plain(ctx, args);
        return fn.fn.records(ctx, args, fn.needs);
    });
}

void Dispatcher::run(std::size_t index, CommandCall& call) {
    const std::string_view name = kRegistry[index].name;
    auto answer = std::make_shared<OnceReply>(std::move(call.reply));
    bool handed_on = false;
    auto late = [this, name, answer, &handed_on] {
        handed_on = true;
        return LateAnswer([this, name, answer](LateAnswer::Rest rest) {
            // The rest of the command takes a worker only once it can go on.
            boost::asio::post(workers_->pool, [this, name, answer, rest = std::move(rest)] {
                answer->give(answer_of(name, nullptr, [&] {
                    Ctx ctx(runtime_, name);
                    return rest(ctx);
                }));
            });
        });
    };
    Reply reply = run_handler(runtime_, name, handlers_[index], call.payload, late);
    // The arguments are let go before the answer: the caller counts the
    // memory of its calls until each is answered, and a later call that
    // waits for that room must find it free.
    call.payload = Payload{};
    // A command that handed its answer on answers later, unless it failed
    // before returning.
    if (!handed_on || !reply.ok) answer->give(std::move(reply));
    // What the call took and freed goes back once the calls pause.
    release_heap_when_quiet();
}

void Dispatcher::enqueue(Lane lane, CommandCall call) {
    {
        std::lock_guard lock(workers_->lanes_mutex);
        auto [queue, idle] = workers_->lanes.try_emplace(lane);
        queue->second.push_back(std::move(call));
        if (!idle) return;
    }
    auto& pool = kRegistry[lane.first].kind == CommandKind::Sync ? workers_->sync_pool : workers_->pool;
    boost::asio::post(pool, [this, lane = std::move(lane)] { drain(lane); });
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
    start(index, std::move(call), true);
    return true;
}

bool Dispatcher::hand_off(CommandCall call) {
    const int index = find_command(call.name);
    if (index < 0) return false;
    start(index, std::move(call), false);
    return true;
}

void Dispatcher::start(int index, CommandCall call, bool inline_sync) {
    const std::string_view lane = kLanes[index];
    if (kRegistry[index].kind == CommandKind::Sync) {
        if (inline_sync) {
            run(static_cast<std::size_t>(index), call);
        } else {
            enqueue({static_cast<std::size_t>(index), std::string()}, std::move(call));
        }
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
}

}  // namespace qzn
