/*
 * Lets the elected host of a team match confirm its server or give it up. Both commands first read
 * the match and check host and status, then write through UPDATEs that repeat those conditions,
 * because another call can change the row between the read and the write; the affected row count
 * tells whether this call still applied. A cancel runs in separate steps: a transaction for the
 * give-up and the reset, a new election and, when that returns no request, a second transaction
 * that abandons the match and requeues its parties. Each command replies with the match read again
 * afterwards.
 */
#include "competition/mm_spawn.hpp"

#include <string>

#include "competition/mm_host_election.hpp"
#include "competition/mm_team_records.hpp"
#include "competition/mm_team_tables.hpp"
#include "core/db_steps.hpp"
#include "core/binding.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"mm_teams"};

constexpr const char* kContainerMissing = "dedicated_container_id manquant";
constexpr const char* kNotElectedHost = "Seul l'hôte élu peut confirmer ou annuler le spawn.";
constexpr const char* kConfirmIncompatible = "État du match incompatible avec la confirmation.";
constexpr std::string_view kDefaultReason = "rejet host";

constexpr std::string_view kSelectMatchHost =
    "SELECT host_user_id, status, game_slug, mode, team_a_party_id, team_b_party_id FROM mm_team_match WHERE id = ?";
// `host_vpn_ip` keeps the address of the host's probe unless a new one is
// given (an empty text replaces it too).
constexpr std::string_view kConfirm =
    "UPDATE mm_team_match SET dedicated_container_id = ?, host_vpn_ip = IF(?, ?, host_vpn_ip), status = "
    "'vote_in_progress' WHERE id = ? AND host_user_id = ? AND status IN ('spawning', 'pending')";
// Keeps the candidate's row but overwrites its score and clears `elected`; the cancel passes
// kHostDisqualifiedScore as the score.
constexpr std::string_view kDisqualify =
    "UPDATE mm_host_candidates SET score = ?, elected = 0 WHERE match_id = ? AND user_id = ?";
// Guarded by the host who gives up, so that a reset never undoes the host a
// racing call has elected since.
constexpr std::string_view kResetHost =
    "UPDATE mm_team_match SET host_user_id = NULL, host_score = NULL, host_vpn_ip = NULL, dedicated_container_id = "
    "NULL, status = 'pending' WHERE id = ? AND host_user_id = ? AND status IN ('spawning', 'pending')";
// Applies only to a match that is still pending without a host, so it changes nothing once another
// call has elected one or abandoned the match.
constexpr std::string_view kAbandon =
    "UPDATE mm_team_match SET status = 'abandoned', ended_at = CURRENT_TIMESTAMP WHERE id = ? AND status = "
    "'pending' AND host_user_id IS NULL";
// The entries are found through their parties' unique key, so the update
// locks those two rows only, never the whole queue.
constexpr std::string_view kRequeue =
    "UPDATE mm_team_queue SET status = 'waiting', match_id = NULL, joined_at = CURRENT_TIMESTAMP WHERE party_id IN "
    "(?, ?) AND match_id = ?";
struct HostedMatch {
    std::string status;
    std::int64_t party_a = 0;
    std::int64_t party_b = 0;
};

// The match when the caller is its elected host.
HostedMatch require_match_host(db::Connection& conn, std::int64_t match_id, std::int32_t caller) {
    const auto row = db_step("SELECT match", [&] { return conn.query_one(kSelectMatchHost, match_id); });
    if (!row) fail(kTeamMatchNotFound);
    const auto host = opt_i32_or_none(*row, "host_user_id");
    if (!host || *host != caller) fail(kNotElectedHost);
    return {str_or(*row, "status"), i64_or(*row, "team_a_party_id"), i64_or(*row, "team_b_party_id")};
}

// The same two statuses stand in the WHERE clauses of kConfirm and kResetHost; a change here must
// be made there too, or the early check and the update disagree.
bool is_handoff_status(std::string_view status) {
    return status == "spawning" || status == "pending";
}

// `MatchSpawnState`: the match as it stands after the command.
SpawnState spawn_state(Ctx& ctx, std::int64_t match_id, std::string_view label) {
    const auto row = db_step(label, [&] {
        auto found = ctx.db().query_one(kSelectSpawnState, match_id);
        // Thrown inside the step so that a missing row is reported under the same label as a
        // failed query.
        if (!found) throw db::DbError("match row disappeared");
        return std::move(*found);
    });
    return SpawnState::from_row(match_id, row);
}

struct SpawnConfirmArgs {
    SessionToken token;
    std::int64_t match_id = 0;
    std::string dedicated_container_id;
    std::optional<std::string> host_vpn_ip;
};
constexpr std::string_view record_name(const SpawnConfirmArgs*) {
    return "SpawnConfirmArgs";
}
template <typename V, typename R>
requires same_record<R, SpawnConfirmArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("matchId", r.match_id);
    v.field("dedicatedContainerId", r.dedicated_container_id);
    v.field("hostVpnIp", r.host_vpn_ip);
}

