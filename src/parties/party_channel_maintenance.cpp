/*
 * Changes existing party channels through session commands: rename, delete, reorder and file under
 * a category. The handlers find the party first, from the channel's row or, for a reorder, from
 * the request, then check the caller's right, then validate, and write last. Changes that touch
 * several rows, or that depend on a check staying true, run in one transaction. Deleting also
 * removes the rows kept by the channel permission code, through a helper that works on the same
 * connection.
 */
#include "parties/party_channel_maintenance.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "parties/party_access.hpp"
#include "parties/party_channel_perms.hpp"
#include "parties/party_channels.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_roles.hpp"

namespace qzn {

namespace {

// Name, emoji and colour are written together, so a rename replaces all three and the request has
// to carry the ones to keep.
constexpr std::string_view kUpdateName = "UPDATE party_channels SET name = ?, emoji = ?, color = ? WHERE id = ?";
constexpr std::string_view kSelectForDelete = "SELECT party_id, is_default FROM party_channels WHERE id = ? LIMIT 1";
constexpr std::string_view kDeleteMessages = "DELETE FROM party_messages WHERE channel_id = ?";
constexpr std::string_view kDeleteChannel = "DELETE FROM party_channels WHERE id = ?";
constexpr std::string_view kSelectCategoryIds = "SELECT id FROM party_channel_categories WHERE party_id = ?";
// The party id in the WHERE clause keeps a reorder inside its own party: a channel id from another
// party matches no row and is left alone, without an error.
constexpr std::string_view kUpdateOrder =
    "UPDATE party_channels SET category_id = ?, position = ? WHERE id = ? AND party_id = ?";
// Matches on both ids, so a category that exists in another party counts as zero.
constexpr std::string_view kCountCategoryOfParty =
    "SELECT COUNT(*) FROM party_channel_categories WHERE id = ? AND party_id = ?";
constexpr std::string_view kUpdateCategory = "UPDATE party_channels SET category_id = ? WHERE id = ?";

struct ChannelRenameArgs {
    SessionToken token;
    std::int64_t channel_id = 0;
    std::string name;
    std::optional<std::string> emoji;
    std::optional<std::string> color;
};
constexpr std::string_view record_name(const ChannelRenameArgs*) {
    return "ChannelRenameArgs";
}
template <typename V, typename R>
requires same_record<R, ChannelRenameArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
    v.field("name", r.name);
    v.field("emoji", r.emoji);
    v.field("color", r.color);
}

Nothing party_channel_rename(Ctx& ctx, const Caller& me, const ChannelRenameArgs& r) {
    const auto channel_id = r.channel_id;
    const auto& name_arg = r.name;
    const auto& emoji_arg = r.emoji;
    const auto& color_arg = r.color;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    // The request names only the channel, so the party whose permissions apply is taken from the
    // channel itself.
    const auto party_id = party_id_of_channel(ctx, channel_id);
    require_party_permission(ctx, party_id, caller, party_permission::kManageChannels);
    const auto kind = party_channel_kind(ctx, channel_id);
    // A dedicated channel asks for a second right on top of manage-channels, which is why the kind
    // is read before anything is validated.
    if (kind == "dedicated" && !can_manage_party_server(ctx, party_id, caller))
        fail("Permission MANAGE_SERVER requise pour modifier le channel serveur.");
    // Validation comes before the transaction, so a refused value never takes the party's lock.
    const auto name = validate_party_channel_name(name_arg);
    const auto emoji = validate_party_channel_emoji(emoji_arg);
    const auto color = validate_party_channel_color(color_arg);
    db_transaction_step("UPDATE party_channel name", [&] {
        auto tx = ctx.db().begin();
        // The lock comes before the name check. Other writers that lock the same party row wait
        // here, so a name found free is still free when the update runs. Checking first and
        // locking afterwards would let two renames both take the same name.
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
struct ChannelDeleteArgs {
    SessionToken token;
    std::int64_t channel_id = 0;
};
constexpr std::string_view record_name(const ChannelDeleteArgs*) {
    return "ChannelDeleteArgs";
}
template <typename V, typename R>
requires same_record<R, ChannelDeleteArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
}

Nothing party_channel_delete(Ctx& ctx, const Caller& me, const ChannelDeleteArgs& r) {
    const auto channel_id = r.channel_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    // The permission rows are deleted below, so their table has to exist by then. Creating it here
    // keeps the schema change out of the transaction, where MySQL would commit implicitly.
    ensure_party_channel_perms_table(ctx);
    // One read gives both the owning party, needed for the right, and the default flag, needed for
    // the refusal.
    const auto row = db_step("SELECT party_channel", [&] { return ctx.db().query_one(kSelectForDelete, channel_id); });
    if (!row) fail(kChannelNotFound);
    const auto party_id = i64_or(*row, "party_id");
    // Deleting asks for the host or an admin; the manage-channels permission that suffices for the
    // other commands is not what is tested here.
    if (!is_party_host_or_admin(ctx, party_id, caller)) fail("Réservé aux admins de la party.");
    // This holds for the host and the admins as well, since it is tested after their right is
    // established.
    if (bool_or(*row, "is_default")) fail("Le canal par défaut ne peut pas être supprimé.");
    db_transaction_step("DELETE party_channel", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kDeleteMessages, channel_id);
        // Gets the transaction's own connection, so these rows come back with the messages if a
        // later statement fails.
        delete_channel_perms_of_channel(*tx, channel_id);
        tx->exec(kDeleteChannel, channel_id);
        tx.commit();
    });
    return nullptr;
}

// Each item is {channel_id, category_id?, position} or the same three
// values as an array; any malformed item refuses the whole call.
struct PartyChannelOrderItem {
    std::int64_t channel_id = 0;
    // Empty means "no category": the reorder then writes NULL and takes the channel out of the one
    // it was in.
    std::optional<std::int64_t> category_id;
    std::int32_t position = 0;
};
constexpr std::string_view record_name(const PartyChannelOrderItem*) {
    return "PartyChannelOrderItem";
}
template <typename V, typename R>
requires same_record<R, PartyChannelOrderItem>
void visit(V& v, R& r) {
    // The items use snake_case keys, unlike the camelCase keys of the request around them.
    v.field("channel_id", r.channel_id);
    v.field("category_id", r.category_id);
    v.field("position", r.position);
}

struct ChannelsReorderArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::vector<PartyChannelOrderItem> items;
};
constexpr std::string_view record_name(const ChannelsReorderArgs*) {
    return "ChannelsReorderArgs";
}
template <typename V, typename R>
requires same_record<R, ChannelsReorderArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("items", r.items);
}

