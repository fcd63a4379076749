#include "tools/palworld_stats.hpp"

#include <algorithm>
#include <climits>
#include <string>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"

namespace qzn {

namespace {

constexpr const char* kNoGroup = "Groupe manquant";
constexpr const char* kNotAdmin = "Réservé aux admins du groupe.";
constexpr std::int32_t kMaxWeight = 1000;

constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS group_palworld_stats ("
    " group_id VARCHAR(100) COLLATE utf8mb4_unicode_ci NOT NULL PRIMARY KEY,"
    " w_player_level INT NOT NULL DEFAULT 5,"
    " w_pal_level INT NOT NULL DEFAULT 1,"
    " w_pal_normal INT NOT NULL DEFAULT 1,"
    " w_pal_shiny INT NOT NULL DEFAULT 2,"
    " w_pal_boss INT NOT NULL DEFAULT 3,"
    " updated_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// The key's collation ignores letter case (and trailing spaces), so two ids
// that differ only in case find the same row through the primary key.
constexpr std::string_view kSelectWeights =
    "SELECT w_player_level, w_pal_level, w_pal_normal, w_pal_shiny, w_pal_boss FROM group_palworld_stats "
    "WHERE group_id = ? LIMIT 1";
constexpr std::string_view kUpsertWeights =
    "INSERT INTO group_palworld_stats (group_id, w_player_level, w_pal_level, w_pal_normal, w_pal_shiny, "
    "w_pal_boss) VALUES (?, ?, ?, ?, ?, ?) ON DUPLICATE KEY UPDATE w_player_level = VALUES(w_player_level), "
    "w_pal_level = VALUES(w_pal_level), w_pal_normal = VALUES(w_pal_normal), w_pal_shiny = VALUES(w_pal_shiny), "
    "w_pal_boss = VALUES(w_pal_boss)";
constexpr std::string_view kSelectPartyGroup = "SELECT group_id FROM group_parties WHERE id = ? LIMIT 1";

std::int32_t clamp_weight(std::int32_t value) {
    return std::clamp(value, 0, kMaxWeight);
}

// A stored weight as a 32-bit integer; a value that is not one (NULL, text,
// a number past 32 bits in a widened column) keeps its default instead of
// wrapping.
std::int32_t weight_or(const db::Row& row, std::string_view column, std::int32_t fallback) {
    const auto value = opt_i64_or_none(row, column);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return fallback;
    return static_cast<std::int32_t>(*value);
}

void ensure_weights_table(Ctx& ctx) {
    ensure_once(ctx, "group_palworld_stats",
                [&] { db_step("group_palworld_stats create", [&] { ctx.db().acquire()->exec_text(kCreateTable); }); });
}

std::string required_group(std::string_view given) {
    const auto group = trim_ws(given);
    if (group.empty()) fail(kNoGroup);
    return std::string(group);
}

// An object with the five keys (other keys skipped) or an array of five
// whole numbers in the order of the record.
PalworldStatsConfig read_config(const Args& a) {
    const auto config =
        a.object("config", "PalworldStatsConfig", {"wPlayerLevel", "wPalLevel", "wPalNormal", "wPalShiny", "wPalBoss"});
    return PalworldStatsConfig{config.i32("wPlayerLevel"), config.i32("wPalLevel"), config.i32("wPalNormal"),
                               config.i32("wPalShiny"), config.i32("wPalBoss")};
}

json palworld_stats_get(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto group_arg = a.str("groupId");
    require_session(ctx, token);
    const auto group = required_group(group_arg);
    ctx.require_db();
    return load_palworld_stats(ctx, group).to_json();
}

json palworld_stats_for_party(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    require_session(ctx, token);
    ctx.require_db();
    const auto party = db_step("resolve party group", [&] { return ctx.db().query_one(kSelectPartyGroup, party_id); });
    // An unknown party reads the defaults without touching the weights table.
    if (!party) return PalworldStatsConfig{}.to_json();
    const auto group = std::string(trim_ws(str_or(*party, "group_id")));
    return load_palworld_stats(ctx, group).to_json();
}

json palworld_stats_set(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto group_arg = a.str("groupId");
    const auto config = read_config(a);
    const auto caller = require_session(ctx, token);
    const auto group = required_group(group_arg);
    ctx.require_db();
    if (!is_group_admin(ctx, group, caller)) fail(kNotAdmin);
    const auto stored = clamp_palworld_weights(config);
    ensure_weights_table(ctx);
    db_step("save palworld stats", [&] {
        ctx.db().exec(kUpsertWeights, group, stored.w_player_level, stored.w_pal_level, stored.w_pal_normal,
                      stored.w_pal_shiny, stored.w_pal_boss);
    });
    return stored.to_json();
}

}  // namespace

json PalworldStatsConfig::to_json() const {
    return json{{"wPlayerLevel", w_player_level},
                {"wPalLevel", w_pal_level},
                {"wPalNormal", w_pal_normal},
                {"wPalShiny", w_pal_shiny},
                {"wPalBoss", w_pal_boss}};
}

PalworldStatsConfig clamp_palworld_weights(const PalworldStatsConfig& config) {
    return PalworldStatsConfig{clamp_weight(config.w_player_level), clamp_weight(config.w_pal_level),
                               clamp_weight(config.w_pal_normal), clamp_weight(config.w_pal_shiny),
                               clamp_weight(config.w_pal_boss)};
}

PalworldStatsConfig load_palworld_stats(Ctx& ctx, std::string_view group_id) {
    ensure_weights_table(ctx);
    const auto row = db_step("read palworld stats", [&] { return ctx.db().query_one(kSelectWeights, group_id); });
    const PalworldStatsConfig defaults;
    if (!row) return defaults;
    // A column that does not read as a 32-bit integer keeps its own default.
    return PalworldStatsConfig{
        weight_or(*row, "w_player_level", defaults.w_player_level),
        weight_or(*row, "w_pal_level", defaults.w_pal_level), weight_or(*row, "w_pal_normal", defaults.w_pal_normal),
        weight_or(*row, "w_pal_shiny", defaults.w_pal_shiny), weight_or(*row, "w_pal_boss", defaults.w_pal_boss)};
}

const ModuleDescriptor& palworld_stats_module() {
    static constexpr CommandBinding kCommands[] = {
        {"palworld_stats_get", palworld_stats_get},
        {"palworld_stats_set", palworld_stats_set},
        {"palworld_stats_for_party", palworld_stats_for_party},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_palworld_weights_table", ensure_weights_table}};
    static constexpr ModuleDescriptor kModule{"palworld_stats", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
