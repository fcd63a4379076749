/*
 * Answers the commands that read tournaments: a single one, lists by group or state, the
 * participants, the matches and a user's palmarès. A command checks its arguments first, then
 * calls open_tables, runs one SELECT under a named db_step and turns the rows into records, whose
 * visit functions list the fields. The SQL aliases and the column names read by the row functions
 * have to stay in step. No state is kept between calls, and the module function at the end ties
 * the command names to their functions.
 */
#include "competition/tournament_queries.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "competition/tournament_tables.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/sql_text.hpp"

namespace qzn {

namespace {

constexpr const char* kBadTournamentId = "tournament_id invalide.";
constexpr const char* kBadUserId = "user_id invalide.";

constexpr std::int64_t kDefaultLimit = 50;
constexpr std::int64_t kMaxLimit = 200;
// Bounds the palmarès query and with it the totals counted from its rows: beyond 200 results only
// the newest are counted.
constexpr std::int64_t kPalmaresRows = 200;

// The pieces carry their own spaces at the seams. They are named constants because sql_join takes
// them as template arguments, where a string literal is not accepted.
constexpr std::string_view kSelect = "SELECT ";
constexpr std::string_view kById = " FROM tournaments WHERE id = ?";
// Latest start first, so the LIMIT drops the oldest tournaments of a group; the state list below
// runs the other way and keeps the earliest starts.
constexpr std::string_view kByGroup = " FROM tournaments WHERE group_id = ? ORDER BY starts_at DESC LIMIT ?";
constexpr std::string_view kByState = " FROM tournaments WHERE state = ? ORDER BY starts_at ASC LIMIT ?";
constexpr std::string_view kSelectById = sql_join<kSelect, kTournamentColumns, kById>;
constexpr std::string_view kSelectByGroup = sql_join<kSelect, kTournamentColumns, kByGroup>;
constexpr std::string_view kSelectByState = sql_join<kSelect, kTournamentColumns, kByState>;

// Seeded parties come in seed order; those without a seed count as 9999 and follow, earliest
// registration first. The title is a subquery, so a participant whose party row is gone still
// appears, with a null title. The Z in the time formats is literal text: the query converts no
// time zone, so the times have to read as UTC already.
constexpr std::string_view kSelectParticipants =
    "SELECT tp.tournament_id, tp.party_id, DATE_FORMAT(tp.registered_at, '%Y-%m-%dT%H:%i:%sZ') AS registered_at_iso, "
    "tp.checked_in, DATE_FORMAT(tp.checked_in_at, '%Y-%m-%dT%H:%i:%sZ') AS checked_in_at_iso, tp.seed, "
    "tp.avg_elo_at_seed, DATE_FORMAT(tp.eliminated_at, '%Y-%m-%dT%H:%i:%sZ') AS eliminated_at_iso, tp.final_rank, "
    "(SELECT gp.title FROM group_parties gp WHERE gp.id = tp.party_id LIMIT 1) AS party_title FROM "
    "tournament_participants tp WHERE tp.tournament_id = ? ORDER BY COALESCE(tp.seed, 9999) ASC, tp.registered_at "
    "ASC";
constexpr std::string_view kSelectMatches =
    "SELECT id, tournament_id, bracket, round, position, slot1_party_id, slot2_party_id, winner_party_id, "
    "next_winner_match_id, next_loser_match_id, mm_match_id, state, DATE_FORMAT(started_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "started_at_iso, DATE_FORMAT(finished_at, '%Y-%m-%dT%H:%i:%sZ') AS finished_at_iso FROM tournament_matches WHERE "
    "tournament_id = ? ORDER BY bracket ASC, round ASC, position ASC";
// The descending order matters twice: the LIMIT then keeps the most recent results, and
// palmares_of takes its order of games from it.
constexpr std::string_view kSelectPalmares =
    "SELECT user_id, tournament_id, party_id, final_rank, game, DATE_FORMAT(finished_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "finished_iso FROM tournament_results_user WHERE user_id = ? ORDER BY finished_at DESC LIMIT ?";

// No limit gives 50, 0 or -5 gives 1, and 500 gives 200, so LIMIT is never handed a negative
// number, which MySQL rejects.
std::int64_t clamp_limit(const std::optional<std::int64_t>& limit) {
    return limit ? std::clamp(*limit, std::int64_t{1}, kMaxLimit) : kDefaultLimit;
}

std::int64_t require_tournament_id(std::int64_t id) {
    if (id <= 0) fail(kBadTournamentId);
    return id;
}

// Each command calls this after its argument checks, so bad input is refused before the database
// is asked for. The database is required first, then the tables are ensured.
void open_tables(Ctx& ctx) {
    ctx.require_db();
    ensure_tournament_tables(ctx);
}

// The session is checked (with the tournaments' refusal) before the other
// arguments are read.
struct TournamentIdArgs {
    // Shared by the three commands that need nothing but a tournament: the tournament itself, its
    // participants and its matches.
    std::int64_t tournament_id = 0;
};
constexpr std::string_view record_name(const TournamentIdArgs*) {
    return "TournamentIdArgs";
}
constexpr SessionCheck session_check(const TournamentIdArgs*) {
    return &require_tournament_session;
}
template <typename V, typename R>
requires same_record<R, TournamentIdArgs>
void visit(V& v, R& r) {
    // Argument records use camelCase field names and result records snake_case; these strings, not
    // the member names, are what the visitor sees.
    v.field("tournamentId", r.tournament_id);
}

struct TournamentsOfGroupArgs {
    std::string group_id;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const TournamentsOfGroupArgs*) {
    return "TournamentsOfGroupArgs";
}
constexpr SessionCheck session_check(const TournamentsOfGroupArgs*) {
    return &require_tournament_session;
}
template <typename V, typename R>
requires same_record<R, TournamentsOfGroupArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("limit", r.limit);
}

struct TournamentsInStateArgs {
    std::string state;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const TournamentsInStateArgs*) {
    return "TournamentsInStateArgs";
}
constexpr SessionCheck session_check(const TournamentsInStateArgs*) {
    return &require_tournament_session;
}
template <typename V, typename R>
requires same_record<R, TournamentsInStateArgs>
void visit(V& v, R& r) {
    v.field("state", r.state);
    v.field("limit", r.limit);
}

struct PalmaresArgs {
    std::optional<std::int32_t> user_id;
};
constexpr std::string_view record_name(const PalmaresArgs*) {
    return "PalmaresArgs";
}
constexpr SessionCheck session_check(const PalmaresArgs*) {
    return &require_tournament_session;
}
template <typename V, typename R>
requires same_record<R, PalmaresArgs>
void visit(V& v, R& r) {
    v.field("userId", r.user_id);
}

// A party entered in a tournament.
struct TournamentParticipant {
    std::int64_t tournament_id = 0;
    std::int64_t party_id = 0;
    std::string registered_at;
    bool checked_in = false;
    std::optional<std::string> checked_in_at;
    std::optional<std::int32_t> seed;
    std::optional<std::int32_t> avg_elo_at_seed;
    std::optional<std::string> eliminated_at;
    std::optional<std::int32_t> final_rank;
    std::optional<std::string> party_title;
};
constexpr std::string_view record_name(const TournamentParticipant*) {
    return "TournamentParticipant";
}
template <typename V, typename R>
requires same_record<R, TournamentParticipant>
void visit(V& v, R& r) {
    v.field("tournament_id", r.tournament_id);
    v.field("party_id", r.party_id);
    v.field("registered_at", r.registered_at);
    v.field("checked_in", r.checked_in);
    v.field("checked_in_at", r.checked_in_at);
    v.field("seed", r.seed);
    v.field("avg_elo_at_seed", r.avg_elo_at_seed);
    v.field("eliminated_at", r.eliminated_at);
    v.field("final_rank", r.final_rank);
    v.field("party_title", r.party_title);
}

// One match of a tournament's bracket or round robin.
struct TournamentMatch {
    // The generator's ids, such as WB-R1-M1, carry no tournament, so the same id can occur in
    // several of them; the query therefore filters on tournament_id.
    std::string id;
    std::int64_t tournament_id = 0;
    std::string bracket;
    std::int32_t round = 0;
    std::int32_t position = 0;
    // Either slot may be empty: its feeder match may be undecided, or the place may have no party
    // at all.
    std::optional<std::int64_t> slot1_party_id;
    std::optional<std::int64_t> slot2_party_id;
    std::optional<std::int64_t> winner_party_id;
    std::optional<std::string> next_winner_match_id;
    std::optional<std::string> next_loser_match_id;
    std::optional<std::int64_t> mm_match_id;
    std::string state;
    std::optional<std::string> started_at;
    std::optional<std::string> finished_at;
};
constexpr std::string_view record_name(const TournamentMatch*) {
    return "TournamentMatch";
}
template <typename V, typename R>
requires same_record<R, TournamentMatch>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("tournament_id", r.tournament_id);
    v.field("bracket", r.bracket);
    v.field("round", r.round);
    v.field("position", r.position);
    v.field("slot1_party_id", r.slot1_party_id);
    v.field("slot2_party_id", r.slot2_party_id);
    v.field("winner_party_id", r.winner_party_id);
    v.field("next_winner_match_id", r.next_winner_match_id);
    v.field("next_loser_match_id", r.next_loser_match_id);
    v.field("mm_match_id", r.mm_match_id);
    v.field("state", r.state);
    v.field("started_at", r.started_at);
    v.field("finished_at", r.finished_at);
}

