#pragma once
// The friend lists: a user's friends, the requests waiting either way and
// the users the caller blocked, each entry one `FriendRow`.
#include <vector>

#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// One entry of a friend list: the other member of the pair.
struct FriendRow {
    std::string user_id;
    std::string pseudo;
    std::optional<std::string> nickname;
    std::optional<std::string> avatar_url;
    std::optional<std::string> username_style;
    std::int32_t trust_score = 50;
    std::string tier;
    std::optional<std::string> initiator_id;
    std::string updated_at;
};
constexpr std::string_view record_name(const FriendRow*) {
    return "FriendRow";
}
template <typename V, typename R>
requires same_record<R, FriendRow>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("nickname", r.nickname);
    v.field("avatar_url", r.avatar_url);
    v.field("username_style", r.username_style);
    v.field("trust_score", r.trust_score);
    v.field("tier", r.tier);
    v.field("initiator_id", r.initiator_id);
    v.field("updated_at", r.updated_at);
}

// One list entry from a friend-list row; never fails.
FriendRow read_friend_row(const db::Row& row);

// The `peer_id` values of the rows that are above 0, in row order.
std::vector<std::int32_t> collect_peer_ids(const db::Rows& rows);

const ModuleDescriptor& friend_lists_module();

}  // namespace qzn
