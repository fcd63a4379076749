#include "core/schema_changes.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <vector>

#include "core/log.hpp"
#include "core/siphash.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// One read for the columns, the indexes and the triggers of a table; a table
// always has a column, so no row means no table.
constexpr std::string_view kTableShape =
    "SELECT 'column', COLUMN_NAME, COLUMN_TYPE, EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
    "AND TABLE_NAME = ? UNION ALL SELECT 'index', INDEX_NAME, '', '' FROM information_schema.STATISTICS WHERE "
    "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? UNION ALL SELECT 'trigger', TRIGGER_NAME, IF(ACTION_STATEMENT = "
    "'SET @qzn_retired_trigger = 0', 'retired', ''), '' FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
    "DATABASE() AND EVENT_OBJECT_TABLE = ?";
// The same for every table of the database.
constexpr std::string_view kDatabaseColumns =
    "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
    "DATABASE()";
constexpr std::string_view kDatabaseIndexes =
    "SELECT TABLE_NAME, INDEX_NAME, 0 FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() UNION ALL "
    "SELECT EVENT_OBJECT_TABLE, TRIGGER_NAME, IF(ACTION_STATEMENT = 'SET @qzn_retired_trigger = 0', 2, 1) FROM "
    "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()";

// The table the retired triggers' names are held on, that no writer
// writes: a trigger's name is the schema's, whatever its table.
constexpr std::string_view kCreateRetiredTriggersTable =
    "CREATE TABLE IF NOT EXISTS `retired_trigger_names` (`id` TINYINT NOT NULL, PRIMARY KEY (`id`)) ENGINE=InnoDB "
    "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

thread_local SchemaShapes* open_shapes = nullptr;
thread_local bool building_indexes = false;
std::mutex deferred_mutex;
// Each build with the database it is for: a process may serve several.
using DeferredBuild = std::pair<std::string, std::string>;
std::vector<DeferredBuild>& deferred_builds() {
    static std::vector<DeferredBuild> builds;
    return builds;
}

std::string current_database(db::Connection& conn) {
    const auto row = conn.query_one("SELECT DATABASE()");
    return row ? row->opt_str(0).value_or("") : "";
}

// The server's estimate of a table's rows (no count: that would read it).
constexpr std::string_view kTableRows =
    "SELECT TABLE_ROWS FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?";

// One column of a COLUMNS row: its name, type and kind ("VIRTUAL GENERATED"
// in EXTRA for a virtual generated column).
void add_column(TableShape& shape, const std::string& name, const std::string& type, const std::string& extra) {
    const auto lowered = to_lower_ascii(name);
    shape.exists = true;
    shape.column_types[lowered] = type;
    const auto kind = to_lower_ascii(extra);
    if (kind.find("virtual") != std::string::npos) shape.virtual_columns.insert(lowered);
    if (kind.find("generated") != std::string::npos || kind.find("virtual") != std::string::npos ||
        kind.find("stored") != std::string::npos || kind.find("persistent") != std::string::npos)
        shape.generated_columns.insert(lowered);
}

TableShape read_one_table(db::Connection& conn, std::string_view table) {
    TableShape shape;
    for (const auto& row : conn.query(kTableShape, table, table, table)) {
        const auto kind = row.str(0);
        if (kind == "column") {
            add_column(shape, row.str(1), row.str(2), row.str(3));
        } else if (kind == "index") {
            shape.indexes.insert(to_lower_ascii(row.str(1)));
        } else {
            shape.triggers.insert(to_lower_ascii(row.str(1)));
            if (row.str(2) == "retired") shape.retired_triggers.insert(to_lower_ascii(row.str(1)));
        }
    }
    return shape;
}

// --- Reading a statement ------------------------------------------------------
// The statements are constants of the program, so a small reader serves: words,
// quoted names, string literals, parenthesised groups (read whole) and single
// marks. Whatever it does not follow makes the statement one it does not know,
// which then runs as it is.

struct SqlToken {
    enum class Kind { Word, Name, Text, Group, Mark, End, Broken };
    Kind kind = Kind::End;
    std::string_view text;
};

