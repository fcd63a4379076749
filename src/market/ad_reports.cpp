/*
 * Sums ad, donation and subscription money into reports, for a streamer about his own account and
 * for staff about the whole platform. A command takes an argument record whose type decides the
 * session check, refuses a year out of range, lets SQL do the summing and folds the rows into a
 * result record that visit lists field by field. Commands that read the ad tables call
 * ensure_ads_tables before their first query. Reads wrapped in best_effort fall back to zeros or
 * empty sums when they fail, so a report can come back with one part at zero; reads under db_step
 * have no such fallback here. Amounts are whole cents held in 64 bits.
 */
#include "market/ad_reports.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/guards.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "market/ad_revenue.hpp"
#include "market/ad_store.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"ad_reports"};

// Both end years are accepted. The error text in check_report_year spells the same range out by
// hand, so a change here needs a change there.
constexpr std::int32_t kFirstReportYear = 2024;
constexpr std::int32_t kLastReportYear = 2100;

// Binds six values: user, year, year, then the same three again for the clicks. The range is half
// open: 2025 runs from 2025-01-01 up to but not including 2026-01-01. UNION ALL matters, since a
// plain UNION drops equal rows and three March views of 2 cents would sum to 2 instead of 6. A
// month without events gives no row, so the caller must supply its zero.
constexpr std::string_view kStreamerMonths =
    "SELECT m, CAST(SUM(s) AS SIGNED) FROM ("
    "SELECT MONTH(recorded_at) AS m, revenue_streamer_cents AS s FROM ad_impressions "
    "WHERE streamer_id = ? AND fraud_flag = 0 AND recorded_at >= MAKEDATE(?, 1) AND recorded_at < MAKEDATE(? + 1, 1) "
    "UNION ALL SELECT MONTH(recorded_at), revenue_streamer_cents FROM ad_clicks "
    "WHERE streamer_id = ? AND fraud_flag = 0 AND recorded_at >= MAKEDATE(?, 1) AND recorded_at < MAKEDATE(? + 1, 1)"
    ") e GROUP BY m";

// The yearly figures of one table in one statement: shares, gross, count.
constexpr std::string_view kYearImpressions =
    "SELECT CAST(COALESCE(SUM(revenue_streamer_cents), 0) AS SIGNED), "
    "CAST(COALESCE(SUM(revenue_gross_cents), 0) AS SIGNED), COUNT(*) FROM ad_impressions "
    "WHERE streamer_id = ? AND fraud_flag = 0 AND recorded_at BETWEEN ? AND ?";
// Keeps the column order of kYearImpressions, share, gross, count, because year_figures reads both
// results by position.
constexpr std::string_view kYearClicks =
    "SELECT CAST(COALESCE(SUM(revenue_streamer_cents), 0) AS SIGNED), "
    "CAST(COALESCE(SUM(revenue_gross_cents), 0) AS SIGNED), COUNT(*) FROM ad_clicks "
    "WHERE streamer_id = ? AND fraud_flag = 0 AND recorded_at BETWEEN ? AND ?";
// Counts a payout in the year it was processed, and only once its status is 'paid'. SUM over no
// rows is NULL, which COALESCE turns into 0.
constexpr std::string_view kYearPaidOut =
    "SELECT CAST(COALESCE(SUM(amount_cents), 0) AS SIGNED) FROM ad_payouts "
    "WHERE streamer_id = ? AND status = 'paid' AND processed_at BETWEEN ? AND ?";

// The platform-wide counterpart of kStreamerMonths: no streamer filter, and both the gross and the
// streamers' share for a month. The year is bound twice, once per table.
constexpr std::string_view kPlatformMonths =
    "SELECT m, CAST(SUM(g) AS SIGNED), CAST(SUM(s) AS SIGNED) FROM ("
    "SELECT MONTH(recorded_at) AS m, revenue_gross_cents AS g, revenue_streamer_cents AS s FROM ad_impressions "
    "WHERE fraud_flag = 0 AND YEAR(recorded_at) = ? "
    "UNION ALL SELECT MONTH(recorded_at), revenue_gross_cents, revenue_streamer_cents FROM ad_clicks "
    "WHERE fraud_flag = 0 AND YEAR(recorded_at) = ?"
    ") e GROUP BY m";

// Runs before the year reaches a query. The lower bound also keeps small numbers away from
// MAKEDATE, which reads a year such as 25 as 2025.
void check_report_year(std::int32_t year) {
    if (year < kFirstReportYear || year > kLastReportYear) fail("Année hors plage (2024–2100).");
}

struct YearArgs {
    std::int32_t year = 0;
};
// The pointer parameter is never read; its type alone selects the overload. The string returned
// need not match the C++ type name, so renaming the struct leaves the record's name as it is.
constexpr std::string_view record_name(const YearArgs*) {
    return "ReportYearArgs";
}
template <typename V, typename R>
requires same_record<R, YearArgs>
void visit(V& v, R& r) {
    v.field("year", r.year);
}

// Has the same single field as YearArgs but stays a type of its own, because the session check is
// chosen by argument type. Merging the two would put the streamer and the staff commands under one
// check.
struct StaffYearArgs {
    std::int32_t year = 0;
};
constexpr std::string_view record_name(const StaffYearArgs*) {
    return "StaffReportYearArgs";
}
// Ties the staff token check to the argument record. A new staff command gets it by taking this
// record or StaffArgs, not through its entry in the command table, where staff and streamer
// commands look alike.
constexpr SessionCheck session_check(const StaffYearArgs*) {
    return &require_staff_token;
}
template <typename V, typename R>
requires same_record<R, StaffYearArgs>
void visit(V& v, R& r) {
    v.field("year", r.year);
}

