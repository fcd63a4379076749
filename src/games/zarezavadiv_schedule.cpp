/*
 * Draws a season's fixtures as a double round robin and works out the league table from stored
 * results. kopa_standings settles which season is meant and hands over to load_standings, which
 * reads clubs and results and feeds them to compute_standings; that step touches no database.
 * build_season_schedule stands apart and is pure too. Club order matters to both halves: it fixes
 * the pairings, and it settles the last ties in the table.
 */
#include "games/zarezavadiv_schedule.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <unordered_map>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn::zarezavadiv {

namespace {

constexpr std::string_view kSelectTableClubs =
    "SELECT id, user_id, name FROM kopa_clubs WHERE league_id = ? ORDER BY created_at ASC, id ASC";
// Forfeits count with the goals stored on them, just like played matches; fixtures still scheduled
// stay out of the table.
constexpr std::string_view kSelectResults =
    "SELECT home_club_id, away_club_id, home_goals, away_goals FROM kopa_fixtures "
    "WHERE league_id = ? AND season_no = ? AND status IN ('played','forfeit')";

// Full Unicode lower-casing (ß stays, Σ becomes σ or ς by position), as UTF-8.
std::string lowered(const std::string& name) {
    std::string out;
    icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

void count_side(StandingRow& row, std::int32_t scored, std::int32_t conceded) {
    ++row.played;
    row.goals_for += scored;
    row.goals_against += conceded;
    if (scored > conceded) {
        ++row.wins;
        row.points += 3;
    } else if (scored == conceded) {
        ++row.draws;
        row.points += 1;
    } else {
        ++row.losses;
    }
}

}  // namespace

std::vector<ScheduleRound> build_season_schedule(std::vector<std::int64_t> club_ids) {
    std::vector<ScheduleRound> rounds;
    if (club_ids.size() < 2) return rounds;
    // Id 0 stands for no club, so real ids must not be 0. Three clubs become four slots, and the
    // one drawn against 0 sits the round out.
    if (club_ids.size() % 2 == 1) club_ids.push_back(0);  // the bye
    const std::size_t n = club_ids.size();
    // Clubs 1 2 3 4 give 1-4 2-3; the line then turns to 1 4 2 3 for 3-1 2-4, and to 1 3 4 2 for
    // 1-2 3-4.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        ScheduleRound round;
        for (std::size_t j = 0; j < n / 2; ++j) {
            const auto a = club_ids[j];
            const auto b = club_ids[n - 1 - j];
            if (a == 0 || b == 0) continue;
            round.push_back(i % 2 == 0 ? SchedulePair{a, b} : SchedulePair{b, a});
        }
        rounds.push_back(std::move(round));
        // Slot 0 stays put while the others move one place on; turning the whole line would repeat
        // some pairings and miss others.
        const auto last = club_ids.back();
        club_ids.pop_back();
        club_ids.insert(club_ids.begin() + 1, last);
    }
    // Taken before the loop because rounds grows inside it. Four clubs end up with 3 + 3 rounds.
    const std::size_t first_leg = rounds.size();
    for (std::size_t i = 0; i < first_leg; ++i) {
        ScheduleRound round;
        for (const auto& [home, away] : rounds[i]) round.emplace_back(away, home);
        rounds.push_back(std::move(round));
    }
    return rounds;
}

std::vector<StandingRow> compute_standings(const std::vector<TableClub>& clubs, const std::vector<TableResult>& results,
                                           std::int32_t viewer) {
    std::vector<StandingRow> rows;
    rows.reserve(clubs.size());
    std::unordered_map<std::int64_t, std::size_t> index;
    for (const auto& club : clubs) {
        StandingRow row;
        row.club_id = club.id;
        row.club_name = club.name;
        row.is_me = club.user_id == viewer;
        index.emplace(club.id, rows.size());
        rows.push_back(std::move(row));
    }
    for (const auto& r : results) {
        // A side whose club is not in the list is skipped, while its opponent still gets the match
        // counted.
        if (auto it = index.find(r.home_club_id); it != index.end()) {
            count_side(rows[it->second], r.home_goals, r.away_goals);
        }
        if (auto it = index.find(r.away_club_id); it != index.end()) {
            count_side(rows[it->second], r.away_goals, r.home_goals);
        }
    }
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (auto& row : rows) {
        row.goal_diff = row.goals_for - row.goals_against;
        keys.push_back(lowered(row.club_name));
    }
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting indices keeps rows and keys aligned. Clubs equal on all four criteria stay in the
    // order of clubs because the sort is stable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& x = rows[a];
        const auto& y = rows[b];
        if (x.points != y.points) return x.points > y.points;
        if (x.goal_diff != y.goal_diff) return x.goal_diff > y.goal_diff;
        if (x.goals_for != y.goals_for) return x.goals_for > y.goals_for;
        // std::string compares as unsigned bytes, a prefix first.
        return keys[a] < keys[b];
    });
    std::vector<StandingRow> sorted;
    sorted.reserve(rows.size());
    for (auto i : order) {
        // Each index occurs once in order, so no row is moved out twice. Rank is the place itself:
        // tied clubs get 1 and 2, not a shared 1.
        sorted.push_back(std::move(rows[i]));
        sorted.back().rank = static_cast<std::int32_t>(sorted.size());
    }
    return sorted;
}

// Clubs are those in the league now, whatever season is asked for, so one without results in that
// season shows up with zeros.
std::vector<StandingRow> load_standings(db::Connection& conn, std::int64_t league_id, std::int32_t season_no,
                                        std::int32_t viewer) {
    auto club_rows = db_step("SELECT clubs", [&] { return conn.query(kSelectTableClubs, league_id); });
    std::vector<TableClub> clubs;
    clubs.reserve(club_rows.size());
    for (const auto& row : club_rows) {
        clubs.push_back(TableClub{i64_or(row, "id", 0), i32_or(row, "user_id", 0), str_or(row, "name")});
    }
    auto result_rows =
        db_step("SELECT played fixtures", [&] { return conn.query(kSelectResults, league_id, season_no); });
    std::vector<TableResult> results;
    results.reserve(result_rows.size());
    for (const auto& row : result_rows) {
        results.push_back(TableResult{i64_or(row, "home_club_id", 0), i64_or(row, "away_club_id", 0),
                                      i32_or(row, "home_goals", 0), i32_or(row, "away_goals", 0)});
    }
    return compute_standings(clubs, results, viewer);
}

std::vector<StandingRow> kopa_standings(Ctx& ctx, const Caller& me, const KopaSeasonArgs& r) {
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto season_no = r.season_no ? *r.season_no : load_league(*conn, r.league_id).season_no;
    return load_standings(*conn, r.league_id, season_no, me.user_id);
}

}  // namespace qzn::zarezavadiv
