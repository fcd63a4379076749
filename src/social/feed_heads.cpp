#include "social/feed_heads.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <string>

#include "core/db_steps.hpp"
#include "core/leases.hpp"
#include "core/log.hpp"
#include "core/schema_changes.hpp"
#include "social/post_records.hpp"

namespace qzn {

// Named rather than anonymous: the sources are compiled several to a unit.
namespace feed_heads_detail {

constexpr std::string_view kTables[] = {
    // One row per author with at least one post others may see: the newest
    // of each audience, as (time, id) upper bounds, NULL for none.
    "CREATE TABLE IF NOT EXISTS `feed_author_heads` (`user_id` INT NOT NULL, `public_at` BIGINT NULL, "
    "`public_id` BIGINT NULL, `friends_at` BIGINT NULL, `friends_id` BIGINT NULL, `followers_at` BIGINT NULL, "
    "`followers_id` BIGINT NULL, `relations_made` BIGINT NOT NULL DEFAULT 0, PRIMARY KEY (`user_id`)) ENGINE=InnoDB "
    "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
    // Written by each follow of the author and each friendship of his (a row
    // without heads for one who never posted), so that the relation and the
    // author's first post meet on one row, also from two nodes of a cluster.
    "ALTER TABLE `feed_author_heads` ADD COLUMN IF NOT EXISTS `relations_made` BIGINT NOT NULL DEFAULT 0",
    // One row per group and member whose public posts a stranger may read,
    // with his newest public post: a group's members in the order their
    // posts reach a page.
    "CREATE TABLE IF NOT EXISTS `feed_group_heads` (`group_id` VARCHAR(64) NOT NULL, `user_id` INT NOT NULL, "
    "`head_at` BIGINT NOT NULL, `head_id` BIGINT NOT NULL, PRIMARY KEY (`group_id`, `user_id`), "
    "KEY `idx_feed_group_heads_time` (`group_id`, `head_at`, `head_id`), KEY `idx_feed_group_heads_user` "
    "(`user_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
    // How far the fill of an existing database went, so that an interrupted
    // one goes on where it stopped: stage 0 the authors (after `last_user`),
    // 1 the group members (after `last_group`, `last_member`), 2 the likes'
    // post times (after `last_liker`, `last_liked`), 3 done. A fill that
    // ended before the likes kept their post's time goes on with stage 2.
    "CREATE TABLE IF NOT EXISTS `feed_heads_fill` (`name` VARCHAR(32) NOT NULL, `stage` TINYINT NOT NULL DEFAULT "
    "0, `last_user` INT NOT NULL DEFAULT 0, `last_group` VARCHAR(64) NOT NULL DEFAULT '', `last_member` INT NOT "
    "NULL DEFAULT -2147483648, `last_liker` INT NOT NULL DEFAULT -2147483648, `last_liked` BIGINT NOT NULL DEFAULT "
    "0, PRIMARY KEY (`name`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
    // Stage 2, the likes' post times, came later: its cursor too.
    "ALTER TABLE `feed_heads_fill` ADD COLUMN IF NOT EXISTS `last_liker` INT NOT NULL DEFAULT -2147483648, ADD "
    "COLUMN IF NOT EXISTS `last_liked` BIGINT NOT NULL DEFAULT 0",
    // Whether the followee (the friend on that side) may have posts the
    // reader may see: 0 only while his heads row holds none (set by the
    // triggers below and by the relations' fill), 1 otherwise and for a
    // relation written before them. A reader's friends and follows are read
    // from those with 1, so that the thousands of silent accounts among them
    // cost nothing.
    "ALTER TABLE `user_follows` ADD COLUMN IF NOT EXISTS `followee_shows` TINYINT(1) NOT NULL DEFAULT 1",
    "CREATE INDEX IF NOT EXISTS idx_follows_shown ON user_follows (follower_id, followee_shows, followee_id)",
    "CREATE INDEX IF NOT EXISTS idx_follows_followee_shows ON user_follows (followee_id, followee_shows)",
    "ALTER TABLE `friendships` ADD COLUMN IF NOT EXISTS `user_a_shows` TINYINT(1) NOT NULL DEFAULT 1, ADD COLUMN IF "
    "NOT EXISTS `user_b_shows` TINYINT(1) NOT NULL DEFAULT 1",
    "CREATE INDEX IF NOT EXISTS idx_friendships_a_shown ON friendships (user_a, status, user_b_shows, user_b)",
    "CREATE INDEX IF NOT EXISTS idx_friendships_b_shown ON friendships (user_b, status, user_a_shows, user_a)",
    // How far the relations' fill went: stage 0 the follows (after
    // `last_follower`, `last_followee`), 1 the friendships (after
    // `last_friendship`), 2 done.
    "CREATE TABLE IF NOT EXISTS `feed_relations_fill` (`name` VARCHAR(32) NOT NULL, `stage` TINYINT NOT NULL DEFAULT "
    "0, `last_follower` INT NOT NULL DEFAULT -2147483648, `last_followee` INT NOT NULL DEFAULT -2147483648, "
    "`last_friendship` BIGINT NOT NULL DEFAULT 0, PRIMARY KEY (`name`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
    "COLLATE=utf8mb4_unicode_ci",
    // An author's posts of one audience outside channels, newest first,
    // without stepping over his posts of the other audiences.
    "CREATE INDEX IF NOT EXISTS idx_posts_user_audience ON posts (user_id, visibility, channel_id, created_at)",
};

// A post that may be shown to somebody other than its author: outside
// channels, not seeded, with text or a repost.
#define QZN_SHOWN_POST                                                                                    \
    "p.channel_id IS NULL AND p.qu3nzo_seed_key IS NULL AND ((p.content IS NOT NULL AND TRIM(p.content) " \
    "!= '') OR p.original_post_id IS NOT NULL)"

// An author whose public posts a stranger may read (alias of his id given).
#define QZN_OPEN_AUTHOR(id)                                                                                         \
    "NOT EXISTS (SELECT 1 FROM user_privacy pv WHERE pv.user_id = " id                                              \
    " AND COALESCE(pv.profile_visibility, 'public') <> 'public') AND NOT EXISTS (SELECT 1 FROM users u WHERE u.id " \
    "= " id " AND u.shadowbanned_at IS NOT NULL)"

// The larger of two bounds, either of them NULL for none.
#define QZN_RAISED(column)                                                                                           \
    column " = IF(" column " IS NULL, VALUES(" column "), GREATEST(" column ", COALESCE(VALUES(" column "), " column \
           ")))"

constexpr std::string_view kAudiences[] = {"public", "friends", "followers"};
constexpr std::size_t kPublic = 0;
constexpr std::size_t kFriends = 1;
constexpr std::size_t kFollowers = 2;
constexpr int kAnyAudience = -1;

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
constexpr std::string_view kDropAuthorHeads = "DELETE FROM feed_author_heads WHERE user_id = ?";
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

// --- Rows written around the client's writers ---------------------------------

// Posts, memberships, profiles and bans are also written from outside this
// client (staff tools, imports, plain SQL). Triggers raise the heads those
// writes reach, in the writer's own statement, so that no post is left
// above its author's head whoever wrote it. They only ever raise a head, as
// the writers above do: whatever hides a post is read live by the page.
// The client's own writers still call this module (harmless when the
// triggers are there, and what keeps the heads where they cannot be made).

// The new row of `posts` is one others may see.
#define QZN_SHOWN_NEW_POST                                                                  \
    "NEW.channel_id IS NULL AND NEW.qu3nzo_seed_key IS NULL AND ((NEW.content IS NOT NULL " \
    "AND TRIM(NEW.content) != '') OR NEW.original_post_id IS NOT NULL)"
#define QZN_RAISE_NEW_POST_HEAD(audience)                                                                          \
    "INSERT INTO feed_author_heads (user_id, " audience "_at, " audience                                           \
    "_id) VALUES (NEW.user_id, "                                                                                   \
    "UNIX_TIMESTAMP(NEW.created_at), NEW.id) ON DUPLICATE KEY UPDATE " QZN_RAISED(audience "_at") ", " QZN_RAISED( \
        audience "_id") "; "
#define QZN_RAISE_NEW_POST \
    "IF " QZN_SHOWN_NEW_POST " THEN IF NEW.visibility = 'public' THEN " QZN_RAISE_NEW_POST_HEAD(                      \
        "public") "INSERT INTO feed_group_heads (group_id, user_id, head_at, head_id) SELECT gm.group_id, gm.user_id, " \
                  "UNIX_TIMESTAMP(NEW.created_at), NEW.id FROM group_members gm WHERE gm.user_id = NEW.user_id AND "   \
        QZN_OPEN_AUTHOR("gm.user_id") " ON DUPLICATE KEY UPDATE " QZN_RAISED("head_at") ", " QZN_RAISED(               \
            "head_id") "; ELSEIF NEW.visibility = 'friends' THEN " QZN_RAISE_NEW_POST_HEAD("friends")                 \
            "ELSEIF NEW.visibility = 'followers' THEN " QZN_RAISE_NEW_POST_HEAD("followers") "END IF; END IF;"
// A member's heads in his groups, from his author heads, once he is open.
#define QZN_ADD_HEADS_OF(user, group_filter) \
    "INSERT INTO feed_group_heads (group_id, user_id, head_at, head_id) SELECT gm.group_id, gm.user_id, "       \
    "h.public_at, h.public_id FROM group_members gm JOIN feed_author_heads h ON h.user_id = gm.user_id AND "    \
    "h.public_at IS NOT NULL WHERE gm.user_id = " user group_filter " AND " QZN_OPEN_AUTHOR("gm.user_id") " ON " \
    "DUPLICATE KEY UPDATE " QZN_RAISED("head_at") ", " QZN_RAISED("head_id") ";"

// The relations' flags: a heads row that comes to hold a head (the
// author's first post others may see, whoever wrote it: a writer here, a
// trigger above, the fill) sets the flag of every follow and friendship of
// his; a relation written gets the flags of the heads rows it writes.
#define QZN_HAS_HEADS(row) "COALESCE(" row ".public_at, " row ".friends_at, " row ".followers_at) IS NOT NULL"
#define QZN_SHOW_RELATIONS_OF(user)                                        \
    "UPDATE user_follows SET followee_shows = 1 WHERE followee_id = " user \
    " AND followee_shows = 0; UPDATE "                                     \
    "friendships SET user_a_shows = 1 WHERE user_a = " user                \
    " AND user_a_shows = 0; UPDATE friendships SET "                       \
    "user_b_shows = 1 WHERE user_b = " user " AND user_b_shows = 0;"

struct HeadsTrigger {
    std::string_view table;
    std::string_view name;
    std::string_view sql;
    std::string_view needs_column;  // of `table`, made by another area
    // Made on a database that holds rows already, it asks for the heads'
    // fill again (rows written around the client before it may sit above
    // their heads); otherwise for the relations' fill.
    bool refills_heads = true;
};
constexpr HeadsTrigger kHeadsTriggers[] = {
    {"posts", "feed_heads_post_added",
     "CREATE TRIGGER IF NOT EXISTS `feed_heads_post_added` AFTER INSERT ON `posts` FOR EACH ROW "
     "BEGIN " QZN_RAISE_NEW_POST " END",
     "channel_id"},
    // Only a change of what the post shows, when or to whom: a like counted
    // or a name copied costs no write of the heads.
    {"posts", "feed_heads_post_changed",
     "CREATE TRIGGER IF NOT EXISTS `feed_heads_post_changed` AFTER UPDATE ON `posts` FOR EACH ROW BEGIN IF NOT "
     "(OLD.user_id <=> NEW.user_id AND OLD.visibility <=> NEW.visibility AND OLD.channel_id <=> NEW.channel_id AND "
     "OLD.qu3nzo_seed_key <=> NEW.qu3nzo_seed_key AND OLD.content <=> NEW.content AND OLD.original_post_id <=> "
     "NEW.original_post_id AND OLD.created_at <=> NEW.created_at) THEN " QZN_RAISE_NEW_POST " END IF; END",
     "channel_id"},
    {"group_members", "feed_heads_member_added",
     "CREATE TRIGGER IF NOT EXISTS `feed_heads_member_added` AFTER INSERT ON `group_members` FOR EACH ROW "
     "BEGIN " QZN_ADD_HEADS_OF("NEW.user_id", " AND gm.group_id = NEW.group_id") " END",
     ""},
    {"group_members", "feed_heads_member_moved",
     "CREATE TRIGGER IF NOT EXISTS `feed_heads_member_moved` AFTER UPDATE ON `group_members` FOR EACH ROW BEGIN IF "
     "NOT (OLD.group_id <=> NEW.group_id AND OLD.user_id <=> NEW.user_id) THEN " QZN_ADD_HEADS_OF(
         "NEW.user_id", " AND gm.group_id = NEW.group_id") " END IF; END",
     ""},
    // A ban lifted or a profile opened: the member's posts written while he
    // was hidden raised no group head.
    {"users", "feed_heads_ban_lifted",
     "CREATE TRIGGER IF NOT EXISTS `feed_heads_ban_lifted` AFTER UPDATE ON `users` FOR EACH ROW BEGIN IF "
     "OLD.shadowbanned_at IS NOT NULL AND NEW.shadowbanned_at IS NULL THEN " QZN_ADD_HEADS_OF("NEW.id", "") " END "
                                                                                                            "IF; END",
     "shadowbanned_at"},
    {"user_privacy", "feed_heads_profile_opened",
     "CREATE TRIGGER IF NOT EXISTS `feed_heads_profile_opened` AFTER UPDATE ON `user_privacy` FOR EACH ROW BEGIN IF "
     "COALESCE(OLD.profile_visibility, 'public') <> 'public' AND COALESCE(NEW.profile_visibility, 'public') = "
     "'public' THEN " QZN_ADD_HEADS_OF("NEW.user_id", "") " END IF; END",
     "profile_visibility"},
    {"user_privacy", "feed_heads_profile_dropped",
     "CREATE TRIGGER IF NOT EXISTS `feed_heads_profile_dropped` AFTER DELETE ON `user_privacy` FOR EACH ROW BEGIN IF "
     "COALESCE(OLD.profile_visibility, 'public') <> 'public' THEN " QZN_ADD_HEADS_OF("OLD.user_id", "") " END IF; "
                                                                                                        "END",
     "profile_visibility"},
    // A like keeps its post's time whoever writes it.
    {"post_likes", "feed_heads_like_placed",
     "CREATE TRIGGER IF NOT EXISTS `feed_heads_like_placed` BEFORE INSERT ON `post_likes` FOR EACH ROW SET "
     "NEW.post_at = COALESCE(NEW.post_at, (SELECT p.created_at FROM posts p WHERE p.id = NEW.post_id))",
     "post_at"},
    // The flags' raise first: a relation never gets a 0 that nothing raises.
    {"feed_author_heads", "feed_relations_heads_made",
     "CREATE TRIGGER IF NOT EXISTS `feed_relations_heads_made` AFTER INSERT ON `feed_author_heads` FOR EACH ROW "
     "BEGIN IF " QZN_HAS_HEADS("NEW") " THEN " QZN_SHOW_RELATIONS_OF("NEW.user_id") " END IF; END",
     "relations_made", false},
    {"feed_author_heads", "feed_relations_heads_raised",
     "CREATE TRIGGER IF NOT EXISTS `feed_relations_heads_raised` AFTER UPDATE ON `feed_author_heads` FOR EACH ROW "
     "BEGIN IF " QZN_HAS_HEADS("NEW") " AND NOT " QZN_HAS_HEADS("OLD") " THEN " QZN_SHOW_RELATIONS_OF(
         "NEW.user_id") " END IF; END",
     "relations_made", false},
    // A relation writes its accounts' heads rows before it reads them: the
    // row lock makes a first post written meanwhile on this server wait or
    // be seen, and on a cluster the two writes of one row conflict, so one
    // of them is run again.
    {"user_follows", "feed_relations_follow_made",
     "CREATE TRIGGER IF NOT EXISTS `feed_relations_follow_made` BEFORE INSERT ON `user_follows` FOR EACH ROW BEGIN "
     "INSERT INTO feed_author_heads (user_id, relations_made) VALUES (NEW.followee_id, 1) ON DUPLICATE KEY UPDATE "
     "relations_made = relations_made + 1; SET NEW.followee_shows = EXISTS (SELECT 1 FROM feed_author_heads h WHERE "
     "h.user_id = NEW.followee_id AND " QZN_HAS_HEADS("h") "); END",
     "followee_shows", false},
    // A relation moved to another account is read whatever he shows.
    {"user_follows", "feed_relations_follow_moved",
     "CREATE TRIGGER IF NOT EXISTS `feed_relations_follow_moved` BEFORE UPDATE ON `user_follows` FOR EACH ROW BEGIN "
     "IF NOT (OLD.followee_id <=> NEW.followee_id) THEN SET NEW.followee_shows = 1; END IF; END",
     "followee_shows", false},
    {"friendships", "feed_relations_friendship_made",
     "CREATE TRIGGER IF NOT EXISTS `feed_relations_friendship_made` BEFORE INSERT ON `friendships` FOR EACH ROW "
     "BEGIN INSERT INTO feed_author_heads (user_id, relations_made) VALUES (NEW.user_a, 1), (NEW.user_b, 1) ON "
     "DUPLICATE KEY UPDATE relations_made = relations_made + 1; SET NEW.user_a_shows = EXISTS (SELECT 1 FROM "
     "feed_author_heads h WHERE h.user_id = NEW.user_a AND " QZN_HAS_HEADS(
         "h") "), NEW.user_b_shows = EXISTS "
              "(SELECT 1 FROM feed_author_heads h WHERE h.user_id = NEW.user_b AND " QZN_HAS_HEADS("h") "); END",
     "user_a_shows", false},
    {"friendships", "feed_relations_friendship_moved",
     "CREATE TRIGGER IF NOT EXISTS `feed_relations_friendship_moved` BEFORE UPDATE ON `friendships` FOR EACH ROW "
     "BEGIN IF NOT (OLD.user_a <=> NEW.user_a) THEN SET NEW.user_a_shows = 1; END IF; IF NOT (OLD.user_b <=> "
     "NEW.user_b) THEN SET NEW.user_b_shows = 1; END IF; END",
     "user_a_shows", false},
};
constexpr std::string_view kRelationsTriggers[] = {"feed_relations_heads_made",      "feed_relations_heads_raised",
                                                   "feed_relations_follow_made",     "feed_relations_follow_moved",
                                                   "feed_relations_friendship_made", "feed_relations_friendship_moved"};

struct HeadsTriggers {
    bool refused = false;
    bool heads_made = false;       // one that asks for the heads' fill again
    bool relations_made = false;   // one of the relations' flags
    bool relations_there = false;  // all of the relations' flags, made or found
};

// Makes the triggers still missing. A table or column another area has not
// made yet leaves its trigger to the next start.
HeadsTriggers make_heads_triggers(db::Connection& conn) {
    HeadsTriggers out;
    std::size_t relations = 0;
    for (const auto& trigger : kHeadsTriggers) {
        const auto shape = read_table_shape(conn, trigger.table);
        if (!shape.exists) continue;
        const bool is_relations = !trigger.refills_heads;
        if (shape.triggers.count(std::string(trigger.name))) {
            relations += is_relations ? 1 : 0;
            continue;
        }
        if (!trigger.needs_column.empty() && !shape.column_types.count(std::string(trigger.needs_column))) continue;
        try {
            exec_schema_change(conn, trigger.sql);
            (is_relations ? out.relations_made : out.heads_made) = true;
            relations += is_relations ? 1 : 0;
        } catch (const db::DbError& e) {
            if (!is_refused_trigger(e)) throw;
            Logger{"feeds"}.warn(
                "the feed heads follow only this client's writers (the account may not make triggers: {}); posts "
                "and memberships written by plain SQL reach the circle feeds after the heads' fill is started again",
                e.cause());
            out.refused = true;
            return out;
        }
    }
    out.relations_there = relations == std::size(kRelationsTriggers);
    return out;
}

// --- The fill of an existing database ----------------------------------------

constexpr std::string_view kFillName = "feed_heads";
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
constexpr std::string_view kRestartFill = "DELETE FROM feed_heads_fill WHERE name = ?";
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
constexpr std::string_view kFillLikes =
    "UPDATE post_likes pl FORCE INDEX (PRIMARY) STRAIGHT_JOIN posts p ON p.id = pl.post_id SET pl.post_at = "
    "p.created_at WHERE pl.post_at IS NULL AND (pl.user_id > ? OR (pl.user_id = ? AND pl.post_id > ?))";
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

FillState fill_state(db::Pool& pool) {
    const auto row = pool.query_one(kFillState, kFillName);
    if (!row) return {};
    return {static_cast<int>(row->i64(0)), row->i64(1), row->str(2), row->i32(3), row->i32(4), row->i64(5)};
}

void fill_authors(db::Pool& pool, Lease& lease, FillState& state) {
    const auto last = pool.query_one(kLastAuthor)->i64(0);
    while (state.last_user < last) {
        const auto upto = state.last_user + kAuthorsPerBatch;
        pool.exec(kFillAuthors, state.last_user, upto);
        pool.exec(kAuthorsFilled, upto, kFillName);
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
        pool.exec(s.sql, std::span<const db::Value>(s.values));
        if (!end) break;
        state.last_group = end->str(0);
        state.last_member = end->i32(1);
        pool.exec(kMembersFilled, state.last_group, state.last_member, kFillName);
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
        pool.exec(s.sql, std::span<const db::Value>(s.values));
        if (!end) break;
        state.last_liker = end->i32(0);
        state.last_liked = end->i64(1);
        pool.exec(kLikesFilled, state.last_liker, state.last_liked, kFillName);
        lease.renew();
    }
    pool.exec(kFillDone, kFillName);
    state.stage = kDone;
}

// Fills the heads of what the database holds, once for the whole cluster:
// one client at a time, each batch recorded, so that the next client goes
// on after an interruption. Writers keep the heads meanwhile; the fill only
// ever raises a head.
void fill_heads(Ctx& ctx) {
    auto& pool = ctx.db();
    pool.exec(kStartFill, kFillName);
    if (fill_state(pool).stage == kDone) return;
    auto lease =
        Lease::wait_take(pool, kFillLease, kFillLeaseTtl, kFillWait, [&] { return fill_state(pool).stage == kDone; });
    auto state = fill_state(pool);
    if (state.stage == kDone) return;
    // Another client is still filling them: the feed answers as any read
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
constexpr std::string_view kRelationsFillName = "feed_relations";
constexpr std::string_view kRelationsFillLease = "feed_relations_fill";
constexpr std::chrono::seconds kRelationsFillPassTime{4};
constexpr int kFollowsStage = 0;
constexpr int kFriendshipsStage = 1;
constexpr int kRelationsDone = 2;
constexpr std::string_view kStartRelationsFill = "INSERT IGNORE INTO feed_relations_fill (name) VALUES (?)";
constexpr std::string_view kRestartRelationsFill =
    "UPDATE feed_relations_fill SET stage = 0, last_follower = -2147483648, last_followee = -2147483648, "
    "last_friendship = 0 WHERE name = ?";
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

// --- Reading a page ----------------------------------------------------------

// A position in a feed: newer is greater.
struct Key {
    std::int64_t at = 0;
    std::int64_t id = 0;
};
bool newer_key(const Key& a, const Key& b) {
    return a.at != b.at ? a.at > b.at : a.id > b.id;
}
// No bound yet: the viewer's own posts are read from the newest.
constexpr Key kOpen{std::numeric_limits<std::int64_t>::max(), 0};

// The posts of one author and audience (or all of them, for the viewer's
// own), read newest first in chunks that double, from `bound` down.
struct Stream {
    std::int32_t author = 0;
    int audience = kAnyAudience;
    Key bound;
    std::deque<Key> read;
    bool ended = false;
    std::int64_t chunk = 4;
};

// A group's members in the order of their newest public post.
struct Member {
    std::int32_t user = 0;
    Key head;
};
struct GroupCursor {
    std::string group_id;
    std::deque<Member> read;
    std::optional<Key> after;
    bool ended = false;
    std::int64_t chunk = 16;
};

struct Entry {
    Key key;
    bool group = false;
    std::size_t index = 0;
};
struct OlderFirst {
    bool operator()(const Entry& a, const Entry& b) const { return newer_key(b.key, a.key); }
};

// A stream's next posts: the viewer's own (shown to him whatever their
// audience, seeded or not), or an author's of one audience, newest first.
// Without the posts the viewer liked, and once the walk of his likes gave way
// to lookups, each post's like is looked up as the post is read
// (STRAIGHT_JOIN: the posts come first, in their index's order; the likes'
// key named, else the server may read all of the viewer's likes for each
// post).
constexpr std::string_view kStreamColumns = "SELECT STRAIGHT_JOIN p.id, UNIX_TIMESTAMP(p.created_at) ";
constexpr std::string_view kOwnStream = "FROM posts p FORCE INDEX (idx_posts_user_channel)";
constexpr std::string_view kAudienceStream = "FROM posts p FORCE INDEX (idx_posts_user_audience)";
constexpr std::string_view kUnlikedJoin =
    " LEFT JOIN post_likes pl FORCE INDEX (PRIMARY) ON pl.user_id = ? AND pl.post_id = p.id WHERE pl.post_id IS NULL "
    "AND ";
// The viewer's likes in the order of their posts, newest first.
constexpr std::string_view kLikesWalk =
    "SELECT UNIX_TIMESTAMP(pl.post_at), pl.post_id FROM post_likes pl FORCE INDEX (idx_post_likes_user_post_at) WHERE "
    "pl.user_id = ? AND pl.post_at IS NOT NULL";
constexpr std::string_view kLikesBelow =
    " AND pl.post_at <= FROM_UNIXTIME(?) AND (pl.post_at < FROM_UNIXTIME(?) OR pl.post_id <= ?)";
constexpr std::string_view kLikesNewestFirst = " ORDER BY pl.post_at DESC, pl.post_id DESC LIMIT ?";
constexpr std::string_view kUnplacedLikes =
    "SELECT pl.post_id FROM post_likes pl FORCE INDEX (idx_post_likes_user_post_at) WHERE pl.user_id = ? AND "
    "pl.post_at IS NULL LIMIT ?";
constexpr std::int64_t kUnplacedMost = 1000;
constexpr std::string_view kLikesOf =
    "SELECT pl.post_id FROM post_likes pl FORCE INDEX (PRIMARY) WHERE pl.user_id = ? AND pl.post_id IN (";
constexpr std::size_t kLookupsPerRead = 500;
// Likes passed over that no post of the page met before the walk gives way
// to lookups.
constexpr std::int64_t kOutsideBeforeLookups = 256;
constexpr std::string_view kOwnPosts =
    "p.user_id = ? AND p.channel_id IS NULL AND ((p.content IS NOT NULL AND TRIM(p.content) != '') OR "
    "p.original_post_id IS NOT NULL)";
constexpr std::string_view kAudiencePosts = "p.user_id = ? AND " QZN_SHOWN_POST;
constexpr std::string_view kViewerGroups = "SELECT group_id FROM group_members WHERE user_id = ?";
// The friends and follows with their heads: one statement for each side of
// a friendship and one for the follows, each joined row by row as it is
// read, where a union of the three would first be copied whole into a
// temporary table. The relation's row comes first (STRAIGHT_JOIN), then one
// step of the heads' key: a friend or a followee who has posted costs those
// two rows whatever he shows; one who never posted, nothing. Whether
// the viewer may see the author at all (his profile, a ban) is read later,
// only for the authors whose posts reach the page.
#define QZN_NAMED_HEADS(author, friend_of, relation)                                          \
    "SELECT STRAIGHT_JOIN " author ", " friend_of                                             \
    ", h.public_at, h.public_id, h.friends_at, h.friends_id, h.followers_at, h.followers_id " \
    "FROM " relation " JOIN feed_author_heads h ON h.user_id = " author " WHERE " author " <> ? AND "
constexpr std::string_view kNamedHeads[] = {
    QZN_NAMED_HEADS("f.user_b", "1", "friendships f FORCE INDEX (idx_friendships_a_shown)")
        "f.user_a = ? AND f.status = 'accepted' AND f.user_b_shows = 1",
    QZN_NAMED_HEADS("f.user_a", "1", "friendships f FORCE INDEX (idx_friendships_b_shown)")
        "f.user_b = ? AND f.status = 'accepted' AND f.user_a_shows = 1",
    QZN_NAMED_HEADS("uf.followee_id", "0", "user_follows uf FORCE INDEX (idx_follows_shown)")
        "uf.follower_id = ? AND uf.followee_shows = 1",
};
// What the named authors at hand show, read live: the shadow ban is written
// by the accounts area and by staff tools, and a profile's visibility by its
// owner, so neither is kept with the heads. An author without an account row
// is read as open, as the page's own rule reads him.
constexpr std::string_view kAuthorsSight =
    "SELECT STRAIGHT_JOIN u.id, COALESCE(pv.profile_visibility, 'public'), (u.shadowbanned_at IS NOT NULL) FROM "
    "users u FORCE INDEX (PRIMARY) LEFT JOIN user_privacy pv ON pv.user_id = u.id WHERE u.id IN (";
// Members are checked again as they are read: a head left by a change that
// missed it is passed over, never shown.
constexpr std::string_view kGroupMembers =
    "SELECT h.user_id, h.head_at, h.head_id FROM feed_group_heads h FORCE INDEX (idx_feed_group_heads_time) JOIN "
    "group_members gm ON gm.group_id = h.group_id AND gm.user_id = h.user_id WHERE h.group_id = ? AND h.user_id <> "
    "? AND " QZN_OPEN_AUTHOR("h.user_id");
constexpr std::string_view kMembersBelow = " AND (h.head_at < ? OR (h.head_at = ? AND h.head_id < ?))";
constexpr std::string_view kMembersNewestFirst = " ORDER BY h.head_at DESC, h.head_id DESC LIMIT ?";

struct NamedAuthor {
    bool friend_of = false;
    bool followed = false;
    Key heads[3];
    bool has[3] = {false, false, false};
};

// Whether a named author's posts may be shown, once it has been read.
enum class Sight { Unread, Open, Hidden };

class CircleReader {
public:
    CircleReader(Ctx& ctx, const CircleAsk& ask, std::string_view label) : ctx_(ctx), ask_(ask), label_(label) {}

    std::vector<CirclePost> read() {
        seen_.insert(ask_.viewer);
        if (ask_.liked == Liked::LeftOut) read_unplaced_likes();
        if (ask_.with_self) add_stream(ask_.viewer, kAnyAudience, kOpen);
        add_named();
        add_groups();
        std::vector<CirclePost> out;
        while (static_cast<std::int64_t>(out.size()) < ask_.limit && !queue_.empty()) {
            const auto entry = queue_.top();
            queue_.pop();
            if (entry.group) {
                next_member(entry.index);
                continue;
            }
            auto& stream = streams_[entry.index];
            if (sight_of(stream.author) == Sight::Hidden) continue;
            if (stream.read.empty()) {
                fetch(stream, ask_.limit - static_cast<std::int64_t>(out.size()));
                queue_stream(entry.index);
                continue;
            }
            const auto key = stream.read.front();
            if (liked(key)) {
                stream.read.pop_front();
                queue_stream(entry.index);
                continue;
            }
            // Only a post that would be shown asks who its author shows to.
            if (sight_of(stream.author) == Sight::Unread) {
                read_sight(entry);
                queue_stream(entry.index);
                continue;
            }
            if (sight_of(stream.author) == Sight::Hidden) continue;
            stream.read.pop_front();
            out.push_back({key.id, key.at});
            queue_stream(entry.index);
        }
        return out;
    }

private:
    db::Rows rows(const Statement& s) {
        return db_step(label_, [&] { return ctx_.db().query(s.sql, std::span<const db::Value>(s.values)); });
    }

    void add_stream(std::int32_t author, int audience, Key bound) {
        streams_.push_back(Stream{.author = author, .audience = audience, .bound = bound, .read = {}});
        queue_stream(streams_.size() - 1);
    }

    void queue_stream(std::size_t index) {
        const auto& stream = streams_[index];
        if (!stream.read.empty()) {
            queue_.push({stream.read.front(), false, index});
        } else if (!stream.ended) {
            queue_.push({stream.bound, false, index});
        }
    }

    static void add_named_rows(const db::Rows& got, std::map<std::int32_t, NamedAuthor>& named) {
        for (const auto& row : got) {
            auto& author = named[row.i32(0)];
            (row.i64(1) != 0 ? author.friend_of : author.followed) = true;
            for (std::size_t a = 0; a < 3; ++a) {
                const auto at = row.opt_i64(2 + 2 * a);
                const auto id = row.opt_i64(3 + 2 * a);
                author.has[a] = at && id;
                if (author.has[a]) author.heads[a] = Key{*at, *id};
            }
        }
    }

    Sight sight_of(std::int32_t author) const {
        const auto found = sight_.find(author);
        return found == sight_.end() ? Sight::Open : found->second.sight;
    }

    // The stream at the page's head is of a named author not read yet: his
    // and the next unread authors' sight, in one statement, their number
    // doubling with each read so that a page of many authors costs a few
    // statements and a page of few reads few of them. An author whose next
    // post is one the viewer liked is left for later: that post is passed
    // over whatever he shows, and he may have nothing else the page reaches.
    void read_sight(const Entry& first) {
        std::vector<Entry> taken{first};
        std::vector<std::int32_t> authors{streams_[first.index].author};
        while (static_cast<std::int64_t>(authors.size()) < sight_chunk_ && !queue_.empty()) {
            const auto entry = queue_.top();
            queue_.pop();
            taken.push_back(entry);
            if (entry.group) continue;
            const auto& stream = streams_[entry.index];
            if (!stream.read.empty() && surely_liked(stream.read.front())) continue;
            const auto author = stream.author;
            if (sight_of(author) == Sight::Unread && std::find(authors.begin(), authors.end(), author) == authors.end())
                authors.push_back(author);
        }
        for (std::size_t i = 1; i < taken.size(); ++i) queue_.push(taken[i]);
        sight_chunk_ = std::min<std::int64_t>(sight_chunk_ * 2, 512);
        Statement s;
        s.add(kAuthorsSight);
        for (std::size_t i = 0; i < authors.size(); ++i) s.add(i ? ", ?" : "?", authors[i]);
        s.add(")");
        for (auto author : authors) sight_[author].sight = Sight::Open;
        for (const auto& row : rows(s)) {
            auto& known = sight_[row.i32(0)];
            const auto profile = row.str(1);
            const bool shown = row.i64(2) == 0 && profile != "private" && (profile == "public" || known.friend_of);
            known.sight = shown ? Sight::Open : Sight::Hidden;
        }
    }

    // The friends and follows with their heads, each author with the
    // audiences the viewer may read of his.
    void add_named() {
        std::map<std::int32_t, NamedAuthor> named;
        for (const auto sql : kNamedHeads) {
            Statement s;
            s.add(sql, ask_.viewer, ask_.viewer);
            add_named_rows(rows(s), named);
        }
        for (const auto& [id, author] : named) {
            seen_.insert(id);
            sight_[id] = Known{.friend_of = author.friend_of};
            const bool open[3] = {true, author.friend_of, author.followed};
            for (std::size_t a = 0; a < 3; ++a)
                if (open[a] && author.has[a]) add_stream(id, static_cast<int>(a), author.heads[a]);
        }
    }

    void add_groups() {
        Statement s;
        s.add(kViewerGroups, ask_.viewer);
        for (const auto& row : rows(s)) {
            groups_.push_back(GroupCursor{.group_id = row.str(0), .read = {}, .after = std::nullopt});
            fetch(groups_.back());
            queue_group(groups_.size() - 1);
        }
    }

    void queue_group(std::size_t index) {
        const auto& group = groups_[index];
        if (!group.read.empty()) queue_.push({group.read.front().head, true, index});
    }

    // The group's next member reaches the page: his public posts join it
    // unless they are read already (he is of the named circle, or of
    // another of the viewer's groups).
    void next_member(std::size_t index) {
        auto& group = groups_[index];
        const auto member = group.read.front();
        group.read.pop_front();
        if (seen_.insert(member.user).second) add_stream(member.user, static_cast<int>(kPublic), member.head);
        if (group.read.empty() && !group.ended) fetch(group);
        queue_group(index);
    }

    void fetch(GroupCursor& group) {
        Statement s;
        s.add(kGroupMembers, group.group_id, ask_.viewer);
        if (group.after) s.add(kMembersBelow, group.after->at, group.after->at, group.after->id);
        s.add(kMembersNewestFirst, group.chunk);
        const auto got = rows(s);
        for (const auto& row : got) group.read.push_back({row.i32(0), Key{row.i64(1), row.i64(2)}});
        group.ended = static_cast<std::int64_t>(got.size()) < group.chunk;
        if (!group.read.empty()) group.after = group.read.back().head;
        group.chunk = std::min<std::int64_t>(group.chunk * 2, 1024);
    }

    // The stream's next posts from its bound down, through the feed rule,
    // as many as may still reach the page.
    void fetch(Stream& stream, std::int64_t wanted) {
        const auto chunk = std::max<std::int64_t>(1, std::min(stream.chunk, wanted));
        stream.chunk *= 2;
        // Who may see the author's posts of this audience was settled when the
        // stream was opened (from the viewer's relation to him, or from the
        // group's open members): each post is only tested for itself.
        const bool unliked = ask_.liked == Liked::LeftOut && !walking_likes_;
        const bool own = stream.audience == kAnyAudience;
        Statement statement;
        statement.add(kStreamColumns);
        statement.add(own ? kOwnStream : kAudienceStream);
        if (unliked) {
            statement.add(kUnlikedJoin, ask_.viewer);
        } else {
            statement.add(" WHERE ");
        }
        statement.add(own ? kOwnPosts : kAudiencePosts, stream.author);
        if (!own)
            statement.add(" AND p.visibility = ?", std::string(kAudiences[static_cast<std::size_t>(stream.audience)]));
        if (stream.bound.at != kOpen.at)
            statement.add(" AND p.created_at <= FROM_UNIXTIME(?) AND (p.created_at < FROM_UNIXTIME(?) OR p.id <= ?)",
                          stream.bound.at, stream.bound.at, stream.bound.id);
        statement.add(" ORDER BY p.created_at DESC, p.id DESC LIMIT ?", chunk);
        const auto got = rows(statement);
        for (const auto& row : got) stream.read.push_back(Key{row.i64(1), row.i64(0)});
        stream.ended = static_cast<std::int64_t>(got.size()) < chunk;
        if (!got.empty()) stream.bound = Key{stream.read.back().at, stream.read.back().id - 1};
    }

    // The likes of posts whose time was not written with them (a like
    // written by another tool): few, read in one seek and taken as liked.
    // Past a thousand of them, every post is looked up instead.
    void read_unplaced_likes() {
        Statement s;
        s.add(kUnplacedLikes, ask_.viewer, kUnplacedMost + 1);
        const auto got = rows(s);
        if (static_cast<std::int64_t>(got.size()) > kUnplacedMost) {
            walking_likes_ = false;
            return;
        }
        for (const auto& row : got) known_liked_.insert(row.i64(0));
    }

    // Whether the viewer liked the post at `key`, the next of the page. The
    // likes are walked in the posts' order alongside the page, each read
    // once; the likes newer than the post that no post of the page met are of
    // posts outside it. Once they are most of those read, the walk stops and
    // each post is looked up on the likes' key instead: those read already at
    // once, the later ones as they are read.
    bool liked(const Key& key) {
        if (ask_.liked != Liked::LeftOut) return false;
        if (known_liked_.contains(key.id)) return true;
        while (walking_likes_) {
            while (!likes_.empty() && newer_key(likes_.front(), key)) {
                likes_.pop_front();
                ++likes_outside_;
            }
            if (likes_outside_ >= kOutsideBeforeLookups && likes_outside_ > likes_met_) {
                look_up_likes();
                return known_liked_.contains(key.id);
            }
            if (!likes_.empty() || likes_ended_) break;
            fetch_likes();
        }
        if (!walking_likes_) return false;
        if (likes_.empty() || likes_.front().id != key.id) return false;
        likes_.pop_front();
        ++likes_met_;
        return true;
    }

    // Whether the viewer liked the post at `key`, further down the page than
    // the post at its head, as far as the likes read so far tell: nothing is
    // read and nothing is taken from the walk, so the post is tested again
    // in its turn. A post below the likes read yet counts as not liked.
    bool surely_liked(const Key& key) const {
        if (ask_.liked != Liked::LeftOut) return false;
        if (known_liked_.contains(key.id)) return true;
        // Once the walk gave way to lookups, a post read is in the lookups.
        if (!walking_likes_ || likes_.empty() || newer_key(likes_.back(), key)) return false;
        // The likes read hold the post's place: a binary search of them, which
        // are newest first.
        const auto at = std::lower_bound(likes_.begin(), likes_.end(), key,
                                         [](const Key& like, const Key& k) { return newer_key(like, k); });
        return at != likes_.end() && at->id == key.id && at->at == key.at;
    }

    void fetch_likes() {
        Statement s;
        s.add(kLikesWalk, ask_.viewer);
        if (likes_bound_.at != kOpen.at) s.add(kLikesBelow, likes_bound_.at, likes_bound_.at, likes_bound_.id);
        s.add(kLikesNewestFirst, likes_chunk_);
        const auto got = rows(s);
        for (const auto& row : got) likes_.push_back(Key{row.i64(0), row.i64(1)});
        likes_ended_ = static_cast<std::int64_t>(got.size()) < likes_chunk_;
        if (!got.empty()) likes_bound_ = Key{likes_.back().at, likes_.back().id - 1};
        likes_chunk_ = std::min<std::int64_t>(likes_chunk_ * 2, 1024);
    }

    // From the walk to lookups: the posts read already but not shown yet
    // are looked up together; the later ones are read with their lookup.
    void look_up_likes() {
        walking_likes_ = false;
        likes_.clear();
        std::vector<std::int64_t> pending;
        for (const auto& stream : streams_)
            for (const auto& post : stream.read) pending.push_back(post.id);
        for (std::size_t from = 0; from < pending.size(); from += kLookupsPerRead) {
            Statement s;
            s.add(kLikesOf, ask_.viewer);
            const auto upto = std::min(pending.size(), from + kLookupsPerRead);
            for (std::size_t i = from; i < upto; ++i) s.add(i > from ? ", ?" : "?", pending[i]);
            s.add(")");
            for (const auto& row : rows(s)) known_liked_.insert(row.i64(0));
        }
    }

    Ctx& ctx_;
    const CircleAsk& ask_;
    std::string_view label_;
    std::vector<Stream> streams_;
    std::vector<GroupCursor> groups_;
    std::set<std::int32_t> seen_;
    // The named authors: whether they are friends, and their sight once read.
    struct Known {
        bool friend_of = false;
        Sight sight = Sight::Unread;
    };
    std::map<std::int32_t, Known> sight_;
    std::int64_t sight_chunk_ = 8;
    // The viewer's likes (for you): walked in the posts' order while they
    // meet the page's posts, or looked up post by post.
    bool walking_likes_ = true;
    std::deque<Key> likes_;
    Key likes_bound_ = kOpen;
    bool likes_ended_ = false;
    std::int64_t likes_chunk_ = 64;
    std::int64_t likes_outside_ = 0;
    std::int64_t likes_met_ = 0;
    std::set<std::int64_t> known_liked_;
    std::priority_queue<Entry, std::vector<Entry>, OlderFirst> queue_;
};

void ensure_feed_heads_step(Ctx& ctx) {
    ensure_feed_heads(ctx);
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
        ensure_post_tables(ctx);
        {
            auto conn = ctx.db().acquire();
            for (auto statement : kTables) db_step("feed heads tables", [&] { exec_schema_change(*conn, statement); });
            // Rows written around the client before the triggers were there
            // may sit above their heads: the fill reads everything again
            // (it only raises heads).
            const auto triggers = db_step("feed heads triggers", [&] { return make_heads_triggers(*conn); });
            if (triggers.heads_made) db_step("feed heads fill", [&] { conn->exec(kRestartFill, kFillName); });
            // The relations' flags are set from the heads once their triggers
            // keep them; made anew, they may have missed a first post.
            if (triggers.relations_there)
                db_step("feed relations fill", [&] {
                    if (conn->exec(kStartRelationsFill, kRelationsFillName).affected_rows == 0 &&
                        triggers.relations_made)
                        conn->exec(kRestartRelationsFill, kRelationsFillName);
                });
        }
        fill_feed_heads(ctx);
    });
}

void fill_feed_heads(Ctx& ctx) {
    using namespace feed_heads_detail;
    db_step("feed heads fill", [&] { fill_heads(ctx); });
}

void fill_feed_relations(Ctx& ctx) {
    using namespace feed_heads_detail;
    ctx.require_db();
    ensure_feed_heads(ctx);
    auto& pool = ctx.db();
    const auto stage = pool.query_one(kRelationsFillStage, kRelationsFillName);
    if (!stage || stage->i64(0) >= kRelationsDone) return;
    // One client fills at a time; the others leave the work to it.
    run_batches_under_lease(pool, kRelationsFillLease, kFillLeaseTtl, kRelationsFillPassTime,
                            [&] { return fill_relations_batch(ctx); });
}

bool newer(const CirclePost& a, const CirclePost& b) {
    return a.at != b.at ? a.at > b.at : a.id > b.id;
}

std::vector<CirclePost> newest_of_circle(Ctx& ctx, const CircleAsk& ask, std::string_view label) {
    using namespace feed_heads_detail;
    ensure_feed_heads(ctx);
    return CircleReader(ctx, ask, label).read();
}

const ModuleDescriptor& feed_heads_module() {
    using namespace feed_heads_detail;
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_feed_heads", ensure_feed_heads_step}};
    static constexpr LoopBinding kLoops[] = {{"fill_feed_relations", fill_feed_relations, kFeedRelationsFillWork}};
    static constexpr ModuleDescriptor kModule{.name = "feed_heads", .schema_steps = kSteps, .loops = kLoops};
    return kModule;
}

}  // namespace qzn
