#pragma once
// The match engine: a pure function of the fixture id and both sides' line
// strengths, so a fixture replays identically on every client and build. Its
// draws come from a ChaCha12 stream keyed by the fixture id alone.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qzn::zarezavadiv {

// The ChaCha block function with `rounds` rounds (20 for ChaCha20, 12 here):
// one 64-byte block of key stream as sixteen little-endian words.
std::array<std::uint32_t, 16> chacha_block(const std::array<std::uint32_t, 8>& key, std::uint32_t counter,
                                           const std::array<std::uint32_t, 3>& nonce, int rounds);

// A ChaCha12 stream of 32-bit words, keyed from the fixture id.
class MatchRng {
public:
    explicit MatchRng(std::int64_t fixture_id);
    std::uint32_t next_u32();
    std::uint64_t next_u64();
    // In [0, 1), from 53 random bits.
    double uniform();
    // Uniform in [0, n), n >= 1, without modulo bias.
    std::uint32_t below(std::uint32_t n);

private:
    void refill();
    std::array<std::uint32_t, 8> key_{};
    std::array<std::uint32_t, 16> block_{};
    std::uint32_t counter_ = 0;
    std::size_t used_ = 16;
};

// A footballer who can appear in a match event, with his chance weight.
struct ScorerCandidate {
    std::string name;
    std::int64_t player_id = 0;
    std::uint32_t weight = 1;
};

// A club's input to the engine.
struct LineStrengths {
    std::vector<ScorerCandidate> scorers;
    double attack = 1.0;
    double midfield = 1.0;
    double defence = 1.0;
    double morale = 70.0;
};

struct SimulatedEvent {
    std::optional<std::int64_t> player_id;
    std::string label;  // the player's name, or "Joueur"
    std::string kind;   // "goal" or "card"
    std::int32_t minute = 1;
    bool is_home = false;
};

struct MatchOutcome {
    std::uint32_t home_goals = 0;
    std::uint32_t away_goals = 0;
    std::vector<SimulatedEvent> events;  // by minute, stable
};

// The goal means before the draws (clamped to 0.15 .. 4.5).
struct GoalMeans {
    double home = 0.0;
    double away = 0.0;
};
GoalMeans goal_means(const LineStrengths& home, const LineStrengths& away);

MatchOutcome simulate_match(std::int64_t fixture_id, const LineStrengths& home, const LineStrengths& away);

// A squad member as the line strengths read him.
struct SquadMember {
    std::int64_t id = 0;
    std::string name;
    std::string position = "MID";
    std::int32_t rating = 50;
    std::int32_t morale = 70;
};
// The lines of `squad` (in the order given) in `formation`.
LineStrengths line_strengths(const std::vector<SquadMember>& squad, const std::string& formation);

// Nearest integer, halves away from zero.
std::int64_t round_half_away(double value);

}  // namespace qzn::zarezavadiv
