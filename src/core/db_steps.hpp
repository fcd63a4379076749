#pragma once
// The failure toolkit of command bodies and loops:
// - `db_step` turns a database failure into the command's failure
//   "{label}: {cause}" and logs the cause;
// - `best_effort` runs side work that may fail, logs the failure and goes on;
// - `ensure_once` runs a table-creation step once per process and database;
// - row readers that fall back to a neutral value when a column is missing,
//   NULL or of another kind, so one odd column never fails a whole listing.
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <string_view>
#include <type_traits>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/schema_changes.hpp"
#include "core/text_bounds.hpp"

namespace qzn {

inline constexpr Logger kDbLog{"db"};
// How every failure of the pool itself begins (`db::PoolCell::get`).
inline constexpr std::string_view kDbPoolFailure = "Connexion base de données : ";

// Where a lost write conflict goes. Inside a unit of work that can run again
// (a command under the dispatcher, a loop pass, a `db_transaction_step`), the
// conflict is passed on as it is, to the point that runs the work again;
// outside one it is the step's failure, in French.
struct ConflictScope {
    static inline thread_local int depth = 0;
    ConflictScope() { ++depth; }
    ~ConflictScope() { --depth; }
    ConflictScope(const ConflictScope&) = delete;
    ConflictScope& operator=(const ConflictScope&) = delete;
    static bool active() { return depth > 0; }
};

// The command's failure for a database step that failed: "{label}: {cause}",
// logged with the label. A server that is down or silent answers its own
// sentence alone: the user has nothing to do with the statement that met it,
// only with the server being back.
[[noreturn]] inline void fail_db_step(std::string_view label, const db::DbError& e) {
    kDbLog.warn("{}: {}", label, e.cause());
    if (dynamic_cast<const db::UnavailableError*>(&e)) fail(std::string(e.what()));
    // The text it is written from is the label's pattern in the front end's
    // tables, "{label}: {}".
    throw CommandError(fmt::format("{}: {}", label, e.what()), refusal_key(fmt::format("{}: {{}}", label)));
}

// Runs `fn` (one or a few statements) and turns a database failure into the
// command's failure "{label}: {cause}" (`fail_db_step`).
template <typename Fn>
auto db_step(std::string_view label, Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const db::DbError& e) {
        if (e.is_conflict() && ConflictScope::active()) throw;
        fail_db_step(label, e);
    }
}

// The transaction lost to another writer (InnoDB deadlock victim, Galera
// certification failure, a row lock held past the lock wait) and is rolled
// back whole.
inline bool is_deadlock(const db::DbError& e) {
    return e.is_conflict();
}

namespace detail {
// How many times a unit of work that keeps losing write conflicts runs.
inline constexpr int kConflictRuns = 5;
// How many of its runs may end on a lock wait that ran out: each took
// seconds already (`db::kLockWait`), so the holder gets two more chances (a
// removal of an account, or another client's schema step on a table the
// work reads, may hold its rows longer than one wait on a loaded machine).
inline constexpr int kLockWaitRuns = 3;
// How many of its runs a replicated schema change (or a KILL QUERY) may
// interrupt: once more, then the user reads the French sentence.
inline constexpr int kInterruptedRuns = 2;
// How many of its runs may meet a session whose rights or schema changed
// under it (`db::DbError::is_stale_session`): a few more, on fresh sessions,
// each after a pause that lets a schema change landing meanwhile (another
// client's bring-up making a table a trigger reads) end.
inline constexpr int kRenewedRuns = 4;
inline constexpr std::chrono::milliseconds kRenewedPause{40};
// A short pause that grows with the run and differs between clients, so two
// writers that just collided do not collide again.
inline void conflict_pause(int run) {
    static thread_local std::minstd_rand draw(
        static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id()) ^
                              static_cast<std::size_t>(std::chrono::steady_clock::now().time_since_epoch().count())));
    std::uniform_int_distribution<int> pause_ms(1, 10 * run);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(draw)));
}
// The run counter of the transactions steps open on this thread.
inline thread_local int transaction_step_depth = 0;
}  // namespace detail

