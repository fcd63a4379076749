#pragma once
// The command dispatcher: finds a call's command by exact name, runs a
// synchronous command before returning and an asynchronous one as a task on
// the worker pool, and answers each call exactly once. The calls of a few
// asynchronous commands that carry the same value of one argument (their
// lane) run one after another, in the order they arrived. Handed off from
// the page, a synchronous command runs in a lane of its own instead, off the
// caller's thread.
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "app/registry.hpp"
#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/late_answer.hpp"
#include "core/runtime.hpp"

namespace qzn {

// The answer of one call: the serialised JSON of the value (ok) or of the
// error (a JSON string).
struct Reply {
    bool ok = false;
    std::string body;
    // A failure's refusal key (core/errors.hpp): the entry of the front end's
    // tables the sentence was written from ("Le slug « {} » est déjà
    // utilisé."). Empty when it is not known, or when the sentence was
    // written whole (it is then its own key).
    std::string key = {};
};

// The way back to the caller; called at most once.
using ReplyFn = std::function<void(Reply)>;

struct CommandCall {
    std::string name;
    Payload payload;
    ReplyFn reply;
};

class Dispatcher {
public:
    // `handlers` comes from the module descriptors (bind_commands).
    Dispatcher(Runtime& runtime, const std::array<BoundCommand, kCommandCount>& handlers, unsigned workers = 16);
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // True when a command of exactly that name exists; it then owns the call
    // and answers it (now for a synchronous one, later for an asynchronous
    // one). False when no command has that name: the call is released
    // unanswered.
    bool invoke_handler(CommandCall call);
    // The same, except that no command body runs on the caller's thread: a
    // synchronous command runs on a thread of the synchronous lanes, after
    // the calls of the same command handed off before it. Calls of one
    // synchronous command never run beside each other, as when they all ran
    // where they were delivered, but a long one (a wide picture to decode)
    // holds only the later calls of its own command, never another's.
    bool hand_off(CommandCall call);

    bool is_built(std::size_t index) const { return static_cast<bool>(handlers_[index]); }
    // Whether the command is bound with records (its argument and reply
    // records are known).
    bool has_records(std::size_t index) const { return handlers_[index].fn.has_records(); }
    const BoundCommand& handler(std::size_t index) const { return handlers_[index]; }
    std::size_t built_count() const;
    // Runs a one-shot job on the command workers (side work of a command
    // that must not hold up its reply).
    void post(std::function<void()> job);
    // Waits for every running asynchronous command, then stops the workers.
    void shutdown();

private:
    using Lane = std::pair<std::size_t, std::string>;
    void run(std::size_t index, CommandCall& call);
    // Queues the call behind the others of its lane; the first one of an
    // idle lane starts a task that runs the lane's calls until none is left.
    void enqueue(Lane lane, CommandCall call);
    void drain(const Lane& lane);
    // Starts the call of the command at `index`; a synchronous one runs
    // here when `inline_sync`, else in its lane.
    void start(int index, CommandCall call, bool inline_sync);

    Runtime& runtime_;
    std::array<BoundCommand, kCommandCount> handlers_{};
    struct Workers;
    std::unique_ptr<Workers> workers_;
};

// The answer of a command that is registered but whose handler is not built.
std::string not_built_text(std::string_view command);

Reply error_reply(std::string_view text, std::string key = {});
Reply value_reply(const json& value);
// Runs one handler under the handler contract and builds its answer; the
// failures of the body become error answers. With `late`, the handler may
// take its call's answer out (Ctx::answer_later). A handler bound with
// records has its arguments read and its session checked first.
Reply run_handler(Runtime& runtime, std::string_view name, const BoundCommand& fn, const Payload& payload,
                  std::function<LateAnswer()> late = {});

}  // namespace qzn
