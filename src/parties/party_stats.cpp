#include "parties/party_stats.hpp"

#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_records.hpp"

namespace qzn {

namespace {

constexpr const char* kHostOrAdminOnly = "Réservé au host ou à un admin de la partie.";

constexpr std::string_view kCreatePlayerStatsTable =
    "CREATE TABLE IF NOT EXISTS `party_player_stats` ("
    "`party_id` BIGINT NOT NULL, "
    "`player_key` VARCHAR(64) NOT NULL, "
    "`player_name` VARCHAR(64) NOT NULL DEFAULT '', "
    "`player_uuid` VARCHAR(64) NOT NULL DEFAULT '', "
    "`baseline_json` LONGTEXT NOT NULL, "
    "`last_live_json` LONGTEXT NOT NULL, "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(), "
    "PRIMARY KEY (`party_id`, `player_key`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kSelectStats =
    "SELECT player_key, player_name, player_uuid, baseline_json, last_live_json FROM party_player_stats WHERE "
    "party_id = ?";
constexpr std::string_view kUpsertStats =
    "INSERT INTO party_player_stats (party_id, player_key, player_name, player_uuid, baseline_json, last_live_json) "
    "VALUES (?, ?, ?, ?, ?, ?) ON DUPLICATE KEY UPDATE player_name = VALUES(player_name), player_uuid = "
    "VALUES(player_uuid), baseline_json = VALUES(baseline_json), last_live_json = VALUES(last_live_json)";
constexpr std::string_view kDeleteStats = "DELETE FROM party_player_stats WHERE party_id = ?";

// One player's statistics on the party's server. The entries sent are each
// an object with the five text fields (other keys ignored) or an array of
// exactly five texts; anything else is an argument error, before anything
// is written.
struct PartyPlayerStatRow {
    std::string player_key;
    std::string player_name;
    std::string player_uuid;
    std::string baseline_json;
    std::string last_live_json;
};
constexpr std::string_view record_name(const PartyPlayerStatRow*) {
    return "PartyPlayerStatRow";
}
template <typename V, typename R>
requires same_record<R, PartyPlayerStatRow>
void visit(V& v, R& r) {
    v.field("player_key", r.player_key);
    v.field("player_name", r.player_name);
    v.field("player_uuid", r.player_uuid);
    v.field("baseline_json", r.baseline_json);
    v.field("last_live_json", r.last_live_json);
}

struct StatsPutArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::vector<PartyPlayerStatRow> entries;
};
constexpr std::string_view record_name(const StatsPutArgs*) {
    return "StatsPutArgs";
}
template <typename V, typename R>
requires same_record<R, StatsPutArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("entries", r.entries);
}

struct StatsCall {
    std::int32_t caller;
    std::int64_t party_id;
};

StatsCall prepare_stats_call(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    ctx.require_db();
    ensure_party_stats_table(ctx);
    return {me.user_id, r.party_id};
}

std::vector<PartyPlayerStatRow> party_stats_get(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto call = prepare_stats_call(ctx, me, r);
    auto conn = ctx.db().acquire();
    require_party_access(*conn, call.party_id, call.caller);
    const auto rows = db_step("SELECT party_player_stats", [&] { return conn->query(kSelectStats, call.party_id); });
    std::vector<PartyPlayerStatRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        out.push_back(PartyPlayerStatRow{str_or(row, "player_key"), str_or(row, "player_name"),
                                         str_or(row, "player_uuid"), str_or(row, "baseline_json"),
                                         str_or(row, "last_live_json")});
    }
    return out;
}

// All entries are written together: a failing one leaves the party's
// statistics as they were, rather than half of a server's players updated.
Nothing party_stats_put(Ctx& ctx, const Caller& me, const StatsPutArgs& r) {
    const auto party_id = r.party_id;
    const auto& entries = r.entries;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_stats_table(ctx);
    if (!is_party_host_or_admin(ctx, party_id, caller)) fail(kHostOrAdminOnly);
    db_transaction_step("UPSERT party_player_stats", [&] {
        auto tx = ctx.db().begin();
        for (const auto& entry : entries) {
            const auto key = trim_ws(entry.player_key);
            if (key.empty()) continue;
            tx->exec(kUpsertStats, party_id, std::string(key), std::string(trim_ws(entry.player_name)),
                     std::string(trim_ws(entry.player_uuid)), entry.baseline_json, entry.last_live_json);
        }
        tx.commit();
    });
    return nullptr;
}

// The number of rows removed.
std::int64_t party_stats_clear(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto call = prepare_stats_call(ctx, me, r);
    if (!is_party_host_or_admin(ctx, call.party_id, call.caller)) fail(kHostOrAdminOnly);
    const auto result =
        db_step("DELETE party_player_stats", [&] { return ctx.db().exec(kDeleteStats, call.party_id); });
    return static_cast<std::int64_t>(result.affected_rows);
}

void ensure_party_stats_step(Ctx& ctx) {
    ensure_party_stats_table(ctx);
}

}  // namespace

void ensure_party_stats_table(Ctx& ctx) {
    ensure_once(ctx, "party_player_stats", [&] {
        db_step("party_player_stats create", [&] { exec_schema_change(*ctx.db().acquire(), kCreatePlayerStatsTable); });
    });
}

const ModuleDescriptor& party_stats_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_stats_get", .fn = bind<party_stats_get>(), .needs = Needs::Session},
        {.name = "party_stats_put", .fn = bind<party_stats_put>(), .needs = Needs::Session},
        {.name = "party_stats_clear", .fn = bind<party_stats_clear>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_party_stats_table", ensure_party_stats_step},
    };
    static constexpr ModuleDescriptor kModule{"party_stats", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
