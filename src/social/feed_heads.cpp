#include "social/feed_heads.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <string>

#include "core/db_steps.hpp"
#include "core/derived_columns.hpp"
#include "core/group_deletion.hpp"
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
    // The authors whose relations' flags are still being raised, off the
    // call that gave them their first post others may see (see the
    // triggers below): stage 0 his follows (after the follower `after_id`),
    // 1 his friendships where he is `user_a` (after the account `after_id`),
    // 2 those where he is `user_b` (after the friendship `after_id`). A page
    // reads the relations of an author here as if every flag were up.
    "CREATE TABLE IF NOT EXISTS `feed_relations_raise` (`user_id` INT NOT NULL, `stage` TINYINT NOT NULL DEFAULT "
    "0, `after_id` BIGINT NOT NULL DEFAULT -2147483648, PRIMARY KEY (`user_id`)) ENGINE=InnoDB DEFAULT "
    "CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
    // How far the numbering of an existing database went: stage 0 the
    // authors not numbered yet (after `last_user`), 1 the likes' authors and
    // numbers (after `last_liker`, `last_liked`), 2 done.
    "CREATE TABLE IF NOT EXISTS `feed_order_fill` (`name` VARCHAR(32) NOT NULL, `stage` TINYINT NOT NULL DEFAULT 0, "
    "`last_user` INT NOT NULL DEFAULT -2147483648, `last_liker` INT NOT NULL DEFAULT -2147483648, `last_liked` "
    "BIGINT NOT NULL DEFAULT 0, PRIMARY KEY (`name`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
    "COLLATE=utf8mb4_unicode_ci",
    // An author's posts of one audience outside channels, newest first,
    // without stepping over his posts of the other audiences.
    "CREATE INDEX IF NOT EXISTS idx_posts_user_audience ON posts (user_id, visibility, channel_id, created_at)",
    // Each author's posts numbered in their order (time, then id), so that a
    // page can pass over a run of posts the viewer liked, one after the
    // other, without reading them. `seq_state` says whether the numbers
    // hold: 0 not numbered yet (posts written before the numbers, numbered
    // by the fill), 1 every post numbered in order, 2 no more (a post written
    // back in time, or moved: his posts are then read one by one). The head
    // row is never deleted once it holds a number.
    "ALTER TABLE `posts` ADD COLUMN IF NOT EXISTS `feed_seq` INT NULL",
    "CREATE INDEX IF NOT EXISTS idx_posts_user_seq ON posts (user_id, feed_seq)",
    "ALTER TABLE `feed_author_heads` ADD COLUMN IF NOT EXISTS `seq_top` INT NOT NULL DEFAULT 0, ADD COLUMN IF NOT "
    "EXISTS `seq_top_at` BIGINT NULL, ADD COLUMN IF NOT EXISTS `seq_top_id` BIGINT NULL, ADD COLUMN IF NOT EXISTS "
    "`seq_state` TINYINT NOT NULL DEFAULT 0",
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
// An author's `seq_state`: 1 while every post of his bears its number in
// his posts' order (see the triggers below).
constexpr std::int64_t kOrdered = 1;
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
// trigger above, the fill) sets the flags of his follows and friendships;
// a relation written gets the flags of the heads rows it writes. Only an
// author with few relations on every side has them set in the writer's
// statement (each side's count is read no further than that); any other is
// queued in `feed_relations_raise`, his flags raised by the clients' loop
// in batches, and read meanwhile by the pages as if they were all up. A
// queued author whose heads come back once more starts again from his
// first relation: the relations' fill may have lowered some meanwhile.
#define QZN_HAS_HEADS(row) "COALESCE(" row ".public_at, " row ".friends_at, " row ".followers_at) IS NOT NULL"
// The relations of one side set in the writer's statement at most (a few
// milliseconds): past them on any side, the author is queued.
#define QZN_RAISED_IN_PLACE "500"
#define QZN_SHOW_RELATIONS_OF(user)                                                                                 \
    "IF (SELECT followee_id FROM user_follows WHERE followee_id = " user " LIMIT 1 OFFSET " QZN_RAISED_IN_PLACE     \
    ") IS NOT NULL OR (SELECT id FROM friendships WHERE user_a = " user " LIMIT 1 OFFSET " QZN_RAISED_IN_PLACE      \
    ") IS NOT NULL OR (SELECT id FROM friendships WHERE user_b = " user " LIMIT 1 OFFSET " QZN_RAISED_IN_PLACE      \
    ") IS NOT NULL THEN INSERT INTO feed_relations_raise (user_id) VALUES (" user                                   \
    ") ON DUPLICATE KEY UPDATE stage = 0, after_id = -2147483648; ELSE UPDATE user_follows SET followee_shows = 1 " \
    "WHERE followee_id = " user                                                                                     \
    " AND followee_shows = 0; UPDATE friendships SET user_a_shows = 1 WHERE user_a = " user                         \
    " AND user_a_shows = 0; UPDATE friendships SET user_b_shows = 1 WHERE user_b = " user                           \
    " AND user_b_shows = 0; END IF;"

