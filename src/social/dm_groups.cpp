/*
 * Runs group conversations on three MySQL tables: one row per group, one per member with a read
 * mark, and one per message. A command handler first makes sure the tables exist, then works for
 * the caller's user id; sending, reading a history and marking it read also go through the same
 * membership check, which refuses when it cannot be answered. Creating a group and sending a
 * message write their rows in one transaction. Listing joins the caller's groups to their newest
 * message and unread count, then fetches the members of all those groups with a second query.
 */
#include "social/dm_groups.hpp"

#include <algorithm>
#include <map>
#include <span>
#include <vector>

#include "accounts/antibot.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "social/friendships.hpp"
#include "social/message_records.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"dm_groups"};

// Same length as the `name` column, VARCHAR(120), which also counts characters rather than bytes;
// raising one calls for raising the other.
constexpr std::size_t kMaxNameChars = 120;
// At most 4 bytes per character in utf8mb4, so 4000 characters take up to 16000 bytes and fit the
// TEXT column.
constexpr std::size_t kMaxGroupMessageChars = 4000;
constexpr std::size_t kMinOthers = 2;
constexpr std::size_t kMaxMembers = 50;  // the creator included
// Both limits bound the number of messages returned by `dm_group_messages_list`; `dm_group_list`
// applies none.
constexpr std::int64_t kDefaultGroupListLimit = 100;
constexpr std::int64_t kMaxGroupListLimit = 500;

constexpr std::string_view kNotMember = "Tu n'es pas membre de ce groupe.";

