// The member counts kept on write: every way a membership changes, through
// the commands and around them, leaves each group's kept count equal to its
// members counted; the group lists read them in the order a plain count
// gives, and count at the call while the fill has not ended or where the
// triggers cannot be made; the fill resumes where it stopped.
#include <gtest/gtest.h>

#include <functional>

#include "accounts/sessions.hpp"
#include "core/account_deletion.hpp"
#include "core/group_member_counts.hpp"
#include "core/schema_changes.hpp"
#include "groups/membership_support.hpp"
#include "search/reader.hpp"
#include "search/walks.hpp"
#include "social/directories.hpp"
#include "social/profile_columns.hpp"
#include "support/test_db.hpp"

namespace qzn {
namespace {

// Each group whose kept count is not its members counted, with both.
constexpr const char* kOffCounts =
    "SELECT CONCAT(g.id, ' kept ', g.member_count, ' counted ', (SELECT COUNT(*) FROM group_members m WHERE "
    "m.group_id = g.id AND m.group_trust_banned = 0)) FROM `groups` g WHERE g.member_count <> (SELECT COUNT(*) FROM "
    "group_members m WHERE m.group_id = g.id AND m.group_trust_banned = 0) ORDER BY g.id";
constexpr const char* kCounted =
    "(SELECT COUNT(*) FROM group_members m WHERE m.group_id = g.id AND m.group_trust_banned = 0)";

class GroupMemberCountsTest : public test::MembershipTest {
protected:
    void SetUp() override {
        MembershipTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_user_lookup_columns(ctx);
        ensure_account_deletion_tables(ctx);
        ensure_app_sessions_table(ctx);
        ensure_search_index(ctx);
        restart_group_member_counts(ctx);
        fill_to_end(*backend_);
    }

