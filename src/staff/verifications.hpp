#pragma once
// Account verification requests: a user asks to become Official with a
// reason, a public link and a category; staff list, approve (the tier
// becomes "official") or reject the requests, with notices and audit rows.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `verification_requests` once per process; fails
// "verification_requests create: {e}".
void ensure_verification_requests_table(Ctx& ctx);

const ModuleDescriptor& verifications_module();

}  // namespace qzn
