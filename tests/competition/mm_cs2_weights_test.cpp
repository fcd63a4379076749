// Group Counter-Strike 2 weights through the dispatch: defaults, clamps,
// who may store them, the case-insensitive group id and the party lookup.
#include <cmath>
#include <limits>
#include <string>

#include "party_support.hpp"

namespace qzn::test {
namespace {

class Cs2WeightsTest : public PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        // Every test starts before the table exists, as a fresh install does.
        sql("DROP TABLE IF EXISTS group_cs2_stats");
        owner = user("owner");
        admin = user("admin");
        plain = user("plain");
        outsider = user("outsider");
        group("g1", owner);
        member("g1", admin, "admin");
        member("g1", plain);
    }

    json get(std::int32_t caller, const std::string& group) {
        return ok("cs2_stats_get", args(caller, {{"groupId", group}}));
    }
    json set_args(std::int32_t caller, const std::string& group, json config) {
        return args(caller, {{"groupId", group}, {"config", std::move(config)}});
    }
    std::int64_t rows() { return count("SELECT COUNT(*) FROM group_cs2_stats"); }

    static json weights(double kill, double assist, double death) {
        return json{{"wKill", kill}, {"wAssist", assist}, {"wDeath", death}};
    }

    std::int32_t owner = 0;
    std::int32_t admin = 0;
    std::int32_t plain = 0;
    std::int32_t outsider = 0;
};

TEST_F(Cs2WeightsTest, AGroupWithoutWeightsReadsTheDefaultsAndWritesNothing) {
    const auto reply = get(plain, "g1");
    EXPECT_EQ(reply.dump(), R"({"wKill":2.0,"wAssist":0.5,"wDeath":1.0})");
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"wKill", "wAssist", "wDeath"}));
    EXPECT_EQ(rows(), 0);
    // Any signed-in user may read any id, even one naming no group.
    EXPECT_EQ(get(outsider, "no-such-group"), weights(2, 0.5, 1));
}

TEST_F(Cs2WeightsTest, StoredWeightsAreClampedAndAnsweredAsStored) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        json config;
        json stored;
    };
    const Case cases[] = {
        {weights(1000, -250, 0.25), weights(100, -100, 0.25)},
        {weights(0, 0, 0), weights(0, 0, 0)},
        {weights(100, -100, -3.5), weights(100, -100, -3.5)},
        {json::array({3, 1, 0.5}), weights(3, 1, 0.5)},
        // Integers read as the same numbers; other keys are skipped.
        {json{{"wKill", 4}, {"wAssist", 2}, {"wDeath", 1}, {"extra", "x"}}, weights(4, 2, 1)},
        // Values that are not finite numbers are stored as 0.
        {weights(inf, -inf, std::nan("")), weights(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config.dump());
        EXPECT_EQ(ok("cs2_stats_set", set_args(admin, "g1", c.config)), c.stored);
        EXPECT_EQ(get(plain, "g1"), c.stored);
    }
    EXPECT_EQ(rows(), 1);
}

TEST_F(Cs2WeightsTest, AnUnreadableConfigIsRefusedAndStoresNothing) {
    const json bad[] = {
        json{{"wKill", 1}, {"wAssist", 2}},                   // no wDeath
        json::array({1, 2}),                                  // two numbers
        json::array({1, 2, 3, 4}),                            // four numbers
        json{{"wKill", "1"}, {"wAssist", 2}, {"wDeath", 3}},  // a text
        json("1,2,3"),
    };
    for (const auto& config : bad) {
        SCOPED_TRACE(config.dump());
        const auto error = err("cs2_stats_set", set_args(admin, "g1", config));
        EXPECT_NE(error.find("invalid args `config`"), std::string::npos) << error;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                    "'group_cs2_stats'"),
              0);
}

