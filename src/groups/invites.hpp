#pragma once
// Invite codes: the table `quenzo_invite_codes`, the making of codes and the
// commands that create, list and revoke a group's codes. Joins by code read
// and count them (see joining).
#include <string>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `quenzo_invite_codes` once per process; throws CommandError when
// it cannot.
void ensure_invite_codes_table(Ctx& ctx);

// Ten upper-case hexadecimal characters from the secure random source.
std::string generate_invite_code();

const ModuleDescriptor& invites_module();

}  // namespace qzn
