/*
 * Tests the export of an account's personal data and the deletion of the account, the latter in
 * the two steps it has. The gdpr_delete_account call removes the credentials and sessions at once
 * and reports what it covers; the personal rows and the old name go later, in
 * purge_deleted_accounts, which the fixture runs by hand in place of the background loop. Tests
 * therefore look at the tables once after remove() and again after finish_deletions(). Triggers
 * and renamed tables stand for faults between these steps, and a second fixture adds an SFTP
 * server to follow the user's files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "accounts/antibot.hpp"
#include "accounts/passwords.hpp"
#include "accounts/sessions.hpp"
#include "core/account_deletion.hpp"
#include "core/network_settings.hpp"
#include "social/personal_data.hpp"
#include "social/privacy.hpp"
#include "social/social_links.hpp"
#include "social_support.hpp"
#include "support/sftp_server.hpp"

namespace qzn {
namespace {

// Builds accounts with data in each table a deletion covers, and runs both steps of a deletion.
// member() and rows_of() name the same six tables and must change together, or the counts of 6 and
// 5 in the tests no longer hold.
class PersonalDataTest : public test::SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // These tables are normally made on demand by their own features; here they must exist
        // before member() inserts into them.
        ensure_antibot_schema(ctx);
        ensure_privacy_table(ctx);
        ensure_social_links_table(ctx);
        ensure_app_sessions_table(ctx);
        sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS twofa_secret VARCHAR(64) NULL");
        // Leftover rows from another test would spoil the counts, so the tables start empty.
        for (const char* table :
             {"user_privacy", "user_social_links", "user_known_devices", "user_action_log", "app_sessions"})
            sql(std::string("DELETE FROM ") + table);
    }
    // An account with a real password and a row in each personal table.
    std::int32_t member(const std::string& name, const std::string& password) {
        const auto id = user(name);
        // The password is hashed for real because the deletion checks it against what the user
        // types. The other columns get values so that finding them empty or NULL later means
        // something.
        exec("UPDATE users SET password = ?, nickname = 'Nick', twofa_secret = 'ABC', device_fp = 'fp' WHERE id = ?",
             hash_password(password), id);
        exec("INSERT INTO user_profiles (user_id, bio) VALUES (?, 'bio')", id);
        exec("INSERT INTO user_privacy (user_id) VALUES (?)", id);
        exec("INSERT INTO user_social_links (user_id, provider, external_id) VALUES (?, 'steam', '1')", id);
        // The first date is fixed, as the export test compares it as text.
        exec(
            "INSERT INTO user_known_devices (user_id, device_fp, first_seen_at, last_seen_at) VALUES (?, 'fp', "
            "'2026-03-04 05:06:07', NOW())",
            id);
        exec("INSERT INTO user_action_log (user_id, action_type) VALUES (?, 'post_create')", id);
        // The token is derived from the name, so two members in one test have different ones.
        exec("INSERT INTO app_sessions (token, user_id, expires_at) VALUES (?, ?, NOW() + INTERVAL 1 DAY)",
             name + "-row", id);
        return id;
    }
    // Adds up the six tables that member() fills, so a fresh member counts 6. The users row is not
    // included, since a deletion rewrites it and does not remove it.
    std::int64_t rows_of(std::int32_t id) {
        std::int64_t total = 0;
        for (const char* table : {"user_profiles", "user_privacy", "user_social_links", "user_known_devices",
                                  "user_action_log", "app_sessions"})
            total += count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE user_id = " + std::to_string(id));
        return total;
    }
    // The first step alone, with the right password expected: a refusal fails the test through
    // ok().
    json remove(std::int32_t id, const std::string& password) {
        return ok("gdpr_delete_account", {{"token", token(id)}, {"confirmPassword", password}});
    }
    // What the background loop does after the call: every deletion job to
    // its end; false when one is left (a table refusing its rows).
    bool finish_deletions(std::chrono::milliseconds budget = std::chrono::hours(24)) {
        return finish_deletions_on(*backend_, budget);
    }
    // The same on `client`, whose deletions end at once: its recheck period
    // (the grace a deletion waits before its end) is none.
    static bool finish_deletions_on(Backend& client, std::chrono::milliseconds budget) {
        // Without this the purge would pass over an account deleted a moment ago and the tests
        // would have to wait.
        client.runtime.states.find<SessionState>()->set_standing_recheck(MonoClock::duration::zero());
        auto ctx = test::routine_ctx(client);
        // The result is false while a job remains, whether the budget ran out or a table refused.
        return purge_deleted_accounts(ctx, budget);
    }
};

// Keeps the object's own order, so comparing with a list checks the order of the keys and that no
// other key is present.
std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Uses user() and not member(), so the account has no row in the other tables and the shape of an
// empty export can be seen.
TEST_F(PersonalDataTest, ExportOfAnEmptyAccount) {
    const auto alice = user("alice");
    // Spaces around the token are tolerated.
    const auto doc = ok("gdpr_export_user_data", {{"token", "  " + token(alice) + " "}});
    EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"generated_at_unix", "user_id", "format_version", "data"}));
    EXPECT_EQ(doc["user_id"], alice);
    EXPECT_EQ(doc["format_version"], 1);
    const auto& data = doc["data"];
    EXPECT_EQ(keys_of(data), (std::vector<std::string>{"account", "known_devices", "notice", "posts", "privacy",
                                                       "profile", "social_links"}));
    // A section with no rows is an empty list, which differs from the null of a section that could
    // not be read.
    for (const char* section : {"known_devices", "posts", "privacy", "profile", "social_links"})
        EXPECT_EQ(data[section], json::array()) << section;
    ASSERT_EQ(data["account"].size(), 1u);
    const auto& account = data["account"][0];
    // The exact list also shows what stays out of the export: password, twofa_secret and device_fp
    // are columns of the same table.
    EXPECT_EQ(keys_of(account), (std::vector<std::string>{"created_at", "email", "id", "last_login_at", "nickname",
                                                          "tier", "trust_score", "username"}));
    EXPECT_EQ(account["tier"], "normal");
    EXPECT_TRUE(account["trust_score"].is_number_integer());
    // Dates are written as text, not dropped.
    EXPECT_TRUE(account["created_at"].is_string());
    EXPECT_TRUE(data["notice"].get<std::string>().starts_with("Export RGPD article 15"));
    EXPECT_EQ(err("gdpr_export_user_data", {{"token", "nope"}}), "Session expirée, reconnecte-toi");
}

TEST_F(PersonalDataTest, ExportSectionsAndLimits) {
    const auto alice = member("alice", "Secret-Pass-1");
    // seq_1_to_1001 is a virtual table of MariaDB's Sequence engine that yields the numbers 1 to
    // 1001. Each post is a minute later than the one before, so their order by date leaves no
    // ties.
    exec(
        "INSERT INTO posts (user_id, content, created_at) SELECT ?, CONCAT('p', seq), "
        "TIMESTAMP('2026-01-01') + INTERVAL seq MINUTE FROM seq_1_to_1001",
        alice);
    auto data = ok("gdpr_export_user_data", {{"token", token(alice)}})["data"];
    // One post more than the limit: the newest 1000 are kept, from p1001 down to p2, and p1 is the
    // one left out.
    ASSERT_EQ(data["posts"].size(), 1000u);
    EXPECT_EQ(data["posts"][0]["content"], "p1001");
    EXPECT_EQ(data["posts"][999]["content"], "p2");
    EXPECT_EQ(data["known_devices"][0]["first_seen_at"], "2026-03-04 05:06:07");
    EXPECT_EQ(data["social_links"][0]["provider"], "steam");
    EXPECT_TRUE(data["social_links"][0]["linked_at"].is_string());
    EXPECT_EQ(data["privacy"][0]["dm_policy"], "friends");
    EXPECT_EQ(data["profile"][0]["bio"], "bio");
    // A missing column empties its own section only.
    sql("ALTER TABLE user_profiles DROP COLUMN games");
    data = ok("gdpr_export_user_data", {{"token", token(alice)}})["data"];
    // The column comes back before the checks, so a failed expectation does not leave the table
    // altered.
    sql("ALTER TABLE user_profiles ADD COLUMN games TEXT NULL");
    // Null marks a section whose query failed.
    EXPECT_EQ(data["profile"], nullptr);
    EXPECT_EQ(data["account"].size(), 1u);
    EXPECT_EQ(data["posts"].size(), 1000u);
}

// Goes through the three ways to give a wrong password and then checks that none of them changed
// the account.
TEST_F(PersonalDataTest, DeletionNeedsTheRightPassword) {
    const auto alice = member("alice", "Secret-Pass-1");
    EXPECT_EQ(err("gdpr_delete_account", {{"token", token(alice)}, {"confirmPassword", ""}}),
              "Mot de passe requis pour confirmer la suppression");
    // Blanks count as a password that was given: they pass the test for an empty one and fail the
    // comparison.
    EXPECT_EQ(err("gdpr_delete_account", {{"token", token(alice)}, {"confirmPassword", "   "}}),
              "Mot de passe incorrect");
    EXPECT_EQ(err("gdpr_delete_account", {{"token", token(alice)}, {"confirmPassword", "Secret-Pass-2"}}),
              "Mot de passe incorrect");
    EXPECT_EQ(text("SELECT username FROM users WHERE id = " + std::to_string(alice)), "alice");
    // One row in each of the six tables, as member() left them.
    EXPECT_EQ(rows_of(alice), 6);
}

TEST_F(PersonalDataTest, DeletionAnonymisesAndEndsSessions) {
    const auto alice = member("alice", "Secret-Pass-1");
    const auto bob = member("bob", "Other-Pass-1");
    const auto report = remove(alice, "Secret-Pass-1");
    EXPECT_EQ(keys_of(report), (std::vector<std::string>{"deleted_user_id", "anonymized_at_unix", "tables_cleared",
                                                         "remote_files_deleted"}));
    EXPECT_EQ(report["deleted_user_id"], alice);
    // The list is already complete in the call's answer, although the rows of these tables are
    // still there: rows_of() finds five of them below, until the second step.
    EXPECT_EQ(report["tables_cleared"], json::array({"users (anonymisé)", "user_profiles", "user_privacy",
                                                     "user_social_links", "user_known_devices", "user_action_log"}));
    EXPECT_EQ(report["remote_files_deleted"], 0);  // no media host here
    const auto id = std::to_string(alice);
    // Reads the same columns after each step, so the two states can be compared field by field.
    const auto account = [&] {
        return conn->query_one(
            "SELECT email, username, nickname, password, twofa_secret, device_fp, deletion_scheduled_at IS NOT NULL "
            "FROM users WHERE id = ?",
            alice);
    };
    // The call's own step: no credential, signed out, hidden; the name and
    // the address stay taken while the personal rows wait for the loop.
    auto row = account();
    EXPECT_EQ(row->str(0), "alice@example.test");
    EXPECT_EQ(row->str(1), "alice");
    EXPECT_EQ(row->str(2), "[supprimé]");
    // The password becomes an empty string, whereas the two columns after it become NULL.
    EXPECT_EQ(row->str(3), "");
    EXPECT_TRUE(row->is_null(4));
    EXPECT_TRUE(row->is_null(5));
    // Column 6 is the test on deletion_scheduled_at, so 1 means that the account is marked for the
    // second step.
    EXPECT_EQ(row->i64(6), 1);
    EXPECT_EQ(err("gdpr_export_user_data", {{"token", token(alice)}}), "Session expirée, reconnecte-toi");
    EXPECT_EQ(count("SELECT COUNT(*) FROM app_sessions WHERE user_id = " + id), 0);
    // Six less the app_sessions row, the only one of these that the call itself removes.
    EXPECT_EQ(rows_of(alice), 5);

    ASSERT_TRUE(finish_deletions());
    row = account();
    // Both values are built from the id, so two deleted accounts cannot collide, and the former
    // name and address are free again.
    EXPECT_EQ(row->str(0), "deleted_" + id + "@deleted.qu3nzo.invalid");
    EXPECT_EQ(row->str(1), "deleted_" + id);
    EXPECT_EQ(row->str(2), "[supprimé]");
    EXPECT_EQ(rows_of(alice), 0);
    // The other member is untouched: the purge goes by user, not by table.
    EXPECT_EQ(rows_of(bob), 6);
    // The job is removed at the end, so a later pass does not take the account up again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM account_deletions"), 0);
}

// Sets three faults against the two steps: a table that does not exist, one that fails in the
// second step, and one that fails in the first.
TEST_F(PersonalDataTest, DeletionWithAMissingOrFailingTable) {
    const auto alice = member("alice", "Secret-Pass-1");
    // A table some installation never created is left out of the report.
    sql("RENAME TABLE user_action_log TO user_action_log_kept");
    const auto report = remove(alice, "Secret-Pass-1");
    // The table has to be missing for both steps, so its name is given back only after this pass.
    EXPECT_TRUE(finish_deletions());
    sql("RENAME TABLE user_action_log_kept TO user_action_log");
    EXPECT_EQ(report["tables_cleared"].size(), 5u);
    // user_action_log is normally last in the list; without it the list ends one table earlier.
    EXPECT_EQ(report["tables_cleared"].back(), "user_known_devices");
    EXPECT_EQ(text("SELECT username FROM users WHERE id = " + std::to_string(alice)),
              "deleted_" + std::to_string(alice));

    // A table that refuses its rows holds its job back: the account stays
    // signed out and hidden with its name, and the next pass after the
    // fault ends the deletion.
    const auto carl = member("carl", "Carl-Pass-1");
    // SIGNAL makes each deletion of a row in this table fail with the text refus, so the purge
    // meets the fault while the rest of the database works.
    sql("CREATE TRIGGER refuse_device_delete BEFORE DELETE ON user_known_devices FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refus'");
    // The call succeeds all the same, because it does not touch the device rows.
    remove(carl, "Carl-Pass-1");
    // A false result is how the loop learns that a job is still waiting.
    EXPECT_FALSE(finish_deletions());
    sql("DROP TRIGGER refuse_device_delete");
    EXPECT_EQ(text("SELECT username FROM users WHERE id = " + std::to_string(carl)), "carl");
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_known_devices WHERE user_id = " + std::to_string(carl)), 1);
    // No second request is needed: the job survived the failed pass and is taken up again.
    EXPECT_TRUE(finish_deletions());
    EXPECT_EQ(rows_of(carl), 0);

    // A failing first step leaves everything as it was.
    const auto bob = member("bob", "Other-Pass-1");
    // This time the fault is in the sessions, which are deleted within the call itself, so the
    // whole call has to fail and undo its work.
    sql("CREATE TRIGGER refuse_session_delete BEFORE DELETE ON app_sessions FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refus'");
    const auto refusal = err("gdpr_delete_account", {{"token", token(bob)}, {"confirmPassword", "Other-Pass-1"}});
    // Dropped before the checks, so the trigger does not outlive a failed expectation.
    sql("DROP TRIGGER refuse_session_delete");
    EXPECT_EQ(refusal, "gdpr_delete_account: anonymisation users : refus");
    // The final 1 is the result of IS NULL: no deletion is scheduled, and the nickname has not
    // been replaced.
    EXPECT_EQ(text("SELECT CONCAT(username, ' ', nickname, ' ', deletion_scheduled_at IS NULL) FROM users WHERE id = " +
                   std::to_string(bob)),
              "bob Nick 1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM account_deletions WHERE user_id = " + std::to_string(bob)), 0);
    EXPECT_EQ(rows_of(bob), 6);
    // The session still works, so the user is not signed out by a deletion that failed.
    EXPECT_EQ(ok("gdpr_export_user_data", {{"token", token(bob)}})["user_id"], bob);
}

// More history than one batch: a pass stops at its budget between batches,
// and the next one, on another client (this one stopped), goes on from
// there; the account keeps its name until its last row is gone.
TEST_F(PersonalDataTest, ALongHistoryGoesInBatchesAndResumesOnAnotherClient) {
    const auto alice = member("alice", "Secret-Pass-1");
    // With the row from member() the history has 12001 rows, which is why a count below 12001
    // later proves progress.
    exec("INSERT INTO user_action_log (user_id, action_type) SELECT ?, 'post_create' FROM seq_1_to_12000", alice);
    const auto id = std::to_string(alice);
    remove(alice, "Secret-Pass-1");
    // A budget of zero still lets some rows go, as the two comparisons below show. A pass
    // therefore makes progress however short its time is, and repeated passes reach the end.
    EXPECT_FALSE(finish_deletions(std::chrono::milliseconds(0)));
    const auto left = count("SELECT COUNT(*) FROM user_action_log WHERE user_id = " + id);
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 12001);
    EXPECT_EQ(text("SELECT username FROM users WHERE id = " + id), "alice");

    const std::string url = database().url();
    // The second client shares only the database with the first, so what it needs to continue must
    // be stored there and not in memory. The address is copied into the lambda, which keeps it
    // valid however late it is called.
    Backend other([url] { return url; }, 1);
    EXPECT_TRUE(finish_deletions_on(other, std::chrono::hours(24)));
    EXPECT_EQ(rows_of(alice), 0);
    EXPECT_EQ(text("SELECT username FROM users WHERE id = " + id), "deleted_" + id);
}

// The deletion's media purge against a real SFTP server on loopback.
class AccountMediaPurgeTest : public PersonalDataTest {
protected:
    // The base set-up comes first because it makes the backend whose settings are replaced here.
    // The account and the settings must both be in place before a deletion, or the purge could not
    // reach the server.
    void SetUp() override {
        PersonalDataTest::SetUp();
        server_ = std::make_unique<test::SftpTestServer>();
        test::SftpTestServer::store_account();
        *backend_->runtime.states.find<NetworkSettings>() = server_->settings();
    }
    void TearDown() override {
        server_.reset();
        PersonalDataTest::TearDown();
    }
    // Plants a file below the web root.
    void plant(const std::string& relative) {
        // Maps a path below the web root to the local disk, so files are planted and looked up
        // without going through SFTP. The folders are made on the way, as a new server may not
        // have them.
        const auto path = server_->published(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    bool present(const std::string& relative) { return std::filesystem::exists(server_->published(relative)); }
    static std::string url(const std::string& relative) {
        return std::string(test::SftpTestServer::kPublicBase) + "/" + relative;
    }

    std::unique_ptr<test::SftpTestServer> server_;
};

// A file is taken by its owner's name and not by the folder or the post it appears in. Both lists
// are planted together so that near misses lie beside the real ones.
TEST_F(AccountMediaPurgeTest, RemovesTheUsersOwnFilesOnly) {
    const auto alice = member("alice", "Secret-Pass-1");
    // For the avatar the name must be alice_avatar up to the first dot, in any letter case and
    // with any extension or none. Post and message files carry the user's name, a dash and a
    // number.
    const std::vector<std::string> removed = {
        "avatar/alice_avatar.png",           "avatar/Alice_Avatar.PNG",       "avatar/alice_avatar",
        "avatar/alice_avatar.tar.gz",        "wallpaper/alice_wallpaper.jpg", "post-media-img/alice-1700000000000.png",
        "dm-media/alice-1700000000001.jpeg",
    };
    // Each one misses the rule narrowly: a longer stem, a name that merely ends in alice_avatar,
    // another user's file, and a message file without the dash and number.
    const std::vector<std::string> kept = {
        "avatar/alice_avatar_old.png",          "avatar/malice_avatar.png", "wallpaper/bob_wallpaper.jpg",
        "post-media-img/bob-1700000000000.png",  // planted in alice's post: someone else's file
        "dm-media/bob-1700000000001.jpeg",      "dm-media/alice.jpeg",
    };
    for (const auto& f : removed) plant(f);
    for (const auto& f : kept) plant(f);
    // Two of these posts point to the same file, once with a query and once without; the third
    // points to bob's.
    exec("INSERT INTO posts (user_id, content, media_url) VALUES (?, 'a', ?), (?, 'b', ?), (?, 'c', ?)", alice,
         url("post-media-img/alice-1700000000000.png?v=2"), alice, url("post-media-img/bob-1700000000000.png"), alice,
         url("post-media-img/alice-1700000000000.png"));
    const auto report = remove(alice, "Secret-Pass-1");
    // Seven files, so the one that two posts refer to is counted once.
    EXPECT_EQ(report["remote_files_deleted"], removed.size());
    for (const auto& f : removed) EXPECT_FALSE(present(f)) << f;
    for (const auto& f : kept) EXPECT_TRUE(present(f)) << f;
}

// Files cannot be brought back by a rollback, so they may go only once the account's own change
// has succeeded.
TEST_F(AccountMediaPurgeTest, ServerDownOrFailedDeletionLeavesFiles) {
    const auto alice = member("alice", "Secret-Pass-1");
    plant("avatar/alice_avatar.png");
    // A failing deletion rolls back before any file is touched.
    sql("CREATE TRIGGER refuse_session_delete BEFORE DELETE ON app_sessions FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refus'");
    // The sentence of this refusal is checked in another test; only its effect on files and rows
    // matters here.
    err("gdpr_delete_account", {{"token", token(alice)}, {"confirmPassword", "Secret-Pass-1"}});
    sql("DROP TRIGGER refuse_session_delete");
    EXPECT_TRUE(present("avatar/alice_avatar.png"));
    EXPECT_EQ(rows_of(alice), 6);
    // With the server down the deletion goes on and removes no file.
    server_->stop();
    // The deletion does not depend on the media server: the call still succeeds and reports all
    // six tables, with a file count of zero.
    const auto report = remove(alice, "Secret-Pass-1");
    EXPECT_EQ(report["remote_files_deleted"], 0);
    EXPECT_EQ(report["tables_cleared"].size(), 6u);
    EXPECT_TRUE(present("avatar/alice_avatar.png"));
}

// Turns a public address back into a path on the server, and gives no value when the address is
// not strictly below the host's base.
TEST(MediaUrlPath, OnlyPublishedPlainPaths) {
    platform::MediaHost host{"media.test", 22, "/web", "https://media.test/files"};
    struct Case {
        std::string url;
        std::optional<std::string> path;
    };
    // Surrounding spaces, the query and the fragment are cut first, so the row ending in /?x=1 is
    // left with an empty path and gives none. Paths with .. or an empty segment are refused, not
    // tidied up, and filesX shows that the base must be followed by a slash, as a mere common
    // beginning is not enough.
    const Case cases[] = {
        {"https://media.test/files/post-media-img/a.png?v=2", "post-media-img/a.png"},
        {"  https://media.test/files/dm-media/a.png#x ", "dm-media/a.png"},
        {"https://other.test/files/a.png", std::nullopt},
        {"https://media.test/files", std::nullopt},
        {"https://media.test/files/", std::nullopt},
        {"https://media.test/files/?x=1", std::nullopt},
        {"https://media.test/files/a/../b.png", std::nullopt},
        {"https://media.test/files/a//b.png", std::nullopt},
        {"https://media.test/filesX/a.png", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(remote_path_for_media_url(host, c.url), c.path) << c.url;
}

}  // namespace
}  // namespace qzn
