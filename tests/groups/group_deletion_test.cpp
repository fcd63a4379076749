// A group's deletion: the group is gone for every read at once, its members
// are emptied afterwards in batches under a lease, a job stopped midway goes
// on from its stage, and nothing of another group is touched.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/group_deletion.hpp"
#include "core/leases.hpp"
#include "feed_heads/module.hpp"
#include "groups/membership_support.hpp"
#include "parties/party_cleanup.hpp"
#include "support/test_db.hpp"

namespace qzn {
namespace {

class GroupDeletionTest : public test::MembershipTest {
protected:
    void SetUp() override {
        MembershipTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_group_deletion_tables(ctx);
        ensure_feed_heads(ctx);
        // The lease table, made by the first lease taken.
        Lease::try_take(ctx.db(), "group_deletion_test", std::chrono::seconds(1));
        exec_text_all({"DELETE FROM group_deletions", "DELETE FROM run_once_leases WHERE name = 'group_deletions'"});
        owner = user("owner");
        ana = user("ana");
        doomed = GroupsTest::group(owner, "Les Loups");
        kept = GroupsTest::group(ana, "Les Renards");
        member(doomed, ana);
        // Members enough for several batches of the small size below, and a
        // few in the other group.
        sql("INSERT INTO group_members (group_id, user_id) SELECT '" + doomed + "', 5000 + seq FROM seq_1_to_21");
        sql("INSERT INTO group_members (group_id, user_id) SELECT '" + kept + "', 5000 + seq FROM seq_1_to_4");
        sql("INSERT INTO group_bans (group_id, user_id) VALUES ('" + doomed + "', 7001), ('" + kept + "', 7001)");
        sql("INSERT INTO group_member_guards (group_id, user_id) SELECT '" + doomed +
            "', 5000 + seq FROM "
            "seq_1_to_7");
        sql("INSERT INTO feed_group_heads (group_id, user_id, head_at, head_id) SELECT '" + doomed +
            "', 5000 + seq, seq, seq FROM seq_1_to_9");
    }
    void exec_text_all(std::initializer_list<const char*> statements) {
        for (const auto* s : statements) {
            try {
                sql(s);
            } catch (const db::DbError&) {
                // The lease table is made by the first lease.
            }
        }
    }
    std::int64_t rows_of(const std::string& table, const std::string& group_id) {
        return conn->query_one("SELECT COUNT(*) FROM `" + table + "` WHERE group_id = ?", group_id)->i64(0);
    }
    std::int64_t doomed_rows() {
        std::int64_t total = 0;
        for (const char* table : {"group_members", "group_bans", "group_member_guards", "feed_group_heads"})
            total += rows_of(table, doomed);
        return total;
    }
    std::int64_t kept_rows() { return rows_of("group_members", kept) * 1000 + rows_of("group_bans", kept); }
    std::string del(std::int32_t caller) {
        const auto r =
            call("group_delete", {{"token", token(caller)}, {"groupId", doomed}, {"confirmName", "Les Loups"}});
        return r.ok ? std::string() : r.error();
    }

