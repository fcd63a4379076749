// The promises that must hold with the clients spread over the nodes of a
// Galera cluster: each race has its two callers on two nodes, where a lock
// taken on one node is unknown to the other and only written rows conflict.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <set>
#include <thread>

#include "accounts/passwords.hpp"
#include "app/tasks.hpp"
#include "core/group_deletion.hpp"
#include "core/group_member_counts.hpp"
#include "cluster_support.hpp"
#include "feed_heads/module.hpp"
#include "schema/bringup.hpp"
#include "support/feed_numbers.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

constexpr int kRounds = 6;

// Exactly one of two racing calls succeeds; the other answers `refusal`.
void expect_one_wins(const std::pair<test::CallResult, test::CallResult>& results, const std::string& refusal,
                     const std::string& what) {
    const auto& [a, b] = results;
    EXPECT_NE(a.ok, b.ok) << what << ": " << a.value.dump() << " / " << b.value.dump();
    const auto& loser = a.ok ? b : a;
    EXPECT_EQ(loser.error(), refusal) << what;
}

// The tables of this database that have no primary key: a cluster cannot
// safely replicate a table without one.
std::vector<std::string> tables_without_primary_key(db::Connection& conn) {
    std::vector<std::string> names;
    for (const auto& row :
         conn.query("SELECT t.TABLE_NAME FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = DATABASE() AND "
                    "t.TABLE_TYPE = 'BASE TABLE' AND NOT EXISTS (SELECT 1 FROM information_schema.TABLE_CONSTRAINTS c "
                    "WHERE c.TABLE_SCHEMA = t.TABLE_SCHEMA AND c.TABLE_NAME = t.TABLE_NAME AND c.CONSTRAINT_TYPE = "
                    "'PRIMARY KEY') ORDER BY t.TABLE_NAME"))
        names.push_back(row.str(0));
    return names;
}

class CrossNode : public test::ClusterTest {
protected:
    // A host and two racers of one round.
    struct Round {
        std::string r;
        std::int32_t host, a, b;
    };
    Round round_of(int round) {
        const auto r = std::to_string(round);
        const auto host = user("hote" + r);
        return Round{r, host, user("alice" + r), user("bruno" + r)};
    }
};

// The base schema, the bring-up and the tables the guarded commands create
// on first use.
TEST_F(CrossNode, EveryTableHasAPrimaryKey) {
    EXPECT_EQ(tables_without_primary_key(*seed), std::vector<std::string>{});
    EXPECT_GT(count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"), 100);
}

// An account registered through one node signs in at once through the
// others: a sign-in that misses the address reads again once the node has
// applied what the cluster certified before it.
TEST_F(CrossNode, AnAccountRegisteredThroughOneNodeSignsInAtOnceThroughTheOthers) {
    for (int round = 0; round < 20; ++round) {
        const auto r = std::to_string(round);
        const auto email = "inscrit" + r + "@exemple.fr";
        // The page's browser challenge, as the sign-in forms send it.
        const auto challenge = [] {
            const auto now =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
            const std::string nonce = std::to_string(now) + ":00112233445566778899aabb";
            return json{{"jsNonce", nonce},
                        {"jsToken", sha256_hex(nonce + Settings::from_environment().js_challenge_salt)}};
        };
        auto form = challenge();
        form.update({{"email", email}, {"pseudo", "inscrit" + r}, {"password", "Motdepasse1"}});
        const auto registered = test::call(*clients[0], "auth_register", form);
        ASSERT_TRUE(registered.ok) << registered.error();
        for (const std::size_t node : {1u, 2u}) {
            auto login = challenge();
            login.update({{"email", email}, {"password", "Motdepasse1"}});
            const auto signed_in = test::call(*clients[node], "auth_login", login);
            EXPECT_TRUE(signed_in.ok) << "round " << r << ", node " << node << ": " << signed_in.error();
        }
    }
}

TEST_F(CrossNode, TheLastPlaceOfAPartyGoesToOneCaller) {
    for (int round = 0; round < kRounds; ++round) {
        const auto [r, host, a, b] = round_of(round);
        seed->exec("INSERT INTO `groups` (id, name, created_by, kind) VALUES (?, ?, ?, 'community')", "G" + r,
                   "Groupe " + r, host);
        seed->exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, 'owner')", "G" + r, host);
        const auto party = static_cast<std::int64_t>(
            seed->exec("INSERT INTO group_parties (group_id, party_type, host_user_id, title, visibility, capacity, "
                       "public_code) VALUES (?, 'community', ?, 'Partie', 'public', 2, LEFT(MD5(RAND()), 8))",
                       "G" + r, host)
                .last_insert_id);
        seed->exec("INSERT INTO group_party_members (party_id, user_id) VALUES (?, ?)", party, host);
        const auto results = race(0, "group_party_join", args(0, a, {{"partyId", party}}), 1, "group_party_join",
                                  args(1, b, {{"partyId", party}}));
        expect_one_wins(results, "Partie complète.", "round " + r);
        EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members WHERE party_id = ?", party), 2) << "round " << r;
    }
}

