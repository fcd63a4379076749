/*
 * Turns rows of the shared party projection into `GroupParty` records and loads a single party for
 * a caller. `load_party` makes sure the schema is there, reads the record, the caller's access
 * facts and the group's only game in one statement, then checks access before it builds the
 * record. The row mapping fills the lobby password whenever the row has one, so the password rule
 * has to run on a record before it is handed out. The name slug exists twice, in C++ and as an
 * indexed SQL column, and both must give the same text.
 */
#include "parties/party_records.hpp"

#include <cmath>

#include "core/db_steps.hpp"
#include "core/derived_columns.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_tables.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"parties"};

// Two rows are enough to tell a single game from several, hence the limit; names differing only in
// case count as one game.
constexpr std::string_view kGroupGames =
    "SELECT LOWER(game) FROM group_games WHERE group_id COLLATE utf8mb4_unicode_ci = ? GROUP BY LOWER(game) LIMIT 2";

std::optional<std::string> non_empty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

// A missing column, NULL, unparsable text and a number out of range all end as none. `std::stod`
// also accepts "nan" and "inf", so the finite check has to come after the text fallback.
std::optional<double> finite_or_none(const db::Row& row, std::string_view column) {
    auto i = row.find(column);
    if (!i) return std::nullopt;
    auto v = row.opt_f64(*i);
    if (!v) {
        // DECIMAL columns may come back as text.
        auto text = row.opt_str(*i);
        if (!text) return std::nullopt;
        try {
            v = std::stod(*text);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (!std::isfinite(*v)) return std::nullopt;
    return v;
}

// The game of the party's group when the group lists exactly one (as
// `group_game_slugs` reads it), for a party without a game of its own.
constexpr std::string_view kOnlyGroupGame =
    "(SELECT IF(COUNT(DISTINCT LOWER(gg.game)) = 1, MIN(LOWER(gg.game)), NULL) FROM group_games gg WHERE "
    "gg.group_id COLLATE utf8mb4_unicode_ci = p.group_id) AS only_group_game";

// The record with the caller's access facts and its group's game, so the
// polled lookup reads and checks in one statement.
std::string select_one_party() {
    // Placeholders bind in text order: one caller id for `kPartyViewerSelect`, four for
    // `kPartyAccessColumns`, then the party id. Reordering the columns or adding a placeholder
    // means changing the argument list in `load_party` too.
    return fmt::format("SELECT {}, {}, {}, {} FROM {} WHERE p.id = ? LIMIT 1", kPartySelect, kPartyViewerSelect,
                       kPartyAccessColumns, kOnlyGroupGame, kPartyFrom);
}

}  // namespace

// "Bob's Game: Two" becomes "bobs-game-two"; two spaces in a row give two hyphens. Working byte by
// byte keeps UTF-8 intact because the tested characters are ASCII, while lower-casing needs the
// whole string.
std::string group_name_slug(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == ' ') {
            out.push_back('-');
        } else if (c != ':' && c != '\'') {
            out.push_back(c);
        }
    }
    return to_lower_unicode(out);
}

namespace {

// Same replacements as `group_name_slug` and `kGroupNameSlugExpr`; a change to one must be made in
// all three. The four quotes are the SQL literal for one apostrophe.
constexpr DerivedColumn kSlugColumns[] = {
    {"party_name_slug", "VARCHAR(128)", "LOWER(REPLACE(REPLACE(REPLACE({row}`name`, ' ', '-'), ':', ''), '''', ''))"},
};
// `kPartyGroupSelect` forces this index by name, so those statements fail if it is renamed here
// alone or has not been created yet.
constexpr std::string_view kSlugIndexes[] = {
    "CREATE INDEX IF NOT EXISTS `idx_groups_party_name_slug` ON `groups` (`party_name_slug`)",
};
constexpr DerivedColumns kSlugKeys{
    .fill = "groups_name_slugs", .table = "groups", .key = "id", .columns = kSlugColumns, .indexes = kSlugIndexes};

}  // namespace

void ensure_party_group_slug_column(Ctx& ctx) {
    ensure_once(ctx, "groups.party_name_slug",
                [&] { db_step("groups.party_name_slug", [&] { ensure_derived_columns(ctx, kSlugKeys); }); });
}

