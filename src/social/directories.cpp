#include "social/directories.hpp"

#include <algorithm>
#include <type_traits>

#include "core/binding.hpp"
#include "core/group_member_counts.hpp"
#include "core/db_steps.hpp"
#include "core/derived_columns.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/presence.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"directories"};

// Each look-up column holds exactly what the directories compare (the
// database's TRIM of the stored text), so an index answers the comparison.
// A database that holds them as generated columns (stored, or virtual as an
// older client made them) keeps them.
constexpr DerivedColumn kLookupColumns[] = {
    {"last_city_key", "VARCHAR(128)", "TRIM({row}last_city)"},
    {"last_country_key", "VARCHAR(128)", "TRIM({row}last_country)"},
    {"last_country_code_key", "VARCHAR(8)", "UPPER(TRIM({row}last_country_code))"},
};
constexpr std::string_view kLookupIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_users_city_login ON users (last_city_key, last_login_at)",
    "CREATE INDEX IF NOT EXISTS idx_users_last_country_key ON users (last_country_key)",
    "CREATE INDEX IF NOT EXISTS idx_users_country_code_login ON users (last_country_code_key, last_login_at)",
    "CREATE INDEX IF NOT EXISTS idx_users_nickname ON users (nickname)",
};
constexpr DerivedColumns kLookupKeys{
    .fill = "users_place_keys", .table = "users", .key = "id", .columns = kLookupColumns, .indexes = kLookupIndexes};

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

// The groups founded by the place's players, the most populated first: their
// member counts as kept on write once every group's is there
// (`group_member_counts_kept`), else counted at the call.
std::string groups_base(std::string_view count) {
    return fmt::format(
        "SELECT g.id, g.name, g.icon, g.banner_url, g.theme_accent, COALESCE(NULLIF(TRIM(g.group_type), ''), "
        "'gaming') AS group_type, COALESCE(TRIM(u.last_city), '') AS city, COALESCE(TRIM(u.last_country), '') AS "
        "country, {} AS member_count FROM `groups` g JOIN users u ON g.created_by = u.id WHERE g.privacy = 'public' "
        "AND COALESCE(g.kind, 'community') <> 'game' AND u.trust_banned = 0 AND u.email NOT LIKE '%@%.seed.%'",
        count);
}
const std::string kCountedGroupsBase =
    groups_base("(SELECT COUNT(*) FROM group_members gm WHERE gm.group_id = g.id AND gm.group_trust_banned = 0)");
const std::string kKeptGroupsBase = groups_base("g.member_count");
constexpr std::string_view kByCity = " AND u.last_city_key = ? ORDER BY member_count DESC, g.id DESC LIMIT ?";
constexpr std::string_view kByCountry = " AND u.last_country_key = ? ORDER BY member_count DESC, g.id DESC LIMIT ?";
const std::string kCityGroups = kCountedGroupsBase + std::string(kByCity);
const std::string kCountryGroups = kCountedGroupsBase + std::string(kByCountry);
const std::string kKeptCityGroups = kKeptGroupsBase + std::string(kByCity);
const std::string kKeptCountryGroups = kKeptGroupsBase + std::string(kByCountry);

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
std::int64_t effective_limit(const std::optional<std::int64_t>& asked, Limits limits) {
    if (!asked) return limits.absent;
    return std::clamp<std::int64_t>(*asked, 0, limits.cap);
}

// A player of a place, with his presence as the asker may see it.
struct PlacePlayer {
    std::int32_t user_id = 0;
    std::string username;
    std::optional<std::string> nickname;
    std::optional<std::string> avatar_url;
    std::optional<std::string> banner_url;
    std::optional<std::string> username_style;
    std::string tier;
    std::string status;
    std::optional<std::string> last_city;
};
constexpr std::string_view record_name(const PlacePlayer*) {
    return "PlacePlayer";
}
template <typename V, typename R>
requires same_record<R, PlacePlayer>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("username", r.username);
    v.field("nickname", r.nickname);
    v.field("avatar_url", r.avatar_url);
    v.field("banner_url", r.banner_url);
    v.field("username_style", r.username_style);
    v.field("tier", r.tier);
    v.field("status", r.status);
    v.field("last_city", r.last_city);
}