constexpr std::string_view kCreateGroups =
    "CREATE TABLE IF NOT EXISTS `dm_groups` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`name` VARCHAR(120) NOT NULL, "
    "`owner_id` INT NOT NULL, "
    "`avatar_url` VARCHAR(512) NULL DEFAULT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "KEY `idx_owner` (`owner_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// The primary key allows one row per user and group, which `kInsertMember` and the membership
// count rely on. `last_read_id` is the id of the last message read; AUTO_INCREMENT ids start above
// 0, so the default 0 leaves the messages of others unread.
constexpr std::string_view kCreateMembers =
    "CREATE TABLE IF NOT EXISTS `dm_group_members` ("
    "`group_id` BIGINT UNSIGNED NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`last_read_id` BIGINT UNSIGNED NOT NULL DEFAULT 0, "
    "PRIMARY KEY (`group_id`, `user_id`), "
    "KEY `idx_user` (`user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// `idx_group_id` finds a conversation's newest message and its messages
// past a read mark without walking the whole conversation.
constexpr std::string_view kCreateMessages =
    "CREATE TABLE IF NOT EXISTS `dm_group_messages` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`group_id` BIGINT UNSIGNED NOT NULL, "
    "`sender_id` INT NOT NULL, "
    "`content` TEXT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "KEY `idx_group_created` (`group_id`, `created_at`), "
    "KEY `idx_group_id` (`group_id`, `id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// Gives 0 or 1, since (group_id, user_id) is the primary key.
constexpr std::string_view kCountMembership =
    "SELECT COUNT(*) FROM dm_group_members WHERE group_id = ? AND user_id = ?";

// Stops inside `IN (`: the caller appends the placeholders, then `kMembersOrder`, which closes the
// parenthesis. The avatar is the account's own unless blank, else that of the newest profile row.
// The LIMIT 1 subquery keeps one row per member even when a user has several profiles, and the
// inner join leaves out members without an account.
constexpr std::string_view kMembersSelect =
    "SELECT m.group_id, u.id AS uid, u.username AS pseudo, "
    "COALESCE(NULLIF(TRIM(u.avatar_url), ''), up.avatar) AS avatar "
    "FROM dm_group_members m JOIN users u ON u.id = m.user_id "
    "LEFT JOIN user_profiles up ON up.id = (SELECT np.id FROM user_profiles np WHERE np.user_id = u.id "
    "ORDER BY np.updated_at DESC, np.id DESC LIMIT 1) "
    "WHERE m.group_id IN (";
// Members added at creation often share the same `joined_at` second, so the user id settles their
// order; the creator is not necessarily first.
constexpr std::string_view kMembersOrder = ") ORDER BY m.joined_at ASC, m.user_id ASC";

constexpr std::string_view kInsertGroup = "INSERT INTO dm_groups (name, owner_id) VALUES (?, ?)";
// IGNORE leaves an existing membership as it is, its join time and read mark included.
constexpr std::string_view kInsertMember = "INSERT IGNORE INTO dm_group_members (group_id, user_id) VALUES (?, ?)";
constexpr std::string_view kGroupCreated =
    "SELECT DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') FROM dm_groups WHERE id = ?";
constexpr std::string_view kCountUsersIn = "SELECT COUNT(*) FROM users WHERE id IN (";
// `{0}` appears twice, so one placeholder list serves both directions of a friendship row. The
// values are bound as creator, others, creator, others.
constexpr std::string_view kCountBlockedIn =
    "SELECT COUNT(*) FROM friendships WHERE status = 'blocked' AND ((user_a = ? AND user_b IN ({0})) "
    "OR (user_b = ? AND user_a IN ({0})))";

constexpr std::string_view kInsertGroupMessage =
    "INSERT INTO dm_group_messages (group_id, sender_id, content) VALUES (?, ?, ?)";
// The mark jumps to the sender's new message, so what came before it counts as read too. With the
// mark at 40 and messages 41 and 42 from others, sending 43 brings the unread count from 2 to 0.
constexpr std::string_view kMarkOwnMessage =
    "UPDATE dm_group_members SET last_read_id = ? WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kMessageBack =
    "SELECT u.username AS sender_pseudo, DATE_FORMAT(gm.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at_s "
    "FROM dm_group_messages gm JOIN users u ON u.id = gm.sender_id WHERE gm.id = ?";

// Each conversation's newest message is one backward step on `idx_group_id`,
// whatever the conversation's length: a MAX over the correlated group, or
// the same order left to the optimizer (which takes `idx_group_created` and
// sorts), walks all its messages. The unread count reads the unread ones.
constexpr std::string_view kListConversations =
    "SELECT g.id AS gid, g.name, g.owner_id, g.avatar_url, "
    "DATE_FORMAT(g.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at_s, "
    "last.content AS last_message, last.sender_id AS last_author, "
    "DATE_FORMAT(last.created_at, '%Y-%m-%dT%H:%i:%sZ') AS last_at, "
    "(SELECT COUNT(*) FROM dm_group_messages x WHERE x.group_id = g.id AND x.id > m.last_read_id "
    "AND x.sender_id <> ?) AS unread_count "
    "FROM dm_group_members m JOIN dm_groups g ON g.id = m.group_id "
    "LEFT JOIN dm_group_messages last ON last.id = (SELECT y.id FROM dm_group_messages y FORCE INDEX "
    "(idx_group_id) WHERE y.group_id = g.id ORDER BY y.id DESC LIMIT 1) "
    "WHERE m.user_id = ? "
    "ORDER BY (last.created_at IS NULL), last.created_at DESC, last.id DESC, g.created_at DESC, g.id DESC";

// The newest messages of the conversation (their senders still have an
// account), read newest first.
constexpr std::string_view kListGroupMessages =
    "SELECT gm.id, gm.group_id, gm.sender_id, u.username AS sender_pseudo, gm.content, "
    "DATE_FORMAT(gm.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at_s "
    "FROM dm_group_messages gm JOIN users u ON u.id = gm.sender_id WHERE gm.group_id = ? "
    "ORDER BY gm.id DESC LIMIT ?";

// MAX is NULL for a conversation without messages; COALESCE then keeps the current mark, as the
// column is NOT NULL. The group id is bound twice, then the user.
constexpr std::string_view kMarkGroupRead =
    "UPDATE dm_group_members SET last_read_id = COALESCE( (SELECT MAX(id) FROM dm_group_messages "
    "WHERE group_id = ?), last_read_id) WHERE group_id = ? AND user_id = ?";

// A missing column and a NULL both read as 0, a value that AUTO_INCREMENT does not hand out as an
// id.
std::uint64_t u64_column(const db::Row& row, std::string_view column) {
    const auto i = row.find(column);
    return i && !row.is_null(*i) ? row.u64(*i) : 0;
}

struct DmGroupMessage {
    std::uint64_t id = 0;
    std::uint64_t group_id = 0;
    std::int32_t sender_id = 0;
    std::string sender_pseudo;
    std::string content;
    std::string created_at;
};
// The pointer only selects the overload by type; its value is not used.
constexpr std::string_view record_name(const DmGroupMessage*) {
    return "DmGroupMessage";
}
template <typename V, typename R>
requires same_record<R, DmGroupMessage>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("group_id", r.group_id);
    v.field("sender_id", r.sender_id);
    v.field("sender_pseudo", r.sender_pseudo);
    v.field("content", r.content);
    v.field("created_at", r.created_at);
}

