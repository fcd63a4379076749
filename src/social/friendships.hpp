#pragma once
// Friendships: one row of `friendships` per unordered pair of users (the
// smaller id in `user_a`), pending, accepted or blocked. The table, the
// request, answer and block commands, and the pair checks other modules ask
// ("are these two friends", "is one blocking the other").
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// The friendship of a pair seen from one of its members.
enum class FriendStatus { None, PendingOut, PendingIn, Accepted, Blocked };

// "none", "pending_out", "pending_in", "accepted" or "blocked".
std::string_view friend_status_text(FriendStatus status);

// Creates `friendships` once per process; fails "friendships create: {e}".
void ensure_friendships_table(Ctx& ctx);

// The pair's status seen from `viewer` ("none" for viewer == other); fails
// "friendships lookup: {e}". The overload runs on a connection the caller
// already holds (inside its transaction).
FriendStatus lookup_friend_status(Ctx& ctx, std::int32_t viewer, std::int32_t other);
FriendStatus lookup_friend_status(db::Connection& conn, std::int32_t viewer, std::int32_t other);

// Whether either user blocked the other / whether they are friends. A query
// that fails fails the caller ("friendships lookup: {e}"): a check never
// lets a pair through on a database error.
bool are_blocked(Ctx& ctx, std::int32_t a, std::int32_t b);
bool are_friends(Ctx& ctx, std::int32_t a, std::int32_t b);

// A condition true when the user `u.id` and the viewer are a blocked pair,
// whoever blocked; bind the viewer's id to both placeholders.
inline constexpr std::string_view kBlockedWithViewer =
    "EXISTS (SELECT 1 FROM friendships bf WHERE bf.user_a = LEAST(?, u.id) AND bf.user_b = GREATEST(?, u.id) "
    "AND bf.status = 'blocked')";

// The `payload_json` of a friend-request notification from `sender`:
// {"from_user_id":N}, no white space, matched byte for byte.
std::string friend_request_payload(std::int32_t sender);

// Marks read the recipient's unread friend-request notifications from the
// sender; never fails (a failure is logged).
void mark_friend_request_read(Ctx& ctx, std::int32_t recipient, std::int32_t sender);

const ModuleDescriptor& friendships_module();

}  // namespace qzn
