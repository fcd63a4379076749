#include "search/tables.hpp"

#include "core/client_releases.hpp"
#include "core/db_steps.hpp"
#include "core/leases.hpp"
#include "core/log.hpp"
#include "core/schema_changes.hpp"
#include "search/internal.hpp"
#include "search/short_grams.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"search"};

// The index's three large tables keep their pages compressed (8 KiB on disk
// for each page of 16): a list's entries are close numbers of one piece,
// which compress to about a half. The rows and the statements are those of
// plain pages, so a client that made the tables plain reads and writes them
// alike.
#define QZN_SEARCH_COMPRESSED_PAGES " ROW_FORMAT=COMPRESSED KEY_BLOCK_SIZE=8"
constexpr std::string_view kCompressedPages = QZN_SEARCH_COMPRESSED_PAGES;

// The server's refusals of compressed pages: an option it cannot take
// (1478), or a table it could not make with it (1005, 1031).
bool refuses_compressed_pages(const db::DbError& e) {
    return e.code() == 1478 || e.code() == 1005 || e.code() == 1031;
}

// One row per piece of one text: the pieces of a list sit together, in the
// order the list is read, so a list is walked from any entry on. The second
// key finds every piece of one row when the row changes.
constexpr std::string_view kCreateGrams =
    "CREATE TABLE IF NOT EXISTS `search_grams` (`domain` TINYINT NOT NULL, `gram` BIGINT NOT NULL, "
    "`rank_key` VARBINARY(512) NOT NULL, `ref` VARBINARY(64) NOT NULL, PRIMARY KEY (`domain`, `gram`, `rank_key`, "
    "`ref`), KEY `idx_search_grams_ref` (`domain`, `ref`)) ENGINE=InnoDB DEFAULT "
    "CHARSET=utf8mb4" QZN_SEARCH_COMPRESSED_PAGES;
// The posts' bodies, which are most of what is indexed, have a table of
// their own with one key: a piece (as 32 bits) and the post's place in the
// newest-first order (its time, then its id, in one number), read from the
// end. What a post's rows are is kept beside its counts (`search_posts`:
// the key and the body as indexed), so that its rows are taken out by that
// key, piece by piece, and no second key is needed.
constexpr std::string_view kCreatePostGrams =
    "CREATE TABLE IF NOT EXISTS `search_post_grams` (`gram` INT NOT NULL, `post_key` BIGINT NOT NULL, PRIMARY KEY "
    "(`gram`, `post_key`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4" QZN_SEARCH_COMPRESSED_PAGES;
// The accounts' lists kept in blocks (see name_blocks.hpp): a row per piece
// and run of entries, keyed by the run's first entry, the entries after it
// front-coded in `entries`. Only the fold writes it.
// Its pages are plain: its rows are mostly written again in their place
// (a block takes an entry), which on a compressed page compresses the page
// again almost every time, and the entries are front-coded already, so
// compressed pages would keep little of their size.
constexpr std::string_view kCreateNameBlocks =
    "CREATE TABLE IF NOT EXISTS `search_name_blocks` (`domain` TINYINT NOT NULL, `gram` BIGINT NOT NULL, "
    "`first_rank` VARBINARY(512) NOT NULL, `first_ref` VARBINARY(64) NOT NULL, `entry_count` SMALLINT NOT NULL, "
    "`entries` MEDIUMBLOB NOT NULL, PRIMARY KEY (`domain`, `gram`, `first_rank`, `first_ref`)) ENGINE=InnoDB DEFAULT "
    "CHARSET=utf8mb4";
// The public posts per city (with its country) and per country, kept as
// posts come and go, so that nothing counts every post. A place is keyed
// as the counts group it: the trimmed, lower-cased place compared by the
// collation, the city together with its country (NULL apart from empty).
constexpr std::string_view kCreatePlaces =
    "CREATE TABLE IF NOT EXISTS `search_places` (`id` BIGINT NOT NULL AUTO_INCREMENT, `kind` TINYINT NOT NULL, "
    "`place_key` VARCHAR(128) NOT NULL, `country_null` TINYINT NOT NULL, `country` VARCHAR(128) NOT NULL, "
    "`name` VARCHAR(128) NOT NULL, `shown_country` VARCHAR(128) NULL, `post_count` BIGINT NOT NULL DEFAULT 0, "
    "PRIMARY KEY (`id`), UNIQUE KEY `uq_search_places` (`kind`, `place_key`, `country_null`, `country`), "
    "KEY `idx_search_places_count` (`kind`, `post_count`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
    "COLLATE=utf8mb4_unicode_ci";
