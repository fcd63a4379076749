#pragma once
// The solo matchmaking fixture's signed-in players (alice, bob, carol, dave)
// and a moderator, with the gem, anti-bot, audit and mini-game tables
// brought up and emptied, and helpers to seed profiles and pin the
// database's clock.
#include <cstdint>
#include <string>
#include <vector>

#include "mm_solo_support.hpp"

namespace qzn::test {

class MinigameTest : public MmSoloTest {
protected:
    void SetUp() override;

    // One score through the dispatcher; its reply.
    json submit(std::int32_t id, const std::string& game, std::int64_t score) {
        return ok("minigame_score_submit", args(id, {{"game", game}, {"score", score}}));
    }
    // A profile row of the user, updated `age_seconds` ago.
    void profile(std::int32_t id, const json& city, const json& country, int age_seconds = 0);

    // Every connection of the back end's pool reads `unix_time` as the time.
    void pin_clock(std::int64_t unix_time);

    // The `user_id` of every line of a leaderboard, in order.
    static std::vector<std::int32_t> ids(const json& lines);

    // Holds the staff role "moderation".
    std::int32_t moderator = 0;
};

// 2026-12-15 12:00:00 UTC.
inline constexpr std::int64_t kNoon = 1797336000;
inline constexpr std::int64_t kDay = 86400;

}  // namespace qzn::test
