#pragma once
// The two-factor material kept on this machine, in the OS credential store:
// a copy of the TOTP secret and a list of ten single-use recovery codes.
// Nothing here touches the shared database.
#include <span>
#include <string>

#include "core/ctx.hpp"

namespace qzn {

inline constexpr std::string_view kTwofaSecretAccount = "quenzo.2fa.secret";
inline constexpr std::string_view kTwofaRecoveryAccount = "quenzo.2fa.recovery";

// One code: five symbols, "-", five symbols from the 32-symbol alphabet
// without I and O.
std::string generate_backup_code();

json auth_2fa_save_secret(Ctx& ctx, const Args& a);
json auth_2fa_load_secret(Ctx& ctx, const Args& a);
json auth_2fa_clear_secret(Ctx& ctx, const Args& a);
json auth_2fa_generate_recovery_codes(Ctx& ctx, const Args& a);
json auth_2fa_load_recovery_codes(Ctx& ctx, const Args& a);
json auth_2fa_consume_recovery_code(Ctx& ctx, const Args& a);
json auth_2fa_clear_recovery_codes(Ctx& ctx, const Args& a);

std::span<const CommandBinding> two_factor_store_commands();

}  // namespace qzn
