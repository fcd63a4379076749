/*
 * Records impressions and clicks and decides what each one is worth. Both commands fill the same
 * input and go through record_event, which checks the streamer's opt-in and finds his share before
 * it opens a transaction. Inside that transaction the campaign row is locked, the event is tested
 * for a repeat, priced against the money left, and written. A flagged event is stored too, with
 * zero revenue, so it counts in later repeat tests but not in spending.
 */
#include "market/ad_events.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "market/ad_store.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCountOptIn = "SELECT COUNT(*) FROM streamer_ad_prefs WHERE user_id = ? AND enabled = 1";
// The campaign row stays locked until the event is written: every event of
// one campaign is priced against the spending the previous one left, and a
// viewer's repeat is seen by the next event however close they come.
constexpr std::string_view kLockEventCampaign =
    "SELECT status, cpm_cents, cpc_cents, budget_total_cents, daily_cap_cents FROM ad_campaigns "
    "WHERE id = ? LIMIT 1 FOR UPDATE";
// Adds both event tables, hence the campaign id is bound twice. COALESCE turns the NULL sum of a
// campaign without events into 0, and the cast makes the decimal sum a signed integer that i64 can
// read.
constexpr std::string_view kSpentTotal =
    "SELECT CAST((SELECT COALESCE(SUM(revenue_gross_cents), 0) FROM ad_impressions "
    "WHERE campaign_id = ? AND fraud_flag = 0) + "
    "(SELECT COALESCE(SUM(revenue_gross_cents), 0) FROM ad_clicks "
    "WHERE campaign_id = ? AND fraud_flag = 0) AS SIGNED)";
// The same sum from midnight of the database's current date, so the daily cap starts afresh by the
// database's clock, not the server process's.
constexpr std::string_view kSpentToday =
    "SELECT CAST((SELECT COALESCE(SUM(revenue_gross_cents), 0) FROM ad_impressions "
    "WHERE campaign_id = ? AND fraud_flag = 0 AND recorded_at >= CURDATE()) + "
    "(SELECT COALESCE(SUM(revenue_gross_cents), 0) FROM ad_clicks "
    "WHERE campaign_id = ? AND fraud_flag = 0 AND recorded_at >= CURDATE()) AS SIGNED)";
// Flagged rows count as well, so each repeat renews the window: a view at hour 0 is paid, one at
// hour 20 is flagged, and one at hour 40 is flagged because of hour 20. The streamer is not part
// of the test, so the same viewer on another streamer's content is also a repeat.
constexpr std::string_view kRepeatImpressions =
    "SELECT COUNT(*) FROM ad_impressions WHERE campaign_id = ? AND viewer_fp_hash = ? "
    "AND recorded_at >= DATE_SUB(NOW(), INTERVAL 24 HOUR)";
// Clicks are compared with clicks alone: a viewer's first click is not a repeat because he saw the
// ad before.
constexpr std::string_view kRepeatClicks =
    "SELECT COUNT(*) FROM ad_clicks WHERE campaign_id = ? AND viewer_fp_hash = ? "
    "AND recorded_at >= DATE_SUB(NOW(), INTERVAL 24 HOUR)";
constexpr std::string_view kInsertImpression =
    "INSERT INTO ad_impressions (campaign_id, streamer_id, viewer_country, viewer_fp_hash, revenue_gross_cents, "
    "revenue_streamer_cents, fraud_flag) VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertClick =
    "INSERT INTO ad_clicks (campaign_id, streamer_id, viewer_fp_hash, revenue_gross_cents, revenue_streamer_cents, "
    "fraud_flag) VALUES (?, ?, ?, ?, ?, ?)";

// Selects the repeat query, the price column and the table written; the rest of the path is
// shared.
enum class AdEvent { Impression, Click };

struct EventInput {
    std::int64_t campaign_id = 0;
    std::optional<std::string> viewer_country;
    std::optional<std::string> fingerprint;
};

