#pragma once
// Ending a reported team match once its dispute window is over: every member
// gets a result and a rating after the match, the per-game rating rows move
// by the match's Elo change, the match becomes 'ended' and the two parties
// that played it are closed. A tournament match is handed to the finished-
// match hook instead of closing its parties, since its winner plays on.
//
// Every client sweeps the shared database and every report-state call
// finalises too, so several finalisations of one match may overlap: the
// first write of the transaction moves the match out of 'reporting', and a
// call whose write changes no row rolls back and answers false, so results
// and ratings are applied once.
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The dispute window, counted from the report by the database's clock.
inline constexpr std::int64_t kDisputeWindowSecs = 300;

// Ends both parties of a match (the match id bound twice).
inline constexpr std::string_view kCloseMatchParties =
    "UPDATE group_parties SET status = 'ended' WHERE id IN (SELECT team_a_party_id FROM mm_team_match WHERE id = ? "
    "UNION SELECT team_b_party_id FROM mm_team_match WHERE id = ?)";

// Called after a tournament match with a winner is finalised, with the match
// and the winning party. A failure is logged and does not undo the
// finalisation. The bracket side registers its advance here.
using MatchFinishedHook = void (*)(Ctx& ctx, std::int64_t match_id, std::int64_t winner_party_id);

// Registers the hook for the whole process (null removes it).
void set_match_finished_hook(MatchFinishedHook hook);

// Finalises the match when it is 'reporting' and its report is at least
// 300 s old by the database's clock. True when this call ended it; false
// when there was nothing to do or another call came first. Fails with the
// failing step's text ("SELECT match finalize: {e}", "Aucun membre —
// finalize impossible.", "UPDATE close parties: {e}", ...). The callers
// ensure the team and rating tables first.
bool finalize_team_match(Ctx& ctx, std::int64_t match_id);

// One pass of the finalisation sweep: every match whose window is over.
void finalize_expired_reports(Ctx& ctx);

// The index the sweep's selection runs on, made once per process.
void ensure_report_sweep_index(Ctx& ctx);

const ModuleDescriptor& mm_finalize_module();

}  // namespace qzn
