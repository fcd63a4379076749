#include "competition/league_tournaments.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <optional>

#include "competition/mm_solo_tables.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr const char* kUnknownGame = "Jeu inconnu.";
constexpr const char* kUnknownCity = "Ville inconnue.";
constexpr const char* kUnknownFormat = "Format inconnu.";
constexpr const char* kUnknownLeague = "Ligue minimum inconnue.";
constexpr const char* kNotFound = "Tournoi introuvable.";

constexpr std::size_t kTitleChars = 80;
constexpr std::int64_t kMinSlots = 2;
constexpr std::int64_t kMaxSlots = 256;
constexpr std::int64_t kMaxPrizeGems = 10'000'000;
constexpr std::int64_t kLiveMs = 3 * 60 * 60 * 1000;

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
constexpr std::string_view kCountRegs =
    "SELECT COUNT(*) AS registered, COUNT(CASE WHEN user_id = ? THEN 1 END) AS mine FROM league_tournament_regs "
    "WHERE tournament_id = ?";
constexpr std::string_view kInsertReg =
    "INSERT IGNORE INTO league_tournament_regs (tournament_id, user_id) VALUES (?, ?)";
constexpr std::string_view kDeleteReg = "DELETE FROM league_tournament_regs WHERE tournament_id = ? AND user_id = ?";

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
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) fail(kNotFound);
    std::uint64_t value = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    for (char c : digits) {
        if (c < '0' || c > '9') fail(kNotFound);
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (kMax - digit) / 10) fail(kNotFound);
        value = value * 10 + digit;
    }
    return value;
}

void open_league_tournament_tables(Ctx& ctx) {
    ctx.require_db();
    ensure_league_tables(ctx);
}

struct Entry {
    std::int32_t caller = 0;
    std::uint64_t tournament_id = 0;
};

// The opening of a registration or a withdrawal: session, id, tables.
Entry open_entry(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto id_given = a.str("tournamentId");
    const auto caller = require_session(ctx, token);
    const auto id = read_tournament_id(id_given);
    open_league_tournament_tables(ctx);
    return {caller, id};
}

json league_tournament_json(std::uint64_t id, std::string title, std::string game, std::string city, std::string format,
                            std::int64_t starts_at, std::int64_t prize_gems, std::int64_t slots,
                            std::int64_t registered, bool self_registered, const std::optional<std::string>& min_league,
                            std::int64_t now) {
    return json{{"id", std::to_string(id)},
                {"title", std::move(title)},
                {"game", std::move(game)},
                {"cityId", std::move(city)},
                {"format", std::move(format)},
                {"startsAt", starts_at},
                {"prizeGems", prize_gems},
                {"slots", slots},
                {"registered", registered},
                {"selfRegistered", self_registered},
                {"minLeague", min_league ? json(*min_league) : json(nullptr)},
                {"status", std::string(league_status(starts_at, now))}};
}

json league_tournament_create(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto game_given = a.str("game");
    const auto title_given = a.str("title");
    const auto city_given = a.str("cityId");
    const auto format_given = a.str("format");
    const auto starts_at = a.i64("startsAt");
    const auto prize_given = a.i64("prizeGems");
    const auto slots_given = a.i64("slots");
    const auto league_given = a.opt_str("minLeague");
    const auto caller = require_session(ctx, token);
    const auto game = normalize_league_game(game_given);
    const auto title = std::string(trim_ws(title_given));
    if (title.empty() || utf8_length(title) > kTitleChars) fail("Titre requis (max {} caractères).", kTitleChars);
    const auto city = pick(folded(city_given), kCities);
    if (!city) fail(kUnknownCity);
    const auto format = std::string(trim_ws(format_given));
    if (!pick(format, kFormats)) fail(kUnknownFormat);
    std::optional<std::string> min_league;
    if (league_given && !trim_ws(*league_given).empty()) {
        min_league = pick(folded(*league_given), kLeagues);
        if (!min_league) fail(kUnknownLeague);
    }
    const auto slots = std::clamp(slots_given, kMinSlots, kMaxSlots);
    const auto prize_gems = std::clamp(prize_given, std::int64_t{0}, kMaxPrizeGems);
    open_league_tournament_tables(ctx);
    const auto id = db_step("league_tournament_create", [&] {
        return ctx.db()
            .exec(kInsertTournament, title, game, *city, format, starts_at, prize_gems, slots, min_league, caller)
            .last_insert_id;
    });
    return league_tournament_json(id, title, game, *city, format, starts_at, prize_gems, slots, 0, false, min_league,
                                  league_now_ms(ctx));
}