struct HeadsTrigger {
    std::string_view table;
    std::string_view name;
    std::string_view sql;
    std::string_view needs_column;  // of `table`, made by another area
    // Made on a database that holds rows already, it asks for the heads'
    // fill again (rows written around the client before it may sit above
    // their heads), for the relations' fill, or for the posts' numbers.
    enum Kind { Heads, Relations, Order } kind = Heads;
    // An older form of this trigger, which gives way once this one is
    // there, and when it fired.
    std::string_view replaces = {};
    std::string_view timing = {};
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
    // The posts' numbers. A post written gets the next number of its author
    // while it is his newest (time, then id: an id still to be given is
    // higher than all before it); one written back in time, or any post of
    // an author not numbered yet, gets none, and the first ends his numbers.
    // Every post writes its author's row, so that two posts of one author,
    // or a post and the fill, take turns on a server and conflict on a
    // cluster. Its reads name their tables without an alias: on a session
    // opened before the trigger was made, the server answers a write of
    // `posts` with "Table '….h' doesn't exist" for an alias of the body,
    // which tells nothing of the table it stands for.
    {"posts", "feed_order_post_added",
     "CREATE TRIGGER IF NOT EXISTS `feed_order_post_added` BEFORE INSERT ON `posts` FOR EACH ROW BEGIN DECLARE st "
     "TINYINT DEFAULT 0; DECLARE top INT DEFAULT 0; DECLARE top_at BIGINT DEFAULT NULL; DECLARE top_id BIGINT "
     "DEFAULT NULL; DECLARE at_new BIGINT DEFAULT UNIX_TIMESTAMP(NEW.created_at); INSERT INTO feed_author_heads "
     "(user_id) VALUES (NEW.user_id) ON DUPLICATE KEY UPDATE user_id = user_id; SELECT seq_state, seq_top, "
     "seq_top_at, seq_top_id INTO st, top, top_at, top_id FROM feed_author_heads WHERE user_id = NEW.user_id FOR "
     "UPDATE; IF st = 0 AND NOT EXISTS (SELECT 1 FROM posts WHERE user_id = NEW.user_id) THEN SET st = 1, top_at = "
     "NULL, top_id = NULL; END IF; IF st = 1 AND NOT COALESCE(at_new IS NOT NULL AND "
     "(top_at IS NULL OR at_new > top_at OR (at_new = top_at AND (NEW.id = 0 OR NEW.id > top_id))), FALSE) THEN "
     "SET st = 2; END IF; SET NEW.feed_seq = IF(st = 1, top + 1, NULL); UPDATE feed_author_heads SET seq_top = top "
     "+ 1, seq_state = st, seq_top_at = IF(st = 1, at_new, seq_top_at), seq_top_id = IF(st = 1, NULLIF(NEW.id, 0), "
     "seq_top_id) WHERE user_id = NEW.user_id; END",
     "feed_seq", HeadsTrigger::Order},
    // The id given by the server, once known.
    {"posts", "feed_order_post_placed",
     "CREATE TRIGGER IF NOT EXISTS `feed_order_post_placed` AFTER INSERT ON `posts` FOR EACH ROW BEGIN IF "
     "NEW.feed_seq IS NOT NULL THEN UPDATE feed_author_heads SET seq_top_id = NEW.id WHERE user_id = NEW.user_id "
     "AND seq_top = NEW.feed_seq; END IF; END",
     "feed_seq", HeadsTrigger::Order},
    // A post moved to another author or to another time ends the numbers of
    // both authors; its likes follow it.
    {"posts", "feed_order_post_moved",
     "CREATE TRIGGER IF NOT EXISTS `feed_order_post_moved` BEFORE UPDATE ON `posts` FOR EACH ROW BEGIN IF NOT "
     "(OLD.user_id <=> NEW.user_id AND OLD.created_at <=> NEW.created_at) THEN INSERT INTO feed_author_heads "
     "(user_id, seq_state) VALUES (OLD.user_id, 2), (NEW.user_id, 2) ON DUPLICATE KEY UPDATE seq_state = 2, "
     "seq_top = seq_top + 1; SET NEW.feed_seq = NULL; UPDATE post_likes SET post_user = NEW.user_id, post_at = "
     "NEW.created_at, post_seq = NULL WHERE post_id = NEW.id; END IF; END",
     "feed_seq", HeadsTrigger::Order},
    // A like keeps its post's author and number whoever writes it.
    {"post_likes", "feed_order_like_placed",
     "CREATE TRIGGER IF NOT EXISTS `feed_order_like_placed` BEFORE INSERT ON `post_likes` FOR EACH ROW SET "
     "NEW.post_user = COALESCE(NEW.post_user, (SELECT p.user_id FROM posts p WHERE p.id = NEW.post_id)), "
     "NEW.post_seq = COALESCE(NEW.post_seq, (SELECT p.feed_seq FROM posts p WHERE p.id = NEW.post_id))",
     "post_seq", HeadsTrigger::Order},
    // The flags' raise first: a relation never gets a 0 that nothing raises.
    // Their older forms set every flag in the writer's statement.
    {"feed_author_heads", "feed_relations_heads_shown",
     "CREATE TRIGGER IF NOT EXISTS `feed_relations_heads_shown` AFTER INSERT ON `feed_author_heads` FOR EACH ROW "
     "BEGIN IF " QZN_HAS_HEADS("NEW") " THEN " QZN_SHOW_RELATIONS_OF("NEW.user_id") " END IF; END",
     "relations_made", HeadsTrigger::Relations, "feed_relations_heads_made", "AFTER INSERT"},
    {"feed_author_heads", "feed_relations_heads_shown_again",
     "CREATE TRIGGER IF NOT EXISTS `feed_relations_heads_shown_again` AFTER UPDATE ON `feed_author_heads` FOR EACH "
     "ROW BEGIN IF " QZN_HAS_HEADS("NEW") " AND NOT " QZN_HAS_HEADS("OLD") " THEN " QZN_SHOW_RELATIONS_OF(
         "NEW.user_id") " END IF; END",
     "relations_made", HeadsTrigger::Relations, "feed_relations_heads_raised", "AFTER UPDATE"},
    // A relation writes its accounts' heads rows before it reads them: the
    // row lock makes a first post written meanwhile on this server wait or
    // be seen, and on a cluster the two writes of one row conflict, so one
    // of them is run again.
    {"user_follows", "feed_relations_follow_made",
     "CREATE TRIGGER IF NOT EXISTS `feed_relations_follow_made` BEFORE INSERT ON `user_follows` FOR EACH ROW BEGIN "
     "INSERT INTO feed_author_heads (user_id, relations_made) VALUES (NEW.followee_id, 1) ON DUPLICATE KEY UPDATE "
     "relations_made = relations_made + 1; SET NEW.followee_shows = EXISTS (SELECT 1 FROM feed_author_heads h WHERE "
     "h.user_id = NEW.followee_id AND " QZN_HAS_HEADS("h") "); END",
     "followee_shows", HeadsTrigger::Relations},
    // A relation moved to another account is read whatever he shows.
    {"user_follows", "feed_relations_follow_moved",
     "CREATE TRIGGER IF NOT EXISTS `feed_relations_follow_moved` BEFORE UPDATE ON `user_follows` FOR EACH ROW BEGIN "
     "IF NOT (OLD.followee_id <=> NEW.followee_id) THEN SET NEW.followee_shows = 1; END IF; END",
     "followee_shows", HeadsTrigger::Relations},
    {"friendships", "feed_relations_friendship_made",
     "CREATE TRIGGER IF NOT EXISTS `feed_relations_friendship_made` BEFORE INSERT ON `friendships` FOR EACH ROW "
     "BEGIN INSERT INTO feed_author_heads (user_id, relations_made) VALUES (NEW.user_a, 1), (NEW.user_b, 1) ON "
     "DUPLICATE KEY UPDATE relations_made = relations_made + 1; SET NEW.user_a_shows = EXISTS (SELECT 1 FROM "
     "feed_author_heads h WHERE h.user_id = NEW.user_a AND " QZN_HAS_HEADS(
         "h") "), NEW.user_b_shows = EXISTS "
              "(SELECT 1 FROM feed_author_heads h WHERE h.user_id = NEW.user_b AND " QZN_HAS_HEADS("h") "); END",
     "user_a_shows", HeadsTrigger::Relations},
    {"friendships", "feed_relations_friendship_moved",
     "CREATE TRIGGER IF NOT EXISTS `feed_relations_friendship_moved` BEFORE UPDATE ON `friendships` FOR EACH ROW "
     "BEGIN IF NOT (OLD.user_a <=> NEW.user_a) THEN SET NEW.user_a_shows = 1; END IF; IF NOT (OLD.user_b <=> "
     "NEW.user_b) THEN SET NEW.user_b_shows = 1; END IF; END",
     "user_a_shows", HeadsTrigger::Relations},
};
constexpr std::size_t kOrderTriggers = 4;
constexpr std::string_view kRelationsTriggers[] = {"feed_relations_heads_shown",     "feed_relations_heads_shown_again",
                                                   "feed_relations_follow_made",     "feed_relations_follow_moved",
                                                   "feed_relations_friendship_made", "feed_relations_friendship_moved"};

struct HeadsTriggers {
    bool refused = false;
    bool heads_made = false;       // one that asks for the heads' fill again
    bool relations_made = false;   // one of the relations' flags
    bool relations_there = false;  // all of the relations' flags, made or found
    bool order_made = false;       // one of the posts' numbers
    bool order_there = false;      // all of the posts' numbers, made or found
};

