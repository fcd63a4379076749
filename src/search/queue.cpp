#include "search/queue.hpp"

#include <algorithm>
#include <charconv>
#include <set>

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/schema_changes.hpp"
#include "search/internal.hpp"
#include "search/short_grams.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"search"};

std::optional<std::int64_t> queued_id(std::string_view key) {
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return id;
}

// A table whose rows the index holds, and the columns it reads of them: a
// row inserted, deleted, or updated in one of them (or in its id) is queued.
// The texts are compared byte for byte, so that a change the collation holds
// equal (a trailing space, a case) is queued too.
struct QueuedTable {
    std::string_view table;
    std::string_view noun;  // in the names of its triggers
    Queued kind;
    std::span<const std::string_view> texts;
    std::span<const std::string_view> others;
    // The fill's domains its rows belong to.
    std::span<const std::int64_t> domains;
};

constexpr std::string_view kPostTexts[] = {"content", "visibility", "qu3nzo_seed_key", "city", "country"};
constexpr std::string_view kPostOthers[] = {"created_at", "channel_id"};
constexpr std::int64_t kPostDomains[] = {static_cast<std::int64_t>(SearchDomain::PostBody)};
constexpr std::string_view kUserTexts[] = {"username", "nickname", "last_city"};
constexpr std::int64_t kUserDomains[] = {static_cast<std::int64_t>(SearchDomain::UserName)};
constexpr std::string_view kGroupTexts[] = {"name", "description"};
constexpr std::int64_t kGroupDomains[] = {static_cast<std::int64_t>(SearchDomain::GroupName),
                                          static_cast<std::int64_t>(SearchDomain::GroupDescription)};
constexpr std::string_view kPartyTexts[] = {"title", "visibility"};
constexpr std::string_view kPartyOthers[] = {"created_at"};
constexpr std::int64_t kPartyDomains[] = {static_cast<std::int64_t>(SearchDomain::PartyTitle)};

constexpr QueuedTable kQueuedTables[] = {
    {"posts", "post", Queued::Post, kPostTexts, kPostOthers, kPostDomains},
    {"users", "user", Queued::User, kUserTexts, {}, kUserDomains},
    {"groups", "group", Queued::Group, kGroupTexts, {}, kGroupDomains},
    {"group_parties", "party", Queued::Party, kPartyTexts, kPartyOthers, kPartyDomains},
};

struct Trigger {
    std::string name;
    std::string sql;
};

// The three triggers of a table. Their bodies only queue the row's id.
std::vector<Trigger> triggers_of(const QueuedTable& t) {
    const auto kind = static_cast<std::int64_t>(t.kind);
    const auto queue = [&](std::string_view rows) {
        return fmt::format("INSERT IGNORE INTO search_index_pending (kind, row_key) VALUES {}", rows);
    };
    std::string changed = "NOT (BINARY OLD.id <=> BINARY NEW.id)";
    for (const auto column : t.texts) changed += fmt::format(" OR NOT (BINARY OLD.`{0}` <=> BINARY NEW.`{0}`)", column);
    for (const auto column : t.others) changed += fmt::format(" OR NOT (OLD.`{0}` <=> NEW.`{0}`)", column);
    const auto name = [&](std::string_view what) { return fmt::format("search_{}_{}", t.noun, what); };
    return {
        {name("added"), fmt::format("CREATE TRIGGER IF NOT EXISTS `{}` AFTER INSERT ON `{}` FOR EACH ROW {}",
                                    name("added"), t.table, queue(fmt::format("({}, NEW.id)", kind)))},
        {name("changed"),
         fmt::format("CREATE TRIGGER IF NOT EXISTS `{}` AFTER UPDATE ON `{}` FOR EACH ROW BEGIN IF {} THEN {}; END IF; "
                     "END",
                     name("changed"), t.table, changed, queue(fmt::format("({0}, OLD.id), ({0}, NEW.id)", kind)))},
        {name("removed"), fmt::format("CREATE TRIGGER IF NOT EXISTS `{}` AFTER DELETE ON `{}` FOR EACH ROW {}",
                                      name("removed"), t.table, queue(fmt::format("({}, OLD.id)", kind)))},
    };
}

