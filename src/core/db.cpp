#include "core/db.hpp"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
// The link's reply waits, which the library reads only when it opens a link
// (see `Connection::bound_statement`).
#include <ma_pvio.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/build_settings.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace qzn::db {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kStatementCacheSize = 100;

// Every new connection works in UTC and utf8mb4, with the extra SQL modes the
// system's statements rely on, waits `kLockWait` at most for a row lock and
// for a table or metadata lock, and has the server end a statement that runs
// longer than `kServerStatementTime`.
constexpr const char* kSessionSetup =
    "SET sql_mode = CONCAT_WS(',', NULLIF(@@sql_mode, ''), 'PIPES_AS_CONCAT', 'NO_ENGINE_SUBSTITUTION'), "
    "time_zone = '+00:00', innodb_lock_wait_timeout = 5, lock_wait_timeout = 5, max_statement_time = 12, "
    "NAMES utf8mb4 COLLATE utf8mb4_unicode_ci";
static_assert(kLockWait == std::chrono::seconds(5), "the session setup sets the lock waits in seconds");
static_assert(kStatementTimeout > kLockWait * 2, "a lock wait that runs out is answered before the link's bound");
constexpr const char* kServerBounded = "SET max_statement_time = 12";
constexpr const char* kServerUnbounded = "SET max_statement_time = 0";
static_assert(kServerStatementTime == std::chrono::seconds(12), "the session setup sets the server's time in seconds");

// How long a look at a node whose statement's reply did not come within the
// link's bound waits, on a link of its own, for the node's greeting and its
// answer: a live server answers within milliseconds even while it undoes a
// large statement.
constexpr unsigned kNodeLookSeconds = 2;

struct LibraryInit {
    LibraryInit() { mysql_library_init(0, nullptr, nullptr); }
};

void ensure_library() {
    static LibraryInit init;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

[[noreturn]] void config_error(std::string_view reason) {
    throw DbError(fmt::format("error with configuration: {}", reason));
}

bool is_refusal(unsigned code) {
    return code == CR_CONNECTION_ERROR || code == CR_CONN_HOST_ERROR || code == ER_CON_COUNT_ERROR ||
           code == ER_SERVER_SHUTDOWN;
}

// A Galera node outside a primary component (it lost its quorum, or is
// still joining) refuses every statement, unexecuted, with "WSREP has not yet
// prepared node for application use".
constexpr unsigned kNodeNotReady = ER_UNKNOWN_COM_ERROR;

// The connection to the server is gone, or was never made, or its node
// cannot serve: nothing the user can act on but waiting for the server.
bool is_link_failure(unsigned code) {
    return code == CR_CONNECTION_ERROR || code == CR_CONN_HOST_ERROR || code == CR_UNKNOWN_HOST ||
           code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_SERVER_LOST_EXTENDED ||
           code == ER_CONNECTION_KILLED || code == ER_SERVER_SHUTDOWN || code == kNodeNotReady || code == 4031;
}

// A Galera node that lost its quorum fails a commit (or a streamed write
// set) with the provider's status in the text, under a code of its own: the
// node cannot serve, as with `kNodeNotReady`.
bool is_out_of_primary_component(const char* message) {
    return message && std::strstr(message, "Not connected to Primary Component") != nullptr;
}

// The statement never ran: the driver could not send it, or the node
// refused it before executing it.
bool is_unsent(unsigned code) {
    return code == CR_SERVER_GONE_ERROR || code == kNodeNotReady;
}

// The statement's first word, in capitals.
std::string first_word(std::string_view sql) {
    std::size_t i = 0;
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\n' || sql[i] == '\t' || sql[i] == '(')) ++i;
    std::string word;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])) && word.size() < 10)
        word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++]))));
    return word;
}

// The first word of the statement `sql` runs: for "SET STATEMENT var = value
// FOR ...", that of the statement after FOR.
std::string statement_word(std::string_view sql) {
    auto word = first_word(sql);
    if (word != "SET" || sql.substr(0, 14) != "SET STATEMENT ") return word;
    const auto at = sql.find(" FOR ");
    return at == std::string_view::npos ? word : first_word(sql.substr(at + 5));
}

// Statements that change nothing when run twice: reads, and the ones that
// open a transaction or set the session up.
bool is_rerunnable(std::string_view sql) {
    const auto word = statement_word(sql);
    return word == "SELECT" || word == "SHOW" || word == "START" || word == "SET" || word == "WITH" ||
           word == "EXPLAIN" || word == "DESCRIBE" || word == "DESC";
}

bool is_schema_statement(std::string_view sql) {
    const auto word = statement_word(sql);
    return word == "CREATE" || word == "ALTER" || word == "DROP" || word == "RENAME";
}

// The statements that change rows (`WritesFor`).
bool is_row_write(std::string_view sql) {
    const auto word = statement_word(sql);
    return word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE";
}

// The statements that end a transaction themselves.
bool ends_transaction(std::string_view sql) {
    const auto word = first_word(sql);
    return word == "COMMIT" || word == "ROLLBACK";
}

thread_local std::uint64_t t_committed_writes = 0;
thread_local std::uint64_t t_schema_statements = 0;
thread_local int t_open_transactions = 0;
// The budget that counts on this thread, if any.
thread_local ConnectBudget* t_connect_budget = nullptr;
// The account scope that counts on this thread, if any.
thread_local WritesFor* t_writes_for = nullptr;

// The user reads the French sentence; the driver's cause goes to the error
// output.
UnavailableError unavailable(const char* text, unsigned code, std::string_view cause) {
    fmt::print(stderr, "[db] {}\n", cause);
    return UnavailableError(text, code);
}

// A server that vanishes without closing the link (host down, network cut)
// is also met by the kernel, which probes the silent link and gives up after
// about half a minute without an answer; a server whose kernel is alive
// while the server itself is not answering (a paused process) is met by the
// statement's own bound (`kStatementTimeout`) only.
void watch_link(st_mysql* mysql) {
    const int fd = mysql_get_socket(mysql);
    if (fd < 0) return;
    int on = 1, idle = 15, interval = 5, probes = 3;
    unsigned user_timeout_ms = 30'000;  // unacknowledged data: the peer is gone
    // A local socket has none of these options; failures change nothing.
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout_ms, sizeof user_timeout_ms);
}

std::string connect_error_text(unsigned code, const char* message) {
    if (code == CR_SSL_CONNECTION_ERROR) {
        return fmt::format("error occurred while attempting to establish a TLS connection: {}", message);
    }
    if (code < 2000) return fmt::format("error returned from database: {}", message);
    return fmt::format("error communicating with database: {}", message);
}

// The sentence for a connection that the server refused because a step of
// the database's set-up is missing (see the cluster section of docs/operating.md): the
// database, the account or its password, the account's rights on the
// database.
std::optional<std::string> set_up_refusal(unsigned code, const ConnectOptions& o) {
    switch (code) {
        case ER_BAD_DB_ERROR: return fmt::format(fmt::runtime(kDbMissing), o.database);
        case ER_ACCESS_DENIED_ERROR:
        case ER_ACCESS_DENIED_NO_PASSWORD_ERROR: return fmt::format(fmt::runtime(kDbAccountRefused), o.user);
        case ER_DBACCESS_DENIED_ERROR: return fmt::format(fmt::runtime(kDbNoGrants), o.user, o.database);
        default: return std::nullopt;
    }
}

std::atomic<std::uint64_t> g_schema_losses{0};

std::string format_time(const MYSQL_TIME& t, enum_field_types type) {
    if (type == MYSQL_TYPE_DATE) return fmt::format("{:04}-{:02}-{:02}", t.year, t.month, t.day);
    if (type == MYSQL_TYPE_TIME) {
        return fmt::format("{}{:02}:{:02}:{:02}", t.neg ? "-" : "", t.hour, t.minute, t.second);
    }
    std::string s =
        fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
    if (t.second_part) s += fmt::format(".{:06}", t.second_part);
    return s;
}

}  // namespace

// A trigger is read from its table's definition when a statement first opens
// the table; on a cluster node a write set of another node that wins over the
// statement meanwhile (or a lock wait that runs out) fails that reading, and
// the server answers "Trigger ... has an error in its body" with the loss in
// its text. It is the conflict it names, and runs again like one. So is a
// body the server could not read while the table's triggers were being
// rewritten by another client's start, whether it reads as cut ("error in
// your SQL syntax") or as empty ("Query was empty"): our bodies are made by
// this code and read back whole once the change is over. The server keeps
// the table it opened so, and the next statements that take it meet the
// same text again under the code of a syntax error (1064): those run again
// too, once the table's triggers were read again (`reread_triggers`).
namespace {
constexpr std::string_view kTriggerBodyFailure = "has an error in its body: ";
bool is_trigger_body_failure(unsigned code, std::string_view message) {
    if (code == 1710 || code == 1711) return true;
    return code == ER_PARSE_ERROR && (message.starts_with("Trigger '") || message.starts_with("Unknown trigger ")) &&
           message.find(kTriggerBodyFailure) != std::string_view::npos;
}
}  // namespace

