#pragma once
// The football manager's store: its eight tables, the lookups every command
// shares (league, club, owner, finances), the records read back from rows and
// the random source that squads and codes draw from.
//
// Leagues are "open" while clubs join and "running" once a season started.
// Money is integer cents; every budget change of a club has its ledger row
// (see zarezavadiv_ledger.hpp).
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/guards.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {
struct Runtime;
}

namespace qzn::zarezavadiv {

inline constexpr const char* kLeagueNotFound = "Ligue introuvable";
inline constexpr const char* kClubNotFound = "Club introuvable";
inline constexpr const char* kNotYourClub = "Ce club ne t'appartient pas.";
inline constexpr std::int32_t kMaxStadiumLevel = 5;

// Creates the eight tables once per process ("kopa_leagues create: {e}", ...,
// "kopa_seasons create: {e}"), stopping at the first that fails.
void ensure_kopa_tables(Ctx& ctx);

// The arguments of a command on one league: the token, then the league (the
// session is checked once both are read).
struct KopaLeagueArgs {
    SessionToken token;
    std::int64_t league_id = 0;
};
constexpr std::string_view record_name(const KopaLeagueArgs*) {
    return "KopaLeagueArgs";
}
template <typename V, typename R>
requires same_record<R, KopaLeagueArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("leagueId", r.league_id);
}

// The same with a season, the league's current one when none is given.
struct KopaSeasonArgs {
    SessionToken token;
    std::int64_t league_id = 0;
    std::optional<std::int32_t> season_no;
};
constexpr std::string_view record_name(const KopaSeasonArgs*) {
    return "KopaSeasonArgs";
}
template <typename V, typename R>
requires same_record<R, KopaSeasonArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("leagueId", r.league_id);
    v.field("seasonNo", r.season_no);
}

// The arguments of a command on one club of the caller.
struct KopaClubArgs {
    SessionToken token;
    std::int64_t club_id = 0;
};
constexpr std::string_view record_name(const KopaClubArgs*) {
    return "KopaClubArgs";
}
template <typename V, typename R>
requires same_record<R, KopaClubArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("clubId", r.club_id);
}

// The league as stored; unreadable columns fall back to the requested id, an
// empty code, host 0, an empty name, "open", season 1 and 20 clubs.
struct LeagueRow {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string name;
    std::string status = "open";
    std::int32_t season_no = 1;
    std::int32_t max_clubs = 20;
};

// The league as one caller sees it.
struct LeagueDTO {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string name;
    std::string status;
    std::int32_t season_no = 1;
    std::int32_t max_clubs = 20;
    bool is_host = false;
    std::int32_t club_count = 0;
};
constexpr std::string_view record_name(const LeagueDTO*) {
    return "KopaLeagueDTO";
}
template <typename V, typename R>
requires same_record<R, LeagueDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("code", r.code);
    v.field("host_user", r.host_user);
    v.field("name", r.name);
    v.field("status", r.status);
    v.field("season_no", r.season_no);
    v.field("max_clubs", r.max_clubs);
    v.field("is_host", r.is_host);
    v.field("club_count", r.club_count);
}

// "SELECT league: {e}" or "Ligue introuvable".
LeagueRow load_league(db::Connection& conn, std::int64_t league_id);
// The row with its club count ("COUNT clubs: {e}") and whether `viewer` hosts it.
LeagueDTO build_league_dto(db::Connection& conn, const LeagueRow& league, std::int32_t viewer);

struct ClubOwner {
    std::int64_t league_id = 0;
    std::int32_t user_id = 0;
};
// "SELECT club owner: {e}" or "Club introuvable".
ClubOwner load_club_owner(db::Connection& conn, std::int64_t club_id);
// The same, and "Ce club ne t'appartient pas." unless `user_id` owns the club.
ClubOwner require_club_owner(db::Connection& conn, std::int64_t club_id, std::int32_t user_id);

