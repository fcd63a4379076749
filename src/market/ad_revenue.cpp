/*
 * Works out what a streamer has earned and can withdraw, and records payout requests against that
 * balance. The balance adds the streamer's share of unflagged ad impressions and clicks to
 * donations and subscriptions net of fee and commission, then subtracts payouts already committed.
 * The summary command reads these sums for display, while the payout command computes them again
 * under a row lock before it inserts. Most sums go through best-effort helpers that fall back to
 * zero or an empty list, so one failed read doesn't stop the summary. The estimate command is pure
 * arithmetic and touches no table.
 */
#include "market/ad_revenue.hpp"

#include <algorithm>
#include <string>

#include "accounts/access.hpp"
#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/guards.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "market/ad_store.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"ad_revenue"};

constexpr std::int64_t kDaySecs = 86400;
constexpr std::int64_t kWeekSecs = 604800;
// Thirty days, so the month figure is a rolling window and not a calendar month.
constexpr std::int64_t kMonthSecs = 2592000;

// SUM over no rows is NULL, which COALESCE turns into 0. The cast brings the DECIMAL that SUM
// yields back to an integer, so the row can be read as a 64-bit value.
constexpr std::string_view kImpressionShare =
    "SELECT CAST(COALESCE(SUM(revenue_streamer_cents), 0) AS SIGNED) FROM ad_impressions "
    "WHERE streamer_id = ? AND fraud_flag = 0";
// Takes a second parameter, the window in seconds counted back from the database's own clock.
constexpr std::string_view kImpressionShareSince =
    "SELECT CAST(COALESCE(SUM(revenue_streamer_cents), 0) AS SIGNED) FROM ad_impressions "
    "WHERE streamer_id = ? AND fraud_flag = 0 AND recorded_at >= DATE_SUB(NOW(), INTERVAL ? SECOND)";
constexpr std::string_view kClickShare =
    "SELECT CAST(COALESCE(SUM(revenue_streamer_cents), 0) AS SIGNED) FROM ad_clicks "
    "WHERE streamer_id = ? AND fraud_flag = 0";
constexpr std::string_view kClickShareSince =
    "SELECT CAST(COALESCE(SUM(revenue_streamer_cents), 0) AS SIGNED) FROM ad_clicks "
    "WHERE streamer_id = ? AND fraud_flag = 0 AND recorded_at >= DATE_SUB(NOW(), INTERVAL ? SECOND)";
// One row per kind, with gross and fee summed apart. The commission is then taken once on each
// sum, so rounding happens per kind and not per payment. Payments marked as direct transfers stay
// out of the balance.
constexpr std::string_view kPaymentSums =
    "SELECT kind, CAST(COALESCE(SUM(gross_cents), 0) AS SIGNED), CAST(COALESCE(SUM(fee_cents), 0) AS SIGNED) "
    "FROM payments WHERE creator_id = ? AND status = 'succeeded' AND direct_transfer = 0 GROUP BY kind";
// A payout reduces the balance from the moment it is pending. A row in a status outside this list
// no longer counts, which gives its amount back to the balance.
constexpr std::string_view kCommittedPayouts =
    "SELECT CAST(COALESCE(SUM(amount_cents), 0) AS SIGNED) FROM ad_payouts "
    "WHERE streamer_id = ? AND status IN ('pending', 'approved', 'paid')";
constexpr std::string_view kDayOfMonth = "SELECT DAY(CURDATE())";
// Ranks by impression revenue alone; click revenue plays no part in the order or in the amounts.
constexpr std::string_view kTopCampaigns =
    "SELECT c.id, c.name, CAST(SUM(i.revenue_streamer_cents) AS SIGNED) AS revenue FROM ad_impressions i "
    "JOIN ad_campaigns c ON c.id = i.campaign_id WHERE i.streamer_id = ? AND i.fraud_flag = 0 "
    "AND i.recorded_at >= DATE_SUB(NOW(), INTERVAL 30 DAY) GROUP BY c.id, c.name ORDER BY revenue DESC LIMIT 5";
// Column order matters here: the rows are read by index into FormatShare. Revenue covers
// impressions, so the formats can add up to less than month_cents, which includes clicks.
constexpr std::string_view kFormatBreakdown =
    "SELECT c.format, COUNT(*), 0, CAST(SUM(i.revenue_streamer_cents) AS SIGNED) FROM ad_impressions i "
    "JOIN ad_campaigns c ON c.id = i.campaign_id WHERE i.streamer_id = ? AND i.fraud_flag = 0 "
    "AND i.recorded_at >= DATE_SUB(NOW(), INTERVAL 30 DAY) GROUP BY c.format";

