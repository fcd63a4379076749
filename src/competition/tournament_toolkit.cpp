/*
 * Answers the front end's planner commands from their arguments alone, keeping nothing between
 * calls. Each argument record has a visit that ties its fields to the keys of the request, and the
 * module's table binds command names to the handlers. A handler either stops at its first failed
 * check with a French message or returns its result. Drawing and seeding are passed on to the
 * shared bracket functions, so a change there reaches the planner as well as the group
 * tournaments' start, which draws with the same generator.
 */
#include "competition/tournament_toolkit.hpp"

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "competition/tournament_bracket.hpp"
#include "competition/tournament_tables.hpp"
#include "core/binding.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr const char* kNameRequired = "Le nom du tournoi est obligatoire.";
constexpr const char* kNameTooLong = "Le nom ne peut pas dépasser 80 caractères.";
constexpr const char* kBadGame = "Jeu invalide.";
constexpr const char* kBadFormat = "Format de tournoi invalide.";
constexpr const char* kBadSize = "Le nombre max de joueurs doit être 4, 8, 16 ou 32.";
constexpr const char* kNoTournamentId = "tournament_id manquant.";
constexpr const char* kNoServerId = "server_id manquant.";

// Counted in characters, not bytes: a name of 80 accented letters can take 160 bytes in UTF-8 and
// still fits.
constexpr std::size_t kNameChars = 80;
// The games the planner offers, matched exactly as the front end sends them.
constexpr std::array<std::string_view, 6> kGames = {"cs2",   "valorant",  "fortnite",
                                                    "other", "minecraft", "rocket_league"};
// Narrower than what the group tournaments accept: a round robin is refused by tournament_create.
constexpr std::array<std::string_view, 2> kFormats = {"single_elimination", "double_elimination"};
// kBadSize spells these numbers out in its text, so the two have to change together.
constexpr std::array<std::uint32_t, 4> kSizes = {4, 8, 16, 32};

// T is deduced from both arguments and has to agree, which is why callers wrap a std::string in a
// std::string_view before looking it up.
template <typename T, std::size_t N>
bool listed(const T& value, const std::array<T, N>& list) {
    for (const auto& item : list)
        if (item == value) return true;
    return false;
}

// Whole seconds since 1970, 0 for a clock set before it.
std::int64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : seconds;
}

// The token comes last and is only required: the planner works without the
// session store.
struct LocalTournamentArgs {
    std::string name;
    std::string game;
    std::uint32_t max_players = 0;
    std::string format;
    std::string token;
};
// The pointer is never read; its type alone selects the overload for the record.
constexpr std::string_view record_name(const LocalTournamentArgs*) {
    return "LocalTournamentArgs";
}
template <typename V, typename R>
requires same_record<R, LocalTournamentArgs>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("game", r.game);
    // Request keys are in camel case here, while the LocalTournament reply uses max_players. Each
    // spelling is part of the exchange with the front end and cannot be changed on this side
    // alone.
    v.field("maxPlayers", r.max_players);
    v.field("format", r.format);
    v.field("token", r.token);
}

struct TokenOnlyArgs {
    std::string token;
};
constexpr std::string_view record_name(const TokenOnlyArgs*) {
    return "TokenOnlyArgs";
}
template <typename V, typename R>
requires same_record<R, TokenOnlyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

// A tournament of the local planner, made here and kept by the front end.
struct LocalTournament {
    std::string id;
    std::string name;
    std::string game;
    std::uint32_t max_players = 0;
    std::string format;
    // tournament_create sets this to "pending" and owner_id to "0" for every tournament, whoever
    // calls.
    std::string status;
    std::string owner_id;
    // Unix seconds written as decimal text, such as "1700000000", not a formatted date.
    std::string created_at;
};
constexpr std::string_view record_name(const LocalTournament*) {
    return "LocalTournament";
}
template <typename V, typename R>
requires same_record<R, LocalTournament>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("game", r.game);
    v.field("max_players", r.max_players);
    v.field("format", r.format);
    v.field("status", r.status);
    v.field("owner_id", r.owner_id);
    v.field("created_at", r.created_at);
}

struct BracketArgs {
    std::string tournament_id;
    std::uint32_t participants = 0;
    std::string format;
};
constexpr std::string_view record_name(const BracketArgs*) {
    return "BracketArgs";
}
template <typename V, typename R>
requires same_record<R, BracketArgs>
void visit(V& v, R& r) {
    v.field("tournamentId", r.tournament_id);
    v.field("participants", r.participants);
    v.field("format", r.format);
}

