#pragma once
// The posts' writes of the search index. Every writer of a post calls one
// of these on the connection of its own transaction; what the index holds
// for a post is made again from its row each time, so a repeated call is
// harmless.
#include <cstdint>

#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

// A post written or edited: its body's pieces and, the first time, its place
// in the counts of public posts per city and per country. Only public posts
// outside channels and not seeded are indexed (the only ones searched).
void index_post_for_search(Ctx& ctx, db::Connection& conn, std::int64_t post_id);
// A post about to be deleted (or deleted): its pieces and its counts go.
void forget_post_for_search(Ctx& ctx, db::Connection& conn, std::int64_t post_id);

}  // namespace qzn
