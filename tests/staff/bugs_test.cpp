/*
 * Runs the bug-report intake and its staff commands against a database, and checks the hash behind
 * the grouping by itself. Reports go in through "bug_report" and come back through
 * "admin_bugs_list" or plain SQL on user_bug_reports. Reports with equal signatures share a row,
 * so a test that repeats the base report watches one row change its counter, versions, reporter
 * and status, while a test that needs a second group overrides a field that enters the signature.
 * Where a state is awkward to reach through the commands, such as fixed timestamps or a deleted
 * account, the test writes it through conn.
 */
#include <gtest/gtest.h>

#include <future>

#include "core/siphash.hpp"
#include "support_fixture.hpp"

namespace qzn {
namespace {

using test::repeat_text;

class BugsTest : public test::SupportFixture {
protected:
    // An object is merged key by key over the base, so {"details": "x"} still goes out as
    // error_toast, home, feed, boom. An array replaces the base whole, which lets a test send the
    // positional form of the record, with too many elements if it wants. The raw result is
    // returned so that refusals can be examined.
    test::CallResult report(const std::string& token, json input) {
        json base = {{"source", "error_toast"}, {"page", "home"}, {"feature", "feed"}, {"message", "boom"}};
        // An empty `{}` arrives as null: the base report as it is.
        if (input.is_object()) {
            base.update(input);
        } else if (input.is_array()) {
            base = input;
        }
        return call("bug_report", {{"token", token}, {"input", base}});
    }
    // A successful report answers null, without the id of its row. The ASSERT leaves this helper,
    // not the calling test, so a caller goes on after a failed report.
    void report_ok(const std::string& token, json input) {
        auto r = report(token, std::move(input));
        ASSERT_TRUE(r.ok) << r.error();
        EXPECT_EQ(r.value, nullptr);
    }
    // A null argument is left out of the request instead of being sent as null, so list() shows
    // what the command does by default.
    json list(json status = nullptr, json search = nullptr) {
        json args = {{"token", tokens["moderation"]}};
        if (!status.is_null()) args["status"] = status;
        if (!search.is_null()) args["search"] = search;
        return ok("admin_bugs_list", args);
    }
    // Uses count as a reader of one integer. The query has neither WHERE nor ORDER BY, so the
    // answer is meaningful only while the table holds a single row.
    std::int64_t only_id() { return count("SELECT id FROM user_bug_reports"); }
};

TEST(SipHashTest, ReferenceVectors) {
    // SipHash-2-4 with the key 00..0f, the published vectors.
    SipKeys key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
    // Bytes 00 to 0e. The string is built byte by byte because it starts with a NUL, where a C
    // string would end. Fifteen bytes make one full 8-byte block and a tail of 7, the longest tail
    // that still fits beside the length byte in the last block.
    std::string fifteen;
    for (char c = 0; c < 15; ++c) fifteen += c;
    EXPECT_EQ(siphash("", key, 2, 4), 0x726fdb47dd0e0e31ULL);
    EXPECT_EQ(siphash(std::string(1, '\0'), key, 2, 4), 0x74f839c593dc67fdULL);
    EXPECT_EQ(siphash(fifteen, key, 2, 4), 0xa129ca6149be45e5ULL);
    // Signatures are stored and matched against those of later reports, so a change of this value
    // would send the next report of an existing group to a new row. The 64 bits are written as 16
    // hexadecimal digits, the width of the CHAR(16) column.
    EXPECT_EQ(bug_signature("manual", "", "", "abc"), "39c81d6b530c3731");
    EXPECT_EQ(bug_signature("manual", "", "", "abc").size(), 16u);
    // The separators keep the fields apart.
    EXPECT_NE(bug_signature("manual", "ab", "c", "m"), bug_signature("manual", "a", "bc", "m"));
}

TEST_F(BugsTest, SourcesAreNormalised) {
    struct Case {
        std::string sent;
        std::string stored;
    };
    // Surrounding spaces are dropped but case is not folded: " manual " is recognised, "Manual" is
    // not and falls back to error_toast, as do the unknown "crashed" and the empty string.
    const Case cases[] = {{" manual ", "manual"},    {"crash", "crash"},         {"uncaught", "uncaught"},
                          {"Manual", "error_toast"}, {"crashed", "error_toast"}, {"", "error_toast"}};
    for (const auto& c : cases) EXPECT_EQ(normalize_bug_source(c.sent), c.stored) << c.sent;
    // Reports sent with an unknown source share the error toasts' group.
    report_ok("", {{"source", "x"}});
    // The source is part of the signature, so it has to be normalised before hashing. If "x" were
    // hashed as sent, the two reports would make two rows of one occurrence instead of one row of
    // two.
    report_ok("", {{"source", "error_toast"}});
    EXPECT_EQ(count("SELECT occurrences FROM user_bug_reports"), 2);
}

TEST_F(BugsTest, ReportsOfOneSignatureShareOneRow) {
    struct Case {
        std::string token;
        json input;
        std::int64_t occurrences;
        json details;
        json first_version;
        json last_version;
        json reporter;  // a fixture name, or null for an anonymous report
    };
    // The rows are successive steps on one group, so their order matters. Details are filled by
    // the first report that has some ("x") and then kept against "y". The first version stays
    // 1.2.0, while the last version follows the latest report, even back to null when it names
    // none; 40 letters are cut to 32. An empty or expired token is accepted as an anonymous report
    // and clears the last reporter.
    const Case cases[] = {
        {"plain", {{"appVersion", "1.2.0"}}, 1, nullptr, "1.2.0", "1.2.0", "plain"},
        {"other", {{"details", "x"}, {"page", "  home "}}, 2, "x", "1.2.0", nullptr, "other"},
        {"", {{"details", "y"}, {"appVersion", repeat_text("v", 40)}}, 3, "x", "1.2.0", repeat_text("v", 32), nullptr},
        {"expired-token", {{"message", " boom\n"}, {"userAgent", "ignored"}}, 4, "x", "1.2.0", nullptr, nullptr},
        {"plain", json::array({"error_toast", "home", "feed", "boom", nullptr, nullptr}), 5, "x", "1.2.0", nullptr,
         "plain"},
    };
    for (const auto& c : cases) {
        // Only "plain" and "other" are looked up as fixture accounts; the remaining values go out
        // literally, so "expired-token" reaches the command as an unknown token.
        report_ok(c.token == "plain" || c.token == "other" ? tokens[c.token] : c.token, c.input);
        auto rows = list();
        ASSERT_EQ(rows.size(), 1u) << c.input;
        const auto& b = rows[0];
        EXPECT_EQ(b["occurrences"], c.occurrences);
        EXPECT_EQ(b["details"], c.details);
        EXPECT_EQ(b["firstVersion"], c.first_version);
        EXPECT_EQ(b["lastVersion"], c.last_version);
        if (c.reporter.is_null()) {
            EXPECT_EQ(b["lastReporterId"], nullptr);
            EXPECT_EQ(b["lastReporterUsername"], nullptr);
        } else {
            EXPECT_EQ(b["lastReporterId"], ids[c.reporter.get<std::string>()]);
            EXPECT_EQ(b["lastReporterUsername"], c.reporter);
        }
        EXPECT_EQ(b["page"], "home");
    }
    std::vector<std::string> keys;
    // Held in a variable because items() refers to the object it is called on; a temporary made
    // inside the range-for could be gone before the first step. The expected order is not
    // alphabetical, so the check also relies on json keeping insertion order.
    const auto first = list()[0];
    for (const auto& [k, v] : first.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "source", "page", "feature", "message", "details", "occurrences",
                                              "status", "firstVersion", "lastVersion", "lastReporterId",
                                              "lastReporterUsername", "firstSeenAt", "lastSeenAt"}));
    // Ids leave as strings but come back as numbers: admin_bug_set_status is called with an
    // integer, and admin_bug_delete refuses "1".
    EXPECT_TRUE(list()[0]["id"].is_string());
}