TEST_F(Cs2WeightsTest, OnlyGroupAdminsAndThePlatformOwnerStoreWeights) {
    EXPECT_EQ(err("cs2_stats_set", set_args(plain, "g1", weights(5, 5, 5))), "Réservé aux admins du groupe.");
    EXPECT_EQ(err("cs2_stats_set", set_args(outsider, "g1", weights(5, 5, 5))), "Réservé aux admins du groupe.");
    EXPECT_EQ(get(plain, "g1"), weights(2, 0.5, 1));

    EXPECT_EQ(ok("cs2_stats_set", set_args(owner, "g1", weights(3, 0, 1))), weights(3, 0, 1));
    EXPECT_EQ(ok("cs2_stats_set", set_args(admin, "g1", weights(4, 0, 1))), weights(4, 0, 1));
    // The platform owner may store weights for any group id, member or not.
    make_platform_owner(outsider);
    EXPECT_EQ(ok("cs2_stats_set", set_args(outsider, "other", weights(7, 1, 2))), weights(7, 1, 2));
    EXPECT_EQ(get(plain, "other"), weights(7, 1, 2));
}

TEST_F(Cs2WeightsTest, GroupIdsAreTrimmedAndComparedWithoutLetterCase) {
    ok("cs2_stats_set", set_args(admin, "  g1 ", weights(6, 1, 2)));
    EXPECT_EQ(text("SELECT group_id FROM group_cs2_stats"), "g1");
    for (const char* id : {"g1", "G1", " G1  ", "g1 "}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(get(plain, id), weights(6, 1, 2));
    }
    // A differently written id of the same group overwrites the one row.
    ok("cs2_stats_set", set_args(admin, "G1", weights(8, 1, 2)));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(get(plain, "g1"), weights(8, 1, 2));
}

TEST_F(Cs2WeightsTest, RefusalsComeInTheirOrder) {
    const json dead = {{"token", "no-such-session"}, {"groupId", "   "}, {"config", weights(1, 1, 1)}};
    EXPECT_EQ(err("cs2_stats_get", dead), "Session expirée, reconnecte-toi");
    EXPECT_EQ(err("cs2_stats_set", dead), "Session expirée, reconnecte-toi");
    EXPECT_EQ(err("cs2_stats_for_party", {{"token", "no-such-session"}, {"partyId", 1}}),
              "Session expirée, reconnecte-toi");
    EXPECT_EQ(err("cs2_stats_get", args(admin, {{"groupId", "  "}})), "Groupe manquant");
    EXPECT_EQ(err("cs2_stats_set", set_args(admin, "", weights(1, 1, 1))), "Groupe manquant");
    const auto decimal = err("cs2_stats_for_party", args(admin, {{"partyId", 1.5}}));
    EXPECT_NE(decimal.find("invalid args `partyId`"), std::string::npos) << decimal;
}

TEST_F(Cs2WeightsTest, APartyReadsTheWeightsOfItsGroup) {
    const auto stored = party("g1", plain);
    group("g2", outsider);
    const auto unset = party("g2", outsider);

    // An unknown party answers the defaults without making the table.
    EXPECT_EQ(ok("cs2_stats_for_party", args(plain, {{"partyId", 999999}})), weights(2, 0.5, 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                    "'group_cs2_stats'"),
              0);

    ok("cs2_stats_set", set_args(admin, "G1", weights(9, 1.5, 0.5)));
    EXPECT_EQ(ok("cs2_stats_for_party", args(outsider, {{"partyId", stored}})), weights(9, 1.5, 0.5));
    EXPECT_EQ(ok("cs2_stats_for_party", args(plain, {{"partyId", unset}})), weights(2, 0.5, 1));
}

TEST_F(Cs2WeightsTest, TheTableIsMadeOncePerProcess) {
    get(plain, "g1");
    // Once made, no later call makes it again: a table dropped behind the
    // process's back shows as a read failure instead.
    sql("DROP TABLE group_cs2_stats");
    const auto error = err("cs2_stats_get", args(plain, {{"groupId", "g1"}}));
    EXPECT_EQ(error.rfind("read cs2 stats: ", 0), 0u) << error;
}

}  // namespace
}  // namespace qzn::test
