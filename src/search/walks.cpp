#include "search/walks.hpp"

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/leases.hpp"
#include "core/log.hpp"
#include "core/schema_changes.hpp"
#include "search/internal.hpp"
#include "search/post_blocks.hpp"
#include "search/queue.hpp"
#include "search/short_grams.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"search"};

// One pass fills this long at most, then leaves the rest to the next one:
// nearly the loop's period of 10 s, so that a walk of a platform's rows
// written before the index (its first start) does not stand still six
// seconds in ten. A pass with nothing left to fill ends at once.
constexpr std::chrono::seconds kFillPassTime{8};
// The queue's share of a pass, taken before the fills.
constexpr std::chrono::seconds kQueueShare{1};
// A pass of the short pieces' loop.
constexpr std::chrono::seconds kShortPiecesPassTime{2};
// The fold's pass holds the blocks' lease about this long at most.
constexpr std::chrono::seconds kBlocksLeaseWait{5};

constexpr std::string_view kFillState = "SELECT next_after, done FROM search_index_fill WHERE domain = ?";
constexpr std::string_view kFillAdvance = "UPDATE search_index_fill SET next_after = ?, done = ? WHERE domain = ?";

// One batch of `domain` in one transaction; false once the domain is done.
bool fill_batch(Ctx& ctx, SearchDomain domain, const LateColumns& late) {
    return db_transaction_step("search fill", [&] {
        auto tx = begin_read_committed(ctx);
        const auto state = tx->query_one(fmt::format("{} FOR UPDATE", kFillState), static_cast<std::int64_t>(domain));
        if (!state || state->i64(1) != 0) return false;
        const auto after = text_of(state->blob(0));
        std::string next;
        // The rows a batch indexes are as they are now: whatever the queue
        // held of them is done.
        const auto numbered = [&](Queued kind, const std::vector<std::int64_t>& met) {
            unqueue_ids(*tx, kind, met);
            if (!met.empty()) next = big_endian(static_cast<std::uint64_t>(*std::max_element(met.begin(), met.end())));
        };
        // A group's two texts are filled apart: its queued row waits for
        // the queue's own drain, which indexes both.
        const auto named = [&](const std::vector<std::string>& met) {
            if (!met.empty()) next = met.back();
        };
        const auto after_id = static_cast<std::int64_t>(from_big_endian(after));
        switch (domain) {
            // The previous layout's fill (the posts' own table has its own
            // walk, `walk_post_table`).
            case SearchDomain::PostBody:
                numbered(Queued::Post, index_posts_previous(ctx, *tx, "WHERE p.id > ? ORDER BY p.id LIMIT ?",
                                                            db::params(after_id, kPostBatch), late));
                break;
            case SearchDomain::PostPhrases: {
                const auto met = index_posts(ctx, *tx, "WHERE p.id > ? ORDER BY p.id LIMIT ?",
                                             db::params(after_id, kPostBatch), late, Phrases::Without);
                // While the previous layout is kept, the queued posts wait
                // for their drain, which writes both layouts.
                numbered(Queued::Post, keeps_previous_layout(ctx) ? std::vector<std::int64_t>{} : met);
                if (!met.empty())
                    next = big_endian(static_cast<std::uint64_t>(*std::max_element(met.begin(), met.end())));
                break;
            }
            case SearchDomain::UserName:
                numbered(Queued::User, index_users(ctx, *tx, "WHERE id > ? ORDER BY id LIMIT ?",
                                                   db::params(after_id, kUserBatch), late));
                break;
            case SearchDomain::GroupDescription:
                named(index_groups(ctx, *tx, "WHERE id > ? ORDER BY id LIMIT ?", db::params(after, kGroupBatch),
                                   GroupTexts{.name = false, .description = true}));
                break;
            case SearchDomain::PartyTitle:
                numbered(Queued::Party, index_parties(ctx, *tx, "WHERE id > ? ORDER BY id LIMIT ?",
                                                      db::params(after_id, kPartyBatch)));
                break;
            default:
                named(index_groups(ctx, *tx, "WHERE id > ? ORDER BY id LIMIT ?", db::params(after, kGroupBatch),
                                   GroupTexts{.name = true, .description = false}));
                break;
        }
        const bool done = next.empty();
        tx->exec(kFillAdvance, blob_of(done ? after : next), done ? 1 : 0, static_cast<std::int64_t>(domain));
        tx.commit();
        return !done;
    });
}

