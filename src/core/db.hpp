#pragma once
// The shared MariaDB database: one process-wide connection pool and a small
// query API over prepared statements with `?` placeholders. SQL is never built
// from input; values are always bound.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/json.hpp"

struct st_mysql;
struct st_mysql_stmt;

namespace qzn::db {

// A database failure. `what()` is the database's (or the pool's) own text,
// which commands prefix with the name of their failing step; for a lost
// write conflict it is already the French sentence, the server's own text
// being `cause()`.
class DbError : public std::runtime_error {
public:
    DbError(std::string message, unsigned code = 0, std::string cause = {})
        : std::runtime_error(std::move(message)), code_(code), cause_(std::move(cause)) {}
    unsigned code() const { return code_; }
    // The server's or the driver's text, for the logs.
    const char* cause() const { return cause_.empty() ? what() : cause_.c_str(); }
    // Duplicate key on a unique index (server error 1062).
    bool is_duplicate_key() const { return code_ == 1062; }
    // The transaction lost to another writer and was rolled back whole: an
    // InnoDB deadlock victim on one server (1213), a write set that failed
    // certification or was aborted by a replicated one on a Galera cluster
    // (reported with the same code), or a row changed since this
    // transaction's snapshot read it (1020). Running it again from the start
    // is safe and usually succeeds. A row lock that another session held for
    // longer than the lock wait (1205) counts too: the server undid only the
    // waiting statement, but whoever meets it ends the whole transaction
    // (rolled back as the failure unwinds it) before anything runs again.
    // A statement that a schema change replicated from another node (or an
    // operator's KILL QUERY) interrupted (1317) counts too: nothing of it
    // stayed, and it is run again once.
    // A transaction whose snapshot is older than a table it came to read or
    // write, made or rebuilt meanwhile by another client's bring-up (1412,
    // "Table definition has changed"), counts too: the server undid the
    // statement, and the transaction is rolled back and run again.
    // A write the server refused on a session whose rights or view of the
    // schema changed under it (see `is_stale_session`) counts too: it runs
    // again, a few times, on fresh sessions.
    bool is_conflict() const { return is_conflict_code(code_) || stale_session_; }
    // The server refused a write for a right (1142, 1143, 1044) or for a
    // table it cannot see although the table is there (1146): a session
    // keeps the database rights of its start, and a trigger made since runs
    // with them, so a GRANT or a trigger made while the client runs (another
    // client's bring-up) fails the older sessions' writes. `what()` is
    // `kDbSchemaChanged`; the
    // connection that met it is not used again, nor is any connection of
    // its pool opened before then.
    bool is_stale_session() const { return stale_session_; }
    static DbError stale_session(unsigned code, std::string cause) {
        DbError out(kSchemaChangedText, code, std::move(cause));
        out.stale_session_ = true;
        return out;
    }
    // The lock wait ran out (see `kLockWait`): each run of it cost seconds.
    bool is_lock_wait() const { return code_ == kLockWaitTimeoutCode; }
    bool is_interrupted() const { return code_ == kInterruptedCode; }
    static bool is_conflict_code(unsigned code) {
        return code == 1213 || code == 1020 || code == kLockWaitTimeoutCode || code == kInterruptedCode ||
               code == kTableChangedCode;
    }
    static constexpr unsigned kLockWaitTimeoutCode = 1205;
    static constexpr unsigned kInterruptedCode = 1317;
    static constexpr unsigned kTableChangedCode = 1412;

