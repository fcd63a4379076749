#pragma once
// A streamer's advertising revenue: ad earnings over a window, the net
// donation and subscription earnings, the available balance, and the payout
// request that spends it on the 5th of the month.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

inline constexpr std::int64_t kPayoutDayOfMonth = 5;
inline constexpr std::int64_t kPayoutThresholdCents = 500;

// The user's non-fraud ad shares (impressions and clicks), over the last
// `window_secs` seconds when given; a failed read counts 0.
std::int64_t streamer_ad_balance(db::Connection& conn, std::int32_t user_id,
                                 std::optional<std::int64_t> window_secs = std::nullopt);

struct CreatorPaymentTotals {
    std::int64_t donation_cents = 0;
    std::int64_t subscription_cents = 0;
};

// Adds one kind's summed payments (gross and fee) to the totals; kinds
// other than "donation" and "subscription" add nothing.
void add_creator_payment(CreatorPaymentTotals& totals, std::string_view kind, std::int64_t gross_cents,
                         std::int64_t fee_cents, std::string_view tier);

// Net donation and subscription earnings of all time, after fees and the
// platform's commission for `tier`. Direct transfers reached the creator
// already and are left out. A failed read counts 0.
CreatorPaymentTotals creator_payment_totals(db::Connection& conn, std::int32_t user_id, std::string_view tier);

// The sum of the user's payouts that hold money ("pending", "approved",
// "paid"); a failed read counts 0.
std::int64_t committed_payouts(db::Connection& conn, std::int32_t user_id);

// The larger of 0 and the earnings less the committed payouts.
std::int64_t available_balance(std::int64_t ad_cents, const CreatorPaymentTotals& payments, std::int64_t committed);

// The card-fee estimate on a total: 1.5 % plus 25 cents, never more than the
// total; 0 on nothing.
std::int64_t card_fee_estimate_cents(std::int64_t cents);

const ModuleDescriptor& ad_revenue_module();

}  // namespace qzn
