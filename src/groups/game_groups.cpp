#include "groups/game_groups.hpp"

#include <map>
#include <set>

#include "accounts/staff_roles.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "groups/custom_roles.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_games.hpp"
#include "groups/group_identity.hpp"
#include "groups/group_schema.hpp"
#include "groups/membership.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

// The width of `groups`.`name`.
constexpr std::size_t kGroupNameChars = 128;
constexpr std::string_view kOwnerOnly = "R\u00e9serv\u00e9 Owner Qu3nzo.";
constexpr std::string_view kSlugCharacters = "Slug : a-z, 0-9, tirets et underscores uniquement.";

// Which members of the asked group (gm_t) belong to an official game group
// (g_o) that lists one of the asked group's games; every join goes through
// a key: the game index of `group_games`, the primary keys of `groups` and
// `group_members`.
constexpr std::string_view kOwnershipRows =
    "SELECT DISTINCT LOWER(gg_t.game) AS slug, COALESCE(gg_t.display_name, gg_t.game) AS display_name, u.id AS "
    "user_id, u.username AS pseudo, COALESCE(NULLIF(TRIM(u.avatar_url), ''), up.avatar) AS avatar FROM group_games "
    "gg_t JOIN group_games gg_o ON gg_o.game = gg_t.game JOIN `groups` g_o ON g_o.id = gg_o.group_id AND g_o.kind = "
    "'game' AND g_o.is_official = 1 JOIN group_members gm_o ON gm_o.group_id = g_o.id JOIN group_members gm_t ON "
    "gm_t.group_id = ? AND gm_t.user_id = gm_o.user_id JOIN users u ON u.id = gm_t.user_id LEFT JOIN user_profiles "
    "up ON up.user_id = u.id WHERE gg_t.group_id = ? ORDER BY display_name ASC, pseudo ASC";
constexpr std::string_view kGroupGames =
    "SELECT LOWER(game) AS slug, COALESCE(display_name, game) AS display_name FROM group_games WHERE group_id = ? "
    "GROUP BY LOWER(game), COALESCE(display_name, game)";
constexpr std::string_view kCountMember = "SELECT COUNT(*) FROM group_members WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kOfficialGameGroups =
    "SELECT id AS group_id, name AS group_name, icon AS icon_url FROM `groups` WHERE kind = 'game' AND is_official = "
    "1 ORDER BY name ASC LIMIT 1000";
constexpr std::string_view kAddOfficialIndex =
    "ALTER TABLE `groups` ADD INDEX idx_groups_kind_official (kind, is_official, name)";

// Only an official game group is a game's group: a community group that
// happens to bear the game's name is never joined through a detected game.
constexpr std::string_view kFindGameGroup =
    "SELECT id FROM `groups` WHERE LOWER(TRIM(name)) = LOWER(?) AND kind = 'game' AND is_official = 1 ORDER BY id "
    "LIMIT 1";
constexpr std::string_view kAddGameRow =
    "INSERT INTO group_games (group_id, game, display_name) SELECT ?, ?, ? FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM "
    "group_games WHERE group_id = ? AND game = ?)";
constexpr std::string_view kInsertGameGroup =
    "INSERT INTO `groups` (id, name, description, icon, created_by, privacy, group_type, kind, is_official) VALUES "
    "(?, ?, ?, NULL, NULL, 'public', 'gaming', 'game', 1)";
constexpr std::string_view kFindByExactName = "SELECT id FROM `groups` WHERE name = ? LIMIT 1";
constexpr std::string_view kInsertGame = "INSERT INTO group_games (group_id, game, display_name) VALUES (?, ?, ?)";
constexpr std::string_view kPromote = "UPDATE `groups` SET is_official = 1, kind = 'game' WHERE id = ?";
constexpr std::string_view kUnmark = "UPDATE `groups` SET kind = 'community' WHERE id = ?";
constexpr std::string_view kMark = "UPDATE `groups` SET kind = 'game', is_official = 1 WHERE id = ?";
constexpr std::string_view kName = "SELECT name FROM `groups` WHERE id = ? LIMIT 1";
constexpr std::string_view kDropGames = "DELETE FROM group_games WHERE group_id = ?";

// --- Game owners and the catalogue ------------------------------------------

// The official game groups are found through their kind and mark.
void ensure_official_games_index(Ctx& ctx) {
    ensure_table_index(ctx, "groups", "idx_groups_kind_official", kAddOfficialIndex);
}

struct GameOwners {
    std::string display_name;
    json owners = json::array();
    std::set<std::int32_t> listed;
};

