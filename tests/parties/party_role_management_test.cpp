/*
 * Runs the create, update and delete commands for party roles against the test database and checks
 * both the answer and the rows left behind. Each test starts from one party with a host, a
 * manager, a plain member and an outsider, on top of the seeded default roles. The case tables run
 * top to bottom on the same rows, so a case may rely on what an earlier one stored. A refusal must
 * carry its exact message and leave the stored roles as they were. The last test sends two
 * creations from separate threads to check that a name stays unique under concurrency.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "parties/party_channel_perms.hpp"
#include "parties/party_roles.hpp"
#include "party_support.hpp"

namespace qzn {
namespace {

// One message serves both refusals: the caller lacks the right to manage roles, or he manages them
// but tries to reach beyond his own bits.
constexpr const char* kRolesRefused = "Permission refusée pour cette action.";
// The comparison behind this answer ignores case, and it also covers "host", the legacy name of
// the "owner" role.
constexpr const char* kTaken = "Ce nom est déjà pris dans cette partie.";

class PartyRoleManagementTest : public test::PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // The table has to exist before the DELETE below can run. Clearing it matters because the
        // deletion test counts its rows without filtering by party, so one leftover row would
        // upset the expected count of 1.
        ensure_party_channel_perms_table(ctx);
        sql("DELETE FROM party_channel_role_perms");
        host = user("host");
        manager = user("manager");
        plain = user("plain");
        outsider = user("outsider");
        group("G", host);
        id = party("G", host);
        seed_default_party_roles(ctx, id, host);
        join(id, manager);
        join(id, plain);
        // MANAGE_ROLES and SEND_MESSAGES only.
        give_role(id, manager, party_role(id, "gestion", party_permission::kManageRoles | 2));
    }
    // The search is limited to this test's party, since other parties hold default roles with the
    // same names.
    std::int64_t role(const std::string& name) {
        return count("SELECT id FROM party_roles WHERE party_id = ? AND name = ?", id, name);
    }
    // "name|color|permissions|emoji" of a stored role.
    std::string stored(std::int64_t role_id) {
        // CONCAT gives NULL as soon as one argument is NULL, so a missing emoji is turned into the
        // word NULL. An unset colour is an empty string and shows as two bars in a row, as in
        // "emo||2|abcdefgh".
        return text(
            "SELECT CONCAT(name, '|', color, '|', permissions, '|', COALESCE(emoji, 'NULL')) FROM party_roles WHERE "
            "id = ?",
            role_id);
    }
    // Sends all the fields each time: an omitted emoji goes out as JSON null and an omitted colour
    // as an empty string.
    json create(std::int32_t caller, const std::string& name, std::int64_t bits, json emoji = nullptr,
                const std::string& color = "") {
        return args(caller,
                    {{"partyId", id}, {"name", name}, {"color", color}, {"permissions", bits}, {"emoji", emoji}});
    }
    // Sends only the fields the case names, plus the role id, so a case can show that what it
    // leaves out stays unchanged. An empty `{}` arrives here as a null value, which the first
    // index access turns into an object.
    json update(std::int32_t caller, std::int64_t role_id, json fields) {
        fields["roleId"] = role_id;
        return args(caller, std::move(fields));
    }

    std::int32_t host = 0, manager = 0, plain = 0, outsider = 0;
    std::int64_t id = 0;
};

// A manager may hand out only bits he holds himself: 10, which is 8 + 2, passes, while 64, 32 and
// -1 are refused because each contains a bit he lacks. The host is not held back this way.
TEST_F(PartyRoleManagementTest, CreateValidatesAndRefusesEscalation) {
    struct Case {
        const char* name;
        json call;
        const char* error;         // nullptr: created
        const char* stored_shape;  // name|color|permissions|emoji
    };
    // Names lose outer blanks and control characters, so " Ami\x01 " is stored as "Ami".
    // Permissions keep their low eight bits: 300 is 256 + 44 and becomes 44, and -1 has all bits
    // set and becomes 255. An emoji that is too long is cut, whereas a name that is too long is
    // refused.
    const Case cases[] = {
        {"stranger", create(outsider, "x", 0), "Tu n'es pas membre de cette partie.", nullptr},
        {"member without MANAGE_ROLES", create(plain, "x", 0), kRolesRefused, nullptr},
        {"blank name", create(manager, "   ", 0), "Nom obligatoire.", nullptr},
        {"61 characters", create(manager, std::string(61, 'n'), 0), "Nom trop long (60 caractères max).", nullptr},
        {"short colour", create(manager, "x", 0, nullptr, "#A1B2C"), "Couleur invalide (format #RRGGBB).", nullptr},
        {"manager grants a bit he lacks", create(manager, "srv", 64), kRolesRefused, nullptr},
        {"manager grants ADMIN", create(manager, "boss", 32), kRolesRefused, nullptr},
        {"-1 from a manager", create(manager, "all", -1), kRolesRefused, nullptr},
        {"name of another role", create(manager, "admin", 0), kTaken, nullptr},
        {"same name in other case", create(manager, "GESTION", 0), kTaken, nullptr},
        {"the host's role name", create(host, "owner", 0), kTaken, nullptr},
        {"its legacy name", create(host, "host", 0), kTaken, nullptr},
        {"manager within his bits", create(manager, " Ami\x01 ", 10, " 🎮 ", "#A1b2C3"), nullptr, "Ami|#A1b2C3|10|🎮"},
        {"ten-character emoji kept as eight", create(manager, "emo", 2, "abcdefghij"), nullptr, "emo||2|abcdefgh"},
        {"emoji with a line break", create(manager, "saut", 2, "a\nb"), nullptr, "saut||2|ab"},
        {"blank emoji", create(manager, "vide", 2, "   "), nullptr, "vide||2|NULL"},
        {"300 keeps its low bits", create(host, "bits", 300), nullptr, "bits||44|NULL"},
        {"-1 from the host", create(host, "tout", -1), nullptr, "tout||255|NULL"},
    };
    // Counts the roles of all parties. With `created` added, it gives the total a refusal must
    // leave: after two successes that is `before` + 2.
    const auto before = count("SELECT COUNT(*) FROM party_roles");
    std::int64_t created = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = call("party_role_create", c.call);
        if (c.error) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(count("SELECT COUNT(*) FROM party_roles"), before + created);
            continue;
        }
        // A failure ends the test here, because the checks below read the answer and later cases
        // count on this row for their position.
        ASSERT_TRUE(result.ok) << result.error();
        // Raised before the position check, so the first new role is expected at 3 + 1 = 4 and the
        // sixth at 9.
        ++created;
        const auto& role = result.value;
        // The vectors are compared element by element, so the order of the keys counts as well as
        // their names.
        EXPECT_EQ(test::keys_of(role), (std::vector<std::string>{"id", "party_id", "name", "color", "permissions",
                                                                 "position", "is_default", "emoji"}));
        // Reads the row back from the database, so the check covers what was stored and not just
        // what was answered.
        EXPECT_EQ(stored(role["id"].get<std::int64_t>()), c.stored_shape);
        EXPECT_EQ(role["party_id"], id);
        EXPECT_EQ(role["is_default"], false);
        // After the four defaults (0..3) and "gestion" (0), each new role goes last.
        EXPECT_EQ(role["position"], 3 + created);
    }
}

// The successful cases form a chain on the moderator role: renamed to "modo", then its colour
// cleared, then its permissions set to 44, then its emoji set and cleared. Moving or removing one
// changes what the later ones must expect.
TEST_F(PartyRoleManagementTest, UpdateWritesAllFieldsOrNone) {
    const auto moderator = role("modérateur");
    const auto owner = role("owner");
    const auto admin = role("admin");
    const auto start = stored(moderator);

    // `role_id` names the row to watch, which need not be the one in the call: the case with a
    // missing role watches the moderator. A null `after` on a successful case means the row must
    // stay as it was.
    struct Case {
        const char* name;
        json call;
        const char* error;  // nullptr: applied
        std::int64_t role_id;
        const char* after;
    };
    // The role is looked up before membership, so even a stranger learns that it does not exist.
    // ADMIN is bit 32: the owner role may not drop to 31, which is 1 + 2 + 4 + 8 + 16, but 32
    // alone is accepted. A call with one good and one bad field must write neither.
    const Case cases[] = {
        {"missing role, even for a stranger", update(outsider, 987654, {}), "Rôle introuvable.", moderator, nullptr},
        {"stranger", update(outsider, moderator, {{"name", "x"}}), "Tu n'es pas membre de cette partie.", moderator,
         nullptr},
        {"plain member", update(plain, moderator, {{"name", "x"}}), kRolesRefused, moderator, nullptr},
        {"good name, bad colour: nothing written", update(host, moderator, {{"name", "modo"}, {"color", "#A1B2C"}}),
         "Couleur invalide (format #RRGGBB).", moderator, nullptr},
        {"owner loses ADMIN: nothing written", update(host, owner, {{"name", "chef"}, {"permissions", 31}}),
         "Impossible de retirer ADMIN au rôle host.", owner, nullptr},
        {"manager edits a role above him", update(manager, admin, {{"color", "#000000"}}), kRolesRefused, admin,
         nullptr},
        {"manager raises a role above him", update(manager, moderator, {{"permissions", 8 | 64}}), kRolesRefused,
         moderator, nullptr},
        {"rename to another role's name", update(host, moderator, {{"name", "admin"}}), kTaken, moderator, nullptr},
        {"rename to owner", update(host, moderator, {{"name", "Owner"}}), kTaken, moderator, nullptr},
        {"every field null", update(host, moderator, {{"name", nullptr}, {"color", nullptr}}), nullptr, moderator,
         nullptr},
        {"name only", update(host, moderator, {{"name", " modo "}}), nullptr, moderator, "modo|#3b82f6|19|NULL"},
        {"colour cleared", update(host, moderator, {{"color", ""}}), nullptr, moderator, "modo||19|NULL"},
        {"permissions 300", update(host, moderator, {{"permissions", 300}}), nullptr, moderator, "modo||44|NULL"},
        {"emoji set", update(host, moderator, {{"emoji", "🛡️"}}), nullptr, moderator, "modo||44|🛡️"},
        {"emoji cleared by blanks", update(host, moderator, {{"emoji", "  "}}), nullptr, moderator, "modo||44|NULL"},
        {"own name kept", update(host, moderator, {{"name", "modo"}}), nullptr, moderator, "modo||44|NULL"},
        {"owner keeps ADMIN", update(host, owner, {{"permissions", 32}}), nullptr, owner, "owner|#f59e0b|32|NULL"},
        {"owner keeps its name", update(host, owner, {{"name", "owner"}}), nullptr, owner, "owner|#f59e0b|32|NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read afresh for each case, since earlier cases have already changed the same role.
        const auto before = stored(c.role_id);
        const auto result = call("party_role_update", c.call);
        if (c.error) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(stored(c.role_id), before);
        } else {
            ASSERT_TRUE(result.ok) << result.error();
            // A successful update answers null, so its effect can only be seen in the stored row.
            EXPECT_TRUE(result.value.is_null());
            EXPECT_EQ(stored(c.role_id), c.after ? std::string(c.after) : before);
        }
    }
    EXPECT_NE(start, stored(moderator));
}

TEST_F(PartyRoleManagementTest, DeleteTakesAssignmentsAndChannelRows) {
    const auto moderator = role("modérateur");
    // Gives the role a holder, and the rows below give it a channel restriction, so the deletion
    // has something to remove in both tables.
    give_role(id, plain, moderator);
    const auto channel = static_cast<std::int64_t>(
        conn->exec("INSERT INTO party_channels (party_id, name, kind) VALUES (?, 'vip', 'text')", id).last_insert_id);
    exec("INSERT INTO party_channel_role_perms (channel_id, role_id, can_view) VALUES (?, ?, 1)", channel, moderator);
    // This row belongs to another role and must survive; it would expose a deletion that goes by
    // channel instead of by role.
    exec("INSERT INTO party_channel_role_perms (channel_id, role_id, can_send) VALUES (?, ?, 1)", channel,
         role("admin"));

    // The outsider gets the message about default roles here, not the one about membership, which
    // shows that the kind of role is checked before the caller.
    const json delete_of[] = {args(outsider, {{"roleId", role("membre")}}),
                              args(outsider, {{"roleId", role("owner")}})};
    for (const auto& a : delete_of)
        EXPECT_EQ(err("party_role_delete", a), "Impossible de supprimer un rôle par défaut (host / membre).");
    EXPECT_EQ(err("party_role_delete", args(outsider, {{"roleId", 987654}})), "Rôle introuvable.");
    // For an ordinary role the membership check comes next, and the right to manage roles last.
    EXPECT_EQ(err("party_role_delete", args(outsider, {{"roleId", moderator}})), "Tu n'es pas membre de cette partie.");
    EXPECT_EQ(err("party_role_delete", args(plain, {{"roleId", moderator}})), kRolesRefused);

    EXPECT_TRUE(ok("party_role_delete", args(manager, {{"roleId", moderator}})).is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_roles WHERE id = ?", moderator), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_role_members WHERE role_id = ?", moderator), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_channel_role_perms WHERE role_id = ?", moderator), 0);
    // The other role's restriction stays.
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_channel_role_perms"), 1);
}

// Two managers naming a role at once: the party row lock lets one through.
TEST_F(PartyRoleManagementTest, TwoCreationsOfOneNameLeaveOneRole) {
    // Each round uses a new name, so a refusal can only come from the other thread of the same
    // round. Several rounds give both threads a chance to win.
    for (int round = 0; round < 5; ++round) {
        const auto name = "Équipe " + std::to_string(round);
        // The async policy forces a thread of its own; the default one may delay the call until
        // get(), and the two creations could then run one after the other. Capturing `name` by
        // reference holds because both results are fetched before the round ends.
        auto first = std::async(std::launch::async, [&] { return call("party_role_create", create(host, name, 3)); });
        auto second =
            std::async(std::launch::async, [&] { return call("party_role_create", create(manager, name, 3)); });
        const auto a = first.get();
        const auto b = second.get();
        // Two differing booleans mean exactly one success; the next line then picks the loser and
        // checks why it was refused.
        EXPECT_NE(a.ok, b.ok) << name;
        EXPECT_EQ((a.ok ? b : a).error(), kTaken);
        EXPECT_EQ(count("SELECT COUNT(*) FROM party_roles WHERE party_id = ? AND name = ?", id, name), 1);
    }
}

}  // namespace
}  // namespace qzn
