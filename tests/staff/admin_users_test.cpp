/*
 * Runs the staff console commands against a real database: the account list and deletion, the
 * group list, visibility and forced deletion, and the investigation search and dossier. The
 * fixture brings the tables up to date and empties them, its helpers add rows by SQL, and as() and
 * as_err() send a command under a named account. Deletions are checked in two stages, since the
 * command marks an account or removes a group's row, and the remaining rows go when the test runs
 * the background work itself. Two table tests cover the slug and category functions without a
 * database.
 */
#include <gtest/gtest.h>

#include "core/group_deletion.hpp"

#include <thread>

#include "accounts/sessions.hpp"
#include "core/account_deletion.hpp"
#include "groups/group_schema.hpp"
#include "staff/admin_groups.hpp"
#include "staff/content_policy.hpp"
#include "staff/verifications.hpp"
#include "staff_fixture.hpp"

namespace qzn {
namespace {

constexpr const char* kGateB = "Accès refusé : staff Qu3nzo requis.";
constexpr const char* kGateA = "Accès refusé : consulter les logs de modération nécessite un rôle staff.";

class AdminConsoleTest : public test::StaffFixture {
protected:
    void SetUp() override {
        StaffFixture::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // IF NOT EXISTS lets this run before each test, also on a table that already has the
        // column.
        conn->exec_text("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL AFTER username");
        ensure_groups_schema(ctx);
        ensure_verification_requests_table(ctx);
        ensure_content_policy_schema(ctx);
        ensure_app_sessions_table(ctx);
        // Dropped here as well as in TearDown(): a trigger left by an interrupted run would make
        // each journal insert fail, and with it the deletions under test.
        conn->exec_text("DROP TRIGGER IF EXISTS refuse_audit");
        for (const char* table : {"`groups`", "user_profiles", "user_ip_seen", "verification_requests", "posts",
                                  "moderation_violations", "app_sessions"}) {
            conn->exec_text(std::string("DELETE FROM ") + table);
        }
    }
    void TearDown() override {
        conn->exec_text("DROP TRIGGER IF EXISTS refuse_audit");
        StaffFixture::TearDown();
    }

    // A session whose seven days have run out in this back end's store.
    std::string expired_token(std::int32_t id) {
        auto token = test::sign_in(*backend_, id, "expired");
        // The session comes from a real sign-in and its expiry is then moved one second into the
        // past, so the back end meets an entry that exists but has run out, which is a different
        // case from an unknown token.
        backend_->runtime.states.find<SessionState>()->with_map(
            [&](SessionState::Map& map) { map[token].expires_at = MonoClock::now() - std::chrono::seconds(1); });
        return token;
    }
    // What the background loop does after the call: every deletion job to
    // its end, at once (no recheck period, so no grace to wait).
    void finish_deletions() {
        backend_->runtime.states.find<SessionState>()->set_standing_recheck(MonoClock::duration::zero());
        auto ctx = test::routine_ctx(*backend_);
        // A failed assertion here leaves this helper only; the calling test continues and its own
        // row counts then fail too.
        ASSERT_TRUE(purge_deleted_accounts(ctx, std::chrono::hours(24)));
    }
    // A role text outside the four, as a looser client leaves it.
    void set_loose_role(std::int32_t id, const std::string& role) {
        // staff_role is an ENUM, and strict mode refuses a text outside its values. With an empty
        // sql_mode the server stores the empty string instead. The old mode is kept in a variable
        // of this connection and restored afterwards, so later statements are strict again.
        conn->exec_text("SET @qzn_mode = @@SESSION.sql_mode, SESSION sql_mode = ''");
        conn->exec("UPDATE users SET staff_role = ? WHERE id = ?", role, id);
        conn->exec_text("SET SESSION sql_mode = @qzn_mode");
    }
    // An empty owner is stored as NULL, which gives a group without a creator. The creation time
    // is passed as text because the group list is sorted by it.
    void add_group(const std::string& id, const std::string& name, std::optional<std::int32_t> owner,
                   const std::string& created_at) {
        conn->exec("INSERT INTO `groups` (id, name, created_by, created_at) VALUES (?, ?, ?, ?)", id, name, owner,
                   created_at);
    }
    // Needs no matching group row. Tests use this to leave memberships of groups that do not
    // exist, such as ORPHAN and GDELETED.
    void add_member(const std::string& group, std::int32_t user, const std::string& role,
                    const std::string& since = "2025-01-01 10:00:00") {
        conn->exec("INSERT INTO group_members (group_id, user_id, role, created_at) VALUES (?, ?, ?, ?)", group, user,
                   role, since);
    }
    // Takes args by value, so the token is written into a copy and the caller's object can be used
    // again. A token already present is overwritten.
    json as(const std::string& who, const std::string& command, json args) {
        args["token"] = tokens[who];
        return ok(command, std::move(args));
    }
    std::string as_err(const std::string& who, const std::string& command, json args) {
        args["token"] = tokens[who];
        return err(command, std::move(args));
    }
};

// Every command of the account, group and investigation consoles, called by
// each kind of caller: the account and group consoles admit exactly the four
// staff roles; the investigation ones answer the capability's refusal.
TEST_F(AdminConsoleTest, GatesRefuseEveryNonStaffCaller) {
    add_group("G1", "Loups", ids["plain"], "2025-01-01 10:00:00");
    struct Command {
        std::string name;
        json args;
        const char* refusal;
    };
    // The arguments are valid for each command, so a refusal can come from the caller alone. If a
    // gate let a call through, the new visibility or the deleted row would show in the counts
    // after the loop.
    const Command commands[] = {
        {"admin_list_users", json::object(), kGateB},
        {"admin_delete_user", {{"targetUserId", ids["third"]}}, kGateB},
        {"admin_groups_list", json::object(), kGateB},
        {"admin_group_set_visibility", {{"groupId", "G1"}, {"visibility", "private"}}, kGateB},
        {"admin_group_force_delete", {{"groupId", "G1"}}, kGateB},
        {"admin_investigations_user_search", {{"query", "pl"}}, kGateA},
        {"admin_user_dossier", {{"userId", ids["plain"]}}, kGateA},
    };
    set_loose_role(ids["other"], "");
    // Taken from the owner, the highest role, so that the refusal can be due to the expired
    // session and not to a lack of rank.
    const auto expired = expired_token(ids["owner"]);
    for (const auto& command : commands) {
        struct Caller {
            std::string label;
            std::string token;
            std::string answer;
        };
        // The first three have no valid session and get the same answer from all seven commands.
        // The last two are signed in without a usable role and get the refusal that belongs to the
        // command. An empty role text counts as no role.
        const Caller callers[] = {
            {"unknown token", "pas-une-session", "Session invalide."},
            {"empty token", "  ", "Session invalide."},
            {"expired", expired, "Session invalide."},
            {"normal user", tokens["plain"], command.refusal},
            {"role ''", tokens["other"], command.refusal},
        };
        for (const auto& caller : callers) {
            auto args = command.args;
            args["token"] = caller.token;
            EXPECT_EQ(err(command.name, args), caller.answer) << command.name << " / " << caller.label;
        }
        // A role that cannot be read refuses like no role at all.
        conn->exec_text(
            "ALTER TABLE users CHANGE staff_role staff_role_gone ENUM('moderation','admin','super_admin','owner') "
            "NULL");
        // With the column renamed, a query on staff_role fails, even though the owner's session is
        // valid and the role is still stored under the other name.
        auto args = command.args;
        args["token"] = tokens["owner"];
        const auto unread = call(command.name, args);
        conn->exec_text(
            "ALTER TABLE users CHANGE staff_role_gone staff_role ENUM('moderation','admin','super_admin','owner') "
            "NULL");
        // Compared after the column has its name back, because the next turn of the loop and the
        // calls further down need it.
        EXPECT_EQ(unread.error(), command.refusal) << command.name << " / failing role read";
    }
    // Nothing was changed by any refused call.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `groups` WHERE id = 'G1' AND privacy = 'public'"), 1);
    // Seven accounts are the four staff ones with plain, other and third; third was the target of
    // the deletion calls.
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 7);
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log"), 0);

