#include "parties/share_signalling.hpp"

#include <optional>

#include "core/args.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "parties/share_sessions.hpp"

namespace qzn {

namespace {

// Limits on the bytes of the text as received.
constexpr std::size_t kMaxSdpBytes = 100'000;
constexpr std::size_t kMaxCandidateBytes = 8'000;

constexpr std::string_view kSelectRoles =
    "SELECT host_user_id, guest_user_id, status FROM share_sessions WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectStatus = "SELECT status FROM share_sessions WHERE id = ? LIMIT 1";

// Every write leaves an ended session as it is: an end that lands between
// the read of the roles and the write wins.
constexpr std::string_view kWriteOffer =
    "UPDATE share_sessions SET offer_sdp = ?, status = 'signaling' WHERE id = ? AND status <> 'ended'";
constexpr std::string_view kWriteAnswer =
    "UPDATE share_sessions SET answer_sdp = ?, status = 'connected' WHERE id = ? AND status <> 'ended'";
// The candidate is parsed by the server as one JSON value and appended in
// the same statement, so candidates posted at once are all kept. One
// statement per side: the column is never chosen by input.
constexpr std::string_view kAppendHostCandidate =
    "UPDATE share_sessions SET ice_host = JSON_ARRAY_APPEND(COALESCE(ice_host, '[]'), '$', JSON_EXTRACT(?, '$')) "
    "WHERE id = ? AND status <> 'ended'";
constexpr std::string_view kAppendGuestCandidate =
    "UPDATE share_sessions SET ice_guest = JSON_ARRAY_APPEND(COALESCE(ice_guest, '[]'), '$', JSON_EXTRACT(?, '$')) "
    "WHERE id = ? AND status <> 'ended'";
constexpr std::string_view kWritePermissions =
    "UPDATE share_sessions SET input_keyboard = ?, input_mouse = ? WHERE id = ?";

constexpr const char* kOnlyHostSetsPermissions = "Seul le host peut modifier les permissions.";

struct SessionRoles {
    std::int32_t host = 0;
    std::optional<std::int32_t> guest;
    std::string status;
};

struct SignalCall {
    std::int32_t caller;
    SessionRoles session;
};

// The caller, the pool, the table, then the session's roles; `label` names
// the read in its failure.
SignalCall open_signal_call(Ctx& ctx, const SessionToken& token, std::int64_t session_id, std::string_view label) {
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    ensure_share_sessions_table(ctx);
    auto row = db_step(label, [&] { return ctx.db().query_one(kSelectRoles, session_id); });
    if (!row) fail(kShareSessionNotFound);
    return {caller,
            {i32_or(*row, "host_user_id"), opt_i32_or_none(*row, "guest_user_id"), str_or(*row, "status", "open")}};
}

void require_live(const SessionRoles& session) {
    if (session.status == "ended") fail(kShareSessionEnded);
}

// Runs the guarded write. A write that changed nothing either met an end that
// came first or stored what was already there; only the first is refused.
void write_unless_ended(Ctx& ctx, std::string_view label, std::string_view sql, const std::string& text,
                        std::int64_t session_id) {
    const auto written = db_step(label, [&] { return ctx.db().exec(sql, text, session_id); });
    if (written.affected_rows > 0) return;
    auto row = db_step(label, [&] { return ctx.db().query_one(kSelectStatus, session_id); });
    if (row && str_or(*row, "status") == "ended") fail(kShareSessionEnded);
}

// The two SDP texts: the host's offer and the guest's answer, each written
// whole by its own side.
enum class SdpSide { Host, Guest };
struct SdpPost {
    std::string_view argument;
    SdpSide side;
    std::string_view read_label;
    const char* wrong_side;
    const char* too_large;
    std::string_view write_label;
    std::string_view write;
};
constexpr SdpPost kOffer{
    "offerSdp",     SdpSide::Host, "SELECT host", "Seul le host poste l'offre.", "SDP offer trop volumineux (>100ko).",
    "UPDATE offer", kWriteOffer};
constexpr SdpPost kAnswer{"answerSdp",
                          SdpSide::Guest,
                          "SELECT guest",
                          "Seul le guest poste la réponse.",
                          "SDP answer trop volumineux (>100ko).",
                          "UPDATE answer",
                          kWriteAnswer};

json post_sdp(Ctx& ctx, const Args& a, const SdpPost& post) {
    const auto token = read_token(a);
    const auto session_id = a.i64("sessionId");
    const auto sdp = a.str(post.argument);
    const auto call = open_signal_call(ctx, token, session_id, post.read_label);
    const auto poster = post.side == SdpSide::Host ? std::optional(call.session.host) : call.session.guest;
    if (poster != call.caller) fail(post.wrong_side);
    if (sdp.size() > kMaxSdpBytes) fail(post.too_large);
    require_live(call.session);
    write_unless_ended(ctx, post.write_label, post.write, sdp, session_id);
    return nullptr;
}

json share_session_post_offer(Ctx& ctx, const Args& a) {
    return post_sdp(ctx, a, kOffer);
}

json share_session_post_answer(Ctx& ctx, const Args& a) {
    return post_sdp(ctx, a, kAnswer);
}

json share_session_post_ice(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto session_id = a.i64("sessionId");
    const auto candidate = a.str("candidate");
    const auto call = open_signal_call(ctx, token, session_id, "SELECT for ice");
    if (candidate.size() > kMaxCandidateBytes) fail("Candidat ICE trop volumineux.");
    std::string_view append;
    if (call.session.host == call.caller) {
        append = kAppendHostCandidate;
    } else if (call.session.guest == call.caller) {
        append = kAppendGuestCandidate;
    } else {
        fail(kNotShareSessionMember);
    }
    require_live(call.session);
    write_unless_ended(ctx, "UPDATE ice", append, candidate, session_id);
    return nullptr;
}

json share_session_set_permissions(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto session_id = a.i64("sessionId");
    const auto keyboard = a.boolean("keyboard");
    const auto mouse = a.boolean("mouse");
    const auto call = open_signal_call(ctx, token, session_id, "SELECT host for perms");
    if (call.session.host != call.caller) fail(kOnlyHostSetsPermissions);
    db_step("UPDATE perms", [&] { ctx.db().exec(kWritePermissions, keyboard, mouse, session_id); });
    return load_share_session(ctx, session_id);
}

}  // namespace

const ModuleDescriptor& share_signalling_module() {
    static constexpr CommandBinding kCommands[] = {
        {"share_session_post_offer", share_session_post_offer},
        {"share_session_post_answer", share_session_post_answer},
        {"share_session_post_ice", share_session_post_ice},
        {"share_session_set_permissions", share_session_set_permissions},
    };
    static constexpr ModuleDescriptor kModule{"share_signalling", kCommands};
    return kModule;
}

}  // namespace qzn
