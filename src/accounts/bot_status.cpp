/*
 * Tells users how the anti-bot checks treat their account, takes their appeal, and computes weekly
 * figures for the public and for moderators. The handlers make sure the tables exist before they
 * query them, and the two figure handlers also purge abuse events before counting. Figures come
 * from separate queries rather than one snapshot, so two of them may disagree slightly. A failed
 * figure falls back to zero or an empty value, while the account row and the appeal insert fail
 * the command. Result records are filled by position, so the field order of a struct and the order
 * of its initializer must change together.
 */
#include "accounts/bot_status.hpp"

#include <algorithm>
#include <array>

#include "accounts/antibot.hpp"
#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"bots"};

// The columns are read by index in account_status: 0 is the score, 1 the shadowban, 2 the
// suspension. Reordering them here would silently swap the flags.
constexpr std::string_view kStatusRow =
    "SELECT bot_score, (shadowbanned_at IS NOT NULL) AS shadowbanned, (suspended_at IS NOT NULL) AS suspended "
    "FROM users WHERE id = ? LIMIT 1";
// An appeal is open while decided_at is null. The difference is positive before the deadline and
// negative after it: 90 seconds late reads as -90.
constexpr std::string_view kOpenAppealDeadline =
    "SELECT TIMESTAMPDIFF(SECOND, NOW(), sla_until) FROM bot_appeals WHERE user_id = ? AND decided_at IS NULL "
    "ORDER BY opened_at DESC LIMIT 1";
// Read for its row lock alone; the returned id is not used.
constexpr std::string_view kLockAppellant = "SELECT id FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kCountOpenAppeals =
    "SELECT COUNT(*) FROM bot_appeals WHERE user_id = ? AND decided_at IS NULL";
// The deadline is computed on the database clock, the same clock kOpenAppealDeadline later
// subtracts, so a skewed application host cannot shift it.
constexpr std::string_view kInsertAppeal =
    "INSERT INTO bot_appeals (user_id, q1_answer, q2_answer, q3_answer, sla_until) VALUES (?, ?, ?, ?, NOW() + "
    "INTERVAL ? HOUR)";

// Weekly figures; "the last 7 days" is a rolling window on the database clock.
constexpr std::string_view kWeekShadowbanned =
    "SELECT COUNT(*) FROM users WHERE shadowbanned_at IS NOT NULL AND shadowbanned_at >= NOW() - INTERVAL 7 DAY";
// Counts by the end of the quarantine, not its start: one still running counts, and so does one
// that ended two days ago, but not one that ended eight days ago.
constexpr std::string_view kWeekQuarantined =
    "SELECT COUNT(*) FROM users WHERE quarantine_until IS NOT NULL AND quarantine_until >= NOW() - INTERVAL 7 DAY";
// The window applies to the decision, so an appeal opened a month ago and granted yesterday
// counts.
constexpr std::string_view kWeekAppealsGranted =
    "SELECT COUNT(*) FROM bot_appeals WHERE decided_at IS NOT NULL AND decided_at >= NOW() - INTERVAL 7 DAY AND "
    "outcome = 'granted'";
constexpr std::string_view kWeekHoneypots =
    "SELECT COUNT(*) FROM abuse_events WHERE event_type = 'honeypot_hit' AND created_at >= NOW() - INTERVAL 7 DAY";
// Counts alerts by opening time whether or not they have been resolved; kOpenSybil does the
// reverse, taking unresolved ones of whatever age.
constexpr std::string_view kWeekSybil = "SELECT COUNT(*) FROM sybil_alerts WHERE opened_at >= NOW() - INTERVAL 7 DAY";
// No time bound: it counts the accounts that carry a shadowban mark at the moment of the read.
constexpr std::string_view kShadowbannedEver = "SELECT COUNT(*) FROM users WHERE shadowbanned_at IS NOT NULL";
constexpr std::string_view kDatabaseNowIso = "SELECT DATE_FORMAT(NOW(), '%Y-%m-%dT%H:%i:%sZ') AS now_iso";
constexpr std::string_view kTopSignals =
    "SELECT signal_type, COUNT(*) AS n FROM bot_signals WHERE recorded_at >= NOW() - INTERVAL 7 DAY GROUP BY "
    "signal_type ORDER BY n DESC LIMIT ?";