class SqlTokens {
public:
    explicit SqlTokens(std::string_view sql) : sql_(sql) {}

    SqlToken next() {
        auto token = peek();
        at_ = after_;
        return token;
    }

    SqlToken peek() {
        std::size_t i = at_;
        while (i < sql_.size() && std::isspace(static_cast<unsigned char>(sql_[i]))) ++i;
        if (i >= sql_.size()) return finish(i, SqlToken::Kind::End, {});
        const char c = sql_[i];
        if (c == '`') {
            const auto close = sql_.find('`', i + 1);
            if (close == std::string_view::npos) return finish(sql_.size(), SqlToken::Kind::Broken, {});
            return finish(close + 1, SqlToken::Kind::Name, sql_.substr(i + 1, close - i - 1));
        }
        if (c == '\'' || c == '"') {
            const auto end = skip_text(i);
            if (!end) return finish(sql_.size(), SqlToken::Kind::Broken, {});
            return finish(*end, SqlToken::Kind::Text, sql_.substr(i, *end - i));
        }
        if (c == '(') {
            int depth = 0;
            for (std::size_t j = i; j < sql_.size();) {
                const char d = sql_[j];
                if (d == '\'' || d == '"' || d == '`') {
                    const auto end = d == '`' ? sql_.find('`', j + 1) + 1 : skip_text(j).value_or(0);
                    if (end == 0) break;
                    j = end;
                    continue;
                }
                if (d == '(') ++depth;
                if (d == ')' && --depth == 0) return finish(j + 1, SqlToken::Kind::Group, sql_.substr(i, j + 1 - i));
                ++j;
            }
            return finish(sql_.size(), SqlToken::Kind::Broken, {});
        }
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            std::size_t j = i;
            while (j < sql_.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql_[j])) || sql_[j] == '_' || sql_[j] == '$'))
                ++j;
            return finish(j, SqlToken::Kind::Word, sql_.substr(i, j - i));
        }
        return finish(i + 1, SqlToken::Kind::Mark, sql_.substr(i, 1));
    }

private:
    SqlToken finish(std::size_t after, SqlToken::Kind kind, std::string_view text) {
        after_ = after;
        return SqlToken{kind, text};
    }
    // The end of the string literal that opens at `i` (a doubled quote or a
    // backslash escapes the next character).
    std::optional<std::size_t> skip_text(std::size_t i) const {
        const char quote = sql_[i];
        for (std::size_t j = i + 1; j < sql_.size(); ++j) {
            if (sql_[j] == '\\') {
                ++j;
            } else if (sql_[j] == quote) {
                if (j + 1 < sql_.size() && sql_[j + 1] == quote) {
                    ++j;
                } else {
                    return j + 1;
                }
            }
        }
        return std::nullopt;
    }

    std::string_view sql_;
    std::size_t at_ = 0;
    std::size_t after_ = 0;
};

bool is_keyword(const SqlToken& token, std::string_view keyword) {
    if (token.kind != SqlToken::Kind::Word || token.text.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(token.text[i])) != keyword[i]) return false;
    return true;
}

// What a change leaves behind: a table, a column or an index there or gone.
struct Outcome {
    enum class Kind { Table, NoTable, Column, StoredColumn, NoColumn, Index, NoIndex, Trigger };
    Kind kind;
    std::string name;
};

struct ReadChange {
    std::string table;
    // Empty for an ALTER TABLE whose clauses this reader does not follow.
    std::vector<Outcome> outcomes;
    // A change to a table that must already be there (all but CREATE TABLE
    // and DROP TABLE).
    bool on_existing_table = true;
};

// Takes `keyword` when it comes next.
bool take_keyword(SqlTokens& in, std::string_view keyword) {
    if (!is_keyword(in.peek(), keyword)) return false;
    in.next();
    return true;
}

// IF [NOT] EXISTS, when it comes next; false when it starts but does not end.
bool take_if_exists(SqlTokens& in, bool with_not) {
    if (!take_keyword(in, "IF")) return true;
    if (with_not && !take_keyword(in, "NOT")) return false;
    return take_keyword(in, "EXISTS");
}

