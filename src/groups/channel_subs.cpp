/*
 * Lists the caller's running channel subscriptions and provides what other code needs to handle
 * them: the table, the price of a tier and the mapping from a row to a record. The one command
 * here only reads; it ensures the table, queries by subscriber and maps each row.
 */
#include "groups/channel_subs.hpp"

#include <fmt/format.h>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"

namespace qzn {

namespace {

// The unique key allows one row per subscriber and streamer, so a renewal has to update that row.
// expires_at defaults to the time of insertion: a row added without an expiry is already over for
// the running query, which wants a date strictly after NOW().
constexpr std::string_view kCreateSubscriptions =
    "CREATE TABLE IF NOT EXISTS channel_subscriptions ("
    "id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "subscriber_id INT(11) NOT NULL, "
    "streamer_id INT(11) NOT NULL, "
    "tier TINYINT NOT NULL DEFAULT 1, "
    "months_total INT NOT NULL DEFAULT 1, "
    "started_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "expires_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "updated_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (id), "
    "UNIQUE KEY uniq_channel_sub (subscriber_id, streamer_id), "
    "KEY idx_streamer_active (streamer_id, expires_at)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// Running subscriptions, longest first.
const std::string& running_subscriptions_sql() {
    // The column list is shared and relies on the aliases used here, cs and u. The inner join
    // drops a subscription whose streamer has no account row.
    static const std::string sql = fmt::format(
        "SELECT {} FROM channel_subscriptions cs JOIN users u ON u.id = cs.streamer_id WHERE cs.subscriber_id = ? "
        "AND cs.expires_at > NOW() ORDER BY cs.months_total DESC",
        kSubscriptionColumns);
    return sql;
}

constexpr std::int32_t kTierOnePrice = 1000;

std::vector<ChannelSubscription> channel_subs_get(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_channel_subscriptions_table(ctx);
    auto rows = db_step("channel_subs_get", [&] { return ctx.db().query(running_subscriptions_sql(), caller); });
    std::vector<ChannelSubscription> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(channel_subscription_of(row));
    return out;
}

}  // namespace

void ensure_channel_subscriptions_table(Ctx& ctx) {
    ensure_once(ctx, "channel_subs", [&] {
        db_step("channel_subscriptions create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateSubscriptions); });
    });
}

// Tier 1 gives 1000; 0, 2 or any other value fails, so no caller gets a price for an unknown tier.
std::int32_t subscription_tier_price(std::int32_t tier) {
    if (tier != 1) fail("Palier d'abonnement invalide (1 attendu).");
    return kTierOnePrice;
}

// The values fill the record by position, so they must follow its field order; swapping two
// integers would still compile. A missing tier or month count reads as 1, like the table's
// defaults.
ChannelSubscription channel_subscription_of(const db::Row& row) {
    return ChannelSubscription{i32_or(row, "streamer_id"), str_or(row, "streamer_name"), i32_or(row, "tier", 1),
                               i32_or(row, "months_total", 1), i64_or(row, "expires_ms")};
}

const ModuleDescriptor& channel_subs_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "channel_subs_get", .fn = bind<channel_subs_get>(), .needs = Needs::Session}};
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_channel_subscriptions_table", ensure_channel_subscriptions_table}};
    static constexpr ModuleDescriptor kModule{"channel_subs", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