Nothing party_channels_reorder(Ctx& ctx, const Caller& me, const ChannelsReorderArgs& r) {
    const auto party_id = r.party_id;
    const auto& items = r.items;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    require_party_permission(ctx, party_id, caller, party_permission::kManageChannels);
    // An empty list succeeds without a write, but only after the permission check, so a caller
    // without the right is still refused.
    if (items.empty()) return nullptr;
    // The party's categories are read once and compared in memory, which spares a query per item.
    const auto rows = db_step("SELECT categories", [&] { return ctx.db().query(kSelectCategoryIds, party_id); });
    std::vector<std::int64_t> categories;
    for (const auto& row : rows) categories.push_back(i64_or(row, "id"));
    for (const auto& item : items) {
        // Every target is checked before the first write. With categories 3 and 7, items aimed at
        // 7, at none and at 9 refuse the whole call because of the 9.
        if (item.category_id && std::find(categories.begin(), categories.end(), *item.category_id) == categories.end())
            fail("Une catégorie cible n'appartient pas à cette partie.");
    }
    db_transaction_step("UPDATE order", [&] {
        auto tx = ctx.db().begin();
        // Positions are stored as sent, in the order of the list. If a channel appears twice, its
        // last item decides.
        for (const auto& item : items)
            tx->exec(kUpdateOrder, item.category_id, item.position, item.channel_id, party_id);
        tx.commit();
    });
    return nullptr;
}

struct ChannelSetCategoryArgs {
    SessionToken token;
    std::int64_t channel_id = 0;
    // Empty takes the channel out of its category.
    std::optional<std::int64_t> category_id;
};
constexpr std::string_view record_name(const ChannelSetCategoryArgs*) {
    return "ChannelSetCategoryArgs";
}
template <typename V, typename R>
requires same_record<R, ChannelSetCategoryArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
    v.field("categoryId", r.category_id);
}

Nothing party_channel_set_category(Ctx& ctx, const Caller& me, const ChannelSetCategoryArgs& r) {
    const auto channel_id = r.channel_id;
    const auto& category_id = r.category_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    const auto party_id = party_id_of_channel(ctx, channel_id);
    require_party_permission(ctx, party_id, caller, party_permission::kManageChannels);
    // Without a category there is nothing to check, and the update below writes NULL.
    if (category_id) {
        // A failed count counts as none: the channel is not filed under a category nobody could check.
        const auto count = check_read(kDbLog, "category of party", [&] {
            auto row = ctx.db().query_one(kCountCategoryOfParty, *category_id, party_id);
            return row ? row->i64(0) : std::int64_t{0};
        });
        if (count.value_or(0) == 0) fail("La catégorie n'appartient pas à cette partie.");
    }
    // Only the category changes; the channel keeps the position it had.
    db_step("UPDATE channel category", [&] { ctx.db().exec(kUpdateCategory, category_id, channel_id); });
    return nullptr;
}

}  // namespace

// Static storage keeps the bindings and the descriptor alive for the callers that hold the
// reference.
const ModuleDescriptor& party_channel_maintenance_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_channel_rename", .fn = bind<party_channel_rename>(), .needs = Needs::Session},
        {.name = "party_channel_delete", .fn = bind<party_channel_delete>(), .needs = Needs::Session},
        {.name = "party_channels_reorder", .fn = bind<party_channels_reorder>(), .needs = Needs::Session},
        {.name = "party_channel_set_category", .fn = bind<party_channel_set_category>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"party_channel_maintenance", kCommands};
    return kModule;
}

}  // namespace qzn