// The posts counted in the places, with the places they were counted in:
// a post is counted once, by its writer or by the fill, whichever comes
// first, and taken out of the same places when it goes.
constexpr std::string_view kCreateCounted =
    "CREATE TABLE IF NOT EXISTS `search_posts` (`post_id` INT NOT NULL, `city_place` BIGINT NULL, "
    "`country_place` BIGINT NULL, PRIMARY KEY (`post_id`)) ENGINE=InnoDB DEFAULT "
    "CHARSET=utf8mb4" QZN_SEARCH_COMPRESSED_PAGES;
// The key and the body a post's rows of `search_post_grams` were made from
// (NULL when it has none).
constexpr std::string_view kCreateIndexedBody =
    "ALTER TABLE `search_posts` ADD COLUMN IF NOT EXISTS `body_key` BIGINT NULL, ADD COLUMN IF NOT EXISTS `body` "
    "MEDIUMBLOB NULL";
// How far the fill of each table went: rows after `next_after` are left.
// The group descriptions were indexed after the rest: their own row, added
// to a database whose fill had ended, fills them on their own.
constexpr std::string_view kCreateFill =
    "CREATE TABLE IF NOT EXISTS `search_index_fill` (`domain` TINYINT NOT NULL, `next_after` VARBINARY(64) NOT "
    "NULL, `done` TINYINT NOT NULL DEFAULT 0, PRIMARY KEY (`domain`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The repeats of pieces came later: a domain filled before them (marked 0)
// is filled again, once, with them. Until it ends the search scans it, as
// before any fill; a domain added later (its row marked 0 too) is at its
// start already.
constexpr std::string_view kCreateRepeatsMark =
    "ALTER TABLE `search_index_fill` ADD COLUMN IF NOT EXISTS `repeats` TINYINT NOT NULL DEFAULT 0";
constexpr std::string_view kFillWithRepeats =
    "UPDATE search_index_fill SET next_after = '', done = 0, repeats = 1 WHERE repeats = 0";
// The posts' bodies moved from `search_grams` to their own table. The
// release before marked its fill's row of the posts (1) as it filled it
// again into that table and took the old rows out at once; this one leaves
// the row to the clients of the previous layout and keeps its own state
// (`search_post_layout`, in layouts.cpp).
constexpr std::string_view kCreatePostTableMark =
    "ALTER TABLE `search_index_fill` ADD COLUMN IF NOT EXISTS `post_table` TINYINT NOT NULL DEFAULT 0";
// The phrase windows of the posts came after them: a database with posts'
// pieces already (or on their way) walks its posts once more to add them,
// the search reading the other pieces meanwhile; a new one has none to add.
// The rows made here are marked as made with the repeats and into the
// posts' table, so that the steps below, meant for fills of earlier
// clients, leave them as they are: a database that never had an index
// walks its posts once, writing every piece of each.
constexpr std::string_view kStartPhrasesFill =
    "INSERT IGNORE INTO search_index_fill (domain, next_after, done, repeats, post_table) SELECT 10, '', NOT EXISTS "
    "(SELECT 1 FROM search_index_fill WHERE domain = 1), 1, 1";
// A domain added later gets its row here too: a database whose fill had
// ended fills the new one on its own.
constexpr std::string_view kStartFill =
    "INSERT IGNORE INTO search_index_fill (domain, next_after, done, repeats, post_table) VALUES (1, '', 0, 1, 1), "
    "(2, '', 0, 1, 1), (5, '', 0, 1, 1), (8, '', 0, 1, 1), (9, '', 0, 1, 1)";