// Each bucket spans ten points and the last takes everything from 100 up: a score of 57 falls in
// bucket 5, 100 and 130 both in bucket 10. A null score counts as 0. Buckets without accounts
// return no row.
constexpr std::string_view kScoreBuckets =
    "SELECT LEAST(10, FLOOR(COALESCE(bot_score, 0) / 10)) AS bucket, COUNT(*) AS n FROM users GROUP BY bucket";
constexpr std::string_view kOpenSybil = "SELECT COUNT(*) FROM sybil_alerts WHERE resolved_at IS NULL";
constexpr std::string_view kWeekSignups = "SELECT COUNT(*) FROM users WHERE created_at >= NOW() - INTERVAL 7 DAY";
constexpr std::string_view kFlaggedForReview = "SELECT COUNT(*) FROM users WHERE bot_score >= ?";

// This and the welcome hours only fill the sentences shown to the user. Whether a quarantine is
// open comes from quarantine_state, so a change here alters the text and not the rule.
constexpr std::int64_t kReactionsToLift = 3;
constexpr std::int64_t kWelcomeHours = 48;
// Reported to the client as the daily cap, also when no quarantine is open; nothing in this module
// enforces it.
constexpr std::int64_t kBotQuarantinePostCap = 3;
// Bound as the hour interval of the insert: an appeal opened Monday at 10:00 is due Wednesday at
// 10:00.
constexpr std::int64_t kAppealReviewHours = 48;
// The bound is inclusive: a score of 60 is counted, 59 is not.
constexpr std::int64_t kReviewScore = 60;

// A figure whose query fails reads as 0: one unreadable table must not hide
// the others. A server that is down or silent fails the whole answer with
// its sentence instead: zeros would read as a quiet week.
std::int64_t count_or_zero(Ctx& ctx, std::string_view sql) {
    return check_read(kLog, "figure skipped",
                      [&] {
                          // Takes the first column of a single row, so the statement must be a
                          // plain count without bound values.
                          auto row = ctx.db().query_one(sql);
                          return row ? row->i64(0) : 0;
                      })
        .value_or(0);
}

// How often one kind of bot signal was recorded.
struct SignalCount {
    std::string signal_type;
    std::int64_t count = 0;
};
// Selected by the pointer's type alone; the pointer is unnamed and never read, so a null one will
// do.
constexpr std::string_view record_name(const SignalCount*) {
    return "SignalCount";
}
template <typename V, typename R>
requires same_record<R, SignalCount>
void visit(V& v, R& r) {
    v.field("signal_type", r.signal_type);
    v.field("count", r.count);
}

// Most frequent signals first, at most `limit` of them. Signals with equal counts have no fixed
// order between them, so the last place may change from one call to the next.
std::vector<SignalCount> top_signals(Ctx& ctx, std::int64_t limit) {
    return check_read(kLog, "top signals",
                      [&] {
                          // The list is built inside the guarded read, so a failure halfway
                          // through yields an empty list and not a partial one.
                          std::vector<SignalCount> out;
                          for (const auto& row : ctx.db().query(kTopSignals, limit)) {
                              out.push_back(SignalCount{str_or(row, "signal_type"), i64_or(row, "n")});
                          }
                          return out;
                      })
        .value_or(std::vector<SignalCount>{});
}

// The caller's quarantine: whether it runs, what it still limits and what
// lifts it.
struct QuarantineView {
    bool active = false;
    // Zero whenever `active` is false.
    std::int64_t seconds_remaining = 0;
    std::int64_t posts_today = 0;
    std::int64_t posts_daily_cap = 0;
    // Follows `active` exactly: the block on messages to strangers is reported for as long as the
    // quarantine is open.
    bool dm_blocked_to_strangers = false;
    // Sentences ready for display, in French; empty when no quarantine is open.
    std::vector<std::string> conditions_to_lift;
};
constexpr std::string_view record_name(const QuarantineView*) {
    return "QuarantineView";
}
template <typename V, typename R>
requires same_record<R, QuarantineView>
void visit(V& v, R& r) {
    v.field("active", r.active);
    v.field("seconds_remaining", r.seconds_remaining);
    v.field("posts_today", r.posts_today);
    v.field("posts_daily_cap", r.posts_daily_cap);
    v.field("dm_blocked_to_strangers", r.dm_blocked_to_strangers);
    v.field("conditions_to_lift", r.conditions_to_lift);
}

