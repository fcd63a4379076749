#include "accounts/bot_status.hpp"

#include <algorithm>
#include <array>

#include "accounts/antibot.hpp"
#include "accounts/staff_roles.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"bots"};

constexpr std::string_view kStatusRow =
    "SELECT bot_score, (shadowbanned_at IS NOT NULL) AS shadowbanned, (suspended_at IS NOT NULL) AS suspended "
    "FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kOpenAppealDeadline =
    "SELECT TIMESTAMPDIFF(SECOND, NOW(), sla_until) FROM bot_appeals WHERE user_id = ? AND decided_at IS NULL "
    "ORDER BY opened_at DESC LIMIT 1";
constexpr std::string_view kLockAppellant = "SELECT id FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kCountOpenAppeals =
    "SELECT COUNT(*) FROM bot_appeals WHERE user_id = ? AND decided_at IS NULL";
constexpr std::string_view kInsertAppeal =
    "INSERT INTO bot_appeals (user_id, q1_answer, q2_answer, q3_answer, sla_until) VALUES (?, ?, ?, ?, NOW() + "
    "INTERVAL ? HOUR)";

// Weekly figures; "the last 7 days" is a rolling window on the database clock.
constexpr std::string_view kWeekShadowbanned =
    "SELECT COUNT(*) FROM users WHERE shadowbanned_at IS NOT NULL AND shadowbanned_at >= NOW() - INTERVAL 7 DAY";
constexpr std::string_view kWeekQuarantined =
    "SELECT COUNT(*) FROM users WHERE quarantine_until IS NOT NULL AND quarantine_until >= NOW() - INTERVAL 7 DAY";
constexpr std::string_view kWeekAppealsGranted =
    "SELECT COUNT(*) FROM bot_appeals WHERE decided_at IS NOT NULL AND decided_at >= NOW() - INTERVAL 7 DAY AND "
    "outcome = 'granted'";
constexpr std::string_view kWeekHoneypots =
    "SELECT COUNT(*) FROM abuse_events WHERE event_type = 'honeypot_hit' AND created_at >= NOW() - INTERVAL 7 DAY";
constexpr std::string_view kWeekSybil = "SELECT COUNT(*) FROM sybil_alerts WHERE opened_at >= NOW() - INTERVAL 7 DAY";
constexpr std::string_view kShadowbannedEver = "SELECT COUNT(*) FROM users WHERE shadowbanned_at IS NOT NULL";
constexpr std::string_view kDatabaseNowIso = "SELECT DATE_FORMAT(NOW(), '%Y-%m-%dT%H:%i:%sZ') AS now_iso";
constexpr std::string_view kTopSignals =
    "SELECT signal_type, COUNT(*) AS n FROM bot_signals WHERE recorded_at >= NOW() - INTERVAL 7 DAY GROUP BY "
    "signal_type ORDER BY n DESC LIMIT ?";
constexpr std::string_view kScoreBuckets =
    "SELECT LEAST(10, FLOOR(COALESCE(bot_score, 0) / 10)) AS bucket, COUNT(*) AS n FROM users GROUP BY bucket";
constexpr std::string_view kOpenSybil = "SELECT COUNT(*) FROM sybil_alerts WHERE resolved_at IS NULL";
constexpr std::string_view kWeekSignups = "SELECT COUNT(*) FROM users WHERE created_at >= NOW() - INTERVAL 7 DAY";
constexpr std::string_view kFlaggedForReview = "SELECT COUNT(*) FROM users WHERE bot_score >= ?";

constexpr std::int64_t kReactionsToLift = 3;
constexpr std::int64_t kWelcomeHours = 48;
constexpr std::int64_t kBotQuarantinePostCap = 3;
constexpr std::int64_t kAppealReviewHours = 48;
constexpr std::int64_t kReviewScore = 60;

// A figure whose query fails reads as 0: one unreadable table must not hide
// the others.
std::int64_t count_or_zero(Ctx& ctx, std::string_view sql) {
    return best_effort(kLog, "figure skipped",
                       [&] {
                           auto row = ctx.db().query_one(sql);
                           return row ? row->i64(0) : 0;
                       })
        .value_or(0);
}

json top_signals(Ctx& ctx, std::int64_t limit) {
    return best_effort(
               kLog, "top signals",
               [&] {
                   json out = json::array();
                   for (const auto& row : ctx.db().query(kTopSignals, limit)) {
                       out.push_back(json{{"signal_type", str_or(row, "signal_type")}, {"count", i64_or(row, "n")}});
                   }
                   return out;
               })
        .value_or(json::array());
}

// The opening of the two user views: session, pool, tables, then the
// quarantine record (which closes an expired quarantine on the way).
json open_quarantine_view(Ctx& ctx, const Args& a, std::int32_t& user_id) {
    user_id = require_session(ctx, a);
    ensure_antibot_schema(ctx);
    const auto state = quarantine_state(ctx, user_id);
    const auto posts_today = best_effort(kLog, "", [&] { return count_posts_today(ctx, user_id); }).value_or(0);
    json conditions = json::array();
    if (state.open) {
        conditions.push_back(fmt::format("Reçois {} réactions positives distinctes", kReactionsToLift));
        conditions.push_back("Reçois un vouch (parrainage communauté)");
        conditions.push_back(fmt::format("Attends la fin du délai d'accueil ({}h)", kWelcomeHours));
    }
    return json{{"active", state.open},
                {"seconds_remaining", state.open ? state.seconds_left : 0},
                {"posts_today", posts_today},
                {"posts_daily_cap", kBotQuarantinePostCap},
                {"dm_blocked_to_strangers", state.open},
                {"conditions_to_lift", std::move(conditions)}};
}

