#pragma once
// The releases of the clients running against the shared database. Clients
// of two releases run side by side for days on one database, so a change of
// a shared table's layout keeps the older clients right for as long as one
// of them runs: each running client keeps a row in `client_releases` (a
// random key of its own, its release, the layouts it uses, when it started
// and when it last said it runs), written at its start and by a heartbeat a
// few minutes apart, and a newer client writes what the older layout reads
// while a client of it has been seen within the window. Once none has, the
// newer clients take the older layout's rows away and record it in
// `layout_contractions`, so that an older client started later knows that a
// newer release uses the database.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

// The posts' search index: layout 1 kept the posts' pieces among the other
// texts' (`search_grams`), layout 2 in a table of their own, a row per piece
// and post. Layout 3 reads those rows as the recent entries of lists kept in
// blocks, and folds them into the blocks once no client of layout 2 runs.
inline constexpr std::string_view kPostsSearchArea = "search_posts";
inline constexpr int kPostsTableLayout = 2;
inline constexpr int kPostsSearchLayout = 3;

// The accounts' layout: 1 let the collation's unique indexes of `users`
// decide who is who (a count, then an insert, kept from twins by those
// indexes), 2 holds every identity by its key's claim. The releases of
// layout 1 do not name it and are read as 1.
inline constexpr std::string_view kAccountsArea = "users_identity";
inline constexpr int kAccountsLayout = 2;

// The posts' index layout this client uses (its settings).
int posts_search_layout(const Ctx& ctx);

// Makes the tables and records this client as running, once per runtime
// (its bring-up step); old rows are pruned then.
void ensure_client_releases(Ctx& ctx);
// Says again that this client runs: one small write.
void client_release_heartbeat(Ctx& ctx);
// The heartbeat of a running client, every `release_heartbeat`, on a thread
// of its own; stopped before the pool goes.
void start_client_heartbeat(Runtime& runtime);
void stop_client_heartbeat(Runtime& runtime);

// When a client of the posts' index `layout` was last seen, and the
// server's time, both in microseconds of UTC since 1970, read on `conn`
// with the entries of that layout locked: a client of it that starts or
// beats meanwhile waits for the caller's transaction. A sighting dated past
// the server's time plus `heartbeat` is logged and not counted.
struct LayoutSighting {
    std::optional<std::int64_t> last_seen;
    std::int64_t now = 0;
};
LayoutSighting posts_layout_sighting(db::Connection& conn, int layout, std::chrono::seconds heartbeat);
// The same for the clients of the accounts' `layout`.
LayoutSighting accounts_layout_sighting(db::Connection& conn, int layout, std::chrono::seconds heartbeat);

// The mark of this client's claims of the loops' turns
// (`background_task_turns`.`claimed_by` begins with it): the start of its
// row's key, so that a claim no row names is known for an older client's.
std::string client_turn_holder(Runtime& runtime);
// Writes each holder of a turn claimed within the last minute or so whose
// mark no release's row begins with (a client of the releases before this
// table, which write none) as a client of layout 1 of every area, seen now;
// each layout's sighting does it first. A database with no turns yet has
// none.
void count_unnamed_turn_holders(db::Connection& conn);
// The loop's pass that does it every few seconds, so that a holder whose
// claims the others overwrite is seen between two decisions.
void census_turn_holders(Ctx& ctx);

// Records on `conn` that the layouts of `area` below `below` are gone.
void record_layout_contraction(db::Connection& conn, std::string_view area, int below);
// The layouts of `area` below the answer are gone (0 when none is): read
// at most once per `release_cache_time`. A contraction to a layout that no
// client announced (within the week its rows are kept) is logged and read
// as none.
int layouts_contracted_below(Ctx& ctx, std::string_view area);

// How long the answers read here (and the layouts' state the search index
// reads) are kept: a fraction of the window, at most 30 s.
std::chrono::milliseconds release_cache_time(const Settings& settings);

const ModuleDescriptor& client_releases_module();

}  // namespace qzn