TEST_F(BugsTest, IntakeLimitsAndRefusals) {
    EXPECT_EQ(report("", {{"message", "   "}}).error(), "message vide");
    EXPECT_EQ(report(tokens["plain"], {{"message", ""}}).error(), "message vide");
    // A missing message fails while the arguments are decoded, with an error naming the field,
    // whereas an empty or blank one gets past decoding and is refused as "message vide".
    EXPECT_EQ(err("bug_report", {{"token", ""}, {"input", {{"source", "manual"}, {"page", "p"}, {"feature", "f"}}}}),
              "invalid args `input` for command `bug_report`: missing field `message`");
    EXPECT_FALSE(report("", {{"details", 5}}).ok);
    EXPECT_FALSE(report("", json::array({"manual", "p", "f", "m", nullptr, nullptr, "extra"})).ok);
    // An empty token means an anonymous report, but the key itself must be present.
    EXPECT_FALSE(
        call("bug_report", {{"input", {{"source", "s"}, {"page", ""}, {"feature", ""}, {"message", "m"}}}}).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_bug_reports"), 0);
    // Two long messages equal in their first 2000 characters are one group; a
    // page cut at 160 keeps a space that the cut leaves at its end.
    report_ok("", {{"message", repeat_text("m", 2000) + "tail one"}, {"details", "   "}});
    report_ok("", {{"message", repeat_text("m", 2000) + "tail two"}});
    // 159 letters and " rest" make 164 characters; the cut at 160 leaves the letters and one
    // space. Trimming therefore comes before the cut, since trimming afterwards would leave 159.
    report_ok("", {{"page", repeat_text("p", 159) + " rest"}});
    auto rows =
        conn->query("SELECT CHAR_LENGTH(message), occurrences, details, page FROM user_bug_reports ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].i64(0), 2000);
    EXPECT_EQ(rows[0].i64(1), 2);
    EXPECT_TRUE(rows[0].is_null(2));
    EXPECT_EQ(rows[1].str(3), repeat_text("p", 159) + " ");
}

TEST_F(BugsTest, ResolvedGroupsComeBackInvestigatingOnesStay) {
    report_ok("", {});
    const auto id = only_id();
    struct Case {
        std::string set;
        std::string after_report;
    };
    // The three steps act on the same row, so occurrences run 2, 3, 4. A new report reopens a
    // resolved group but leaves one under investigation alone, so the work of staff on it is not
    // reset.
    const Case cases[] = {{"resolved", "new"}, {"investigating", "investigating"}, {"new", "new"}};
    std::int64_t expected = 1;
    for (const auto& c : cases) {
        EXPECT_EQ(ok("admin_bug_set_status", {{"token", tokens["moderation"]}, {"bugId", id}, {"status", c.set}}),
                  nullptr);
        report_ok("", {});
        ++expected;
        auto b = list()[0];
        EXPECT_EQ(b["status"], c.after_report) << c.set;
        EXPECT_EQ(b["occurrences"], expected);
    }
}

TEST_F(BugsTest, RacingReportsAreAllCounted) {
    std::vector<std::future<test::CallResult>> calls;
    for (int i = 0; i < 50; ++i) {
        // std::launch::async gives each call its own thread; under the default policy the calls
        // could be deferred and run one after another inside get(), with no race at all. Half the
        // reports are anonymous and half come from "plain", yet they share one signature, so the
        // insert and the increment must hold up against each other.
        calls.push_back(std::async(std::launch::async, [this, i] {
            return report(i % 2 ? tokens["plain"] : std::string(), {{"message", "same"}});
        }));
    }
    for (auto& c : calls) EXPECT_TRUE(c.get().ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_bug_reports"), 1);
    EXPECT_EQ(count("SELECT occurrences FROM user_bug_reports"), 50);
}

TEST_F(BugsTest, ListFiltersAndSearch) {
    report_ok("", {{"page", "api-settings"}, {"message", "one"}});
    report_ok("", {{"feature", "upload"}, {"message", "abc"}});
    report_ok("", {{"message", "timeout in api call"}});
    report_ok("", {{"message", "100% cpu"}});
    conn->exec("UPDATE user_bug_reports SET status = 'resolved' WHERE message = 'one'");
    struct Case {
        json status;
        json search;
        std::string error;
        std::size_t rows;
    };
    // A blank search counts as no search. "api" finds the page of "one" and the message "timeout
    // in api call"; adding "new" drops "one", which is resolved. The search text acts as a LIKE
    // pattern: "%" matches the four rows, not just "100% cpu", and "a_c" finds "abc".
    const Case cases[] = {
        {nullptr, nullptr, "", 4},
        {"all", "   ", "", 4},
        {" resolved ", nullptr, "", 1},
        {"new", nullptr, "", 3},
        {nullptr, "api", "", 2},
        {"new", "api", "", 1},
        {nullptr, "%", "", 4},
        {nullptr, "a_c", "", 1},
        {nullptr, "nothing here", "", 0},
        {"Resolved", nullptr, "status doit valoir new|investigating|resolved|all", 0},
        {"open", nullptr, "status doit valoir new|investigating|resolved|all", 0},
    };
    for (const auto& c : cases) {
        json args = {{"token", tokens["admin"]}};
        if (!c.status.is_null()) args["status"] = c.status;
        if (!c.search.is_null()) args["search"] = c.search;
        auto r = call("admin_bugs_list", args);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value.size(), c.rows) << c.status << " " << c.search;
        } else {
            EXPECT_EQ(r.error(), c.error) << c.status;
        }
    }
    // Newest report first; equal times by more occurrences first.
    conn->exec_text("UPDATE user_bug_reports SET last_seen_at = '2026-01-01 10:00:00'");
    // With the times made equal, 9 occurrences put "abc" ahead of the groups that have 1. "one"
    // then gets a later day and leads despite its single occurrence, so time outranks the counter.
    conn->exec("UPDATE user_bug_reports SET occurrences = 9 WHERE message = 'abc'");
    conn->exec("UPDATE user_bug_reports SET last_seen_at = '2026-01-02 10:00:00' WHERE message = 'one'");
    auto rows = list();
    EXPECT_EQ(rows[0]["message"], "one");
    EXPECT_EQ(rows[1]["message"], "abc");
    EXPECT_EQ(rows[1]["occurrences"], 9);
    EXPECT_EQ(rows[1]["lastSeenAt"], "2026-01-01T10:00:00Z");
}

TEST_F(BugsTest, TriageStatusAndDelete) {
    report_ok(tokens["other"], {});
    const auto id = only_id();
    // The row keeps the id of the removed account and only the name turns null.
    conn->exec("DELETE FROM users WHERE id = ?", ids["other"]);
    auto b = list()[0];
    EXPECT_EQ(b["lastReporterId"], ids["other"]);
    EXPECT_EQ(b["lastReporterUsername"], nullptr);
    const auto seen = b["lastSeenAt"];
    struct Case {
        std::string who;
        json status;
        std::string error;
    };
    // The plain user sends an invalid status and still gets the refusal about rights, so the role
    // is checked before the status. "all" is a filter of the list, not a status a group can take.
    const Case cases[] = {
        {"plain", "all", "Accès refusé : modérer le contenu nécessite un rôle staff."},
        {"moderation", "all", "status doit valoir new|investigating|resolved"},
        {"moderation", "Investigating", "status doit valoir new|investigating|resolved"},
        {"moderation", " investigating ", ""},
        {"owner", "investigating", ""},
    };
    for (const auto& c : cases) {
        auto r = call("admin_bug_set_status", {{"token", tokens[c.who]}, {"bugId", id}, {"status", c.status}});
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << r.error();
        } else {
            EXPECT_EQ(r.error(), c.error) << c.status;
        }
    }
    b = list()[0];
    EXPECT_EQ(b["status"], "investigating");
    EXPECT_EQ(b["lastSeenAt"], seen);
    // Setting the status of an unknown id succeeds silently, and so does the second deletion
    // further down; two staff members acting on one group do not see an error.
    EXPECT_EQ(ok("admin_bug_set_status", {{"token", tokens["admin"]}, {"bugId", 987654}, {"status", "new"}}), nullptr);
    EXPECT_EQ(err("admin_bugs_list", {{"token", "nope"}}), "Session invalide.");
    EXPECT_FALSE(call("admin_bug_delete", {{"token", tokens["admin"]}, {"bugId", "1"}}).ok);
    EXPECT_EQ(err("admin_bug_delete", {{"token", tokens["plain"]}, {"bugId", id}}),
              "Accès refusé : modérer le contenu nécessite un rôle staff.");
    EXPECT_EQ(ok("admin_bug_delete", {{"token", tokens["super_admin"]}, {"bugId", id}}), nullptr);
    EXPECT_EQ(ok("admin_bug_delete", {{"token", tokens["super_admin"]}, {"bugId", id}}), nullptr);
    EXPECT_EQ(list(), json::array());
    // The next report of the deleted signature starts a fresh group.
    report_ok("", {});
    b = list()[0];
    EXPECT_EQ(b["occurrences"], 1);
    EXPECT_NE(b["id"], std::to_string(id));
}

