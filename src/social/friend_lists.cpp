#include "social/friend_lists.hpp"

#include <string>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/friendships.hpp"
#include "social/notifications.hpp"
#include "social/privacy.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"friends"};

constexpr std::string_view kFriendColumns =
    "u.id AS peer_id, u.username AS pseudo, u.nickname, COALESCE(NULLIF(TRIM(u.avatar_url), ''), up.avatar) AS "
    "avatar_url, up.username_style, u.trust_score, COALESCE(u.tier, 'normal') AS tier, f.initiator, "
    "DATE_FORMAT(f.updated_at, '%Y-%m-%dT%H:%i:%sZ') AS updated_at_str";

// The other member of the pair; an account being deleted leaves every list
// from the deletion's first step, as it leaves the searches.
constexpr std::string_view kFriendPeerJoin =
    "JOIN users u ON u.id = IF(f.user_a = ?, f.user_b, f.user_a) AND u.deletion_scheduled_at IS NULL";

// Every list reads the other member of the pair, with his newest profile
// row (one entry per pair). The first placeholder is the list's subject.
std::string friend_rows_query(std::string_view where_and_order) {
    return fmt::format("SELECT {} FROM friendships f {}{} WHERE {}", kFriendColumns, kFriendPeerJoin,
                       kNewestProfileJoin, where_and_order);
}

// The friends of one user, both sides of the pair served by their index.
const std::string kFriends =
    friend_rows_query("f.status = 'accepted' AND (f.user_a = ? OR f.user_b = ?) ORDER BY u.username ASC");
// The incoming requests, polled every few seconds, also tell in the same
// statement whether the caller has any unread friend-request notification
// (the only ones the clearing below can change): one row of NULLs then
// stands for an empty list. The placeholders: the caller, five times.
const std::string kIncoming = fmt::format(
    "SELECT pending.unread_requests, {} FROM (SELECT EXISTS (SELECT 1 FROM notifications WHERE user_id = ? AND "
    "read_at IS NULL AND kind = 'friend_request') AS unread_requests) pending LEFT JOIN (friendships f {}{}) ON "
    "f.status = 'pending' AND (f.user_a = ? OR f.user_b = ?) AND f.initiator <> ? ORDER BY f.updated_at DESC",
    kFriendColumns, kFriendPeerJoin, kNewestProfileJoin);
const std::string kOutgoing = friend_rows_query("f.status = 'pending' AND f.initiator = ? ORDER BY f.updated_at DESC");
const std::string kBlocked = friend_rows_query("f.status = 'blocked' AND f.initiator = ? ORDER BY f.updated_at DESC");

constexpr std::string_view kMarkAllRequestsRead =
    "UPDATE notifications SET read_at = NOW() WHERE user_id = ? AND kind = 'friend_request' AND read_at IS NULL";

std::vector<FriendRow> friend_rows(const db::Rows& rows) {
    std::vector<FriendRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read_friend_row(row));
    return out;
}

// The token is optional: without it (or with a dead one) the list is the
// one an anonymous viewer may see.
struct FriendsOfUserArgs {
    std::optional<std::string> token;
    std::int32_t target_user_id = 0;
};
constexpr std::string_view record_name(const FriendsOfUserArgs*) {
    return "FriendsOfUserArgs";
}
template <typename V, typename R>
requires same_record<R, FriendsOfUserArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
}

// Makes sure the tables a list reads exist.
void prepare_lists(Ctx& ctx) {
    ctx.require_db();
    ensure_friendships_table(ctx);
    ensure_username_style_column(ctx);
}