// The defaults are the amounts of a flagged event, which skips pricing and keeps both at zero.
struct PricedEvent {
    std::int64_t gross_cents = 0;
    std::int64_t streamer_cents = 0;
    bool fraud = false;
};

// Refuses when in doubt: a missing row, a disabled preference and a failed count all read as 0 and
// stop the event.
void require_opted_in(Ctx& ctx, std::int32_t uid) {
    std::int64_t count = 0;
    try {
        auto row = ctx.db().query_one(kCountOptIn, uid);
        count = row ? row->i64(0) : 0;
    } catch (const db::DbError& e) {
        pass_on_lost_server(e);
        count = 0;
    }
    if (count == 0) fail("Streamer non opt-in à la monétisation.");
}

// A failed count is no repeat: the event is then priced normally.
bool seen_within_a_day(db::Connection& tx, AdEvent kind, std::int64_t campaign_id, const std::string& fingerprint) {
    try {
        auto row =
            tx.query_one(kind == AdEvent::Impression ? kRepeatImpressions : kRepeatClicks, campaign_id, fingerprint);
        return row && row->i64(0) >= 1;
    } catch (const db::DbError&) {
        return false;
    }
}

// The statement must take the campaign id twice. The query runs as a db_step, without a fallback
// to 0, because a false 0 would make the whole budget look unspent.
std::int64_t spent(db::Connection& tx, std::string_view sql, std::int64_t campaign_id) {
    auto row = db_step("campaign spend", [&] { return tx.query_one(sql, campaign_id, campaign_id); });
    return row ? row->i64(0) : 0;
}

// Prices and writes one event inside the transaction holding the campaign.
PricedEvent record_in(db::Connection& tx, AdEvent kind, std::int32_t uid, const EventInput& in, std::int32_t bps) {
    // The lock has to precede the repeat test and the sums, or two events could both be priced
    // against the same remaining cents.
    auto campaign = db_step("campaign lookup", [&] { return tx.query_one(kLockEventCampaign, in.campaign_id); });
    if (!campaign) fail("Campagne introuvable.");
    if (campaign->str("status") != "approved") fail("Campagne non approuvée.");

    PricedEvent event;
    // Without a fingerprint a viewer cannot be told from a looped call.
    const bool anonymous = !in.fingerprint || in.fingerprint->empty();
    // The order matters: when the fingerprint is absent, the left side is already true and the
    // dereference on the right is not evaluated.
    event.fraud = anonymous || seen_within_a_day(tx, kind, in.campaign_id, *in.fingerprint);
    if (!event.fraud) {
        // The cpm is a price per thousand views, and the integer division drops the fraction: 2500
        // gives 2 cents a view, 900 gives 0. A click costs the full cpc.
        const std::int64_t price = kind == AdEvent::Impression
                                       ? static_cast<std::int64_t>(campaign->i32("cpm_cents") / 1000)
                                       : static_cast<std::int64_t>(campaign->i32("cpc_cents"));
        std::int64_t room = campaign->i64("budget_total_cents") - spent(tx, kSpentTotal, in.campaign_id);
        const auto cap = campaign->i64("daily_cap_cents");
        // A cap of 0 or less means no daily limit. Otherwise the tighter limit wins: 500 left of
        // the budget but 30 left of today's cap gives 30.
        if (cap > 0) room = std::min(room, cap - spent(tx, kSpentToday, in.campaign_id));
        // With 4 cents of room a click of 25 is charged 4. The inner max keeps the upper bound at
        // 0 or more when the campaign is overspent, since std::clamp requires its bounds in order;
        // the event is then still written, at 0.
        event.gross_cents = std::clamp(price, std::int64_t{0}, std::max(room, std::int64_t{0}));
        // Multiplied before dividing to keep the precision, then rounded down: 25 cents at 7000
        // bps give 17.
        event.streamer_cents = event.gross_cents * bps / 10000;
    }
    if (kind == AdEvent::Impression) {
        db_step("impression insert", [&] {
            return tx.exec(kInsertImpression, in.campaign_id, uid, in.viewer_country, in.fingerprint, event.gross_cents,
                           event.streamer_cents, event.fraud);
        });
    } else {
        db_step("click insert", [&] {
            return tx.exec(kInsertClick, in.campaign_id, uid, in.fingerprint, event.gross_cents, event.streamer_cents,
                           event.fraud);
        });
    }
    return event;
}

