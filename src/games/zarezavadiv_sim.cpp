/*
 * Turns two squads into a match result with goals, cards and minutes. line_strengths boils a squad
 * down to averages and weighted scorers, goal_means sets both sides against each other, and
 * simulate_match draws the score and then the events from one MatchRng. All draws share that
 * single stream, so adding, dropping or reordering one changes whatever is drawn after it, and
 * with it the replay of existing fixtures.
 */
#include "games/zarezavadiv_sim.hpp"

#include <algorithm>
#include <cmath>

namespace qzn::zarezavadiv {

namespace {

// n must stay within 1 to 31: 0 would shift right by 32, which is undefined for a 32-bit value.
constexpr std::uint32_t rotl(std::uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

void quarter_round(std::array<std::uint32_t, 16>& s, int a, int b, int c, int d) {
    s[a] += s[b];
    s[d] = rotl(s[d] ^ s[a], 16);
    s[c] += s[d];
    s[b] = rotl(s[b] ^ s[c], 12);
    s[a] += s[b];
    s[d] = rotl(s[d] ^ s[a], 8);
    s[c] += s[d];
    s[b] = rotl(s[b] ^ s[c], 7);
}

constexpr double kHomeAdvantage = 6.0;
constexpr double kMinMean = 0.15;
constexpr double kMaxMean = 4.5;
constexpr std::uint32_t kMaxGoals = 6;
constexpr std::uint32_t kMinutes = 90;

// The weights add up to 1, so the value stays on the scale of the ratings. Morale counts here but
// not in resistance.
double attack_value(const LineStrengths& side) {
    return 0.45 * side.attack + 0.35 * side.midfield + 0.2 * side.morale;
}

double resistance(const LineStrengths& side) {
    return std::max(0.4 * side.midfield + 0.6 * side.defence, 1.0);
}

double clamp_mean(double mean) {
    return std::min(std::max(mean, kMinMean), kMaxMean);
}

// Six trials at mean / 6: never more than six goals, expected value the mean.
std::uint32_t sample_goal_count(MatchRng& rng, double mean) {
    // A mean of 1.5 gives 0.25 per trial. All six trials draw whatever p is, so each count uses
    // twelve words of the stream.
    const double p = std::clamp(mean / 6.0, 0.0, 1.0);
    std::uint32_t goals = 0;
    for (std::uint32_t i = 0; i < kMaxGoals; ++i) {
        if (rng.uniform() < p) ++goals;
    }
    return goals;
}

struct Pick {
    std::optional<std::int64_t> player_id;
    std::string name;
};

Pick pick_scorer(MatchRng& rng, const std::vector<ScorerCandidate>& candidates) {
    if (candidates.empty()) return Pick{std::nullopt, "Joueur"};
    std::uint64_t total = 0;
    for (const auto& c : candidates) total += c.weight;
    if (total == 0) return Pick{candidates.front().player_id, candidates.front().name};
    // The weights of one squad stay far below 2^32.
    std::uint64_t r = rng.below(static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu)));
    // With weights 5, 2 and 1 and r = 6, the first takes off 5, leaving 1, which is below 2, so
    // the second is picked. r starts below the total, so the walk ends inside the list.
    for (const auto& c : candidates) {
        if (r < c.weight) return Pick{c.player_id, c.name};
        r -= c.weight;
    }
    return Pick{candidates.back().player_id, candidates.back().name};
}

std::int32_t draw_minute(MatchRng& rng) {
    return 1 + static_cast<std::int32_t>(rng.below(kMinutes));
}

void add_event(MatchOutcome& out, MatchRng& rng, const LineStrengths& side, const char* kind, bool is_home) {
    // Minute first, then player: swapping the two draws would change the events of existing
    // fixtures.
    const auto minute = draw_minute(rng);
    auto pick = pick_scorer(rng, side.scorers);
    out.events.push_back(SimulatedEvent{pick.player_id, std::move(pick.name), kind, minute, is_home});
}

struct FormationShift {
    const char* name;
    double attack;
    double midfield;
    double defence;
};
// A formation not listed, such as 4-4-2, leaves the averages as they are.
constexpr FormationShift kFormationShifts[] = {
    {"4-2-3-1", 0, 3, 0}, {"4-3-3", 4, 0, -3}, {"3-4-3", 4, 0, -3},
    {"5-3-2", -3, 0, 4},  {"4-5-1", -3, 0, 4}, {"3-5-2", 0, 4, -2},
};

}  // namespace

