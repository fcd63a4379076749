/*
 * Keeps the official group of a game and answers who owns which game. Two tables carry the state:
 * `groups` holds the kind and the official mark, `group_games` the slugs and display names a group
 * lists. The commands bound at the end share the statements below; each brings up the schema it
 * needs before its first query. Player detection finds a group by name and joins it, or creates it
 * for admin staff. The two admin commands write the same marks directly, and the two listing
 * commands read what those writes left.
 */
#include "groups/game_groups.hpp"

#include <map>
#include <set>

#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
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
#include "search/name_writes.hpp"
#include "search/tables.hpp"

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
// One slug stored with two display names gives two rows here; the caller keeps the first it meets.
constexpr std::string_view kGroupGames =
    "SELECT LOWER(game) AS slug, COALESCE(display_name, game) AS display_name FROM group_games WHERE group_id = ? "
    "GROUP BY LOWER(game), COALESCE(display_name, game)";
constexpr std::string_view kCountMember = "SELECT COUNT(*) FROM group_members WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kOfficialGameGroups =
    "SELECT id AS group_id, name AS group_name, icon AS icon_url FROM `groups` WHERE kind = 'game' AND is_official = "
    "1 ORDER BY name ASC LIMIT 1000";
// The two columns tested for equality come before the name, so the catalogue query can filter on
// them and read its rows already in name order.
constexpr std::string_view kAddOfficialIndex =
    "ALTER TABLE `groups` ADD INDEX idx_groups_kind_official (kind, is_official, name)";

// Only an official game group is a game's group: a community group that
// happens to bear the game's name is never joined through a detected game.
constexpr std::string_view kFindGameGroup =
    "SELECT id FROM `groups` WHERE LOWER(TRIM(name)) = LOWER(?) AND kind = 'game' AND is_official = 1 ORDER BY id "
    "LIMIT 1";
// Bound the group, slug and name, then the group and slug again for the test. A game already
// listed inserts nothing, so detecting the same game twice leaves one row.
constexpr std::string_view kAddGameRow =
    "INSERT INTO group_games (group_id, game, display_name) SELECT ?, ?, ? FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM "
    "group_games WHERE group_id = ? AND game = ?)";
constexpr std::string_view kInsertGameGroup =
    "INSERT INTO `groups` (id, name, description, icon, created_by, privacy, group_type, kind, is_official) VALUES "
    "(?, ?, ?, NULL, NULL, 'public', 'gaming', 'game', 1)";
// Looks at the name alone, whatever the group's kind, so a community group can be found here and
// then promoted.
constexpr std::string_view kFindByExactName = "SELECT id FROM `groups` WHERE name = ? LIMIT 1";
// Has no test for an existing row: it is used where the group is new or its list was just emptied
// in the same transaction.
constexpr std::string_view kInsertGame = "INSERT INTO group_games (group_id, game, display_name) VALUES (?, ?, ?)";
constexpr std::string_view kPromote = "UPDATE `groups` SET is_official = 1, kind = 'game' WHERE id = ?";
// Changes the kind alone; the official mark and the game rows stay. The lookups that ask for both
// kind and mark stop finding the group.
constexpr std::string_view kUnmark = "UPDATE `groups` SET kind = 'community' WHERE id = ?";
constexpr std::string_view kMark = "UPDATE `groups` SET kind = 'game', is_official = 1 WHERE id = ?";
constexpr std::string_view kName = "SELECT name FROM `groups` WHERE id = ? LIMIT 1";
constexpr std::string_view kDropGames = "DELETE FROM group_games WHERE group_id = ?";

// --- Game owners and the catalogue ------------------------------------------

// The official game groups are found through their kind and mark.
void ensure_official_games_index(Ctx& ctx) {
    ensure_table_index(ctx, "groups", "idx_groups_kind_official", kAddOfficialIndex);
}

// A member of the group who is also in the official group of one of its
// games.
struct GameOwner {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar;
};
// The pointer is never read: its type picks the overload, so a record's name can be had without an
// instance.
constexpr std::string_view record_name(const GameOwner*) {
    return "GameOwner";
}
template <typename V, typename R>
requires same_record<R, GameOwner>
void visit(V& v, R& r) {
    // The strings are the field names seen outside. Answers in this module use snake_case, while
    // the argument records use camelCase, such as "gameSlug".
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar", r.avatar);
}

// One of the group's games and its owners among the members.
struct GroupGameOwners {
    std::string slug;
    std::string display_name;
    std::vector<GameOwner> owners;
};
constexpr std::string_view record_name(const GroupGameOwners*) {
    return "GroupGameOwners";
}
template <typename V, typename R>
requires same_record<R, GroupGameOwners>
void visit(V& v, R& r) {
    v.field("slug", r.slug);
    v.field("display_name", r.display_name);
    v.field("owners", r.owners);
}

