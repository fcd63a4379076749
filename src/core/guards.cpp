#include "core/guards.hpp"

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"auth"};

// How long a confirmed standing holds before the next command reads it
// again: a ban made from another client ends the session within this time,
// while a command costs at most one primary-key read per session per period.
constexpr std::chrono::seconds kStandingRecheck{10};

// Whether the account is under a ban: the base flag, read by primary key on
// every recheck; the end of a temporary ban only when the flag is set.
constexpr std::string_view kBanFlag = "SELECT trust_banned FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kBanRunning =
    "SELECT (ban_until IS NULL OR ban_until > NOW()) AS running FROM users WHERE id = ? LIMIT 1";

// A set flag whose end cannot be read counts as a ban in force; a lost
// server passes on, and the session stays as it does when the flag cannot
// be read.
bool account_banned(db::Pool& pool, std::int32_t user_id) {
    const auto flag = pool.query_one(kBanFlag, user_id);
    if (!flag || !flag->opt_bool(0).value_or(false)) return false;
    try {
        const auto running = pool.query_one(kBanRunning, user_id);
        return !running || running->opt_bool(0).value_or(true);
    } catch (const db::DbError& e) {
        kLog.warn("ban end read for user {}: {}", user_id, e.what());
        pass_on_lost_server(e);
        return true;
    }
}

// The session of `token` while its account is not banned. The standing is
// read again once the last confirmation is older than the recheck period; a
// banned account loses every session it holds here. When the database
// cannot be read the session stays (the commands that need the database fail
// on their own) and the read is tried again after the period.
std::optional<SessionEntry> live_session(Ctx& ctx, const SessionToken& token) {
    auto& store = ctx.sessions();
    auto entry = session_lookup(store, token.text);
    if (!entry) return std::nullopt;
    if (store.now() - entry->standing_checked_at < kStandingRecheck) return entry;
    if (!ctx.runtime().pool.filled()) return entry;
    try {
        if (account_banned(ctx.db(), entry->user_id)) {
            revoke_user_sessions(store, entry->user_id);
            return std::nullopt;
        }
    } catch (const std::exception& e) {
        kLog.warn("account standing read for user {}: {}", entry->user_id, e.what());
    }
    mark_standing_checked(store, token.text);
    return entry;
}

}  // namespace

std::string_view session_refusal_text(SessionRefusal refusal) {
    return refusal == SessionRefusal::Invalid ? texts::kSessionInvalid : texts::kSessionExpired;
}

SessionEntry require_session_entry(Ctx& ctx, const SessionToken& token, SessionRefusal refusal) {
    if (auto entry = live_session(ctx, token)) return *entry;
    fail(std::string(session_refusal_text(refusal)));
}

std::int32_t require_session(Ctx& ctx, const SessionToken& token, SessionRefusal refusal) {
    return require_session_entry(ctx, token, refusal).user_id;
}

std::int32_t require_session(Ctx& ctx, const Args& a, TokenForm form, SessionRefusal refusal) {
    return require_session(ctx, read_token(a, form), refusal);
}

std::optional<std::int32_t> session_user(Ctx& ctx, const SessionToken& token) {
    if (auto entry = live_session(ctx, token)) return entry->user_id;
    return std::nullopt;
}

}  // namespace qzn