// A group whose owner lives in the place.
struct PlaceGroup {
    std::string id;
    std::string name;
    std::optional<std::string> icon;
    std::optional<std::string> banner_url;
    std::optional<std::string> theme_accent;
    std::string group_type;
    std::int64_t member_count = 0;
    std::string city;
    std::string country;
};
constexpr std::string_view record_name(const PlaceGroup*) {
    return "PlaceGroup";
}
template <typename V, typename R>
requires same_record<R, PlaceGroup>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("icon", r.icon);
    v.field("banner_url", r.banner_url);
    v.field("theme_accent", r.theme_accent);
    v.field("group_type", r.group_type);
    v.field("member_count", r.member_count);
    v.field("city", r.city);
    v.field("country", r.country);
}

// A public party whose host lives in the place.
struct PlaceParty {
    std::int32_t id = 0;
    std::string name;
    std::string game;
    std::int32_t max_players = 0;
    std::string city;
    std::string country;
};
constexpr std::string_view record_name(const PlaceParty*) {
    return "PlaceParty";
}
template <typename V, typename R>
requires same_record<R, PlaceParty>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("game", r.game);
    v.field("max_players", r.max_players);
    v.field("city", r.city);
    v.field("country", r.country);
}

struct CityPlayersArgs {
    std::string city;
    std::optional<std::int64_t> limit;
    std::optional<std::string> token;  // a live session shows presence as its user may see it
};
constexpr std::string_view record_name(const CityPlayersArgs*) {
    return "CityPlayersArgs";
}
template <typename V, typename R>
requires same_record<R, CityPlayersArgs>
void visit(V& v, R& r) {
    v.field("city", r.city);
    v.field("limit", r.limit);
    v.field("token", r.token);
}

struct CountryPlayersArgs {
    std::string country_code;
    std::optional<std::int64_t> limit;
    std::optional<std::string> token;  // as for the city's players
};
constexpr std::string_view record_name(const CountryPlayersArgs*) {
    return "CountryPlayersArgs";
}
template <typename V, typename R>
requires same_record<R, CountryPlayersArgs>
void visit(V& v, R& r) {
    v.field("countryCode", r.country_code);
    v.field("limit", r.limit);
    v.field("token", r.token);
}

// A city, and the country whose rows stand in when the city has none.
struct CityPlaceArgs {
    std::string city;
    std::optional<std::string> country;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const CityPlaceArgs*) {
    return "CityPlaceArgs";
}
template <typename V, typename R>
requires same_record<R, CityPlaceArgs>
void visit(V& v, R& r) {
    v.field("city", r.city);
    v.field("country", r.country);
    v.field("limit", r.limit);
}

PlacePlayer player_card(const db::Row& row, bool with_city) {
    PlacePlayer out;
    out.user_id = i32_or(row, "id");
    out.username = str_or(row, "username");
    out.nickname = opt_str_or_none(row, "nickname");
    out.avatar_url = opt_str_or_none(row, "avatar");
    out.banner_url = opt_str_or_none(row, "wallpaper");
    out.username_style = opt_str_or_none(row, "username_style");
    out.tier = str_or(row, "tier", "normal");
    out.status = str_or(row, "shown_status", "offline");
    auto city = with_city ? str_or(row, "last_city") : std::string();
    if (!city.empty()) out.last_city = std::move(city);
    return out;
}

PlaceGroup group_card(const db::Row& row) {
    return PlaceGroup{str_or(row, "id"),
                      str_or(row, "name"),
                      opt_str_or_none(row, "icon"),
                      opt_str_or_none(row, "banner_url"),
                      opt_str_or_none(row, "theme_accent"),
                      str_or(row, "group_type", "gaming"),
                      i64_or(row, "member_count"),
                      str_or(row, "city"),
                      str_or(row, "country")};
}

