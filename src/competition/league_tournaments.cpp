/*
 * Lets signed-in players publish tournaments, list them, and register or withdraw. Input is
 * checked before the tables are opened, so a bad request fails without database work. Creation is
 * a single insert and the list computes counts and status for its caller. Registration is the one
 * command that runs a transaction, because its answer depends on a count that other players may be
 * changing. The list and registration share one clock and one status rule, so both judge a
 * tournament by the same test.
 */
#include "competition/league_tournaments.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <optional>

#include "competition/mm_solo_tables.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/binding.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr const char* kUnknownGame = "Jeu inconnu.";
constexpr const char* kUnknownCity = "Ville inconnue.";
constexpr const char* kUnknownFormat = "Format inconnu.";
constexpr const char* kUnknownLeague = "Ligue minimum inconnue.";
// Used both for text that is no valid id and for an id without a row, so the player gets the same
// answer.
constexpr const char* kNotFound = "Tournoi introuvable.";

// Matches the VARCHAR(80) column, which counts characters, so a title that passes also fits.
constexpr std::size_t kTitleChars = 80;
constexpr std::int64_t kMinSlots = 2;
constexpr std::int64_t kMaxSlots = 256;
constexpr std::int64_t kMaxPrizeGems = 10'000'000;
// Three hours are 10,800,000 ms, the unit of starts_at.
constexpr std::int64_t kLiveMs = 3 * 60 * 60 * 1000;

// The game, city and league lists are compared exactly with folded text, so their entries must
// stay lower case.
constexpr std::array<std::string_view, 5> kGames = {"cs2", "lol", "apex", "rocketl", "valorant"};
constexpr std::array<std::string_view, 10> kCities = {"paris", "berlin", "tokyo", "ny",  "sp",
                                                      "seoul", "mtl",    "syd",   "mum", "lon"};
constexpr std::array<std::string_view, 3> kFormats = {"bo1-singleelim", "bo3-doubleelim", "roundrobin"};
constexpr std::array<std::string_view, 6> kLeagues = {"bronze", "silver", "gold", "platinum", "diamond", "master"};

// The list reads the tournaments by start.
constexpr std::string_view kCreateTournaments =
    "CREATE TABLE IF NOT EXISTS `league_tournaments` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`title` VARCHAR(80) NOT NULL, "
    "`game` VARCHAR(32) NOT NULL, "
    "`city_id` VARCHAR(32) NOT NULL, "
    "`format` VARCHAR(32) NOT NULL, "
    "`starts_at` BIGINT NOT NULL, "
    "`prize_gems` BIGINT NOT NULL DEFAULT 0, "
    "`slots` INT NOT NULL DEFAULT 16, "
    "`min_league` VARCHAR(16) NULL DEFAULT NULL, "
    "`created_by` INT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "KEY `idx_game` (`game`), "
    "KEY `idx_start` (`starts_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kCreateRegs =
    "CREATE TABLE IF NOT EXISTS `league_tournament_regs` ("
    "`tournament_id` BIGINT UNSIGNED NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`registered_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`tournament_id`, `user_id`), "
    "KEY `idx_user` (`user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kInsertTournament =
    "INSERT INTO league_tournaments (title, game, city_id, format, starts_at, prize_gems, slots, min_league, "
    "created_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Both counts come from the primary key of the registrations.
constexpr std::string_view kSelectList =
    "SELECT t.id, t.title, t.game, t.city_id, t.format, t.starts_at, t.prize_gems, t.slots, t.min_league, "
    "(SELECT COUNT(*) FROM league_tournament_regs r WHERE r.tournament_id = t.id) AS registered, "
    "(SELECT COUNT(*) FROM league_tournament_regs r WHERE r.tournament_id = t.id AND r.user_id = ?) AS mine "
    "FROM league_tournaments t ORDER BY t.starts_at ASC";
// The tournament's row stays locked until the registration commits: racing
// registrations count the places one after the other.
constexpr std::string_view kLockTournament = "SELECT starts_at, slots FROM league_tournaments WHERE id = ? FOR UPDATE";
// COUNT over the CASE skips its nulls, so one read gives both numbers: 12 rows with the caller
// among them give registered 12 and mine 1. The user is bound first here and the tournament
// second, the reverse of the two statements below.
constexpr std::string_view kCountRegs =
    "SELECT COUNT(*) AS registered, COUNT(CASE WHEN user_id = ? THEN 1 END) AS mine FROM league_tournament_regs "
    "WHERE tournament_id = ?";
