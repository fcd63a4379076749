#include "accounts/bot_reports.hpp"

#include <algorithm>
#include <array>

#include "accounts/antibot.hpp"
#include "accounts/signin_guards.hpp"
#include "accounts/tiers.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"bots"};

constexpr std::string_view kInsertAbuseEvent =
    "INSERT INTO abuse_events (user_id, event_type, ip, device_fp, signal_payload) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kInsertBotReport =
    "INSERT IGNORE INTO bot_reports (reporter_id, target_id, reason) VALUES (?, ?, ?)";
constexpr std::string_view kCountReporters =
    "SELECT COUNT(DISTINCT reporter_id) FROM bot_reports WHERE target_id = ? AND created_at >= NOW() - INTERVAL ? DAY";
constexpr std::string_view kRaiseBotScore =
    "UPDATE users SET bot_score = LEAST(100, COALESCE(bot_score, 0) + ?), bot_score_updated_at = NOW() WHERE id = ?";
// The increase is computed by the statement itself so that two calls of one
// user at the same moment both count.
constexpr std::string_view kAddBotScore =
    "UPDATE users SET bot_score = LEAST(100, GREATEST(0, COALESCE(bot_score, 0) + ?)), bot_score_updated_at = NOW() "
    "WHERE id = ?";
constexpr std::string_view kReadBotScore = "SELECT bot_score FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kStartSoftBan =
    "UPDATE users SET quarantine_until = NOW() + INTERVAL ? HOUR, quarantine_lifted_at = NULL WHERE id = ? AND "
    "(quarantine_until IS NULL OR quarantine_until <= NOW())";

constexpr std::size_t kReasonLimit = 255;
constexpr std::int64_t kConsolidationWindowDays = 7;
constexpr std::int64_t kConsolidationThreshold = 6;
constexpr std::int32_t kReportRaise = 15;

constexpr std::array<std::string_view, 9> kSignalKinds = {"webdriver",          "phantomjs",     "nightmare",
                                                          "headless_useragent", "selenium",      "instant_click",
                                                          "no_mouse_30s",       "no_scroll_60s", "no_pointer_jitter"};
constexpr std::int64_t kScorePerSignal = 12;
constexpr std::int64_t kSoftBanScore = 70;
constexpr std::int64_t kSoftBanHours = 48;
constexpr std::size_t kSignalValueBytes = 240;

struct ReportedSignal {
    std::string kind;
    std::optional<std::string> value;
};

// Each item is {"kind": ..., "value": ...} or [kind, value?].
std::vector<ReportedSignal> read_signals(const Args& a) {
    const json& list = a.value("signals");
    if (!list.is_array())
        a.invalid("signals", fmt::format("invalid type: {}, expected a sequence", describe_json(list)));
    std::vector<ReportedSignal> out;
    for (const auto& item : list) {
        const json* kind = nullptr;
        const json* value = nullptr;
        if (item.is_object()) {
            auto k = item.find("kind");
            if (k == item.end()) a.invalid("signals", "missing field `kind`");
            kind = &*k;
            if (auto v = item.find("value"); v != item.end()) value = &*v;
        } else if (item.is_array() && !item.empty() && item.size() <= 2) {
            kind = &item[0];
            if (item.size() == 2) value = &item[1];
        } else {
            a.invalid("signals", fmt::format("invalid type: {}, expected struct AntibotSignal", describe_json(item)));
        }
        if (!kind->is_string())
            a.invalid("signals", fmt::format("invalid type: {}, expected a string", describe_json(*kind)));
        if (value && !value->is_null() && !value->is_string()) {
            a.invalid("signals", fmt::format("invalid type: {}, expected a string", describe_json(*value)));
        }
        ReportedSignal signal{kind->get<std::string>(), std::nullopt};
        if (value && value->is_string()) signal.value = value->get<std::string>();
        out.push_back(std::move(signal));
    }
    return out;
}