struct DmGroupCreateArgs {
    SessionToken token;
    std::string name;
    std::vector<std::int32_t> member_ids;
};
constexpr std::string_view record_name(const DmGroupCreateArgs*) {
    return "DmGroupCreateArgs";
}
template <typename V, typename R>
requires same_record<R, DmGroupCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("name", r.name);
    // The field names are set apart from the C++ members: arguments use camelCase, as here, while
    // `DmGroupMessage` keeps snake_case. Renaming a member leaves the field name unchanged, and
    // the reverse.
    v.field("memberIds", r.member_ids);
}

struct DmGroupSendArgs {
    SessionToken token;
    // Unsigned here but signed in the other argument records, which is why `dm_group_send` checks
    // the range before its membership test.
    std::uint64_t group_id = 0;
    std::string content;
};
constexpr std::string_view record_name(const DmGroupSendArgs*) {
    return "DmGroupSendArgs";
}
template <typename V, typename R>
requires same_record<R, DmGroupSendArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("content", r.content);
}

struct DmGroupMessagesArgs {
    SessionToken token;
    std::int64_t group_id = 0;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const DmGroupMessagesArgs*) {
    return "DmGroupMessagesArgs";
}
template <typename V, typename R>
requires same_record<R, DmGroupMessagesArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("limit", r.limit);
}

struct DmGroupArgs {
    SessionToken token;
    std::int64_t group_id = 0;
};
constexpr std::string_view record_name(const DmGroupArgs*) {
    return "DmGroupArgs";
}
template <typename V, typename R>
requires same_record<R, DmGroupArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

std::vector<db::Value> id_values(const std::vector<std::uint64_t>& ids) {
    std::vector<db::Value> values;
    values.reserve(ids.size());
    for (auto id : ids) values.emplace_back(id);
    return values;
}

// The members of each conversation, earliest joined first, in one query.
std::map<std::uint64_t, std::vector<DmGroupMember>> load_dm_group_members(db::Connection& conn,
                                                                          const std::vector<std::uint64_t>& ids) {
    std::map<std::uint64_t, std::vector<DmGroupMember>> out;
    // Without ids the statement would contain `IN ()`, which MySQL rejects.
    if (ids.empty()) return out;
    const auto sql = fmt::format("{}{}{}", kMembersSelect, db::placeholder_list(ids.size()), kMembersOrder);
    const auto values = id_values(ids);
    const auto rows =
        db_step("dm_group members load", [&] { return conn.query(sql, std::span<const db::Value>(values)); });
    for (const auto& row : rows) {
        // Rows arrive sorted by join time across all groups, so appending keeps that order inside
        // each group. A group without rows gets no entry, a case `members_of` handles.
        out[u64_column(row, "group_id")].push_back(read_dm_group_member(row));
    }
    return out;
}

