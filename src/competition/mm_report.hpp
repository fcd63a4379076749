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
#include <optional>
#include <string>

#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// Where a match's report stands, and how long it may still be disputed.
struct ReportState {
    std::int64_t match_id = 0;
    std::string status;
    std::optional<std::string> winner_team;
    std::optional<std::string> ended_at;
    std::int64_t dispute_window_secs = 0;
    std::int64_t dispute_remaining = 0;
};
constexpr std::string_view record_name(const ReportState*) {
    return "ReportState";
}
template <typename V, typename R>
requires same_record<R, ReportState>
void visit(V& v, R& r) {
    v.field("match_id", r.match_id);
    v.field("status", r.status);
    v.field("winner_team", r.winner_team);
    v.field("ended_at", r.ended_at);
    v.field("dispute_window_secs", r.dispute_window_secs);
    v.field("dispute_remaining", r.dispute_remaining);
}

// The report state of a match as it stands; fails with "SELECT report
// state: {e}" (also for an unknown match).
ReportState read_report_state(Ctx& ctx, std::int64_t match_id);

const ModuleDescriptor& mm_report_module();

}  // namespace qzn