unsigned code_behind_trigger_failure(unsigned code, const char* message) {
    if (!message || !is_trigger_body_failure(code, message)) return code;
    // The server's own cause, after the trigger's name.
    const std::string_view text(message);
    const auto at = text.find(kTriggerBodyFailure);
    const auto cause = at == std::string_view::npos ? text : text.substr(at + kTriggerBodyFailure.size());
    if (cause.find("Deadlock found") != std::string_view::npos ||
        cause.find("WSREP detected deadlock") != std::string_view::npos ||
        cause.find("error in your SQL syntax") != std::string_view::npos ||
        cause.find("Query was empty") != std::string_view::npos)
        return ER_LOCK_DEADLOCK;
    if (cause.find("Lock wait timeout") != std::string_view::npos) return DbError::kLockWaitTimeoutCode;
    if (cause.find("execution was interrupted") != std::string_view::npos) return DbError::kInterruptedCode;
    return code;
}

std::optional<std::string> unread_trigger_of(unsigned code, const char* message) {
    if (!message || !is_trigger_body_failure(code, message)) return std::nullopt;
    constexpr std::string_view kOpen = "Trigger '";
    const std::string_view text(message);
    if (!text.starts_with(kOpen)) return std::nullopt;
    const auto close = text.find("' has an error in its body", kOpen.size());
    if (close == std::string_view::npos || close == kOpen.size()) return std::nullopt;
    auto name = text.substr(kOpen.size(), close - kOpen.size());
    // A name the server gives with its schema keeps the trigger's own.
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
    if (name.empty() || name.size() > 64) return std::nullopt;
    return std::string(name);
}

bool is_unnamed_trigger_failure(std::string_view message) {
    return message.starts_with("Unknown trigger ") && message.find(kTriggerBodyFailure) != std::string_view::npos;
}

std::vector<std::string> statement_tables(std::string_view sql) {
    const auto is_name_char = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '`' || c == '.';
    };
    std::vector<std::string> words;
    for (std::size_t i = 0; i < sql.size();) {
        if (!is_name_char(sql[i])) {
            ++i;
            continue;
        }
        const auto start = i;
        while (i < sql.size() && is_name_char(sql[i])) ++i;
        words.emplace_back(sql.substr(start, i - start));
    }
    std::vector<std::string> tables;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        std::string keyword;
        for (const char c : words[i]) keyword += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (keyword != "UPDATE" && keyword != "INTO" && keyword != "FROM" && keyword != "JOIN") continue;
        auto name = words[i + 1];
        if (const auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
        std::erase(name, '`');
        std::string upper;
        for (const char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A subquery, a table-less statement or a key word: no table.
        if (name.empty() || name.size() > 64 || upper == "SELECT" || upper == "IGNORE" || upper == "DUAL" ||
            upper == "LOW_PRIORITY" || upper == "NEW" || upper == "OLD" || upper == "INFORMATION_SCHEMA")
            continue;
        if (std::find(tables.begin(), tables.end(), name) == tables.end()) tables.push_back(std::move(name));
    }
    return tables;
}

// The statement without its index hints ("FORCE INDEX (...)", "FORCE INDEX
// FOR ORDER BY (...)"), or nothing when it has none. An index a hint names
// may still be building in the background on a large table (a first start
// hands such builds to a loop): meanwhile the statement runs on the server's
// own plan rather than failing.
std::optional<std::string> without_index_hints(std::string_view sql) {
    constexpr std::string_view kHint = "FORCE INDEX ";
    std::string out;
    bool found = false;
    std::size_t at = 0;
    for (;;) {
        const auto hint = sql.find(kHint, at);
        if (hint == std::string_view::npos) break;
        const auto open = sql.find('(', hint + kHint.size());
        const auto close = open == std::string_view::npos ? open : sql.find(')', open);
        if (close == std::string_view::npos) break;
        // Only the words "FOR ORDER BY" / "FOR GROUP BY" / "FOR JOIN" may
        // stand between the hint and its list.
        const auto between = sql.substr(hint + kHint.size(), open - hint - kHint.size());
        if (!between.empty() && between != "FOR ORDER BY " && between != "FOR GROUP BY " && between != "FOR JOIN ") {
            out += sql.substr(at, open + 1 - at);
            at = open + 1;
            continue;
        }
        out += sql.substr(at, hint - at);
        at = close + 1;
        if (at < sql.size() && sql[at] == ' ' && !out.empty() && out.back() == ' ') ++at;
        found = true;
    }
    if (!found) return std::nullopt;
    out += sql.substr(at);
    return out;
}

// ---------------------------------------------------------------------------
// URL and settings

ConnectOptions parse_db_url(std::string_view url) {
    constexpr std::string_view kScheme = "mysql://";
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || url.find("://") != colon) {
        config_error("relative URL without a base");
    }
    if (url.substr(0, kScheme.size()) != kScheme && url.substr(0, 10) != "mariadb://") {
        config_error(fmt::format("unsupported URL scheme `{}`", url.substr(0, colon)));
    }
    std::string_view rest = url.substr(colon + 3);
    ConnectOptions o;
    std::string_view query;
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    std::string_view path;
    if (auto slash = rest.find('/'); slash != std::string_view::npos) {
        path = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
    }
    if (auto at = rest.rfind('@'); at != std::string_view::npos) {
        std::string_view userinfo = rest.substr(0, at);
        rest = rest.substr(at + 1);
        if (auto c = userinfo.find(':'); c != std::string_view::npos) {
            o.user = percent_decode(userinfo.substr(0, c));
            o.password = percent_decode(userinfo.substr(c + 1));
        } else {
            o.user = percent_decode(userinfo);
        }
    }
    // One address, or several separated by commas (a cluster's nodes).
    auto parse_endpoint = [](std::string_view item) {
        Endpoint e;
        std::string_view host = item;
        std::string_view port_text;
        if (!item.empty() && item.front() == '[') {
            const auto close = item.find(']');
            if (close == std::string_view::npos) config_error("invalid IPv6 address");
            host = item.substr(1, close - 1);
            std::string_view after = item.substr(close + 1);
            if (!after.empty() && after.front() != ':') config_error("invalid port number");
            if (!after.empty()) port_text = after.substr(1);
            if (after == ":") config_error("invalid port number");
        } else if (auto c = item.rfind(':'); c != std::string_view::npos) {
            host = item.substr(0, c);
            port_text = item.substr(c + 1);
            if (port_text.empty()) config_error("invalid port number");
        }
        if (!port_text.empty()) {
            unsigned port = 0;
            if (port_text.size() > 5) config_error("invalid port number");
            for (char ch : port_text) {
                if (ch < '0' || ch > '9') config_error("invalid port number");
                port = port * 10 + static_cast<unsigned>(ch - '0');
            }
            if (port == 0 || port > 65535) config_error("invalid port number");
            e.port = port;
        }
        if (host.empty()) config_error("empty host");
        e.host = std::string(host);
        return e;
    };
    for (std::string_view list = rest;;) {
        const auto comma = list.find(',');
        o.endpoints.push_back(parse_endpoint(list.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        list = list.substr(comma + 1);
    }
    o.host = o.endpoints.front().host;
    o.port = o.endpoints.front().port;
    if (o.endpoints.size() == 1) o.endpoints.clear();
    o.database = percent_decode(path);
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        auto eq = pair.find('=');
        std::string_view key = pair.substr(0, eq);
        std::string value = eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
        if (key == "socket") {
            o.socket = value;
        } else {
            config_error(fmt::format("unknown connection parameter `{}`", key));
        }
    }
    return o;
}

namespace {
std::optional<std::string> env_text(const char* name) {
    const char* raw = std::getenv(name);
    if (!raw) return std::nullopt;
    std::string_view value(raw);
    if (!is_valid_utf8(value)) return std::nullopt;
    auto trimmed = trim_ws(value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}
}  // namespace

std::string db_url() {
    return env_text("QZN_DB_URL").value_or(build::kDefaultDbUrl);
}

std::string owner_email() {
    if (auto v = env_text("QZN_OWNER_EMAIL")) return to_nfc(to_lower_unicode(to_nfc(trim_ws(*v))));
    return build::kDefaultOwnerEmail;
}

std::string iso_utc(std::string_view datetime) {
    if (datetime.size() < 19) return std::string(datetime);
    std::string out(datetime.substr(0, 19));
    out[10] = 'T';
    return out + "Z";
}

// ---------------------------------------------------------------------------
// Rows

std::size_t Row::index(std::string_view name) const {
    if (auto i = find(name)) return *i;
    throw DbError(fmt::format("no column named `{}`", name));
}

std::optional<std::size_t> Row::find(std::string_view name) const {
    for (std::size_t i = 0; i < names_->size(); ++i) {
        if ((*names_)[i] == name) return i;
    }
    return std::nullopt;
}

std::optional<std::int64_t> Row::opt_i64(std::size_t i) const {
    const Value& v = at(i);
    if (auto p = std::get_if<std::int64_t>(&v)) return *p;
    if (auto p = std::get_if<std::uint64_t>(&v)) return static_cast<std::int64_t>(*p);
    if (auto p = std::get_if<double>(&v)) return static_cast<std::int64_t>(*p);
    if (auto p = std::get_if<std::string>(&v)) {
        char* end = nullptr;
        errno = 0;
        long long n = std::strtoll(p->c_str(), &end, 10);
        if (end != p->c_str() && errno == 0) return n;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::int32_t> Row::opt_i32(std::size_t i) const {
    if (auto v = opt_i64(i)) return static_cast<std::int32_t>(*v);
    return std::nullopt;
}

std::uint64_t Row::u64(std::size_t i) const {
    const Value& v = at(i);
    if (auto p = std::get_if<std::uint64_t>(&v)) return *p;
    return static_cast<std::uint64_t>(i64(i));
}

std::optional<double> Row::opt_f64(std::size_t i) const {
    const Value& v = at(i);
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v)) return static_cast<double>(*p);
    if (auto p = std::get_if<std::uint64_t>(&v)) return static_cast<double>(*p);
    if (auto p = std::get_if<std::string>(&v)) {
        char* end = nullptr;
        double d = std::strtod(p->c_str(), &end);
        if (end != p->c_str()) return d;
    }
    return std::nullopt;
}

std::optional<std::string> Row::opt_str(std::size_t i) const {
    const Value& v = at(i);
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<Blob>(&v)) return std::string(p->begin(), p->end());
    if (auto p = std::get_if<std::int64_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<std::uint64_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<double>(&v)) return fmt::format("{}", *p);
    return std::nullopt;
}

