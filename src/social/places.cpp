/*
 * Stores, per user, a list of cities and countries in one MySQL table and answers three session
 * commands that read, add to and remove from it. Each command checks its arguments first, then
 * requires the database, ensures the table exists, runs its statement and returns the caller's
 * whole list read afresh, so a client can replace its copy with the answer. Type and key are
 * cleaned the same way on adding and removing, because together with the user id they form the
 * primary key.
 */
#include "social/places.hpp"

#include <cmath>

#include "core/db_steps.hpp"
#include "core/binding.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// The primary key allows one row per user, type and key, which is what the upsert in kFollowPlace
// relies on. Position columns accept NULL, while the label and country code fall back to an empty
// string.
constexpr std::string_view kCreateFollowedPlaces =
    "CREATE TABLE IF NOT EXISTS user_followed_places ("
    "user_id INT NOT NULL, "
    "place_type VARCHAR(16) NOT NULL, "
    "place_key VARCHAR(190) NOT NULL, "
    "label VARCHAR(190) NOT NULL DEFAULT '', "
    "country_code VARCHAR(8) NOT NULL DEFAULT '', "
    "lat DOUBLE NULL, "
    "lng DOUBLE NULL, "
    "created_at TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (user_id, place_type, place_key), KEY idx_user (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Sorted by type and then label, so cities come before countries and each group is alphabetical.
constexpr std::string_view kListPlaces =
    "SELECT place_type, place_key, label, country_code, lat, lng FROM user_followed_places WHERE user_id = ? "
    "ORDER BY place_type ASC, label ASC";
// Following a place twice does not fail or add a row: the second call overwrites label, country
// code and position with the new values. A call without a position therefore replaces a stored one
// with NULL, and created_at keeps the time of the first follow.
constexpr std::string_view kFollowPlace =
    "INSERT INTO user_followed_places (user_id, place_type, place_key, label, country_code, lat, lng) VALUES (?, "
    "?, ?, ?, ?, ?, ?) ON DUPLICATE KEY UPDATE label = VALUES(label), country_code = VALUES(country_code), lat = "
    "VALUES(lat), lng = VALUES(lng)";
constexpr std::string_view kUnfollowPlace =
    "DELETE FROM user_followed_places WHERE user_id = ? AND place_type = ? AND place_key = ?";

// Counted in bytes while VARCHAR(190) counts characters, so a text that passes always fits its
// column: 95 letters "é" take 190 bytes but only 95 characters. The same bound serves key and
// label.
constexpr std::size_t kMaxKeyBytes = 190;
constexpr std::size_t kMaxCodeBytes = 8;

// Returns the one spelling that is stored, so " City " becomes "city". Any other word is refused
// here, before it could become part of a key.
std::string normalize_place_type(std::string_view text) {
    auto type = to_lower_unicode(trim_ws(text));
    if (type == "city" || type == "country") return type;
    fail("place_type invalide (city|country attendu)");
}

// A followed place; a missing or unreadable position is null.
struct FollowedPlace {
    std::string place_type;
    std::string place_key;
    std::string label;
    std::string country_code;
    std::optional<double> lat;
    std::optional<double> lng;
};
constexpr std::string_view record_name(const FollowedPlace*) {
    return "FollowedPlace";
}
template <typename V, typename R>
requires same_record<R, FollowedPlace>
void visit(V& v, R& r) {
    v.field("placeType", r.place_type);
    v.field("placeKey", r.place_key);
    v.field("label", r.label);
    v.field("countryCode", r.country_code);
    v.field("lat", r.lat);
    v.field("lng", r.lng);
}

// Gives null both when the column is not in the result and when opt_f64 yields no value, so a
// place without coordinates can still be listed.
std::optional<double> position_of(const db::Row& row, std::string_view column) {
    auto i = row.find(column);
    return i ? row.opt_f64(*i) : std::nullopt;
}

// Shared ending of the three commands. The columns are looked up by name, so their order in
// kListPlaces does not matter here.
std::vector<FollowedPlace> list_followed_places(Ctx& ctx, std::int32_t uid) {
    auto rows = db_step("user_followed_places list", [&] { return ctx.db().query(kListPlaces, uid); });
    std::vector<FollowedPlace> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        out.push_back(FollowedPlace{str_or(row, "place_type"), str_or(row, "place_key"), str_or(row, "label"),
                                    str_or(row, "country_code"), position_of(row, "lat"), position_of(row, "lng")});
    }
    return out;
}