// Carries no input. It exists so that staff commands without parameters still have a type on which
// session_check can hang.
struct StaffArgs {};
constexpr std::string_view record_name(const StaffArgs*) {
    return "StaffReportArgs";
}
constexpr SessionCheck session_check(const StaffArgs*) {
    return &require_staff_token;
}
template <typename V, typename R>
requires same_record<R, StaffArgs>
void visit(V&, R&) {}

// One calendar month of a streamer's ad income, with the card fee estimated rather than read from
// the database.
struct MonthRevenue {
    std::int32_t month = 0;
    // Holds the streamer's own share before the estimated fee, not what the advertiser was
    // charged.
    std::int64_t gross_cents = 0;
    std::int64_t stripe_fee_cents = 0;
    // The share less the estimated fee, never below 0.
    std::int64_t net_cents = 0;
};
constexpr std::string_view record_name(const MonthRevenue*) {
    return "MonthRevenue";
}
template <typename V, typename R>
requires same_record<R, MonthRevenue>
void visit(V& v, R& r) {
    v.field("month", r.month);
    v.field("gross_cents", r.gross_cents);
    v.field("stripe_fee_cents", r.stripe_fee_cents);
    v.field("net_cents", r.net_cents);
}

// Returns twelve rows in calendar order whatever the database holds, so a reader of the result
// needs no gap handling. The user comes from the session and not from the arguments, which keeps a
// streamer to his own figures.
std::vector<MonthRevenue> ad_revenue_monthly(Ctx& ctx, const Caller& me, const YearArgs& a) {
    const auto user_id = me.user_id;
    const auto year = a.year;
    check_report_year(year);
    ensure_ads_tables(ctx);
    // Thirteen slots let the month number 1 to 12 serve as the index; slot 0 stays unused. Months
    // the query leaves out keep their 0.
    std::vector<std::int64_t> months(13, 0);
    db_step("ad_revenue_monthly SELECT", [&] {
        for (const auto& r : ctx.db().query(kStreamerMonths, user_id, year, year, user_id, year, year)) {
            // The bounds test guards the vector index, because operator[] does not check it.
            const auto m = r.i32(0);
            if (m >= 1 && m <= 12) months[m] = r.i64(1);
        }
    });
    std::vector<MonthRevenue> rows;
    for (std::int32_t m = 1; m <= 12; ++m) {
        const auto x = months[m];
        const auto fee = card_fee_estimate_cents(x);
        // The fee is estimated on the month's total, not event by event. With a share of 1000 and
        // an estimate of 40 the net is 960; with a share of 20 and an estimate of 30 it stops at 0
        // instead of going to -10.
        rows.push_back(MonthRevenue{m, x, fee, std::max<std::int64_t>(0, x - fee)});
    }
    return rows;
}

// The order share, gross, count follows the select lists of the two yearly queries, since the
// struct is filled by position.
struct YearFigures {
    std::int64_t share = 0, gross = 0, count = 0;
};

// Runs either of the two yearly queries, which share their parameters and columns. A missing row
// and a failed read both end as three zeros, and the label tells the log which of the two reads it
// was.
YearFigures year_figures(db::Connection& conn, std::string_view label, std::string_view sql, std::int32_t user_id,
                         const std::string& start, const std::string& end) {
    return best_effort(kLog, label,
                       [&] {
                           auto r = conn.query_one(sql, user_id, start, end);
                           return r ? YearFigures{r->i64(0), r->i64(1), r->i64(2)} : YearFigures{};
                       })
        .value_or(YearFigures{});
}

// The year as plain totals over views and clicks. Payouts stand beside the earnings and are not
// taken off them: money earned in December and paid in January falls into two different years.
struct YearlyTaxSummary {
    std::int32_t year = 0;
    std::int64_t gross_revenue_cents = 0;
    std::int64_t streamer_share_cents = 0;
    std::int64_t payouts_paid_cents = 0;
    std::int64_t impressions = 0;
    std::int64_t clicks = 0;
};
constexpr std::string_view record_name(const YearlyTaxSummary*) {
    return "YearlyTaxSummary";
}
template <typename V, typename R>
requires same_record<R, YearlyTaxSummary>
void visit(V& v, R& r) {
    v.field("year", r.year);
    v.field("gross_revenue_cents", r.gross_revenue_cents);
    v.field("streamer_share_cents", r.streamer_share_cents);
    v.field("payouts_paid_cents", r.payouts_paid_cents);
    v.field("impressions", r.impressions);
    v.field("clicks", r.clicks);
}

YearlyTaxSummary ad_yearly_tax_summary(Ctx& ctx, const Caller& me, const YearArgs& a) {
    const auto user_id = me.user_id;
    const auto year = a.year;
    ensure_ads_tables(ctx);
    check_report_year(year);
    // BETWEEN includes both of its bounds, so the end is the last second of the year. The MAKEDATE
    // queries exclude their upper bound and use 1 January of the next year instead.
    const auto start = std::to_string(year) + "-01-01 00:00:00";
    const auto end = std::to_string(year) + "-12-31 23:59:59";
    // One connection serves the three reads that follow. They are separate best_effort steps, so
    // losing the clicks, for example, still leaves views and payouts in the summary.
    auto conn = db_step("ad_yearly_tax_summary acquire", [&] { return ctx.db().acquire(); });
    const auto impressions = year_figures(*conn, "yearly impressions", kYearImpressions, user_id, start, end);
    const auto clicks = year_figures(*conn, "yearly clicks", kYearClicks, user_id, start, end);
    // The explicit return type is needed because the two branches give a 64-bit value and a plain
    // 0.
    const auto paid = best_effort(kLog, "yearly payouts", [&]() -> std::int64_t {
                          auto r = conn->query_one(kYearPaidOut, user_id, start, end);
                          return r ? r->i64(0) : 0;
                      }).value_or(0);
    return YearlyTaxSummary{
        .year = year,
        .gross_revenue_cents = impressions.gross + clicks.gross,
        .streamer_share_cents = impressions.share + clicks.share,
        .payouts_paid_cents = paid,
        .impressions = impressions.count,
        .clicks = clicks.count,
    };
}

