#include "parties/party_stats.hpp"

#include <array>
#include <string>
#include <vector>

#include "core/args.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"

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

// The five fields of a record, in their order.
constexpr std::array<std::string_view, 5> kFields = {"player_key", "player_name", "player_uuid", "baseline_json",
                                                     "last_live_json"};
using StatEntry = std::array<std::string, 5>;

// The entries as sent: each an object with the five string fields (other
// keys ignored) or an array of exactly five strings. Anything else is an
// argument error, before anything is written.
std::vector<StatEntry> read_entries(const Args& a) {
    const auto& value = a.value("entries");
    if (!value.is_array())
        a.invalid("entries", fmt::format("invalid type: {}, expected a sequence", describe_json(value)));
    std::vector<StatEntry> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        StatEntry entry;
        if (item.is_array()) {
            if (item.size() != kFields.size())
                a.invalid(
                    "entries",
                    fmt::format("invalid length {}, expected struct PartyPlayerStatRow with 5 elements", item.size()));
            for (std::size_t i = 0; i < kFields.size(); ++i) {
                if (!item[i].is_string())
                    a.invalid("entries", fmt::format("invalid type: {}, expected a string", describe_json(item[i])));
                entry[i] = item[i].get<std::string>();
            }
        } else if (item.is_object()) {
            for (std::size_t i = 0; i < kFields.size(); ++i) {
                const auto field = item.find(std::string(kFields[i]));
                if (field == item.end()) a.invalid("entries", fmt::format("missing field `{}`", kFields[i]));
                if (!field->is_string())
                    a.invalid("entries", fmt::format("invalid type: {}, expected a string", describe_json(*field)));
                entry[i] = field->get<std::string>();
            }
        } else {
            a.invalid("entries",
                      fmt::format("invalid type: {}, expected struct PartyPlayerStatRow", describe_json(item)));
        }
        out.push_back(std::move(entry));
    }
    return out;
}

struct StatsCall {
    std::int32_t caller;
    std::int64_t party_id;
};

StatsCall open_stats_call(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    ensure_party_stats_table(ctx);
    return {caller, party_id};
}

json party_stats_get(Ctx& ctx, const Args& a) {
    const auto call = open_stats_call(ctx, a);
    auto conn = ctx.db().acquire();
    require_party_access(*conn, call.party_id, call.caller);
    const auto rows = db_step("SELECT party_player_stats", [&] { return conn->query(kSelectStats, call.party_id); });
    json out = json::array();
    for (const auto& row : rows) {
        json item = json::object();
        for (const auto field : kFields) item[std::string(field)] = str_or(row, field);
        out.push_back(std::move(item));
    }
    return out;
}

// All entries are written together: a failing one leaves the party's
// statistics as they were, rather than half of a server's players updated.
json party_stats_put(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto entries = read_entries(a);
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    ensure_party_stats_table(ctx);
    if (!is_party_host_or_admin(ctx, party_id, caller)) fail(kHostOrAdminOnly);
    db_transaction_step("UPSERT party_player_stats", [&] {
        auto tx = ctx.db().begin();
        for (const auto& entry : entries) {
            const auto key = trim_ws(entry[0]);
            if (key.empty()) continue;
            tx->exec(kUpsertStats, party_id, std::string(key), std::string(trim_ws(entry[1])),
                     std::string(trim_ws(entry[2])), entry[3], entry[4]);
        }
        tx.commit();
    });
    return nullptr;
}

json party_stats_clear(Ctx& ctx, const Args& a) {
    const auto call = open_stats_call(ctx, a);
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
        db_step("party_player_stats create", [&] { ctx.db().acquire()->exec_text(kCreatePlayerStatsTable); });
    });
}

const ModuleDescriptor& party_stats_module() {
    static constexpr CommandBinding kCommands[] = {
        {"party_stats_get", party_stats_get},
        {"party_stats_put", party_stats_put},
        {"party_stats_clear", party_stats_clear},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_party_stats_table", ensure_party_stats_step},
    };
    static constexpr ModuleDescriptor kModule{"party_stats", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
