#pragma once
// Member ranks: a short title shown with a member inside the party
// ("admin", "mod", "member", or "custom" with a free label). The host holds
// the implicit rank "owner", never stored. Ranks are titles only: no check
// reads them. Party admins set and clear them; members list them.
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `party_member_ranks` once per process; fails with
// "party_member_ranks create: {e}".
void ensure_party_ranks_table(Ctx& ctx);

// The rank trimmed and lower-cased, or "Rang invalide ({}). Choisis admin,
// mod, member ou custom.".
std::string normalize_party_rank(std::string_view rank);
// The label to store: the trimmed label for "custom" (1 to 32 characters),
// absent for every other rank.
std::optional<std::string> normalize_rank_label(std::string_view rank, const std::optional<std::string>& label);

// `party_ranks_list`, `party_rank_set`, `party_rank_clear`.
const ModuleDescriptor& party_ranks_module();

}  // namespace qzn
