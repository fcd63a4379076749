#include <gtest/gtest.h>

#include "quest_support.hpp"

namespace qzn::test {
namespace {

const std::string kTaken = "Quête déjà prise par un autre joueur.";
const std::string kBusyLyon = "Tu as déjà une quête active à Lyon — termine-la avant.";
const std::string kBusyFrance = "Tu as déjà une quête active pour France — termine-la avant.";
const std::string kNoSlot = "slot fetch: no rows returned by a query that expected to return at least one row";

class QuestSlotHoldsTest : public QuestTest {
protected:
    void SetUp() override {
        QuestTest::SetUp();
        for (const char* uid : {"l1", "l2", "l3"}) slot(uid);
        slot("p1", "city", "Paris");
        slot("lyon-us", "city", "Lyon", "USA");
        slot("f1", "country", "", "France");
        slot("f2", "country", "", "France");
    }
    json claim(std::int32_t who, const std::string& uid) { return ok("quest_slots_claim", args(who, {{"uid", uid}})); }
    std::string claim_error(std::int32_t who, const std::string& uid) {
        return err("quest_slots_claim", args(who, {{"uid", uid}}));
    }
};

TEST_F(QuestSlotHoldsTest, AClaimLocksTheSlotToTheCaller) {
    const auto s = ok("quest_slots_claim", args(alice, {{"uid", "  l1  "}}));
    EXPECT_EQ(s["uid"], "l1");
    EXPECT_EQ(s["lockedByUserId"], alice);
    EXPECT_EQ(s["lockedByUsername"], "alice");
    EXPECT_EQ(s["lockedAt"].get<std::string>().size(), 20u);
    EXPECT_TRUE(s["completedAt"].is_null());
}

TEST_F(QuestSlotHoldsTest, ClaimRefusalsComeInTheirOrder) {
    claim(bob, "l2");
    slot("done");
    exec(
        "UPDATE city_quest_slots SET locked_by_user_id = ?, completed_at = NOW(), completed_by_user_id = ? WHERE "
        "uid = 'done'",
        alice, alice);
    slot("gone");
    exec("UPDATE city_quest_slots SET cancelled_at = NOW() WHERE uid = 'gone'");
    // A value outside the enumeration is stored as its empty value.
    slot("odd", "city");
    exec("UPDATE IGNORE city_quest_slots SET scope = 'region' WHERE uid = 'odd'");
    struct Case {
        std::string uid;
        std::string error;
    };
    // Before Alice holds anything: a held, a completed or a cancelled slot is taken.
    const std::vector<Case> free_caller = {
        {"l2", kTaken},      {"done", kTaken},  {"gone", kTaken},
        {"   ", "uid vide"}, {"nope", kNoSlot}, {"odd", "scope invalide"},
    };
    for (const auto& c : free_caller) EXPECT_EQ(claim_error(alice, c.uid), c.error) << c.uid;
    claim(alice, "l1");
    // Once she holds an open Lyon slot the zone rule comes first, also for
    // the slot she holds and for one somebody else holds.
    const std::vector<Case> busy_caller = {{"l1", kBusyLyon}, {"l3", kBusyLyon}, {"l2", kBusyLyon}};
    for (const auto& c : busy_caller) EXPECT_EQ(claim_error(alice, c.uid), c.error) << c.uid;
    claim(alice, "f1");
    EXPECT_EQ(claim_error(alice, "f2"), kBusyFrance);
    EXPECT_EQ(err("quest_slots_claim", {{"token", "nope"}, {"uid", "l3"}}), "Session expirée, reconnecte-toi");
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM city_quest_slots WHERE locked_by_user_id = ? AND completed_at IS NULL", alice), 2);
}

TEST_F(QuestSlotHoldsTest, ZonesAreCountedApart) {
    // Two cities, a city of the same name in another country and the country.
    for (const char* uid : {"l1", "p1", "lyon-us", "f1"}) claim(alice, uid);
    // A completed slot no longer counts.
    exec("UPDATE city_quest_slots SET completed_at = NOW(), completed_by_user_id = locked_by_user_id WHERE uid = 'l1'");
    const auto next = claim(alice, "l2");
    EXPECT_EQ(next["lockedByUserId"], alice);
    // A free slot of an earlier day is claimed like any other; an open one
    // held since then still blocks its city.
    slot("old-paris", "city", "Paris", "France", "2026-12-01");
    EXPECT_EQ(claim_error(alice, "old-paris"), "Tu as déjà une quête active à Paris — termine-la avant.");
    EXPECT_EQ(claim(bob, "old-paris")["lockedByUserId"], bob);
}

TEST_F(QuestSlotHoldsTest, PlayersRacingForOneSlotGetOneHolder) {
    const std::int32_t players[] = {alice, bob, carol, dave};
    const auto won = race(
        4, "quest_slots_claim",
        [&](int i) {
            return args(players[i], {{"uid", "l1"}});
        },
        kTaken);
    EXPECT_EQ(won, 1);
}

TEST_F(QuestSlotHoldsTest, OnePlayerRacingForSlotsOfACityGetsOne) {
    for (int round = 0; round < 5; ++round) {
        exec("UPDATE city_quest_slots SET locked_by_user_id = NULL, locked_at = NULL");
        const auto won = race(
            3, "quest_slots_claim",
            [&](int i) {
                return args(alice, {{"uid", "l" + std::to_string(i + 1)}});
            },
            kBusyLyon);
        EXPECT_EQ(won, 1) << "round " << round;
        EXPECT_EQ(count("SELECT COUNT(*) FROM city_quest_slots WHERE locked_by_user_id = ?", alice), 1);
    }
}

}  // namespace
}  // namespace qzn::test
