// Every staff write commits together with its audit row or not at all, and
// callers racing for more connections than the pool has all get through.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>

#include "staff/content_policy.hpp"
#include "staff_fixture.hpp"

namespace qzn {
namespace {

class StaffWritesTest : public test::StaffFixture {
protected:
    void SetUp() override {
        StaffFixture::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_content_policy_schema(ctx);
        conn->exec_text("DROP TRIGGER IF EXISTS refuse_audit");
        conn->exec_text("DELETE FROM banned_words");
    }
    void TearDown() override {
        conn->exec_text("DROP TRIGGER IF EXISTS refuse_audit");
        StaffFixture::TearDown();
    }

    // Every row the staff commands below may touch, as text.
    std::string snapshot() {
        std::string out;
        for (const char* sql : {
                 "SELECT id, status, gravity, trust_penalty, resolver_user_id FROM content_reports ORDER BY id",
                 "SELECT id, trust_score, trust_banned, ban_is_staff, ban_until, ban_by, ban_reason FROM users "
                 "ORDER BY id",
                 "SELECT id, trust_delta, lifted_at, lifted_by FROM user_sanctions ORDER BY id",
                 "SELECT id, word, lang, active FROM banned_words ORDER BY id",
                 "SELECT COUNT(*) AS audit_rows FROM admin_audit_log",
             }) {
            for (const auto& row : conn->query_text(sql)) out += row.to_json().dump() + "\n";
        }
        return out;
    }
};

// A failure between a command's writes (here: the audit insert, refused by a
// trigger) leaves nothing half-written: the report stays open, trust and
// bans are unchanged, no sanction or word changes.
TEST_F(StaffWritesTest, AFailedAuditWriteUndoesTheWholeCommand) {
    set_trust(ids["plain"], 12);
    const auto report = ok("report_create", {{"token", tokens["other"]},
                                             {"input",
                                              {{"contentKind", "post"},
                                               {"contentId", "7"},
                                               {"targetUserId", ids["plain"]},
                                               {"category", "spam"},
                                               {"reason", "pub"}}}});
    const auto report_id = std::stoll(report["id"].get<std::string>());
    const auto sanction =
        ok("admin_sanction_user",
           {{"token", tokens["admin"]}, {"targetUserId", ids["third"]}, {"scope", "post"}, {"reason", "spam"}});
    ok("admin_ban_user", {{"token", tokens["admin"]}, {"targetUserId", ids["third"]}, {"reason", "triche"}});
    ok("admin_banned_words_add", {{"token", tokens["moderation"]}, {"word", "vieux"}});
    const auto word_id = conn->query_one("SELECT id FROM banned_words WHERE word = 'vieux'")->i64(0);

    conn->exec_text(
        "CREATE TRIGGER refuse_audit BEFORE INSERT ON admin_audit_log FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'audit indisponible'");
    struct Case {
        std::string command;
        std::string actor;
        json args;
    };
    const Case cases[] = {
        // Gravity 3 on trust 12: decision, trust to 0, automatic ban, three audit rows.
        {"report_resolve", "moderation", {{"reportId", report_id}, {"note", "vu"}, {"gravity", 3}}},
        {"report_dismiss", "moderation", {{"reportId", report_id}, {"note", "vu"}}},
        {"admin_sanction_user",
         "admin",
         {{"targetUserId", ids["plain"]}, {"scope", "post"}, {"reason", "spam"}, {"trustPenalty", 5}}},
        {"admin_lift_sanction", "admin", {{"sanctionId", sanction["id"]}}},
        {"admin_ban_user", "admin", {{"targetUserId", ids["other"]}, {"reason", "triche"}, {"durationDays", 3}}},
        {"admin_unban_user", "admin", {{"targetUserId", ids["third"]}}},
        {"admin_banned_words_add", "moderation", {{"word", "neuf"}}},
        {"admin_banned_words_remove", "moderation", {{"id", word_id}}},
        {"admin_banned_words_set_active", "moderation", {{"id", word_id}, {"active", false}}},
    };
    for (const auto& c : cases) {
        const auto before = snapshot();
        json args = c.args;
        args["token"] = tokens[c.actor];
        const auto error = err(c.command, args);
        EXPECT_EQ(error.rfind("admin_audit_log insert: ", 0), 0u) << c.command << ": " << error;
        EXPECT_EQ(snapshot(), before) << c.command;
    }

    // Nothing was half-done: the report can still be decided.
    conn->exec_text("DROP TRIGGER refuse_audit");
    const auto decided = ok("report_resolve",
                            {{"token", tokens["moderation"]}, {"reportId", report_id}, {"note", "vu"}, {"gravity", 3}});
    EXPECT_EQ(decided["status"], "resolved");
    EXPECT_EQ(trust_of(ids["plain"]), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action IN "
                    "('report_resolved', 'trust_penalty', 'auto_ban_trust')"),
              3);
}

// More callers than the pool has connections, through a dispatcher with 16
// workers: each sanction holds one connection at a time, so every caller is
// answered, every sanction committed with its audit row, and the trust
// penalties add up exactly.
TEST_F(StaffWritesTest, RacingSanctionsAllCommitWithTheirAuditRows) {
    const std::string url = database().url();
    Backend wide([url] { return url; }, 16);
    const auto token = test::sign_in(wide, ids["admin"], "admin");
    set_trust(ids["plain"], 50);
    constexpr int kCallers = 24;
    std::vector<std::future<test::CallResult>> calls;
    for (int i = 0; i < kCallers; ++i) {
        calls.push_back(std::async(std::launch::async, [&wide, &token, i, this] {
            return test::call(wide, "admin_sanction_user",
                              {{"token", token},
                               {"targetUserId", ids["plain"]},
                               {"scope", "post"},
                               {"reason", "motif " + std::to_string(i)},
                               {"trustPenalty", 1}});
        }));
    }
    for (auto& c : calls) {
        const auto r = c.get();
        EXPECT_TRUE(r.ok) << r.error();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_sanctions"), kCallers);
    EXPECT_EQ(trust_of(ids["plain"]), 50 - kCallers);
    std::set<std::string> reasons, notes;
    for (const auto& row : conn->query("SELECT reason FROM user_sanctions")) reasons.insert(row.str(0));
    for (const auto& row : conn->query("SELECT note FROM admin_audit_log WHERE action = 'sanction_add'")) {
        notes.insert(row.str(0));
    }
    EXPECT_EQ(reasons.size(), static_cast<std::size_t>(kCallers));
    EXPECT_EQ(notes, reasons);
}

}  // namespace
}  // namespace qzn