// The caller's standing with the anti-bot checks, as the review banner reads it.
struct AccountStatus {
    QuarantineView quarantine;
    std::int64_t bot_score = 0;
    bool shadowbanned = false;
    bool suspended = false;
    bool appeal_open = false;
    // Seconds left before the review deadline, negative once it has passed; empty without an open
    // appeal. `appeal_open` is derived from it, so an overdue appeal still shows as open.
    std::optional<std::int64_t> appeal_sla_seconds;
};
constexpr std::string_view record_name(const AccountStatus*) {
    return "AccountStatus";
}
template <typename V, typename R>
requires same_record<R, AccountStatus>
void visit(V& v, R& r) {
    v.field("quarantine", r.quarantine);
    v.field("bot_score", r.bot_score);
    v.field("shadowbanned", r.shadowbanned);
    v.field("suspended", r.suspended);
    v.field("appeal_open", r.appeal_open);
    v.field("appeal_sla_seconds", r.appeal_sla_seconds);
}

// The three answers of an appeal against the bot verdict.
struct BotAppealArgs {
    std::string q1;
    std::string q2;
    std::string q3;
};
constexpr std::string_view record_name(const BotAppealArgs*) {
    return "BotAppealArgs";
}
template <typename V, typename R>
requires same_record<R, BotAppealArgs>
void visit(V& v, R& r) {
    v.field("q1", r.q1);
    v.field("q2", r.q2);
    v.field("q3", r.q3);
}

// The public weekly figures of the anti-bot work.
struct TransparencyStats {
    std::int64_t week_bots_banned = 0;
    std::int64_t week_accounts_quarantined = 0;
    std::int64_t week_appeals_granted = 0;
    std::int64_t week_honeypots_hit = 0;
    std::int64_t week_sybil_rings_detected = 0;
    std::int64_t total_bots_banned_ever = 0;
    std::string last_updated_iso;
    std::vector<SignalCount> signals_by_type;
};
constexpr std::string_view record_name(const TransparencyStats*) {
    return "TransparencyStats";
}
template <typename V, typename R>
requires same_record<R, TransparencyStats>
void visit(V& v, R& r) {
    v.field("week_bots_banned", r.week_bots_banned);
    v.field("week_accounts_quarantined", r.week_accounts_quarantined);
    v.field("week_appeals_granted", r.week_appeals_granted);
    v.field("week_honeypots_hit", r.week_honeypots_hit);
    v.field("week_sybil_rings_detected", r.week_sybil_rings_detected);
    v.field("total_bots_banned_ever", r.total_bots_banned_ever);
    v.field("last_updated_iso", r.last_updated_iso);
    v.field("signals_by_type", r.signals_by_type);
}

// The token of a moderator, trimmed before it is looked up.
struct AntiAbuseMetricsArgs {
    SessionToken token;
};
constexpr std::string_view record_name(const AntiAbuseMetricsArgs*) {
    return "AntiAbuseMetricsArgs";
}
template <typename V, typename R>
requires same_record<R, AntiAbuseMetricsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

// The moderators' view of the anti-bot work.
struct AntiAbuseMetrics {
    // Eleven counts, where index i holds scores from 10*i to 10*i+9 and index 10 holds 100 and
    // above.
    std::vector<std::int64_t> bot_score_distribution;
    std::vector<SignalCount> top_signals_7d;
    std::int64_t active_sybil_rings = 0;
    // A share between 0 and 1, not a percentage.
    double honeypot_hit_rate_7d = 0;
    std::int64_t honeypots_hit_7d = 0;
    std::int64_t signups_7d = 0;
    std::int64_t flagged_for_review = 0;
    std::int64_t shadowbanned_total = 0;
};
constexpr std::string_view record_name(const AntiAbuseMetrics*) {
    return "AntiAbuseMetrics";
}
template <typename V, typename R>
requires same_record<R, AntiAbuseMetrics>
void visit(V& v, R& r) {
    v.field("bot_score_distribution", r.bot_score_distribution);
    v.field("top_signals_7d", r.top_signals_7d);
    v.field("active_sybil_rings", r.active_sybil_rings);
    v.field("honeypot_hit_rate_7d", r.honeypot_hit_rate_7d);
    v.field("honeypots_hit_7d", r.honeypots_hit_7d);
    v.field("signups_7d", r.signups_7d);
    v.field("flagged_for_review", r.flagged_for_review);
    v.field("shadowbanned_total", r.shadowbanned_total);
}

