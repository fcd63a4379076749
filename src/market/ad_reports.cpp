#include "market/ad_reports.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/args.hpp"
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

constexpr std::int32_t kFirstReportYear = 2024;
constexpr std::int32_t kLastReportYear = 2100;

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
constexpr std::string_view kYearClicks =
    "SELECT CAST(COALESCE(SUM(revenue_streamer_cents), 0) AS SIGNED), "
    "CAST(COALESCE(SUM(revenue_gross_cents), 0) AS SIGNED), COUNT(*) FROM ad_clicks "
    "WHERE streamer_id = ? AND fraud_flag = 0 AND recorded_at BETWEEN ? AND ?";
constexpr std::string_view kYearPaidOut =
    "SELECT CAST(COALESCE(SUM(amount_cents), 0) AS SIGNED) FROM ad_payouts "
    "WHERE streamer_id = ? AND status = 'paid' AND processed_at BETWEEN ? AND ?";

constexpr std::string_view kPlatformMonths =
    "SELECT m, CAST(SUM(g) AS SIGNED), CAST(SUM(s) AS SIGNED) FROM ("
    "SELECT MONTH(recorded_at) AS m, revenue_gross_cents AS g, revenue_streamer_cents AS s FROM ad_impressions "
    "WHERE fraud_flag = 0 AND YEAR(recorded_at) = ? "
    "UNION ALL SELECT MONTH(recorded_at), revenue_gross_cents, revenue_streamer_cents FROM ad_clicks "
    "WHERE fraud_flag = 0 AND YEAR(recorded_at) = ?"
    ") e GROUP BY m";

void check_report_year(std::int32_t year) {
    if (year < kFirstReportYear || year > kLastReportYear) fail("Année hors plage (2024–2100).");
}

json ad_revenue_monthly(Ctx& ctx, const Args& a) {
    const auto user_id = require_session(ctx, a);
    const auto year = a.i32("year");
    check_report_year(year);
    ensure_ads_tables(ctx);
    std::vector<std::int64_t> months(13, 0);
    db_step("ad_revenue_monthly SELECT", [&] {
        for (const auto& r : ctx.db().query(kStreamerMonths, user_id, year, year, user_id, year, year)) {
            const auto m = r.i32(0);
            if (m >= 1 && m <= 12) months[m] = r.i64(1);
        }
    });
    json rows = json::array();
    for (std::int32_t m = 1; m <= 12; ++m) {
        const auto x = months[m];
        const auto fee = card_fee_estimate_cents(x);
        rows.push_back(json{{"month", m},
                            {"gross_cents", x},
                            {"stripe_fee_cents", fee},
                            {"net_cents", std::max<std::int64_t>(0, x - fee)}});
    }
    return rows;
}

struct YearFigures {
    std::int64_t share = 0, gross = 0, count = 0;
};

YearFigures year_figures(db::Connection& conn, std::string_view label, std::string_view sql, std::int32_t user_id,
                         const std::string& start, const std::string& end) {
    return best_effort(kLog, label,
                       [&] {
                           auto r = conn.query_one(sql, user_id, start, end);
                           return r ? YearFigures{r->i64(0), r->i64(1), r->i64(2)} : YearFigures{};
                       })
        .value_or(YearFigures{});
}

json ad_yearly_tax_summary(Ctx& ctx, const Args& a) {
    const auto user_id = require_session(ctx, a);
    const auto year = a.i32("year");
    ensure_ads_tables(ctx);
    check_report_year(year);
    const auto start = std::to_string(year) + "-01-01 00:00:00";
    const auto end = std::to_string(year) + "-12-31 23:59:59";
    auto conn = db_step("ad_yearly_tax_summary acquire", [&] { return ctx.db().acquire(); });
    const auto impressions = year_figures(*conn, "yearly impressions", kYearImpressions, user_id, start, end);
    const auto clicks = year_figures(*conn, "yearly clicks", kYearClicks, user_id, start, end);
    const auto paid = best_effort(kLog, "yearly payouts", [&]() -> std::int64_t {
                          auto r = conn->query_one(kYearPaidOut, user_id, start, end);
                          return r ? r->i64(0) : 0;
                      }).value_or(0);
    return json{
        {"year", year},
        {"gross_revenue_cents", impressions.gross + clicks.gross},
        {"streamer_share_cents", impressions.share + clicks.share},
        {"payouts_paid_cents", paid},
        {"impressions", impressions.count},
        {"clicks", clicks.count},
    };
}

