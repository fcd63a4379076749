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

namespace qzn {

// True or false for the code at the current time; throws CommandError for a
// blank secret, a malformed code, an undecodable or too short secret, or a
// clock before 1970.
bool verify_totp_code(std::string_view secret_base32, std::string_view code);

// The current code of a Base32 secret (for tests and tools).
std::string current_totp_code(std::string_view secret_base32, std::int64_t step_offset = 0);

// Throws "Active d'abord la 2FA (scan du QR) avant ce réglage." unless the
// account holds a secret.
void require_twofa_enabled(Ctx& ctx, std::int32_t user_id);

json auth_2fa_generate_secret(Ctx& ctx, const Args& a);
json auth_2fa_verify_code(Ctx& ctx, const Args& a);
json auth_2fa_enroll(Ctx& ctx, const Args& a);
json auth_2fa_status(Ctx& ctx, const Args& a);
json auth_2fa_set_login_required(Ctx& ctx, const Args& a);
json auth_2fa_set_recovery_enabled(Ctx& ctx, const Args& a);
json auth_2fa_disable_account(Ctx& ctx, const Args& a);

std::span<const CommandBinding> two_factor_commands();

}  // namespace qzn