struct SpawnCancelArgs {
    SessionToken token;
    std::int64_t match_id = 0;
    std::optional<std::string> reason;
};
constexpr std::string_view record_name(const SpawnCancelArgs*) {
    return "SpawnCancelArgs";
}
template <typename V, typename R>
requires same_record<R, SpawnCancelArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("matchId", r.match_id);
    v.field("reason", r.reason);
}

SpawnState mm_match_spawn_confirm(Ctx& ctx, const Caller& me, const SpawnConfirmArgs& r) {
    const auto match_id = r.match_id;
    const auto& host_vpn_ip = r.host_vpn_ip;
    const auto caller = me.user_id;
    require_team_match_id(match_id);
    const std::string container(trim_ws(r.dedicated_container_id));
    if (container.empty()) fail(kContainerMissing);
    ctx.require_db();
    ensure_mm_team_tables(ctx);
    const auto match = require_match_host(*ctx.db().acquire(), match_id, caller);
    if (!is_handoff_status(match.status))
        fail("Le match doit être 'spawning' pour confirmer (état : {}).", match.status);
    const auto result = db_step("UPDATE spawn_confirm", [&] {
        // The flag and the address are separate parameters because the IF has to tell an absent
        // address from an empty one.
        return ctx.db().exec(kConfirm, container, host_vpn_ip.has_value(), host_vpn_ip, match_id, caller);
    });
    // A matched row always changes status, from 'spawning' or 'pending' to 'vote_in_progress', so
    // zero means that the host or the status changed after the check above.
    if (result.affected_rows == 0) fail(kConfirmIncompatible);
    return spawn_state(ctx, match_id, "SELECT after confirm");
}

SpawnState mm_match_spawn_cancel(Ctx& ctx, const Caller& me, const SpawnCancelArgs& r) {
    const auto match_id = r.match_id;
    const auto& reason_arg = r.reason;
    const auto caller = me.user_id;
    require_team_match_id(match_id);
    ctx.require_db();
    ensure_mm_team_tables(ctx);
    const auto match = require_match_host(*ctx.db().acquire(), match_id, caller);
    if (!is_handoff_status(match.status))
        fail("Le match n'est plus dans une phase annulable (état : {}).", match.status);
    const auto trimmed = reason_arg ? trim_ws(*reason_arg) : std::string_view();
    // An absent or blank reason becomes kDefaultReason. The text goes only to the log line at the
    // end, not to the database.
    const std::string reason(trimmed.empty() ? kDefaultReason : trimmed);

    // The give-up and the reset commit together: the host is never left out
    // of the elections while still holding the match.
    {
        auto tx = db_step("tx begin", [&] { return ctx.db().begin(); });
        db_step("UPDATE disqualify host", [&] { tx->exec(kDisqualify, kHostDisqualifiedScore, match_id, caller); });
        const auto reset = db_step("UPDATE reset match host", [&] { return tx->exec(kResetHost, match_id, caller); });
        if (reset.affected_rows == 0) {
            // The host confirmed meanwhile: nothing is given up.
            const auto now = require_match_host(*tx, match_id, caller);
            // Leaving by this failure skips the commit, so the disqualification above is not kept.
            // If the match no longer has this caller as its host, require_match_host fails first
            // with its own message.
            fail("Le match n'est plus dans une phase annulable (état : {}).", now.status);
        }
        db_step("tx commit", [&] { tx.commit(); });
    }

    // Runs after the commit, so the election can already see the disqualification and the empty
    // host. A spawn request goes out only when the election returns one.
    if (auto request = elect_match_host(ctx, match_id, ElectionTimeout::Allowed)) {
        emit_spawn_request(ctx, *request);
    } else {
        // Abandoning the match and putting both parties back in the queue
        // commit together, and only when this call abandoned the match.
        auto tx = db_step("tx begin", [&] { return ctx.db().begin(); });
        const auto abandoned = db_step("UPDATE match abandoned", [&] { return tx->exec(kAbandon, match_id); });
        // Zero rows mean that the match has gained a host or left 'pending' since; the transaction
        // is then left without a commit and the queue stays as it is.
        if (abandoned.affected_rows == 1) {
            // The match_id condition limits this to entries still tied to this match. They get a
            // new joined_at, so both parties wait from now, not from their first entry.
            db_step("UPDATE rollback queue", [&] { tx->exec(kRequeue, match.party_a, match.party_b, match_id); });
            db_step("tx commit", [&] { tx.commit(); });
        }
    }
    kLog.warn("spawn_cancel match={} host={} reason={}", match_id, caller, reason);
    // Read after the transactions above, so the reply can show a new host, an abandoned match or
    // what a racing call has made of it.
    return spawn_state(ctx, match_id, "SELECT after cancel");
}

}  // namespace

const ModuleDescriptor& mm_spawn_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "mm_match_spawn_confirm", .fn = bind<mm_match_spawn_confirm>(), .needs = Needs::Session},
        {.name = "mm_match_spawn_cancel", .fn = bind<mm_match_spawn_cancel>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"mm_spawn", kCommands};
    return kModule;
}

}  // namespace qzn
