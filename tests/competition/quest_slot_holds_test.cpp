/*
 * Drives the claim, release, progress and own-list commands for quest slots as the fixture's
 * players, and compares the answered JSON or the refusal text. SetUp puts seven free slots into a
 * freshly emptied table, and the tests then mix commands with direct SQL, which writes states such
 * as a cancelled slot, an aged lock or a fixed completion time. The outcome of a call often hangs
 * on what the same player already holds, so the order of the calls inside a test matters. Two
 * tests send claims at the same time to check that only one of them wins.
 */
#include <gtest/gtest.h>

#include "quest_support.hpp"

namespace qzn::test {
namespace {

// The texts are compared whole, so a change of wording, accent or dash in the commands has to be
// made here too.
const std::string kTaken = "Quête déjà prise par un autre joueur.";
const std::string kBusyLyon = "Tu as déjà une quête active à Lyon — termine-la avant.";
const std::string kBusyFrance = "Tu as déjà une quête active pour France — termine-la avant.";
const std::string kCannotRelease = "Tu ne peux pas libérer cette quête.";
// Answered when the uid matches no row, by claim and progress alike; release gives kCannotRelease
// for such a uid instead.
const std::string kNoSlot = "slot fetch: no rows returned by a query that expected to return at least one row";

class QuestSlotHoldsTest : public QuestTest {
protected:
    // The base SetUp comes first because it creates the slot table and empties it; rows seeded
    // before it would be lost.
    void SetUp() override {
        QuestTest::SetUp();
        // These three take the defaults of slot(): city scope, Lyon, France, 2026-12-15. They
        // share one zone, so a player holding one of them open is refused the others.
        for (const char* uid : {"l1", "l2", "l3"}) slot(uid);
        slot("p1", "city", "Paris");
        // Same city name as l1 but another country, to show that the country is part of a city's
        // zone.
        slot("lyon-us", "city", "Lyon", "USA");
        slot("f1", "country", "", "France");
        slot("f2", "country", "", "France");
    }
    json claim(std::int32_t who, const std::string& uid) { return ok("quest_slots_claim", args(who, {{"uid", uid}})); }
    std::string claim_error(std::int32_t who, const std::string& uid) {
        return err("quest_slots_claim", args(who, {{"uid", uid}}));
    }
    json progress(std::int32_t who, const std::string& uid, json extra) {
        // The uid argument overwrites a uid already in extra, which is taken by value so that the
        // caller's case data stays unchanged.
        extra["uid"] = uid;
        return ok("quest_slots_progress", args(who, std::move(extra)));
    }
};

TEST_F(QuestSlotHoldsTest, AClaimLocksTheSlotToTheCaller) {
    const auto s = ok("quest_slots_claim", args(alice, {{"uid", "  l1  "}}));
    EXPECT_EQ(s["uid"], "l1");
    EXPECT_EQ(s["lockedByUserId"], alice);
    EXPECT_EQ(s["lockedByUsername"], "alice");
    // A time such as 2026-12-15T10:00:00Z has 20 characters. Only the length is checked, as the
    // moment of the claim is not known here.
    EXPECT_EQ(s["lockedAt"].get<std::string>().size(), 20u);
    EXPECT_TRUE(s["completedAt"].is_null());
    // A uid past 220 characters is cut to them before the look-up.
    const std::string long_uid(220, 'x');
    // Alice already holds l1, so this slot lies in Nice; in Lyon the claim would be refused as
    // busy before the cut uid could be seen to work.
    slot(long_uid, "city", "Nice");
    EXPECT_EQ(ok("quest_slots_claim", args(alice, {{"uid", long_uid + "yyyy"}}))["uid"], long_uid);
}

TEST_F(QuestSlotHoldsTest, ClaimRefusalsComeInTheirOrder) {
    claim(bob, "l2");
    slot("done");
    // The slot is locked by Alice but also completed. Left open, it would count as her Lyon quest
    // and the cases below would answer kBusyLyon instead of kTaken.
    exec(
        "UPDATE city_quest_slots SET locked_by_user_id = ?, completed_at = NOW(), completed_by_user_id = ? WHERE "
        "uid = 'done'",
        alice, alice);
    slot("gone");
    exec("UPDATE city_quest_slots SET cancelled_at = NOW() WHERE uid = 'gone'");
    // A value outside the enumeration is stored as its empty value.
    slot("odd", "city");
    // IGNORE turns the error that strict SQL mode raises for such a value into a warning, so the
    // row can be brought into this state.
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
    // The cases share one caller, so each relies on the earlier refusals having locked nothing;
    // the claim of l1 after the loop would fail otherwise.
    for (const auto& c : free_caller) EXPECT_EQ(claim_error(alice, c.uid), c.error) << c.uid;
    claim(alice, "l1");
    // Once she holds an open Lyon slot the zone rule comes first, also for
    // the slot she holds and for one somebody else holds.
    const std::vector<Case> busy_caller = {{"l1", kBusyLyon}, {"l3", kBusyLyon}, {"l2", kBusyLyon}};
    for (const auto& c : busy_caller) EXPECT_EQ(claim_error(alice, c.uid), c.error) << c.uid;
    // Accepted although l1 is still open: a country slot and a city slot of that country are
    // separate zones.
    claim(alice, "f1");
    EXPECT_EQ(claim_error(alice, "f2"), kBusyFrance);
    EXPECT_EQ(err("quest_slots_claim", {{"token", "nope"}, {"uid", "l3"}}), "Session expirée, reconnecte-toi");
    // The two are l1 and f1. The row "done" also carries Alice's id but is left out by its
    // completion date.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM city_quest_slots WHERE locked_by_user_id = ? AND completed_at IS NULL", alice), 2);
}

TEST_F(QuestSlotHoldsTest, ZonesAreCountedApart) {
    // Two cities, a city of the same name in another country and the country.
    for (const char* uid : {"l1", "p1", "lyon-us", "f1"}) claim(alice, uid);
    // A completed slot no longer counts.
    progress(alice, "l1", {{"step", 1}});
    // A seeded slot has a total of 1, so the step above completed l1 and opened Lyon to Alice
    // again.
    const auto next = claim(alice, "l2");
    EXPECT_EQ(next["lockedByUserId"], alice);
    // A free slot of an earlier day is claimed like any other; an open one
    // held since then still blocks its city.
    slot("old-paris", "city", "Paris", "France", "2026-12-01");
    // Alice's p1 is dated 2026-12-15 and this slot 2026-12-01, so the refusal shows that the day
    // is no part of the zone.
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
        // Frees the winner's slot of the round before. With that lock left in place Alice would
        // still be busy in Lyon and the next round would have no winner.
        exec("UPDATE city_quest_slots SET locked_by_user_id = NULL, locked_at = NULL");
        const auto won = race(
            3, "quest_slots_claim",
            [&](int i) {
                // The calls go for l1, l2 and l3, three different rows, so guarding the claimed
                // row alone would not keep two of them from succeeding.
                return args(alice, {{"uid", "l" + std::to_string(i + 1)}});
            },
            kBusyLyon);
        EXPECT_EQ(won, 1) << "round " << round;
        // The table is counted as well as the answers, to catch a second lock stored by a call
        // that reported a refusal.
        EXPECT_EQ(count("SELECT COUNT(*) FROM city_quest_slots WHERE locked_by_user_id = ?", alice), 1);
    }
}

TEST_F(QuestSlotHoldsTest, OnlyTheHolderReleasesAnOpenSlot) {
    claim(bob, "l2");
    claim(alice, "p1");
    progress(alice, "p1", {{"step", 1}});
    struct Case {
        std::string uid;
        std::string error;
    };
    // Held by Bob, free, completed by Alice herself and unknown: the four answer with the same
    // text, so the caller can't tell them apart.
    const std::vector<Case> cases = {
        {"l2", kCannotRelease},   {"l3", kCannotRelease}, {"p1", kCannotRelease},
        {"nope", kCannotRelease}, {" ", "uid vide"},
    };
    for (const auto& c : cases) EXPECT_EQ(err("quest_slots_release", args(alice, {{"uid", c.uid}})), c.error) << c.uid;

    claim(alice, "l1");
    // Raising the total to 5 keeps the slot open at step 2. With the stored total of 1 the step
    // would complete it and the release would be refused.
    progress(alice, "l1", {{"step", 2}, {"progressTotal", 5}});
    const auto freed = ok("quest_slots_release", args(alice, {{"uid", " l1 "}}));
    // Release takes the step back to 0 but leaves the total at the 5 the holder had set.
    EXPECT_EQ(freed["progressStep"], 0);
    EXPECT_EQ(freed["progressTotal"], 5);
    EXPECT_TRUE(freed["lockedByUserId"].is_null());
    EXPECT_TRUE(freed["lockedAt"].is_null());
    EXPECT_TRUE(freed["lockedByUsername"].is_null());
    // Anyone may take it again (Bob still holds his own Lyon slot).
    EXPECT_EQ(claim(carol, "l1")["lockedByUsername"], "carol");
}

TEST_F(QuestSlotHoldsTest, ProgressCapsClampsAndCompletesOnce) {
    struct Case {
        json extra;
        int step;
        int total;
        bool completed;
    };
    // The total is settled first, between 1 and 1000000, then the step is held between 0 and that
    // total. Step 2 with total -4 becomes total 1, step 1, and so completes. A null total counts
    // as none given: the stored 1 stays and step 4 is cut to 1.
    const std::vector<Case> cases = {
        {{{"step", 3}}, 1, 1, true},
        {{{"step", -3}}, 0, 1, false},
        {{{"step", 0}, {"progressTotal", 0}}, 0, 1, false},
        {{{"step", 2}, {"progressTotal", -4}}, 1, 1, true},
        {{{"step", 2}, {"progressTotal", 5000000}}, 2, 1000000, false},
        {{{"step", 4}, {"progressTotal", 10}}, 4, 10, false},
        {{{"step", 4}, {"progressTotal", nullptr}}, 1, 1, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto uid = "c" + std::to_string(n++);
        // A city of its own for each case, because slots left open by earlier cases would block
        // further claims in the same city.
        slot(uid, "city", "City" + uid);
        claim(alice, uid);
        const auto s = progress(alice, " " + uid + " ", c.extra);
        EXPECT_EQ(s["progressStep"], c.step) << c.extra.dump();
        EXPECT_EQ(s["progressTotal"], c.total) << c.extra.dump();
        EXPECT_EQ(!s["completedAt"].is_null(), c.completed) << c.extra.dump();
        EXPECT_EQ(s["completedByUserId"], c.completed ? json(alice) : json(nullptr)) << c.extra.dump();
    }
}

TEST_F(QuestSlotHoldsTest, ACompletedSlotKeepsItsFirstCompletion) {
    claim(alice, "l1");
    progress(alice, "l1", {{"step", 2}, {"progressTotal", 2}});
    // A fixed past time makes a rewritten completion visible; two calls within the same second
    // could not be told apart.
    exec("UPDATE city_quest_slots SET completed_at = '2026-12-15 10:00:00' WHERE uid = 'l1'");
    // Step 9 is cut to the total of 2 and reaches it again, yet the first completion date stands.
    const auto again = progress(alice, "l1", {{"step", 9}});
    EXPECT_EQ(again["completedAt"], "2026-12-15T10:00:00Z");
    EXPECT_EQ(again["completedByUsername"], "alice");
    // Falling back to 1 of 7 changes step and total but reopens nothing: completion and lock both
    // stay.
    const auto lower = progress(alice, "l1", {{"step", 1}, {"progressTotal", 7}});
    EXPECT_EQ(lower["progressStep"], 1);
    EXPECT_EQ(lower["progressTotal"], 7);
    EXPECT_EQ(lower["completedAt"], "2026-12-15T10:00:00Z");
    EXPECT_EQ(lower["lockedByUserId"], alice);
}

TEST_F(QuestSlotHoldsTest, ProgressOnASlotNotHeldChangesNothing) {
    claim(bob, "l2");
    // Progress by a player who isn't the holder is no error; the answer is the row as it stands.
    const auto others = progress(alice, "l2", {{"step", 1}});
    EXPECT_EQ(others["progressStep"], 0);
    EXPECT_TRUE(others["completedAt"].is_null());
    const auto free_slot = progress(alice, "l3", {{"step", 1}, {"progressTotal", 3}});
    EXPECT_EQ(free_slot["progressTotal"], 1);
    EXPECT_EQ(err("quest_slots_progress", args(alice, {{"uid", "nope"}, {"step", 1}})), kNoSlot);
    EXPECT_EQ(err("quest_slots_progress", args(alice, {{"uid", "\t"}, {"step", 1}})), "uid vide");
    // A cancelled slot takes no progress.
    claim(alice, "l1");
    exec("UPDATE city_quest_slots SET cancelled_at = NOW() WHERE uid = 'l1'");
    EXPECT_EQ(progress(alice, "l1", {{"step", 1}})["progressStep"], 0);
}

TEST_F(QuestSlotHoldsTest, OwnSlotsListOpenOnesFirstNewestLockFirst) {
    EXPECT_EQ(ok("quest_slots_my_active", args(alice)), json::array());
    // 30 completed slots of earlier days with recent locks, 30 open ones with
    // older locks, one cancelled and one of Bob's.
    for (int i = 0; i < 30; ++i) {
        const auto done = "done" + std::to_string(i);
        const auto open = "open" + std::to_string(i);
        slot(done, "city", "D" + std::to_string(i), "France", "2026-11-01");
        slot(open, "city", "O" + std::to_string(i));
        // Slot done0 is locked now and done29 29 minutes ago, while the open ones follow at 100 to
        // 129 minutes. Sorting by lock time alone would therefore put the completed slots first.
        exec(
            "UPDATE city_quest_slots SET locked_by_user_id = ?, locked_at = NOW() - INTERVAL ? MINUTE, completed_at "
            "= NOW(), completed_by_user_id = ? WHERE uid = ?",
            alice, i, alice, done);
        exec("UPDATE city_quest_slots SET locked_by_user_id = ?, locked_at = NOW() - INTERVAL ? MINUTE WHERE uid = ?",
             alice, 100 + i, open);
    }
    claim(alice, "f1");
    exec("UPDATE city_quest_slots SET cancelled_at = NOW() WHERE uid = 'f1'");
    claim(bob, "l1");
    const auto mine = ok("quest_slots_my_active", args(alice));
    // Sixty slots qualify and the list stops at 50: the 30 open ones, then done0 to done19, the
    // most recently locked of the completed.
    ASSERT_EQ(mine.size(), 50u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(mine[i]["uid"], "open" + std::to_string(i));
    for (int i = 30; i < 50; ++i) EXPECT_EQ(mine[i]["uid"], "done" + std::to_string(i - 30));
    EXPECT_EQ(mine[30]["day"], "2026-11-01");
}

}  // namespace
}  // namespace qzn::test
