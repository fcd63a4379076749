#include "search/name_fold.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>

#include "core/db_steps.hpp"
#include "core/leases.hpp"
#include "core/log.hpp"
#include "search/internal.hpp"
#include "search/layouts.hpp"
#include "search/name_blocks.hpp"

namespace qzn {

namespace {

constexpr Logger kFoldLog{"search"};

constexpr std::string_view kNameFoldLease = "search_name_fold";
constexpr auto kNameFoldLeaseTtl = std::chrono::seconds(60);
constexpr std::chrono::seconds kNameFoldPassTime{4};
// A batch holds its tail rows and its accounts' rows for share (their
// writers, a sign-in among them, wait for it): a few hundred of them, a few
// milliseconds with the index in memory, tens past it.
constexpr std::int64_t kNameFoldBatch = 500;
constexpr std::size_t kKeysPerDelete = 500;

// The tail's first rows of a domain, in its order, as they stand.
constexpr std::string_view kTailRows =
    "SELECT gram, rank_key, ref FROM search_grams FORCE INDEX (PRIMARY) WHERE domain = ? ORDER BY gram, rank_key, "
    "ref LIMIT ?";
// The batch's accounts, in the order of their ids, locked for share before
// any of their rows: a writer of an account locks its row first, then takes
// its rows out by their second key and writes them again; the fold, which
// deletes rows by their first key, would otherwise meet it in the opposite
// order. So a writer waits for the batch, or the batch for the writer.
constexpr std::string_view kLockAccounts = "SELECT id FROM users WHERE id IN ({}) ORDER BY id LOCK IN SHARE MODE";

// The block of a list that holds an entry (the last whose first is not
// after it), and those whose first is after it up to a second entry,
// locked: each a statement's part after its columns (see read_blocks).
constexpr std::string_view kBlockHolding =
    "FROM search_name_blocks FORCE INDEX (PRIMARY) WHERE domain = "
    "? AND gram = ? AND (first_rank < ? OR (first_rank = ? AND first_ref <= ?)) ORDER BY first_rank DESC, first_ref "
    "DESC LIMIT 1 FOR UPDATE";
constexpr std::string_view kBlocksAfter =
    "FROM search_name_blocks FORCE INDEX (PRIMARY) WHERE domain = "
    "? AND gram = ? AND (first_rank > ? OR (first_rank = ? AND first_ref > ?)) AND (first_rank < ? OR (first_rank = "
    "? AND first_ref <= ?)) ORDER BY first_rank, first_ref FOR UPDATE";

// The accounts as they are now: their order key and the domain's text (a
// late column the bring-up has not made yet holds nothing).
constexpr std::string_view kAccountsNow = "SELECT id, WEIGHT_STRING(username), {} FROM users WHERE id IN ({})";

std::string text_column(db::Connection& tx, SearchDomain domain) {
    if (domain == SearchDomain::UserName) return "username";
    const auto* column = domain == SearchDomain::UserNickname ? "nickname" : "last_city";
    return column_exists(tx, "users", column) ? fmt::format("COALESCE({}, '')", column) : std::string("''");
}

struct Block {
    NameBlock stored;  // its key, and its entries once read (none: a new block)
    bool is_stored = false;
    std::vector<SearchEntry> added;  // the moved entries it takes
    std::vector<NameBlock> written;  // what it is made of once they are merged in
    bool changed = false;
};

// One list's blocks that the batch's entries fall in, with those entries
// merged in.
struct ListFold {
    std::int64_t gram = 0;
    std::vector<SearchEntry> moved;  // the tail's rows, in order
    std::vector<Block> blocks;
};

// The keys of each list's blocks that its entries may fall in (the block
// that holds its first entry and those after it up to its last), locked,
// a part of the lists per statement: a part each is a list's two reads
// above, tagged with the list's place. The entries of the blocks that take
// an entry are read after (`read_taking_blocks`): a batch's lists span
// many blocks, of which few take an entry.
constexpr std::size_t kNameListsPerRead = 50;

void read_blocks(db::Connection& tx, std::int64_t domain, std::vector<ListFold>& lists) {
    for (std::size_t at = 0; at < lists.size(); at += kNameListsPerRead) {
        const auto end = std::min(lists.size(), at + kNameListsPerRead);
        std::string sql;
        std::vector<db::Value> values;
        for (auto i = at; i < end; ++i) {
            const auto& list = lists[i];
            const auto from_rank = blob_of(list.moved.front().rank);
            const auto from_ref = blob_of(list.moved.front().ref);
            const auto to_rank = blob_of(list.moved.back().rank);
            const auto to_ref = blob_of(list.moved.back().ref);
            if (!sql.empty()) sql += " UNION ALL ";
            sql +=
                fmt::format("(SELECT {0}, first_rank, first_ref {1}) UNION ALL (SELECT {0}, first_rank, first_ref {2})",
                            i, kBlockHolding, kBlocksAfter);
            for (auto&& v : {db::Value(domain), db::Value(list.gram), from_rank, from_rank, from_ref})
                values.push_back(v);
            for (auto&& v :
                 {db::Value(domain), db::Value(list.gram), from_rank, from_rank, from_ref, to_rank, to_rank, to_ref})
                values.push_back(v);
        }
        for (const auto& row : tx.query(sql, std::span<const db::Value>(values))) {
            Block block;
            block.stored.first = SearchEntry{text_of(row.blob(1)), text_of(row.blob(2))};
            block.is_stored = true;
            lists[static_cast<std::size_t>(row.i64(0))].blocks.push_back(std::move(block));
        }
    }
    // The statement's parts come in no set order.
    for (auto& list : lists)
        std::sort(list.blocks.begin(), list.blocks.end(),
                  [](const Block& a, const Block& b) { return a.stored.first < b.stored.first; });
}

// Each moved entry into the block whose first is the last not after it
// (the list's first block for one before them all, a new block when the
// list has none).
void place_moved(ListFold& list) {
    if (list.blocks.empty()) list.blocks.push_back(Block{});
    std::size_t at = 0;
    for (const auto& entry : list.moved) {
        while (at + 1 < list.blocks.size() && !(entry < list.blocks[at + 1].stored.first)) ++at;
        list.blocks[at].added.push_back(entry);
    }
}

constexpr std::size_t kNameBlocksPerRead = 200;

// The entries of the stored blocks that take a moved entry, read by their
// keys.
void read_taking_blocks(db::Connection& tx, std::int64_t domain, std::vector<ListFold>& lists) {
    std::vector<std::pair<std::int64_t, Block*>> taking;
    for (auto& list : lists) {
        for (auto& block : list.blocks) {
            if (!block.added.empty() && block.is_stored) taking.emplace_back(list.gram, &block);
        }
    }
    for (std::size_t at = 0; at < taking.size(); at += kNameBlocksPerRead) {
        const auto end = std::min(taking.size(), at + kNameBlocksPerRead);
        std::string sql =
            "SELECT gram, first_rank, first_ref, entries, entry_count FROM search_name_blocks FORCE INDEX (PRIMARY) "
            "WHERE domain = ? AND (";
        std::vector<db::Value> values{domain};
        std::map<std::pair<std::int64_t, SearchEntry>, Block*> wanted;
        for (auto i = at; i < end; ++i) {
            const auto& [gram, block] = taking[i];
            sql += i == at ? "(gram = ? AND first_rank = ? AND first_ref = ?)"
                           : " OR (gram = ? AND first_rank = ? AND first_ref = ?)";
            values.emplace_back(gram);
            values.emplace_back(blob_of(block->stored.first.rank));
            values.emplace_back(blob_of(block->stored.first.ref));
            wanted.emplace(std::pair{gram, block->stored.first}, block);
        }
        sql += ")";
        for (const auto& row : tx.query(sql, std::span<const db::Value>(values))) {
            const auto found =
                wanted.find(std::pair{row.i64(0), SearchEntry{text_of(row.blob(1)), text_of(row.blob(2))}});
            if (found == wanted.end()) continue;
            found->second->stored.entries = text_of(row.blob(3));
            found->second->stored.count = static_cast<std::size_t>(row.i64(4));
        }
    }
}

// What an account's entries of `domain` are now: its order key and pieces.
struct AccountNow {
    std::string rank;
    std::vector<std::int64_t> grams;  // sorted
};
using AccountsNow = std::unordered_map<std::int64_t, AccountNow>;

// The accounts of the entries that the batch's blocks will hold: theirs
// and the moved ones.
std::vector<std::int64_t> accounts_of(const std::vector<ListFold>& lists) {
    std::vector<std::int64_t> ids;
    for (const auto& list : lists) {
        for (const auto& block : list.blocks) {
            if (block.added.empty()) continue;
            for (const auto& entry : block.added) ids.push_back(search_user_id(entry.ref));
            if (!block.is_stored) continue;
            visit_name_entries(block.stored.first, block.stored.entries, block.stored.count,
                               [&](std::string_view, std::string_view ref) {
                                   ids.push_back(search_user_id(ref));
                                   return true;
                               });
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

AccountsNow accounts_now(Ctx& ctx, db::Connection& tx, SearchDomain domain, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return {};
    const auto column = text_column(tx, domain);
    AccountsNow out;
    for (std::size_t at = 0; at < ids.size(); at += kKeysPerStatement) {
        const auto end = std::min(ids.size(), at + kKeysPerStatement);
        std::vector<db::Value> values(ids.begin() + static_cast<std::ptrdiff_t>(at),
                                      ids.begin() + static_cast<std::ptrdiff_t>(end));
        for (const auto& row : tx.query(fmt::format(fmt::runtime(kAccountsNow), column, db::placeholder_list(end - at)),
                                        std::span<const db::Value>(values))) {
            AccountNow now;
            now.rank = text_of(row.blob(1));
            if (now.rank.size() > 512) now.rank.resize(512);
            now.grams = text_grams(ctx, row.str(2));
            std::sort(now.grams.begin(), now.grams.end());
            out.emplace(row.i64(0), std::move(now));
        }
    }
    return out;
}

// Each block that takes a moved entry merged with them, keeping only the
// entries still their account's: the account is there, with
// this order key and this piece in its text (a rename or a deletion since
// an entry was folded takes it out here).
void merge_moved(std::vector<ListFold>& lists, const AccountsNow& now) {
    for (auto& list : lists) {
        const NameEntryCheck keep = [&](std::string_view rank, std::string_view ref) {
            const auto found = now.find(search_user_id(ref));
            return found != now.end() && found->second.rank == rank &&
                   std::binary_search(found->second.grams.begin(), found->second.grams.end(), list.gram);
        };
        for (auto& block : list.blocks) {
            if (block.added.empty()) continue;
            block.written = merge_name_entries(block.is_stored ? &block.stored : nullptr, block.added, keep);
            block.changed = true;
        }
    }
}

// Runs `run` on each part of the list's moved rows, with the condition
// that names them by their key (a part's worth) and its values.
template <typename Run>
void by_tail_keys(std::int64_t domain, const ListFold& list, Run&& run) {
    for (std::size_t at = 0; at < list.moved.size(); at += kKeysPerDelete) {
        const auto end = std::min(list.moved.size(), at + kKeysPerDelete);
        std::string condition = "g.domain = ? AND g.gram = ? AND (";
        std::vector<db::Value> values{domain, list.gram};
        for (auto i = at; i < end; ++i) {
            condition += i == at ? "(g.rank_key = ? AND g.ref = ?)" : " OR (g.rank_key = ? AND g.ref = ?)";
            values.emplace_back(blob_of(list.moved[i].rank));
            values.emplace_back(blob_of(list.moved[i].ref));
        }
        condition += ")";
        run(condition, std::span<const db::Value>(values));
    }
}

void lock_accounts(db::Connection& tx, const std::vector<ListFold>& lists) {
    std::vector<std::int64_t> ids;
    for (const auto& list : lists) {
        for (const auto& entry : list.moved) ids.push_back(search_user_id(entry.ref));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (std::size_t at = 0; at < ids.size(); at += kKeysPerStatement) {
        const auto end = std::min(ids.size(), at + kKeysPerStatement);
        std::vector<db::Value> values(ids.begin() + static_cast<std::ptrdiff_t>(at),
                                      ids.begin() + static_cast<std::ptrdiff_t>(end));
        tx.query(fmt::format(fmt::runtime(kLockAccounts), db::placeholder_list(end - at)),
                 std::span<const db::Value>(values));
    }
}

// The rows read that are still there, locked; those a writer took out
// meanwhile are not moved.
void lock_moved(db::Connection& tx, std::int64_t domain, ListFold& list) {
    std::vector<SearchEntry> there;
    by_tail_keys(domain, list, [&](const std::string& condition, std::span<const db::Value> values) {
        for (const auto& row : tx.query("SELECT g.rank_key, g.ref FROM search_grams g FORCE INDEX (PRIMARY) WHERE " +
                                            condition + " FOR UPDATE",
                                        values))
            there.push_back(SearchEntry{text_of(row.blob(0)), text_of(row.blob(1))});
    });
    std::sort(there.begin(), there.end());
    list.moved = std::move(there);
}

void delete_tail_rows(db::Connection& tx, std::int64_t domain, const ListFold& list) {
    by_tail_keys(domain, list, [&](const std::string& condition, std::span<const db::Value> values) {
        tx.exec("DELETE g FROM search_grams g FORCE INDEX (PRIMARY) WHERE " + condition, values);
    });
}

// The changed blocks written again, a part of the lists per statement:
// each run of a changed block's entries (in runs of the blocks' size) is
// written over the stored block of its first key, or added; a stored key
// that no longer starts a run (the block now starts before it, or lost its
// first entries) is taken out. Most blocks keep their key, so a block is
// mostly rewritten in its place rather than taken out and added again,
// which would leave the rows it held to the purge.
constexpr std::string_view kWriteBlocks =
    "INSERT INTO search_name_blocks (domain, gram, first_rank, first_ref, entry_count, entries) VALUES {} ON "
    "DUPLICATE KEY UPDATE entry_count = VALUES(entry_count), entries = VALUES(entries)";
constexpr std::size_t kBlocksPerWrite = 200;

void write_blocks(db::Connection& tx, std::int64_t domain, const std::vector<ListFold>& lists) {
    std::vector<db::Value> gone{domain};
    std::string gone_sql;
    std::size_t gone_count = 0;
    std::vector<db::Value> made;
    std::string made_sql;
    std::size_t made_count = 0;
    const auto flush = [&](bool all) {
        if (!gone_sql.empty() && (all || gone_count >= kBlocksPerWrite)) {
            tx.exec("DELETE FROM search_name_blocks WHERE domain = ? AND (" + gone_sql + ")",
                    std::span<const db::Value>(gone));
            gone.resize(1);
            gone_sql.clear();
            gone_count = 0;
        }
        if (!made_sql.empty() && (all || made_count >= kBlocksPerWrite)) {
            tx.exec(fmt::format(fmt::runtime(kWriteBlocks), made_sql), std::span<const db::Value>(made));
            made.clear();
            made_sql.clear();
            made_count = 0;
        }
    };
    for (const auto& list : lists) {
        std::vector<const SearchEntry*> firsts;
        for (const auto& block : list.blocks) {
            if (!block.changed) continue;
            for (const auto& run : block.written) {
                made_sql += made_sql.empty() ? "(?,?,?,?,?,?)" : ",(?,?,?,?,?,?)";
                made.emplace_back(domain);
                made.emplace_back(list.gram);
                made.emplace_back(blob_of(run.first.rank));
                made.emplace_back(blob_of(run.first.ref));
                made.emplace_back(static_cast<std::int64_t>(run.count));
                made.emplace_back(blob_of(run.entries));
                ++made_count;
                firsts.push_back(&run.first);
            }
        }
        for (const auto& block : list.blocks) {
            if (!block.changed || !block.is_stored) continue;
            // The runs' firsts come in the list's order.
            const auto& first = block.stored.first;
            const auto at = std::lower_bound(firsts.begin(), firsts.end(), &first,
                                             [](const SearchEntry* a, const SearchEntry* b) { return *a < *b; });
            if (at != firsts.end() && **at == first) continue;
            gone_sql += gone_sql.empty() ? "(gram = ? AND first_rank = ? AND first_ref = ?)"
                                         : " OR (gram = ? AND first_rank = ? AND first_ref = ?)";
            gone.emplace_back(list.gram);
            gone.emplace_back(blob_of(first.rank));
            gone.emplace_back(blob_of(first.ref));
            ++gone_count;
        }
        flush(false);
    }
    flush(true);
}

// Each list's entries merged into the blocks they fall in, those blocks'
// superseded entries taken out, and the changed blocks written.
void merge_into_blocks(Ctx& ctx, db::Connection& tx, SearchDomain domain, std::vector<ListFold>& lists) {
    const auto d = static_cast<std::int64_t>(domain);
    read_blocks(tx, d, lists);
    for (auto& list : lists) place_moved(list);
    read_taking_blocks(tx, d, lists);
    const auto now = accounts_now(ctx, tx, domain, accounts_of(lists));
    merge_moved(lists, now);
    write_blocks(tx, d, lists);
}

}  // namespace

std::int64_t fold_name_batch(Ctx& ctx, SearchDomain domain, std::int64_t most) {
    const auto d = static_cast<std::int64_t>(domain);
    return db_transaction_step("search name fold", [&]() -> std::int64_t {
        auto tx = begin_read_committed(ctx);
        const auto rows = tx->query(kTailRows, d, most);
        if (rows.empty()) return 0;
        std::vector<ListFold> lists;
        for (const auto& row : rows) {
            const auto gram = row.i64(0);
            if (lists.empty() || lists.back().gram != gram) lists.push_back(ListFold{gram, {}, {}});
            lists.back().moved.push_back(SearchEntry{text_of(row.blob(1)), text_of(row.blob(2))});
        }
        lock_accounts(*tx, lists);
        for (auto& list : lists) lock_moved(*tx, d, list);
        std::erase_if(lists, [](const ListFold& list) { return list.moved.empty(); });
        for (const auto& list : lists) delete_tail_rows(*tx, d, list);
        merge_into_blocks(ctx, *tx, domain, lists);
        tx.commit();
        return static_cast<std::int64_t>(rows.size());
    });
}

void fold_search_names(Ctx& ctx) {
    ctx.require_db();
    ensure_search_index(ctx);
    if (!search_lists_fold_due(ctx)) return;
    auto lease = Lease::try_take(ctx.db(), kNameFoldLease, kNameFoldLeaseTtl);
    if (!lease) return;  // another client folds
    const auto until = std::chrono::steady_clock::now() + kNameFoldPassTime;
    for (const auto domain : {SearchDomain::UserName, SearchDomain::UserNickname, SearchDomain::UserCity}) {
        while (std::chrono::steady_clock::now() < until) {
            if (fold_name_batch(ctx, domain, kNameFoldBatch) < kNameFoldBatch) break;
            if (!lease->renew()) return;
        }
    }
}

}  // namespace qzn