// One line of the palmarès per game: played, best rank (0: none) and wins.
struct PalmaresGame {
    std::string game;
    std::int32_t played = 0;
    std::int32_t best_rank = 0;
    std::int32_t gold = 0;
};
constexpr std::string_view record_name(const PalmaresGame*) {
    return "PalmaresGame";
}
template <typename V, typename R>
requires same_record<R, PalmaresGame>
void visit(V& v, R& r) {
    v.field("game", r.game);
    v.field("played", r.played);
    v.field("best_rank", r.best_rank);
    v.field("gold", r.gold);
}

// Filled by position in palmares_of. tournament_id and party_id have the same type, so swapping
// those two members would still compile and mix up the values.
struct PalmaresEntry {
    std::int32_t user_id = 0;
    std::int64_t tournament_id = 0;
    std::int64_t party_id = 0;
    std::int32_t final_rank = 0;
    std::string game;
    std::string finished_at;
};
constexpr std::string_view record_name(const PalmaresEntry*) {
    return "PalmaresEntry";
}
template <typename V, typename R>
requires same_record<R, PalmaresEntry>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("tournament_id", r.tournament_id);
    v.field("party_id", r.party_id);
    v.field("final_rank", r.final_rank);
    v.field("game", r.game);
    v.field("finished_at", r.finished_at);
}

