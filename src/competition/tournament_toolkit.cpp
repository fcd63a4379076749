#include "competition/tournament_toolkit.hpp"

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "competition/tournament_bracket.hpp"
#include "competition/tournament_tables.hpp"
#include "core/args.hpp"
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

constexpr std::size_t kNameChars = 80;
// The games the planner offers, matched exactly as the front end sends them.
constexpr std::array<std::string_view, 6> kGames = {"cs2",   "valorant",  "fortnite",
                                                    "other", "minecraft", "rocket_league"};
constexpr std::array<std::string_view, 2> kFormats = {"single_elimination", "double_elimination"};
constexpr std::array<std::uint32_t, 4> kSizes = {4, 8, 16, 32};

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

// A roster entry: {id, username, score} with all three keys (others are
// ignored), or the same three values as an array.
PlayerInput read_player(const Args& a, const json& element) {
    const json* id = nullptr;
    const json* username = nullptr;
    const json* score = nullptr;
    if (element.is_object()) {
        const auto field = [&](const char* key) {
            const auto it = element.find(key);
            if (it == element.end()) a.invalid("players", fmt::format("missing field `{}`", key));
            return &*it;
        };
        id = field("id");
        username = field("username");
        score = field("score");
    } else if (element.is_array()) {
        if (element.size() != 3)
            a.invalid("players",
                      fmt::format("invalid length {}, expected struct PlayerInput with 3 elements", element.size()));
        id = &element[0];
        username = &element[1];
        score = &element[2];
    } else {
        a.invalid("players", fmt::format("invalid type: {}, expected struct PlayerInput", describe_json(element)));
    }
    for (const json* text : {id, username})
        if (!text->is_string())
            a.invalid("players", fmt::format("invalid type: {}, expected a string", describe_json(*text)));
    if (!score->is_number()) a.invalid("players", fmt::format("invalid type: {}, expected f64", describe_json(*score)));
    return {id->get<std::string>(), username->get<std::string>(), score->get<double>()};
}

std::vector<PlayerInput> read_players(const Args& a) {
    const auto& list = a.value("players");
    if (!list.is_array())
        a.invalid("players", fmt::format("invalid type: {}, expected a sequence", describe_json(list)));
    std::vector<PlayerInput> players;
    players.reserve(list.size());
    for (const auto& element : list) players.push_back(read_player(a, element));
    return players;
}

json tournament_create(Ctx&, const Args& a) {
    const auto name_given = a.str("name");
    const auto game = a.str("game");
    const auto max_players = a.u32("maxPlayers");
    const auto format = a.str("format");
    const auto token = a.str("token");
    const auto name = trim_ws(name_given);
    if (name.empty()) fail(kNameRequired);
    if (utf8_length(name) > kNameChars) fail(kNameTooLong);
    if (!listed(std::string_view(game), kGames)) fail(kBadGame);
    if (!listed(std::string_view(format), kFormats)) fail(kBadFormat);
    if (!listed(max_players, kSizes)) fail(kBadSize);
    // The planner works without the session store: a token is only required.
    if (trim_ws(token).empty()) fail(kTournamentSessionExpired);
    const auto id_seconds = unix_seconds();
    const auto created_seconds = unix_seconds();
    return json{{"id", fmt::format("local-{}", id_seconds)},
                {"name", std::string(name)},
                {"game", game},
                {"max_players", max_players},
                {"format", format},
                {"status", "pending"},
                {"owner_id", "0"},
                {"created_at", std::to_string(created_seconds)}};
}

// The planner's tournaments live in the front end; the back end has none.
json tournament_list(Ctx&, const Args& a) {
    if (trim_ws(a.str("token")).empty()) fail(kTournamentSessionExpired);
    return json::array();
}

json tournament_generate_bracket(Ctx&, const Args& a) {
    const auto tournament_id = a.str("tournamentId");
    const auto participants = a.u32("participants");
    const auto format = a.str("format");
    return bracket_json(qzn::tournament_generate_bracket(tournament_id, participants, format));
}

json tournament_seed_players(Ctx&, const Args& a) {
    auto players = read_players(a);
    const auto max_players = a.u32("maxPlayers");
    json out = json::array();
    for (const auto& seeded : qzn::tournament_seed_players(std::move(players), max_players))
        out.push_back(seeded_player_json(seeded));
    return out;
}

// The assignment itself is kept by the planner; only the two ids are checked.
json tournament_assign_server(Ctx&, const Args& a) {
    const auto tournament_id = a.str("tournamentId");
    const auto server_id = a.str("serverId");
    if (trim_ws(tournament_id).empty()) fail(kNoTournamentId);
    if (trim_ws(server_id).empty()) fail(kNoServerId);
    return nullptr;
}

}  // namespace

const ModuleDescriptor& tournament_toolkit_module() {
    static constexpr CommandBinding kCommands[] = {
        {"tournament_create", tournament_create},
        {"tournament_list", tournament_list},
        {"tournament_generate_bracket", tournament_generate_bracket},
        {"tournament_seed_players", tournament_seed_players},
        {"tournament_assign_server", tournament_assign_server},
    };
    static constexpr ModuleDescriptor kModule{"tournament_toolkit", kCommands};
    return kModule;
}

}  // namespace qzn