// A plain name: a word or a quoted name, not followed by a dot.
std::optional<std::string> take_name(SqlTokens& in) {
    const auto token = in.next();
    if (token.kind != SqlToken::Kind::Word && token.kind != SqlToken::Kind::Name) return std::nullopt;
    if (in.peek().kind == SqlToken::Kind::Mark && in.peek().text == ".") return std::nullopt;
    return std::string(token.text);
}

// The end of the statement: nothing, or a semicolon, is left.
bool at_statement_end(SqlTokens& in) {
    auto token = in.next();
    if (token.kind == SqlToken::Kind::Mark && token.text == ";") token = in.next();
    return token.kind == SqlToken::Kind::End;
}

// One clause of ALTER TABLE, up to its comma or the statement's end.
std::optional<Outcome> read_alter_clause(SqlTokens& in) {
    std::optional<Outcome> outcome;
    if (take_keyword(in, "ADD")) {
        if (take_keyword(in, "COLUMN")) {
            if (!take_if_exists(in, true)) return std::nullopt;
            if (auto name = take_name(in)) outcome = Outcome{Outcome::Kind::Column, *name};
        } else {
            if (!take_keyword(in, "UNIQUE")) {
                if (!take_keyword(in, "FULLTEXT")) take_keyword(in, "SPATIAL");
            }
            if (!take_keyword(in, "INDEX") && !take_keyword(in, "KEY")) return std::nullopt;
            if (!take_if_exists(in, true)) return std::nullopt;
            if (auto name = take_name(in)) outcome = Outcome{Outcome::Kind::Index, *name};
        }
    } else if (take_keyword(in, "DROP")) {
        Outcome::Kind kind;
        if (take_keyword(in, "INDEX") || take_keyword(in, "KEY")) {
            kind = Outcome::Kind::NoIndex;
        } else if (take_keyword(in, "COLUMN")) {
            kind = Outcome::Kind::NoColumn;
        } else {
            return std::nullopt;
        }
        if (!take_if_exists(in, false)) return std::nullopt;
        if (auto name = take_name(in)) outcome = Outcome{kind, *name};
    }
    return outcome;
}

// A column or an index that the statement both drops and adds is made
// again: what is left is what its ADD makes, so the drop is no outcome.
ReadChange remade(ReadChange change) {
    const auto added_again = [&](const Outcome& dropped) {
        const bool column = dropped.kind == Outcome::Kind::NoColumn;
        return std::any_of(change.outcomes.begin(), change.outcomes.end(), [&](const Outcome& other) {
            const bool made = column ? other.kind == Outcome::Kind::Column || other.kind == Outcome::Kind::StoredColumn
                                     : other.kind == Outcome::Kind::Index;
            return made && to_lower_ascii(other.name) == to_lower_ascii(dropped.name);
        });
    };
    std::vector<Outcome> kept;
    for (const auto& outcome : change.outcomes) {
        const bool drop = outcome.kind == Outcome::Kind::NoColumn || outcome.kind == Outcome::Kind::NoIndex;
        if (!drop || !added_again(outcome)) kept.push_back(outcome);
    }
    change.outcomes = std::move(kept);
    return change;
}

std::optional<ReadChange> read_alter(SqlTokens& in) {
    take_keyword(in, "ONLINE");
    take_keyword(in, "IGNORE");
    if (!take_keyword(in, "TABLE")) return std::nullopt;
    ReadChange change;
    auto table = take_name(in);
    if (!table) return std::nullopt;
    change.table = *table;
    const auto not_followed = [&] {
        change.outcomes.clear();
        return change;
    };
    for (;;) {
        auto outcome = read_alter_clause(in);
        if (!outcome) return not_followed();
        change.outcomes.push_back(std::move(*outcome));
        auto& added = change.outcomes.back();
        // The rest of the clause: its definition, up to the next comma.
        for (;;) {
            const auto token = in.peek();
            if (token.kind == SqlToken::Kind::Broken) return not_followed();
            if (token.kind == SqlToken::Kind::End || (token.kind == SqlToken::Kind::Mark && token.text == ";")) {
                if (!at_statement_end(in)) return not_followed();
                return remade(std::move(change));
            }
            in.next();
            if (token.kind == SqlToken::Kind::Mark && token.text == ",") break;
            if (added.kind == Outcome::Kind::Column && (is_keyword(token, "PERSISTENT") || is_keyword(token, "STORED")))
                added.kind = Outcome::Kind::StoredColumn;
        }
    }
}

