/*
 * Holds the SQL for the kopa_ tables and turns their rows into the records that commands return.
 * The load_ functions run a query, fail with a user message when the row is missing, and pass what
 * they found to the row readers, which replace unreadable columns with fallbacks.
 * load_club_finances builds on load_club and adds the ledger and the stadium figures. Nothing here
 * but ensure_kopa_tables creates the tables, so it has to run before the lookups on a new
 * database. The random sources at the end share one interface, so league codes and squads can be
 * drawn from either.
 */
#include "games/zarezavadiv_store.hpp"

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/random.hpp"
#include "core/runtime.hpp"
#include "games/common.hpp"

namespace qzn::zarezavadiv {

namespace {

// IF NOT EXISTS leaves an existing table as it is, so editing a column in any of these statements
// does not change a database that already has the table. The unique index on code keeps two
// leagues from sharing one.
constexpr std::string_view kCreateLeagues =
    "CREATE TABLE IF NOT EXISTS `kopa_leagues` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`code` VARCHAR(12) NOT NULL, "
    "`host_user` INT(11) NOT NULL, "
    "`name` VARCHAR(64) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'open', "
    "`season_no` INT(11) NOT NULL DEFAULT 1, "
    "`max_clubs` INT(11) NOT NULL DEFAULT 20, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE INDEX `uniq_kl_code` (`code`), "
    "INDEX `idx_kl_status` (`status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The unique index allows one club per user in each league; the same user may own clubs in several
// leagues. No foreign keys are declared, so the database does not check that league_id exists.
constexpr std::string_view kCreateClubs =
    "CREATE TABLE IF NOT EXISTS `kopa_clubs` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`league_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`name` VARCHAR(64) NOT NULL, "
    "`stadium_level` INT(11) NOT NULL DEFAULT 1, "
    "`budget_cents` BIGINT NOT NULL DEFAULT 0, "
    "`ticket_price_cents` BIGINT NOT NULL DEFAULT 1500, "
    "`fan_happiness` INT(11) NOT NULL DEFAULT 60, "
    "`board_confidence` INT(11) NOT NULL DEFAULT 60, "
    "`formation` VARCHAR(16) NOT NULL DEFAULT '4-4-2', "
    "`last_active_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE INDEX `uniq_kc_member` (`league_id`, `user_id`), "
    "INDEX `idx_kc_league` (`league_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The squad insert in zarezavadiv_squads.cpp leaves out the contract and sale columns and relies
// on their defaults here.
constexpr std::string_view kCreatePlayers =
    "CREATE TABLE IF NOT EXISTS `kopa_players` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`club_id` BIGINT NOT NULL, "
    "`name` VARCHAR(64) NOT NULL, "
    "`position` VARCHAR(8) NOT NULL, "
    "`rating` INT(11) NOT NULL DEFAULT 50, "
    "`age` INT(11) NOT NULL DEFAULT 24, "
    "`wage_cents` BIGINT NOT NULL DEFAULT 0, "
    "`morale` INT(11) NOT NULL DEFAULT 70, "
    "`contract_seasons_left` INT(11) NOT NULL DEFAULT 3, "
    "`for_sale` TINYINT(1) NOT NULL DEFAULT 0, "
    "`asking_price_cents` BIGINT NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_kp_club` (`club_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Goals start at 0 and not NULL, so a 0-0 result is told from an unplayed match by status, not by
// the score.
constexpr std::string_view kCreateFixtures =
    "CREATE TABLE IF NOT EXISTS `kopa_fixtures` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`league_id` BIGINT NOT NULL, "
    "`season_no` INT(11) NOT NULL, "
    "`round_no` INT(11) NOT NULL, "
    "`home_club_id` BIGINT NOT NULL, "
    "`away_club_id` BIGINT NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'scheduled', "
    "`home_goals` INT(11) NOT NULL DEFAULT 0, "
    "`away_goals` INT(11) NOT NULL DEFAULT 0, "
    "`played_at` TIMESTAMP NULL DEFAULT NULL, "
    "`deadline_at` TIMESTAMP NULL DEFAULT NULL, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_kf_league_season` (`league_id`, `season_no`), "
    "INDEX `idx_kf_round` (`league_id`, `season_no`, `round_no`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The index ends in id, so events of one fixture in the same minute can be read in insertion
// order.
constexpr std::string_view kCreateEvents =
    "CREATE TABLE IF NOT EXISTS `kopa_match_events` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`fixture_id` BIGINT NOT NULL, "
    "`minute` INT(11) NOT NULL, "
    "`type` VARCHAR(16) NOT NULL, "
    "`club_id` BIGINT NOT NULL, "
    "`player_id` BIGINT NULL DEFAULT NULL, "
    "`label` VARCHAR(96) NOT NULL DEFAULT '', "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_kme_fixture` (`fixture_id`, `minute`, `id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The index on club and id lets kSelectLedger read one club's newest rows without sorting.
constexpr std::string_view kCreateLedger =
    "CREATE TABLE IF NOT EXISTS `kopa_ledger` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`club_id` BIGINT NOT NULL, "
    "`delta_cents` BIGINT NOT NULL, "
    "`reason` VARCHAR(24) NOT NULL, "
    "`balance_after` BIGINT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_kl_club` (`club_id`, `id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Each index pairs a league, seller, buyer or player with status, to find transfers in a given
// state from any of those sides.
constexpr std::string_view kCreateTransfers =
    "CREATE TABLE IF NOT EXISTS `kopa_transfers` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`league_id` BIGINT NOT NULL, "
    "`player_id` BIGINT NOT NULL, "
    "`from_club_id` BIGINT NOT NULL, "
    "`to_club_id` BIGINT NOT NULL, "
    "`fee_cents` BIGINT NOT NULL DEFAULT 0, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'offered', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_kt_league` (`league_id`, `status`), "
    "INDEX `idx_kt_seller` (`from_club_id`, `status`), "
    "INDEX `idx_kt_buyer` (`to_club_id`, `status`), "
    "INDEX `idx_kt_player` (`player_id`, `status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The unique index admits one row per league and season, so inserting the same season twice is
// refused.
constexpr std::string_view kCreateSeasons =
    "CREATE TABLE IF NOT EXISTS `kopa_seasons` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`league_id` BIGINT NOT NULL, "
    "`season_no` INT(11) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'done', "
    "`champion_club_id` BIGINT NULL DEFAULT NULL, "
    "`gems_awarded` INT(11) NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE INDEX `uniq_ks_season` (`league_id`, `season_no`), "
    "INDEX `idx_ks_league` (`league_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The label names the step passed to db_step for its statement.
struct TableStatement {
    std::string_view label;
    std::string_view sql;
};
// Run from first to last. A table added to the schema needs an entry here or it is never created.
constexpr TableStatement kTables[] = {
    {"kopa_leagues create", kCreateLeagues},     {"kopa_clubs create", kCreateClubs},
    {"kopa_players create", kCreatePlayers},     {"kopa_fixtures create", kCreateFixtures},
    {"kopa_match_events create", kCreateEvents}, {"kopa_ledger create", kCreateLedger},
    {"kopa_transfers create", kCreateTransfers}, {"kopa_seasons create", kCreateSeasons},
};

constexpr std::string_view kSelectLeague =
    "SELECT id, code, host_user, name, status, season_no, max_clubs FROM kopa_leagues WHERE id = ? LIMIT 1";
// The count is read by position, so it needs no alias; the other queries here are read by column
// name.
constexpr std::string_view kCountLeagueClubs = "SELECT COUNT(*) FROM kopa_clubs WHERE league_id = ?";
constexpr std::string_view kSelectOwner = "SELECT league_id, user_id FROM kopa_clubs WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectClub =
    "SELECT id, league_id, user_id, name, stadium_level, budget_cents, ticket_price_cents, fan_happiness, "
    "board_confidence, formation FROM kopa_clubs WHERE id = ? LIMIT 1";
// The alias is needed because the formatted date is read back as "created_at". Ordering by id and
// not by date keeps rows of the same second in a fixed order.
constexpr std::string_view kSelectLedger =
    "SELECT id, delta_cents, reason, balance_after, DATE_FORMAT(created_at, '%Y-%m-%d %H:%i') AS created_at "
    "FROM kopa_ledger WHERE club_id = ? ORDER BY id DESC LIMIT 50";

}  // namespace

void ensure_kopa_tables(Ctx& ctx) {
    ensure_once(ctx, "zarezavadiv", [&] {
        // Acquired inside the callback, so a call for which the work is not run again takes no
        // connection here.
        auto conn = ctx.db().acquire();
        for (const auto& table : kTables) db_step(table.label, [&] { exec_schema_change(*conn, table.sql); });
    });
}

// Reads the league by id, and is the source of the LeagueRow that build_league_dto takes.
LeagueRow load_league(db::Connection& conn, std::int64_t league_id) {
    auto row = db_step("SELECT league", [&] { return conn.query_one(kSelectLeague, league_id); });
    // The row is dereferenced right after this, so a missing league has to leave the function
    // here.
    if (!row) fail(kLeagueNotFound);
    LeagueRow league;
    league.id = i64_or(*row, "id", league_id);
    league.code = str_or(*row, "code");
    league.host_user = i32_or(*row, "host_user", 0);
    league.name = str_or(*row, "name");
    league.status = str_or(*row, "status", "open");
    league.season_no = i32_or(*row, "season_no", 1);
    league.max_clubs = i32_or(*row, "max_clubs", 20);
    return league;
}

// Only the club count is queried; the other fields are copied from the league passed in, so they
// are as old as that row.
LeagueDTO build_league_dto(db::Connection& conn, const LeagueRow& league, std::int32_t viewer) {
    const auto count = db_step("COUNT clubs", [&] {
        auto row = conn.query_one(kCountLeagueClubs, league.id);
        return row ? row->i64(0) : 0;
    });
    LeagueDTO dto;
    dto.id = league.id;
    dto.code = league.code;
    dto.host_user = league.host_user;
    dto.name = league.name;
    dto.status = league.status;
    dto.season_no = league.season_no;
    dto.max_clubs = league.max_clubs;
    dto.is_host = viewer == league.host_user;
    // Keeps the low 32 bits of the count. Going through the unsigned type makes the narrowing
    // explicit; ordinary counts pass unchanged.
    dto.club_count = static_cast<std::int32_t>(static_cast<std::uint32_t>(count));
    return dto;
}

ClubOwner load_club_owner(db::Connection& conn, std::int64_t club_id) {
    auto row = db_step("SELECT club owner", [&] { return conn.query_one(kSelectOwner, club_id); });
    if (!row) fail(kClubNotFound);
    // Filled by position, so the order must match ClubOwner: league first, then user.
    return ClubOwner{i64_or(*row, "league_id", 0), i32_or(*row, "user_id", 0)};
}

// Fails in two ways: a club that does not exist gives the not-found message from load_club_owner,
// one owned by somebody else gives kNotYourClub. Callers can use the returned league id without
// another query.
ClubOwner require_club_owner(db::Connection& conn, std::int64_t club_id, std::int32_t user_id) {
    auto owner = load_club_owner(conn, club_id);
    if (owner.user_id != user_id) fail(kNotYourClub);
    return owner;
}

namespace {

// The club's own columns; the owner's card is the caller's.
ClubDTO club_columns(const db::Row& row, std::int32_t viewer, std::int64_t id_fallback, std::int64_t league_fallback) {
    ClubDTO club;
    // load_club passes the requested id as the fallback, while club_with_card_from_row passes 0
    // because a list has no single requested id.
    club.id = i64_or(row, "id", id_fallback);
    club.league_id = i64_or(row, "league_id", league_fallback);
    club.user_id = i32_or(row, "user_id", 0);
    club.name = str_or(row, "name");
    club.stadium_level = i32_or(row, "stadium_level", 1);
    club.budget_cents = i64_or(row, "budget_cents", 0);
    club.ticket_price_cents = i64_or(row, "ticket_price_cents", 1500);
    club.fan_happiness = i32_or(row, "fan_happiness", 60);
    club.board_confidence = i32_or(row, "board_confidence", 60);
    club.formation = str_or(row, "formation", "4-4-2");
    // Compares the id read above, so user_id must be set first.
    club.is_me = club.user_id == viewer;
    return club;
}

// Takes both arguments by value and moves the card's strings into the club, which is why the
// callers hand over theirs with std::move.
ClubDTO with_card(ClubDTO club, PlayerCard card) {
    club.manager = std::move(card.pseudo);
    club.avatar_url = std::move(card.avatar_url);
    return club;
}

}  // namespace

ClubDTO club_from_row(db::Connection& conn, const db::Row& row, std::int32_t viewer, std::int64_t id_fallback,
                      std::int64_t league_fallback) {
    auto club = club_columns(row, viewer, id_fallback, league_fallback);
    // The card is looked up by the owner id just read, so the columns come first. This is a lookup
    // for each club, which club_with_card_from_row spares lists.
    auto card = load_player_card(conn, club.user_id);
    return with_card(std::move(club), std::move(card));
}

ClubDTO club_with_card_from_row(const db::Row& row, std::int32_t viewer, std::int64_t league_fallback) {
    auto club = club_columns(row, viewer, 0, league_fallback);
    auto card = player_card_from_row(row, club.user_id);
    return with_card(std::move(club), std::move(card));
}

ClubDTO load_club(db::Connection& conn, std::int64_t club_id, std::int32_t viewer) {
    auto row = db_step("SELECT club", [&] { return conn.query_one(kSelectClub, club_id); });
    if (!row) fail(kClubNotFound);
    return club_from_row(conn, *row, viewer, club_id, 0);
}

// Columns are found by name, so their order in the SELECT does not matter, but each name read here
// belongs in kPlayerColumns too.
PlayerDTO player_from_row(const db::Row& row) {
    PlayerDTO p;
    p.id = i64_or(row, "id", 0);
    p.club_id = i64_or(row, "club_id", 0);
    p.name = str_or(row, "name");
    p.position = str_or(row, "position", "MID");
    p.rating = i32_or(row, "rating", 50);
    p.age = i32_or(row, "age", 24);
    p.wage_cents = i64_or(row, "wage_cents", 0);
    p.morale = i32_or(row, "morale", 70);
    // Falls back to 1, the default of PlayerDTO; the 3 in the table applies to rows inserted
    // without the column.
    p.contract_seasons_left = i32_or(row, "contract_seasons_left", 1);
    p.for_sale = bool_or(row, "for_sale", false);
    p.asking_price_cents = i64_or(row, "asking_price_cents", 0);
    return p;
}

FixtureDTO fixture_from_row(const db::Row& row) {
    FixtureDTO f;
    f.id = i64_or(row, "id", 0);
    f.round_no = i32_or(row, "round_no", 0);
    f.home_club_id = i64_or(row, "home_club_id", 0);
    f.away_club_id = i64_or(row, "away_club_id", 0);
    // The two names are not columns of kopa_fixtures, so the query has to supply them under these
    // aliases.
    f.home_name = str_or(row, "home_name");
    f.away_name = str_or(row, "away_name");
    f.status = str_or(row, "status", "scheduled");
    f.home_goals = i32_or(row, "home_goals", 0);
    f.away_goals = i32_or(row, "away_goals", 0);
    // A forfeit counts as played. The flag is derived from status, so the default "scheduled"
    // gives false.
    f.played = f.status == "played" || f.status == "forfeit";
    return f;
}

MatchEventDTO event_from_row(const db::Row& row) {
    MatchEventDTO e;
    e.minute = i32_or(row, "minute", 0);
    // The column is called type, the field kind.
    e.kind = str_or(row, "type", "goal");
    e.club_id = i64_or(row, "club_id", 0);
    // Stays empty for an event without a player, as the column allows NULL.
    e.player_id = opt_i64_or_none(row, "player_id");
    e.label = str_or(row, "label");
    return e;
}

std::int64_t stadium_capacity(std::int32_t level) {
    // Level 1 gives 8,000 seats and level 5 gives 32,000; a stored 0 is treated as 1, a stored 9
    // as 5.
    const std::int64_t l = std::clamp<std::int64_t>(level, 1, kMaxStadiumLevel);
    return l * 6000 + 2000;
}

std::optional<std::int64_t> next_upgrade_cost(std::int32_t level) {
    // No value means there is nothing left to buy, which a price of 0 could not express.
    if (level >= kMaxStadiumLevel) return std::nullopt;
    // Going from level 1 to 2 costs 500,000,000 cents, from 4 to 5 costs 2,000,000,000. Levels
    // below 1 pay the price of level 1.
    return static_cast<std::int64_t>(std::max(level, 1)) * 500'000'000;
}

FinancesDTO load_club_finances(db::Connection& conn, std::int64_t club_id, std::int32_t viewer) {
    FinancesDTO finances;
    // Loaded first: a missing club fails before the ledger is queried, and the stadium figures
    // below need its level. The viewer only sets is_me; ownership is checked by
    // require_club_owner.
    finances.club = load_club(conn, club_id, viewer);
    auto rows = db_step("SELECT ledger", [&] { return conn.query(kSelectLedger, club_id); });
    for (const auto& row : rows) {
        // Filled by position, so this order must follow the fields of LedgerRowDTO.
        finances.ledger.push_back(LedgerRowDTO{i64_or(row, "id", 0), i64_or(row, "delta_cents", 0),
                                               str_or(row, "reason"), i64_or(row, "balance_after", 0),
                                               str_or(row, "created_at")});
    }
    finances.capacity = stadium_capacity(finances.club.stadium_level);
    finances.max_level = kMaxStadiumLevel;
    finances.next_upgrade_cost_cents = next_upgrade_cost(finances.club.stadium_level);
    return finances;
}

std::uint64_t SecureKopaRandom::below(std::uint64_t bound) {
    return secure_random_below(bound);
}

// The limit is the largest multiple of bound that the subtraction yields, and draws at or above it
// are thrown away. For bound 10 the top value ends in 5, so the limit ends in 0 and the last six
// values are redrawn; without this, low remainders would come up slightly more often.
std::uint64_t SeededKopaRandom::below(std::uint64_t bound) {
    // Rejection sampling keeps every value equally likely.
    const std::uint64_t limit = bound == 0 ? 0 : (~std::uint64_t{0}) - ((~std::uint64_t{0}) % bound);
    // Each draw changes the engine's state, so threads take turns. The lock covers the whole loop,
    // which keeps the redraws of one call together.
    std::lock_guard lock(mutex_);
    for (;;) {
        const std::uint64_t v = engine_();
        // Bound 0 still uses up one engine value. It must return before the test below, since with
        // a limit of 0 no value would pass and the loop would not end.
        if (bound == 0) return 0;
        if (v < limit) return v % bound;
    }
}

// Returns a reference without sharing ownership, so it is valid only while the source keeps that
// object.
KopaRandom& kopa_random(Ctx& ctx) {
    return *ctx.state<KopaRandomSource>().random;
}

void install_kopa_random(Runtime& runtime) {
    // Default construction selects SecureKopaRandom; a seeded source has to be put in its place
    // explicitly.
    runtime.states.emplace<KopaRandomSource>();
}

// Makes one draw per character, and repeats are allowed. It does not check whether the code is
// taken; the unique index on kopa_leagues rejects a duplicate at insert.
std::string draw_league_code(KopaRandom& random) {
    std::string code;
    for (std::size_t i = 0; i < kRoomCodeLength; ++i)
        code.push_back(kRoomCodeAlphabet[random.below(kRoomCodeAlphabet.size())]);
    return code;
}

}  // namespace qzn::zarezavadiv
