/*
 * Checks the commands that read and write a group's seven party switches: who may call them, which
 * shapes of input they take, and how stored numbers come back as booleans. The first test writes
 * through the set command or straight into the table, then reads back as another user, so its
 * steps build on one another and cannot be reordered freely. The second sends malformed switches
 * as a rightful admin and then looks at the stored row.
 */
#include <gtest/gtest.h>

#include "party_support.hpp"

namespace qzn {
namespace {

class PartyKindsTest : public test::PartyTest {};

const json kAllOn = {{"community", true},   {"share", true},      {"dedicated", true}, {"dedicatedLocal", true},
                     {"matchmaking", true}, {"tournament", true}, {"stats", true}};

TEST_F(PartyKindsTest, MembersReadAndAdminsWriteTheSwitches) {
    const auto admin = user("admin");
    const auto alice = user("alice");
    const auto platform_owner = user("powner");
    make_platform_owner(platform_owner);
    group("G", admin);
    member("G", alice);

    // The id goes in with spaces around it and still finds G, and a group nobody has configured
    // reads as all on.
    const auto flags = ok("group_party_flags_get", args(alice, {{"groupId", " g "}}));
    EXPECT_EQ(flags, kAllOn);
    EXPECT_EQ(test::keys_of(flags), (std::vector<std::string>{"community", "share", "dedicated", "dedicatedLocal",
                                                              "matchmaking", "tournament", "stats"}));

    json off = kAllOn;
    off["share"] = false;
    off["stats"] = false;
    off["extra"] = true;  // ignored
    auto stored = ok("group_party_flags_set", args(admin, {{"groupId", "G"}, {"flags", off}}));
    // The answer carries the seven known keys without the extra one, so it has to go before the
    // comparison.
    off.erase("extra");
    EXPECT_EQ(stored, off);
    EXPECT_EQ(ok("group_party_flags_get", args(alice, {{"groupId", "G"}})), off);

    // All seven off, given as an array.
    stored = ok("group_party_flags_set",
                args(admin, {{"groupId", "G"}, {"flags", {false, false, false, false, false, false, false}}}));
    EXPECT_FALSE(stored["community"].get<bool>());
    EXPECT_FALSE(stored["stats"].get<bool>());

    // Unreadable and odd values read as on, zero as off.
    sql("UPDATE `groups` SET party_flag_community = 2, party_flag_share = -1 WHERE id = 'G'");
    // The array write left every switch off. Community at 2 and share at -1 now read as true,
    // while dedicated, untouched by the update, still reads as false.
    stored = ok("group_party_flags_get", args(alice, {{"groupId", "G"}}));
    EXPECT_TRUE(stored["community"].get<bool>());
    EXPECT_TRUE(stored["share"].get<bool>());
    EXPECT_FALSE(stored["dedicated"].get<bool>());

    struct Case {
        const char* name;
        const char* command;
        json args;
        const char* error;
    };
    // Reading asks for membership even of the platform owner, though he may write the same group
    // below.
    const Case cases[] = {
        {"set by a member", "group_party_flags_set", args(alice, {{"groupId", "G"}, {"flags", kAllOn}}),
         "Réservé aux admins du groupe."},
        {"get by an outsider", "group_party_flags_get", args(platform_owner, {{"groupId", "G"}}),
         "Tu n'es pas membre de ce groupe."},
        {"blank group", "group_party_flags_get", args(alice, {{"groupId", "  "}}), "Groupe manquant"},
        {"set on the host group", "group_party_flags_set",
         args(admin, {{"groupId", " qu3nzo000000 "}, {"flags", kAllOn}}),
         "Le groupe Qu3nzo héberge tous les types de parties."},
        {"owner sets a missing group", "group_party_flags_set",
         args(platform_owner, {{"groupId", "NOPE"}, {"flags", kAllOn}}), "Groupe introuvable."},
        {"expired session",
         "group_party_flags_get",
         {{"token", "nope"}, {"groupId", "G"}},
         "Session expirée, reconnecte-toi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(err(c.command, c.args), c.error);
    }
    // The platform owner may set a group he is not a member of.
    EXPECT_EQ(ok("group_party_flags_set", args(platform_owner, {{"groupId", "G"}, {"flags", kAllOn}})), kAllOn);
    // The host group allows everything, even for a non-member.
    EXPECT_EQ(ok("group_party_flags_get", args(alice, {{"groupId", "qu3nzo000000"}})), kAllOn);
}

TEST_F(PartyKindsTest, MalformedFlagsNeverReachTheCommand) {
    const auto admin = user("admin");
    group("G", admin);
    json missing = kAllOn;
    missing.erase("stats");
    json wrong_type = kAllOn;
    wrong_type["share"] = 1;
    // The arrays hold six and eight values, one short of and one past the seven switches. The
    // caller is the group's admin, so rights cannot explain a refusal.
    for (const json& flags :
         {missing, wrong_type, json::array({true, true, true, true, true, true}),
          json::array({true, true, true, true, true, true, true, true}), json("all"), json(nullptr)}) {
        SCOPED_TRACE(flags.dump());
        const auto error = err("group_party_flags_set", args(admin, {{"groupId", "G"}, {"flags", flags}}));
        // Naming the argument shows that it was the flags that failed, not the session or the
        // group id.
        EXPECT_NE(error.find("flags"), std::string::npos) << error;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM `groups` WHERE id = 'G' AND party_flag_share = 1"), 1);
}

}  // namespace
}  // namespace qzn
