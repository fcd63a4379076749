#pragma once
// A whole party reaches the front end as one record, `GroupParty`: the party
// row with its host's display data and member count and, in the listing of
// every group, the display data of its group and of the official group of
// its game. The projection below is what every statement selecting parties
// for the record reads; `party_from_row` and `party_with_group_from_row` turn
// one row into the record without ever failing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

struct GroupParty {
    std::int64_t id = 0;
    std::string group_id;
    std::string party_type = "community";
    std::int32_t host_user_id = 0;
    std::string host_pseudo;
    std::optional<std::string> host_nickname;
    std::optional<std::string> host_username_style;
    std::optional<std::string> host_avatar_url;
    std::string title;
    std::optional<std::string> game_slug;
    std::string status = "open";
    std::optional<std::int32_t> capacity;
    std::optional<std::string> connection_info;
    std::int32_t current_count = 0;
    std::string created_at;
    std::optional<std::string> description;
    std::optional<std::string> admin_user_ids;
    std::optional<std::int64_t> rcon_config_id;
    std::optional<std::string> docker_container_id;
    std::optional<std::int64_t> mm_queue_id;
    std::optional<std::int64_t> tournament_id;
    std::string visibility = "group";
    std::string public_code;
    std::optional<std::string> location_country;
    std::optional<std::string> location_city;
    std::optional<double> location_latitude;
    std::optional<double> location_longitude;
    std::optional<std::string> group_name;
    std::optional<std::string> group_icon_url;
    std::optional<std::string> group_banner_url;
    std::optional<std::string> group_kind;
    std::optional<std::string> game_group_icon_url;
    std::optional<std::string> game_group_name;
    std::optional<std::string> join_code;
    std::optional<std::string> join_password;
};

constexpr std::string_view record_name(const GroupParty*) {
    return "GroupParty";
}
template <typename V, typename R>
requires same_record<R, GroupParty>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("group_id", r.group_id);
    v.field("party_type", r.party_type);
    v.field("host_user_id", r.host_user_id);
    v.field("host_pseudo", r.host_pseudo);
    v.field("host_nickname", r.host_nickname);
    v.field("host_username_style", r.host_username_style);
    v.field("host_avatar_url", r.host_avatar_url);
    v.field("title", r.title);
    v.field("game_slug", r.game_slug);
    v.field("status", r.status);
    v.field("capacity", r.capacity);
    v.field("connection_info", r.connection_info);
    v.field("current_count", r.current_count);
    v.field("created_at", r.created_at);
    v.field("description", r.description);
    v.field("admin_user_ids", r.admin_user_ids);
    v.field("rcon_config_id", r.rcon_config_id);
    v.field("docker_container_id", r.docker_container_id);
    v.field("mm_queue_id", r.mm_queue_id);
    v.field("tournament_id", r.tournament_id);
    v.field("visibility", r.visibility);
    v.field("public_code", r.public_code);
    v.field("location_country", r.location_country);
    v.field("location_city", r.location_city);
    v.field("location_latitude", r.location_latitude);
    v.field("location_longitude", r.location_longitude);
    v.field("group_name", r.group_name);
    v.field("group_icon_url", r.group_icon_url);
    v.field("group_banner_url", r.group_banner_url);
    v.field("group_kind", r.group_kind);
    v.field("game_group_icon_url", r.game_group_icon_url);
    v.field("game_group_name", r.game_group_name);
    v.field("join_code", r.join_code);
    v.field("join_password", r.join_password);
}

// The argument record of the commands that name one party: the token, then
// `partyId`, the session checked once both are read.
struct PartyIdArgs {
    SessionToken token;
    std::int64_t party_id = 0;
};
constexpr std::string_view record_name(const PartyIdArgs*) {
    return "PartyIdArgs";
}
template <typename V, typename R>
requires same_record<R, PartyIdArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
}