constexpr std::string_view kPayoutsEnabled = "SELECT payouts_enabled FROM creator_accounts WHERE user_id = ? LIMIT 1";
// Locking the requester's row serialises his requests across every client;
// the wait is bounded so a stuck request answers instead of hanging.
constexpr std::string_view kLockRequester = "SELECT id FROM users WHERE id = ? FOR UPDATE WAIT 10";
// The row starts as pending, a status kCommittedPayouts counts, so the next balance computed after
// the commit is already lower by this amount.
constexpr std::string_view kInsertPayout =
    "INSERT INTO ad_payouts (streamer_id, amount_cents, method, status) VALUES (?, ?, ?, 'pending')";
// The id breaks ties between requests made in the same second, which keeps the order stable. The
// aliases are needed because the rows are read by column name.
constexpr std::string_view kPayoutHistory =
    "SELECT id, amount_cents, method, status, DATE_FORMAT(requested_at, '%Y-%m-%dT%H:%i:%sZ') AS requested_at, "
    "DATE_FORMAT(processed_at, '%Y-%m-%dT%H:%i:%sZ') AS processed_at, notes FROM ad_payouts "
    "WHERE streamer_id = ? ORDER BY requested_at DESC, id DESC LIMIT 100";

// The MySQL and MariaDB error code for a lock wait that ran out, here after the 10 seconds set in
// kLockRequester.
constexpr unsigned kLockWaitTimeout = 1205;

// The window must match the query: with a value the SQL needs two placeholders, without one it
// needs just the user id. Both a missing row and a failed read give 0, and the label tells the
// reads apart in the log.
std::int64_t sum_or_zero(db::Connection& conn, std::string_view label, std::string_view sql, std::int32_t user_id,
                         std::optional<std::int64_t> window) {
    return best_effort(kLog, label,
                       [&]() -> std::int64_t {
                           auto row = window ? conn.query_one(sql, user_id, *window) : conn.query_one(sql, user_id);
                           return row ? row->i64(0) : 0;
                       })
        .value_or(0);
}

// Asks the database for the day, so the payout day follows the same clock as the NOW() windows. On
// failure it gives 0, which is no day of a month and so can't match a payout day.
std::int64_t database_day(db::Connection& conn) {
    return best_effort(kLog, "payout day",
                       [&]() -> std::int64_t {
                           auto row = conn.query_one(kDayOfMonth);
                           return row ? row->i64(0) : 0;
                       })
        .value_or(0);
}

// The empty fallback takes its type from what the reader returns, so the same helper serves both
// lists of the summary.
template <typename Fn>
auto list_or_empty(std::string_view label, Fn&& read) {
    return best_effort(kLog, label, read).value_or(decltype(read()){});
}

// Filled by position from kTopCampaigns, so the field order has to follow the column order of that
// query.
struct TopCampaign {
    std::int64_t campaign_id = 0;
    std::string name;
    std::int64_t revenue_streamer_cents = 0;
};
// The pointer is a tag that selects the overload by type and is not read. The returned name
// differs from the struct's own, so renaming the struct leaves it unchanged.
constexpr std::string_view record_name(const TopCampaign*) {
    return "RevenueTopCampaign";
}
// The strings are the field names the visitor sees. They are independent of the C++ members, so a
// member can be renamed without changing them.
template <typename V, typename R>
requires same_record<R, TopCampaign>
void visit(V& v, R& r) {
    v.field("campaign_id", r.campaign_id);
    v.field("name", r.name);
    v.field("revenue_streamer_cents", r.revenue_streamer_cents);
}

struct FormatShare {
    std::string format;
    std::int64_t impressions = 0;
    std::int64_t clicks = 0;
    std::int64_t revenue_streamer_cents = 0;
};
constexpr std::string_view record_name(const FormatShare*) {
    return "RevenueFormatShare";
}
template <typename V, typename R>
requires same_record<R, FormatShare>
void visit(V& v, R& r) {
    v.field("format", r.format);
    v.field("impressions", r.impressions);
    v.field("clicks", r.clicks);
    v.field("revenue_streamer_cents", r.revenue_streamer_cents);
}

