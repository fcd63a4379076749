#pragma once
// The board game without a database: the 24-cell ring, the game document
// stored on the room row (its writer and its strict reader), the ranking and
// one dice turn.
//
// The document is compact JSON with the keys in the order the fields are
// declared here; `last_roll` and `winner_seat` are written as null when they
// hold nothing, a player's absent `avatar_url` is left out. The reader takes
// one object (keys in any order, unknown keys skipped, no key twice, every
// required key), integers only as whole numbers within 32 bits, nothing but
// white space after it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzn::kermesse {

inline constexpr std::int32_t kBoardSize = 24;
inline constexpr std::int32_t kStartCoins = 10;
inline constexpr std::int32_t kMaxRounds = 8;
inline constexpr std::int32_t kStarPrice = 10;
inline constexpr std::int32_t kPassStartBonus = 1;
inline constexpr std::int32_t kFirstPrize = 5;
inline constexpr std::int32_t kSecondPrize = 2;

// The ring, cell 0 being the start.
inline constexpr std::array<std::string_view, kBoardSize> kBoardCells = {
    "start",      "coin_plus", "event", "coin_minus", "star",       "coin_plus",  "event", "coin_plus",
    "coin_minus", "star",      "event", "coin_plus",  "coin_minus", "coin_plus",  "star",  "event",
    "coin_minus", "coin_plus", "event", "star",       "coin_plus",  "coin_minus", "event", "coin_plus",
};

struct GamePlayer {
    std::int32_t seat = 0;
    std::int32_t user_id = 0;
    std::string username;
    std::optional<std::string> avatar_url;
    std::int32_t coins = kStartCoins;
    std::int32_t stars = 0;
    std::int32_t position = 0;
    bool operator==(const GamePlayer&) const = default;
};

struct GameState {
    std::vector<GamePlayer> players;
    std::int32_t current_turn_seat = 0;
    std::int32_t round = 1;
    std::int32_t max_rounds = kMaxRounds;
    std::string status = "playing";
    std::optional<std::int32_t> last_roll;
    std::string last_event_text;
    std::optional<std::int32_t> winner_seat;
    bool operator==(const GameState&) const = default;
};

// The compact document.
std::string write_state(const GameState& state);

// The document read back, or the first problem met (with its place in the
// text) in `error`.
struct StateReading {
    std::optional<GameState> state;
    std::string error;
};
StateReading read_state(std::string_view text);

// Best first: most stars, then most coins, then lowest seat.
std::vector<const GamePlayer*> rank_players(const std::vector<GamePlayer>& players);

// Where a turn's chance comes from; tests hand in their own.
class Dice {
public:
    virtual ~Dice() = default;
    virtual std::int32_t roll() = 0;   // 1 to 6
    virtual std::int32_t event() = 0;  // 0 to 4
};

// The operating system's secure source, unbiased.
class SecureDice final : public Dice {
public:
    std::int32_t roll() override;
    std::int32_t event() override;
};

// Applies cell `index` (0 to 23) to `player`, answering the cell's sentence.
std::string apply_cell(GamePlayer& player, std::int32_t index, Dice& dice);

struct Prize {
    std::int32_t seat = 0;
    std::int32_t gems = 0;
    bool operator==(const Prize&) const = default;
};

// Plays the turn of `seat` (which must be `current_turn_seat` of a running
// game): rolls, moves, applies the cell, passes the turn, and ends the game
// after the last round. Answers the prizes to pay when the game just ended.
std::vector<Prize> play_turn(GameState& state, std::int32_t seat, Dice& dice);

// The first document of a game: every player at the start with 10 coins.
GameState initial_state(std::vector<GamePlayer> players);

}  // namespace qzn::kermesse
