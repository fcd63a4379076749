#pragma once
// What the files of the feed heads share: the rules their statements are
// written from, the fills' names and cursors that the bring-up starts or
// starts again, and the steps each file gives the others. Only the feed
// heads' own sources include it.
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/post_fills.hpp"
#include "core/statement.hpp"
#include "feed_heads/module.hpp"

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
    "UPDATE feed_order_fill SET stage = 0, last_user = -2147483648, last_liker = -2147483648, last_liked = 0, "
    "last_swept = -2147483648 WHERE name = ?";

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
// Whether every trigger that keeps the posts' numbers is there.
bool order_triggers_there(db::Connection& conn);
// The heads' tables and triggers, once a process; starts or starts again
// the fills that the triggers made ask for.
void make_feed_heads_schema(Ctx& ctx);

// --- What a page reads of the heads -----------------------------------------

// A position in a feed: newer is greater.
struct Key {
    std::int64_t at = 0;
    std::int64_t id = 0;
};
inline bool newer_key(const Key& a, const Key& b) {
    return a.at != b.at ? a.at > b.at : a.id > b.id;
}
// No bound yet: the posts are read from the newest.
inline constexpr Key kOpen{std::numeric_limits<std::int64_t>::max(), 0};

// One of the viewer's friends and follows, with his heads.
struct NamedAuthor {
    bool friend_of = false;
    bool followed = false;
    bool ordered = false;
    std::int64_t seq_top = 0;
    Key heads[3];
    bool has[3] = {false, false, false};
};

// How far the heads' fill went, as a page reads it. Until the authors'
// stage ends, the heads of the authors up to `authors_upto` are whole (the
// others' rows, made by the writers meanwhile, may miss older posts); until
// the members' stage ends, those of the groups before `group` (the group
// being filled is read as not filled). The likes' stage asks nothing of the
// heads: a like without its post's time is read as the pages read one
// written by an older client.
struct FillProgress {
    bool authors_done = true;
    bool members_done = true;
    std::int64_t authors_upto = 0;
    std::string group;
    bool group_filled(std::string_view id) const { return members_done || id < group; }
    bool author_filled(std::int64_t id) const { return authors_done || id <= authors_upto; }
};
FillProgress heads_fill_progress(db::Pool& pool);
// The heads' tables made, and on a database of few posts their fill run by
// the page itself when no other client holds it (a platform's posts are
// filled by the loops, the pages reading the part not filled yet as below);
// answers how far the fill went.
FillProgress start_circle_read(Ctx& ctx);

// The viewer's friends and follows past the authors filled, whatever their
// flags (which the fill has not set yet), added to `named` with every head
// open: their posts are read from the newest.
void add_unfilled_named(db::Connection& conn, std::int32_t viewer, std::int64_t authors_upto,
                        std::map<std::int32_t, NamedAuthor>& named);
// The members of a group whose heads are not filled yet, each with his
// public head when his author heads are filled (none when he has no public
// post), else an open one.
struct UnfilledMember {
    std::int32_t user = 0;
    std::optional<Key> head;
};
std::vector<UnfilledMember> unfilled_members(db::Connection& conn, std::string_view group_id, std::int32_t viewer,
                                             const FillProgress& progress);

// --- The steps of the fills and of the relations' drain ---------------------

// Fills the heads of what the database holds, once for the whole cluster:
// waits for another client's fill, or leaves it to him.
enum class FillTurn { Wait, IfFree };
void fill_heads(Ctx& ctx, FillTurn turn = FillTurn::Wait);
// A transaction whose plain reads hold no row (read committed): the fills'
// reads of the posts neither wait on nor deadlock with the other walks.
db::Transaction begin_unlocked_reads(db::Pool& pool);
// Writes each post's number (post id, number), a few hundred posts a
// statement, lowest id first: the walks by id hold the posts in that order.
void write_post_numbers(db::Connection& tx, std::vector<std::pair<std::int64_t, std::int64_t>> numbers);
// One slice of the relations' fill in its transaction; false once it ended.
bool fill_relations_batch(Ctx& ctx);
// One batch of the first queued author's relations in its transaction;
// false when no author is queued.
bool raise_relations_batch(Ctx& ctx, std::int64_t relations);

}  // namespace feed_heads_detail

}  // namespace qzn
