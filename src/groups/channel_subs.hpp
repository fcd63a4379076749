#pragma once
// Paid subscriptions to a streamer's channel: 30 days at a time, renewable.
// This module owns the table, the listing of the caller's running
// subscriptions, the tier price and the records the purchase answers.
#include <cstdint>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `channel_subscriptions` once per process and database; fails with
// "channel_subscriptions create: {e}".
void ensure_channel_subscriptions_table(Ctx& ctx);

// The gems one 30-day period of the tier costs; fails with
// "Palier d'abonnement invalide (1 attendu)." for any tier but 1.
std::int32_t subscription_tier_price(std::int32_t tier);

// One subscription read from a row with the columns `streamer_id`,
// `streamer_name`, `tier`, `months_total` and `expires_ms`.
json channel_subscription_json(const db::Row& row);
// The purchase's answer: the subscription read back and the buyer's balance.
json channel_subscribe_result_json(const db::Row& subscription, std::int32_t balance);

// The select list of a subscription row (alias `cs`, streamer joined as `u`).
inline constexpr std::string_view kSubscriptionColumns =
    "cs.streamer_id, COALESCE(u.username, '(inconnu)') AS streamer_name, cs.tier, cs.months_total, "
    "UNIX_TIMESTAMP(cs.expires_at) * 1000 AS expires_ms";

const ModuleDescriptor& channel_subs_module();

}  // namespace qzn