json quiz_question() {
    return json{{"q", "Quelle lettre ?"}, {"choices", {"a", "b", "c"}}, {"answer", 1}};
}

TEST_F(CrossNode, TheLastPlaceOfAQuizLobbyGoesToOneCaller) {
    for (int round = 0; round < kRounds; ++round) {
        const auto [r, host, a, b] = round_of(round);
        auto created = test::call(
            *clients[2], "quiz_lobby_create",
            args(2, host,
                 {{"themeTitle", "Capitales"}, {"questions", json::array({quiz_question()})}, {"maxPlayers", 2}}));
        ASSERT_TRUE(created.ok) << created.error();
        const auto code = created.value.at("code").get<std::string>();
        const auto lobby = created.value.at("id").get<std::int64_t>();
        const auto results = race(0, "quiz_lobby_join", args(0, a, {{"code", code}}), 1, "quiz_lobby_join",
                                  args(1, b, {{"code", code}}));
        expect_one_wins(results, "Lobby plein.", "round " + r);
        EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_lobby_players WHERE lobby_id = ?", lobby), 2) << "round " << r;
    }
}

json listing(std::int64_t slots) {
    return json{{"game", "CS2"},          {"mode", "Compétitif"}, {"roles", json::array({"IGL"})},
                {"rank", "gold"},         {"region", "EU-West"},  {"languages", json::array({"FR"})},
                {"voiceRequired", false}, {"slotsTotal", slots},  {"description", "On monte"}};
}

TEST_F(CrossNode, TheLastSlotOfAListingGoesToOneCaller) {
    for (int round = 0; round < kRounds; ++round) {
        const auto [r, host, a, b] = round_of(round);
        auto created = test::call(*clients[2], "lfg_create", args(2, host, listing(2)));
        ASSERT_TRUE(created.ok) << created.error();
        const auto id = created.value.get<std::string>();
        const auto results =
            race(0, "lfg_join", args(0, a, {{"listingId", id}}), 1, "lfg_join", args(1, b, {{"listingId", id}}));
        expect_one_wins(results, "Cette annonce est complète", "round " + r);
        EXPECT_EQ(count("SELECT COUNT(*) FROM lfg_members WHERE listing_id = ?", std::stoll(id)), 2) << "round " << r;
    }
}

TEST_F(CrossNode, OneHostPublishesOneOpenListingThroughTwoNodes) {
    for (int round = 0; round < kRounds; ++round) {
        const auto host = user("hote" + std::to_string(round));
        const auto results =
            race(0, "lfg_create", args(0, host, listing(5)), 1, "lfg_create", args(1, host, listing(5)));
        expect_one_wins(results, "Tu as déjà une annonce active. Ferme-la avant d'en publier une autre.",
                        "round " + std::to_string(round));
        EXPECT_EQ(count("SELECT COUNT(*) FROM lfg_listings WHERE host_user_id = ? AND status = 'open'", host), 1);
    }
}

TEST_F(CrossNode, TheLastPlaceOfATournamentGoesToOneParty) {
    const auto owner = user("orga");
    seed->exec("INSERT INTO `groups` (id, name, created_by, kind) VALUES ('GT', 'Tournois', ?, 'community')", owner);
    const auto party_of = [&](const std::string& name) {
        const auto host = user(name);
        const auto party = static_cast<std::int64_t>(
            seed->exec("INSERT INTO group_parties (group_id, party_type, host_user_id, title, visibility, game_slug, "
                       "public_code) VALUES ('GT', 'community', ?, 'Equipe', 'public', 'cs2', LEFT(MD5(RAND()), 8))",
                       host)
                .last_insert_id);
        seed->exec("INSERT INTO group_party_members (party_id, user_id) VALUES (?, ?)", party, host);
        return std::pair{host, party};
    };
    for (int round = 0; round < kRounds; ++round) {
        const auto r = std::to_string(round);
        const auto tournament = static_cast<std::int64_t>(
            seed->exec("INSERT INTO tournaments (group_id, created_by, game, format, max_participants, team_size, "
                       "state, starts_at) VALUES ('GT', ?, 'cs2', 'single_elimination', 2, 1, 'registration', "
                       "NOW() + INTERVAL 1 DAY)",
                       owner)
                .last_insert_id);
        const auto first = party_of("premier" + r);
        seed->exec("INSERT INTO tournament_participants (tournament_id, party_id) VALUES (?, ?)", tournament,
                   first.second);
        const auto a = party_of("alpha" + r);
        const auto b = party_of("bravo" + r);
        const auto results = race(
            0, "tournament_v1_register_party", args(0, a.first, {{"tournamentId", tournament}, {"partyId", a.second}}),
            1, "tournament_v1_register_party", args(1, b.first, {{"tournamentId", tournament}, {"partyId", b.second}}));
        expect_one_wins(results, "Le tournoi est complet.", "round " + r);
        EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_participants WHERE tournament_id = ?", tournament), 2);
    }
}

