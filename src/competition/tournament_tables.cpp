/*
 * Defines the tournament tables, turns their rows into `Tournament` records and checks the text
 * that callers send. The checks return a canonical form or fail, so callers must keep the returned
 * value rather than their input. Names go through one helper that trims, lower-cases and looks
 * them up in a fixed list. Start times take a longer path: fields are read by position, the
 * trailing offset is parsed, and a non-zero offset is removed by converting the date to a count of
 * minutes and back.
 */
#include "competition/tournament_tables.hpp"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr const char* kBadDate = "Date invalide (format attendu : YYYY-MM-DD HH:MM:SS).";
constexpr const char* kBadTournamentFormat = "Format invalide (single_elimination, double_elimination, round_robin).";
constexpr const char* kBadState = "État invalide.";

// Entries in these three lists must be in lower case, since `pick` folds the input before
// comparing; one with a capital would never match.
constexpr std::array<std::string_view, 3> kGames = {"cs2", "rust", "minecraft"};
constexpr std::array<std::string_view, 3> kFormats = {"single_elimination", "double_elimination", "round_robin"};
constexpr std::array<std::string_view, 6> kStates = {"draft",   "registration", "check_in",
                                                     "running", "finished",     "cancelled"};

// The start-time list serves the tick's two selections, a group's list by
// start and the state listings.
constexpr std::string_view kCreateTournaments =
    "CREATE TABLE IF NOT EXISTS `tournaments` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`group_id` VARCHAR(100) NOT NULL, "
    "`created_by` INT(11) NOT NULL, "
    "`game` VARCHAR(32) NOT NULL, "
    "`format` VARCHAR(32) NOT NULL, "
    "`max_participants` INT NOT NULL, "
    "`team_size` INT NOT NULL, "
    "`state` VARCHAR(16) NOT NULL DEFAULT 'draft', "
    "`starts_at` DATETIME NOT NULL, "
    "`finished_at` DATETIME NULL, "
    "`champion_party_id` BIGINT NULL, "
    "`bracket_json` JSON NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_tournaments_group_state` (`group_id`, `state`), "
    "INDEX `idx_tournaments_state_starts` (`state`, `starts_at`), "
    "INDEX `idx_tournaments_group_starts` (`group_id`, `starts_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// A registration names only the two ids, so the other columns need a default or must accept NULL.
// The primary key holds a party to one entry per tournament. No foreign key is declared: the
// lookups in the registration command are what refuse an unknown tournament or party.
constexpr std::string_view kCreateParticipants =
    "CREATE TABLE IF NOT EXISTS `tournament_participants` ("
    "`tournament_id` BIGINT NOT NULL, "
    "`party_id` BIGINT NOT NULL, "
    "`registered_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`checked_in` TINYINT(1) NOT NULL DEFAULT 0, "
    "`checked_in_at` DATETIME NULL, "
    "`seed` INT NULL, "
    "`avg_elo_at_seed` INT NULL, "
    "`lineup_json` JSON NULL, "
    "`eliminated_at` DATETIME NULL, "
    "`final_rank` INT NULL, "
    "PRIMARY KEY (`tournament_id`, `party_id`), "
    "INDEX `idx_tournament_participants_party` (`party_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The id of a match is unique only together with its tournament, so a lookup by id alone may find
// matches of several tournaments.
constexpr std::string_view kCreateMatches =
    "CREATE TABLE IF NOT EXISTS `tournament_matches` ("
    "`id` VARCHAR(64) NOT NULL, "
    "`tournament_id` BIGINT NOT NULL, "
    "`bracket` VARCHAR(16) NOT NULL, "
    "`round` INT NOT NULL, "
    "`position` INT NOT NULL, "
    "`slot1_party_id` BIGINT NULL, "
    "`slot2_party_id` BIGINT NULL, "
    "`winner_party_id` BIGINT NULL, "
    "`next_winner_match_id` VARCHAR(64) NULL, "
    "`next_loser_match_id` VARCHAR(64) NULL, "
    "`mm_match_id` BIGINT NULL, "
    "`state` VARCHAR(16) NOT NULL DEFAULT 'pending', "
    "`started_at` DATETIME NULL, "
    "`finished_at` DATETIME NULL, "
    "PRIMARY KEY (`tournament_id`, `id`), "
    "INDEX `idx_tournament_matches_tournament_state` (`tournament_id`, `state`), "
    "INDEX `idx_tournament_matches_mm` (`mm_match_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The palmarès reads one player's rows newest first.
