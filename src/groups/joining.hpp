#pragma once
// Joining a group: by invite code, link or public group id under the group's
// join security (rate limit, honeypot, script challenge, approval), and the
// direct join of a public group by id. Owns the join-security tables
// `group_security_config` and `group_join_requests`.
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates the two join-security tables once per process; throws CommandError
// "group_security_config create: {e}" or "group_join_requests create: {e}".
void ensure_group_join_tables(Ctx& ctx);

// The code of a pasted text: after trimming, the text after the last slash
// when something follows it, else the whole text.
std::string extract_invite_code(std::string_view pasted);

// Whether a script-challenge token has the join dialog's form: "t1:", base-36
// digits, ":" and the first 8 characters of the code.
bool is_valid_join_challenge(std::string_view token, std::string_view code);

const ModuleDescriptor& joining_module();

}  // namespace qzn