// After CREATE TRIGGER: IF NOT EXISTS name, its time, its event and ON table;
// the body that follows is the trigger's own.
std::optional<ReadChange> read_create_trigger(SqlTokens& in) {
    if (!take_keyword(in, "IF") || !take_keyword(in, "NOT") || !take_keyword(in, "EXISTS")) return std::nullopt;
    auto trigger = take_name(in);
    if (!trigger) return std::nullopt;
    if (!take_keyword(in, "BEFORE") && !take_keyword(in, "AFTER")) return std::nullopt;
    if (!take_keyword(in, "INSERT") && !take_keyword(in, "UPDATE") && !take_keyword(in, "DELETE")) return std::nullopt;
    if (!take_keyword(in, "ON")) return std::nullopt;
    auto table = take_name(in);
    if (!table) return std::nullopt;
    ReadChange change;
    change.table = *table;
    change.outcomes.push_back({Outcome::Kind::Trigger, *trigger});
    return change;
}

std::optional<ReadChange> read_create(SqlTokens& in) {
    ReadChange change;
    if (take_keyword(in, "TABLE")) {
        if (!take_keyword(in, "IF") || !take_keyword(in, "NOT") || !take_keyword(in, "EXISTS")) return std::nullopt;
        auto table = take_name(in);
        if (!table) return std::nullopt;
        change.table = *table;
        change.on_existing_table = false;
        change.outcomes.push_back({Outcome::Kind::Table, *table});
        return change;
    }
    if (take_keyword(in, "TRIGGER")) return read_create_trigger(in);
    if (!take_keyword(in, "UNIQUE")) {
        if (!take_keyword(in, "FULLTEXT")) take_keyword(in, "SPATIAL");
    }
    if (!take_keyword(in, "INDEX")) return std::nullopt;
    if (!take_keyword(in, "IF") || !take_keyword(in, "NOT") || !take_keyword(in, "EXISTS")) return std::nullopt;
    auto index = take_name(in);
    if (!index || !take_keyword(in, "ON")) return std::nullopt;
    auto table = take_name(in);
    if (!table) return std::nullopt;
    change.table = *table;
    change.outcomes.push_back({Outcome::Kind::Index, *index});
    return change;
}

std::optional<ReadChange> read_drop(SqlTokens& in) {
    if (!take_keyword(in, "TABLE") || !take_keyword(in, "IF") || !take_keyword(in, "EXISTS")) return std::nullopt;
    auto table = take_name(in);
    if (!table || !at_statement_end(in)) return std::nullopt;
    ReadChange change;
    change.table = *table;
    change.on_existing_table = false;
    change.outcomes.push_back({Outcome::Kind::NoTable, *table});
    return change;
}

// What `sql` makes or drops, when it is a change this reader follows.
std::optional<ReadChange> read_change(std::string_view sql) {
    SqlTokens in(sql);
    if (take_keyword(in, "ALTER")) return read_alter(in);
    if (take_keyword(in, "CREATE")) return read_create(in);
    if (take_keyword(in, "DROP")) return read_drop(in);
    return std::nullopt;
}

