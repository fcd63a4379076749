#pragma once
// The posts' pieces of one and two characters: how many posts hold each,
// and the posts of those few hold, so that a short text is answered from
// the index (see short_grams.cpp).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

// The tables, on the index's connection.
void ensure_short_piece_tables(db::Connection& conn);
// The triggers that queue the posts written around this client's writers,
// and the walk of the posts written before them.
void ensure_short_piece_triggers(Ctx& ctx);
// A writer's post, in its transaction: counted in its pieces.
void index_post_short_pieces(Ctx& ctx, db::Connection& conn, std::int64_t post_id);
// The loop's share: the queued posts, then the walk, until `until`.
void fill_short_pieces(Ctx& ctx, std::chrono::steady_clock::time_point until);

// What the counts tell of a LIKE `pattern`: that no post holds it (`none`),
// or the pieces whose lists (`SearchDomain::PostShort`) hold every post
// that holds it (none when all its pieces are common). Nothing while the
// counts are not whole, or when its literal runs hold no piece.
struct ShortPieces {
    bool none = false;
    std::vector<std::int64_t> lists;
};
std::optional<ShortPieces> short_piece_lists(Ctx& ctx, std::string_view pattern);

}  // namespace qzn