struct RevenueSummary {
    std::int64_t revshare_bps = 0;
    std::string tier;
    std::int64_t day_cents = 0;
    std::int64_t week_cents = 0;
    std::int64_t month_cents = 0;
    std::int64_t total_cents = 0;
    std::int64_t donation_cents = 0;
    std::int64_t subscription_cents = 0;
    std::int64_t balance_cents = 0;
    // Carries the same number as balance_cents, one gem per cent: 1234 cents give 1234 * 100 / 100
    // = 1234 gems.
    std::int64_t balance_gems = 0;
    std::int64_t payout_threshold_cents = 0;
    std::int64_t payout_day_of_month = 0;
    bool payout_open_today = false;
    std::vector<TopCampaign> top_campaigns_30d;
    std::vector<FormatShare> format_breakdown_30d;
};
constexpr std::string_view record_name(const RevenueSummary*) {
    return "RevenueSummary";
}
template <typename V, typename R>
requires same_record<R, RevenueSummary>
void visit(V& v, R& r) {
    v.field("revshare_bps", r.revshare_bps);
    v.field("tier", r.tier);
    v.field("day_cents", r.day_cents);
    v.field("week_cents", r.week_cents);
    v.field("month_cents", r.month_cents);
    v.field("total_cents", r.total_cents);
    v.field("donation_cents", r.donation_cents);
    v.field("subscription_cents", r.subscription_cents);
    v.field("balance_cents", r.balance_cents);
    v.field("balance_gems", r.balance_gems);
    v.field("payout_threshold_cents", r.payout_threshold_cents);
    v.field("payout_day_of_month", r.payout_day_of_month);
    v.field("payout_open_today", r.payout_open_today);
    v.field("top_campaigns_30d", r.top_campaigns_30d);
    v.field("format_breakdown_30d", r.format_breakdown_30d);
}

struct PayoutRow {
    std::int64_t id = 0;
    std::int64_t amount_cents = 0;
    std::string method;
    std::string status;
    std::string requested_at;
    // Empty while the column is NULL; the same holds for notes.
    std::optional<std::string> processed_at;
    std::optional<std::string> notes;
};
constexpr std::string_view record_name(const PayoutRow*) {
    return "PayoutRow";
}
template <typename V, typename R>
requires same_record<R, PayoutRow>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("amount_cents", r.amount_cents);
    v.field("method", r.method);
    v.field("status", r.status);
    v.field("requested_at", r.requested_at);
    v.field("processed_at", r.processed_at);
    v.field("notes", r.notes);
}

// The reads share one connection but no transaction, so the figures may come from slightly
// different moments. That is enough for display, since ad_payout_request does not rely on this
// balance. The tier has to be read before the payments because it sets the commission taken from
// them. With 5000 cents of ads, 1000 of donations, 500 of subscriptions and 2000 committed, the
// balance is 4500.
RevenueSummary ad_streamer_revenue_summary(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto user_id = me.user_id;
    ensure_ads_tables(ctx);
    auto conn = db_step("revenue summary acquire", [&] { return ctx.db().acquire(); });
    const auto day = streamer_ad_balance(*conn, user_id, kDaySecs);
    const auto week = streamer_ad_balance(*conn, user_id, kWeekSecs);
    const auto month = streamer_ad_balance(*conn, user_id, kMonthSecs);
    const auto total = streamer_ad_balance(*conn, user_id);
    const auto committed = committed_payouts(*conn, user_id);
    const auto tier = fetch_share_tier(*conn, user_id);
    const auto payments = creator_payment_totals(*conn, user_id, tier);
    const auto balance = available_balance(total, payments, committed);
    const bool open_today = database_day(*conn) == kPayoutDayOfMonth;
    auto top = list_or_empty("top campaigns", [&] {
        std::vector<TopCampaign> rows;
        for (const auto& r : conn->query(kTopCampaigns, user_id))
            rows.push_back(TopCampaign{r.i64(0), r.str(1), r.i64(2)});
        return rows;
    });
    auto formats = list_or_empty("format breakdown", [&] {
        std::vector<FormatShare> rows;
        for (const auto& r : conn->query(kFormatBreakdown, user_id))
            rows.push_back(FormatShare{r.str(0), r.i64(1), r.i64(2), r.i64(3)});
        return rows;
    });
    return RevenueSummary{
        .revshare_bps = streamer_revshare_bps(tier),
        .tier = tier,
        .day_cents = day,
        .week_cents = week,
        .month_cents = month,
        .total_cents = total,
        .donation_cents = payments.donation_cents,
        .subscription_cents = payments.subscription_cents,
        .balance_cents = balance,
        .balance_gems = balance * 100 / 100,
        .payout_threshold_cents = kPayoutThresholdCents,
        .payout_day_of_month = kPayoutDayOfMonth,
        .payout_open_today = open_today,
        .top_campaigns_30d = std::move(top),
        .format_breakdown_30d = std::move(formats),
    };
}