    static constexpr const char* kSchemaChangedText =
        "Base de données : le schéma ou les droits du compte ont changé pendant la requête, réessaie dans un "
        "instant.";

private:
    unsigned code_;
    std::string cause_;
    bool stale_session_ = false;
};

// The code a failure stands for: a trigger whose reading failed (1710, 1711)
// for a lost write conflict, a lock wait, an interruption or a body read
// while it was being rewritten answers that
// conflict's code; so does the same failure met again on the table the
// server keeps open with it (1064, "Trigger '...' has an error in its
// body"). Any other code is itself.
unsigned code_behind_trigger_failure(unsigned code, const char* message);
// The trigger a failure of its reading names ("Trigger 'name' has an error
// in its body"), or nothing.
std::optional<std::string> unread_trigger_of(unsigned code, const char* message);
// Whether a failure of a trigger's reading names no trigger ("Unknown
// trigger has an error in its body": the server could not even read the
// name of a body it read as empty or cut).
bool is_unnamed_trigger_failure(std::string_view message);
// The tables a statement (or a trigger's body) names after UPDATE, INTO,
// FROM and JOIN, without quotes nor schema, each once, in order.
std::vector<std::string> statement_tables(std::string_view sql);

// The statement without its index hints ("FORCE INDEX (...)", also "FOR
// ORDER BY"), or nothing when it has none: a statement whose hint names an
// index still being built runs once more without it.
std::optional<std::string> without_index_hints(std::string_view sql);

// The texts a user reads when the database server cannot be reached or does
// not answer in time. The driver's own (English) cause goes to the error
// output with the "[db]" tag instead.
inline constexpr const char* kDbUnreachable =
    "Connexion base de données : serveur injoignable, réessaie dans un instant.";
inline constexpr const char* kDbNoAnswer =
    "Connexion base de données : le serveur n'a pas répondu à temps, réessaie dans un instant.";
// What the user (and, at start, the operator) reads when the URL names a
// database the server does not have, or one without the base schema: the
// step the cluster section of docs/operating.md names, never the server's text.
inline constexpr const char* kDbMissing =
    "Connexion base de données : la base « {} » n'existe pas sur le serveur, crée-la en utf8mb4 puis charge "
    "db/schema.sql (voir le README).";
inline constexpr const char* kDbWithoutSchema =
    "Connexion base de données : la base « {} » n'a pas son schéma de base, charge db/schema.sql une fois, sur un "
    "seul serveur (voir le README).";
// What a user reads when the server ended his request's statement because it
// ran longer than the server lets one run (`kServerStatementTime`): the server
// and the link are fine, the next request may well pass.
inline constexpr const char* kDbTooLong =
    "Connexion base de données : la requête a pris trop de temps, réessaie dans un instant.";
// What the user and the operator read when the server refuses the URL's
// account: no such account, or another password (the server does not say
// which), or an account that may sign in by the local socket only.
inline constexpr const char* kDbAccountRefused =
    "Connexion base de données : le serveur refuse le compte « {} », crée-le ou corrige son mot de passe dans "
    "QZN_DB_URL (voir le README).";
// The account signs in but holds no right on the URL's database: a
// misspelt name, or a grant on another one.
inline constexpr const char* kDbNoGrants =
    "Connexion base de données : le compte « {} » n'a aucun droit sur la base « {} », vérifie son nom dans "
    "QZN_DB_URL ou accorde-les-lui sur cette base (voir le README).";
// What a user reads when a write was refused for a right or a table that
// changed under the client's session (a GRANT, a trigger made meanwhile),
// once on a fresh session too, or for a table the server does not have.
inline constexpr const char* kDbSchemaChanged = DbError::kSchemaChangedText;
// What a user reads when his change lost to another client's, every run of
// it included.
inline constexpr const char* kDbConflict =
    "Base de données : un autre client a modifié les mêmes données au même moment, réessaie dans un instant.";

// The database server is down, unreachable or silent, the pool found no
// free connection in time, the database the URL names is missing or lacks
// its base schema, or the server ended a statement that ran too long
// (`kDbTooLong`, code 1969): nothing the user can act on in the call.
// `what()` is already the whole sentence for the user, prefix included.
class UnavailableError : public DbError {
public:
    using DbError::DbError;
};

using Blob = std::vector<std::uint8_t>;

// One bound value or one read column.
using Value = std::variant<std::nullptr_t, std::int64_t, std::uint64_t, double, std::string, Blob>;

// Conversions of typed arguments to bound values.
inline Value to_value(std::nullptr_t) {
    return nullptr;
}
inline Value to_value(bool v) {
    return std::int64_t{v ? 1 : 0};
}
inline Value to_value(std::int32_t v) {
    return std::int64_t{v};
}
inline Value to_value(std::int64_t v) {
    return v;
}
inline Value to_value(std::uint32_t v) {
    return std::uint64_t{v};
}
inline Value to_value(std::uint64_t v) {
    return v;
}
inline Value to_value(long long v) {
    return static_cast<std::int64_t>(v);
}
inline Value to_value(unsigned long long v) {
    return static_cast<std::uint64_t>(v);
}
inline Value to_value(double v) {
    return v;
}
inline Value to_value(const char* v) {
    return std::string(v);
}
inline Value to_value(std::string_view v) {
    return std::string(v);
}
inline Value to_value(const std::string& v) {
    return v;
}
inline Value to_value(std::string&& v) {
    return std::move(v);
}
inline Value to_value(const Blob& v) {
    return v;
}
inline Value to_value(Value v) {
    return v;
}
template <typename T>
Value to_value(const std::optional<T>& v) {
    return v ? to_value(*v) : Value{nullptr};
}

template <typename... T>
std::vector<Value> params(T&&... values) {
    std::vector<Value> out;
    out.reserve(sizeof...(T));
    (out.push_back(to_value(std::forward<T>(values))), ...);
    return out;
}

// "?,?,?": one placeholder per value of an IN (...) list; the statement's
// shape depends on the count alone, never on the values.
inline std::string placeholder_list(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ",?";
    return out;
}

// One result row. Reads by column index or by column name. The plain readers
// fall back to a neutral value (0, "", false) when the column is NULL or of
// another kind; the `opt_` readers give nothing for NULL.
class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values)
        : names_(std::move(names)), values_(std::move(values)) {}

    std::size_t size() const { return values_.size(); }
    const Value& at(std::size_t i) const { return values_.at(i); }
    const Value& at(std::string_view name) const { return values_.at(index(name)); }
    bool is_null(std::size_t i) const { return std::holds_alternative<std::nullptr_t>(at(i)); }
    bool is_null(std::string_view name) const { return is_null(index(name)); }

    std::int64_t i64(std::size_t i) const { return opt_i64(i).value_or(0); }
    std::int32_t i32(std::size_t i) const { return static_cast<std::int32_t>(i64(i)); }
    std::uint64_t u64(std::size_t i) const;
    double f64(std::size_t i) const { return opt_f64(i).value_or(0.0); }
    bool boolean(std::size_t i) const { return i64(i) != 0; }
    std::string str(std::size_t i) const { return opt_str(i).value_or(std::string()); }
    Blob blob(std::size_t i) const;

    std::optional<std::int64_t> opt_i64(std::size_t i) const;
    std::optional<std::int32_t> opt_i32(std::size_t i) const;
    std::optional<double> opt_f64(std::size_t i) const;
    std::optional<std::string> opt_str(std::size_t i) const;
    std::optional<bool> opt_bool(std::size_t i) const;

    std::int64_t i64(std::string_view n) const { return i64(index(n)); }
    std::int32_t i32(std::string_view n) const { return i32(index(n)); }
    std::uint64_t u64(std::string_view n) const { return u64(index(n)); }
    double f64(std::string_view n) const { return f64(index(n)); }
    bool boolean(std::string_view n) const { return boolean(index(n)); }
    std::string str(std::string_view n) const { return str(index(n)); }
    std::optional<std::int64_t> opt_i64(std::string_view n) const { return opt_i64(index(n)); }
    std::optional<std::int32_t> opt_i32(std::string_view n) const { return opt_i32(index(n)); }
    std::optional<double> opt_f64(std::string_view n) const { return opt_f64(index(n)); }
    std::optional<std::string> opt_str(std::string_view n) const { return opt_str(index(n)); }
    std::optional<bool> opt_bool(std::string_view n) const { return opt_bool(index(n)); }

    // Column as JSON: numbers stay numbers, NULL is null, text is a string.
    json to_json(std::size_t i) const;
    // The whole row as a JSON object keyed by column name.
    json to_json() const;

    std::size_t index(std::string_view name) const;
    // The index of a column, or nothing when the row has no such column.
    std::optional<std::size_t> find(std::string_view name) const;
    const std::vector<std::string>& names() const { return *names_; }

