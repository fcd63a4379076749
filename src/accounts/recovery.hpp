#pragma once
// Password recovery without a session, by secret question (plus date of birth
// when one is stored) or by a current authenticator code. A reset only
// replaces the password hash; it opens no session.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The trimmed, lower-cased answer against its stored SHA-256 hex digest,
// compared over every position.
bool verify_secret_answer(std::string_view answer, const std::optional<std::string>& stored_hash);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& recovery_module();

}  // namespace qzn