// The counters and by_game are derived from the same rows as entries, so they cover what the query
// returned and not necessarily every result of the user. Ranks 3 and 4 both count as bronze and
// top8 holds ranks 5 to 8 only, so a row adds to at most one of the four rank counters.
struct Palmares {
    std::int32_t total_tournaments = 0;
    std::int32_t gold = 0;
    std::int32_t silver = 0;
    std::int32_t bronze = 0;
    std::int32_t top8 = 0;
    std::vector<PalmaresGame> by_game;
    std::vector<PalmaresEntry> entries;
};
constexpr std::string_view record_name(const Palmares*) {
    return "Palmares";
}
template <typename V, typename R>
requires same_record<R, Palmares>
void visit(V& v, R& r) {
    v.field("total_tournaments", r.total_tournaments);
    v.field("gold", r.gold);
    v.field("silver", r.silver);
    v.field("bronze", r.bronze);
    v.field("top8", r.top8);
    v.field("by_game", r.by_game);
    v.field("entries", r.entries);
}

std::vector<Tournament> tournaments_of(const db::Rows& rows) {
    std::vector<Tournament> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(tournament_from_row(row));
    return out;
}

// The two ids go through required_column with a short label; the rest is read leniently. A missing
// registration time becomes an empty string, and the optional members stay empty.
TournamentParticipant participant_of(const db::Row& row) {
    TournamentParticipant out;
    out.tournament_id = required_column<std::int64_t>(row, "tournament_id", "tp.tid", opt_i64_or_none);
    out.party_id = required_column<std::int64_t>(row, "party_id", "tp.pid", opt_i64_or_none);
    out.registered_at = opt_str_or_none(row, "registered_at_iso").value_or("");
    out.checked_in = bool_or(row, "checked_in");
    out.checked_in_at = opt_str_or_none(row, "checked_in_at_iso");
    out.seed = opt_i32_or_none(row, "seed");
    out.avg_elo_at_seed = opt_i32_or_none(row, "avg_elo_at_seed");
    out.eliminated_at = opt_str_or_none(row, "eliminated_at_iso");
    out.final_rank = opt_i32_or_none(row, "final_rank");
    out.party_title = opt_str_or_none(row, "party_title");
    return out;
}

