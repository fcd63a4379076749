#include "social/places.hpp"

#include <cmath>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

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
constexpr std::string_view kListPlaces =
    "SELECT place_type, place_key, label, country_code, lat, lng FROM user_followed_places WHERE user_id = ? "
    "ORDER BY place_type ASC, label ASC";
constexpr std::string_view kFollowPlace =
    "INSERT INTO user_followed_places (user_id, place_type, place_key, label, country_code, lat, lng) VALUES (?, "
    "?, ?, ?, ?, ?, ?) ON DUPLICATE KEY UPDATE label = VALUES(label), country_code = VALUES(country_code), lat = "
    "VALUES(lat), lng = VALUES(lng)";
constexpr std::string_view kUnfollowPlace =
    "DELETE FROM user_followed_places WHERE user_id = ? AND place_type = ? AND place_key = ?";

constexpr std::size_t kMaxKeyBytes = 190;
constexpr std::size_t kMaxCodeBytes = 8;

std::string normalize_place_type(std::string_view text) {
    auto type = to_lower_unicode(trim_ws(text));
    if (type == "city" || type == "country") return type;
    fail("place_type invalide (city|country attendu)");
}

json finite_or_null(const db::Row& row, std::string_view column) {
    auto i = row.find(column);
    if (!i) return nullptr;
    auto v = row.opt_f64(*i);
    return v && std::isfinite(*v) ? json(*v) : json(nullptr);
}

json list_followed_places(Ctx& ctx, std::int32_t uid) {
    auto rows = db_step("user_followed_places list", [&] { return ctx.db().query(kListPlaces, uid); });
    json out = json::array();
    for (const auto& row : rows) {
        json place = json::object();
        place["placeType"] = str_or(row, "place_type");
        place["placeKey"] = str_or(row, "place_key");
        place["label"] = str_or(row, "label");
        place["countryCode"] = str_or(row, "country_code");
        place["lat"] = finite_or_null(row, "lat");
        place["lng"] = finite_or_null(row, "lng");
        out.push_back(std::move(place));
    }
    return out;
}

// A trimmed text of 1 to 190 bytes, or the refusal.
std::string bounded_text(const std::string& text, const char* refusal) {
    const auto trimmed = trim_ws(text);
    if (trimmed.empty() || trimmed.size() > kMaxKeyBytes) fail(refusal);
    return std::string(trimmed);
}

json places_followed(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    ctx.require_db();
    ensure_followed_places_table(ctx);
    return list_followed_places(ctx, uid);
}

json places_follow(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto type_arg = a.str("placeType");
    const auto key_arg = a.str("placeKey");
    const auto label_arg = a.str("label");
    const auto code_arg = a.opt_str("countryCode");
    const auto lat = a.opt_f64("lat");
    const auto lng = a.opt_f64("lng");
    const auto uid = require_session(ctx, token);
    const auto type = normalize_place_type(type_arg);
    const auto key = bounded_text(key_arg, "place_key invalide");
    const auto label = bounded_text(label_arg, "label invalide");
    const std::string code(trim_ws(code_arg.value_or("")));
    if (code.size() > kMaxCodeBytes) fail("country_code invalide");
    ctx.require_db();
    ensure_followed_places_table(ctx);
    db_step("places_follow insert", [&] { return ctx.db().exec(kFollowPlace, uid, type, key, label, code, lat, lng); });
    return list_followed_places(ctx, uid);
}

json places_unfollow(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto type_arg = a.str("placeType");
    const auto key_arg = a.str("placeKey");
    const auto uid = require_session(ctx, token);
    const auto type = normalize_place_type(type_arg);
    const std::string key(trim_ws(key_arg));
    if (key.empty()) fail("place_key invalide");
    ctx.require_db();
    ensure_followed_places_table(ctx);
    db_step("places_unfollow", [&] { return ctx.db().exec(kUnfollowPlace, uid, type, key); });
    return list_followed_places(ctx, uid);
}

}  // namespace

void ensure_followed_places_table(Ctx& ctx) {
    ensure_once(ctx, "user_followed_places", [&] {
        db_step("user_followed_places create", [&] { return ctx.db().acquire()->exec_text(kCreateFollowedPlaces); });
    });
}

const ModuleDescriptor& places_module() {
    static constexpr CommandBinding kCommands[] = {
        {"places_followed", places_followed},
        {"places_follow", places_follow},
        {"places_unfollow", places_unfollow},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_followed_places_table", ensure_followed_places_table}};
    static constexpr ModuleDescriptor kModule{"places", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