// The accounts' walk by name (walks.cpp): the last name and id it passed,
// and the fill's position (`search_index_fill.next_after` of the accounts)
// it saw then, by which it knows a fill set back to its start. No position
// seen: the walk by name has not begun since the fill last began.
constexpr std::string_view kCreateNameWalk =
    "CREATE TABLE IF NOT EXISTS `search_name_walk` (`id` TINYINT NOT NULL, `name_after` VARBINARY(1024) NULL, "
    "`weight_after` VARBINARY(1024) NULL, `id_after` BIGINT NOT NULL DEFAULT 0, `fill_seen` VARBINARY(64) NULL, "
    "PRIMARY KEY (`id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kStartNameWalk = "INSERT IGNORE INTO search_name_walk (id) VALUES (1)";
// The rows written around the writers (by plain SQL), queued by the
// triggers of queue.cpp until they are indexed: a kind (`Queued`) and the
// row's id as text. The writers take their own rows out in their
// transaction, so it is mostly empty.
constexpr std::string_view kCreateQueue =
    "CREATE TABLE IF NOT EXISTS `search_index_pending` (`kind` TINYINT NOT NULL, `row_key` VARBINARY(64) NOT NULL, "
    "PRIMARY KEY (`kind`, `row_key`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The posts a client of a given-up layout wrote (see late_posts.cpp), with
// what this layout's rows of a post were made from when that client took
// them out: mostly empty.
constexpr std::string_view kCreateLatePosts =
    "CREATE TABLE IF NOT EXISTS `search_late_posts` (`post_id` BIGINT NOT NULL, `body_key` BIGINT NULL, `body` "
    "MEDIUMBLOB NULL, PRIMARY KEY (`post_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The posts' lists in blocks (see post_blocks.hpp): a row a piece and a
// few hundred posts, keyed by its lowest key, the keys newest first in one
// value. Only the fold writes it.
constexpr std::string_view kCreatePostBlocks =
    "CREATE TABLE IF NOT EXISTS `search_post_blocks` (`gram` INT NOT NULL, `low_key` BIGINT NOT NULL, `entries` INT "
    "NOT NULL, `post_keys` BLOB NOT NULL, PRIMARY KEY (`gram`, `low_key`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The key and the body a post's rows were made from when it left them (an
// edit, a deletion), recorded by triggers on `search_posts` for the fold,
// which takes their entries out of the blocks: mostly empty.
constexpr std::string_view kCreatePostUnfolds =
    "CREATE TABLE IF NOT EXISTS `search_post_unfolds` (`id` BIGINT NOT NULL AUTO_INCREMENT, `post_id` INT NOT NULL, "
    "`old_key` BIGINT NOT NULL, `old_body` MEDIUMBLOB NULL, PRIMARY KEY (`id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The index's tables made plain by an earlier client are rebuilt with
// compressed pages in place by the loop, their rows read and written
// meanwhile (the server's online rebuild: LOCK=NONE, the rows written during
// the copy applied after it). It waits for the table's open transactions at
// most the connection's lock wait at its start and at its end (writers
// waiting behind it as long), and is tried once a process: a table held open
// then is tried again by a later start, not at every pass. A rebuild is one
// statement, so only a table that one rebuilds well inside the statement's
// bound is rebuilt; on a cluster, where it runs on every node in the
// cluster's order and holds the table's writes there while it lasts, only a
// small one. A larger table stays plain, said in the log with the statement
// an operator runs (on a cluster node by node). The names' blocks, made
// with compressed pages by the release before, are rebuilt plain the same
// way (see kCreateNameBlocks).
struct IndexTablePages {
    std::string_view table;
    bool compressed;
};
constexpr IndexTablePages kIndexTables[] = {
    {"search_post_grams", true}, {"search_posts", true}, {"search_grams", true}, {"search_name_blocks", false}};
constexpr std::string_view kPlainPages = " ROW_FORMAT=DYNAMIC KEY_BLOCK_SIZE=0";
constexpr std::string_view kTableFormat =
    "SELECT ROW_FORMAT, DATA_LENGTH + INDEX_LENGTH, @@GLOBAL.wsrep_on FROM information_schema.TABLES WHERE "
    "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?";
