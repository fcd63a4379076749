// The vote engine as pure tables: reading step times and captains, the
// choice of an idle turn's map, the mode tally, and the state the front end
// draws (phase, turn and countdown) from a log and the match's columns.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "competition/mm_vote_engine.hpp"

namespace qzn {
namespace {

// The engine takes the current time as an argument, so a fixed instant makes every age and
// countdown below exact.
constexpr std::int64_t kNow = 1'766'180'000;  // 2025-12-19T21:33:20Z

// "YYYY-MM-DDTHH:MM:SSZ" of `secs` before kNow.
std::string ago(std::int64_t secs) {
    // The divisions round towards zero, so this works only for instants from 1970 on, which holds
    // for ages of a few seconds or minutes.
    const std::int64_t t = kNow - secs;
    const std::int64_t days = t / 86400;
    // Civil date from days (inverse of the engine's rule), for the fixtures.
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    // The year within the 400-year era, with leap days taken out first: 9424 - 6 = 9418, and 9418
    // / 365 = 25. The day of that year is then 9424 - (9125 + 6) = 293.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March as 0: (5 * 293 + 2) / 153 = 9, which is December, and the day
    // comes out as 293 - 275 + 1 = 19.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year.
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    // For kNow 77600 s remain, which is 21:33:20.
    const std::int64_t s = t % 86400;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", y, m, d, s / 3600, s / 60 % 60, s % 60);
}

// Builds a step of match 9. That number appears nowhere else in the fixtures, so a 9 in a state
// can only have come from the log.
VoteAction act(std::int32_t step, std::string action, std::string target, std::int64_t secs_ago, std::string team = "A",
               std::int32_t by = 0) {
    return VoteAction{9, step, std::move(team), std::move(action), std::move(target), by, ago(secs_ago)};
}

TEST(MmVoteEngine, ReadsStepTimesAsUtcOrFallsBackToNow) {
    // kNow is the fallback handed to the parser, so a row expecting kNow is a text it could not
    // read. The 1969 row needs a negative result, and the February and March rows cover the leap
    // day.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"1970-01-02T00:00:00Z", 86400},      {"2000-03-01T00:00:00Z", 951868800},
        {"2024-02-29T23:59:59Z", 1709251199}, {"1969-12-31T23:59:59Z", -1},
        {"1970-01-02T00:00:00", kNow},    // 19 characters
        {"1970-01-02T00:00:00+", kNow},   // not ended by Z
        {"1970-01-02 00:00:00Z", 86400},  // separators are not checked
        {"1970-0a-02T00:00:00Z", kNow},       {"", kNow},
    };
    for (const auto& [text, secs] : cases) EXPECT_EQ(parse_iso_utc(text, kNow), secs) << text;
    // Ties the fixtures to the parser: if ago and the engine disagreed on a date, every countdown
    // below would be off.
    EXPECT_EQ(parse_iso_utc(ago(0), kNow), kNow);

