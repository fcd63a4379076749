// The buddy finder: its four commands through the dispatch, the pairing pass
// called directly, a pair raced by another writer, and the loop's schedule
// across clients.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/modules.hpp"
#include "app/tasks.hpp"
#include "social/buddy_finder.hpp"
#include "social/buddy_pairing.hpp"
#include "social_support.hpp"
#include "support/loop_turns.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

// Each test gets an empty queue table and two accounts. Some helpers go through the commands as a
// client would; others write or read the table directly, so a test can set joining times or states
// that the commands would not produce.
class BuddyFinderTest : public test::SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        sql("DROP TABLE IF EXISTS buddy_finder_queue");
        sql("DROP TABLE IF EXISTS background_task_turns");
        auto ctx = test::routine_ctx(*backend_);
        ensure_buddy_finder_table(ctx);
        // The last test moves this loop's due time with a plain UPDATE, which would match nothing
        // if the loop had no row in background_task_turns yet.
        claim_loop_turn(ctx, "pair_buddy_queue", 5s);
        alice = user("alice");
        bob = user("bob");
    }
    // Both keys are always sent, as JSON null when the caller gives nothing. A request without the
    // keys is a different case and has to be built by hand.
    json join(std::int32_t who, json game = nullptr, json language = nullptr) {
        return ok("buddy_finder_join", {{"token", token(who)}, {"gameSlug", game}, {"language", language}});
    }
    json status(std::int32_t who) { return ok("buddy_finder_status", {{"token", token(who)}}); }
    // Runs one pass at once, without claiming the loop's turn, so a test decides exactly when
    // pairing happens.
    void run_pass() {
        auto ctx = test::routine_ctx(*backend_);
        pair_buddy_queue(ctx);
    }
    // A waiting entry straight into the table, `seconds` after a fixed start.
    std::int64_t seed_entry(std::int32_t who, std::optional<std::string> game, std::optional<std::string> language,
                            int seconds) {
        auto ctx = test::routine_ctx(*backend_);
        ensure_buddy_finder_table(ctx);
        // The insert names no status, so the row is waiting by the column's default. It also skips
        // the rule of one live entry per player, which the case with two entries for alice needs.
        // Seconds 0, 1 and 2 give 10:00:00, 10:00:01 and 10:00:02, a joining order that doesn't
        // depend on how fast the test runs.
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO buddy_finder_queue (user_id, game_slug, language, joined_at) VALUES (?, ?, ?, "
                       "'2026-01-01 10:00:00' + INTERVAL ? SECOND)",
                       who, game, language, seconds)
                .last_insert_id);
    }
    // Reads one row by its id, where the status command answers for a player.
    std::string status_of(std::int64_t entry) {
        return text("SELECT status FROM buddy_finder_queue WHERE id = " + std::to_string(entry));
    }
    std::string partner_of(std::int64_t entry) {
        return text("SELECT paired_user_id FROM buddy_finder_queue WHERE id = " + std::to_string(entry));
    }
    std::int32_t alice = 0;
    std::int32_t bob = 0;
};