    // The lowest staff level passes every gate.
    for (const auto& command : commands) {
        // Passing the gate would carry these two out, so they are left to the deletion tests.
        if (command.name == "admin_delete_user" || command.name == "admin_group_force_delete") continue;
        auto args = command.args;
        // The account and group commands ignore spaces and tabs around a token. The investigation
        // commands take it as sent, so the next lines give them the bare one.
        args["token"] = "  " + tokens["moderation"] + "\t";
        if (command.name.starts_with("admin_investigations") || command.name == "admin_user_dossier")
            args["token"] = tokens["moderation"];
        const auto r = call(command.name, args);
        EXPECT_TRUE(r.ok) << command.name << ": " << r.error();
    }
}

TEST_F(AdminConsoleTest, UserListRowsAndFallbacks) {
    const auto plain = ids["plain"];
    const auto other = ids["other"];
    // plain receives blanks and nulls, so that its row shows the fallbacks, while other is filled
    // in and shows the values. plain is trust-banned without an end date; other has an end date
    // and a staff flag but no trust ban.
    conn->exec(
        "UPDATE users SET nickname = '   ', email = '', last_login_at = NULL, last_city = '  ', app_version = ' ', "
        "trust_banned = 1, ban_until = NULL, ban_reason = '  ', trust_score = -5, created_at = '2024-05-01 13:07:42' "
        "WHERE id = ?",
        plain);
    conn->exec(
        "UPDATE users SET nickname = ' Lulu ', last_login_at = '2030-01-02 03:04:05', last_city = ' Lyon ', "
        "app_version = '1.4.2', tier_comped = 1, verified = 1, ban_is_staff = 1, ban_reason = 'spam', "
        "ban_until = '2031-02-03 04:05:06' WHERE id = ?",
        other);
    // Two profiles for one account must not give it two rows in the list: the size of 7 below
    // checks that, and France, the first one inserted, is the country shown.
    conn->exec("INSERT INTO user_profiles (user_id, country) VALUES (?, 'France'), (?, 'Belgique'), (?, '  ')", other,
               other, plain);
    // Two open reports and a resolved one against other, which gives a flags_count of 2: the
    // resolved one is left out.
    conn->exec(
        "INSERT INTO content_reports (content_kind, content_id, reporter_user_id, target_user_id, category, status) "
        "VALUES ('post', '1', ?, ?, 'spam', 'open'), ('post', '2', ?, ?, 'spam', 'open'), "
        "('post', '3', ?, ?, 'spam', 'resolved')",
        plain, other, plain, other, plain, other);
    // Two masked addresses count as 2 distinct ones, and the one seen in June is the last, not the
    // one seen in January.
    conn->exec(
        "INSERT INTO user_ip_seen (user_id, ip_masked, last_seen) VALUES (?, '10.0.x.1', '2025-01-01 00:00:00'), "
        "(?, '10.0.x.2', '2025-06-01 00:00:00')",
        other, other);
    conn->exec(
        "INSERT INTO verification_requests (user_id, pseudo, reason, social_link, category, status) VALUES "
        "(?, 'other', 'r', 'https://x', 'creator', 'pending')",
        other);
    set_loose_role(ids["third"], "");

    const auto rows = as("moderation", "admin_list_users", json::object());
    // Has to stop the test on a mismatch, because rows[0] is read next.
    ASSERT_EQ(rows.size(), 7u);
    // The newest login first; accounts that never signed in by descending id.
    EXPECT_EQ(rows[0]["id"], "u-" + std::to_string(other));
    const auto& o = rows[0];
    const std::vector<std::string> keys = {"id",
                                           "pseudo",
                                           "email",
                                           "tier",
                                           "comped",
                                           "verified",
                                           "staff_role",
                                           "status",
                                           "has_pending_verification",
                                           "country",
                                           "joined_at",
                                           "last_seen_at",
                                           "flags_count",
                                           "ban_reason",
                                           "trust_score",
                                           "ban_until",
                                           "ban_is_staff",
                                           "ip_distinct_count",
                                           "last_ip_masked",
                                           "app_version",
                                           "city"};
    // Collected as a list, so that the comparison fixes the order of the fields as well as their
    // names.
    std::vector<std::string> order;
    for (const auto& item : o.items()) order.push_back(item.key());
    EXPECT_EQ(order, keys);
    // A nickname that is not blank keeps its outer spaces, while the city below loses them.
    EXPECT_EQ(o["pseudo"], " Lulu ");
    EXPECT_EQ(o["country"], "France");
    EXPECT_EQ(o["flags_count"], 2);
    EXPECT_EQ(o["ip_distinct_count"], 2);
    EXPECT_EQ(o["last_ip_masked"], "10.0.x.2");
    EXPECT_EQ(o["has_pending_verification"], true);
    EXPECT_EQ(o["comped"], true);
    EXPECT_EQ(o["verified"], true);
    EXPECT_EQ(o["ban_is_staff"], true);
    // The end date of 2031 and the staff flag do not make this account banned; plain, whose
    // trust_banned is 1, is the one listed as such.
    EXPECT_EQ(o["status"], "active");
    EXPECT_EQ(o["ban_reason"], "spam");
    EXPECT_EQ(o["ban_until"], "2031-02-03T04:05:06Z");
    EXPECT_EQ(o["city"], "Lyon");
    EXPECT_EQ(o["app_version"], "1.4.2");
    // Both times are numbers, unlike ban_until, which is ISO text. The login of 2030 has to be the
    // later of the two.
    EXPECT_GT(o["last_seen_at"].get<std::int64_t>(), o["joined_at"].get<std::int64_t>());

    json p;
    json t;
    // Looked up by id because accounts without a login are ordered among themselves by id, so
    // their position depends on how the fixture created them.
    for (const auto& row : rows) {
        if (row["id"] == "u-" + std::to_string(plain)) p = row;
        if (row["id"] == "u-" + std::to_string(ids["third"])) t = row;
    }
    // p stays null when no row matched. Reading a key of a null JSON value turns it into an
    // object, which would hide the real cause behind a series of odd mismatches.
    ASSERT_TRUE(p.is_object());
    EXPECT_EQ(p["pseudo"], "plain");
    EXPECT_EQ(p["email"], "");
    EXPECT_EQ(p["status"], "banned");
    // A ban without an end date is still a ban: the status is banned and the date stays null.
    EXPECT_EQ(p["ban_until"], nullptr);
    // A text of spaces is answered as null, here and for the country, the city and the app
    // version. The empty email above stays an empty string.
    EXPECT_EQ(p["ban_reason"], nullptr);
    EXPECT_EQ(p["country"], nullptr);
    EXPECT_EQ(p["city"], nullptr);
    EXPECT_EQ(p["app_version"], nullptr);
    EXPECT_EQ(p["last_ip_masked"], nullptr);
    EXPECT_EQ(p["trust_score"], -5);
    EXPECT_EQ(p["staff_role"], nullptr);
    EXPECT_EQ(p["tier"], "normal");
    // Without a login the last seen time falls back to the time of joining, so the two are equal
    // and neither is null.
    EXPECT_EQ(p["joined_at"], p["last_seen_at"]);
    EXPECT_GT(p["joined_at"].get<std::int64_t>(), 0);
    // A role outside the four is listed as stored.
    EXPECT_EQ(t["staff_role"], "");
}

TEST_F(AdminConsoleTest, UserListKeepsTheNewestFiveThousandLogins) {
    // Logins are one second apart, with bulk6000 the newest. Keeping 5000 of them ends at 6000 -
    // 5000 + 1 = 1001, so bulk1 to bulk1000 fall out together with the accounts that have no
    // login.
    conn->exec_text(
        "INSERT INTO users (username, email, password, last_login_at) "
        "SELECT CONCAT('bulk', seq), CONCAT('bulk', seq, '@example.test'), 'x', "
        "'2025-01-01 00:00:00' + INTERVAL seq SECOND FROM seq_1_to_6000");
    const auto rows = as("admin", "admin_list_users", json::object());
    ASSERT_EQ(rows.size(), 5000u);
    EXPECT_EQ(rows[0]["pseudo"], "bulk6000");
    EXPECT_EQ(rows[4999]["pseudo"], "bulk1001");
}

// A staff member may delete accounts of lower rank and those without a role, but not an equal, a
// superior or their own.
TEST_F(AdminConsoleTest, DeletionFollowsTheStaffHierarchy) {
    struct Case {
        std::string caller;
        std::string target;
        std::string answer;  // empty: deleted
    };
    // The rows run in order on the same data, so an account can be a caller only until its own
    // deletion. moderation is last used in the row before admin deletes it, and super_admin acts
    // in the fourth row and goes in the last.
    const Case cases[] = {
        {"moderation", "moderation", "Tu ne peux pas supprimer ton propre compte ici."},
        {"moderation", "admin", "Autorité insuffisante pour supprimer ce compte staff."},
        {"admin", "admin", "Tu ne peux pas supprimer ton propre compte ici."},
        {"super_admin", "owner", "Autorité insuffisante pour supprimer ce compte staff."},
        {"owner", "owner", "Tu ne peux pas supprimer ton propre compte ici."},
        {"admin", "super_admin", "Autorité insuffisante pour supprimer ce compte staff."},
        {"moderation", "other", ""},  // '' is no role: any staff may delete it
        {"admin", "moderation", ""},
        {"owner", "super_admin", ""},
    };
    set_loose_role(ids["other"], "");
    // A second admin and a second owner, for the equal-rank refusals.
    const auto admin2 = test::seed_user(*conn, "admin2", "admin2@example.test");
    const auto owner2 = test::seed_user(*conn, "owner2", "owner2@example.test");
    conn->exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", admin2);
    conn->exec("UPDATE users SET staff_role = 'owner' WHERE id = ?", owner2);
    // Caller and target are different accounts of the same role, so the refusal comes from the
    // comparison of ranks and not from the rule about one's own account.
    const auto equal = [&](const std::string& caller, std::int32_t target) {
        return err("admin_delete_user", {{"token", tokens[caller]}, {"targetUserId", target}});
    };
    EXPECT_EQ(equal("admin", admin2), "Autorité insuffisante pour supprimer ce compte staff.");
    EXPECT_EQ(equal("owner", owner2), "Autorité insuffisante pour supprimer ce compte staff.");
    for (const auto& c : cases) {
        const auto target = ids[c.target];
        auto r = call("admin_delete_user", {{"token", tokens[c.caller]}, {"targetUserId", target}});
        if (c.answer.empty()) {
            EXPECT_TRUE(r.ok && r.value.is_null()) << c.caller << " -> " << c.target << ": " << r.error();
            // The command leaves the account's row in place and marked, so the count of 0 holds
            // only after the background work has run.
            finish_deletions();
            EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = " + std::to_string(target)), 0);
        } else {
            EXPECT_EQ(r.error(), c.answer) << c.caller << " -> " << c.target;
            EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = " + std::to_string(target)), 1);
        }
    }
    // Three cases succeed and leave three rows; the refused ones, including the two of equal rank,
    // leave none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action = 'account_delete'"), 3);
    EXPECT_EQ(err("admin_delete_user", {{"token", tokens["owner"]}, {"targetUserId", 987654}}),
              "Utilisateur introuvable.");
    // An unknown target is refused before anything is journaled, so the count has not moved.
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action = 'account_delete'"), 3);
}

// Follows one account through a deletion that fails, one that succeeds, and the background work
// after it, counting its rows at each stage.
TEST_F(AdminConsoleTest, DeletionTakesRowsSessionsAndJournalTogether) {
    const auto plain = ids["plain"];
    // One row in each of four tables. With the row in users this makes the 5 that rows_left()
    // starts from.
    const auto seed_rows = [&] {
        conn->exec("INSERT INTO user_profiles (user_id, bio) VALUES (?, 'bio')", plain);
        conn->exec("INSERT INTO user_ip_seen (user_id, ip_masked) VALUES (?, '10.0.x.9')", plain);
        conn->exec("INSERT INTO group_members (group_id, user_id, role) VALUES ('G9', ?, 'member')", plain);
        conn->exec("INSERT INTO app_sessions (token, user_id, expires_at) VALUES (?, ?, NOW() + INTERVAL 7 DAY)",
                   "stored-" + std::to_string(plain), plain);
    };
    seed_rows();
    // Adds up the account's rows over five tables, so a single number shows how far a deletion has
    // gone: 5 untouched, 4 after the call, 0 at the end.
    const auto rows_left = [&] {
        const auto id = std::to_string(plain);
        return count("SELECT COUNT(*) FROM user_profiles WHERE user_id = " + id) +
               count("SELECT COUNT(*) FROM user_ip_seen WHERE user_id = " + id) +
               count("SELECT COUNT(*) FROM group_members WHERE user_id = " + id) +
               count("SELECT COUNT(*) FROM app_sessions WHERE user_id = " + id) +
               count("SELECT COUNT(*) FROM users WHERE id = " + id);
    };
    ASSERT_EQ(rows_left(), 5);

    // A journal that refuses the row refuses the deletion: nothing goes.
    conn->exec_text(
        "CREATE TRIGGER refuse_audit BEFORE INSERT ON admin_audit_log FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'audit indisponible'");
    const auto refused = err("admin_delete_user", {{"token", tokens["admin"]}, {"targetUserId", plain}});
    // The trigger's own message reaches the caller behind a prefix that names the step which
    // failed.
    EXPECT_EQ(refused, "admin_audit_log insert: audit indisponible");
    // All five rows remain, the stored session among them, so the failed journal insert undid the
    // whole step.
    EXPECT_EQ(rows_left(), 5);
    // The live session has survived too: a null role is a normal answer for a signed-in account.
    // The next call is refused for the role and not for the session.
    EXPECT_TRUE(ok("me_staff_role", {{"token", tokens["plain"]}}).is_null());
    EXPECT_TRUE(call("admin_list_users", {{"token", tokens["plain"]}}).error() == kGateB);
    conn->exec_text("DROP TRIGGER refuse_audit");

    EXPECT_TRUE(as("admin", "admin_delete_user", {{"targetUserId", plain}}).is_null());
    // The call's own step: signed out here and in the stored sessions,
    // marked (sign-in refuses it, lists hide it), the journal row written;
    // the rows go in the background, then the account.
    EXPECT_EQ(err("admin_list_users", {{"token", tokens["plain"]}}), "Session invalide.");
    // This row goes during the call, as the stored session could otherwise outlive the sign-out.
    EXPECT_EQ(count("SELECT COUNT(*) FROM app_sessions WHERE user_id = " + std::to_string(plain)), 0);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM users WHERE deletion_scheduled_at IS NOT NULL AND id = " + std::to_string(plain)),
        1);
    // The stored session is gone, 5 - 1 = 4; the profile, the address, the membership and the
    // account itself wait for the background work.
    EXPECT_EQ(rows_left(), 4);
    // The row in users still exists here, but a marked account already counts as not found, so it
    // cannot be deleted or journaled a second time.
    EXPECT_EQ(err("admin_delete_user", {{"token", tokens["super_admin"]}, {"targetUserId", plain}}),
              "Utilisateur introuvable.");
    finish_deletions();
    EXPECT_EQ(rows_left(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action = 'account_delete'"), 1);
    // No WHERE is needed: the refused and the repeated attempt left no row, so the table holds
    // exactly the one being read.
    const auto audit =
        conn->query_one("SELECT actor_id, target_user, action, before_value, after_value, note FROM admin_audit_log");
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->i32(0), ids["admin"]);
    EXPECT_EQ(audit->i32(1), plain);
    EXPECT_EQ(audit->str(2), "account_delete");
    EXPECT_TRUE(audit->is_null(3));
    EXPECT_EQ(audit->str(4), "compte supprimé");
    EXPECT_TRUE(audit->is_null(5));
}

// Both calls may find the account before either has marked it. Whichever wins, one succeeds, the
// other gets the answer for an unknown account, and a single journal row is written.
TEST_F(AdminConsoleTest, TwoStaffDeletingOneAccountAtOnce) {
    const auto target = ids["plain"];
    // Sized before the threads start, so that each writes to its own element and the vector never
    // has to grow or be locked.
    std::vector<test::CallResult> answers(2);
    std::thread first([&] {
        answers[0] = test::call(*backend_, "admin_delete_user", {{"token", tokens["admin"]}, {"targetUserId", target}});
    });
    std::thread second([&] {
        answers[1] =
            test::call(*backend_, "admin_delete_user", {{"token", tokens["super_admin"]}, {"targetUserId", target}});
    });
    // Both joins have to come before the answers are read, as they make the threads' writes
    // visible here.
    first.join();
    second.join();
    const int succeeded = (answers[0].ok ? 1 : 0) + (answers[1].ok ? 1 : 0);
    EXPECT_EQ(succeeded, 1);
    for (const auto& answer : answers) {
        if (!answer.ok) {
            EXPECT_EQ(answer.error(), "Utilisateur introuvable.");
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action = 'account_delete'"), 1);
}

TEST(GroupSlug, Table) {
    struct Case {
        const char* name;
        const char* slug;
    };
    // Letters are lowered, each run of other bytes becomes one dash, and no dash stays at either
    // end. In the French dessert name the two bytes of é and the space after it are one run,
    // giving caf-cr-me. A name without ASCII letters or digits gives an empty slug.
    const Case cases[] = {
        {" Les Loups 42!! ", "les-loups-42"},
        {"\xC3\x89lan", "lan"},  // É is no ASCII letter
        {"?!...", ""},
        {"", ""},
        {"A--B", "a-b"},
        {"caf\xC3\xA9 cr\xC3\xA8me", "caf-cr-me"},
        {"Team_Rocket", "team-rocket"},
    };
    for (const auto& c : cases) EXPECT_EQ(group_slug(c.name), c.slug) << c.name;
}

TEST(GroupCategory, Table) {
    using O = std::optional<std::string>;
    struct Case {
        O kind;
        O type;
        std::string_view category;
    };
    // The kind game decides alone: with the type studio it still gives esports. Otherwise the type
    // is mapped, with sport joining association, and gaming and league joining esports. Matching
    // is exact, so Studio and Game with a capital are unknown and end as other.
    const Case cases[] = {
        {"game", "studio", "esports"},
        {"community", "association", "association"},
        {"community", "sport", "association"},
        {"community", "community", "community"},
        {"community", "studio", "studio"},
        {"community", "Studio", "other"},
        {"community", "crew", "crew"},
        {"community", "gaming", "esports"},
        {"community", "league", "esports"},
        {std::nullopt, std::nullopt, "other"},
        {"Game", "clan", "other"},
    };
    for (const auto& c : cases) EXPECT_EQ(group_category(c.kind, c.type), c.category) << c.kind.value_or("-");
}

// Builds three groups that differ in owner, privacy, type and members, and compares the list with
// them: BBB is official and empty, AAA is an ordinary group with staff, and CCC has a creator who
// does not exist.
TEST_F(AdminConsoleTest, GroupConsoleSnapshot) {
    const auto plain = ids["plain"];
    const auto other = ids["other"];
    const auto third = ids["third"];
    conn->exec("UPDATE users SET nickname = '  ' WHERE id = ?", plain);
    conn->exec("UPDATE users SET nickname = 'Otto', trust_score = 80 WHERE id = ?", other);
    conn->exec("UPDATE users SET trust_score = 21 WHERE id = ?", third);
    // AAA and BBB share a creation time, so their order in the list rests on the id alone.
    add_group("AAA", " Les Loups 42!! ", plain, "2025-03-01 10:00:00");
    add_group("BBB", "\xC3\x89lan", std::nullopt, "2025-03-01 10:00:00");
    add_group("CCC", "Fantômes", 999999, "2025-02-01 10:00:00");
    conn->exec_text(
        "UPDATE `groups` SET is_official = 1, privacy = 'Public', kind = 'game', group_type = 'studio' "
        "WHERE id = 'BBB'");
    conn->exec_text("UPDATE `groups` SET group_type = 'Studio', description = NULL WHERE id = 'CCC'");
    // The joining dates do not follow the ranks: third is a mod since January, ahead of the owner.
    // The order of the staff list can therefore not come from the dates alone.
    add_member("AAA", plain, "owner", "2025-03-01 10:00:00");
    add_member("AAA", third, "mod", "2025-01-01 10:00:00");
    add_member("AAA", other, "moderator", "2025-03-02 10:00:00");
    add_member("AAA", ids["moderation"], "admin", "2025-03-03 10:00:00");
    add_member("AAA", ids["admin"], "member");
    conn->exec("UPDATE group_members SET group_trust_banned = 1 WHERE group_id = 'AAA' AND user_id = ?", third);
    // Of the three reports one counts for the group. The second is resolved, and the third
    // concerns a post that happens to have the same id.
    conn->exec(
        "INSERT INTO content_reports (content_kind, content_id, reporter_user_id, category, status) VALUES "
        "('group_desc', 'AAA', ?, 'spam', 'open'), ('group_desc', 'AAA', ?, 'spam', 'resolved'), "
        "('post', 'AAA', ?, 'spam', 'open')",
        other, other, other);

    const auto rows = as("moderation", "admin_groups_list", json::object());
    ASSERT_EQ(rows.size(), 3u);
    // Same creation time: the higher id first.
    EXPECT_EQ(rows[0]["id"], "BBB");
    EXPECT_EQ(rows[1]["id"], "AAA");
    EXPECT_EQ(rows[2]["id"], "CCC");

    const auto& official = rows[0];
    EXPECT_EQ(official["slug"], "lan");
    // An absent creator is answered as the text 0, and an official group then carries a fixed
    // owner name.
    EXPECT_EQ(official["ownerId"], "0");
    EXPECT_EQ(official["ownerPseudo"], "Qu3nzo (officiel)");
    // The stored text is Public with a capital, which is not the exact word public, so the group
    // is shown as private.
    EXPECT_EQ(official["visibility"], "private");
    EXPECT_EQ(official["category"], "esports");
    EXPECT_EQ(official["membersCount"], 0);
    // Without members there is nothing to average, and the answer is 0.
    EXPECT_EQ(official["trustScore"], 0);
    EXPECT_EQ(official["isOfficial"], true);
    EXPECT_EQ(official["staff"], json::array());

    const auto& wolves = rows[1];
    std::vector<std::string> order;
    for (const auto& item : wolves.items()) order.push_back(item.key());
    EXPECT_EQ(order, (std::vector<std::string>{"id", "name", "slug", "ownerId", "ownerPseudo", "visibility", "category",
                                               "description", "membersCount", "flagsCount", "createdAt", "trustScore",
                                               "isOfficial", "staff"}));
    EXPECT_EQ(wolves["slug"], "les-loups-42");
    EXPECT_EQ(wolves["ownerId"], std::to_string(plain));
    EXPECT_EQ(wolves["ownerPseudo"], "plain");  // blank nickname: the user name
    EXPECT_EQ(wolves["visibility"], "public");
    EXPECT_EQ(wolves["category"], "esports");  // the schema's default type is gaming
    EXPECT_EQ(wolves["membersCount"], 4);      // the trust-banned member is not counted
    EXPECT_EQ(wolves["flagsCount"], 1);
    // The sum is 251 and the mean 50.2. third, with 21, is left out of membersCount but does enter
    // this average; without that score it would be 230 / 4 = 57.5.
    EXPECT_EQ(wolves["trustScore"], 50);  // (50 + 21 + 80 + 50 + 50) / 5, rounded
    EXPECT_GT(wolves["createdAt"].get<std::int64_t>(), 0);
    const auto& staff = wolves["staff"];
    // Five people belong to the group and four have a staff role. The plain member is not listed,
    // while third is, in spite of the trust ban.
    ASSERT_EQ(staff.size(), 4u);
    EXPECT_EQ(staff[0]["role"], "owner");
    EXPECT_EQ(staff[0]["pseudo"], "plain");
    EXPECT_EQ(staff[1]["role"], "admin");
    // The stored "moderator" comes before the stored "mod", though it joined later.
    EXPECT_EQ(staff[2]["id"], "u-" + std::to_string(other));
    // The two stored spellings, moderator and mod, are answered as the same role, though they are
    // sorted apart.
    EXPECT_EQ(staff[2]["role"], "mod");
    EXPECT_EQ(staff[2]["pseudo"], "Otto");
    EXPECT_EQ(staff[2]["trustScore"], 80);
    EXPECT_EQ(staff[3]["id"], "u-" + std::to_string(third));
    EXPECT_EQ(staff[3]["role"], "mod");
    std::vector<std::string> staff_keys;
    for (const auto& item : staff[0].items()) staff_keys.push_back(item.key());
    EXPECT_EQ(staff_keys, (std::vector<std::string>{"id", "pseudo", "role", "since", "trustScore"}));

    const auto& ghosts = rows[2];
    EXPECT_EQ(ghosts["ownerPseudo"], "\xE2\x80\x94");  // creator gone, not official
    EXPECT_EQ(ghosts["category"], "other");
    // A NULL description is answered as an empty string and not as null.
    EXPECT_EQ(ghosts["description"], "");
}

TEST_F(AdminConsoleTest, GroupConsoleKeepsTheNewestTwoThousand) {
    // Groups are one minute apart, with number 2100 the newest. Keeping 2000 ends at 2100 - 2000 +
    // 1 = 101. The padding to five digits makes the ids sort like the numbers.
    conn->exec_text(
        "INSERT INTO `groups` (id, name, created_at) SELECT CONCAT('B', LPAD(seq, 5, '0')), CONCAT('g', seq), "
        "'2025-01-01 00:00:00' + INTERVAL seq MINUTE FROM seq_1_to_2100");
    const auto rows = as("admin", "admin_groups_list", json::object());
    ASSERT_EQ(rows.size(), 2000u);
    EXPECT_EQ(rows[0]["id"], "B02100");
    EXPECT_EQ(rows[1999]["id"], "B00101");
}

TEST_F(AdminConsoleTest, GroupVisibility) {
    add_group("G1", "Loups", ids["plain"], "2025-01-01 10:00:00");
    struct Case {
        std::string token;
        json group;
        json visibility;
        std::string answer;  // empty: success
        std::string stored;
    };
    // The rows also fix the order of the checks. An unknown token with a blank group is told about
    // the group, then about the visibility, and only with both valid about the session; the role
    // and the existence of the group come last. Spaces around the two values are ignored, but
    // their case is not.
    const Case cases[] = {
        {"nope", "   ", "public", "Groupe manquant", "public"},
        {"nope", "G1", "PUBLIC", "Visibilité invalide", "public"},
        {tokens["plain"], "G1", "Private", "Visibilité invalide", "public"},
        {tokens["plain"], "G1", "hidden", "Visibilité invalide", "public"},
        {"nope", "G1", "private", "Session invalide.", "public"},
        {tokens["plain"], "G1", "private", kGateB, "public"},
        {tokens["moderation"], "NOPE", "private", "Groupe introuvable", "public"},
        {tokens["moderation"], " G1 ", " private ", "", "private"},
        {tokens["moderation"], "G1", "private", "", "private"},  // again: still found
        {tokens["admin"], "G1", "public", "", "public"},
    };
    for (const auto& c : cases) {
        auto r = call("admin_group_set_visibility",
                      {{"token", c.token}, {"groupId", c.group}, {"visibility", c.visibility}});
        if (c.answer.empty()) {
            EXPECT_TRUE(r.ok && r.value.is_null()) << c.group << " " << c.visibility << ": " << r.error();
        } else {
            EXPECT_EQ(r.error(), c.answer) << c.group << " " << c.visibility;
        }
        // Read after each row, successes and refusals alike. The rows share one group, so stored
        // is the state left by all the rows so far, such as private after the repeated call.
        EXPECT_EQ(conn->query_one("SELECT privacy FROM `groups` WHERE id = 'G1'")->str(0), c.stored);
    }
}

TEST_F(AdminConsoleTest, GroupForceDelete) {
    add_group("G1", "Loups", ids["plain"], "2025-01-01 10:00:00");
    add_member("G1", ids["plain"], "owner");
    add_member("G1", ids["other"], "member");
    // Memberships without a group. They check that the command needs the group's row and that the
    // deletion of G1 leaves the members of other groups alone.
    add_member("ORPHAN", ids["other"], "member");
    // The blank id is noticed before the token, which is not valid either.
    EXPECT_EQ(err("admin_group_force_delete", {{"token", "nope"}, {"groupId", "  "}}), "Groupe manquant");
    EXPECT_EQ(err("admin_group_force_delete", {{"token", tokens["moderation"]}, {"groupId", "ORPHAN"}}),
              "Groupe introuvable");
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE group_id = 'ORPHAN'"), 1);

    // A journal that refuses the row keeps the group and its members.
    conn->exec_text(
        "CREATE TRIGGER refuse_audit BEFORE INSERT ON admin_audit_log FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'audit indisponible'");
    EXPECT_EQ(err("admin_group_force_delete", {{"token", tokens["moderation"]}, {"groupId", "G1"}}),
              "admin_audit_log insert: audit indisponible");
    // Both members are still there, so the failed journal insert left the group as it was and
    // scheduled nothing that took effect.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE group_id = 'G1'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `groups` WHERE id = 'G1'"), 1);
    conn->exec_text("DROP TRIGGER refuse_audit");

    EXPECT_TRUE(as("moderation", "admin_group_force_delete", {{"groupId", " G1 "}}).is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `groups` WHERE id = 'G1'"), 0);
    // The members go with the deletion's batches, off the call.
    {
        auto ctx = test::routine_ctx(*backend_);
        // Runs the batches to their end here, so that the members can be counted without waiting
        // for a background loop.
        drain_group_deletions(ctx);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE group_id = 'G1'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE group_id = 'ORPHAN'"), 1);
    // The refused attempts left no row, so the single row read here belongs to the deletion that
    // succeeded.
    const auto audit = conn->query_one("SELECT actor_id, target_user, action, before_value, note FROM admin_audit_log");
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->i32(0), ids["moderation"]);
    // A group is no account, so the target stays null. The journal keeps the name as the before
    // value and the id in the note, since the group's own row can no longer be looked up.
    EXPECT_TRUE(audit->is_null(1));
    EXPECT_EQ(audit->str(2), "group_force_delete");
    EXPECT_EQ(audit->str(3), "Loups");
    EXPECT_EQ(audit->str(4), "group:G1");
    EXPECT_EQ(as_err("moderation", "admin_group_force_delete", {{"groupId", "G1"}}), "Groupe introuvable");
}

TEST_F(AdminConsoleTest, UserSearchForms) {
    conn->exec("UPDATE users SET last_login_at = '2024-05-01 13:07:42' WHERE id = ?", ids["plain"]);
    // The three names probe the border between an id and a name: one starts with a digit, one
    // starts with a number too large for an id, and one matches a pattern with an underscore.
    const auto seven = test::seed_user(*conn, "7seven", "seven@example.test");
    const auto digits = test::seed_user(*conn, "99999999999x", "digits@example.test");
    const auto axb = test::seed_user(*conn, "axbc", "axb@example.test");
    const auto id = std::to_string(ids["plain"]);
    struct Case {
        std::string query;
        std::vector<std::string> pseudos;
    };
    // A whole number, with a plus sign, leading zeros or outer spaces, is looked up as an id.
    // 99999999999 exceeds the 32-bit limit of 2147483647 and is searched as a name, as is 7s. The
    // underscore in a_b matches any one character, as in SQL LIKE, and so finds axbc. A blank text
    // or a lone sign finds nothing.
    const Case cases[] = {
        {" " + id + " ", {"plain"}},
        {"+" + id, {"plain"}},
        {"00" + id, {"plain"}},
        {"-7", {}},
        {"   ", {}},
        {"99999999999", {"99999999999x"}},
        {"pl", {"plain"}},
        {"a_b", {"axbc"}},
        {"+", {}},
        {"+-1", {}},
        {"1 2", {}},
        {"7s", {"7seven"}},
    };
    for (const auto& c : cases) {
        const auto hits = as("moderation", "admin_investigations_user_search", {{"query", c.query}});
        std::vector<std::string> pseudos;
        for (const auto& hit : hits) pseudos.push_back(hit["pseudo"]);
        EXPECT_EQ(pseudos, c.pseudos) << "'" << c.query << "'";
    }
    // A lone percent sign lists the first twenty names in order.
    conn->exec_text(
        "INSERT INTO users (username, email, password) SELECT CONCAT('zz', LPAD(seq, 2, '0')), "
        "CONCAT('zz', seq, '@example.test'), 'x' FROM seq_1_to_25");
    const auto all = as("moderation", "admin_investigations_user_search", {{"query", "%"}});
    // The table holds 7 + 3 + 25 = 35 accounts at this point, so 20 is the limit of the answer and
    // not the number of matches.
    ASSERT_EQ(all.size(), 20u);
    // Digits sort before letters and 7 before 9, which puts this name first.
    EXPECT_EQ(all[0]["pseudo"], "7seven");
    const auto hit = as("moderation", "admin_investigations_user_search", {{"query", id}});
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_EQ(
        hit[0],
        (json{{"id", ids["plain"]}, {"pseudo", "plain"}, {"tier", "normal"}, {"last_seen", "2024-05-01T13:07:42Z"}}));
    // Searched by id; this account was seeded without a login, so the time is null.
    const auto never = as("moderation", "admin_investigations_user_search", {{"query", std::to_string(axb)}});
    EXPECT_EQ(never[0]["last_seen"], nullptr);
    (void)seven;
    (void)digits;
    // A token is taken as sent by these commands.
    EXPECT_EQ(err("admin_investigations_user_search", {{"token", " " + tokens["moderation"]}, {"query", "x"}}),
              "Session invalide.");
}

TEST_F(AdminConsoleTest, DossierSections) {
    const auto plain = ids["plain"];
    auto ctx = test::routine_ctx(*backend_);
    conn->exec("UPDATE users SET last_login_at = NULL, created_at = '2024-05-01 13:07:42' WHERE id = ?", plain);
    EXPECT_EQ(as_err("moderation", "admin_user_dossier", {{"userId", 0}}), "user_id invalide");
    EXPECT_EQ(as_err("moderation", "admin_user_dossier", {{"userId", -5}}), "user_id invalide");
    // The same invalid id as above, but the caller has no role: the gate answers before the id is
    // looked at.
    EXPECT_EQ(as_err("plain", "admin_user_dossier", {{"userId", 0}}), kGateA);
    EXPECT_EQ(as_err("moderation", "admin_user_dossier", {{"userId", 987654}}), "Utilisateur introuvable.");

    // Without a profile the bio is null and the sections are empty.
    auto bare = as("moderation", "admin_user_dossier", {{"userId", plain}});
    // The absent profile gives a null bio and not an error, while the rest of the header is still
    // filled in.
    EXPECT_EQ(bare["bio"], nullptr);
    EXPECT_EQ(bare["pseudo"], "plain");
    EXPECT_EQ(bare["joined_at"], "2024-05-01T13:07:42Z");
    EXPECT_EQ(bare["last_login_at"], nullptr);
    EXPECT_EQ(
        bare["totals"],
        (json{{"violations", 0}, {"admin_actions", 0}, {"reports", 0}, {"posts", 0}, {"comments", 0}, {"groups", 0}}));

    conn->exec("INSERT INTO user_profiles (user_id, bio) VALUES (?, 'Salut')", plain);
    // Six hundred rows, one minute apart, for a list that stops at 500; texte 600 is the newest
    // and has to come first.
    conn->exec(
        "INSERT INTO moderation_violations (user_id, source_type, matched_word, content_excerpt, created_at) "
        "SELECT ?, 'post_body', 'spam', CONCAT('texte ', seq), '2025-01-01 00:00:00' + INTERVAL seq MINUTE "
        "FROM seq_1_to_600",
        plain);
    // Each text is 450 characters of two bytes, 900 bytes in all, so a cut by bytes and a cut by
    // characters would give different results.
    conn->exec(
        "INSERT INTO posts (user_id, content, media_type, created_at) SELECT ?, REPEAT('\xC3\xA9', 450), 'image', "
        "'2025-01-01 00:00:00' + INTERVAL seq MINUTE FROM seq_1_to_45",
        plain);
    const auto gone = test::seed_user(*conn, "gone", "gone@example.test");
    // The first two rows have plain as their target. In the third plain is the actor and other the
    // target, so it does not belong among the actions taken on plain.
    conn->exec(
        "INSERT INTO admin_audit_log (actor_id, target_user, action, after_value) VALUES (?, ?, 'ban', '7'), "
        "(?, ?, 'unban', NULL), (?, ?, 'ban', 'autre')",
        gone, plain, ids["admin"], plain, plain, ids["other"]);
    conn->exec(
        "INSERT INTO content_reports (content_kind, content_id, reporter_user_id, target_user_id, category, reason) "
        "VALUES ('post', '5', ?, ?, 'spam', 'pub')",
        gone, plain);
    // Deleted once it has acted and reported, so that the dossier has to show an actor and a
    // reporter whose account no longer exists.
    conn->exec("DELETE FROM users WHERE id = ?", gone);
    add_group("GA", "Zèbres", ids["other"], "2025-01-01 10:00:00");
    add_group("GB", "Aigles", ids["other"], "2025-01-01 10:00:00");
    add_member("GA", plain, "member");
    add_member("GB", plain, "mod");
    // This group has no row, so the membership is left out of the groups section but still counted
    // in the totals: 2 listed, 3 counted.
    add_member("GDELETED", plain, "member");

    const auto d = as("admin", "admin_user_dossier", {{"userId", plain}});
    std::vector<std::string> order;
    for (const auto& item : d.items()) order.push_back(item.key());
    EXPECT_EQ(order,
              (std::vector<std::string>{"user_id", "pseudo", "email", "tier", "joined_at", "last_login_at", "bio",
                                        "violations", "admin_actions", "reports", "groups", "recent_posts", "totals"}));
    EXPECT_EQ(d["bio"], "Salut");
    ASSERT_EQ(d["violations"].size(), 500u);
    EXPECT_EQ(d["violations"][0]["content_excerpt"], "texte 600");
    // The insert gives no language, so fr comes from a default.
    EXPECT_EQ(d["violations"][0]["matched_lang"], "fr");
    EXPECT_EQ(d["violations"][0]["user_pseudo"], "plain");
    ASSERT_EQ(d["admin_actions"].size(), 2u);
    // The two actions were inserted by one statement and may share a time, so the loop finds the
    // one by the deleted actor without relying on their order. The id is kept and the name is
    // null.
    for (const auto& action : d["admin_actions"]) {
        if (action["actor_id"] == gone) {
            EXPECT_EQ(action["actor_pseudo"], nullptr);
        }
    }
    ASSERT_EQ(d["reports"].size(), 1u);
    // The id of the deleted reporter stays in the report; the name can no longer be found and is
    // null.
    EXPECT_EQ(d["reports"][0]["reporter_id"], gone);
    EXPECT_EQ(d["reports"][0]["reporter_pseudo"], nullptr);
    EXPECT_EQ(d["reports"][0]["status"], "open");
    ASSERT_EQ(d["groups"].size(), 2u);
    // Both groups have the same creation time, and Aigles comes before Zèbres although its
    // membership was added second.
    EXPECT_EQ(d["groups"][0], (json{{"id", "GB"}, {"name", "Aigles"}, {"role", "mod"}}));
    ASSERT_EQ(d["recent_posts"].size(), 30u);
    // Cut to 400 characters, which is 800 bytes here, and never in the middle of an é.
    EXPECT_EQ(d["recent_posts"][0]["content"], test::repeat_text("\xC3\xA9", 400));
    // The violations total follows the capped list, 500 of the 600 stored, while the posts total
    // counts all 45 although 30 are listed.
    EXPECT_EQ(
        d["totals"],
        (json{
            {"violations", 500}, {"admin_actions", 2}, {"reports", 1}, {"posts", 45}, {"comments", 0}, {"groups", 3}}));
    // Reading leaves no trace, and a second read is the same dossier.
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log"), 3);
    // Compares the whole object, so the sections have to keep the same order from one read to the
    // next, even where rows share a time.
    EXPECT_EQ(as("admin", "admin_user_dossier", {{"userId", plain}}), d);
    (void)ctx;
}

}  // namespace
}  // namespace qzn
