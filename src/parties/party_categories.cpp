/*
 * Serves the session commands that list, create, rename and delete the rows of
 * party_channel_categories. The handlers start alike: they require the database, ensure the chat
 * tables, and then settle which party is concerned. Listing and creating take the party id from
 * the request, while renaming and deleting look it up from the category, so that the right is
 * checked against the party that owns it. Listing asks for access to the party, the writes for the
 * manage-channels permission. The table at the end binds the handlers to their command names.
 */
#include "parties/party_categories.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "parties/party_access.hpp"
#include "parties/party_channels.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_records.hpp"
#include "parties/party_roles.hpp"

namespace qzn {

namespace {

constexpr const char* kCategoryNotFound = "Catégorie introuvable.";

constexpr std::string_view kSelectCategoryParty = "SELECT party_id FROM party_channel_categories WHERE id = ? LIMIT 1";
// The id breaks ties, so categories that share a position still come back in the same order on
// every call.
constexpr std::string_view kSelectCategories =
    "SELECT id, party_id, name, position FROM party_channel_categories WHERE party_id = ? ORDER BY position ASC, id "
    "ASC";
// MAX over no rows still gives one row, holding NULL. Creation relies on that to recognise the
// first category of a party.
constexpr std::string_view kMaxPosition = "SELECT MAX(position) FROM party_channel_categories WHERE party_id = ?";
constexpr std::string_view kInsertCategory =
    "INSERT INTO party_channel_categories (party_id, name, position) VALUES (?, ?, ?)";
constexpr std::string_view kRenameCategory = "UPDATE party_channel_categories SET name = ? WHERE id = ?";
// Only the link is cleared: the channels and their messages stay.
constexpr std::string_view kDetachChannels = "UPDATE party_channels SET category_id = NULL WHERE category_id = ?";
constexpr std::string_view kDeleteCategory = "DELETE FROM party_channel_categories WHERE id = ?";

// One category as the client receives it, filled either from a row read back or from the values
// just inserted.
struct PartyCategory {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::string name;
    std::int32_t position = 0;
};
constexpr std::string_view record_name(const PartyCategory*) {
    return "PartyCategory";
}
template <typename V, typename R>
requires same_record<R, PartyCategory>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("name", r.name);
    v.field("position", r.position);
}

struct CategoryCreateArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::string name;
};
constexpr std::string_view record_name(const CategoryCreateArgs*) {
    return "CategoryCreateArgs";
}
// The strings are the keys of the request, in camelCase, while the returned record uses
// snake_case. The C++ members can be renamed freely, the keys cannot without breaking the callers.
template <typename V, typename R>
requires same_record<R, CategoryCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("name", r.name);
}

struct CategoryRenameArgs {
    SessionToken token;
    std::int64_t category_id = 0;
    std::string name;
};
constexpr std::string_view record_name(const CategoryRenameArgs*) {
    return "CategoryRenameArgs";
}
template <typename V, typename R>
requires same_record<R, CategoryRenameArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("categoryId", r.category_id);
    v.field("name", r.name);
}

struct CategoryIdArgs {
    SessionToken token;
    std::int64_t category_id = 0;
};
constexpr std::string_view record_name(const CategoryIdArgs*) {
    return "CategoryIdArgs";
}
template <typename V, typename R>
requires same_record<R, CategoryIdArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("categoryId", r.category_id);
}

// The category's party; "Catégorie introuvable." when it is missing or
// cannot be read, the pool's sentence when the server is lost.
std::int64_t category_party(Ctx& ctx, std::int64_t category_id) {
    std::optional<db::Row> row;
    try {
        row = ctx.db().query_one(kSelectCategoryParty, category_id);
    } catch (const db::DbError& e) {
        kDbLog.warn("SELECT category: {}", e.what());
        // Has to come before the refusal below, which would otherwise hide a lost server behind a
        // "not found" answer.
        pass_on_lost_server(e);
        fail(kCategoryNotFound);
    }
    if (!row) fail(kCategoryNotFound);
    return i64_or(*row, "party_id");
}

std::vector<PartyCategory> party_categories_list(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    require_party_access(ctx, party_id, caller);
    const auto rows = db_step("SELECT categories", [&] { return ctx.db().query(kSelectCategories, party_id); });
    std::vector<PartyCategory> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        out.push_back(
            PartyCategory{i64_or(row, "id"), i64_or(row, "party_id"), str_or(row, "name"), i32_or(row, "position")});
    }
    return out;
}

PartyCategory party_category_create(Ctx& ctx, const Caller& me, const CategoryCreateArgs& r) {
    const auto party_id = r.party_id;
    const auto& name_arg = r.name;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    // The right is checked before the name, so a caller without it gets the permission refusal
    // whatever name was sent.
    require_party_permission(ctx, party_id, caller, party_permission::kManageChannels);
    const auto name = validate_party_channel_name(name_arg);
    // The NULL of an empty party is read as an optional, which keeps "no category yet" apart from
    // "highest position is 0".
    const auto max = db_step("max pos category", [&] {
        auto row = ctx.db().query_one(kMaxPosition, party_id);
        return row ? row->opt_i32(0) : std::nullopt;
    });
    // New categories go last. Positions 0, 1 and 4 give 5: gaps left by deletions are not filled.
    // A party without categories starts at 0.
    const std::int32_t position = max ? *max + 1 : 0;
    const auto id = db_step("INSERT category", [&] {
        return static_cast<std::int64_t>(ctx.db().exec(kInsertCategory, party_id, name, position).last_insert_id);
    });
    // Built from the values written and the generated id, without reading the row again. The name
    // is the validated one, not the raw argument.
    return PartyCategory{id, party_id, std::string(name), position};
}

Nothing party_category_rename(Ctx& ctx, const Caller& me, const CategoryRenameArgs& r) {
    const auto category_id = r.category_id;
    const auto& name_arg = r.name;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    // The request carries only the category id, so the party has to come from the stored row
    // before any permission can be checked.
    const auto party_id = category_party(ctx, category_id);
    require_party_permission(ctx, party_id, caller, party_permission::kManageChannels);
    const auto name = validate_party_channel_name(name_arg);
    // The number of changed rows is not looked at, so giving a category the name it already has
    // succeeds too.
    db_step("UPDATE category name", [&] { ctx.db().exec(kRenameCategory, name, category_id); });
    return nullptr;
}

// The channels leave the category in the same transaction that deletes it,
// so no channel is left filed under a category that no longer exists.
Nothing party_category_delete(Ctx& ctx, const Caller& me, const CategoryIdArgs& r) {
    const auto category_id = r.category_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    const auto party_id = category_party(ctx, category_id);
    require_party_permission(ctx, party_id, caller, party_permission::kManageChannels);
    db_transaction_step("DELETE category", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kDetachChannels, category_id);
        tx->exec(kDeleteCategory, category_id);
        // Nothing is kept until this commit: if either statement throws, the category and the
        // links of its channels remain as they were.
        tx.commit();
    });
    return nullptr;
}

}  // namespace

// The command table and the descriptor are static, so the returned reference stays valid after the
// call.
const ModuleDescriptor& party_categories_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_categories_list", .fn = bind<party_categories_list>(), .needs = Needs::Session},
        {.name = "party_category_create", .fn = bind<party_category_create>(), .needs = Needs::Session},
        {.name = "party_category_rename", .fn = bind<party_category_rename>(), .needs = Needs::Session},
        {.name = "party_category_delete", .fn = bind<party_category_delete>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"party_categories", kCommands};
    return kModule;
}

}  // namespace qzn
