#pragma once
// The stale-party clean-up: once a minute, one client of the shared database
// (the loop's turn, see src/app/tasks) deletes the parties that have ended,
// old parties with at most one member and parties whose host has not been
// seen for ten minutes, together with the rows that hang on them (members,
// bracket, invitations, transfer offers, roles, channels and messages, the
// screen-share session and the members' input devices).
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// One table whose rows belong to a party and go with it. The delete is
// `prefix` + one placeholder per party id + `suffix`.
struct PartyDependentTable {
    std::string_view table;
    std::string_view prefix;
    std::string_view suffix;
};

// The tables of the party features, in deletion order (a table read by a
// later delete's subquery comes after it). Later features add their tables
// here.
std::span<const PartyDependentTable> party_dependent_tables();

// Deletes the given parties and their dependent rows on the caller's
// transaction; a dependent table that does not exist yet is skipped.
void delete_parties_with_dependents(Ctx& ctx, db::Connection& tx, const std::vector<std::int64_t>& party_ids);

// One pass of the clean-up; the loop runs it once a minute (first pass one
// minute after start). Fails with the pool's or the table step's text; a
// failing deletion rule is logged and the next one runs.
void cleanup_stale_parties(Ctx& ctx);

// One pass of the removal of the parties of the groups being deleted (with
// their rows), a few seconds of batches; the group's job ends once they are
// gone. The loop runs it every five seconds while a job is left.
void drain_deleted_group_parties(Ctx& ctx);

const ModuleDescriptor& party_cleanup_module();

}  // namespace qzn