namespace detail {
// What a unit of work that runs again on a write conflict does with its
// other database failures, and when it may run again.
enum class OtherFailures { Fail, PassOn };
enum class RunAgain { Always, WhileNothingDurable };

template <typename Fn>
auto run_again_on_conflict(std::string_view label, Fn&& fn, OtherFailures other, RunAgain when) -> decltype(fn()) {
    int lock_waits = 0, interruptions = 0, renewals = 0;
    for (int run = 1;; ++run) {
        const auto writes_before = db::committed_writes();
        try {
            ConflictScope scope;
            std::optional<db::CausalBegins> causal;
            if (run > 1) causal.emplace();
            return fn();
        } catch (const db::DbError& e) {
            if (!e.is_conflict() && other == OtherFailures::PassOn) throw;
            if (e.is_lock_wait()) ++lock_waits;
            if (e.is_interrupted()) ++interruptions;
            if (e.is_stale_session()) ++renewals;
            const bool may = e.is_conflict() && run < kConflictRuns && lock_waits < kLockWaitRuns &&
                             interruptions < kInterruptedRuns && renewals < kRenewedRuns &&
                             (when == RunAgain::Always || db::committed_writes() == writes_before);
            if (may) {
                kDbLog.info("{}: {}, run {} of {}", label,
                            e.is_lock_wait()       ? "lock wait"
                            : e.is_stale_session() ? fmt::format("session renewed ({})", e.cause())
                                                   : "write conflict",
                            run + 1, kConflictRuns);
                if (e.is_stale_session()) std::this_thread::sleep_for(kRenewedPause * renewals);
                conflict_pause(run);
                continue;
            }
            fail_db_step(label, e);
        }
    }
}
}  // namespace detail

// Runs `fn`, one whole transaction begun inside it, like `db_step`; a
// transaction that lost a write conflict (two clients writing the same rows
// at once, on one server or on two nodes of a cluster) is run again from the
// start, up to five runs in all (two ending on a row lock whose wait ran
// out), after which the user reads the French sentence `db::kDbConflict`
// after the label. A step nested in another runs once: the outer one runs
// the whole transaction again.
template <typename Fn>
auto db_transaction_step(std::string_view label, Fn&& fn) -> decltype(fn()) {
    if (detail::transaction_step_depth > 0) return fn();
    struct Depth {
        Depth() { ++detail::transaction_step_depth; }
        ~Depth() { --detail::transaction_step_depth; }
    } depth;
    return detail::run_again_on_conflict(label, std::forward<Fn>(fn), detail::OtherFailures::Fail,
                                         detail::RunAgain::Always);
}

// Runs a whole unit of work, a command or a loop pass, and runs it again from
// the start when a write conflict escaped it while it had made nothing
// durable yet (its transaction was rolled back, and no write of it outside a
// transaction had landed), up to five runs. A conflict it cannot run again
// answers the French sentence `db::kDbConflict` with the label; other
// failures pass on as they are.
template <typename Fn>
auto rerun_on_conflict(std::string_view label, Fn&& fn) -> decltype(fn()) {
    return detail::run_again_on_conflict(label, std::forward<Fn>(fn), detail::OtherFailures::PassOn,
                                         detail::RunAgain::WhileNothingDurable);
}

// One statement of a transaction run by `db_transaction_step`: a database
// failure becomes the command's failure "{label}: {cause}", except a write
// conflict, which is passed on as it is so that the whole transaction runs
// again.
template <typename Fn>
auto tx_step(std::string_view label, Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const db::DbError& e) {
        if (e.is_conflict()) throw;
        fail_db_step(label, e);
    }
}

// Whether the write that failed with `e` met a unique key: any of them, or
// the one named `key`.
inline bool is_duplicate_on(const db::DbError& e, std::string_view key = {}) {
    if (!e.is_duplicate_key()) return false;
    if (key.empty()) return true;
    const auto entry = duplicate_entry(e.cause());
    return entry && entry->key == key;
}

// Runs `fn` like `db_step`, except when its write meets a unique key: another
// client wrote the same value between the command's check and this write (or
// one click arrived twice). `taken()` answers then, as the check would have
// had it come later: it fails with the command's own sentence, or gives what
// the command answers when the row is there already.
template <typename Fn, typename Taken>
auto unique_step(std::string_view label, Fn&& fn, Taken&& taken) -> decltype(fn()) {
    return db_step(label, [&]() -> decltype(fn()) {
        try {
            return fn();
        } catch (const db::DbError& e) {
            if (!e.is_duplicate_key()) throw;
            kDbLog.info("{}: {}", label, e.cause());
            return taken();
        }
    });
}

