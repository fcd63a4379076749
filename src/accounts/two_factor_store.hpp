#pragma once
// The two-factor material kept on this machine, in the OS credential store:
// a copy of the TOTP secret and a list of ten single-use recovery codes.
// Nothing here touches the shared database.
#include <span>
#include <string>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

inline constexpr std::string_view kTwofaSecretAccount = "quenzo.2fa.secret";
inline constexpr std::string_view kTwofaRecoveryAccount = "quenzo.2fa.recovery";

// One code: five symbols, "-", five symbols from the 32-symbol alphabet
// without I and O.
std::string generate_backup_code();

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& two_factor_store_module();

}  // namespace qzn
