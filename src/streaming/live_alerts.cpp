#include "streaming/live_alerts.hpp"

#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "social/notifications.hpp"
#include "social/relations.hpp"
#include "staff/content_policy.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"live-alerts"};

// The log row exists before the fan-out locks it, so that two clients that
// start at once queue on the row instead of both passing the cooldown. Its
// first time lies far in the past: no fan-out yet.
constexpr std::string_view kSeedLogRow =
    "INSERT IGNORE INTO stream_live_notify_log (streamer_id, last_notified_at) VALUES (?, '2000-01-01 00:00:00')";
constexpr std::string_view kCooldown =
    "SELECT last_notified_at > NOW() - INTERVAL 1 HOUR AS cooling FROM stream_live_notify_log WHERE streamer_id = ? "
    "FOR UPDATE";
constexpr std::string_view kStreamerName =
    "SELECT COALESCE(NULLIF(TRIM(nickname), ''), username, '(streamer)') FROM users WHERE id = ?";
// Followers with alerts on and active subscribers, once each, less the
// streamer and every follower who switched alerts off.
constexpr std::string_view kRecipients =
    "SELECT DISTINCT r.uid FROM (SELECT follower_id AS uid FROM user_follows WHERE followee_id = ? AND notify_live = "
    "1 UNION SELECT subscriber_id FROM channel_subscriptions WHERE streamer_id = ? AND expires_at > NOW()) r WHERE "
    "r.uid <> ? AND r.uid NOT IN (SELECT follower_id FROM user_follows WHERE followee_id = ? AND notify_live = 0)";
constexpr std::string_view kStampLog =
    "UPDATE stream_live_notify_log SET last_notified_at = NOW() WHERE streamer_id = ?";

constexpr std::string_view kDefaultBody = "Rejoins le stream maintenant";

// The stored payload of a live alert, keys in name order.
struct LiveAlertPayload {
    std::int32_t actor_id = 0;
    std::string actor_name;
    std::string game;
    std::int32_t streamer_id = 0;
    std::string streamer_name;
    std::string title;
};
constexpr std::string_view record_name(const LiveAlertPayload*) {
    return "LiveAlertPayload";
}
template <typename V, typename R>
requires same_record<R, LiveAlertPayload>
void visit(V& v, R& r) {
    v.field("actorId", r.actor_id);
    v.field("actorName", r.actor_name);
    v.field("game", r.game);
    v.field("streamerId", r.streamer_id);
    v.field("streamerName", r.streamer_name);
    v.field("title", r.title);
}

std::string live_payload(std::int32_t streamer, const std::string& name, const std::string& game,
                         const std::string& title) {
    return record_value(LiveAlertPayload{streamer, name, game, streamer, name, title}).dump();
}

// The token is read first, the session checked once the whole record is read.
struct NotifyLiveStartArgs {
    SessionToken token;
    std::optional<std::string> title;
    std::optional<std::string> game;
};
constexpr std::string_view record_name(const NotifyLiveStartArgs*) {
    return "NotifyLiveStartArgs";
}
template <typename V, typename R>
requires same_record<R, NotifyLiveStartArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("title", r.title);
    v.field("game", r.game);
}

// How many followers and subscribers were told.
std::int64_t relations_notify_live_start(Ctx& ctx, const Caller& me, const NotifyLiveStartArgs& r) {
    const auto title = r.title.value_or("");
    const auto game = r.game.value_or("");
    const auto streamer = me.user_id;
    ctx.require_db();
    ensure_follows_tables(ctx);
    ensure_notifications_tables(ctx);
    if (!title.empty()) check_banned_words(ctx, streamer, "stream_title", std::nullopt, title);
    db_step("notify_live cooldown", [&] { return ctx.db().exec(kSeedLogRow, streamer); });

    auto tx = db_step("notify_live cooldown", [&] { return ctx.db().begin(); });
    auto cooling = db_step("notify_live cooldown", [&] { return tx->query_one(kCooldown, streamer); });
    if (cooling && i64_or(*cooling, "cooling") != 0) return 0;
    auto name_row = db_step("notify_live streamer name", [&] { return tx->query_one(kStreamerName, streamer); });
    const auto name = name_row && !name_row->is_null(0) ? name_row->str(0) : std::string("(streamer)");
    auto rows = db_step("notify_live recipients",
                        [&] { return tx->query(kRecipients, streamer, streamer, streamer, streamer); });
    if (rows.empty()) return 0;

    const auto heading = fmt::format("{} est en live", name);
    const auto body = trim_ws(title).empty() ? std::string(kDefaultBody) : title;
    const auto payload = live_payload(streamer, name, game, title);
    std::int64_t sent = 0;
    for (const auto& row : rows) {
        const auto recipient = row.i32(0);
        if (best_effort(kLog, "notify",
                        [&] { insert_notification(*tx, recipient, "stream_live", heading, body, payload); }))
            ++sent;
    }
    best_effort(kLog, "cooldown stamp", [&] { tx->exec(kStampLog, streamer); });
    db_step("notify_live commit", [&] { tx.commit(); });
    return sent;
}

}  // namespace

const ModuleDescriptor& live_alerts_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "relations_notify_live_start", .fn = bind<relations_notify_live_start>(), .needs = Needs::Session}};
    static constexpr ModuleDescriptor kModule{"live_alerts", kCommands};
    return kModule;
}

}  // namespace qzn
