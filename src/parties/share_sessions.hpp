#pragma once
// One-to-one screen-share sessions of a "Partage écran" party: the host shares
// his screen with one guest, and the two front ends exchange their WebRTC
// offer, answer and ICE candidates through the session's row, which both poll
// (see share_signalling). A party has at most one session in its life; the
// host creates it, a member of the party who is under no party ban joins it
// as its one guest, and either of them ends it (the host's end also closes the
// party).
#include <cstdint>
#include <optional>
#include <string>

#include "core/ctx.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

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

// One screen-share session as its commands answer it.
struct ShareSession {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::int32_t host_user_id = 0;
    std::optional<std::int32_t> guest_user_id;
    std::string session_code;
    std::string status;
    std::optional<std::string> offer_sdp;
    std::optional<std::string> answer_sdp;
    std::string ice_host;
    std::string ice_guest;
    bool input_keyboard = true;
    bool input_mouse = true;
    std::string created_at;
    std::string updated_at;
};
constexpr std::string_view record_name(const ShareSession*) {
    return "ShareSession";
}
template <typename V, typename R>
requires same_record<R, ShareSession>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("host_user_id", r.host_user_id);
    v.field("guest_user_id", r.guest_user_id);
    v.field("session_code", r.session_code);
    v.field("status", r.status);
    v.field("offer_sdp", r.offer_sdp);
    v.field("answer_sdp", r.answer_sdp);
    v.field("ice_host", r.ice_host);
    v.field("ice_guest", r.ice_guest);
    v.field("input_keyboard", r.input_keyboard);
    v.field("input_mouse", r.input_mouse);
    v.field("created_at", r.created_at);
    v.field("updated_at", r.updated_at);
}
// The session record of that id; fails with "Session introuvable" or
// "SELECT share_session: {e}".
ShareSession load_share_session(Ctx& ctx, std::int64_t session_id);

// `share_session_create`, `share_session_get`, `share_session_join`,
// `share_session_end`.
const ModuleDescriptor& share_sessions_module();

}  // namespace qzn
