#pragma once
// Two-factor authentication on the account: TOTP secrets (RFC 6238, SHA-1,
// 6 digits, 30 s, one step either side), their key URI and QR image, the
// enrolment, and the account flags (code required at sign-in, password
// recovery by code).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// True or false for the code at the current time; throws CommandError for a
// blank secret, a malformed code, an undecodable or too short secret, or a
// clock before 1970.
bool verify_totp_code(std::string_view secret_base32, std::string_view code);

// The sign-in form of the check, for a code typed for the account: true
// only when `verify_totp_code` holds and the code's time step is later than
// the last one the account had accepted, that step being then remembered in
// the shared database (a code is accepted once, by any client). A replay
// answers false, like a wrong code. Throws the texts of `verify_totp_code`
// or "Erreur base de données : {e}".
bool accept_account_totp(Ctx& ctx, std::int32_t user_id, std::string_view secret_base32, std::string_view code);
// The checks of the secret's presence and the code's form that come before
// any comparison, with the same texts: a code refused here is no guess.
void require_totp_form(std::string_view secret_base32, std::string_view code);

// The current code of a Base32 secret (for tests and tools).
std::string current_totp_code(std::string_view secret_base32, std::int64_t step_offset = 0);

// Throws "Active d'abord la 2FA (scan du QR) avant ce réglage." unless the
// account holds a secret.
void require_twofa_enabled(Ctx& ctx, std::int32_t user_id);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& two_factor_module();

}  // namespace qzn