TEST_F(BuddyFinderTest, JoinStoresTheGameAndLanguageNormalisedOrAsAny) {
    struct Case {
        json game;
        json language;
        json stored_game;
        json stored_language;
    };
    // A value that fails the checks is no error: it is stored as null, which means any. Ends are
    // trimmed and letters lowered first, so "  Rocket-League " becomes "rocket-league", but an
    // inner blank spoils the value. An underscore is accepted in a game and not in a language; one
    // letter is too short for a language and nine are too long.
    const Case cases[] = {
        {"  Rocket-League ", " FR ", "rocket-league", "fr"},
        {"CS_2", "pt-BR", "cs_2", "pt-br"},
        {"rocket  league", "f", nullptr, nullptr},
        {"A B", "abcdefghi", nullptr, nullptr},
        {std::string(65, 'g'), "pt_BR", nullptr, nullptr},
        {"", "fr\xC3\xA9", nullptr, nullptr},
        {"   ", "--", nullptr, "--"},
        {nullptr, nullptr, nullptr, nullptr},
        {"'; DROP TABLE users; --", "en", nullptr, "en"},
    };
    for (const auto& c : cases) {
        const auto entry = join(alice, c.game, c.language);
        // The id is copied from the answer itself since it can't be known beforehand. The join
        // answers an empty joined_at; the stored time is only seen through the status command
        // below.
        EXPECT_EQ(entry, (json{{"id", entry["id"]},
                               {"user_id", alice},
                               {"game_slug", c.stored_game},
                               {"language", c.stored_language},
                               {"status", "waiting"},
                               {"paired_user_id", nullptr},
                               {"joined_at", ""},
                               {"paired_at", nullptr}}))
            << c.game.dump();
        const auto now = status(alice);
        EXPECT_EQ(now["queue"]["id"], entry["id"]);
        EXPECT_EQ(now["queue"]["game_slug"], c.stored_game);
        EXPECT_EQ(now["queue"]["language"], c.stored_language);
        EXPECT_EQ(now["queue"]["joined_at"].get<std::string>().back(), 'Z');
        EXPECT_EQ(now["partner"], nullptr);
        // Without this the next case's join would be refused, because alice would still be
        // waiting.
        ok("buddy_finder_leave", {{"token", token(alice)}});
    }
    // Keys absent altogether mean any game and any language; another type
    // is refused by the argument reader and stores nothing.
    const auto entry = ok("buddy_finder_join", {{"token", token(bob)}});
    EXPECT_EQ(entry["game_slug"], nullptr);
    // Counted before the refused call, as the cancelled rows of the cases above are still in the
    // table.
    const auto before = count("SELECT COUNT(*) FROM buddy_finder_queue");
    EXPECT_FALSE(call("buddy_finder_join", {{"token", token(alice)}, {"gameSlug", 12}}).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM buddy_finder_queue"), before);
    // The quoted text in the last case was kept out of the SQL: the users table still exists and
    // holds alice and bob.
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 2);
}

// Follows entries through waiting, cancelled, matched and ended, and checks at each stage which
// commands act, which do nothing and which are refused.
TEST_F(BuddyFinderTest, JoinStatusLeaveAndEnd) {
    const std::string busy = "Tu es déjà dans le buddy-finder (status={}). Quitte-le avant d'en lancer un autre.";
    // The pattern is a std::string and not a compile-time constant, so fmt needs it wrapped in
    // runtime. The refusal must name the status that blocks the join.
    const auto refused = [&](std::string_view status) { return fmt::format(fmt::runtime(busy), status); };

    // A player who has never joined has no entry to show, so the whole answer is null and not an
    // object with null fields.
    EXPECT_EQ(status(alice), nullptr);
    const auto first = join(alice, "valorant", "fr");
    EXPECT_EQ(err("buddy_finder_join", {{"token", token(alice)}}), refused("waiting"));
    // End while waiting changes nothing.
    EXPECT_EQ(ok("buddy_finder_end", {{"token", token(alice)}}), nullptr);
    EXPECT_EQ(status(alice)["queue"]["status"], "waiting");
    // Leave, then join again: a new row.
    EXPECT_EQ(ok("buddy_finder_leave", {{"token", token(alice)}}), nullptr);
    EXPECT_EQ(status(alice)["queue"]["status"], "cancelled");
    EXPECT_EQ(status(alice)["partner"], nullptr);
    const auto second = join(alice, "valorant", "fr");
    EXPECT_NE(second["id"], first["id"]);

    // Bob names no game, so he fits alice's "valorant"; the language is the same on both sides.
    join(bob, nullptr, "fr");
    // Two profile rows for one player, a day apart: the partner must come back once, with the
    // avatar of the newer row.
    exec("INSERT INTO user_profiles (user_id, avatar, updated_at) VALUES (?, 'old.png', NOW() - INTERVAL 1 DAY)", bob);
    exec("INSERT INTO user_profiles (user_id, avatar, updated_at) VALUES (?, 'new.png', NOW())", bob);
    run_pass();
    const auto paired = status(alice);
    EXPECT_EQ(paired["queue"]["status"], "matched");
    EXPECT_EQ(paired["queue"]["paired_user_id"], bob);
    EXPECT_TRUE(paired["queue"]["paired_at"].is_string());
    EXPECT_EQ(paired["partner"], (json{{"user_id", bob}, {"pseudo", "bob"}, {"avatar_url", "new.png"}}));
    // Alice has no profile: a null avatar.
    EXPECT_EQ(status(bob)["partner"], (json{{"user_id", alice}, {"pseudo", "alice"}, {"avatar_url", nullptr}}));
    EXPECT_EQ(err("buddy_finder_join", {{"token", token(alice)}}), refused("matched"));
    // Leave while matched changes nothing; end by one partner ends both.
    EXPECT_EQ(ok("buddy_finder_leave", {{"token", token(alice)}}), nullptr);
    EXPECT_EQ(status(alice)["queue"]["status"], "matched");
    EXPECT_EQ(ok("buddy_finder_end", {{"token", token(bob)}}), nullptr);
    // The partner stays visible after the end, to both players, although only bob ended the pair.
    for (auto who : {alice, bob}) {
        const auto ended = status(who);
        EXPECT_EQ(ended["queue"]["status"], "ended");
        EXPECT_EQ(ended["partner"]["user_id"], who == alice ? bob : alice);
    }
    // An ended entry doesn't block a new one.
    join(alice);

    // A partner whose account is gone: no partner, no error.
    ok("buddy_finder_leave", {{"token", token(alice)}});
    // The entry is cancelled first so that no pass or command is involved, then turned by hand
    // into a match with an id that belongs to no account.
    exec("UPDATE buddy_finder_queue SET status = 'matched', paired_user_id = 999999 WHERE id = ?",
         status(alice)["queue"]["id"].get<std::int64_t>());
    EXPECT_EQ(status(alice)["partner"], nullptr);

    for (const char* command : {"buddy_finder_join", "buddy_finder_status", "buddy_finder_leave", "buddy_finder_end"})
        EXPECT_EQ(err(command, {{"token", "nope"}}), "Session expirée, reconnecte-toi") << command;
}