// With the primary key on tournament and user, a repeated insert leaves the existing row alone
// instead of failing.
constexpr std::string_view kInsertReg =
    "INSERT IGNORE INTO league_tournament_regs (tournament_id, user_id) VALUES (?, ?)";
constexpr std::string_view kDeleteReg = "DELETE FROM league_tournament_regs WHERE tournament_id = ? AND user_id = ?";

// An exact match that hands back the caller's text, so callers who want to ignore case must fold
// it first.
template <std::size_t N>
std::optional<std::string> pick(std::string folded, const std::array<std::string_view, N>& list) {
    for (auto item : list)
        if (folded == item) return folded;
    return std::nullopt;
}

std::string folded(std::string_view text) {
    return to_lower_ascii(trim_ws(text));
}

// A tournament id as the front end sends it: decimal digits after an
// optional "+", within 64 unsigned bits; anything else names no tournament.
std::uint64_t read_tournament_id(std::string_view text) {
    auto digits = trim_ws(text);
    // One sign at most: "+7" is 7, while "++7" fails at the second sign and "+" alone ends up
    // empty.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) fail(kNotFound);
    std::uint64_t value = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    for (char c : digits) {
        if (c < '0' || c > '9') fail(kNotFound);
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap round to another
        // tournament's id. The largest value, 18446744073709551615, still passes:
        // 1844674407370955161 is not above the bound for a last digit of 5, but it is for a 6.
        if (value > (kMax - digit) / 10) fail(kNotFound);
        value = value * 10 + digit;
    }
    return value;
}

void open_league_tournament_tables(Ctx& ctx) {
    ctx.require_db();
    ensure_league_tables(ctx);
}

// A registration or a withdrawal: the token, then the id as text.
struct LeagueEntryArgs {
    SessionToken token;
    std::string tournament_id;
};
constexpr std::string_view record_name(const LeagueEntryArgs*) {
    return "LeagueEntryArgs";
}
template <typename V, typename R>
requires same_record<R, LeagueEntryArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("tournamentId", r.tournament_id);
}

struct LeagueTournamentCreateArgs {
    SessionToken token;
    std::string game;
    std::string title;
    std::string city_id;
    std::string format;
    // In milliseconds since 1970, as league_status compares it with league_now_ms.
    std::int64_t starts_at = 0;
    std::int64_t prize_gems = 0;
    std::int64_t slots = 0;
    // Absent or blank means no minimum.
    std::optional<std::string> min_league;
};
constexpr std::string_view record_name(const LeagueTournamentCreateArgs*) {
    return "LeagueTournamentCreateArgs";
}
template <typename V, typename R>
requires same_record<R, LeagueTournamentCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("game", r.game);
    v.field("title", r.title);
    v.field("cityId", r.city_id);
    v.field("format", r.format);
    v.field("startsAt", r.starts_at);
    v.field("prizeGems", r.prize_gems);
    v.field("slots", r.slots);
    v.field("minLeague", r.min_league);
}

// A league tournament as the list shows it, its status read from the clock.
struct LeagueTournament {
    std::string id;
    std::string title;
    std::string game;
    std::string city_id;
    std::string format;
    std::int64_t starts_at = 0;
    std::int64_t prize_gems = 0;
    std::int64_t slots = 0;
    std::int64_t registered = 0;
    bool self_registered = false;
    std::optional<std::string> min_league;
    std::string status;
};
constexpr std::string_view record_name(const LeagueTournament*) {
    return "LeagueTournament";
}
template <typename V, typename R>
requires same_record<R, LeagueTournament>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("title", r.title);
    v.field("game", r.game);
    v.field("cityId", r.city_id);
    v.field("format", r.format);
    v.field("startsAt", r.starts_at);
    v.field("prizeGems", r.prize_gems);
    v.field("slots", r.slots);
    v.field("registered", r.registered);
    v.field("selfRegistered", r.self_registered);
    v.field("minLeague", r.min_league);
    v.field("status", r.status);
}

