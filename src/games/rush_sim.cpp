/*
 * Runs the race on the RushMatch passed in, with time handed over as an instant. rush_apply_input
 * changes the match at once for one move, while the timed rules wait for rush_step, so stations,
 * fragments and the end catch up when it runs. rush_view chains step, claim and rendering, which
 * lets the call that finishes the match also carry its claim. Afterwards final_standings copies
 * the players out, and the reward functions work on those copies without touching the match.
 */
#include "games/rush_sim.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <random>

#include <fmt/format.h>

#include "games/rush_arena.hpp"

namespace qzn::rush {

namespace {

// Moves and fragment placements share these inclusive bounds, so a fragment never lands on the
// outer ring of cells, where no player could fetch it.
constexpr std::int32_t kMinX = 1;
constexpr std::int32_t kMaxX = kWidth - 2;
constexpr std::int32_t kMinY = 1;
constexpr std::int32_t kMaxY = kHeight - 2;
constexpr int kPlacementTries = 24;
constexpr double kRareChance = 0.4;

struct Step {
    std::int32_t dx;
    std::int32_t dy;
};

// Rows grow downwards, so "up" lowers y. Any other text gives nullopt, which rush_apply_input
// drops before it looks for the player.
std::optional<Step> parse_dir(std::string_view dir) {
    if (dir == "up") return Step{0, -1};
    if (dir == "down") return Step{0, 1};
    if (dir == "left") return Step{-1, 0};
    if (dir == "right") return Step{1, 0};
    return std::nullopt;
}

bool station_at(const RushMatch& m, std::int32_t x, std::int32_t y) {
    return std::any_of(m.stations.begin(), m.stations.end(), [&](const Station& s) { return s.x == x && s.y == y; });
}

bool fragment_at(const RushMatch& m, std::int32_t x, std::int32_t y) {
    return std::any_of(m.fragments.begin(), m.fragments.end(), [&](const Fragment& f) { return f.x == x && f.y == y; });
}

// Disconnected players stay in the list and still count: 3 players allow 12 fragments, 12 players
// allow 30.
std::size_t fragment_cap(const RushMatch& m) {
    return 2 * m.players.size() + 6;
}

// Half the load rounded down, at least 1, never more than the load.
std::int32_t take_from(std::int32_t carried) {
    // A load of 5 gives 2 and a load of 1 gives 1; the outer min keeps a load of 0 at 0.
    return std::min(carried, std::max(1, carried / 2));
}

// Draws cells until one is free of stations and fragments. The tries are bounded so that a crowded
// board cannot hold the caller; when all fail, nothing is placed.
void place_fragment(RushMatch& m, std::uint64_t elapsed) {
    std::uniform_int_distribution<std::int32_t> column(kMinX, kMaxX);
    std::uniform_int_distribution<std::int32_t> row(kMinY, kMaxY);
    for (int attempt = 0; attempt < kPlacementTries; ++attempt) {
        const std::int32_t x = column(m.rng);
        const std::int32_t y = row(m.rng);
        if (station_at(m, x, y) || fragment_at(m, x, y)) continue;
        Fragment f{x, y, 1, false};
        // The time test comes first, so before the overload no rarity draw is taken from the
        // generator. Swapping the two would change every later placement of a seeded match.
        if (elapsed >= kOverloadFrom && std::bernoulli_distribution(kRareChance)(m.rng)) {
            f.value = 3;
            f.rare = true;
        }
        m.fragments.push_back(f);
        return;
    }
}

void settle_end(RushMatch& m) {
    m.finished = true;
    const MatchPlayer* best = nullptr;
    for (const auto& p : m.players) {
        // The >= on the load lets a later player replace an equal one: with two players at score 6
        // and load 2, the one further down the list wins.
        if (best == nullptr || p.score > best->score || (p.score == best->score && p.carried >= best->carried)) {
            best = &p;
        }
    }
    if (best != nullptr && best->score > 0) {
        m.winner_seat = best->seat;
    } else {
        m.winner_seat.reset();
    }
}

}  // namespace

std::uint64_t rush_elapsed_secs(const RushMatch& match, Instant now) {
    // Returning early keeps the difference positive before the cast to unsigned, where a negative
    // one would become a huge elapsed time. Division drops the rest: 1999 ms is still 1 second.
    if (now <= match.start_instant) return 0;
    return static_cast<std::uint64_t>(now - match.start_instant) / 1000;
}

std::string_view rush_phase_name(std::uint64_t elapsed_secs) {
    if (elapsed_secs < kConfrontationFrom) return "collecte";
    if (elapsed_secs < kOverloadFrom) return "confrontation";
    return "surcharge";
}

void rush_apply_input(RushMatch& match, std::int32_t seat, std::string_view dir, Instant now) {
    if (match.finished) return;
    const auto step = parse_dir(dir);
    if (!step) return;
    auto mover = std::find_if(match.players.begin(), match.players.end(),
                              [&](const MatchPlayer& p) { return p.seat == seat && p.connected; });
    if (mover == match.players.end()) return;
    // The wait counts from the last accepted move. A step refused here or at the border leaves
    // last_move_at alone, so bumping into the edge costs no waiting time.
    if (now - mover->last_move_at < kMoveEvery) return;
    const std::int32_t x = mover->x + step->dx;
    const std::int32_t y = mover->y + step->dy;
    if (x < kMinX || x > kMaxX || y < kMinY || y > kMaxY) return;

    mover->x = x;
    mover->y = y;
    mover->last_move_at = now;

    // The order of pickup, banking and taking matters. A player arriving at the centre with 4
    // banks 8 and is left with 0; if he then takes 2 from someone there, those 2 stay in his load,
    // unbanked.
    auto fragment = std::find_if(match.fragments.begin(), match.fragments.end(),
                                 [&](const Fragment& f) { return f.x == x && f.y == y; });
    if (fragment != match.fragments.end()) {
        mover->carried += fragment->value;
        match.fragments.erase(fragment);
    }

    auto station = std::find_if(match.stations.begin(), match.stations.end(),
                                [&](const Station& s) { return s.x == x && s.y == y; });
    if (station != match.stations.end() && mover->carried > 0) {
        mover->score += station->center ? 2 * mover->carried : mover->carried;
        mover->carried = 0;
    }

    if (rush_elapsed_secs(match, now) < kConfrontationFrom) return;
    for (auto& victim : match.players) {
        // The seat test goes beyond the address test: entries that share the mover's seat are not
        // robbed either.
        if (&victim == &*mover || victim.seat == mover->seat) continue;
        if (!victim.connected || victim.carried <= 0 || victim.x != x || victim.y != y) continue;
        const std::int32_t take = take_from(victim.carried);
        victim.carried -= take;
        mover->carried += take;
        mover->stolen += take;
    }
}

void rush_step(RushMatch& match, Instant now) {
    if (match.finished) return;
    const std::uint64_t e = rush_elapsed_secs(match, now);

    // The flag makes the swap happen once. It comes before the spawning below, so that new
    // fragments are tested against the overload stations, and fragments already lying on those
    // cells are removed.
    if (e >= kOverloadFrom && !match.overload_applied) {
        match.stations.assign(kOverloadStations.begin(), kOverloadStations.end());
        match.overload_applied = true;
        std::erase_if(match.fragments, [&](const Fragment& f) { return station_at(match, f.x, f.y); });
    }

    // Catches up on each slot missed since the last call. With next_spawn_at at 1000 and now at
    // 2600, the slots 1000, 1750 and 2500 each get a placement and the next is due at 3250.
    while (now >= match.next_spawn_at) {
        if (match.fragments.size() >= fragment_cap(match)) {
            // A full board drops the backlog and restarts the wait from now. Otherwise the missed
            // slots would pile up and refill the board in one burst after a pickup.
            match.next_spawn_at = now + kSpawnEvery;
            break;
        }
        // Late slots use the elapsed time of this call, not of their own slot, so a slot from
        // before the overload may yield a rare fragment when caught up after it.
        place_fragment(match, e);
        match.next_spawn_at += kSpawnEvery;
    }

    if (e >= kMatchSecs) settle_end(match);
}

RewardClaim rush_take_claim(RushMatch& match) {
    // The flag is set with the first claim, so repeated calls on a finished match cannot hand it
    // out twice.
    if (!match.finished || match.rewards_claimed) return {};
    match.rewards_claimed = true;
    return RewardClaim{true, match.winner_seat};
}

RushStateDTO rush_render(const RushMatch& match, std::int32_t viewer_seat, Instant now) {
    const std::uint64_t e = rush_elapsed_secs(match, now);
    RushStateDTO s;
    s.room = RoomDTO{0, "", 0, "playing", "7min", false, 0, kMaxPlayers};
    s.width = kWidth;
    s.height = kHeight;
    s.my_seat = viewer_seat;
    s.phase = std::string(rush_phase_name(e));
    s.elapsed_secs = std::min(e, kMatchSecs);
    // Subtracting the capped value keeps this unsigned result from wrapping: at 425 seconds
    // elapsed becomes 420 and remaining 0.
    s.remaining_secs = kMatchSecs - s.elapsed_secs;
    s.reveal_active = e >= kRevealFrom;
    s.players.reserve(match.players.size());
    for (const auto& p : match.players) {
        const bool revealed = p.carried > 0 && (p.seat == viewer_seat || s.reveal_active);
        s.players.push_back(RushPlayerDTO{p.seat, p.user_id, p.pseudo, p.avatar_url, p.x, p.y, p.connected, p.score,
                                          p.carried, revealed});
    }
    s.fragments.reserve(match.fragments.size());
    for (const auto& f : match.fragments) s.fragments.push_back(FragmentDTO{f.x, f.y, f.value, f.rare});
    s.stations.reserve(match.stations.size());
    for (const auto& st : match.stations) s.stations.push_back(StationDTO{st.x, st.y, st.center});
    s.finished = match.finished;
    s.winner_seat = match.winner_seat;
    return s;
}

RushView rush_view(RushMatch& match, std::int32_t viewer_seat, Instant now) {
    rush_step(match, now);
    RewardClaim claim = rush_take_claim(match);
    return RushView{rush_render(match, viewer_seat, now), claim};
}

// Follows the same rule as rush_render, but reads the reveal flag stored in the state, so no clock
// or match is needed. A change to one rule must be made in both.
void rush_reveal_for_seat(RushStateDTO& state, std::int32_t viewer_seat) {
    for (auto& p : state.players) {
        p.revealed = p.carried > 0 && (state.reveal_active || p.seat == viewer_seat);
    }
}

bool rush_disconnect(RushMatch& match, std::int32_t user_id) {
    bool found = false;
    for (auto& p : match.players) {
        // The loop goes on after a hit, because the same user may hold several entries.
        if (p.user_id != user_id) continue;
        p.connected = false;
        found = true;
    }
    return found;
}

std::vector<FinalStanding> final_standings(const RushMatch& match) {
    std::vector<FinalStanding> out;
    out.reserve(match.players.size());
    for (const auto& p : match.players) {
        out.push_back(FinalStanding{p.seat, p.user_id, p.score, p.carried, p.stolen, p.connected});
    }
    return out;
}

std::vector<RewardLine> rush_reward_lines(const std::vector<FinalStanding>& standings,
                                          std::optional<std::int32_t> winner_seat) {
    std::vector<RewardLine> lines;
    if (standings.size() < static_cast<std::size_t>(kRewardMinPlayers)) return lines;

    std::vector<const FinalStanding*> ranked;
    ranked.reserve(standings.size());
    for (const auto& s : standings) ranked.push_back(&s);
    // The stable sort keeps equal players in the order of the standings, so final_standings must
    // keep the match's order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const FinalStanding* l, const FinalStanding* r) {
        if (l->score != r->score) return l->score > r->score;
        return l->carried > r->carried;
    });

    const FinalStanding* top_taker = nullptr;
    for (const auto& s : standings) {
        if (s.stolen > 0 && (top_taker == nullptr || s.stolen >= top_taker->stolen)) top_taker = &s;
    }

    static constexpr std::array<std::int32_t, 3> kRankAmounts{5, 3, 2};
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        const FinalStanding& s = *ranked[i];
        // Skipping here leaves i as it was counted: if the first of the ranking is disconnected,
        // the second still gets 3, not 5.
        if (!s.connected || s.score <= 0) continue;
        std::int32_t amount = i < kRankAmounts.size() ? kRankAmounts[i] : 0;
        if (s.score >= 3) amount += 1;
        const bool winner = winner_seat && *winner_seat == s.seat;
        if (winner) amount += 1;
        if (top_taker != nullptr && top_taker->user_id == s.user_id) amount += 1;
        // Fourth place with a score of 2 and no bonus ends at 0 and gets no line; with a score of
        // 3 it gets 1.
        if (amount <= 0) continue;
        lines.push_back(RewardLine{static_cast<std::int32_t>(i + 1), s.seat, s.user_id, winner, amount});
    }
    return lines;
}

std::int32_t rush_match_amount(const RewardLine& line, bool no_win_today) {
    std::int32_t amount = line.amount;
    // The bonus goes in before the cut, so a winner at 7 reaches 10 and is paid 8.
    if (line.winner && no_win_today) amount += kFirstWinBonus;
    return std::clamp(amount, 0, kMatchGemCap);
}

std::int32_t rush_day_grant(std::int32_t amount, std::int64_t day_sum) {
    // With 37 already received, an amount of 8 is cut to 3; from 40 on nothing is left. The clamp
    // also turns a negative amount into 0.
    const std::int64_t left = day_sum >= kDayGemCap ? 0 : kDayGemCap - day_sum;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::min<std::int64_t>(amount, left), 0, kDayGemCap));
}

std::string_view rush_reward_reason(const RewardLine& line) {
    return line.winner ? "rush_win" : "rush_reward";
}

std::string rush_reward_ref(std::int64_t room_id, std::int32_t user_id) {
    // Built from the room and user alone, so the same pair gives the same text at each call.
    return fmt::format("rush:{}:{}", room_id, user_id);
}

}  // namespace qzn::rush
