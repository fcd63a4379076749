// The fills of an existing database: the heads, the relations' flags and
// the posts' numbers, each in resumable batches under a cluster-wide lease.
#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "core/db_steps.hpp"
#include "core/derived_columns.hpp"
#include "core/leases.hpp"
#include "feed_heads/internal.hpp"

namespace qzn {

namespace feed_heads_detail {

// --- The fill of an existing database ----------------------------------------

constexpr std::string_view kFillLease = "feed_heads_fill";
constexpr std::chrono::seconds kFillLeaseTtl{60};
// A feed waits no longer than this for another client's fill, then fails
// (and tries again at its next call) rather than answer a short page.
constexpr std::chrono::seconds kFillWait{20};
// Each batch is one statement over a slice of the authors (by id) or of the
// memberships: a few hundred thousand index rows at most, well inside the
// server's statement bound.
constexpr std::int64_t kAuthorsPerBatch = 2000;
constexpr std::int64_t kMembersPerBatch = 5000;
constexpr int kLikesStage = 2;
constexpr int kDone = 3;

constexpr std::string_view kStartFill = "INSERT IGNORE INTO feed_heads_fill (name) VALUES (?)";
constexpr std::string_view kFillState =
    "SELECT stage, last_user, last_group, last_member, last_liker, last_liked FROM feed_heads_fill WHERE name = ?";
constexpr std::string_view kLastAuthor = "SELECT COALESCE(MAX(user_id), 0) FROM posts";
constexpr std::string_view kFillAuthors =
    "INSERT INTO feed_author_heads (user_id, public_at, public_id, friends_at, friends_id, followers_at, "
    "followers_id) SELECT p.user_id, MAX(IF(p.visibility = 'public', UNIX_TIMESTAMP(p.created_at), NULL)), "
    "MAX(IF(p.visibility = 'public', p.id, NULL)), MAX(IF(p.visibility = 'friends', UNIX_TIMESTAMP(p.created_at), "
    "NULL)), MAX(IF(p.visibility = 'friends', p.id, NULL)), MAX(IF(p.visibility = 'followers', "
    "UNIX_TIMESTAMP(p.created_at), NULL)), MAX(IF(p.visibility = 'followers', p.id, NULL)) FROM posts p WHERE "
    "p.user_id > ? AND p.user_id <= ? AND p.visibility IN ('public', 'friends', 'followers') AND " QZN_SHOWN_POST
    " GROUP BY p.user_id ON DUPLICATE KEY UPDATE " QZN_RAISED("public_at") ", " QZN_RAISED("public_id") ", " QZN_RAISED(
        "friends_at") ", " QZN_RAISED("friends_id") ", " QZN_RAISED("followers_at") ", " QZN_RAISED("followers_id");
constexpr std::string_view kAuthorsFilled = "UPDATE feed_heads_fill SET last_user = ? WHERE name = ?";
constexpr std::string_view kAuthorsDone = "UPDATE feed_heads_fill SET stage = 1 WHERE name = ?";
constexpr std::string_view kMembersBatchEnd =
    "SELECT gm.group_id, gm.user_id FROM group_members gm WHERE (gm.group_id > ? OR (gm.group_id = ? AND gm.user_id "
    "> ?)) ORDER BY gm.group_id, gm.user_id LIMIT 1 OFFSET 4999";
constexpr std::string_view kFillMembers =
    "INSERT INTO feed_group_heads (group_id, user_id, head_at, head_id) SELECT gm.group_id, gm.user_id, h.public_at, "
    "h.public_id FROM group_members gm JOIN feed_author_heads h ON h.user_id = gm.user_id AND h.public_at IS NOT "
    "NULL WHERE (gm.group_id > ? OR (gm.group_id = ? AND gm.user_id > ?)) AND " QZN_OPEN_AUTHOR("gm.user_id");
constexpr std::string_view kMembersUpTo = " AND (gm.group_id < ? OR (gm.group_id = ? AND gm.user_id <= ?))";
constexpr std::string_view kMembersRaise = " ON DUPLICATE KEY UPDATE " QZN_RAISED("head_at") ", " QZN_RAISED("head_id");
constexpr std::string_view kMembersFilled = "UPDATE feed_heads_fill SET last_group = ?, last_member = ? WHERE name = ?";
constexpr std::string_view kMembersDone = "UPDATE feed_heads_fill SET stage = 2 WHERE name = ?";
// The likes' post times, a slice of the likes' key at a time.
constexpr std::string_view kLikesBatchEnd =
    "SELECT pl.user_id, pl.post_id FROM post_likes pl FORCE INDEX (PRIMARY) WHERE (pl.user_id > ? OR (pl.user_id = ? "
    "AND pl.post_id > ?)) ORDER BY pl.user_id, pl.post_id LIMIT 1 OFFSET 4999";
// The post's time read by a subquery, not a join: a join would hold the
// posts' rows it reads, in the likes' order, until the batch ends.
constexpr std::string_view kFillLikes =
    "UPDATE post_likes pl FORCE INDEX (PRIMARY) SET pl.post_at = (SELECT p.created_at FROM posts p WHERE p.id = "
    "pl.post_id) WHERE pl.post_at IS NULL AND EXISTS (SELECT 1 FROM posts p WHERE p.id = pl.post_id) AND (pl.user_id "
    "> ? OR (pl.user_id = ? AND pl.post_id > ?))";
constexpr std::string_view kLikesUpTo = " AND (pl.user_id < ? OR (pl.user_id = ? AND pl.post_id <= ?))";
constexpr std::string_view kLikesFilled = "UPDATE feed_heads_fill SET last_liker = ?, last_liked = ? WHERE name = ?";
constexpr std::string_view kFillDone = "UPDATE feed_heads_fill SET stage = 3 WHERE name = ?";

struct FillState {
    int stage = 0;
    std::int64_t last_user = 0;
    std::string last_group;
    std::int32_t last_member = std::numeric_limits<std::int32_t>::min();
    std::int32_t last_liker = std::numeric_limits<std::int32_t>::min();
    std::int64_t last_liked = 0;
};

// The fills' transactions read committed rows: what they read of the posts
// (and of the likes, the memberships) is then a plain read that holds no
// row, so they neither wait on nor deadlock with the other walks of the
// posts (the search's, the place keys'), which hold the rows they write in
// the key's order; each fill writes rows of its own only, the posts' numbers
// in the same order.
db::Transaction begin_unlocked_reads(db::Pool& pool) {
    auto conn = pool.acquire();
    conn->exec_text("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
    return db::Transaction(std::move(conn));
}

// One batch of a fill and its cursor, in one transaction that reads
// committed rows (see `begin_unlocked_reads`); a deadlock or lock wait
// loser runs again.
template <typename Batch>
void fill_batch(db::Pool& pool, std::string_view label, Batch&& batch) {
    db_transaction_step(label, [&] {
        auto tx = begin_unlocked_reads(pool);
        batch(*tx);
        tx.commit();
    });
}

FillState fill_state(db::Pool& pool) {
    const auto row = pool.query_one(kFillState, kFillName);
    if (!row) return {};
    return {static_cast<int>(row->i64(0)), row->i64(1), row->str(2), row->i32(3), row->i32(4), row->i64(5)};
}

FillProgress heads_fill_progress(db::Pool& pool) {
    const auto state = fill_state(pool);
    FillProgress out;
    out.authors_done = state.stage >= 1;
    out.members_done = state.stage >= kLikesStage;
    out.authors_upto = state.stage == 0 ? state.last_user : 0;
    out.group = state.stage == 1 ? state.last_group : std::string();
    return out;
}

void fill_authors(db::Pool& pool, Lease& lease, FillState& state) {
    const auto last = pool.query_one(kLastAuthor)->i64(0);
    while (state.last_user < last) {
        const auto upto = state.last_user + kAuthorsPerBatch;
        fill_batch(pool, "feed heads fill", [&](db::Connection& tx) {
            tx.exec(kFillAuthors, state.last_user, upto);
            tx.exec(kAuthorsFilled, upto, kFillName);
        });
        state.last_user = upto;
        lease.renew();
    }
    pool.exec(kAuthorsDone, kFillName);
    state.stage = 1;
}

void fill_members(db::Pool& pool, Lease& lease, FillState& state) {
    for (;;) {
        const auto end = pool.query_one(kMembersBatchEnd, state.last_group, state.last_group, state.last_member);
        Statement s;
        s.add(kFillMembers, state.last_group, state.last_group, state.last_member);
        if (end) s.add(kMembersUpTo, end->str(0), end->str(0), end->i32(1));
        s.add(kMembersRaise);
        fill_batch(pool, "feed heads fill", [&](db::Connection& tx) {
            tx.exec(s.sql, std::span<const db::Value>(s.values));
            if (end) tx.exec(kMembersFilled, end->str(0), end->i32(1), kFillName);
        });
        if (!end) break;
        state.last_group = end->str(0);
        state.last_member = end->i32(1);
        lease.renew();
    }
    pool.exec(kMembersDone, kFillName);
    state.stage = kLikesStage;
}

// Each like gets its post's time (those written since already have it).
void fill_likes(db::Pool& pool, Lease& lease, FillState& state) {
    for (;;) {
        const auto end = pool.query_one(kLikesBatchEnd, state.last_liker, state.last_liker, state.last_liked);
        Statement s;
        s.add(kFillLikes, state.last_liker, state.last_liker, state.last_liked);
        if (end) s.add(kLikesUpTo, end->i32(0), end->i32(0), end->i64(1));
        fill_batch(pool, "feed heads fill", [&](db::Connection& tx) {
            tx.exec(s.sql, std::span<const db::Value>(s.values));
            if (end) tx.exec(kLikesFilled, end->i32(0), end->i64(1), kFillName);
        });
        if (!end) break;
        state.last_liker = end->i32(0);
        state.last_liked = end->i64(1);
        lease.renew();
    }
    pool.exec(kFillDone, kFillName);
    state.stage = kDone;
}

// Fills the heads of what the database holds, once for the whole cluster:
// one client at a time, each batch recorded, so that the next client goes
// on after an interruption. Writers keep the heads meanwhile; the fill only
// ever raises a head.
void fill_heads(Ctx& ctx, FillTurn turn) {
    auto& pool = ctx.db();
    pool.exec(kStartFill, kFillName);
    if (fill_state(pool).stage == kDone) return;
    auto lease = turn == FillTurn::IfFree ? Lease::try_take(pool, kFillLease, kFillLeaseTtl)
                                          : Lease::wait_take(pool, kFillLease, kFillLeaseTtl, kFillWait,
                                                             [&] { return fill_state(pool).stage == kDone; });
    auto state = fill_state(pool);
    if (state.stage == kDone) return;
    if (!lease && turn == FillTurn::IfFree) return;
    // Another client is still filling them: the caller answers as any read
    // that waited its time for the server.
    if (!lease) fail(std::string(db::kDbNoAnswer));
    if (state.stage == 0) fill_authors(pool, *lease, state);
    if (state.stage == 1) fill_members(pool, *lease, state);
    fill_likes(pool, *lease, state);
}

// --- The relations' flags of an existing database ----------------------------

// Set for the relations written before their triggers (1 for all of them),
// and again whenever those triggers are made anew: a slice of the follows,
// then of the friendships, at a time, each in its transaction with its
// cursor, under a cluster-wide lease, a few slices a pass of the loop. Until
// it ends a relation with a 1 only costs the read of the other's heads.
constexpr std::string_view kRelationsFillLease = "feed_relations_fill";
constexpr std::chrono::seconds kRelationsFillPassTime{4};
constexpr int kFollowsStage = 0;
constexpr int kFriendshipsStage = 1;
constexpr int kRelationsDone = 2;
constexpr std::string_view kRelationsFillStage = "SELECT stage FROM feed_relations_fill WHERE name = ?";
constexpr std::string_view kRelationsFillHeld =
    "SELECT stage, last_follower, last_followee, last_friendship FROM feed_relations_fill WHERE name = ? FOR UPDATE";
constexpr std::string_view kHeadsHeld =
    "SELECT h.user_id, " QZN_HAS_HEADS("h") " FROM feed_author_heads h FORCE INDEX (PRIMARY) WHERE h.user_id IN (";
constexpr std::string_view kHeadsHeldEnd = ") ORDER BY h.user_id FOR UPDATE";
constexpr std::string_view kWriteSilentHeads = "INSERT INTO feed_author_heads (user_id, relations_made) VALUES ";
constexpr std::string_view kWriteSilentHeadsEnd = " ON DUPLICATE KEY UPDATE relations_made = relations_made + 1";

// The slice's accounts' heads rows are held first, in their key's order, as
// the writers of a post or a relation hold them before the relation rows;
// those without heads are written (made where missing), as a relation
// writes them, so that a first post written meanwhile through another node
// conflicts with the batch.
void hold_heads(db::Connection& tx, std::vector<std::int32_t> accounts) {
    std::sort(accounts.begin(), accounts.end());
    accounts.erase(std::unique(accounts.begin(), accounts.end()), accounts.end());
    if (accounts.empty()) return;
    Statement held;
    held.add(kHeadsHeld);
    for (std::size_t i = 0; i < accounts.size(); ++i) held.add(i ? ", ?" : "?", accounts[i]);
    held.add(kHeadsHeldEnd);
    std::set<std::int32_t> showing;
    for (const auto& row : tx.query(held.sql, std::span<const db::Value>(held.values)))
        if (row.i64(1) != 0) showing.insert(row.i32(0));
    Statement silent;
    silent.add(kWriteSilentHeads);
    bool any = false;
    for (const auto account : accounts) {
        if (showing.contains(account)) continue;
        silent.add(any ? ", (?, 1)" : "(?, 1)", account);
        any = true;
    }
    silent.add(kWriteSilentHeadsEnd);
    if (any) tx.exec(silent.sql, std::span<const db::Value>(silent.values));
}

// A slice is the 2,000 relations after the cursor.
constexpr std::string_view kFollowsBatchEnd =
    "SELECT uf.follower_id, uf.followee_id FROM user_follows uf FORCE INDEX (PRIMARY) WHERE (uf.follower_id > ? OR "
    "(uf.follower_id = ? AND uf.followee_id > ?)) ORDER BY uf.follower_id, uf.followee_id LIMIT 1 OFFSET 1999";
constexpr std::string_view kFollowsFrom = " (uf.follower_id > ? OR (uf.follower_id = ? AND uf.followee_id > ?))";
constexpr std::string_view kFollowsUpTo = " AND (uf.follower_id < ? OR (uf.follower_id = ? AND uf.followee_id <= ?))";
constexpr std::string_view kSliceFollowees = "SELECT uf.followee_id FROM user_follows uf FORCE INDEX (PRIMARY) WHERE";
constexpr std::string_view kSetFollowsShown =
    "UPDATE user_follows uf FORCE INDEX (PRIMARY) JOIN feed_author_heads h ON h.user_id = uf.followee_id SET "
    "uf.followee_shows = (" QZN_HAS_HEADS("h") ") WHERE uf.followee_shows <> (" QZN_HAS_HEADS("h") ") AND";
constexpr std::string_view kFollowsFilled =
    "UPDATE feed_relations_fill SET last_follower = ?, last_followee = ? WHERE name = ?";

constexpr std::string_view kFriendshipsBatchEnd =
    "SELECT f.id FROM friendships f FORCE INDEX (PRIMARY) WHERE f.id > ? ORDER BY f.id LIMIT 1 OFFSET 1999";
constexpr std::string_view kFriendshipsFrom = " f.id > ?";
constexpr std::string_view kFriendshipsUpTo = " AND f.id <= ?";
constexpr std::string_view kSliceFriends = "SELECT f.user_a, f.user_b FROM friendships f FORCE INDEX (PRIMARY) WHERE";
constexpr std::string_view kSetFriendshipsShown =
    "UPDATE friendships f FORCE INDEX (PRIMARY) LEFT JOIN feed_author_heads ha ON ha.user_id = f.user_a LEFT JOIN "
    "feed_author_heads hb ON hb.user_id = f.user_b SET f.user_a_shows = (" QZN_HAS_HEADS(
        "ha") "), f.user_b_shows = (" QZN_HAS_HEADS("hb") ") WHERE (f.user_a_shows <> (" QZN_HAS_HEADS(
        "ha") ") OR f.user_b_shows <> (" QZN_HAS_HEADS("hb") ")) AND";
constexpr std::string_view kFriendshipsFilled = "UPDATE feed_relations_fill SET last_friendship = ? WHERE name = ?";
constexpr std::string_view kRelationsNextStage = "UPDATE feed_relations_fill SET stage = ? WHERE name = ?";

// The flags of one slice: the accounts its rows name (every column of
// `accounts_sql`) held, then each flag set from their heads.
template <typename Slice>
void set_slice_flags(db::Connection& tx, std::string_view accounts_sql, std::string_view set_sql, Slice&& slice) {
    Statement accounts;
    accounts.add(accounts_sql);
    slice(accounts);
    std::vector<std::int32_t> held;
    for (const auto& row : tx.query(accounts.sql, std::span<const db::Value>(accounts.values)))
        for (std::size_t column = 0; column < row.size(); ++column) held.push_back(row.i32(column));
    hold_heads(tx, std::move(held));
    Statement set;
    set.add(set_sql);
    slice(set);
    tx.exec(set.sql, std::span<const db::Value>(set.values));
}

// One slice of the follows in the fill's transaction; false at their end.
bool fill_follows_slice(db::Connection& tx, const db::Row& state) {
    const auto follower = state.i32(1);
    const auto followee = state.i32(2);
    const auto end = tx.query_one(kFollowsBatchEnd, follower, follower, followee);
    set_slice_flags(tx, kSliceFollowees, kSetFollowsShown, [&](Statement& s) {
        s.add(kFollowsFrom, follower, follower, followee);
        if (end) s.add(kFollowsUpTo, end->i32(0), end->i32(0), end->i32(1));
    });
    if (end) tx.exec(kFollowsFilled, end->i32(0), end->i32(1), kRelationsFillName);
    return static_cast<bool>(end);
}

// One slice of the friendships in the fill's transaction; false at their end.
bool fill_friendships_slice(db::Connection& tx, const db::Row& state) {
    const auto from = state.i64(3);
    const auto end = tx.query_one(kFriendshipsBatchEnd, from);
    set_slice_flags(tx, kSliceFriends, kSetFriendshipsShown, [&](Statement& s) {
        s.add(kFriendshipsFrom, from);
        if (end) s.add(kFriendshipsUpTo, end->i64(0));
    });
    if (end) tx.exec(kFriendshipsFilled, end->i64(0), kRelationsFillName);
    return static_cast<bool>(end);
}

// One slice in its transaction; false once the fill has ended.
bool fill_relations_batch(Ctx& ctx) {
    return db_transaction_step("feed relations fill", [&] {
        auto tx = ctx.db().begin();
        const auto state = tx->query_one(kRelationsFillHeld, kRelationsFillName);
        if (!state || state->i64(0) >= kRelationsDone) return false;
        const auto stage = static_cast<int>(state->i64(0));
        const bool more =
            stage == kFollowsStage ? fill_follows_slice(*tx, *state) : fill_friendships_slice(*tx, *state);
        if (!more) tx->exec(kRelationsNextStage, stage + 1, kRelationsFillName);
        tx.commit();
        return more || stage + 1 < kRelationsDone;
    });
}

// --- The posts' numbers of an existing database -------------------------------

// Numbers the posts of the authors not numbered yet, a slice of the heads
// rows at a time, each with its rows held (a post written meanwhile waits,
// or conflicts on a cluster, and is numbered after them), and the likes of
// those posts with them (see `OrderFillSizes`); then gives each like left
// its post's author and number, a slice of the likes at a time. An author
// whose posts bear numbers already (his row was made again) is left
// unnumbered for good: his old numbers may sit in likes.
//
// Then, since the walk of the heads rows passes over an author who had no
// row when it came to him (his posts all in channels or seeded, or written
// before the triggers) and whose row was made later (by a relation, a post,
// a fill), the authors of the posts are swept once, a slice of them at a
// time: each one whose row is missing or still unnumbered is handed to the
// renumbering (state 2, which every release reads as the 0 it had), so
// that no author is left read one by one for good. The releases before
// this one end the numbering at the sweep's stage and leave it to this
// one; a fill started again by any release sweeps again after its end.
constexpr std::string_view kOrderFillLease = "feed_order_fill";
constexpr std::chrono::seconds kOrderFillPassTime{4};
constexpr int kOrderLikesStage = 1;
constexpr int kOrderSweepStage = 2;
constexpr int kOrderDone = 3;
constexpr std::string_view kOrderFillStage = "SELECT stage FROM feed_order_fill WHERE name = ?";
constexpr std::string_view kOrderFillHeld =
    "SELECT stage, last_user, last_liker, last_liked, last_swept FROM feed_order_fill WHERE name = ? FOR UPDATE";
constexpr std::string_view kOrderSliceEnd =
    "SELECT h.user_id FROM feed_author_heads h FORCE INDEX (PRIMARY) WHERE h.user_id > ? ORDER BY h.user_id LIMIT 1 "
    "OFFSET ?";
// A slice also ends at the author of the 2,000th post after the cursor, so
// that it writes a few thousand posts (and holds them) at most.
constexpr std::string_view kOrderSlicePostsEnd =
    "SELECT p.user_id FROM posts p FORCE INDEX (idx_posts_user_created) WHERE p.user_id > ? ORDER BY p.user_id LIMIT "
    "1 OFFSET ?";
constexpr std::string_view kOrderSlice =
    "SELECT h.user_id FROM feed_author_heads h FORCE INDEX (PRIMARY) WHERE h.user_id > ? AND h.seq_state = 0";
constexpr std::string_view kOrderSliceUpTo = " AND h.user_id <= ?";
constexpr std::string_view kOrderSliceHeld = " ORDER BY h.user_id FOR UPDATE";
constexpr std::string_view kNumberedAlready =
    "SELECT DISTINCT p.user_id FROM posts p FORCE INDEX (idx_posts_user_seq) WHERE p.feed_seq IS NOT NULL AND "
    "p.user_id IN (";
constexpr std::string_view kLeaveUnnumbered = "UPDATE feed_author_heads SET seq_state = 2 WHERE user_id IN (";
// The numbers are read first, then written by id in the key's order: an
// update joined to its read would hold every post it reads, in the authors'
// order, beside walks that hold them by id.
constexpr std::string_view kPostNumbers =
    "SELECT q.id, ROW_NUMBER() OVER (PARTITION BY q.user_id ORDER BY q.created_at, q.id) FROM posts q FORCE INDEX "
    "(idx_posts_user_created) WHERE q.user_id IN (";
constexpr std::string_view kNumberPosts = "UPDATE posts SET feed_seq = CASE id";
constexpr std::size_t kPostsNumberedPerStatement = 500;
constexpr std::string_view kNumbered =
    "UPDATE feed_author_heads h SET h.seq_state = 1, h.seq_top = (SELECT COALESCE(MAX(p.feed_seq), 0) FROM posts p "
    "FORCE INDEX (idx_posts_user_seq) WHERE p.user_id = h.user_id), h.seq_top_at = (SELECT "
    "UNIX_TIMESTAMP(p.created_at) FROM posts p FORCE INDEX "
    "(idx_posts_user_created) WHERE p.user_id = h.user_id ORDER BY p.created_at DESC, p.id DESC LIMIT 1), "
    "h.seq_top_id = (SELECT p.id FROM posts p FORCE INDEX (idx_posts_user_created) WHERE p.user_id = h.user_id "
    "ORDER BY p.created_at DESC, p.id DESC LIMIT 1) WHERE h.user_id IN (";
// The sweep's cursor is set back while the authors are walked: a fill
// started again by a release that knows no sweep sweeps from the first.
constexpr std::string_view kOrderAuthorsFilled =
    "UPDATE feed_order_fill SET last_user = ?, last_swept = -2147483648 WHERE name = ?";
constexpr std::string_view kOrderNextStage = "UPDATE feed_order_fill SET stage = ? WHERE name = ?";
// The post read by subqueries, which hold nothing, not by a join. A like
// whose post moved meanwhile got its author from the move (whose trigger
// writes it): one whose author is no longer the post's, as this statement
// read it, is left as the move wrote it. The likes are read on the index
// named, and kept to the rows the statement's end names.
#define QZN_NUMBER_LIKES(index)                                                                                     \
    "UPDATE post_likes pl FORCE INDEX (" index                                                                      \
    ") SET pl.post_user = (SELECT p.user_id FROM posts p WHERE p.id = "                                             \
    "pl.post_id), pl.post_seq = (SELECT p.feed_seq FROM posts p WHERE p.id = pl.post_id), pl.post_at = "            \
    "COALESCE(pl.post_at, (SELECT p.created_at FROM posts p WHERE p.id = pl.post_id)) WHERE EXISTS (SELECT 1 FROM " \
    "posts p WHERE p.id = pl.post_id AND (pl.post_user IS NULL OR (pl.post_seq IS NULL AND p.feed_seq IS NOT NULL " \
    "AND p.user_id = pl.post_user))) AND "
constexpr std::string_view kOrderLikesFill =
    QZN_NUMBER_LIKES("PRIMARY") "(pl.user_id > ? OR (pl.user_id = ? AND pl.post_id > ?))";
// The likes of the posts a slice numbered, by their posts (see
// `number_slice_likes`).
constexpr std::string_view kNumberPostsLikes = QZN_NUMBER_LIKES("idx_post_likes_post") "pl.post_id IN (";
// The likes of a few posts in the order of the posts, read no further than
// the statement's LIMIT: a popular post's are counted only as far as it.
constexpr std::string_view kSliceLikes =
    "SELECT pl.post_id FROM post_likes pl FORCE INDEX (idx_post_likes_post) WHERE pl.post_id IN (";
constexpr std::string_view kSliceLikesEnd = ") ORDER BY pl.post_id LIMIT ?";
// The likes the counts of one slice read at most, as a multiple of its
// budget of likes written: a slice of many popular posts leaves the rest.
constexpr std::int64_t kLikesReadPerWritten = 4;
constexpr std::string_view kRenumberLease = "feed_renumber";
constexpr std::string_view kOrderLikesFilled =
    "UPDATE feed_order_fill SET last_liker = ?, last_liked = ? WHERE name = ?";
// The sweep's slice: the next authors of posts after its cursor, one index
// dive each (the server reads the index for the group-by, not every post).
constexpr std::int64_t kAuthorsSweptPerSlice = 500;
constexpr std::string_view kSweepAuthors =
    "SELECT DISTINCT p.user_id FROM posts p FORCE INDEX (idx_posts_user_seq) WHERE p.user_id > ? ORDER BY p.user_id "
    "LIMIT ?";
constexpr std::string_view kSweepNumbered =
    "SELECT h.user_id FROM feed_author_heads h FORCE INDEX (PRIMARY) WHERE h.seq_state <> 0 AND h.user_id IN (";
// An account being deleted has nothing written for it from its deletion's
// first step on, which writes this row: read with a lock, the sweep and
// that step take turns. An author without an account gets no row.
constexpr std::string_view kSweepAccounts =
    "SELECT u.id FROM users u FORCE INDEX (PRIMARY) WHERE u.deletion_scheduled_at IS NULL AND u.id IN (";
constexpr std::string_view kSweepAccountsHeld = ") ORDER BY u.id LOCK IN SHARE MODE";
// A state written meanwhile (his first post, the renumbering's end) stays.
constexpr std::string_view kSweepHandOver = "INSERT INTO feed_author_heads (user_id, seq_state) VALUES ";
constexpr std::string_view kSweepHandOverEnd = " ON DUPLICATE KEY UPDATE seq_state = IF(seq_state = 0, 2, seq_state)";
constexpr std::string_view kOrderSwept = "UPDATE feed_order_fill SET last_swept = ? WHERE name = ?";

Statement with_ids(std::string_view head, const std::vector<std::int32_t>& ids, std::string_view tail = ")") {
    Statement s;
    s.add(head);
    for (std::size_t i = 0; i < ids.size(); ++i) s.add(i ? ", ?" : "?", ids[i]);
    s.add(tail);
    return s;
}

void write_post_numbers(db::Connection& tx, std::vector<std::pair<std::int64_t, std::int64_t>> numbers) {
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t from = 0; from < numbers.size(); from += kPostsNumberedPerStatement) {
        const auto until = std::min(numbers.size(), from + kPostsNumberedPerStatement);
        Statement write;
        write.add(kNumberPosts);
        for (std::size_t i = from; i < until; ++i) write.add(" WHEN ? THEN ?", numbers[i].first, numbers[i].second);
        write.add(" END WHERE id IN (");
        for (std::size_t i = from; i < until; ++i) write.add(i > from ? ", ?" : "?", numbers[i].first);
        write.add(") ORDER BY id");
        tx.exec(write.sql, std::span<const db::Value>(write.values));
    }
}

// The posts of `authors` numbered in their order: the numbers read, then
// written as `write_post_numbers` writes them. Answers the posts' ids,
// lowest first.
std::vector<std::int64_t> number_posts(db::Connection& tx, const std::vector<std::int32_t>& authors) {
    const auto read = with_ids(kPostNumbers, authors);
    std::vector<std::pair<std::int64_t, std::int64_t>> numbers;
    std::vector<std::int64_t> ids;
    for (const auto& row : tx.query(read.sql, std::span<const db::Value>(read.values))) {
        numbers.emplace_back(row.i64(0), row.i64(1));
        ids.push_back(row.i64(0));
    }
    write_post_numbers(tx, std::move(numbers));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The likes of the posts just numbered (`posts`, lowest id first) get
// their post's author and number in the slice's transaction, so that a
// viewer's likes of an author the fill passed are read by author at once,
// not one post at a time until the likes' stage reaches him. The likes are
// counted no further than the budget (and a few times it in all): a
// popular post's are left to the likes' stage, whose slices are bounded, as
// are the posts past the budget. Written after the posts, in their order,
// as a like's writer holds its post before its like.
void number_slice_likes(db::Connection& tx, const std::vector<std::int64_t>& posts, const OrderFillSizes& sizes) {
    std::vector<std::int64_t> chosen;
    std::int64_t budget = sizes.likes;
    std::int64_t reads = kLikesReadPerWritten * sizes.likes;
    std::size_t next = 0;
    // Each count reads the likes of the next posts in their order, as far as
    // the budget allows (one more, to know it is passed): a post counted whole
    // is taken unless popular; one counted in part ends the counts, unless
    // its part tells already that it is popular, in which case the counts go
    // on after it.
    while (next < posts.size() && budget > 0 && reads > 0) {
        const auto until = std::min(posts.size(), next + kPostsNumberedPerStatement);
        const auto most = std::min(budget, reads) + 1;
        Statement count;
        count.add(kSliceLikes);
        for (std::size_t i = next; i < until; ++i) count.add(i > next ? ", ?" : "?", posts[i]);
        count.add(kSliceLikesEnd, most);
        std::vector<std::pair<std::int64_t, std::int64_t>> likes;
        const auto rows = tx.query(count.sql, std::span<const db::Value>(count.values));
        for (const auto& row : rows) {
            if (likes.empty() || likes.back().first != row.i64(0)) likes.emplace_back(row.i64(0), 0);
            ++likes.back().second;
        }
        reads -= static_cast<std::int64_t>(rows.size());
        const bool cut = static_cast<std::int64_t>(rows.size()) == most;
        const auto whole = likes.size() - (cut ? 1 : 0);
        for (std::size_t i = 0; i < whole && budget > 0; ++i) {
            const auto [post, n] = likes[i];
            if (n > sizes.popular) continue;
            if (n > budget) {
                budget = 0;
                break;
            }
            budget -= n;
            chosen.push_back(post);
        }
        if (!cut) {
            next = until;
        } else if (likes.back().second > sizes.popular) {
            next = static_cast<std::size_t>(std::upper_bound(posts.begin(), posts.end(), likes.back().first) -
                                            posts.begin());
        } else {
            break;
        }
    }
    for (std::size_t from = 0; from < chosen.size(); from += kPostsNumberedPerStatement) {
        const auto until = std::min(chosen.size(), from + kPostsNumberedPerStatement);
        Statement write;
        write.add(kNumberPostsLikes);
        for (std::size_t i = from; i < until; ++i) write.add(i > from ? ", ?" : "?", chosen[i]);
        write.add(")");
        tx.exec(write.sql, std::span<const db::Value>(write.values));
    }
}

// One slice of the authors in the fill's transaction; false at their end.
bool number_authors_slice(db::Connection& tx, const db::Row& state, const OrderFillSizes& sizes) {
    const auto from = state.i32(1);
    auto end = tx.query_one(kOrderSliceEnd, from, sizes.authors - 1);
    if (const auto posts_end = tx.query_one(kOrderSlicePostsEnd, from, sizes.posts - 1);
        posts_end && (!end || posts_end->i32(0) < end->i32(0)))
        end = posts_end;
    Statement slice;
    slice.add(kOrderSlice, from);
    if (end) slice.add(kOrderSliceUpTo, end->i32(0));
    slice.add(kOrderSliceHeld);
    std::vector<std::int32_t> authors;
    for (const auto& row : tx.query(slice.sql, std::span<const db::Value>(slice.values))) authors.push_back(row.i32(0));
    if (!authors.empty()) {
        const auto numbered = with_ids(kNumberedAlready, authors);
        std::set<std::int32_t> already;
        for (const auto& row : tx.query(numbered.sql, std::span<const db::Value>(numbered.values)))
            already.insert(row.i32(0));
        std::vector<std::int32_t> rest;
        std::vector<std::int32_t> left(already.begin(), already.end());
        for (auto author : authors)
            if (!already.contains(author)) rest.push_back(author);
        if (!left.empty()) {
            const auto s = with_ids(kLeaveUnnumbered, left);
            tx.exec(s.sql, std::span<const db::Value>(s.values));
        }
        if (!rest.empty()) {
            number_slice_likes(tx, number_posts(tx, rest), sizes);
            const auto done = with_ids(kNumbered, rest);
            tx.exec(done.sql, std::span<const db::Value>(done.values));
        }
    }
    if (end) tx.exec(kOrderAuthorsFilled, end->i32(0), kOrderFillName);
    return static_cast<bool>(end);
}

// One slice of the likes in the fill's transaction; false at their end.
bool order_likes_slice(db::Connection& tx, const db::Row& state) {
    const auto liker = state.i32(2);
    const auto liked = state.i64(3);
    const auto end = tx.query_one(kLikesBatchEnd, liker, liker, liked);
    Statement s;
    s.add(kOrderLikesFill, liker, liker, liked);
    if (end) s.add(kLikesUpTo, end->i32(0), end->i32(0), end->i64(1));
    tx.exec(s.sql, std::span<const db::Value>(s.values));
    if (end) tx.exec(kOrderLikesFilled, end->i32(0), end->i64(1), kOrderFillName);
    return static_cast<bool>(end);
}

// One slice of the sweep in the fill's transaction; false at its end,
// which sets its cursor back for the next fill.
bool sweep_authors_slice(db::Connection& tx, const db::Row& state) {
    std::vector<std::int32_t> authors;
    for (const auto& row : tx.query(kSweepAuthors, state.i32(4), kAuthorsSweptPerSlice)) authors.push_back(row.i32(0));
    const bool more = static_cast<std::int64_t>(authors.size()) == kAuthorsSweptPerSlice;
    if (!authors.empty()) {
        const auto numbered = with_ids(kSweepNumbered, authors);
        std::set<std::int32_t> passed;
        for (const auto& row : tx.query(numbered.sql, std::span<const db::Value>(numbered.values)))
            passed.insert(row.i32(0));
        std::vector<std::int32_t> left;
        for (const auto author : authors)
            if (!passed.contains(author)) left.push_back(author);
        std::vector<std::int32_t> accounts;
        if (!left.empty()) {
            const auto held = with_ids(kSweepAccounts, left, kSweepAccountsHeld);
            for (const auto& row : tx.query(held.sql, std::span<const db::Value>(held.values)))
                accounts.push_back(row.i32(0));
        }
        if (!accounts.empty()) {
            Statement hand;
            hand.add(kSweepHandOver);
            for (std::size_t i = 0; i < accounts.size(); ++i) hand.add(i ? ", (?, 2)" : "(?, 2)", accounts[i]);
            hand.add(kSweepHandOverEnd);
            tx.exec(hand.sql, std::span<const db::Value>(hand.values));
        }
    }
    tx.exec(kOrderSwept, more ? authors.back() : std::numeric_limits<std::int32_t>::min(), kOrderFillName);
    return more;
}

bool fill_order_batch(Ctx& ctx, const OrderFillSizes& sizes) {
    return db_transaction_step("feed order fill", [&] {
        auto tx = begin_unlocked_reads(ctx.db());
        const auto state = tx->query_one(kOrderFillHeld, kOrderFillName);
        if (!state || state->i64(0) >= kOrderDone) return false;
        const auto stage = static_cast<int>(state->i64(0));
        const bool more = stage == kOrderSweepStage   ? sweep_authors_slice(*tx, *state)
                          : stage == kOrderLikesStage ? order_likes_slice(*tx, *state)
                                                      : number_authors_slice(*tx, *state, sizes);
        if (!more) tx->exec(kOrderNextStage, stage + 1, kOrderFillName);
        tx.commit();
        return more || stage + 1 < kOrderDone;
    });
}

}  // namespace feed_heads_detail

void fill_feed_heads(Ctx& ctx) {
    using namespace feed_heads_detail;
    db_step("feed heads fill", [&] { fill_heads(ctx); });
}

void fill_feed_relations(Ctx& ctx) {
    using namespace feed_heads_detail;
    ctx.require_db();
    ensure_feed_heads(ctx);
    auto& pool = ctx.db();
    // Started again since (by another client's start), or held by another
    // client at this one's start: the pages read around it meanwhile.
    if (fill_state(pool).stage < kDone) db_step("feed heads fill", [&] { fill_heads(ctx, FillTurn::IfFree); });
    const auto stage = pool.query_one(kRelationsFillStage, kRelationsFillName);
    const bool filling = stage && stage->i64(0) < kRelationsDone;
    const bool raising = !pool.query(kQueued, 1).empty();
    if (!filling && !raising) return;
    // One client works on the flags at a time; the others leave the work to
    // it. The first posts' flags come first: pages read their authors'
    // relations apart meanwhile.
    run_batches_under_lease(pool, kRelationsFillLease, kFillLeaseTtl, kRelationsFillPassTime, [&] {
        if (raise_relations_batch(ctx, kRelationsRaisedPerBatch)) return true;
        return filling && fill_relations_batch(ctx);
    });
}

bool fill_feed_order_batch(Ctx& ctx, const OrderFillSizes& sizes) {
    using namespace feed_heads_detail;
    return fill_order_batch(ctx, sizes);
}

void fill_feed_order(Ctx& ctx) {
    using namespace feed_heads_detail;
    ctx.require_db();
    ensure_feed_heads(ctx);
    auto& pool = ctx.db();
    // No fill row: the numbers' triggers are not all there, and nothing
    // keeps the numbers.
    const auto stage = pool.query_one(kOrderFillStage, kOrderFillName);
    if (!stage) return;
    // The posts' place keys are filled first: the two walks hold the posts'
    // rows in other orders (the place keys by id, the numbers by author),
    // and beside each other they deadlock.
    if (!derived_fill_over(pool, kPostsPlaceKeysFill)) return;
    if (stage->i64(0) < kOrderDone) {
        run_batches_under_lease(pool, kOrderFillLease, kFillLeaseTtl, kOrderFillPassTime,
                                [&] { return fill_order_batch(ctx, {}); });
        // The authors the fill and its sweep left ended are numbered again
        // in the same pass, not a period later.
        const auto now = pool.query_one(kOrderFillStage, kOrderFillName);
        if (!now || now->i64(0) < kOrderDone) return;
    }
    // A state of 1 set back for an author is only kept by the numbers'
    // triggers.
    if (!order_triggers_there(*pool.acquire())) return;
    run_batches_under_lease(pool, kRenumberLease, kFillLeaseTtl, kOrderFillPassTime,
                            [&] { return renumber_ended_authors_batch(ctx); });
}

}  // namespace qzn
