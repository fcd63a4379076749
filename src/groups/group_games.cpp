/*
 * Keeps the list of games attached to a group and the slug rules behind it. A group of kind 'game'
 * is held to its own game: listing realigns its rows, adding accepts only that one slug, and the
 * bulk command refuses the group. The commands that change the list on request resolve the
 * session, then require the owner, an admin or a platform admin, while plain listing asks for no
 * session. The bulk command only adds, so games left out of its request stay in the group.
 */
#include "groups/group_games.hpp"

#include <set>
#include <vector>

#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_schema.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

constexpr std::string_view kSlugLength = "Slug de jeu invalide (1\u201364 caract\u00e8res).";
constexpr std::string_view kSlugCharacters = "Slug : a-z, 0-9, tirets et underscores uniquement.";
constexpr std::string_view kOwnerOrAdmin = "Permission insuffisante (owner/admin requis)";
constexpr std::string_view kGameGroupHoldsOneGame =
    "Ce groupe est lui-m\u00eame un jeu \u2014 il ne peut pas en contenir d'autres.";
constexpr std::size_t kSlugMax = 64;
constexpr std::size_t kOptionalTextMax = 128;

constexpr std::string_view kKindAndName = "SELECT kind, name FROM `groups` WHERE id = ? LIMIT 1";
constexpr std::string_view kKind = "SELECT kind FROM `groups` WHERE id = ? LIMIT 1";
constexpr std::string_view kName = "SELECT name FROM `groups` WHERE id = ? LIMIT 1";
// LOWER lets a row stored as "Chess" count as the group's own game "chess" and stay.
constexpr std::string_view kDropOtherGames = "DELETE FROM group_games WHERE group_id = ? AND LOWER(game) <> ?";
// Inserts nothing when the group already has the game. FROM DUAL supplies the single row that the
// WHERE clause filters. The parameters are group, slug, name, then group and slug again.
constexpr std::string_view kAddOwnGame =
    "INSERT INTO group_games (group_id, game, display_name) SELECT ?, ?, ? FROM DUAL WHERE NOT EXISTS (SELECT 1 "
    "FROM group_games WHERE group_id = ? AND game = ?)";
constexpr std::string_view kList =
    "SELECT id, group_id, game, server_id, display_name FROM group_games WHERE group_id = ? ORDER BY game ASC, id "
    "ASC LIMIT ?";
constexpr std::string_view kFirstGame = "SELECT LOWER(game) FROM group_games WHERE group_id = ? LIMIT 1";
// On a duplicate key, LAST_INSERT_ID(id) makes the statement report the existing row's id, so
// group_game_add has an id to return whether the row is new or old. COALESCE keeps the stored
// display name when the new one is NULL.
constexpr std::string_view kUpsertGame =
    "INSERT INTO group_games (group_id, game, server_id, display_name) VALUES (?, ?, ?, ?) ON DUPLICATE KEY UPDATE "
    "display_name = COALESCE(VALUES(display_name), display_name), id = LAST_INSERT_ID(id)";
// The group id ties the deletion to the group whose rights were checked: a game id belonging to
// another group deletes nothing.
constexpr std::string_view kRemove = "DELETE FROM group_games WHERE id = ? AND group_id = ?";
constexpr std::string_view kPresentGames = "SELECT LOWER(game) FROM group_games WHERE group_id = ?";
// A known game is one that an official game group lists; its name there is
// the one the group shows.
constexpr std::string_view kKnownGame =
    "SELECT MIN(COALESCE(gg.display_name, g.name)) AS display_name, COUNT(*) AS found FROM group_games gg JOIN "
    "`groups` g ON g.id = gg.group_id AND g.kind = 'game' AND COALESCE(g.is_official, 0) = 1 WHERE gg.game = ?";
constexpr std::string_view kInsertGame = "INSERT INTO group_games (group_id, game, display_name) VALUES (?, ?, ?)";
// This view holds one row per indexed column, so an index on two columns counts 2. The caller
// should test for zero or more than zero, not for 1.
constexpr std::string_view kCountIndex =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND "
    "INDEX_NAME = ?";
// game comes first so that the index serves searches by game alone, as kKnownGame makes.
constexpr std::string_view kAddGameIndex = "ALTER TABLE group_games ADD INDEX idx_group_games_game (game, group_id)";