// A game of the platform's catalogue and its official group.
struct OfficialGame {
    std::string slug;
    std::string display_name;
    std::string group_id;
    std::optional<std::string> icon_url;
};
constexpr std::string_view record_name(const OfficialGame*) {
    return "OfficialGame";
}
template <typename V, typename R>
requires same_record<R, OfficialGame>
void visit(V& v, R& r) {
    v.field("slug", r.slug);
    v.field("display_name", r.display_name);
    v.field("group_id", r.group_id);
    v.field("icon_url", r.icon_url);
}

// Shared by the player's detection and the staff command. Both receive the text raw and trim it
// themselves before use.
struct GameSlugNameArgs {
    SessionToken token;
    std::string game_slug;
    std::string game_display_name;
};
constexpr std::string_view record_name(const GameSlugNameArgs*) {
    return "GameSlugNameArgs";
}
template <typename V, typename R>
requires same_record<R, GameSlugNameArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("gameSlug", r.game_slug);
    v.field("gameDisplayName", r.game_display_name);
}

// The game group found (or made) for a detected game.
struct GameGroupFound {
    std::string group_id;
    std::string name;
    // True when this call inserted the group. With an empty group_id both flags are false: no
    // group exists and the caller may not make one.
    bool was_created = false;
    bool is_member = false;
};
constexpr std::string_view record_name(const GameGroupFound*) {
    return "GameGroupFound";
}
template <typename V, typename R>
requires same_record<R, GameGroupFound>
void visit(V& v, R& r) {
    v.field("group_id", r.group_id);
    v.field("name", r.name);
    v.field("was_created", r.was_created);
    v.field("is_member", r.is_member);
}

// With `mark` false the slug is not read. With `mark` true an absent or blank slug is replaced by
// one made from the group's name.
struct SetAsGameArgs {
    SessionToken token;
    CheckedGroupId group_id;
    bool mark = false;
    std::optional<std::string> slug;
};
constexpr std::string_view record_name(const SetAsGameArgs*) {
    return "SetAsGameArgs";
}
template <typename V, typename R>
requires same_record<R, SetAsGameArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("mark", r.mark);
    v.field("slug", r.slug);
}

// Gathers one game while rows are read; `listed` holds the users already in `owners`, which itself
// keeps the order of the rows.
struct GameOwners {
    std::string display_name;
    std::vector<GameOwner> owners;
    std::set<std::int32_t> listed;
};

void require_member_or_platform_admin(Ctx& ctx, std::string_view group_id, std::int32_t uid) {
    // A read that fails without ending the command counts as zero, so an unreadable membership
    // refuses the caller unless they are a platform admin.
    const auto count = check_read(kLog, "membership count", [&] {
                           auto row = ctx.db().query_one(kCountMember, group_id, uid);
                           return row ? row->i64(0) : std::int64_t{0};
                       }).value_or(0);
    if (count == 0 && !is_platform_admin(ctx, uid)) fail("Tu n'es pas membre de ce groupe.");
}

std::vector<GroupGameOwners> group_game_owners(Ctx& ctx, const Caller& me, const CheckedTokenGroupArgs& r) {
    const auto& group_id = r.group_id.value;
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_groups_schema(ctx);
    ensure_group_games_game_index(ctx);
    require_member_or_platform_admin(ctx, group_id, uid);
    // The group is bound twice: once for the members who are asked about, once for the games they
    // are matched on.
    const auto rows = db_step("group_game_owners", [&] { return ctx.db().query(kOwnershipRows, group_id, group_id); });
    // Sorted by slug, byte by byte.
    std::map<std::string, GameOwners> games;
    for (const auto& row : rows) {
        const auto slug = str_or(row, "slug");
        const auto user_id = i32_or(row, "user_id");
        // The first row of a slug creates its entry and fixes its display name. Rows come by
        // display name, so of "Chess" and "Chess II" under one slug, "Chess" is kept.
        auto [entry, created] = games.try_emplace(slug);
        if (created) entry->second.display_name = str_or(row, "display_name", slug);
        // A user can come back for one slug with another display name or avatar, which DISTINCT
        // does not merge. With rows (chess, "Chess", 7) and (chess, "Chess II", 7), the second
        // insert fails and user 7 stays listed once.
        if (!entry->second.listed.insert(user_id).second) continue;
        entry->second.owners.push_back(GameOwner{user_id, str_or(row, "pseudo"), opt_str_or_none(row, "avatar")});
    }
    // The ownership query gives no row for a game without owners. This second read adds those
    // games with an empty owner list and leaves the entries already made as they are.
    const auto listed = db_step("group_game_owners list games", [&] { return ctx.db().query(kGroupGames, group_id); });
    for (const auto& row : listed) {
        const auto slug = str_or(row, "slug");
        auto [entry, created] = games.try_emplace(slug);
        if (created) entry->second.display_name = str_or(row, "display_name", slug);
    }
    std::vector<GroupGameOwners> out;
    out.reserve(games.size());
    // A map's keys are const, so the slug is copied while the name and owners are moved out;
    // `games` is not used afterwards.
    for (auto& [slug, game] : games)
        out.push_back(GroupGameOwners{slug, std::move(game.display_name), std::move(game.owners)});
    return out;
}

