/*
 * Takes the host's result for a running match and a member's objection to it, moving the match row
 * from 'running' to 'reporting' and from there to 'ended_disputed'. Both commands check their
 * arguments before touching the database, read the row to give a precise refusal, then change it
 * with an UPDATE that tests the status again. The row is the state that clients share, so a race
 * between them is settled by that UPDATE. The commands end in `read_report_state`, so the answer
 * shows what is stored. `mm_match_report_state` first tries to finalise the match.
 */
#include "competition/mm_report.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "accounts/audit_trail.hpp"
#include "competition/mm_finalize.hpp"
#include "competition/mm_host_election.hpp"
#include "competition/mm_solo_tables.hpp"
#include "competition/mm_team_tables.hpp"
#include "core/db_steps.hpp"
#include "core/binding.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"mm_report"};

constexpr const char* kBadWinner = "winner_team doit être 'A', 'B' ou 'draw'.";
constexpr const char* kNotHost = "Seul l'hôte du match peut reporter le résultat.";
constexpr const char* kTournamentDraw = "Un match de tournoi ne peut pas se terminer sur une égalité.";
constexpr const char* kBadReason = "Raison contestation : 1 à 500 caractères.";
constexpr const char* kNotMember = "Tu n'es pas membre de ce match.";
constexpr const char* kNoEnd = "ended_at manquant — état incohérent.";
constexpr const char* kWindowOver = "Fenêtre de contestation expirée (5 min).";
constexpr const char* kAlreadyFinal = "Match déjà finalisé par ailleurs — contestation impossible.";

constexpr std::size_t kMaxReasonChars = 500;
// The audit row's note column holds this many characters.
constexpr std::size_t kAuditNoteChars = 512;

// Every elapsed time is the database's: one clock for every client.
constexpr std::string_view kSelectState =
    "SELECT status, winner_team, DATE_FORMAT(ended_at, '%Y-%m-%dT%H:%i:%sZ') AS ended_ts, TIMESTAMPDIFF(SECOND, "
    "ended_at, NOW()) AS elapsed FROM mm_team_match WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectForReport =
    "SELECT host_user_id, status, is_tournament FROM mm_team_match WHERE id = ? LIMIT 1";
// The WHERE repeats the host and status checks made after the SELECT, so a match that left
// 'running' in between keeps the result it already has.
constexpr std::string_view kReport =
    "UPDATE mm_team_match SET status = 'reporting', winner_team = ?, ended_at = NOW() WHERE id = ? AND status = "
    "'running' AND host_user_id = ?";
constexpr std::string_view kSelectMemberTeam =
    "SELECT team FROM mm_team_match_members WHERE match_id = ? AND user_id = ? LIMIT 1";
// has_end is selected apart from elapsed because TIMESTAMPDIFF gives NULL when ended_at is NULL.
constexpr std::string_view kSelectForDispute =
    "SELECT status, winner_team, ended_at IS NOT NULL AS has_end, TIMESTAMPDIFF(SECOND, ended_at, NOW()) AS elapsed, "
    "is_tournament FROM mm_team_match WHERE id = ? LIMIT 1";
// Changes a match only while it is still 'reporting'; if finalisation got there first, no row is
// affected, and the dispute reads that count.
constexpr std::string_view kDispute =
    "UPDATE mm_team_match SET status = 'ended_disputed' WHERE id = ? AND status = 'reporting'";

enum class Outcome { TeamA, TeamB, Draw };

// Case and outer blanks do not matter: " Team_A " becomes "team_a" and gives TeamA. Any text
// outside the accepted spellings, an empty one included, is refused.
Outcome read_winner(std::string_view given) {
    const auto text = to_lower_ascii(trim_ws(given));
    if (text == "a" || text == "team_a" || text == "team a") return Outcome::TeamA;
    if (text == "b" || text == "team_b" || text == "team b") return Outcome::TeamB;
    if (text == "draw" || text == "tie") return Outcome::Draw;
    fail(kBadWinner);
}

// A draw has no letter and is stored as NULL; `mm_match_dispute` turns that NULL back into "draw"
// for its audit entry.
std::optional<std::string> stored_winner(Outcome outcome) {
    if (outcome == Outcome::TeamA) return "A";
    if (outcome == Outcome::TeamB) return "B";
    return std::nullopt;
}