constexpr std::int64_t kListLimit = 50;
// Larger than the plain listing's limit: a group with 60 games shows 50 through group_games_list
// and all 60 in the reply of group_games_set_multi.
constexpr std::int64_t kSetMultiListLimit = 200;

// The group's owner or an admin of it, or a platform admin; a failed role
// read counts as no role.
void require_owner_or_admin(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    // There are two optionals here: the outer one tells whether the read worked, the inner one
    // whether the user has a role. value_or folds both into one empty value.
    const auto role = check_read(kLog, "group role read", [&] {
                          return fetch_member_role(ctx.db(), group_id, user_id);
                      }).value_or(std::nullopt);
    if (role && (*role == "owner" || *role == "admin")) return;
    // Asked last, so a group's owner or admin is let through without the platform check.
    if (!is_platform_admin(ctx, user_id)) fail(std::string(kOwnerOrAdmin));
}

std::optional<db::Row> read_group_row(Ctx& ctx, std::string_view sql, std::string_view group_id) {
    // A failed read and an absent row both come back empty, so callers cannot tell them apart.
    return check_read(kLog, "group read", [&] { return ctx.db().query_one(sql, group_id); }).value_or(std::nullopt);
}

bool is_game_group(Ctx& ctx, std::string_view group_id) {
    const auto row = read_group_row(ctx, kKind, group_id);
    // A NULL kind is an empty optional, which never equals a filled one, so such a group is not a
    // game group.
    return row && row->opt_str(0) == std::optional<std::string>("game");
}

// A game group keeps exactly its own game: other rows go, a missing own row
// comes back. Both statements commit together; a failure leaves the list as
// it was and the listing goes on.
void align_own_game(Ctx& ctx, std::string_view group_id, const std::string& name) {
    // For a group named "Star Quest" the slug is "star-quest": rows with other slugs go, and if
    // that slug is missing it is added with "Star Quest" as its display name.
    const auto slug = slug_from_group_name(name);
    best_effort(kLog, "own game alignment", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kDropOtherGames, group_id, slug);
        tx->exec(kAddOwnGame, group_id, slug, name, group_id, slug);
        tx.commit();
    });
}

std::vector<GroupGame> list_games(Ctx& ctx, std::string_view group_id, std::int64_t limit, std::string_view label) {
    // The label names the step in the error text, so each command reports a failed listing under
    // its own words.
    const auto rows = db_step(label, [&] { return ctx.db().query(kList, group_id, limit); });
    std::vector<GroupGame> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(group_game_of(row));
    return out;
}

// Server id and display name: trimmed; empty or longer than 128 characters
// is no value.
std::optional<std::string> optional_game_text(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto trimmed = trim_ws(*text);
    if (trimmed.empty() || utf8_length(trimmed) > kOptionalTextMax) return std::nullopt;
    return std::string(trimmed);
}

// The slug a game group may hold: the game it already lists, else the one
// derived from its name.
std::string own_game_of(Ctx& ctx, std::string_view group_id) {
    // kFirstGame already lower-cases the value, so it compares directly with the normalised slug
    // in group_game_add.
    const auto first = read_group_row(ctx, kFirstGame, group_id);
    if (first) return first->str(0);
    const auto named = read_group_row(ctx, kName, group_id);
    // Without a name the result is empty. normalize_group_game_slug refuses empty slugs, so no
    // requested game can equal it and the add is refused.
    return slug_from_group_name(named ? named->str(0) : std::string());
}

struct GroupGameAddArgs {
    SessionToken token;
    CheckedGroupId group_id;
    std::string game;
    std::optional<std::string> server_id;
    std::optional<std::string> display_name;
};
constexpr std::string_view record_name(const GroupGameAddArgs*) {
    return "GroupGameAddArgs";
}
template <typename V, typename R>
requires same_record<R, GroupGameAddArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("game", r.game);
    v.field("serverId", r.server_id);
    v.field("displayName", r.display_name);
}

struct GroupGameRemoveArgs {
    std::int64_t game_id = 0;
    std::string group_id;
    SessionToken token;
};
constexpr std::string_view record_name(const GroupGameRemoveArgs*) {
    return "GroupGameRemoveArgs";
}
template <typename V, typename R>
requires same_record<R, GroupGameRemoveArgs>
void visit(V& v, R& r) {
    v.field("gameId", r.game_id);
    v.field("groupId", r.group_id);
    v.field("token", r.token);
}