// Four joins for one player run at the same time. A check followed by an insert with nothing to
// serialise them would let several through, so exactly one must succeed in each round.
TEST_F(BuddyFinderTest, TwoJoinsAtOnceGiveOneEntry) {
    for (int round = 0; round < 3; ++round) {
        // The launch policy matters: a deferred call would only run at get(), one after another,
        // and there would be no race. The calls use the fixture by reference, which holds because
        // every future is collected before the round ends.
        std::vector<std::future<test::CallResult>> calls;
        for (int i = 0; i < 4; ++i)
            calls.push_back(std::async(std::launch::async, [&] {
                return call("buddy_finder_join", {{"token", token(alice)}, {"gameSlug", "dota"}});
            }));
        int passed = 0;
        for (auto& c : calls) passed += c.get().ok ? 1 : 0;
        EXPECT_EQ(passed, 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM buddy_finder_queue WHERE status = 'waiting'"), 1);
        // Frees alice for the next round; otherwise all four joins would be refused.
        ok("buddy_finder_leave", {{"token", token(alice)}});
    }
}

// Each case seeds a queue, runs one pass and compares every entry with its expected partner.
TEST_F(BuddyFinderTest, PairingCases) {
    const auto carol = user("carol");
    const auto dave = user("dave");
    using Entry = std::tuple<std::int32_t, std::optional<std::string>, std::optional<std::string>>;
    struct Case {
        const char* what;
        std::vector<Entry> entries;  // in joining order
        std::vector<int> partner;    // index of each entry's partner, -1 when it stays waiting
    };
    const std::optional<std::string> none;
    // Entries pair when game and language each are equal or open on one side. Joining order wins
    // over closeness: with A on lol/fr, an open B and C on lol/fr, A takes B and C is left, hence
    // {1, 0, -1}. When B doesn't fit, the search goes on, so A and C pair around it: {2, -1, 0}.
    const Case cases[] = {
        {"fewer than two", {{alice, "lol", "fr"}}, {-1}},
        {"A, an open B, C like A: A takes B",
         {{alice, "lol", "fr"}, {bob, none, none}, {carol, "lol", "fr"}},
         {1, 0, -1}},
        {"A and C want one game, B another",
         {{alice, "lol", none}, {bob, "dota", none}, {carol, "lol", none}},
         {2, -1, 0}},
        {"same game, other languages", {{alice, "lol", "fr"}, {bob, "lol", "en"}}, {-1, -1}},
        {"a game and no game, same language", {{alice, "lol", "fr"}, {bob, none, "fr"}}, {1, 0}},
        {"one player's two entries", {{alice, none, none}, {alice, none, none}}, {-1, -1}},
        {"exact bytes only", {{alice, "lol", "fr"}, {bob, "LOL", "fr"}}, {-1, -1}},
        {"four compatible",
         {{alice, none, none}, {bob, none, none}, {carol, none, none}, {dave, none, none}},
         {1, 0, 3, 2}},
    };
    for (const auto& c : cases) {
        // Entries left waiting by the case before would otherwise pair with this one's.
        sql("DELETE FROM buddy_finder_queue");
        std::vector<std::int64_t> ids;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const auto& [who, game, language] = c.entries[i];
            ids.push_back(seed_entry(who, game, language, static_cast<int>(i)));
        }
        run_pass();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (c.partner[i] < 0) {
                EXPECT_EQ(status_of(ids[i]), "waiting") << c.what << " entry " << i;
                continue;
            }
            EXPECT_EQ(status_of(ids[i]), "matched") << c.what << " entry " << i;
            // The table stores a user id while the case gives an index, so it goes through the
            // entries: partner[0] = 1 means the player of entry 1.
            EXPECT_EQ(partner_of(ids[i]), std::to_string(std::get<0>(c.entries[c.partner[i]])))
                << c.what << " entry " << i;
        }
        // Each pair points both ways and carries one pairing time.
        EXPECT_EQ(count("SELECT COUNT(*) FROM buddy_finder_queue a JOIN buddy_finder_queue b ON b.user_id = "
                        "a.paired_user_id AND b.paired_user_id = a.user_id AND b.status = 'matched' AND b.paired_at "
                        "= a.paired_at WHERE a.status = 'matched'"),
                  count("SELECT COUNT(*) FROM buddy_finder_queue WHERE status = 'matched'"))
            << c.what;
    }
    // A second pass over what is left pairs nothing more.
    run_pass();
    // The last case matched all four of its entries, so none may be waiting here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM buddy_finder_queue WHERE status = 'waiting'"), 0);
}

