/*
 * Exercises the in-memory session store and the set of ensured names through their public
 * functions. Each test builds its own store or name set, so no state carries over and the tests
 * can run in any order. The two expiry tests hand the store a clock function and step time forward
 * themselves, so they check exact instants without sleeping.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/errors.hpp"
#include "core/session.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

// A store on a clock the test moves by hand.
struct FakeClock {
    // The starting value is arbitrary: the tests only work with offsets from it.
    MonoClock::time_point now = MonoClock::time_point(1000h);
};

TEST(Session, TokensAre64LowercaseHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto t = generate_session_token();
        ASSERT_EQ(t.size(), 64u);
        for (char c : t) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        seen.insert(t);
    }
    // A set drops duplicates, so 200 entries means no two draws gave the same token.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Session, InsertReplacesTheWholeEntry) {
    SessionState store;
    insert_session(store, "t", 1, "ana");
    insert_session(store, "t", 2, "bob");
    auto e = session_lookup(store, "t");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->user_id, 2);
    EXPECT_EQ(e->username, "bob");
    // One drained token shows that the second insert overwrote the first instead of adding beside
    // it.
    EXPECT_EQ(drain_sessions(store).size(), 1u);
}

TEST(Session, RevokeRemovesOnlyThatUser) {
    SessionState store;
    insert_session(store, "a1", 1, "ana");
    insert_session(store, "a2", 1, "ana");
    insert_session(store, "b1", 2, "bob");
    revoke_user_sessions(store, 1);
    // Revoking a user who has no sessions must leave the others alone.
    revoke_user_sessions(store, 99);
    EXPECT_FALSE(session_lookup(store, "a1"));
    EXPECT_FALSE(session_lookup(store, "a2"));
    EXPECT_TRUE(session_lookup(store, "b1"));
}

TEST(Session, DrainEmptiesTheStore) {
    SessionState store;
    EXPECT_TRUE(drain_sessions(store).empty());
    insert_session(store, "a", 1, "ana");
    insert_session(store, "b", 2, "bob");
    auto drained = drain_sessions(store);
    // Compared as sets, so the order of the drained tokens is not part of the contract.
    EXPECT_EQ(std::set<std::string>(drained.begin(), drained.end()), (std::set<std::string>{"a", "b"}));
    EXPECT_FALSE(session_lookup(store, "a"));
}

TEST(Session, ExpiryIsExclusiveAndSlides) {
    FakeClock clock;
    // The clock is captured by reference, so assigning clock.now later changes the time the store
    // sees.
    SessionState store([&] { return clock.now; });
    insert_session(store, "t", 7, "ana");
    const auto start = clock.now;
    clock.now = start + 1h;
    ASSERT_TRUE(session_lookup(store, "t"));
    clock.now = start + 2h;
    auto e = session_lookup(store, "t");
    ASSERT_TRUE(e);
    // The lookup itself renewed the entry: its expiry counts from 2h, not from the insert or the
    // lookup at 1h.
    EXPECT_EQ(e->expires_at, start + 2h + kSessionLifetime);
    // Just before the expiry it still resolves; at the exact instant it is gone.
    clock.now = start + 2h + kSessionLifetime - 1ns;
    EXPECT_TRUE(session_lookup(store, "t"));
    // The lookup above renewed the session at this clock value, so adding one full lifetime lands
    // exactly on the new expiry.
    clock.now = clock.now + kSessionLifetime;
    EXPECT_FALSE(session_lookup(store, "t"));
    EXPECT_FALSE(session_lookup(store, "t"));
    EXPECT_TRUE(drain_sessions(store).empty());
}

TEST(Session, ExactExpiryInstantCountsAsExpired) {
    FakeClock clock;
    SessionState store([&] { return clock.now; });
    insert_session(store, "t", 7, "ana");
    clock.now += kSessionLifetime;
    EXPECT_FALSE(session_lookup(store, "t"));
}

TEST(Session, RequireSessionTrimsButLookupsDoNot) {
    SessionState store;
    insert_session(store, "abc", 5, "ana");
    EXPECT_EQ(require_session(store, " \tabc\n"), 5);
    EXPECT_FALSE(session_lookup(store, " abc"));
    EXPECT_FALSE(session_user_id(store, "abc "));
    EXPECT_EQ(session_user_id(store, "abc"), 5);
    EXPECT_FALSE(session_user_id(store, "ABC"));
    try {
        require_session(store, "ABC");
        FAIL();
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "Session expirée, reconnecte-toi");
    }
}

TEST(Session, BrokenLockLosesEverything) {
    SessionState store;
    insert_session(store, "t", 1, "ana");
    EXPECT_THROW(store.with_map([](SessionState::Map&) { throw std::runtime_error("fault inside the lock"); }),
                 std::runtime_error);
    EXPECT_TRUE(store.poisoned());
    EXPECT_FALSE(session_lookup(store, "t"));
    EXPECT_THROW(require_session(store, "t"), CommandError);
    // Inserting into a poisoned store does not throw, but the entry cannot be found afterwards.
    insert_session(store, "u", 2, "bob");
    EXPECT_FALSE(session_lookup(store, "u"));
    EXPECT_TRUE(drain_sessions(store).empty());
}

TEST(EnsuredNames, MarkAndTest) {
    EnsuredNames names;
    EXPECT_FALSE(names.is_ensured("groups"));
    names.mark("groups");
    names.mark("groups");
    EXPECT_TRUE(names.is_ensured("groups"));
    // Names match by exact case.
    EXPECT_FALSE(names.is_ensured("Groups"));
    EXPECT_FALSE(names.is_ensured("users.staff_role"));
}

}  // namespace
}  // namespace qzn