enum class Triggers { Waiting, There, Made, Refused };

Triggers make_triggers(db::Connection& conn, const QueuedTable& t) {
    const auto shape = read_table_shape(conn, t.table);
    if (!shape.exists || !shape.column_types.count("id")) return Triggers::Waiting;
    for (const auto& columns : {t.texts, t.others}) {
        for (const auto column : columns) {
            if (!shape.column_types.count(std::string(column))) return Triggers::Waiting;
        }
    }
    bool made = false;
    for (const auto& trigger : triggers_of(t)) {
        if (shape.triggers.count(trigger.name)) continue;
        try {
            exec_schema_change(conn, trigger.sql);
            made = true;
        } catch (const db::DbError& e) {
            if (!is_refused_trigger(e)) throw;
            kLog.warn(
                "rows written around the client (plain SQL) are not indexed for the search (the account may not make "
                "the triggers on {}: {}); writing them needs the fill run again by hand",
                t.table, e.cause());
            return Triggers::Refused;
        }
    }
    return made ? Triggers::Made : Triggers::There;
}

constexpr std::string_view kRestartDomain = "UPDATE search_index_fill SET next_after = '', done = 0 WHERE domain = ?";

constexpr std::string_view kTriggersRefused = "search_index_triggers refused";

constexpr std::string_view kQueuedRows =
    "SELECT row_key FROM search_index_pending FORCE INDEX (PRIMARY) WHERE kind = ? ORDER BY row_key LIMIT ?";

template <typename Id>
std::vector<Id> missing(const std::vector<Id>& asked, const std::vector<Id>& met) {
    const std::set<Id> found(met.begin(), met.end());
    std::vector<Id> out;
    for (const auto& id : asked) {
        if (!found.contains(id)) out.push_back(id);
    }
    return out;
}

template <typename Id>
std::vector<db::Value> values_of(const std::vector<Id>& ids) {
    std::vector<db::Value> out;
    for (const auto& id : ids) out.emplace_back(id);
    return out;
}

// The accounts' walk while it runs: the fill's position (as clients of
// earlier releases walk it, by id), locked, which every batch of the walk
// takes first; then the walk by name's place (see walks.cpp).
constexpr std::string_view kNamesFillPosition =
    "SELECT next_after FROM search_index_fill WHERE domain = ? AND done = 0 FOR UPDATE";
constexpr std::string_view kNamesWalkPlace =
    "SELECT name_after, id_after, fill_seen FROM search_name_walk WHERE id = 1";

// Of the queued accounts `ids`, those the walk reads still whichever
// release ends it (past the fill's position by id, and past the walk by
// name's place once it has begun), locked, so that a change of one after
// this read is queued again: bound the position, then (by name) the name
// twice and the id.
std::string ahead_of_walk_sql(std::size_t count, bool by_name) {
    return fmt::format("SELECT id FROM users FORCE INDEX (PRIMARY) WHERE id IN ({}) AND id > ?{} FOR UPDATE",
                       db::placeholder_list(count), by_name ? " AND username >= ? AND (username > ? OR id > ?)" : "");
}

