#pragma once
// The members' agreement to team matchmaking (give, withdraw, read) and the
// host's withdrawal of a waiting party from the team queue, with the two
// shared reads behind them: a party's member list and its agreement state.
#include <cstdint>
#include <vector>

#include "competition/mm_team_records.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// The party's members, ascending user ids (empty for an unknown party);
// fails with "SELECT party members: {e}". The connection form runs inside a
// caller's transaction.
std::vector<std::int32_t> party_member_ids(db::Connection& conn, std::int64_t party_id);
std::vector<std::int32_t> party_member_ids(Ctx& ctx, std::int64_t party_id);

// Every agreement row of the party, ascending; fails with "SELECT opt_in: {e}".
std::vector<std::int32_t> party_opt_in_ids(db::Connection& conn, std::int64_t party_id);

// The party's agreement state for the member list just read.
OptInState read_party_opt_in(Ctx& ctx, std::int64_t party_id, std::vector<std::int32_t> members);

const ModuleDescriptor& mm_team_opt_in_module();

}  // namespace qzn