// One month for the whole platform: what advertisers were charged, the streamers' part of it and
// the estimated card fee.
struct PlatformMonth {
    std::int32_t month = 0;
    std::int64_t gross_cents = 0;
    std::int64_t creator_cents = 0;
    std::int64_t stripe_fee_cents = 0;
};
constexpr std::string_view record_name(const PlatformMonth*) {
    return "PlatformMonth";
}
template <typename V, typename R>
requires same_record<R, PlatformMonth>
void visit(V& v, R& r) {
    v.field("month", r.month);
    v.field("gross_cents", r.gross_cents);
    v.field("creator_cents", r.creator_cents);
    v.field("stripe_fee_cents", r.stripe_fee_cents);
}

// The staff version of ad_revenue_monthly, with the same thirteen slots and the same twelve rows
// out. A pair per month keeps the gross and the share together.
std::vector<PlatformMonth> admin_revenue_monthly(Ctx& ctx, const Caller&, const StaffYearArgs& a) {
    const auto year = a.year;
    check_report_year(year);
    ensure_ads_tables(ctx);
    std::vector<std::pair<std::int64_t, std::int64_t>> months(13, {0, 0});
    db_step("admin_revenue_monthly SELECT", [&] {
        for (const auto& r : ctx.db().query(kPlatformMonths, year, year)) {
            const auto m = r.i32(0);
            if (m >= 1 && m <= 12) months[m] = {r.i64(1), r.i64(2)};
        }
    });
    std::vector<PlatformMonth> rows;
    for (std::int32_t m = 1; m <= 12; ++m) {
        const auto [gross, creator] = months[m];
        // The fee is estimated on the full gross here, while ad_revenue_monthly estimates it on
        // one streamer's share. The streamers' monthly fees therefore need not add up to this
        // figure.
        rows.push_back(PlatformMonth{m, gross, creator, card_fee_estimate_cents(gross)});
    }
    return rows;
}

// An account without a pseudo is shown by its number: id 42 becomes '#42'.
constexpr std::string_view kTaxUser = "SELECT COALESCE(pseudo, CONCAT('#', id)) FROM users WHERE id = ? LIMIT 1";
// Gives at most one row per month and kind, so a creator with donations and subscriptions in March
// has two March rows. Only succeeded payments count, dated by when they were created.
constexpr std::string_view kTaxPayments =
    "SELECT MONTH(created_at), kind, CAST(COALESCE(SUM(gross_cents), 0) AS SIGNED), "
    "CAST(COALESCE(SUM(fee_cents), 0) AS SIGNED) FROM payments WHERE creator_id = ? AND status = 'succeeded' "
    "AND created_at >= MAKEDATE(?, 1) AND created_at < MAKEDATE(? + 1, 1) GROUP BY MONTH(created_at), kind";

// Running split of payments of one kind into card fee, platform commission and what is left for
// the creator. After any number of calls gross equals fee + platform + net, because add works out
// net as the remainder.
struct KindMonth {
    std::int64_t gross = 0, fee = 0, platform = 0, net = 0;

    void add(std::int64_t gross_sum, std::int64_t fee_sum, std::int32_t bps) {
        // A negative sum counts as 0. This must come before the clamp below, whose upper bound is
        // g and may not be lower than 0.
        const auto g = std::max<std::int64_t>(0, gross_sum);
        // The fee can't exceed the gross: gross 1000 with fee 1200 gives a fee of 1000.
        const auto f = std::clamp<std::int64_t>(fee_sum, 0, g);
        // The commission is worked out once on the summed amounts passed in, not payment by
        // payment. With g 1000, f 50 and a commission of 95, net grows by 855.
        const auto share = platform_commission_cents(g, f, bps);
        gross += g;
        fee += f;
        platform += share;
        net += g - f - share;
    }
};

// One month of the streamer's tax report. Donations and subscriptions show the whole split from
// gross to net; ads show only the streamer's share, from which no fee is taken here.
struct TaxMonth {
    std::int32_t month = 0;
    std::int64_t ad_net_cents = 0;
    std::int64_t donation_gross_cents = 0;
    std::int64_t donation_fee_cents = 0;
    std::int64_t donation_quenzo_cents = 0;
    std::int64_t donation_net_cents = 0;
    std::int64_t sub_gross_cents = 0;
    std::int64_t sub_fee_cents = 0;
    std::int64_t sub_quenzo_cents = 0;
    std::int64_t sub_net_cents = 0;
    // Ad share plus the net of donations and subscriptions: 300 + 855 + 400 gives 1555.
    std::int64_t total_net_cents = 0;
};
constexpr std::string_view record_name(const TaxMonth*) {
    return "TaxMonth";
}
template <typename V, typename R>
requires same_record<R, TaxMonth>
void visit(V& v, R& r) {
    v.field("month", r.month);
    v.field("ad_net_cents", r.ad_net_cents);
    v.field("donation_gross_cents", r.donation_gross_cents);
    v.field("donation_fee_cents", r.donation_fee_cents);
    v.field("donation_quenzo_cents", r.donation_quenzo_cents);
    v.field("donation_net_cents", r.donation_net_cents);
    v.field("sub_gross_cents", r.sub_gross_cents);
    v.field("sub_fee_cents", r.sub_fee_cents);
    v.field("sub_quenzo_cents", r.sub_quenzo_cents);
    v.field("sub_net_cents", r.sub_net_cents);
    v.field("total_net_cents", r.total_net_cents);
}

