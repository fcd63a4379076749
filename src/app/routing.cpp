#include "app/routing.hpp"

namespace qzn {

namespace {

CallAnswer to_answer(Reply reply) {
    return CallAnswer{reply.ok, std::move(reply.body), false, std::move(reply.key)};
}

}  // namespace

CallAnswer not_found_answer(std::string_view name) {
    // The name is the caller's raw text: error_reply replaces what is not
    // UTF-8 instead of failing to serialise it.
    return CallAnswer{false, error_reply(fmt::format("command {} not found", name)).body, true};
}

void AppRouter::route(std::string_view window, std::string name, Payload payload, AnswerFn answer) {
    auto reply = [answer](Reply r) { answer(to_answer(std::move(r))); };
    CommandCall call{std::move(name), std::move(payload), std::move(reply)};
    if (plugins_.invoke(window, call)) return;
    // The dispatcher leaves a call it does not own untouched. No command
    // runs on the bridge's thread: one that takes long holds no other call.
    const std::string unknown = call.name;
    if (!dispatcher_.hand_off(std::move(call))) answer(not_found_answer(unknown));
}

}  // namespace qzn