// Another writer takes the second row between the pass's read and its
// write: the pair rolls back whole, and the first row is offered again at
// the next pass.
TEST_F(BuddyFinderTest, APairWhoseSecondRowWasTakenLeavesBothRows) {
    const auto carol = user("carol");
    // Same game and no language, so the two would pair if nobody interfered. The seconds make
    // alice's row the first and bob's the second of the pair.
    const auto a = seed_entry(alice, "lol", std::optional<std::string>{}, 0);
    const auto b = seed_entry(bob, "lol", std::optional<std::string>{}, 1);
    // Needs its own connection: the open transaction must hold the row lock while the pass works
    // on another one.
    auto other = database().connect();
    other->exec_text("START TRANSACTION");
    // Not committed yet, so a plain read by the pass still sees bob as waiting, while its write to
    // the same row has to wait for this lock.
    other->exec("UPDATE buddy_finder_queue SET status = 'cancelled' WHERE id = ?", b);
    // Runs on its own thread because the pass can't finish before the COMMIT below, which this
    // thread has to send.
    auto pass = std::async(std::launch::async, [&] { run_pass(); });
    // The pass has read both rows as waiting and now waits for the lock. The
    // server's process list spans every suite running at once: only this
    // suite's database counts.
    const auto pair_statements_running = [&] {
        // In LIKE an underscore matches any one character, here the quotes around matched. This
        // count doesn't find itself, since its own text starts with SELECT.
        return count(
            "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND INFO LIKE 'UPDATE "
            "buddy_finder_queue SET status = _matched_%'");
    };
    // A busy server may not show the waiting statement in time: then the
    // leave commits first and the pass reads the row as cancelled, which
    // must end the same way.
    for (int i = 0; i < 600 && pair_statements_running() == 0; ++i) std::this_thread::sleep_for(50ms);
    other->exec_text("COMMIT");
    // Waits for the pass to end before the rows are read, and rethrows here anything it threw on
    // its thread.
    pass.get();
    // The first row's update must be undone together with the second's: a matched alice with a
    // cancelled partner would be stuck out of the queue.
    EXPECT_EQ(status_of(a), "waiting");
    EXPECT_TRUE(is_null("SELECT paired_user_id FROM buddy_finder_queue WHERE id = " + std::to_string(a)));
    EXPECT_TRUE(is_null("SELECT paired_at FROM buddy_finder_queue WHERE id = " + std::to_string(a)));
    EXPECT_EQ(status_of(b), "cancelled");
    EXPECT_TRUE(is_null("SELECT paired_user_id FROM buddy_finder_queue WHERE id = " + std::to_string(b)));
    // Carol is a new candidate for alice, which proves that alice's row is still usable and not
    // merely labelled waiting.
    const auto c = seed_entry(carol, "lol", std::optional<std::string>{}, 2);
    run_pass();
    EXPECT_EQ(partner_of(a), std::to_string(carol));
    EXPECT_EQ(partner_of(c), std::to_string(alice));
}

