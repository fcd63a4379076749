#include "parties/share_signalling.hpp"

#include <optional>
#include <string>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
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

// Once the session is checked: the pool, the table, then the session's
// roles; `label` names the read in its failure.
SignalCall signal_call(Ctx& ctx, const Caller& me, std::int64_t session_id, std::string_view label) {
    const auto caller = me.user_id;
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
    SdpSide side;
    std::string_view read_label;
    const char* wrong_side;
    const char* too_large;
    std::string_view write_label;
    std::string_view write;
};
constexpr SdpPost kOffer{
    SdpSide::Host,  "SELECT host", "Seul le host poste l'offre.", "SDP offer trop volumineux (>100ko).",
    "UPDATE offer", kWriteOffer};
constexpr SdpPost kAnswer{
    SdpSide::Guest,  "SELECT guest", "Seul le guest poste la réponse.", "SDP answer trop volumineux (>100ko).",
    "UPDATE answer", kWriteAnswer};

void post_sdp(Ctx& ctx, const Caller& me, std::int64_t session_id, const std::string& sdp, const SdpPost& post) {
    const auto call = signal_call(ctx, me, session_id, post.read_label);
    const auto poster = post.side == SdpSide::Host ? std::optional(call.session.host) : call.session.guest;
    if (poster != call.caller) fail(post.wrong_side);
    if (sdp.size() > kMaxSdpBytes) fail(post.too_large);
    require_live(call.session);
    write_unless_ended(ctx, post.write_label, post.write, sdp, session_id);
}

struct PostOfferArgs {
    SessionToken token;
    std::int64_t session_id = 0;
    std::string offer_sdp;
};
constexpr std::string_view record_name(const PostOfferArgs*) {
    return "PostOfferArgs";
}
template <typename V, typename R>
requires same_record<R, PostOfferArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("sessionId", r.session_id);
    v.field("offerSdp", r.offer_sdp);
}

struct PostAnswerArgs {
    SessionToken token;
    std::int64_t session_id = 0;
    std::string answer_sdp;
};
constexpr std::string_view record_name(const PostAnswerArgs*) {
    return "PostAnswerArgs";
}
template <typename V, typename R>
requires same_record<R, PostAnswerArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("sessionId", r.session_id);
    v.field("answerSdp", r.answer_sdp);
}

struct PostIceArgs {
    SessionToken token;
    std::int64_t session_id = 0;
    std::string candidate;
};
constexpr std::string_view record_name(const PostIceArgs*) {
    return "PostIceArgs";
}
template <typename V, typename R>
requires same_record<R, PostIceArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("sessionId", r.session_id);
    v.field("candidate", r.candidate);
}

struct SetPermissionsArgs {
    SessionToken token;
    std::int64_t session_id = 0;
    bool keyboard = false;
    bool mouse = false;
};
constexpr std::string_view record_name(const SetPermissionsArgs*) {
    return "SetPermissionsArgs";
}
template <typename V, typename R>
requires same_record<R, SetPermissionsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("sessionId", r.session_id);
    v.field("keyboard", r.keyboard);
    v.field("mouse", r.mouse);
}

Nothing share_session_post_offer(Ctx& ctx, const Caller& me, const PostOfferArgs& r) {
    post_sdp(ctx, me, r.session_id, r.offer_sdp, kOffer);
    return nullptr;
}

Nothing share_session_post_answer(Ctx& ctx, const Caller& me, const PostAnswerArgs& r) {
    post_sdp(ctx, me, r.session_id, r.answer_sdp, kAnswer);
    return nullptr;
}

Nothing share_session_post_ice(Ctx& ctx, const Caller& me, const PostIceArgs& r) {
    const auto session_id = r.session_id;
    const auto& candidate = r.candidate;
    const auto call = signal_call(ctx, me, session_id, "SELECT for ice");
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

ShareSession share_session_set_permissions(Ctx& ctx, const Caller& me, const SetPermissionsArgs& r) {
    const auto session_id = r.session_id;
    const auto keyboard = r.keyboard;
    const auto mouse = r.mouse;
    const auto call = signal_call(ctx, me, session_id, "SELECT host for perms");
    if (call.session.host != call.caller) fail(kOnlyHostSetsPermissions);
    db_step("UPDATE perms", [&] { ctx.db().exec(kWritePermissions, keyboard, mouse, session_id); });
    return load_share_session(ctx, session_id);
}

}  // namespace

const ModuleDescriptor& share_signalling_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "share_session_post_offer", .fn = bind<share_session_post_offer>(), .needs = Needs::Session},
        {.name = "share_session_post_answer", .fn = bind<share_session_post_answer>(), .needs = Needs::Session},
        {.name = "share_session_post_ice", .fn = bind<share_session_post_ice>(), .needs = Needs::Session},
        {.name = "share_session_set_permissions", .fn = bind<share_session_set_permissions>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"share_signalling", kCommands};
    return kModule;
}

}  // namespace qzn
