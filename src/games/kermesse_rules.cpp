/*
 * Holds the rules of the board game and the conversion of its state to and from JSON, with no
 * database access. A turn rolls, moves around the ring, applies the cell reached, passes the turn
 * and, after the last round, ranks the players and names the prizes. Chance comes in through the
 * dice object handed to the turn, so the same rolls on the same state give the same result. The
 * reading helpers signal a bad field by throwing, and read_state turns that into an error text, so
 * its caller receives either a full state or a reason.
 */
#include "games/kermesse_rules.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/json.hpp"
#include "core/random.hpp"

namespace qzn::kermesse {

namespace {

json player_json(const GamePlayer& p) {
    json o = json::object();
    o["seat"] = p.seat;
    o["user_id"] = p.user_id;
    o["username"] = p.username;
    // Left out rather than written as null; the reader takes both forms as no avatar.
    if (p.avatar_url) o["avatar_url"] = *p.avatar_url;
    o["coins"] = p.coins;
    o["stars"] = p.stars;
    o["position"] = p.position;
    return o;
}

json optional_int(const std::optional<std::int32_t>& v) {
    return v ? json(*v) : json(nullptr);
}

// A field that cannot be read: the reader's whole answer.
struct BadField : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Checks presence only: a null value passes here and is refused by the typed reader that follows.
// The reference points into `obj` and lives no longer than it does.
const json& required(const json& obj, const char* key, std::string_view where) {
    auto it = obj.find(key);
    if (it == obj.end()) throw BadField(fmt::format("missing field `{}` in {}", key, where));
    return *it;
}

std::int32_t as_i32(const json& v, const char* key) {
    bool fits = false;
    // Unsigned values are tested first and on their own, since is_number_integer is also true for
    // them and a huge one would wrap when read as signed. 2147483647 passes, 2147483648 fails, and
    // 3.0 fails because it is stored as a floating-point number.
    if (v.is_number_unsigned()) {
        fits = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    } else if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        fits = n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max();
    }
    if (!fits) throw BadField(fmt::format("field `{}`: expected a 32-bit integer, got {}", key, v.dump()));
    return static_cast<std::int32_t>(v.get<std::int64_t>());
}

// A missing key and a null both read as empty, which matches how optional_int writes an empty
// value; a value of the wrong type still fails.
std::optional<std::int32_t> as_opt_i32(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    return as_i32(*it, key);
}

std::string as_text(const json& v, const char* key) {
    if (!v.is_string()) throw BadField(fmt::format("field `{}`: expected a string, got {}", key, v.dump()));
    return v.get<std::string>();
}

std::optional<std::string> as_opt_text(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    return as_text(*it, key);
}

// The index goes into the message, so a third player without coins is reported as "missing field
// `coins` in players[2]". Types and the 32-bit range are checked here, but not whether a seat or
// position makes sense for the game.
GamePlayer read_player(const json& v, std::size_t index) {
    std::string where = fmt::format("players[{}]", index);
    if (!v.is_object()) throw BadField(fmt::format("{}: expected an object", where));
    GamePlayer p;
    p.seat = as_i32(required(v, "seat", where), "seat");
    p.user_id = as_i32(required(v, "user_id", where), "user_id");
    p.username = as_text(required(v, "username", where), "username");
    p.avatar_url = as_opt_text(v, "avatar_url");
    p.coins = as_i32(required(v, "coins", where), "coins");
    p.stars = as_i32(required(v, "stars", where), "stars");
    p.position = as_i32(required(v, "position", where), "position");
    return p;
}

// Returns what was really taken, which the sentence shows to the players. With 2 coins and an
// amount of 3, it returns 2 and leaves 0; the balance never ends below zero.
std::int32_t lose(GamePlayer& p, std::int32_t amount) {
    std::int32_t lost = std::min(amount, std::max(p.coins, 0));
    p.coins = std::max(p.coins - amount, 0);
    return lost;
}

// Both ends are included: uniform(1, 6) draws 0 to 5 and adds 1. `high` must not be below `low`.
std::int32_t uniform(std::int32_t low, std::int32_t high) {
    return low + static_cast<std::int32_t>(secure_random_below(static_cast<std::uint64_t>(high - low + 1)));
}

}  // namespace