bool outcome_done(const TableShape& shape, const Outcome& outcome) {
    const auto name = to_lower_ascii(outcome.name);
    switch (outcome.kind) {
        case Outcome::Kind::Table: return shape.exists;
        case Outcome::Kind::NoTable: return !shape.exists;
        case Outcome::Kind::Column: return shape.column_types.count(name) > 0;
        case Outcome::Kind::StoredColumn:
            return shape.column_types.count(name) > 0 && shape.virtual_columns.count(name) == 0;
        case Outcome::Kind::NoColumn: return shape.column_types.count(name) == 0;
        case Outcome::Kind::Index: return shape.indexes.count(name) > 0;
        case Outcome::Kind::NoIndex: return shape.indexes.count(name) == 0;
        case Outcome::Kind::Trigger: return shape.triggers.count(name) > 0;
    }
    return false;
}

bool change_lacking(db::Connection& conn, const std::optional<ReadChange>& change) {
    if (!change || change->outcomes.empty()) return true;
    TableShape shape;
    try {
        shape = read_table_shape(conn, change->table);
    } catch (const db::DbError&) {
        return true;  // the statement itself then says what is wrong
    }
    if (change->on_existing_table && !shape.exists) return true;
    for (const auto& outcome : change->outcomes)
        if (!outcome_done(shape, outcome)) return true;
    return false;
}

// --- Triggers the server refused -------------------------------------------
// A server refuses an account's CREATE TRIGGER for want of the TRIGGER right
// (on the database or the table), or, on a server with a binary log (every
// node of a Galera cluster counts as one) that does not trust routine
// creators, for want of SUPER. Every start would send the refused statements
// again, one per trigger step, to every node's parser: so a refusal is kept
// in a row, with what it depended on (the account's grants and the server's
// settings), and a trigger is sent again only once one of them changed.

constexpr Logger kLog{"db"};

constexpr std::string_view kRefusalsTable = "schema_refusals";
constexpr std::string_view kMakeRefusals =
    "CREATE TABLE IF NOT EXISTS schema_refusals (account VARCHAR(400) NOT NULL, subject VARCHAR(64) NOT NULL, "
    "conditions CHAR(16) NOT NULL, code INT UNSIGNED NOT NULL, cause VARCHAR(1024) NOT NULL, refused_at TIMESTAMP "
    "NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (account, subject)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
    "COLLATE=utf8mb4_unicode_ci";
constexpr std::string_view kRefusalConditions =
    "SELECT CURRENT_USER(), COALESCE(CURRENT_ROLE(), ''), @@GLOBAL.log_bin, @@GLOBAL.log_bin_trust_function_creators, "
    "@@GLOBAL.wsrep_on";
constexpr std::string_view kRememberedRefusal =
    "SELECT code, cause FROM schema_refusals WHERE account = ? AND subject IN ('', ?) AND conditions = ? LIMIT 1";
constexpr std::string_view kRememberRefusal =
    "INSERT INTO schema_refusals (account, subject, conditions, code, cause) VALUES (?, ?, ?, ?, ?) ON DUPLICATE KEY "
    "UPDATE conditions = VALUES(conditions), code = VALUES(code), cause = VALUES(cause), refused_at = "
    "CURRENT_TIMESTAMP";
constexpr std::size_t kCauseKept = 1024;

// What a refusal of the account's triggers depends on.
struct RefusalConditions {
    std::string account;
    std::string fingerprint;
};

RefusalConditions refusal_conditions(db::Connection& conn) {
    RefusalConditions out;
    std::string seen;
    if (auto row = conn.query_one(kRefusalConditions)) {
        out.account = row->str(0);
        for (std::size_t i = 0; i < 5; ++i) seen += row->str(i) + "\n";
    }
    // The grants as the server states them; the password's hash (on the
    // USAGE line) is no right.
    for (const auto& row : conn.query_text("SHOW GRANTS")) {
        auto line = row.str(0);
        if (const auto at = line.find(" IDENTIFIED "); at != std::string::npos) line.resize(at);
        seen += line + "\n";
    }
    out.fingerprint = fmt::format("{:016x}", siphash13(seen));
    return out;
}

// A refusal of a binary log that does not trust the account holds for every
// table; a missing right may be one table's.
std::string_view refusal_subject(const db::DbError& e, std::string_view table QZN_LIFETIMEBOUND) {
    return e.code() == 1419 || e.code() == 1227 ? std::string_view() : table;
}