std::optional<bool> Row::opt_bool(std::size_t i) const {
    if (auto v = opt_i64(i)) return *v != 0;
    return std::nullopt;
}

Blob Row::blob(std::size_t i) const {
    const Value& v = at(i);
    if (auto p = std::get_if<Blob>(&v)) return *p;
    if (auto p = std::get_if<std::string>(&v)) return Blob(p->begin(), p->end());
    return {};
}

json Row::to_json(std::size_t i) const {
    const Value& v = at(i);
    if (auto p = std::get_if<std::int64_t>(&v)) return *p;
    if (auto p = std::get_if<std::uint64_t>(&v)) return *p;
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<Blob>(&v)) return json(std::string(p->begin(), p->end()));
    return nullptr;
}

json Row::to_json() const {
    json out = json::object();
    for (std::size_t i = 0; i < values_.size(); ++i) out[(*names_)[i]] = to_json(i);
    return out;
}

// ---------------------------------------------------------------------------
// Connection

void NodeChoice::lost(std::size_t index) {
    index %= count_;
    losses_[index].fetch_add(1, std::memory_order_acq_rel);
    std::size_t expected = index;
    current_.compare_exchange_strong(expected, (index + 1) % count_, std::memory_order_acq_rel);
}

void NodeChoice::trigger_unread(std::string name) {
    std::lock_guard lock(unread_mutex_);
    for (const auto& known : unread_triggers_)
        if (known == name) return;
    unread_triggers_.push_back(std::move(name));
    unread_.store(true, std::memory_order_release);
}

void NodeChoice::tables_unread(const std::vector<std::string>& tables) {
    if (tables.empty()) return;
    std::lock_guard lock(unread_mutex_);
    for (const auto& table : tables)
        if (std::find(unread_tables_.begin(), unread_tables_.end(), table) == unread_tables_.end())
            unread_tables_.push_back(table);
    unread_.store(true, std::memory_order_release);
}

std::vector<std::string> NodeChoice::take_unread_triggers() {
    std::lock_guard lock(unread_mutex_);
    unread_.store(!unread_tables_.empty(), std::memory_order_release);
    return std::exchange(unread_triggers_, {});
}

std::vector<std::string> NodeChoice::take_unread_tables() {
    std::lock_guard lock(unread_mutex_);
    unread_.store(!unread_triggers_.empty(), std::memory_order_release);
    return std::exchange(unread_tables_, {});
}

std::uint64_t committed_writes() {
    return t_committed_writes;
}

void forget_committed_writes_since(std::uint64_t mark) {
    if (t_committed_writes > mark) t_committed_writes = mark;
}

std::uint64_t schema_statements_sent() {
    return t_schema_statements;
}

ConnectBudget::ConnectBudget(std::chrono::milliseconds total) : total_(total), left_(total) {
    if (t_connect_budget) return;
    t_connect_budget = this;
    counts_ = true;
}

ConnectBudget::~ConnectBudget() {
    if (counts_ && t_connect_budget == this) t_connect_budget = nullptr;
}

void ConnectBudget::found_silent(const void* nodes, std::size_t index) {
    if (!t_connect_budget || known_silent(nodes, index)) return;
    t_connect_budget->silent_.emplace_back(nodes, index);
}

bool ConnectBudget::known_silent(const void* nodes, std::size_t index) {
    if (!t_connect_budget) return false;
    const auto& silent = t_connect_budget->silent_;
    return std::find(silent.begin(), silent.end(), std::pair{nodes, index}) != silent.end();
}

std::optional<Clock::duration> ConnectBudget::left() {
    if (!t_connect_budget) return std::nullopt;
    return t_connect_budget->left_;
}

void ConnectBudget::opening_ended(Clock::duration spent, bool reached) {
    if (!t_connect_budget) return;
    auto& budget = *t_connect_budget;
    budget.left_ = reached ? budget.total_ : budget.left_ - spent;
}

WritesFor::WritesFor() {
    if (t_writes_for) return;
    t_writes_for = this;
    counts_ = true;
}

WritesFor::~WritesFor() {
    if (counts_ && t_writes_for == this) t_writes_for = nullptr;
}

void WritesFor::act_for(Check check) {
    if (t_writes_for) t_writes_for->check_ = std::move(check);
}

const WritesFor::Check* WritesFor::current() {
    return t_writes_for && t_writes_for->check_ ? &t_writes_for->check_ : nullptr;
}

int open_transactions() {
    return t_open_transactions;
}

std::uint64_t schema_losses() {
    return g_schema_losses.load(std::memory_order_acquire);
}

Connection::Connection(const ConnectOptions& o, Clock::time_point deadline, std::chrono::milliseconds connect_timeout,
                       std::shared_ptr<NodeChoice> nodes)
    : options_(o),
      connect_timeout_(connect_timeout),
      nodes_(nodes ? std::move(nodes) : std::make_shared<NodeChoice>(o.endpoint_count())),
      created_at_(Clock::now()) {
    ensure_library();
    open(deadline);
}

