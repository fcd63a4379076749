#include "social/directories.hpp"

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/presence.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"directories"};

// Each generated column holds exactly what the directories compare (the
// database's TRIM of the stored text), so an index answers the comparison.
constexpr std::string_view kAddLookupColumns =
    "ALTER TABLE users "
    "ADD COLUMN IF NOT EXISTS last_city_key VARCHAR(128) AS (TRIM(last_city)) VIRTUAL, "
    "ADD COLUMN IF NOT EXISTS last_country_key VARCHAR(128) AS (TRIM(last_country)) VIRTUAL, "
    "ADD COLUMN IF NOT EXISTS last_country_code_key VARCHAR(8) AS (UPPER(TRIM(last_country_code))) VIRTUAL, "
    "ADD INDEX IF NOT EXISTS idx_users_city_login (last_city_key, last_login_at), "
    "ADD INDEX IF NOT EXISTS idx_users_last_country_key (last_country_key), "
    "ADD INDEX IF NOT EXISTS idx_users_country_code_login (last_country_code_key, last_login_at), "
    "ADD INDEX IF NOT EXISTS idx_users_nickname (nickname)";

constexpr std::string_view kCountedPlayers =
    "u.deletion_scheduled_at IS NULL AND u.trust_banned = 0 AND u.trust_permanent_ban = 0 AND u.email NOT LIKE "
    "'%@%.seed.%'";
// The players of one place, those shown present first, then the others,
// each part newest login first. Each part walks the (place, last login) index
// from the newest login and stops at the limit, so a large country costs its
// present players plus the limit, not all of its players. Each part binds the
// viewer twice, the place, the viewer twice and its limit; then the limit.
std::string players_query(std::string_view place_column, std::string_view extra_columns) {
    const auto part = [&](std::string_view presence) {
        return fmt::format(
            "(SELECT u.id, u.username, u.nickname, {}, up.avatar, up.wallpaper, up.username_style, {}{}, "
            "u.last_login_at AS login_at FROM users u{} WHERE u.{} = ? AND {} AND {} ORDER BY u.last_login_at DESC "
            "LIMIT ?)",
            kShownTier, shown_status_column(), extra_columns, kNewestProfileJoin, place_column, kCountedPlayers,
            presence);
    };
    return fmt::format(
        "{} UNION ALL {} ORDER BY CASE WHEN shown_status != 'offline' THEN 0 ELSE 1 END, login_at DESC LIMIT ?",
        part(shown_present_condition()), part(shown_absent_condition()));
}
const std::string kCityPlayers = players_query("last_city_key", "");
const std::string kCountryPlayers =
    players_query("last_country_code_key", ", COALESCE(NULLIF(TRIM(u.last_city), ''), '') AS last_city");

constexpr std::string_view kGroupsBase =
    "SELECT g.id, g.name, g.icon, g.banner_url, g.theme_accent, COALESCE(NULLIF(TRIM(g.group_type), ''), 'gaming') "
    "AS group_type, COALESCE(TRIM(u.last_city), '') AS city, COALESCE(TRIM(u.last_country), '') AS country, "
    "(SELECT COUNT(*) FROM group_members gm WHERE gm.group_id = g.id AND gm.group_trust_banned = 0) AS "
    "member_count FROM `groups` g JOIN users u ON g.created_by = u.id WHERE g.privacy = 'public' AND "
    "COALESCE(g.kind, 'community') <> 'game' AND u.trust_banned = 0 AND u.email NOT LIKE '%@%.seed.%'";
const std::string kCityGroups =
    fmt::format("{} AND u.last_city_key = ? ORDER BY member_count DESC, g.id DESC LIMIT ?", kGroupsBase);
const std::string kCountryGroups =
    fmt::format("{} AND u.last_country_key = ? ORDER BY member_count DESC, g.id DESC LIMIT ?", kGroupsBase);

// Parties are rows of `group_parties`: the title is the name, the game slug
// the game, the capacity the player limit and 'public' visibility the test.
constexpr std::string_view kPartiesBase =
    "SELECT pa.id, pa.title AS name, COALESCE(NULLIF(TRIM(pa.game_slug), ''), 'Autre') AS game, pa.capacity AS "
    "max_players, COALESCE(TRIM(u.last_city), '') AS city, COALESCE(TRIM(u.last_country), '') AS country FROM "
    "group_parties pa JOIN users u ON pa.host_user_id = u.id WHERE pa.visibility = 'public' AND u.trust_banned = 0 "
    "AND u.email NOT LIKE '%@%.seed.%'";
const std::string kCityParties = fmt::format("{} AND u.last_city_key = ? ORDER BY pa.id DESC LIMIT ?", kPartiesBase);
const std::string kCountryParties =
    fmt::format("{} AND u.last_country_key = ? ORDER BY pa.id DESC LIMIT ?", kPartiesBase);

constexpr std::int32_t kDefaultMaxPlayers = 8;

struct Limits {
    std::int64_t absent;
    std::int64_t cap;
};

// The row limit: the default when absent, else the smaller of the asked
// value and the cap; a negative value asks for nothing.
std::int64_t effective_limit(const Args& a, Limits limits) {
    const auto asked = a.opt_i64("limit");
    if (!asked) return limits.absent;
    return std::clamp<std::int64_t>(*asked, 0, limits.cap);
}