// A clock that jumps to each deadline, for the given number of ticks.
class JumpClock : public TaskClock {
public:
    explicit JumpClock(int ticks) : ticks_left_(ticks) {}
    time_point now() override { return now_; }
    // The count is tested before it drops, so 2 ticks give two true answers and the third call
    // returns false, which ends the loop. Time only moves forward: a deadline already passed
    // leaves the clock where it is.
    bool sleep_until(time_point deadline, std::stop_token) override {
        if (ticks_left_-- == 0) return false;
        if (deadline > now_) now_ = deadline;
        return true;
    }
    // Must stay declared before now_, which is initialised from it; members are initialised in
    // order of declaration.
    const time_point start = std::chrono::steady_clock::time_point{} + 1h;

private:
    int ticks_left_;
    time_point now_ = start;
};

// Takes the period and first delay from the registered loop itself, so changing its schedule there
// makes this test fail.
TEST_F(BuddyFinderTest, TheLoopPairsFiveSecondsAfterStartNotBefore) {
    const BackgroundLoop* loop = nullptr;
    for (const auto& l : background_loops())
        if (l.name == "pair_buddy_queue") loop = &l;
    ASSERT_NE(loop, nullptr);
    // The pairing module binds its pass to that loop.
    bool bound = false;
    // Compares function pointers: a binding with the right name but another pass doesn't count.
    for (const auto* module : all_modules())
        for (const auto& binding : module->loops)
            if (binding.name == "pair_buddy_queue") bound = binding.pass == pair_buddy_queue;
    EXPECT_TRUE(bound);

    join(alice);
    join(bob);
    JumpClock clock(2);
    std::vector<std::pair<long, std::int64_t>> passes;  // seconds after start, entries still waiting before
    std::stop_source stop;
    run_periodic(
        loop->period,
        [&] {
            const auto at = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - clock.start).count();
            // Counted before the pass runs, so the first entry shows the queue as it was up to
            // then and the second shows what the first pass left.
            passes.emplace_back(at, count("SELECT COUNT(*) FROM buddy_finder_queue WHERE status = 'waiting'"));
            run_pass();
        },
        clock, stop.get_token(), loop->first);
    ASSERT_EQ(passes.size(), 2u);
    // Two waiting at 5 seconds means no pass ran earlier; none waiting at 10 means the first pass
    // paired them. The times also fix both the first delay and the period at 5 seconds.
    EXPECT_EQ(passes[0], (std::pair<long, std::int64_t>{5, 2}));
    EXPECT_EQ(passes[1], (std::pair<long, std::int64_t>{10, 0}));
}

// Three backends on one database stand for three clients whose timers fire together. The shared
// turn row must let just one of them run the pass in each period.
TEST_F(BuddyFinderTest, ClientsTickingTogetherRunOnePass) {
    const std::string url = database().url();
    std::vector<std::unique_ptr<Backend>> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(std::make_unique<Backend>([url] { return url; }, 2));
    for (int period = 0; period < 2; ++period) {
        // Makes the turn due now, so the second period needn't wait out the 5 seconds claimed in
        // the first.
        sql("UPDATE background_task_turns SET next_due_at = NOW(3) WHERE name = 'pair_buddy_queue'");
        join(alice, "lol");
        join(bob, "lol");
        const auto passes = test::passes_of_ticks_together(clients, "pair_buddy_queue", 5s, 2, pair_buddy_queue);
        EXPECT_EQ(passes, 1) << "period " << period;
        // Two in both periods: the pair of the first one has been ended by then and no longer
        // counts as matched.
        EXPECT_EQ(count("SELECT COUNT(*) FROM buddy_finder_queue WHERE status = 'matched'"), 2);
        // Ends the entries of both players, so both can join again in the next period.
        ok("buddy_finder_end", {{"token", token(alice)}});
    }
}

}  // namespace
}  // namespace qzn