// Opens the link: each address in turn from the chosen one; a refused or
// unreachable address counts as lost and the next one is tried at once, and
// after a whole round of refusals the round starts again after a pause that
// doubles from 10 ms, never longer than a fifth of the time left when
// opening began. A server that accepts but never greets, or refuses the
// account, ends the attempt.
void Connection::open(Clock::time_point deadline) {
    const ConnectOptions& o = options_;
    const auto started = Clock::now();
    deadline = std::min(deadline, started + connect_timeout_);
    // Within a call whose earlier openings used its connection time up, the
    // server was just found gone: no new wait.
    if (const auto left = ConnectBudget::left()) {
        if (*left <= Clock::duration::zero())
            throw unavailable(kDbUnreachable, CR_CONNECTION_ERROR, "connect: the call's connection time is spent");
        deadline = std::min(deadline, started + *left);
    }
    struct Spend {
        Clock::time_point started;
        bool reached = false;
        ~Spend() { ConnectBudget::opening_ended(Clock::now() - started, reached); }
    } spend{started};
    const auto max_pause = std::max(std::chrono::milliseconds(1),
                                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - started) / 5);
    std::chrono::milliseconds pause(10);
    const std::size_t count = o.endpoint_count();
    const std::size_t first = nodes_->current() % count;
    // Each address of a list gets its share of the time, so that a silent
    // one leaves time for the next.
    const auto share = std::chrono::duration_cast<std::chrono::milliseconds>(connect_timeout_ / count);
    for (int attempt = 1;; ++attempt) {
        unsigned last_code = 0;
        std::string last_where, last_message;
        bool silent = false;
        std::size_t passed_over = 0;
        for (std::size_t step = 0; step < count; ++step) {
            const std::size_t index = (first + step) % count;
            // An address that let a statement of this call wait out its bound
            // gets no new link from the call.
            if (ConnectBudget::known_silent(nodes_.get(), index)) {
                ++passed_over;
                continue;
            }
            const Endpoint e = o.endpoint(index);
            const auto where = fmt::format("{}:{}", o.socket.empty() ? e.host : o.socket, e.port);
            mysql_ = mysql_init(nullptr);
            if (!mysql_) throw DbError("error communicating with database: out of memory");
            // Whole seconds, rounded up: the library takes no finer bound. It
            // covers the TCP connect and the wait for the server's greeting.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (count > 1) left = std::min(left, std::max(share, std::chrono::milliseconds(1'000)));
            unsigned timeout = static_cast<unsigned>(std::max<long long>(1, (left.count() + 999) / 1000));
            mysql_optionsv(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
            unsigned statement_timeout = static_cast<unsigned>(kStatementTimeout.count());
            mysql_optionsv(mysql_, MYSQL_OPT_READ_TIMEOUT, &statement_timeout);
            mysql_optionsv(mysql_, MYSQL_OPT_WRITE_TIMEOUT, &statement_timeout);
            statement_bound_ = kStatementTimeout;
            silent_ = false;
            mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
            my_bool no = 0;
            mysql_optionsv(mysql_, MYSQL_OPT_RECONNECT, &no);
            const char* socket = o.socket.empty() ? nullptr : o.socket.c_str();
            const char* db = o.database.empty() ? nullptr : o.database.c_str();
            if (mysql_real_connect(mysql_, e.host.c_str(), o.user.c_str(), o.password.c_str(), db, e.port, socket, 0)) {
                endpoint_index_ = index;
                unbounded_on_server_ = false;
                losses_at_open_ = nodes_->losses(index);
                renewals_at_open_ = nodes_->renewals();
                if (index != first) nodes_->reached(index);
                watch_link(mysql_);
                if (mysql_real_query(mysql_, kSessionSetup, std::strlen(kSessionSetup)) != 0) {
                    std::string message = mysql_error(mysql_);
                    unsigned code = mysql_errno(mysql_);
                    close_link();
                    if (is_link_failure(code))
                        throw unavailable(kDbUnreachable, code, fmt::format("setup {}: {}", where, message));
                    throw DbError(connect_error_text(code, message.c_str()), code);
                }
                broken_ = false;
                spend.reached = true;
                return;
            }
            const unsigned code = mysql_errno(mysql_);
            std::string message = mysql_error(mysql_);
            mysql_close(mysql_);
            mysql_ = nullptr;
            // The server refused a step of the database's set-up: the user
            // reads which one, the server's own text goes to the log.
            if (auto sentence = set_up_refusal(code, o)) {
                if (code == ER_BAD_DB_ERROR) g_schema_losses.fetch_add(1, std::memory_order_acq_rel);
                throw unavailable(sentence->c_str(), code, fmt::format("connect {}: {}", where, message));
            }
            // The client could not make the link's socket (out of
            // descriptors, say): the server is out of reach for now.
            if (code == CR_SOCKET_CREATE_ERROR || code == CR_IPSOCK_ERROR)
                throw unavailable(kDbUnreachable, code, fmt::format("connect {}: {}", where, message));
            if (!is_refusal(code) && !is_link_failure(code))
                throw DbError(connect_error_text(code, message.c_str()), code);
            // The greeting did not come in time: something listens there but
            // does not answer as a database server.
            if (code == CR_SERVER_LOST) silent = true;
            if (count > 1) nodes_->lost(index);
            last_code = code;
            last_where = where;
            last_message = message;
            if (!is_refusal(code) && count == 1) break;
        }
        if (passed_over == count)
            throw unavailable(kDbUnreachable, CR_SERVER_LOST,
                              "connect: every address let a statement of this call wait out its bound");
        const bool refused_only = is_refusal(last_code) && !silent;
        if (!refused_only && count == 1) {
            throw unavailable(last_code == CR_SERVER_LOST ? kDbNoAnswer : kDbUnreachable, last_code,
                              fmt::format("connect {}: {}", last_where, last_message));
        }
        if (Clock::now() + pause >= deadline) {
            throw unavailable(silent ? kDbNoAnswer : kDbUnreachable, last_code,
                              fmt::format("connect {}: {} ({} rounds)", last_where, last_message, attempt));
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, max_pause);
    }
}

void Connection::close_link() {
    for (auto& [sql, stmt] : lru_) mysql_stmt_close(stmt);
    lru_.clear();
    cache_.clear();
    if (mysql_) mysql_close(mysql_);
    mysql_ = nullptr;
}

Connection::~Connection() {
    close_link();
}

bool Connection::ping() {
    if (broken_ || !mysql_) return false;
    bound_statement("");
    if (mysql_ping(mysql_) != 0) {
        broken_ = true;
        // A server that let the ping wait out its bound holds the other idle
        // connections' pings as long: they are dropped unpinged.
        if (Clock::now() - statement_sent_ >= statement_bound_ - std::chrono::milliseconds(250)) met_silence();
        return false;
    }
    return true;
}

void Connection::transaction_started() {
    in_transaction_ = true;
    transaction_wrote_ = false;
    writes_checked_ = false;
    ++t_open_transactions;
}

void Connection::transaction_ended(bool committed) {
    if (!in_transaction_) return;
    if (committed && transaction_wrote_) ++t_committed_writes;
    in_transaction_ = false;
    transaction_wrote_ = false;
    writes_checked_ = false;
    --t_open_transactions;
}

void Connection::count_write(std::uint64_t affected) {
    if (affected == 0 || affected == static_cast<std::uint64_t>(-1)) return;
    if (in_transaction_)
        transaction_wrote_ = true;
    else
        ++t_committed_writes;
}

void Connection::met_silence() {
    silent_ = true;
    broken_ = true;
    nodes_->lost(endpoint_index_);
    ConnectBudget::found_silent(nodes_.get(), endpoint_index_);
}

void Connection::bound_on_server(std::string_view sql) {
    const bool unbounded = LongStatements::active() || is_schema_statement(sql);
    if (unbounded == unbounded_on_server_ || !mysql_) return;
    const char* set = unbounded ? kServerUnbounded : kServerBounded;
    if (mysql_real_query(mysql_, set, std::strlen(set)) != 0) raise_conn();
    unbounded_on_server_ = unbounded;
}

void Connection::bound_statement(std::string_view sql) {
    statement_sent_ = Clock::now();
    const std::chrono::milliseconds bound =
        LongStatements::active() || is_schema_statement(sql) ? kLongStatementTimeout : ordinary_bound_;
    if (bound == statement_bound_ || !mysql_ || !mysql_->net.pvio) return;
    // The library takes its reply waits from the options only when it opens
    // the link; afterwards they are the link's own fields.
    const int ms = static_cast<int>(bound.count());
    mysql_->net.pvio->timeout[PVIO_READ_TIMEOUT] = ms;
    mysql_->net.pvio->timeout[PVIO_WRITE_TIMEOUT] = ms;
    statement_bound_ = bound;
}

