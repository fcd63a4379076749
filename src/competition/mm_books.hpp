#pragma once
// What the Counter-Strike 2 and Rocket League result books share: a party's
// host records a match by hand with one line per player, members read the
// book with per-player totals, and every user reads their own totals. Each
// game describes its line once (`BookGame`); the reading rules, the storing
// transaction, the totals and their order live here.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"

namespace qzn {

// One game's book: the shape of its player line and its statements.
struct BookGame {
    std::string_view ensured;        // the process-wide ensured name of the two tables
    std::string_view matches_table;  // named in its creation failure
    std::string_view create_matches;
    std::string_view lines_table;
    std::string_view create_lines;
    std::string_view record;  // the line's record name in argument errors
    bool has_steam_id;        // the line carries a Steam identifier (and bots are skipped)
    bool has_map;             // a match carries its map
    // The statistics between `team` and `score`, in record order.
    std::span<const std::string_view> stats;
    std::size_t max_lines;
    // The line's columns: match_id, user_id, player_name, [steam_id], team,
    // the statistics, score.
    std::string_view insert_line;
    // A match's lines, best score first: user_id, player_name, [steam_id],
    // team, the statistics, score.
    std::string_view select_lines;
    std::string_view next_match_no;
    // A party's matches in number order, with `id`, `winner_team` and the
    // creation time as `ts`.
    std::string_view select_matches;
    // A user's lines with their matches, newest first: team, the statistics,
    // score, match_id, party_id, match_no, [map], winner_team, ts.
    std::string_view select_user_lines;
    std::string_view user_lines_label;  // "load user rl stats"
};

// One player line as sent or as stored.
struct BookLine {
    std::optional<std::int32_t> user_id;
    std::string player_name;
    std::optional<std::string> steam_id;
    std::int32_t team = 0;
    std::vector<std::int32_t> stats;  // in `BookGame::stats` order
    std::int32_t score = 0;
};

// A match of a party's book with its lines, for the totals.
struct BookMatchLines {
    std::optional<std::int32_t> winner_team;
    std::vector<BookLine> lines;
};

inline constexpr const char* kBookHostOnly = "Réservé à l'hôte de la partie.";
inline constexpr const char* kBookNoPlayers = "Aucun joueur à enregistrer.";

// The list of lines under `key`: a JSON array whose elements are objects
// (by field name) or arrays (in field order, at least the first two, at most
// nine). A line that breaks a rule is the argument error of `key`.
std::vector<BookLine> read_book_lines(const Args& a, std::string_view key, const BookGame& game);

// Lines from result rows, each column read by name on its own: an unreadable
// column gives the field's default.
std::vector<BookLine> book_lines_from_rows(const db::Rows& rows, const BookGame& game);

// One player's totals, each held to 32 bits: over a party's book (with the
// line's user and name) or over a user's lines.
struct BookTotals {
    std::optional<std::int32_t> user_id;
    std::string player_name;
    std::int32_t matches = 0;
    std::int32_t wins = 0;
    std::vector<std::int32_t> stats;  // in `BookGame::stats` order
    std::int32_t total_score = 0;
};

// One of a user's stored lines with its match.
struct BookRecentLine {
    std::int64_t match_id = 0;
    std::int64_t party_id = 0;
    std::int32_t match_no = 0;
    std::string map;  // a game with a map only
    std::string created_at;
    std::int32_t team = 0;
    bool won = false;
    std::vector<std::int32_t> stats;
    std::int32_t score = 0;
};

struct BookUserTotals {
    BookTotals totals;
    std::vector<BookRecentLine> recent;
};

// A stored match row of a party's book with its lines, best score first.
struct BookStoredMatch {
    db::Row row;
    std::vector<BookLine> lines;
};

// Creates the game's two tables once per process; fails with
// "{table} create: {e}" (the match table first), and a failed attempt is
// made again in full by the next call.
void ensure_book_tables(Ctx& ctx, const BookGame& game);

// The caller must be the party's host or one of its admins; fails with
// "Réservé à l'hôte de la partie." (also for a party that does not exist).
void require_book_host(Ctx& ctx, std::int64_t party_id, std::int32_t caller);
// Fails with "Aucun joueur à enregistrer." or "Trop de joueurs (max {})."
// on the list as sent.
void check_book_line_count(const std::vector<BookLine>& lines, const BookGame& game);

// The party's next match number (its highest plus one, 1 for the first);
// fails with "next match_no: {e}".
std::int32_t next_book_match_no(Ctx& ctx, const BookGame& game, std::int64_t party_id);

// A stored match: its id and its number within the party.
struct BookStored {
    std::int64_t match_id = 0;
    std::int32_t match_no = 0;
};

// Stores a match under the party's next number and its lines in one
// transaction: `insert_match` inserts the match row with the number it is
// given on the transaction's connection and answers its id; the lines follow
// in the order sent, blank names (and, with a Steam id, bots) skipped. A
// line keeps its user id only when that user is a member of the party, so a
// host cannot file lines into anyone else's totals. A number that another
// match of the party took meanwhile is read again. Fails with "next
// match_no: {e}", "tx begin: {e}", "insert match: {e}", "insert player: {e}"
// or "tx commit: {e}", leaving nothing behind.
BookStored store_book_match(Ctx& ctx, const BookGame& game, std::int64_t party_id, const std::vector<BookLine>& lines,
                            const std::function<std::int64_t(db::Connection&, std::int32_t)>& insert_match);

// A match's stored lines, best score first; fails with "load players: {e}".
std::vector<BookLine> load_book_lines(Ctx& ctx, const BookGame& game, std::int64_t match_id);

// A party's stored matches in number order with their lines; fails with
// "load matches: {e}" or "load players: {e}".
std::vector<BookStoredMatch> load_book_matches(Ctx& ctx, const BookGame& game, std::int64_t party_id);

// The per-player totals of a party's book (`aggregates`), highest total
// score first, equal totals in the byte order of their identity keys.
std::vector<BookTotals> book_party_aggregates(const BookGame& game, const std::vector<BookMatchLines>& matches);
// The same over stored matches (each one's winner its `winner_team`).
std::vector<BookTotals> book_party_aggregates(const BookGame& game, const std::vector<BookStoredMatch>& matches);

// The caller's totals over every stored line and their 30 newest lines.
BookUserTotals book_user_stats(Ctx& ctx, const BookGame& game, std::int32_t user_id);

}  // namespace qzn