std::array<std::uint32_t, 16> chacha_block(const std::array<std::uint32_t, 8>& key, std::uint32_t counter,
                                           const std::array<std::uint32_t, 3>& nonce, int rounds) {
    std::array<std::uint32_t, 16> input{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (int i = 0; i < 8; ++i) input[4 + i] = key[i];
    input[12] = counter;
    for (int i = 0; i < 3; ++i) input[13 + i] = nonce[i];
    auto s = input;
    // One pass is a column round and a diagonal round, so rounds has to be even; 12 makes six
    // passes.
    for (int r = 0; r < rounds; r += 2) {
        quarter_round(s, 0, 4, 8, 12);
        quarter_round(s, 1, 5, 9, 13);
        quarter_round(s, 2, 6, 10, 14);
        quarter_round(s, 3, 7, 11, 15);
        quarter_round(s, 0, 5, 10, 15);
        quarter_round(s, 1, 6, 11, 12);
        quarter_round(s, 2, 7, 8, 13);
        quarter_round(s, 3, 4, 9, 14);
    }
    for (int i = 0; i < 16; ++i) s[i] += input[i];
    return s;
}

// The key is the fixture id as two little-endian words, then six fixed words
// ("kopa-match-seed-v1" padded), the nonce zero, the counter from 0.
MatchRng::MatchRng(std::int64_t fixture_id) {
    const auto id = static_cast<std::uint64_t>(fixture_id);
    key_ = {static_cast<std::uint32_t>(id),
            static_cast<std::uint32_t>(id >> 32),
            0x61706f6b,
            0x74616d2d,
            0x732d6863,
            0x2d646565,
            0x00003176,
            0};
}

void MatchRng::refill() {
    // The counter moves on with each block, so blocks differ under one key. used_ starts at 16,
    // which makes the first draw fill the block.
    block_ = chacha_block(key_, counter_++, {0, 0, 0}, 12);
    used_ = 0;
}

std::uint32_t MatchRng::next_u32() {
    if (used_ >= block_.size()) refill();
    return block_[used_++];
}

std::uint64_t MatchRng::next_u64() {
    // Two statements fix which word is the low half; inside one expression the order of the two
    // calls would be unspecified.
    const std::uint64_t lo = next_u32();
    const std::uint64_t hi = next_u32();
    return lo | (hi << 32);
}

double MatchRng::uniform() {
    // Dropping 11 bits leaves 53, the precision of a double, so the largest value is 1 - 2^-53 and
    // cannot round up to 1.
    return static_cast<double>(next_u64() >> 11) * 0x1.0p-53;
}

std::uint32_t MatchRng::below(std::uint32_t n) {
    if (n <= 1) return 0;
    // Values of the last, incomplete stretch of n are drawn again.
    const std::uint32_t limit = static_cast<std::uint32_t>((std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % n));
    for (;;) {
        const std::uint32_t v = next_u32();
        // For n = 90, limit is 4294967220 and the 76 values from there up are redrawn. A power of
        // two divides 2^32 evenly; limit then wraps to 0, which means every value is accepted.
        if (limit == 0 || v < limit) return v % n;
    }
}

// Two equal sides with attack 70, midfield 60, defence 65 and morale 70 have an attack value of
// 66.5 and a resistance of 63, so the means are about 1.55 at home and 1.425 away.
GoalMeans goal_means(const LineStrengths& home, const LineStrengths& away) {
    const double home_mean = 1.35 * (attack_value(home) + kHomeAdvantage) / resistance(away);
    const double away_mean = 1.35 * attack_value(away) / resistance(home);
    return GoalMeans{clamp_mean(home_mean), clamp_mean(away_mean)};
}

MatchOutcome simulate_match(std::int64_t fixture_id, const LineStrengths& home, const LineStrengths& away) {
    MatchRng rng(fixture_id);
    const auto means = goal_means(home, away);
    MatchOutcome out;
    out.home_goals = sample_goal_count(rng, means.home);
    out.away_goals = sample_goal_count(rng, means.away);
    for (std::uint32_t i = 0; i < out.home_goals; ++i) add_event(out, rng, home, "goal", true);
    for (std::uint32_t i = 0; i < out.away_goals; ++i) add_event(out, rng, away, "goal", false);
    if (rng.uniform() < 0.5) add_event(out, rng, home, "card", true);
    if (rng.uniform() < 0.5) add_event(out, rng, away, "card", false);
    // Events in the same minute keep the order they were drawn in: home goals, away goals, then
    // cards.
    std::stable_sort(out.events.begin(), out.events.end(),
                     [](const SimulatedEvent& a, const SimulatedEvent& b) { return a.minute < b.minute; });
    return out;
}

// Scorers keep the squad's order and pick_scorer walks it, so the same squad in another order can
// name other players for the same fixture.
LineStrengths line_strengths(const std::vector<SquadMember>& squad, const std::string& formation) {
    LineStrengths lines;
    std::int64_t total = 0;
    std::int64_t morale_total = 0;
    std::int64_t att_sum = 0, att_n = 0, mid_sum = 0, mid_n = 0, def_sum = 0, def_n = 0;
    for (const auto& p : squad) {
        total += p.rating;
        morale_total += p.morale;
        // Keepers count towards defence but cannot be picked for events; nor can unknown
        // positions, which count as midfield.
        if (p.position == "GK") {
            def_sum += p.rating;
            ++def_n;
        } else if (p.position == "DEF") {
            def_sum += p.rating;
            ++def_n;
            lines.scorers.push_back(ScorerCandidate{p.name, p.id, 1});
        } else if (p.position == "MID") {
            mid_sum += p.rating;
            ++mid_n;
            lines.scorers.push_back(ScorerCandidate{p.name, p.id, 2});
        } else if (p.position == "ATT") {
            att_sum += p.rating;
            ++att_n;
            lines.scorers.push_back(ScorerCandidate{p.name, p.id, 5});
        } else {
            mid_sum += p.rating;
            ++mid_n;
        }
    }
    const auto n = static_cast<std::int64_t>(squad.size());
    const double overall = n > 0 ? static_cast<double>(total) / static_cast<double>(n) : 45.0;
    // A line without players takes the squad's overall mean: ratings 60, 60 and 66 with no ATT
    // give an attack of 62 before the shift.
    const auto mean = [&](std::int64_t sum, std::int64_t count) {
        return count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : overall;
    };
    lines.attack = mean(att_sum, att_n);
    lines.midfield = mean(mid_sum, mid_n);
    lines.defence = mean(def_sum, def_n);
    lines.morale = n > 0 ? static_cast<double>(morale_total) / static_cast<double>(n) : 70.0;
    for (const auto& shift : kFormationShifts) {
        if (formation == shift.name) {
            lines.attack += shift.attack;
            lines.midfield += shift.midfield;
            lines.defence += shift.defence;
            break;
        }
    }
    // Applied after the shift, which could take a very weak line to 0 or below.
    lines.attack = std::max(lines.attack, 1.0);
    lines.midfield = std::max(lines.midfield, 1.0);
    lines.defence = std::max(lines.defence, 1.0);
    return lines;
}

// 2.5 gives 3 and -2.5 gives -3, whatever the current rounding mode.
std::int64_t round_half_away(double value) {
    return static_cast<std::int64_t>(std::llround(value));
}

}  // namespace qzn::zarezavadiv