namespace {

// What a short look at a node, on a link of its own, shows.
enum class NodeLook { Serving, NotReady, Silent };

// Opens a fresh link to the node `e`, bounded by `kNodeLookSeconds`, and asks
// it the simplest question. A node that answers it (even with a refusal of
// its own) is alive; then the statement of its session `session` is ended,
// if it still runs, so that nothing of it lands after the user was told it
// failed. A node that greets but is outside a primary component says so.
NodeLook look_at_node(const ConnectOptions& o, const Endpoint& e, unsigned long session) {
    MYSQL* link = mysql_init(nullptr);
    if (!link) return NodeLook::Silent;
    unsigned seconds = kNodeLookSeconds;
    mysql_optionsv(link, MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
    mysql_optionsv(link, MYSQL_OPT_READ_TIMEOUT, &seconds);
    mysql_optionsv(link, MYSQL_OPT_WRITE_TIMEOUT, &seconds);
    my_bool no = 0;
    mysql_optionsv(link, MYSQL_OPT_RECONNECT, &no);
    const char* socket = o.socket.empty() ? nullptr : o.socket.c_str();
    NodeLook look = NodeLook::Silent;
    // A server's own refusal (a code below the driver's) came from a live
    // server; the driver's codes say that nothing came.
    constexpr unsigned kFirstDriverCode = 2000;
    if (!mysql_real_connect(link, e.host.c_str(), o.user.c_str(), o.password.c_str(), nullptr, e.port, socket, 0)) {
        if (mysql_errno(link) < kFirstDriverCode) look = NodeLook::Serving;
    } else if (constexpr std::string_view kQuestion = "SELECT 1";
               mysql_real_query(link, kQuestion.data(), kQuestion.size()) == 0) {
        if (MYSQL_RES* res = mysql_store_result(link)) mysql_free_result(res);
        look = NodeLook::Serving;
        // The session is the connection's own number, never input.
        const auto end_statement = fmt::format("KILL QUERY {}", session);
        mysql_real_query(link, end_statement.data(), end_statement.size());
    } else if (mysql_errno(link) == kNodeNotReady) {
        look = NodeLook::NotReady;
    } else if (mysql_errno(link) < kFirstDriverCode) {
        look = NodeLook::Serving;
    }
    mysql_close(link);
    return look;
}

}  // namespace

void Connection::set_statement_bound(std::chrono::milliseconds bound) {
    ordinary_bound_ = bound;
}

void Connection::raise_code(unsigned code, const char* message) {
    const auto waited = Clock::now() - statement_sent_;
    const auto where =
        fmt::format("{}:{}", options_.endpoint(endpoint_index_).host, options_.endpoint(endpoint_index_).port);
    // The server ended the statement itself: it is alive and the link is
    // sound, both stay in use.
    if (code == ER_STATEMENT_TIMEOUT) throw unavailable(kDbTooLong, code, fmt::format("{}: {}", where, message));
    // The reply did not come within the statement's bound: the server is
    // there (or its kernel is) but does not answer. A statement the server
    // bounds itself has been ended by it meanwhile, unless the server is not
    // running; a live server may still be undoing what the statement wrote,
    // which its reply waits for. A short look at the node on a fresh link
    // tells the two apart: a node that answers it is kept, and the user reads
    // that the statement took too long; the link, whose reply may still
    // come, is dropped.
    if ((code == CR_SERVER_LOST || code == CR_SERVER_LOST_EXTENDED) &&
        waited >= statement_bound_ - std::chrono::milliseconds(250)) {
        const auto look = unbounded_on_server_ || !mysql_
                              ? NodeLook::Silent
                              : look_at_node(options_, options_.endpoint(endpoint_index_), mysql_thread_id(mysql_));
        if (look == NodeLook::Serving) {
            broken_ = true;
            throw unavailable(kDbTooLong, ER_STATEMENT_TIMEOUT,
                              fmt::format("{}: {} (the node answers a look)", where, message));
        }
        if (look == NodeLook::Silent) silent_ = true;
        if (look == NodeLook::NotReady) code = kNodeNotReady;
    }
    // A lock wait that ran out is the conflict it says, however long the
    // statement worked before it waited: the server answered.
    if (is_link_failure(code) || is_out_of_primary_component(message)) {
        broken_ = true;
        // A node that cannot serve, or does not answer, is as good as lost:
        // its other connections are dropped and new ones go to the next
        // address; one that let the statement wait out its bound gets no new
        // link from this call.
        if (silent_)
            met_silence();
        else if (code == kNodeNotReady || is_out_of_primary_component(message))
            nodes_->lost(endpoint_index_);
        throw unavailable(kDbUnreachable, code, fmt::format("{}: {}", where, message));
    }
    const auto unread = unread_trigger_of(code, message);
    code = code_behind_trigger_failure(code, message);
    if (unread && DbError::is_conflict_code(code)) nodes_->trigger_unread(*unread);
    if (DbError::is_conflict_code(code)) throw DbError(kDbConflict, code, message);
    if (code == ER_NO_SUCH_TABLE || code == ER_BAD_DB_ERROR) {
        DbError failure(message, code);
        raise_if_schema_lost();
        throw failure;
    }
    throw DbError(message, code);
}

// A table is missing: the database may have been dropped (and made again
// without its base schema) under the running client. The user then reads the
// step the operator has to take again, never the server's text, and the
// schema steps that ran once run again once the schema is back.
void Connection::raise_if_schema_lost() {
    if (checking_schema_ || !mysql_ || options_.database.empty()) return;
    checking_schema_ = true;
    std::optional<Row> row;
    try {
        row = query_one(
            "SELECT (SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = ?), (SELECT COUNT(*) FROM "
            "information_schema.TABLES WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ?)",
            options_.database, options_.database, options_.base_table);
    } catch (const DbError&) {
        // The look failed: the statement's own failure tells the rest.
    }
    checking_schema_ = false;
    if (!row) return;
    const bool database_gone = row->i64(0) == 0;
    if (!database_gone && (options_.base_table.empty() || row->i64(1) > 0)) return;
    g_schema_losses.fetch_add(1, std::memory_order_acq_rel);
    if (database_gone)
        throw unavailable(fmt::format(fmt::runtime(kDbMissing), options_.database).c_str(), ER_BAD_DB_ERROR,
                          fmt::format("the database `{}` is gone", options_.database));
    throw unavailable(fmt::format(fmt::runtime(kDbWithoutSchema), options_.database).c_str(), 0,
                      fmt::format("the database has no table `{}` any more", options_.base_table));
}

namespace {

bool is_write(std::string_view sql) {
    const auto word = statement_word(sql);
    return word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE";
}

// "Table 'db.name' doesn't exist" → "db", "name".
std::optional<std::pair<std::string, std::string>> missing_table_of(std::string_view message) {
    const auto open = message.find('\'');
    const auto close = open == std::string_view::npos ? open : message.find('\'', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const auto name = message.substr(open + 1, close - open - 1);
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return std::pair{std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

}  // namespace

void Connection::raise_if_refused_write(std::string_view sql, const DbError& e) {
    if (e.is_conflict() || checking_schema_ || !mysql_ || !is_write(sql)) return;
    const unsigned code = e.code();
    const bool refused_right =
        code == ER_TABLEACCESS_DENIED_ERROR || code == ER_COLUMNACCESS_DENIED_ERROR || code == ER_DBACCESS_DENIED_ERROR;
    if (!refused_right && code != ER_NO_SUCH_TABLE) return;
    if (code == ER_NO_SUCH_TABLE) {
        // Whether the table is there, as the server's dictionary tells it. A
        // session opened before a trigger was made meets the tables of the
        // trigger's body as missing (the triggers name their tables without
        // aliases, so the text names the table); a fresh session finds them.
        // A table that is really missing (dropped under the client) fails the
        // write as it is.
        bool there = false;
        if (const auto table = missing_table_of(e.cause())) {
            checking_schema_ = true;
            try {
                there = query_one("SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ?",
                                  table->first, table->second)
                            .has_value();
            } catch (const DbError&) {
                // Unread: taken as missing.
            }
            checking_schema_ = false;
        }
        if (!there) throw DbError(kDbSchemaChanged, code, e.cause());
    }
    broken_ = true;
    nodes_->renew_sessions();
    throw DbError::stale_session(code, e.cause());
}

// A table whose trigger the server failed to read stays open on the node with
// that failure, and every statement that takes it fails the same way until
// the server opens the table anew. A change of the table's triggers makes
// every node do so: a trigger that does nothing is made on the table and
// dropped at once (the account makes its triggers anyway). Outside a
// transaction only, as each statement commits; a failure leaves it to the
// statements' own runs again.
namespace {
constexpr Logger kRereadLog{"db"};
// The most tables a failure that names no trigger reads again.
constexpr std::size_t kMostTablesReread = 16;
}  // namespace

void Connection::reread_triggers() {
    rereading_triggers_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{rereading_triggers_};
    const auto quoted = [](std::string_view name) {
        std::string out = "`";
        for (const char c : name) {
            out += c;
            if (c == '`') out += '`';
        }
        return out + "`";
    };
    // One name for every client: one left by a failed drop goes with the
    // next change. A table held by a long transaction is left to a later run
    // rather than holding this statement's command.
    const auto reread = [&](const std::string& table) {
        exec_text(
            fmt::format("SET STATEMENT lock_wait_timeout = 1 FOR CREATE TRIGGER IF NOT EXISTS "
                        "`qzn_reread_triggers` BEFORE DELETE ON {} FOR EACH ROW DO 0",
                        quoted(table)));
        exec_text("SET STATEMENT lock_wait_timeout = 5 FOR DROP TRIGGER IF EXISTS `qzn_reread_triggers`");
    };
    for (const auto& trigger : nodes_->take_unread_triggers()) {
        try {
            const auto table = query_one(
                "SELECT EVENT_OBJECT_TABLE FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
                "TRIGGER_NAME = ?",
                trigger);
            if (!table) continue;
            reread(table->str(0));
            kRereadLog.info("the triggers of `{}` read again after `{}` failed to read", table->str(0), trigger);
        } catch (const DbError& e) {
            kRereadLog.warn("the triggers behind `{}` could not be read again: {}", trigger, e.cause());
        }
    }
    // A failure that named no trigger: the one the server could not read is
    // on a table of the statement or on one its triggers write, so those are
    // all read again, as far as their triggers' bodies reach.
    auto tables = nodes_->take_unread_tables();
    for (std::size_t i = 0; i < tables.size() && i < kMostTablesReread; ++i) {
        try {
            for (const auto& row :
                 query("SELECT ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
                       "EVENT_OBJECT_TABLE = ?",
                       tables[i]))
                for (auto& reached : statement_tables(row.str(0)))
                    if (std::find(tables.begin(), tables.end(), reached) == tables.end())
                        tables.push_back(std::move(reached));
        } catch (const DbError& e) {
            kRereadLog.warn("the triggers of `{}` could not be listed: {}", tables[i], e.cause());
        }
    }
    if (tables.size() > kMostTablesReread) tables.resize(kMostTablesReread);
    for (const auto& table : tables) {
        try {
            if (!query_one("SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? "
                           "AND TABLE_TYPE = 'BASE TABLE'",
                           table))
                continue;
            reread(table);
            kRereadLog.info("the triggers of `{}` read again after a trigger failed to read unnamed", table);
        } catch (const DbError& e) {
            kRereadLog.warn("the triggers of `{}` could not be read again: {}", table, e.cause());
        }
    }
}

template <typename Attempt>
auto Connection::with_relink(std::string_view sql, Attempt&& attempt) -> decltype(attempt(std::declval<bool&>())) {
    if (!in_transaction_ && !rereading_triggers_ && nodes_->has_unread_triggers() && mysql_ &&
        (mysql_->server_status & SERVER_STATUS_IN_TRANS) == 0)
        reread_triggers();
    const bool may_relink = fresh_hand_out_ && !in_transaction_;
    fresh_hand_out_ = false;
    if (is_schema_statement(sql)) ++t_schema_statements;
    bool sent = false;
    bound_statement(sql);
    try {
        bound_on_server(sql);
        if constexpr (std::is_void_v<decltype(attempt(sent))>) {
            attempt(sent);
            check_transaction_kept(sql);
        } else {
            auto result = attempt(sent);
            check_transaction_kept(sql);
            return result;
        }
    } catch (const UnavailableError& e) {
        // A server that let the statement wait out its bound is not tried
        // again within the call: the user reads at once that it cannot be
        // reached, or, from a live one, that the statement took too long.
        if (!may_relink || !broken_ || silent_ || e.code() == ER_STATEMENT_TIMEOUT ||
            (sent && !is_unsent(e.code()) && !is_rerunnable(sql)))
            throw;
    } catch (const DbError& e) {
        if (e.is_conflict() && is_unnamed_trigger_failure(e.cause())) nodes_->tables_unread(statement_tables(sql));
        raise_if_refused_write(sql, e);
        throw;
    }
    // The link was dropped while the connection sat idle: once more, on a
    // fresh one.
    close_link();
    open(Clock::now() + connect_timeout_);
    ++relinks_;
    bool sent_again = false;
    bound_statement(sql);
    bound_on_server(sql);
    return attempt(sent_again);
}

// Every reply tells whether the session is still in a transaction. A
// cluster node rolls back a local transaction that loses a row to another
// node's write set while it runs; the statements it is sent next would run
// on their own, outside any transaction, each committed at once. So a reply
// that says the transaction is over, when none of ours ended it, fails as
// the write conflict it is: the work runs again from its start.
void Connection::check_transaction_kept(std::string_view sql) {
    if (!in_transaction_ || !mysql_ || (mysql_->server_status & SERVER_STATUS_IN_TRANS) != 0) return;
    if (ends_transaction(sql)) return;
    throw DbError(kDbConflict, ER_LOCK_DEADLOCK, "the server rolled the transaction back");
}

void Connection::raise_conn() {
    raise_code(mysql_errno(mysql_), mysql_error(mysql_));
}

void Connection::raise(st_mysql_stmt* stmt) {
    raise_code(mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
}

st_mysql_stmt* Connection::prepared(std::string_view sql) {
    if (auto it = cache_.find(sql); it != cache_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->second;
    }
    MYSQL_STMT* stmt = mysql_stmt_init(mysql_);
    if (!stmt) raise_conn();
    if (mysql_stmt_prepare(stmt, sql.data(), sql.size()) != 0) {
        const unsigned code = mysql_stmt_errno(stmt);
        std::string message = mysql_stmt_error(stmt);
        mysql_stmt_close(stmt);
        raise_code(code, message.c_str());
    }
    my_bool update_max = 1;
    mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max);
    if (lru_.size() >= kStatementCacheSize) {
        auto& [old_sql, old_stmt] = lru_.back();
        cache_.erase(old_sql);
        mysql_stmt_close(old_stmt);
        lru_.pop_back();
    }
    lru_.emplace_front(std::string(sql), stmt);
    cache_.emplace(lru_.front().first, lru_.begin());
    return stmt;
}

void Connection::forget(std::string_view sql) {
    const auto it = cache_.find(sql);
    if (it == cache_.end()) return;
    const auto entry = it->second;
    cache_.erase(it);
    mysql_stmt_close(entry->second);
    lru_.erase(entry);
}

Rows Connection::run(std::string_view sql, std::span<const Value> values, ExecResult* result) {
    if (!in_transaction_ && is_row_write(sql)) {
        if (const auto* check = WritesFor::current()) return run_checked_alone(*check, sql, values, result);
    }
    return run_statement(sql, values, result);
}

Rows Connection::run_statement(std::string_view sql, std::span<const Value> values, ExecResult* result) {
    try {
        return with_relink(sql, [&](bool& sent) { return run_once(sql, values, result, sent); });
    } catch (const DbError& e) {
        if (e.code() != ER_KEY_DOES_NOT_EXISTS) throw;
        const auto plain = without_index_hints(sql);
        if (!plain) throw;
        return with_relink(*plain, [&](bool& sent) { return run_once(*plain, values, result, sent); });
    }
}

Rows Connection::run_once(std::string_view sql, std::span<const Value> values, ExecResult* result, bool& sent) {
    if (!mysql_) throw unavailable(kDbUnreachable, CR_SERVER_GONE_ERROR, "statement on a closed link");
    MYSQL_STMT* stmt = prepared(sql);
    const unsigned long expected = mysql_stmt_param_count(stmt);
    if (expected != values.size()) {
        throw DbError(fmt::format("statement expects {} values, {} given", expected, values.size()));
    }
    std::vector<MYSQL_BIND> binds(values.size());
    std::vector<unsigned long> lengths(values.size());
    std::vector<my_bool> nulls(values.size(), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        MYSQL_BIND& b = binds[i];
        std::memset(&b, 0, sizeof b);
        const Value& v = values[i];
        if (std::holds_alternative<std::nullptr_t>(v)) {
            b.buffer_type = MYSQL_TYPE_NULL;
        } else if (auto p = std::get_if<std::int64_t>(&v)) {
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = const_cast<std::int64_t*>(p);
        } else if (auto p = std::get_if<std::uint64_t>(&v)) {
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = const_cast<std::uint64_t*>(p);
            b.is_unsigned = 1;
        } else if (auto p = std::get_if<double>(&v)) {
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = const_cast<double*>(p);
        } else if (auto p = std::get_if<std::string>(&v)) {
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = const_cast<char*>(p->data());
            lengths[i] = p->size();
            b.buffer_length = p->size();
            b.length = &lengths[i];
        } else if (auto p = std::get_if<Blob>(&v)) {
            b.buffer_type = MYSQL_TYPE_BLOB;
            b.buffer = const_cast<std::uint8_t*>(p->data());
            lengths[i] = p->size();
            b.buffer_length = p->size();
            b.length = &lengths[i];
        }
    }
    if (!binds.empty() && mysql_stmt_bind_param(stmt, binds.data()) != 0) raise(stmt);
    sent = true;
    if (mysql_stmt_execute(stmt) != 0) raise(stmt);

    Rows rows;
    const unsigned fields = mysql_stmt_field_count(stmt);
    if (fields > 0) {
        if (mysql_stmt_store_result(stmt) != 0) raise(stmt);
        MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
        MYSQL_FIELD* info = mysql_fetch_fields(meta);
        auto names = std::make_shared<std::vector<std::string>>();
        struct Column {
            enum_field_types type;
            bool is_unsigned;
            bool binary;
            std::vector<char> buffer;
            unsigned long length = 0;
            my_bool is_null = 0;
            my_bool error = 0;
            MYSQL_TIME time{};
            std::int64_t integer = 0;
            double real = 0;
        };
        std::vector<Column> cols(fields);
        std::vector<MYSQL_BIND> out(fields);
        for (unsigned i = 0; i < fields; ++i) {
            names->emplace_back(info[i].name, info[i].name_length);
            Column& c = cols[i];
            c.type = info[i].type;
            c.is_unsigned = (info[i].flags & UNSIGNED_FLAG) != 0;
            c.binary = info[i].charsetnr == 63 && (c.type == MYSQL_TYPE_BLOB || c.type == MYSQL_TYPE_TINY_BLOB ||
                                                   c.type == MYSQL_TYPE_MEDIUM_BLOB || c.type == MYSQL_TYPE_LONG_BLOB);
            MYSQL_BIND& b = out[i];
            std::memset(&b, 0, sizeof b);
            b.is_null = &c.is_null;
            b.error = &c.error;
            b.length = &c.length;
            switch (c.type) {
                case MYSQL_TYPE_TINY:
                case MYSQL_TYPE_SHORT:
                case MYSQL_TYPE_LONG:
                case MYSQL_TYPE_INT24:
                case MYSQL_TYPE_LONGLONG:
                case MYSQL_TYPE_YEAR:
                    b.buffer_type = MYSQL_TYPE_LONGLONG;
                    b.buffer = &c.integer;
                    b.is_unsigned = c.is_unsigned;
                    break;
                case MYSQL_TYPE_FLOAT:
                case MYSQL_TYPE_DOUBLE:
                    b.buffer_type = MYSQL_TYPE_DOUBLE;
                    b.buffer = &c.real;
                    break;
                case MYSQL_TYPE_DATE:
                case MYSQL_TYPE_DATETIME:
                case MYSQL_TYPE_TIMESTAMP:
                case MYSQL_TYPE_TIME:
                    b.buffer_type = c.type;
                    b.buffer = &c.time;
                    b.buffer_length = sizeof c.time;
                    break;
                default:
                    c.buffer.resize(std::max<unsigned long>(info[i].max_length, 1) + 1);
                    b.buffer_type = c.binary ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
                    b.buffer = c.buffer.data();
                    b.buffer_length = c.buffer.size();
                    break;
            }
        }
        mysql_free_result(meta);
        if (mysql_stmt_bind_result(stmt, out.data()) != 0) raise(stmt);
        rows.reserve(mysql_stmt_num_rows(stmt));
        for (;;) {
            int rc = mysql_stmt_fetch(stmt);
            if (rc == MYSQL_NO_DATA) break;
            if (rc == 1) {
                mysql_stmt_free_result(stmt);
                raise(stmt);
            }
            std::vector<Value> values_out;
            values_out.reserve(fields);
            for (unsigned i = 0; i < fields; ++i) {
                Column& c = cols[i];
                if (c.is_null) {
                    values_out.emplace_back(nullptr);
                    continue;
                }
                switch (out[i].buffer_type) {
                    case MYSQL_TYPE_LONGLONG:
                        if (c.is_unsigned)
                            values_out.emplace_back(static_cast<std::uint64_t>(c.integer));
                        else
                            values_out.emplace_back(c.integer);
                        break;
                    case MYSQL_TYPE_DOUBLE: values_out.emplace_back(c.real); break;
                    case MYSQL_TYPE_DATE:
                    case MYSQL_TYPE_DATETIME:
                    case MYSQL_TYPE_TIMESTAMP:
                    case MYSQL_TYPE_TIME: values_out.emplace_back(format_time(c.time, c.type)); break;
                    case MYSQL_TYPE_BLOB: {
                        const auto n = std::min<unsigned long>(c.length, c.buffer.size());
                        values_out.emplace_back(Blob(c.buffer.begin(), c.buffer.begin() + n));
                        break;
                    }
                    default: {
                        const auto n = std::min<unsigned long>(c.length, c.buffer.size());
                        values_out.emplace_back(std::string(c.buffer.data(), n));
                        break;
                    }
                }
            }
            rows.emplace_back(names, std::move(values_out));
        }
        mysql_stmt_free_result(stmt);
    }
    if (fields == 0) count_write(mysql_stmt_affected_rows(stmt));
    if (result) {
        result->affected_rows = mysql_stmt_affected_rows(stmt);
        result->last_insert_id = mysql_stmt_insert_id(stmt);
    }
    return rows;
}

Rows Connection::query(std::string_view sql, std::span<const Value> values) {
    return run(sql, values, nullptr);
}

Rows Connection::query_fresh(std::string_view sql, std::span<const Value> values) {
    forget(sql);
    auto rows = run(sql, values, nullptr);
    forget(sql);
    return rows;
}

ExecResult Connection::exec(std::string_view sql, std::span<const Value> values) {
    ExecResult r;
    run(sql, values, &r);
    return r;
}

ExecResult Connection::exec_text(std::string_view sql) {
    return with_relink(sql, [&](bool& sent) {
        if (!mysql_) throw unavailable(kDbUnreachable, CR_SERVER_GONE_ERROR, "statement on a closed link");
        sent = true;
        if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) raise_conn();
        ExecResult r;
        // Drain any result sets so the connection stays usable.
        do {
            if (MYSQL_RES* res = mysql_store_result(mysql_)) mysql_free_result(res);
        } while (mysql_next_result(mysql_) == 0);
        r.affected_rows = mysql_affected_rows(mysql_);
        r.last_insert_id = mysql_insert_id(mysql_);
        count_write(r.affected_rows);
        return r;
    });
}

Rows Connection::query_text(std::string_view sql) {
    return with_relink(sql, [&](bool& sent) {
        if (!mysql_) throw unavailable(kDbUnreachable, CR_SERVER_GONE_ERROR, "statement on a closed link");
        sent = true;
        if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) raise_conn();
        return read_text_result();
    });
}

Rows Connection::read_text_result() {
    MYSQL_RES* res = mysql_store_result(mysql_);
    Rows rows;
    if (!res) {
        if (mysql_field_count(mysql_) != 0) raise_conn();
        return rows;
    }
    const unsigned fields = mysql_num_fields(res);
    MYSQL_FIELD* info = mysql_fetch_fields(res);
    auto names = std::make_shared<std::vector<std::string>>();
    for (unsigned i = 0; i < fields; ++i) names->emplace_back(info[i].name, info[i].name_length);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        unsigned long* lengths = mysql_fetch_lengths(res);
        std::vector<Value> values;
        for (unsigned i = 0; i < fields; ++i) {
            if (!row[i])
                values.emplace_back(nullptr);
            else
                values.emplace_back(std::string(row[i], lengths[i]));
        }
        rows.emplace_back(names, std::move(values));
    }
    mysql_free_result(res);
    return rows;
}

// ---------------------------------------------------------------------------
// Pooled connection and transaction

PooledConnection::~PooledConnection() {
    if (pool_ && conn_) pool_->release(std::move(conn_));
}

namespace {

thread_local int t_causal_begins = 0;
// A server built without Galera knows no `wsrep_sync_wait`; once one said
// so, every begin is a plain one.
std::atomic<bool> g_sync_wait_unknown{false};

void start_transaction(Connection& conn) {
    if (CausalBegins::active() && !g_sync_wait_unknown.load(std::memory_order_relaxed)) {
        try {
            conn.exec_text("SET STATEMENT wsrep_sync_wait = 1 FOR START TRANSACTION");
            return;
        } catch (const DbError& e) {
            if (e.code() != ER_UNKNOWN_SYSTEM_VARIABLE) throw;
            g_sync_wait_unknown.store(true, std::memory_order_relaxed);
        }
    }
    conn.exec_text("START TRANSACTION");
}

}  // namespace

Rows Connection::run_checked_alone(const WritesFor::Check& check, std::string_view sql, std::span<const Value> values,
                                   ExecResult* result) {
    start_transaction(*this);
    transaction_started();
    try {
        auto rows = run_statement(sql, values, result);
        if (transaction_wrote_) check(*this, t_open_transactions == 1);
        exec_text("COMMIT");
        transaction_ended(true);
        return rows;
    } catch (...) {
        transaction_ended(false);
        try {
            exec_text("ROLLBACK");
        } catch (const std::exception&) {
            // The connection is marked broken and will be closed on release.
        }
        throw;
    }
}

CausalBegins::CausalBegins() {
    ++t_causal_begins;
}
CausalBegins::~CausalBegins() {
    --t_causal_begins;
}
bool CausalBegins::active() {
    return t_causal_begins > 0;
}

Transaction::Transaction(PooledConnection conn) : owned_(std::move(conn)) {
    conn_ = &**owned_;
    start_transaction(*conn_);
    conn_->transaction_started();
}

Transaction::Transaction(Connection& borrowed) : conn_(&borrowed) {
    start_transaction(*conn_);
    conn_->transaction_started();
}

Transaction::Transaction(Transaction&& other) noexcept
    : owned_(std::move(other.owned_)), conn_(other.conn_), done_(other.done_) {
    if (owned_) conn_ = &**owned_;
    other.done_ = true;
    other.conn_ = nullptr;
}

Transaction::~Transaction() {
    if (!done_ && conn_) {
        conn_->transaction_ended(false);
        try {
            conn_->exec_text("ROLLBACK");
        } catch (const std::exception&) {
            // The connection is marked broken and will be closed on release.
        }
    }
}

void Connection::check_writes() {
    if (!in_transaction_ || !transaction_wrote_ || writes_checked_) return;
    const auto* check = WritesFor::current();
    if (!check) return;
    (*check)(*this, t_open_transactions == 1);
    writes_checked_ = true;
}

void Transaction::commit() {
    conn_->check_writes();
    conn_->exec_text("COMMIT");
    conn_->transaction_ended(true);
    done_ = true;
}

// ---------------------------------------------------------------------------
// Pool

Pool::Pool(ConnectOptions options, PoolSettings settings)
    : options_(std::move(options)),
      settings_(settings),
      nodes_(std::make_shared<NodeChoice>(options_.endpoint_count())) {}

std::shared_ptr<Pool> Pool::create(const ConnectOptions& options, PoolSettings settings) {
    std::shared_ptr<Pool> pool(new Pool(options, settings));
    // The destructor stops and joins this thread before anything it uses
    // goes away.
    pool->upkeep_ = std::thread([raw = pool.get()] { raw->run_upkeep(); });
    const auto deadline = Clock::now() + settings.acquire_timeout;
    {
        auto first = pool->open_connection(deadline);
        first->mark_returned();
        std::lock_guard lock(pool->mutex_);
        ++pool->open_;
        pool->idle_.push_back({std::move(first), Clock::now()});
    }
    return pool;
}

// The pool's own thread: the maintenance pass on its timer.
void Pool::run_upkeep() {
    const auto period = settings_.upkeep_period.count() > 0 ? settings_.upkeep_period
                                                            : std::min(settings_.idle_timeout, settings_.max_lifetime);
    auto next_pass = Clock::now() + period;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (Clock::now() >= next_pass) {
            lock.unlock();
            maintain();
            lock.lock();
            next_pass = Clock::now() + period;
            continue;
        }
        upkeep_cv_.wait_until(lock, next_pass, [this] { return stopping_; });
    }
}