// Moves the list out of the map, so ask for an id only once. `dm_group_list` meets this because
// the caller has one membership row per group.
std::vector<DmGroupMember> members_of(std::map<std::uint64_t, std::vector<DmGroupMember>>& members, std::uint64_t id) {
    auto it = members.find(id);
    return it == members.end() ? std::vector<DmGroupMember>{} : std::move(it->second);
}

std::int64_t group_list_limit(const std::optional<std::int64_t>& limit) {
    // An absent limit gives 100; a given one is brought into 1..500, so 0 and -5 become 1 and 9999
    // becomes 500.
    return limit ? std::clamp(*limit, std::int64_t{1}, kMaxGroupListLimit) : kDefaultGroupListLimit;
}

std::string checked_group_content(std::string_view raw) {
    // Trimming comes first, so a text of spaces alone counts as empty and outer spaces do not use
    // up the length limit.
    const auto content = trim_ws(raw);
    if (content.empty()) fail("Message vide.");
    if (utf8_length(content) > kMaxGroupMessageChars)
        fail("Message trop long (max {} caractères).", kMaxGroupMessageChars);
    return std::string(content);
}

// The other members: positive ids, the caller left out, sorted, each once.
std::vector<std::int32_t> other_members(std::vector<std::int32_t> ids, std::int32_t me) {
    // `ids` is a copy, so the caller's argument stays untouched. With me = 7, {9, 7, 3, 9, 0}
    // becomes {9, 3, 9} here, then {3, 9} once sorted and deduplicated, just enough for a group.
    std::erase_if(ids, [&](std::int32_t id) { return id <= 0 || id == me; });
    std::sort(ids.begin(), ids.end());
    // `std::unique` drops only adjacent equals, hence the sort before it. The size tests must
    // follow: {9, 9} is one other member, not two.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.size() < kMinOthers) fail("Un groupe nécessite au moins 2 autres membres.");
    // One place is kept for the creator: 49 others pass, 50 are refused.
    if (ids.size() > kMaxMembers - 1) fail("Trop de membres (max {}).", kMaxMembers);
    return ids;
}

// Every other member must have an account and no block with the creator;
// a check that cannot run refuses.
void require_addable(db::Connection& conn, std::int32_t me, const std::vector<std::int32_t>& others) {
    std::vector<db::Value> values;
    for (auto id : others) values.push_back(db::to_value(id));
    const auto list = db::placeholder_list(others.size());
    // Follows the placeholder order of `kCountBlockedIn`. For creator 3 and others {7, 9} the six
    // values are 3, 7, 9, 3, 7, 9.
    std::vector<db::Value> blocked_values;
    blocked_values.emplace_back(std::int64_t{me});
    blocked_values.insert(blocked_values.end(), values.begin(), values.end());
    blocked_values.emplace_back(std::int64_t{me});
    blocked_values.insert(blocked_values.end(), values.begin(), values.end());
    const auto counts = check_read(kLog, "dm_group_create check", [&] {
        const auto users =
            conn.query_one(fmt::format("{}{})", kCountUsersIn, list), std::span<const db::Value>(values));
        const auto blocked = conn.query_one(fmt::format(fmt::runtime(kCountBlockedIn), list),
                                            std::span<const db::Value>(blocked_values));
        return std::pair{users ? users->i64(0) : 0, blocked ? blocked->i64(0) : 0};
    });
    // The equality needs `others` free of duplicates, as `IN` counts a repeated id once and the
    // totals would differ. An unknown account, a block in either direction and a failed read give
    // the same message, so the caller cannot tell which member or reason caused the refusal.
    if (!counts || counts->first != static_cast<std::int64_t>(others.size()) || counts->second > 0)
        fail("Tu ne peux pas ajouter cet utilisateur.");
}

