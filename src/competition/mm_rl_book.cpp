/*
 * Describes Rocket League to the generic match book and converts what the book returns into the
 * records the front end gets. `kRocketLeague` carries the tables, queries, stat names and line
 * limit; the book helpers that receive it load, store and sum with a plain list of stats. A submit
 * goes from `RlLines` through the host and line count checks to `store_book_match`, then reads the
 * stored lines back. The two stats commands load and convert. The order goals, assists, saves,
 * shots, demos is shared by the stat list, the SQL and `copy_rl_stats`, and has to stay the same
 * in all of them.
 */
#include "competition/mm_rl_book.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "competition/mm_books.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"

namespace qzn {

namespace {

// winner_team is NULL for a draw. The unique key on party and match number keeps two submits that
// worked out the same next number from both being stored.
constexpr std::string_view kCreateMatches =
    "CREATE TABLE IF NOT EXISTS mm_rl_matches ("
    "id BIGINT NOT NULL AUTO_INCREMENT, "
    "party_id BIGINT NOT NULL, "
    "match_no INT NOT NULL, "
    "winner_team INT NULL, "
    "created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (id), "
    "UNIQUE KEY uniq_party_match (party_id, match_no), "
    "INDEX idx_rl_match_party (party_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// match_id holds an id of `mm_rl_matches` without a foreign key, so the code alone keeps the two
// tables in step. Lines whose user_id is NULL still show in a party's book, but
// `select_user_lines` never finds them, since it compares user_id with a given id.
constexpr std::string_view kCreatePlayers =
    "CREATE TABLE IF NOT EXISTS mm_rl_match_players ("
    "id BIGINT NOT NULL AUTO_INCREMENT, "
    "match_id BIGINT NOT NULL, "
    "user_id INT NULL, "
    "player_name VARCHAR(120) NOT NULL, "
    "team INT NOT NULL DEFAULT 0, "
    "goals INT NOT NULL DEFAULT 0, "
    "assists INT NOT NULL DEFAULT 0, "
    "saves INT NOT NULL DEFAULT 0, "
    "shots INT NOT NULL DEFAULT 0, "
    "demos INT NOT NULL DEFAULT 0, "
    "score INT NOT NULL DEFAULT 0, "
    "PRIMARY KEY (id), "
    "INDEX idx_rl_player_match (match_id), "
    "INDEX idx_rl_player_user (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The callback in `matchmaking_rl_result_submit` binds its values in this order; an empty winner
// is how a draw is passed.
constexpr std::string_view kInsertMatch =
    "INSERT INTO mm_rl_matches (party_id, match_no, winner_team) VALUES (?, ?, ?)";

// A stat's position here is its index in a line's `stats`, and `copy_rl_stats` reads it by that
// index. A new stat also needs a table column, a place in the insert and in both queries that
// select lines, and a field in the records.
constexpr std::array<std::string_view, 5> kStats = {"goals", "assists", "saves", "shots", "demos"};
// Index of "goals" in `kStats`; it has to follow if that list is reordered, or the winner would be
// decided by another stat.
constexpr std::size_t kGoals = 0;

// insert_line binds ten values: match, user, name and team, then the five stats in `kStats` order,
// then the score. next_match_no gives 0 + 1 = 1 for a party with no matches and 4 when its highest
// number is 3. select_lines puts the best score first and settles ties by the lower id, so the
// order is the same on every read. The aliases ts and match_id are the names under which the rows
// are read, so they cannot be renamed in the SQL alone.
constexpr BookGame kRocketLeague{
    .ensured = "mm_rl",
    .matches_table = "mm_rl_matches",
    .create_matches = kCreateMatches,
    .lines_table = "mm_rl_match_players",
    .create_lines = kCreatePlayers,
    .record = "RlPlayerResult",
    .has_steam_id = false,
    .has_map = false,
    .stats = kStats,
    .max_lines = 8,
    .insert_line =
        "INSERT INTO mm_rl_match_players (match_id, user_id, player_name, team, goals, assists, saves, "
        "shots, demos, score) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    .select_lines =
        "SELECT user_id, player_name, team, goals, assists, saves, shots, demos, score FROM "
        "mm_rl_match_players WHERE match_id = ? ORDER BY score DESC, id ASC",
    .next_match_no = "SELECT COALESCE(MAX(match_no), 0) + 1 FROM mm_rl_matches WHERE party_id = ?",
    .select_matches =
        "SELECT id, match_no, winner_team, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM "
        "mm_rl_matches WHERE party_id = ? ORDER BY match_no ASC",
    .select_user_lines =
        "SELECT mp.team, mp.goals, mp.assists, mp.saves, mp.shots, mp.demos, mp.score, m.id AS match_id, "
        "m.party_id, m.match_no, m.winner_team, DATE_FORMAT(m.created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM "
        "mm_rl_match_players mp JOIN mm_rl_matches m ON m.id = mp.match_id WHERE mp.user_id = ? ORDER BY "
        "m.created_at DESC, m.match_no DESC",
    .user_lines_label = "load user rl stats",
};

// Team 1 against every other team number, by the goals of every line sent
// (blank names included); equal sums are a draw.
std::optional<std::int32_t> goals_winner(const std::vector<BookLine>& lines) {
    // Summed in 64 bits, so that adding several 32-bit goal counts cannot overflow.
    std::int64_t team_one = 0;
    std::int64_t team_zero = 0;
    for (const auto& line : lines) (line.team == 1 ? team_one : team_zero) += line.stats[kGoals];
    // With 2 and 1 goals on team 1, and 1 goal each on teams 0 and 2, the sums are 3 and 2 and the
    // answer is 1. The other side is reported as 0, whatever numbers its lines carry.
    if (team_zero > team_one) return 0;
    if (team_one > team_zero) return 1;
    return std::nullopt;
}

// One player line of a match, as stored (and as sent, read by its own reader).
struct RlPlayerResult {
    std::optional<std::int32_t> user_id;
    std::string player_name;
    std::int32_t team = 0;
    std::int32_t goals = 0;
    std::int32_t assists = 0;
    std::int32_t saves = 0;
    std::int32_t shots = 0;
    std::int32_t demos = 0;
    std::int32_t score = 0;
};
constexpr std::string_view record_name(const RlPlayerResult*) {
    return "RlPlayerResult";
}
template <typename V, typename R>
requires same_record<R, RlPlayerResult>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("player_name", r.player_name);
    v.field("team", r.team);
    v.field("goals", r.goals);
    v.field("assists", r.assists);
    v.field("saves", r.saves);
    v.field("shots", r.shots);
    v.field("demos", r.demos);
    v.field("score", r.score);
}

struct RlMatch {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::int32_t match_no = 0;
    // Empty for a draw, otherwise 0 or 1 as `goals_winner` decided when the match was submitted.
    std::optional<std::int32_t> winner_team;
    std::string created_at;
    std::vector<RlPlayerResult> players;
};
constexpr std::string_view record_name(const RlMatch*) {
    return "RlMatch";
}
template <typename V, typename R>
requires same_record<R, RlMatch>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("match_no", r.match_no);
    v.field("winner_team", r.winner_team);
    v.field("created_at", r.created_at);
    v.field("players", r.players);
}