// Answers true just for a stored 1. A missing account, a NULL, another value or a failed read all
// give false, so a payout is refused when the state can't be established.
bool payouts_validated(Ctx& ctx, std::int32_t user_id) {
    return best_effort(kLog, "payout account",
                       [&] {
                           auto row = ctx.db().query_one(kPayoutsEnabled, user_id);
                           return row && row->opt_i64(0) == 1;
                       })
        .value_or(false);
}

// The method and the amount are checked before the caller: a bad request is
// named as such whoever sends it.
struct PayoutRequestArgs {
    std::string method;
    std::int64_t amount_cents = 0;
    AsGivenToken token;
};
constexpr std::string_view record_name(const PayoutRequestArgs*) {
    return "PayoutRequestArgs";
}
template <typename V, typename R>
requires same_record<R, PayoutRequestArgs>
void visit(V& v, R& r) {
    v.field("method", r.method);
    // Arguments use camel case names while the result records use snake case, so this string must
    // not be aligned with the member name.
    v.field("amountCents", r.amount_cents);
    v.field("token", r.token);
}

std::int64_t ad_payout_request(Ctx& ctx, const Caller&, const PayoutRequestArgs& a) {
    // Case and surrounding blanks are forgiven: " Stripe_Connect " becomes "stripe_connect". The
    // cleaned form is also what gets stored.
    const auto method = to_lower_ascii(trim_ws(a.method));
    if (method != "stripe_connect") fail("Méthode de paiement inconnue (versement Stripe uniquement).");
    const auto amount = a.amount_cents;
    // An amount equal to the threshold passes. The euro figure in the message is an integer
    // division, so a threshold that is not a whole number of euros would be shown rounded down.
    if (amount < kPayoutThresholdCents)
        fail("Seuil minimum de payout : {} € ({} cents).", kPayoutThresholdCents / 100, kPayoutThresholdCents);
    ensure_ads_tables(ctx);
    // The user id comes from this check and not from the Caller parameter, which is left unnamed.
    // Every later step must use this id.
    const auto user_id = require_capability(ctx, a.token, Capability::MonetizeStream);
    if (!payouts_validated(ctx, user_id))
        fail(
            "Ton compte de versement Stripe n'est pas encore validé. Configure-le dans Paramètres > Revenus, puis "
            "réessaie.");
    auto conn = db_step("payout acquire", [&] { return ctx.db().acquire(); });
    const auto today = database_day(*conn);
    if (today != kPayoutDayOfMonth)
        fail("Virement possible uniquement le {} de chaque mois (aujourd'hui : le {}).", kPayoutDayOfMonth, today);

    // The sums, the check and the insert run in one transaction on this one
    // connection, with the requester's row locked: a second request of his
    // waits here and then sees the first one's pending row.
    auto tx = db_step("payout begin", [&] { return db::Transaction(*conn); });
    // The lock has to come before the sums. Sums read earlier would miss a payout that another
    // request commits while this one waits, and both could then spend the same balance.
    db_step("payout lock", [&] {
        try {
            tx->query(kLockRequester, user_id);
        } catch (const db::DbError& e) {
            // A lock timeout means another transaction still holds the row, so it becomes a
            // message asking to retry. Other database errors are rethrown unchanged.
            if (e.code() == kLockWaitTimeout)
                fail("Une demande de payout est déjà en cours, réessaie dans un instant.");
            throw;
        }
    });
    // Tier and sums are read through the transaction, after the lock, and not taken from an
    // earlier summary.
    const auto tier = fetch_share_tier(*tx, user_id);
    const auto available = available_balance(
        streamer_ad_balance(*tx, user_id), creator_payment_totals(*tx, user_id, tier), committed_payouts(*tx, user_id));
    // The full balance may be withdrawn. With 7000 available, a first request for 5000 passes; a
    // second one for 5000 then finds 2000 and stops here, before the insert.
    if (amount > available) fail("Montant demandé supérieur au solde disponible.");
    const auto inserted = db_step("payout insert", [&] { return tx->exec(kInsertPayout, user_id, amount, method); });
    db_step("payout commit", [&] { tx.commit(); });
    // The id of the new payout row, returned once the commit is done.
    return static_cast<std::int64_t>(inserted.last_insert_id);
}

