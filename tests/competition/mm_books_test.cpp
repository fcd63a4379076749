// The Counter-Strike 2 and Rocket League result books through the dispatch:
// reading the lines as sent, recording, the party totals and a user's totals.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "competition/mm_cs2_book.hpp"
#include "competition/mm_rl_book.hpp"
#include "party_support.hpp"

namespace qzn {
namespace {

using test::keys_of;

// Three users cover the cases of access: host owns the party, mate has joined it, and outsider
// belongs to the group but not to the party. Helpers submit as host by default, since recording is
// reserved to the host.
class MmBooksTest : public test::PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        host = user("host");
        mate = user("mate");
        outsider = user("outsider");
        group("G", host);
        member("G", mate);
        member("G", outsider);
        party_id = party("G", host);
        join(party_id, mate);
        auto ctx = test::routine_ctx(*backend_);
        // The tables must be there before the deletes. Emptying all four lets tests rely on
        // absolute row counts.
        ensure_rl_result_tables(ctx);
        ensure_cs2_result_tables(ctx);
        for (const char* table : {"mm_rl_matches", "mm_rl_match_players", "mm_cs2_matches", "mm_cs2_match_players"})
            sql(std::string("DELETE FROM ") + table);
    }

    // A caller of 0 stands for the host, because a default argument cannot name a non-static
    // member.
    json rl_submit(json players, std::int32_t caller = 0) {
        return ok("matchmaking_rl_result_submit",
                  args(caller ? caller : host, {{"partyId", party_id}, {"players", std::move(players)}}));
    }
    // The default score of 13 to 7 makes team 0 the winner, as roundsCt belongs to team 0. Tests
    // that don't mention rounds rely on this, among them the one on user totals.
    json cs2_args(json players, std::int32_t rounds_ct = 13, std::int32_t rounds_t = 7, std::string map = "Mirage") {
        return args(host, {{"partyId", party_id},
                           {"map", std::move(map)},
                           {"roundsCt", rounds_ct},
                           {"roundsT", rounds_t},
                           {"players", std::move(players)}});
    }
    json cs2_submit(json players, std::int32_t rounds_ct = 13, std::int32_t rounds_t = 7, std::string map = "Mirage") {
        return ok("matchmaking_cs2_result_submit", cs2_args(std::move(players), rounds_ct, rounds_t, std::move(map)));
    }
    // Matches and lines of both games in one sum, so a refused command that left even a match
    // without lines would show up.
    std::int64_t books_rows() {
        return count(
            "SELECT (SELECT COUNT(*) FROM mm_rl_matches) + (SELECT COUNT(*) FROM mm_rl_match_players) + (SELECT "
            "COUNT(*) FROM mm_cs2_matches) + (SELECT COUNT(*) FROM mm_cs2_match_players)");
    }
    // Lines with nothing but a name, p0, p1 and so on; the reader fills in the other fields, with
    // 0 for team and statistics and null for the user.
    static json named(int n, const std::string& prefix = "p") {
        json out = json::array();
        for (int i = 0; i < n; ++i) out.push_back({{"player_name", fmt::format("{}{}", prefix, i)}});
        return out;
    }

    std::int32_t host = 0;
    std::int32_t mate = 0;
    std::int32_t outsider = 0;
    std::int64_t party_id = 0;
};