// Identity, place in the bracket and state are required, because a match without them could not be
// shown where it belongs; slots, winner, links and times may be null while the match waits.
TournamentMatch match_of(const db::Row& row) {
    TournamentMatch out;
    out.id = required_column<std::string>(row, "id", "tm.id", opt_str_or_none);
    out.tournament_id = required_column<std::int64_t>(row, "tournament_id", "tm.tid", opt_i64_or_none);
    out.bracket = required_column<std::string>(row, "bracket", "tm.bracket", opt_str_or_none);
    out.round = required_column<std::int32_t>(row, "round", "tm.round", opt_i32_or_none);
    out.position = required_column<std::int32_t>(row, "position", "tm.position", opt_i32_or_none);
    out.slot1_party_id = opt_i64_or_none(row, "slot1_party_id");
    out.slot2_party_id = opt_i64_or_none(row, "slot2_party_id");
    out.winner_party_id = opt_i64_or_none(row, "winner_party_id");
    out.next_winner_match_id = opt_str_or_none(row, "next_winner_match_id");
    out.next_loser_match_id = opt_str_or_none(row, "next_loser_match_id");
    out.mm_match_id = opt_i64_or_none(row, "mm_match_id");
    out.state = required_column<std::string>(row, "state", "tm.state", opt_str_or_none);
    out.started_at = opt_str_or_none(row, "started_at_iso");
    out.finished_at = opt_str_or_none(row, "finished_at_iso");
    return out;
}

// One pass over the rows builds the rank counters, the line per game and the entry list. Ranks 3
// and 1 in the same game give that line played 2, best_rank 1 and gold 1, and the totals one gold
// and one bronze. A row with rank 0 still counts as played and is listed, but changes no rank
// counter.
Palmares palmares_of(const db::Rows& rows) {
    Palmares out;
    out.total_tournaments = static_cast<std::int32_t>(rows.size());
    // Games in the order they first appear (newest result first), so equal
    // counts keep a stable order.
    for (const auto& row : rows) {
        const auto rank = i32_or(row, "final_rank");
        const auto game = str_or(row, "game");
        if (rank == 1) ++out.gold;
        if (rank == 2) ++out.silver;
        if (rank == 3 || rank == 4) ++out.bronze;
        if (rank >= 5 && rank <= 8) ++out.top8;
        auto found =
            std::find_if(out.by_game.begin(), out.by_game.end(), [&](const auto& g) { return g.game == game; });
        // insert returns the iterator to the new line; the old end iterator is invalid once the
        // vector has grown. The reference taken from it is used for this row only, before another
        // insert can move the lines.
        if (found == out.by_game.end()) found = out.by_game.insert(out.by_game.end(), PalmaresGame{game});
        auto& line = *found;
        ++line.played;
        if (rank > 0) {
            // 0 stands for no rank so far and needs its own test, since no positive rank is
            // smaller than 0.
            if (line.best_rank == 0 || rank < line.best_rank) line.best_rank = rank;
            if (rank == 1) ++line.gold;
        }
        out.entries.push_back(PalmaresEntry{i32_or(row, "user_id"), i64_or(row, "tournament_id"),
                                            i64_or(row, "party_id"), rank, game, str_or(row, "finished_iso")});
    }
    // played is final only after the last row, so the sort cannot move into the loop, where it
    // would also disturb the order of first appearance.
    std::stable_sort(out.by_game.begin(), out.by_game.end(),
                     [](const auto& a, const auto& b) { return a.played > b.played; });
    return out;
}

