/*
 * Turns suspicion about an account into journal entries, a higher bot score and, in one case, a
 * quarantine. Reports by other users are stored once per reporter and target, and act on the score
 * only when enough different people agree within a week. Signals sent by the page act at once on
 * the session's own account: each accepted one is journaled and adds points, and a high total
 * quarantines accounts of the two ordinary tiers. In both commands the journal is written before
 * the score is touched.
 */
#include "accounts/bot_reports.hpp"

#include <algorithm>
#include <array>

#include "accounts/antibot.hpp"
#include "accounts/signin_guards.hpp"
#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"bots"};

constexpr std::string_view kInsertAbuseEvent =
    "INSERT INTO abuse_events (user_id, event_type, ip, device_fp, signal_payload) VALUES (?, ?, ?, ?, ?)";
// IGNORE turns a repeated report into zero affected rows instead of an error, and report_as_bot
// reads that count to refuse it.
constexpr std::string_view kInsertBotReport =
    "INSERT IGNORE INTO bot_reports (reporter_id, target_id, reason) VALUES (?, ?, ?)";
// DISTINCT counts people, not rows, and reports older than the window no longer weigh.
constexpr std::string_view kCountReporters =
    "SELECT COUNT(DISTINCT reporter_id) FROM bot_reports WHERE target_id = ? AND created_at >= NOW() - INTERVAL ? DAY";
// COALESCE makes a NULL score count as 0, and the total stops at 100: 90 plus 15 is stored as 100.
constexpr std::string_view kRaiseBotScore =
    "UPDATE users SET bot_score = LEAST(100, COALESCE(bot_score, 0) + ?), bot_score_updated_at = NOW() WHERE id = ?";
// The increase is computed by the statement itself so that two calls of one
// user at the same moment both count.
constexpr std::string_view kAddBotScore =
    "UPDATE users SET bot_score = LEAST(100, GREATEST(0, COALESCE(bot_score, 0) + ?)), bot_score_updated_at = NOW() "
    "WHERE id = ?";
constexpr std::string_view kReadBotScore = "SELECT bot_score FROM users WHERE id = ? LIMIT 1";
// The WHERE clause matches only when no quarantine is running, so repeated signals cannot push the
// end further away. Clearing quarantine_lifted_at removes the mark left by an earlier one.
constexpr std::string_view kStartSoftBan =
    "UPDATE users SET quarantine_until = NOW() + INTERVAL ? HOUR, quarantine_lifted_at = NULL WHERE id = ? AND "
    "(quarantine_until IS NULL OR quarantine_until <= NOW())";

constexpr std::size_t kReasonLimit = 255;
constexpr std::size_t kIpCharacters = 64;
constexpr std::int64_t kConsolidationWindowDays = 7;
// The sixth different reporter within the window is the first to trigger the raise, and each later
// one triggers it again.
constexpr std::int64_t kConsolidationThreshold = 6;
constexpr std::int32_t kReportRaise = 15;

// Entries must be lower case, because the reported kind is lowered before the comparison. The
// array size must match the list: a missing entry would be an empty text, and an empty kind would
// then be accepted.
constexpr std::array<std::string_view, 9> kSignalKinds = {"webdriver",          "phantomjs",     "nightmare",
                                                          "headless_useragent", "selenium",      "instant_click",
                                                          "no_mouse_30s",       "no_scroll_60s", "no_pointer_jitter"};
// From a score of 0, five accepted signals give 60 and stay below the quarantine limit of 70,
// while six give 72 and reach it.
constexpr std::int64_t kScorePerSignal = 12;
constexpr std::int64_t kSoftBanScore = 70;
constexpr std::int64_t kSoftBanHours = 48;
constexpr std::size_t kSignalValueBytes = 240;

// One signal as the page sent it: {"kind": ..., "value": ...} or
// [kind, value?].
struct ReportedSignal {
    std::string kind;
    std::optional<std::string> value;
};
// read_arg spells the same name in its error text, so a rename has to be made in both places.
constexpr std::string_view record_name(const ReportedSignal*) {
    return "AntibotSignal";
}
template <typename V, typename R>
requires same_record<R, ReportedSignal>
void visit(V& v, R& r) {
    v.field("kind", r.kind);
    v.field("value", r.value);
}

// The signals of one report, read by their own rules (an array item may
// leave out its value).
struct ReportedSignals {
    std::vector<ReportedSignal> items;

    using ts_form = std::vector<ReportedSignal>;
    static ReportedSignals read_arg(const Args& a, std::string_view key);
};

