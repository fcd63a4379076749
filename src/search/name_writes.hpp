#pragma once
// The search index's writes of user names, nicknames and cities, of groups'
// names and descriptions, and of parties' titles. Every writer of such a
// text calls one of these on the connection of its own transaction; what the
// index holds for a row is made again from the row each time, so a repeated
// call is harmless.
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

// A user created or whose name, nickname or city changed.
void index_user_for_search(Ctx& ctx, db::Connection& conn, std::int64_t user_id);
void forget_user_for_search(Ctx& ctx, db::Connection& conn, std::int64_t user_id);
// A group created, renamed or whose description changed.
void index_group_for_search(Ctx& ctx, db::Connection& conn, std::string_view group_id);
void forget_group_for_search(Ctx& ctx, db::Connection& conn, std::string_view group_id);
// A party created, retitled or whose visibility changed: only public
// parties' titles are indexed, newest first (by creation, then id).
void index_party_for_search(Ctx& ctx, db::Connection& conn, std::int64_t party_id);
void forget_party_for_search(Ctx& ctx, db::Connection& conn, std::int64_t party_id);

}  // namespace qzn