json admin_revenue_monthly(Ctx& ctx, const Args& a) {
    require_staff_token(ctx, read_token(a));
    const auto year = a.i32("year");
    check_report_year(year);
    ensure_ads_tables(ctx);
    std::vector<std::pair<std::int64_t, std::int64_t>> months(13, {0, 0});
    db_step("admin_revenue_monthly SELECT", [&] {
        for (const auto& r : ctx.db().query(kPlatformMonths, year, year)) {
            const auto m = r.i32(0);
            if (m >= 1 && m <= 12) months[m] = {r.i64(1), r.i64(2)};
        }
    });
    json rows = json::array();
    for (std::int32_t m = 1; m <= 12; ++m) {
        const auto [gross, creator] = months[m];
        rows.push_back(json{{"month", m},
                            {"gross_cents", gross},
                            {"creator_cents", creator},
                            {"stripe_fee_cents", card_fee_estimate_cents(gross)}});
    }
    return rows;
}

constexpr std::string_view kTaxUser = "SELECT COALESCE(pseudo, CONCAT('#', id)) FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kTaxPayments =
    "SELECT MONTH(created_at), kind, CAST(COALESCE(SUM(gross_cents), 0) AS SIGNED), "
    "CAST(COALESCE(SUM(fee_cents), 0) AS SIGNED) FROM payments WHERE creator_id = ? AND status = 'succeeded' "
    "AND created_at >= MAKEDATE(?, 1) AND created_at < MAKEDATE(? + 1, 1) GROUP BY MONTH(created_at), kind";

struct KindMonth {
    std::int64_t gross = 0, fee = 0, platform = 0, net = 0;

    void add(std::int64_t gross_sum, std::int64_t fee_sum, std::int32_t bps) {
        const auto g = std::max<std::int64_t>(0, gross_sum);
        const auto f = std::clamp<std::int64_t>(fee_sum, 0, g);
        const auto share = platform_commission_cents(g, f, bps);
        gross += g;
        fee += f;
        platform += share;
        net += g - f - share;
    }
};

// The tax report counts every completed payment, direct transfers included:
// they are income of the year even though they never enter the balance.
json streamer_tax_report(Ctx& ctx, const Args& a) {
    const auto user_id = require_session(ctx, a);
    const auto year = a.i32("year");
    check_report_year(year);
    ensure_ads_tables(ctx);
    auto conn = db_step("streamer_tax_report acquire", [&] { return ctx.db().acquire(); });
    const auto pseudo = db_step("streamer_tax_report user", [&] {
        auto row = conn->query_one(kTaxUser, user_id);
        return row ? row->str(0) : "#" + std::to_string(user_id);
    });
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
            if (m < 1 || m > 12) continue;
            if (kind == "donation")
                donations[m].add(r.i64(2), r.i64(3), platform_share_bps(tier, RevenueKind::Donation));
            else if (kind == "subscription")
                subscriptions[m].add(r.i64(2), r.i64(3), platform_share_bps(tier, RevenueKind::Subscription));
        }
    });
    if (!payments_read) donations = subscriptions = std::vector<KindMonth>(13);
    json months = json::array();
    std::int64_t ad_total = 0, donation_total = 0, sub_total = 0;
    for (std::int32_t m = 1; m <= 12; ++m) {
        const auto& d = donations[m];
        const auto& s = subscriptions[m];
        months.push_back(json{
            {"month", m},
            {"ad_net_cents", ads[m]},
            {"donation_gross_cents", d.gross},
            {"donation_fee_cents", d.fee},
            {"donation_quenzo_cents", d.platform},
            {"donation_net_cents", d.net},
            {"sub_gross_cents", s.gross},
            {"sub_fee_cents", s.fee},
            {"sub_quenzo_cents", s.platform},
            {"sub_net_cents", s.net},
            {"total_net_cents", ads[m] + d.net + s.net},
        });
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
    return json{
        {"year", year},
        {"pseudo", pseudo},
        {"tier", tier},
        {"months", std::move(months)},
        {"ad_net_cents", ad_total},
        {"donation_net_cents", donation_total},
        {"sub_net_cents", sub_total},
        {"total_net_cents", ad_total + donation_total + sub_total},
        {"payouts_paid_cents", paid},
    };
}

