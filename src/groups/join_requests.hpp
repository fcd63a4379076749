#pragma once
// Join requests: the pending requests a group's managers list, approve and
// reject. The requests are stored by the join (see joining).
#include <cstdint>
#include <string_view>

#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// Marks the user's pending request for the group rejected, on the caller's
// transaction (a ban rejects it). Nothing happens without one. Fails with
// "UPDATE group_join_requests reject: {e}"; a deadlock is passed on, for the
// caller's transaction to run again.
void reject_pending_request(db::Connection& conn, std::string_view group_id, std::int32_t user_id,
                            std::int32_t decided_by);

const ModuleDescriptor& join_requests_module();

}  // namespace qzn
