// The posts of an author whose numbers ended (a post written back in time,
// or moved) numbered again in the background, so that a for-you page passes
// over the runs of his posts the viewer liked again without reading them.
#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/db_steps.hpp"
#include "feed_heads/internal.hpp"

namespace qzn {

namespace feed_heads_detail {

// The readers of every release take an author's `seq_state` of 1 as "each
// of his posts bears its number in his order" and follow his likes' numbers
// down to 1. So the state comes back only once every post of his is
// numbered, and each number a like of his holds is either its post's or one
// that no post of his bears: his posts are numbered above every number he
// ever had (his `seq_top`, which every numbering batch raises, and his
// posts' highest number; past the posts' ids when his heads row was made
// again and lost its count). A like that kept an older number then breaks a
// run, which costs a read, and never passes over a post. Meanwhile the
// state stays 2 and the readers read his posts one by one.
//
// One author at a time, in the order of the ids, under the loop's lease.
// The job's row says where it is: stage 0 his posts in their order (after
// `after_at`, `after_id`; `next_seq` the next number), 1 his likes (after
// the post numbered `like_seq` and its liker `like_user`), 2 the last step,
// which numbers the posts written meanwhile and sets the state, all under
// his heads row's lock. A post written or moved back in time meanwhile (not
// newer than the last one numbered) sends him back to the walk of the ended
// authors, whose next turn starts him again above the numbers given so far.
constexpr std::string_view kRenumberName = "feed_renumber";
constexpr std::int64_t kEnded = 2;
constexpr int kRenumberPosts = 0;
constexpr int kRenumberLikes = 1;
constexpr int kRenumberLast = 2;
// The posts written meanwhile that the last step numbers itself; past them,
// the numbering goes on from where it stopped.
constexpr std::int64_t kStragglersMost = 100;
// Numbers stay well inside the column's range: an author who would pass it
// keeps the reading one by one.
constexpr std::int64_t kHighestBase = std::numeric_limits<std::int32_t>::max() / 2;
constexpr std::int32_t kNoUser = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kEveryUser = std::numeric_limits<std::int32_t>::max();

constexpr std::string_view kStartRenumber = "INSERT IGNORE INTO feed_renumber (name) VALUES (?)";
constexpr std::string_view kRenumberHeld =
    "SELECT author, last_author, stage, base, next_seq, after_at, after_id, like_seq, like_user FROM feed_renumber "
    "WHERE name = ? FOR UPDATE";
constexpr std::string_view kNextEnded =
    "SELECT user_id FROM feed_author_heads FORCE INDEX (idx_feed_author_heads_seq_state) WHERE seq_state = 2 AND "
    "user_id > ? ORDER BY user_id LIMIT 1";
// An account being deleted has nothing written for it from its deletion's
// first step on, which writes this row: read with a lock, the step and the
// deletion's first step take turns.
constexpr std::string_view kAccountStays =
    "SELECT deletion_scheduled_at IS NULL FROM users FORCE INDEX (PRIMARY) WHERE id = ? LOCK IN SHARE MODE";
// An author the job cannot number (his posts have no account, or his
// numbers would leave the column's range) is left read one by one for good,
// out of the ended authors' walk: a state of 3, which every release's
// readers read as not numbered, its writers keep, and a move of one of his
// posts turns back into 2.
constexpr std::string_view kGiveUp = "UPDATE feed_author_heads SET seq_state = 3 WHERE user_id = ? AND seq_state = 2";
constexpr std::string_view kHeadHeld =
    "SELECT seq_state, seq_top FROM feed_author_heads FORCE INDEX (PRIMARY) WHERE user_id = ? FOR UPDATE";
constexpr std::string_view kHeadState =
    "SELECT seq_state FROM feed_author_heads FORCE INDEX (PRIMARY) WHERE user_id = ?";
constexpr std::string_view kHighestNumber =
    "SELECT COALESCE(MAX(feed_seq), 0) FROM posts FORCE INDEX (idx_posts_user_seq) WHERE user_id = ?";
// No author was ever given a number above the posts ever written.
constexpr std::string_view kPostsEver =
    "SELECT GREATEST(COALESCE((SELECT MAX(id) FROM posts), 0), COALESCE((SELECT AUTO_INCREMENT FROM "
    "information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'posts'), 0))";
constexpr std::string_view kRaiseTop = "UPDATE feed_author_heads SET seq_top = GREATEST(seq_top, ?) WHERE user_id = ?";
constexpr std::string_view kBeginAuthor =
    "UPDATE feed_renumber SET author = ?, stage = 0, base = ?, next_seq = ?, after_at = NULL, after_id = NULL, "
    "like_seq = ?, like_user = 2147483647 WHERE name = ?";
constexpr std::string_view kLeaveAuthor = "UPDATE feed_renumber SET author = NULL, last_author = ? WHERE name = ?";
constexpr std::string_view kPostsInOrder =
    "SELECT p.id, UNIX_TIMESTAMP(p.created_at) FROM posts p FORCE INDEX (idx_posts_user_created) WHERE p.user_id = ?";
constexpr std::string_view kPostsAfter =
    " AND (p.created_at > FROM_UNIXTIME(?) OR (p.created_at = FROM_UNIXTIME(?) AND p.id > ?))";
constexpr std::string_view kOldestFirst = " ORDER BY p.created_at, p.id LIMIT ?";
constexpr std::string_view kPostsNumbered =
    "UPDATE feed_renumber SET stage = ?, next_seq = ?, after_at = ?, after_id = ? WHERE name = ?";
constexpr std::string_view kNumberedPosts =
    "SELECT p.id, p.feed_seq FROM posts p FORCE INDEX (idx_posts_user_seq) WHERE p.user_id = ? AND p.feed_seq >= ? "
    "ORDER BY p.feed_seq LIMIT ?";
constexpr std::string_view kPostLikers =
    "SELECT pl.user_id FROM post_likes pl FORCE INDEX (idx_post_likes_post) WHERE pl.post_id = ? AND pl.user_id > ? "
    "ORDER BY pl.user_id LIMIT ?";
// The number read again from the post as the like is written: a post moved
// meanwhile has none, and its likes another author (left as the move wrote
// them).
constexpr std::string_view kNumberLikes =
    "UPDATE post_likes pl FORCE INDEX (idx_post_likes_post) SET pl.post_seq = (SELECT p.feed_seq FROM posts p WHERE "
    "p.id = pl.post_id AND p.user_id = pl.post_user) WHERE pl.post_id = ? AND pl.user_id > ? AND pl.user_id <= ? AND "
    "pl.post_user = ? AND NOT pl.post_seq <=> ?";
constexpr std::string_view kLikesNumbered =
    "UPDATE feed_renumber SET stage = ?, like_seq = ?, like_user = ? WHERE name = ?";
constexpr std::string_view kNumberedAtOrBelow =
    "SELECT 1 FROM posts FORCE INDEX (idx_posts_user_seq) WHERE user_id = ? AND feed_seq <= ? LIMIT 1";
constexpr std::string_view kUnnumbered =
    "SELECT id, UNIX_TIMESTAMP(created_at) FROM posts FORCE INDEX (idx_posts_user_seq) WHERE user_id = ? AND "
    "feed_seq IS NULL ORDER BY created_at, id LIMIT ?";
constexpr std::string_view kNumberPostLikes =
    "UPDATE post_likes FORCE INDEX (idx_post_likes_post) SET post_seq = ? WHERE post_id = ? AND post_user = ?";
constexpr std::string_view kBackToPosts = "UPDATE feed_renumber SET stage = 0 WHERE name = ?";
constexpr std::string_view kNumberedAgain =
    "UPDATE feed_author_heads SET seq_state = 1, seq_top = ?, seq_top_at = ?, seq_top_id = ? WHERE user_id = ? AND "
    "seq_state = 2";

struct RenumberJob {
    std::int32_t author = 0;
    std::int32_t last_user = kNoUser;
    int stage = kRenumberPosts;
    std::int64_t base = 0;
    std::int64_t next_seq = 1;
    std::optional<Key> after;  // the last post numbered
    std::int64_t like_seq = 0;
    std::int32_t like_user = kEveryUser;
};

std::optional<RenumberJob> held_job(db::Connection& tx) {
    tx.exec(kStartRenumber, kRenumberName);
    const auto row = tx.query_one(kRenumberHeld, kRenumberName);
    if (!row) return std::nullopt;
    RenumberJob job;
    job.author = row->opt_i64(0) ? row->i32(0) : 0;
    job.last_user = row->i32(1);
    job.stage = static_cast<int>(row->i64(2));
    job.base = row->i64(3);
    job.next_seq = row->i64(4);
    if (row->opt_i64(5) && row->opt_i64(6)) job.after = Key{row->i64(5), row->i64(6)};
    job.like_seq = row->i64(7);
    job.like_user = row->i32(8);
    return job;
}

db::Value opt_value(const std::optional<std::int64_t>& v) {
    return v ? db::to_value(*v) : db::Value{nullptr};
}

// The job goes on with the next ended author after `author`.
void leave_author(db::Connection& tx, std::int32_t author) {
    tx.exec(kLeaveAuthor, author, kRenumberName);
}

// What one transaction of the job may still write: its posts and its likes
// (a step that writes none counts as one post, so that a walk of authors
// with nothing to number ends too).
struct Budget {
    std::int64_t posts = 0;
    std::int64_t likes = 0;
    bool spent() const { return posts <= 0 || likes <= 0; }
};

// The next ended author after the last one, from the first again past the
// end; his numbers start above every number he had. False when none is due.
// One taken before in the same transaction (he started again, and no other
// is due) is left to the next pass: false then too.
bool begin_next_author(db::Connection& tx, const RenumberJob& job, Budget& left, std::set<std::int32_t>& taken) {
    auto next = tx.query_one(kNextEnded, job.last_user);
    if (!next && job.last_user != kNoUser) next = tx.query_one(kNextEnded, kNoUser);
    if (!next || !taken.insert(next->i32(0)).second) return false;
    --left.posts;
    const auto author = next->i32(0);
    const auto account = tx.query_one(kAccountStays, author);
    if (!account) tx.exec(kGiveUp, author);
    const auto head = account && account->i64(0) != 0 ? tx.query_one(kHeadHeld, author) : std::nullopt;
    if (!head || head->i64(0) != kEnded) {
        leave_author(tx, author);
        return true;
    }
    const auto top = head->i64(1);
    const auto highest = tx.query_one(kHighestNumber, author)->i64(0);
    auto base = std::max(top, highest);
    // His row was made again: the numbers his likes may hold are not counted.
    if (top < highest) base = std::max(base, tx.query_one(kPostsEver)->i64(0));
    if (base > kHighestBase) {
        tx.exec(kGiveUp, author);
        leave_author(tx, author);
        return true;
    }
    tx.exec(kRaiseTop, base, author);
    tx.exec(kBeginAuthor, author, base, base + 1, base, kRenumberName);
    return true;
}

// The next posts of the author in his order, numbered from the job's next
// number; the likes' turn once the last one is numbered.
void number_next_posts(db::Connection& tx, const RenumberJob& job, Budget& left) {
    const auto most = left.posts;
    Statement s;
    s.add(kPostsInOrder, job.author);
    if (job.after) s.add(kPostsAfter, job.after->at, job.after->at, job.after->id);
    s.add(kOldestFirst, most);
    std::vector<std::pair<std::int64_t, std::int64_t>> numbers;
    auto next = job.next_seq;
    auto after = job.after;
    const auto got = tx.query(s.sql, std::span<const db::Value>(s.values));
    for (const auto& row : got) {
        numbers.emplace_back(row.i64(0), next++);
        after = Key{row.i64(1), row.i64(0)};
    }
    left.posts -= std::max<std::int64_t>(1, static_cast<std::int64_t>(got.size()));
    if (!numbers.empty()) {
        write_post_numbers(tx, std::move(numbers));
        tx.exec(kRaiseTop, next - 1, job.author);
    }
    const int stage = static_cast<std::int64_t>(got.size()) < most ? kRenumberLikes : kRenumberPosts;
    tx.exec(kPostsNumbered, stage, next, opt_value(after ? std::optional(after->at) : std::nullopt),
            opt_value(after ? std::optional(after->id) : std::nullopt), kRenumberName);
}

// The likes of the next numbered posts given their post's new number; the
// last step's turn once the last post's are.
void number_next_likes(db::Connection& tx, const RenumberJob& job, Budget& left) {
    auto like_seq = job.like_seq;
    auto like_user = job.like_user;
    const auto most = left.posts;
    const auto posts = tx.query(kNumberedPosts, job.author, job.like_seq, most);
    left.posts -= std::max<std::int64_t>(1, static_cast<std::int64_t>(posts.size()));
    for (const auto& post : posts) {
        const auto id = post.i64(0);
        const auto seq = post.i64(1);
        const auto from = seq == job.like_seq ? job.like_user : kNoUser;
        const auto likers = tx.query(kPostLikers, id, from, left.likes);
        if (!likers.empty()) tx.exec(kNumberLikes, id, from, likers.back().i32(0), job.author, seq);
        left.likes -= static_cast<std::int64_t>(likers.size());
        like_seq = seq;
        if (left.likes <= 0) {
            like_user = likers.back().i32(0);
            tx.exec(kLikesNumbered, kRenumberLikes, like_seq, like_user, kRenumberName);
            return;
        }
        like_user = kEveryUser;
    }
    const bool last = static_cast<std::int64_t>(posts.size()) < most;
    tx.exec(kLikesNumbered, last ? kRenumberLast : kRenumberLikes, like_seq, like_user, kRenumberName);
}

// The last step, under the author's heads row's lock: the posts written
// since the walk of his posts (newer than the last it numbered) take the
// next numbers, their likes too, and his state is 1 again. A post written
// or moved back in time meanwhile starts him again at his next turn.
void end_author(db::Connection& tx, const RenumberJob& job, Budget& left) {
    --left.posts;
    if (tx.query_one(kNumberedAtOrBelow, job.author, job.base)) return leave_author(tx, job.author);
    const auto unnumbered = tx.query(kUnnumbered, job.author, kStragglersMost + 1);
    for (const auto& row : unnumbered)
        if (job.after && !newer_key(Key{row.i64(1), row.i64(0)}, *job.after)) return leave_author(tx, job.author);
    if (static_cast<std::int64_t>(unnumbered.size()) > kStragglersMost) {
        tx.exec(kBackToPosts, kRenumberName);
        return;
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> numbers;
    auto next = job.next_seq;
    auto top = job.after;
    for (const auto& row : unnumbered) {
        numbers.emplace_back(row.i64(0), next);
        top = Key{row.i64(1), row.i64(0)};
        ++next;
    }
    left.posts -= static_cast<std::int64_t>(numbers.size());
    for (const auto& [post, seq] : numbers) tx.exec(kNumberPostLikes, seq, post, job.author);
    if (!numbers.empty()) write_post_numbers(tx, std::move(numbers));
    tx.exec(kNumberedAgain, next - 1, opt_value(top ? std::optional(top->at) : std::nullopt),
            opt_value(top ? std::optional(top->id) : std::nullopt), job.author);
    leave_author(tx, job.author);
}

// The job's next step for the author at hand, or the next author; false
// when no author is due (or only one the transaction took already).
bool renumber_step(db::Connection& tx, const RenumberJob& job, Budget& left, std::set<std::int32_t>& taken) {
    if (job.author == 0) return begin_next_author(tx, job, left, taken);
    // His heads row is held by the steps that write his posts (his own
    // writes and moves of his posts take turns with them), not by those of
    // his likes: his posts do not wait on his likes.
    const auto account = tx.query_one(kAccountStays, job.author);
    const auto head = account && account->i64(0) != 0
                          ? tx.query_one(job.stage == kRenumberLikes ? kHeadState : kHeadHeld, job.author)
                          : std::nullopt;
    if (!head || head->i64(0) != kEnded) {
        --left.posts;
        leave_author(tx, job.author);
    } else if (job.stage == kRenumberPosts) {
        number_next_posts(tx, job, left);
    } else if (job.stage == kRenumberLikes) {
        number_next_likes(tx, job, left);
    } else {
        end_author(tx, job, left);
    }
    return true;
}

// Steps of the job in one transaction, which reads committed rows (see
// `begin_unlocked_reads`), until it wrote what one may: an author of few
// posts and likes is numbered again whole, and the next ones after him in
// the same transaction. False when no author is due, or when the walk came
// round to an author it took already: an author who starts again at every
// turn costs one try a pass, not the whole pass.
bool renumber_batch(Ctx& ctx, const RenumberSizes& sizes) {
    return db_transaction_step("feed renumbering", [&] {
        auto tx = begin_unlocked_reads(ctx.db());
        Budget left{sizes.posts, sizes.likes};
        std::set<std::int32_t> taken;
        bool more = true;
        while (more && !left.spent()) {
            const auto job = held_job(*tx);
            more = job && renumber_step(*tx, *job, left, taken);
        }
        tx.commit();
        return more;
    });
}

}  // namespace feed_heads_detail

bool renumber_ended_authors_batch(Ctx& ctx, const RenumberSizes& sizes) {
    using namespace feed_heads_detail;
    return renumber_batch(ctx, sizes);
}

}  // namespace qzn