// The yearly totals are the sums of the twelve months they come with. Payouts are reported on
// their own and play no part in total_net_cents.
struct StreamerTaxReport {
    std::int32_t year = 0;
    std::string pseudo;
    std::string tier;
    std::vector<TaxMonth> months;
    std::int64_t ad_net_cents = 0;
    std::int64_t donation_net_cents = 0;
    std::int64_t sub_net_cents = 0;
    std::int64_t total_net_cents = 0;
    std::int64_t payouts_paid_cents = 0;
};
constexpr std::string_view record_name(const StreamerTaxReport*) {
    return "StreamerTaxReport";
}
template <typename V, typename R>
requires same_record<R, StreamerTaxReport>
void visit(V& v, R& r) {
    v.field("year", r.year);
    v.field("pseudo", r.pseudo);
    v.field("tier", r.tier);
    v.field("months", r.months);
    v.field("ad_net_cents", r.ad_net_cents);
    v.field("donation_net_cents", r.donation_net_cents);
    v.field("sub_net_cents", r.sub_net_cents);
    v.field("total_net_cents", r.total_net_cents);
    v.field("payouts_paid_cents", r.payouts_paid_cents);
}

// The tax report counts every completed payment, direct transfers included:
// they are income of the year even though they never enter the balance.
StreamerTaxReport streamer_tax_report(Ctx& ctx, const Caller& me, const YearArgs& a) {
    const auto user_id = me.user_id;
    const auto year = a.year;
    check_report_year(year);
    ensure_ads_tables(ctx);
    auto conn = db_step("streamer_tax_report acquire", [&] { return ctx.db().acquire(); });
    const auto pseudo = db_step("streamer_tax_report user", [&] {
        auto row = conn->query_one(kTaxUser, user_id);
        // Covers a user row that is not found, in the same '#42' form that the query uses for a
        // missing pseudo.
        return row ? row->str(0) : "#" + std::to_string(user_id);
    });
    // Read once and used for all twelve months, so a single tier prices the year's donations and
    // subscriptions.
    const auto tier = fetch_share_tier(*conn, user_id);
    std::vector<std::int64_t> ads(13, 0);
    best_effort(kLog, "tax report ads", [&] {
        for (const auto& r : conn->query(kStreamerMonths, user_id, year, year, user_id, year, year)) {
            const auto m = r.i32(0);
            if (m >= 1 && m <= 12) ads[m] = r.i64(1);
        }
    });
    std::vector<KindMonth> donations(13), subscriptions(13);
    const bool payments_read = best_effort(kLog, "tax report payments", [&] {
        for (const auto& r : conn->query(kTaxPayments, user_id, year, year)) {
            const auto m = r.i32(0);
            const auto kind = r.str(1);
            // The test comes before the month is used as an index into the two vectors.
            if (m < 1 || m > 12) continue;
            // Kinds other than these two are left out of the report. Donations and subscriptions
            // look up their rates separately, since platform_share_bps takes the kind as well as
            // the tier.
            if (kind == "donation")
                donations[m].add(r.i64(2), r.i64(3), platform_share_bps(tier, RevenueKind::Donation));
            else if (kind == "subscription")
                subscriptions[m].add(r.i64(2), r.i64(3), platform_share_bps(tier, RevenueKind::Subscription));
        }
    });
    // A read that fails halfway has already added some rows. Clearing both vectors makes the
    // payments part read as zero instead of as a believable but partial sum.
    if (!payments_read) donations = subscriptions = std::vector<KindMonth>(13);
    std::vector<TaxMonth> months;
    std::int64_t ad_total = 0, donation_total = 0, sub_total = 0;
    for (std::int32_t m = 1; m <= 12; ++m) {
        const auto& d = donations[m];
        const auto& s = subscriptions[m];
        months.push_back(TaxMonth{
            .month = m,
            .ad_net_cents = ads[m],
            .donation_gross_cents = d.gross,
            .donation_fee_cents = d.fee,
            .donation_quenzo_cents = d.platform,
            .donation_net_cents = d.net,
            .sub_gross_cents = s.gross,
            .sub_fee_cents = s.fee,
            .sub_quenzo_cents = s.platform,
            .sub_net_cents = s.net,
            .total_net_cents = ads[m] + d.net + s.net,
        });
        // The totals add the monthly nets already computed, so they match the listed months to the
        // cent; a commission taken afresh on the yearly sums could round differently.
        ad_total += ads[m];
        donation_total += d.net;
        sub_total += s.net;
    }
    const auto start = std::to_string(year) + "-01-01 00:00:00";
    const auto end = std::to_string(year) + "-12-31 23:59:59";
    const auto paid = best_effort(kLog, "tax report payouts", [&]() -> std::int64_t {
                          auto r = conn->query_one(kYearPaidOut, user_id, start, end);
                          return r ? r->i64(0) : 0;
                      }).value_or(0);
    return StreamerTaxReport{
        .year = year,
        .pseudo = pseudo,
        .tier = tier,
        .months = std::move(months),
        .ad_net_cents = ad_total,
        .donation_net_cents = donation_total,
        .sub_net_cents = sub_total,
        .total_net_cents = ad_total + donation_total + sub_total,
        .payouts_paid_cents = paid,
    };
}