TEST_F(BugsTest, AnOlderTableGainsTheVersionColumns) {
    conn->exec_text("DROP TABLE user_bug_reports");
    // This layout lacks first_version, last_version and idx_last_seen, the parts the step has to
    // add.
    conn->exec_text(
        "CREATE TABLE user_bug_reports (id BIGINT NOT NULL AUTO_INCREMENT, signature CHAR(16) NOT NULL, "
        "source VARCHAR(16) NOT NULL DEFAULT 'error_toast', page VARCHAR(160) NOT NULL DEFAULT '', "
        "feature VARCHAR(160) NOT NULL DEFAULT '', message TEXT NOT NULL, details TEXT NULL, "
        "occurrences BIGINT NOT NULL DEFAULT 1, status ENUM('new','investigating','resolved') NOT NULL DEFAULT 'new', "
        "last_reporter_id INT NULL, first_seen_at TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
        "last_seen_at TIMESTAMP NOT NULL DEFAULT current_timestamp(), PRIMARY KEY (id), "
        "UNIQUE KEY uniq_signature (signature))");
    const std::string url = database().url();
    // A back end of its own has not yet run its table step, whereas the fixture's may remember it
    // as done and skip it.
    Backend fresh([url] { return url; }, 2);
    auto ctx = test::routine_ctx(fresh);
    ensure_bug_reports_table(ctx);
    EXPECT_TRUE(
        test::call(
            fresh, "bug_report",
            {{"token", ""},
             {"input", {{"source", "crash"}, {"page", ""}, {"feature", ""}, {"message", "m"}, {"appVersion", "2.0"}}}})
            .ok);
    EXPECT_EQ(conn->query_one("SELECT last_version FROM user_bug_reports")->str(0), "2.0");
    // STATISTICS holds one row per indexed column, so 2 means a single index over two columns.
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'user_bug_reports' AND INDEX_NAME = 'idx_last_seen'"),
              2);
}

}  // namespace
}  // namespace qzn