void require_member_or_platform_admin(Ctx& ctx, std::string_view group_id, std::int32_t uid) {
    const auto count = best_effort(kLog, "membership count", [&] {
                           auto row = ctx.db().query_one(kCountMember, group_id, uid);
                           return row ? row->i64(0) : std::int64_t{0};
                       }).value_or(0);
    if (count == 0 && !is_platform_admin(ctx, uid)) fail("Tu n'es pas membre de ce groupe.");
}

json group_game_owners(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto group_id = read_group_id(a);
    const auto uid = require_session(ctx, token);
    ctx.require_db();
    ensure_groups_schema(ctx);
    ensure_group_games_game_index(ctx);
    require_member_or_platform_admin(ctx, group_id, uid);
    const auto rows = db_step("group_game_owners", [&] { return ctx.db().query(kOwnershipRows, group_id, group_id); });
    // Sorted by slug, byte by byte.
    std::map<std::string, GameOwners> games;
    for (const auto& row : rows) {
        const auto slug = str_or(row, "slug");
        const auto user_id = i32_or(row, "user_id");
        auto [entry, created] = games.try_emplace(slug);
        if (created) entry->second.display_name = str_or(row, "display_name", slug);
        if (!entry->second.listed.insert(user_id).second) continue;
        json owner = json::object();
        owner["user_id"] = user_id;
        owner["pseudo"] = str_or(row, "pseudo");
        owner["avatar"] = text_or_null(row, "avatar");
        entry->second.owners.push_back(std::move(owner));
    }
    const auto listed = db_step("group_game_owners list games", [&] { return ctx.db().query(kGroupGames, group_id); });
    for (const auto& row : listed) {
        const auto slug = str_or(row, "slug");
        auto [entry, created] = games.try_emplace(slug);
        if (created) entry->second.display_name = str_or(row, "display_name", slug);
    }
    json out = json::array();
    for (auto& [slug, game] : games) {
        json item = json::object();
        item["slug"] = slug;
        item["display_name"] = game.display_name;
        item["owners"] = std::move(game.owners);
        out.push_back(std::move(item));
    }
    return out;
}

// The same list for every caller: the platform's catalogue of games.
json groups_list_my_official_games(Ctx& ctx, const Args& a) {
    require_session(ctx, a);
    ctx.require_db();
    ensure_groups_schema(ctx);
    ensure_official_games_index(ctx);
    const auto rows = db_step("groups_list_my_official_games", [&] { return ctx.db().query(kOfficialGameGroups); });
    json out = json::array();
    for (const auto& row : rows) {
        const auto group_id = str_or(row, "group_id");
        const auto name = opt_str_or_none(row, "group_name");
        if (!name || name->empty() || group_id.empty()) continue;
        const auto slug = slug_from_group_name(*name);
        if (slug.empty()) continue;
        json entry = json::object();
        entry["slug"] = slug;
        entry["display_name"] = *name;
        entry["group_id"] = group_id;
        entry["icon_url"] = text_or_null(row, "icon_url");
        out.push_back(std::move(entry));
    }
    return out;
}

// --- Official game groups ---------------------------------------------------

json find_result(std::string_view group_id, std::string_view name, bool was_created, bool is_member) {
    json out = json::object();
    out["group_id"] = group_id;
    out["name"] = name;
    out["was_created"] = was_created;
    out["is_member"] = is_member;
    return out;
}

bool is_admin_staff(Ctx& ctx, const SessionToken& token) {
    try {
        require_staff_role(ctx, token, StaffRole::Admin);
        return true;
    } catch (const CommandError&) {
        return false;
    }
}

// The detected game's row and the player's membership, through the one
// admission path (which gives the group's auto-on-join roles); a banned
// player is not let back in. Both are side work: a failure leaves the
// answer to the membership count.
void join_game_group(Ctx& ctx, const std::string& group_id, const std::string& slug, const std::string& name,
                     std::int32_t uid) {
    best_effort(kLog, "game group join", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kAddGameRow, group_id, slug, name, group_id, slug);
        admit_member(*tx, group_id, uid);
        tx.commit();
    });
}

// The new group, its first member and its game commit together.
void create_game_group(Ctx& ctx, const std::string& group_id, const std::string& slug, const std::string& name,
                       std::int32_t uid) {
    auto tx = db_step("Erreur cr\u00e9ation groupe jeu ", [&] { return ctx.db().begin(); });
    const auto description = fmt::format(
        "Groupe Qu3nzo officiel pour {}. Cr\u00e9\u00e9 automatiquement \u00e0 la d\u00e9tection du jeu sur un PC d'un "
        "joueur.",
        name);
    db_step("Erreur cr\u00e9ation groupe jeu ", [&] { tx->exec(kInsertGameGroup, group_id, name, description); });
    db_step("Erreur ajout membre groupe jeu ", [&] { admit_member(*tx, group_id, uid); });
    best_effort(kLog, "game row", [&] { tx->exec(kInsertGame, group_id, slug, name); });
    db_step("Erreur cr\u00e9ation groupe jeu ", [&] { tx.commit(); });
}