constexpr std::string_view kCreateResults =
    "CREATE TABLE IF NOT EXISTS `tournament_results_user` ("
    "`user_id` INT(11) NOT NULL, "
    "`tournament_id` BIGINT NOT NULL, "
    "`party_id` BIGINT NOT NULL, "
    "`final_rank` INT NOT NULL, "
    "`game` VARCHAR(32) NOT NULL, "
    "`finished_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`user_id`, `tournament_id`), "
    "INDEX `idx_tournament_results_user_game` (`user_id`, `game`), "
    "INDEX `idx_tournament_results_user_rank` (`user_id`, `final_rank`), "
    "INDEX `idx_tournament_results_user_finished` (`user_id`, `finished_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// Returns the folded text, not the caller's: " Rust " gives "rust". Empty when nothing in the list
// is equal; prefixes do not count.
template <std::size_t N>
std::optional<std::string> pick(std::string_view text, const std::array<std::string_view, N>& list) {
    auto folded = to_lower_ascii(trim_ws(text));
    for (auto item : list)
        if (folded == item) return folded;
    return std::nullopt;
}

// For columns whose absence should not fail the whole record: a missing value becomes an empty
// string.
std::string text_or_empty(const db::Row& row, std::string_view column) {
    return opt_str_or_none(row, column).value_or("");
}

// --- Start times --------------------------------------------------------------

std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Century years are leap only when divisible by 400: 2000 is, 1900 is not.
bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1 to 12, as it indexes the array; `normalize_starts_at` tests the month first.
int days_in_month(int y, int m) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // The year is made to start in March, which puts the leap day at its very end; January and
    // February then belong to the year before.
    y -= m <= 2;
    // An era is 400 years, after which the calendar repeats. The adjustment for negative years
    // makes the division round down instead of toward zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11. The -3 wraps in unsigned arithmetic and still
    // gives the right sum. For 1970-01-01 the month is 10, and (153 * 10 + 2) / 5 + 1 - 1 = 306
    // days after 1 March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in an era, and 719468 the days from 0000-03-01 to 1970-01-01,
    // which therefore gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t y;
    unsigned m;
    unsigned d;
};

Civil civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365, otherwise the last days of an era would
    // spill into a year 400. For the last one, 146096 - 100 + 4 - 1 = 145999, and dividing by 365
    // gives 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the civil year that follows their March-based one.
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// The offset east of UTC, in minutes, of what follows the seconds: an
// optional fraction, then nothing, "Z", or "+HH:MM", "+HHMM", "+HH".
std::optional<int> offset_minutes(std::string_view rest) {
    std::size_t at = 0;
    if (at < rest.size() && rest[at] == '.') {
        ++at;
        const auto first = at;
        while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9') ++at;
        // A dot must be followed by at least one digit.
        if (at == first) return std::nullopt;
    }
    rest.remove_prefix(at);
    if (rest.empty() || rest == "Z" || rest == "z") return 0;
    if (rest[0] != '+' && rest[0] != '-') return std::nullopt;
    const int sign = rest[0] == '-' ? -1 : 1;
    const auto body = rest.substr(1);
    std::optional<int> hours;
    // Starts at 0 for the "+HH" form, which carries no minutes.
    std::optional<int> minutes = 0;
    if (body.size() == 2) {
        hours = digits(body, 0, 2);
    } else if (body.size() == 4) {
        hours = digits(body, 0, 2);
        minutes = digits(body, 2, 2);
    } else if (body.size() == 5 && body[2] == ':') {
        hours = digits(body, 0, 2);
        minutes = digits(body, 3, 2);
    } else {
        return std::nullopt;
    }
    if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    // The sign covers both parts: "-05:30" gives -330, not -270.
    return sign * (*hours * 60 + *minutes);
}

}  // namespace

void ensure_tournament_tables(Ctx& ctx) {
    // IF NOT EXISTS leaves an existing table as it is, so editing a CREATE statement above does
    // not alter databases that already have the table.
    ensure_once(ctx, "tournament_tables", [&] {
        auto conn = ctx.db().acquire();
        db_step("tournaments create", [&] { exec_schema_change(*conn, kCreateTournaments); });
        db_step("tournament_participants create", [&] { exec_schema_change(*conn, kCreateParticipants); });
        db_step("tournament_matches create", [&] { exec_schema_change(*conn, kCreateMatches); });
        db_step("tournament_results_user create", [&] { exec_schema_change(*conn, kCreateResults); });
    });
}