// The queued accounts of `ids` that the accounts' walk will read as they
// are then: their queued rows need no indexing now. Run in the drain's
// transaction, which holds the fill's row until it ends, so the walk does
// not pass them meanwhile. A first start's fills (the nicknames of every
// account) queue most of the accounts: the walk reads them anyway.
std::vector<std::int64_t> users_ahead_of_walk(db::Connection& conn, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return {};
    const auto fill = conn.query_one(kNamesFillPosition, static_cast<std::int64_t>(SearchDomain::UserName));
    if (!fill) return {};
    const auto position = text_of(fill->blob(0));
    const auto walk = conn.query_one(kNamesWalkPlace);
    const bool by_name =
        walk && !walk->is_null(0) &&
        name_walk_holds(position, walk->is_null(2) ? std::nullopt : std::optional(text_of(walk->blob(2))));
    auto values = values_of(ids);
    values.emplace_back(position.empty() ? std::int64_t{0} : static_cast<std::int64_t>(from_big_endian(position)));
    if (by_name) {
        const auto name = text_of(walk->blob(0));
        values.emplace_back(name);
        values.emplace_back(name);
        values.emplace_back(walk->i64(1));
    }
    std::vector<std::int64_t> out;
    for (const auto& row : conn.query(ahead_of_walk_sql(ids.size(), by_name), std::span<const db::Value>(values)))
        out.push_back(row.i64(0));
    return out;
}

}  // namespace

std::string queue_key(std::int64_t id) {
    return std::to_string(id);
}

// Takes the rows `keys` of `kind` out of the queue, in the writer's
// transaction. Only the keys found there are deleted: a delete that looked
// for a missing key would lock the gap around it, where the triggers of
// other writers queue their rows.
void unqueue(db::Connection& conn, Queued kind, const std::vector<std::string>& keys) {
    for (std::size_t at = 0; at < keys.size(); at += kKeysPerStatement) {
        const auto end = std::min(keys.size(), at + kKeysPerStatement);
        std::vector<db::Value> values{static_cast<std::int64_t>(kind)};
        for (auto i = at; i < end; ++i) values.emplace_back(blob_of(keys[i]));
        const auto found = conn.query(
            fmt::format("SELECT row_key FROM search_index_pending FORCE INDEX (PRIMARY) WHERE kind = ? AND row_key IN "
                        "({})",
                        db::placeholder_list(end - at)),
            std::span<const db::Value>(values));
        if (found.empty()) continue;
        std::vector<db::Value> there{static_cast<std::int64_t>(kind)};
        for (const auto& row : found) there.emplace_back(row.blob(0));
        conn.exec(fmt::format("DELETE FROM search_index_pending WHERE kind = ? AND row_key IN ({})",
                              db::placeholder_list(found.size())),
                  std::span<const db::Value>(there));
    }
}

void ensure_search_index_triggers(Ctx& ctx) {
    ensure_search_index(ctx);
    auto& ensured = ctx.ensured();
    if (ensured.is_ensured(kTriggersRefused)) return;
    for (const auto& t : kQueuedTables) {
        const auto step = fmt::format("search_index_triggers {}", t.table);
        if (ensured.is_ensured(step)) continue;
        auto guard = ensured.first_run_lock(step);
        if (ensured.is_ensured(step) || ensured.is_ensured(kTriggersRefused)) continue;
        auto conn = ctx.db().acquire();
        switch (make_triggers(*conn, t)) {
            // The table or a column it watches comes with a later step:
            // the next call looks again.
            case Triggers::Waiting: continue;
            // Logged once: the other tables are not tried.
            case Triggers::Refused: ensured.mark(kTriggersRefused); return;
            // Rows written around the writers before the triggers were not
            // queued: the fill of their domains walks every row again.
            case Triggers::Made:
                for (const auto domain : t.domains) conn->exec(kRestartDomain, domain);
                if (t.kind == Queued::Post) conn->exec(kRestartPostWalk);
                break;
            case Triggers::There: break;
        }
        ensured.mark(step);
    }
    // Those of a given-up layout's table, once it is (the loop looks again
    // at each pass until then).
    best_effort(kLog, "search late post triggers", [&] { ensure_late_post_triggers(ctx); });
    ensure_short_piece_triggers(ctx);
}

