/*
 * Answers the party_live_stats command in one of two ways, chosen by the party's type. The
 * caller's right is settled first, then the party row is read. A matchmaking party gets a count of
 * waiting queue entries, and other types get the parsed reply of one RCON command sent to the
 * configured server. Refusals go through fail, while an RCON call without a good reply still
 * returns normally, with just the kind filled in.
 */
#include "servers/party_live_stats.hpp"

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "parties/party_access.hpp"
#include "parties/party_roles.hpp"
#include "servers/party_rcon_config.hpp"
#include "servers/rcon_oneshot.hpp"
#include "servers/server_status.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSelectParty = "SELECT party_type, game_slug FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kCountWaiting =
    "SELECT COUNT(*) FROM matchmaking_queue WHERE game_slug = ? AND status = 'waiting'";
constexpr Logger kLog{"servers"};

// Host or party admin, or a member holding VIEW_CONSOLE or MANAGE_SERVER.
void require_live_stats_access(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    if (is_party_host_or_admin(ctx, party_id, user_id)) return;
    const auto bits = party_permissions(ctx, party_id, user_id);
    // One of the two bits is enough: the masked value is zero only when both are missing.
    if ((bits & (party_permission::kViewConsole | party_permission::kManageServer)) != 0) return;
    fail("Permission VIEW_CONSOLE requise pour lire la config RCON.");
}

// Waiting queue entries of the game; a failed count (the matchmaking tables
// may not exist yet) counts none.
std::int64_t count_waiting(Ctx& ctx, const std::string& game_slug) {
    const auto counted = best_effort(kLog, "matchmaking queue count", [&] {
        const auto rows = ctx.db().query(kCountWaiting, game_slug);
        return rows.empty() ? std::int64_t{0} : rows.front().i64(0);
    });
    return counted.value_or(0);
}

struct LiveStatsArgs {
    SessionToken token;
    std::int64_t party_id = 0;
};
constexpr std::string_view record_name(const LiveStatsArgs*) {
    return "LiveStatsArgs";
}
template <typename V, typename R>
requires same_record<R, LiveStatsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
}

ServerLiveStatus party_live_stats(Ctx& ctx, const Caller& me, const LiveStatsArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_rcon_table(ctx);
    require_live_stats_access(ctx, party_id, caller);

    const auto party = db_step("SELECT party", [&] { return ctx.db().query(kSelectParty, party_id); });
    // The lines below read party.front(), so this relies on fail leaving the function by throwing.
    if (party.empty()) fail("Partie introuvable");
    const std::string party_type = str_or(party.front(), "party_type");
    const std::string game_slug = str_or(party.front(), "game_slug");

    ServerLiveStatus status;
    // Returns before any RCON lookup, so a matchmaking party needs no configuration.
    if (party_type == "matchmaking") {
        status.kind = "matchmaking";
        status.online = true;
        status.player_count = low_32(count_waiting(ctx, game_slug));
        return status;
    }

    const auto config = load_party_rcon_config(ctx, party_id);
    if (!config) fail("Aucune config RCON pour cette partie.");
    // The loaded configuration says only whether a password exists, so the text is fetched apart.
    // With none saved, the command is still sent, with an empty password.
    const std::string password = party_rcon_password(ctx, party_id).value_or("");
    const auto command = rcon_status_command(config->game);
    // This range makes the cast to 16 bits below lossless; 65536 would otherwise become port 0.
    if (config->port < 0 || config->port > 65535) fail("Port RCON invalide");

    const RconReply reply =
        rcon_exec_once(config->game, config->host, static_cast<std::uint16_t>(config->port), password, command);
    status.kind = "rcon";
    // A failed exchange is an answer here, not an error: the player, map and host name fields keep
    // their defaults.
    if (!reply.ok) return status;
    const ParsedServerStatus parsed = parse_rcon_status(config->game, reply.text);
    status.online = true;
    status.player_count = parsed.players;
    status.max_players = parsed.max_players;
    status.map = parsed.map;
    status.hostname = parsed.hostname;
    return status;
}

}  // namespace

const ModuleDescriptor& party_live_stats_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_live_stats", .fn = bind<party_live_stats>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"party_live_stats", kCommands};
    return kModule;
}

}  // namespace qzn