// The id and the tables of a registration or a withdrawal.
std::uint64_t open_entry(Ctx& ctx, const LeagueEntryArgs& r) {
    // Parsing first lets a malformed id fail without touching the database.
    const auto id = read_tournament_id(r.tournament_id);
    open_league_tournament_tables(ctx);
    return id;
}

// Shared by creation and the list, so both derive the status the same way. The time is passed in,
// which lets a list judge all its rows at one instant.
LeagueTournament league_tournament_of(std::uint64_t id, std::string title, std::string game, std::string city,
                                      std::string format, std::int64_t starts_at, std::int64_t prize_gems,
                                      std::int64_t slots, std::int64_t registered, bool self_registered,
                                      std::optional<std::string> min_league, std::int64_t now) {
    return LeagueTournament{std::to_string(id),
                            std::move(title),
                            std::move(game),
                            std::move(city),
                            std::move(format),
                            starts_at,
                            prize_gems,
                            slots,
                            registered,
                            self_registered,
                            std::move(min_league),
                            std::string(league_status(starts_at, now))};
}

// Checks run in the order game, title, city, format, league, and the first failure is the one
// reported. Wrong text is refused, while slots and prize are pulled into range silently. Creating
// a tournament does not register its creator.
LeagueTournament league_tournament_create(Ctx& ctx, const Caller& me, const LeagueTournamentCreateArgs& r) {
    const auto caller = me.user_id;
    const auto game = normalize_league_game(r.game);
    const auto title = std::string(trim_ws(r.title));
    // Measured with utf8_length instead of size(), which would count bytes and refuse accented
    // titles too early.
    if (title.empty() || utf8_length(title) > kTitleChars) fail("Titre requis (max {} caractères).", kTitleChars);
    const auto city = pick(folded(r.city_id), kCities);
    if (!city) fail(kUnknownCity);
    // Only trimmed, not lower-cased: "RoundRobin" is refused, where "Paris" is accepted as a city.
    const auto format = std::string(trim_ws(r.format));
    if (!pick(format, kFormats)) fail(kUnknownFormat);
    std::optional<std::string> min_league;
    // Blank text is stored as null, the same as leaving the field out; other text must name a
    // league.
    if (r.min_league && !trim_ws(*r.min_league).empty()) {
        min_league = pick(folded(*r.min_league), kLeagues);
        if (!min_league) fail(kUnknownLeague);
    }
    const auto starts_at = r.starts_at;
    // 1 slot becomes 2 and 1000 become 256; a negative prize becomes 0.
    const auto slots = std::clamp(r.slots, kMinSlots, kMaxSlots);
    const auto prize_gems = std::clamp(r.prize_gems, std::int64_t{0}, kMaxPrizeGems);
    open_league_tournament_tables(ctx);
    const auto id = db_step("league_tournament_create", [&] {
        return ctx.db()
            .exec(kInsertTournament, title, game, *city, format, starts_at, prize_gems, slots, min_league, caller)
            .last_insert_id;
    });
    // Built from the checked values without reading the row back; a new tournament has 0
    // registrations.
    return league_tournament_of(id, title, game, *city, format, starts_at, prize_gems, slots, 0, false, min_league,
                                league_now_ms(ctx));
}

std::vector<LeagueTournament> league_tournament_list(Ctx& ctx, const Caller& me, const NoArgs&) {
    open_league_tournament_tables(ctx);
    const auto rows = db_step("league_tournament_list", [&] { return ctx.db().query(kSelectList, me.user_id); });
    const auto now = league_now_ms(ctx);
    std::vector<LeagueTournament> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        const auto id = row.find("id") ? row.u64("id") : 0;
        out.push_back(league_tournament_of(id, str_or(row, "title"), str_or(row, "game"), str_or(row, "city_id"),
                                           str_or(row, "format"), i64_or(row, "starts_at"), i64_or(row, "prize_gems"),
                                           i64_or(row, "slots"), i64_or(row, "registered"), i64_or(row, "mine") > 0,
                                           opt_str_or_none(row, "min_league"), now));
    }
    return out;
}

