#include "core/guards.hpp"

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"auth"};

// The account's standing, read by primary key on every recheck in one
// statement: kept (kAccountKept) and under no ban in force. No row (the
// account was removed) refuses as well.
constexpr std::string_view kStandingSelect = "SELECT ";
constexpr std::string_view kStandingBan =
    " AND NOT (u.trust_banned <> 0 AND (u.ban_until IS NULL OR u.ban_until > NOW()))";
constexpr std::string_view kStandingFrom = " FROM users u WHERE u.id = ? LIMIT 1";
constexpr std::string_view kReadStanding = sql_join<kStandingSelect, kAccountKept, kStandingBan, kStandingFrom>;
// A database whose bans never had an end column: a set flag is a ban in
// force.
constexpr std::string_view kStandingFlagOnly = " AND u.trust_banned = 0";
constexpr std::string_view kReadStandingByFlag =
    sql_join<kStandingSelect, kAccountKept, kStandingFlagOnly, kStandingFrom>;
// "Unknown column".
constexpr unsigned kUnknownColumn = 1054;

bool account_in_standing(db::Pool& pool, std::int32_t user_id) {
    std::optional<db::Row> row;
    try {
        row = pool.query_one(kReadStanding, user_id);
    } catch (const db::DbError& e) {
        if (e.code() != kUnknownColumn) throw;
        row = pool.query_one(kReadStandingByFlag, user_id);
    }
    return row && row->opt_bool(0).value_or(false);
}

// The session of `token` while its account stands. The standing is read
// again once the last confirmation is older than the recheck period; an
// account removed, being deleted, erased or under a ban loses every session
// it holds here. When the database cannot be read the session stays (the
// commands that need the database fail on their own) and the read is tried
// again after the period.
std::optional<SessionEntry> live_session(Ctx& ctx, const SessionToken& token) {
    auto& store = ctx.sessions();
    auto entry = session_lookup(store, token.text);
    if (!entry) return std::nullopt;
    if (store.now() - entry->standing_checked_at < store.standing_recheck()) return entry;
    if (!ctx.runtime().pool.filled()) return entry;
    try {
        if (!account_in_standing(ctx.db(), entry->user_id)) {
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

void refuse_account_out_of_standing(Ctx& ctx, std::int32_t user_id) {
    revoke_user_sessions(ctx.sessions(), user_id);
    fail(std::string(texts::kSessionExpired));
}

std::optional<std::int32_t> session_user(Ctx& ctx, const SessionToken& token) {
    if (auto entry = live_session(ctx, token)) return entry->user_id;
    return std::nullopt;
}

}  // namespace qzn