Pool::~Pool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    upkeep_cv_.notify_all();
    if (upkeep_.joinable()) upkeep_.join();
}

std::unique_ptr<Connection> Pool::open_connection(Clock::time_point deadline) {
    return std::make_unique<Connection>(options_, deadline, settings_.connect_timeout, nodes_);
}

unsigned Pool::size() const {
    std::lock_guard lock(mutex_);
    return open_;
}

unsigned Pool::idle_count() const {
    std::lock_guard lock(mutex_);
    return static_cast<unsigned>(idle_.size());
}

unsigned Pool::waiting() const {
    std::lock_guard lock(mutex_);
    return static_cast<unsigned>(waiters_.size());
}

// Only a connection that sat idle long enough to have been dropped is
// tested before reuse; a sooner drop is met by its next statement.
bool Pool::needs_ping(const Connection& conn) const {
    return Clock::now() - conn.returned_at() >= settings_.idle_before_ping;
}

bool Pool::worn_out(const Connection& conn) const {
    return conn.broken() || Clock::now() - conn.created_at() >= settings_.max_lifetime ||
           nodes_->losses(conn.endpoint_index()) != conn.losses_at_open() ||
           nodes_->renewals() != conn.renewals_at_open();
}

PooledConnection Pool::acquire() {
    return PooledConnection(shared_from_this(), take_connection());
}