constexpr std::int64_t kMostRebuilt = std::int64_t{1} << 30;
constexpr std::int64_t kMostRebuiltOnCluster = std::int64_t{64} << 20;
// One client rebuilds at a time, under a lease longer than a schema
// change's bound.
constexpr std::string_view kRebuildLease = "search_compress";
constexpr auto kRebuildLeaseTtl = std::chrono::seconds(900);
constexpr std::string_view kCompressedIndexTables = "search_index compressed";

constexpr std::string_view kTablesExist =
    "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN "
    "('search_grams', 'search_post_grams', 'search_index_pending', 'search_short_counts', 'search_post_short', "
    "'search_short_pending')";

}  // namespace

void compress_plain_tables(Ctx& ctx) {
    if (ctx.ensured().is_ensured(kCompressedIndexTables)) return;
    ctx.ensured().mark(kCompressedIndexTables);
    auto conn = ctx.db().acquire();
    for (const auto& [table, compressed] : kIndexTables) {
        const auto row = conn->query_one(kTableFormat, std::string(table));
        if (!row || (row->str(0) == "Compressed") == compressed) continue;
        const bool cluster = row->i64(2) != 0;
        const auto pages = compressed ? kCompressedPages : kPlainPages;
        if (row->i64(1) > (cluster ? kMostRebuiltOnCluster : kMostRebuilt)) {
            kLog.info(
                "the search index's table {} ({} MiB) keeps its pages: ALTER TABLE {}{}, ALGORITHM=INPLACE, "
                "LOCK=NONE rebuilds them",
                table, row->i64(1) >> 20, table, pages);
            continue;
        }
        const auto lease = Lease::try_take(ctx.db(), kRebuildLease, kRebuildLeaseTtl);
        if (!lease) return;  // another client rebuilds
        try {
            conn->exec_text(fmt::format("ALTER TABLE `{}`{}, ALGORITHM=INPLACE, LOCK=NONE", table, pages));
        } catch (const db::DbError& e) {
            if (!refuses_compressed_pages(e)) throw;
            kLog.warn("the search index's pages stay plain: {}", e.cause());
            return;
        }
    }
}

void ensure_search_index(Ctx& ctx) {
    ensure_once(ctx, "search_index", [&] {
        // The layouts' sightings first, on a connection of their own that
        // is given back before the index's is taken.
        ensure_client_releases(ctx);
        auto conn = ctx.db().acquire();
        for (const auto statement :
             {kCreateGrams, kCreatePostGrams, kCreatePlaces, kCreateCounted, kCreateIndexedBody, kCreateFill,
              kCreateRepeatsMark, kCreatePostTableMark, kCreateQueue, kCreateLatePosts, kCreatePostBlocks,
              kCreatePostUnfolds, kCreateNameBlocks, kCreateNameWalk}) {
            try {
                exec_schema_change(*conn, statement);
            } catch (const db::DbError& e) {
                // A server that keeps no compressed pages (its tables in
                // one shared file, or larger pages) makes the table plain.
                if (!statement.ends_with(kCompressedPages) || !refuses_compressed_pages(e)) throw;
                kLog.warn("the search index's pages stay plain: {}", e.cause());
                exec_schema_change(*conn, statement.substr(0, statement.size() - kCompressedPages.size()));
            }
        }
        ensure_post_layout(ctx, *conn);
        ensure_short_piece_tables(*conn);
        conn->exec_text(kStartPhrasesFill);
        conn->exec_text(kStartFill);
        conn->exec_text(kFillWithRepeats);
        conn->exec_text(kStartNameWalk);
    });
}

// The tables, for a writer in the middle of its transaction. When they are
// made now, that transaction began before them and cannot use them (the
// server answers that their definition changed): the writer's work is run
// again from the start, as after a lost write conflict, once per database.
void ensure_for_writer(Ctx& ctx) {
    if (ctx.ensured().is_ensured("search_index")) return;
    const auto existed = ctx.db().query_one(kTablesExist)->i64(0) == 6;
    ensure_search_index(ctx);
    if (!existed) throw db::DbError(std::string(db::kDbConflict), 1213, "search index made under an open transaction");
}

}  // namespace qzn
