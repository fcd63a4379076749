// The feed heads' tables and the triggers that keep them around the
// client's own writers.
#include <map>
#include <string>

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/schema_changes.hpp"
#include "feed_heads/internal.hpp"
#include "feed_heads/post_tables.hpp"

namespace qzn {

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
    // numbers (after `last_liker`, `last_liked`), 2 the sweep of the authors
    // the walk of stage 0 could not reach (after `last_swept`), 3 done. The
    // releases before the sweep read 2 as done.
    "CREATE TABLE IF NOT EXISTS `feed_order_fill` (`name` VARCHAR(32) NOT NULL, `stage` TINYINT NOT NULL DEFAULT 0, "
    "`last_user` INT NOT NULL DEFAULT -2147483648, `last_liker` INT NOT NULL DEFAULT -2147483648, `last_liked` "
    "BIGINT NOT NULL DEFAULT 0, PRIMARY KEY (`name`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
    "COLLATE=utf8mb4_unicode_ci",
    "ALTER TABLE `feed_order_fill` ADD COLUMN IF NOT EXISTS `last_swept` INT NOT NULL DEFAULT -2147483648",
    // An author's posts of one audience outside channels, newest first,
    // without stepping over his posts of the other audiences.
    "CREATE INDEX IF NOT EXISTS idx_posts_user_audience ON posts (user_id, visibility, channel_id, created_at)",
    // Each author's posts numbered in their order (time, then id), so that a
    // page can pass over a run of posts the viewer liked, one after the
    // other, without reading them. `seq_state` says whether the numbers
    // hold: 0 not numbered yet (posts written before the numbers, numbered
    // by the fill), 1 every post numbered in order, 2 no more (a post written
    // back in time, or moved: his posts are then read one by one until the
    // renumbering gives him numbers again), 3 left so for good (the
    // renumbering cannot number him). The head row is never deleted once it
    // holds a number.
    "ALTER TABLE `posts` ADD COLUMN IF NOT EXISTS `feed_seq` INT NULL",
    "CREATE INDEX IF NOT EXISTS idx_posts_user_seq ON posts (user_id, feed_seq)",
    "ALTER TABLE `feed_author_heads` ADD COLUMN IF NOT EXISTS `seq_top` INT NOT NULL DEFAULT 0, ADD COLUMN IF NOT "
    "EXISTS `seq_top_at` BIGINT NULL, ADD COLUMN IF NOT EXISTS `seq_top_id` BIGINT NULL, ADD COLUMN IF NOT EXISTS "
    "`seq_state` TINYINT NOT NULL DEFAULT 0",
    // The authors whose numbers ended, found by the renumbering without a
    // walk of the heads.
    "CREATE INDEX IF NOT EXISTS idx_feed_author_heads_seq_state ON feed_author_heads (seq_state)",
    // Where the renumbering of the ended authors is (see
    // `renumber_ended_authors_batch`): the author at hand (none between
    // two), the last one it took, and its place in his posts and likes.
    // Positions of a walk, not an account's rows: no column is named as
    // the removals' catalogue names an account's.
    "CREATE TABLE IF NOT EXISTS `feed_renumber` (`name` VARCHAR(32) NOT NULL, `author` INT NULL, `last_author` INT "
    "NOT NULL DEFAULT -2147483648, `stage` TINYINT NOT NULL DEFAULT 0, `base` INT NOT NULL DEFAULT 0, `next_seq` INT "
    "NOT NULL DEFAULT 1, `after_at` BIGINT NULL, `after_id` BIGINT NULL, `like_seq` INT NOT NULL DEFAULT 0, "
    "`like_user` INT NOT NULL DEFAULT 2147483647, PRIMARY KEY (`name`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
    "COLLATE=utf8mb4_unicode_ci",
};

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

bool order_triggers_there(db::Connection& conn) {
    std::map<std::string_view, TableShape> shapes;
    std::size_t there = 0;
    for (const auto& trigger : kHeadsTriggers) {
        if (trigger.kind != HeadsTrigger::Order) continue;
        auto shape = shapes.find(trigger.table);
        if (shape == shapes.end()) shape = shapes.emplace(trigger.table, read_table_shape(conn, trigger.table)).first;
        there += shape->second.triggers.count(std::string(trigger.name));
    }
    return there == kOrderTriggers;
}

void make_feed_heads_schema(Ctx& ctx) {
    ensure_once(ctx, "feed_heads_schema", [&] {
        ctx.state<FeedHeadsPostTables>().ensure(ctx);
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

}  // namespace qzn
