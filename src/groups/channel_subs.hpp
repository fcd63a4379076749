#pragma once
// Paid subscriptions to a streamer's channel: 30 days at a time, renewable.
// This module owns the table, the listing of the caller's running
// subscriptions, the tier price and the records the purchase answers.
#include <cstdint>
#include <string>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// Creates `channel_subscriptions` once per process and database; fails with
// "channel_subscriptions create: {e}".
void ensure_channel_subscriptions_table(Ctx& ctx);

// The gems one 30-day period of the tier costs; fails with
// "Palier d'abonnement invalide (1 attendu)." for any tier but 1.
std::int32_t subscription_tier_price(std::int32_t tier);

// One running subscription to a streamer's channel.
struct ChannelSubscription {
    std::int32_t streamer_id = 0;
    std::string streamer_name;
    std::int32_t tier = 1;
    std::int32_t months_total = 1;
    std::int64_t expires_at = 0;  // milliseconds
};
constexpr std::string_view record_name(const ChannelSubscription*) {
    return "ChannelSubscription";
}
template <typename V, typename R>
requires same_record<R, ChannelSubscription>
void visit(V& v, R& r) {
    v.field("streamer_id", r.streamer_id);
    v.field("streamer_name", r.streamer_name);
    v.field("tier", r.tier);
    v.field("months_total", r.months_total);
    v.field("expires_at", r.expires_at);
}

// The purchase's answer: the subscription read back and the buyer's balance.
struct ChannelSubscribeResult {
    ChannelSubscription sub;
    std::int32_t balance = 0;
};
constexpr std::string_view record_name(const ChannelSubscribeResult*) {
    return "ChannelSubscribeResult";
}
template <typename V, typename R>
requires same_record<R, ChannelSubscribeResult>
void visit(V& v, R& r) {
    v.field("sub", r.sub);
    v.field("balance", r.balance);
}

// One subscription read from a row with the columns `streamer_id`,
// `streamer_name`, `tier`, `months_total` and `expires_ms`.
ChannelSubscription channel_subscription_of(const db::Row& row);

// The select list of a subscription row (alias `cs`, streamer joined as `u`).
inline constexpr std::string_view kSubscriptionColumns =
    "cs.streamer_id, COALESCE(u.username, '(inconnu)') AS streamer_name, cs.tier, cs.months_total, "
    "UNIX_TIMESTAMP(cs.expires_at) * 1000 AS expires_ms";

const ModuleDescriptor& channel_subs_module();

}  // namespace qzn