// Two joins of one group through two nodes at once: the trigger of each
// writes the group's row, so the later one fails certification and its call
// runs again; both members are counted.
TEST_F(CrossNode, TwoJoinsOfAGroupThroughTwoNodesAreBothCounted) {
    for (int round = 0; round < kRounds; ++round) {
        const auto [r, host, a, b] = round_of(round);
        const auto group = "GJ" + r;
        seed->exec("INSERT INTO `groups` (id, name, created_by, kind) VALUES (?, ?, ?, 'community')", group,
                   "Rejoindre " + r, host);
        seed->exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, 'owner')", group, host);
        sync_nodes();
        const auto [first, second] = race(0, "group_join_by_id", args(0, a, {{"groupId", group}}), 1,
                                          "group_join_by_id", args(1, b, {{"groupId", group}}));
        EXPECT_TRUE(first.ok) << "round " << r << ": " << first.error();
        EXPECT_TRUE(second.ok) << "round " << r << ": " << second.error();
        EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE group_id = ?", group), 3) << "round " << r;
        EXPECT_EQ(count("SELECT member_count FROM `groups` WHERE id = ?", group), 3) << "round " << r;
    }
    EXPECT_EQ(count("SELECT stage FROM group_member_counts_fill"), 2);
}

// Two statements of several hundred memberships of one group through two
// nodes at once: each moves the group's row for its first rows and its delta
// row past them, so one of them fails certification and runs again;
// the count read with its delta is every member, and so is the row once the
// fold has moved the delta into it.
TEST_F(CrossNode, TwoLargeStatementsOfOneGroupThroughTwoNodesAreBothCounted) {
    for (int round = 0; round < 3; ++round) {
        const auto r = std::to_string(round);
        const auto host = user("hote" + r);
        const auto group = "GL" + r;
        seed->exec("INSERT INTO `groups` (id, name, created_by, kind) VALUES (?, ?, ?, 'community')", group,
                   "Import " + r, host);
        seed->exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, 'owner')", group, host);
        sync_nodes();
        std::latch go(2);
        const auto import = [&](std::size_t node, int first) {
            auto conn = node_connection(node);
            go.arrive_and_wait();
            for (int attempt = 0; attempt < 10; ++attempt) {
                try {
                    conn->exec("INSERT INTO group_members (group_id, user_id) SELECT ?, ? + seq FROM seq_1_to_400",
                               group, first);
                    return;
                } catch (const db::DbError& e) {
                    if (!e.is_conflict()) throw;
                }
            }
            ADD_FAILURE() << "round " << r << ": the import through node " << node << " kept losing";
        };
        std::thread a([&] { import(0, 1000000); });
        std::thread b([&] { import(1, 2000000); });
        a.join();
        b.join();
        sync_nodes();
        EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE group_id = ?", group), 801) << "round " << r;
        EXPECT_EQ(count("SELECT " QZN_KEPT_MEMBER_COUNT("g") " FROM `groups` g WHERE g.id = ?", group), 801)
            << "round " << r;
        auto ctx = test::routine_ctx(*clients[2]);
        while (fold_group_member_counts_batch(ctx)) {
        }
        sync_nodes();
        EXPECT_EQ(count("SELECT member_count FROM `groups` WHERE id = ?", group), 801) << "round " << r;
        EXPECT_EQ(count("SELECT COUNT(*) FROM group_member_count_deltas WHERE group_id = ?", group), 0)
            << "round " << r;
    }
}

