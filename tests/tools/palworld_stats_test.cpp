// Group Palworld score weights through the dispatch: defaults without a row,
// clamping, who may store them, the case-insensitive group id, the party
// lookup, and two admins saving at once.
#include <string>
#include <thread>

#include "party_support.hpp"

namespace qzn::test {
namespace {

// One group, g1, with its owner, an admin and a plain member, plus an outsider who does not belong
// to it. The tests differ mainly in which of the four makes the call.
class PalworldWeightsTest : public PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        // Every test starts before the table exists, as a fresh install does.
        sql("DROP TABLE IF EXISTS group_palworld_stats");
        owner = user("owner");
        admin = user("admin");
        plain = user("plain");
        outsider = user("outsider");
        group("g1", owner);
        member("g1", admin, "admin");
        member("g1", plain);
    }

    json get(std::int32_t caller, const std::string& group) {
        return ok("palworld_stats_get", args(caller, {{"groupId", group}}));
    }
    // Only builds the arguments, so the same call can be passed to ok, err or a thread.
    json set_args(std::int32_t caller, const std::string& group, json config) {
        return args(caller, {{"groupId", group}, {"config", std::move(config)}});
    }
    // Answers 1 or 0. Tests of refused calls use it to show that not even the table was made;
    // rows() cannot serve there, as selecting from a missing table is an SQL error.
    std::int64_t table_count() {
        return count(
            "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
            "'group_palworld_stats'");
    }
    std::int64_t rows() { return count("SELECT COUNT(*) FROM group_palworld_stats"); }

    // The arguments are in the order that the array form of the config uses, so weights(10, 20,
    // 30, 40, 50) equals what [10, 20, 30, 40, 50] stores.
    static json weights(std::int64_t player, std::int64_t pal, std::int64_t normal, std::int64_t shiny,
                        std::int64_t boss) {
        return json{{"wPlayerLevel", player},
                    {"wPalLevel", pal},
                    {"wPalNormal", normal},
                    {"wPalShiny", shiny},
                    {"wPalBoss", boss}};
    }

    std::int32_t owner = 0;
    std::int32_t admin = 0;
    std::int32_t plain = 0;
    std::int32_t outsider = 0;
};

TEST_F(PalworldWeightsTest, AGroupWithoutWeightsReadsTheDefaultsAndWritesNothing) {
    const auto reply = get(plain, "g1");
    // Compared as text, which also fixes the order of the keys.
    EXPECT_EQ(reply.dump(), R"({"wPlayerLevel":5,"wPalLevel":1,"wPalNormal":1,"wPalShiny":2,"wPalBoss":3})");
    // This count can run only because the read above has made the table. It made no row in it.
    EXPECT_EQ(rows(), 0);
    // Any signed-in user may read any id, even one naming no group.
    EXPECT_EQ(get(outsider, "no-such-group"), weights(5, 1, 1, 2, 3));
    EXPECT_EQ(rows(), 0);
}

