/*
 * Records hand-entered Counter-Strike 2 results and answers three session commands: storing a
 * match, reading a party's book and reading the caller's own totals. `kCounterStrike` describes
 * the tables, statements and statistics once, and the shared book functions do the checking,
 * storing and summing with it. A submitted match passes the host and line-count checks, goes
 * through one transaction and is then read back for the answer. Shared lines carry their
 * statistics as a vector, which the converters below turn into named fields, so the order in
 * `kStats` has to agree with the converters and the statements.
 */
#include "competition/mm_cs2_book.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "competition/mm_books.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// The unique key on party and number is what stops two simultaneous submissions from both storing,
// say, match 5 of a party: the second insert fails, and `store_book_match` can take a fresh
// number. `winner_team` is nullable because a draw has no winner.
constexpr std::string_view kCreateMatches =
    "CREATE TABLE IF NOT EXISTS mm_cs2_matches ("
    "id BIGINT NOT NULL AUTO_INCREMENT, "
    "party_id BIGINT NOT NULL, "
    "match_no INT NOT NULL, "
    "map VARCHAR(64) NOT NULL DEFAULT '', "
    "winner_team INT NULL, "
    "rounds_ct INT NOT NULL DEFAULT 0, "
    "rounds_t INT NOT NULL DEFAULT 0, "
    "created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (id), "
    "UNIQUE KEY uniq_party_match (party_id, match_no), "
    "INDEX idx_cs2_match_party (party_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// There is no foreign key, so a line belongs to its match only through the value in `match_id`. A
// line with a null `user_id` still counts in the party's book, but no user's own query finds it.
constexpr std::string_view kCreatePlayers =
    "CREATE TABLE IF NOT EXISTS mm_cs2_match_players ("
    "id BIGINT NOT NULL AUTO_INCREMENT, "
    "match_id BIGINT NOT NULL, "
    "user_id INT NULL, "
    "player_name VARCHAR(120) NOT NULL, "
    "steam_id VARCHAR(32) NULL, "
    "team INT NOT NULL DEFAULT 0, "
    "kills INT NOT NULL DEFAULT 0, "
    "deaths INT NOT NULL DEFAULT 0, "
    "assists INT NOT NULL DEFAULT 0, "
    "headshots INT NOT NULL DEFAULT 0, "
    "score INT NOT NULL DEFAULT 0, "
    "PRIMARY KEY (id), "
    "INDEX idx_cs2_player_match (match_id), "
    "INDEX idx_cs2_player_user (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The placeholders are filled by position in the submit handler, so a change to this column list
// must be made there too. `created_at` is left out and takes the table's default.
constexpr std::string_view kInsertMatch =
    "INSERT INTO mm_cs2_matches (party_id, match_no, map, winner_team, rounds_ct, rounds_t) VALUES (?, ?, ?, ?, ?, "
    "?)";

// The position is the contract: index 0 is kills and index 3 is headshots in `insert_line`, in
// `select_lines` and in `copy_cs2_stats`. Reordering one of them alone would file numbers under
// the wrong statistic without an error.
constexpr std::array<std::string_view, 4> kStats = {"kills", "deaths", "assists", "headshots"};