private:
    std::shared_ptr<const std::vector<std::string>> names_;
    std::vector<Value> values_;
};

using Rows = std::vector<Row>;

struct ExecResult {
    std::uint64_t affected_rows = 0;
    std::uint64_t last_insert_id = 0;
};

// One server address of a database URL.
struct Endpoint {
    std::string host;
    unsigned port = 3306;
};

// Parsed `mysql://user:password@host:port/database` address. Several
// servers of one cluster are listed as `host1:port1,host2:port2`: they are
// tried in that order, and a lost node makes the pool move to the next one.
struct ConnectOptions {
    std::string user;
    std::string password;
    std::string host = "localhost";  // the first address
    unsigned port = 3306;
    std::string database;
    std::string socket;  // optional `?socket=` for a local server
    // Every address, the first one included (empty means host and port).
    std::vector<Endpoint> endpoints;
    // A table of the base schema (never from the URL): a statement that
    // finds a table missing looks whether the database or this table is gone
    // too, and then answers `kDbMissing` or `kDbWithoutSchema`. Empty: only
    // the database is looked at.
    std::string base_table;

    std::size_t endpoint_count() const { return endpoints.empty() ? 1 : endpoints.size(); }
    Endpoint endpoint(std::size_t i) const { return endpoints.empty() ? Endpoint{host, port} : endpoints.at(i); }
};

// Parses a database URL; throws DbError("error with configuration: ...").
ConnectOptions parse_db_url(std::string_view url);