// A missing tournament is an error here, while the list commands answer with an empty list when no
// row matches.
Tournament tournament_v1_get(Ctx& ctx, const Caller&, const TournamentIdArgs& r) {
    const auto id = require_tournament_id(r.tournament_id);
    open_tables(ctx);
    const auto row = db_step("tournament fetch", [&] { return ctx.db().query_one(kSelectById, id); });
    if (!row) fail(kTournamentNotFound);
    return tournament_from_row(*row);
}

std::vector<Tournament> tournament_v1_list_by_group(Ctx& ctx, const Caller&, const TournamentsOfGroupArgs& r) {
    const auto group = require_tournament_group_id(r.group_id);
    const auto limit = clamp_limit(r.limit);
    open_tables(ctx);
    return tournaments_of(db_step("tournaments list", [&] { return ctx.db().query(kSelectByGroup, group, limit); }));
}

std::vector<Tournament> tournament_v1_list_by_state(Ctx& ctx, const Caller&, const TournamentsInStateArgs& r) {
    const auto state = validate_tournament_state(r.state);
    const auto limit = clamp_limit(r.limit);
    open_tables(ctx);
    return tournaments_of(
        db_step("tournaments list_by_state", [&] { return ctx.db().query(kSelectByState, state, limit); }));
}

// Does not look the tournament up, so an unknown id and a tournament without parties both give an
// empty list.
std::vector<TournamentParticipant> tournament_v1_participants_list(Ctx& ctx, const Caller&, const TournamentIdArgs& r) {
    const auto id = require_tournament_id(r.tournament_id);
    open_tables(ctx);
    const auto rows = db_step("tournament_participants list", [&] { return ctx.db().query(kSelectParticipants, id); });
    std::vector<TournamentParticipant> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(participant_of(row));
    return out;
}

// Returns the bracket as a flat list; the next_winner_match_id and next_loser_match_id of each
// match link it into a graph. An unknown tournament gives an empty list here too.
std::vector<TournamentMatch> tournament_v1_matches_list(Ctx& ctx, const Caller&, const TournamentIdArgs& r) {
    const auto id = require_tournament_id(r.tournament_id);
    open_tables(ctx);
    const auto rows = db_step("tournament_matches list", [&] { return ctx.db().query(kSelectMatches, id); });
    std::vector<TournamentMatch> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(match_of(row));
    return out;
}

Palmares tournament_v1_palmares_get(Ctx& ctx, const Caller& me, const PalmaresArgs& r) {
    // Without a userId the caller's own results are read. The check follows the fallback, so it
    // covers both sources of the id.
    const auto target = r.user_id.value_or(me.user_id);
    if (target <= 0) fail(kBadUserId);
    open_tables(ctx);
    return palmares_of(
        db_step("palmares fetch", [&] { return ctx.db().query(kSelectPalmares, target, kPalmaresRows); }));
}

}  // namespace

// The table and the descriptor are static because the descriptor refers to the table and is itself
// returned by reference. The command names are separate strings, so renaming a function does not
// rename its command. A session is the only need declared here; the database is demanded later, by
// open_tables inside each command.
const ModuleDescriptor& tournament_queries_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "tournament_v1_get", .fn = bind<tournament_v1_get>(), .needs = Needs::Session},
        {.name = "tournament_v1_list_by_group", .fn = bind<tournament_v1_list_by_group>(), .needs = Needs::Session},
        {.name = "tournament_v1_list_by_state", .fn = bind<tournament_v1_list_by_state>(), .needs = Needs::Session},
        {.name = "tournament_v1_participants_list",
         .fn = bind<tournament_v1_participants_list>(),
         .needs = Needs::Session},
        {.name = "tournament_v1_matches_list", .fn = bind<tournament_v1_matches_list>(), .needs = Needs::Session},
        {.name = "tournament_v1_palmares_get", .fn = bind<tournament_v1_palmares_get>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"tournament_queries", kCommands};
    return kModule;
}

}  // namespace qzn