// "ok", "already", "closed" or "full".
std::string league_tournament_register(Ctx& ctx, const Caller& me, const LeagueEntryArgs& r) {
    const auto caller = me.user_id;
    const auto id = open_entry(ctx, r);
    // The steps run on tx, not on ctx.db(): a statement sent outside the transaction would not be
    // part of what the row lock protects.
    return db_transaction_step("league_tournament_register", [&]() -> std::string {
        auto tx = mm_tx_step("league_tournament_register lookup", [&] { return ctx.db().begin(); });
        // The lock has to come before the count. With 16 places and 15 taken, the second of two
        // racing players waits here until the first commits, then counts 16 and is told "full";
        // counting first would let both see 15.
        const auto tournament =
            mm_tx_step("league_tournament_register lookup", [&] { return tx->query_one(kLockTournament, id); });
        if (!tournament) fail(kNotFound);
        const auto regs =
            mm_tx_step("league_tournament_register lookup", [&] { return tx->query_one(kCountRegs, caller, id); });
        const auto registered = regs ? i64_or(*regs, "registered") : 0;
        // A registered player hears "already" whatever the clock and places.
        if (regs && i64_or(*regs, "mine") > 0) return "already";
        // "live" is refused as well, so registration ends at the start. The clock is read after
        // any wait for the lock, so a player who waited past the start hears "closed".
        if (league_status(i64_or(*tournament, "starts_at"), league_now_ms(ctx)) != "open") return "closed";
        if (registered >= i64_or(*tournament, "slots")) return "full";
        mm_tx_step("league_tournament_register insert", [&] { tx->exec(kInsertReg, id, caller); });
        // Commits before answering "ok"; the tournament's row stays locked until then.
        mm_tx_step("league_tournament_register insert", [&] { tx.commit(); });
        return "ok";
    });
}

// Withdrawal is open at any time and needs no tournament: removing nothing
// is a success.
Nothing league_tournament_unregister(Ctx& ctx, const Caller& me, const LeagueEntryArgs& r) {
    const auto id = open_entry(ctx, r);
    db_step("league_tournament_unregister", [&] { ctx.db().exec(kDeleteReg, id, me.user_id); });
    return nullptr;
}

}  // namespace

std::string normalize_league_game(std::string_view text) {
    // " CS2 " becomes "cs2" and passes; "cs 2" keeps its inner space and fails.
    auto game = pick(folded(text), kGames);
    if (!game) fail(kUnknownGame);
    return std::move(*game);
}

// If the second create fails, the next call runs both again, and IF NOT EXISTS then makes the
// first do nothing.
void ensure_league_tables(Ctx& ctx) {
    ensure_once(ctx, "league_tournaments", [&] {
        auto conn = ctx.db().acquire();
        db_step("league_tournaments create", [&] { exec_schema_change(*conn, kCreateTournaments); });
        db_step("league_tournament_regs create", [&] { exec_schema_change(*conn, kCreateRegs); });
    });
}

std::int64_t league_now_ms(Ctx& ctx) {
    // A LeagueClock without a function falls through to the wall clock, since calling an empty
    // std::function would throw.
    if (auto clock = ctx.runtime().states.find<LeagueClock>(); clock && clock->now_ms) return clock->now_ms();
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A system clock set before 1970 reads as 0.
    return ms < 0 ? 0 : ms;
}

// The start itself is already live and the end of the three hours is already closed. A start at
// 10,000,000 is open up to 9,999,999, live from 10,000,000 to 20,799,999, and closed from
// 20,800,000.
std::string_view league_status(std::int64_t starts_at_ms, std::int64_t now_ms) {
    if (now_ms < starts_at_ms) return "open";
    // Written against `now` so that a start near the 64-bit limits cannot overflow.
    if (starts_at_ms > now_ms - kLiveMs) return "live";
    return "closed";
}

const ModuleDescriptor& league_tournaments_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "league_tournament_create", .fn = bind<league_tournament_create>(), .needs = Needs::Session},
        {.name = "league_tournament_list", .fn = bind<league_tournament_list>(), .needs = Needs::Session},
        {.name = "league_tournament_register", .fn = bind<league_tournament_register>(), .needs = Needs::Session},
        {.name = "league_tournament_unregister", .fn = bind<league_tournament_unregister>(), .needs = Needs::Session},
    };
    // The schema step calls ensure_league_tables directly, whereas the commands go through the
    // helper that requires a database first.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_league_tables", ensure_league_tables}};
    static constexpr ModuleDescriptor kModule{"league_tournaments", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