template <TemporaryString Text>
std::string_view refusal_subject(const db::DbError& e, Text&& table QZN_LIFETIMEBOUND) {
    return refusal_subject(e, std::string_view(table));
}

// The refusal kept for `table` under the conditions of now, if any: the
// statement would be refused again.
std::optional<db::DbError> remembered_refusal(db::Connection& conn, std::string_view table) {
    std::optional<db::Row> row;
    try {
        if (!read_table_shape(conn, kRefusalsTable).exists) return std::nullopt;
        const auto conditions = refusal_conditions(conn);
        row = conn.query_one(kRememberedRefusal, conditions.account, table, conditions.fingerprint);
    } catch (const db::DbError& e) {
        // Unread: the trigger is sent, and the server says.
        kLog.warn("the triggers refused before are not read: {}", e.cause());
        return std::nullopt;
    }
    if (!row) return std::nullopt;
    const auto cause = row->str(1) + " (refused before under the same grants and settings, not sent again)";
    return db::DbError(cause, static_cast<unsigned>(row->i64(0)), cause);
}

void remember_refusal(db::Connection& conn, std::string_view table, const db::DbError& refusal) {
    try {
        exec_schema_change(conn, kMakeRefusals);
        const auto conditions = refusal_conditions(conn);
        std::string cause = refusal.cause();
        if (cause.size() > kCauseKept) cause.resize(kCauseKept);
        conn.exec(kRememberRefusal, conditions.account, refusal_subject(refusal, table), conditions.fingerprint,
                  refusal.code(), cause);
    } catch (const db::DbError& e) {
        // The next start sends the trigger again, as it did before.
        kLog.warn("the refused trigger is not kept as refused: {}", e.cause());
    }
}

// The tables db/schema.sql makes.
constexpr std::string_view kCoreTables[] = {
    "users", "user_profiles",    "groups",      "group_members", "group_games",       "group_text_channels",
    "posts", "channel_messages", "posts_polls", "streams",       "stream_recordings", "stream_clips",
};

// The server's refusals of an ALGORITHM or LOCK it cannot honour for the
// change at hand, answered before it does any of it.
bool is_refused_algorithm(const db::DbError& e) {
    return e.code() == 1845 || e.code() == 1846;
}

bool makes_trigger(const std::optional<ReadChange>& change) {
    return change && change->outcomes.size() == 1 && change->outcomes.front().kind == Outcome::Kind::Trigger;
}

}  // namespace

SchemaShapes::SchemaShapes() : statements_seen_(db::schema_statements_sent()), outer_(open_shapes) {
    open_shapes = this;
}

SchemaShapes::~SchemaShapes() {
    open_shapes = outer_;
}

SchemaShapes* SchemaShapes::current() {
    return open_shapes;
}

TableShape SchemaShapes::shape(db::Connection& conn, std::string_view table) {
    // A schema statement that did not come through here: nothing read holds.
    if (db::schema_statements_sent() != statements_seen_) changing({});
    if (!whole_database_) read_whole_database(conn);
    if (auto unsure = unsure_.find(table); unsure != unsure_.end()) {
        tables_.insert_or_assign(std::string(table), read_one_table(conn, table));
        unsure_.erase(unsure);
    }
    const auto found = tables_.find(table);
    return found == tables_.end() ? TableShape{} : found->second;
}

void SchemaShapes::changing(std::string_view table) {
    if (table.empty()) {
        tables_.clear();
        unsure_.clear();
        whole_database_ = false;
    } else {
        unsure_.emplace(table);
    }
    statements_seen_ = db::schema_statements_sent();
}

void SchemaShapes::changed() {
    statements_seen_ = db::schema_statements_sent();
}