// `insert_line` has ten placeholders: match, user, name, Steam identifier, team, four statistics
// and score. `next_match_no` relies on COALESCE because MAX over no rows is NULL: an empty party
// gets 0 + 1 = 1, and one whose highest number is 4 gets 5. Equal scores are ordered by kills and
// then by insertion id, which keeps the order stable between reads. The `ts` alias and the plain
// column names are what the row readers look up, so they can't be renamed here alone.
constexpr BookGame kCounterStrike{
    .ensured = "mm_cs2",
    .matches_table = "mm_cs2_matches",
    .create_matches = kCreateMatches,
    .lines_table = "mm_cs2_match_players",
    .create_lines = kCreatePlayers,
    .record = "Cs2PlayerResult",
    .has_steam_id = true,
    .has_map = true,
    .stats = kStats,
    .max_lines = 10,
    .insert_line =
        "INSERT INTO mm_cs2_match_players (match_id, user_id, player_name, steam_id, team, kills, deaths, "
        "assists, headshots, score) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    .select_lines =
        "SELECT user_id, player_name, steam_id, team, kills, deaths, assists, headshots, score FROM "
        "mm_cs2_match_players WHERE match_id = ? ORDER BY score DESC, kills DESC, id ASC",
    .next_match_no = "SELECT COALESCE(MAX(match_no), 0) + 1 FROM mm_cs2_matches WHERE party_id = ?",
    .select_matches =
        "SELECT id, match_no, map, winner_team, rounds_ct, rounds_t, DATE_FORMAT(created_at, "
        "'%Y-%m-%dT%H:%i:%sZ') AS ts FROM mm_cs2_matches WHERE party_id = ? ORDER BY match_no ASC",
    .select_user_lines =
        "SELECT mp.team, mp.kills, mp.deaths, mp.assists, mp.headshots, mp.score, m.id AS match_id, m.party_id, "
        "m.match_no, m.map, m.winner_team, DATE_FORMAT(m.created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM "
        "mm_cs2_match_players mp JOIN mm_cs2_matches m ON m.id = mp.match_id WHERE mp.user_id = ? ORDER BY "
        "m.created_at DESC, m.match_no DESC",
    .user_lines_label = "load user cs2 stats",
};

// Team 0 plays the side counted in `rounds_ct`, team 1 the side counted in
// `rounds_t`; equal rounds are a draw.
std::optional<std::int32_t> rounds_winner(std::int32_t rounds_ct, std::int32_t rounds_t) {
    // 13 to 9 gives team 0 and 9 to 13 gives team 1, while 12 to 12 falls through both tests and
    // gives no winner, stored as NULL.
    if (rounds_ct > rounds_t) return 0;
    if (rounds_t > rounds_ct) return 1;
    return std::nullopt;
}

// One player line of a match, as stored (and as sent, read by its own reader).
struct Cs2PlayerResult {
    // Empty for a player without an account in the party, since storing drops the id of a user who
    // is not a member.
    std::optional<std::int32_t> user_id;
    std::string player_name;
    std::optional<std::string> steam_id;
    std::int32_t team = 0;
    std::int32_t kills = 0;
    std::int32_t deaths = 0;
    std::int32_t assists = 0;
    std::int32_t headshots = 0;
    std::int32_t score = 0;
};
constexpr std::string_view record_name(const Cs2PlayerResult*) {
    return "Cs2PlayerResult";
}
template <typename V, typename R>
requires same_record<R, Cs2PlayerResult>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("player_name", r.player_name);
    v.field("steam_id", r.steam_id);
    v.field("team", r.team);
    v.field("kills", r.kills);
    v.field("deaths", r.deaths);
    v.field("assists", r.assists);
    v.field("headshots", r.headshots);
    v.field("score", r.score);
}

// Both handlers fill this record by position, so the member order matters: swapping `rounds_ct`
// and `rounds_t`, which share a type, would still compile and exchange the two sides.
struct Cs2Match {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::int32_t match_no = 0;
    std::string map;
    std::optional<std::int32_t> winner_team;
    std::int32_t rounds_ct = 0;
    std::int32_t rounds_t = 0;
    // Filled from the `ts` column when a book is read, and empty in the answer to a submission.
    std::string created_at;
    std::vector<Cs2PlayerResult> players;
};
constexpr std::string_view record_name(const Cs2Match*) {
    return "Cs2Match";
}
template <typename V, typename R>
requires same_record<R, Cs2Match>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("match_no", r.match_no);
    v.field("map", r.map);
    v.field("winner_team", r.winner_team);
    v.field("rounds_ct", r.rounds_ct);
    v.field("rounds_t", r.rounds_t);
    v.field("created_at", r.created_at);
    v.field("players", r.players);
}