// The accounts walked in their names' order (the name's weight, as the
// lists keep it, then the id), from the first or past the last one walked;
// bound the name twice and the id, then the batch.
constexpr std::string_view kFirstUsersByName = "FORCE INDEX (uniq_users_username) ORDER BY username, id LIMIT ?";
constexpr std::string_view kNextUsersByName =
    "FORCE INDEX (uniq_users_username) WHERE username >= ? AND (username > ? OR id > ?) ORDER BY username, id "
    "LIMIT ?";
constexpr std::string_view kNameWalkState =
    "SELECT name_after, weight_after, id_after, fill_seen FROM search_name_walk WHERE id = 1 FOR UPDATE";
constexpr std::string_view kNameWalkAdvance =
    "UPDATE search_name_walk SET name_after = ?, weight_after = ?, id_after = ?, fill_seen = ? WHERE id = 1";
constexpr std::string_view kNameWalkEnd =
    "UPDATE search_name_walk SET name_after = NULL, weight_after = NULL, id_after = 0, fill_seen = NULL WHERE id = 1";

// One batch of the accounts' walk in their names' order, in one
// transaction; false once it is done. Walked by id, each name's pieces
// would land all over the lists, a page of the index read and written
// again for each, past the buffer pool a read from the disk; in the lists'
// own order each list grows at its end, where its last page is at hand.
// The fill's row of the accounts stays what clients of earlier releases
// walk by id: this walk ends it, and it ends this walk when they end it
// first. Any release sets that row back to its start (its position empty)
// when the rows must be walked again; this walk keeps the position it finds
// there (a start it writes as id 0, which they read as the start too) and
// begins again when the position went back. Ended by them, it gives up its
// place at the loop's next pass (`give_up_ended_name_walk`).
bool walk_users_by_name(Ctx& ctx, const LateColumns& late, std::int64_t batch) {
    return db_transaction_step("search fill", [&] {
        auto tx = begin_read_committed(ctx);
        const auto domain = static_cast<std::int64_t>(SearchDomain::UserName);
        const auto state = tx->query_one(fmt::format("{} FOR UPDATE", kFillState), domain);
        if (!state || state->i64(1) != 0) return false;
        const auto walk = tx->query_one(kNameWalkState);
        if (!walk) return false;
        const auto found = text_of(state->blob(0));
        const bool begun =
            name_walk_holds(found, walk->is_null(3) ? std::nullopt : std::optional(text_of(walk->blob(3))));
        const auto position = found.empty() ? big_endian(0) : found;
        UserNamePlace last;
        const auto met =
            begun && !walk->is_null(0)
                ? index_users(ctx, *tx, kNextUsersByName,
                              db::params(text_of(walk->blob(0)), text_of(walk->blob(0)), walk->i64(2), batch), late,
                              &last)
                : index_users(ctx, *tx, kFirstUsersByName, db::params(batch), late, &last);
        unqueue_ids(*tx, Queued::User, met);
        if (met.empty()) {
            tx->exec(kFillAdvance, blob_of(position), 1, domain);
            tx->exec(kNameWalkEnd);
        } else {
            if (position != found) tx->exec(kFillAdvance, blob_of(position), 0, domain);
            tx->exec(kNameWalkAdvance, blob_of(last.name), blob_of(last.weight), last.id, blob_of(position));
        }
        tx.commit();
        return !met.empty();
    });
}

// The walk by name's place in a fill that ended by id (kSearchFillWork
// asks the same), given up, so that the fill, set back to its start later
// and walked by id past that place, is walked by name from its start.
void give_up_ended_name_walk(Ctx& ctx) {
    db_transaction_step("search fill", [&] {
        ctx.db().exec(
            "UPDATE search_name_walk w JOIN search_index_fill f ON f.domain = 2 AND f.done = 1 SET w.name_after = "
            "NULL, "
            "w.weight_after = NULL, w.id_after = 0, w.fill_seen = NULL WHERE w.id = 1 AND w.fill_seen IS NOT NULL");
    });
}

constexpr std::string_view kPostWalkState =
    "SELECT next_after, done, contracted, TIMESTAMPDIFF(MICROSECOND, '1970-01-01', walk_from) FROM "
    "search_post_layout WHERE id = 1 FOR UPDATE";

