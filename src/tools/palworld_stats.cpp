#include "tools/palworld_stats.hpp"

#include <algorithm>
#include <climits>
#include <string>

#include "core/db_steps.hpp"
#include "core/binding.hpp"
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
    ensure_once(ctx, "group_palworld_stats", [&] {
        db_step("group_palworld_stats create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateTable); });
    });
}

std::string required_group(std::string_view given) {
    const auto group = trim_ws(given);
    if (group.empty()) fail(kNoGroup);
    return std::string(group);
}

// The token is read first, then the other arguments, then the session is
// checked (Needs::Session with the token as a field).
struct StatsOfGroupArgs {
    SessionToken token;
    std::string group_id;
};
constexpr std::string_view record_name(const StatsOfGroupArgs*) {
    return "StatsOfGroupArgs";
}
template <typename V, typename R>
requires same_record<R, StatsOfGroupArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

struct StatsOfPartyArgs {
    SessionToken token;
    std::int64_t party_id = 0;
};
constexpr std::string_view record_name(const StatsOfPartyArgs*) {
    return "StatsOfPartyArgs";
}
template <typename V, typename R>
requires same_record<R, StatsOfPartyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
}

// The weights come as an object with the five keys (other keys skipped) or
// an array of five whole numbers in the order of the record.
struct StatsSetArgs {
    SessionToken token;
    std::string group_id;
    PalworldStatsConfig config;
};
constexpr std::string_view record_name(const StatsSetArgs*) {
    return "StatsSetArgs";
}
template <typename V, typename R>
requires same_record<R, StatsSetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("config", r.config);
}

PalworldStatsConfig palworld_stats_get(Ctx& ctx, const Caller&, const StatsOfGroupArgs& r) {
    const auto group = required_group(r.group_id);
    ctx.require_db();
    return load_palworld_stats(ctx, group);
}

PalworldStatsConfig palworld_stats_for_party(Ctx& ctx, const Caller&, const StatsOfPartyArgs& r) {
    ctx.require_db();
    const auto party =
        db_step("resolve party group", [&] { return ctx.db().query_one(kSelectPartyGroup, r.party_id); });
    // An unknown party reads the defaults without touching the weights table.
    if (!party) return PalworldStatsConfig{};
    const auto group = std::string(trim_ws(str_or(*party, "group_id")));
    return load_palworld_stats(ctx, group);
}

PalworldStatsConfig palworld_stats_set(Ctx& ctx, const Caller& me, const StatsSetArgs& r) {
    const auto group = required_group(r.group_id);
    ctx.require_db();
    if (!is_group_admin(ctx, group, me.user_id)) fail(kNotAdmin);
    const auto stored = clamp_palworld_weights(r.config);
    ensure_weights_table(ctx);
    db_step("save palworld stats", [&] {
        ctx.db().exec(kUpsertWeights, group, stored.w_player_level, stored.w_pal_level, stored.w_pal_normal,
                      stored.w_pal_shiny, stored.w_pal_boss);
    });
    return stored;
}

}  // namespace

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
        {.name = "palworld_stats_get", .fn = bind<palworld_stats_get>(), .needs = Needs::Session},
        {.name = "palworld_stats_set", .fn = bind<palworld_stats_set>(), .needs = Needs::Session},
        {.name = "palworld_stats_for_party", .fn = bind<palworld_stats_for_party>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_palworld_weights_table", ensure_weights_table}};
    static constexpr SharedBound kBounds[] = {{"MAX_PALWORLD_WEIGHT", kMaxWeight}};
    static constexpr ModuleDescriptor kModule{"palworld_stats", kCommands, kSteps, {}, {}, kBounds};
    return kModule;
}

}  // namespace qzn