json quarantine_status(Ctx& ctx, const Args& a) {
    std::int32_t user_id = 0;
    return open_quarantine_view(ctx, a, user_id);
}

json account_status(Ctx& ctx, const Args& a) {
    std::int32_t user_id = 0;
    auto quarantine = open_quarantine_view(ctx, a, user_id);
    auto row = db_step("status read", [&] { return ctx.db().query_one(kStatusRow, user_id); });
    const auto deadline = best_effort(kLog, "open appeal read", [&] {
                              auto appeal = ctx.db().query_one(kOpenAppealDeadline, user_id);
                              return appeal ? appeal->opt_i64(0) : std::nullopt;
                          }).value_or(std::nullopt);
    return json{
        {"quarantine", std::move(quarantine)},     {"bot_score", row ? row->opt_i64(0).value_or(0) : 0},
        {"shadowbanned", row && row->i64(1) == 1}, {"suspended", row && row->i64(2) == 1},
        {"appeal_open", deadline.has_value()},     {"appeal_sla_seconds", deadline ? json(*deadline) : json(nullptr)}};
}

json bot_appeal_submit(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    const auto q1 = std::string(trim_ws(a.str("q1")));
    const auto q2 = std::string(trim_ws(a.str("q2")));
    const auto q3 = std::string(trim_ws(a.str("q3")));
    ensure_antibot_schema(ctx);
    // The account row lock keeps two submissions arriving together from both
    // opening an appeal.
    auto tx = db_step("appeal insert", [&] { return ctx.db().begin(); });
    // An unreadable count lets the appeal through.
    const auto open = best_effort(kLog, "open appeal count", [&] {
        tx->query(kLockAppellant, uid);
        auto row = tx->query_one(kCountOpenAppeals, uid);
        return row ? row->i64(0) : 0;
    });
    if (open.value_or(0) > 0) fail("Un appel est déjà en cours d'examen.");
    db_step("appeal insert", [&] {
        tx->exec(kInsertAppeal, uid, q1, q2, q3, kAppealReviewHours);
        tx.commit();
        return 0;
    });
    return nullptr;
}

json transparency_stats(Ctx& ctx, const Args&) {
    ensure_antibot_schema(ctx);
    purge_abuse_events(ctx);
    json out{{"week_bots_banned", count_or_zero(ctx, kWeekShadowbanned)},
             {"week_accounts_quarantined", count_or_zero(ctx, kWeekQuarantined)},
             {"week_appeals_granted", count_or_zero(ctx, kWeekAppealsGranted)},
             {"week_honeypots_hit", count_or_zero(ctx, kWeekHoneypots)},
             {"week_sybil_rings_detected", count_or_zero(ctx, kWeekSybil)},
             {"total_bots_banned_ever", count_or_zero(ctx, kShadowbannedEver)}};
    out["last_updated_iso"] = best_effort(kLog, "database clock", [&] {
                                  auto row = ctx.db().query_one(kDatabaseNowIso);
                                  return row ? str_or(*row, "now_iso") : std::string();
                              }).value_or(std::string());
    out["signals_by_type"] = top_signals(ctx, 10);
    return out;
}

json admin_anti_abuse_metrics(Ctx& ctx, const Args& a) {
    require_staff_role(ctx, a, StaffRole::Moderation);
    ensure_antibot_schema(ctx);
    purge_abuse_events(ctx);
    const auto buckets = best_effort(kLog, "bot_score distribution", [&] {
                             std::array<std::int64_t, 11> counts{};
                             for (const auto& row : ctx.db().query(kScoreBuckets)) {
                                 const auto bucket = std::clamp<std::int64_t>(i64_or(row, "bucket"), 0, 10);
                                 counts[static_cast<std::size_t>(bucket)] = i64_or(row, "n");
                             }
                             return counts;
                         }).value_or(std::array<std::int64_t, 11>{});
    const auto honeypots = count_or_zero(ctx, kWeekHoneypots);
    const auto signups = count_or_zero(ctx, kWeekSignups);
    const auto flagged = best_effort(kLog, "flagged count", [&] {
                             auto row = ctx.db().query_one(kFlaggedForReview, kReviewScore);
                             return row ? row->i64(0) : 0;
                         }).value_or(0);
    return json{{"bot_score_distribution", buckets},
                {"top_signals_7d", top_signals(ctx, 8)},
                {"active_sybil_rings", count_or_zero(ctx, kOpenSybil)},
                {"honeypot_hit_rate_7d",
                 static_cast<double>(honeypots) / static_cast<double>(std::max<std::int64_t>(1, signups + honeypots))},
                {"honeypots_hit_7d", honeypots},
                {"signups_7d", signups},
                {"flagged_for_review", flagged},
                {"shadowbanned_total", count_or_zero(ctx, kShadowbannedEver)}};
}

}  // namespace

const ModuleDescriptor& bot_status_module() {
    static constexpr CommandBinding kCommands[] = {
        {"quarantine_status", quarantine_status},
        {"account_status", account_status},
        {"bot_appeal_submit", bot_appeal_submit},
        {"transparency_stats", transparency_stats},
        {"admin_anti_abuse_metrics", admin_anti_abuse_metrics},
    };
    static constexpr ModuleDescriptor kModule{"bot_status", kCommands};
    return kModule;
}

}  // namespace qzn