// Sums views and clicks into one row of gross and share. The year is bound once per table, which
// gives the two parameters that two_sums passes.
constexpr std::string_view kPlatformAdYear =
    "SELECT CAST(COALESCE(SUM(g), 0) AS SIGNED), CAST(COALESCE(SUM(s), 0) AS SIGNED) FROM ("
    "SELECT revenue_gross_cents AS g, revenue_streamer_cents AS s FROM ad_impressions "
    "WHERE fraud_flag = 0 AND YEAR(recorded_at) = ? UNION ALL "
    "SELECT revenue_gross_cents, revenue_streamer_cents FROM ad_clicks WHERE fraud_flag = 0 AND YEAR(recorded_at) = ?"
    ") e";
// Takes the payments with creator id 0, which belong to no creator. The creators' query asks for
// ids above 0, so no payment lands in both sums.
constexpr std::string_view kPlatformOwnPayments =
    "SELECT CAST(COALESCE(SUM(gross_cents), 0) AS SIGNED), CAST(COALESCE(SUM(fee_cents), 0) AS SIGNED) "
    "FROM payments WHERE status = 'succeeded' AND created_at >= MAKEDATE(?, 1) AND created_at < MAKEDATE(? + 1, 1) "
    "AND creator_id = 0";

// Creators' payments of the year by kind and by the tier they are priced at.
const std::string& platform_creator_payments_sql() {
    // The commission depends on the tier, so rows are split by kind and tier and each group can be
    // priced at its own rate. The LEFT JOIN keeps payments whose user row no longer exists. The
    // text is a static because it is joined together at run time; it is built on the first call
    // and reused.
    static const std::string sql =
        "SELECT p.kind, " + std::string(kShareTierSql) +
        " AS share_tier, CAST(COALESCE(SUM(p.gross_cents), 0) AS SIGNED), "
        "CAST(COALESCE(SUM(p.fee_cents), 0) AS SIGNED) FROM payments p LEFT JOIN users u ON u.id = p.creator_id "
        "WHERE p.status = 'succeeded' AND p.created_at >= MAKEDATE(?, 1) AND p.created_at < MAKEDATE(? + 1, 1) "
        "AND p.creator_id > 0 GROUP BY p.kind, share_tier";
    return sql;
}

// Suits queries that take the year twice and return two sums. No row and a failed read both give
// {0, 0}.
std::pair<std::int64_t, std::int64_t> two_sums(db::Connection& conn, std::string_view label, std::string_view sql,
                                               std::int32_t year) {
    return best_effort(kLog, label,
                       [&]() -> std::pair<std::int64_t, std::int64_t> {
                           auto r = conn.query_one(sql, year, year);
                           return r ? std::pair{r->i64(0), r->i64(1)} : std::pair<std::int64_t, std::int64_t>{0, 0};
                       })
        .value_or(std::pair<std::int64_t, std::int64_t>{0, 0});
}

// One line of the platform's report. The amounts split the gross into card fee, platform part and
// creators' part.
struct TaxSource {
    std::string source;
    std::int64_t gross_cents = 0;
    std::int64_t stripe_fee_cents = 0;
    std::int64_t quenzo_cents = 0;
    std::int64_t creator_cents = 0;
};
constexpr std::string_view record_name(const TaxSource*) {
    return "TaxSource";
}
template <typename V, typename R>
requires same_record<R, TaxSource>
void visit(V& v, R& r) {
    v.field("source", r.source);
    v.field("gross_cents", r.gross_cents);
    v.field("stripe_fee_cents", r.stripe_fee_cents);
    v.field("quenzo_cents", r.quenzo_cents);
    v.field("creator_cents", r.creator_cents);
}

// The four totals are the column sums of the listed sources.
struct PlatformTaxReport {
    std::int32_t year = 0;
    std::vector<TaxSource> sources;
    std::int64_t gross_cents = 0;
    std::int64_t stripe_fee_cents = 0;
    std::int64_t quenzo_cents = 0;
    std::int64_t creator_cents = 0;
};
constexpr std::string_view record_name(const PlatformTaxReport*) {
    return "PlatformTaxReport";
}
template <typename V, typename R>
requires same_record<R, PlatformTaxReport>
void visit(V& v, R& r) {
    v.field("year", r.year);
    v.field("sources", r.sources);
    v.field("gross_cents", r.gross_cents);
    v.field("stripe_fee_cents", r.stripe_fee_cents);
    v.field("quenzo_cents", r.quenzo_cents);
    v.field("creator_cents", r.creator_cents);
}

