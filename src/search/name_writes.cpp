/*
 * Keeps the tail rows of `search_grams` in step with the users, groups and parties they come from.
 * Each indexing pass reads its source rows with FOR UPDATE, builds their gram rows in memory,
 * deletes the old rows by ref and then inserts the new ones. The single-row functions at the end
 * wrap such a pass: `ensure_for_writer` first, then indexing or forgetting, then `unqueue`.
 * Nothing here begins or commits a transaction, so it all takes effect with whatever the caller
 * has open on `conn`.
 */
#include "search/name_writes.hpp"

#include <algorithm>
#include <tuple>

#include "search/internal.hpp"

namespace qzn {

namespace {

// Four values are bound per row, so a full statement has 4,000 placeholders, well under the 65,535
// MySQL allows in a prepared statement.
constexpr std::size_t kGramRowsPerStatement = 1000;
constexpr std::size_t kRefsPerStatement = 1000;

// A column that does not exist yet is read as NULL under the same alias, so the positions
// `index_users` reads by (1 username, 2 nickname, 3 city, 4 order key) hold whichever columns are
// there.
std::string user_columns(const LateColumns& late) {
    return fmt::format(
        "SELECT id, username, {} AS nickname, {} AS last_city, WEIGHT_STRING(username) AS rank_key FROM "
        "users",
        late.nickname ? "nickname" : "NULL", late.last_city ? "last_city" : "NULL");
}

}  // namespace

// Written in the table's order, as the posts' rows are.
void insert_grams(db::Connection& conn, std::vector<GramRow> rows) {
    // Writers that touch the same lists then reach their keys in the same order, which makes
    // deadlocks between them less likely.
    std::sort(rows.begin(), rows.end(), [](const GramRow& a, const GramRow& b) {
        return std::tie(a.domain, a.gram, a.rank, a.ref) < std::tie(b.domain, b.gram, b.rank, b.ref);
    });
    // 2,500 rows go out as 1,000, 1,000 and 500; with no rows, no statement is run.
    for (std::size_t at = 0; at < rows.size(); at += kGramRowsPerStatement) {
        const auto end = std::min(rows.size(), at + kGramRowsPerStatement);
        // IGNORE leaves a row whose key is already there as it is, so a repeated gram does not
        // fail the whole statement.
        std::string sql = "INSERT IGNORE INTO search_grams (domain, gram, rank_key, ref) VALUES ";
        std::vector<db::Value> values;
        values.reserve((end - at) * 4);
        for (auto i = at; i < end; ++i) {
            sql += i == at ? "(?,?,?,?)" : ",(?,?,?,?)";
            values.emplace_back(static_cast<std::int64_t>(rows[i].domain));
            values.emplace_back(rows[i].gram);
            values.emplace_back(blob_of(rows[i].rank));
            values.emplace_back(blob_of(rows[i].ref));
        }
        conn.exec(sql, std::span<const db::Value>(values));
    }
}

// Appends a row per gram of `text`, each with its own copy of `rank` and `ref`; nothing reaches
// the table until `insert_grams`.
void add_text(Ctx& ctx, std::vector<GramRow>& out, SearchDomain domain, std::string_view text, const std::string& rank,
              const std::string& ref) {
    for (const auto gram : text_grams(ctx, text)) out.push_back({domain, gram, rank, ref});
}

// The rows of `refs` in `domain`, each found on the second key. Only the
// refs that have rows are deleted: a delete that looked for a missing one
// (a row indexed for the first time) would lock the gap around it, where
// other writers add their rows.
void delete_refs(db::Connection& conn, SearchDomain domain, const std::vector<std::string>& refs) {
    for (std::size_t at = 0; at < refs.size(); at += kRefsPerStatement) {
        const auto end = std::min(refs.size(), at + kRefsPerStatement);
        std::vector<db::Value> values{static_cast<std::int64_t>(domain)};
        for (auto i = at; i < end; ++i) values.emplace_back(blob_of(refs[i]));
        const auto found = conn.query(
            fmt::format("SELECT DISTINCT ref FROM search_grams FORCE INDEX (idx_search_grams_ref) WHERE domain = ? AND "
                        "ref IN ({})",
                        db::placeholder_list(end - at)),
            std::span<const db::Value>(values));
        if (found.empty()) continue;
        // The placeholders below are counted from `found`, not from the part asked for: if 3 of
        // 1,000 refs have rows, the delete binds the domain and 3 refs. The domain stays first
        // because its condition comes before the list.
        std::vector<db::Value> there{static_cast<std::int64_t>(domain)};
        for (const auto& row : found) there.emplace_back(row.blob(0));
        conn.exec(fmt::format("DELETE g FROM search_grams g FORCE INDEX (idx_search_grams_ref) WHERE g.domain = ? AND "
                              "g.ref IN ({})",
                              db::placeholder_list(found.size())),
                  std::span<const db::Value>(there));
    }
}

// Answers the ids met.
std::vector<std::int64_t> index_users(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                      const std::vector<db::Value>& values, const LateColumns& late,
                                      UserNamePlace* last) {
    // `condition` goes into the SQL as it is, its placeholders filled from `values`. Locking the
    // accounts before their gram rows matches the fold, which locks the same accounts for share
    // first, so one waits for the other.
    const auto rows =
        conn.query(fmt::format("{} {} FOR UPDATE", user_columns(late), condition), std::span<const db::Value>(values));
    std::vector<std::string> refs;
    std::vector<GramRow> grams;
    std::vector<std::int64_t> met;
    for (const auto& row : rows) {
        const auto id = row.i64(0);
        met.push_back(id);
        const auto ref = search_user_ref(id);
        auto rank = text_of(row.blob(4));
        // The fold cuts an account's current key to the same 512 bytes and compares it for
        // equality. A 600-byte key is stored as its first 512; with a different length here, the
        // fold would take the entry for a renamed account's and drop it.
        if (rank.size() > 512) rank.resize(512);
        refs.push_back(ref);
        add_text(ctx, grams, SearchDomain::UserName, row.str(1), rank, ref);
        add_text(ctx, grams, SearchDomain::UserNickname, row.str(2), rank, ref);
        add_text(ctx, grams, SearchDomain::UserCity, row.str(3), rank, ref);
        // Ends as the place of the last row in the order `condition` reads them, with the cut key;
        // it is left untouched when no row matches.
        if (last) *last = {row.str(1), rank, id};
    }
    // The delete goes by ref alone, so it has to come before the insert or it would take the new
    // rows out too. `refs` holds accounts without grams as well, which is how a cleared nickname
    // loses its rows.
    for (const auto domain : {SearchDomain::UserName, SearchDomain::UserNickname, SearchDomain::UserCity})
        delete_refs(conn, domain, refs);
    insert_grams(conn, std::move(grams));
    return met;
}

// Takes out tail rows only. Entries already folded into blocks stay there until a fold rewrites
// their block, and reads drop them through `keep_current_names`.
void forget_users(db::Connection& conn, const std::vector<std::int64_t>& ids) {
    std::vector<std::string> refs;
    for (const auto id : ids) refs.push_back(search_user_ref(id));
    for (const auto domain : {SearchDomain::UserName, SearchDomain::UserNickname, SearchDomain::UserCity})
        delete_refs(conn, domain, refs);
}

// Answers the ids met, in the order `condition` reads them.
std::vector<std::string> index_groups(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                      const std::vector<db::Value>& values, GroupTexts texts) {
    // The backticks are needed because `groups` is a reserved word in MySQL 8.
    const auto rows = conn.query(fmt::format("SELECT id, name, description FROM `groups` {} FOR UPDATE", condition),
                                 std::span<const db::Value>(values));
    std::vector<std::string> refs;
    std::vector<GramRow> grams;
    for (const auto& row : rows) {
        auto id = row.str(0);
        // Groups have an empty order key, so within a gram their rows are ordered by id alone. The
        // id itself is the ref, and it is moved into `refs` only after both texts have used it.
        if (texts.name) add_text(ctx, grams, SearchDomain::GroupName, row.str(1), std::string(), id);
        if (texts.description && !row.is_null(2))
            add_text(ctx, grams, SearchDomain::GroupDescription, row.str(2), std::string(), id);
        refs.push_back(std::move(id));
    }
    // The same flags decide what is built and what is deleted; deleting a domain that was not
    // built would empty it for these groups.
    if (texts.name) delete_refs(conn, SearchDomain::GroupName, refs);
    if (texts.description) delete_refs(conn, SearchDomain::GroupDescription, refs);
    insert_grams(conn, std::move(grams));
    return refs;
}

void forget_groups(db::Connection& conn, const std::vector<std::string>& ids) {
    delete_refs(conn, SearchDomain::GroupName, ids);
    delete_refs(conn, SearchDomain::GroupDescription, ids);
}

// Parties: public ones only, newest first, then the highest id first.
// Answers the ids met.
std::vector<std::int64_t> index_parties(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                        const std::vector<db::Value>& values) {
    const auto rows = conn.query(fmt::format("SELECT id, title, (visibility = 'public') AS searchable, "
                                             "UNIX_TIMESTAMP(created_at) AS ts FROM group_parties {} FOR UPDATE",
                                             condition),
                                 std::span<const db::Value>(values));
    std::vector<std::string> refs;
    std::vector<GramRow> grams;
    std::vector<std::int64_t> met;
    for (const auto& row : rows) {
        const auto id = row.i64(0);
        met.push_back(id);
        const auto ref = search_party_ref(id);
        refs.push_back(ref);
        // A party that is not public adds no grams, but its ref is already in `refs`, so making a
        // party private removes its title rows below.
        if (row.i64(2) != 0) add_text(ctx, grams, SearchDomain::PartyTitle, row.str(1), post_rank(row.i64(3)), ref);
    }
    delete_refs(conn, SearchDomain::PartyTitle, refs);
    insert_grams(conn, std::move(grams));
    return met;
}

void forget_parties(db::Connection& conn, const std::vector<std::int64_t>& ids) {
    std::vector<std::string> refs;
    for (const auto id : ids) refs.push_back(search_party_ref(id));
    delete_refs(conn, SearchDomain::PartyTitle, refs);
}

// Each writer indexes its row as it stands in its transaction, so the row
// the triggers queued for its statement is done. A row that is gone keeps
// nothing.
void index_user_for_search(Ctx& ctx, db::Connection& conn, std::int64_t user_id) {
    ensure_for_writer(ctx);
    // An id that matches no row gives `index_users` no refs to delete, so the rows left from a
    // deleted account have to be taken out separately.
    if (index_users(ctx, conn, "WHERE id = ?", db::params(user_id)).empty()) forget_users(conn, {user_id});
    unqueue(conn, Queued::User, {queue_key(user_id)});
}

// Does not read the account, so it works the same whether its row is still there or already
// deleted.
void forget_user_for_search(Ctx& ctx, db::Connection& conn, std::int64_t user_id) {
    ensure_for_writer(ctx);
    forget_users(conn, {user_id});
    unqueue(conn, Queued::User, {queue_key(user_id)});
}

void index_group_for_search(Ctx& ctx, db::Connection& conn, std::string_view group_id) {
    ensure_for_writer(ctx);
    // One owned copy of the id serves the query, the delete and the queue, where a group's key is
    // its id unchanged.
    const std::vector<std::string> ids{std::string(group_id)};
    if (index_groups(ctx, conn, "WHERE id = ?", db::params(ids.front())).empty()) forget_groups(conn, ids);
    unqueue(conn, Queued::Group, ids);
}

void forget_group_for_search(Ctx& ctx, db::Connection& conn, std::string_view group_id) {
    ensure_for_writer(ctx);
    const std::vector<std::string> ids{std::string(group_id)};
    forget_groups(conn, ids);
    unqueue(conn, Queued::Group, ids);
}

void index_party_for_search(Ctx& ctx, db::Connection& conn, std::int64_t party_id) {
    ensure_for_writer(ctx);
    // Empty means the party's row is gone, not that it is hidden: `index_parties` answers the ids
    // of hidden parties too.
    if (index_parties(ctx, conn, "WHERE id = ?", db::params(party_id)).empty()) forget_parties(conn, {party_id});
    unqueue(conn, Queued::Party, {queue_key(party_id)});
}

void forget_party_for_search(Ctx& ctx, db::Connection& conn, std::int64_t party_id) {
    ensure_for_writer(ctx);
    forget_parties(conn, {party_id});
    unqueue(conn, Queued::Party, {queue_key(party_id)});
}

}  // namespace qzn
