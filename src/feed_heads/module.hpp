#pragma once
// What the circle feeds (following, for you) keep on write so that a page
// costs what it shows: for each author the newest post of each audience
// (public, friends, followers) outside channels, and for each group the
// newest public post of each member a stranger may read, ordered by time.
// A page merges the newest of these heads among the viewer's friends,
// follows and groups, and reads an author's posts only once that author
// reaches the page.
//
// A head is an upper bound of its posts (the time and id of none older than
// the newest); the posts themselves are always read through the feed rule,
// so a head left high by a change only costs a read. What must never happen
// is a visible post above its author's head, so every writer that can bring
// a post into a viewer's sight calls this module in its own transaction.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// A post was written, or its text or audience changed: it may be its
// author's newest of its audience.
void feed_post_written(db::Connection& conn, std::int64_t post_id);
// What an author shows changed (a post deleted or moved into a channel, his
// profile's visibility, his shadow ban, a seeded account): his heads are read
// again from his posts.
void feed_author_changed(db::Connection& conn, std::int32_t author);
// A user joined or left a group.
void feed_member_changed(db::Connection& conn, std::string_view group_id, std::int32_t user);
// A group was deleted with its members.
void feed_group_deleted(db::Connection& conn, std::string_view group_id);

// The kept heads exist and hold every post of the database (filled once, in
// resumable batches). Throws when the fill cannot finish: a feed that cannot
// rely on the heads answers the fault, never a short page.
void ensure_feed_heads(Ctx& ctx);
// The fill itself: goes on from where the last one stopped, in batches,
// under a cluster-wide lease; nothing when it is done.
void fill_feed_heads(Ctx& ctx);

// One pass of the relations' loop: the heads' fill first while it is not
// over (the whole of it, under its lease, unless another client holds it),
// then a few seconds of batches under its own lease: first the flags of the
// authors queued by a first post (see `raise_feed_relations_batch`), then
// the relations' fill (the flag of each follow and friendship whose other
// account never posted); nothing once all are done.
void fill_feed_relations(Ctx& ctx);
// Whether the loop has heads to fill or flags left to set (its work
// condition).
inline constexpr std::string_view kFeedRelationsFillWork =
    "(EXISTS (SELECT 1 FROM feed_relations_fill WHERE stage < 2) OR EXISTS (SELECT 1 FROM feed_relations_raise) OR "
    "NOT EXISTS (SELECT 1 FROM feed_heads_fill WHERE stage >= 3))";
// The first post others may see of an account with more than a few hundred
// relations on a side leaves his relations' flags down and queues him: one
// batch raises the flags of up to `relations` relations of the first queued
// author in one transaction, and ends his turn after his last; false when
// none is queued. Pages read a queued author's relations as if their flags
// were up.
bool raise_feed_relations_batch(Ctx& ctx, std::int64_t relations);
inline constexpr std::int64_t kRelationsRaisedPerBatch = 5000;

// One pass of the posts' numbering (the posts of authors written before
// the numbers, then the likes' authors and numbers, then a sweep of the
// posts' authors that hands those the walk could not reach to the
// renumbering), a few batches under its lease; once it ended (in the pass
// that ends it too), a few batches of the renumbering of the authors whose
// numbers ended (see `renumber_ended_authors_batch`) under a lease of their
// own; nothing when neither is due.
void fill_feed_order(Ctx& ctx);
// What one transaction of the numbering's fill writes at most. A slice of
// the authors ends at `authors` authors or at the author of the `posts`th
// post, whichever comes first. The likes of the posts it numbers get their
// post's author and number in the same transaction, up to `likes` of them,
// save those of a post with more than `popular` likes: a popular post's
// likes, and those past the budget, are left to the likes' stage (a slice
// of the likes' key at a time), so that a slice stays bounded whatever its
// posts' likes. One such transaction; false once the fill has ended.
struct OrderFillSizes {
    std::int64_t authors = 500;
    std::int64_t posts = 2000;
    std::int64_t likes = 5000;
    std::int64_t popular = 100;
};
bool fill_feed_order_batch(Ctx& ctx, const OrderFillSizes& sizes = {});
inline constexpr std::string_view kFeedOrderFillWork =
    "(EXISTS (SELECT 1 FROM feed_order_fill WHERE stage < 3) OR EXISTS (SELECT 1 FROM feed_author_heads WHERE "
    "seq_state = 2))";
// An author whose numbers ended (a post written back in time, or moved) has
// his posts numbered again, one author at a time: his posts in their order,
// then his likes, then one last step that numbers what he wrote meanwhile
// and gives him his numbers back. One transaction of these steps, writing up
// to `posts` posts and `likes` likes (the authors of few posts whole, one
// after the other); false when no author is due, or when the walk of the
// ended authors came round to one this transaction took already (the next
// pass tries him again).
struct RenumberSizes {
    std::int64_t posts = 500;
    std::int64_t likes = 5000;
};
bool renumber_ended_authors_batch(Ctx& ctx, const RenumberSizes& sizes = {});

// One post of a circle page: its id and time (in seconds). Pages are newest
// first, then highest id first.
struct CirclePost {
    std::int64_t id = 0;
    std::int64_t at = 0;
};
bool newer(const CirclePost& a, const CirclePost& b);

enum class Liked { Shown, LeftOut };

// What a circle page is read for: the viewer, whether his own posts count
// with his circle's, whether the posts he liked are left out, and how many
// posts it shows.
struct CircleAsk {
    std::int32_t viewer = 0;
    bool with_self = false;
    Liked liked = Liked::Shown;
    std::int64_t limit = 0;
};

// The newest posts of the viewer's circle (friends, follows, fellow group
// members) that he may see, outside channels, as many as the page shows.
std::vector<CirclePost> newest_of_circle(Ctx& ctx, const CircleAsk& ask, std::string_view label);

const ModuleDescriptor& feed_heads_module();

}  // namespace qzn