// Direct transfers count here: they are the creators' income of the year.
PlatformTaxReport admin_tax_report(Ctx& ctx, const Caller&, const StaffYearArgs& a) {
    const auto year = a.year;
    check_report_year(year);
    ensure_ads_tables(ctx);
    auto conn = db_step("admin_tax_report acquire", [&] { return ctx.db().acquire(); });
    const auto [ad_gross, ad_shares] = two_sums(*conn, "tax report ad totals", kPlatformAdYear, year);
    // Index 0 holds donations and index 1 channel subscriptions. One entry gathers all tiers, each
    // tier's group having been priced at its own rate before it is added.
    std::vector<KindMonth> kinds(2);  // donations, channel subscriptions
    const bool read = best_effort(kLog, "tax report creator payments", [&] {
        for (const auto& r : conn->query(platform_creator_payments_sql(), year, year)) {
            const auto kind = r.str(0);
            const auto tier = r.str(1);
            if (kind == "donation")
                kinds[0].add(r.i64(2), r.i64(3), platform_share_bps(tier, RevenueKind::Donation));
            else if (kind == "subscription")
                kinds[1].add(r.i64(2), r.i64(3), platform_share_bps(tier, RevenueKind::Subscription));
        }
    });
    // As in streamer_tax_report, sums from a broken read are dropped whole, for both kinds.
    if (!read) kinds = std::vector<KindMonth>(2);
    const auto [own_gross, own_fee] = two_sums(*conn, "tax report platform payments", kPlatformOwnPayments, year);
    // What the platform keeps from ads is the gross less the streamers' shares, at least 0: 1000
    // with shares of 700 leaves 300.
    const auto ad_platform = std::max<std::int64_t>(0, ad_gross - ad_shares);
    const auto own_platform = std::max<std::int64_t>(0, own_gross - own_fee);
    // The values are positional: gross, fee, platform, creators. Ads carry a fee of 0, and the
    // platform's own subscriptions have nothing for creators.
    std::vector<TaxSource> sources = {
        TaxSource{"Publicité", ad_gross, 0, ad_platform, ad_shares},
        TaxSource{"Dons", kinds[0].gross, kinds[0].fee, kinds[0].platform, kinds[0].net},
        TaxSource{"Abonnements chaîne", kinds[1].gross, kinds[1].fee, kinds[1].platform, kinds[1].net},
        TaxSource{"Abonnements Qu3nzo", own_gross, own_fee, own_platform, 0},
    };
    PlatformTaxReport report{.year = year, .sources = {}};
    for (const auto& source : sources) {
        report.gross_cents += source.gross_cents;
        report.stripe_fee_cents += source.stripe_fee_cents;
        report.quenzo_cents += source.quenzo_cents;
        report.creator_cents += source.creator_cents;
    }
    // Moved only now, because the loop above still reads the vector.
    report.sources = std::move(sources);
    return report;
}

// The overview reads each figure for every person at once, grouped by user,
// instead of statements per listed person. The events are summed before the
// accounts are joined: joining each of a million events first costs several
// times the sums themselves.
const std::string& overview_ads_sql() {
    // "Recent" is a rolling 30 days, not the calendar month. The user check sits in HAVING, ahead
    // of the LIMIT, so streamers without an account don't use up any of the 1000 places. The outer
    // ORDER BY repeats the inner one because a join does not promise to keep a subquery's order.
    static const std::string sql =
        "SELECT g.streamer_id, COALESCE(u.username, ''), COALESCE(u.tier, 'normal'), " + std::string(kShareTierSql) +
        ", g.total_cents, g.recent_cents FROM ("
        "SELECT e.streamer_id, CAST(SUM(e.amount) AS SIGNED) AS total_cents, "
        "CAST(SUM(e.recent) AS SIGNED) AS recent_cents FROM ("
        "SELECT streamer_id, revenue_streamer_cents AS amount, "
        "IF(recorded_at >= DATE_SUB(NOW(), INTERVAL 30 DAY), revenue_streamer_cents, 0) AS recent "
        "FROM ad_impressions WHERE fraud_flag = 0 UNION ALL "
        "SELECT streamer_id, revenue_streamer_cents, "
        "IF(recorded_at >= DATE_SUB(NOW(), INTERVAL 30 DAY), revenue_streamer_cents, 0) "
        "FROM ad_clicks WHERE fraud_flag = 0) e GROUP BY e.streamer_id "
        "HAVING total_cents > 0 AND e.streamer_id IN (SELECT id FROM users) "
        "ORDER BY total_cents DESC LIMIT 1000) g JOIN users u ON u.id = g.streamer_id "
        "ORDER BY g.total_cents DESC";
    return sql;
}

// Counts pending and approved payouts as well as paid ones, so money already asked for is taken
// into account when the balance is worked out. The tax reports count only the paid ones.
constexpr std::string_view kOverviewPayouts =
    "SELECT streamer_id, CAST(COALESCE(SUM(amount_cents), 0) AS SIGNED) FROM ad_payouts "
    "WHERE status IN ('pending', 'approved', 'paid') GROUP BY streamer_id";

// Every creator's completed payments by kind, with what the rows need.
const std::string& overview_payments_sql() {
    // Direct transfers are left out here, unlike in the tax reports, because these sums feed the
    // balance. The rows are grouped by creator and kind, so MAX over the user columns just picks
    // the one value that creator has.
    static const std::string sql =
        "SELECT p.creator_id, p.kind, CAST(COALESCE(SUM(p.gross_cents), 0) AS SIGNED), "
        "CAST(COALESCE(SUM(p.fee_cents), 0) AS SIGNED), COALESCE(MAX(u.username), ''), "
        "COALESCE(MAX(u.tier), 'normal'), MAX(" +
        std::string(kShareTierSql) +
        ") FROM payments p JOIN users u ON u.id = p.creator_id "
        "WHERE p.status = 'succeeded' AND p.direct_transfer = 0 AND p.creator_id > 0 GROUP BY p.creator_id, p.kind";
    return sql;
}

// What is gathered on one person before his row is built. The tier is for display, while
// share_tier is the one that sets the rates; total and month hold ad income only.
struct OverviewPerson {
    std::string pseudo, tier, share_tier;
    std::int64_t total = 0, month = 0;
    CreatorPaymentTotals payments;
};

struct OverviewRow {
    std::int64_t user_id = 0;
    std::string pseudo;
    std::string tier;
    std::int64_t revshare_bps = 0;
    // Ad income of the last 30 days, as the query defines "recent".
    std::int64_t month_cents = 0;
    std::int64_t total_cents = 0;
    std::int64_t donation_cents = 0;
    std::int64_t subscription_cents = 0;
    // Includes payouts that are still pending or approved.
    std::int64_t paid_out_cents = 0;
    std::int64_t balance_cents = 0;
};
constexpr std::string_view record_name(const OverviewRow*) {
    return "RevenueOverviewRow";
}
template <typename V, typename R>
requires same_record<R, OverviewRow>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("tier", r.tier);
    v.field("revshare_bps", r.revshare_bps);
    v.field("month_cents", r.month_cents);
    v.field("total_cents", r.total_cents);
    v.field("donation_cents", r.donation_cents);
    v.field("subscription_cents", r.subscription_cents);
    v.field("paid_out_cents", r.paid_out_cents);
    v.field("balance_cents", r.balance_cents);
}