// Name and member list are checked before the database is needed. `friendships` must exist before
// the transaction, because `require_addable` reads it there.
DmGroupConversation dm_group_create(Ctx& ctx, const Caller& caller, const DmGroupCreateArgs& r) {
    const auto& raw_name = r.name;
    const auto& member_ids = r.member_ids;
    const auto me = caller.user_id;
    const auto name = trim_ws(raw_name);
    if (name.empty()) fail("Donne un nom au groupe.");
    if (utf8_length(name) > kMaxNameChars) fail("Nom trop long (max {} caractères).", kMaxNameChars);
    const auto others = other_members(member_ids, me);
    ctx.require_db();
    ensure_dm_group_tables(ctx);
    ensure_friendships_table(ctx);
    return db_transaction_step("dm_group_create", [&] {
        auto tx = ctx.db().begin();
        require_addable(*tx, me, others);
        // The group and its member rows are committed together, so other connections do not see a
        // group with only part of its members. The new id links them.
        const auto id = tx->exec(kInsertGroup, name, me).last_insert_id;
        tx->exec(kInsertMember, id, me);
        for (auto other : others) tx->exec(kInsertMember, id, other);
        // The creation time is a column default, so it has to be read back.
        const auto created = tx->query_one(kGroupCreated, id);
        // Read through the transaction: its member rows are not committed yet, and another
        // connection would not find them.
        auto members = load_dm_group_members(*tx, {id});
        tx.commit();
        return new_dm_group_conversation(id, std::string(name), me, members_of(members, id),
                                         created ? created->str(0) : std::string());
    });
}

// Also refuses when the membership read fails, since `is_dm_group_member` then answers false.
void require_member(Ctx& ctx, std::int64_t group_id, std::int32_t me) {
    if (!is_dm_group_member(ctx, group_id, me)) fail(std::string(kNotMember));
}

// The order matters: the content test needs no database, a non-member is turned away before the
// rate check, and `screen_text` receives the text before the insert, so if it throws nothing has
// been stored.
DmGroupMessage dm_group_send(Ctx& ctx, const Caller& caller, const DmGroupSendArgs& r) {
    const auto group_id = r.group_id;
    const auto& raw_content = r.content;
    const auto me = caller.user_id;
    const auto content = checked_group_content(raw_content);
    ctx.require_db();
    ensure_dm_group_tables(ctx);
    // The membership test takes a signed id, and a value such as 9223372036854775808 would turn
    // negative in the cast. It gets the same answer as any group the caller is not in.
    if (group_id > static_cast<std::uint64_t>(INT64_MAX)) fail(std::string(kNotMember));
    require_member(ctx, static_cast<std::int64_t>(group_id), me);
    check_action_rate(ctx, me, ActionKind::DmSend);
    ctx.runtime().upkeep.screen_text(ctx, me, "dm", std::to_string(group_id), content);
    const auto id = db_transaction_step("dm_group_send insert", [&] {
        auto tx = ctx.db().begin();
        const auto inserted = tx->exec(kInsertGroupMessage, group_id, me, content).last_insert_id;
        // In the same transaction as the insert, so the message and the sender's read mark become
        // visible together.
        tx->exec(kMarkOwnMessage, inserted, group_id, me);
        tx.commit();
        return inserted;
    });
    // The username and creation time come from the database. The query joins the sender's account,
    // so it gives no row when that account is gone, which is raised as a database error inside the
    // step.
    const auto back = db_step("dm_group_send fetch", [&] {
        auto row = ctx.db().query_one(kMessageBack, id);
        if (!row) throw db::DbError("message introuvable");
        return *row;
    });
    return DmGroupMessage{id, group_id, me, str_or(back, "sender_pseudo"), content, str_or(back, "created_at_s")};
}

std::vector<DmGroupConversation> dm_group_list(Ctx& ctx, const Caller& caller, const NoArgs&) {
    const auto me = caller.user_id;
    ctx.require_db();
    ensure_dm_group_tables(ctx);
    auto conn = ctx.db().acquire();
    // The first `me` leaves the caller's own messages out of the unread count; the second selects
    // his memberships.
    const auto rows = db_step("dm_group_list", [&] { return conn->query(kListConversations, me, me); });
    std::vector<std::uint64_t> ids;
    ids.reserve(rows.size());
    // `ids[i]` belongs to `rows[i]`. The final loop depends on this to keep the query's order,
    // most recent activity first, since the member map is ordered by group id.
    for (const auto& row : rows) ids.push_back(u64_column(row, "gid"));
    auto members = load_dm_group_members(*conn, ids);
    std::vector<DmGroupConversation> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        out.push_back(read_dm_group_conversation(rows[i], members_of(members, ids[i])));
    return out;
}