constexpr std::string_view kPlatformAdYear =
    "SELECT CAST(COALESCE(SUM(g), 0) AS SIGNED), CAST(COALESCE(SUM(s), 0) AS SIGNED) FROM ("
    "SELECT revenue_gross_cents AS g, revenue_streamer_cents AS s FROM ad_impressions "
    "WHERE fraud_flag = 0 AND YEAR(recorded_at) = ? UNION ALL "
    "SELECT revenue_gross_cents, revenue_streamer_cents FROM ad_clicks WHERE fraud_flag = 0 AND YEAR(recorded_at) = ?"
    ") e";
constexpr std::string_view kPlatformOwnPayments =
    "SELECT CAST(COALESCE(SUM(gross_cents), 0) AS SIGNED), CAST(COALESCE(SUM(fee_cents), 0) AS SIGNED) "
    "FROM payments WHERE status = 'succeeded' AND created_at >= MAKEDATE(?, 1) AND created_at < MAKEDATE(? + 1, 1) "
    "AND creator_id = 0";

// Creators' payments of the year by kind and by the tier they are priced at.
const std::string& platform_creator_payments_sql() {
    static const std::string sql =
        "SELECT p.kind, " + std::string(kShareTierSql) +
        " AS share_tier, CAST(COALESCE(SUM(p.gross_cents), 0) AS SIGNED), "
        "CAST(COALESCE(SUM(p.fee_cents), 0) AS SIGNED) FROM payments p LEFT JOIN users u ON u.id = p.creator_id "
        "WHERE p.status = 'succeeded' AND p.created_at >= MAKEDATE(?, 1) AND p.created_at < MAKEDATE(? + 1, 1) "
        "AND p.creator_id > 0 GROUP BY p.kind, share_tier";
    return sql;
}

std::pair<std::int64_t, std::int64_t> two_sums(db::Connection& conn, std::string_view label, std::string_view sql,
                                               std::int32_t year) {
    return best_effort(kLog, label,
                       [&]() -> std::pair<std::int64_t, std::int64_t> {
                           auto r = conn.query_one(sql, year, year);
                           return r ? std::pair{r->i64(0), r->i64(1)} : std::pair<std::int64_t, std::int64_t>{0, 0};
                       })
        .value_or(std::pair<std::int64_t, std::int64_t>{0, 0});
}

json tax_source(std::string_view label, std::int64_t gross, std::int64_t fee, std::int64_t platform,
                std::int64_t creator) {
    return json{{"source", label},
                {"gross_cents", gross},
                {"stripe_fee_cents", fee},
                {"quenzo_cents", platform},
                {"creator_cents", creator}};
}