struct EventReply {
    std::int64_t revenue_streamer_cents = 0;
    std::int64_t revenue_streamer_gems = 0;
    bool fraud_flag = false;
};
constexpr std::string_view record_name(const EventReply*) {
    return "AdEventReply";
}
template <typename V, typename R>
requires same_record<R, EventReply>
void visit(V& v, R& r) {
    v.field("revenue_streamer_cents", r.revenue_streamer_cents);
    v.field("revenue_streamer_gems", r.revenue_streamer_gems);
    v.field("fraud_flag", r.fraud_flag);
}

EventReply record_event(Ctx& ctx, AdEvent kind, std::int32_t uid, const EventInput& in) {
    ctx.require_db();
    ensure_ads_tables(ctx);
    require_opted_in(ctx, uid);
    // The tier is read before the campaign is locked, so the lock is not held during that lookup.
    const auto bps = streamer_revshare_bps(fetch_share_tier(ctx, uid));
    // The priced event is returned only after the commit, so the reply does not announce revenue
    // that was not stored.
    const auto event = db_transaction_step("ad event", [&] {
        auto tx = ctx.db().begin();
        auto priced = record_in(*tx, kind, uid, in, bps);
        tx.commit();
        return priced;
    });
    return EventReply{.revenue_streamer_cents = event.streamer_cents,
                      .revenue_streamer_gems = event.streamer_cents * 100 / 100,
                      .fraud_flag = event.fraud};
}

struct ImpressionArgs {
    std::int64_t campaign_id = 0;
    std::optional<std::string> viewer_country;
    std::optional<std::string> viewer_fp_hash;
};
constexpr std::string_view record_name(const ImpressionArgs*) {
    return "AdImpressionArgs";
}
template <typename V, typename R>
requires same_record<R, ImpressionArgs>
void visit(V& v, R& r) {
    v.field("campaignId", r.campaign_id);
    v.field("viewerCountry", r.viewer_country);
    v.field("viewerFpHash", r.viewer_fp_hash);
}

// The streamer credited is the session's own user; the arguments cannot name another.
EventReply ad_impression_record(Ctx& ctx, const Caller& me, const ImpressionArgs& a) {
    const EventInput in{a.campaign_id, a.viewer_country, a.viewer_fp_hash};
    return record_event(ctx, AdEvent::Impression, me.user_id, in);
}

struct ClickArgs {
    std::int64_t campaign_id = 0;
    std::optional<std::string> viewer_fp_hash;
};
constexpr std::string_view record_name(const ClickArgs*) {
    return "AdClickArgs";
}
template <typename V, typename R>
requires same_record<R, ClickArgs>
void visit(V& v, R& r) {
    v.field("campaignId", r.campaign_id);
    v.field("viewerFpHash", r.viewer_fp_hash);
}

// No country is passed, because the click table's insert has no column for it.
EventReply ad_click_record(Ctx& ctx, const Caller& me, const ClickArgs& a) {
    const EventInput in{a.campaign_id, std::nullopt, a.viewer_fp_hash};
    return record_event(ctx, AdEvent::Click, me.user_id, in);
}

}  // namespace

const ModuleDescriptor& ad_events_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "ad_impression_record", .fn = bind<ad_impression_record>(), .needs = Needs::Session},
        {.name = "ad_click_record", .fn = bind<ad_click_record>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"ad_events", kCommands};
    return kModule;
}

}  // namespace qzn