std::string write_state(const GameState& s) {
    json players = json::array();
    for (const auto& p : s.players) players.push_back(player_json(p));
    json o = json::object();
    o["players"] = std::move(players);
    o["current_turn_seat"] = s.current_turn_seat;
    o["round"] = s.round;
    o["max_rounds"] = s.max_rounds;
    o["status"] = s.status;
    o["last_roll"] = optional_int(s.last_roll);
    o["last_event_text"] = s.last_event_text;
    o["winner_seat"] = optional_int(s.winner_seat);
    return o.dump();
}

StateReading read_state(std::string_view text) {
    StateReading out;
    ParsedJson parsed = parse_json_unique_keys(text);
    if (!parsed.ok()) {
        out.error = parsed.error.empty() ? std::string("invalid document") : parsed.error;
        return out;
    }
    const json& v = parsed.value;
    try {
        if (!v.is_object()) throw BadField("expected an object at the top level");
        // Filled locally and moved out after the last field, so a failure halfway leaves
        // `out.state` empty.
        GameState s;
        const json& players = required(v, "players", "the document");
        if (!players.is_array()) throw BadField("field `players`: expected an array");
        for (std::size_t i = 0; i < players.size(); ++i) s.players.push_back(read_player(players[i], i));
        s.current_turn_seat = as_i32(required(v, "current_turn_seat", "the document"), "current_turn_seat");
        s.round = as_i32(required(v, "round", "the document"), "round");
        s.max_rounds = as_i32(required(v, "max_rounds", "the document"), "max_rounds");
        s.status = as_text(required(v, "status", "the document"), "status");
        s.last_roll = as_opt_i32(v, "last_roll");
        s.last_event_text = as_text(required(v, "last_event_text", "the document"), "last_event_text");
        s.winner_seat = as_opt_i32(v, "winner_seat");
        out.state = std::move(s);
    } catch (const BadField& e) {
        out.error = e.what();
    }
    return out;
}

// Stars outweigh any number of coins: 1 star and 0 coins rank above 0 stars and 30 coins. The
// pointers refer to the caller's vector, which must outlive them and not be resized meanwhile.
std::vector<const GamePlayer*> rank_players(const std::vector<GamePlayer>& players) {
    std::vector<const GamePlayer*> ranked;
    for (const auto& p : players) ranked.push_back(&p);
    std::stable_sort(ranked.begin(), ranked.end(), [](const GamePlayer* a, const GamePlayer* b) {
        if (a->stars != b->stars) return a->stars > b->stars;
        if (a->coins != b->coins) return a->coins > b->coins;
        return a->seat < b->seat;
    });
    return ranked;
}

std::int32_t SecureDice::roll() {
    return uniform(1, 6);
}
std::int32_t SecureDice::event() {
    return uniform(0, 4);
}

std::string apply_cell(GamePlayer& p, std::int32_t index, Dice& dice) {
    // at() throws for an index outside the ring, so the caller must bring the position into 0 to
    // 23 first.
    std::string_view kind = kBoardCells.at(static_cast<std::size_t>(index));
    const std::string& name = p.username;
    if (kind == "star") {
        // Exactly 10 coins are enough and leave 0. One visit buys one star at most, however rich
        // the player is.
        if (p.coins >= kStarPrice) {
            p.coins -= kStarPrice;
            p.stars += 1;
            return fmt::format("{} achète une étoile ! (-{} pièces)", name, kStarPrice);
        }
        return fmt::format("{} atteint une étoile mais n'a pas {} pièces.", name, kStarPrice);
    }
    if (kind == "start") return fmt::format("{} se repose sur la case départ.", name);
    if (kind == "coin_plus") {
        p.coins += 3;
        return fmt::format("{} tombe sur une case bonus : +3 pièces.", name);
    }
    if (kind == "coin_minus") {
        std::int32_t lost = lose(p, 3);
        return fmt::format("{} tombe sur une case malus : -{} pièces.", name, lost);
    }
    // Reached by the "event" cells, the one kind not handled above; a second draw, separate from
    // the movement roll, picks the outcome. A draw of 4 falls to the default and changes nothing.
    switch (dice.event()) {
        case 0: p.coins += 5; return fmt::format("Événement : {} trouve une bourse, +5 pièces !", name);
        case 1: {
            std::int32_t lost = lose(p, 4);
            return fmt::format("Événement : {} perd {} pièces au stand.", name, lost);
        }
        case 2: p.coins += 2; return fmt::format("Événement : {} gagne un lot, +2 pièces.", name);
        case 3: p.coins += 8; return fmt::format("Événement : jackpot ! {} gagne 8 pièces.", name);
        default: return fmt::format("Événement : {} passe son tour, rien à signaler.", name);
    }
}