// One player's totals over a party's book.
struct Cs2Totals {
    std::optional<std::int32_t> user_id;
    std::string player_name;
    std::int32_t matches = 0;
    std::int32_t wins = 0;
    std::int32_t kills = 0;
    std::int32_t deaths = 0;
    std::int32_t assists = 0;
    std::int32_t headshots = 0;
    std::int32_t total_score = 0;
};
constexpr std::string_view record_name(const Cs2Totals*) {
    return "Cs2Totals";
}
template <typename V, typename R>
requires same_record<R, Cs2Totals>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("player_name", r.player_name);
    v.field("matches", r.matches);
    v.field("wins", r.wins);
    v.field("kills", r.kills);
    v.field("deaths", r.deaths);
    v.field("assists", r.assists);
    v.field("headshots", r.headshots);
    v.field("total_score", r.total_score);
}

struct Cs2PartyStats {
    std::int64_t party_id = 0;
    std::int32_t match_count = 0;
    std::vector<Cs2Match> matches;
    std::vector<Cs2Totals> aggregates;
};
constexpr std::string_view record_name(const Cs2PartyStats*) {
    return "Cs2PartyStats";
}
template <typename V, typename R>
requires same_record<R, Cs2PartyStats>
void visit(V& v, R& r) {
    v.field("party_id", r.party_id);
    v.field("match_count", r.match_count);
    v.field("matches", r.matches);
    v.field("aggregates", r.aggregates);
}

// One of the caller's lines with its match.
struct Cs2RecentLine {
    std::int64_t match_id = 0;
    std::int64_t party_id = 0;
    std::int32_t match_no = 0;
    std::string map;
    std::string created_at;
    std::int32_t team = 0;
    bool won = false;
    std::int32_t kills = 0;
    std::int32_t deaths = 0;
    std::int32_t assists = 0;
    std::int32_t headshots = 0;
    std::int32_t score = 0;
};
constexpr std::string_view record_name(const Cs2RecentLine*) {
    return "Cs2RecentLine";
}
template <typename V, typename R>
requires same_record<R, Cs2RecentLine>
void visit(V& v, R& r) {
    v.field("match_id", r.match_id);
    v.field("party_id", r.party_id);
    v.field("match_no", r.match_no);
    v.field("map", r.map);
    v.field("created_at", r.created_at);
    v.field("team", r.team);
    v.field("won", r.won);
    v.field("kills", r.kills);
    v.field("deaths", r.deaths);
    v.field("assists", r.assists);
    v.field("headshots", r.headshots);
    v.field("score", r.score);
}

// The totals cover every stored line while `recent` is capped, so adding up `recent` need not
// reach them: with 45 stored lines it holds just 30.
struct Cs2UserStats {
    std::int32_t user_id = 0;
    std::int32_t matches = 0;
    std::int32_t wins = 0;
    std::int32_t kills = 0;
    std::int32_t deaths = 0;
    std::int32_t assists = 0;
    std::int32_t headshots = 0;
    std::int32_t total_score = 0;
    std::vector<Cs2RecentLine> recent;
};
constexpr std::string_view record_name(const Cs2UserStats*) {
    return "Cs2UserStats";
}
template <typename V, typename R>
requires same_record<R, Cs2UserStats>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("matches", r.matches);
    v.field("wins", r.wins);
    v.field("kills", r.kills);
    v.field("deaths", r.deaths);
    v.field("assists", r.assists);
    v.field("headshots", r.headshots);
    v.field("total_score", r.total_score);
    v.field("recent", r.recent);
}

// The book's stat columns of this game, in their order, into a record.
template <typename T>
void copy_cs2_stats(T& out, const std::vector<std::int32_t>& stats) {
    // `at` throws when fewer than four statistics arrive, instead of reading past the end. A
    // vector of 20, 15, 5, 9 becomes 20 kills, 15 deaths, 5 assists and 9 headshots.
    out.kills = stats.at(0);
    out.deaths = stats.at(1);
    out.assists = stats.at(2);
    out.headshots = stats.at(3);
}

Cs2PlayerResult cs2_line_record(const BookLine& line) {
    Cs2PlayerResult out;
    out.user_id = line.user_id;
    out.player_name = line.player_name;
    out.steam_id = line.steam_id;
    out.team = line.team;
    copy_cs2_stats(out, line.stats);
    out.score = line.score;
    return out;
}

