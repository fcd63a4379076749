#pragma once
// The six tables of team matchmaking: the queue of waiting parties
// (`mm_team_queue`), the matches (`mm_team_match`) with their players
// (`mm_team_match_members`) and map-ban / mode-vote steps (`mm_vote_actions`),
// the members' agreement to take part (`mm_team_party_opt_in`) and the
// network probes of the members who could host (`mm_host_candidates`).
// Party ids refer to `group_parties`, user ids to `users`; no foreign key is
// declared.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates the six tables and the later columns of `mm_team_match`
// (`is_tournament`, `tournament_match_id`, then the two parties' groups
// `team_a_group_id` and `team_b_group_id`), once per process. Fails with the
// failing step's text ("mm_team_queue create: {e}", "mm_team_match.{column}
// introspect: {e}", "ALTER mm_team_match add {column}: {e}", ...); the steps
// before it stay applied and the next call tries again.
void ensure_mm_team_tables(Ctx& ctx);

const ModuleDescriptor& mm_team_tables_module();

}  // namespace qzn