// The quarantine record of a signed-in user: the tables first, then the
// state (which closes an expired quarantine on the way).
QuarantineView quarantine_view(Ctx& ctx, std::int32_t user_id) {
    ensure_antibot_schema(ctx);
    const auto state = quarantine_state(ctx, user_id);
    // Today's post count is informational, so a failed read shows 0 instead of failing the whole
    // status.
    const auto posts_today = best_effort(kLog, "", [&] { return count_posts_today(ctx, user_id); }).value_or(0);
    std::vector<std::string> conditions;
    if (state.open) {
        conditions.push_back(fmt::format("Reçois {} réactions positives distinctes", kReactionsToLift));
        conditions.emplace_back("Reçois un vouch (parrainage communauté)");
        conditions.push_back(fmt::format("Attends la fin du délai d'accueil ({}h)", kWelcomeHours));
    }
    // `state.open` fills both `active` and `dm_blocked_to_strangers`. The remaining seconds are
    // forced to 0 for a closed quarantine, so a leftover value in the state does not reach the
    // client.
    return QuarantineView{state.open,  state.open ? state.seconds_left : 0,
                          posts_today, kBotQuarantinePostCap,
                          state.open,  std::move(conditions)};
}

QuarantineView quarantine_status(Ctx& ctx, const Caller& me, const NoArgs&) {
    return quarantine_view(ctx, me.user_id);
}

AccountStatus account_status(Ctx& ctx, const Caller& me, const NoArgs&) {
    // Comes first because it also ensures the schema that the two reads below depend on.
    auto quarantine = quarantine_view(ctx, me.user_id);
    auto row = db_step("status read", [&] { return ctx.db().query_one(kStatusRow, me.user_id); });
    // The outer optional stands for a failed read, the inner one for no open appeal; both collapse
    // to empty, so a failed read shows no appeal.
    const auto deadline = best_effort(kLog, "open appeal read", [&] {
                              auto appeal = ctx.db().query_one(kOpenAppealDeadline, me.user_id);
                              return appeal ? appeal->opt_i64(0) : std::nullopt;
                          }).value_or(std::nullopt);
    // A missing user row reads as score 0 with both flags false; a null score also reads as 0.
    return AccountStatus{std::move(quarantine),   row ? row->opt_i64(0).value_or(0) : 0,
                         row && row->i64(1) == 1, row && row->i64(2) == 1,
                         deadline.has_value(),    deadline};
}

Nothing bot_appeal_submit(Ctx& ctx, const Caller& me, const BotAppealArgs& r) {
    const auto uid = me.user_id;
    const auto q1 = std::string(trim_ws(r.q1));
    const auto q2 = std::string(trim_ws(r.q2));
    const auto q3 = std::string(trim_ws(r.q3));
    // The bounds apply to the trimmed answers, the same text that is stored, and in bytes, so an
    // accented letter in UTF-8 counts for two. All three are checked before the database is
    // touched.
    require_bytes_within("q1", q1);
    require_bytes_within("q2", q2);
    require_bytes_within("q3", q3);
    ensure_antibot_schema(ctx);
    // The account row lock keeps two submissions arriving together from both
    // opening an appeal.
    auto tx = db_step("appeal insert", [&] { return ctx.db().begin(); });
    // An unreadable count lets the appeal through.
    const auto open = best_effort(kLog, "open appeal count", [&] {
        // The lock must come before the count. A second submission waits here until the first
        // commits, then counts the appeal just inserted; counting first would let both see zero.
        tx->query(kLockAppellant, uid);
        auto row = tx->query_one(kCountOpenAppeals, uid);
        return row ? row->i64(0) : 0;
    });
    // Leaves before the commit, so the refused submission writes nothing.
    if (open.value_or(0) > 0) fail("Un appel est déjà en cours d'examen.");
    db_step("appeal insert", [&] {
        // Runs in the transaction that holds the account lock, which is released only with the
        // commit, once the new appeal can be counted by the next submission.
        tx->exec(kInsertAppeal, uid, q1, q2, q3, kAppealReviewHours);
        tx.commit();
        return 0;
    });
    return nullptr;
}

