#pragma once
// Looking-for-group listings ("annonces"): the two tables, the rules that
// normalise what a player fills in (game, rank, region, roles, languages,
// texts and group size) and the publishing command. Browsing, joining and
// leaving live in parties/lfg_membership.
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `lfg_listings` and `lfg_members` once per process; fails with
// "lfg_listings create: {e}" or "lfg_members create: {e}" and tries again at
// the next call.
void ensure_lfg_tables(Ctx& ctx);

// The canonical entry of `allowed` that equals the trimmed value, ASCII
// letters folded; `fallback` when none does.
std::string normalize_lfg_choice(std::string_view value, const std::vector<std::string_view>& allowed,
                                 std::string_view fallback);
// The known roles in order of first appearance, without repeats; "Any" when
// none is known.
std::vector<std::string> normalize_lfg_roles(const std::vector<std::string>& roles);
// Up to five two-letter codes in upper case, without repeats; "FR" when none
// is well formed.
std::vector<std::string> normalize_lfg_languages(const std::vector<std::string>& languages);

const ModuleDescriptor& lfg_listings_module();

}  // namespace qzn