// Keeps the order it is given, so lines loaded best score first stay that way in the answer.
std::vector<Cs2PlayerResult> cs2_line_records(const std::vector<BookLine>& lines) {
    std::vector<Cs2PlayerResult> out;
    out.reserve(lines.size());
    for (const auto& line : lines) out.push_back(cs2_line_record(line));
    return out;
}

// The ranking was already decided by `book_party_aggregates`; the entries are converted one for
// one without sorting again.
std::vector<Cs2Totals> cs2_totals_records(const std::vector<BookTotals>& totals) {
    std::vector<Cs2Totals> out;
    out.reserve(totals.size());
    for (const auto& entry : totals) {
        Cs2Totals item;
        item.user_id = entry.user_id;
        item.player_name = entry.player_name;
        item.matches = entry.matches;
        item.wins = entry.wins;
        copy_cs2_stats(item, entry.stats);
        item.total_score = entry.total_score;
        out.push_back(std::move(item));
    }
    return out;
}

Cs2UserStats cs2_user_record(const BookUserTotals& user) {
    Cs2UserStats out;
    // The shared totals may carry no user, but this record's id is not optional, so a missing one
    // becomes 0.
    out.user_id = user.totals.user_id.value_or(0);
    out.matches = user.totals.matches;
    out.wins = user.totals.wins;
    copy_cs2_stats(out, user.totals.stats);
    out.total_score = user.totals.total_score;
    for (const auto& line : user.recent) {
        Cs2RecentLine item;
        item.match_id = line.match_id;
        item.party_id = line.party_id;
        item.match_no = line.match_no;
        item.map = line.map;
        item.created_at = line.created_at;
        item.team = line.team;
        item.won = line.won;
        copy_cs2_stats(item, line.stats);
        item.score = line.score;
        out.recent.push_back(std::move(item));
    }
    return out;
}

// The lines as sent, read by the book's own reader (objects by field name or
// arrays in field order).
struct Cs2Lines {
    std::vector<BookLine> lines;

    using ts_form = std::vector<Cs2PlayerResult>;
    // Passing the game tells the shared reader that a Steam identifier sits third in the array
    // form. A full line therefore has nine elements: user, name, Steam identifier, team, four
    // statistics and score.
    static Cs2Lines read_arg(const Args& a, std::string_view key) { return {read_book_lines(a, key, kCounterStrike)}; }
};

// The winner is not an argument: it is derived from the two round counts, so a stored result can't
// contradict its own score.
struct Cs2ResultSubmitArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::string map;
    std::int32_t rounds_ct = 0;
    std::int32_t rounds_t = 0;
    Cs2Lines players;
};
constexpr std::string_view record_name(const Cs2ResultSubmitArgs*) {
    return "Cs2ResultSubmitArgs";
}
template <typename V, typename R>
requires same_record<R, Cs2ResultSubmitArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    // Argument keys are in camel case, unlike the snake case of the result records; they are the
    // names a caller has to send.
    v.field("partyId", r.party_id);
    v.field("map", r.map);
    v.field("roundsCt", r.rounds_ct);
    v.field("roundsT", r.rounds_t);
    v.field("players", r.players);
}

struct Cs2PartyArgs {
    SessionToken token;
    std::int64_t party_id = 0;
};
constexpr std::string_view record_name(const Cs2PartyArgs*) {
    return "Cs2PartyArgs";
}
template <typename V, typename R>
requires same_record<R, Cs2PartyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
}