void ensure_report_tables(Ctx& ctx) {
    ctx.require_db();
    ensure_mm_team_tables(ctx);
}

ReportState report_state_of(std::int64_t match_id, const db::Row& row) {
    const auto status = str_or(row, "status");
    const auto ended = opt_str_or_none(row, "ended_ts");
    const auto elapsed = opt_i64_or_none(row, "elapsed");
    std::int64_t remaining = 0;
    // Only an open report counts down: 120 seconds after the end, 180 of the 300 remain; after 400
    // the negative difference is raised to 0. Any other status, or a missing end time, leaves 0.
    if (status == "reporting" && ended && elapsed) remaining = std::max<std::int64_t>(0, kDisputeWindowSecs - *elapsed);
    return ReportState{match_id, status, opt_str_or_none(row, "winner_team"), ended, kDisputeWindowSecs, remaining};
}

struct MatchReportArgs {
    SessionToken token;
    std::int64_t match_id = 0;
    std::string winner_team;
};
constexpr std::string_view record_name(const MatchReportArgs*) {
    return "MatchReportArgs";
}
template <typename V, typename R>
requires same_record<R, MatchReportArgs>
void visit(V& v, R& r) {
    // Arguments arrive under camelCase keys, while the `ReportState` sent back uses snake_case.
    v.field("token", r.token);
    v.field("matchId", r.match_id);
    v.field("winnerTeam", r.winner_team);
}

struct ReportStateArgs {
    SessionToken token;
    std::int64_t match_id = 0;
};
constexpr std::string_view record_name(const ReportStateArgs*) {
    return "ReportStateArgs";
}
template <typename V, typename R>
requires same_record<R, ReportStateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("matchId", r.match_id);
}

struct DisputeArgs {
    SessionToken token;
    std::int64_t match_id = 0;
    std::string reason;
};
constexpr std::string_view record_name(const DisputeArgs*) {
    return "DisputeArgs";
}
template <typename V, typename R>
requires same_record<R, DisputeArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("matchId", r.match_id);
    v.field("reason", r.reason);
}

// The id and the winner are checked before any database work, so a malformed call costs no query.
// The later checks run from the match's existence to its host, its status and its kind, and the
// first that fails decides the message.
ReportState mm_match_report(Ctx& ctx, const Caller& me, const MatchReportArgs& r) {
    const auto match_id = r.match_id;
    const auto caller = me.user_id;
    require_team_match_id(match_id);
    const auto outcome = read_winner(r.winner_team);
    ensure_report_tables(ctx);
    const auto match =
        db_step("SELECT match for report", [&] { return ctx.db().query_one(kSelectForReport, match_id); });
    if (!match) fail(kTeamMatchNotFound);
    const auto host = opt_i32_or_none(*match, "host_user_id");
    // A match without a host refuses every caller, as there is no id to equal.
    if (!host || *host != caller) fail(kNotHost);
    const auto status = str_or(*match, "status");
    // A second report stops here too, because the first one moved the status to 'reporting'.
    if (status != "running") fail("Match doit être 'running' pour reporter (état : {}).", status);
    // A bracket needs a winner to advance.
    if (outcome == Outcome::Draw && i64_or(*match, "is_tournament") == 1) fail(kTournamentDraw);
    db_step("UPDATE match report", [&] { ctx.db().exec(kReport, stored_winner(outcome), match_id, caller); });
    return read_report_state(ctx, match_id);
}

ReportState mm_match_report_state(Ctx& ctx, const Caller&, const ReportStateArgs& r) {
    const auto match_id = r.match_id;
    require_team_match_id(match_id);
    ensure_report_tables(ctx);
    ensure_matchmaking_tables(ctx);
    // A client polling its match drives it to its end; a failure here leaves
    // the match for the next call or the sweep.
    best_effort(kLog, fmt::format("finalize match {}", match_id), [&] { finalize_team_match(ctx, match_id); });
    return read_report_state(ctx, match_id);
}