// A join and the group's deletion through two nodes at once: the join's
// count and the deletion both write the group's row, so the join either
// came first (and its membership goes with the others) or finds the group
// gone; once the batches ran, no membership of the group is left.
TEST_F(CrossNode, AJoinAndTheGroupsDeletionThroughTwoNodesLeaveNoMember) {
    for (int round = 0; round < kRounds; ++round) {
        const auto [r, host, a, b] = round_of(round);
        const auto group = "GD" + r;
        const auto name = "Adieu " + r;
        seed->exec("INSERT INTO `groups` (id, name, created_by, kind) VALUES (?, ?, ?, 'community')", group, name,
                   host);
        seed->exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, 'owner'), (?, ?, 'member')",
                   group, host, group, b);
        sync_nodes();
        const auto [joined, deleted] = race(0, "group_join_by_id", args(0, a, {{"groupId", group}}), 1, "group_delete",
                                            args(1, host, {{"groupId", group}, {"confirmName", name}}));
        EXPECT_TRUE(deleted.ok) << "round " << r << ": " << deleted.error();
        if (!joined.ok) {
            EXPECT_EQ(joined.error(), "Groupe introuvable") << "round " << r;
        }
        auto ctx = test::routine_ctx(*clients[2]);
        while (drain_group_deletions_batch(ctx)) {
        }
        sync_nodes();
        EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE group_id = ?", group), 0) << "round " << r;
        EXPECT_EQ(count("SELECT COUNT(*) FROM `groups` WHERE id = ?", group), 0) << "round " << r;
    }
}

// A follow and the followee's first post through two nodes at once: both
// write the followee's heads row, so the later one fails certification and
// runs again, and reads what the other wrote. The follow is read with the
// follower's page.
TEST_F(CrossNode, AFollowAndTheFirstPostThroughTwoNodesMeet) {
    for (int round = 0; round < kRounds; ++round) {
        const auto [r, host, a, b] = round_of(round);
        seed->exec("DELETE FROM user_action_log WHERE user_id = ?", b);
        sync_nodes();
        const auto [follow, post] =
            race(0, "relations_follow", args(0, a, {{"targetUserId", b}}), 1, "posts_create",
                 args(1, b, {{"content", "premier " + r}, {"scope", "world"}, {"visibility", "followers"}}));
        ASSERT_TRUE(follow.ok) << "round " << r << ": " << follow.error();
        ASSERT_TRUE(post.ok) << "round " << r << ": " << post.error();
        sync_nodes();
        EXPECT_EQ(count("SELECT followee_shows FROM user_follows WHERE follower_id = ? AND followee_id = ?", a, b), 1)
            << "round " << r;
        const auto page = test::call(*clients[2], "posts_feed_following", args(2, a, {{"limit", 5}}));
        ASSERT_TRUE(page.ok) << page.error();
        ASSERT_EQ(page.value.size(), 1u) << "round " << r;
        EXPECT_EQ(page.value[0]["id"], post.value["id"]) << "round " << r;
    }
}

// The first post of an account with more follows than its statement sets,
// through one node while a follow of his comes through another: the later
// one runs again, the author is queued, and two clients draining his flags
// at once through two other nodes (no lease between them) conflict on his
// queue row, the loser's batch running again; every flag ends up, the queue
// empty, and the new follower's page shows the post.
TEST_F(CrossNode, APopularAccountsFirstPostIsDrainedThroughTwoNodesAtOnce) {
    auto ctx = test::routine_ctx(*clients[0]);
    ensure_feed_heads(ctx);
    for (int round = 0; round < 3; ++round) {
        const auto [r, host, a, b] = round_of(round);
        seed->exec("DELETE FROM user_action_log WHERE user_id = ?", b);
        seed->exec("INSERT INTO user_follows (follower_id, followee_id) SELECT 2000000000 + seq, ? FROM seq_1_to_1200",
                   b);
        sync_nodes();
        const auto [follow, post] = race(0, "relations_follow", args(0, a, {{"targetUserId", b}}), 1, "posts_create",
                                         args(1, b, {{"content", "premier " + r}, {"scope", "world"}}));
        ASSERT_TRUE(follow.ok) << "round " << r << ": " << follow.error();
        ASSERT_TRUE(post.ok) << "round " << r << ": " << post.error();
        sync_nodes();
        EXPECT_EQ(count("SELECT COUNT(*) FROM feed_relations_raise WHERE user_id = ?", b), 1) << "round " << r;
        std::latch start(2);
        std::vector<std::thread> drains;
        for (std::size_t node : {std::size_t{1}, std::size_t{2}})
            drains.emplace_back([&, node] {
                auto drain = test::routine_ctx(*clients[node]);
                start.arrive_and_wait();
                // A batch that lost every run to the other drain is left to
                // the next pass, as the loop leaves it.
                for (int batch = 0; batch < 200; ++batch) {
                    try {
                        if (!raise_feed_relations_batch(drain, 50)) break;
                    } catch (const std::exception&) {
                    }
                }
            });
        for (auto& drain : drains) drain.join();
        sync_nodes();
        EXPECT_EQ(count("SELECT COUNT(*) FROM feed_relations_raise"), 0) << "round " << r;
        EXPECT_EQ(count("SELECT COUNT(*) FROM user_follows WHERE followee_id = ? AND followee_shows = 0", b), 0)
            << "round " << r;
        const auto page = test::call(*clients[2], "posts_feed_following", args(2, a, {{"limit", 5}}));
        ASSERT_TRUE(page.ok) << page.error();
        ASSERT_EQ(page.value.size(), 1u) << "round " << r;
        EXPECT_EQ(page.value[0]["id"], post.value["id"]) << "round " << r;
    }
}