// Called from the handler of `e`, the failure of a read that a check (a
// right, a membership, a rank, a block, a count) needed: when it says that
// the database server is down or silent, or that it ended the read as too
// long, it passes on, so that the user
// reads the pool's sentence rather than a refusal. That is the pool's own
// failure, passed on as it is, or a step's failure that carries its
// sentence, which becomes the sentence alone. A read that lost a conflict
// (interrupted by the server, a lock wait that ran out) read nothing either:
// inside a unit of work that can run again it passes on as it is, for the
// whole to run again; outside one the user reads the conflict sentence.
// Any other failure returns, for the check's own handling.
inline void pass_on_lost_server(const std::exception& e) {
    if (dynamic_cast<const db::UnavailableError*>(&e)) throw;
    if (const auto* db_error = dynamic_cast<const db::DbError*>(&e); db_error && db_error->is_conflict()) {
        if (ConflictScope::active()) throw;
        fail(std::string(db_error->is_stale_session() ? db::kDbSchemaChanged : db::kDbConflict));
    }
    for (std::string_view sentence :
         {db::kDbUnreachable, db::kDbNoAnswer, db::kDbTooLong, db::kDbConflict, db::kDbSchemaChanged})
        if (std::string_view(e.what()).find(sentence) != std::string_view::npos) fail(std::string(sentence));
    // The pool could not be made (`Ctx::db`): its whole text says why, a
    // set-up step the server refused included.
    if (std::string_view(e.what()).starts_with(kDbPoolFailure)) fail(std::string(e.what()));
}

namespace detail {
// `best_effort` and `check_read`: a failure of `fn` is logged and the answer
// is empty; `lost_server` says what becomes of a server that is down or
// silent.
enum class LostServer { Logged, PassOn };

// Whether the failure `e` of a check's read outside any unit of work that
// can run again, and outside a transaction, is one the read meets again only
// by bad luck: the server interrupted it, or it lost a conflict. Nothing of
// it stayed, so it runs once more.
inline bool read_runs_again(const std::exception& e) {
    const auto* db_error = dynamic_cast<const db::DbError*>(&e);
    return db_error && db_error->is_conflict() && !ConflictScope::active() && db::open_transactions() == 0;
}

template <typename Fn>
auto logged_or_empty(const Logger& log, std::string_view label, Fn&& fn, LostServer lost_server) {
    using Result = decltype(fn());
    const auto report = [&](const std::exception& e) {
        if (auto db_error = dynamic_cast<const db::DbError*>(&e);
            db_error && db_error->is_conflict() && db::open_transactions() > 0 && ConflictScope::active())
            throw;
        if (label.empty()) {
            log.warn("{}", e.what());
        } else {
            log.warn("{}: {}", label, e.what());
        }
        if (lost_server == LostServer::PassOn) pass_on_lost_server(e);
    };
    // A check's read is run once more after a conflict that nothing else
    // runs again (see `read_runs_again`).
    const int runs = lost_server == LostServer::PassOn ? 2 : 1;
    for (int run = 1;; ++run) {
        if constexpr (std::is_void_v<Result>) {
            try {
                fn();
                return true;
            } catch (const std::exception& e) {
                if (run < runs && read_runs_again(e)) {
                    log.info("{}: {}, read once more", label, e.what());
                    continue;
                }
                report(e);
                return false;
            }
        } else {
            try {
                return std::optional<Result>(fn());
            } catch (const std::exception& e) {
                if (run < runs && read_runs_again(e)) {
                    log.info("{}: {}, read once more", label, e.what());
                    continue;
                }
                report(e);
                return std::optional<Result>();
            }
        }
    }
}
}  // namespace detail

// Runs side work whose failure must not fail the caller: the failure is
// logged as "[area] {label}: {cause}" ("[area] {cause}" for an empty label).
// Answers whether `fn` succeeded (or its value, when it gives one). A write
// conflict met while a transaction is open is no side matter: the server
// rolled that transaction back, so it is passed on for the whole to run
// again.
template <typename Fn>
auto best_effort(const Logger& log, std::string_view label, Fn&& fn) {
    return detail::logged_or_empty(log, label, std::forward<Fn>(fn), detail::LostServer::Logged);
}

// Reads what a check needs (a right, a membership, a rank, a block, a
// count), like `best_effort`: a failure is logged and the answer is empty,
// for the check to read as it reads a missing row. A server that is down or
// silent is no such answer: it passes on (`pass_on_lost_server`), and the
// user reads that the check could not run, never that he lacks the right.
// Nor is a read the server interrupted or that lost a conflict: it runs once
// more (with its whole unit of work, or alone outside one), then the user
// reads the conflict sentence, never a zero or a missing row.
template <typename Fn>
auto check_read(const Logger& log, std::string_view label, Fn&& fn) {
    return detail::logged_or_empty(log, label, std::forward<Fn>(fn), detail::LostServer::PassOn);
}

// The failure of a check (a permission, a block, a sanction) whose read
// failed, called from the handler of that failure: the action stays barred,
// but the user reads that the check could not run, never that he is barred.
// That is the pool's sentence when the server cannot be reached (as it is, or
// wrapped by a step in its label), else `otherwise`. A write conflict passes
// on, for its unit of work to run again.
[[noreturn]] inline void fail_unread_check(const Logger& log, std::string_view label, const std::exception& e,
                                           std::string_view otherwise) {
    log.warn("{}: {}", label, e.what());
    if (const auto* db_error = dynamic_cast<const db::DbError*>(&e); db_error && db_error->is_conflict()) throw;
    pass_on_lost_server(e);
    fail(std::string(otherwise));
}

