#include "streaming/gems_stream.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "market/gems_transfer.hpp"
#include "streaming/stream_moderation.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"gems-stream"};

// A user's completed awards over the sliding hour, across every streamer.
constexpr std::string_view kAwardsThisHour =
    "SELECT COUNT(*) FROM gems_ledger WHERE user_id = ? AND reason = 'award_out' AND created_at > (NOW() - INTERVAL 1 "
    "HOUR)";

constexpr std::int64_t kHourlyAwardCap = 30;
constexpr std::size_t kMaxClientLocalIdChars = 40;
constexpr std::size_t kMaxStreamIdBytes = 80;
constexpr std::size_t kDetailChars = 240;

struct StreamAction {
    std::string stream_id;
    std::string client_local_id;
};

// The trimmed stream id (1 to 80 bytes) and client action id (1 to 40
// characters) that make the transfer's reference.
StreamAction read_stream_action(const std::string& stream_id, const std::string& client_local_id) {
    const auto local = trim_ws(client_local_id);
    const auto local_chars = utf8_length(local);
    if (local_chars < 1 || local_chars > kMaxClientLocalIdChars) fail("client_local_id requis (1–40 char).");
    const auto stream = trim_ws(stream_id);
    if (stream.empty() || stream.size() > kMaxStreamIdBytes) fail("stream_id requis.");
    return StreamAction{std::string(stream), std::string(local)};
}

std::string log_detail(const std::optional<std::string>& text) {
    return text ? std::string(utf8_prefix(*text, kDetailChars)) : std::string();
}

// The count `query` reads; fails with "award cap: {e}" when the ledger
// cannot be read.
template <typename Query>
std::int64_t awards_this_hour(Query&& query) {
    const auto row = db_step("award cap", std::forward<Query>(query));
    return row ? row->i64(0) : 0;
}

void refuse_over_cap(std::int64_t awards) {
    if (awards >= kHourlyAwardCap) fail("Limite atteinte : {} awards / heure.", kHourlyAwardCap);
}

// The rights of an award: the streamer himself, or one of his active
// moderators; a failing check refuses.
void require_streamer_or_moderator(Ctx& ctx, std::int32_t streamer, std::int32_t caller) {
    if (caller == streamer) return;
    auto active =
        check_read(kLog, "award rights", [&] { return is_active_moderator(*ctx.db().acquire(), streamer, caller); });
    if (!active || !*active) fail("Réservé au streamer ou aux modérateurs actifs.");
}

// The token is read first, the session checked once the whole record is read.
struct GemsAwardViewerArgs {
    SessionToken token;
    std::int32_t streamer_user_id = 0;
    std::int32_t target_user_id = 0;
    std::string stream_id;
    std::int32_t amount = 0;
    std::optional<std::string> note;
    std::string client_local_id;
};
constexpr std::string_view record_name(const GemsAwardViewerArgs*) {
    return "GemsAwardViewerArgs";
}
template <typename V, typename R>
requires same_record<R, GemsAwardViewerArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("streamerUserId", r.streamer_user_id);
    v.field("targetUserId", r.target_user_id);
    v.field("streamId", r.stream_id);
    v.field("amount", r.amount);
    v.field("note", r.note);
    v.field("clientLocalId", r.client_local_id);
}

struct GemsTipStreamerArgs {
    SessionToken token;
    std::int32_t streamer_user_id = 0;
    std::string stream_id;
    std::int32_t amount = 0;
    std::optional<std::string> message;
    std::string client_local_id;
};
constexpr std::string_view record_name(const GemsTipStreamerArgs*) {
    return "GemsTipStreamerArgs";
}
template <typename V, typename R>
requires same_record<R, GemsTipStreamerArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("streamerUserId", r.streamer_user_id);
    v.field("streamId", r.stream_id);
    v.field("amount", r.amount);
    v.field("message", r.message);
    v.field("clientLocalId", r.client_local_id);
}

GemTransferResult gems_award_viewer(Ctx& ctx, const Caller& me, const GemsAwardViewerArgs& r) {
    const auto streamer = r.streamer_user_id;
    const auto target = r.target_user_id;
    const auto amount = r.amount;
    const auto caller = me.user_id;
    if (streamer <= 0 || target <= 0) fail("IDs invalides.");
    const auto action = read_stream_action(r.stream_id, r.client_local_id);
    ctx.require_db();
    ensure_stream_moderation_tables(ctx);
    require_streamer_or_moderator(ctx, streamer, caller);
    // A first count refuses early, in the order the checks are told to the
    // user; the count that holds is taken again inside the transfer, once the
    // caller's row is locked, so that racing awards cannot all pass it. A
    // count that cannot be read refuses: the cap must hold when the ledger
    // cannot be read.
    refuse_over_cap(awards_this_hour([&] { return ctx.db().query_one(kAwardsThisHour, caller); }));
    const auto detail = log_detail(r.note);
    GemTransferHooks hooks;
    hooks.after_lock = [&](db::Connection& tx) {
        refuse_over_cap(awards_this_hour([&] { return tx.query_one(kAwardsThisHour, caller); }));
    };
    hooks.before_commit = [&](db::Connection& tx) {
        insert_mod_log(tx, streamer, caller, "gems_award", target, detail);
    };
    return transfer_gems(ctx,
                         GemTransfer{caller, target, amount, "award_out", "award_in",
                                     fmt::format("stream-award:{}:{}", action.stream_id, action.client_local_id)},
                         hooks);
}

GemTransferResult gems_tip_streamer(Ctx& ctx, const Caller& me, const GemsTipStreamerArgs& r) {
    const auto streamer = r.streamer_user_id;
    const auto amount = r.amount;
    const auto caller = me.user_id;
    if (streamer < 1) fail("Streamer invalide.");
    const auto action = read_stream_action(r.stream_id, r.client_local_id);
    ctx.require_db();
    ensure_stream_moderation_tables(ctx);
    const auto detail = log_detail(r.message);
    GemTransferHooks hooks;
    hooks.before_commit = [&](db::Connection& tx) {
        insert_mod_log(tx, streamer, caller, "gems_tip", streamer, detail);
    };
    return transfer_gems(ctx,
                         GemTransfer{caller, streamer, amount, "tip_out", "tip_in",
                                     fmt::format("stream:{}:{}", action.stream_id, action.client_local_id)},
                         hooks);
}

}  // namespace

const ModuleDescriptor& gems_stream_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "gems_award_viewer", .fn = bind<gems_award_viewer>(), .needs = Needs::Session},
        {.name = "gems_tip_streamer", .fn = bind<gems_tip_streamer>(), .needs = Needs::Session},
    };
    // The tip dialog checks the amount before sending it.
    static constexpr SharedBound kBounds[] = {{"MIN_GEM_TRANSFER", kMinGemTransfer},
                                              {"MAX_GEM_TRANSFER", kMaxGemTransfer}};
    static constexpr ModuleDescriptor kModule{"gems_stream", kCommands, {}, {}, {}, kBounds};
    return kModule;
}

}  // namespace qzn