// Which server of a URL's list new connections go to, shared by a pool and
// its connections. Starts at the first address; a node whose link was lost
// (or that answered it is not part of a primary component) moves the choice
// to the next address in the list, round the end back to the first. Each
// address also counts its losses, so the pool can tell a connection opened
// before its server was lost.
class NodeChoice {
public:
    explicit NodeChoice(std::size_t count) : count_(count == 0 ? 1 : count), losses_(count_) {}
    std::size_t current() const { return current_.load(std::memory_order_acquire); }
    std::size_t count() const { return count_; }
    // Connections to `index` opened before now are lost too.
    void lost(std::size_t index);
    // The address a successful connection reached becomes the choice.
    void reached(std::size_t index) { current_.store(index % count_, std::memory_order_release); }
    std::uint64_t losses(std::size_t index) const { return losses_[index % count_].load(std::memory_order_acquire); }
    // Every connection opened before now holds a session whose rights or
    // schema are out of date (`DbError::is_stale_session`).
    void renew_sessions() { renewals_.fetch_add(1, std::memory_order_acq_rel); }
    std::uint64_t renewals() const { return renewals_.load(std::memory_order_acquire); }
    // A trigger the server failed to read and keeps failing on the table it
    // holds open; the next statement outside a transaction makes the server
    // read the table's triggers again (`Connection::reread_triggers`).
    void trigger_unread(std::string name);
    // The same for a failure that names no trigger: the tables of the
    // statement that met it, whose triggers (and those their triggers'
    // bodies reach) are read again.
    void tables_unread(const std::vector<std::string>& tables);
    bool has_unread_triggers() const { return unread_.load(std::memory_order_acquire); }
    std::vector<std::string> take_unread_triggers();
    std::vector<std::string> take_unread_tables();

private:
    std::atomic<bool> unread_{false};
    std::mutex unread_mutex_;
    std::vector<std::string> unread_triggers_;
    std::vector<std::string> unread_tables_;
    std::atomic<std::uint64_t> renewals_{0};
    std::size_t count_;
    std::atomic<std::size_t> current_{0};
    std::vector<std::atomic<std::uint64_t>> losses_;
};

// The number of writes this thread made durable so far: statements outside
// a transaction that changed rows, and commits of transactions that did. A
// unit of work that lost a write conflict may run again from its start only
// while this has not moved since it began.
std::uint64_t committed_writes();
// Takes the writes made since `mark` back out of that count: the rows a
// module's first set-up writes (its state rows, the client's own record)
// are made once and harmlessly again, so a unit of work that met them may
// still run again.
void forget_committed_writes_since(std::uint64_t mark);
// The schema statements (CREATE, ALTER, DROP, RENAME) this thread sent so
// far: what was read of the schema's shape holds while this has not moved.
std::uint64_t schema_statements_sent();
// Transactions open on this thread's connections.
int open_transactions();
// The times a connection of this process found its database gone, or
// without its base table, after it had served: the schema steps that ran
// once (module tables, late columns, migrations) have to run again once it
// is back.
std::uint64_t schema_losses();

// While one lives, the transactions this thread begins start from all the
// cluster has agreed on: on a node of a Galera cluster, the begin waits until
// every write set certified before it has been applied on that node (a
// causal begin); on a single server it changes nothing. A transaction run
// again after it lost a write conflict begins this way, so that it reads the
// winner's rows even when their write set has been certified but not yet
// applied on the node it runs on.
class CausalBegins {
public:
    CausalBegins();
    ~CausalBegins();
    CausalBegins(const CausalBegins&) = delete;
    CausalBegins& operator=(const CausalBegins&) = delete;
    static bool active();
};

class Pool;

