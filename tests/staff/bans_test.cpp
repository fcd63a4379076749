/*
 * Tests address masking, the parsing of report values, and the storage behind reports and seen
 * addresses. The first two are plain function calls checked against tables of inputs. The schema
 * tests need a database and call the ensure functions before touching the tables.
 */
#include <gtest/gtest.h>

#include "accounts/audit_trail.hpp"
#include "staff/bans.hpp"
#include "staff/reports.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

TEST(MaskIp, Table) {
    struct Case {
        const char* address;
        std::optional<std::string> masked;
    };
    // Input is trimmed first. A dotted address needs exactly four parts and has the third
    // replaced, but the parts need not be numbers: "..." splits into four empty ones and gives
    // "..x.". With colons, the first two groups are kept, empty ones included, and colons win over
    // dots, as the last row shows.
    const Case cases[] = {
        {"", std::nullopt},
        {"  \t", std::nullopt},
        {"10.0.0", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {" 10.0.0.1 ", "10.0.x.1"},
        {"...", "..x."},
        {"a.b.c.d", "a.b.x.d"},
        {"203.0.113.45", "203.0.x.45"},
        {"2001:db8:85a3::8a2e:370:7334", "2001:db8:x"},
        {"fe80::1", "fe80::x"},
        {"::1", "::x"},
        {"::ffff:192.0.2.1", "::x"},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_ip(c.address), c.masked) << c.address;
}

TEST(ReportValues, Parsers) {
    EXPECT_EQ(parse_report_content_kind(" post "), "post");
    EXPECT_EQ(parse_report_category("policy_other"), "policy_other");
    for (const char* bad : {"Post", "POST", ""}) {
        try {
            parse_report_content_kind(bad);
            // Reached only when the parser accepts the bad value instead of throwing.
            ADD_FAILURE() << bad;
        } catch (const CommandError& e) {
            EXPECT_STREQ(e.what(),
                         "content_kind invalide. Valeurs : post, comment, dm_message, group_message, party_message, "
                         "profile_bio, group_desc, voice_chat, stream_voice");
        }
    }
    try {
        parse_report_category("other");
        ADD_FAILURE();
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(),
                     "category invalide. Valeurs : spam, hate_speech, harassment, illegal, nsfw, policy_other");
    }
}

class TrustBanSchemaTest : public test::BackendTest {};

TEST_F(TrustBanSchemaTest, IdempotentAndRecordsMaskedAddresses) {
    auto ctx = test::routine_ctx(*backend_);
    ensure_reports_table(ctx);
    ensure_trust_ban_schema(ctx);
    ensure_reports_table(ctx);
    ensure_trust_ban_schema(ctx);
    record_ip_seen(ctx, 5, "81.250.17.20");
    // Differs from the address above only in the masked part and outer spaces, so it raises
    // seen_count to 2 instead of adding a row. The next value cannot be masked and leaves no row.
    record_ip_seen(ctx, 5, " 81.250.99.20 ");
    record_ip_seen(ctx, 5, "not an address");
    auto row = database().connect()->query_one("SELECT ip_masked, seen_count FROM user_ip_seen WHERE user_id = 5");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->str(0), "81.250.x.20");
    EXPECT_EQ(row->i32(1), 2);
    EXPECT_EQ(database().connect()->query_one("SELECT COUNT(*) FROM user_ip_seen")->i64(0), 1);
}

TEST_F(TrustBanSchemaTest, ReportRecordFallsBack) {
    auto ctx = test::routine_ctx(*backend_);
    ensure_reports_table(ctx);
    ensure_trust_ban_schema(ctx);
    auto conn = database().connect();
    // The id is 2^53 + 1, which a double cannot hold exactly, so the JSON must carry it as a
    // string.
    conn->exec(
        "INSERT INTO content_reports (id, content_kind, content_id, reporter_user_id, category, reason) "
        "VALUES (9007199254740993, 'post', '12', 77, 'spam', 'x')");
    auto row = conn->query_one(std::string(kReportSelect) + "WHERE r.id = 9007199254740993");
    auto report = content_report_json(*row);
    EXPECT_EQ(report["id"], "9007199254740993");
    EXPECT_EQ(report["reporterUserId"], 77);
    EXPECT_EQ(report["reporterUsername"], nullptr);
    EXPECT_EQ(report["evidenceTranscript"], nullptr);
    EXPECT_EQ(report["status"], "open");
    EXPECT_EQ(report["resolvedAt"], nullptr);
    // Selects a single column to show that absent ones do not fail: the id becomes "0" and the
    // target user null.
    auto bare = conn->query_one("SELECT content_kind FROM content_reports LIMIT 1");
    auto partial = content_report_json(*bare);
    EXPECT_EQ(partial["id"], "0");
    EXPECT_EQ(partial["contentKind"], "post");
    EXPECT_EQ(partial["targetUserId"], nullptr);
}

}  // namespace
}  // namespace qzn