Cs2Match matchmaking_cs2_result_submit(Ctx& ctx, const Caller& me, const Cs2ResultSubmitArgs& r) {
    const auto party_id = r.party_id;
    const auto rounds_ct = r.rounds_ct;
    const auto rounds_t = r.rounds_t;
    const auto& lines = r.players.lines;
    const auto caller = me.user_id;
    ctx.require_db();
    require_book_host(ctx, party_id, caller);
    // Counts the list as sent, before bots and blank names are skipped, so eleven lines are
    // refused even if two of them are bots.
    check_book_line_count(lines, kCounterStrike);
    // Has to come before the storing transaction, because CREATE TABLE commits implicitly in MySQL
    // and would end a transaction already open.
    ensure_cs2_result_tables(ctx);
    const std::string map(trim_ws(r.map));
    const auto winner = rounds_winner(rounds_ct, rounds_t);
    // The callback may run again with another number when the first was taken, so it only reads
    // what it captures. It must insert on the connection it is handed: on another one, the match
    // row would survive a rollback of its lines.
    const auto [match_id, match_no] =
        store_book_match(ctx, kCounterStrike, party_id, lines, [&](db::Connection& conn, std::int32_t number) {
            return static_cast<std::int64_t>(
                conn.exec(kInsertMatch, party_id, number, map, winner, rounds_ct, rounds_t).last_insert_id);
        });
    // Read back rather than echoed, so the answer shows what was kept: skipped lines are gone,
    // user ids of non-members are cleared and the best score comes first. This happens after the
    // commit, so a failure here leaves the match stored.
    auto players = cs2_line_records(load_book_lines(ctx, kCounterStrike, match_id));
    return Cs2Match{match_id, party_id, match_no, map, winner, rounds_ct, rounds_t, "", std::move(players)};
}

Cs2PartyStats matchmaking_cs2_stats_get(Ctx& ctx, const Caller&, const Cs2PartyArgs& r) {
    const auto party_id = r.party_id;
    ctx.require_db();
    // On a new database this lets the queries below find empty tables, and the answer is then a
    // book with no matches instead of an error.
    ensure_cs2_result_tables(ctx);
    const auto stored = load_book_matches(ctx, kCounterStrike, party_id);
    Cs2PartyStats out;
    out.party_id = party_id;
    for (const auto& match : stored) {
        const auto& row = match.row;
        // The winner is read as an optional because 0 is a real team; a draw must stay distinct
        // from a win for team 0.
        out.matches.push_back(Cs2Match{i64_or(row, "id"), party_id, i32_or(row, "match_no"), str_or(row, "map"),
                                       opt_i32_or_none(row, "winner_team"), i32_or(row, "rounds_ct"),
                                       i32_or(row, "rounds_t"), str_or(row, "ts"), cs2_line_records(match.lines)});
    }
    out.match_count = static_cast<std::int32_t>(out.matches.size());
    // Computed from the rows already loaded, so the totals and the listed matches come from the
    // same read.
    out.aggregates = cs2_totals_records(book_party_aggregates(kCounterStrike, stored));
    return out;
}

// The user comes from the session and the command takes no arguments, so a caller can't ask for
// someone else's totals.
Cs2UserStats matchmaking_cs2_user_stats(Ctx& ctx, const Caller& me, const NoArgs&) {
    ctx.require_db();
    ensure_cs2_result_tables(ctx);
    return cs2_user_record(book_user_stats(ctx, kCounterStrike, me.user_id));
}

}  // namespace

// Serves both the handlers above and the schema step below, so the tables exist whichever runs
// first.
void ensure_cs2_result_tables(Ctx& ctx) {
    ensure_book_tables(ctx, kCounterStrike);
}

const ModuleDescriptor& mm_cs2_book_module() {
    // Static storage keeps the command and step arrays alive for as long as the descriptor
    // returned by reference, which refers to them.
    static constexpr CommandBinding kCommands[] = {
        {.name = "matchmaking_cs2_result_submit", .fn = bind<matchmaking_cs2_result_submit>(), .needs = Needs::Session},
        {.name = "matchmaking_cs2_stats_get", .fn = bind<matchmaking_cs2_stats_get>(), .needs = Needs::Session},
        {.name = "matchmaking_cs2_user_stats", .fn = bind<matchmaking_cs2_user_stats>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_cs2_result_tables", ensure_cs2_result_tables}};
    static constexpr ModuleDescriptor kModule{"mm_cs2_book", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