// One club with its owner's card.
struct ClubDTO {
    std::int64_t id = 0;
    std::int64_t league_id = 0;
    std::int32_t user_id = 0;
    std::string manager;
    std::optional<std::string> avatar_url;
    std::string name;
    std::int32_t stadium_level = 1;
    std::int64_t budget_cents = 0;
    std::int64_t ticket_price_cents = 1500;
    std::int32_t fan_happiness = 60;
    std::int32_t board_confidence = 60;
    std::string formation = "4-4-2";
    bool is_me = false;
};
constexpr std::string_view record_name(const ClubDTO*) {
    return "KopaClubDTO";
}
template <typename V, typename R>
requires same_record<R, ClubDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("league_id", r.league_id);
    v.field("user_id", r.user_id);
    v.field("manager", r.manager);
    v.field("avatar_url", r.avatar_url);
    v.field("name", r.name);
    v.field("stadium_level", r.stadium_level);
    v.field("budget_cents", r.budget_cents);
    v.field("ticket_price_cents", r.ticket_price_cents);
    v.field("fan_happiness", r.fan_happiness);
    v.field("board_confidence", r.board_confidence);
    v.field("formation", r.formation);
    v.field("is_me", r.is_me);
}
// A club row's columns (`id`, `user_id`, `name`, `stadium_level`,
// `budget_cents`, `ticket_price_cents`, `fan_happiness`, `board_confidence`,
// `formation`, and `league_id` when selected) with the owner's card looked up
// on `conn`. `id_fallback` and `league_fallback` stand in for unreadable ids.
ClubDTO club_from_row(db::Connection& conn, const db::Row& row, std::int32_t viewer, std::int64_t id_fallback,
                      std::int64_t league_fallback);
// The same, with the owner's card read by the same statement (its
// kPlayerCardColumns), for lists of clubs.
ClubDTO club_with_card_from_row(const db::Row& row, std::int32_t viewer, std::int64_t league_fallback);
// "SELECT club: {e}" or "Club introuvable".
ClubDTO load_club(db::Connection& conn, std::int64_t club_id, std::int32_t viewer);

// One footballer; unreadable columns fall back to 0, "", "MID", 50, 24, 0, 70,
// 1, false, 0.
struct PlayerDTO {
    std::int64_t id = 0;
    std::int64_t club_id = 0;
    std::string name;
    std::string position = "MID";
    std::int32_t rating = 50;
    std::int32_t age = 24;
    std::int64_t wage_cents = 0;
    std::int32_t morale = 70;
    std::int32_t contract_seasons_left = 1;
    bool for_sale = false;
    std::int64_t asking_price_cents = 0;
};
constexpr std::string_view record_name(const PlayerDTO*) {
    return "KopaPlayerDTO";
}
template <typename V, typename R>
requires same_record<R, PlayerDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("club_id", r.club_id);
    v.field("name", r.name);
    v.field("position", r.position);
    v.field("rating", r.rating);
    v.field("age", r.age);
    v.field("wage_cents", r.wage_cents);
    v.field("morale", r.morale);
    v.field("contract_seasons_left", r.contract_seasons_left);
    v.field("for_sale", r.for_sale);
    v.field("asking_price_cents", r.asking_price_cents);
}
PlayerDTO player_from_row(const db::Row& row);
// The columns `player_from_row` reads, for SELECT lists.
inline constexpr std::string_view kPlayerColumns =
    "id, club_id, name, position, rating, age, wage_cents, morale, contract_seasons_left, for_sale, "
    "asking_price_cents";

// One fixture with its clubs' names.
struct FixtureDTO {
    std::int64_t id = 0;
    std::int32_t round_no = 0;
    std::int64_t home_club_id = 0;
    std::int64_t away_club_id = 0;
    std::string home_name;
    std::string away_name;
    std::string status = "scheduled";
    std::int32_t home_goals = 0;
    std::int32_t away_goals = 0;
    bool played = false;
};
constexpr std::string_view record_name(const FixtureDTO*) {
    return "KopaFixtureDTO";
}
template <typename V, typename R>
requires same_record<R, FixtureDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("round_no", r.round_no);
    v.field("home_club_id", r.home_club_id);
    v.field("away_club_id", r.away_club_id);
    v.field("home_name", r.home_name);
    v.field("away_name", r.away_name);
    v.field("status", r.status);
    v.field("home_goals", r.home_goals);
    v.field("away_goals", r.away_goals);
    v.field("played", r.played);
}
FixtureDTO fixture_from_row(const db::Row& row);