void SchemaShapes::read_whole_database(db::Connection& conn) {
    tables_.clear();
    unsure_.clear();
    for (const auto& row : conn.query(kDatabaseColumns))
        add_column(tables_[row.str(0)], row.str(1), row.str(2), row.str(3));
    for (const auto& row : conn.query(kDatabaseIndexes)) {
        auto found = tables_.find(row.str(0));
        if (found == tables_.end()) continue;
        (row.i64(2) == 0 ? found->second.indexes : found->second.triggers).insert(to_lower_ascii(row.str(1)));
        if (row.i64(2) == 2) found->second.retired_triggers.insert(to_lower_ascii(row.str(1)));
    }
    whole_database_ = true;
    statements_seen_ = db::schema_statements_sent();
}

bool hold_retired_trigger(db::Connection& conn, std::string_view table, std::string_view name,
                          std::string_view timing) {
    const auto lowered = to_lower_ascii(name);
    bool older = false;
    // An older client's start may make its trigger between our drop and our
    // holder (the server then answers that the name is taken, which reads
    // as done): the name is read again and taken back.
    for (int attempt = 0;; ++attempt) {
        if (read_table_shape(conn, kRetiredTriggersTable).triggers.count(lowered)) return older;
        if (attempt == 3) break;
        const auto shape = read_table_shape(conn, table);
        try {
            if (shape.triggers.count(lowered)) {
                // The older trigger gives its name up, and so does a holder
                // this release once made on the table itself, where the
                // releases before it drop it at each start.
                older = older || !shape.retired_triggers.count(lowered);
                exec_schema_change(conn, fmt::format("DROP TRIGGER IF EXISTS `{}`", name));
            }
            exec_schema_change(conn, kCreateRetiredTriggersTable);
            exec_schema_change(conn, fmt::format("CREATE TRIGGER IF NOT EXISTS `{}` {} ON `{}` FOR EACH ROW {}", name,
                                                 timing, kRetiredTriggersTable, kRetiredTriggerBody));
        } catch (const db::DbError& e) {
            // An account that may make no trigger: an older client's start may
            // not make it either.
            if (!is_refused_trigger(e)) throw;
            return older;
        }
    }
    kLog.warn("the retired trigger `{}` keeps coming back on `{}`; the next start takes its name again", name, table);
    return older;
}

TableShape read_table_shape(db::Connection& conn, std::string_view table) {
    if (auto* shapes = SchemaShapes::current()) return shapes->shape(conn, table);
    return read_one_table(conn, table);
}

bool schema_lacks(db::Connection& conn, std::string_view sql) {
    return change_lacking(conn, read_change(sql));
}

bool is_core_table(std::string_view table) {
    const auto lowered = to_lower_ascii(table);
    return std::find(std::begin(kCoreTables), std::end(kCoreTables), lowered) != std::end(kCoreTables);
}

std::string changed_table(std::string_view sql) {
    SqlTokens in(sql);
    if (take_keyword(in, "SET")) {
        // SET STATEMENT var = value[, ...] FOR: the statement after FOR.
        for (;;) {
            const auto token = in.next();
            if (token.kind == SqlToken::Kind::End || token.kind == SqlToken::Kind::Broken) return {};
            if (is_keyword(token, "FOR")) break;
        }
    }
    if (take_keyword(in, "ALTER")) {
        take_keyword(in, "ONLINE");
        take_keyword(in, "IGNORE");
        if (!take_keyword(in, "TABLE")) return {};
        return take_name(in).value_or("");
    }
    if (!take_keyword(in, "CREATE")) return {};
    take_keyword(in, "UNIQUE");
    if (!take_keyword(in, "INDEX")) return {};
    if (!take_if_exists(in, true) || !take_name(in) || !take_keyword(in, "ON")) return {};
    return take_name(in).value_or("");
}

std::int64_t estimated_table_rows(db::Connection& conn, std::string_view table) {
    const auto rows = conn.query_one(kTableRows, table);
    return rows ? rows->opt_i64(0).value_or(0) : 0;
}

bool has_deferred_index_builds() {
    std::lock_guard lock(deferred_mutex);
    return !deferred_builds().empty();
}