// The connection opened longest ago among those used recently enough to
// skip the ping, else the one opened longest ago: a client keeps working on
// the same few connections, whose prepared statements its repeated polls
// find there, and the ones it opened for a busy moment are left idle and age
// out at the next maintenance passes. Taking the one returned last instead
// moved the work to whichever connections a busy moment happened to return
// last, where every statement was prepared once more.
std::unique_ptr<Connection> Pool::take_idle() {
    auto chosen = idle_.begin();
    bool chosen_fresh = !needs_ping(*chosen->conn);
    for (auto it = std::next(idle_.begin()); it != idle_.end(); ++it) {
        const bool fresh = !needs_ping(*it->conn);
        if (fresh != chosen_fresh ? fresh : it->conn->created_at() < chosen->conn->created_at()) {
            chosen = it;
            chosen_fresh = fresh;
        }
    }
    auto conn = std::move(chosen->conn);
    idle_.erase(chosen);
    return conn;
}

std::unique_ptr<Connection> Pool::take_connection() {
    const auto deadline = Clock::now() + settings_.acquire_timeout;
    for (;;) {
        std::unique_lock lock(mutex_);
        std::unique_ptr<Connection> conn;
        bool open_new = false;
        if (waiters_.empty() && !idle_.empty()) {
            conn = take_idle();
        } else if (waiters_.empty() && open_ < settings_.max_connections) {
            ++open_;
            open_new = true;
        } else {
            Waiter me;
            waiters_.push_back(&me);
            const bool woke = me.cv.wait_until(lock, deadline, [&] { return me.handed || me.may_open; });
            if (!woke) {
                waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &me));
                // Someone may have handed us a connection right at the
                // deadline: it goes back to the idle set.
                if (me.handed) idle_.push_back({std::move(me.handed), Clock::now()});
                if (me.may_open) --open_;
                throw unavailable(kDbNoAnswer, 0, "pool timed out while waiting for an open connection");
            }
            if (me.handed) {
                conn = std::move(me.handed);
            } else {
                open_new = true;  // the releaser reserved a slot for us
            }
        }
        lock.unlock();
        if (open_new) {
            try {
                auto fresh = open_connection(deadline);
                fresh->mark_handed_out();
                return fresh;
            } catch (...) {
                closed_one();
                throw;
            }
        }
        // A worn-out connection, or one that fails its ping, is closed and
        // we try again.
        if (!worn_out(*conn)) {
            if (!needs_ping(*conn)) {
                conn->mark_handed_out();
                return conn;
            }
            pings_.fetch_add(1, std::memory_order_relaxed);
            if (conn->ping()) {
                conn->mark_handed_out();
                return conn;
            }
        }
        const bool silent = conn->silent();
        conn.reset();
        closed_one();
        // A server that let the ping wait out its bound was just found
        // silent: the call answers now rather than wait on a new opening.
        if (silent) throw unavailable(kDbUnreachable, CR_SERVER_LOST, "ping: no answer within the statement bound");
        if (Clock::now() >= deadline) {
            throw unavailable(kDbNoAnswer, 0, "pool timed out while waiting for an open connection");
        }
    }
}