// The same list for every caller: the platform's catalogue of games.
std::vector<OfficialGame> groups_list_my_official_games(Ctx& ctx, const Caller&, const NoArgs&) {
    ctx.require_db();
    ensure_groups_schema(ctx);
    ensure_official_games_index(ctx);
    const auto rows = db_step("groups_list_my_official_games", [&] { return ctx.db().query(kOfficialGameGroups); });
    std::vector<OfficialGame> out;
    for (const auto& row : rows) {
        const auto group_id = str_or(row, "group_id");
        const auto name = opt_str_or_none(row, "group_name");
        // A row without a usable name or id is skipped rather than failing the whole catalogue.
        if (!name || name->empty() || group_id.empty()) continue;
        // The slug comes from the group's name, not from `group_games`, so it can differ from the
        // slug listed there, for instance when the owner account gave one of its own.
        const auto slug = slug_from_group_name(*name);
        if (slug.empty()) continue;
        out.push_back(OfficialGame{slug, *name, group_id, opt_str_or_none(row, "icon_url")});
    }
    return out;
}

// --- Official game groups ---------------------------------------------------

bool is_admin_staff(Ctx& ctx, const SessionToken& token) {
    // Turns the throwing role check into a yes or no, because a player without the role gets an
    // ordinary answer from the caller, not an error.
    try {
        require_staff_role(ctx, token, StaffRole::Admin);
        return true;
    } catch (const CommandError& e) {
        // Comes before the false, so that a lost database server is not reported as a missing
        // role.
        pass_on_lost_server(e);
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
        // The game row and the membership share one transaction: if admission throws, the commit
        // is not reached and the game row is not kept either.
        auto tx = ctx.db().begin();
        tx->exec(kAddGameRow, group_id, slug, name, group_id, slug);
        admit_member(*tx, group_id, uid);
        tx.commit();
    });
}

// The new group, its first member and its game commit together.
void create_game_group(Ctx& ctx, const std::string& group_id, const std::string& slug, const std::string& name,
                       std::int32_t uid) {
    // Done before the transaction opens, since a schema statement in MySQL implicitly commits the
    // transaction under way and would split the creation in two.
    db_step("Erreur cr\u00e9ation groupe jeu ", [&] { ensure_search_index(ctx); });
    auto tx = db_step("Erreur cr\u00e9ation groupe jeu ", [&] { return ctx.db().begin(); });
    const auto description = fmt::format(
        "Groupe Qu3nzo officiel pour {}. Cr\u00e9\u00e9 automatiquement \u00e0 la d\u00e9tection du jeu sur un PC d'un "
        "joueur.",
        name);
    db_step("Erreur cr\u00e9ation groupe jeu ", [&] { tx->exec(kInsertGameGroup, group_id, name, description); });
    // Written through the same transaction, so the search entry appears with the group or not at
    // all.
    db_step("Erreur cr\u00e9ation groupe jeu ", [&] { index_group_for_search(ctx, *tx, group_id); });
    db_step("Erreur ajout membre groupe jeu ", [&] { admit_member(*tx, group_id, uid); });
    // Failing here does not give up the group. The next detection finds it by name, and
    // kAddGameRow then supplies the missing row.
    best_effort(kLog, "game row", [&] { tx->exec(kInsertGame, group_id, slug, name); });
    db_step("Erreur cr\u00e9ation groupe jeu ", [&] { tx.commit(); });
}

// The group is matched by display name, not by slug, ignoring case. The answer carries the
// caller's trimmed name, so " chess " can find a group stored as "Chess" and be answered "chess".
// When nothing matches, a caller without the admin role gets an empty group_id and no error.
GameGroupFound group_for_game_find_or_create(Ctx& ctx, const Caller& me, const GameSlugNameArgs& r) {
    const auto& token = r.token;
    const auto& raw_slug = r.game_slug;
    const std::string name(trim_ws(r.game_display_name));
    const auto uid = me.user_id;
    // Both texts are tested after trimming, so a value of spaces is refused like an empty one,
    // before the database is needed.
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
        // The role check reads this column, so it is prepared first; a failure here is logged and
        // the check then decides by itself.
        best_effort(kLog, "staff role column", [&] { ensure_staff_role_column(ctx); });
        if (!is_admin_staff(ctx, token)) return GameGroupFound{"", name, false, false};
        group_id = new_group_id();
        create_game_group(ctx, group_id, slug, name, uid);
        was_created = true;
    }
    // Membership is read again instead of assumed: joining an existing group may have failed
    // quietly or been refused to a banned player.
    return GameGroupFound{group_id, name, was_created, is_group_member(ctx, group_id, uid)};
}