// Position and country code are optional; type, key and label are checked in places_follow.
struct PlaceFollowArgs {
    SessionToken token;
    std::string place_type;
    std::string place_key;
    std::string label;
    std::optional<std::string> country_code;
    std::optional<double> lat;
    std::optional<double> lng;
};
constexpr std::string_view record_name(const PlaceFollowArgs*) {
    return "PlaceFollowArgs";
}
template <typename V, typename R>
requires same_record<R, PlaceFollowArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("placeType", r.place_type);
    v.field("placeKey", r.place_key);
    v.field("label", r.label);
    v.field("countryCode", r.country_code);
    v.field("lat", r.lat);
    v.field("lng", r.lng);
}

struct PlaceUnfollowArgs {
    SessionToken token;
    std::string place_type;
    std::string place_key;
};
constexpr std::string_view record_name(const PlaceUnfollowArgs*) {
    return "PlaceUnfollowArgs";
}
template <typename V, typename R>
requires same_record<R, PlaceUnfollowArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("placeType", r.place_type);
    v.field("placeKey", r.place_key);
}

// A trimmed text of 1 to 190 bytes, or the refusal.
std::string bounded_text(const std::string& text, const char* refusal) {
    const auto trimmed = trim_ws(text);
    if (trimmed.empty() || trimmed.size() > kMaxKeyBytes) fail(refusal);
    return std::string(trimmed);
}

std::vector<FollowedPlace> places_followed(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_followed_places_table(ctx);
    return list_followed_places(ctx, uid);
}

// Every argument is checked before the database is required, so a bad one gets its own message
// even when no database is available. The row is written under the session's user id, never under
// an id from the arguments.
std::vector<FollowedPlace> places_follow(Ctx& ctx, const Caller& me, const PlaceFollowArgs& r) {
    const auto uid = me.user_id;
    const auto& lat = r.lat;
    const auto& lng = r.lng;
    const auto type = normalize_place_type(r.place_type);
    const auto key = bounded_text(r.place_key, "place_key invalide");
    const auto label = bounded_text(r.label, "label invalide");
    // An absent country code becomes an empty string, since the column is NOT NULL; only its
    // length is checked.
    const std::string code(trim_ws(r.country_code.value_or("")));
    if (code.size() > kMaxCodeBytes) fail("country_code invalide");
    ctx.require_db();
    ensure_followed_places_table(ctx);
    db_step("places_follow insert", [&] { return ctx.db().exec(kFollowPlace, uid, type, key, label, code, lat, lng); });
    return list_followed_places(ctx, uid);
}

std::vector<FollowedPlace> places_unfollow(Ctx& ctx, const Caller& me, const PlaceUnfollowArgs& r) {
    const auto uid = me.user_id;
    const auto type = normalize_place_type(r.place_type);
    // Trimmed as places_follow does, or the key would not match the stored one. An unknown key
    // deletes nothing and the unchanged list is returned.
    const std::string key(trim_ws(r.place_key));
    if (key.empty()) fail("place_key invalide");
    ctx.require_db();
    ensure_followed_places_table(ctx);
    db_step("places_unfollow", [&] { return ctx.db().exec(kUnfollowPlace, uid, type, key); });
    return list_followed_places(ctx, uid);
}

}  // namespace

// Each command calls this before its query, and ensure_once keys the work by the table name. The
// statement itself uses IF NOT EXISTS, so running it against an existing table changes nothing.
void ensure_followed_places_table(Ctx& ctx) {
    ensure_once(ctx, "user_followed_places", [&] {
        db_step("user_followed_places create",
                [&] { return exec_schema_change(*ctx.db().acquire(), kCreateFollowedPlaces); });
    });
}

const ModuleDescriptor& places_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "places_followed", .fn = bind<places_followed>(), .needs = Needs::Session},
        {.name = "places_follow", .fn = bind<places_follow>(), .needs = Needs::Session},
        {.name = "places_unfollow", .fn = bind<places_unfollow>(), .needs = Needs::Session},
    };
    // The table's creation is also published as a named schema step, using the same function the
    // commands call.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_followed_places_table", ensure_followed_places_table}};
    static constexpr ModuleDescriptor kModule{"places", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