std::vector<PayoutRow> ad_payout_history(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto user_id = me.user_id;
    ensure_ads_tables(ctx);
    return db_step("payout history", [&] {
        std::vector<PayoutRow> rows;
        for (const auto& r : ctx.db().query(kPayoutHistory, user_id)) {
            rows.push_back(PayoutRow{
                .id = r.i64("id"),
                .amount_cents = r.i64("amount_cents"),
                .method = r.str("method"),
                .status = r.str("status"),
                .requested_at = r.str("requested_at"),
                .processed_at = r.opt_str("processed_at"),
                .notes = r.opt_str("notes"),
            });
        }
        return rows;
    });
}

// The kinds of revenue and the source words that name them.
std::optional<RevenueKind> revenue_kind(std::string_view source) {
    // Words match exactly, without trimming or lowercasing: "tip" is a donation, while "Tip" falls
    // through to the empty result.
    for (auto word : {"donation", "don", "tip"})
        if (source == word) return RevenueKind::Donation;
    for (auto word : {"subscription", "abonnement", "sub"})
        if (source == word) return RevenueKind::Subscription;
    for (auto word : {"ad", "advert", "pub"})
        if (source == word) return RevenueKind::Ad;
    return std::nullopt;
}

struct RevshareEstimateArgs {
    std::string source;
    std::optional<std::string> tier;
    std::int64_t gross_cents = 0;
};
constexpr std::string_view record_name(const RevshareEstimateArgs*) {
    return "RevshareEstimateArgs";
}
template <typename V, typename R>
requires same_record<R, RevshareEstimateArgs>
void visit(V& v, R& r) {
    v.field("source", r.source);
    v.field("tier", r.tier);
    v.field("grossCents", r.gross_cents);
}

struct RevshareEstimate {
    std::int64_t gross_cents = 0;
    std::int64_t stripe_fee_cents = 0;
    std::int64_t quenzo_cents = 0;
    std::int64_t creator_cents = 0;
    std::int64_t quenzo_bps = 0;
    // Set to true by revshare_estimate, because the fee comes from a formula and not from an
    // actual charge.
    bool stripe_estimated = true;
};
constexpr std::string_view record_name(const RevshareEstimate*) {
    return "RevshareEstimate";
}
template <typename V, typename R>
requires same_record<R, RevshareEstimate>
void visit(V& v, R& r) {
    v.field("gross_cents", r.gross_cents);
    v.field("stripe_fee_cents", r.stripe_fee_cents);
    v.field("quenzo_cents", r.quenzo_cents);
    v.field("creator_cents", r.creator_cents);
    v.field("quenzo_bps", r.quenzo_bps);
    v.field("stripe_estimated", r.stripe_estimated);
}

// Products of cents and rates are taken in 128 bits: 64-bit products
// overflow from about 6·10^17 cents.
RevshareEstimate revshare_estimate(Ctx&, const Caller&, const RevshareEstimateArgs& a) {
    const auto kind = revenue_kind(a.source);
    if (!kind) fail("source de revenu inconnue : {}", a.source);
    const auto tier = a.tier.value_or("normal");
    // Just the two named tiers pass through. A missing tier, an unknown word or a different case
    // such as "Official" is priced as "normal" instead of being refused.
    const auto bps = platform_share_bps(tier == "contributor" || tier == "official" ? tier : "normal", *kind);
    // A negative gross counts as 0, which makes every amount in the answer 0.
    const __int128 gross = std::max<std::int64_t>(0, a.gross_cents);
    // The fee is 1.5 % plus 25 cents, capped at the gross so that nothing goes negative: 1000
    // cents cost 15 + 25 = 40, while 10 cents cost 10 and not 25.
    const __int128 fee = gross > 0 ? std::min<__int128>(gross, gross * 15 / 1000 + 25) : 0;
    // The rate applies to what is left after the fee, and the division drops the fraction. At 1500
    // bps, 961 cents give 144.15, kept as 144.
    const __int128 platform = bps * (gross - fee) / 10000;
    // Taken as the remainder, so the creator receives the rounded-off fraction and fee, platform
    // and creator parts add up exactly to the gross. From the 961 cents above, 817 remain.
    const __int128 creator = gross - fee - platform;
    return RevshareEstimate{
        .gross_cents = static_cast<std::int64_t>(gross),
        .stripe_fee_cents = static_cast<std::int64_t>(fee),
        .quenzo_cents = static_cast<std::int64_t>(platform),
        .creator_cents = static_cast<std::int64_t>(creator),
        .quenzo_bps = static_cast<std::int64_t>(bps),
        .stripe_estimated = true,
    };
}

}  // namespace