PlaceParty party_card(const db::Row& row) {
    return PlaceParty{i32_or(row, "id"),
                      str_or(row, "name"),
                      str_or(row, "game", "Autre"),
                      i32_or(row, "max_players", kDefaultMaxPlayers),
                      str_or(row, "city"),
                      str_or(row, "country")};
}

template <typename Card>
auto cards(const db::Rows& rows, Card card) {
    std::vector<std::invoke_result_t<Card, const db::Row&>> out;
    for (const auto& row : rows) out.push_back(card(row));
    return out;
}

// `viewer` is 0 for a visitor without a session.
std::vector<PlacePlayer> players(Ctx& ctx, const std::string& sql, const std::string& place, std::int64_t limit,
                                 std::int32_t viewer, std::string_view label, bool with_city) {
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
std::int32_t asker(Ctx& ctx, const std::optional<std::string>& token) {
    return token ? session_user(ctx, SessionToken{std::string(trim_ws(*token))}).value_or(0) : 0;
}

std::vector<PlacePlayer> city_players(Ctx& ctx, const Caller&, const CityPlayersArgs& r) {
    const std::string city(trim_ws(r.city));
    const auto limit = effective_limit(r.limit, {12, 50});
    ctx.require_db();
    return players(ctx, kCityPlayers, city, limit, asker(ctx, r.token), "DB city_players", false);
}

std::vector<PlacePlayer> country_players(Ctx& ctx, const Caller&, const CountryPlayersArgs& r) {
    const auto code = to_upper_unicode(trim_ws(r.country_code));
    const auto limit = effective_limit(r.limit, {200, 500});
    ctx.require_db();
    return players(ctx, kCountryPlayers, code, limit, asker(ctx, r.token), "DB country_players", true);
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
auto city_then_country(Ctx& ctx, const CityPlaceArgs& r, const PlaceQueries& q, Card card) {
    const std::string city(trim_ws(r.city));
    const auto& country_arg = r.country;
    const auto limit = effective_limit(r.limit, {8, 30});
    ctx.require_db();
    ensure_user_lookup_columns(ctx);
    auto rows = db_step(q.city_label, [&] { return ctx.db().query(q.by_city, city, limit); });
    if (!rows.empty()) return cards(rows, card);
    const std::string country(trim_ws(country_arg.value_or("")));
    if (country.empty()) return std::vector<std::invoke_result_t<Card, const db::Row&>>{};
    rows = db_step(q.country_label, [&] { return ctx.db().query(q.by_country, country, limit); });
    return cards(rows, card);
}

std::vector<PlaceGroup> city_groups(Ctx& ctx, const Caller&, const CityPlaceArgs& r) {
    ctx.require_db();
    const bool kept = db_step("DB city_groups counts", [&] { return group_member_counts_kept(ctx); });
    const PlaceQueries counted{kCityGroups, kCountryGroups, "DB city_groups city", "DB city_groups country"};
    const PlaceQueries from_kept{kKeptCityGroups, kKeptCountryGroups, "DB city_groups city", "DB city_groups country"};
    return city_then_country(ctx, r, kept ? from_kept : counted, group_card);
}

std::vector<PlaceParty> city_parties(Ctx& ctx, const Caller&, const CityPlaceArgs& r) {
    return city_then_country(ctx, r, {kCityParties, kCountryParties, "DB city_parties city", "DB city_parties country"},
                             party_card);
}

}  // namespace

void ensure_user_lookup_columns(Ctx& ctx) {
    best_effort(kLog, "users look-up columns",
                [&] { ensure_once(ctx, "users_lookup_columns", [&] { ensure_derived_columns(ctx, kLookupKeys); }); });
}

const ModuleDescriptor& directories_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "city_players", .fn = bind<city_players>(), .needs = Needs::None},
        {.name = "country_players", .fn = bind<country_players>(), .needs = Needs::None},
        {.name = "city_groups", .fn = bind<city_groups>(), .needs = Needs::None},
        {.name = "city_parties", .fn = bind<city_parties>(), .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_user_lookup_columns", ensure_user_lookup_columns}};
    static constexpr ModuleDescriptor kModule{"directories", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