// Direct transfers count here: they are the creators' income of the year.
json admin_tax_report(Ctx& ctx, const Args& a) {
    require_staff_token(ctx, read_token(a));
    const auto year = a.i32("year");
    check_report_year(year);
    ensure_ads_tables(ctx);
    auto conn = db_step("admin_tax_report acquire", [&] { return ctx.db().acquire(); });
    const auto [ad_gross, ad_shares] = two_sums(*conn, "tax report ad totals", kPlatformAdYear, year);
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
    if (!read) kinds = std::vector<KindMonth>(2);
    const auto [own_gross, own_fee] = two_sums(*conn, "tax report platform payments", kPlatformOwnPayments, year);
    const auto ad_platform = std::max<std::int64_t>(0, ad_gross - ad_shares);
    const auto own_platform = std::max<std::int64_t>(0, own_gross - own_fee);
    json sources = json::array({
        tax_source("Publicité", ad_gross, 0, ad_platform, ad_shares),
        tax_source("Dons", kinds[0].gross, kinds[0].fee, kinds[0].platform, kinds[0].net),
        tax_source("Abonnements chaîne", kinds[1].gross, kinds[1].fee, kinds[1].platform, kinds[1].net),
        tax_source("Abonnements Qu3nzo", own_gross, own_fee, own_platform, 0),
    });
    std::int64_t gross = 0, fee = 0, platform = 0, creator = 0;
    for (const auto& source : sources) {
        gross += source["gross_cents"].get<std::int64_t>();
        fee += source["stripe_fee_cents"].get<std::int64_t>();
        platform += source["quenzo_cents"].get<std::int64_t>();
        creator += source["creator_cents"].get<std::int64_t>();
    }
    return json{{"year", year},
                {"sources", std::move(sources)},
                {"gross_cents", gross},
                {"stripe_fee_cents", fee},
                {"quenzo_cents", platform},
                {"creator_cents", creator}};
}

