#pragma once
// Which kinds of party a group allows, and whether its statistics view is
// shown: seven switches stored as columns of `groups`, read by any member
// and set by the group's owner and admins (and the platform owner). The
// platform host group allows everything; its switches are never stored.
#include <optional>
#include <string>
#include <string_view>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

struct PartyFlagsDto {
    bool community = true;
    bool share = true;
    bool dedicated = true;
    bool dedicated_local = true;
    bool matchmaking = true;
    bool tournament = true;
    bool stats = true;
};
constexpr std::string_view record_name(const PartyFlagsDto*) {
    return "PartyFlagsDto";
}
// The seven keys in order; `dedicatedLocal` is camelCase.
template <typename V, typename R>
requires same_record<R, PartyFlagsDto>
void visit(V& v, R& r) {
    v.field("community", r.community);
    v.field("share", r.share);
    v.field("dedicated", r.dedicated);
    v.field("dedicatedLocal", r.dedicated_local);
    v.field("matchmaking", r.matchmaking);
    v.field("tournament", r.tournament);
    v.field("stats", r.stats);
}
// The `flags` argument: an object with the seven boolean keys, or an array
// of seven booleans in that order; anything else is an argument error.
PartyFlagsDto read_party_flags(const Args& a, std::string_view key);

// The switch of a normalised kind; false for any other text.
bool party_kind_allowed(const PartyFlagsDto& flags, std::string_view kind);

// Adds the seven columns to `groups` where missing, once per process; fails
// with "groups.{column} introspect: {e}" or "ALTER groups add {column}: {e}".
void ensure_party_flag_columns(Ctx& ctx);

// The group's switches; fails with the texts above, "Groupe introuvable." or
// "read party flags: {e}".
PartyFlagsDto load_party_flags(Ctx& ctx, std::string_view group_id);

// `group_party_flags_get`, `group_party_flags_set`.
const ModuleDescriptor& party_kinds_module();

}  // namespace qzn
