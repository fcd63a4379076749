#include "groups/channel_categories.hpp"

#include "accounts/staff_roles.hpp"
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

constexpr std::int64_t kCategoryLimit = 30;

constexpr std::string_view kIsMember = "SELECT COUNT(*) FROM group_members WHERE group_id = ? AND user_id = ?";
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
constexpr std::string_view kReleaseChannels = "UPDATE group_text_channels SET category_id = NULL WHERE category_id = ?";
constexpr std::string_view kDeleteCategory = "DELETE FROM group_channel_categories WHERE id = ?";
constexpr std::string_view kCategoryInGroup =
    "SELECT COUNT(*) FROM group_channel_categories WHERE id = ? AND group_id = ?";
constexpr std::string_view kFileChannel = "UPDATE group_text_channels SET category_id = ? WHERE id = ?";

// Platform admins, group owners and admins, and holders of a custom role
// with `manage_channels` or `create_channel_category` may add categories.
void require_category_creation(Ctx& ctx, std::string_view group_id, std::int32_t uid) {
    if (is_platform_admin(ctx, uid)) return;
    const auto role = require_group_role(ctx, group_id, uid);
    if (role == "owner" || role == "admin") return;
    const auto keys = has_group_permission(ctx, group_id, uid);
    if (holds_permission_key(keys, "manage_channels") || holds_permission_key(keys, "create_channel_category")) return;
    fail("Permission insuffisante (manage_channels ou create_channel_category requis)");
}

json channel_categories_list(Ctx& ctx, const Args& a) {
    const auto group_id = read_group_id(a);
    const auto uid = require_session(ctx, a);
    ctx.require_db();
    ensure_channel_tables(ctx);
    const auto members = best_effort(kDbLog, "channel_categories_list member", [&] {
                             return ctx.db().query_one(kIsMember, group_id, uid)->i64(0);
                         }).value_or(0);
    if (members == 0) fail(kNotGroupMember);
    const auto rows = db_step("channel_categories_list", [&] { return ctx.db().query(kListCategories, group_id); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(channel_category_json(row, group_id));
    return out;
}

json channel_category_create(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    const auto name_arg = a.str("name");
    const auto color_arg = a.opt_str("color");
    ctx.require_db();
    ensure_channel_tables(ctx);
    const auto group_id = std::string(trim_ws(a.str("groupId")));
    require_category_creation(ctx, group_id, uid);
    const auto name = validate_category_name(name_arg);
    const auto color = validate_category_color(color_arg);
    ensure_count_guards(ctx);
    return db_transaction_step("channel_category_create", [&] {
        auto tx = ctx.db().begin();
        write_count_guard(*tx, "channel_categories", group_id);
        const auto counted = tx->query_one(kLockedCount, group_id);
        if (counted->i64(0) >= kCategoryLimit) fail("Limite de 30 catégories par groupe atteinte.");
        const auto position = static_cast<std::int32_t>(counted->i64(1));
        const auto inserted = tx->exec(kInsertCategory, group_id, name, color, position);
        tx.commit();
        return json{{"id", static_cast<std::int64_t>(inserted.last_insert_id)},
                    {"groupId", group_id},
                    {"name", name},
                    {"color", color ? json(*color) : json(nullptr)},
                    {"position", position}};
    });
}

json channel_category_delete(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    const auto category_id = a.i64("categoryId");
    ctx.require_db();
    ensure_channel_tables(ctx);
    const auto found =
        db_step("channel_category_delete lookup", [&] { return ctx.db().query_one(kCategoryGroup, category_id); });
    if (!found) fail("Catégorie introuvable.");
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

json channel_set_category(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    const auto channel_text = a.str("channelId");
    const auto category_id = a.opt_i64("categoryId");
    ctx.require_db();
    ensure_channel_tables(ctx);
    const auto channel_id = parse_decimal_i64(channel_text);
    if (!channel_id) fail("channel_id invalide");
    const auto found = db_step("channel_set_category lookup", [&] { return find_channel_group(ctx, *channel_id); });
    if (!found) fail("Channel introuvable.");
    const auto& group_id = *found;
    require_manage_channels(ctx, group_id, uid);
    if (category_id) {
        const auto in_group = db_step("channel_set_category cat lookup", [&] {
            return ctx.db().query_one(kCategoryInGroup, *category_id, group_id)->i64(0);
        });
        if (in_group == 0) fail("La catégorie n'appartient pas à ce groupe.");
    }
    db_step("channel_set_category update", [&] { ctx.db().exec(kFileChannel, category_id, *channel_id); });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& channel_categories_module() {
    static constexpr CommandBinding kCommands[] = {
        {"channel_categories_list", channel_categories_list},
        {"channel_category_create", channel_category_create},
        {"channel_category_delete", channel_category_delete},
        {"channel_set_category", channel_set_category},
    };
    static constexpr ModuleDescriptor kModule{"channel_categories", kCommands, {}, {}, {}};
    return kModule;
}

}  // namespace qzn
