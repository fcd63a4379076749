#pragma once
// Reactions to post comments: a user holds or does not hold each of the ten
// reaction kinds on a comment, several at once if he likes. Rows live in
// `comment_reactions`, not tied to `post_comments` by a foreign key, so a
// deleted comment keeps its reactions. The comment listing reads the same
// table for its counts.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `comment_reactions` once per process; fails with
// "comment_reactions create: {e}".
void ensure_comment_reactions_table(Ctx& ctx);

const ModuleDescriptor& comment_reactions_module();

}  // namespace qzn