// Two posts of one author through two nodes at once: both write the
// author's heads row, so the later one runs again and takes the next
// number; the numbers follow the posts' order and the author keeps them.
TEST_F(CrossNode, TwoPostsOfOneAuthorThroughTwoNodesTakeTwoNumbersInOrder) {
    for (int round = 0; round < kRounds; ++round) {
        const auto [r, host, a, b] = round_of(round);
        seed->exec("DELETE FROM user_action_log WHERE user_id = ?", a);
        seed->exec(
            "INSERT INTO posts (user_id, username, content, created_at) VALUES (?, 'x', 'avant', NOW() - "
            "INTERVAL 1 HOUR)",
            a);
        sync_nodes();
        const auto [first, second] =
            race(0, "posts_create", args(0, a, {{"content", "un " + r}, {"scope", "world"}}), 1, "posts_create",
                 args(1, a, {{"content", "deux " + r}, {"scope", "world"}}));
        ASSERT_TRUE(first.ok) << "round " << r << ": " << first.error();
        ASSERT_TRUE(second.ok) << "round " << r << ": " << second.error();
        sync_nodes();
        EXPECT_EQ(count("SELECT seq_state FROM feed_author_heads WHERE user_id = ?", a), 1) << "round " << r;
        EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT feed_seq, ROW_NUMBER() OVER (ORDER BY created_at, id) AS n FROM "
                        "posts WHERE user_id = ?) o WHERE feed_seq = n",
                        a),
                  3)
            << "round " << r;
        EXPECT_EQ(count("SELECT seq_top FROM feed_author_heads WHERE user_id = ?", a), 3) << "round " << r;
    }
}

