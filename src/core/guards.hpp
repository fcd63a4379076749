#pragma once
// How a command opens: it reads the caller's session token from its own
// arguments (core/args.hpp) and refuses a caller without a live session. Whether the token
// is trimmed first is each command's own choice, made explicit here; so is
// which refusal it answers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/session.hpp"
#include "core/texts.hpp"

namespace qzn {

// Expired answers "Session expirée, reconnecte-toi"; Invalid answers
// "Session invalide." (the staff and capability guards).
enum class SessionRefusal { Expired, Invalid };

std::string_view session_refusal_text(SessionRefusal refusal);

// Whether the account row `u` is kept, as one SQL expression on the base
// columns: not being deleted (the first step of a deletion marks it, and an
// erased account keeps the mark) nor renamed as erased. Its sessions and
// actions hold only while it is.
inline constexpr std::string_view kAccountKept =
    "(u.deletion_scheduled_at IS NULL AND u.username <> CONCAT('deleted_', u.id))";

// The caller's session, or the refusal. A session of an account that is
// removed, being deleted, erased or banned is refused too (and ends): each
// session's standing is read again, by primary key in one statement, once
// its last confirmation is older than the store's recheck period (10 s).
SessionEntry require_session_entry(Ctx& ctx, const SessionToken& token,
                                   SessionRefusal refusal = SessionRefusal::Expired);
std::int32_t require_session(Ctx& ctx, const SessionToken& token, SessionRefusal refusal = SessionRefusal::Expired);
// Reads the token and checks it in one step.
std::int32_t require_session(Ctx& ctx, const Args& a, TokenForm form = TokenForm::Trimmed,
                             SessionRefusal refusal = SessionRefusal::Expired);
// A write that found the caller's account out of standing (gone, being
// deleted, erased or banned) ends its sessions in this client and refuses
// with "Session expirée, reconnecte-toi", as the next recheck would.
[[noreturn]] void refuse_account_out_of_standing(Ctx& ctx, std::int32_t user_id);

// The call's writes are aimed at the account `user_id` too (a follow, a
// request, a message, a tip, an invitation): refused at once with `refusal`
// when the account is gone, being deleted, erased or never was; and each
// transaction of the call that writes reads the account's row again first,
// held shared until its commit, so the account's deletion waits for the
// write or is read by it (the write then refused with `refusal`).
void require_target_account(Ctx& ctx, std::int32_t user_id, std::string_view refusal = texts::kUserNotFound);
// The call's writes are no longer checked: the account the call wrote for
// was just deleted by it, and what follows is the deletion's own work.
void end_account_writes();

// The caller's user id when the token is live (and its account not banned);
// never fails.
std::optional<std::int32_t> session_user(Ctx& ctx, const SessionToken& token);

}  // namespace qzn