    // One numeric field of a timestamp. A sign is accepted but needs a digit after it, a leading
    // blank is refused, and four digits are enough for a year while five are too many.
    const std::pair<const char*, std::optional<std::int64_t>> fields[] = {
        {"12", 12},           {"+7", 7},           {"-7", -7},           {"2024", 2024},
        {"", std::nullopt},   {"+", std::nullopt}, {"1a", std::nullopt}, {"12345", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& [text, value] : fields) EXPECT_EQ(parse_small_int(text), value) << text;
}

TEST(MmVoteEngine, ReadsTheTwoCaptainsOfTheOpening) {
    using Captains = std::optional<std::pair<std::int32_t, std::int32_t>>;
    // Both numbers must be readable, or there is no pair at all. A third field is ignored, and the
    // bounds are those of a 32-bit integer: 2147483647 passes and 2147483648 does not.
    const std::pair<const char*, Captains> cases[] = {
        {"12|34", std::pair{12, 34}}, {"12|34|56", std::pair{12, 34}},
        {"-5|+7", std::pair{-5, 7}},  {"12", std::nullopt},
        {"12|x", std::nullopt},       {"|34", std::nullopt},
        {"12|", std::nullopt},        {"2147483648|1", std::nullopt},
        {" 12|34", std::nullopt},     {"2147483647|0", std::pair{2147483647, 0}},
    };
    for (const auto& [text, captains] : cases) EXPECT_EQ(parse_captains(text), captains) << text;
}

TEST(MmVoteEngine, SimpleSlugs) {
    // The limit is inclusive: 32 characters pass and 33 fail. Hyphen and underscore are allowed,
    // while blanks, bytes outside ASCII and the empty text are not.
    const std::pair<std::string, bool> cases[] = {
        {"modded_pvp", true},          {"hyphen-ated", true}, {std::string(32, 'a'), true}, {"", false},
        {std::string(33, 'a'), false}, {"two words", false},  {"caf\xc3\xa9", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(is_simple_slug(text, 32), valid) << text;
}

TEST(MmVoteEngine, AnIdleTurnBansTheSameMapOnEveryClient) {
    const auto& pool = map_pool_for_game("cs2");
    ASSERT_EQ(pool.size(), 7u);
    EXPECT_EQ(auto_ban_pick(1, 1, pool), "de_nuke");
    // The pick only depends on the match, the step and the maps left.
    EXPECT_EQ(auto_ban_pick(1, 1, pool), auto_ban_pick(1, 1, std::vector<std::string>(pool)));
    const std::vector<std::string> two{"de_dust2", "de_vertigo"};
    // The exact pick is left open here. What matters is that it comes from the maps still left,
    // not from the full pool.
    const auto pick = auto_ban_pick(77, 6, two);
    EXPECT_TRUE(pick == "de_dust2" || pick == "de_vertigo");
    // With no map left the result is an empty name rather than an index into an empty list.
    EXPECT_EQ(auto_ban_pick(5, 2, {}), "");

    // Game names are matched by exact case, and an unknown game gets an empty pool, not an error.
    EXPECT_TRUE(map_pool_for_game("CS2").empty());
    EXPECT_TRUE(mode_pool_for_game("valorant").empty());
    EXPECT_EQ(mode_pool_for_game("rust"), (std::vector<std::string>{"vanilla", "modded_pvp", "modded_pve"}));
    EXPECT_EQ(map_pool_for_game("minecraft").front(), "survival_world");
}

TEST(MmVoteEngine, TheModeTallyBreaksTiesOnTeamAThenOnTheName) {
    struct Vote {
        const char* mode;
        const char* team;
    };
    struct Case {
        const char* name;
        std::vector<Vote> votes;
        std::optional<std::string> winner;
    };
    // The number of votes decides first, then the votes from team A among the tied modes, then the
    // smaller name. In the tie at two, casual has no team-A vote and competitive has one, so
    // competitive wins although its name sorts later.
    const Case cases[] = {
        {"no vote", {}, std::nullopt},
        {"one each, both team B: smaller name", {{"casual", "B"}, {"competitive", "B"}}, "casual"},
        {"one each: team A's", {{"creative", "B"}, {"survival", "A"}}, "survival"},
        {"two beat one whatever the teams", {{"wingman", "B"}, {"wingman", "B"}, {"casual", "A"}}, "wingman"},
        {"tie at two: more team-A votes",
         {{"casual", "B"}, {"casual", "B"}, {"competitive", "A"}, {"competitive", "B"}},
         "competitive"},
        {"tie at two, one team-A each: smaller name",
         {{"casual", "A"}, {"casual", "B"}, {"competitive", "A"}, {"competitive", "B"}},
         "casual"},
    };
    for (const auto& c : cases) {
        // The opening and a ban stand in each log so that the tally has to pass over steps that
        // are not mode votes. With no vote among them there is no winner.
        std::vector<VoteAction> log{act(0, "init", "1|2", 90), act(6, "ban_map", "de_nuke", 70, "B")};
        std::int32_t step = 7;
        // All votes are by user 0, yet two wingman votes beat one casual: the tally counts rows,
        // not voters. Keeping one row per voter is left to the command that records the vote.
        for (const auto& v : c.votes) log.push_back(act(step++, "vote_mode", v.mode, 10, v.team));
        EXPECT_EQ(mode_vote_winner(log), c.winner) << c.name;
    }
}

TEST(MmVoteEngine, StateFollowsTheLog) {
    VoteMatchHeader cs2{"cs2", "vote_in_progress", 11, 12, std::nullopt, std::nullopt, kNow};
    const auto init = act(0, "init", "17|42", 5, "A", 17);
    // `last_ago` is the age of the newest ban, and each earlier one is 5 s older: bans(3, 10)
    // gives ages 20, 15 and 10. Odd steps go to captain 17 of team A, even ones to captain 42 of
    // team B.
    auto bans = [](int n, std::int64_t last_ago) {
        std::vector<VoteAction> out;
        const char* maps[] = {"de_dust2", "de_mirage", "de_inferno", "de_nuke", "de_ancient", "de_anubis"};
        for (int i = 1; i <= n; ++i)
            out.push_back(act(i, "ban_map", maps[i - 1], last_ago + (n - i) * 5, i % 2 ? "A" : "B", i % 2 ? 17 : 42));
        return out;
    };
    // The opening is 100 s old by default, well past a turn. A countdown wrongly measured from it
    // would show 0 instead of the time since the last ban.
    auto with = [&](std::vector<VoteAction> rest, std::int64_t init_ago = 100) {
        std::vector<VoteAction> out{act(0, "init", "17|42", init_ago, "A", 17)};
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    auto header = [&](std::optional<std::string> map, std::optional<std::string> mode, std::string game = "cs2") {
        auto h = cs2;
        h.selected_map = std::move(map);
        h.selected_mode = std::move(mode);
        h.game_slug = std::move(game);
        return h;
    };
    // The captains and the team are json values so that a row can expect null as well as a number
    // or a letter.
    struct Case {
        const char* name;
        VoteMatchHeader header;
        std::vector<VoteAction> log;
        const char* phase;
        json captain_a;
        json active_team;
        json active_captain;
        std::int32_t current_step;
        std::int32_t countdown;
    };
    // The turn follows from the number of bans: three give step 4, which is even and so team B's,
    // with 30 - 10 = 20 s left. Once a map is set the count is 60 s from the sixth ban, so 15 s
    // ago leaves 45. Without a sixth ban the full 60 s are shown, and overdue counts stop at 0.
    // Unreadable captains become null, but the phase and the turn are still worked out.
    const Case cases[] = {
        {"empty log", cs2, {}, "not_started", nullptr, nullptr, nullptr, 0, 0},
        {"just opened", cs2, {init}, "banning", 17, "A", 17, 1, 25},
        {"three bans, the third 10 s ago", cs2, with(bans(3, 10)), "banning", 17, "B", 42, 4, 20},
        {"overdue turn", cs2, with(bans(1, 45)), "banning", 17, "B", 42, 2, 0},
        {"unreadable captains", cs2, {act(0, "init", "17", 5)}, "banning", nullptr, "A", nullptr, 1, 25},
        {"six bans, no map left (another pool)", cs2, with(bans(6, 3)), "banning", 17, "A", 17, 7, 27},
        {"map chosen 15 s ago", header("de_vertigo", std::nullopt), with(bans(6, 15)), "mode_voting", 17, nullptr,
         nullptr, 0, 45},
        {"mode vote overdue", header("de_vertigo", std::nullopt), with(bans(6, 75)), "mode_voting", 17, nullptr,
         nullptr, 0, 0},
        {"map set without a sixth ban",
         header("de_vertigo", std::nullopt),
         {init},
         "mode_voting",
         17,
         nullptr,
         nullptr,
         0,
         60},
        {"done", header("de_vertigo", "casual"), with(bans(6, 80)), "done", 17, nullptr, nullptr, 0, 0},
        {"unknown game", header(std::nullopt, std::nullopt, "valorant"), {init}, "banning", 17, "A", 17, 1, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = record_value(build_vote_state(c.header, c.log));
        EXPECT_EQ(s["phase"], c.phase);
        EXPECT_EQ(s["captain_a"], c.captain_a);
        EXPECT_EQ(s["active_team"], c.active_team);
        EXPECT_EQ(s["active_captain"], c.active_captain);
        EXPECT_EQ(s["current_step"], c.current_step);
        EXPECT_EQ(s["countdown_secs"], c.countdown);
        // The header carries no match id, so the log is the only place the state can take it from.
        EXPECT_EQ(s["match_id"], c.log.empty() ? 0 : 9);
        // Only the pools depend on knowing the game. The "unknown game" row still gets its phase,
        // captains and countdown.
        EXPECT_EQ(s["map_pool"].size(), c.header.game_slug == "cs2" ? 7u : 0u);
        EXPECT_EQ(s["actions"].size(), c.log.size());
    }

    // Every key, in order, on a state with votes.
    auto log = with(bans(6, 20));
    // Step 7 is the first after the six bans. With user 42 voting, mode_votes has one entry to
    // check.
    log.push_back(act(7, "vote_mode", "wingman", 3, "B", 42));
    const auto s = record_value(build_vote_state(header("de_vertigo", std::nullopt), log));
    std::vector<std::string> keys;
    for (const auto& [key, value] : s.items()) keys.push_back(key);
    // The expected order is not alphabetical, so this also fails if json stops keeping keys in the
    // order they were inserted. A field added to the state must be added here, and to the count of
    // 18 in the command tests.
    EXPECT_EQ(keys, (std::vector<std::string>{"match_id", "game_slug", "phase", "map_pool", "mode_pool", "captain_a",
                                              "captain_b", "active_captain", "active_team", "current_step",
                                              "banned_maps", "selected_map", "mode_votes", "selected_mode",
                                              "countdown_secs", "action_timeout", "mode_timeout", "actions"}));
    EXPECT_EQ(s["banned_maps"], (json{"de_dust2", "de_mirage", "de_inferno", "de_nuke", "de_ancient", "de_anubis"}));
    EXPECT_EQ(s["mode_votes"], (json::array({json{{"user_id", 42}, {"team", "B"}, {"mode", "wingman"}}})));
    EXPECT_EQ(s["captain_b"], 42);
    EXPECT_EQ(s["action_timeout"], 30);
    EXPECT_EQ(s["mode_timeout"], 60);
    std::vector<std::string> action_keys;
    for (const auto& [key, value] : s["actions"][0].items()) action_keys.push_back(key);
    // The rows of the log are passed on whole, under the names the front end reads.
    EXPECT_EQ(action_keys,
              (std::vector<std::string>{"match_id", "step", "team", "action", "target", "by_user_id", "acted_at"}));
}

}  // namespace
}  // namespace qzn