// The overview reads each figure for every person at once, grouped by user,
// instead of statements per listed person. The events are summed before the
// accounts are joined: joining each of a million events first costs several
// times the sums themselves.
const std::string& overview_ads_sql() {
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

constexpr std::string_view kOverviewPayouts =
    "SELECT streamer_id, CAST(COALESCE(SUM(amount_cents), 0) AS SIGNED) FROM ad_payouts "
    "WHERE status IN ('pending', 'approved', 'paid') GROUP BY streamer_id";

// Every creator's completed payments by kind, with what the rows need.
const std::string& overview_payments_sql() {
    static const std::string sql =
        "SELECT p.creator_id, p.kind, CAST(COALESCE(SUM(p.gross_cents), 0) AS SIGNED), "
        "CAST(COALESCE(SUM(p.fee_cents), 0) AS SIGNED), COALESCE(MAX(u.username), ''), "
        "COALESCE(MAX(u.tier), 'normal'), MAX(" +
        std::string(kShareTierSql) +
        ") FROM payments p JOIN users u ON u.id = p.creator_id "
        "WHERE p.status = 'succeeded' AND p.direct_transfer = 0 AND p.creator_id > 0 GROUP BY p.creator_id, p.kind";
    return sql;
}

struct OverviewPerson {
    std::string pseudo, tier, share_tier;
    std::int64_t total = 0, month = 0;
    CreatorPaymentTotals payments;
};

json admin_revenue_overview(Ctx& ctx, const Args& a) {
    require_staff_token(ctx, read_token(a));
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
    std::unordered_map<std::int32_t, OverviewPerson> creators;
    best_effort(kLog, "overview payments", [&] {
        for (const auto& r : conn->query(overview_payments_sql())) {
            const auto id = r.i32(0);
            auto [it, fresh] = creators.try_emplace(id, OverviewPerson{r.str(4), r.str(5), r.str(6), 0, 0, {}});
            if (fresh) creator_order.push_back(id);
            add_creator_payment(it->second.payments, r.str(1), r.i64(2), r.i64(3), it->second.share_tier);
        }
    });

    json rows = json::array();
    std::int64_t gross_total = 0, gross_month = 0, donations = 0, subscriptions = 0, paid_total = 0, balances = 0;
    auto add_row = [&](std::int32_t id, const OverviewPerson& p, const CreatorPaymentTotals& pay) {
        const auto paid = paid_out.count(id) ? paid_out.at(id) : 0;
        const auto balance = available_balance(p.total, pay, paid);
        rows.push_back(json{
            {"user_id", static_cast<std::int64_t>(id)},
            {"pseudo", p.pseudo},
            {"tier", p.tier},
            {"revshare_bps", static_cast<std::int64_t>(streamer_revshare_bps(p.share_tier))},
            {"month_cents", p.month},
            {"total_cents", p.total},
            {"donation_cents", pay.donation_cents},
            {"subscription_cents", pay.subscription_cents},
            {"paid_out_cents", paid},
            {"balance_cents", balance},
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
        add_row(id, person, found == creators.end() ? CreatorPaymentTotals{} : found->second.payments);
    }
    for (const auto id : creator_order) {
        if (seen.count(id)) continue;
        const auto& person = creators.at(id);
        if (person.payments.donation_cents + person.payments.subscription_cents == 0) continue;
        add_row(id, person, person.payments);
    }
    return json{
        {"total_streamers", static_cast<std::int64_t>(rows.size())},
        {"gross_total_cents", gross_total},
        {"gross_month_cents", gross_month},
        {"donation_total_cents", donations},
        {"subscription_total_cents", subscriptions},
        {"paid_out_cents", paid_total},
        {"balance_cents", balances},
        {"rows", std::move(rows)},
    };
}

constexpr std::int64_t kContributorMonthlyCents = 499;
constexpr std::int64_t kOfficialMonthlyCents = 999;

constexpr std::string_view kSubscriberRows =
    "SELECT s.user_id, COALESCE(u.username, ''), COALESCE(u.email, ''), s.tier, s.status, "
    "DATE_FORMAT(s.started_at, '%Y-%m-%d'), DATE_FORMAT(s.expires_at, '%Y-%m-%d'), s.stripe_sub_id "
    "FROM subscriptions s LEFT JOIN users u ON u.id = s.user_id "
    "ORDER BY (s.status = 'active') DESC, s.updated_at DESC LIMIT 2000";
// The counts cover every active subscription, not only the listed ones.
constexpr std::string_view kSubscriberCounts =
    "SELECT COUNT(*), CAST(COALESCE(SUM(tier = 'contributor'), 0) AS SIGNED), "
    "CAST(COALESCE(SUM(tier = 'official'), 0) AS SIGNED) FROM subscriptions WHERE status = 'active'";

json opt_text(const db::Row& row, std::size_t i) {
    const auto value = row.opt_str(i);
    return value ? json(*value) : json(nullptr);
}

json admin_list_subscribers(Ctx& ctx, const Args& a) {
    require_staff_token(ctx, read_token(a));
    auto conn = db_step("admin_list_subscribers acquire", [&] { return ctx.db().acquire(); });
    return db_step("admin_list_subscribers SELECT", [&] {
        json rows = json::array();
        for (const auto& r : conn->query(kSubscriberRows))
            rows.push_back(json{{"user_id", r.i64(0)},
                                {"pseudo", r.str(1)},
                                {"email", r.str(2)},
                                {"tier", r.str(3)},
                                {"status", r.str(4)},
                                {"started_at", opt_text(r, 5)},
                                {"expires_at", opt_text(r, 6)},
                                {"stripe_sub_id", opt_text(r, 7)}});
        const auto counts = conn->query_one(kSubscriberCounts);
        const auto contributors = counts ? counts->i64(1) : 0;
        const auto officials = counts ? counts->i64(2) : 0;
        return json{{"active_count", counts ? counts->i64(0) : 0},
                    {"contributor_count", contributors},
                    {"official_count", officials},
                    {"mrr_cents", contributors * kContributorMonthlyCents + officials * kOfficialMonthlyCents},
                    {"rows", std::move(rows)}};
    });
}

}  // namespace

const ModuleDescriptor& ad_reports_module() {
    static constexpr CommandBinding kCommands[] = {
        {"ad_revenue_monthly", ad_revenue_monthly},         {"ad_yearly_tax_summary", ad_yearly_tax_summary},
        {"admin_revenue_monthly", admin_revenue_monthly},   {"admin_revenue_overview", admin_revenue_overview},
        {"streamer_tax_report", streamer_tax_report},       {"admin_tax_report", admin_tax_report},
        {"admin_list_subscribers", admin_list_subscribers},
    };
    static constexpr ModuleDescriptor kModule{"ad_reports", kCommands};
    return kModule;
}

}  // namespace qzn
