// The relations' drain: the flags of an author's relations raised off his
// first post, in batches, by the clients' loop.
#include <algorithm>

#include "core/db_steps.hpp"
#include "feed_heads/internal.hpp"

namespace qzn {

namespace feed_heads_detail {

// --- The flags of an author's relations, raised off his first post ---------

// The queued authors in their key's order, one batch of one author's
// relations at a time: the relations after the cursor, up to the batch's
// last one, each flag still down raised, the cursor moved (or the next
// stage begun, or the author's row deleted after his last) in the same
// transaction, the author's row held first. Two clients draining at once
// take turns on that row on a server and conflict on a cluster, so a batch
// runs once whoever runs it. Only the relations' own rows are written:
// one written meanwhile reads the author's heads and gets its flag up.
constexpr int kRaiseLastStage = 2;
constexpr std::string_view kRaiseHeld =
    "SELECT user_id, stage, after_id FROM feed_relations_raise FORCE INDEX (PRIMARY) ORDER BY user_id LIMIT 1 FOR "
    "UPDATE";
struct RaiseSide {
    // The relation that ends a batch of `n` after the cursor (LIMIT 1
    // OFFSET n - 1), and the raise of the flags from the cursor on.
    std::string_view batch_end;
    std::string_view raise;
    std::string_view up_to;
};
constexpr RaiseSide kRaiseSides[] = {
    {"SELECT follower_id FROM user_follows FORCE INDEX (idx_followee) WHERE followee_id = ? AND follower_id > ? ORDER "
     "BY follower_id LIMIT 1 OFFSET ?",
     "UPDATE user_follows FORCE INDEX (idx_followee) SET followee_shows = 1 WHERE followee_id = ? AND follower_id > ? "
     "AND followee_shows = 0",
     " AND follower_id <= ?"},
    {"SELECT user_b FROM friendships FORCE INDEX (uk_pair) WHERE user_a = ? AND user_b > ? ORDER BY user_b LIMIT 1 "
     "OFFSET ?",
     "UPDATE friendships FORCE INDEX (uk_pair) SET user_a_shows = 1 WHERE user_a = ? AND user_b > ? AND user_a_shows "
     "= 0",
     " AND user_b <= ?"},
    {"SELECT id FROM friendships FORCE INDEX (idx_user_b) WHERE user_b = ? AND id > ? ORDER BY id LIMIT 1 OFFSET ?",
     "UPDATE friendships FORCE INDEX (idx_user_b) SET user_b_shows = 1 WHERE user_b = ? AND id > ? AND user_b_shows = "
     "0",
     " AND id <= ?"},
};
constexpr std::string_view kRaiseMoved = "UPDATE feed_relations_raise SET after_id = ? WHERE user_id = ?";
constexpr std::string_view kRaiseNextStage =
    "UPDATE feed_relations_raise SET stage = ?, after_id = -2147483648 WHERE user_id = ?";
constexpr std::string_view kRaiseDone = "DELETE FROM feed_relations_raise WHERE user_id = ?";

// One batch of the first queued author's relations in its transaction;
// false when no author is queued.
bool raise_relations_batch(Ctx& ctx, std::int64_t relations) {
    return db_transaction_step("feed relations raise", [&] {
        auto tx = ctx.db().begin();
        const auto queued = tx->query_one(kRaiseHeld);
        if (!queued) return false;
        const auto author = queued->i32(0);
        const auto stage = static_cast<int>(std::clamp<std::int64_t>(queued->i64(1), 0, kRaiseLastStage));
        const auto after = queued->i64(2);
        const auto& side = kRaiseSides[stage];
        const auto end = tx->query_one(side.batch_end, author, after, std::max<std::int64_t>(relations, 1) - 1);
        Statement raise;
        raise.add(side.raise, author, after);
        if (end) raise.add(side.up_to, end->i64(0));
        tx->exec(raise.sql, std::span<const db::Value>(raise.values));
        if (end) {
            tx->exec(kRaiseMoved, end->i64(0), author);
        } else if (stage < kRaiseLastStage) {
            tx->exec(kRaiseNextStage, stage + 1, author);
        } else {
            tx->exec(kRaiseDone, author);
        }
        tx.commit();
        return true;
    });
}

}  // namespace feed_heads_detail

bool raise_feed_relations_batch(Ctx& ctx, std::int64_t relations) {
    using namespace feed_heads_detail;
    ctx.require_db();
    ensure_feed_heads(ctx);
    return raise_relations_batch(ctx, relations);
}

}  // namespace qzn
