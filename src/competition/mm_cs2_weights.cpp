/*
 * Keeps one set of scoring weights per group and serves them through three session commands. Reads
 * end in ensure_cs2_stats_table, which creates the table when needed and then answers the group's
 * row or the defaults; a party read first turns the party id into its group id. A write checks the
 * group id and the caller's admin right, clamps the weights and upserts them in one statement.
 * Clamping happens on the way in, so reads return the row's numbers as they are.
 */
#include "competition/mm_cs2_weights.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/db_steps.hpp"
#include "core/binding.hpp"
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
// One statement serves the first save and later ones. On an existing row all three weights are
// replaced, while group_id keeps the spelling of the first insert because the update list leaves
// it out.
constexpr std::string_view kUpsertWeights =
    "INSERT INTO group_cs2_stats (group_id, w_kill, w_assist, w_death) VALUES (?, ?, ?, ?) ON DUPLICATE KEY UPDATE "
    "w_kill = VALUES(w_kill), w_assist = VALUES(w_assist), w_death = VALUES(w_death)";
constexpr std::string_view kSelectPartyGroup = "SELECT group_id FROM group_parties WHERE id = ? LIMIT 1";

// The finite check must come first: not-a-number compares false with both bounds, so std::clamp
// would hand it back unchanged. It also sends infinity to 0 rather than to the limit, while a
// plain 250 becomes 100 and -250 becomes -100.
double clamp_weight(double value) {
    if (!std::isfinite(value)) return 0.0;
    return std::clamp(value, -kWeightLimit, kWeightLimit);
}

void ensure_weights_table(Ctx& ctx) {
    ensure_once(ctx, "group_cs2_stats", [&] {
        db_step("group_cs2_stats create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateTable); });
    });
}

// An id made of whitespace alone counts as absent and fails. The result is an owned copy, so it
// does not depend on the argument's buffer.
std::string required_group(std::string_view given) {
    const auto group = trim_ws(given);
    if (group.empty()) fail(kNoGroup);
    return std::string(group);
}

struct Cs2GroupArgs {
    SessionToken token;
    std::string group_id;
};
constexpr std::string_view record_name(const Cs2GroupArgs*) {
    return "Cs2GroupArgs";
}
template <typename V, typename R>
requires same_record<R, Cs2GroupArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

// The weights as sent: an object with the three keys (other keys skipped)
// or an array of three numbers in the order kill, assist, death. A reply's
// number may be null and a sent one not, so the front end has two records.
struct Cs2WeightsInput : Cs2StatsConfig {};
constexpr std::string_view record_name(const Cs2WeightsInput*) {
    return "Cs2StatsConfig";
}
constexpr bool positional_form(const Cs2WeightsInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, Cs2WeightsInput>
void visit(V& v, R& r) {
    // The cast to the base picks the visit of Cs2StatsConfig; passing r as it is would select this
    // overload again and recurse without end. The conditional type carries over the constness of
    // R, so one body serves reading and writing.
    visit(v, static_cast<std::conditional_t<std::is_const_v<R>, const Cs2StatsConfig&, Cs2StatsConfig&>>(r));
}

struct Cs2SetArgs {
    SessionToken token;
    std::string group_id;
    Cs2WeightsInput config;
};
constexpr std::string_view record_name(const Cs2SetArgs*) {
    return "Cs2SetArgs";
}
template <typename V, typename R>
requires same_record<R, Cs2SetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("config", r.config);
}

struct Cs2PartyArgs {
    SessionToken token;
    std::int64_t party_id = 0;
};
constexpr std::string_view record_name(const Cs2PartyArgs*) {
    return "Cs2PartyArgs";
}
template <typename V, typename R>
requires same_record<R, Cs2PartyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
}

Cs2StatsConfig cs2_stats_get(Ctx& ctx, const Caller&, const Cs2GroupArgs& r) {
    const auto group = required_group(r.group_id);
    ctx.require_db();
    return ensure_cs2_stats_table(ctx, group);
}

Cs2StatsConfig cs2_stats_set(Ctx& ctx, const Caller& me, const Cs2SetArgs& r) {
    const auto group = required_group(r.group_id);
    ctx.require_db();
    // Checked before the table is created or written, so a refused caller reaches neither step.
    if (!is_group_admin(ctx, group, me.user_id)) fail(kNotAdmin);
    // The clamped copy is both saved and returned, so a caller who sends 250 sees the 100 that
    // later reads will give.
    const auto stored = clamp_cs2_weights(r.config);
    ensure_weights_table(ctx);
    db_step("save cs2 stats",
            [&] { ctx.db().exec(kUpsertWeights, group, stored.w_kill, stored.w_assist, stored.w_death); });
    return stored;
}

Cs2StatsConfig cs2_stats_for_party(Ctx& ctx, const Caller&, const Cs2PartyArgs& r) {
    ctx.require_db();
    const auto party =
        db_step("resolve party group", [&] { return ctx.db().query_one(kSelectPartyGroup, r.party_id); });
    // An unknown party reads the defaults without touching the weights table.
    if (!party) return Cs2StatsConfig{};
    const auto group = std::string(trim_ws(str_or(*party, "group_id")));
    return ensure_cs2_stats_table(ctx, group);
}

}  // namespace

Cs2StatsConfig clamp_cs2_weights(const Cs2StatsConfig& config) {
    return Cs2StatsConfig{clamp_weight(config.w_kill), clamp_weight(config.w_assist), clamp_weight(config.w_death)};
}

// The id is used as given; the commands in this module trim it before they call.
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
        {.name = "cs2_stats_get", .fn = bind<cs2_stats_get>(), .needs = Needs::Session},
        {.name = "cs2_stats_set", .fn = bind<cs2_stats_set>(), .needs = Needs::Session},
        {.name = "cs2_stats_for_party", .fn = bind<cs2_stats_for_party>(), .needs = Needs::Session},
    };
    // The same function the commands call, so whichever comes first creates the table and
    // ensure_once spares the rest.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_cs2_weights_table", ensure_weights_table}};
    static constexpr ModuleDescriptor kModule{"mm_cs2_weights", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