// Accepts {"kind": "webdriver"}, ["webdriver"] and ["webdriver", "x"]. One malformed item refuses
// the whole argument, whereas a well-formed item of an unknown kind passes here and is sorted out
// by the command. The code relies on a.invalid not returning: `kind` would still be null after the
// last branch.
ReportedSignals ReportedSignals::read_arg(const Args& a, std::string_view key) {
    const json& list = a.value(key);
    if (!list.is_array()) a.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(list)));
    ReportedSignals out;
    for (const auto& item : list) {
        const json* kind = nullptr;
        const json* value = nullptr;
        if (item.is_object()) {
            auto k = item.find("kind");
            if (k == item.end()) a.invalid(key, "missing field `kind`");
            kind = &*k;
            // A missing value leaves the pointer null, and a JSON null is let through below; both
            // end as a signal without a value.
            if (auto v = item.find("value"); v != item.end()) value = &*v;
        } else if (item.is_array() && !item.empty() && item.size() <= 2) {
            kind = &item[0];
            if (item.size() == 2) value = &item[1];
        } else {
            a.invalid(key, fmt::format("invalid type: {}, expected struct AntibotSignal", describe_json(item)));
        }
        if (!kind->is_string())
            a.invalid(key, fmt::format("invalid type: {}, expected a string", describe_json(*kind)));
        if (value && !value->is_null() && !value->is_string()) {
            a.invalid(key, fmt::format("invalid type: {}, expected a string", describe_json(*value)));
        }
        ReportedSignal signal{kind->get<std::string>(), std::nullopt};
        if (value && value->is_string()) signal.value = value->get<std::string>();
        out.items.push_back(std::move(signal));
    }
    return out;
}

struct ReportSignalsArgs {
    AsGivenToken token;
    ReportedSignals signals;
};
constexpr std::string_view record_name(const ReportSignalsArgs*) {
    return "ReportSignalsArgs";
}
template <typename V, typename R>
requires same_record<R, ReportSignalsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("signals", r.signals);
}

// What a signal report did: the kinds kept and refused, the new score and
// whether it started a quarantine.
struct SignalsVerdict {
    std::vector<std::string> accepted;
    std::vector<std::string> rejected;
    std::int64_t new_bot_score = 0;
    bool soft_banned = false;
    std::string env;
};
constexpr std::string_view record_name(const SignalsVerdict*) {
    return "SignalsVerdict";
}
template <typename V, typename R>
requires same_record<R, SignalsVerdict>
void visit(V& v, R& r) {
    v.field("accepted", r.accepted);
    v.field("rejected", r.rejected);
    v.field("new_bot_score", r.new_bot_score);
    v.field("soft_banned", r.soft_banned);
    v.field("env", r.env);
}

struct ReportAsBotArgs {
    std::int32_t target_user_id = 0;
    std::optional<std::string> reason;
};
constexpr std::string_view record_name(const ReportAsBotArgs*) {
    return "ReportAsBotArgs";
}
template <typename V, typename R>
requires same_record<R, ReportAsBotArgs>
void visit(V& v, R& r) {
    // The key is written in camel case, unlike the member, and is the name callers must send.
    v.field("targetUserId", r.target_user_id);
    v.field("reason", r.reason);
}

// The running account's stored score after `added` points (nothing written
// when `added` is 0).
std::int64_t add_bot_score(Ctx& ctx, std::int32_t user_id, std::int64_t added) {
    if (added > 0) db_step("bot_score update", [&] { return ctx.db().exec(kAddBotScore, added, user_id); });
    // Read back instead of computed, so the answer includes the cap at 100 and points added by
    // other calls in the meantime.
    auto row = db_step("bot_score lookup", [&] { return ctx.db().query_one(kReadBotScore, user_id); });
    if (row) return row->opt_i64(0).value_or(0);
    // No account row: the increase lands nowhere, but the caller still sees it.
    return std::clamp<std::int64_t>(added, 0, 100);
}

// A 48-hour quarantine for an ordinary account that looks automated; a
// running quarantine keeps its end.
void apply_soft_ban(Ctx& ctx, std::int32_t user_id, std::int64_t score) {
    db_step("apply_soft_ban quarantine update", [&] { return ctx.db().exec(kStartSoftBan, kSoftBanHours, user_id); });
    record_bot_signal(ctx, user_id, "soft_ban_triggered", fmt::format("bot_score={}", score));
}

}  // namespace

// An event without an account is stored with no user id. The payload is passed whole, unlike the
// address and the fingerprint. The result is false when the insert failed, and callers may ignore
// it.
bool record_abuse_event(Ctx& ctx, std::optional<std::int32_t> user_id, std::string_view event_type,
                        const std::optional<std::string>& ip, const std::optional<std::string>& device_fp,
                        const std::optional<std::string>& payload) {
    // Cut to their columns: a longer fingerprint must not lose the event.
    return best_effort(kLog, "record_abuse_event", [&] {
        ctx.db().exec(kInsertAbuseEvent, user_id, event_type, column_prefix(ip, kIpCharacters),
                      column_prefix(device_fp, kDeviceFpCharacters), payload);
    });
}

