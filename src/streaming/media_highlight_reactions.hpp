#pragma once
// Reactions to highlight clips: a user holds or does not hold each of ten
// kinds on a clip, several at once if he likes. Every toggle recounts the
// clip's reactions and writes the total into its score, which ranks the
// trending list. Rows live in `highlight_reactions`, not tied to
// `highlights` by a foreign key.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `highlight_reactions` once per process; fails with
// "highlight_reactions create: {e}".
void ensure_highlight_reactions_table(Ctx& ctx);

const ModuleDescriptor& media_highlight_reactions_module();

}  // namespace qzn
