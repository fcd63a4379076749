#pragma once
// What the files of the feed heads share: the rules their statements are
// written from, the fills' names and cursors that the bring-up starts or
// starts again, and the steps each file gives the others. Only the feed
// heads' own sources include it.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "social/feed_heads.hpp"
#include "social/post_records.hpp"

namespace qzn {

// Named rather than anonymous: the sources are compiled several to a unit.
namespace feed_heads_detail {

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
// A heads row that holds a head (the author has a post others may see).
#define QZN_HAS_HEADS(row) "COALESCE(" row ".public_at, " row ".friends_at, " row ".followers_at) IS NOT NULL"

// --- The fills' names and their starts --------------------------------------

constexpr std::string_view kFillName = "feed_heads";
constexpr std::string_view kRestartFill = "DELETE FROM feed_heads_fill WHERE name = ?";
constexpr std::string_view kRelationsFillName = "feed_relations";
constexpr std::string_view kStartRelationsFill = "INSERT IGNORE INTO feed_relations_fill (name) VALUES (?)";
constexpr std::string_view kRestartRelationsFill =
    "UPDATE feed_relations_fill SET stage = 0, last_follower = -2147483648, last_followee = -2147483648, "
    "last_friendship = 0 WHERE name = ?";
constexpr std::string_view kOrderFillName = "feed_order";
constexpr std::string_view kStartOrderFill = "INSERT IGNORE INTO feed_order_fill (name) VALUES (?)";
constexpr std::string_view kRestartOrderFill =
    "UPDATE feed_order_fill SET stage = 0, last_user = -2147483648, last_liker = -2147483648, last_liked = 0 WHERE "
    "name = ?";

// Reading a page: with up to this many authors queued, their relations to
// the viewer are looked up by name; with more (a load of first posts
// written at once), the viewer's relations whose flag is down are read and
// matched with the queue.
constexpr std::int64_t kQueuedByName = 64;
constexpr std::string_view kQueued =
    "SELECT user_id FROM feed_relations_raise FORCE INDEX (PRIMARY) ORDER BY user_id LIMIT ?";

// --- What the triggers' making tells the bring-up --------------------------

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
HeadsTriggers make_heads_triggers(db::Connection& conn);
// The heads' tables and triggers, once a process; starts or starts again
// the fills that the triggers made ask for.
void make_feed_heads_schema(Ctx& ctx);

// --- The steps of the fills and of the relations' drain ---------------------

// Fills the heads of what the database holds, once for the whole cluster.
void fill_heads(Ctx& ctx);
// One slice of the relations' fill in its transaction; false once it ended.
bool fill_relations_batch(Ctx& ctx);
// One batch of the first queued author's relations in its transaction;
// false when no author is queued.
bool raise_relations_batch(Ctx& ctx, std::int64_t relations);

}  // namespace feed_heads_detail

}  // namespace qzn
