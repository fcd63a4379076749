#pragma once
// One-to-one calls between friends: ringing, the incoming calls, the status
// the caller polls, the callee's answer and hanging up. A call is the pair's
// one row of `call_invites`; both clients poll it, nothing is pushed. The
// call's voice session (presence and signalling rows) shares the call
// session id and its tables, which this module creates.
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"
#include "core/texts.hpp"

namespace qzn {

inline constexpr std::string_view kCallInvalid = "Appel invalide.";
inline constexpr std::string_view kCallGone = texts::kCallGone;

// The id of the pair's call: the smaller user id (compared as signed
// numbers) in the high 32 bits, the larger in the low 32 bits, each as its
// 32-bit pattern. The same for whichever of the two calls.
std::int64_t call_session_id_of(std::int32_t a, std::int32_t b);

// The two user ids packed in the call session id, high half first.
std::pair<std::int32_t, std::int32_t> call_parties(std::int64_t call_session_id);

// Whether the user is one of the two ids packed in the call session id.
bool is_call_party(std::int64_t call_session_id, std::int32_t user_id);

// The other user packed in the call session id (the user must be a party).
std::int32_t call_peer(std::int64_t call_session_id, std::int32_t user_id);

// "Appel invalide." unless the user is a party of the call.
void require_call_party(std::int64_t call_session_id, std::int32_t user_id);

// Creates `call_invites`, `call_voice_presence` and `call_voice_signals` once
// per process and database. A signals table with a column outside the seven
// it should have (an older layout) is dropped and created again, pending
// signals included. Fails with "call_voice_presence create: {e}",
// "call_voice_signals create: {e}" or "call_invites create: {e}".
void ensure_call_tables(Ctx& ctx);

// Puts the user into the call's voice session, or only refreshes the
// heartbeat of a row already there; fails "UPSERT call presence: {e}".
void upsert_call_presence(db::Connection& conn, std::int64_t call_session_id, std::int32_t user_id);

// The voice session of a call is open while its invitation rings or is
// accepted and neither party blocks the other: otherwise
// "Cet appel n'est plus disponible.". A failed read refuses too, except a
// database server that is down or silent, whose failure passes on.
void require_live_call(Ctx& ctx, std::int64_t call_session_id);

// The arguments of the commands that name a call; the token comes after the
// call's id.
struct CallSessionArgs {
    std::int64_t call_session_id = 0;
    SessionToken token;
};
constexpr std::string_view record_name(const CallSessionArgs*) {
    return "CallSessionArgs";
}
template <typename V, typename R>
requires same_record<R, CallSessionArgs>
void visit(V& v, R& r) {
    v.field("callSessionId", r.call_session_id);
    v.field("token", r.token);
}

// The party check, the pool and the tables: what every command that names a
// call checks once the caller's session is known.
void open_call(Ctx& ctx, std::int64_t call_session_id, std::int32_t caller);

// Hangs up: the user leaves the call's voice session, and a ringing or
// accepted invitation ends (for both parties). Fails only on the party
// check, the pool or the tables; the two writes are best effort.
void end_call(Ctx& ctx, std::int64_t call_session_id, std::int32_t caller);

const ModuleDescriptor& call_invites_module();

}  // namespace qzn