// One player's totals over a party's book.
struct RlTotals {
    std::optional<std::int32_t> user_id;
    std::string player_name;
    std::int32_t matches = 0;
    std::int32_t wins = 0;
    std::int32_t goals = 0;
    std::int32_t assists = 0;
    std::int32_t saves = 0;
    std::int32_t shots = 0;
    std::int32_t demos = 0;
    std::int32_t total_score = 0;
};
constexpr std::string_view record_name(const RlTotals*) {
    return "RlTotals";
}
template <typename V, typename R>
requires same_record<R, RlTotals>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("player_name", r.player_name);
    v.field("matches", r.matches);
    v.field("wins", r.wins);
    v.field("goals", r.goals);
    v.field("assists", r.assists);
    v.field("saves", r.saves);
    v.field("shots", r.shots);
    v.field("demos", r.demos);
    v.field("total_score", r.total_score);
}

// `matches` and `aggregates` are built from one load, so the totals cover the same matches that
// are listed.
struct RlPartyStats {
    std::int64_t party_id = 0;
    std::int32_t match_count = 0;
    std::vector<RlMatch> matches;
    std::vector<RlTotals> aggregates;
};
constexpr std::string_view record_name(const RlPartyStats*) {
    return "RlPartyStats";
}
template <typename V, typename R>
requires same_record<R, RlPartyStats>
void visit(V& v, R& r) {
    v.field("party_id", r.party_id);
    v.field("match_count", r.match_count);
    v.field("matches", r.matches);
    v.field("aggregates", r.aggregates);
}

