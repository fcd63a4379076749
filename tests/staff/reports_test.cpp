/*
 * Covers content reports from filing to decision, with the loss of trust and the automatic ban a
 * decision can bring. The helpers file a report as a named fixture user and resolve it as
 * moderation, then the tests compare the JSON answers with content_reports, users and
 * admin_audit_log. Two limits shape the test data: a reporter may have one open report per item
 * and ten reports per hour. Tests therefore vary the content id, or decide a report before filing
 * the same one again.
 */
#include <gtest/gtest.h>

#include <future>

#include "staff_fixture.hpp"

namespace qzn {
namespace {

class ReportsTest : public test::StaffFixture {
protected:
    // Overrides go over a valid base, so a case names just the field it changes. A bare {} arrives
    // as null, not as an object, and leaves the base as it is.
    test::CallResult file(const std::string& who, json input) {
        json base = {{"contentKind", "post"}, {"contentId", "7"}, {"category", "spam"}, {"reason", "r"}};
        if (input.is_object()) base.update(input);
        return call("report_create", {{"token", tokens[who]}, {"input", base}});
    }
    // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that
    // returns one. The id arrives as a string, while the decision commands are sent a number,
    // hence the conversion.
    std::int64_t file_id(const std::string& who, json input) {
        auto r = file(who, input);
        EXPECT_TRUE(r.ok) << r.error();
        return std::stoll(r.value["id"].get<std::string>());
    }
    // A null gravity is left out of the request, which is different from sending 0, although both
    // end as gravity 0.
    json resolve(std::int64_t id, json gravity) {
        json args = {{"token", tokens["moderation"]}, {"reportId", id}, {"note", ""}};
        if (!gravity.is_null()) args["gravity"] = gravity;
        return ok("report_resolve", args);
    }
};

TEST_F(ReportsTest, CreateValidation) {
    const std::string kinds =
        "content_kind invalide. Valeurs : post, comment, dm_message, group_message, party_message, profile_bio, "
        "group_desc, voice_chat, stream_voice";
    struct Case {
        json input;
        std::string expected;
    };
    // The -1 is only a marker: the loop replaces it with the reporter's own id before sending,
    // which makes the case a report against oneself. Kinds are compared with case, so "Post" is
    // refused.
    const Case cases[] = {
        {{{"contentKind", "Post"}}, kinds},
        {{{"contentKind", ""}}, kinds},
        {{{"contentId", "   "}}, "content_id requis"},
        {{{"category", "other"}},
         "category invalide. Valeurs : spam, hate_speech, harassment, illegal, nsfw, policy_other"},
        {{{"targetUserId", -1}}, "Tu ne peux pas te signaler toi-même."},
    };
    for (const auto& c : cases) {
        json input = c.input;
        if (input.contains("targetUserId")) input["targetUserId"] = ids["plain"];
        auto r = file("plain", input);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error(), c.expected) << c.input;
    }
    // The input is empty as well, yet the answer is about the session, so the session is checked
    // before the fields of the report.
    EXPECT_EQ(err("report_create", {{"token", "x"}, {"input", json::object()}}), "Session expirée, reconnecte-toi");
    EXPECT_FALSE(call("report_create", {{"token", tokens["plain"]}, {"input", {{"contentKind", "post"}}}}).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM content_reports"), 0);
}

TEST_F(ReportsTest, CreateStoresCleanedFields) {
    // Quotes, an SQL comment and a four-byte character. They come back unchanged only if the text
    // is bound as a parameter and the column can store four-byte UTF-8.
    auto hostile = "'); DROP TABLE users; -- \xF0\x9F\x98\x80";
    auto r = file("plain", {{"contentKind", " voice_chat "},
                            {"contentId", std::string(120, 'e') + "\xC3\xA9"},
                            {"reason", hostile},
                            {"evidenceTranscript", "  transcript  "}});
    ASSERT_TRUE(r.ok) << r.error();
    EXPECT_EQ(r.value["contentKind"], "voice_chat");
    // 121 characters were sent; the id is cut to 96, the width of its column, rather than refused.
    EXPECT_EQ(r.value["contentId"].get<std::string>().size(), 96u);
    EXPECT_EQ(r.value["reason"], "'); DROP TABLE users; -- \xF0\x9F\x98\x80");
    EXPECT_EQ(r.value["evidenceTranscript"], "transcript");
    EXPECT_EQ(r.value["reporterUsername"], "plain");
    EXPECT_EQ(r.value["resolvedAt"], nullptr);
    EXPECT_EQ(r.value["gravity"], 0);
    // A transcript is kept for the voice kinds but dropped for a post, and a blank one becomes
    // null. The content ids 8 and 9 keep these reports distinct from one another.
    auto post = file("plain", {{"contentId", "8"}, {"evidenceTranscript", "ignored"}});
    EXPECT_EQ(post.value["evidenceTranscript"], nullptr);
    auto blank = file("plain", {{"contentKind", "stream_voice"}, {"contentId", "9"}, {"evidenceTranscript", "   "}});
    EXPECT_EQ(blank.value["evidenceTranscript"], nullptr);
    // Array form of the input record.
    auto arr = call("report_create", {{"token", tokens["other"]}, {"input", {"comment", "c1", nullptr, "nsfw", "x"}}});
    EXPECT_TRUE(arr.ok) << arr.error();
}

TEST_F(ReportsTest, DuplicateAndHourlyLimit) {
    auto first = file_id("plain", {});
    EXPECT_EQ(file("plain", {}).error(),
              "Tu as déjà signalé ce contenu (un report est encore en cours de traitement).");
    // A dismissal frees the item for a new report but not the hourly count: this report, the
    // second on the item and the eight below make ten, so the next is refused. The duplicate that
    // was refused does not count.
    ok("report_dismiss", {{"token", tokens["moderation"]}, {"reportId", first}, {"note", "no"}});
    EXPECT_TRUE(file("plain", {}).ok);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(file("plain", {{"contentId", "n" + std::to_string(i)}}).ok);
    EXPECT_EQ(file("plain", {{"contentId", "eleventh"}}).error(),
              "Tu as déjà envoyé 10 signalements cette heure. Réessaie plus tard.");
    // One second past the hour takes the first report out of the window and leaves nine, which
    // gives room for exactly one more.
    conn->exec("UPDATE content_reports SET created_at = NOW() - INTERVAL 3601 SECOND WHERE id = ?", first);
    EXPECT_TRUE(file("plain", {{"contentId", "eleventh"}}).ok);
}

TEST_F(ReportsTest, ConcurrentReportsKeepTheLimitAndLoseNothing) {
    std::vector<std::future<test::CallResult>> calls;
    // Fourteen different items, so no call can fail as a duplicate and the hourly limit is the
    // sole reason for a refusal. Exactly ten may pass: counting and inserting must act as one step
    // for a reporter, or several calls would read the same count and go over.
    for (int i = 0; i < 14; ++i) {
        calls.push_back(std::async(std::launch::async, [this, i] {
            return file("plain", {{"contentId", "c" + std::to_string(i)}, {"targetUserId", ids["third"]}});
        }));
    }
    int accepted = 0;
    for (auto& c : calls) accepted += c.get().ok ? 1 : 0;
    EXPECT_EQ(accepted, 10);
    // Different reporters on the same item at once: every report is kept.
    std::vector<std::future<test::CallResult>> others;
    // The single open report per item is a rule for each reporter, not for the item, so these four
    // do not exclude one another even when they arrive together.
    for (const char* who : {"other", "moderation", "admin", "super_admin"}) {
        others.push_back(std::async(std::launch::async, [this, who] { return file(who, {{"contentId", "same"}}); }));
    }
    for (auto& c : others) EXPECT_TRUE(c.get().ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM content_reports WHERE content_id = 'same'"), 4);
}

TEST_F(ReportsTest, ResolutionPenaltiesAndAutomaticBan) {
    struct Case {
        std::int32_t trust;
        json gravity;
        std::int32_t stored_gravity;
        std::int32_t penalty;
        std::int32_t trust_after;
        bool banned;
    };
    // Gravity is clamped to 0..4: 7 is stored as 4 and costs 40, so 50 becomes 10; -2 and a
    // missing value cost nothing. Gravity 3 costs 20: from 20 the trust reaches 0 without a ban,
    // while from 12 it would reach -8, so 0 is stored and the user is banned. The ban needs a
    // result below zero, not zero itself.
    const Case cases[] = {
        {50, 7, 4, 40, 10, false}, {50, -2, 0, 0, 50, false}, {50, nullptr, 0, 0, 50, false},
        {20, 3, 3, 20, 0, false},  {12, 3, 3, 20, 0, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Trust and ban are reset for each case, so that a case starts from its own numbers and
        // not from what the one before left.
        conn->exec("UPDATE users SET trust_score = ?, trust_banned = 0, ban_until = NULL WHERE id = ?", c.trust,
                   ids["plain"]);
        auto id = file_id("other", {{"contentId", "g" + std::to_string(n++)}, {"targetUserId", ids["plain"]}});
        auto v = resolve(id, c.gravity);
        EXPECT_EQ(v["gravity"], c.stored_gravity) << c.gravity;
        EXPECT_EQ(v["trustPenalty"], c.penalty);
        EXPECT_EQ(v["assigneeId"], ids["moderation"]);
        EXPECT_EQ(trust_of(ids["plain"]), c.trust_after) << c.gravity;
        auto ban =
            conn->query_one("SELECT trust_banned, ban_is_staff, ban_reason FROM users WHERE id = ?", ids["plain"]);
        EXPECT_EQ(ban->boolean(0), c.banned);
        if (c.banned) {
            EXPECT_EQ(ban->str(2), "Trust négatif (ban automatique)");
        }
    }
    // The newest three entries belong to the last case, read backwards: the ban was logged first,
    // then the penalty, then the resolution. The resolution names the full penalty of 20, while
    // the penalty entry shows the real change from 12 to 0.
    auto audit = conn->query("SELECT action, before_value, after_value FROM admin_audit_log ORDER BY id DESC LIMIT 3");
    EXPECT_EQ(audit[0].str(0), "report_resolved");
    EXPECT_EQ(audit[0].str(2), "resolved (gravité 3, -20 trust)");
    EXPECT_EQ(audit[1].str(0), "trust_penalty");
    EXPECT_EQ(audit[1].str(1), "12");
    EXPECT_EQ(audit[1].str(2), "0");
    EXPECT_EQ(audit[2].str(0), "auto_ban_trust");
}

// One reporter on one item, report after report: each can be decided
// whatever the earlier ones became, and only one may be open at a time.
TEST_F(ReportsTest, RepeatedReportsOfOneItemAreEachDecided) {
    const auto dismiss = [&](std::int64_t id) {
        return ok("report_dismiss", {{"token", tokens["moderation"]}, {"reportId", id}, {"note", ""}});
    };
    EXPECT_EQ(resolve(file_id("other", {}), 0)["status"], "resolved");
    // A second resolved report on the same item is the point here: a unique key that included the
    // status itself would reject the update, because reporter, item and status would be equal.
    EXPECT_EQ(resolve(file_id("other", {}), 0)["status"], "resolved");
    EXPECT_EQ(dismiss(file_id("other", {}))["status"], "dismissed");
    EXPECT_EQ(dismiss(file_id("other", {}))["status"], "dismissed");
    file_id("other", {});
    EXPECT_EQ(file("other", {}).error(),
              "Tu as déjà signalé ce contenu (un report est encore en cours de traitement).");
    // Two resolved, two dismissed and one open; the refused duplicate left no row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM content_reports WHERE reporter_user_id = " + std::to_string(ids["other"])),
              5);
}

// A table made with the status itself in the unique key is moved to the key
// on open reports, its rows kept.
TEST_F(ReportsTest, TheOldStatusKeyIsMovedOnItsRows) {
    conn->exec_text("DROP TABLE content_reports");
    conn->exec_text(
        "CREATE TABLE content_reports (id BIGINT NOT NULL AUTO_INCREMENT, content_kind VARCHAR(24) NOT NULL, "
        "content_id VARCHAR(96) NOT NULL, reporter_user_id INT NOT NULL, target_user_id INT NULL, category "
        "VARCHAR(24) NOT NULL, reason VARCHAR(1024) NOT NULL DEFAULT '', status ENUM('open','resolved','dismissed') "
        "NOT NULL DEFAULT 'open', created_at TIMESTAMP NOT NULL DEFAULT current_timestamp(), resolved_at TIMESTAMP "
        "NULL, resolver_user_id INT NULL, resolution_note VARCHAR(1024) NULL, PRIMARY KEY (id), UNIQUE KEY "
        "uniq_reporter_content_open (reporter_user_id, content_kind, content_id, status)) ENGINE=InnoDB");
    // One row per status, as many as the old key allows for one reporter and one item.
    conn->exec(
        "INSERT INTO content_reports (content_kind, content_id, reporter_user_id, category, status) VALUES ('post', "
        "'7', ?, 'spam', 'resolved'), ('post', '7', ?, 'spam', 'dismissed'), ('post', '7', ?, 'spam', 'open')",
        ids["other"], ids["other"], ids["other"]);
    // The back end remembers the schema steps it has run; without this the calls below could be
    // skipped and the old table would stay as it is.
    backend_->runtime.ensured.clear();
    auto ctx = test::routine_ctx(*backend_);
    ensure_reports_table(ctx);
    ensure_trust_ban_schema(ctx);
    ensure_reports_table(ctx);  // a second run finds the new key
    // One row per indexed column: four means that open_flag has joined the other three columns
    // under the old index name.
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'content_reports' AND INDEX_NAME = 'uniq_reporter_content_open' AND COLUMN_NAME "
                    "IN ('reporter_user_id', 'content_kind', 'content_id', 'open_flag')"),
              4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM content_reports"), 3);
    const auto open = count("SELECT id FROM content_reports WHERE status = 'open'");
    // A resolved report on this item already exists, so under the old key this decision would
    // collide with it. The two resolved rows counted next show that the new key lets them stand
    // together.
    EXPECT_EQ(resolve(open, 0)["status"], "resolved");
    EXPECT_EQ(count("SELECT COUNT(*) FROM content_reports WHERE status = 'resolved'"), 2);
}

TEST_F(ReportsTest, StaffBanIsNotReplacedByAutomaticBan) {
    // Gravity 4 costs 40, far more than the 5 points left, so this resolution would bring the
    // automatic ban if no staff ban were in place. The trust still falls to 0, but the reason and
    // the staff mark stay and no automatic ban is logged.
    set_trust(ids["plain"], 5);
    ok("admin_ban_user", {{"token", tokens["admin"]}, {"targetUserId", ids["plain"]}, {"reason", "staff"}});
    auto id = file_id("other", {{"targetUserId", ids["plain"]}});
    resolve(id, 4);
    auto ban = conn->query_one("SELECT trust_score, ban_is_staff, ban_reason FROM users WHERE id = ?", ids["plain"]);
    EXPECT_EQ(ban->i32(0), 0);
    EXPECT_EQ(ban->i32(1), 1);
    EXPECT_EQ(ban->str(2), "staff");
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action = 'auto_ban_trust'"), 0);
}

TEST_F(ReportsTest, DecisionRules) {
    auto id = file_id("other", {});
    EXPECT_EQ(err("report_resolve", {{"token", tokens["plain"]}, {"reportId", id}, {"note", ""}}),
              "Accès refusé : modérer le contenu nécessite un rôle staff.");
    EXPECT_EQ(err("report_resolve", {{"token", "nope"}, {"reportId", id}, {"note", ""}}), "Session invalide.");
    // The spaces around the token are ignored by this command, and a note of spaces is stored as
    // null.
    auto v = ok("report_dismiss", {{"token", " " + tokens["moderation"] + " "}, {"reportId", id}, {"note", "  "}});
    EXPECT_EQ(v["status"], "dismissed");
    EXPECT_EQ(v["resolutionNote"], nullptr);
    // A report that is already decided gets the same answer as one that does not exist, so a
    // decision cannot be overwritten by a later one.
    EXPECT_EQ(err("report_resolve", {{"token", tokens["moderation"]}, {"reportId", id}, {"note", ""}}),
              "Report introuvable ou déjà traité.");
    // A target-less resolution stores the penalty but touches no trust.
    auto lone = file_id("other", {{"contentId", "lone"}});
    auto r = resolve(lone, 3);
    EXPECT_EQ(r["trustPenalty"], 20);
}

TEST_F(ReportsTest, Listings) {
    for (int i = 0; i < 3; ++i) file_id("plain", {{"contentId", "l" + std::to_string(i)}});
    auto decided = file_id("other", {});
    resolve(decided, 0);
    EXPECT_EQ(ok("reports_my_recent", {{"token", tokens["plain"]}}).size(), 3u);
    EXPECT_EQ(ok("reports_my_recent", {{"token", tokens["third"]}}).size(), 0u);
    struct Case {
        json status;
        std::string expected_error;
        std::size_t rows;
    };
    // Without a status the list shows open reports: three of the four, as one was resolved above.
    // An empty status is not the same as a missing one and is refused, and names are compared with
    // case after trimming.
    const Case cases[] = {
        {nullptr, "", 3},
        {" resolved ", "", 1},
        {"all", "", 4},
        {"Open", "status doit valoir open|resolved|dismissed|all", 0},
        {"", "status doit valoir open|resolved|dismissed|all", 0},
    };
    for (const auto& c : cases) {
        json args = {{"token", tokens["moderation"]}};
        if (!c.status.is_null()) args["status"] = c.status;
        auto r = call("reports_list", args);
        if (c.expected_error.empty()) {
            ASSERT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value.size(), c.rows) << c.status;
        } else {
            EXPECT_EQ(r.error(), c.expected_error);
        }
    }
    EXPECT_EQ(err("reports_list", {{"token", tokens["plain"]}}),
              "Accès refusé : modérer le contenu nécessite un rôle staff.");
    // The wording tells the two kinds of command apart: staff commands answer "Session invalide.",
    // those for ordinary users ask to log in again.
    EXPECT_EQ(err("reports_list", {{"token", "expired"}}), "Session invalide.");
    EXPECT_EQ(err("reports_my_recent", {{"token", "expired"}}), "Session expirée, reconnecte-toi");
    auto first = ok("reports_list", {{"token", tokens["moderation"]}})[0];
    // Twenty characters is the length of a time such as 2026-01-01T10:00:00Z, in whole seconds and
    // with the Z.
    EXPECT_EQ(first["createdAt"].get<std::string>().size(), 20u);
}

}  // namespace
}  // namespace qzn