// One batch of the walk that writes the posts' own table, in one
// transaction; false once it is done. Until the previous layout is given
// up, the queued posts it meets stay queued: their drain writes both
// layouts. Into the blocks (`into`), a batch is larger: its entries are
// sorted by piece, and each piece's reach its blocks at once, so the
// fewer the batches the fewer times a list's top block is written.
bool walk_post_table(Ctx& ctx, const LateColumns& late, EntriesInto into, std::int64_t batch) {
    return db_transaction_step("search fill", [&] {
        auto tx = begin_read_committed(ctx);
        const auto state = tx->query_one(kPostWalkState);
        if (!state || state->i64(1) != 0) return false;
        const bool contracted = state->i64(2) != 0;
        const auto after_id = static_cast<std::int64_t>(from_big_endian(text_of(state->blob(0))));
        const auto met = index_posts(ctx, *tx, "WHERE p.id > ? ORDER BY p.id LIMIT ?", db::params(after_id, batch),
                                     late, Phrases::With, into);
        if (contracted) unqueue_ids(*tx, Queued::Post, met);
        if (met.empty()) {
            end_post_walk(ctx, *tx, contracted, state->i64(3));
        } else {
            tx->exec("UPDATE search_post_layout SET next_after = ? WHERE id = 1",
                     blob_of(big_endian(static_cast<std::uint64_t>(*std::max_element(met.begin(), met.end())))));
        }
        tx.commit();
        return !met.empty();
    });
}

// Whether the posts' own table is still walked (each batch reads it again
// under its lock).
bool walking_posts(Ctx& ctx) {
    const auto row = ctx.db().query_one("SELECT done FROM search_post_layout WHERE id = 1");
    return row && row->i64(0) == 0;
}

// How the posts' own table is walked in a pass: into the blocks once no
// client reads the tail alone; not at all while the walk waits for that
// (the given-up layout's readers' delay, when a client of it may read the
// tail still); else into the tail as before.
enum class PostWalk : std::uint8_t { None, Tail, Blocks };

PostWalk post_walk_this_pass(Ctx& ctx, bool walking) {
    if (!walking) return PostWalk::None;
    if (post_walk_writes_blocks(ctx)) return PostWalk::Blocks;
    return post_walk_waits_for_blocks(ctx) ? PostWalk::None : PostWalk::Tail;
}

// The walk of the posts' own table for the rest of the pass. Into the
// blocks, it writes under the blocks' lease (the fold's turns come between
// the passes); while the fold holds it for a moment longer than its own
// pass, into the tail.
void walk_post_table_pass(Ctx& ctx, const LateColumns& late, PostWalk walk,
                          std::chrono::steady_clock::time_point until) {
    std::optional<Lease> lease;
    if (walk == PostWalk::Blocks)
        lease = Lease::wait_take(ctx.db(), kPostFoldLease, kPostFoldLeaseTtl, kBlocksLeaseWait, [] { return false; });
    const auto into = lease ? EntriesInto::Blocks : EntriesInto::Tail;
    while (std::chrono::steady_clock::now() < until) {
        const auto batch = !lease                        ? kPostBatch
                           : has_deferred_index_builds() ? kPostBlockBatchBesideBuilds
                                                         : kPostBlockBatch;
        if (!walk_post_table(ctx, late, into, batch)) break;
        if (lease && !lease->renew()) break;
    }
}

}  // namespace

