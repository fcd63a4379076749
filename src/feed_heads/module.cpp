#include "feed_heads/module.hpp"

#include <optional>

#include "core/db_steps.hpp"
#include "core/group_deletion.hpp"
#include "core/schema_changes.hpp"
#include "feed_heads/internal.hpp"

namespace qzn {

namespace feed_heads_detail {

constexpr std::string_view kPostShown =
    "SELECT p.user_id, p.visibility, UNIX_TIMESTAMP(p.created_at), p.id FROM posts p WHERE p.id = ? "
    "AND " QZN_SHOWN_POST;
constexpr std::string_view kRaiseAuthorHead[] = {
    "INSERT INTO feed_author_heads (user_id, public_at, public_id) VALUES (?, ?, ?) ON DUPLICATE KEY "
    "UPDATE " QZN_RAISED("public_at") ", " QZN_RAISED("public_id"),
    "INSERT INTO feed_author_heads (user_id, friends_at, friends_id) VALUES (?, ?, ?) ON DUPLICATE KEY "
    "UPDATE " QZN_RAISED("friends_at") ", " QZN_RAISED("friends_id"),
    "INSERT INTO feed_author_heads (user_id, followers_at, followers_id) VALUES (?, ?, ?) ON DUPLICATE KEY "
    "UPDATE " QZN_RAISED("followers_at") ", " QZN_RAISED("followers_id"),
};
constexpr std::string_view kRaiseGroupHeads =
    "INSERT INTO feed_group_heads (group_id, user_id, head_at, head_id) SELECT gm.group_id, gm.user_id, ?, ? FROM "
    "group_members gm WHERE gm.user_id = ? AND " QZN_OPEN_AUTHOR("gm.user_id") " ON DUPLICATE KEY UPDATE " QZN_RAISED(
        "head_at") ", " QZN_RAISED("head_id");

// Read with a lock, so that the newest committed posts count even when the
// caller's transaction read an older view first; the author's head row is
// locked before, so two writers of one author take turns.
constexpr std::string_view kLockAuthorHead =
    "INSERT INTO feed_author_heads (user_id) VALUES (?) ON DUPLICATE KEY UPDATE user_id = user_id";
constexpr std::string_view kNewestOfAudience =
    "SELECT UNIX_TIMESTAMP(p.created_at), p.id FROM posts p FORCE INDEX (idx_posts_user_audience) WHERE p.user_id = ? "
    "AND p.visibility = ? AND " QZN_SHOWN_POST " ORDER BY p.created_at DESC, p.id DESC LIMIT 1 LOCK IN SHARE MODE";
constexpr std::string_view kSetAuthorHeads =
    "UPDATE feed_author_heads SET public_at = ?, public_id = ?, friends_at = ?, friends_id = ?, followers_at = ?, "
    "followers_id = ? WHERE user_id = ?";
// The row stays: it keeps the author's post numbers.
constexpr std::string_view kDropAuthorHeads =
    "UPDATE feed_author_heads SET public_at = NULL, public_id = NULL, friends_at = NULL, friends_id = NULL, "
    "followers_at = NULL, followers_id = NULL WHERE user_id = ?";
constexpr std::string_view kDropMemberHeads = "DELETE FROM feed_group_heads WHERE user_id = ?";
constexpr std::string_view kAddMemberHeads =
    "INSERT INTO feed_group_heads (group_id, user_id, head_at, head_id) SELECT gm.group_id, gm.user_id, ?, ? FROM "
    "group_members gm WHERE gm.user_id = ? AND " QZN_OPEN_AUTHOR("gm.user_id");
constexpr std::string_view kDropMemberHead = "DELETE FROM feed_group_heads WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kAddMemberHead =
    "INSERT INTO feed_group_heads (group_id, user_id, head_at, head_id) SELECT gm.group_id, gm.user_id, h.public_at, "
    "h.public_id FROM group_members gm JOIN feed_author_heads h ON h.user_id = gm.user_id AND h.public_at IS NOT "
    "NULL WHERE gm.group_id = ? AND gm.user_id = ? AND " QZN_OPEN_AUTHOR("gm.user_id") " LOCK IN SHARE MODE";
constexpr std::int64_t kRowsPerDelete = 5000;
constexpr std::string_view kDropGroupHeads = "DELETE FROM feed_group_heads WHERE group_id = ? LIMIT 5000";

// A change met before the tables exist is left to the fill, which reads the
// posts as they are then.
template <typename Fn>
void unless_not_made(Fn&& fn) {
    try {
        fn();
    } catch (const db::DbError& e) {
        constexpr unsigned kNoSuchTable = 1146;
        if (e.code() != kNoSuchTable) throw;
    }
}

std::optional<std::size_t> audience_of(std::string_view visibility) {
    for (std::size_t i = 0; i < std::size(kAudiences); ++i)
        if (kAudiences[i] == visibility) return i;
    return std::nullopt;
}

// The bring-up makes the heads' tables and triggers; on a platform's posts
// it leaves their fill (a read of every post) to the first feed that needs
// it and to the loops' first passes, off the first sign-in's path.
void ensure_feed_heads_step(Ctx& ctx) {
    make_feed_heads_schema(ctx);
    const auto rows = estimated_table_rows(*ctx.db().acquire(), "posts");
    if (rows <= kDeferredBuildRows) ensure_feed_heads(ctx);
}

}  // namespace feed_heads_detail

void feed_post_written(db::Connection& conn, std::int64_t post_id) {
    using namespace feed_heads_detail;
    unless_not_made([&] {
        // A channel message or an emptied text shows to nobody else: a head
        // above it stays an upper bound.
        const auto row = conn.query_one(kPostShown, post_id);
        if (!row) return;
        const auto audience = audience_of(row->str(1));
        if (!audience) return;
        const auto author = row->i32(0);
        const auto at = row->i64(2);
        const auto id = row->i64(3);
        conn.exec(kRaiseAuthorHead[*audience], author, at, id);
        if (*audience == kPublic) conn.exec(kRaiseGroupHeads, at, id, author);
    });
}

void feed_author_changed(db::Connection& conn, std::int32_t author) {
    using namespace feed_heads_detail;
    unless_not_made([&] {
        conn.exec(kLockAuthorHead, author);
        std::optional<db::Row> newest[3];
        for (std::size_t a = 0; a < 3; ++a) newest[a] = conn.query_one(kNewestOfAudience, author, kAudiences[a]);
        const auto at = [&](std::size_t a) { return newest[a] ? db::to_value(newest[a]->i64(0)) : db::Value{nullptr}; };
        const auto id = [&](std::size_t a) { return newest[a] ? db::to_value(newest[a]->i64(1)) : db::Value{nullptr}; };
        conn.exec(kDropMemberHeads, author);
        if (!newest[kPublic] && !newest[kFriends] && !newest[kFollowers]) {
            conn.exec(kDropAuthorHeads, author);
            return;
        }
        conn.exec(kSetAuthorHeads, at(kPublic), id(kPublic), at(kFriends), id(kFriends), at(kFollowers), id(kFollowers),
                  author);
        if (newest[kPublic]) conn.exec(kAddMemberHeads, newest[kPublic]->i64(0), newest[kPublic]->i64(1), author);
    });
}

void feed_member_changed(db::Connection& conn, std::string_view group_id, std::int32_t user) {
    using namespace feed_heads_detail;
    unless_not_made([&] {
        conn.exec(kDropMemberHead, group_id, user);
        conn.exec(kAddMemberHead, group_id, user);
    });
}

void feed_group_deleted(db::Connection& conn, std::string_view group_id) {
    using namespace feed_heads_detail;
    unless_not_made([&] {
        while (static_cast<std::int64_t>(conn.exec(kDropGroupHeads, group_id).affected_rows) >= kRowsPerDelete) {
        }
    });
}

void ensure_feed_heads(Ctx& ctx) {
    using namespace feed_heads_detail;
    ensure_once(ctx, "feed_heads", [&] {
        // The circle's reader leaves out the groups being deleted.
        ensure_group_deletion_tables(ctx);
        make_feed_heads_schema(ctx);
        fill_feed_heads(ctx);
    });
}

const ModuleDescriptor& feed_heads_module() {
    using namespace feed_heads_detail;
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_feed_heads", ensure_feed_heads_step}};
    static constexpr LoopBinding kLoops[] = {{"fill_feed_relations", fill_feed_relations, kFeedRelationsFillWork},
                                             {"fill_feed_order", fill_feed_order, kFeedOrderFillWork}};
    static constexpr ModuleDescriptor kModule{.name = "feed_heads", .schema_steps = kSteps, .loops = kLoops};
    return kModule;
}

}  // namespace qzn