json player_card(const db::Row& row, bool with_city) {
    json out = json::object();
    out["user_id"] = i32_or(row, "id");
    out["username"] = str_or(row, "username");
    out["nickname"] = text_or_null(row, "nickname");
    out["avatar_url"] = text_or_null(row, "avatar");
    out["banner_url"] = text_or_null(row, "wallpaper");
    out["username_style"] = text_or_null(row, "username_style");
    out["tier"] = str_or(row, "tier", "normal");
    out["status"] = str_or(row, "shown_status", "offline");
    const auto city = with_city ? str_or(row, "last_city") : std::string();
    out["last_city"] = city.empty() ? json(nullptr) : json(city);
    return out;
}

json group_card(const db::Row& row) {
    json out = json::object();
    out["id"] = str_or(row, "id");
    out["name"] = str_or(row, "name");
    out["icon"] = text_or_null(row, "icon");
    out["banner_url"] = text_or_null(row, "banner_url");
    out["theme_accent"] = text_or_null(row, "theme_accent");
    out["group_type"] = str_or(row, "group_type", "gaming");
    out["member_count"] = i64_or(row, "member_count");
    out["city"] = str_or(row, "city");
    out["country"] = str_or(row, "country");
    return out;
}

json party_card(const db::Row& row) {
    json out = json::object();
    out["id"] = i32_or(row, "id");
    out["name"] = str_or(row, "name");
    out["game"] = str_or(row, "game", "Autre");
    out["max_players"] = i32_or(row, "max_players", kDefaultMaxPlayers);
    out["city"] = str_or(row, "city");
    out["country"] = str_or(row, "country");
    return out;
}

template <typename Card>
json cards(const db::Rows& rows, Card card) {
    json out = json::array();
    for (const auto& row : rows) out.push_back(card(row));
    return out;
}

// `viewer` is 0 for a visitor without a session.
json players(Ctx& ctx, const std::string& sql, const std::string& place, std::int64_t limit, std::int32_t viewer,
             std::string_view label, bool with_city) {
    ensure_username_style_column(ctx);
    ensure_user_lookup_columns(ctx);
    ensure_presence_rule_tables(ctx);
    auto rows = db_step(label, [&] {
        return ctx.db().query(sql, viewer, viewer, place, viewer, viewer, limit, viewer, viewer, place, viewer, viewer,
                              limit, limit);
    });
    return cards(rows, [&](const db::Row& row) { return player_card(row, with_city); });
}

// The asker, when the call carries a live session: presence is shown as he
// may see it.
std::int32_t asker(Ctx& ctx, const Args& a) {
    const auto token = read_opt_token(a);
    return token ? session_user(ctx, *token).value_or(0) : 0;
}

json city_players(Ctx& ctx, const Args& a) {
    const std::string city(trim_ws(a.str("city")));
    const auto limit = effective_limit(a, {12, 50});
    ctx.require_db();
    return players(ctx, kCityPlayers, city, limit, asker(ctx, a), "DB city_players", false);
}

json country_players(Ctx& ctx, const Args& a) {
    const auto code = to_upper_unicode(trim_ws(a.str("countryCode")));
    const auto limit = effective_limit(a, {200, 500});
    ctx.require_db();
    return players(ctx, kCountryPlayers, code, limit, asker(ctx, a), "DB country_players", true);
}

struct PlaceQueries {
    const std::string& by_city;
    const std::string& by_country;
    std::string_view city_label;
    std::string_view country_label;
};

// The rows of the city; when it has none, those of the country (by full
// country name), when one is given.
template <typename Card>
json city_then_country(Ctx& ctx, const Args& a, const PlaceQueries& q, Card card) {
    const std::string city(trim_ws(a.str("city")));
    const auto country_arg = a.opt_str("country");
    const auto limit = effective_limit(a, {8, 30});
    ctx.require_db();
    ensure_user_lookup_columns(ctx);
    auto rows = db_step(q.city_label, [&] { return ctx.db().query(q.by_city, city, limit); });
    if (!rows.empty()) return cards(rows, card);
    const std::string country(trim_ws(country_arg.value_or("")));
    if (country.empty()) return json::array();
    rows = db_step(q.country_label, [&] { return ctx.db().query(q.by_country, country, limit); });
    return cards(rows, card);
}

json city_groups(Ctx& ctx, const Args& a) {
    return city_then_country(ctx, a, {kCityGroups, kCountryGroups, "DB city_groups city", "DB city_groups country"},
                             group_card);
}

json city_parties(Ctx& ctx, const Args& a) {
    return city_then_country(ctx, a, {kCityParties, kCountryParties, "DB city_parties city", "DB city_parties country"},
                             party_card);
}

}  // namespace

void ensure_user_lookup_columns(Ctx& ctx) {
    best_effort(kLog, "users look-up columns", [&] {
        ensure_once(ctx, "users_lookup_columns", [&] { ctx.db().acquire()->exec_text(kAddLookupColumns); });
    });
}

const ModuleDescriptor& directories_module() {
    static constexpr CommandBinding kCommands[] = {
        {"city_players", city_players},
        {"country_players", country_players},
        {"city_groups", city_groups},
        {"city_parties", city_parties},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_user_lookup_columns", ensure_user_lookup_columns}};
    static constexpr ModuleDescriptor kModule{"directories", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
