#pragma once
// The vote commands of a team match, each answering the whole `VoteState`:
// a member opens the vote (the captains are the two parties' hosts, fixed
// then), the captain whose turn it is bans a map (any member once the turn
// has been idle for 30 s, recorded under the captain), the members vote a
// mode once the map is chosen (the last voter closes the vote), and anyone
// signed in reads the state, which first plays what is overdue.
#include "core/module.hpp"

namespace qzn {

// `mm_vote_propose`, `mm_vote_ban_map`, `mm_vote_cast_mode`, `mm_vote_state`.
const ModuleDescriptor& mm_vote_commands_module();

}  // namespace qzn