// Reading the history leaves the read mark alone; `dm_group_mark_read` moves it.
std::vector<DmGroupMessage> dm_group_messages_list(Ctx& ctx, const Caller& caller, const DmGroupMessagesArgs& r) {
    const auto group_id = r.group_id;
    const auto limit = group_list_limit(r.limit);
    const auto me = caller.user_id;
    ctx.require_db();
    ensure_dm_group_tables(ctx);
    require_member(ctx, group_id, me);
    const auto rows =
        db_step("dm_group_messages_list", [&] { return ctx.db().query(kListGroupMessages, group_id, limit); });
    std::vector<DmGroupMessage> out;
    out.reserve(rows.size());
    // The query takes the newest rows in descending order, and walking them backwards returns them
    // oldest first. With messages 1 to 5 and a limit of 3, the rows are 5, 4, 3 and the result is
    // 3, 4, 5.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        out.push_back(DmGroupMessage{u64_column(*it, "id"), u64_column(*it, "group_id"), i32_or(*it, "sender_id"),
                                     str_or(*it, "sender_pseudo"), str_or(*it, "content"),
                                     str_or(*it, "created_at_s")});
    return out;
}

Nothing dm_group_mark_read(Ctx& ctx, const Caller& caller, const DmGroupArgs& r) {
    const auto group_id = r.group_id;
    const auto me = caller.user_id;
    ctx.require_db();
    ensure_dm_group_tables(ctx);
    require_member(ctx, group_id, me);
    // The caller names no message: the mark goes to the newest one stored when the update runs.
    db_step("dm_group_mark_read", [&] { ctx.db().exec(kMarkGroupRead, group_id, group_id, me); });
    return nullptr;
}

}  // namespace

// Called by each command handler before its first query on these tables, and also registered as a
// schema step. The tables declare no foreign keys, so none of them depends on another being
// created first.
void ensure_dm_group_tables(Ctx& ctx) {
    ensure_once(ctx, "dm_groups", [&] {
        auto conn = ctx.db().acquire();
        db_step("dm_groups create", [&] { exec_schema_change(*conn, kCreateGroups); });
        db_step("dm_group_members create", [&] { exec_schema_change(*conn, kCreateMembers); });
        db_step("dm_group_messages create", [&] { exec_schema_change(*conn, kCreateMessages); });
    });
}

// Does not create the tables, so callers need `ensure_dm_group_tables` first. A read without a
// result counts as no membership, so a database failure denies access rather than granting it.
bool is_dm_group_member(Ctx& ctx, std::int64_t group_id, std::int32_t user_id) {
    const auto count = check_read(kLog, "dm_group membership", [&] {
        auto row = ctx.db().query_one(kCountMembership, group_id, user_id);
        return row ? row->i64(0) : std::int64_t{0};
    });
    return count.value_or(0) > 0;
}

const ModuleDescriptor& dm_groups_module() {
    // The handlers take the acting user from `caller.user_id`, never from their arguments, so a
    // new command here needs `Needs::Session` as well. The arrays are static because the returned
    // descriptor refers to them after the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "dm_group_create", .fn = bind<dm_group_create>(), .needs = Needs::Session},
        {.name = "dm_group_send", .fn = bind<dm_group_send>(), .needs = Needs::Session},
        {.name = "dm_group_list", .fn = bind<dm_group_list>(), .needs = Needs::Session},
        {.name = "dm_group_messages_list", .fn = bind<dm_group_messages_list>(), .needs = Needs::Session},
        {.name = "dm_group_mark_read", .fn = bind<dm_group_mark_read>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_dm_group_tables", ensure_dm_group_tables}};
    static constexpr ModuleDescriptor kModule{"dm_groups", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