// Lines come as objects or as arrays in field order; anything else is the
// argument error and nothing is written.
TEST_F(MmBooksTest, LineReaderTakesBothFormsAndRefusesTheRest) {
    // Reading errors name the argument and the command, so the same bad line gives a different
    // text in each book.
    const std::string rl = "invalid args `players` for command `matchmaking_rl_result_submit`: ";
    const std::string cs2 = "invalid args `players` for command `matchmaking_cs2_result_submit`: ";
    // A stored line with the statistics not named here at 0.
    const auto rl_line = [](json user_id, const char* name, int team, int goals) {
        return json{{"user_id", user_id}, {"player_name", name}, {"team", team}, {"goals", goals}, {"assists", 0},
                    {"saves", 0},         {"shots", 0},          {"demos", 0},   {"score", 0}};
    };
    // steam_id is passed as json so that a row can expect null and an empty text as two different
    // stored values.
    const auto cs2_line = [](json user_id, const char* name, json steam_id, int team, int kills) {
        return json{{"user_id", user_id}, {"player_name", name}, {"steam_id", steam_id},
                    {"team", team},       {"kills", kills},      {"deaths", 0},
                    {"assists", 0},       {"headshots", 0},      {"score", 0}};
    };
    // A row is accepted or refused according to whether error is empty, and first_line is read
    // just for accepted rows.
    struct Case {
        const char* name;
        bool counter_strike;
        json players;
        std::string error;  // empty: accepted
        json first_line;    // the stored line, when accepted
    };
    // Each accepted row sends one line. An array is read in field order and may stop early, so
    // [null, "Bo"] is enough, while a single element lacks the required name and ten exceed the
    // nine fields. Integers are strict: 2.0 is refused although it is whole, and 3000000000 is
    // above the 32-bit maximum of 2147483647.
    const Case cases[] = {
        {"name only", false, json::array({{{"player_name", "Ann"}}}), "", rl_line(nullptr, "Ann", 0, 0)},
        {"extra key ignored", false, json::array({{{"player_name", "Ann"}, {"colour", "red"}, {"goals", 1}}}), "",
         rl_line(nullptr, "Ann", 0, 1)},
        {"goals 2.0", false, json::array({{{"player_name", "Ann"}, {"goals", 2.0}}}),
         rl + "invalid type: floating point `2`, expected i32", nullptr},
        {"goals as text", false, json::array({{{"player_name", "Ann"}, {"goals", "2"}}}),
         rl + "invalid type: string \"2\", expected i32", nullptr},
        {"goals null", false, json::array({{{"player_name", "Ann"}, {"goals", nullptr}}}),
         rl + "invalid type: null, expected i32", nullptr},
        {"score out of range", false, json::array({{{"player_name", "Ann"}, {"score", 3000000000LL}}}),
         rl + "invalid value: integer `3000000000`, expected i32", nullptr},
        {"only team", false, json::array({{{"team", 1}}}), rl + "missing field `player_name`", nullptr},
        {"array of null and a name", false, json::array({json::array({nullptr, "Bo"})}), "",
         rl_line(nullptr, "Bo", 0, 0)},
        {"array of user, name, team, goals", false, json::array({json::array({mate, "Bo", 1, 3})}), "",
         rl_line(mate, "Bo", 1, 3)},
        {"array of 1", false, json::array({json::array({7})}),
         rl + "invalid length 1, expected struct RlPlayerResult with 9 elements", nullptr},
        {"array of 10", false, json::array({json::array({7, "Bo", 1, 2, 3, 4, 5, 6, 7, 8})}),
         rl + "invalid length 10, expected fewer elements in array", nullptr},
        {"not a list", false, json{{"player_name", "Ann"}}, rl + "invalid type: map, expected a sequence", nullptr},
        {"a number as line", false, json::array({5}), rl + "invalid type: integer `5`, expected struct RlPlayerResult",
         nullptr},
        {"cs2 array of 1", true, json::array({json::array({7})}),
         cs2 + "invalid length 1, expected struct Cs2PlayerResult with 9 elements", nullptr},
        {"cs2 steam id null", true, json::array({{{"player_name", "Cy"}, {"steam_id", nullptr}, {"kills", 4}}}), "",
         cs2_line(nullptr, "Cy", nullptr, 0, 4)},
        {"cs2 steam id a number", true, json::array({{{"player_name", "Cy"}, {"steam_id", 765}}}),
         cs2 + "invalid type: integer `765`, expected a string", nullptr},
        {"cs2 empty steam id kept", true, json::array({json::array({nullptr, "Cy", "", 1, 2})}), "",
         cs2_line(nullptr, "Cy", "", 1, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted rows pile up over the loop, so a refusal is measured against the count just
        // before it and not against 0.
        const auto before = books_rows();
        const auto command = c.counter_strike ? "matchmaking_cs2_result_submit" : "matchmaking_rl_result_submit";
        const auto call_args =
            c.counter_strike ? cs2_args(c.players) : args(host, {{"partyId", party_id}, {"players", c.players}});
        if (c.error.empty()) {
            const auto reply = ok(command, call_args);
            // Fatal, because the next checks index the first line.
            ASSERT_EQ(reply["players"].size(), 1u);
            EXPECT_EQ(reply["players"][0], c.first_line);
            // Compares the field names as lists, order included.
            EXPECT_EQ(keys_of(reply["players"][0]), keys_of(c.first_line));
        } else {
            EXPECT_EQ(err(command, call_args), c.error);
            EXPECT_EQ(books_rows(), before);
        }
    }
}

TEST_F(MmBooksTest, SubmitChecksSessionHostAndLineCount) {
    // Takes caller and party freely, unlike rl_submit, and expects a refusal.
    const auto rl = [&](std::int32_t caller, std::int64_t party, json players) {
        return err("matchmaking_rl_result_submit", args(caller, {{"partyId", party}, {"players", std::move(players)}}));
    };
    // Nine lines of which seven have a usable name. The refusal shows that the limit of 8 applies
    // to the lines as sent, before blank ones are dropped.
    auto with_blanks = named(7);
    with_blanks.push_back({{"player_name", "  "}});
    with_blanks.push_back({{"player_name", ""}});
    // The same for the other book: ten players and a bot make eleven lines, over the limit of 10,
    // although the bot would not be stored.
    auto with_bot = named(10);
    with_bot.push_back({{"player_name", "Bot Bob"}, {"steam_id", "BOT"}});
    // The call is wrapped in a function so that it runs inside the loop, under its own trace, and
    // not while the table is being built.
    struct Case {
        const char* name;
        std::function<std::string()> run;
        std::string error;
    };
    // A party that does not exist gets the same answer as a caller who is not its host, so the
    // reply does not reveal which of the two it was.
    const Case cases[] = {
        {"bad session",
         [&] {
             return err("matchmaking_rl_result_submit",
                        {{"token", "nope"}, {"partyId", party_id}, {"players", named(1)}});
         },
         "Session expirée, reconnecte-toi"},
        {"party member, not host", [&] { return rl(mate, party_id, named(1)); }, "Réservé à l'hôte de la partie."},
        {"no such party", [&] { return rl(host, 99999, named(1)); }, "Réservé à l'hôte de la partie."},
        {"no line", [&] { return rl(host, party_id, json::array()); }, "Aucun joueur à enregistrer."},
        {"nine lines, two blank", [&] { return rl(host, party_id, with_blanks); }, "Trop de joueurs (max 8)."},
        {"cs2 eleven lines, one a bot", [&] { return err("matchmaking_cs2_result_submit", cs2_args(with_bot)); },
         "Trop de joueurs (max 10)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.error);
    }
    // All the refusals together have written nothing. The two submissions that follow sit exactly
    // on the limits, 8 and 10, which are still allowed.
    EXPECT_EQ(books_rows(), 0);
    EXPECT_EQ(rl_submit(named(8))["players"].size(), 8u);
    EXPECT_EQ(cs2_submit(named(10))["players"].size(), 10u);
}

// Names are trimmed, blank names and exact "BOT" Steam ids are skipped, and a
// user id is kept only for a member of the party.
TEST_F(MmBooksTest, SubmitStoresLinesAsRecorded) {
    // Six lines go in and four are kept: the blank name and the exact "BOT" are dropped, while
    // "bot" and "BOT " stay because the comparison ignores neither case nor spaces. The 13 to 13
    // score leaves no winner, and the blank map is trimmed to an empty text.
    const auto reply = cs2_submit(json::array({
                                      {{"player_name", "  Ann  "}, {"user_id", mate}, {"score", 5}, {"kills", 1}},
                                      {{"player_name", "Zed"}, {"user_id", outsider}, {"score", 9}},
                                      {{"player_name", "   "}, {"score", 50}},
                                      {{"player_name", "Bot A"}, {"steam_id", "BOT"}},
                                      {{"player_name", "Bot B"}, {"steam_id", "bot"}, {"score", 5}, {"kills", 3}},
                                      {{"player_name", "Bot C"}, {"steam_id", "BOT "}},
                                  }),
                                  13, 13, "   ");
    EXPECT_EQ(reply["match_no"], 1);
    EXPECT_EQ(reply["map"], "");
    EXPECT_EQ(reply["winner_team"], nullptr);
    // The reply to a submission carries no time; the stats command further down returns the stored
    // one.
    EXPECT_EQ(reply["created_at"], "");
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"id", "party_id", "match_no", "map", "winner_team", "rounds_ct",
                                                        "rounds_t", "created_at", "players"}));
    // Zed leads with 9. Bot B and Ann both have 5, and 3 kills against 1 put Bot B ahead. Bot C
    // closes with 0.
    std::vector<std::string> names;
    for (const auto& line : reply["players"]) names.push_back(line["player_name"]);
    // Best score first, then most kills, then the order sent.
    EXPECT_EQ(names, (std::vector<std::string>{"Zed", "Bot B", "Ann", "Bot C"}));
    // Zed was sent with the outsider's id. Not being in the party costs the line its user id but
    // not its place in the book.
    EXPECT_EQ(reply["players"][0]["user_id"], nullptr);
    EXPECT_EQ(reply["players"][2]["user_id"], mate);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_cs2_match_players WHERE user_id = ?", outsider), 0);

    // The next number in the same party, with a score that has a winner: 16 to 3 goes to team 0.
    const auto second = cs2_submit(named(1), 16, 3, " Inferno ");
    EXPECT_EQ(second["match_no"], 2);
    EXPECT_EQ(second["map"], "Inferno");
    EXPECT_EQ(second["winner_team"], 0);

    // Read by the outsider: unlike recording, reading the book does not require being the host or
    // in the party.
    const auto book = ok("matchmaking_cs2_stats_get", args(outsider, {{"partyId", party_id}}));
    EXPECT_EQ(book["match_count"], 2);
    // Times are given in UTC to the second, with T and Z. The value depends on when the test runs,
    // so just its shape is checked.
    EXPECT_TRUE(std::regex_match(book["matches"][0]["created_at"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    // Matches are listed by ascending number, so the second one submitted is at index 1.
    EXPECT_EQ(book["matches"][1]["map"], "Inferno");
}

TEST_F(MmBooksTest, WinnersFollowGoalsAndRounds) {
    struct Case {
        const char* name;
        json players;
        json winner;
    };
    // A line is user, name, team, goals. In the first row team 2 has 3 goals against 2 for team 1
    // and the winner is 0, so goals of a team other than 1 count for side 0. Equal sums, 0 to 0
    // included, give null.
    const Case cases[] = {
        {"team 1 two goals, team 2 three",
         json::array({json::array({nullptr, "a", 1, 2}), json::array({nullptr, "b", 2, 3})}), 0},
        {"team 1 more", json::array({json::array({nullptr, "a", 1, 4}), json::array({nullptr, "b", 0, 3})}), 1},
        {"equal sums", json::array({json::array({nullptr, "a", 1, 2}), json::array({nullptr, "b", 0, 2})}), nullptr},
        {"all zero", named(2), nullptr},
        {"blank names count for the winner",
         json::array({json::array({nullptr, " ", 1, 5}), json::array({nullptr, "b", 0, 2})}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rl_submit(c.players)["winner_team"], c.winner);
    }
    // A list holding just a blank name is not the same as an empty list: the match is recorded
    // without lines, and its goal still decides the winner.
    const auto blank_only = rl_submit(json::array({{{"player_name", " "}, {"goals", 1}, {"team", 1}}}));
    EXPECT_EQ(blank_only["players"], json::array());
    EXPECT_EQ(blank_only["winner_team"], 1);
    // The five rows above each took a number in this party, so this match is number 6. A match
    // without lines uses up a number like any other.
    EXPECT_EQ(blank_only["match_no"], static_cast<int>(std::size(cases)) + 1);

    // In this book the winner comes from the rounds and not from the lines: more CT rounds mean 0,
    // more T rounds mean 1.
    const auto cs2 = [&](std::int32_t ct, std::int32_t t) { return cs2_submit(named(1), ct, t)["winner_team"]; };
    EXPECT_EQ(cs2(16, 10), 0);
    EXPECT_EQ(cs2(10, 16), 1);
    EXPECT_EQ(cs2(13, 13), nullptr);
    const auto all_bots = cs2_submit(json::array({{{"player_name", "x"}, {"steam_id", "BOT"}}}));
    EXPECT_EQ(all_bots["players"], json::array());
}

// Who a line is filed under, how entries merge, and their order.
TEST_F(MmBooksTest, PartyTotalsMergeByIdentityAndSortStably) {
    const auto ten = user("ten");
    const auto nine = user("nine");
    // Fixed ids are needed for the tie below. Entries with equal totals are ordered by a text key,
    // where "u:10" comes before "u:9", while ordering by number would put 9 first.
    exec("UPDATE users SET id = 10 WHERE id = ?", ten);
    exec("UPDATE users SET id = 9 WHERE id = ?", nine);
    join(party_id, 10);
    join(party_id, 9);
    join(party_id, 4);  // no account needed: membership is what counts
    // Match 1, team 0 wins.
    cs2_submit(json::array({
                   {{"player_name", "Four"}, {"user_id", 4}, {"score", 10}, {"kills", 2}},
                   {{"player_name", "Ann"}, {"score", 7}},
                   {{"player_name", "Sam"}, {"steam_id", "S1"}, {"score", 3}},
                   {{"player_name", "Empty"}, {"steam_id", ""}, {"score", 1}},
                   {{"player_name", "Ten"}, {"user_id", 10}, {"score", 5}, {"team", 1}},
                   {{"player_name", "Nine"}, {"user_id", 9}, {"score", 5}, {"team", 1}},
               }),
               16, 4);
    // Match 2, a draw.
    cs2_submit(json::array({
                   {{"player_name", "Quatre"}, {"user_id", 4}, {"score", 1}},
                   {{"player_name", "ANN"}, {"score", 2}},
                   {{"player_name", "Samuel"}, {"steam_id", "S1"}, {"score", 1}},
                   {{"player_name", "EMPTY"}, {"steam_id", ""}, {"score", 1}},
                   {{"player_name", "Sam"}, {"user_id", 4}, {"steam_id", "S1"}, {"score", 0}},
               }),
               13, 13);
    // Asked for by mate, who is in no line: the party's totals do not depend on the reader.
    const auto book = ok("matchmaking_cs2_stats_get", args(mate, {{"partyId", party_id}}));
    struct Row {
        json user_id;
        std::string name;
        int matches;
        int wins;
        int total;
    };
    std::vector<Row> got;
    for (const auto& e : book["aggregates"])
        got.push_back({e["user_id"], e["player_name"], e["matches"], e["wins"], e["total_score"]});
    // Four has 10 + 1 + 0 = 11 over three lines, Ann 7 + 2 = 9 and Sam 3 + 1 = 4. An entry keeps
    // the name it was first seen with, so "Four" stays over "Quatre" and "Ann" over "ANN". Match 2
    // was a draw, so no entry has more than the one win of match 1.
    const std::vector<Row> want = {
        {4, "Four", 3, 1, 11},                                   // one user under three names
        {nullptr, "Ann", 2, 1, 9},                               // names differing in case
        {10, "Ten", 1, 0, 5},                                    // equal totals: u:10 sorts before u:9
        {9, "Nine", 1, 0, 5},        {nullptr, "Sam", 2, 1, 4},  // one Steam id under two names
        {nullptr, "Empty", 2, 1, 2},
    };
    // Fatal, since the loop indexes both lists by the length of want.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(got[i].user_id, want[i].user_id);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].matches, want[i].matches);
        EXPECT_EQ(got[i].wins, want[i].wins);
        EXPECT_EQ(got[i].total, want[i].total);
    }
    EXPECT_EQ(keys_of(book["aggregates"][0]),
              (std::vector<std::string>{"user_id", "player_name", "matches", "wins", "kills", "deaths", "assists",
                                        "headshots", "total_score"}));

    // Equal totals: a user-less entry before a user's entry.
    const auto other = party("G", host);
    // User 9 has to join this new party as well; otherwise the line would lose its user id and the
    // tie would be between two entries without a user.
    join(other, 9);
    // Both lines give all nine fields, the last being the score of 3. The user's line is sent
    // first, so the result cannot come from the order of sending.
    ok("matchmaking_rl_result_submit",
       args(host, {{"partyId", other},
                   {"players", json::array({json::array({9, "Nine", 0, 0, 0, 0, 0, 0, 3}),
                                            json::array({nullptr, "zed", 0, 0, 0, 0, 0, 0, 3})})}}));
    const auto rl = ok("matchmaking_rl_stats_get", args(outsider, {{"partyId", other}}));
    EXPECT_EQ(rl["aggregates"][0]["player_name"], "zed");
    EXPECT_EQ(rl["aggregates"][1]["user_id"], 9);
    EXPECT_EQ(keys_of(rl), (std::vector<std::string>{"party_id", "match_count", "matches", "aggregates"}));

    // A party without matches and an id that belongs to no party read alike: an empty book and no
    // error.
    for (const std::int64_t empty : {party("G", host), std::int64_t{424242}}) {
        for (const char* command : {"matchmaking_rl_stats_get", "matchmaking_cs2_stats_get"}) {
            EXPECT_EQ(ok(command, args(mate, {{"partyId", empty}})), (json{{"party_id", empty},
                                                                           {"match_count", 0},
                                                                           {"matches", json::array()},
                                                                           {"aggregates", json::array()}}));
        }
    }
}

TEST_F(MmBooksTest, UserTotalsCountAllLinesAndListThirtyNewest) {
    // Nobody has recorded a line for mate yet, and the answer is still complete, with zeros and an
    // empty list.
    EXPECT_EQ(ok("matchmaking_rl_user_stats", args(mate)), (json{{"user_id", mate},
                                                                 {"matches", 0},
                                                                 {"wins", 0},
                                                                 {"goals", 0},
                                                                 {"assists", 0},
                                                                 {"saves", 0},
                                                                 {"shots", 0},
                                                                 {"demos", 0},
                                                                 {"total_score", 0},
                                                                 {"recent", json::array()}}));
    // 31 matches: the first 30 an hour apart and won by team 0, the last two
    // at the same moment, the last a draw.
    for (int n = 1; n <= 31; ++n) {
        // Match n is n hours after midnight, held at 30 from there on, so matches 30 and 31 share
        // 2026-01-02 06:00 and only the number can order them.
        const auto at = fmt::format("'2026-01-01 00:00:00' + INTERVAL {} HOUR", std::min(n, 30));
        // Inserted directly, because a submission cannot set the time of a match. The time is an
        // SQL expression and so goes into the statement's text; the other values are bound.
        const auto match_id = conn->exec(fmt::format("INSERT INTO mm_rl_matches (party_id, match_no, winner_team, "
                                                     "created_at) VALUES (?, ?, ?, {})",
                                                     at),
                                         party_id, n, n == 31 ? db::Value{nullptr} : db::Value{std::int64_t{0}})
                                  .last_insert_id;
        // One line per match on team 0 with 1 goal and a score of 10, so the totals can be told
        // from the number of matches: 31 goals and 310 points.
        exec(
            "INSERT INTO mm_rl_match_players (match_id, user_id, player_name, team, goals, score) VALUES (?, ?, "
            "'Mate', 0, 1, 10)",
            static_cast<std::int64_t>(match_id), mate);
    }
    const auto stats = ok("matchmaking_rl_user_stats", args(mate));
    EXPECT_EQ(stats["matches"], 31);
    // The draw counts as played but not as won, hence 30 of 31.
    EXPECT_EQ(stats["wins"], 30);
    EXPECT_EQ(stats["goals"], 31);
    EXPECT_EQ(stats["total_score"], 310);
    // The totals cover all 31 lines while the list stops at 30. The oldest, match 1, drops out,
    // and match 2 is at the end.
    ASSERT_EQ(stats["recent"].size(), 30u);
    EXPECT_EQ(stats["recent"][0]["match_no"], 31);  // same time: higher number first
    EXPECT_EQ(stats["recent"][0]["won"], false);
    EXPECT_EQ(stats["recent"][1]["match_no"], 30);
    EXPECT_EQ(stats["recent"][29]["match_no"], 2);
    // Thirty hours after midnight on January 1 is 06:00 on January 2.
    EXPECT_EQ(stats["recent"][1]["created_at"], "2026-01-02T06:00:00Z");
    EXPECT_EQ(keys_of(stats["recent"][0]),
              (std::vector<std::string>{"match_id", "party_id", "match_no", "created_at", "team", "won", "goals",
                                        "assists", "saves", "shots", "demos", "score"}));

    // The default 13 to 7 is won by team 0. The first line wins and the second, on team 1, loses,
    // which gives one win, two matches and 3 + 1 = 4 kills for the same user.
    cs2_submit(json::array({{{"player_name", "Mate"}, {"user_id", mate}, {"kills", 3}, {"score", 4}},
                            {{"player_name", "Mate again"}, {"user_id", mate}, {"kills", 1}, {"team", 1}}}));
    const auto cs2 = ok("matchmaking_cs2_user_stats", args(mate));
    EXPECT_EQ(cs2["matches"], 2);  // two lines of one match both count
    EXPECT_EQ(cs2["wins"], 1);
    EXPECT_EQ(cs2["kills"], 4);
    EXPECT_EQ(cs2["recent"][0]["map"], "Mirage");
    EXPECT_EQ(keys_of(cs2), (std::vector<std::string>{"user_id", "matches", "wins", "kills", "deaths", "assists",
                                                      "headshots", "total_score", "recent"}));
    EXPECT_EQ(err("matchmaking_cs2_user_stats", {{"token", " "}}), "Session expirée, reconnecte-toi");
}

// The tables are made once per process: a second ensure does not run the
// statements again (a dropped table stays dropped until the next process).
TEST_F(MmBooksTest, TablesAreEnsuredOncePerProcess) {
    auto ctx = test::routine_ctx(*backend_);
    // SetUp has already ensured the tables on this backend, so the calls below find the work
    // marked as done. One table of each game is dropped to watch both ensures.
    sql("DROP TABLE mm_rl_matches");
    sql("DROP TABLE mm_cs2_match_players");
    ensure_rl_result_tables(ctx);
    ensure_cs2_result_tables(ctx);
    // Still missing after the second ensure, so the statements were not run again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN "
                    "('mm_rl_matches', 'mm_cs2_match_players')"),
              0);
    // A second Backend on the same database stands for the next process: what has been ensured is
    // remembered per backend. Its first ensure creates the dropped tables, which also leaves the
    // schema whole again.
    Backend fresh([url = database().url()] { return url; }, 2);
    auto fresh_ctx = test::routine_ctx(fresh);
    ensure_rl_result_tables(fresh_ctx);
    ensure_cs2_result_tables(fresh_ctx);
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN "
                    "('mm_rl_matches', 'mm_cs2_match_players')"),
              2);
}

