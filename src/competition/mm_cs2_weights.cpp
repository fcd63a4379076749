#include "competition/mm_cs2_weights.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"

namespace qzn {

namespace {

constexpr const char* kNoGroup = "Groupe manquant";
constexpr const char* kNotAdmin = "Réservé aux admins du groupe.";
constexpr double kWeightLimit = 100.0;

constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS group_cs2_stats ("
    " group_id VARCHAR(100) COLLATE utf8mb4_unicode_ci NOT NULL PRIMARY KEY,"
    " w_kill DOUBLE NOT NULL DEFAULT 2,"
    " w_assist DOUBLE NOT NULL DEFAULT 0.5,"
    " w_death DOUBLE NOT NULL DEFAULT 1,"
    " updated_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// The key's collation ignores letter case and trailing spaces, so "G1 " and
// "g1" find the same row through the primary key.
constexpr std::string_view kSelectWeights =
    "SELECT w_kill, w_assist, w_death FROM group_cs2_stats WHERE group_id = ? LIMIT 1";
constexpr std::string_view kUpsertWeights =
    "INSERT INTO group_cs2_stats (group_id, w_kill, w_assist, w_death) VALUES (?, ?, ?, ?) ON DUPLICATE KEY UPDATE "
    "w_kill = VALUES(w_kill), w_assist = VALUES(w_assist), w_death = VALUES(w_death)";
constexpr std::string_view kSelectPartyGroup = "SELECT group_id FROM group_parties WHERE id = ? LIMIT 1";

double clamp_weight(double value) {
    if (!std::isfinite(value)) return 0.0;
    return std::clamp(value, -kWeightLimit, kWeightLimit);
}

void ensure_weights_table(Ctx& ctx) {
    ensure_once(ctx, "group_cs2_stats",
                [&] { db_step("group_cs2_stats create", [&] { ctx.db().acquire()->exec_text(kCreateTable); }); });
}

std::string required_group(std::string_view given) {
    const auto group = trim_ws(given);
    if (group.empty()) fail(kNoGroup);
    return std::string(group);
}

// An object with the three keys (other keys skipped) or an array of three
// numbers in the order kill, assist, death.
Cs2StatsConfig read_config(const Args& a) {
    const auto config = a.object("config", "Cs2StatsConfig", {"wKill", "wAssist", "wDeath"});
    return Cs2StatsConfig{config.f64("wKill"), config.f64("wAssist"), config.f64("wDeath")};
}

json cs2_stats_get(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto group_arg = a.str("groupId");
    require_session(ctx, token);
    const auto group = required_group(group_arg);
    ctx.require_db();
    return ensure_cs2_stats_table(ctx, group).to_json();
}

json cs2_stats_set(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto group_arg = a.str("groupId");
    const auto config = read_config(a);
    const auto caller = require_session(ctx, token);
    const auto group = required_group(group_arg);
    ctx.require_db();
    if (!is_group_admin(ctx, group, caller)) fail(kNotAdmin);
    const auto stored = clamp_cs2_weights(config);
    ensure_weights_table(ctx);
    db_step("save cs2 stats",
            [&] { ctx.db().exec(kUpsertWeights, group, stored.w_kill, stored.w_assist, stored.w_death); });
    return stored.to_json();
}

json cs2_stats_for_party(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    require_session(ctx, token);
    ctx.require_db();
    const auto party = db_step("resolve party group", [&] { return ctx.db().query_one(kSelectPartyGroup, party_id); });
    // An unknown party reads the defaults without touching the weights table.
    if (!party) return Cs2StatsConfig{}.to_json();
    const auto group = std::string(trim_ws(str_or(*party, "group_id")));
    return ensure_cs2_stats_table(ctx, group).to_json();
}

}  // namespace

json Cs2StatsConfig::to_json() const {
    return json{{"wKill", w_kill}, {"wAssist", w_assist}, {"wDeath", w_death}};
}

Cs2StatsConfig clamp_cs2_weights(const Cs2StatsConfig& config) {
    return Cs2StatsConfig{clamp_weight(config.w_kill), clamp_weight(config.w_assist), clamp_weight(config.w_death)};
}

Cs2StatsConfig ensure_cs2_stats_table(Ctx& ctx, std::string_view group_id) {
    ensure_weights_table(ctx);
    const auto row = db_step("read cs2 stats", [&] { return ctx.db().query_one(kSelectWeights, group_id); });
    const Cs2StatsConfig defaults;
    if (!row) return defaults;
    // A column that does not read as a number keeps its own default.
    return Cs2StatsConfig{f64_or(*row, "w_kill", defaults.w_kill), f64_or(*row, "w_assist", defaults.w_assist),
                          f64_or(*row, "w_death", defaults.w_death)};
}

const ModuleDescriptor& mm_cs2_weights_module() {
    static constexpr CommandBinding kCommands[] = {
        {"cs2_stats_get", cs2_stats_get},
        {"cs2_stats_set", cs2_stats_set},
        {"cs2_stats_for_party", cs2_stats_for_party},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_cs2_weights_table", ensure_weights_table}};
    static constexpr ModuleDescriptor kModule{"mm_cs2_weights", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