// One stored match event.
struct MatchEventDTO {
    std::int32_t minute = 0;
    std::string kind = "goal";
    std::int64_t club_id = 0;
    std::optional<std::int64_t> player_id;
    std::string label;
};
constexpr std::string_view record_name(const MatchEventDTO*) {
    return "KopaMatchEventDTO";
}
template <typename V, typename R>
requires same_record<R, MatchEventDTO>
void visit(V& v, R& r) {
    v.field("minute", r.minute);
    v.field("kind", r.kind);
    v.field("club_id", r.club_id);
    v.field("player_id", r.player_id);
    v.field("label", r.label);
}
MatchEventDTO event_from_row(const db::Row& row);

struct LedgerRowDTO {
    std::int64_t id = 0;
    std::int64_t delta_cents = 0;
    std::string reason;
    std::int64_t balance_after = 0;
    std::string created_at;
};
constexpr std::string_view record_name(const LedgerRowDTO*) {
    return "KopaLedgerRowDTO";
}
template <typename V, typename R>
requires same_record<R, LedgerRowDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("delta_cents", r.delta_cents);
    v.field("reason", r.reason);
    v.field("balance_after", r.balance_after);
    v.field("created_at", r.created_at);
}

struct FinancesDTO {
    ClubDTO club;
    std::int64_t capacity = 0;
    std::int32_t max_level = kMaxStadiumLevel;
    std::optional<std::int64_t> next_upgrade_cost_cents;
    std::vector<LedgerRowDTO> ledger;
};
constexpr std::string_view record_name(const FinancesDTO*) {
    return "KopaFinancesDTO";
}
template <typename V, typename R>
requires same_record<R, FinancesDTO>
void visit(V& v, R& r) {
    v.field("club", r.club);
    v.field("capacity", r.capacity);
    v.field("max_level", r.max_level);
    v.field("next_upgrade_cost_cents", r.next_upgrade_cost_cents);
    v.field("ledger", r.ledger);
}

// Seats of a stadium of `level` (levels below 1 count as 1, above 5 as 5).
std::int64_t stadium_capacity(std::int32_t level);
// What the next level costs, none from level 5 on.
std::optional<std::int64_t> next_upgrade_cost(std::int32_t level);

// The club and its 50 newest ledger rows ("SELECT ledger: {e}").
FinancesDTO load_club_finances(db::Connection& conn, std::int64_t club_id, std::int32_t viewer);

// --- Random source of squads and codes --------------------------------------

class KopaRandom {
public:
    virtual ~KopaRandom() = default;
    // Uniform in [0, bound), bound >= 1.
    virtual std::uint64_t below(std::uint64_t bound) = 0;
};

// The operating system's secure source.
class SecureKopaRandom final : public KopaRandom {
public:
    std::uint64_t below(std::uint64_t bound) override;
};

// A reproducible source for tests and benchmarks; racing commands share it.
class SeededKopaRandom final : public KopaRandom {
public:
    explicit SeededKopaRandom(std::uint64_t seed) : engine_(seed) {}
    std::uint64_t below(std::uint64_t bound) override;

private:
    std::mutex mutex_;
    std::mt19937_64 engine_;
};

struct KopaRandomSource {
    std::shared_ptr<KopaRandom> random = std::make_shared<SecureKopaRandom>();
};
KopaRandom& kopa_random(Ctx& ctx);
void install_kopa_random(Runtime& runtime);

// Six characters of the room-code alphabet drawn from `random`.
std::string draw_league_code(KopaRandom& random);

}  // namespace qzn::zarezavadiv
