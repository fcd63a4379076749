#include "streaming/stream_same_server.hpp"

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "servers/party_rcon_config.hpp"
#include "servers/rcon_oneshot.hpp"
#include "servers/server_status.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"same-server"};

// The running parties of a user that name an RCON host.
constexpr std::string_view kPartiesWithHost =
    "FROM group_party_members m JOIN group_parties p ON p.id = m.party_id AND p.status <> 'ended' JOIN "
    "party_rcon_configs rc ON rc.party_id = p.id WHERE ";
const std::string kCallerHosts = fmt::format(
    "SELECT DISTINCT LOWER(TRIM(rc.host)) AS host {}m.user_id = ? AND "
    "TRIM(rc.host) <> ''",
    kPartiesWithHost);
const std::string kCallerParties =
    fmt::format("SELECT DISTINCT p.id {}m.user_id = ? AND TRIM(rc.host) <> ''", kPartiesWithHost);

// The statements below take one placeholder per id; their shape depends on
// the number of ids only.
std::string candidate_hosts_sql(std::size_t count) {
    return fmt::format(
        "SELECT DISTINCT m.user_id AS uid, LOWER(TRIM(rc.host)) AS host {}TRIM(rc.host) <> '' AND "
        "m.user_id IN ({})",
        kPartiesWithHost, db::placeholder_list(count));
}
std::string candidate_names_sql(std::size_t count) {
    return fmt::format(
        "SELECT u.id AS uid, LOWER(TRIM(u.username)) AS pseudo, LOWER(TRIM(COALESCE(u.nickname, ''))) AS surnom, "
        "LOWER(TRIM(COALESCE(up.steam_username, ''))) AS steamid FROM users u LEFT JOIN user_profiles up ON "
        "up.user_id = u.id WHERE u.id IN ({})",
        db::placeholder_list(count));
}

std::string normalized(std::string_view text) {
    return to_lower_unicode(trim_ws(text));
}

std::vector<db::Value> id_values(const std::vector<std::int64_t>& ids) {
    std::vector<db::Value> values;
    values.reserve(ids.size());
    for (const auto id : ids) values.emplace_back(id);
    return values;
}

// The players a party's game server lists, seen by their normalised Steam
// ids and names. A server that cannot be asked adds nobody.
struct PlayerSets {
    std::set<std::string> steam_ids;
    std::set<std::string> names;
};

std::string_view player_query(std::string_view game) {
    if (game == "palworld") return "ShowPlayers";
    if (game == "minecraft") return "list";
    return "status";
}

void add_server_players(Ctx& ctx, std::int64_t party_id, PlayerSets& players) {
    const auto config = best_effort(kLog, "rcon config", [&] { return load_party_rcon_config(ctx, party_id); });
    if (!config || !*config) return;
    const auto& rcon = **config;
    if (rcon.game == "rust") return;  // no player query on its console
    const auto password = best_effort(kLog, "rcon password", [&] { return party_rcon_password(ctx, party_id); });
    if (!password) return;
    if (rcon.port < 0 || rcon.port > 65535) return;
    const auto reply = rcon_exec_once(rcon.game, rcon.host, static_cast<std::uint16_t>(rcon.port),
                                      password->value_or(""), player_query(rcon.game));
    if (!reply.ok) return;
    for (const auto& player : parse_rcon_players(rcon.game, reply.text)) {
        if (player.steam_id) {
            if (auto id = normalized(*player.steam_id); !id.empty()) players.steam_ids.insert(std::move(id));
        }
        if (auto name = normalized(player.name); !name.empty()) players.names.insert(std::move(name));
    }
}

bool listed(const std::set<std::string>& set, const std::string& value) {
    return !value.empty() && set.contains(value);
}

// The token is read first, the session checked once the whole record is read.
struct StreamSameServerArgs {
    SessionToken token;
    std::vector<std::int64_t> user_ids;
};
constexpr std::string_view record_name(const StreamSameServerArgs*) {
    return "StreamSameServerArgs";
}
template <typename V, typename R>
requires same_record<R, StreamSameServerArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("userIds", r.user_ids);
}

// The ids, among those given, of the users on one of the caller's game
// servers.
std::vector<std::int64_t> stream_same_server_user_ids(Ctx& ctx, const Caller& me, const StreamSameServerArgs& r) {
    const std::int64_t caller = me.user_id;
    std::vector<std::int64_t> candidates;
    for (const auto id : r.user_ids)
        if (id != caller && std::find(candidates.begin(), candidates.end(), id) == candidates.end())
            candidates.push_back(id);
    std::vector<std::int64_t> matched;
    if (candidates.empty()) return matched;
    ctx.require_db();
    ensure_party_rcon_table(ctx);

    const auto host_rows = db_step("same_server hosts appelant", [&] { return ctx.db().query(kCallerHosts, caller); });
    std::set<std::string> hosts;
    for (const auto& row : host_rows) hosts.insert(str_or(row, "host"));
    if (hosts.empty()) return matched;
    const auto candidate_rows = db_step("same_server hosts candidats", [&] {
        const auto values = id_values(candidates);
        return ctx.db().acquire()->query(candidate_hosts_sql(candidates.size()), std::span<const db::Value>(values));
    });
    const auto add = [&](std::int64_t id) {
        if (std::find(matched.begin(), matched.end(), id) == matched.end()) matched.push_back(id);
    };
    for (const auto& row : candidate_rows) {
        const auto uid = i64_or(row, "uid");
        if (uid != 0 && hosts.contains(str_or(row, "host"))) add(uid);
    }

    const auto parties =
        best_effort(kLog, "same_server parties", [&] { return ctx.db().query(kCallerParties, caller); });
    if (!parties || parties->empty()) return matched;
    PlayerSets players;
    for (const auto& row : *parties) add_server_players(ctx, i64_or(row, "id"), players);

    std::vector<std::int64_t> remaining;
    for (const auto id : candidates)
        if (std::find(matched.begin(), matched.end(), id) == matched.end()) remaining.push_back(id);
    if ((players.steam_ids.empty() && players.names.empty()) || remaining.empty()) return matched;
    const auto name_rows = best_effort(kLog, "same_server names", [&] {
        const auto values = id_values(remaining);
        return ctx.db().acquire()->query(candidate_names_sql(remaining.size()), std::span<const db::Value>(values));
    });
    if (!name_rows) return matched;
    for (const auto& row : *name_rows) {
        const auto uid = i64_or(row, "uid");
        if (uid == 0 || std::find(matched.begin(), matched.end(), uid) != matched.end()) continue;
        if (listed(players.steam_ids, str_or(row, "steamid")) || listed(players.names, str_or(row, "pseudo")) ||
            listed(players.names, str_or(row, "surnom")))
            matched.push_back(uid);
    }
    return matched;
}

}  // namespace

const ModuleDescriptor& stream_same_server_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "stream_same_server_user_ids", .fn = bind<stream_same_server_user_ids>(), .needs = Needs::Session}};
    static constexpr ModuleDescriptor kModule{"stream_same_server", kCommands};
    return kModule;
}

}  // namespace qzn
