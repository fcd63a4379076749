// What a circle page reads of the part of the circle the heads' fill has not
// reached yet, so that a page is whole at every moment of the fill and never
// waits for it: the friends and follows past the authors filled, read
// whatever their flags, and the members of the groups not filled, each read
// from his newest post. Both are bounded by the viewer's circle.
#include <string>

#include "core/db_steps.hpp"
#include "core/group_deletion.hpp"
#include "core/leases.hpp"
#include "core/schema_changes.hpp"
#include "feed_heads/internal.hpp"

namespace qzn {

namespace feed_heads_detail {

// One statement a side, each one step of a relation key (the friendships'
// accepted ones of the viewer on one side, his follows).
constexpr std::string_view kUnfilledNamed[] = {
    "SELECT f.user_b, 1 FROM friendships f FORCE INDEX (uk_pair) WHERE f.user_a = ? AND f.user_b > ? AND f.user_b "
    "<> ? AND f.status = 'accepted'",
    "SELECT f.user_a, 1 FROM friendships f FORCE INDEX (idx_user_b) WHERE f.user_b = ? AND f.user_a > ? AND f.user_a "
    "<> ? AND f.status = 'accepted'",
    "SELECT uf.followee_id, 0 FROM user_follows uf FORCE INDEX (PRIMARY) WHERE uf.follower_id = ? AND "
    "uf.followee_id > ? AND uf.followee_id <> ?",
};

// A group's members on its key, each with his author heads' row.
constexpr std::string_view kUnfilledMembers =
    "SELECT STRAIGHT_JOIN gm.user_id, h.public_at, h.public_id FROM group_members gm FORCE INDEX (PRIMARY) LEFT JOIN "
    "feed_author_heads h FORCE INDEX (PRIMARY) ON h.user_id = gm.user_id WHERE gm.group_id = ? AND gm.user_id <> ?";

void add_unfilled_named(db::Connection& conn, std::int32_t viewer, std::int64_t authors_upto,
                        std::map<std::int32_t, NamedAuthor>& named) {
    for (const auto sql : kUnfilledNamed) {
        for (const auto& row : conn.query(sql, viewer, authors_upto, viewer)) {
            auto& author = named[row.i32(0)];
            (row.i64(1) != 0 ? author.friend_of : author.followed) = true;
            for (std::size_t a = 0; a < 3; ++a) {
                author.has[a] = true;
                author.heads[a] = kOpen;
            }
        }
    }
}

std::vector<UnfilledMember> unfilled_members(db::Connection& conn, std::string_view group_id, std::int32_t viewer,
                                             const FillProgress& progress) {
    std::vector<UnfilledMember> out;
    for (const auto& row : conn.query(kUnfilledMembers, group_id, viewer)) {
        UnfilledMember member{.user = row.i32(0), .head = std::nullopt};
        if (!progress.author_filled(member.user)) {
            member.head = kOpen;
        } else if (const auto at = row.opt_i64(1), id = row.opt_i64(2); at && id) {
            member.head = Key{*at, *id};
        }
        out.push_back(member);
    }
    return out;
}

FillProgress start_circle_read(Ctx& ctx) {
    ensure_once(ctx, "feed_heads_tables", [&] {
        // The circle's reader leaves out the groups being deleted.
        ensure_group_deletion_tables(ctx);
        make_feed_heads_schema(ctx);
    });
    auto progress = db_step("feed heads fill", [&] { return heads_fill_progress(ctx.db()); });
    if (progress.members_done) return progress;
    const auto posts = db_step("feed heads fill", [&] { return estimated_table_rows(*ctx.db().acquire(), "posts"); });
    if (posts > kDeferredBuildRows) return progress;
    db_step("feed heads fill", [&] {
        fill_heads(ctx, FillTurn::IfFree);
        progress = heads_fill_progress(ctx.db());
    });
    return progress;
}

}  // namespace feed_heads_detail

}  // namespace qzn
