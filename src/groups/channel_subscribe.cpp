/*
 * Sells 30-day subscription periods to a streamer's channel for gems. The single command checks
 * the request and the channel first, then runs the balance check, the debit, the upsert and the
 * read-back in one transaction, so that the gems and the subscription are committed together or
 * not at all. The table, the tier price and the row decoding come from channel_subs.
 */
#include "groups/channel_subscribe.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "groups/channel_subs.hpp"
#include "market/gems.hpp"

namespace qzn {

namespace {

constexpr std::string_view kStreamerName = "SELECT COALESCE(username, '(inconnu)') AS pseudo FROM users WHERE id = ?";
// A renewal extends a running period and starts a fresh one after it lapsed.
constexpr std::string_view kUpsertSubscription =
    "INSERT INTO channel_subscriptions (subscriber_id, streamer_id, tier, months_total, expires_at) VALUES (?, ?, ?, "
    "1, NOW() + INTERVAL 30 DAY) ON DUPLICATE KEY UPDATE tier = VALUES(tier), months_total = months_total + 1, "
    "expires_at = GREATEST(expires_at, NOW()) + INTERVAL 30 DAY";
// The inner join gives no row once the streamer's account row is gone, and kSubscriptionColumns
// supplies the column names that channel_subscription_of reads.
const std::string kReadBack = fmt::format(
    "SELECT {} FROM channel_subscriptions cs JOIN users u ON u.id = cs.streamer_id WHERE cs.subscriber_id = ? AND "
    "cs.streamer_id = ?",
    kSubscriptionColumns);

struct SubscribeArgs {
    SessionToken token;
    std::int32_t streamer_id = 0;
    std::int32_t tier = 0;
};
constexpr std::string_view record_name(const SubscribeArgs*) {
    return "SubscribeArgs";
}
template <typename V, typename R>
requires same_record<R, SubscribeArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("streamerId", r.streamer_id);
    v.field("tier", r.tier);
}

ChannelSubscribeResult channel_subscribe(Ctx& ctx, const Caller& me, const SubscribeArgs& r) {
    const auto streamer_id = r.streamer_id;
    const auto tier = r.tier;
    const auto buyer = me.user_id;
    if (streamer_id == buyer) fail("Tu ne peux pas t'abonner à ta propre chaîne.");
    // A tier without a price fails here, before any database work.
    const auto price = subscription_tier_price(tier);
    ctx.require_db();
    ensure_channel_subscriptions_table(ctx);
    ensure_gems_tables(ctx);
    // A channel whose account is gone, being deleted or never was is no
    // channel: nothing is charged for it, and the debit's transaction reads
    // the account again before its commit.
    require_target_account(ctx, streamer_id, "Chaîne introuvable.");
    const auto streamer =
        db_step("channel_subscribe check streamer", [&] { return ctx.db().query_one(kStreamerName, streamer_id); });
    const auto streamer_name = streamer ? opt_str_or_none(*streamer, "pseudo") : std::nullopt;
    if (!streamer_name) fail("Chaîne introuvable.");
    auto tx = db_step("DB tx", [&] { return ctx.db().begin(); });
    // The check and the debit below must share this transaction, so that the amount compared with
    // the price is the one the debit starts from.
    const auto balance = locked_balance(*tx, buyer);
    if (balance < price) fail("Solde de gems insuffisant ({} dispo, {} requis).", balance, price);
    const auto balance_after = debit_gems_in(*tx, buyer, price, "channel_sub", std::to_string(streamer_id));
    // Buying with 10 days left gives 40 days from now; buying after a lapse gives 30. months_total
    // grows by one on both kinds of renewal, so it counts periods paid, not consecutive ones.
    db_step("channel_subscriptions upsert", [&] { tx->exec(kUpsertSubscription, buyer, streamer_id, tier); });
    const auto row = db_step("channel_subscriptions read-back", [&] {
        auto found = tx->query_one(kReadBack, buyer, streamer_id);
        // A missing row leaves before the commit, so the buyer is not charged for a subscription
        // that cannot be answered.
        if (!found) throw db::DbError("aucune ligne");
        return std::move(*found);
    });
    db_step("DB commit", [&] { tx.commit(); });
    return ChannelSubscribeResult{channel_subscription_of(row), balance_after};
}

}  // namespace

const ModuleDescriptor& channel_subscribe_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "channel_subscribe", .fn = bind<channel_subscribe>(), .needs = Needs::Session}};
    static constexpr ModuleDescriptor kModule{"channel_subscribe", kCommands, {}, {}, {}};
    return kModule;
}

}  // namespace qzn