TransparencyStats transparency_stats(Ctx& ctx, const Caller&, const NoArgs&) {
    ensure_antibot_schema(ctx);
    purge_abuse_events(ctx);
    // Positional: the six counts follow the declaration order of TransparencyStats, and the last
    // two fields are filled below.
    TransparencyStats out{count_or_zero(ctx, kWeekShadowbanned),
                          count_or_zero(ctx, kWeekQuarantined),
                          count_or_zero(ctx, kWeekAppealsGranted),
                          count_or_zero(ctx, kWeekHoneypots),
                          count_or_zero(ctx, kWeekSybil),
                          count_or_zero(ctx, kShadowbannedEver),
                          {},
                          {}};
    // Uses the database clock, like the windows of the counts. The field stays empty when the
    // clock cannot be read.
    out.last_updated_iso = best_effort(kLog, "database clock", [&] {
                               auto row = ctx.db().query_one(kDatabaseNowIso);
                               return row ? str_or(*row, "now_iso") : std::string();
                           }).value_or(std::string());
    out.signals_by_type = top_signals(ctx, 10);
    return out;
}

AntiAbuseMetrics admin_anti_abuse_metrics(Ctx& ctx, const Caller&, const AntiAbuseMetricsArgs& r) {
    // The command is bound without a session requirement, so this check is its only gate. It stays
    // first so that a refused caller triggers neither schema work nor the purge.
    require_staff_role(ctx, r.token, StaffRole::Moderation);
    ensure_antibot_schema(ctx);
    purge_abuse_events(ctx);
    const auto buckets = best_effort(kLog, "bot_score distribution", [&] {
                             // Starts with eleven zeros because the grouped query omits empty
                             // buckets.
                             std::vector<std::int64_t> counts(11, 0);
                             for (const auto& row : ctx.db().query(kScoreBuckets)) {
                                 // Keeps the value a valid index into the eleven slots whatever
                                 // the query returns.
                                 const auto bucket = std::clamp<std::int64_t>(i64_or(row, "bucket"), 0, 10);
                                 counts[static_cast<std::size_t>(bucket)] = i64_or(row, "n");
                             }
                             return counts;
                         }).value_or(std::vector<std::int64_t>(11, 0));
    const auto honeypots = count_or_zero(ctx, kWeekHoneypots);
    const auto signups = count_or_zero(ctx, kWeekSignups);
    // Has its own read because count_or_zero takes no bound values and this statement binds the
    // threshold.
    const auto flagged = best_effort(kLog, "flagged count", [&] {
                             auto row = ctx.db().query_one(kFlaggedForReview, kReviewScore);
                             return row ? row->i64(0) : 0;
                         }).value_or(0);
    // The honeypot rate is hits over hits plus signups: 5 hits and 95 signups give 0.05. The floor
    // of 1 on the divisor makes a week without either give 0 instead of dividing by zero.
    return AntiAbuseMetrics{
        buckets,
        top_signals(ctx, 8),
        count_or_zero(ctx, kOpenSybil),
        static_cast<double>(honeypots) / static_cast<double>(std::max<std::int64_t>(1, signups + honeypots)),
        honeypots,
        signups,
        flagged,
        count_or_zero(ctx, kShadowbannedEver)};
}

}  // namespace

// The command table and descriptor are static, so the returned reference stays valid for the life
// of the process. The handlers that use the caller's id are bound with a session requirement; the
// other two ignore the caller.
const ModuleDescriptor& bot_status_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "quarantine_status", .fn = bind<quarantine_status>(), .needs = Needs::Session},
        {.name = "account_status", .fn = bind<account_status>(), .needs = Needs::Session},
        {.name = "bot_appeal_submit", .fn = bind<bot_appeal_submit>(), .needs = Needs::Session},
        {.name = "transparency_stats", .fn = bind<transparency_stats>(), .needs = Needs::None},
        {.name = "admin_anti_abuse_metrics", .fn = bind<admin_anti_abuse_metrics>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"bot_status", kCommands};
    return kModule;
}

}  // namespace qzn