std::vector<Prize> play_turn(GameState& s, std::int32_t seat, Dice& dice) {
    auto it = std::find_if(s.players.begin(), s.players.end(), [&](const GamePlayer& p) { return p.seat == seat; });
    // An unknown seat leaves the state untouched and draws no dice. Past this line there is at
    // least one player, which the modulo by `n` and ranked[0] below depend on.
    if (it == s.players.end() || s.players.empty()) return {};
    GamePlayer& p = *it;
    std::int32_t die = dice.roll();
    std::int32_t sum = p.position + die;
    // The double modulo gives 0 to 23 even for a negative stored position: -30 plus 4 is -26, then
    // -2, then 22.
    p.position = ((sum % kBoardSize) + kBoardSize) % kBoardSize;
    // Landing exactly on the start earns no bonus: from 20, a 4 gives 24 and cell 0, while a 5
    // gives 25, cell 1 and the extra coin.
    bool passed = sum >= kBoardSize && p.position != 0;
    // Paid before the cell is applied, so it can complete a star's price: with 9 coins on cell 22,
    // a 6 leads to cell 4 with 10 coins, and the star is bought.
    if (passed) p.coins += kPassStartBonus;
    std::string cell = apply_cell(p, p.position, dice);
    s.last_roll = die;
    s.last_event_text =
        passed ? fmt::format("{} fait {} et passe le départ (+{}). {}", p.username, die, kPassStartBonus, cell)
               : fmt::format("{} fait {}. {}", p.username, die, cell);

    auto n = static_cast<std::int32_t>(s.players.size());
    std::int32_t next = (seat + 1) % n;
    if (next < 0) next += n;
    s.current_turn_seat = next;
    // A round ends when the turn comes back to seat 0. With three players and 8 rounds, seat 2's
    // eighth turn raises the round to 9, which ends the game; the final document keeps that 9.
    if (next == 0) s.round += 1;
    if (s.round <= s.max_rounds) return {};

    auto ranked = rank_players(s.players);
    s.winner_seat = ranked[0]->seat;
    s.status = "done";
    // No seat matches -1, so the finished document gives the turn to nobody.
    s.current_turn_seat = -1;
    // Replaces the sentence of the last move; the roll itself stays in `last_roll`.
    s.last_event_text = fmt::format("Fin de la kermesse ! {} remporte la partie.", ranked[0]->username);
    std::vector<Prize> prizes{{ranked[0]->seat, kFirstPrize}};
    if (ranked.size() > 1) prizes.push_back({ranked[1]->seat, kSecondPrize});
    return prizes;
}

// Seats follow the order of the vector, and whatever seat, coins, stars or position the caller had
// set is overwritten. The rest comes from the defaults of GameState: seat 0 begins, in round 1 of
// 8, with no roll and no winner.
GameState initial_state(std::vector<GamePlayer> players) {
    GameState s;
    for (std::size_t i = 0; i < players.size(); ++i) {
        players[i].seat = static_cast<std::int32_t>(i);
        players[i].coins = kStartCoins;
        players[i].stars = 0;
        players[i].position = 0;
    }
    s.players = std::move(players);
    s.last_event_text = "La kermesse commence ! À toi de jouer.";
    return s;
}

}  // namespace qzn::kermesse