std::vector<std::string> deferred_index_builds(db::Connection& conn) {
    if (!has_deferred_index_builds()) return {};
    const auto database = current_database(conn);
    std::lock_guard lock(deferred_mutex);
    std::vector<std::string> out;
    for (const auto& [on, sql] : deferred_builds())
        if (on == database) out.push_back(sql);
    return out;
}

void forget_deferred_index_build(db::Connection& conn, std::string_view sql) {
    const DeferredBuild build{current_database(conn), std::string(sql)};
    std::lock_guard lock(deferred_mutex);
    auto& builds = deferred_builds();
    builds.erase(std::remove(builds.begin(), builds.end(), build), builds.end());
}

BuildingIndexes::BuildingIndexes() : outer_(building_indexes) {
    building_indexes = true;
}

BuildingIndexes::~BuildingIndexes() {
    building_indexes = outer_;
}

namespace {

// Whether `sql` only adds indexes.
bool only_adds_indexes(std::string_view sql) {
    const auto change = read_change(sql);
    if (!change || change->outcomes.empty()) return false;
    for (const auto& outcome : change->outcomes)
        if (outcome.kind != Outcome::Kind::Index) return false;
    return true;
}

}  // namespace

void exec_online_change(db::Connection& conn, std::string_view sql) {
    const auto table = changed_table(sql);
    if (table.empty() || !is_core_table(table)) {
        conn.exec_text(sql);
        return;
    }
    // A small table takes the change as the server makes it: even a copy of
    // it takes a fraction of a second.
    const auto rows = estimated_table_rows(conn, table);
    if (rows <= kSmallCoreTableRows) {
        conn.exec_text(sql);
        return;
    }
    const bool indexes = only_adds_indexes(sql);
    // An index is built, never made instantly: its build reads the whole
    // table, and the bring-up leaves it to the background.
    if (!building_indexes && indexes && rows > kDeferredBuildRows) {
        DeferredBuild build{current_database(conn), std::string(sql)};
        std::lock_guard lock(deferred_mutex);
        auto& builds = deferred_builds();
        if (std::find(builds.begin(), builds.end(), build) == builds.end()) builds.push_back(std::move(build));
        return;
    }
    std::string text(sql);
    while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';'))
        text.pop_back();
    // CREATE INDEX takes its options after the column list, without commas.
    const bool create_index = to_lower_ascii(std::string_view(text).substr(0, 6)) == "create";
    std::vector<std::string_view> forms;
    if (create_index) {
        forms.push_back(" ALGORITHM=INPLACE LOCK=NONE");
    } else {
        // Sent in the form the server can take, first: on a cluster every
        // node logs a refusal.
        if (!indexes) forms.push_back(", ALGORITHM=INSTANT");
        forms.push_back(", ALGORITHM=INPLACE, LOCK=NONE");
    }
    std::string refusal;
    for (const auto form : forms) {
        try {
            conn.exec_text(text + std::string(form));
            return;
        } catch (const db::DbError& e) {
            if (!is_refused_algorithm(e)) throw;
            refusal = e.cause();
        }
    }
    kLog.warn("not sent, the server would hold the writes of `{}` while it copies it: {} ({})", table, sql, refusal);
    throw BlockingChange(fmt::format("change to `{}` not sent: the server would copy the table ({})", table, refusal));
}

void exec_schema_change(db::Connection& conn, std::string_view sql) {
    const auto change = read_change(sql);
    if (!change_lacking(conn, change)) return;
    const bool trigger = makes_trigger(change);
    if (trigger) {
        if (auto refusal = remembered_refusal(conn, change->table)) throw *refusal;
    }
    auto* shapes = SchemaShapes::current();
    if (shapes) shapes->changing(change ? std::string_view(change->table) : std::string_view());
    try {
        exec_online_change(conn, sql);
    } catch (const BlockingChange&) {
        if (shapes) shapes->changed();
        throw;
    } catch (const db::DbError& e) {
        if (shapes) shapes->changed();
        if (trigger && is_refused_trigger(e)) remember_refusal(conn, change->table, e);
        if (!is_already_applied(e)) throw;
        return;
    }
    if (shapes) shapes->changed();
}

}  // namespace qzn