// Opening one connection (refused attempts and their pauses included) gives
// up after this long, even when the caller's deadline is later: with the
// server down a command answers within seconds instead of waiting out the
// whole acquire time-out. It also bounds the wait for the server's greeting.
// A whole command call gets this much for all its openings together (see
// `ConnectBudget`).
inline constexpr std::chrono::milliseconds kConnectTimeout{3'000};

// How long a statement of any connection waits for a row lock another
// session holds (the session's `innodb_lock_wait_timeout`; the server's
// default is 50 s), and for a table or metadata lock (`lock_wait_timeout`:
// `LOCK TABLES`, `FLUSH TABLES WITH READ LOCK`, a schema change; the
// server's default is a day). The system's transactions hold their locks for
// milliseconds, so a wait this long means a stuck or very slow holder: the
// user reads the French sentence of a lost conflict within seconds, after
// one more run, instead of the server's text a minute later.
inline constexpr std::chrono::seconds kLockWait{5};

// How long a connection waits for the server's reply to a statement (and
// for the server to take what it sends) before it counts the server as
// silent: a paused process, a frozen host or a cut link that sends no reset
// answer nothing at all, and the kernel's own checks do not see them while
// the peer's kernel is alive. The longest statement a command legitimately
// runs waits 10 s for a row lock (the payout's `FOR UPDATE WAIT 10`); every
// other lock wait is `kLockWait`, and the largest reads of the consoles and
// the polls take well under a second at a million rows. 15 s is half as much
// again as the longest of them, for a loaded server. The server itself ends
// an ordinary statement sooner (`kServerStatementTime`), and a live server
// answers within this bound unless undoing what the statement wrote takes it
// longer. So a call that meets the bound looks at the node on a fresh link,
// for two seconds at most: a node that answers is kept, and the call answers
// `kDbTooLong`; one that does not was silent, and the call answers
// `kDbUnreachable`; the connection is dropped, and so are the idle ones to
// that server, new connections go to the next address, and the call opens no
// new link to that address (see `ConnectBudget`). How long a statement the
// server did answer took never counts it as silent.
inline constexpr std::chrono::seconds kStatementTimeout{15};
// How long the server lets an ordinary statement run (the session's
// `max_statement_time`) before it ends it with error 1969, which the user
// reads as `kDbTooLong` while the connection and the node stay in use. It
// covers the payout's 10 s row lock wait and leaves the reply time to come
// back before the link's own bound.
inline constexpr std::chrono::seconds kServerStatementTime{12};
static_assert(kServerStatementTime < kStatementTimeout, "a live server answers before the link's bound");
// The same bound for schema statements and while a `LongStatements` lives on
// the thread (a migration): a schema change or a migration's data
// step on a large table may run for minutes, on a cluster in every node's
// turn. The server sets them no time of its own.
inline constexpr std::chrono::seconds kLongStatementTimeout{600};

// While one lives, the statements this thread runs are given
// `kLongStatementTimeout`.
class LongStatements {
public:
    LongStatements() { ++depth_; }
    ~LongStatements() { --depth_; }
    LongStatements(const LongStatements&) = delete;
    LongStatements& operator=(const LongStatements&) = delete;
    static bool active() { return depth_ > 0; }

private:
    static inline thread_local int depth_ = 0;
};

// The account a call writes for. While one lives on the thread and names an
// account (`act_for`), every transaction of the thread's connections that
// changed rows runs the check on its connection just before its commit, and
// a write statement (INSERT, UPDATE, DELETE, REPLACE) made outside any
// transaction runs in one of its own, checked the same way; the check's
// failure (an exception) refuses the writes, rolled back whole. So a check
// that reads the account's row under a shared lock reads it in the same
// transaction as the writes, holding it for the commit alone: a change of
// the row (the account's deletion) either waits for that commit or is read
// by the check. It is asked to take no lock (`share_lock` false) while
// another transaction of the thread is open, which may hold the row already.
// Only the outermost scope of a thread counts (as with `ConnectBudget`);
// threads without one check nothing.
class Connection;
class WritesFor {
public:
    using Check = std::function<void(Connection&, bool share_lock)>;
    WritesFor();
    ~WritesFor();
    WritesFor(const WritesFor&) = delete;
    WritesFor& operator=(const WritesFor&) = delete;

    // From now on the thread's writes are checked by `check`; an empty one
    // ends the checks (the account itself was just deleted by the call).
    // Does nothing on a thread without a scope.
    static void act_for(Check check);
    // The check of this thread's writes, or null.
    static const Check* current();

private:
    bool counts_ = false;
    Check check_;
};

// The time this thread's failed openings of connections may take while it
// lives, all of them together: a command call (its context holds one) whose
// server is gone answers after one connection time-out, not after one per
// statement that tries (the account standing, then the command's own read,
// ...). Once it is spent, an opening fails at once with the French sentence;
// an opening that reaches a server makes it whole again. A budget made while
// another is alive on the thread changes nothing: the outer one counts.
// Threads without one give each opening `kConnectTimeout`.
//
// It also holds the addresses that let a statement of the call wait out its
// bound (`Connection::silent`): the call opens no new link to them, so it
// answers once, when the bound is met, rather than after a greeting's wait
// more.
class ConnectBudget {
public:
    explicit ConnectBudget(std::chrono::milliseconds total = kConnectTimeout);
    ~ConnectBudget();
    ConnectBudget(const ConnectBudget&) = delete;
    ConnectBudget& operator=(const ConnectBudget&) = delete;

    // What is left of this thread's budget, or nothing outside one.
    static std::optional<std::chrono::steady_clock::duration> left();
    // An opening of this thread ended: one that failed took `spent` of the
    // budget, one that reached its server gives it all back.
    static void opening_ended(std::chrono::steady_clock::duration spent, bool reached);
    // The address `index` of `nodes` was found silent by this thread's call;
    // whether it was.
    static void found_silent(const void* nodes, std::size_t index);
    static bool known_silent(const void* nodes, std::size_t index);

private:
    std::chrono::steady_clock::duration total_;
    std::chrono::steady_clock::duration left_;
    bool counts_ = false;
    std::vector<std::pair<const void*, std::size_t>> silent_;
};

// A connection is pinged before it is handed out only when it sat idle this
// long: long enough to have been dropped by a firewall, a proxy or a node
// that left the cluster, far below the server's own `wait_timeout` (eight
// hours by default). It is never pinged when it comes back. A connection
// dropped sooner is caught by its next statement, which is run again once on
// a fresh connection when that is safe (see `Connection`).
inline constexpr std::chrono::milliseconds kIdleBeforePing{30'000};

// One open connection with its cache of prepared statements.
//
// The first statement after the pool hands the connection out may meet a
// link the server dropped while the connection sat idle. Such a statement is
// run again once, on a freshly opened link, when that cannot apply it twice:
// it is a read (or starts a transaction), or it failed before reaching the
// server (its preparation, or a node that refused it unexecuted). Anything
// later on the same hand-out is not retried: the caller's session state
// (an open transaction, a session setting) went with the link.
class Connection {
public:
    // Opens and sets up the connection within `deadline`, and never longer
    // than `connect_timeout`: the URL's addresses in turn, from the one
    // `nodes` chooses (or the first).
    Connection(const ConnectOptions& options, std::chrono::steady_clock::time_point deadline,
               std::chrono::milliseconds connect_timeout = kConnectTimeout,
               std::shared_ptr<NodeChoice> nodes = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Rows query(std::string_view sql, std::span<const Value> values = {});
    ExecResult exec(std::string_view sql, std::span<const Value> values = {});
    // Runs one statement over the text protocol, without preparing it (DDL,
    // statements that cannot be prepared). No values can be bound.
    ExecResult exec_text(std::string_view sql);
    Rows query_text(std::string_view sql);

    template <typename... T>
    Rows query(std::string_view sql, T&&... values) {
        auto v = params(std::forward<T>(values)...);
        return query(sql, std::span<const Value>(v));
    }
    template <typename... T>
    ExecResult exec(std::string_view sql, T&&... values) {
        auto v = params(std::forward<T>(values)...);
        return exec(sql, std::span<const Value>(v));
    }
    template <typename... T>
    std::optional<Row> query_one(std::string_view sql, T&&... values) {
        auto rows = query(sql, std::forward<T>(values)...);
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    }
    // Runs a read through a statement prepared for this run alone, never one
    // kept from before. Once its tables were reopened (FLUSH TABLES, a table
    // whose definition the server dropped from its cache), a kept statement
    // is planned without the indexes' statistics, which the server reads
    // again only for a statement it prepares: a read whose plan needs them,
    // such as one entry per distinct key of an index, walks the whole index.
    Rows query_fresh(std::string_view sql, std::span<const Value> values = {});

    // Gives this connection's ordinary statements another reply wait than
    // `kStatementTimeout` (a test that has the server end its statement
    // sooner, with its own `max_statement_time`).
    void set_statement_bound(std::chrono::milliseconds bound);

    bool ping();
    bool broken() const { return broken_; }
    // The server let a statement's reply (or a ping's) wait out its bound.
    bool silent() const { return silent_; }
    std::chrono::steady_clock::time_point created_at() const { return created_at_; }
    // When the connection last came back to the pool.
    std::chrono::steady_clock::time_point returned_at() const { return returned_at_; }
    void mark_returned() { returned_at_ = std::chrono::steady_clock::now(); }
    // The pool hands the connection out: its next statement may meet a link
    // dropped while it was idle.
    void mark_handed_out() { fresh_hand_out_ = true; }
    std::size_t cached_statements() const { return cache_.size(); }
    // Which of the URL's addresses this connection reached, and that
    // address's loss count then.
    std::size_t endpoint_index() const { return endpoint_index_; }
    std::uint64_t losses_at_open() const { return losses_at_open_; }
    // The pool's session renewals (`NodeChoice::renewals`) when it opened.
    std::uint64_t renewals_at_open() const { return renewals_at_open_; }
    // Statements run again on a fresh link since this connection opened.
    unsigned relinks() const { return relinks_; }

    // Kept by Transaction.
    void transaction_started();
    // Runs the thread's check (`WritesFor`) when the open transaction changed
    // rows; `Transaction::commit` calls it.
    void check_writes();
    // Fails as a write conflict when the last reply says that the open
    // transaction is no more (rolled back by the server) while `sql` did not
    // end it.
    void check_transaction_kept(std::string_view sql);
    void transaction_ended(bool committed);

private:
    void open(std::chrono::steady_clock::time_point deadline);
    st_mysql_stmt* prepared(std::string_view sql);
    // Closes the statement kept for `sql`, if any.
    void forget(std::string_view sql);
    [[noreturn]] void raise(st_mysql_stmt* stmt);
    [[noreturn]] void raise_conn();
    [[noreturn]] void raise_code(unsigned code, const char* message);
    // After a "no such table": the sentence for a database that is gone or
    // lost its base schema, if it did.
    void raise_if_schema_lost();
    // After a failed `sql`: when it is a write refused for a right, or for a
    // table that is there, the session is stale (`DbError::stale_session`);
    // a write refused for a table that is not there fails with
    // `kDbSchemaChanged` and the server's cause.
    void raise_if_refused_write(std::string_view sql, const DbError& e);
    // Makes the server read again the triggers of the tables whose trigger
    // it failed to read (`NodeChoice::trigger_unread`).
    void reread_triggers();
    Rows run(std::string_view sql, std::span<const Value> values, ExecResult* result);
    Rows run_statement(std::string_view sql, std::span<const Value> values, ExecResult* result);
    // A write of the thread's account (`WritesFor`) outside a transaction:
    // the check and the write in one transaction of their own.
    Rows run_checked_alone(const WritesFor::Check& check, std::string_view sql, std::span<const Value> values,
                           ExecResult* result);
    Rows run_once(std::string_view sql, std::span<const Value> values, ExecResult* result, bool& sent);
    Rows read_text_result();
    // Runs `attempt` (which sets `sent` once the statement reached the
    // server) and, on the first statement of a hand-out that met a dropped
    // link, once more on a fresh link when that is safe.
    template <typename Attempt>
    auto with_relink(std::string_view sql, Attempt&& attempt) -> decltype(attempt(std::declval<bool&>()));
    void close_link();
    void count_write(std::uint64_t affected);
    // Gives the next statement `kStatementTimeout`, or the long bound.
    void bound_statement(std::string_view sql);
    // Tells the server how long it may let the next statement run: the
    // session's `kServerStatementTime`, or no time of its own for the
    // statements given the long bound.
    void bound_on_server(std::string_view sql);
    // The link was silent: the node counts as lost and the call opens no new
    // link to it.
    void met_silence();

    ConnectOptions options_;
    std::chrono::milliseconds connect_timeout_;
    std::shared_ptr<NodeChoice> nodes_;
    st_mysql* mysql_ = nullptr;
    std::chrono::steady_clock::time_point created_at_;
    std::chrono::steady_clock::time_point returned_at_{};
    std::size_t endpoint_index_ = 0;
    std::uint64_t losses_at_open_ = 0;
    std::uint64_t renewals_at_open_ = 0;
    bool broken_ = false;
    bool fresh_hand_out_ = false;
    bool in_transaction_ = false;
    bool transaction_wrote_ = false;
    unsigned relinks_ = 0;
    // The reply wait the link now has, and when the statement under way
    // went out.
    std::chrono::milliseconds statement_bound_{0};
    std::chrono::steady_clock::time_point statement_sent_{};
    // The reply wait of the ordinary statements.
    std::chrono::milliseconds ordinary_bound_ = kStatementTimeout;
    // The server let a statement's reply wait out its bound.
    bool silent_ = false;
    // The session lets statements run without a time of its own.
    bool unbounded_on_server_ = false;
    // A look at the schema after a missing table is under way.
    bool checking_schema_ = false;
    // The tables' triggers are being read again.
    bool rereading_triggers_ = false;
    // The open transaction's writes passed the check (`WritesFor`).
    bool writes_checked_ = false;
    // Least recently used statements at the back.
    std::list<std::pair<std::string, st_mysql_stmt*>> lru_;
    std::unordered_map<std::string_view, std::list<std::pair<std::string, st_mysql_stmt*>>::iterator> cache_;
};

// A connection borrowed from the pool; it goes back when this is destroyed.
class PooledConnection {
public:
    PooledConnection(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> conn)
        : pool_(std::move(pool)), conn_(std::move(conn)) {}
    PooledConnection(PooledConnection&&) noexcept = default;
    PooledConnection& operator=(PooledConnection&&) = delete;
    ~PooledConnection();

    Connection* operator->() const { return conn_.get(); }
    Connection& operator*() const { return *conn_; }

private:
    std::shared_ptr<Pool> pool_;
    std::unique_ptr<Connection> conn_;
};

// A transaction on one connection, rolled back unless committed. It either
// owns a connection taken from the pool (`Pool::begin`) or runs on one the
// caller already holds, which stays the caller's.
class Transaction {
public:
    explicit Transaction(PooledConnection conn);
    explicit Transaction(Connection& borrowed);
    ~Transaction();
    Transaction(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction& operator=(Transaction&&) = delete;

    Connection* operator->() const { return conn_; }
    Connection& operator*() const { return *conn_; }
    void commit();

private:
    std::optional<PooledConnection> owned_;
    Connection* conn_ = nullptr;
    bool done_ = false;
};

struct PoolSettings {
    unsigned max_connections = 10;
    unsigned min_connections = 1;
    std::chrono::milliseconds acquire_timeout{10'000};
    std::chrono::milliseconds idle_timeout{300'000};
    std::chrono::milliseconds max_lifetime{1'800'000};
    // Period of the upkeep pass; zero means min(idle timeout, max lifetime).
    std::chrono::milliseconds upkeep_period{0};
    std::chrono::milliseconds connect_timeout = kConnectTimeout;
    std::chrono::milliseconds idle_before_ping = kIdleBeforePing;
};

// The connection pool: at most `max_connections` open, the idle connection
// opened first handed out first, a connection pinged before reuse only after
// a long idle time (never when it comes back), waiters served first come
// first served, upkeep every min(idle timeout, max lifetime). New
// connections go to the address `NodeChoice` picks; when a node is lost, its
// idle connections are closed instead of handed out.
class Pool : public std::enable_shared_from_this<Pool> {
public:
    // Creates the pool and opens its first connection; throws DbError with
    // the text that follows "Connexion base de données : ", or
    // UnavailableError whose text is the whole sentence.
    static std::shared_ptr<Pool> create(const ConnectOptions& options, PoolSettings settings = {});
    ~Pool();

    PooledConnection acquire();
    Transaction begin();

    template <typename... T>
    Rows query(std::string_view sql, T&&... values) {
        return acquire()->query(sql, std::forward<T>(values)...);
    }
    template <typename... T>
    std::optional<Row> query_one(std::string_view sql, T&&... values) {
        return acquire()->query_one(sql, std::forward<T>(values)...);
    }
    template <typename... T>
    ExecResult exec(std::string_view sql, T&&... values) {
        return acquire()->exec(sql, std::forward<T>(values)...);
    }

    unsigned size() const;        // open connections
    unsigned idle_count() const;  // idle connections, checked and ready
    unsigned waiting() const;     // callers waiting for a connection
    // Pings sent since the pool was created.
    std::uint64_t pings_sent() const { return pings_.load(std::memory_order_relaxed); }
    // The address new connections go to (an index into the URL's list).
    std::size_t current_endpoint() const { return nodes_->current(); }
    // Runs one upkeep pass now (the maintenance thread runs it on its timer).
    void maintain();

private:
    friend class PooledConnection;
    struct Waiter {
        std::condition_variable cv;
        std::unique_ptr<Connection> handed;
        bool may_open = false;
    };
    struct Idle {
        std::unique_ptr<Connection> conn;
        std::chrono::steady_clock::time_point since;
    };

    Pool(ConnectOptions options, PoolSettings settings);
    std::unique_ptr<Connection> open_connection(std::chrono::steady_clock::time_point deadline);
    std::unique_ptr<Connection> take_connection();
    // Takes the idle connection a caller gets out of the set; the pool's
    // lock is held and the set is not empty.
    std::unique_ptr<Connection> take_idle();
    void release(std::unique_ptr<Connection> conn);
    void make_available(std::unique_ptr<Connection> conn);
    // Gives the connection to the first waiting caller, if any; the pool's
    // lock is held.
    bool hand_to_waiter(std::unique_ptr<Connection>& conn);
    bool needs_ping(const Connection& conn) const;
    // Opened before its node was lost, or past its lifetime.
    bool worn_out(const Connection& conn) const;
    void closed_one();  // bookkeeping after a connection was closed
    void run_upkeep();

    ConnectOptions options_;
    PoolSettings settings_;
    std::shared_ptr<NodeChoice> nodes_;
    std::atomic<std::uint64_t> pings_{0};
    mutable std::mutex mutex_;
    std::deque<Idle> idle_;
    std::deque<Waiter*> waiters_;
    unsigned open_ = 0;
    bool stopping_ = false;
    std::condition_variable upkeep_cv_;
    std::thread upkeep_;
};

// The process-wide pool cell behind `db_pool`: empty until one creation
// succeeds, then the same pool for good. Creations are serialised and callers
// wait in arrival order; a failed creation leaves the cell empty. With a
// `base_table`, a database that lacks it fails every call with
// `kDbWithoutSchema` (the pool made meanwhile is kept for the next look)
// until it is there; a database dropped or emptied under the filled pool
// (`schema_losses()`) fails every call with `kDbMissing` or
// `kDbWithoutSchema` until its base table is back.
class PoolCell {
public:
    using UrlSource = std::function<std::string()>;
    explicit PoolCell(UrlSource url_source, PoolSettings settings = {}, std::string base_table = {});

    // The pool, or throws DbError with "Connexion base de données : {e}".
    std::shared_ptr<Pool> get();
    bool filled() const { return filled_.load(std::memory_order_acquire); }

private:
    std::shared_ptr<Pool> checked_pool();

    UrlSource url_source_;
    PoolSettings settings_;
    std::string base_table_;
    std::atomic<bool> filled_{false};
    std::shared_ptr<Pool> pool_;
    // `schema_losses()` when the base table was last found.
    std::atomic<std::uint64_t> checked_losses_{0};
    // A pool whose database lacked the base table when last looked at.
    std::shared_ptr<Pool> without_schema_;
    std::mutex slot_mutex_;
    std::condition_variable slot_cv_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
};

// Settings read beside the pool. Both never fail.
std::string db_url();       // QZN_DB_URL trimmed, else the build default
std::string owner_email();  // QZN_OWNER_EMAIL trimmed and lower-cased, else the build default

// "YYYY-MM-DD HH:MM:SS" (a DATETIME as read) as "YYYY-MM-DDTHH:MM:SSZ".
std::string iso_utc(std::string_view datetime);

}  // namespace qzn::db
