#pragma once
// The result of a team match: its host reports the winning side (or a
// draw), which opens a dispute window of 300 seconds by the database's
// clock; a member of either team may dispute within it, which ends the match
// as 'ended_disputed' without rating changes; afterwards finalisation ends
// it with results and ratings. `mm_match_report`, `mm_match_report_state` and
// `mm_match_dispute` all answer a `MatchReportState`:
// {match_id, status, winner_team, ended_at, dispute_window_secs,
// dispute_remaining}.
#include <cstdint>

#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// The report state of a match as it stands; fails with "SELECT report
// state: {e}" (also for an unknown match).
json read_report_state(Ctx& ctx, std::int64_t match_id);

const ModuleDescriptor& mm_report_module();

}  // namespace qzn