// The book's listed reads go through their indexes at a realistic size.
TEST_F(MmBooksTest, ListedReadsUseTheirIndexes) {
    for (const char* game : {"rl", "cs2"}) {
        // seq_1_to_20000 is a virtual table of MariaDB's Sequence engine. The 20,000 matches
        // spread over 500 parties, 40 each, so a read for one party should touch a small part of
        // the table.
        sql(fmt::format("INSERT INTO mm_{0}_matches (party_id, match_no) SELECT seq % 500, seq FROM seq_1_to_20000",
                        game));
        // Joining a two-row sequence doubles each match, giving 40,000 lines. Users come from the
        // match id modulo 3000, so one user has about 13 lines.
        sql(
            fmt::format("INSERT INTO mm_{0}_match_players (match_id, user_id, player_name) SELECT m.id, m.id % 3000, "
                        "'p' FROM mm_{0}_matches m JOIN seq_1_to_2",
                        game));
        // Refreshes the statistics the optimizer plans with. After a bulk insert they may lag
        // behind, and the plan could then be one for a nearly empty table.
        sql(fmt::format("ANALYZE TABLE mm_{0}_matches, mm_{0}_match_players", game));
    }
    // The queries are written out here, so a read that changes in the books has to be changed here
    // too for its plan to stay checked.
    const char* reads[] = {
        "SELECT id, match_no, winner_team FROM mm_rl_matches WHERE party_id = 7 ORDER BY match_no ASC",
        "SELECT user_id, player_name, score FROM mm_rl_match_players WHERE match_id = 7 ORDER BY score DESC, id ASC",
        "SELECT mp.team, mp.score, m.id AS match_id FROM mm_rl_match_players mp JOIN mm_rl_matches m ON m.id = "
        "mp.match_id WHERE mp.user_id = 7 ORDER BY m.created_at DESC, m.match_no DESC",
        "SELECT id, match_no, map FROM mm_cs2_matches WHERE party_id = 7 ORDER BY match_no ASC",
        "SELECT user_id, player_name, score FROM mm_cs2_match_players WHERE match_id = 7 ORDER BY score DESC, kills "
        "DESC, id ASC",
        "SELECT mp.team, mp.score, m.map FROM mm_cs2_match_players mp JOIN mm_cs2_matches m ON m.id = mp.match_id "
        "WHERE mp.user_id = 7 ORDER BY m.created_at DESC, m.match_no DESC",
        "SELECT COALESCE(MAX(match_no), 0) + 1 FROM mm_cs2_matches WHERE party_id = 7",
    };
    for (const char* read : reads) {
        SCOPED_TRACE(read);
        // EXPLAIN returns a row for each table in the plan, so both sides of a join are checked.
        for (const auto& row : conn->query_text(std::string("EXPLAIN ") + read)) {
            if (row.is_null("type")) continue;  // answered from the index alone ("optimized away")
            // ALL is a scan of the whole table, and a null key means that no index was chosen.
            // Either one would make the read slower as the books grow.
            EXPECT_NE(row.str("type"), "ALL");
            EXPECT_FALSE(row.is_null("key"));
        }
    }
}

