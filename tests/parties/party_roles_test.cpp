/*
 * Checks that listing a party's roles also repairs and seeds them, and that the name and colour
 * validators accept, normalise or refuse their input. The listing cases write raw role rows into a
 * new party, list them twice through different callers and compare a compact text form. The
 * validators are called directly, and their refusals are read from the exceptions they throw.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "parties/party_roles.hpp"
#include "party_support.hpp"

namespace qzn {
namespace {

class PartyRolesTest : public test::PartyTest {
protected:
    // "name:permissions:position" of the listed roles, in order.
    static std::string shape(const json& roles) {
        // An empty list gives an empty string, and the comma goes only between roles, as in
        // "owner:255:0,custom:1:0".
        std::string out;
        for (const auto& role : roles) {
            if (!out.empty()) out += ",";
            out += fmt::format("{}:{}:{}", role["name"].get<std::string>(), role["permissions"].get<std::int64_t>(),
                               role["position"].get<std::int32_t>());
        }
        return out;
    }
};

// The listing repairs and seeds each shape of role set it may meet.
TEST_F(PartyRolesTest, ListingRepairsAndSeedsRoleSets) {
    const auto host = user("host");
    const auto visitor = user("visitor");
    group("G", host);
    // In the group but never joined to a party, so his listings show that group membership is
    // enough.
    member("G", visitor);
    const std::string defaults = "owner:255:0,admin:31:1,modérateur:19:2,membre:3:3";

    // The seeding is a callback because its rows need the id of a party that is created only when
    // the case runs.
    struct Case {
        const char* name;
        std::function<void(std::int64_t)> seed;
        std::string expected;
    };
    // An empty set and the old pair "host" and "membre" both end as the four defaults, with
    // "membre" moved from position 1 to 3. Where "owner" already exists, the extra "host"
    // disappears, and of two "admin" roles the first one, with 31, stays. Those sets are cleaned
    // without gaining the missing defaults.
    const Case cases[] = {
        {"no roles", [](std::int64_t) {}, defaults},
        {"host and membre",
         [&](std::int64_t id) {
             party_role(id, "host", 255);
             party_role(id, "membre", 3, true);
             exec("UPDATE party_roles SET position = 1 WHERE party_id = ? AND name = 'membre'", id);
         },
         defaults},
        {"host beside owner",
         [&](std::int64_t id) {
             party_role(id, "owner", 255);
             party_role(id, "host", 255);
             party_role(id, "custom", 1);
         },
         "owner:255:0,custom:1:0"},
        {"two admins",
         [&](std::int64_t id) {
             party_role(id, "admin", 31);
             party_role(id, "admin", 7);
             party_role(id, "membre", 3, true);
         },
         "admin:31:0,membre:3:0"},
        {"owner, membre and a custom role",
         [&](std::int64_t id) {
             party_role(id, "owner", 255);
             party_role(id, "membre", 3, true);
             party_role(id, "custom", 4);
         },
         "owner:255:0,membre:3:0,custom:4:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = party("G", host);
        c.seed(id);
        // A member of the group outside the party lists (and repairs) too.
        const auto roles = ok("party_roles_list", args(visitor, {{"partyId", id}}));
        EXPECT_EQ(shape(roles), c.expected);
        // The second listing meets a set that is already repaired and must leave it alone, whoever
        // asks.
        EXPECT_EQ(shape(ok("party_roles_list", args(host, {{"partyId", id}}))), c.expected);
    }

    // A new party's host holds "owner"; the record's fields in order.
    const auto fresh = party("G", host);
    // The fixed indexes below rely on the default order: 0 is "owner" and 3 is "membre".
    const auto roles = ok("party_roles_list", args(host, {{"partyId", fresh}}));
    EXPECT_EQ(test::keys_of(roles[0]), (std::vector<std::string>{"id", "party_id", "name", "color", "permissions",
                                                                 "position", "is_default", "emoji"}));
    EXPECT_EQ(roles[0]["color"], "#f59e0b");
    EXPECT_TRUE(roles[3]["is_default"].get<bool>());
    EXPECT_TRUE(roles[3]["emoji"].is_null());
    // Seeding must also have assigned the role to the host, not merely created it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_role_members WHERE party_id = ? AND user_id = ? AND role_id = ?", fresh,
                    host, roles[0]["id"].get<std::int64_t>()),
              1);

    // Without a host nothing is seeded.
    const auto hostless = party("G", host);
    // The host is removed before the first listing, since a listing with a host in place would
    // already have seeded the roles.
    exec("UPDATE group_parties SET host_user_id = 0 WHERE id = ?", hostless);
    EXPECT_EQ(ok("party_roles_list", args(visitor, {{"partyId", hostless}})), json::array());

    EXPECT_EQ(err("party_roles_list", args(user("outsider"), {{"partyId", fresh}})),
              "Tu n'as pas accès à cette partie.");
}

TEST_F(PartyRolesTest, NameAndColourRules) {
    EXPECT_EQ(validate_party_role_name("  Chef  ", 60), "Chef");
    EXPECT_EQ(validate_party_role_name("a\tb", 60), "ab");
    // Sixty of these letters take 120 bytes in UTF-8, so accepting them proves that the limit
    // counts characters.
    std::string accented;
    for (int i = 0; i < 60; ++i) accented += "é";
    EXPECT_EQ(validate_party_role_name(accented, 60), accented);
    // Returns the exception's message, or an empty string when nothing was thrown, so a missing
    // refusal shows up as a plain mismatch.
    const auto refusal = [](auto fn) {
        try {
            fn();
            return std::string();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    };
    EXPECT_EQ(refusal([] { validate_party_role_name("   ", 60); }), "Nom obligatoire.");
    EXPECT_EQ(refusal([] { validate_party_role_name(std::string(61, 'a'), 60); }),
              "Nom trop long (60 caractères max).");
    EXPECT_EQ(validate_party_role_color(""), "");
    EXPECT_EQ(validate_party_role_color("#a1B2c3"), "#a1B2c3");
    EXPECT_EQ(validate_party_role_color(" #A1B2C3 "), "#A1B2C3");
    // In turn: no leading #, five digits, seven digits, and a letter that is not hexadecimal.
    for (const char* bad : {"A1B2C3", "#A1B2C", "#A1B2C3F", "#A1B2G3"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(refusal([&] { validate_party_role_color(bad); }), "Couleur invalide (format #RRGGBB).");
    }
}

}  // namespace
}  // namespace qzn
