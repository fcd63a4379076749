#include "parties/party_channel_maintenance.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "parties/party_access.hpp"
#include "parties/party_channel_perms.hpp"
#include "parties/party_channels.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_roles.hpp"

namespace qzn {

namespace {

constexpr std::string_view kUpdateName = "UPDATE party_channels SET name = ?, emoji = ?, color = ? WHERE id = ?";
constexpr std::string_view kSelectForDelete = "SELECT party_id, is_default FROM party_channels WHERE id = ? LIMIT 1";
constexpr std::string_view kDeleteMessages = "DELETE FROM party_messages WHERE channel_id = ?";
constexpr std::string_view kDeleteChannel = "DELETE FROM party_channels WHERE id = ?";
constexpr std::string_view kSelectCategoryIds = "SELECT id FROM party_channel_categories WHERE party_id = ?";
constexpr std::string_view kUpdateOrder =
    "UPDATE party_channels SET category_id = ?, position = ? WHERE id = ? AND party_id = ?";
constexpr std::string_view kCountCategoryOfParty =
    "SELECT COUNT(*) FROM party_channel_categories WHERE id = ? AND party_id = ?";
constexpr std::string_view kUpdateCategory = "UPDATE party_channels SET category_id = ? WHERE id = ?";

json party_channel_rename(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto channel_id = a.i64("channelId");
    const auto name_arg = a.str("name");
    const auto emoji_arg = a.opt_str("emoji");
    const auto color_arg = a.opt_str("color");
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    const auto party_id = party_id_of_channel(ctx, channel_id);
    require_party_permission(ctx, party_id, caller, party_permission::kManageChannels);
    const auto kind = party_channel_kind(ctx, channel_id);
    if (kind == "dedicated" && !can_manage_party_server(ctx, party_id, caller))
        fail("Permission MANAGE_SERVER requise pour modifier le channel serveur.");
    const auto name = validate_party_channel_name(name_arg);
    const auto emoji = validate_party_channel_emoji(emoji_arg);
    const auto color = validate_party_channel_color(color_arg);
    db_transaction_step("UPDATE party_channel name", [&] {
        auto tx = ctx.db().begin();
        lock_party_row(*tx, party_id);
        require_free_channel_name(*tx, party_id, name, kind, channel_id);
        tx->exec(kUpdateName, name, emoji, color, channel_id);
        tx.commit();
    });
    return nullptr;
}

// The channel goes with its messages and the capability rows reserving it,
// all or nothing: a capability row left behind would hold a restriction no
// command can clear any more.
json party_channel_delete(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto channel_id = a.i64("channelId");
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    ensure_party_channel_perms_table(ctx);
    const auto row = db_step("SELECT party_channel", [&] { return ctx.db().query_one(kSelectForDelete, channel_id); });
    if (!row) fail(kChannelNotFound);
    const auto party_id = i64_or(*row, "party_id");
    if (!is_party_host_or_admin(ctx, party_id, caller)) fail("Réservé aux admins de la party.");
    if (bool_or(*row, "is_default")) fail("Le canal par défaut ne peut pas être supprimé.");
    db_transaction_step("DELETE party_channel", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kDeleteMessages, channel_id);
        delete_channel_perms_of_channel(*tx, channel_id);
        tx->exec(kDeleteChannel, channel_id);
        tx.commit();
    });
    return nullptr;
}

struct OrderItem {
    std::int64_t channel_id = 0;
    std::optional<std::int64_t> category_id;
    std::int32_t position = 0;
};

// Each item is {channel_id, category_id?, position} or the same three
// values as an array; any malformed item refuses the whole call.
std::vector<OrderItem> read_order_items(const Args& a) {
    const auto& list = a.value("items");
    if (!list.is_array()) a.invalid("items", fmt::format("invalid type: {}, expected a sequence", describe_json(list)));
    std::vector<OrderItem> items;
    items.reserve(list.size());
    for (const auto& element : list) {
        if (element.is_array() && element.size() != 3) {
            a.invalid("items", fmt::format("invalid length {}, expected struct PartyChannelOrderItem with 3 elements",
                                           element.size()));
        }
        const auto holder = Payload::from_json(json{{"items", element}});
        const Args outer(a.command(), holder);
        const auto item = outer.object("items", "PartyChannelOrderItem", {"channel_id", "category_id", "position"});
        items.push_back({item.i64("channel_id"), item.opt_i64("category_id"), item.i32("position")});
    }
    return items;
}

json party_channels_reorder(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto items = read_order_items(a);
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    require_party_permission(ctx, party_id, caller, party_permission::kManageChannels);
    if (items.empty()) return nullptr;
    const auto rows = db_step("SELECT categories", [&] { return ctx.db().query(kSelectCategoryIds, party_id); });
    std::vector<std::int64_t> categories;
    for (const auto& row : rows) categories.push_back(i64_or(row, "id"));
    for (const auto& item : items) {
        if (item.category_id && std::find(categories.begin(), categories.end(), *item.category_id) == categories.end())
            fail("Une catégorie cible n'appartient pas à cette partie.");
    }
    db_transaction_step("UPDATE order", [&] {
        auto tx = ctx.db().begin();
        for (const auto& item : items)
            tx->exec(kUpdateOrder, item.category_id, item.position, item.channel_id, party_id);
        tx.commit();
    });
    return nullptr;
}

json party_channel_set_category(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto channel_id = a.i64("channelId");
    const auto category_id = a.opt_i64("categoryId");
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    const auto party_id = party_id_of_channel(ctx, channel_id);
    require_party_permission(ctx, party_id, caller, party_permission::kManageChannels);
    if (category_id) {
        // A failed count counts as none: the channel is not filed under a category nobody could check.
        const auto count = best_effort(kDbLog, "category of party", [&] {
            auto row = ctx.db().query_one(kCountCategoryOfParty, *category_id, party_id);
            return row ? row->i64(0) : std::int64_t{0};
        });
        if (count.value_or(0) == 0) fail("La catégorie n'appartient pas à cette partie.");
    }
    db_step("UPDATE channel category", [&] { ctx.db().exec(kUpdateCategory, category_id, channel_id); });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& party_channel_maintenance_module() {
    static constexpr CommandBinding kCommands[] = {
        {"party_channel_rename", party_channel_rename},
        {"party_channel_delete", party_channel_delete},
        {"party_channels_reorder", party_channels_reorder},
        {"party_channel_set_category", party_channel_set_category},
    };
    static constexpr ModuleDescriptor kModule{"party_channel_maintenance", kCommands};
    return kModule;
}

}  // namespace qzn
