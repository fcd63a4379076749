/*
 * Lists, creates and deletes a group's channel categories, and files a channel under one or takes
 * it out. Listing asks for a seat in the group, while the writes ask for rights, with creation
 * open to one more custom permission than the others. Deleting and filing take the group from the
 * stored category or channel, so rights are judged where the row belongs. Each command makes sure
 * the channel tables exist before its first query on the group's data, and the two writes with
 * several statements run in a transaction.
 */
#include "groups/channel_categories.hpp"

#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"
#include "groups/channel_input.hpp"
#include "groups/channel_tables.hpp"
#include "groups/custom_roles.hpp"
#include "groups/group_authority.hpp"

namespace qzn {

namespace {

// The refusal in channel_category_create spells out the number 30, so the two have to change
// together.
constexpr std::int64_t kCategoryLimit = 30;

constexpr std::string_view kIsMember = "SELECT COUNT(*) FROM group_members WHERE group_id = ? AND user_id = ?";
// Ordering by id as well gives categories that share a position a fixed order from one read to the
// next.
constexpr std::string_view kListCategories =
    "SELECT id, group_id, name, color, position FROM group_channel_categories WHERE group_id = ? ORDER BY position "
    "ASC, id ASC";
// The group's categories are locked while one is added, so two managers
// adding at once can neither pass the limit nor share a position.
constexpr std::string_view kLockedCount =
    "SELECT COUNT(*) AS n, COALESCE(MAX(position), -1) + 1 AS next_position FROM group_channel_categories WHERE "
    "group_id = ? FOR UPDATE";
constexpr std::string_view kInsertCategory =
    "INSERT INTO group_channel_categories (group_id, name, color, position) VALUES (?, ?, ?, ?)";
constexpr std::string_view kCategoryGroup = "SELECT group_id FROM group_channel_categories WHERE id = ? LIMIT 1";
// Deleting a category does not delete its channels; they stay in the group, filed nowhere.
constexpr std::string_view kReleaseChannels = "UPDATE group_text_channels SET category_id = NULL WHERE category_id = ?";
constexpr std::string_view kDeleteCategory = "DELETE FROM group_channel_categories WHERE id = ?";
constexpr std::string_view kCategoryInGroup =
    "SELECT COUNT(*) FROM group_channel_categories WHERE id = ? AND group_id = ?";
constexpr std::string_view kFileChannel = "UPDATE group_text_channels SET category_id = ? WHERE id = ?";

// Platform admins, group owners and admins, and holders of a custom role
// with `manage_channels` or `create_channel_category` may add categories.
void require_category_creation(Ctx& ctx, std::string_view group_id, std::int32_t uid) {
    // Tested before the group role is asked for, so a platform admin gets through without that
    // lookup.
    if (is_platform_admin(ctx, uid)) return;
    const auto role = require_group_role(ctx, group_id, uid);
    if (role == "owner" || role == "admin") return;
    // Custom permissions are read only when the built-in role does not settle the matter. Either
    // key is enough, so a holder of just `create_channel_category` may add a category here but is
    // still put through require_manage_channels for deleting one.
    const auto keys = has_group_permission(ctx, group_id, uid);
    if (holds_permission_key(keys, "manage_channels") || holds_permission_key(keys, "create_channel_category")) return;
    fail("Permission insuffisante (manage_channels ou create_channel_category requis)");
}

std::vector<ChannelCategory> channel_categories_list(Ctx& ctx, const Caller&, const GroupArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    // This command ignores its Caller and resolves the token itself, after the group id has been
    // checked.
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    ensure_channel_tables(ctx);
    // COUNT(*) without grouping returns one row even when nothing matches, which is why the row is
    // read without a test. A check that yields no value falls to 0 and is refused as a non-member.
    const auto members = check_read(kDbLog, "channel_categories_list member", [&] {
                             return ctx.db().query_one(kIsMember, group_id, uid)->i64(0);
                         }).value_or(0);
    if (members == 0) fail(kNotGroupMember);
    const auto rows = db_step("channel_categories_list", [&] { return ctx.db().query(kListCategories, group_id); });
    std::vector<ChannelCategory> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(channel_category_of(row, group_id));
    return out;
}

struct CategoryCreateArgs {
    std::string name;
    std::optional<std::string> color;
    std::string group_id;
};
constexpr std::string_view record_name(const CategoryCreateArgs*) {
    return "CategoryCreateArgs";
}
template <typename V, typename R>
requires same_record<R, CategoryCreateArgs>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("color", r.color);
    v.field("groupId", r.group_id);
}

ChannelCategory channel_category_create(Ctx& ctx, const Caller& me, const CategoryCreateArgs& r) {
    const auto uid = me.user_id;
    const auto& name_arg = r.name;
    const auto& color_arg = r.color;
    ctx.require_db();
    ensure_channel_tables(ctx);
    // The trimmed id is used from here on, so the rights check, the count and the insert all speak
    // of the same group.
    const auto group_id = std::string(trim_ws(r.group_id));
    require_category_creation(ctx, group_id, uid);
    // Name and colour are validated after the rights check, so a user without rights gets the
    // permission message even when the name is bad too.
    const auto name = validate_category_name(name_arg);
    const auto color = validate_category_color(color_arg);
    // Stays outside the transaction, because a schema change inside one would make MySQL commit it
    // early.
    ensure_count_guards(ctx);
    return db_transaction_step("channel_category_create", [&] {
        auto tx = ctx.db().begin();
        // Written before the count, under the group's id. In a group without categories FOR UPDATE
        // finds no row to lock, so the count alone would not make two first creations wait for
        // each other.
        write_count_guard(*tx, "channel_categories", group_id);
        const auto counted = tx->query_one(kLockedCount, group_id);
        // With 29 categories the new one becomes the thirtieth; with 30 the request is refused
        // before anything is inserted.
        if (counted->i64(0) >= kCategoryLimit) fail("Limite de 30 catégories par groupe atteinte.");
        // One past the highest position, not the number of categories. An empty group gives -1 + 1
        // = 0, and positions 0, 1 and 4 give 5, so a gap left by a deletion does not lead to a
        // shared position.
        const auto position = static_cast<std::int32_t>(counted->i64(1));
        const auto inserted = tx->exec(kInsertCategory, group_id, name, color, position);
        tx.commit();
        // The reply is put together from the values just written and the new row's id, without
        // reading the row back.
        return ChannelCategory{static_cast<std::int64_t>(inserted.last_insert_id), group_id, name, color, position};
    });
}

struct CategoryIdArgs {
    std::int64_t category_id = 0;
};
constexpr std::string_view record_name(const CategoryIdArgs*) {
    return "CategoryIdArgs";
}
template <typename V, typename R>
requires same_record<R, CategoryIdArgs>
void visit(V& v, R& r) {
    v.field("categoryId", r.category_id);
}

Nothing channel_category_delete(Ctx& ctx, const Caller& me, const CategoryIdArgs& r) {
    const auto uid = me.user_id;
    const auto category_id = r.category_id;
    ctx.require_db();
    ensure_channel_tables(ctx);
    const auto found =
        db_step("channel_category_delete lookup", [&] { return ctx.db().query_one(kCategoryGroup, category_id); });
    if (!found) fail("Catégorie introuvable.");
    // The request carries only a category id, so the group whose rights count is the one stored
    // with the category.
    require_manage_channels(ctx, str_or(*found, "group_id"), uid);
    // Released channels and the removed category go together: a failure
    // leaves both as they were.
    db_transaction_step("channel_category_delete", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kReleaseChannels, category_id);
        tx->exec(kDeleteCategory, category_id);
        tx.commit();
    });
    return nullptr;
}