// Answers the id of the group that bears the name, whether promoted or new. The binding asks for
// no session, so the token is checked in the body, before `groups` is searched or written.
std::string admin_create_official_game_group(Ctx& ctx, const Caller&, const GameSlugNameArgs& r) {
    const auto& token = r.token;
    // Lower-cased and trimmed before the character test, so " Chess " is taken as "chess" instead
    // of being refused for its capital or its spaces.
    const auto slug = to_lower_unicode(trim_ws(r.game_slug));
    const std::string name(trim_ws(r.game_display_name));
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
        // Promotion keeps the group's id, members and existing game rows; it sets the kind and the
        // mark.
        db_step("DB UPDATE official", [&] { ctx.db().exec(kPromote, group_id); });
        return group_id;
    }
    const auto group_id = new_group_id();
    // The group row and the commit are one step under one label. The game row in between may fail
    // without undoing the group.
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
Nothing admin_group_set_as_game(Ctx& ctx, const Caller& me, const SetAsGameArgs& r) {
    // Marking goes in a fixed order: set the mark, settle the slug and name, empty the game list,
    // insert the one game, commit. An error before the commit leaves the group as it was.
    const auto& group_id = r.group_id.value;
    const auto mark = r.mark;
    const auto& given_slug = r.slug;
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_groups_schema(ctx);
    // Tested before either branch, so unmarking is held to the same owner account as marking.
    if (!is_owner_account(ctx, uid)) fail(std::string(kOwnerOnly));
    if (!mark) {
        // A single statement, so it needs no transaction. An id that matches no group changes
        // nothing and still answers normally.
        db_step("DB admin_group_set_as_game unmark", [&] { ctx.db().exec(kUnmark, group_id); });
        return nullptr;
    }
    auto tx = db_step("DB admin_group_set_as_game mark", [&] { return ctx.db().begin(); });
    db_step("DB admin_group_set_as_game mark", [&] { tx->exec(kMark, group_id); });
    // Reads inside the transaction, and is also the test that the group exists: updating an
    // unknown id raises no error, but the missing name stops the command before the commit.
    const auto read_name = [&](std::string_view label) {
        const auto row = db_step(label, [&] { return tx->query_one(kName, group_id); });
        if (!row || row->is_null(0)) fail("{}: aucun groupe", label);
        return row->str(0);
    };
    const auto trimmed_slug = given_slug ? to_lower_unicode(trim_ws(*given_slug)) : std::string();
    // A given " Chess " becomes "chess" and the name is not consulted for it. With an absent or
    // blank slug, the group's name supplies one.
    const auto slug = trimmed_slug.empty() ? slug_from_group_name(read_name("DB lookup name")) : trimmed_slug;
    // Read in both cases, since the display name comes from the group even when the slug was
    // given.
    const auto name = read_name("DB lookup display");
    // Must come before the insert: a group listing "chess" and "go" that is marked with "go" ends
    // with the single row "go".
    db_step("DB cleanup group_games", [&] { tx->exec(kDropGames, group_id); });
    db_step("DB insert self group_games", [&] {
        tx->exec(kInsertGame, group_id, slug, name);
        tx.commit();
    });
    return nullptr;
}

}  // namespace

// The tables are static constexpr, so the returned reference and what it points to stay valid for
// the whole run.
const ModuleDescriptor& game_groups_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_game_owners", .fn = bind<group_game_owners>(), .needs = Needs::Session},
        {.name = "groups_list_my_official_games", .fn = bind<groups_list_my_official_games>(), .needs = Needs::Session},
        {.name = "group_for_game_find_or_create", .fn = bind<group_for_game_find_or_create>(), .needs = Needs::Session},
        {.name = "admin_create_official_game_group",
         .fn = bind<admin_create_official_game_group>(),
         .needs = Needs::None},
        {.name = "admin_group_set_as_game", .fn = bind<admin_group_set_as_game>(), .needs = Needs::Session},
    };
    // Names the index as a schema step of the module; the commands that search by kind and mark
    // also ensure it themselves.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_official_games_index", ensure_official_games_index}};
    static constexpr ModuleDescriptor kModule{"game_groups", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