// Without a window the sum covers the whole history. The same optional picks the query and
// supplies its second parameter, which keeps placeholders and arguments in step. The two sums fail
// separately: if one read fails, the other still counts.
std::int64_t streamer_ad_balance(db::Connection& conn, std::int32_t user_id, std::optional<std::int64_t> window_secs) {
    const auto impressions = sum_or_zero(conn, "impression share",
                                         window_secs ? kImpressionShareSince : kImpressionShare, user_id, window_secs);
    const auto clicks =
        sum_or_zero(conn, "click share", window_secs ? kClickShareSince : kClickShare, user_id, window_secs);
    return impressions + clicks;
}

// Adds the creator's part of one payment, or of one summed group, to the matching total. A kind
// other than donation or subscription leaves the totals untouched.
void add_creator_payment(CreatorPaymentTotals& totals, std::string_view kind, std::int64_t gross_cents,
                         std::int64_t fee_cents, std::string_view tier) {
    const bool donation = kind == "donation";
    if (!donation && kind != "subscription") return;
    const auto gross = std::max<std::int64_t>(0, gross_cents);
    // Gross is raised to at least 0 first because clamp needs its lower bound not to exceed the
    // upper one. With the fee held between 0 and gross, the amount the commission is taken from
    // can't be negative.
    const auto fee = std::clamp<std::int64_t>(fee_cents, 0, gross);
    const auto bps = platform_share_bps(tier, donation ? RevenueKind::Donation : RevenueKind::Subscription);
    // For a gross of 2000, a fee of 55 and a commission of 194, the creator's part is 1751.
    const auto part = gross - fee - platform_commission_cents(gross, fee, bps);
    (donation ? totals.donation_cents : totals.subscription_cents) += part;
}

// The totals are built inside the reader, so a failure halfway discards the partial sums and gives
// zero for both kinds.
CreatorPaymentTotals creator_payment_totals(db::Connection& conn, std::int32_t user_id, std::string_view tier) {
    return best_effort(kLog, "creator payments",
                       [&] {
                           CreatorPaymentTotals totals;
                           for (const auto& r : conn.query(kPaymentSums, user_id))
                               add_creator_payment(totals, r.str(0), r.i64(1), r.i64(2), tier);
                           return totals;
                       })
        .value_or(CreatorPaymentTotals{});
}

// Uses the same formula as revshare_estimate, so a change of rate belongs in both. Multiplying
// before dividing keeps small amounts exact: 999 cents give 14 + 25 = 39. An amount of 20 cents is
// capped at a fee of 20.
std::int64_t card_fee_estimate_cents(std::int64_t cents) {
    if (cents <= 0) return 0;
    return static_cast<std::int64_t>(std::min<__int128>(cents, static_cast<__int128>(cents) * 15 / 1000 + 25));
}

std::int64_t committed_payouts(db::Connection& conn, std::int32_t user_id) {
    return sum_or_zero(conn, "committed payouts", kCommittedPayouts, user_id, std::nullopt);
}

// Committed payouts can exceed the earnings, for instance when impressions are flagged as fraud
// after a payout. The result then stops at 0: 3000 earned against 5000 committed gives 0, not
// -2000.
std::int64_t available_balance(std::int64_t ad_cents, const CreatorPaymentTotals& payments, std::int64_t committed) {
    return std::max<std::int64_t>(0, ad_cents + payments.donation_cents + payments.subscription_cents - committed);
}

// Both tables are static because the caller gets a reference and the descriptor refers to the
// command list. The summary and the history take their user from the session, while
// ad_payout_request resolves its own from the token, after its argument checks.
const ModuleDescriptor& ad_revenue_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "ad_streamer_revenue_summary", .fn = bind<ad_streamer_revenue_summary>(), .needs = Needs::Session},
        {.name = "ad_payout_request", .fn = bind<ad_payout_request>()},
        {.name = "ad_payout_history", .fn = bind<ad_payout_history>(), .needs = Needs::Session},
        {.name = "revshare_estimate", .fn = bind<revshare_estimate>()},
    };
    static constexpr ModuleDescriptor kModule{"ad_revenue", kCommands};
    return kModule;
}

}  // namespace qzn