struct GroupGamesSetMultiArgs {
    SessionToken token;
    CheckedGroupId group_id;
    std::vector<std::string> game_slugs;
};
constexpr std::string_view record_name(const GroupGamesSetMultiArgs*) {
    return "GroupGamesSetMultiArgs";
}
template <typename V, typename R>
requires same_record<R, GroupGamesSetMultiArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("gameSlugs", r.game_slugs);
}

std::vector<GroupGame> group_games_list(Ctx& ctx, const Caller&, const GroupIdArgs& r) {
    const std::string group_id(trim_ws(r.group_id));
    // A blank id answers with an empty list before the database is required.
    if (group_id.empty()) return {};
    ctx.require_db();
    const auto group = read_group_row(ctx, kKindAndName, group_id);
    // kKindAndName fetches both values at once: column 0 is the kind, column 1 the name. The
    // alignment must run before the listing for the reply to show its result, which means that
    // this listing command can also write.
    if (group && group->opt_str(0) == std::optional<std::string>("game")) {
        if (auto name = group->opt_str(1)) align_own_game(ctx, group_id, *name);
    }
    return list_games(ctx, group_id, kListLimit, "DB group_games_list");
}

GroupGame group_game_add(Ctx& ctx, const Caller&, const GroupGameAddArgs& r) {
    const auto& group_id = r.group_id.value;
    // An invalid slug is refused before the session is looked up.
    const auto slug = normalize_group_game_slug(r.game);
    const auto server_id = optional_game_text(r.server_id);
    const auto display_name = optional_game_text(r.display_name);
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    require_owner_or_admin(ctx, group_id, uid);
    // own_game_of runs only for a game group, because && stops at the first false operand; other
    // groups skip its queries.
    if (is_game_group(ctx, group_id) && slug != own_game_of(ctx, group_id)) fail(std::string(kGameGroupHoldsOneGame));
    const auto added = db_step("DB group_game_add",
                               [&] { return ctx.db().exec(kUpsertGame, group_id, slug, server_id, display_name); });
    GroupGame out;
    out.id = static_cast<std::int64_t>(added.last_insert_id);
    out.group_id = group_id;
    out.game = slug;
    out.server_id = server_id;
    out.display_name = display_name;
    return out;
}

Nothing group_game_remove(Ctx& ctx, const Caller&, const GroupGameRemoveArgs& r) {
    const auto game_id = r.game_id;
    if (game_id < 1) fail("game_id invalide");
    const std::string group_id(trim_ws(r.group_id));
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    require_owner_or_admin(ctx, group_id, uid);
    // Matching no row is not an error, so removing the same game twice succeeds both times.
    db_step("DB group_game_remove", [&] { ctx.db().exec(kRemove, game_id, group_id); });
    return nullptr;
}

struct KnownGame {
    std::string slug;
    std::string display_name;
};

// Every requested slug, trimmed and lower-cased, once each, must be a game
// that an official game group lists; all are checked before anything is
// written.
std::vector<KnownGame> known_games(Ctx& ctx, const std::vector<std::string>& requested) {
    std::vector<KnownGame> out;
    std::set<std::string> seen;
    for (const auto& element : requested) {
        auto slug = to_lower_unicode(trim_ws(element));
        // insert(...).second is false for a slug already seen, so " Chess", "chess" and ""
        // together give one entry. Blank elements are skipped, not refused.
        if (slug.empty() || !seen.insert(slug).second) continue;
        const auto row =
            db_step("group_games_set_multi allowlist", [&] { return ctx.db().query_one(kKnownGame, slug); });
        // An aggregate without GROUP BY returns a row even when nothing matches, so it is found =
        // 0 that reveals an unknown slug.
        if (!row || i64_or(*row, "found") == 0)
            fail("Jeu '{}' refus\u00e9 : tu dois \u00eatre membre du groupe officiel Qu3nzo correspondant.", slug);
        out.push_back({slug, str_or(*row, "display_name")});
    }
    return out;
}

