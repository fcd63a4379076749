#pragma once
// The friend lists: a user's friends, the requests waiting either way and
// the users the caller blocked, each entry one `FriendRow`.
#include <vector>

#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// One list entry from a friend-list row; never fails.
json read_friend_row(const db::Row& row);

// The `peer_id` values of the rows that are above 0, in row order.
std::vector<std::int32_t> collect_peer_ids(const db::Rows& rows);

const ModuleDescriptor& friend_lists_module();

}  // namespace qzn