struct SetCategoryArgs {
    std::string channel_id;
    // Absent means the channel is to be filed under no category.
    std::optional<std::int64_t> category_id;
};
constexpr std::string_view record_name(const SetCategoryArgs*) {
    return "SetCategoryArgs";
}
template <typename V, typename R>
requires same_record<R, SetCategoryArgs>
void visit(V& v, R& r) {
    v.field("channelId", r.channel_id);
    v.field("categoryId", r.category_id);
}

Nothing channel_set_category(Ctx& ctx, const Caller& me, const SetCategoryArgs& r) {
    const auto uid = me.user_id;
    const auto& channel_text = r.channel_id;
    const auto& category_id = r.category_id;
    ctx.require_db();
    ensure_channel_tables(ctx);
    const auto channel_id = parse_decimal_i64(channel_text);
    if (!channel_id) fail("channel_id invalide");
    const auto found = db_step("channel_set_category lookup", [&] { return find_channel_group(ctx, *channel_id); });
    if (!found) fail("Channel introuvable.");
    const auto& group_id = *found;
    require_manage_channels(ctx, group_id, uid);
    // Rights were checked in the channel's group only. If the channel is in group A and category 7
    // in group B, the count is 0 and the request is refused, so a channel never gets another
    // group's category here.
    if (category_id) {
        const auto in_group = db_step("channel_set_category cat lookup", [&] {
            return ctx.db().query_one(kCategoryInGroup, *category_id, group_id)->i64(0);
        });
        if (in_group == 0) fail("La catégorie n'appartient pas à ce groupe.");
    }
    // Without a category the check above is skipped and the empty value is written, which takes
    // the channel out of its category.
    db_step("channel_set_category update", [&] { ctx.db().exec(kFileChannel, category_id, *channel_id); });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& channel_categories_module() {
    // Listing resolves its own token and so needs nothing from the binding. The other three read
    // me.user_id and depend on Needs::Session.
    static constexpr CommandBinding kCommands[] = {
        {.name = "channel_categories_list", .fn = bind<channel_categories_list>(), .needs = Needs::None},
        {.name = "channel_category_create", .fn = bind<channel_category_create>(), .needs = Needs::Session},
        {.name = "channel_category_delete", .fn = bind<channel_category_delete>(), .needs = Needs::Session},
        {.name = "channel_set_category", .fn = bind<channel_set_category>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"channel_categories", kCommands, {}, {}, {}};
    return kModule;
}

}  // namespace qzn