json group_for_game_find_or_create(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto raw_slug = a.str("gameSlug");
    const std::string name(trim_ws(a.str("gameDisplayName")));
    const auto uid = require_session(ctx, token);
    if (trim_ws(raw_slug).empty() || name.empty()) fail("game_slug et game_display_name sont obligatoires");
    const auto slug = normalize_group_game_slug(raw_slug);
    ctx.require_db();
    ensure_groups_schema(ctx);
    ensure_custom_roles_tables(ctx);
    ensure_official_games_index(ctx);
    const auto found = db_step("Erreur recherche groupe ", [&] { return ctx.db().query_one(kFindGameGroup, name); });
    std::string group_id;
    bool was_created = false;
    if (found) {
        group_id = found->str(0);
        join_game_group(ctx, group_id, slug, name, uid);
    } else {
        best_effort(kLog, "staff role column", [&] { ensure_staff_role_column(ctx); });
        if (!is_admin_staff(ctx, token)) return find_result("", name, false, false);
        group_id = new_group_id();
        create_game_group(ctx, group_id, slug, name, uid);
        was_created = true;
    }
    return find_result(group_id, name, was_created, is_group_member(ctx, group_id, uid));
}

json admin_create_official_game_group(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto slug = to_lower_unicode(trim_ws(a.str("gameSlug")));
    const std::string name(trim_ws(a.str("gameDisplayName")));
    if (slug.empty() || name.empty()) fail("game_slug et game_display_name obligatoires");
    if (!is_game_slug_text(slug)) fail(std::string(kSlugCharacters));
    // The name becomes the group's.
    require_text_within("gameDisplayName", name, kGroupNameChars);
    ctx.require_db();
    ensure_groups_schema(ctx);
    best_effort(kLog, "staff role column", [&] { ensure_staff_role_column(ctx); });
    require_staff_role(ctx, token, StaffRole::Admin);
    const auto found = db_step("DB lookup", [&] { return ctx.db().query_one(kFindByExactName, name); });
    if (found) {
        const auto group_id = found->str(0);
        db_step("DB UPDATE official", [&] { ctx.db().exec(kPromote, group_id); });
        return group_id;
    }
    const auto group_id = new_group_id();
    db_step("DB INSERT group", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kInsertGameGroup, group_id, name, fmt::format("Groupe officiel Qu3nzo pour {}.", name));
        best_effort(kLog, "game row", [&] { tx->exec(kInsertGame, group_id, slug, name); });
        tx.commit();
    });
    return group_id;
}

// Marking makes the group an official game group listing exactly one game;
// the change and the new game list commit together.
json admin_group_set_as_game(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto group_id = read_group_id(a);
    const auto mark = a.boolean("mark");
    const auto given_slug = a.opt_str("slug");
    const auto uid = require_session(ctx, token);
    ctx.require_db();
    ensure_groups_schema(ctx);
    if (!is_owner_account(ctx, uid)) fail(std::string(kOwnerOnly));
    if (!mark) {
        db_step("DB admin_group_set_as_game unmark", [&] { ctx.db().exec(kUnmark, group_id); });
        return nullptr;
    }
    auto tx = db_step("DB admin_group_set_as_game mark", [&] { return ctx.db().begin(); });
    db_step("DB admin_group_set_as_game mark", [&] { tx->exec(kMark, group_id); });
    const auto read_name = [&](std::string_view label) {
        const auto row = db_step(label, [&] { return tx->query_one(kName, group_id); });
        if (!row || row->is_null(0)) fail("{}: aucun groupe", label);
        return row->str(0);
    };
    const auto trimmed_slug = given_slug ? to_lower_unicode(trim_ws(*given_slug)) : std::string();
    const auto slug = trimmed_slug.empty() ? slug_from_group_name(read_name("DB lookup name")) : trimmed_slug;
    const auto name = read_name("DB lookup display");
    db_step("DB cleanup group_games", [&] { tx->exec(kDropGames, group_id); });
    db_step("DB insert self group_games", [&] {
        tx->exec(kInsertGame, group_id, slug, name);
        tx.commit();
    });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& game_groups_module() {
    static constexpr CommandBinding kCommands[] = {
        {"group_game_owners", group_game_owners},
        {"groups_list_my_official_games", groups_list_my_official_games},
        {"group_for_game_find_or_create", group_for_game_find_or_create},
        {"admin_create_official_game_group", admin_create_official_game_group},
        {"admin_group_set_as_game", admin_group_set_as_game},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_official_games_index", ensure_official_games_index}};
    static constexpr ModuleDescriptor kModule{"game_groups", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
