#include "core/guards.hpp"

#include "core/text.hpp"
#include "core/texts.hpp"

namespace qzn {

namespace {
std::string shaped(std::string text, TokenForm form) {
    if (form == TokenForm::AsGiven) return text;
    return std::string(trim_ws(text));
}
}  // namespace

SessionToken read_token(const Args& a, TokenForm form) {
    return SessionToken{shaped(a.str("token"), form)};
}

std::optional<SessionToken> read_opt_token(const Args& a, TokenForm form) {
    auto text = a.opt_str("token");
    if (!text) return std::nullopt;
    return SessionToken{shaped(std::move(*text), form)};
}

std::string_view session_refusal_text(SessionRefusal refusal) {
    return refusal == SessionRefusal::Invalid ? texts::kSessionInvalid : texts::kSessionExpired;
}

SessionEntry require_session_entry(Ctx& ctx, const SessionToken& token, SessionRefusal refusal) {
    if (auto entry = session_lookup(ctx.sessions(), token.text)) return *entry;
    fail(std::string(session_refusal_text(refusal)));
}

std::int32_t require_session(Ctx& ctx, const SessionToken& token, SessionRefusal refusal) {
    return require_session_entry(ctx, token, refusal).user_id;
}

std::int32_t require_session(Ctx& ctx, const Args& a, TokenForm form, SessionRefusal refusal) {
    return require_session(ctx, read_token(a, form), refusal);
}

std::optional<std::int32_t> session_user(Ctx& ctx, const SessionToken& token) {
    if (auto entry = session_lookup(ctx.sessions(), token.text)) return entry->user_id;
    return std::nullopt;
}

}  // namespace qzn