// The party projection: `group_parties p` joined with its host `users u`.
// Each subquery names the index it reads a party's rows on: the statistics
// must not make it walk a whole table once per party.
// Select `kPartySelect` (plus `kPartyGroupSelect` in the listing of every
// group, plus `kPartyViewerSelect` with the caller bound for the lobby
// password rule) FROM `kPartyFrom` (plus `kPartyGroupJoin`).
inline constexpr std::string_view kPartySelect =
    "p.id, p.group_id, p.party_type, p.host_user_id, p.title, p.game_slug, p.status, p.capacity, "
    "p.connection_info, p.description, p.admin_user_ids, p.rcon_config_id, p.docker_container_id, p.mm_queue_id, "
    "p.tournament_id, p.visibility, p.public_code, p.location_country, p.location_city, p.location_latitude, "
    "p.location_longitude, p.join_code, p.join_password, "
    "DATE_FORMAT(p.created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts, u.username AS host_pseudo, "
    "COALESCE(NULLIF(TRIM(u.nickname), ''), u.username) AS host_nickname, "
    "(SELECT up.username_style FROM user_profiles up FORCE INDEX (idx_user_profiles_user) WHERE up.user_id = "
    "p.host_user_id "
    "ORDER BY up.updated_at DESC, up.id DESC LIMIT 1) AS host_username_style, "
    "COALESCE(TRIM(u.avatar_url), '') AS host_avatar_url, "
    "(SELECT COUNT(*) FROM group_party_members pm FORCE INDEX (PRIMARY) WHERE pm.party_id = p.id) AS member_count";
// The six group display columns; the official game group is matched on the
// indexed name slug of `groups` (`ensure_party_group_slug_column`).
inline constexpr std::string_view kPartyGroupSelect =
    "g.name AS group_name, g.icon AS group_icon_url, g.kind AS group_kind, g.banner_url AS group_banner_url, "
    "(SELECT gg.icon FROM `groups` gg FORCE INDEX (idx_groups_party_name_slug) WHERE p.game_slug IS NOT NULL AND "
    "p.game_slug <> '' AND gg.party_name_slug = "
    "p.game_slug COLLATE utf8mb4_unicode_ci AND gg.kind = 'game' AND COALESCE(gg.is_official, 0) = 1 LIMIT 1) AS "
    "game_group_icon_url, "
    "(SELECT gg.name FROM `groups` gg FORCE INDEX (idx_groups_party_name_slug) WHERE p.game_slug IS NOT NULL AND "
    "p.game_slug <> '' AND gg.party_name_slug = "
    "p.game_slug COLLATE utf8mb4_unicode_ci AND gg.kind = 'game' AND COALESCE(gg.is_official, 0) = 1 LIMIT 1) AS "
    "game_group_name";
// Whether the caller (bound) has a membership row: decides the lobby password.
inline constexpr std::string_view kPartyViewerSelect =
    "EXISTS(SELECT 1 FROM group_party_members vm FORCE INDEX (PRIMARY) WHERE vm.party_id = p.id AND vm.user_id = ?) AS "
    "viewer_member";
inline constexpr std::string_view kPartyFrom = "group_parties p JOIN users u ON u.id = p.host_user_id";
inline constexpr std::string_view kPartyGroupJoin =
    "LEFT JOIN `groups` g FORCE INDEX (PRIMARY) ON g.id = p.group_id COLLATE utf8mb4_unicode_ci";

// The name slug of a group as an expression on its `name`: spaces become
// hyphens, colons and straight apostrophes go, letters are lower-cased.
inline constexpr std::string_view kGroupNameSlugExpr =
    "LOWER(REPLACE(REPLACE(REPLACE(`name`, ' ', '-'), ':', ''), '''', ''))";
// The same slug in code.
std::string group_name_slug(std::string_view name);

// Adds `groups`.`party_name_slug` (the name slug, generated and indexed), so
// the official game group of a party and the public parties of a game group
// are found without a scan. Once per process; fails with
// "groups.party_name_slug: {e}".
void ensure_party_group_slug_column(Ctx& ctx);

// One row of the projection without the group display columns; the six
// group fields stay null.
GroupParty party_from_row(const db::Row& row);
// One row with the group display columns (empty texts read as null).
GroupParty party_with_group_from_row(const db::Row& row);

// The lobby password goes only to the host and to callers with a membership
// row (the `viewer_member` column of the row, when the statement selected it).
void apply_lobby_password_rule(GroupParty& party, std::int32_t caller, bool caller_has_membership_row);
void apply_lobby_password_rule(GroupParty& party, std::int32_t caller, const db::Row& row);

// The single game of a group as a lower-cased slug; none when the group has
// no game or several, or the read fails.
std::optional<std::string> group_game_slugs(db::Connection& conn, std::string_view group_id);
std::optional<std::string> group_game_slugs(Ctx& ctx, std::string_view group_id);

// One party for a signed-in caller (resolved by the caller): the party
// tables ensured, the party read ("SELECT party: {e}", "Partie introuvable."),
// its read rule applied ("Tu n'es pas membre de ce groupe."), a missing game
// taken from the group's games and the lobby password rule applied.
GroupParty load_party(Ctx& ctx, std::int32_t caller, std::int64_t party_id);

}  // namespace qzn