// Marks read the caller's friend-request notifications whose request no
// longer waits (withdrawn, declined, accepted, reversed or blocked).
void clear_stale_requests(Ctx& ctx, std::int32_t caller, const db::Rows& waiting) {
    const auto peers = collect_peer_ids(waiting);
    std::string sql(kMarkAllRequestsRead);
    std::vector<db::Value> values{db::to_value(caller)};
    if (!peers.empty()) {
        sql += fmt::format(" AND payload_json NOT IN ({})", db::placeholder_list(peers.size()));
        for (const auto peer : peers) values.push_back(db::to_value(friend_request_payload(peer)));
    }
    best_effort(kLog, "stale friend requests",
                [&] { return ctx.db().acquire()->exec(sql, std::span<const db::Value>(values)); });
}

std::vector<FriendRow> friends_list(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    prepare_lists(ctx);
    return friend_rows(db_step("friends_list", [&] { return ctx.db().query(kFriends, uid, uid, uid); }));
}

std::vector<FriendRow> friends_of_user(Ctx& ctx, const Caller&, const FriendsOfUserArgs& r) {
    const auto target = r.target_user_id;
    if (target < 1) return {};
    const auto viewer =
        r.token ? session_user(ctx, SessionToken{std::string(trim_ws(*r.token))}) : std::optional<std::int32_t>{};
    prepare_lists(ctx);
    if (!may_view_content(ctx, viewer, target)) return {};
    return friend_rows(db_step("friends_of_user", [&] { return ctx.db().query(kFriends, target, target, target); }));
}

std::vector<FriendRow> friend_requests_incoming(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    prepare_lists(ctx);
    ensure_notifications_tables(ctx);
    auto rows = db_step("friend_requests_incoming", [&] { return ctx.db().query(kIncoming, uid, uid, uid, uid, uid); });
    const bool unread = !rows.empty() && bool_or(rows.front(), "unread_requests");
    std::erase_if(rows, [](const db::Row& row) {
        const auto peer = row.find("peer_id");
        return !peer || row.is_null(*peer);
    });
    // With no unread friend-request notification there is nothing to mark.
    if (unread) clear_stale_requests(ctx, uid, rows);
    return friend_rows(rows);
}

std::vector<FriendRow> friend_requests_outgoing(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    prepare_lists(ctx);
    return friend_rows(db_step("friend_requests_outgoing", [&] { return ctx.db().query(kOutgoing, uid, uid); }));
}

std::vector<FriendRow> friends_blocked_list(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    prepare_lists(ctx);
    return friend_rows(db_step("friends_blocked_list", [&] { return ctx.db().query(kBlocked, uid, uid); }));
}

}  // namespace

FriendRow read_friend_row(const db::Row& row) {
    const auto initiator = opt_i32_or_none(row, "initiator");
    return FriendRow{
        .user_id = std::to_string(i32_or(row, "peer_id")),
        .pseudo = str_or(row, "pseudo"),
        .nickname = opt_str_or_none(row, "nickname"),
        .avatar_url = opt_str_or_none(row, "avatar_url"),
        .username_style = opt_str_or_none(row, "username_style"),
        .trust_score = i32_or(row, "trust_score", 50),
        .tier = str_or(row, "tier", "normal"),
        .initiator_id = initiator ? std::optional<std::string>(std::to_string(*initiator)) : std::nullopt,
        .updated_at = str_or(row, "updated_at_str"),
    };
}

std::vector<std::int32_t> collect_peer_ids(const db::Rows& rows) {
    std::vector<std::int32_t> ids;
    for (const auto& row : rows) {
        const auto id = i32_or(row, "peer_id");
        if (id > 0) ids.push_back(id);
    }
    return ids;
}

const ModuleDescriptor& friend_lists_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "friends_list", .fn = bind<friends_list>(), .needs = Needs::Session},
        {.name = "friends_of_user", .fn = bind<friends_of_user>()},
        {.name = "friend_requests_incoming", .fn = bind<friend_requests_incoming>(), .needs = Needs::Session},
        {.name = "friend_requests_outgoing", .fn = bind<friend_requests_outgoing>(), .needs = Needs::Session},
        {.name = "friends_blocked_list", .fn = bind<friends_blocked_list>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"friend_lists", kCommands};
    return kModule;
}

}  // namespace qzn