// The fill's and the queue's transactions read committed rows: their
// locking reads then lock the rows they find and no gap, so a user who
// registers or posts meanwhile (a row after the last one read) neither
// waits for a batch nor deadlocks with it.
db::Transaction begin_read_committed(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    conn->exec_text("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
    return db::Transaction(std::move(conn));
}

namespace {

// Whether the accounts' names have their index, which their walk by name
// reads (made with the accounts' table; a database whose bring-up has not
// reached it yet is walked by id).
bool users_name_index(Ctx& ctx) {
    constexpr std::string_view step = "search_users_name_index";
    if (ctx.ensured().is_ensured(step)) return true;
    auto conn = ctx.db().acquire();
    if (!read_table_shape(*conn, "users").indexes.contains("uniq_users_username")) return false;
    ctx.ensured().mark(step);
    return true;
}

LateColumns late_columns(Ctx& ctx) {
    LateColumns late;
    auto conn = ctx.db().acquire();
    late.channel_id = column_exists(*conn, "posts", "channel_id");
    late.nickname = column_exists(*conn, "users", "nickname");
    late.last_city = column_exists(*conn, "users", "last_city");
    // The parties' table comes with its module's bring-up: until it
    // exists their fill waits (and stays not ready).
    late.parties = column_exists(*conn, "group_parties", "visibility");
    return late;
}

}  // namespace

bool walk_users_by_name(Ctx& ctx, std::int64_t batch) {
    ensure_search_index(ctx);
    return walk_users_by_name(ctx, late_columns(ctx), batch);
}

bool walk_posts_batch(Ctx& ctx, std::int64_t batch) {
    ensure_search_index(ctx);
    std::optional<Lease> lease;
    if (post_walk_writes_blocks(ctx)) lease = Lease::try_take(ctx.db(), kPostFoldLease, kPostFoldLeaseTtl);
    return walk_post_table(ctx, late_columns(ctx), lease ? EntriesInto::Blocks : EntriesInto::Tail, batch);
}

bool walk_users_by_id(Ctx& ctx) {
    ensure_search_index(ctx);
    return fill_batch(ctx, SearchDomain::UserName, late_columns(ctx));
}

// Whether every post holds its phrase windows: once their fill ended it
// stays so (a fill walked again writes them), so it is asked until then.
bool phrases_filled(Ctx& ctx) {
    if (ctx.ensured().is_ensured("search_phrases")) return true;
    const auto row = ctx.db().query_one(kFillState, static_cast<std::int64_t>(SearchDomain::PostPhrases));
    if (!row || row->i64(1) == 0) return false;
    ctx.ensured().mark("search_phrases");
    return true;
}

void fill_search_index(Ctx& ctx) {
    ctx.require_db();
    ensure_search_index(ctx);
    best_effort(kLog, "search triggers", [&] { ensure_search_index_triggers(ctx); });
    const auto late = late_columns(ctx);
    best_effort(kLog, "search compressed pages", [&] { compress_plain_tables(ctx); });
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + kFillPassTime;
    const bool previous = uses_previous_layout(ctx);
    const bool posts_walking = !previous && walking_posts(ctx);
    const auto post_walk = post_walk_this_pass(ctx, posts_walking);
    // The rows queued by the triggers first, for a share of the pass: they
    // are indexed beside a long fill, not once it ends.
    drain_queued(ctx, late, start + kQueueShare);
    // A client of the previous layout walks the accounts by id, as it did.
    const bool by_name = !previous && users_name_index(ctx);
    give_up_ended_name_walk(ctx);
    for (const auto domain : {SearchDomain::GroupName, SearchDomain::GroupDescription, SearchDomain::PartyTitle,
                              SearchDomain::UserName, SearchDomain::PostBody, SearchDomain::PostPhrases}) {
        if (domain == SearchDomain::PartyTitle && !late.parties) continue;
        // The previous layout has no phrase windows.
        if (domain == SearchDomain::PostPhrases && previous) continue;
        const bool post_table = domain == SearchDomain::PostBody && !previous;
        const bool names = domain == SearchDomain::UserName && by_name;
        if (post_table) {
            if (post_walk != PostWalk::None) walk_post_table_pass(ctx, late, post_walk, until);
            continue;
        }
        // While the posts are walked this pass, the accounts' walk takes a
        // batch of half the size, once: the posts' walk, which users meet as
        // the posts a search cannot find yet, has nearly the whole pass and
        // the first passes (an exact name is answered from its key
        // meanwhile); the names' walk has whole passes again when the posts'
        // walk waits or has ended.
        if (names && post_walk != PostWalk::None) {
            if (std::chrono::steady_clock::now() < until) walk_users_by_name(ctx, late, kUserBatch / 2);
            continue;
        }
        while (std::chrono::steady_clock::now() < until) {
            if (!(names ? walk_users_by_name(ctx, late, kUserBatch) : fill_batch(ctx, domain, late))) break;
        }
    }
    fill_post_layouts(ctx, late, until);
    // Then the queued rows again, with what the fills left of the pass and
    // on while rows wait.
    drain_queued(ctx, late, until, QueueDrain::WhileQueued);
}

void restart_search_index_fill(Ctx& ctx) {
    ensure_search_index(ctx);
    // The walk of the posts writes the phrase windows of every body it
    // finds changed; a post it leaves holds them already, once their own
    // walk ended.
    ctx.db().exec("UPDATE search_index_fill SET next_after = '', done = 0 WHERE domain <> ?",
                  static_cast<std::int64_t>(SearchDomain::PostPhrases));
    ctx.db().exec(kRestartPostWalk);
}

void fill_search_short_pieces(Ctx& ctx) {
    ctx.require_db();
    ensure_search_index(ctx);
    best_effort(kLog, "search triggers", [&] { ensure_search_index_triggers(ctx); });
    fill_short_pieces(ctx, std::chrono::steady_clock::now() + kShortPiecesPassTime);
}

}  // namespace qzn