namespace {

// The order matters: the insert comes first and stops a repeated report before it can log an event
// or reach the count. Once the row is stored, the remaining steps no longer fail the command.
Nothing report_as_bot(Ctx& ctx, const Caller& me, const ReportAsBotArgs& r) {
    const auto uid = me.user_id;
    const auto target = r.target_user_id;
    const auto& reason_arg = r.reason;
    if (uid == target) fail("Tu ne peux pas te signaler toi-même.");
    ensure_antibot_schema(ctx);
    std::optional<std::string> reason;
    if (reason_arg) reason = truncate_trimmed(*reason_arg, kReasonLimit);
    // A reason of blanks only is trimmed to nothing and stored as NULL, like a reason not given.
    if (reason && reason->empty()) reason.reset();

    auto inserted = db_step("bot_reports insert", [&] { return ctx.db().exec(kInsertBotReport, uid, target, reason); });
    if (inserted.affected_rows == 0) fail("Tu as déjà signalé ce compte.");
    // The event is filed under the reported account, not under the reporter.
    record_abuse_event(ctx, target, "report_as_bot", std::nullopt, std::nullopt, reason);

    const auto reporters = best_effort(kLog, "bot_reports count", [&] {
        auto row = ctx.db().query_one(kCountReporters, target, kConsolidationWindowDays);
        return row ? row->i64(0) : 0;
    });
    // An empty result means the count failed. The report itself is stored, so the command still
    // ends as a success.
    if (!reporters || *reporters < kConsolidationThreshold) return nullptr;
    // Journaled before the recompute, which rebuilds the score from the journal and would
    // otherwise miss this signal.
    record_bot_signal(ctx, target, "consolidated_bot_reports", std::to_string(*reporters));
    best_effort(kLog, fmt::format("consolidation for user {}", target), [&] {
        ctx.db().exec(kRaiseBotScore, kReportRaise, target);
        recompute_bot_score(ctx, target);
    });
    return nullptr;
}

// Works on the account behind the token, so the caller cannot name another one. An empty list
// writes nothing and just answers the current score.
SignalsVerdict antibot_report_signals(Ctx& ctx, const Caller&, const ReportSignalsArgs& r) {
    const auto user_id = require_session(ctx, r.token, SessionRefusal::Invalid);
    ctx.require_db();
    std::vector<std::string> accepted;
    std::vector<std::string> rejected;
    for (const auto& signal : r.signals.items) {
        // " WebDriver " becomes "webdriver" here, and both answer lists hold this form instead of
        // the text as sent.
        const auto kind = to_lower_unicode(trim_ws(signal.kind));
        if (std::find(kSignalKinds.begin(), kSignalKinds.end(), kind) == kSignalKinds.end()) {
            rejected.push_back(kind);
            continue;
        }
        std::optional<std::string> value;
        if (signal.value) value = std::string(utf8_byte_prefix(trim_ws(*signal.value), kSignalValueBytes));
        // The result is not looked at: a signal that could not be journaled is still accepted and
        // still adds its points. A kind sent twice counts twice.
        record_bot_signal(ctx, user_id, kind, value);
        accepted.push_back(kind);
    }
    const auto score = add_bot_score(ctx, user_id, kScorePerSignal * static_cast<std::int64_t>(accepted.size()));
    bool soft_banned = false;
    if (score >= kSoftBanScore) {
        // The tier is fetched only once the score is high enough, which spares ordinary reports a
        // lookup. Accounts of other tiers keep their score but are not quarantined here.
        const auto tier = fetch_tier_trust(ctx, user_id).tier;
        if (tier == "normal" || tier == "contributor") {
            apply_soft_ban(ctx, user_id, score);
            // Set whenever score and tier meet the rule, also when a running quarantine was left
            // as it is.
            soft_banned = true;
        }
    }
    return SignalsVerdict{std::move(accepted), std::move(rejected), score, soft_banned, "prod"};
}

}  // namespace

const ModuleDescriptor& bot_reports_module() {
    // antibot_report_signals is bound without a session need because it checks its token itself
    // through require_session. report_as_bot has no such check and depends on the binding for a
    // valid caller.
    static constexpr CommandBinding kCommands[] = {
        {.name = "report_as_bot", .fn = bind<report_as_bot>(), .needs = Needs::Session},
        {.name = "antibot_report_signals", .fn = bind<antibot_report_signals>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"bot_reports", kCommands};
    return kModule;
}

}  // namespace qzn