// The renumbering of an author whose numbers ended, run through one node
// while he writes posts (his newest, and some back in time) and his reader
// likes them through another: each of its steps writes his heads row, as
// his posts do, so a step and a post that crossed conflict and one runs
// again. His state never comes back with a post out of his order, and once
// the writes stop every post and like of his is numbered.
TEST_F(CrossNode, TheRenumberingThroughOneNodeBesideWritesThroughAnother) {
    auto ctx = test::routine_ctx(*clients[0]);
    ensure_feed_heads(ctx);
    const auto author = user("auteur");
    const auto reader = user("lecteur");
    seed->exec(
        "INSERT INTO posts (user_id, username, content, created_at) SELECT ?, 'x', CONCAT('p ', seq), NOW() - "
        "INTERVAL 2 HOUR + INTERVAL seq MINUTE FROM seq_0_to_59 ORDER BY seq",
        author);
    seed->exec("INSERT INTO post_likes (user_id, post_id) SELECT ?, id FROM posts WHERE user_id = ? AND id % 2 = 0",
               reader, author);
    seed->exec(
        "INSERT INTO posts (user_id, username, content, created_at) VALUES (?, 'x', 'avant', NOW() - INTERVAL 3 "
        "HOUR)",
        author);
    sync_nodes();
    ASSERT_EQ(count("SELECT seq_state FROM feed_author_heads WHERE user_id = ?", author), 2);
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    // The reader likes the post just written, as a client does: by its id.
    // (An INSERT … SELECT over the author's posts would hold a shared lock on
    // each of them until its commit: a renumbering step's write set then waits
    // on this node for a transaction that waits for the cluster's flow
    // control, which that wait itself holds up.)
    std::thread writer([&] {
        auto other = clients[1]->runtime.pool.get()->acquire();
        for (int round = 0; !stop; ++round) {
            try {
                other->exec(std::string("INSERT INTO posts (user_id, username, content, created_at) VALUES (?, 'x', "
                                        "'pendant', ") +
                                (round % 7 == 6 ? "NOW() - INTERVAL 150 MINUTE)" : "NOW())"),
                            author);
                const auto post = other->query_one("SELECT LAST_INSERT_ID()")->i64(0);
                other->exec("INSERT IGNORE INTO post_likes (user_id, post_id) VALUES (?, ?)", reader, post);
            } catch (const db::DbError& e) {
                if (!e.is_conflict()) ++faults;
            }
        }
    });
    const auto until = std::chrono::steady_clock::now() + test::scaled(std::chrono::milliseconds(3000));
    while (std::chrono::steady_clock::now() < until) {
        try {
            renumber_ended_authors_batch(ctx, {.posts = 8, .likes = 8});
        } catch (const std::exception&) {
            // A step that lost every run to the writer is left to the next.
        }
        if (test::feed_numbering_faults(*seed) != 0) ++faults;
    }
    stop = true;
    writer.join();
    sync_nodes();
    EXPECT_EQ(faults.load(), 0);
    // The loop's later passes end the work; a step that loses its runs to
    // the cluster (a certification loser, a statement past its time on a
    // loaded machine) rolls back whole and is taken again by the next pass.
    const auto budget = std::chrono::steady_clock::now() + test::scaled(std::chrono::milliseconds(60'000));
    while (std::chrono::steady_clock::now() < budget &&
           count("SELECT seq_state FROM feed_author_heads WHERE user_id = ?", author) == 2) {
        try {
            renumber_ended_authors_batch(ctx);
        } catch (const std::exception&) {
        }
    }
    sync_nodes();
    EXPECT_EQ(count("SELECT seq_state FROM feed_author_heads WHERE user_id = ?", author), 1);
    EXPECT_EQ(test::feed_numbering_faults(*seed), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes pl JOIN posts p ON p.id = pl.post_id WHERE p.user_id = ? AND NOT "
                    "pl.post_seq <=> p.feed_seq",
                    author),
              0);
}

// Every client claims the due turns of its loops through its own node: each
// turn goes to one client, and a turn lost to another node leaves no line.
TEST_F(CrossNode, LoopTurnsGoToOneClientWithoutAWarning) {
    const std::vector<BackgroundLoop> loops = {{"pair_solo_queue", std::chrono::seconds(5), "t"},
                                               {"sweep_vote_timeouts", std::chrono::seconds(5), "t"}};
    auto first = test::routine_ctx(*clients[0]);
    create_loop_turns(first, loops);
    testing::internal::CaptureStderr();
    for (int period = 0; period < kRounds; ++period) {
        seed->exec_text("UPDATE background_task_turns SET next_due_at = NOW(3)");
        sync_nodes();
        std::latch start(kClients);
        std::mutex m;
        std::multiset<std::string> won;
        std::vector<std::thread> claims;
        for (std::size_t i = 0; i < kClients; ++i) {
            claims.emplace_back([&, i] {
                auto ctx = test::routine_ctx(*clients[i]);
                start.arrive_and_wait();
                for (auto name : claim_due_turns(ctx, loops, fmt::format("c{}-{}", i, period))) {
                    std::lock_guard lock(m);
                    won.insert(std::string(name));
                }
            });
        }
        for (auto& t : claims) t.join();
        EXPECT_EQ(won, (std::multiset<std::string>{"pair_solo_queue", "sweep_vote_timeouts"})) << "period " << period;
    }
    const auto lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines.find("turn"), std::string::npos) << lines;
}

// The caps of a count that a guard row keeps: each race's two calls run
// through two nodes, more rounds than the others as a lost race shows in a
// few rounds out of ten.
constexpr int kCapRounds = 10;

// A normal account's TV channel (ten items at most) with `items` items
// already, and twenty approved clips of his to fill it from.
class CrossNodeTv : public test::ClusterTest {
protected:
    struct Channel {
        std::int32_t owner;
        std::int64_t id;
        std::int64_t clip;  // one of his clips
    };
    Channel channel_with_clips(const std::string& name, int items) {
        const auto owner = user(name);
        const auto id = static_cast<std::int64_t>(
            seed->exec("INSERT INTO tv_channels (owner_id, title) VALUES (?, 'Chaîne')", owner).last_insert_id);
        std::int64_t clip = 0;
        for (int score = 0; score < 20; ++score)
            clip = static_cast<std::int64_t>(
                seed->exec("INSERT INTO highlights (player_id, kind, video_url, duration_sec, score, approval_status) "
                           "VALUES (?, 'ace', 'https://media.test/c.webm', 30, ?, 'approved')",
                           owner, score)
                    .last_insert_id);
        for (int position = 0; position < items; ++position)
            seed->exec(
                "INSERT INTO tv_channel_items (tv_channel_id, position, source_kind, source_id, title, "
                "video_url, duration_sec) VALUES (?, ?, 'video', 1, 'item', 'https://media.test/v.webm', 30)",
                id, position);
        return {owner, id, clip};
    }
    std::int64_t items(std::int64_t channel) {
        return count("SELECT COUNT(*) FROM tv_channel_items WHERE tv_channel_id = ?", channel);
    }
};

