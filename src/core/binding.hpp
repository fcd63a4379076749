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
#include <type_traits>

#include "core/guards.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// Who is calling: the user id of the caller's session (0 for a command that
// needs none).
struct Caller {
    std::int32_t user_id = 0;
};

namespace binding_detail {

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
        if (needs == Needs::Session) caller.user_id = require_session(ctx, *reader.token);
        return RecordValueWriter::of(Handler(ctx, caller, record));
    }
    if (needs == Needs::Session) caller.user_id = require_session(ctx, read_token(a));
    return RecordValueWriter::of(Handler(ctx, caller, read_args<A>(a)));
}

template <auto Handler>
CommandTypes types(TypeScriptRecords& ts) {
    using Traits = handler_traits<decltype(Handler)>;
    return command_types<typename Traits::Arguments, std::remove_cvref_t<typename Traits::Reply>>(ts);
}

}  // namespace binding_detail

// The handler form of a command bound with records (see above).
template <auto Handler>
constexpr CommandHandler bind() {
    return CommandHandler(&binding_detail::run<Handler>, &binding_detail::types<Handler>);
}

}  // namespace qzn