GroupParty party_from_row(const db::Row& row) {
    GroupParty p;
    p.id = i64_or(row, "id");
    p.group_id = str_or(row, "group_id");
    p.party_type = str_or(row, "party_type", "community");
    p.host_user_id = i32_or(row, "host_user_id");
    p.host_pseudo = str_or(row, "host_pseudo");
    p.host_nickname = opt_str_or_none(row, "host_nickname");
    p.host_username_style = opt_str_or_none(row, "host_username_style");
    // The projection turns a missing avatar into an empty text; this turns it back into null.
    p.host_avatar_url = non_empty(opt_str_or_none(row, "host_avatar_url"));
    p.title = str_or(row, "title");
    p.game_slug = opt_str_or_none(row, "game_slug");
    p.capacity = opt_i32_or_none(row, "capacity");
    p.connection_info = opt_str_or_none(row, "connection_info");
    p.current_count = std::max<std::int32_t>(0, i32_or(row, "member_count"));
    p.status = str_or(row, "status", "open");
    // "full" is derived here and not written back: an open party with capacity 5 and 5 members
    // reads as "full". Any other stored status stays, and a party without a capacity never fills
    // up this way.
    if (p.status == "open" && p.capacity && p.current_count >= *p.capacity) p.status = "full";
    p.created_at = str_or(row, "ts");
    p.description = opt_str_or_none(row, "description");
    p.admin_user_ids = opt_str_or_none(row, "admin_user_ids");
    p.rcon_config_id = opt_i64_or_none(row, "rcon_config_id");
    p.docker_container_id = opt_str_or_none(row, "docker_container_id");
    p.mm_queue_id = opt_i64_or_none(row, "mm_queue_id");
    p.tournament_id = opt_i64_or_none(row, "tournament_id");
    p.visibility = str_or(row, "visibility", "group");
    p.public_code = str_or(row, "public_code");
    p.location_country = opt_str_or_none(row, "location_country");
    p.location_city = opt_str_or_none(row, "location_city");
    p.location_latitude = finite_or_none(row, "location_latitude");
    p.location_longitude = finite_or_none(row, "location_longitude");
    p.join_code = opt_str_or_none(row, "join_code");
    p.join_password = opt_str_or_none(row, "join_password");
    return p;
}

GroupParty party_with_group_from_row(const db::Row& row) {
    auto p = party_from_row(row);
    p.group_name = non_empty(opt_str_or_none(row, "group_name"));
    p.group_icon_url = non_empty(opt_str_or_none(row, "group_icon_url"));
    p.group_banner_url = non_empty(opt_str_or_none(row, "group_banner_url"));
    p.group_kind = non_empty(opt_str_or_none(row, "group_kind"));
    p.game_group_icon_url = non_empty(opt_str_or_none(row, "game_group_icon_url"));
    p.game_group_name = non_empty(opt_str_or_none(row, "game_group_name"));
    return p;
}

// Only the password is withheld; `join_code` stays in the record for every caller.
void apply_lobby_password_rule(GroupParty& party, std::int32_t caller, bool caller_has_membership_row) {
    if (party.host_user_id != caller && !caller_has_membership_row) party.join_password.reset();
}

void apply_lobby_password_rule(GroupParty& party, std::int32_t caller, const db::Row& row) {
    apply_lobby_password_rule(party, caller, bool_or(row, "viewer_member"));
}

std::optional<std::string> group_game_slugs(db::Connection& conn, std::string_view group_id) {
    const auto rows = best_effort(kLog, "group games", [&] { return conn.query(kGroupGames, group_id); });
    // Covers a failed read, no game and several games alike.
    if (!rows || rows->size() != 1) return std::nullopt;
    auto slug = std::string(trim_ws((*rows)[0].str(0)));
    if (slug.empty()) return std::nullopt;
    return slug;
}

std::optional<std::string> group_game_slugs(Ctx& ctx, std::string_view group_id) {
    // The temporary connection handle lives until the end of the full expression, so it outlasts
    // the call.
    return group_game_slugs(*ctx.db().acquire(), group_id);
}

GroupParty load_party(Ctx& ctx, std::int32_t caller, std::int64_t party_id) {
    ctx.require_db();
    // Both steps come before the read because the statement names the tables and the
    // `username_style` column they provide.
    ensure_party_tables(ctx);
    ensure_username_style_column(ctx);
    auto conn = ctx.db().acquire();
    const auto row = db_step("SELECT party", [&] {
        return conn->query_one(select_one_party(), caller, caller, caller, caller, caller, party_id);
    });
    if (!row) fail(kPartyNotFound);
    const auto facts = party_access_from_row(*row);
    if (!facts.found) fail(kPartyNotFound);
    // A public party is readable by any caller; otherwise membership of either the party or its
    // group is enough.
    if (facts.visibility != "public" && !is_party_member(facts, caller) && !facts.in_group) fail(kNotPartyGroupMember);
    auto party = party_from_row(*row);
    // The party's own game wins and a blank one counts as missing. `only_group_game` is NULL when
    // the group has no game or several, and the field then ends as null.
    if (!party.game_slug || trim_ws(*party.game_slug).empty()) {
        const auto slug = std::string(trim_ws(str_or(*row, "only_group_game")));
        party.game_slug = slug.empty() ? std::nullopt : std::optional<std::string>(slug);
    }
    apply_lobby_password_rule(party, caller, *row);
    return party;
}

}  // namespace qzn
