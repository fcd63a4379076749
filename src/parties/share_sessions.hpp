#pragma once
// One-to-one screen-share sessions of a "Partage écran" party: the host shares
// his screen with one guest, and the two front ends exchange their WebRTC
// offer, answer and ICE candidates through the session's row, which both poll
// (see share_signalling). A party has at most one session in its life; the
// host creates it, a member of the party who is under no party ban joins it
// as its one guest, and either of them ends it (the host's end also closes the
// party).
#include <cstdint>
#include <string>

#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

inline constexpr const char* kShareSessionNotFound = "Session introuvable";
inline constexpr const char* kShareSessionEnded = "Cette session est terminée.";
inline constexpr const char* kNotShareSessionMember = "Tu n'es pas membre de cette session.";

// The 32 characters of session codes: capitals without I and O, digits 2 to 9.
inline constexpr std::string_view kShareCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Creates `share_sessions` and adds its two input columns when missing, once
// per process; fails with "share_sessions create: {e}", "introspect {column}:
// {e}" or "alter {column}: {e}".
void ensure_share_sessions_table(Ctx& ctx);

// The eight characters that spell bits 0 to 39 of `clock_ns`, five bits a
// character, the lowest first.
std::string share_session_code(std::uint64_t clock_ns);
// The code of the wall clock now (nanoseconds since the epoch; 1 before it).
std::string generate_session_code();

// The session record of that id; fails with "Session introuvable" or
// "SELECT share_session: {e}".
json load_share_session(Ctx& ctx, std::int64_t session_id);

// `share_session_create`, `share_session_get`, `share_session_join`,
// `share_session_end`.
const ModuleDescriptor& share_sessions_module();

}  // namespace qzn