TEST_F(CrossNodeTv, TwoFillsThroughTwoNodesStopAtTheCap) {
    for (int round = 0; round < kCapRounds; ++round) {
        const auto r = std::to_string(round);
        const auto tv = channel_with_clips("remplit" + r, 0);
        const auto fill = [&](std::size_t client) { return args(client, tv.owner, {{"channelId", tv.id}}); };
        const auto [a, b] = race(0, "tv_channel_fill_top_clips", fill(0), 1, "tv_channel_fill_top_clips", fill(1));
        ASSERT_TRUE(a.ok && b.ok) << "round " << r << ": " << a.value.dump() << " / " << b.value.dump();
        EXPECT_EQ(a.value.get<std::int64_t>() + b.value.get<std::int64_t>(), 10) << "round " << r;
        EXPECT_EQ(items(tv.id), 10) << "round " << r;
    }
}

TEST_F(CrossNodeTv, AnAdditionAndAFillThroughTwoNodesTakeTheLastPlaceOnce) {
    for (int round = 0; round < kCapRounds; ++round) {
        const auto r = std::to_string(round);
        const auto tv = channel_with_clips("ajoute" + r, 9);
        const auto [added, filled] =
            race(0, "tv_channel_add_item",
                 args(0, tv.owner, {{"channelId", tv.id}, {"sourceKind", "clip"}, {"sourceId", tv.clip}}), 1,
                 "tv_channel_fill_top_clips", args(1, tv.owner, {{"channelId", tv.id}}));
        ASSERT_TRUE(filled.ok) << "round " << r << ": " << filled.error();
        if (added.ok) {
            EXPECT_EQ(filled.value, 0) << "round " << r;
        } else {
            EXPECT_EQ(added.error(), "Limite atteinte : ton rang autorise 10 vidéos par chaîne TV 24/7.") << r;
            EXPECT_EQ(filled.value, 1) << "round " << r;
        }
        EXPECT_EQ(items(tv.id), 10) << "round " << r;
    }
}

// A normal account may have ten requests of the last hour waiting: with nine,
// two more sent at once through two nodes leave one refused.
TEST_F(CrossNode, TheTenthFriendRequestOfTheHourGoesThroughOnce) {
    for (int round = 0; round < kCapRounds; ++round) {
        const auto r = std::to_string(round);
        const auto sender = user("expediteur" + r);
        for (int k = 0; k < 9; ++k) {
            const auto peer = user("deja" + r + "_" + std::to_string(k));
            seed->exec("INSERT INTO friendships (user_a, user_b, status, initiator) VALUES (?, ?, 'pending', ?)",
                       std::min(sender, peer), std::max(sender, peer), sender);
        }
        const auto a = user("alice" + r);
        const auto b = user("bruno" + r);
        const auto request = [&](std::size_t client, std::int32_t target) {
            return args(client, sender, {{"targetUserId", std::to_string(target)}});
        };
        const auto results = race(0, "friend_send_request", request(0, a), 1, "friend_send_request", request(1, b));
        expect_one_wins(results, "Limite anti-spam atteinte : 10 demandes d'ami par heure pour un compte Normal.",
                        "round " + r);
        EXPECT_EQ(count("SELECT COUNT(*) FROM friendships WHERE initiator = ? AND status = 'pending'", sender), 10)
            << "round " << r;
    }
}

class CrossNodeGems : public test::ClusterTest {
protected:
    void SetUp() override {
        ClusterTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        streamer = user("streameuse");
        viewer = user("spectateur");
    }
    void balances(std::int64_t viewer_gems, std::int64_t streamer_gems) {
        seed->exec("UPDATE users SET gems = ? WHERE id = ?", viewer_gems, viewer);
        seed->exec("UPDATE users SET gems = ? WHERE id = ?", streamer_gems, streamer);
    }
    json tip(std::size_t client, const std::string& local_id, int amount) const {
        return args(
            client, viewer,
            {{"streamerUserId", streamer}, {"streamId", "live-1"}, {"amount", amount}, {"clientLocalId", local_id}});
    }
    std::int64_t gems(std::int32_t id) { return count("SELECT gems FROM users WHERE id = ?", id); }
    std::int32_t streamer = 0;
    std::int32_t viewer = 0;
};