json league_tournament_list(Ctx& ctx, const Args& a) {
    const auto caller = require_session(ctx, a);
    open_league_tournament_tables(ctx);
    const auto rows = db_step("league_tournament_list", [&] { return ctx.db().query(kSelectList, caller); });
    const auto now = league_now_ms(ctx);
    json out = json::array();
    for (const auto& row : rows) {
        const auto id = row.find("id") ? row.u64("id") : 0;
        out.push_back(league_tournament_json(id, str_or(row, "title"), str_or(row, "game"), str_or(row, "city_id"),
                                             str_or(row, "format"), i64_or(row, "starts_at"), i64_or(row, "prize_gems"),
                                             i64_or(row, "slots"), i64_or(row, "registered"), i64_or(row, "mine") > 0,
                                             opt_str_or_none(row, "min_league"), now));
    }
    return out;
}

json league_tournament_register(Ctx& ctx, const Args& a) {
    const auto [caller, id] = open_entry(ctx, a);
    return db_transaction_step("league_tournament_register", [&]() -> json {
        auto tx = mm_tx_step("league_tournament_register lookup", [&] { return ctx.db().begin(); });
        const auto tournament =
            mm_tx_step("league_tournament_register lookup", [&] { return tx->query_one(kLockTournament, id); });
        if (!tournament) fail(kNotFound);
        const auto regs =
            mm_tx_step("league_tournament_register lookup", [&] { return tx->query_one(kCountRegs, caller, id); });
        const auto registered = regs ? i64_or(*regs, "registered") : 0;
        // A registered player hears "already" whatever the clock and places.
        if (regs && i64_or(*regs, "mine") > 0) return "already";
        if (league_status(i64_or(*tournament, "starts_at"), league_now_ms(ctx)) != "open") return "closed";
        if (registered >= i64_or(*tournament, "slots")) return "full";
        mm_tx_step("league_tournament_register insert", [&] { tx->exec(kInsertReg, id, caller); });
        mm_tx_step("league_tournament_register insert", [&] { tx.commit(); });
        return "ok";
    });
}

// Withdrawal is open at any time and needs no tournament: removing nothing
// is a success.
json league_tournament_unregister(Ctx& ctx, const Args& a) {
    const auto [caller, id] = open_entry(ctx, a);
    db_step("league_tournament_unregister", [&] { ctx.db().exec(kDeleteReg, id, caller); });
    return nullptr;
}

}  // namespace

std::string normalize_league_game(std::string_view text) {
    auto game = pick(folded(text), kGames);
    if (!game) fail(kUnknownGame);
    return std::move(*game);
}

void ensure_league_tables(Ctx& ctx) {
    ensure_once(ctx, "league_tournaments", [&] {
        auto conn = ctx.db().acquire();
        db_step("league_tournaments create", [&] { conn->exec_text(kCreateTournaments); });
        db_step("league_tournament_regs create", [&] { conn->exec_text(kCreateRegs); });
    });
}

std::int64_t league_now_ms(Ctx& ctx) {
    if (auto clock = ctx.runtime().states.find<LeagueClock>(); clock && clock->now_ms) return clock->now_ms();
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : ms;
}

std::string_view league_status(std::int64_t starts_at_ms, std::int64_t now_ms) {
    if (now_ms < starts_at_ms) return "open";
    // Written against `now` so that a start near the 64-bit limits cannot overflow.
    if (starts_at_ms > now_ms - kLiveMs) return "live";
    return "closed";
}

const ModuleDescriptor& league_tournaments_module() {
    static constexpr CommandBinding kCommands[] = {
        {"league_tournament_create", league_tournament_create},
        {"league_tournament_list", league_tournament_list},
        {"league_tournament_register", league_tournament_register},
        {"league_tournament_unregister", league_tournament_unregister},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_league_tables", ensure_league_tables}};
    static constexpr ModuleDescriptor kModule{"league_tournaments", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
