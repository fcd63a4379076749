// Separate clients acting on one membership at the same moment: a join or an
// approval against the owner's ban, and two ownership transfers by one
// owner. Each round starts both calls together from clients of their own.
#include <gtest/gtest.h>

#include "membership_support.hpp"
#include "support/race.hpp"

namespace qzn {
namespace {

constexpr int kRounds = 12;

class MembershipRacesTest : public test::MembershipTest {
protected:
    void SetUp() override {
        MembershipTest::SetUp();
        first = test::client_of(database());
        second = test::client_of(database());
    }
    // A membership row and a ban in force at once: the state no race may leave.
    bool member_under_ban(const std::string& group_id, std::int32_t user) {
        return conn->query_one(
                       "SELECT COUNT(*) FROM group_members m JOIN group_bans b ON b.group_id = m.group_id AND "
                       "b.user_id = m.user_id WHERE m.group_id = ? AND m.user_id = ? AND (b.expires_at IS NULL OR "
                       "b.expires_at > NOW())",
                       group_id, user)
                   ->i64(0) > 0;
    }
    test::CallResult ban(Backend& client, const std::string& token, const std::string& group_id, std::int32_t target) {
        return test::call(client, "group_ban_member",
                          {{"token", token}, {"groupId", group_id}, {"userId", std::to_string(target)}});
    }

    std::unique_ptr<Backend> first, second;
};

TEST_F(MembershipRacesTest, AJoinRacingABanNeverLeavesABannedMember) {
    const auto owner = user("owner");
    group("PRIV", owner, "private");
    code("RACECODE01", "PRIV");
    const auto owner_token = test::sign_in(*first, owner, "owner");
    for (int round = 0; round < kRounds; ++round) {
        const auto name = "joiner" + std::to_string(round);
        const auto joiner = user(name);
        const auto joiner_token = test::sign_in(*second, joiner, name);
        const auto results = test::race({
            [&] {
                return test::call(*second, "group_join", {{"token", joiner_token}, {"code", "RACECODE01"}});
            },
            [&] { return ban(*first, owner_token, "PRIV", joiner); },
        });
        if (!results[0].ok) {
            EXPECT_EQ(results[0].error(), "Tu es banni de ce groupe") << "round " << round;
        }
        EXPECT_TRUE(results[1].ok) << results[1].error();
        EXPECT_FALSE(member_under_ban("PRIV", joiner)) << "round " << round;
    }
}

// The approval and the ban answer one of their own sentences, never a
// database text, and the asker never stays a member under the ban.
TEST_F(MembershipRacesTest, AnApprovalRacingABanNeverLeavesABannedMember) {
    const auto owner = user("owner");
    const auto admin = user("admin");
    group("APPR", owner, "private");
    member("APPR", admin, "admin");
    security("APPR", true, false, false);
    code("APPRCODE01", "APPR");
    const auto owner_token = test::sign_in(*first, owner, "owner");
    const auto admin_token = test::sign_in(*second, admin, "admin");
    for (int round = 0; round < kRounds; ++round) {
        const auto asker = user("asker" + std::to_string(round));
        ASSERT_EQ(call("group_join", {{"token", token(asker)}, {"code", "APPRCODE01"}}).error().substr(0, 17),
                  "PENDING_APPROVAL:");
        const auto results = test::race({
            [&] {
                return test::call(*second, "group_join_request_approve",
                                  {{"token", admin_token}, {"groupId", "APPR"}, {"targetUserId", asker}});
            },
            [&] { return ban(*first, owner_token, "APPR", asker); },
        });
        if (!results[0].ok) {
            EXPECT_TRUE(results[0].error() == "Tu es banni de ce groupe" ||
                        results[0].error() == "Aucune demande en attente pour cet utilisateur")
                << results[0].error();
        }
        EXPECT_TRUE(results[1].ok) << results[1].error();
        EXPECT_FALSE(member_under_ban("APPR", asker)) << "round " << round;
        EXPECT_EQ(count("SELECT COUNT(*) FROM group_join_requests WHERE status = 'pending'"), 0);
    }
}

// Of two transfers that one owner sends at once, the first hands the group
// over and the second finds its sender no longer the owner.
TEST_F(MembershipRacesTest, TwoTransfersByOneOwnerLeaveOneOwner) {
    const auto owner = user("owner");
    const auto heir_a = user("heira");
    const auto heir_b = user("heirb");
    const auto on_first = test::sign_in(*first, owner, "owner");
    const auto on_second = test::sign_in(*second, owner, "owner");
    for (int round = 0; round < kRounds / 2; ++round) {
        const auto group_id = "T" + std::to_string(round);
        group(group_id, owner);
        member(group_id, heir_a);
        member(group_id, heir_b);
        const auto transfer = [&](Backend& client, const std::string& token, const char* heir) {
            return test::call(client, "group_transfer_ownership",
                              {{"token", token}, {"groupId", group_id}, {"newOwnerPseudo", heir}});
        };
        const auto results = test::race({
            [&] { return transfer(*first, on_first, "heira"); },
            [&] { return transfer(*second, on_second, "heirb"); },
        });
        EXPECT_NE(results[0].ok, results[1].ok) << "round " << round;
        for (const auto& r : results) {
            if (!r.ok) {
                EXPECT_EQ(r.error(), "Réservé au propriétaire du groupe ou Owner Qu3nzo.");
            }
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE group_id = '" + group_id + "' AND role = 'owner'"),
                  1);
        const auto heir = results[0].ok ? heir_a : heir_b;
        EXPECT_EQ(role(group_id, heir), "owner");
        EXPECT_EQ(role(group_id, owner), "admin");
        EXPECT_EQ(count("SELECT created_by FROM `groups` WHERE id = '" + group_id + "'"), heir);
    }
}

}  // namespace
}  // namespace qzn