TEST_F(CrossNodeGems, TheSameTipThroughTwoNodesIsRecordedOnce) {
    balances(100, 0);
    for (int round = 0; round < kRounds; ++round) {
        const auto local = "clic-" + std::to_string(round);
        const auto results = race(0, "gems_tip_streamer", tip(0, local, 5), 1, "gems_tip_streamer", tip(1, local, 5));
        expect_one_wins(results, "Transaction déjà enregistrée (double-clic ?).", local);
        EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE ref_id = ?", "stream:live-1:" + local), 2) << local;
    }
    EXPECT_EQ(gems(viewer), 100 - 5 * kRounds);
    EXPECT_EQ(gems(streamer), 5 * kRounds);
    EXPECT_EQ(count("SELECT COALESCE(SUM(delta), 0) FROM gems_ledger WHERE user_id = ? AND reason = 'tip_out'", viewer),
              -5 * kRounds);
}

TEST_F(CrossNodeGems, TwoTipsForTheLastGemsLeaveOneRefused) {
    for (int round = 0; round < kRounds; ++round) {
        balances(10, 0);
        const auto r = std::to_string(round);
        const auto results =
            race(0, "gems_tip_streamer", tip(0, "a-" + r, 10), 1, "gems_tip_streamer", tip(1, "b-" + r, 10));
        expect_one_wins(results, "Solde insuffisant (0 dispo, 10 requis).", "round " + r);
        EXPECT_EQ(gems(viewer), 0) << "round " << r;
        EXPECT_EQ(gems(streamer), 10) << "round " << r;
        EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE ref_id IN (?, ?)", "stream:live-1:a-" + r,
                        "stream:live-1:b-" + r),
                  2)
            << "round " << r;
    }
}

// Three clients starting together on a database that only has the base
// schema: the migrations are recorded once each, the one-time resets run
// once, and no bring-up stops.
class CrossNodeStart : public test::ClusterTest {
protected:
    bool brought_up() const override { return false; }
};

TEST_F(CrossNodeStart, ThreeClientsStartingTogetherMigrateOnce) {
    const auto player = test::seed_user(*seed, "joueur", "joueur@example.test");
    sync_nodes();
    // All three at once, each through its own node.
    const auto start_all = [&] {
        std::latch start(kClients);
        std::vector<std::string> errors(kClients);
        std::vector<std::thread> starts;
        for (std::size_t i = 0; i < kClients; ++i) {
            starts.emplace_back([&, i] {
                auto fresh = std::make_unique<Backend>([url = client_url(i)] { return url; }, 2);
                start.arrive_and_wait();
                Ctx ctx(fresh->runtime, "startup_schema_task");
                try {
                    ensure_schema_all(ctx);
                } catch (const std::exception& e) {
                    errors[i] = e.what();
                }
            });
        }
        for (auto& t : starts) t.join();
        sync_nodes();
        return errors;
    };
    EXPECT_EQ(start_all(), std::vector<std::string>(kClients)) << "a bring-up stopped";
    std::vector<std::string> versions;
    for (const auto& row : seed->query("SELECT version FROM schema_migrations ORDER BY version"))
        versions.push_back(row.str(0));
    const std::vector<std::string> six = {"v1_0_0_init",      "v1_1_0_groupes",       "v1_2_0_friendships",
                                          "v1_5_0_media_hub", "v1_6_0_tickets_trust", "v1_6_0_tv_channels"};
    EXPECT_EQ(versions, six);

    // As if none of the migrations had run: three starts again, and the
    // account's row sees the trust and gem resets (one statement a slice of
    // accounts) once.
    seed->exec_text("CREATE TABLE probe_updates (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY)");
    seed->exec_text(
        "CREATE TRIGGER count_resets AFTER UPDATE ON users FOR EACH ROW INSERT INTO probe_updates VALUES (NULL)");
    seed->exec_text("DELETE FROM schema_migrations");
    EXPECT_EQ(start_all(), std::vector<std::string>(kClients)) << "a bring-up stopped";
    EXPECT_EQ(count("SELECT COUNT(*) FROM probe_updates"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM schema_migrations"), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = ?", player), 1);

    EXPECT_EQ(tables_without_primary_key(*seed), std::vector<std::string>{});
}

}  // namespace
}  // namespace qzn