TEST_F(PalworldWeightsTest, StoredWeightsAreClampedAndAnsweredAsStored) {
    struct Case {
        json config;
        json stored;
    };
    // Each weight is held between 0 and 1000, so -4 becomes 0 and 5000 becomes 1000. The ends of
    // the 32-bit range are still readable numbers and are clamped, not refused. An array of five
    // is read by position.
    const Case cases[] = {
        {weights(5, 1, 1, 2, -4), weights(5, 1, 1, 2, 0)},
        {weights(5000, 1, 1, 2, 3), weights(1000, 1, 1, 2, 3)},
        {weights(1000, 0, 1000, 0, 1000), weights(1000, 0, 1000, 0, 1000)},
        {weights(-2147483648LL, 2147483647LL, 7, 8, 9), weights(0, 1000, 7, 8, 9)},
        {json::array({10, 20, 30, 40, 50}), weights(10, 20, 30, 40, 50)},
        // Other keys are skipped.
        {json{{"wPlayerLevel", 6}, {"wPalLevel", 2}, {"wPalNormal", 3}, {"wPalShiny", 4}, {"wPalBoss", 5}, {"x", 1}},
         weights(6, 2, 3, 4, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config.dump());
        EXPECT_EQ(ok("palworld_stats_set", set_args(admin, "g1", c.config)), c.stored);
        EXPECT_EQ(get(plain, "g1"), c.stored);
        // Reads the columns directly, so the check does not rest on the reply alone. The query has
        // no WHERE because the rounds keep overwriting the single row of g1.
        EXPECT_EQ(count("SELECT w_player_level + w_pal_level + w_pal_normal + w_pal_shiny + w_pal_boss FROM "
                        "group_palworld_stats"),
                  c.stored["wPlayerLevel"].get<std::int64_t>() + c.stored["wPalLevel"].get<std::int64_t>() +
                      c.stored["wPalNormal"].get<std::int64_t>() + c.stored["wPalShiny"].get<std::int64_t>() +
                      c.stored["wPalBoss"].get<std::int64_t>());
    }
    EXPECT_EQ(rows(), 1);
}

TEST_F(PalworldWeightsTest, AnUnreadableConfigIsRefusedAndStoresNothing) {
    // Clamping applies only to values that can be read as 32-bit integers: 2147483648 is one too
    // large and is refused, where 2147483647 would become 1000. An array must have exactly five
    // entries, and a number inside a string does not count.
    const json bad[] = {
        json{{"wPlayerLevel", 1}, {"wPalLevel", 1}, {"wPalNormal", 1}, {"wPalBoss", 1}},  // no wPalShiny
        json{{"wPlayerLevel", 1}, {"wPalLevel", 1}, {"wPalNormal", 1}, {"wPalShiny", 2.5}, {"wPalBoss", 1}},
        json::array({1, 2, 3, 4}),
        json::array({1, 2, 3, 4, 5, 6}),
        weights(2147483648LL, 1, 1, 1, 1),
        json{{"wPlayerLevel", "1"}, {"wPalLevel", 1}, {"wPalNormal", 1}, {"wPalShiny", 1}, {"wPalBoss", 1}},
        json("5,1,1,2,3"),
    };
    for (const auto& config : bad) {
        SCOPED_TRACE(config.dump());
        const auto error = err("palworld_stats_set", set_args(admin, "g1", config));
        EXPECT_NE(error.find("invalid args `config`"), std::string::npos) << error;
    }
    // The config is read before the table is made, so a refused one leaves no trace in the
    // database.
    EXPECT_EQ(table_count(), 0);
}

TEST_F(PalworldWeightsTest, OnlyGroupAdminsAndThePlatformOwnerStoreWeights) {
    EXPECT_EQ(err("palworld_stats_set", set_args(plain, "g1", weights(9, 9, 9, 9, 9))),
              "Réservé aux admins du groupe.");
    EXPECT_EQ(err("palworld_stats_set", set_args(outsider, "g1", weights(9, 9, 9, 9, 9))),
              "Réservé aux admins du groupe.");
    // The right to store is checked before the table is made.
    EXPECT_EQ(table_count(), 0);
    EXPECT_EQ(ok("palworld_stats_set", set_args(owner, "g1", weights(3, 1, 1, 1, 1))), weights(3, 1, 1, 1, 1));
    EXPECT_EQ(ok("palworld_stats_set", set_args(admin, "g1", weights(4, 1, 1, 1, 1))), weights(4, 1, 1, 1, 1));
    // Tried again now that a row exists, since the first refusals ran without a table. The read
    // below shows that the 9s did not get through.
    EXPECT_EQ(err("palworld_stats_set", set_args(plain, "g1", weights(9, 9, 9, 9, 9))),
              "Réservé aux admins du groupe.");
    EXPECT_EQ(get(plain, "g1"), weights(4, 1, 1, 1, 1));
    // The platform owner may store weights for a group he is not a member of.
    make_platform_owner(outsider);
    EXPECT_EQ(ok("palworld_stats_set", set_args(outsider, "g1", weights(7, 1, 2, 3, 4))), weights(7, 1, 2, 3, 4));
}

TEST_F(PalworldWeightsTest, GroupIdsAreTrimmedAndComparedWithoutLetterCase) {
    ok("palworld_stats_set", set_args(admin, "  g1 ", weights(6, 1, 2, 3, 4)));
    // The spaces are gone from the stored id as well, not just ignored in the comparison.
    EXPECT_EQ(text("SELECT group_id FROM group_palworld_stats"), "g1");
    for (const char* id : {"g1", "G1", " G1  "}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(get(plain, id), weights(6, 1, 2, 3, 4));
    }
    // The other spelling must find the existing row and update it. A second row would make later
    // reads depend on which one is found.
    ok("palworld_stats_set", set_args(admin, "G1", weights(8, 1, 2, 3, 4)));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(get(plain, "g1"), weights(8, 1, 2, 3, 4));
}

TEST_F(PalworldWeightsTest, RefusalsComeInTheirOrder) {
    // Two things are wrong here, a dead session and a blank group id. The session must be the one
    // reported, so the group is not looked at for a caller who is not signed in.
    const json dead = {{"token", "no-such-session"}, {"groupId", "   "}, {"config", weights(1, 1, 1, 1, 1)}};
    EXPECT_EQ(err("palworld_stats_get", dead), "Session expirée, reconnecte-toi");
    EXPECT_EQ(err("palworld_stats_set", dead), "Session expirée, reconnecte-toi");
    EXPECT_EQ(err("palworld_stats_for_party", {{"token", " "}, {"partyId", 1}}), "Session expirée, reconnecte-toi");
    EXPECT_EQ(err("palworld_stats_get", args(admin, {{"groupId", "  "}})), "Groupe manquant");
    // The caller is an admin of g1, but a blank id names no group, and that is reported before any
    // question of rights.
    EXPECT_EQ(err("palworld_stats_set", set_args(admin, "", weights(1, 1, 1, 1, 1))), "Groupe manquant");
    const auto decimal = err("palworld_stats_for_party", args(admin, {{"partyId", 1.5}}));
    EXPECT_NE(decimal.find("invalid args `partyId`"), std::string::npos) << decimal;
    EXPECT_EQ(table_count(), 0);
}

TEST_F(PalworldWeightsTest, APartyReadsTheWeightsOfItsGroup) {
    const auto stored = party("g1", plain);
    group("g2", outsider);
    // This party's group never gets a row, so it must read the defaults even after g1 has stored
    // weights.
    const auto unset = party("g2", outsider);
    // An unknown party answers the defaults without making the table.
    EXPECT_EQ(ok("palworld_stats_for_party", args(plain, {{"partyId", 999999}})), weights(5, 1, 1, 2, 3));
    EXPECT_EQ(table_count(), 0);
    ok("palworld_stats_set", set_args(admin, "G1", weights(9, 2, 0, 4, 1000)));
    // The outsider is not a member of g1, so reading through a party asks for no membership
    // either. The weights were saved under "G1" and the party belongs to "g1", so this lookup
    // ignores letter case too.
    EXPECT_EQ(ok("palworld_stats_for_party", args(outsider, {{"partyId", stored}})), weights(9, 2, 0, 4, 1000));
    EXPECT_EQ(ok("palworld_stats_for_party", args(plain, {{"partyId", unset}})), weights(5, 1, 1, 2, 3));
}

TEST_F(PalworldWeightsTest, AColumnThatDoesNotReadKeepsItsDefault) {
    ok("palworld_stats_set", set_args(admin, "g1", weights(9, 9, 9, 9, 9)));
    // A client of another version widened a column and stored a number past
    // 32 bits in it.
    sql("ALTER TABLE group_palworld_stats MODIFY w_pal_shiny BIGINT NOT NULL DEFAULT 2");
    sql("UPDATE group_palworld_stats SET w_pal_shiny = 99999999999");
    // Only the column that does not fit falls back, to its default of 2. The other four keep their
    // stored 9 and the read does not fail as a whole.
    EXPECT_EQ(get(plain, "g1"), weights(9, 9, 9, 2, 9));
}

TEST_F(PalworldWeightsTest, TwoAdminsSavingAtOnceLeaveOneWholeRow) {
    // No value of one set stands at the same place in the other, so a row mixed from both saves,
    // such as 1, 20, 3, 40, 5, would equal neither.
    const auto a = weights(1, 2, 3, 4, 5);
    const auto b = weights(10, 20, 30, 40, 50);
    for (int round = 0; round < 5; ++round) {
        // The two calls spell the group id differently but aim at the same row. In the first round
        // the table does not exist yet, so they also meet while making it.
        std::thread first([&] { call("palworld_stats_set", set_args(admin, "g1", a)); });
        std::thread second([&] { call("palworld_stats_set", set_args(owner, "G1", b)); });
        first.join();
        second.join();
        // Read only after both threads have joined, so the row is final. Which save wins is left
        // open.
        const auto now = get(plain, "g1");
        EXPECT_TRUE(now == a || now == b) << now.dump();
    }
    EXPECT_EQ(rows(), 1);
}

TEST_F(PalworldWeightsTest, TheTableIsMadeOncePerProcess) {
    get(plain, "g1");
    // The first read has made the table, and the process remembers that. After this drop the next
    // read does not make it again but fails.
    sql("DROP TABLE group_palworld_stats");
    const auto error = err("palworld_stats_get", args(plain, {{"groupId", "g1"}}));
    // Finding the prefix at position 0 means the message starts with it. What follows comes from
    // the database and is not compared.
    EXPECT_EQ(error.rfind("read palworld stats: ", 0), 0u) << error;
}

}  // namespace
}  // namespace qzn::test