// The running account's stored score after `added` points (nothing written
// when `added` is 0).
std::int64_t add_bot_score(Ctx& ctx, std::int32_t user_id, std::int64_t added) {
    if (added > 0) db_step("bot_score update", [&] { return ctx.db().exec(kAddBotScore, added, user_id); });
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

bool record_abuse_event(Ctx& ctx, std::optional<std::int32_t> user_id, std::string_view event_type,
                        const std::optional<std::string>& ip, const std::optional<std::string>& device_fp,
                        const std::optional<std::string>& payload) {
    return best_effort(kLog, "record_abuse_event",
                       [&] { ctx.db().exec(kInsertAbuseEvent, user_id, event_type, ip, device_fp, payload); });
}

namespace {

json report_as_bot(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    const auto target = a.i32("targetUserId");
    const auto reason_arg = a.opt_str("reason");
    if (uid == target) fail("Tu ne peux pas te signaler toi-même.");
    ensure_antibot_schema(ctx);
    std::optional<std::string> reason;
    if (reason_arg) reason = truncate_trimmed(*reason_arg, kReasonLimit);
    if (reason && reason->empty()) reason.reset();

    auto inserted = db_step("bot_reports insert", [&] { return ctx.db().exec(kInsertBotReport, uid, target, reason); });
    if (inserted.affected_rows == 0) fail("Tu as déjà signalé ce compte.");
    record_abuse_event(ctx, target, "report_as_bot", std::nullopt, std::nullopt, reason);

    const auto reporters = best_effort(kLog, "bot_reports count", [&] {
        auto row = ctx.db().query_one(kCountReporters, target, kConsolidationWindowDays);
        return row ? row->i64(0) : 0;
    });
    if (!reporters || *reporters < kConsolidationThreshold) return nullptr;
    record_bot_signal(ctx, target, "consolidated_bot_reports", std::to_string(*reporters));
    best_effort(kLog, fmt::format("consolidation for user {}", target), [&] {
        ctx.db().exec(kRaiseBotScore, kReportRaise, target);
        recompute_bot_score(ctx, target);
    });
    return nullptr;
}

json antibot_report_signals(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto signals = read_signals(a);
    const auto user_id = require_session(ctx, token, SessionRefusal::Invalid);
    ctx.require_db();
    json accepted = json::array();
    json rejected = json::array();
    for (const auto& signal : signals) {
        const auto kind = to_lower_unicode(trim_ws(signal.kind));
        if (std::find(kSignalKinds.begin(), kSignalKinds.end(), kind) == kSignalKinds.end()) {
            rejected.push_back(kind);
            continue;
        }
        std::optional<std::string> value;
        if (signal.value) value = std::string(utf8_byte_prefix(trim_ws(*signal.value), kSignalValueBytes));
        record_bot_signal(ctx, user_id, kind, value);
        accepted.push_back(kind);
    }
    const auto score = add_bot_score(ctx, user_id, kScorePerSignal * static_cast<std::int64_t>(accepted.size()));
    bool soft_banned = false;
    if (score >= kSoftBanScore) {
        const auto tier = fetch_tier_trust(ctx, user_id).tier;
        if (tier == "normal" || tier == "contributor") {
            apply_soft_ban(ctx, user_id, score);
            soft_banned = true;
        }
    }
    return json{{"accepted", std::move(accepted)},
                {"rejected", std::move(rejected)},
                {"new_bot_score", score},
                {"soft_banned", soft_banned},
                {"env", "prod"}};
}

}  // namespace

const ModuleDescriptor& bot_reports_module() {
    static constexpr CommandBinding kCommands[] = {
        {"report_as_bot", report_as_bot},
        {"antibot_report_signals", antibot_report_signals},
    };
    static constexpr ModuleDescriptor kModule{"bot_reports", kCommands};
    return kModule;
}

}  // namespace qzn
