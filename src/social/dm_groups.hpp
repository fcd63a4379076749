#pragma once
// Group conversations: named private conversations of three to fifty
// users, their messages and each member's read mark.
#include <cstdint>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `dm_groups`, `dm_group_members` and `dm_group_messages` once per
// process; fails "{table} create: {e}".
void ensure_dm_group_tables(Ctx& ctx);

// Whether the user belongs to the conversation; false when the query fails,
// except a database server that is down or silent, whose failure passes on.
bool is_dm_group_member(Ctx& ctx, std::int64_t group_id, std::int32_t user_id);

const ModuleDescriptor& dm_groups_module();

}  // namespace qzn