Tournament tournament_from_row(const db::Row& row) {
    Tournament out;
    out.id = required_column<std::int64_t>(row, "id", "t.id", opt_i64_or_none);
    out.group_id = required_column<std::string>(row, "group_id", "t.group_id", opt_str_or_none);
    out.created_by = required_column<std::int32_t>(row, "created_by", "t.created_by", opt_i32_or_none);
    out.game = required_column<std::string>(row, "game", "t.game", opt_str_or_none);
    out.format = required_column<std::string>(row, "format", "t.format", opt_str_or_none);
    out.max_participants = required_column<std::int32_t>(row, "max_participants", "t.max", opt_i32_or_none);
    out.team_size = required_column<std::int32_t>(row, "team_size", "t.team_size", opt_i32_or_none);
    out.state = required_column<std::string>(row, "state", "t.state", opt_str_or_none);
    // The times are read under the `_iso` aliases of `kTournamentColumns`; a query that selects
    // the raw columns would leave them empty without failing.
    out.starts_at = text_or_empty(row, "starts_at_iso");
    out.finished_at = opt_str_or_none(row, "finished_at_iso");
    out.champion_party_id = opt_i64_or_none(row, "champion_party_id");
    out.created_at = text_or_empty(row, "created_at_iso");
    return out;
}

std::string normalize_tournament_game(std::string_view text) {
    if (auto game = pick(text, kGames)) return *game;
    // The names come from `kGames`, so this message follows the list, unlike the format message,
    // which is written by hand.
    fail("Jeu non supporté ({} attendus).", fmt::join(kGames, ", "));
}

std::string normalize_tournament_format(std::string_view text) {
    if (auto format = pick(text, kFormats)) return *format;
    fail(kBadTournamentFormat);
}

std::string validate_tournament_state(std::string_view text) {
    if (auto state = pick(text, kStates)) return *state;
    fail(kBadState);
}

std::string normalize_starts_at(std::string_view text) {
    std::string s(trim_ws(text));
    // 19 bytes is the length up to the seconds, which makes the fixed positions below valid to
    // read. 32 leaves room for a dot, six fraction digits and an offset such as "+02:00".
    if (s.size() < 19 || s.size() > 32) fail(kBadDate);
    // A "T" in any other place also becomes a space, and is then refused by the checks that
    // follow.
    for (auto& c : s)
        if (c == 'T') c = ' ';
    if (s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') fail(kBadDate);
    const auto year = digits(s, 0, 4);
    const auto month = digits(s, 5, 2);
    const auto day = digits(s, 8, 2);
    const auto hour = digits(s, 11, 2);
    const auto minute = digits(s, 14, 2);
    const auto second = digits(s, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) fail(kBadDate);
    // The month is tested before the day because `days_in_month` may not be called with a month
    // outside 1 to 12. A leap second, written as 60, is refused.
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 || *minute > 59 ||
        *second > 59)
        fail(kBadDate);
    const auto offset = offset_minutes(std::string_view(s).substr(19));
    if (!offset) fail(kBadDate);
    // Already in UTC: the first 19 characters are the stored form, and cutting there drops the
    // fraction and the "Z".
    if (*offset == 0) return s.substr(0, 19);
    // The stored time is UTC: the organiser's offset is taken off.
    std::int64_t minutes = days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 1440 +
                           *hour * 60 + *minute - *offset;
    // Rounds down for times before 1970. At -30 minutes, plain division would give day 0 and a
    // negative time; this gives day -1 and, after the subtraction, minute 1410, which is 23:30.
    const auto days = minutes >= 0 ? minutes / 1440 : (minutes - 1439) / 1440;
    minutes -= days * 1440;
    const auto date = civil_from_days(days);
    // The shift can cross a year boundary: 9999-12-31 23:30:00-01:00 would land in year 10000,
    // which no longer fits the four-digit form or a DATETIME.
    if (date.y < 1000 || date.y > 9999) fail(kBadDate);
    // 2024-03-01T01:30:00+02:00 comes out as 2024-02-29 23:30:00. The seconds are copied
    // unchanged, since offsets are whole minutes.
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", date.y, date.m, date.d, minutes / 60, minutes % 60,
                       *second);
}

// The argument records hand out this function's address as their `SessionCheck`, so its signature
// must keep matching that type.
std::int32_t require_tournament_session(Ctx& ctx, const SessionToken& token) {
    const auto caller = session_user(ctx, token);
    if (!caller) fail(kTournamentSessionExpired);
    return *caller;
}

std::string require_tournament_group_id(std::string_view text) {
    const auto group = trim_ws(text);
    // The limit is in bytes while the `group_id` column counts characters, so an id accepted here
    // fits the column even with accented letters.
    if (group.empty() || group.size() > kTournamentGroupIdBytes) fail(kTournamentBadGroup);
    return std::string(group);
}

}  // namespace qzn
