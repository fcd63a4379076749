#pragma once
// Binding a command to records. A handler takes the caller and its argument
// record and returns its reply record:
//
//   StatsConfig palworld_stats_get(Ctx& ctx, const Caller& me, const StatsGetArgs& r);
//   {.name = "palworld_stats_get", .fn = bind<palworld_stats_get>(), .needs = Needs::Session},
//
// The dispatcher then reads the argument record through Args (core/records.hpp:
// the same argument errors, in field order), checks the session when the
// binding needs one, calls the handler and writes the reply as ordered JSON
// (keys in the record's visit order). The reply may also be `Nothing` (null),
// bool, a text, a number or a vector of records.
//
// Where the token is read: a record without a token field has the token read
// and checked first, before any other argument (as `require_session(ctx, a)`
// on a handler's first line did); a record with a SessionToken field has it
// read in its place among the other fields, and the session checked once the
// whole record is read (as a handler that read its token, then its other
// arguments, then checked). Either way the refusal is the one of
// require_session (core/guards.hpp).
//
// A handler that must refuse before the session check keeps Needs::None
// with a token field and calls require_session(ctx, r.token) itself.
//
// Commands whose refusal is not require_session's name their own check on
// their argument record, found beside it like its visit:
//   constexpr SessionCheck session_check(const EntryArgs*) { return &my_session; }
// Needs::Session then checks the session with it, in the same place.
// A record without a token field whose command looks the token up exactly
// as sent (no trimming) says so beside it:
//   constexpr TokenForm token_form(const EntryArgs*) { return TokenForm::AsGiven; }
//
// Converting a command, step by step (src/tools/palworld_stats.cpp and
// src/tools/rust_plus_requests.cpp are the model):
// 1. Its argument record sits next to the handler, the fields in the order
//    the handler read its keys (the order of the argument errors); a token
//    read after other keys becomes a SessionToken field in its place (the
//    record then checks the session after reading all of it); a token read
//    first (`require_session(ctx, a)` on the first line) is no field at all.
//    Arguments shared by several commands are one record, visited inline
//    (`visit(v, r.link)`) or as a nested field. A record the handler reads
//    from an array too declares `positional_form`.
// 2. Its reply is a record (or a vector of records, a text, bool, Nothing)
//    whose visit lists the keys in the order the reply showed them; the
//    hand-built json{} goes, and so does the module's opener (the helper
//    that read the token and the arguments): what it checked beyond reading
//    stays as a plain helper taking typed values.
// 3. The binding becomes {.name, .fn = bind<handler>(), .needs}; its French
//    texts and rules stay in the handler.
// 4. build/qu3nzo-commands --typescript ui/src/generated, then the area's
//    api.ts calls through typedCommandsOf<AreaCommandTypes>(AREA_REPLY_DECODERS)
//    and drops the mappers and coercers the decoders replace.
// A bound both sides check goes in the module's `bounds` (core/module.hpp).
//
// A command that answers later (Ctx::answer_later) returns AnswersLater<R>:
// the value it returns is ignored, and the rest it resumes through
// AnswersLater<R>::resume answers the call with its R record, which is also
// the reply type the front end knows.
#include <type_traits>
#include <utility>

#include "core/guards.hpp"
#include "core/late_answer.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// Who is calling: the user id of the caller's session (0 for a command that
// needs none).
struct Caller {
    std::int32_t user_id = 0;
};

// A session check of its own: the caller's user id, or its refusal.
using SessionCheck = std::int32_t (*)(Ctx&, const SessionToken&);

// The reply of a command whose answer comes later, an R record (see above).
template <typename R>
struct AnswersLater {
    // Runs `rest` (R rest(Ctx&)) on a command worker; its record or its
    // failure answers the call.
    template <typename Rest>
    static void resume(const LateAnswer& late, Rest rest) {
        late.resume([rest = std::move(rest)](Ctx& ctx) -> json { return record_value<R>(rest(ctx)); });
    }
};

namespace binding_detail {

template <typename A>
std::int32_t check_session(Ctx& ctx, const SessionToken& token) {
    if constexpr (requires(const A* p) {
                      { session_check(p) } -> std::convertible_to<SessionCheck>;
                  }) {
        return session_check(static_cast<const A*>(nullptr))(ctx, token);
    } else {
        return require_session(ctx, token);
    }
}

template <typename A>
constexpr TokenForm token_form_of() {
    if constexpr (requires(const A* p) {
                      { token_form(p) } -> std::convertible_to<TokenForm>;
                  }) {
        return token_form(static_cast<const A*>(nullptr));
    } else {
        return TokenForm::Trimmed;
    }
}

// The reply type the front end knows: an answer given later is its record.
template <typename R>
struct reply_form {
    using type = R;
};
template <typename R>
struct reply_form<AnswersLater<R>> {
    using type = R;
};

template <typename R>
json reply_value(const R& reply) {
    return RecordValueWriter::of(reply);
}
// A reply written as text already goes on without a copy.
template <typename F>
json reply_value(JsonText<F>&& reply) {
    return json_text_value(std::move(reply.text));
}
// The call is answered later; what the handler returns is ignored.
template <typename R>
json reply_value(const AnswersLater<R>&) {
    return nullptr;
}

template <typename Fn>
struct handler_traits;
template <typename R, typename A>
struct handler_traits<R (*)(Ctx&, const Caller&, const A&)> {
    using Reply = R;
    using Arguments = A;
};

template <auto Handler>
json run(Ctx& ctx, const Args& a, Needs needs) {
    using Traits = handler_traits<decltype(Handler)>;
    using A = typename Traits::Arguments;
    Caller caller;
    if (record_traits::has_token_field<A>()) {
        A record{};
        ArgsReader reader(a);
        visit(reader, record);
        if (needs == Needs::Session) caller.user_id = check_session<A>(ctx, *reader.token);
        return reply_value(Handler(ctx, caller, record));
    }
    if (needs == Needs::Session) caller.user_id = check_session<A>(ctx, read_token(a, token_form_of<A>()));
    return reply_value(Handler(ctx, caller, read_args<A>(a)));
}

template <auto Handler>
CommandTypes types(TypeScriptRecords& ts) {
    using Traits = handler_traits<decltype(Handler)>;
    using Reply = typename reply_form<std::remove_cvref_t<typename Traits::Reply>>::type;
    return command_types<typename Traits::Arguments, Reply>(ts);
}

}  // namespace binding_detail

// The handler form of a command bound with records (see above).
template <auto Handler>
constexpr CommandHandler bind() {
    return CommandHandler(&binding_detail::run<Handler>, &binding_detail::types<Handler>);
}

}  // namespace qzn
