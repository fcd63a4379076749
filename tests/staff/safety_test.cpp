/*
 * Checks the text filter in stages: how raw text is normalised, which categories and words it then
 * hits, and which checks leave a row in safety_logs. The two tables call the functions directly,
 * while the log test goes through back-end commands and reads the stored rows back with SQL.
 */
#include <gtest/gtest.h>

#include "staff/safety.hpp"
#include "staff_fixture.hpp"

namespace qzn {
namespace {

TEST(SafetyLexicon, NormalisationTable) {
    struct Case {
        const char* text;
        const char* normalized;
    };
    // Look-alike characters fold to letters, so "P0RN!!!" gives "porniii" (0 to o, ! to i), while
    // the 8 in "x8x" becomes a space. Lower-case accents lose their mark, but a capital É turns
    // into a space. Invalid bytes at the ends leave nothing behind.
    const Case cases[] = {
        {"Salut à tous", "salut a tous"}, {"  P0RN!!! ", "porniii"},     {"tue-toi", "tue toi"}, {"tu3 t0i", "tue toi"},
        {"décapité", "decapite"},         {"DÉCAPIT", "d capit"},        {"x8x", "x x"},         {"", ""},
        {"\xFF\xFEporn\xC3", "porn"},     {"p\xE2\x80\x8Born", "p orn"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_safety_text(c.text), c.normalized) << c.text;
}

TEST(SafetyLexicon, VerdictTable) {
    struct Case {
        const char* text;
        std::vector<std::string> categories;
        std::vector<std::string> matched;
    };
    // Matched words follow a fixed order, not that of the text, and repeats count once: "xxx porn
    // porn" gives porn, then xxx. A match may start and end inside words, as "statue toile" shows.
    const Case cases[] = {
        {"Salut à tous", {}, {}},
        {"p0rn", {"nsfw"}, {"porn"}},
        {"(PORN)", {"nsfw"}, {"porn"}},
        {"kys, sale nigger, porn", {"nsfw", "slur", "violence"}, {"porn", "nigger", "kys"}},
        {"xxx porn porn", {"nsfw"}, {"porn", "xxx"}},
        {"décapité", {}, {}},
        {"violet", {}, {}},
        {"TUE TOI", {"violence"}, {"tue toi"}},
        {"statue toile", {"violence"}, {"tue toi"}},
    };
    for (const auto& c : cases) {
        auto v = scan_safety_lexicon(c.text);
        EXPECT_EQ(v.categories, c.categories) << c.text;
        EXPECT_EQ(v.matched, c.matched) << c.text;
        // The score counts categories, not words: two nsfw words still score 1.
        EXPECT_EQ(v.score, c.categories.size());
        EXPECT_EQ(v.allowed, c.categories.empty());
    }
    EXPECT_EQ(*scan_safety_lexicon("porn kys").reason, "Catégories détectées : nsfw, violence");
}

class SafetyLogTest : public test::StaffFixture {};

TEST_F(SafetyLogTest, CheckLogsRefusedTextsOnly) {
    auto ctx = test::routine_ctx(*backend_);
    // StaffFixture does not empty safety_logs, so the test prepares and clears it before counting
    // rows.
    ensure_safety_logs_table(ctx);
    conn->exec_text("DELETE FROM safety_logs");
    auto allowed = ok("safety_check_text", {{"text", "bonjour"}, {"log", true}});
    EXPECT_TRUE(allowed["allowed"]);
    EXPECT_EQ(allowed["reason"], nullptr);
    // The loop stops at 1001 bytes, 9 of ASCII and 496 two-byte letters, which is 505 characters.
    // The stored excerpt must then measure 240 characters, not bytes.
    std::string long_text = "porn kys ";
    while (long_text.size() < 1000) long_text += "\xC3\xA9";
    auto refused = ok("safety_check_text", {{"text", long_text}, {"log", true}, {"token", tokens["plain"]}});
    EXPECT_FALSE(refused["allowed"]);
    // An unknown token does not make the check fail: the row is stored with a NULL user_id.
    ok("safety_check_text", {{"text", "porn"}, {"log", true}, {"token", "nobody"}, {"scope", "chat"}});
    ok("safety_check_text", {{"text", "porn"}});
    auto logs = ok("safety_logs_list", {{"token", tokens["moderation"]}});
    ASSERT_EQ(logs.size(), 2u);
    auto row = conn->query_one(
        "SELECT user_id, scope, categories, matched, score, CHAR_LENGTH(excerpt) FROM "
        "safety_logs WHERE user_id IS NOT NULL");
    EXPECT_EQ(row->i32(0), ids["plain"]);
    EXPECT_EQ(row->str(1), "unknown");
    EXPECT_EQ(row->str(2), "nsfw,violence");
    EXPECT_EQ(row->str(3), "porn,kys");
    EXPECT_EQ(row->i64(4), 2);
    EXPECT_EQ(row->i64(5), 240);
    EXPECT_EQ(count("SELECT COUNT(*) FROM safety_logs WHERE user_id IS NULL AND scope = 'chat'"), 1);

    // A limit of 0 is raised to 1, so one of the two stored rows comes back.
    EXPECT_EQ(ok("safety_logs_list", {{"token", tokens["moderation"]}, {"limit", 0}}).size(), 1u);
    EXPECT_EQ(err("safety_logs_list", {{"token", tokens["plain"]}}),
              "Accès refusé : consulter les logs de modération nécessite un rôle staff.");
}

}  // namespace
}  // namespace qzn