// The sums cover exactly the rows returned, since one lambda fills both.
struct RevenueOverview {
    std::int64_t total_streamers = 0;
    std::int64_t gross_total_cents = 0;
    std::int64_t gross_month_cents = 0;
    std::int64_t donation_total_cents = 0;
    std::int64_t subscription_total_cents = 0;
    std::int64_t paid_out_cents = 0;
    std::int64_t balance_cents = 0;
    std::vector<OverviewRow> rows;
};
constexpr std::string_view record_name(const RevenueOverview*) {
    return "RevenueOverview";
}
template <typename V, typename R>
requires same_record<R, RevenueOverview>
void visit(V& v, R& r) {
    v.field("total_streamers", r.total_streamers);
    v.field("gross_total_cents", r.gross_total_cents);
    v.field("gross_month_cents", r.gross_month_cents);
    v.field("donation_total_cents", r.donation_total_cents);
    v.field("subscription_total_cents", r.subscription_total_cents);
    v.field("paid_out_cents", r.paid_out_cents);
    v.field("balance_cents", r.balance_cents);
    v.field("rows", r.rows);
}

// Merges three grouped reads by user id: ad earners, payouts and creator payments. Ad earners come
// first, highest total first, and then creators who have payments but were not in that list.
RevenueOverview admin_revenue_overview(Ctx& ctx, const Caller&, const StaffArgs&) {
    ensure_ads_tables(ctx);
    auto conn = db_step("admin_revenue_overview acquire", [&] { return ctx.db().acquire(); });
    std::vector<std::pair<std::int32_t, OverviewPerson>> streamers;
    db_step("admin_revenue_overview SELECT", [&] {
        for (const auto& r : conn->query(overview_ads_sql()))
            streamers.push_back({r.i32(0), OverviewPerson{r.str(1), r.str(2), r.str(3), r.i64(4), r.i64(5), {}}});
    });
    std::unordered_map<std::int32_t, std::int64_t> paid_out;
    best_effort(kLog, "overview payouts", [&] {
        for (const auto& r : conn->query(kOverviewPayouts)) paid_out[r.i32(0)] = r.i64(1);
    });
    // Creators in the order the database gives them, each with his sums.
    std::vector<std::int32_t> creator_order;
    // A map has no stable order, so creator_order remembers the sequence in which creators first
    // appeared.
    std::unordered_map<std::int32_t, OverviewPerson> creators;
    best_effort(kLog, "overview payments", [&] {
        for (const auto& r : conn->query(overview_payments_sql())) {
            const auto id = r.i32(0);
            // A creator with donations and subscriptions comes as two rows. The first makes the
            // entry; for the second try_emplace leaves it alone and only the payment is added, so
            // his id enters creator_order once.
            auto [it, fresh] = creators.try_emplace(id, OverviewPerson{r.str(4), r.str(5), r.str(6), 0, 0, {}});
            if (fresh) creator_order.push_back(id);
            add_creator_payment(it->second.payments, r.str(1), r.i64(2), r.i64(3), it->second.share_tier);
        }
    });

    std::vector<OverviewRow> rows;
    std::int64_t gross_total = 0, gross_month = 0, donations = 0, subscriptions = 0, paid_total = 0, balances = 0;
    // Builds a row and adds the same figures to the totals in one place. The payments are passed
    // apart from the person because an ad earner's own payments field stays empty; his sums sit in
    // the creators map.
    auto add_row = [&](std::int32_t id, const OverviewPerson& p, const CreatorPaymentTotals& pay) {
        // count and at are used rather than operator[], which would insert an entry for everyone
        // without a payout.
        const auto paid = paid_out.count(id) ? paid_out.at(id) : 0;
        const auto balance = available_balance(p.total, pay, paid);
        rows.push_back(OverviewRow{
            .user_id = id,
            .pseudo = p.pseudo,
            .tier = p.tier,
            .revshare_bps = streamer_revshare_bps(p.share_tier),
            .month_cents = p.month,
            .total_cents = p.total,
            .donation_cents = pay.donation_cents,
            .subscription_cents = pay.subscription_cents,
            .paid_out_cents = paid,
            .balance_cents = balance,
        });
        gross_total += p.total;
        gross_month += p.month;
        donations += pay.donation_cents;
        subscriptions += pay.subscription_cents;
        paid_total += paid;
        balances += balance;
    };
    std::unordered_set<std::int32_t> seen;
    for (const auto& [id, person] : streamers) {
        seen.insert(id);
        const auto found = creators.find(id);
        // An ad earner who has no payments gets empty totals and still has his row.
        add_row(id, person, found == creators.end() ? CreatorPaymentTotals{} : found->second.payments);
    }
    for (const auto id : creator_order) {
        // He already has a row that includes these payments; another would count them twice in the
        // totals.
        if (seen.count(id)) continue;
        const auto& person = creators.at(id);
        // Creators whose donations and subscriptions add up to zero are not listed.
        if (person.payments.donation_cents + person.payments.subscription_cents == 0) continue;
        add_row(id, person, person.payments);
    }
    // Braced initialisers run from left to right, so rows.size() is read before rows is moved
    // from. Keep that field above .rows.
    return RevenueOverview{
        .total_streamers = static_cast<std::int64_t>(rows.size()),
        .gross_total_cents = gross_total,
        .gross_month_cents = gross_month,
        .donation_total_cents = donations,
        .subscription_total_cents = subscriptions,
        .paid_out_cents = paid_total,
        .balance_cents = balances,
        .rows = std::move(rows),
    };
}