// One of the caller's lines with its match.
struct RlRecentLine {
    std::int64_t match_id = 0;
    std::int64_t party_id = 0;
    std::int32_t match_no = 0;
    std::string created_at;
    std::int32_t team = 0;
    // Copied from the book's line as it is; this record does not carry the winning team, so a
    // reader cannot work it out from `team`.
    bool won = false;
    std::int32_t goals = 0;
    std::int32_t assists = 0;
    std::int32_t saves = 0;
    std::int32_t shots = 0;
    std::int32_t demos = 0;
    std::int32_t score = 0;
};
constexpr std::string_view record_name(const RlRecentLine*) {
    return "RlRecentLine";
}
template <typename V, typename R>
requires same_record<R, RlRecentLine>
void visit(V& v, R& r) {
    v.field("match_id", r.match_id);
    v.field("party_id", r.party_id);
    v.field("match_no", r.match_no);
    v.field("created_at", r.created_at);
    v.field("team", r.team);
    v.field("won", r.won);
    v.field("goals", r.goals);
    v.field("assists", r.assists);
    v.field("saves", r.saves);
    v.field("shots", r.shots);
    v.field("demos", r.demos);
    v.field("score", r.score);
}

// The caller's own totals together with the lines behind them. Unlike `RlTotals` it has no player
// name, and its id is a plain number.
struct RlUserStats {
    std::int32_t user_id = 0;
    std::int32_t matches = 0;
    std::int32_t wins = 0;
    std::int32_t goals = 0;
    std::int32_t assists = 0;
    std::int32_t saves = 0;
    std::int32_t shots = 0;
    std::int32_t demos = 0;
    std::int32_t total_score = 0;
    std::vector<RlRecentLine> recent;
};
constexpr std::string_view record_name(const RlUserStats*) {
    return "RlUserStats";
}
template <typename V, typename R>
requires same_record<R, RlUserStats>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("matches", r.matches);
    v.field("wins", r.wins);
    v.field("goals", r.goals);
    v.field("assists", r.assists);
    v.field("saves", r.saves);
    v.field("shots", r.shots);
    v.field("demos", r.demos);
    v.field("total_score", r.total_score);
    v.field("recent", r.recent);
}

// The book's stat columns of this game, in their order, into a record.
template <typename T>
void copy_rl_stats(T& out, const std::vector<std::int32_t>& stats) {
    // `at` throws `std::out_of_range` if fewer than five stats arrive, instead of reading past the
    // end. The template serves the line, totals, user and recent records alike, because they name
    // these five fields the same way.
    out.goals = stats.at(0);
    out.assists = stats.at(1);
    out.saves = stats.at(2);
    out.shots = stats.at(3);
    out.demos = stats.at(4);
}

// Used for lines read back from the table, both after a submit and when a party's book is shown.
RlPlayerResult rl_line_record(const BookLine& line) {
    RlPlayerResult out;
    out.user_id = line.user_id;
    out.player_name = line.player_name;
    out.team = line.team;
    copy_rl_stats(out, line.stats);
    out.score = line.score;
    return out;
}

std::vector<RlPlayerResult> rl_line_records(const std::vector<BookLine>& lines) {
    std::vector<RlPlayerResult> out;
    out.reserve(lines.size());
    for (const auto& line : lines) out.push_back(rl_line_record(line));
    return out;
}

// Keeps the order in which the book returns the totals; `entry.stats` holds sums here, at the same
// indexes as a single line's stats.
std::vector<RlTotals> rl_totals_records(const std::vector<BookTotals>& totals) {
    std::vector<RlTotals> out;
    out.reserve(totals.size());
    for (const auto& entry : totals) {
        RlTotals item;
        item.user_id = entry.user_id;
        item.player_name = entry.player_name;
        item.matches = entry.matches;
        item.wins = entry.wins;
        copy_rl_stats(item, entry.stats);
        item.total_score = entry.total_score;
        out.push_back(std::move(item));
    }
    return out;
}

RlUserStats rl_user_record(const BookUserTotals& user) {
    RlUserStats out;
    // The book's totals may lack a user id, while this record needs a number, so a missing id
    // becomes 0.
    out.user_id = user.totals.user_id.value_or(0);
    out.matches = user.totals.matches;
    out.wins = user.totals.wins;
    copy_rl_stats(out, user.totals.stats);
    out.total_score = user.totals.total_score;
    // Nothing is sorted or cut here: the number and order of the lines are the book's.
    for (const auto& line : user.recent) {
        RlRecentLine item;
        item.match_id = line.match_id;
        item.party_id = line.party_id;
        item.match_no = line.match_no;
        item.created_at = line.created_at;
        item.team = line.team;
        item.won = line.won;
        copy_rl_stats(item, line.stats);
        item.score = line.score;
        out.recent.push_back(std::move(item));
    }
    return out;
}

// The lines as sent, read by the book's own reader (objects by field name or
// arrays in field order).
struct RlLines {
    std::vector<BookLine> lines;

    using ts_form = std::vector<RlPlayerResult>;
    // Passes this game's description to the shared reader, so the lines are already `BookLine`
    // values when the command starts. `ts_form` only names the shape of the argument; no
    // `RlPlayerResult` is built on the way in.
    static RlLines read_arg(const Args& a, std::string_view key) { return {read_book_lines(a, key, kRocketLeague)}; }
};