// A roster entry is {id, username, score} (other keys ignored) or the same
// three values as an array.
struct SeedPlayersArgs {
    std::vector<PlayerInput> players;
    std::uint32_t max_players = 0;
};
constexpr std::string_view record_name(const SeedPlayersArgs*) {
    return "SeedPlayersArgs";
}
template <typename V, typename R>
requires same_record<R, SeedPlayersArgs>
void visit(V& v, R& r) {
    v.field("players", r.players);
    v.field("maxPlayers", r.max_players);
}

struct AssignServerArgs {
    std::string tournament_id;
    std::string server_id;
};
constexpr std::string_view record_name(const AssignServerArgs*) {
    return "AssignServerArgs";
}
template <typename V, typename R>
requires same_record<R, AssignServerArgs>
void visit(V& v, R& r) {
    v.field("tournamentId", r.tournament_id);
    v.field("serverId", r.server_id);
}

// The order of the checks decides which message a form with several mistakes gets: name, game,
// format, size, then token.
LocalTournament tournament_create(Ctx&, const Caller&, const LocalTournamentArgs& r) {
    // The trimmed name is both the one measured and the one returned, so surrounding spaces
    // neither count towards the limit nor reach the planner.
    const auto name = trim_ws(r.name);
    if (name.empty()) fail(kNameRequired);
    if (utf8_length(name) > kNameChars) fail(kNameTooLong);
    if (!listed(std::string_view(r.game), kGames)) fail(kBadGame);
    if (!listed(std::string_view(r.format), kFormats)) fail(kBadFormat);
    if (!listed(r.max_players, kSizes)) fail(kBadSize);
    // A token of blanks counts as missing. Its content is not compared with anything here.
    if (trim_ws(r.token).empty()) fail(kTournamentSessionExpired);
    const auto id_seconds = unix_seconds();
    // The clock is read a second time, so created_at can be a second later than the number inside
    // the id; neither should be derived from the other.
    const auto created_seconds = unix_seconds();
    return LocalTournament{
        fmt::format("local-{}", id_seconds), std::string(name), r.game, r.max_players, r.format, "pending", "0",
        std::to_string(created_seconds)};
}

// The planner's tournaments live in the front end; the back end has none.
std::vector<LocalTournament> tournament_list(Ctx&, const Caller&, const TokenOnlyArgs& r) {
    // The reply is the same empty list for every caller, but a blank token still gets the session
    // message, as in tournament_create.
    if (trim_ws(r.token).empty()) fail(kTournamentSessionExpired);
    return {};
}

// Named apart from tournament_generate_bracket, the shared function it calls and whose name the
// command carries. The count and format are passed on as received; kSizes and kFormats are applied
// only when a tournament is created.
Bracket planner_bracket(Ctx&, const Caller&, const BracketArgs& r) {
    return tournament_generate_bracket(r.tournament_id, r.participants, r.format);
}

// A thin wrapper like planner_bracket: the roster and the limit go unchanged to the shared seeding
// function, whose result is the reply.
std::vector<SeededPlayer> planner_seeding(Ctx&, const Caller&, const SeedPlayersArgs& r) {
    return tournament_seed_players(r.players, r.max_players);
}

// The assignment itself is kept by the planner; only the two ids are checked.
Nothing tournament_assign_server(Ctx&, const Caller&, const AssignServerArgs& r) {
    // The tournament is checked first, so a request with both ids blank reports the missing
    // tournament_id. Trimming serves the check only, and neither id is sent back.
    if (trim_ws(r.tournament_id).empty()) fail(kNoTournamentId);
    if (trim_ws(r.server_id).empty()) fail(kNoServerId);
    return nullptr;
}

}  // namespace

// Needs::None fits handlers that leave both the context and the caller unused; one that starts
// using either needs its entry here reconsidered. The names are what the front end calls, and they
// may differ from the function bound to them.
const ModuleDescriptor& tournament_toolkit_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "tournament_create", .fn = bind<tournament_create>(), .needs = Needs::None},
        {.name = "tournament_list", .fn = bind<tournament_list>(), .needs = Needs::None},
        {.name = "tournament_generate_bracket", .fn = bind<planner_bracket>(), .needs = Needs::None},
        {.name = "tournament_seed_players", .fn = bind<planner_seeding>(), .needs = Needs::None},
        {.name = "tournament_assign_server", .fn = bind<tournament_assign_server>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"tournament_toolkit", kCommands};
    return kModule;
}

}  // namespace qzn