// "match_id={id} reason={reason}", cut to what the audit row holds.
std::string dispute_note(std::int64_t match_id, std::string_view reason) {
    const auto note = fmt::format("match_id={} reason={}", match_id, reason);
    // Needed because a reason of the full 500 characters no longer fits once the prefix is added:
    // "match_id=12345 reason=" takes 22, which makes 522, so the last 10 are cut.
    return std::string(utf8_prefix(note, kAuditNoteChars));
}

// Membership is tested before the match row is read, so an outsider is refused without being told
// the match's status.
ReportState mm_match_dispute(Ctx& ctx, const Caller& me, const DisputeArgs& r) {
    const auto match_id = r.match_id;
    const auto caller = me.user_id;
    require_team_match_id(match_id);
    // Trimmed before counting, so a reason made of blanks has length 0 and is refused. The limit
    // is in characters, so a letter of two bytes counts once.
    const auto reason = trim_ws(r.reason);
    const auto reason_chars = utf8_length(reason);
    if (reason_chars < 1 || reason_chars > kMaxReasonChars) fail(kBadReason);
    ensure_report_tables(ctx);
    ensure_admin_audit_table(ctx);

    const auto team =
        db_step("SELECT member team", [&] { return ctx.db().query_one(kSelectMemberTeam, match_id, caller); });
    if (!team) fail(kNotMember);
    const auto match = db_step("SELECT match for dispute", [&] {
        auto found = ctx.db().query_one(kSelectForDispute, match_id);
        // Thrown inside the step so that a missing row surfaces as a failure of that step, under
        // its label.
        if (!found) throw db::DbError("no row");
        return std::move(*found);
    });
    const auto status = str_or(match, "status");
    if (status != "reporting") fail("Contestation interdite (état : {}).", status);
    // Must come before the window test: without an end time, elapsed is NULL and says nothing
    // about the window.
    if (i64_or(match, "has_end") != 1) fail(kNoEnd);
    // Exactly 300 s is still inside the window.
    if (i64_or(match, "elapsed") > kDisputeWindowSecs) fail(kWindowOver);

    const auto winner = opt_str_or_none(match, "winner_team").value_or("draw");
    const AuditEntry entry{caller,
                           std::nullopt,
                           "mm_match_dispute",
                           fmt::format("status=reporting,winner={}", winner),
                           "status=ended_disputed",
                           dispute_note(match_id, reason)};
    // The status, its audit row and the parties' end commit together. A
    // tournament match keeps its parties: its bracket is settled by staff.
    db_transaction_step("dispute", [&] {
        auto tx = mm_tx_step("tx begin", [&] { return ctx.db().begin(); });
        const auto changed = mm_tx_step("UPDATE dispute", [&] { return tx->exec(kDispute, match_id); });
        // The status changed after the SELECT above. Failing at this point comes before the audit
        // row and the commit, so no dispute is recorded that did not take effect.
        if (changed.affected_rows != 1) fail(kAlreadyFinal);
        write_audit_log(*tx, entry);
        if (i64_or(match, "is_tournament") != 1)
            mm_tx_step("UPDATE close parties", [&] { tx->exec(kCloseMatchParties, match_id, match_id); });
        mm_tx_step("tx commit", [&] { tx.commit(); });
    });
    // Read after the commit; the status is no longer 'reporting', so the remaining time comes out
    // as 0.
    return read_report_state(ctx, match_id);
}

}  // namespace

ReportState read_report_state(Ctx& ctx, std::int64_t match_id) {
    const auto row = db_step("SELECT report state", [&] {
        auto found = ctx.db().query_one(kSelectState, match_id);
        if (!found) throw db::DbError("no row");
        return std::move(*found);
    });
    return report_state_of(match_id, row);
}

const ModuleDescriptor& mm_report_module() {
    // Static, because the descriptor returned by reference must outlive this call, and so must the
    // table it is built on.
    static constexpr CommandBinding kCommands[] = {
        {.name = "mm_match_report", .fn = bind<mm_match_report>(), .needs = Needs::Session},
        {.name = "mm_match_report_state", .fn = bind<mm_match_report_state>(), .needs = Needs::Session},
        {.name = "mm_match_dispute", .fn = bind<mm_match_dispute>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"mm_report", kCommands};
    return kModule;
}

}  // namespace qzn