struct RlResultSubmitArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    RlLines players;
};
constexpr std::string_view record_name(const RlResultSubmitArgs*) {
    return "RlResultSubmitArgs";
}
template <typename V, typename R>
requires same_record<R, RlResultSubmitArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("players", r.players);
}

struct RlPartyArgs {
    SessionToken token;
    std::int64_t party_id = 0;
};
constexpr std::string_view record_name(const RlPartyArgs*) {
    return "RlPartyArgs";
}
template <typename V, typename R>
requires same_record<R, RlPartyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
}

// The host check comes before the line count check, so a caller who is not the host gets that
// refusal whatever the lines hold. Both come before the tables are created or written to.
RlMatch matchmaking_rl_result_submit(Ctx& ctx, const Caller& me, const RlResultSubmitArgs& r) {
    const auto party_id = r.party_id;
    const auto& lines = r.players.lines;
    const auto caller = me.user_id;
    ctx.require_db();
    require_book_host(ctx, party_id, caller);
    check_book_line_count(lines, kRocketLeague);
    ensure_rl_result_tables(ctx);
    // Decided once and stored with the match, so `matchmaking_rl_stats_get` returns the stored
    // winner and does not add up goals again.
    const auto winner = goals_winner(lines);
    // `store_book_match` supplies the connection and the match number; the callback only inserts
    // this game's match row, because its columns are particular to the game.
    const auto [match_id, match_no] =
        store_book_match(ctx, kRocketLeague, party_id, lines, [&](db::Connection& conn, std::int32_t number) {
            // The generated id has to come from the very statement that inserted the match, as the
            // player lines are stored under it and loaded by it below.
            return static_cast<std::int64_t>(conn.exec(kInsertMatch, party_id, number, winner).last_insert_id);
        });
    // Loaded again rather than echoed, so the answer holds the stored values, highest score first,
    // and not the order in which they were sent.
    auto players = rl_line_records(load_book_lines(ctx, kRocketLeague, match_id));
    return RlMatch{match_id, party_id, match_no, winner, "", std::move(players)};
}

// The caller's identity is not used beyond the session the command needs; the party id alone
// selects the book. A party with no stored matches gives a count of 0 and empty lists.
RlPartyStats matchmaking_rl_stats_get(Ctx& ctx, const Caller&, const RlPartyArgs& r) {
    const auto party_id = r.party_id;
    ctx.require_db();
    ensure_rl_result_tables(ctx);
    const auto stored = load_book_matches(ctx, kRocketLeague, party_id);
    RlPartyStats out;
    out.party_id = party_id;
    for (const auto& match : stored) {
        const auto& row = match.row;
        // party_id comes from the argument because `select_matches` filters on it but does not
        // return it.
        out.matches.push_back(RlMatch{i64_or(row, "id"), party_id, i32_or(row, "match_no"),
                                      opt_i32_or_none(row, "winner_team"), str_or(row, "ts"),
                                      rl_line_records(match.lines)});
    }
    out.match_count = static_cast<std::int32_t>(out.matches.size());
    // Works on the rows already loaded, so no second read can slip in a match that is missing from
    // the list above.
    out.aggregates = rl_totals_records(book_party_aggregates(kRocketLeague, stored));
    return out;
}

// Takes no arguments: the user id comes from the session, so a caller gets their own statistics.
RlUserStats matchmaking_rl_user_stats(Ctx& ctx, const Caller& me, const NoArgs&) {
    ctx.require_db();
    ensure_rl_result_tables(ctx);
    return rl_user_record(book_user_stats(ctx, kRocketLeague, me.user_id));
}

}  // namespace

// Called at the start of the commands as well as offered as a schema step; repeating it is
// harmless because the tables are created with IF NOT EXISTS.
void ensure_rl_result_tables(Ctx& ctx) {
    ensure_book_tables(ctx, kRocketLeague);
}

const ModuleDescriptor& mm_rl_book_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "matchmaking_rl_result_submit", .fn = bind<matchmaking_rl_result_submit>(), .needs = Needs::Session},
        {.name = "matchmaking_rl_stats_get", .fn = bind<matchmaking_rl_stats_get>(), .needs = Needs::Session},
        {.name = "matchmaking_rl_user_stats", .fn = bind<matchmaking_rl_user_stats>(), .needs = Needs::Session},
    };
    // Lists the table creation as a named step beside the commands, so it can also be run without
    // any of them being called.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_rl_result_tables", ensure_rl_result_tables}};
    static constexpr ModuleDescriptor kModule{"mm_rl_book", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
