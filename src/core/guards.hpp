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

namespace qzn {

// Expired answers "Session expirée, reconnecte-toi"; Invalid answers
// "Session invalide." (the staff and capability guards).
enum class SessionRefusal { Expired, Invalid };

std::string_view session_refusal_text(SessionRefusal refusal);

// The caller's session, or the refusal. A session of a banned account is
// refused too (and ends): each session's standing is read again, by primary
// key, once its last confirmation is ten seconds old.
SessionEntry require_session_entry(Ctx& ctx, const SessionToken& token,
                                   SessionRefusal refusal = SessionRefusal::Expired);
std::int32_t require_session(Ctx& ctx, const SessionToken& token, SessionRefusal refusal = SessionRefusal::Expired);
// Reads the token and checks it in one step.
std::int32_t require_session(Ctx& ctx, const Args& a, TokenForm form = TokenForm::Trimmed,
                             SessionRefusal refusal = SessionRefusal::Expired);
// The caller's user id when the token is live (and its account not banned);
// never fails.
std::optional<std::int32_t> session_user(Ctx& ctx, const SessionToken& token);

}  // namespace qzn