std::vector<GroupGame> group_games_set_multi(Ctx& ctx, const Caller&, const GroupGamesSetMultiArgs& r) {
    const auto& group_id = r.group_id.value;
    const auto& requested = r.game_slugs;
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    ensure_groups_schema(ctx);
    // Wanted before known_games, which searches group_games by game once for each distinct slug.
    ensure_group_games_game_index(ctx);
    require_owner_or_admin(ctx, group_id, uid);
    // Refused outright, since adding games in bulk could give the group a second one.
    if (is_game_group(ctx, group_id)) fail(std::string(kGameGroupHoldsOneGame));
    const auto games = known_games(ctx, requested);
    std::set<std::string> present;
    best_effort(kLog, "present games read", [&] {
        // Lower-cased with the same function as the requested slugs, so that the lookup in the
        // loop below compares like with like.
        for (const auto& row : ctx.db().query(kPresentGames, group_id)) present.insert(to_lower_unicode(row.str(0)));
    });
    db_transaction_step("DB INSERT group_games", [&] {
        // All the inserts share one transaction: if the third of three new games fails, the first
        // two are not kept either.
        auto tx = ctx.db().begin();
        for (const auto& game : games) {
            if (present.contains(game.slug)) continue;
            tx->exec(kInsertGame, group_id, game.slug, game.display_name);
        }
        tx.commit();
    });
    return list_games(ctx, group_id, kSetMultiListLimit, "DB SELECT group_games");
}

}  // namespace

bool is_game_slug_text(std::string_view slug) {
    // Empty text passes, as the loop has nothing to reject; normalize_group_game_slug therefore
    // tests the length itself. Bytes of non-ASCII letters fall outside the ranges and are refused.
    for (const char c : slug) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

std::string normalize_group_game_slug(std::string_view game) {
    // " Star_Quest-2 " becomes "star_quest-2", while "star quest" is refused for its inner space.
    // Lower-casing has to come first, because the character check accepts no capitals.
    auto slug = to_lower_unicode(trim_ws(game));
    const auto length = utf8_length(slug);
    if (length == 0 || length > kSlugMax) fail(std::string(kSlugLength));
    if (!is_game_slug_text(slug)) fail(std::string(kSlugCharacters));
    return slug;
}

std::string slug_from_group_name(std::string_view name) {
    std::string out;
    // "Pilot's Run: Two" becomes "pilots-run-two". Each space gives its own hyphen, so two in a
    // row give two. Going byte by byte is fine in UTF-8, where these ASCII characters never occur
    // inside a longer sequence.
    for (const char c : to_lower_unicode(name)) {
        if (c == ':' || c == '\'') continue;
        out.push_back(c == ' ' ? '-' : c);
    }
    return out;
}

GroupGame group_game_of(const db::Row& row) {
    // Columns are read by name, so a query feeding this function must use these names, as kList
    // does.
    GroupGame out;
    out.id = i64_or(row, "id");
    out.group_id = str_or(row, "group_id");
    out.game = str_or(row, "game");
    out.server_id = opt_str_or_none(row, "server_id");
    out.display_name = opt_str_or_none(row, "display_name");
    return out;
}

void ensure_table_index(Ctx& ctx, std::string_view table, std::string_view index, std::string_view add) {
    // The key holds both table and index, so each index is ensured separately.
    ensure_once(ctx, fmt::format("index {}.{}", table, index), [&] {
        const auto count = db_step(fmt::format("{}.{} introspect", table, index), [&] {
            auto row = ctx.db().query_one(kCountIndex, table, index);
            return row ? row->i64(0) : std::int64_t{0};
        });
        // A plain ADD INDEX fails when the name is taken, so an index already there must end the
        // step here. The add text has to create the same index as the name given, because nothing
        // compares the two.
        if (count > 0) return;
        auto conn = ctx.db().acquire();
        db_step(fmt::format("ALTER {} add {}", table, index), [&] { exec_schema_change(*conn, add); });
    });
}

void ensure_group_games_game_index(Ctx& ctx) {
    ensure_table_index(ctx, "group_games", "idx_group_games_game", kAddGameIndex);
}

const ModuleDescriptor& group_games_module() {
    // Needs::None because the three changing commands resolve the token from their own arguments,
    // and the listing uses none.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_games_list", .fn = bind<group_games_list>(), .needs = Needs::None},
        {.name = "group_game_add", .fn = bind<group_game_add>(), .needs = Needs::None},
        {.name = "group_game_remove", .fn = bind<group_game_remove>(), .needs = Needs::None},
        {.name = "group_games_set_multi", .fn = bind<group_games_set_multi>(), .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_group_games_game_index", ensure_group_games_game_index}};
    static constexpr ModuleDescriptor kModule{"group_games", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