// Monthly price per tier in cents, used only for the recurring revenue figure below.
constexpr std::int64_t kContributorMonthlyCents = 499;
constexpr std::int64_t kOfficialMonthlyCents = 999;

// The comparison yields 1 or 0, so descending order puts active subscriptions first and the 2000
// row limit cuts inactive ones before them. The LEFT JOIN keeps subscriptions without a user row,
// shown with an empty name and email.
constexpr std::string_view kSubscriberRows =
    "SELECT s.user_id, COALESCE(u.username, ''), COALESCE(u.email, ''), s.tier, s.status, "
    "DATE_FORMAT(s.started_at, '%Y-%m-%d'), DATE_FORMAT(s.expires_at, '%Y-%m-%d'), s.stripe_sub_id "
    "FROM subscriptions s LEFT JOIN users u ON u.id = s.user_id "
    "ORDER BY (s.status = 'active') DESC, s.updated_at DESC LIMIT 2000";
// The counts cover every active subscription, not only the listed ones.
constexpr std::string_view kSubscriberCounts =
    "SELECT COUNT(*), CAST(COALESCE(SUM(tier = 'contributor'), 0) AS SIGNED), "
    "CAST(COALESCE(SUM(tier = 'official'), 0) AS SIGNED) FROM subscriptions WHERE status = 'active'";

struct SubscriberRow {
    std::int64_t user_id = 0;
    std::string pseudo;
    std::string email;
    std::string tier;
    std::string status;
    // The optional fields stay unset where the column is NULL; DATE_FORMAT of NULL is NULL too.
    std::optional<std::string> started_at;
    std::optional<std::string> expires_at;
    std::optional<std::string> stripe_sub_id;
};
constexpr std::string_view record_name(const SubscriberRow*) {
    return "SubscriberRow";
}
template <typename V, typename R>
requires same_record<R, SubscriberRow>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("email", r.email);
    v.field("tier", r.tier);
    v.field("status", r.status);
    v.field("started_at", r.started_at);
    v.field("expires_at", r.expires_at);
    v.field("stripe_sub_id", r.stripe_sub_id);
}

// active_count can be higher than the two tier counts together, because it counts an active
// subscription whatever its tier.
struct SubscriberSummary {
    std::int64_t active_count = 0;
    std::int64_t contributor_count = 0;
    std::int64_t official_count = 0;
    std::int64_t mrr_cents = 0;
    std::vector<SubscriberRow> rows;
};
constexpr std::string_view record_name(const SubscriberSummary*) {
    return "SubscriberSummary";
}
template <typename V, typename R>
requires same_record<R, SubscriberSummary>
void visit(V& v, R& r) {
    v.field("active_count", r.active_count);
    v.field("contributor_count", r.contributor_count);
    v.field("official_count", r.official_count);
    v.field("mrr_cents", r.mrr_cents);
    v.field("rows", r.rows);
}

// Reads no ad table, so unlike the other commands it does not call ensure_ads_tables. Both queries
// use one connection within one step, with no zero fallback for a failed read.
SubscriberSummary admin_list_subscribers(Ctx& ctx, const Caller&, const StaffArgs&) {
    auto conn = db_step("admin_list_subscribers acquire", [&] { return ctx.db().acquire(); });
    return db_step("admin_list_subscribers SELECT", [&] {
        std::vector<SubscriberRow> rows;
        for (const auto& r : conn->query(kSubscriberRows))
            rows.push_back(SubscriberRow{r.i64(0), r.str(1), r.str(2), r.str(3), r.str(4), r.opt_str(5), r.opt_str(6),
                                         r.opt_str(7)});
        const auto counts = conn->query_one(kSubscriberCounts);
        const auto contributors = counts ? counts->i64(1) : 0;
        const auto officials = counts ? counts->i64(2) : 0;
        // Revenue comes from the full counts, not from the listed rows, so the limit does not
        // lower it: 10 contributors and 3 officials give 4990 + 2997 = 7987 cents.
        return SubscriberSummary{
            .active_count = counts ? counts->i64(0) : 0,
            .contributor_count = contributors,
            .official_count = officials,
            .mrr_cents = contributors * kContributorMonthlyCents + officials * kOfficialMonthlyCents,
            .rows = std::move(rows),
        };
    });
}

}  // namespace

// The table and the descriptor are static, so the returned reference stays valid after the call.
// All entries ask for a session; the staff check comes from the argument record of the bound
// function.
const ModuleDescriptor& ad_reports_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "ad_revenue_monthly", .fn = bind<ad_revenue_monthly>(), .needs = Needs::Session},
        {.name = "ad_yearly_tax_summary", .fn = bind<ad_yearly_tax_summary>(), .needs = Needs::Session},
        {.name = "admin_revenue_monthly", .fn = bind<admin_revenue_monthly>(), .needs = Needs::Session},
        {.name = "admin_revenue_overview", .fn = bind<admin_revenue_overview>(), .needs = Needs::Session},
        {.name = "streamer_tax_report", .fn = bind<streamer_tax_report>(), .needs = Needs::Session},
        {.name = "admin_tax_report", .fn = bind<admin_tax_report>(), .needs = Needs::Session},
        {.name = "admin_list_subscribers", .fn = bind<admin_list_subscribers>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"ad_reports", kCommands};
    return kModule;
}

}  // namespace qzn