// Makes the triggers still missing. A table or column another area has not
// made yet leaves its trigger to the next start.
HeadsTriggers make_heads_triggers(db::Connection& conn) {
    HeadsTriggers out;
    std::size_t relations = 0;
    std::size_t order = 0;
    for (const auto& trigger : kHeadsTriggers) {
        const auto shape = read_table_shape(conn, trigger.table);
        if (!shape.exists) continue;
        auto& there = trigger.kind == HeadsTrigger::Relations ? relations : order;
        // The newer form is made before the older one goes, so that no row
        // meets neither: the two keep the same rows, and its making asks for
        // no fill again.
        // The older form's name stays taken by a trigger that does nothing,
        // so that an older client's start does not make it again.
        const bool older_there = !trigger.replaces.empty() && shape.triggers.count(std::string(trigger.replaces)) &&
                                 !shape.retired_triggers.count(std::string(trigger.replaces));
        const auto drop_older = [&] {
            if (!trigger.replaces.empty()) hold_retired_trigger(conn, trigger.table, trigger.replaces, trigger.timing);
        };
        if (shape.triggers.count(std::string(trigger.name))) {
            there += trigger.kind == HeadsTrigger::Heads ? 0 : 1;
            drop_older();
            continue;
        }
        if (!trigger.needs_column.empty() && !shape.column_types.count(std::string(trigger.needs_column))) continue;
        try {
            exec_schema_change(conn, trigger.sql);
            drop_older();
            if (!older_there)
                (trigger.kind == HeadsTrigger::Heads       ? out.heads_made
                 : trigger.kind == HeadsTrigger::Relations ? out.relations_made
                                                           : out.order_made) = true;
            there += trigger.kind == HeadsTrigger::Heads ? 0 : 1;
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
    out.order_there = order == kOrderTriggers;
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

// Reading a page: with up to this many authors queued, their relations to
// the viewer are looked up by name; with more (a load of first posts
// written at once), the viewer's relations whose flag is down are read and
// matched with the queue.
constexpr std::int64_t kQueuedByName = 64;
constexpr std::string_view kQueued =
    "SELECT user_id FROM feed_relations_raise FORCE INDEX (PRIMARY) ORDER BY user_id LIMIT ?";

// --- The posts' numbers of an existing database -------------------------------

// Numbers the posts of the authors not numbered yet, a slice of the heads
// rows at a time, each with its rows held (a post written meanwhile waits,
// or conflicts on a cluster, and is numbered after them); then gives each
// like its post's author and number, a slice of the likes at a time. An
// author whose posts bear numbers already (his row was made again) is left
// unnumbered for good: his old numbers may sit in likes.
constexpr std::string_view kOrderFillName = "feed_order";
constexpr std::string_view kOrderFillLease = "feed_order_fill";
constexpr std::chrono::seconds kOrderFillPassTime{4};
constexpr int kOrderLikesStage = 1;
constexpr int kOrderDone = 2;
constexpr std::string_view kStartOrderFill = "INSERT IGNORE INTO feed_order_fill (name) VALUES (?)";
constexpr std::string_view kRestartOrderFill =
    "UPDATE feed_order_fill SET stage = 0, last_user = -2147483648, last_liker = -2147483648, last_liked = 0 WHERE "
    "name = ?";
constexpr std::string_view kOrderFillStage = "SELECT stage FROM feed_order_fill WHERE name = ?";
constexpr std::string_view kOrderFillHeld =
    "SELECT stage, last_user, last_liker, last_liked FROM feed_order_fill WHERE name = ? FOR UPDATE";
constexpr std::string_view kOrderSliceEnd =
    "SELECT h.user_id FROM feed_author_heads h FORCE INDEX (PRIMARY) WHERE h.user_id > ? ORDER BY h.user_id LIMIT 1 "
    "OFFSET 499";
constexpr std::string_view kOrderSlice =
    "SELECT h.user_id FROM feed_author_heads h FORCE INDEX (PRIMARY) WHERE h.user_id > ? AND h.seq_state = 0";
constexpr std::string_view kOrderSliceUpTo = " AND h.user_id <= ?";
constexpr std::string_view kOrderSliceHeld = " ORDER BY h.user_id FOR UPDATE";
constexpr std::string_view kNumberedAlready =
    "SELECT DISTINCT p.user_id FROM posts p FORCE INDEX (idx_posts_user_seq) WHERE p.feed_seq IS NOT NULL AND "
    "p.user_id IN (";
constexpr std::string_view kLeaveUnnumbered = "UPDATE feed_author_heads SET seq_state = 2 WHERE user_id IN (";
constexpr std::string_view kNumberPosts =
    "UPDATE posts p JOIN (SELECT q.id, ROW_NUMBER() OVER (PARTITION BY q.user_id ORDER BY q.created_at, q.id) AS n "
    "FROM posts q FORCE INDEX (idx_posts_user_created) WHERE q.user_id IN (";
constexpr std::string_view kNumberPostsEnd = ")) r ON r.id = p.id SET p.feed_seq = r.n";
constexpr std::string_view kNumbered =
    "UPDATE feed_author_heads h SET h.seq_state = 1, h.seq_top = (SELECT COUNT(*) FROM posts p WHERE p.user_id = "
    "h.user_id), h.seq_top_at = (SELECT UNIX_TIMESTAMP(p.created_at) FROM posts p FORCE INDEX "
    "(idx_posts_user_created) WHERE p.user_id = h.user_id ORDER BY p.created_at DESC, p.id DESC LIMIT 1), "
    "h.seq_top_id = (SELECT p.id FROM posts p FORCE INDEX (idx_posts_user_created) WHERE p.user_id = h.user_id "
    "ORDER BY p.created_at DESC, p.id DESC LIMIT 1) WHERE h.user_id IN (";
constexpr std::string_view kOrderAuthorsFilled = "UPDATE feed_order_fill SET last_user = ? WHERE name = ?";
constexpr std::string_view kOrderNextStage = "UPDATE feed_order_fill SET stage = ? WHERE name = ?";
constexpr std::string_view kOrderLikesFill =
    "UPDATE post_likes pl FORCE INDEX (PRIMARY) STRAIGHT_JOIN posts p ON p.id = pl.post_id SET pl.post_user = "
    "p.user_id, pl.post_seq = p.feed_seq, pl.post_at = COALESCE(pl.post_at, p.created_at) WHERE (pl.post_user IS "
    "NULL OR (pl.post_seq IS NULL AND p.feed_seq IS NOT NULL)) AND (pl.user_id > ? OR (pl.user_id = ? AND "
    "pl.post_id > ?))";
constexpr std::string_view kOrderLikesFilled =
    "UPDATE feed_order_fill SET last_liker = ?, last_liked = ? WHERE name = ?";

Statement with_ids(std::string_view head, const std::vector<std::int32_t>& ids, std::string_view tail = ")") {
    Statement s;
    s.add(head);
    for (std::size_t i = 0; i < ids.size(); ++i) s.add(i ? ", ?" : "?", ids[i]);
    s.add(tail);
    return s;
}

// One slice of the authors in the fill's transaction; false at their end.
bool number_authors_slice(db::Connection& tx, const db::Row& state) {
    const auto from = state.i32(1);
    const auto end = tx.query_one(kOrderSliceEnd, from);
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
            const auto number = with_ids(kNumberPosts, rest, kNumberPostsEnd);
            tx.exec(number.sql, std::span<const db::Value>(number.values));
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

bool fill_order_batch(Ctx& ctx) {
    return db_transaction_step("feed order fill", [&] {
        auto tx = ctx.db().begin();
        const auto state = tx->query_one(kOrderFillHeld, kOrderFillName);
        if (!state || state->i64(0) >= kOrderDone) return false;
        const auto stage = static_cast<int>(state->i64(0));
        const bool more =
            stage == kOrderLikesStage ? order_likes_slice(*tx, *state) : number_authors_slice(*tx, *state);
        if (!more) tx->exec(kOrderNextStage, stage + 1, kOrderFillName);
        tx.commit();
        return more || stage + 1 < kOrderDone;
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
    // Set at the first read (see `first_chunk`), then doubling.
    std::int64_t chunk = 2;
    bool fetched = false;
    // Whether `bound` is still the author's head (nothing read yet), the
    // author's order number of the post just above `bound` (0 when not
    // known), and whether a run of liked posts was just passed over (the
    // next read then asks for one post).
    bool at_head = true;
    std::int64_t bound_seq = 0;
    bool after_run = false;
    // Whether the post numbered below the run was looked up (with other
    // streams') and is not of the stream: the next read asks the posts.
    bool numbered_missed = false;
};

// One of the viewer's likes of an author's posts: the post's place and the
// author's order number of it (0 when not known).
struct AuthorLike {
    Key key;
    std::int64_t seq = 0;
};
// The viewer's likes of one author's posts read so far, newest first.
struct AuthorLikes {
    std::vector<AuthorLike> read;
    std::set<std::int64_t> ids;
    Key below = kOpen;
    bool begun = false;
    bool ended = false;
    std::int64_t chunk = 4;
};

// A group's members in the order of their newest public post.
struct Member {
    std::int32_t user = 0;
    Key head;
};
// A group's heads read at a time at most: their number doubles from 16,
// and a page that passes over many members the viewer liked reads no more
// than this past the last one it needs.
constexpr std::int64_t kGroupHeadsMost = 256;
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

// A stream's next posts, with the author's number of each: the viewer's own
// (shown to him whatever their audience, seeded or not), or an author's of
// one audience, newest first. Without the posts the viewer liked, when too
// many of his likes do not say their post's author to read them author by
// author, each post's like is looked up as the post is read
// (STRAIGHT_JOIN: the posts come first, in their index's order; the likes'
// key named, else the server may read all of the viewer's likes for each
// post).
constexpr std::string_view kStreamBranchColumns =
    "(SELECT STRAIGHT_JOIN ?, p.id, UNIX_TIMESTAMP(p.created_at), COALESCE(p.feed_seq, 0) ";
constexpr std::string_view kOwnStream = "FROM posts p FORCE INDEX (idx_posts_user_channel)";
constexpr std::string_view kAudienceStream = "FROM posts p FORCE INDEX (idx_posts_user_audience)";
constexpr std::string_view kUnlikedJoin =
    " LEFT JOIN post_likes pl FORCE INDEX (PRIMARY) ON pl.user_id = ? AND pl.post_id = p.id WHERE pl.post_id IS NULL "
    "AND ";
// The viewer's likes of one author's posts in the order of the posts,
// newest first, with the author's order number of each post.
constexpr std::string_view kAuthorLikes =
    "SELECT UNIX_TIMESTAMP(pl.post_at), pl.post_id, COALESCE(pl.post_seq, 0) FROM post_likes pl FORCE INDEX "
    "(idx_post_likes_user_author) WHERE pl.user_id = ? AND pl.post_user = ? AND pl.post_at IS NOT NULL";
constexpr std::string_view kLikesBelow =
    " AND pl.post_at <= FROM_UNIXTIME(?) AND (pl.post_at < FROM_UNIXTIME(?) OR pl.post_id <= ?)";
constexpr std::string_view kLikesNewestFirst = " ORDER BY pl.post_at DESC, pl.post_id DESC LIMIT ?";
constexpr std::int64_t kAuthorLikesMost = 1024;
// The first likes of several authors in one statement: one branch per
// author, each a step of the likes' key bounded by its LIMIT, put together
// as they come (UNION ALL).
constexpr std::string_view kFirstLikesBranch =
    "(SELECT pl.post_user, UNIX_TIMESTAMP(pl.post_at), pl.post_id, COALESCE(pl.post_seq, 0) FROM post_likes pl FORCE "
    "INDEX (idx_post_likes_user_author) WHERE pl.user_id = ? AND pl.post_user = ? AND pl.post_at IS NOT NULL ORDER "
    "BY pl.post_at DESC, pl.post_id DESC LIMIT ?)";
// Past runs of liked posts, the posts numbered just below them, several
// streams in one statement: one branch per stream (tagged with its place),
// each one step of the numbers' key.
constexpr std::string_view kNumberedBranch =
    "(SELECT ?, p.id, UNIX_TIMESTAMP(p.created_at), COALESCE(p.feed_seq, 0) FROM posts p FORCE INDEX "
    "(idx_posts_user_seq) WHERE ";
// How many authors or streams one such statement reads at most: their
// number doubles from the first (a page of few reads few of them).
constexpr std::int64_t kBatchFirst = 8;
constexpr std::int64_t kBatchMost = 256;
// Likes that do not say their post's author or time (written by another
// tool, or before the likes kept them): few, read first and taken as liked.
constexpr std::string_view kUnplacedLikes[] = {
    "SELECT pl.post_id FROM post_likes pl FORCE INDEX (idx_post_likes_user_post_at) WHERE pl.user_id = ? AND "
    "pl.post_at IS NULL LIMIT ?",
    "SELECT pl.post_id FROM post_likes pl FORCE INDEX (idx_post_likes_user_author) WHERE pl.user_id = ? AND "
    "pl.post_user IS NULL LIMIT ?",
};
constexpr std::int64_t kUnplacedMost = 1000;
constexpr std::string_view kOwnPosts =
    "p.user_id = ? AND p.channel_id IS NULL AND ((p.content IS NOT NULL AND TRIM(p.content) != '') OR "
    "p.original_post_id IS NOT NULL)";
constexpr std::string_view kAudiencePosts = "p.user_id = ? AND " QZN_SHOWN_POST;
// A group being deleted is gone from its first step on (its memberships
// follow in the background): its members reach no page through it
// meanwhile. One step of the jobs' key a group.
constexpr std::string_view kViewerGroups =
    "SELECT gm.group_id FROM group_members gm FORCE INDEX (idx_group_members_user) WHERE gm.user_id = ? AND NOT "
    "EXISTS (SELECT 1 FROM group_deletions d WHERE d.group_id = gm.group_id)";
// The friends and follows with their heads: one statement for each side of
// a friendship and one for the follows, each joined row by row as it is
// read, where a union of the three would first be copied whole into a
// temporary table. The relation's row comes first (STRAIGHT_JOIN), then one
// step of the heads' key: a friend or a followee who has posted costs those
// two rows whatever he shows; one who never posted, nothing. Whether
// the viewer may see the author at all (his profile, a ban) is read later,
// only for the authors whose posts reach the page.
#define QZN_NAMED_HEADS(author, friend_of, relation)                                                           \
    "SELECT STRAIGHT_JOIN " author ", " friend_of                                                              \
    ", h.public_at, h.public_id, h.friends_at, h.friends_id, h.followers_at, h.followers_id, "                 \
    "h.seq_state, h.seq_top "                                                                                  \
    "FROM " relation " JOIN feed_author_heads h FORCE INDEX (PRIMARY) ON h.user_id = " author " WHERE " author \
    " <> ? AND "
constexpr std::string_view kNamedHeads[] = {
    QZN_NAMED_HEADS("f.user_b", "1", "friendships f FORCE INDEX (idx_friendships_a_shown)")
        "f.user_a = ? AND f.status = 'accepted' AND f.user_b_shows = 1",
    QZN_NAMED_HEADS("f.user_a", "1", "friendships f FORCE INDEX (idx_friendships_b_shown)")
        "f.user_b = ? AND f.status = 'accepted' AND f.user_a_shows = 1",
    QZN_NAMED_HEADS("uf.followee_id", "0", "user_follows uf FORCE INDEX (idx_follows_shown)")
        "uf.follower_id = ? AND uf.followee_shows = 1",
};
// The relations whose flag is still down of the authors queued for their
// raise, read before the others: a flag raised meanwhile is read with
// them. By the queued authors' names (up to `kQueuedByName` of them), each
// relation one step of its key...
constexpr std::string_view kQueuedNamedHeads[] = {
    QZN_NAMED_HEADS("f.user_b", "1", "friendships f FORCE INDEX (uk_pair)")
        "f.user_a = ? AND f.status = 'accepted' AND f.user_b_shows = 0 AND f.user_b IN (",
    QZN_NAMED_HEADS("f.user_a", "1", "friendships f FORCE INDEX (uk_pair)")
        "f.user_b = ? AND f.status = 'accepted' AND f.user_a_shows = 0 AND f.user_a IN (",
    QZN_NAMED_HEADS("uf.followee_id", "0", "user_follows uf FORCE INDEX (PRIMARY)")
        "uf.follower_id = ? AND uf.followee_shows = 0 AND uf.followee_id IN (",
};
// ... or, with more queued, from the viewer's relations whose flag is down,
// each matched with the queue by its key.
constexpr std::string_view kQueuedSilentHeads[] = {
    QZN_NAMED_HEADS(
        "f.user_b", "1",
        "friendships f FORCE INDEX (idx_friendships_a_shown) JOIN feed_relations_raise q FORCE INDEX "
        "(PRIMARY) ON q.user_id = f.user_b") "f.user_a = ? AND f.status = 'accepted' AND f.user_b_shows = 0",
    QZN_NAMED_HEADS(
        "f.user_a", "1",
        "friendships f FORCE INDEX (idx_friendships_b_shown) JOIN feed_relations_raise q FORCE INDEX "
        "(PRIMARY) ON q.user_id = f.user_a") "f.user_b = ? AND f.status = 'accepted' AND f.user_a_shows = 0",
    QZN_NAMED_HEADS("uf.followee_id", "0",
                    "user_follows uf FORCE INDEX (idx_follows_shown) JOIN feed_relations_raise q FORCE INDEX "
                    "(PRIMARY) ON q.user_id = uf.followee_id") "uf.follower_id = ? AND uf.followee_shows = 0",
};
// What the named authors at hand show, read live: the shadow ban is written
// by the accounts area and by staff tools, and a profile's visibility by its
// owner, so neither is kept with the heads. An author without an account row
// is read as open, as the page's own rule reads him.
constexpr std::string_view kAuthorsSight =
    "SELECT STRAIGHT_JOIN u.id, COALESCE(pv.profile_visibility, 'public'), (u.shadowbanned_at IS NOT NULL) FROM "
    "users u FORCE INDEX (PRIMARY) LEFT JOIN user_privacy pv FORCE INDEX (PRIMARY) ON pv.user_id = u.id WHERE u.id "
    "IN (";
// A group's heads in their order, each joined to its membership on the
// membership's key (STRAIGHT_JOIN: the heads first, a page of them), and
// nothing else: a check of the author in a subquery is planned, for a group
// the server takes for large, as a copy of every account made once per
// execution. Whether a member may be seen (a head left by a change that
// missed it) is read for the members whose posts reach the page, with the
// named authors' sight, and such a member is passed over, never shown.
constexpr std::string_view kGroupMembers =
    "SELECT STRAIGHT_JOIN h.user_id, h.head_at, h.head_id FROM feed_group_heads h FORCE INDEX "
    "(idx_feed_group_heads_time) JOIN group_members gm FORCE INDEX (PRIMARY) ON gm.group_id = h.group_id AND "
    "gm.user_id = h.user_id WHERE h.group_id = ? AND h.user_id <> ?";
constexpr std::string_view kMembersBelow = " AND (h.head_at < ? OR (h.head_at = ? AND h.head_id < ?))";
constexpr std::string_view kMembersNewestFirst = " ORDER BY h.head_at DESC, h.head_id DESC LIMIT ?";

struct NamedAuthor {
    bool friend_of = false;
    bool followed = false;
    bool ordered = false;
    std::int64_t seq_top = 0;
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
                if (!pass_liked_run(stream)) fetch(stream, ask_.limit - static_cast<std::int64_t>(out.size()));
                queue_stream(entry.index);
                continue;
            }
            const auto key = stream.read.front();
            if (liked(stream.author, key)) {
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
            author.ordered = row.i64(8) == kOrdered;
            author.seq_top = row.i64(9);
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
            if (!stream.read.empty() && surely_liked(stream.author, stream.read.front())) continue;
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

    // The friends and follows of the viewer among the authors whose flags
    // are being raised, whatever their flag: nothing is read past the
    // queue's one statement while it is empty.
    void add_queued_named(std::map<std::int32_t, NamedAuthor>& named) {
        Statement queued;
        queued.add(kQueued, kQueuedByName + 1);
        const auto got = rows(queued);
        if (got.empty()) return;
        const bool by_name = static_cast<std::int64_t>(got.size()) <= kQueuedByName;
        for (std::size_t side = 0; side < std::size(kQueuedNamedHeads); ++side) {
            Statement s;
            if (by_name) {
                s.add(kQueuedNamedHeads[side], ask_.viewer, ask_.viewer);
                for (std::size_t i = 0; i < got.size(); ++i) s.add(i ? ", ?" : "?", got[i].i32(0));
                s.add(")");
            } else {
                s.add(kQueuedSilentHeads[side], ask_.viewer, ask_.viewer);
            }
            add_named_rows(rows(s), named);
        }
    }

    // The friends and follows with their heads, each author with the
    // audiences the viewer may read of his.
    void add_named() {
        std::map<std::int32_t, NamedAuthor> named;
        add_queued_named(named);
        for (const auto sql : kNamedHeads) {
            Statement s;
            s.add(sql, ask_.viewer, ask_.viewer);
            add_named_rows(rows(s), named);
        }
        for (const auto& [id, author] : named) {
            seen_.insert(id);
            sight_[id] = Known{.friend_of = author.friend_of, .ordered = author.ordered, .seq_top = author.seq_top};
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

    // The group's members read reach the page: their public posts join it,
    // each at his head, unless they are read already (of the named circle,
    // or of another of the viewer's groups). All of them at once, so that
    // the next of them are read together (their posts, their likes, their
    // sight), not one member a statement.
    void next_member(std::size_t index) {
        auto& group = groups_[index];
        while (!group.read.empty()) {
            const auto member = group.read.front();
            group.read.pop_front();
            if (!seen_.insert(member.user).second) continue;
            // Not a friend (the named are seen already): his public posts
            // show when his profile is public and he is not banned.
            sight_.try_emplace(member.user);
            add_stream(member.user, static_cast<int>(kPublic), member.head);
        }
        if (!group.ended) fetch(group);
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
        group.chunk = std::min(group.chunk * 2, kGroupHeadsMost);
    }

    // The posts of the stream: its author's, of its audience.
    static void add_stream_rule(Statement& statement, const Stream& stream) {
        const bool own = stream.audience == kAnyAudience;
        statement.add(own ? kOwnPosts : kAudiencePosts, stream.author);
        if (!own)
            statement.add(" AND p.visibility = ?", std::string(kAudiences[static_cast<std::size_t>(stream.audience)]));
    }

    // Past a run of liked posts, the author's post numbered just below it
    // is looked up by its number: when it is of the stream, it is the
    // stream's next post. Looked up at once for the stream at hand and for
    // the next streams of the page just past a run of their own (their
    // entries are queued again at their next post).
    void read_numbered(Stream& first) {
        const auto wanted = [&](const Stream& stream) {
            return stream.read.empty() && !stream.ended && stream.after_run && stream.bound_seq > 1 &&
                   !stream.numbered_missed && sight_of(stream.author) != Sight::Hidden;
        };
        std::vector<Stream*> asked{&first};
        std::vector<Entry> kept;
        std::vector<std::size_t> requeued;
        for (std::int64_t popped = 0; static_cast<std::int64_t>(asked.size()) < numbered_chunk_ &&
                                      popped < 4 * numbered_chunk_ && !queue_.empty();
             ++popped) {
            const auto entry = queue_.top();
            queue_.pop();
            if (!entry.group && &streams_[entry.index] != &first && wanted(streams_[entry.index])) {
                asked.push_back(&streams_[entry.index]);
                requeued.push_back(entry.index);
            } else {
                kept.push_back(entry);
            }
        }
        numbered_chunk_ = std::min(numbered_chunk_ * 2, kBatchMost);
        Statement statement;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            if (i) statement.add(" UNION ALL ");
            statement.add(kNumberedBranch, static_cast<std::int64_t>(i));
            add_stream_rule(statement, *asked[i]);
            statement.add(" AND p.feed_seq = ? LIMIT 1)", asked[i]->bound_seq - 1);
        }
        for (auto* stream : asked) stream->numbered_missed = true;
        for (const auto& row : rows(statement)) {
            const auto at = static_cast<std::size_t>(row.i64(0));
            if (at >= asked.size()) continue;
            auto& stream = *asked[at];
            const Key key{row.i64(2), row.i64(1)};
            // Numbers follow the posts' order: the post is below the bound.
            if (newer_key(key, stream.bound)) continue;
            stream.read.push_back(key);
            stream.bound = Key{key.at, key.id - 1};
            stream.bound_seq = row.i64(3);
            stream.after_run = false;
            stream.at_head = false;
            stream.numbered_missed = false;
        }
        for (const auto& entry : kept) queue_.push(entry);
        for (const auto index : requeued) queue_stream(index);
    }

    // The stream's next posts from its bound down, through the feed rule,
    // as many as may still reach the page.
    void fetch(Stream& stream, std::int64_t wanted) {
        if (stream.after_run && stream.bound_seq > 1 && !stream.numbered_missed) {
            read_numbered(stream);
            if (!stream.read.empty()) return;
        }
        stream.numbered_missed = false;
        // The next streams of the page that have read all they held are read
        // on in the same statement (one branch each, tagged with its place),
        // their number doubling with each such read: a page of many authors
        // of few posts each costs a few statements, not one an author. An
        // author whose runs of liked posts may be passed over is left to his
        // own turn.
        std::vector<std::size_t> others;
        std::vector<Entry> kept;
        const auto wanted_too = [&](const Stream& other) {
            return &other != &stream && other.read.empty() && !other.ended && !other.after_run &&
                   sight_of(other.author) != Sight::Hidden &&
                   !(ask_.liked == Liked::LeftOut && by_author_ && ordered(other.author));
        };
        for (std::int64_t popped = 0; static_cast<std::int64_t>(others.size()) + 1 < streams_chunk_ &&
                                      popped < 4 * streams_chunk_ && !queue_.empty();
             ++popped) {
            const auto entry = queue_.top();
            queue_.pop();
            if (!entry.group && wanted_too(streams_[entry.index])) {
                others.push_back(entry.index);
            } else {
                kept.push_back(entry);
            }
        }
        streams_chunk_ = std::min(streams_chunk_ * 2, kBatchMost);
        std::vector<Stream*> asked{&stream};
        for (const auto index : others) asked.push_back(&streams_[index]);
        pass_liked_heads(asked);
        std::vector<std::int64_t> chunks;
        Statement statement;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            auto& one = *asked[i];
            // Past a run of liked posts the author's next post may well be
            // his last one the page reaches: it is read alone.
            if (!one.fetched) one.chunk = first_chunk(one);
            one.fetched = true;
            chunks.push_back(one.after_run ? 1 : std::max<std::int64_t>(1, std::min(one.chunk, wanted)));
            if (!one.after_run) one.chunk *= 2;
            one.after_run = false;
            one.at_head = false;
            if (i) statement.add(" UNION ALL ");
            add_fetch_branch(statement, one, static_cast<std::int64_t>(i), chunks.back());
        }
        std::vector<std::int64_t> got(asked.size(), 0);
        std::vector<Key> oldest(asked.size());
        for (const auto& row : rows(statement)) {
            const auto at = static_cast<std::size_t>(row.i64(0));
            if (at >= asked.size()) continue;
            auto& one = *asked[at];
            const Key key{row.i64(2), row.i64(1)};
            // The number of the oldest read, just above the new bound.
            if (got[at] == 0 || newer_key(oldest[at], key)) {
                oldest[at] = key;
                one.bound_seq = row.i64(3);
            }
            one.read.push_back(key);
            ++got[at];
        }
        for (std::size_t i = 0; i < asked.size(); ++i) {
            auto& one = *asked[i];
            // Newest first, whatever order the branches came in.
            std::sort(one.read.begin(), one.read.end(), [](const Key& a, const Key& b) { return newer_key(a, b); });
            one.ended = got[i] < chunks[i];
            if (got[i] > 0) one.bound = Key{one.read.back().at, one.read.back().id - 1};
        }
        for (const auto& entry : kept) queue_.push(entry);
        for (const auto index : others) queue_stream(index);
    }

    // How many posts a stream reads first: two, the post at its head and
    // the next one, which tell where an author whose one post the page
    // reaches stands (the first of them may be one the viewer liked, as in
    // a group whose newest posts he liked, one an author); four when the
    // viewer liked two or more of the author's posts from the head down
    // (for you), so that a run of them costs one read, not one per post.
    std::int64_t first_chunk(const Stream& stream) const {
        if (ask_.liked != Liked::LeftOut || !by_author_) return 2;
        const auto found = author_likes_.find(stream.author);
        if (found == author_likes_.end()) return 2;
        std::int64_t within = 0;
        for (const auto& like : found->second.read)
            if (!newer_key(like.key, stream.bound)) ++within;
        return within >= 2 ? 4 : 2;
    }

    // The streams read along with the one at hand that are still at their
    // head: their authors' first likes are read together, and a stream whose
    // head is a post the viewer liked passes over it unread (its next read
    // asks for one post), as the stream at hand does in its turn.
    void pass_liked_heads(const std::vector<Stream*>& asked) {
        if (ask_.liked != Liked::LeftOut || !by_author_) return;
        std::vector<std::int32_t> unread;
        for (const auto* one : asked) {
            if (!one->at_head || one->ended) continue;
            const auto known = author_likes_.find(one->author);
            if ((known == author_likes_.end() || !known->second.begun) &&
                std::find(unread.begin(), unread.end(), one->author) == unread.end())
                unread.push_back(one->author);
        }
        if (!unread.empty()) read_first_likes_of(unread);
        for (auto* one : asked)
            if (one->at_head) pass_liked_run(*one);
    }

    // One stream's next posts from its bound down, through the feed rule, as
    // a branch of a statement of several (tagged `tag`), at most `chunk`.
    void add_fetch_branch(Statement& statement, const Stream& stream, std::int64_t tag, std::int64_t chunk) const {
        // Who may see the author's posts of this audience was settled when the
        // stream was opened (from the viewer's relation to him, or from the
        // group's open members): each post is only tested for itself.
        const bool unliked = ask_.liked == Liked::LeftOut && !by_author_;
        const bool own = stream.audience == kAnyAudience;
        statement.add(kStreamBranchColumns, tag);
        statement.add(own ? kOwnStream : kAudienceStream);
        if (unliked) {
            statement.add(kUnlikedJoin, ask_.viewer);
        } else {
            statement.add(" WHERE ");
        }
        add_stream_rule(statement, stream);
        if (stream.bound.at != kOpen.at)
            statement.add(" AND p.created_at <= FROM_UNIXTIME(?) AND (p.created_at < FROM_UNIXTIME(?) OR p.id <= ?)",
                          stream.bound.at, stream.bound.at, stream.bound.id);
        statement.add(" ORDER BY p.created_at DESC, p.id DESC LIMIT ?)", chunk);
    }

    // The likes that do not say their post's author or time: few, read
    // first and taken as liked. Past a thousand of them, every post is
    // looked up on the likes' key as it is read instead.
    void read_unplaced_likes() {
        for (const auto sql : kUnplacedLikes) {
            Statement s;
            s.add(sql, ask_.viewer, kUnplacedMost + 1);
            const auto got = rows(s);
            if (static_cast<std::int64_t>(got.size()) > kUnplacedMost) {
                by_author_ = false;
                return;
            }
            for (const auto& row : got) known_liked_.insert(row.i64(0));
        }
    }

    AuthorLikes& likes_of(std::int32_t author) { return author_likes_[author]; }

    // The first likes of the author at hand and of the authors of the next
    // streams of the page whose likes were not read yet, in one statement.
    void read_first_likes(std::int32_t first) {
        std::vector<std::int32_t> authors{first};
        std::vector<Entry> taken;
        for (std::int64_t popped = 0;
             static_cast<std::int64_t>(authors.size()) < likes_chunk_ && popped < 4 * likes_chunk_ && !queue_.empty();
             ++popped) {
            const auto entry = queue_.top();
            queue_.pop();
            taken.push_back(entry);
            if (entry.group) continue;
            const auto author = streams_[entry.index].author;
            const auto known = author_likes_.find(author);
            if ((known == author_likes_.end() || !known->second.begun) &&
                std::find(authors.begin(), authors.end(), author) == authors.end())
                authors.push_back(author);
        }
        for (const auto& entry : taken) queue_.push(entry);
        likes_chunk_ = std::min(likes_chunk_ * 2, kBatchMost);
        read_first_likes_of(authors);
    }

    // The first likes of each of `authors` (whose likes were not read yet),
    // in one statement.
    void read_first_likes_of(const std::vector<std::int32_t>& authors) {
        Statement statement;
        for (std::size_t i = 0; i < authors.size(); ++i) {
            if (i) statement.add(" UNION ALL ");
            statement.add(kFirstLikesBranch, ask_.viewer, authors[i], author_likes_[authors[i]].chunk);
        }
        std::map<std::int32_t, std::int64_t> got;
        for (const auto& row : rows(statement)) {
            auto& likes = author_likes_[row.i32(0)];
            likes.read.push_back(AuthorLike{Key{row.i64(1), row.i64(2)}, row.i64(3)});
            likes.ids.insert(row.i64(2));
            ++got[row.i32(0)];
        }
        for (const auto author : authors) {
            auto& likes = author_likes_[author];
            // Newest first, whatever order the branches came in.
            std::sort(likes.read.begin(), likes.read.end(),
                      [](const AuthorLike& a, const AuthorLike& b) { return newer_key(a.key, b.key); });
            likes.begun = true;
            likes.ended = got[author] < likes.chunk;
            if (!likes.read.empty()) likes.below = Key{likes.read.back().key.at, likes.read.back().key.id - 1};
            likes.chunk = std::min(likes.chunk * 2, kAuthorLikesMost);
        }
    }

    // The author's likes read on, newest first, until those at `key` and
    // above are all read.
    void read_likes_down_to(std::int32_t author, AuthorLikes& likes, const Key& key) {
        if (!likes.begun) read_first_likes(author);
        while (!likes.ended && (likes.read.empty() || !newer_key(key, likes.read.back().key))) {
            Statement s;
            s.add(kAuthorLikes, ask_.viewer, author);
            if (likes.below.at != kOpen.at) s.add(kLikesBelow, likes.below.at, likes.below.at, likes.below.id);
            s.add(kLikesNewestFirst, likes.chunk);
            const auto got = rows(s);
            for (const auto& row : got) {
                likes.read.push_back(AuthorLike{Key{row.i64(0), row.i64(1)}, row.i64(2)});
                likes.ids.insert(row.i64(1));
            }
            likes.ended = static_cast<std::int64_t>(got.size()) < likes.chunk;
            if (!got.empty()) likes.below = Key{likes.read.back().key.at, likes.read.back().key.id - 1};
            likes.chunk = std::min(likes.chunk * 2, kAuthorLikesMost);
        }
    }

    // Whether the viewer liked the author's post at `key`, the next of the
    // page: his likes of that author are read down to it, each once.
    bool liked(std::int32_t author, const Key& key) {
        if (ask_.liked != Liked::LeftOut) return false;
        if (known_liked_.contains(key.id)) return true;
        // Without the likes by author, each post was read with its lookup.
        if (!by_author_) return false;
        auto& likes = likes_of(author);
        read_likes_down_to(author, likes, key);
        return likes.ids.contains(key.id);
    }

    // Whether the viewer liked the post at `key`, as far as the likes read
    // so far tell: nothing is read, and the post is tested again in its turn.
    bool surely_liked(std::int32_t author, const Key& key) const {
        if (ask_.liked != Liked::LeftOut) return false;
        if (known_liked_.contains(key.id)) return true;
        const auto found = author_likes_.find(author);
        return by_author_ && found != author_likes_.end() && found->second.ids.contains(key.id);
    }

    // Whether the author's posts are numbered in their order (so that two
    // of his likes whose numbers follow each other have no post between).
    bool ordered(std::int32_t author) const {
        const auto found = sight_.find(author);
        return found != sight_.end() && found->second.ordered;
    }
    std::int64_t seq_top(std::int32_t author) const {
        const auto found = sight_.find(author);
        return found == sight_.end() ? 0 : found->second.seq_top;
    }

    // The stream has read all it held: when the posts just below its bound
    // are ones the viewer liked, one after the other in the author's order,
    // its bound moves below them without reading them (their likes are read,
    // each once). From the author's head, the head itself may be the first
    // of them. True when the bound moved.
    bool pass_liked_run(Stream& stream) {
        if (ask_.liked != Liked::LeftOut || !by_author_ || stream.ended) return false;
        auto& likes = likes_of(stream.author);
        // The first like older than `key` (the likes are newest first).
        const auto below = [&](const Key& key) {
            return static_cast<std::size_t>(
                std::partition_point(likes.read.begin(), likes.read.end(),
                                     [&](const AuthorLike& like) { return !newer_key(key, like.key); }) -
                likes.read.begin());
        };
        AuthorLike last;
        bool passed = false;
        if (stream.at_head) {
            // A head is only an upper bound of its posts; but when the
            // author's newest like is of the post at the head itself, or of
            // his newest post (by number), none of the stream's posts is
            // newer than it: it is passed over unread, whether his posts
            // are numbered or not.
            stream.at_head = false;
            read_likes_down_to(stream.author, likes, stream.bound);
            if (likes.read.empty() || newer_key(likes.read.front().key, stream.bound)) return false;
            const auto& newest = likes.read.front();
            const bool of_head = newest.key.at == stream.bound.at && newest.key.id == stream.bound.id;
            if (!of_head && !(ordered(stream.author) && newest.seq == seq_top(stream.author))) return false;
            last = newest;
            passed = true;
        } else {
            if (stream.bound_seq <= 0) return false;
            last = AuthorLike{Key{stream.bound.at, stream.bound.id + 1}, stream.bound_seq};
        }
        for (bool more = ordered(stream.author); more;) {
            auto next = below(last.key);
            if (next == likes.read.size() && !likes.ended) {
                read_likes_down_to(stream.author, likes, last.key);
                next = below(last.key);
            }
            more = next < likes.read.size() && last.seq > 1 && likes.read[next].seq == last.seq - 1;
            if (more) {
                last = likes.read[next];
                passed = true;
            }
        }
        if (!passed) return false;
        stream.bound = Key{last.key.at, last.key.id - 1};
        // An author's numbers say nothing of his order once they stopped.
        stream.bound_seq = ordered(stream.author) ? last.seq : 0;
        stream.after_run = true;
        stream.numbered_missed = false;
        return true;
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
        bool ordered = false;
        std::int64_t seq_top = 0;  // the number of his newest post
        Sight sight = Sight::Unread;
    };
    std::map<std::int32_t, Known> sight_;
    std::int64_t sight_chunk_ = 8;
    std::int64_t likes_chunk_ = kBatchFirst;
    std::int64_t numbered_chunk_ = kBatchFirst;
    std::int64_t streams_chunk_ = kBatchFirst;
    // The viewer's likes (for you), read author by author as his posts
    // reach the page; or, past too many likes that do not say their post's
    // author, looked up with each post read.
    bool by_author_ = true;
    std::map<std::int32_t, AuthorLikes> author_likes_;
    std::set<std::int64_t> known_liked_;
    std::priority_queue<Entry, std::vector<Entry>, OlderFirst> queue_;
};

void make_feed_heads_schema(Ctx& ctx);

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

namespace feed_heads_detail {

void make_feed_heads_schema(Ctx& ctx) {
    ensure_once(ctx, "feed_heads_schema", [&] {
        ensure_post_tables(ctx);
        {
            auto conn = ctx.db().acquire();
            for (auto statement : kTables) db_step("feed heads tables", [&] { exec_schema_change(*conn, statement); });
            // Rows written around the client before the triggers were there
            // may sit above their heads: the fill reads everything again
            // (it only raises heads).
            const auto triggers = db_step("feed heads triggers", [&] { return make_heads_triggers(*conn); });
            if (triggers.heads_made) db_step("feed heads fill", [&] { conn->exec(kRestartFill, kFillName); });
            // The posts' numbers are filled once their triggers keep them;
            // made anew, they may have missed posts written meanwhile.
            if (triggers.order_there)
                db_step("feed order fill", [&] {
                    if (conn->exec(kStartOrderFill, kOrderFillName).affected_rows == 0 && triggers.order_made)
                        conn->exec(kRestartOrderFill, kOrderFillName);
                });
            // The relations' flags are set from the heads once their triggers
            // keep them; made anew, they may have missed a first post.
            if (triggers.relations_there)
                db_step("feed relations fill", [&] {
                    if (conn->exec(kStartRelationsFill, kRelationsFillName).affected_rows == 0 &&
                        triggers.relations_made)
                        conn->exec(kRestartRelationsFill, kRelationsFillName);
                });
        }
    });
}

}  // namespace feed_heads_detail

void ensure_feed_heads(Ctx& ctx) {
    using namespace feed_heads_detail;
    ensure_once(ctx, "feed_heads", [&] {
        // The circle's reader leaves out the groups being deleted.
        ensure_group_deletion_tables(ctx);
        make_feed_heads_schema(ctx);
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

bool raise_feed_relations_batch(Ctx& ctx, std::int64_t relations) {
    using namespace feed_heads_detail;
    ctx.require_db();
    ensure_feed_heads(ctx);
    return raise_relations_batch(ctx, relations);
}

void fill_feed_order(Ctx& ctx) {
    using namespace feed_heads_detail;
    ctx.require_db();
    ensure_feed_heads(ctx);
    auto& pool = ctx.db();
    const auto stage = pool.query_one(kOrderFillStage, kOrderFillName);
    if (!stage || stage->i64(0) >= kOrderDone) return;
    // The posts' place keys are filled first: the two walks hold the posts'
    // rows in other orders (the place keys by id, the numbers by author),
    // and beside each other they deadlock.
    if (!derived_fill_over(pool, kPostsPlaceKeysFill)) return;
    run_batches_under_lease(pool, kOrderFillLease, kFillLeaseTtl, kOrderFillPassTime,
                            [&] { return fill_order_batch(ctx); });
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
    static constexpr LoopBinding kLoops[] = {{"fill_feed_relations", fill_feed_relations, kFeedRelationsFillWork},
                                             {"fill_feed_order", fill_feed_order, kFeedOrderFillWork}};
    static constexpr ModuleDescriptor kModule{.name = "feed_heads", .schema_steps = kSteps, .loops = kLoops};
    return kModule;
}

}  // namespace qzn