    std::int32_t owner = 0;
    std::int32_t ana = 0;
    std::string doomed;
    std::string kept;
};

// Once the call answers, every read that lists, opens or joins the group
// finds it gone, while its rows are still there; the batches then empty
// them, a few rows a statement, and leave the other group whole.
TEST_F(GroupDeletionTest, TheGroupIsGoneAtOnceAndItsMembersGoInBatches) {
    const auto before_kept = kept_rows();
    ASSERT_EQ(doomed_rows(), 23 + 1 + 7 + 9);
    // The owner's post reaches ana's following feed through the group alone.
    const auto post =
        ok("posts_create", {{"token", token(owner)}, {"content", "rendez-vous"}, {"scope", "city"}})["id"];
    const auto following = [&] {
        std::vector<json> out;
        for (const auto& item : ok("posts_feed_following", {{"token", token(ana)}, {"limit", 20}}))
            out.push_back(item["id"]);
        return out;
    };
    ASSERT_EQ(following(), std::vector<json>{post});
    // Its post heads the owner's row among the group's heads.
    const auto before = doomed_rows();
    ASSERT_EQ(before, 23 + 1 + 7 + 9 + 1);
    ASSERT_EQ(del(owner), "");
    EXPECT_EQ(following(), std::vector<json>{}) << "the group is gone for the feeds at once";
    EXPECT_EQ(doomed_rows(), before) << "the rows wait for the loop";
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_deletions"), 1);

    const auto member_token = token(ana);
    const auto ids = [](const json& list, const char* key) {
        std::vector<std::string> out;
        for (const auto& item : list) out.push_back(item[key].get<std::string>());
        return out;
    };
    EXPECT_EQ(ids(ok("group_my_list", {{"token", member_token}}), "id"), std::vector<std::string>{kept});
    const auto stranger = user("stranger");
    EXPECT_EQ(ids(ok("group_browse_public", {{"token", token(stranger)}, {"limit", 50}}), "id"),
              std::vector<std::string>{kept});
    struct Refused {
        const char* command;
        json args;
        const char* answer;
    };
    const Refused refused[] = {
        {"group_about", {{"token", member_token}, {"groupId", doomed}}, "Groupe introuvable."},
        {"group_public_preview", {{"token", token(stranger)}, {"groupId", doomed}}, "Groupe public introuvable."},
        {"group_join_by_id", {{"token", token(stranger)}, {"groupId", doomed}}, "Groupe introuvable"},
        {"group_update",
         {{"token", token(owner)}, {"groupId", doomed}, {"name", "Autre"}},
         "Groupe introuvable ou tu n'en es pas membre"},
        {"group_delete",
         {{"token", token(owner)}, {"groupId", doomed}, {"confirmName", "Les Loups"}},
         "Réservé au propriétaire, admin du groupe, ou staff Qu3nzo."},
    };
    for (const auto& r : refused) EXPECT_EQ(call(r.command, r.args).error(), r.answer) << r.command;
    EXPECT_EQ(rows_of("group_members", doomed), 23) << "the refused join added nobody";

    auto ctx = test::routine_ctx(*backend_);
    int batches = 0;
    while (drain_group_deletions_batch(ctx, 5)) {
        ++batches;
        ASSERT_LT(batches, 100);
        EXPECT_EQ(kept_rows(), before_kept);
    }
    EXPECT_EQ(doomed_rows(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_deletions"), 0);
    // Each table in batches of five: a full batch leaves the job on it.
    EXPECT_GE(batches, 6);
    EXPECT_EQ(kept_rows(), before_kept);
    EXPECT_EQ(ok("group_about", {{"token", member_token}, {"groupId", kept}})["member_count"], 5);
    // Its members gone with the job, the group still answers its former
    // members as deleted, not as a group they are no member of.
    EXPECT_EQ(err("group_about", {{"token", member_token}, {"groupId", doomed}}), "Groupe introuvable.");
    EXPECT_EQ(err("group_about", {{"token", token(stranger)}, {"groupId", kept}}),
              "Permission insuffisante (tu n'es pas membre de ce groupe)");
}

// The group's parties are gone for everybody from the call's answer on:
// listed nowhere, neither joined nor read, by its former members either;
// the job waits for the parties' loop, which removes them with their rows,
// and the other group's party stays.
TEST_F(GroupDeletionTest, TheGroupsPartiesAreGoneAtOnceAndGoWithIt) {
    const auto party_in = [&](const std::string& group, std::int32_t host, const char* title) {
        return ok("group_party_create", {{"token", token(host)},
                                         {"groupId", group},
                                         {"partyType", "community"},
                                         {"title", title},
                                         {"visibility", "group"}})["id"]
            .get<std::int64_t>();
    };
    const auto doomed_party = party_in(doomed, owner, "Raid du soir");
    const auto kept_party = party_in(kept, ana, "Balade");
    const auto ids = [](const json& list) {
        std::vector<std::int64_t> out;
        for (const auto& item : list) out.push_back(item["id"].get<std::int64_t>());
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_EQ(ids(ok("parties_global_list", {{"token", token(ana)}})),
              (std::vector<std::int64_t>{doomed_party, kept_party}));
    ASSERT_EQ(ok("group_party_list", {{"token", token(ana)}, {"groupId", doomed}}).size(), 1u);

    ASSERT_EQ(del(owner), "");
    EXPECT_EQ(ids(ok("parties_global_list", {{"token", token(ana)}})), std::vector<std::int64_t>{kept_party});
    EXPECT_EQ(ids(ok("parties_global_list", {{"token", token(owner)}})), std::vector<std::int64_t>{});
    struct Refused {
        const char* command;
        std::int32_t caller;
        const char* answer;
    };
    const Refused refused[] = {
        {"group_party_join", ana, "Partie introuvable."},
        {"group_party_get", ana, "Partie introuvable."},
        {"group_party_get", owner, "Partie introuvable."},
        {"group_party_members", owner, "Partie introuvable."},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(call(r.command, {{"token", token(r.caller)}, {"partyId", doomed_party}}).error(), r.answer)
            << r.command;
    }
    EXPECT_EQ(call("group_party_list", {{"token", token(ana)}, {"groupId", doomed}}).error(),
              "Tu n'es pas membre de ce groupe.");
    EXPECT_EQ(call("group_party_create",
                   {{"token", token(ana)}, {"groupId", doomed}, {"partyType", "community"}, {"title", "Encore"}})
                  .error(),
              "Tu n'es pas membre de ce groupe.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members WHERE party_id = " + std::to_string(doomed_party)), 1)
        << "the refused join added nobody";

    // The members go; the job then waits for the parties.
    auto ctx = test::routine_ctx(*backend_);
    while (drain_group_deletions_batch(ctx)) {
    }
    EXPECT_EQ(doomed_rows(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_deletions"), 1);
    drain_deleted_group_parties(ctx);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties WHERE group_id = '" + doomed + "'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members WHERE party_id = " + std::to_string(doomed_party)), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties WHERE id = " + std::to_string(kept_party)), 1);
    while (drain_group_deletions_batch(ctx)) {
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_deletions"), 0);
    EXPECT_EQ(ids(ok("parties_global_list", {{"token", token(ana)}})), std::vector<std::int64_t>{kept_party});
}

// A client stopped midway leaves the job at its stage and the lease held:
// nobody works it until the lease runs out, then the next pass goes on from
// where it stopped and ends it.
TEST_F(GroupDeletionTest, AJobStoppedMidwayGoesOnOnceItsLeaseRunsOut) {
    ASSERT_EQ(del(owner), "");
    auto ctx = test::routine_ctx(*backend_);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(drain_group_deletions_batch(ctx, 5));
    // The memberships are under way, the heads come after them.
    EXPECT_EQ(count("SELECT stage FROM group_deletions"), 2);
    EXPECT_EQ(rows_of("group_members", doomed), 8);
    EXPECT_EQ(rows_of("feed_group_heads", doomed), 9);
    // The stopped client's lease, still running.
    sql("INSERT INTO run_once_leases (name, holder, expires_at) VALUES ('group_deletions', 'gone', NOW(3) + "
        "INTERVAL 1 HOUR) ON DUPLICATE KEY UPDATE holder = 'gone', expires_at = NOW(3) + INTERVAL 1 HOUR");
    drain_group_deletions(ctx);
    EXPECT_EQ(rows_of("group_members", doomed), 8);
    sql("UPDATE run_once_leases SET expires_at = NOW(3) - INTERVAL 1 SECOND WHERE name = 'group_deletions'");
    drain_group_deletions(ctx);
    EXPECT_EQ(doomed_rows(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_deletions"), 0);
    EXPECT_EQ(rows_of("group_members", kept), 5);
    EXPECT_EQ(rows_of("group_bans", kept), 1);
}

// The staff's forced deletion takes the same way: the group and its
// journal row at once, the members by the loop.
TEST_F(GroupDeletionTest, TheStaffDeletionLeavesTheMembersToTheLoop) {
    make_platform_admin(ana);
    ASSERT_TRUE(call("admin_group_force_delete", {{"token", token(ana)}, {"groupId", doomed}}).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `groups` WHERE id = '" + doomed + "'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_deletions"), 1);
    auto ctx = test::routine_ctx(*backend_);
    drain_group_deletions(ctx);
    EXPECT_EQ(doomed_rows(), 0);
    EXPECT_EQ(rows_of("group_members", kept), 5);
}

// A group made again under the same id while the job runs (the platform's
// own group comes back with its first party) keeps its new rows: the job
// ends at its next batch.
TEST_F(GroupDeletionTest, AGroupMadeAgainUnderItsIdKeepsItsNewMembers) {
    ASSERT_EQ(del(owner), "");
    auto ctx = test::routine_ctx(*backend_);
    ASSERT_TRUE(drain_group_deletions_batch(ctx, 5));
    exec("INSERT INTO `groups` (id, name, privacy) VALUES (?, 'Les Loups', 'public')", doomed);
    exec("INSERT INTO group_members (group_id, user_id) VALUES (?, 9999)", doomed);
    while (drain_group_deletions_batch(ctx, 5)) {
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_deletions"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE user_id = 9999"), 1);
    EXPECT_EQ(rows_of("group_members", doomed), 19);
}

}  // namespace
}  // namespace qzn