// Indexes up to `most` queued rows of `kind` as they are now (forgets those
// gone) and takes them out of the queue, in one transaction; answers how
// many were taken. Two clients draining the same rows at once write the
// same; the loser of a conflict runs again and finds them taken.
std::int64_t drain_queue(Ctx& ctx, Queued kind, std::int64_t most, AheadOfWalk ahead) {
    return db_transaction_step("search queue", [&]() -> std::int64_t {
        auto tx = begin_read_committed(ctx);
        const auto rows = tx->query(kQueuedRows, static_cast<std::int64_t>(kind), most);
        if (rows.empty()) return 0;
        std::vector<db::Value> keys{static_cast<std::int64_t>(kind)};
        std::vector<std::int64_t> ids;
        std::vector<std::string> names;
        for (const auto& row : rows) {
            const auto key = text_of(row.blob(0));
            keys.emplace_back(blob_of(key));
            if (kind == Queued::Group) {
                names.push_back(key);
            } else if (const auto id = queued_id(key)) {
                ids.push_back(*id);
            }
        }
        const auto in_list = [](std::string_view column, std::size_t count) {
            return fmt::format("WHERE {} IN ({}) ORDER BY {}", column, db::placeholder_list(count), column);
        };
        if (kind == Queued::User && ahead == AheadOfWalk::LeftToTheWalk)
            ids = missing(ids, users_ahead_of_walk(*tx, ids));
        if (!ids.empty() || !names.empty()) {
            switch (kind) {
                case Queued::Post:
                    forget_posts_kept(
                        ctx, *tx,
                        missing(ids, index_posts_kept(ctx, *tx, in_list("p.id", ids.size()), values_of(ids))));
                    break;
                case Queued::User:
                    forget_users(*tx, missing(ids, index_users(ctx, *tx, in_list("id", ids.size()), values_of(ids))));
                    break;
                case Queued::Group:
                    forget_groups(
                        *tx, missing(names, index_groups(ctx, *tx, in_list("id", names.size()), values_of(names))));
                    break;
                case Queued::Party:
                    forget_parties(*tx,
                                   missing(ids, index_parties(ctx, *tx, in_list("id", ids.size()), values_of(ids))));
                    break;
            }
        }
        tx->exec(fmt::format("DELETE FROM search_index_pending WHERE kind = ? AND row_key IN ({})",
                             db::placeholder_list(rows.size())),
                 std::span<const db::Value>(keys));
        tx.commit();
        return static_cast<std::int64_t>(rows.size());
    });
}

Queued queued_kind(SearchDomain domain) {
    switch (domain) {
        case SearchDomain::PostBody:
        case SearchDomain::PostShort:
        case SearchDomain::PostCity:
        case SearchDomain::PostCountry: return Queued::Post;
        case SearchDomain::UserName:
        case SearchDomain::UserNickname:
        case SearchDomain::UserCity: return Queued::User;
        case SearchDomain::PartyTitle: return Queued::Party;
        case SearchDomain::GroupName:
        case SearchDomain::GroupDescription: break;
    }
    return Queued::Group;
}

// The rows queued by the triggers, a batch at a time, until `until`; with
// `QueueDrain::WhileQueued`, on while rows wait (up to `kLongestDrain` from
// now), so that rows written around the client are indexed at the drain's
// own pace rather than a few seconds a pass.
void drain_queued(Ctx& ctx, const LateColumns& late, std::chrono::steady_clock::time_point until, QueueDrain how) {
    if (how == QueueDrain::WhileQueued) until = std::max(until, std::chrono::steady_clock::now() + kLongestDrain);
    for (const auto& [kind, batch] : {std::pair{Queued::Group, kGroupBatch}, std::pair{Queued::Party, kPartyBatch},
                                      std::pair{Queued::User, kUserBatch}, std::pair{Queued::Post, kPostBatch}}) {
        if (kind == Queued::Party && !late.parties) continue;
        while (std::chrono::steady_clock::now() < until) {
            if (drain_queue(ctx, kind, batch, AheadOfWalk::LeftToTheWalk) < batch) break;
        }
    }
}

}  // namespace qzn