    std::vector<std::string> off_counts() {
        std::vector<std::string> out;
        for (const auto& row : conn->query(kOffCounts)) out.push_back(row.str(0));
        return out;
    }
    std::int64_t kept_count(const std::string& group_id) {
        return conn->query_one("SELECT member_count FROM `groups` WHERE id = ?", group_id)->i64(0);
    }
    bool kept(Backend& backend) {
        auto ctx = test::routine_ctx(backend);
        return group_member_counts_kept(ctx);
    }
    static void fill_to_end(Backend& backend) {
        auto ctx = test::routine_ctx(backend);
        for (int batch = 0; batch < 1000 && fill_group_member_counts_batch(ctx); ++batch) {
        }
    }
    std::string fill_cursor() { return text("SELECT next_after FROM group_member_counts_fill"); }
    std::int64_t fill_stage() { return count("SELECT stage FROM group_member_counts_fill"); }
};

// A table of every way a membership changes, through the commands and from
// outside the client: after each, every group's kept count is its members
// counted, and the group's own count is the one the step leaves.
TEST_F(GroupMemberCountsTest, EveryWayAMembershipChangesKeepsTheCount) {
    const auto owner = user("owner");
    const auto alice = user("alice");
    const auto bruno = user("bruno");
    const auto carla = user("carla");
    const auto dan = user("dan");
    user("erin");
    const auto heir = user("heir");
    const auto leaving = user("leaving");
    const auto g = GroupsTest::group(owner, "Les Loups");
    const auto other = GroupsTest::group(heir, "Les Renards");
    ASSERT_FALSE(g.empty());
    ASSERT_TRUE(kept(*backend_));
    code("LOUPS1", g);
    const auto join_by_id = [&](std::int32_t who) {
        return [&, who] { ok("group_join_by_id", {{"token", token(who)}, {"groupId", g}}); };
    };
    const auto as_owner = [&](const std::string& command, std::int32_t target) {
        return [&, command, target] {
            ok(command, {{"token", token(owner)}, {"groupId", g}, {"userId", std::to_string(target)}});
        };
    };
    const auto trust_ban = [&](std::int32_t who, int banned) {
        return [&, who, banned] {
            exec("UPDATE group_members SET group_trust_banned = ? WHERE group_id = ? AND user_id = ?", banned, g, who);
        };
    };
    struct Step {
        const char* what;
        std::function<void()> run;
        std::int64_t members;  // of the group afterwards
    };
    const Step steps[] = {
        {"the founder", [] {}, 1},
        {"a join by id", join_by_id(alice), 2},
        {"the same join again", join_by_id(alice), 2},
        {"a join by invite code",
         [&] {
             ok("group_join", {{"token", token(bruno)}, {"code", "LOUPS1"}});
         },
         3},
        {"three more joins",
         [&] {
             for (const auto who : {carla, dan, leaving}) join_by_id(who)();
         },
         6},
        {"a kick", as_owner("group_kick_member", carla), 5},
        {"a ban", as_owner("group_ban_member", dan), 4},
        {"the trust ban set with a plain UPDATE", trust_ban(bruno, 1), 3},
        {"the same flag set again", trust_ban(bruno, 1), 3},
        {"a role changed with a plain UPDATE",
         [&] { exec("UPDATE group_members SET role = 'moderator' WHERE group_id = ? AND user_id = ?", g, alice); }, 3},
        {"the trust ban lifted with a plain UPDATE", trust_ban(bruno, 0), 4},
        {"the trust ban set again, lifted by a group unban",
         [&] {
             trust_ban(bruno, 1)();
             as_owner("group_unban_member", bruno)();
         },
         4},
        {"an ownership transfer to a member",
         [&] {
             ok("group_transfer_ownership", {{"token", token(owner)}, {"groupId", g}, {"newOwnerPseudo", "alice"}});
         },
         4},
        {"an ownership transfer to an outsider, who joins",
         [&] {
             ok("group_transfer_ownership", {{"token", token(alice)}, {"groupId", g}, {"newOwnerPseudo", "erin"}});
         },
         5},
        {"a membership moved to another group with a plain UPDATE",
         [&] { exec("UPDATE group_members SET group_id = ? WHERE group_id = ? AND user_id = ?", other, g, bruno); }, 4},
        {"plain INSERTs from outside the client, one of them trust-banned",
         [&] {
             exec("INSERT INTO group_members (group_id, user_id) VALUES (?, 9001), (?, 9002)", g, g);
             exec("INSERT INTO group_members (group_id, user_id, group_trust_banned) VALUES (?, 9003, 1)", g);
         },
         6},
        {"a duplicate INSERT IGNORE and an upsert",
         [&] {
             exec("INSERT IGNORE INTO group_members (group_id, user_id) VALUES (?, 9001)", g);
             exec(
                 "INSERT INTO group_members (group_id, user_id) VALUES (?, 9002) ON DUPLICATE KEY UPDATE role = "
                 "'admin'",
                 g);
         },
         6},
        {"a plain DELETE of several rows",
         [&] { exec("DELETE FROM group_members WHERE group_id = ? AND user_id IN (9001, 9003)", g); }, 5},
        {"an account deletion's batches",
         [&] {
             auto ctx = test::routine_ctx(*backend_);
             start_account_deletion(ctx, *conn, leaving, DeletionEnd::Remove, "test");
             // No recheck period here, so the deletion ends without a grace.
             backend_->runtime.states.find<SessionState>()->set_standing_recheck(MonoClock::duration::zero());
             ASSERT_TRUE(purge_deleted_accounts(ctx, std::chrono::hours(24)));
         },
         4},
        {"the other group deleted",
         [&] {
             ok("group_delete", {{"token", token(heir)}, {"groupId", other}, {"confirmName", "Les Renards"}});
         },
         4},
    };
    for (const auto& step : steps) {
        step.run();
        EXPECT_EQ(off_counts(), std::vector<std::string>{}) << step.what;
        EXPECT_EQ(kept_count(g), step.members) << step.what;
        // The lists show it.
        const auto mine = ok("group_my_list", {{"token", token(owner)}});
        ASSERT_EQ(mine.size(), 1u) << step.what;
        EXPECT_EQ(mine[0]["member_count"], step.members) << step.what;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM `groups` WHERE id = '" + other + "'"), 0);
    EXPECT_TRUE(kept(*backend_));
}

// A platform of a few thousand groups of every size, ties among them, private
// groups, trust-banned members and the platform's own group; texts that a
// common word fills from the largest groups, that few groups hold, whose
// groups lie sparse in the size order, an exact name and none.
class GroupListsOrderTest : public GroupMemberCountsTest {
protected:
    void SetUp() override {
        GroupMemberCountsTest::SetUp();
        founder = user("founder");
        ana = user("ana");
        exec("UPDATE users SET last_city = 'Lyon' WHERE id = ?", founder);
        exec(
            "INSERT INTO `groups` (id, name, created_by, privacy) SELECT CONCAT('G', LPAD(seq, 5, '0')), "
            "CONCAT('Groupe ', seq), ?, IF(seq % 5 = 0, 'private', 'public') FROM seq_1_to_2400",
            founder);
        exec(
            "INSERT INTO `groups` (id, name, created_by, privacy) SELECT CONCAT('S', LPAD(seq, 5, '0')), "
            "CONCAT('Salon x1y 1y2 ', seq), ?, 'public' FROM seq_1_to_400 UNION ALL SELECT CONCAT('T', LPAD(seq, 5, "
            "'0')), CONCAT('Salon x1y2 ', seq), ?, 'public' FROM seq_1_to_5 UNION ALL SELECT 'GEXACT', 'Groupe', ?, "
            "'public' UNION ALL SELECT 'QU3NZO000000', 'Groupe Qu3nzo', NULL, 'public'",
            founder, founder, founder);
        // 0 to 9 members a group, the third of them trust-banned; the
        // "x1y 1y2" groups the largest; the platform's group larger still.
        // (A statement that writes memberships may not read `groups`, which
        // their triggers write: the rows come from the sequences.)
        sql("INSERT INTO group_members (group_id, user_id, group_trust_banned) SELECT CONCAT('G', LPAD(g.seq, 5, "
            "'0')), 100000 + s.seq, IF(s.seq = 3, 1, 0) FROM seq_1_to_2400 g JOIN seq_1_to_9 s ON s.seq <= g.seq * "
            "7919 % 10");
        sql("INSERT INTO group_members (group_id, user_id) SELECT CONCAT('S', LPAD(g.seq, 5, '0')), 100000 + s.seq "
            "FROM seq_1_to_400 g JOIN seq_1_to_12 s UNION ALL SELECT 'GEXACT', 100001");
        sql("INSERT INTO group_members (group_id, user_id) SELECT 'QU3NZO000000', 200000 + seq FROM seq_1_to_50");
        exec(
            "INSERT INTO group_members (group_id, user_id) SELECT CONCAT('G', LPAD(seq * 7, 5, '0')), ? FROM "
            "seq_1_to_25",
            ana);
        exec("INSERT INTO group_members (group_id, user_id, role) VALUES ('S00007', ?, 'owner')", founder);
        auto ctx = test::routine_ctx(*backend_);
        restart_search_index_fill(ctx);
        while (!search_domain_ready(ctx, SearchDomain::GroupName)) fill_search_index(ctx);
    }

    // "id:count" of each row of a plain count's query.
    std::vector<std::string> computed(const std::string& query, const std::vector<db::Value>& values = {}) {
        std::vector<std::string> out;
        for (const auto& row : conn->query(query, std::span<const db::Value>(values)))
            out.push_back(row.str(0) + ":" + std::to_string(row.i64(1)));
        return out;
    }
    static std::vector<std::string> listed(const json& list, const char* id = "id") {
        std::vector<std::string> out;
        for (const auto& item : list)
            out.push_back(item[id].get<std::string>() + ":" + std::to_string(item["member_count"].get<std::int64_t>()));
        return out;
    }

    // Every list against its plain count.
    void expect_lists_as_counted(const std::string& state) {
        for (const std::string term : {"", "groupe", "groupe 12", "x1y2", "1y2", "salon", "zzqv", "e_1"}) {
            const auto pattern = "%" + term + "%";
            const auto expected =
                term.empty()
                    ? computed(
                          fmt::format("SELECT g.id, {} AS n FROM `groups` g WHERE g.privacy = 'public' AND g.id <> "
                                      "'QU3NZO000000' ORDER BY n DESC, g.id DESC LIMIT 20",
                                      kCounted))
                    : computed(
                          fmt::format("SELECT g.id, {} AS n FROM `groups` g WHERE g.privacy = 'public' AND g.id <> "
                                      "'QU3NZO000000' AND LOWER(g.name) LIKE ? ORDER BY (LOWER(g.name) = ?) DESC, "
                                      "n DESC, g.id DESC LIMIT 20",
                                      kCounted),
                          {pattern, term});
            EXPECT_EQ(listed(ok("search_global", {{"query", term}, {"limit", 20}})["groups"]), expected)
                << state << ", search \"" << term << "\"";
            if (term.empty()) continue;
            EXPECT_EQ(listed(ok("universal_search", {{"query", term}, {"limit", 12}})["groups"], "group_id"),
                      computed(fmt::format("SELECT g.id, {} AS n FROM `groups` g WHERE g.privacy = 'public' AND g.id "
                                           "<> 'QU3NZO000000' AND LOWER(g.name) LIKE ? ORDER BY n DESC, g.id DESC "
                                           "LIMIT 12",
                                           kCounted),
                               {pattern}))
                << state << ", quick search \"" << term << "\"";
        }
        EXPECT_EQ(
            listed(ok("group_browse_public", {{"token", token(ana)}, {"limit", 50}})),
            computed(fmt::format("SELECT g.id, {} AS n FROM `groups` g WHERE g.privacy = 'public' AND g.id <> "
                                 "'QU3NZO000000' AND NOT EXISTS (SELECT 1 FROM group_members me WHERE me.group_id "
                                 "= g.id AND me.user_id = ?) ORDER BY n DESC, g.name, g.id LIMIT 50",
                                 kCounted),
                     {ana}))
            << state << ", browse";
        EXPECT_EQ(listed(ok("group_my_list", {{"token", token(ana)}})),
                  computed(fmt::format("SELECT g.id, {} AS n FROM group_members gm JOIN `groups` g ON g.id = "
                                       "gm.group_id WHERE gm.user_id = ? ORDER BY g.name",
                                       kCounted),
                           {ana}))
            << state << ", her groups";
        EXPECT_EQ(listed(ok("city_groups", {{"city", "Lyon"}, {"limit", 30}})),
                  computed(fmt::format("SELECT g.id, {} AS n FROM `groups` g WHERE g.privacy = 'public' AND "
                                       "g.created_by = ? ORDER BY n DESC, g.id DESC LIMIT 30",
                                       kCounted),
                           {founder}))
            << state << ", the city's groups";
        EXPECT_EQ(ok("group_official_eligibility", {{"token", token(founder)}, {"groupId", "S00007"}})["member_count"],
                  13)
            << state;
        // A group's own page and its preview.
        EXPECT_EQ(ok("group_about", {{"token", token(founder)}, {"groupId", "S00007"}})["member_count"], 13) << state;
        for (const char* group : {"S00007", "G00009", "GEXACT"})
            EXPECT_EQ(ok("group_public_preview", {{"token", token(ana)}, {"groupId", group}})["member_count"],
                      count(fmt::format("SELECT {} FROM `groups` g WHERE g.id = '{}'", kCounted, group)))
                << state << ", preview of " << group;
    }

    std::int32_t founder = 0;
    std::int32_t ana = 0;
};

// The lists read from the kept counts, then from a fill that has not ended
// over counts gone wrong (counted at the call), then from the counts the
// fill made again: the same lists each time, as a plain count orders them.
TEST_F(GroupListsOrderTest, TheListsAreTheCountedOrderWhileKeptOrFilling) {
    ASSERT_TRUE(kept(*backend_));
    EXPECT_EQ(off_counts(), std::vector<std::string>{});
    expect_lists_as_counted("kept");

    auto ctx = test::routine_ctx(*backend_);
    restart_group_member_counts(ctx);
    sql("UPDATE `groups` SET member_count = 1000 - member_count");
    ASSERT_FALSE(kept(*backend_));
    expect_lists_as_counted("filling");

    fill_to_end(*backend_);
    ASSERT_TRUE(kept(*backend_));
    EXPECT_EQ(off_counts(), std::vector<std::string>{});
    expect_lists_as_counted("filled again");
}

// The fill of a database whose counts are wrong: a batch at a time, the
// cursor moved with each batch's counts; a batch that fails leaves the
// cursor where it was; another client goes on from there to the end.
TEST_F(GroupMemberCountsTest, AnInterruptedFillGoesOnWhereItStopped) {
    sql("INSERT INTO `groups` (id, name, privacy) SELECT CONCAT('F', LPAD(seq, 5, '0')), CONCAT('Fill ', seq), "
        "'public' FROM seq_1_to_1200");
    sql("INSERT INTO group_members (group_id, user_id) SELECT CONCAT('F', LPAD(g.seq, 5, '0')), s.seq FROM "
        "seq_1_to_1200 g JOIN seq_1_to_3 s");
    auto ctx = test::routine_ctx(*backend_);
    restart_group_member_counts(ctx);
    ASSERT_EQ(fill_stage(), 1);
    sql("UPDATE `groups` SET member_count = 0");
    ASSERT_EQ(off_counts().size(), 1200u);

    ASSERT_TRUE(fill_group_member_counts_batch(ctx));
    EXPECT_EQ(fill_cursor(), "F00500");
    EXPECT_EQ(off_counts().front(), "F00501 kept 0 counted 3");
    EXPECT_EQ(off_counts().size(), 700u);
    // A membership written meanwhile is counted by its own statement, before
    // the cursor and after it.
    sql("INSERT INTO group_members (group_id, user_id) VALUES ('F00010', 50), ('F00900', 50)");
    EXPECT_EQ(kept_count("F00010"), 4);

    // The second batch fails on its write: nothing of it stays.
    sql("CREATE TRIGGER refuse_fill BEFORE UPDATE ON `groups` FOR EACH ROW BEGIN IF NEW.id = 'F00777' THEN SIGNAL "
        "SQLSTATE '45000' SET MESSAGE_TEXT = 'interrupted'; END IF; END");
    EXPECT_ANY_THROW(fill_group_member_counts_batch(ctx));
    sql("DROP TRIGGER refuse_fill");
    EXPECT_EQ(fill_cursor(), "F00500");
    EXPECT_EQ(off_counts().size(), 700u);
    EXPECT_FALSE(kept(*backend_));

    // Another client's passes go on from the cursor to the end.
    Backend other([url = database().url()] { return url; }, 2);
    auto other_ctx = test::routine_ctx(other);
    for (int pass = 0; pass < 20 && !kept(other); ++pass) fill_group_member_counts(other_ctx);
    EXPECT_TRUE(kept(other));
    EXPECT_EQ(fill_stage(), 2);
    EXPECT_EQ(off_counts(), std::vector<std::string>{});
    EXPECT_EQ(kept_count("F00900"), 4);
}

// An account without the TRIGGER right: the counts are not kept, the fill
// waits, and the lists count at the call, exact. Once a client whose account
// may make the triggers starts, they are made and the fill counts again.
// A client two releases back makes its triggers at its start where their
// names are missing; the retired names are held, so it makes none and every
// membership is counted once, whichever client writes it. A database that
// has the older triggers gets them replaced at the next start.
TEST_F(GroupMemberCountsTest, AnOlderClientsStartBringsBackNoRetiredTrigger) {
    const std::pair<const char*, const char*> older[] = {
        {"count_group_member_added",
         "AFTER INSERT ON `group_members` FOR EACH ROW UPDATE `groups` SET member_count = "
         "member_count + 1 WHERE id = NEW.group_id"},
        {"count_group_member_removed",
         "AFTER DELETE ON `group_members` FOR EACH ROW UPDATE `groups` SET member_count "
         "= member_count - 1 WHERE id = OLD.group_id"},
        {"count_group_member_changed",
         "AFTER UPDATE ON `group_members` FOR EACH ROW UPDATE `groups` SET "
         "member_count = member_count WHERE id = NEW.group_id"},
    };
    const auto held = [&] {
        return count(
            "SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND TRIGGER_NAME LIKE "
            "'count\\_group\\_member\\_%' AND ACTION_STATEMENT = '" +
            std::string(kRetiredTriggerBody) + "'");
    };
    EXPECT_EQ(held(), 3);
    const auto owner = user("owner");
    const auto counts = [&](const std::string& g) {
        return std::pair{kept_count(g), count("SELECT COUNT(*) FROM group_members WHERE group_id = '" + g + "'")};
    };
    for (const int round : {0, 1}) {
        SCOPED_TRACE(round);
        // The older client's start.
        for (const auto& [name, body] : older) sql(fmt::format("CREATE TRIGGER IF NOT EXISTS `{}` {}", name, body));
        if (round == 1) {
            // A database the older client made its triggers on before this
            // release ever ran, and this release's start after it.
            for (const auto& [name, body] : older) {
                sql(fmt::format("DROP TRIGGER `{}`", name));
                sql(fmt::format("CREATE TRIGGER `{}` {}", name, body));
            }
            Backend next([url = database().url()] { return url; }, 2);
            auto started = test::routine_ctx(next);
            ensure_group_member_counts(started);
            fill_to_end(next);
        }
        EXPECT_EQ(held(), 3);
        const auto g = GroupsTest::group(owner, "Groupe " + std::to_string(round));
        for (int i = 0; i < 4; ++i)
            exec("INSERT INTO group_members (group_id, user_id) VALUES (?, ?)", g, 9100 + 10 * round + i);
        EXPECT_EQ(counts(g), std::pair(std::int64_t{5}, std::int64_t{5}));
        exec("DELETE FROM group_members WHERE group_id = ? AND user_id = ?", g, 9100 + 10 * round);
        EXPECT_EQ(counts(g), std::pair(std::int64_t{4}, std::int64_t{4}));
    }
    EXPECT_EQ(off_counts(), std::vector<std::string>{});
}

TEST_F(GroupMemberCountsTest, WithoutTheTriggerRightTheListsCountAtTheCall) {
    for (const char* trigger : {"count_group_member_joined", "count_group_member_gone", "count_group_member_moved",
                                "count_group_member_added", "count_group_member_removed", "count_group_member_changed"})
        sql(std::string("DROP TRIGGER ") + trigger);
    const auto account = database().name();
    sql("DROP USER IF EXISTS '" + account + "'@'127.0.0.1'");
    sql("CREATE USER '" + account + "'@'127.0.0.1' IDENTIFIED BY 'sans-trigger'");
    sql("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX, DROP, REFERENCES ON `" + account + "`.* TO '" +
        account + "'@'127.0.0.1'");
    const auto full = test::server_url();
    const auto at = full.find('@');
    const auto url = "mysql://" + account + ":sans-trigger" + full.substr(at) + account;
    const auto owner = user("owner");
    const auto alice = user("alice");
    {
        Backend limited([url] { return url; }, 2);
        EXPECT_FALSE(kept(limited));
        EXPECT_EQ(fill_stage(), 0);
        const auto owner_token = test::sign_in(limited, owner, "owner");
        const auto alice_token = test::sign_in(limited, alice, "alice");
        const auto made = test::call(limited, "group_create", {{"token", owner_token}, {"name", "Les Loups"}});
        ASSERT_TRUE(made.ok) << made.error();
        const auto g = made.value["id"].get<std::string>();
        ASSERT_TRUE(test::call(limited, "group_join_by_id", {{"token", alice_token}, {"groupId", g}}).ok);
        exec("INSERT INTO group_members (group_id, user_id) VALUES (?, 9001)", g);
        const auto mine = test::call(limited, "group_my_list", {{"token", owner_token}});
        ASSERT_TRUE(mine.ok) << mine.error();
        EXPECT_EQ(mine.value[0]["member_count"], 3);
        const auto search = test::call(limited, "search_global", {{"query", ""}});
        ASSERT_TRUE(search.ok) << search.error();
        EXPECT_EQ(search.value["groups"][0]["member_count"], 3);
        // The kept column was never moved: it is not what they read.
        EXPECT_EQ(kept_count(g), 0);
        auto ctx = test::routine_ctx(limited);
        fill_group_member_counts(ctx);
        EXPECT_EQ(fill_stage(), 0);
    }
    Backend allowed([url = database().url()] { return url; }, 2);
    auto ctx = test::routine_ctx(allowed);
    ensure_group_member_counts(ctx);
    EXPECT_EQ(fill_stage(), 1);
    fill_to_end(allowed);
    EXPECT_TRUE(kept(allowed));
    EXPECT_EQ(off_counts(), std::vector<std::string>{});
    sql("DROP USER '" + account + "'@'127.0.0.1'");
}

// Statements over many memberships at once, from outside the client: each
// group's count as the lists read it (its row's and its pending delta) is its
// members counted after every one; the fold then moves the deltas into the
// rows, which end equal to the counts with no delta left.
TEST_F(GroupMemberCountsTest, LargeStatementsKeepTheCountsExactAndTheFoldMovesThem) {
    const auto owner = user("owner");
    const auto big = GroupsTest::group(owner, "Les Loups");
    const auto other = GroupsTest::group(owner, "Les Renards");
    const std::string sum_off = "SELECT CONCAT(g.id, ' read ', " QZN_KEPT_MEMBER_COUNT("g") ", ' counted ', " +
                                std::string(kCounted) + ") FROM `groups` g WHERE " QZN_KEPT_MEMBER_COUNT("g") " <> " +
                                std::string(kCounted) + " ORDER BY g.id";
    const auto read_off = [&] {
        std::vector<std::string> out;
        for (const auto& row : conn->query(sum_off)) out.push_back(row.str(0));
        return out;
    };
    struct Case {
        const char* what;
        std::string statement;
        std::int64_t big_members;
    };
    const Case cases[] = {
        {"3,000 members of one group in one statement",
         "INSERT INTO group_members (group_id, user_id) SELECT '" + big + "', 100000 + seq FROM seq_1_to_3000", 3001},
        {"two groups' members interleaved",
         "INSERT INTO group_members (group_id, user_id) SELECT IF(seq % 2 = 0, '" + big + "', '" + other +
             "'), 200000 + seq FROM seq_1_to_1000",
         3501},
        {"1,200 trust-banned in one UPDATE",
         "UPDATE group_members SET group_trust_banned = 1 WHERE group_id = '" + big +
             "' AND user_id BETWEEN 100001 "
             "AND 101200",
         2301},
        {"2,500 removed in one DELETE, 1,200 of them trust-banned",
         "DELETE FROM group_members WHERE group_id = '" + big + "' AND user_id BETWEEN 100001 AND 102500", 1001},
        {"500 more trust-banned in one UPDATE",
         "UPDATE group_members SET group_trust_banned = 1 WHERE group_id = '" + big +
             "' AND user_id BETWEEN 102501 "
             "AND 103000",
         501},
        {"every ban of the group lifted in one UPDATE",
         "UPDATE group_members SET group_trust_banned = 0 WHERE group_id = '" + big + "'", 1001},
    };
    auto ctx = test::routine_ctx(*backend_);
    int readers = 0;
    for (const auto& c : cases) {
        sql(c.statement);
        const auto reader = user("reader" + std::to_string(++readers));
        EXPECT_EQ(read_off(), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(ok("group_about", {{"token", token(owner)}, {"groupId", big}})["member_count"], c.big_members)
            << c.what;
        // A join through the client while deltas wait.
        ok("group_join_by_id", {{"token", token(reader)}, {"groupId", other}});
        ok("group_kick_member", {{"token", token(owner)}, {"groupId", other}, {"userId", std::to_string(reader)}});
        EXPECT_EQ(read_off(), std::vector<std::string>{}) << c.what << ", a join and a leave";
    }
    EXPECT_GT(count("SELECT COUNT(*) FROM group_member_count_deltas"), 0);
    for (int batch = 0; batch < 100 && fold_group_member_counts_batch(ctx); ++batch) {
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_member_count_deltas"), 0);
    EXPECT_EQ(off_counts(), std::vector<std::string>{});
    EXPECT_EQ(kept_count(big), 1001);
    EXPECT_TRUE(kept(*backend_));
}

}  // namespace
}  // namespace qzn
