#pragma once
// Password recovery without a session, by secret question (plus date of birth
// when one is stored) or by a current authenticator code. A reset only
// replaces the password hash; it opens no session.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ctx.hpp"

namespace qzn {

// The trimmed, lower-cased answer against its stored SHA-256 hex digest,
// compared over every position.
bool verify_secret_answer(std::string_view answer, const std::optional<std::string>& stored_hash);

json auth_forgot_password_question(Ctx& ctx, const Args& a);
json auth_forgot_password_totp_available(Ctx& ctx, const Args& a);
json auth_forgot_password_reset(Ctx& ctx, const Args& a);
json auth_forgot_password_totp(Ctx& ctx, const Args& a);

std::span<const CommandBinding> recovery_commands();

}  // namespace qzn