// Runs `fn` the first time `name` is ensured in this process (for this
// runtime's database); a failed run is tried again at the next call. Two
// first calls at once run it once. What it writes is set-up, safe to meet
// again: a unit of work that ran it may still run again on a conflict,
// also one that `fn` itself lost after some of its set-up had landed (two
// clients' first calls making the same set-up at once), which then runs
// `fn` again.
template <typename Fn>
void ensure_once(Ctx& ctx, std::string_view name, Fn&& fn) {
    auto& ensured = ctx.ensured();
    if (ensured.is_ensured(name)) return;
    auto guard = ensured.first_run_lock(name);
    if (ensured.is_ensured(name)) return;
    const auto writes_before = db::committed_writes();
    try {
        fn();
    } catch (...) {
        db::forget_committed_writes_since(writes_before);
        throw;
    }
    db::forget_committed_writes_since(writes_before);
    ensured.mark(name);
}

// Whether `table` of the current database has `column`; fails with
// "{table}.{column} introspect: {e}". Table and column names are the
// caller's constants, never input.
inline bool column_exists(db::Connection& conn, std::string_view table, std::string_view column) {
    return db_step(fmt::format("{}.{} introspect", table, column), [&] {
        auto row = conn.query_one(
            "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND "
            "COLUMN_NAME = ?",
            table, column);
        return row && row->i64(0) > 0;
    });
}

// Adds `column` with `definition` to `table` when the column is missing; a
// column another client added in the meantime counts as added. Fails with
// "{table}.{column} introspect: {e}" or "ALTER {table} add {column}: {e}".
inline void add_missing_column(db::Connection& conn, std::string_view table, std::string_view column,
                               std::string_view definition) {
    if (column_exists(conn, table, column)) return;
    db_step(fmt::format("ALTER {} add {}", table, column), [&] {
        exec_schema_change(conn, fmt::format("ALTER TABLE `{}` ADD COLUMN `{}` {}", table, column, definition));
    });
}

// --- Row readers with fallbacks ---------------------------------------------

inline std::int64_t i64_or(const db::Row& row, std::string_view column, std::int64_t fallback = 0) {
    auto i = row.find(column);
    if (!i) return fallback;
    return row.opt_i64(*i).value_or(fallback);
}
inline std::int32_t i32_or(const db::Row& row, std::string_view column, std::int32_t fallback = 0) {
    auto i = row.find(column);
    if (!i) return fallback;
    return row.opt_i32(*i).value_or(fallback);
}
inline double f64_or(const db::Row& row, std::string_view column, double fallback = 0.0) {
    auto i = row.find(column);
    if (!i) return fallback;
    return row.opt_f64(*i).value_or(fallback);
}
inline bool bool_or(const db::Row& row, std::string_view column, bool fallback = false) {
    auto i = row.find(column);
    if (!i) return fallback;
    return row.opt_bool(*i).value_or(fallback);
}
inline std::string str_or(const db::Row& row, std::string_view column, std::string_view fallback = "") {
    auto i = row.find(column);
    if (!i) return std::string(fallback);
    auto v = row.opt_str(*i);
    return v ? std::move(*v) : std::string(fallback);
}
// Absent when the column is missing or NULL.
inline std::optional<std::string> opt_str_or_none(const db::Row& row, std::string_view column) {
    auto i = row.find(column);
    return i ? row.opt_str(*i) : std::nullopt;
}
inline std::optional<std::int64_t> opt_i64_or_none(const db::Row& row, std::string_view column) {
    auto i = row.find(column);
    return i ? row.opt_i64(*i) : std::nullopt;
}
inline std::optional<std::int32_t> opt_i32_or_none(const db::Row& row, std::string_view column) {
    auto i = row.find(column);
    return i ? row.opt_i32(*i) : std::nullopt;
}

// A column as JSON text, or null (NULL, missing or unreadable).
inline json text_or_null(const db::Row& row, std::string_view column) {
    auto v = opt_str_or_none(row, column);
    return v ? json(std::move(*v)) : json(nullptr);
}
// A column as a JSON 32-bit integer, or null.
inline json i32_or_null(const db::Row& row, std::string_view column) {
    auto v = opt_i32_or_none(row, column);
    return v ? json(*v) : json(nullptr);
}
// A column as a JSON 64-bit integer, or null.
inline json i64_or_null(const db::Row& row, std::string_view column) {
    auto v = opt_i64_or_none(row, column);
    return v ? json(*v) : json(nullptr);
}

}  // namespace qzn