// Matches recorded at once for one party all read the same next number; the
// unique key lets one through at a time and each other match takes the next
// free number: every match is stored, numbered 1 to n, with all its lines.
TEST_F(MmBooksTest, RacingSubmitsKeepNumbersAndLinesWhole) {
    constexpr int kRacers = 6;
    // What differs between the two games, so that one loop can race both: the command, its two
    // tables and the arguments of racer i.
    struct Book {
        const char* command;
        const char* matches;
        const char* lines;
        std::function<json(int)> args;
    };
    const Book books[] = {
        {"matchmaking_rl_result_submit", "mm_rl_matches", "mm_rl_match_players",
         [&](int i) {
             // Three lines per racer, named after it, as in r0-0 to r0-2.
             return args(host, {{"partyId", party_id}, {"players", named(3, fmt::format("r{}-", i))}});
         }},
        {"matchmaking_cs2_result_submit", "mm_cs2_matches", "mm_cs2_match_players",
         [&](int i) { return cs2_args(named(3, fmt::format("c{}-", i))); }},
    };
    for (const auto& book : books) {
        SCOPED_TRACE(book.command);
        // Sized before the threads start. Each thread writes its own element and the vector never
        // grows meanwhile, so no lock is needed.
        std::vector<test::CallResult> results(kRacers);
        {
            // The jthreads join when this block ends, so all results are complete before the loop
            // below reads them.
            std::vector<std::jthread> threads;
            for (int i = 0; i < kRacers; ++i)
                threads.emplace_back([&, i] { results[i] = call(book.command, book.args(i)); });
        }
        // A set, so a number handed out twice would leave fewer than six entries and fail the
        // comparison with 1 to 6.
        std::set<std::int64_t> numbers;
        for (const auto& r : results) {
            ASSERT_TRUE(r.ok) << r.error();
            numbers.insert(r.value["match_no"].get<std::int64_t>());
        }
        EXPECT_EQ(numbers, (std::set<std::int64_t>{1, 2, 3, 4, 5, 6}));
        // Checks the stored numbers as well as those in the answers.
        EXPECT_EQ(count(fmt::format("SELECT COUNT(DISTINCT match_no) FROM {}", book.matches)), kRacers);
        // Six matches with three lines each make 18. A repeated attempt that wrote its lines twice
        // would exceed that, and a lost one would fall short.
        EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM {}", book.lines)), 3 * kRacers);
        // Lines whose match does not exist: the left join keeps them with a null match. An attempt
        // that lost its number must not leave any behind.
        EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM {} p LEFT JOIN {} m ON m.id = p.match_id WHERE m.id IS NULL",
                                    book.lines, book.matches)),
                  0);
    }
}

}  // namespace
}  // namespace qzn
