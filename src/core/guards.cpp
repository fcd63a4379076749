#include "core/guards.hpp"

#include <algorithm>
#include <memory>
#include <vector>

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

// The row of the account a write is made for, or aimed at, read in the
// write's transaction just before its commit, under a shared lock held for
// the commit: the first step of a deletion, which marks the row, waits for a
// write committing (whose rows the deletion's job then finds), and a write
// after it reads the mark. Shared, so the account's own writes at once do not
// wait for each other; without a lock while another transaction of the call
// is open, which may hold the row itself.
constexpr std::string_view kKeptHead = "SELECT ";
constexpr std::string_view kShareKeptTail = " FROM users u WHERE u.id = ? LOCK IN SHARE MODE";
constexpr std::string_view kShareKept = sql_join<kKeptHead, kAccountKept, kShareKeptTail>;
constexpr std::string_view kReadKeptTail = " FROM users u WHERE u.id = ?";
constexpr std::string_view kReadKept = sql_join<kKeptHead, kAccountKept, kReadKeptTail>;

// What each transaction of a call that changed rows reads just before its
// commit (`db::WritesFor`): the rows of the account the writes are made for
// and of the accounts they are aimed at.
struct AccountWrites {
    SessionState* sessions = nullptr;
    std::int32_t writer = 0;
    struct Target {
        std::int32_t user_id;
        std::string refusal;
    };
    std::vector<Target> targets;

    // The rows are read the lower id first, as the commands that lock
    // accounts' rows early take them, so that two calls' checks and locks
    // never wait for each other in a circle; the writer's refusal comes
    // before any target's.
    void check(db::Connection& conn, bool share_lock) const {
        const auto read = share_lock ? kShareKept : kReadKept;
        std::vector<std::int32_t> ids;
        ids.reserve(targets.size() + 1);
        if (writer != 0) ids.push_back(writer);
        for (const auto& target : targets) ids.push_back(target.user_id);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        std::vector<std::int32_t> gone;
        for (const auto id : ids) {
            const auto row = conn.query_one(read, id);
            if (!row || !row->boolean(0)) gone.push_back(id);
        }
        auto is_gone = [&](std::int32_t id) { return std::find(gone.begin(), gone.end(), id) != gone.end(); };
        if (writer != 0 && is_gone(writer)) {
            revoke_user_sessions(*sessions, writer);
            fail(std::string(texts::kSessionExpired));
        }
        for (const auto& target : targets) {
            if (is_gone(target.user_id)) fail(target.refusal);
        }
    }
};
// The current call's, while its context lives (the check holds it).
thread_local std::weak_ptr<AccountWrites> t_account_writes;

AccountWrites& account_writes(Ctx& ctx) {
    if (auto writes = t_account_writes.lock()) return *writes;
    auto writes = std::make_shared<AccountWrites>();
    writes->sessions = &ctx.sessions();
    db::WritesFor::act_for([writes](db::Connection& conn, bool share_lock) { writes->check(conn, share_lock); });
    t_account_writes = writes;
    return *writes;
}

// From the session's check on, the call's writes are the account's: each
// transaction that changed rows reads the account's row before its commit,
// and one that finds it gone, being deleted or erased is refused and ends the
// account's sessions here.
void write_for_account(Ctx& ctx, std::int32_t user_id) {
    account_writes(ctx).writer = user_id;
}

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

std::optional<SessionEntry> writing_session(Ctx& ctx, const SessionToken& token) {
    auto entry = live_session(ctx, token);
    if (entry) write_for_account(ctx, entry->user_id);
    return entry;
}

}  // namespace

std::string_view session_refusal_text(SessionRefusal refusal) {
    return refusal == SessionRefusal::Invalid ? texts::kSessionInvalid : texts::kSessionExpired;
}

SessionEntry require_session_entry(Ctx& ctx, const SessionToken& token, SessionRefusal refusal) {
    if (auto entry = writing_session(ctx, token)) return *entry;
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
    if (auto entry = writing_session(ctx, token)) return entry->user_id;
    return std::nullopt;
}

void require_target_account(Ctx& ctx, std::int32_t user_id, std::string_view refusal) {
    if (user_id <= 0) fail(std::string(refusal));
    const auto row = db_step("users check", [&] { return ctx.db().query_one(kReadKept, user_id); });
    if (!row || !row->boolean(0)) fail(std::string(refusal));
    auto& targets = account_writes(ctx).targets;
    const bool known = std::any_of(targets.begin(), targets.end(), [&](const auto& t) { return t.user_id == user_id; });
    if (!known) targets.push_back({user_id, std::string(refusal)});
}

void end_account_writes() {
    db::WritesFor::act_for(nullptr);
    t_account_writes.reset();
}

}  // namespace qzn