Transaction Pool::begin() {
    return Transaction(acquire());
}

void Pool::closed_one() {
    std::lock_guard lock(mutex_);
    --open_;
    // A slot is free: the first waiter may open a connection of its own.
    if (!waiters_.empty() && open_ < settings_.max_connections) {
        Waiter* w = waiters_.front();
        waiters_.pop_front();
        w->may_open = true;
        ++open_;
        w->cv.notify_one();
    }
}

// Runs on the caller's thread and does no I/O beyond closing a dead or
// worn-out connection: the connection goes to the first waiter or back to
// the idle set as it is, unpinged.
void Pool::release(std::unique_ptr<Connection> conn) {
    if (worn_out(*conn)) {
        conn.reset();
        closed_one();
        return;
    }
    conn->mark_returned();
    make_available(std::move(conn));
}

bool Pool::hand_to_waiter(std::unique_ptr<Connection>& conn) {
    if (waiters_.empty()) return false;
    Waiter* w = waiters_.front();
    waiters_.pop_front();
    w->handed = std::move(conn);
    w->cv.notify_one();
    return true;
}

void Pool::make_available(std::unique_ptr<Connection> conn) {
    std::lock_guard lock(mutex_);
    if (hand_to_waiter(conn)) return;
    idle_.push_back({std::move(conn), Clock::now()});
}

void Pool::maintain() {
    std::size_t passes;
    {
        std::lock_guard lock(mutex_);
        passes = idle_.size();
    }
    for (std::size_t i = 0; i < passes; ++i) {
        Idle item;
        {
            std::lock_guard lock(mutex_);
            if (idle_.empty()) break;
            item = std::move(idle_.front());
            idle_.pop_front();
        }
        const auto now = Clock::now();
        const bool expired = now - item.since > settings_.idle_timeout || worn_out(*item.conn);
        if (!expired) {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(item));
            continue;
        }
        item.conn.reset();
        closed_one();
    }
    // Top up to the minimum.
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (open_ >= settings_.min_connections || stopping_) break;
            ++open_;
        }
        try {
            auto fresh = open_connection(Clock::now() + settings_.acquire_timeout);
            fresh->mark_returned();
            make_available(std::move(fresh));
        } catch (const std::exception& e) {
            closed_one();
            fmt::print(stderr, "[db] pool upkeep: {}\n", e.what());
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Pool cell

PoolCell::PoolCell(UrlSource url_source, PoolSettings settings, std::string base_table)
    : url_source_(std::move(url_source)), settings_(settings), base_table_(std::move(base_table)) {}

namespace {
// Fails with `kDbWithoutSchema` when the pool's database lacks `table`, or
// with `kDbMissing` when it was dropped under the pool.
void require_base_table(Pool& pool, const std::string& table) {
    auto row = pool.query_one(
        "SELECT DATABASE(), (SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
        "TABLE_NAME = ?), (SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = DATABASE())",
        table);
    if (!row || row->is_null(0) || row->i64(1) > 0) return;
    if (row->i64(2) == 0)
        throw unavailable(fmt::format(fmt::runtime(kDbMissing), row->str(0)).c_str(), ER_BAD_DB_ERROR,
                          fmt::format("the database `{}` is gone", row->str(0)));
    throw unavailable(fmt::format(fmt::runtime(kDbWithoutSchema), row->str(0)).c_str(), 0,
                      fmt::format("the database has no table `{}`: db/schema.sql was never loaded", table));
}
}  // namespace

std::shared_ptr<Pool> PoolCell::get() {
    const std::string url = url_source_();
    if (filled_.load(std::memory_order_acquire)) return checked_pool();
    std::unique_lock lock(slot_mutex_);
    const std::uint64_t ticket = next_ticket_++;
    slot_cv_.wait(lock, [&] { return serving_ == ticket; });
    struct NextTicket {
        PoolCell& cell;
        ~NextTicket() {
            ++cell.serving_;
            cell.slot_cv_.notify_all();
        }
    } next{*this};
    if (filled_.load(std::memory_order_acquire)) return checked_pool();
    lock.unlock();
    const auto losses = schema_losses();
    std::shared_ptr<Pool> created = std::move(without_schema_);
    try {
        if (!created) {
            auto options = parse_db_url(url);
            options.base_table = base_table_;
            created = Pool::create(options, settings_);
        }
        if (!base_table_.empty()) {
            try {
                require_base_table(*created, base_table_);
            } catch (const UnavailableError& e) {
                if (e.code() == 0) without_schema_ = std::move(created);
                throw;
            }
        }
    } catch (const UnavailableError&) {
        lock.lock();
        throw;  // already the whole sentence
    } catch (const DbError& e) {
        lock.lock();
        throw DbError(fmt::format("Connexion base de données : {}", e.what()), e.code());
    }
    lock.lock();
    pool_ = std::move(created);
    checked_losses_.store(losses, std::memory_order_release);
    filled_.store(true, std::memory_order_release);
    return pool_;
}

// Once a connection found the database gone or without its base table, each
// call looks again, and answers the missing step's sentence, until the base
// table is back.
std::shared_ptr<Pool> PoolCell::checked_pool() {
    const auto losses = schema_losses();
    if (base_table_.empty() || losses == checked_losses_.load(std::memory_order_acquire)) return pool_;
    require_base_table(*pool_, base_table_);
    checked_losses_.store(losses, std::memory_order_release);
    return pool_;
}

}  // namespace qzn::db
