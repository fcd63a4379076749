#pragma once
// One-to-one direct messages: the `direct_messages` table, sending (with the
// block rule, the recipient's message policy and the new-contact limit),
// the history of one conversation, its read mark and the caller's inbox.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `direct_messages` once per process; fails
// "direct_messages create: {e}".
void ensure_direct_messages_table(Ctx& ctx);

const ModuleDescriptor& direct_messages_module();

}  // namespace qzn
