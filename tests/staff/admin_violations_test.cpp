/*
 * Tests two staff commands: one lists stored violations, the other scans recent user content for
 * banned words and reports hits without storing them. The fixture empties the tables involved,
 * then the tests insert rows, mostly at chosen ages, and compare the answers with exact values.
 * The list helper signs in with the moderation token, the scan helper with the admin token.
 * Results come newest first, so the ages given to the helpers decide the expected order.
 */
#include <gtest/gtest.h>

#include "staff/content_policy.hpp"
#include "staff_fixture.hpp"

namespace qzn {
namespace {

class AdminViolationsTest : public test::StaffFixture {
protected:
    void SetUp() override {
        StaffFixture::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_content_policy_schema(ctx);
        for (const char* table : {"moderation_violations", "banned_words", "posts", "channel_messages"}) {
            conn->exec_text(std::string("DELETE FROM ") + table);
        }
        // The other sources as their modules create them, with the columns
        // the scan reads.
        conn->exec_text(
            "CREATE TABLE IF NOT EXISTS post_comments (id BIGINT AUTO_INCREMENT PRIMARY KEY, post_id BIGINT NOT NULL "
            "DEFAULT 0, user_id INT NOT NULL, content TEXT NOT NULL, created_at TIMESTAMP NULL DEFAULT "
            "current_timestamp())");
        conn->exec_text(
            "CREATE TABLE IF NOT EXISTS party_messages (id BIGINT AUTO_INCREMENT PRIMARY KEY, user_id INT NOT NULL, "
            "content TEXT NOT NULL, created_at TIMESTAMP NOT NULL DEFAULT current_timestamp())");
        conn->exec_text(
            "CREATE TABLE IF NOT EXISTS stream_chat_messages (id BIGINT AUTO_INCREMENT PRIMARY KEY, user_id INT NOT "
            "NULL, pseudo VARCHAR(64) NULL, content TEXT NOT NULL, created_at TIMESTAMP NULL DEFAULT "
            "current_timestamp())");
        for (const char* table : {"post_comments", "party_messages", "stream_chat_messages"}) {
            conn->exec_text(std::string("DELETE FROM ") + table);
        }
    }
    // One stored violation, `age` an SQL interval back from now.
    void violation(std::int32_t user, const std::string& source, const std::string& word, const std::string& age,
                   const std::string& excerpt = "x") {
        // The age is spliced into the statement because the unit in INTERVAL 2 DAY is a keyword,
        // which a placeholder cannot supply. The other values stay bound.
        conn->exec(
            "INSERT INTO moderation_violations (user_id, source_type, source_ref, matched_word, "
            "content_excerpt, created_at) VALUES (?, ?, 'ref', ?, ?, NOW() - INTERVAL " +
                age + ")",
            user, source, word, excerpt);
    }
    // Takes args by value, so adding the token leaves the caller's case untouched and out of its
    // failure message.
    json list(json args = json::object()) {
        args["token"] = tokens["moderation"];
        return ok("admin_violations_list", std::move(args));
    }
    std::vector<std::string> excerpts(const json& rows, const char* key = "content_excerpt") {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r[key].get<std::string>());
        return out;
    }
    void post(std::int32_t user, const std::string& content, const std::string& age = "1 HOUR") {
        conn->exec("INSERT INTO posts (user_id, content, created_at) VALUES (?, ?, NOW() - INTERVAL " + age + ")", user,
                   content);
    }
    json scan(json args = json::object()) {
        args["token"] = tokens["admin"];
        return ok("admin_scan_violations", std::move(args));
    }
    void ban_word(const std::string& word, bool active = true) {
        conn->exec("INSERT INTO banned_words (word, active) VALUES (?, ?)", word, active);
    }
};

TEST_F(AdminViolationsTest, ListsNewestFirstWithFiltersAndClamps) {
    violation(ids["plain"], "post_body", "spam", "1 HOUR", "recent");
    violation(ids["other"], "comment", "arnaque", "2 DAY", "two days");
    violation(ids["plain"], "dm", "spam", "100 DAY", "old");
    violation(ids["plain"], "post_body", "spam", "3000 DAY", "ancient");
    violation(ids["plain"], "post_body", "spam", "4000 DAY", "too old");
    struct Case {
        json args;
        std::vector<std::string> expected;
    };
    // The five ages bracket the limits. By default the 2 day row is in and the 100 day one out. A
    // sinceDays of 0 or -5 is raised to a window that still holds the 1 hour row, and 100000 is
    // cut to one between 3000 and 4000 days. Null counts as absent, a limit of 0 still returns one
    // row, and an empty source matches nothing.
    const Case cases[] = {
        {json::object(), {"recent", "two days"}},
        {{{"sinceDays", 0}}, {"recent"}},
        {{{"sinceDays", -5}}, {"recent"}},
        {{{"sinceDays", 100000}}, {"recent", "two days", "old", "ancient"}},
        {{{"sinceDays", nullptr}, {"limit", nullptr}}, {"recent", "two days"}},
        {{{"limit", 0}}, {"recent"}},
        {{{"userId", ids["other"]}}, {"two days"}},
        // Source and word are lower-cased, then compared exactly.
        {{{"source", "POST_BODY"}, {"sinceDays", 3650}}, {"recent", "ancient"}},
        {{{"word", "SPAM"}, {"sinceDays", 3650}}, {"recent", "old", "ancient"}},
        {{{"word", "spa"}}, {}},
        {{{"source", ""}}, {}},
        {{{"source", "comment"}, {"word", "arnaque"}, {"userId", ids["other"]}}, {"two days"}},
    };
    for (const auto& c : cases) EXPECT_EQ(excerpts(list(c.args)), c.expected) << c.args.dump();
}

TEST_F(AdminViolationsTest, RecordShapeAndDeletedAuthor) {
    violation(ids["other"], "post_body", "spam", "1 HOUR", "texte");
    // A violation outlives its author: the row keeps its user_id, but the name is lost with the
    // account.
    conn->exec("DELETE FROM users WHERE id = ?", ids["other"]);
    const auto rows = list();
    ASSERT_EQ(rows.size(), 1u);
    std::vector<std::string> keys;
    for (const auto& [k, v] : rows[0].items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "user_id", "user_pseudo", "source_type", "source_ref", "matched_word",
                                        "matched_lang", "content_excerpt", "action_taken", "created_at"}));
    EXPECT_EQ(rows[0]["user_id"], ids["other"]);
    EXPECT_EQ(rows[0]["user_pseudo"], nullptr);
    // The insert helper sets neither matched_lang nor action_taken, so these are the values a row
    // gets by default.
    EXPECT_EQ(rows[0]["matched_lang"], "fr");
    EXPECT_EQ(rows[0]["action_taken"], "rejected");
    EXPECT_EQ(rows[0]["created_at"].get<std::string>().back(), 'Z');
}

TEST_F(AdminViolationsTest, ListLimitStopsAtTwoThousand) {
    // The MariaDB sequence seq_1_to_2001 yields one row more than the cap of 2000, so the cut
    // shows.
    conn->exec_text(
        "INSERT INTO moderation_violations (user_id, source_type, matched_word, content_excerpt) SELECT 1, "
        "'post_body', 'spam', 'x' FROM seq_1_to_2001");
    EXPECT_EQ(list({{"limit", 5000}}).size(), 2000u);
    EXPECT_EQ(list().size(), 200u);
    // A negative limit is refused with an error, whereas a limit of 0 or a negative sinceDays is
    // clamped.
    EXPECT_EQ(err("admin_violations_list", {{"token", tokens["admin"]}, {"limit", -1}}).empty(), false);
}

TEST_F(AdminViolationsTest, ScanMatchesWholeWordsOnly) {
    ban_word("spam");
    struct Case {
        const char* content;
        bool matches;
    };
    // A match needs a non-word character or the edge of the text on both sides. Space, hyphen,
    // apostrophe and exclamation mark qualify; letters, digits and underscore do not. The é in
    // "spamé" counts as a letter, so an ASCII-only boundary test would fail here.
    const Case cases[] = {
        {"Spam!", true},        {"no-spam here", true}, {"l'spam", true},
        {"c'est spamé", false}, {"spammer", false},     {"spam_bot", false},
        {"spam2", false},       {"antispam", false},    {"SPAM en capitales", true},
    };
    for (const auto& c : cases) post(ids["plain"], c.content);
    std::vector<std::string> matched;
    for (const auto& hit : scan()) matched.push_back(hit["content_excerpt"].get<std::string>());
    std::vector<std::string> expected;
    for (const auto& c : cases)
        if (c.matches) expected.push_back(c.content);
    // The posts all get the same age, so their order in the answer is not fixed.
    std::sort(matched.begin(), matched.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(matched, expected);
    EXPECT_EQ(count("SELECT COUNT(*) FROM moderation_violations"), 0);
}

TEST_F(AdminViolationsTest, ScanReadsEverySourceNewestFirst) {
    ban_word("spam");
    ban_word("arnaque");
    ban_word("inactif", false);
    post(ids["plain"], "arnaque et spam", "5 HOUR");
    conn->exec("INSERT INTO post_comments (user_id, content, created_at) VALUES (?, 'spam', NOW() - INTERVAL 1 HOUR)",
               ids["other"]);
    conn->exec(
        "INSERT INTO stream_chat_messages (user_id, pseudo, content, created_at) VALUES (?, 'Pseudo', "
        "'du spam', NOW() - INTERVAL 2 HOUR)",
        ids["third"]);
    // With message_text null, the scan falls back to message_html and the excerpt keeps its tags.
    // The name comes from the message's own username column, not the account.
    conn->exec(
        "INSERT INTO channel_messages (channel_id, user_id, username, message_text, message_html, "
        "created_at) VALUES ('c', ?, 'stored name', NULL, '<b>spam</b>', NOW() - INTERVAL 3 HOUR)",
        ids["plain"]);
    // Only the second row may hit: "inactif" is banned but not active, while "Arnaque !" matches
    // despite its capital.
    conn->exec(
        "INSERT INTO party_messages (user_id, content, created_at) VALUES (?, 'inactif', NOW() - INTERVAL 4 "
        "HOUR), (?, 'Arnaque !', NOW() - INTERVAL 4 HOUR)",
        ids["plain"], ids["other"]);
    post(ids["plain"], "spam trop vieux", "40 DAY");
    const auto hits = scan();
    std::vector<std::string> sources;
    for (const auto& hit : hits) sources.push_back(hit["source_type"].get<std::string>());
    EXPECT_EQ(sources, (std::vector<std::string>{"comment", "chat_live", "dm", "party_chat", "post_body"}));
    EXPECT_EQ(hits[1]["user_pseudo"], "Pseudo");
    EXPECT_EQ(hits[2]["user_pseudo"], "stored name");
    EXPECT_EQ(hits[2]["content_excerpt"], "<b>spam</b>");
    EXPECT_EQ(hits[3]["matched_word"], "arnaque");
    EXPECT_EQ(hits[4]["user_pseudo"], "plain");
    std::vector<std::string> keys;
    for (const auto& [k, v] : hits[0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"source_type", "source_ref", "user_id", "user_pseudo", "content_excerpt",
                                              "matched_word", "created_at"}));
    // Several words in one item: one hit, on the first word the list gives.
    EXPECT_TRUE(hits[4]["matched_word"] == "spam" || hits[4]["matched_word"] == "arnaque");
    EXPECT_EQ(scan({{"days", 1000}}).size(), 6u);

    // A source whose table is missing adds nothing and fails nothing.
    conn->exec_text("RENAME TABLE stream_chat_messages TO stream_chat_gone");
    const auto without_chat = scan();
    // Without this, the next SetUp would create a fresh table and a later rename would find
    // stream_chat_gone already taken.
    conn->exec_text("RENAME TABLE stream_chat_gone TO stream_chat_messages");
    EXPECT_EQ(without_chat.size(), 4u);
}

TEST_F(AdminViolationsTest, ScanWordsAndBounds) {
    for (int i = 0; i < 12; ++i) post(ids["plain"], "spam " + std::to_string(i), std::to_string(i + 1) + " MINUTE");
    // The word sits past the 2000 characters an excerpt holds, so a hit shows that matching uses
    // the full text. Each é takes two bytes in UTF-8, so the excerpt check also shows that the cut
    // counts characters. At 30 seconds old, this post comes first.
    const std::string longer = test::repeat_text("é", 2500) + " spam";
    post(ids["other"], longer, "30 SECOND");
    struct Case {
        json args;
        std::size_t hits;
    };
    // Thirteen posts contain the word. A focusWord is trimmed, lower-cased and searched for even
    // though banned_words is empty; a blank one finds nothing. A perSourceLimit of 3 is raised to
    // 10, hence 10 hits, and days of 0 still covers the last minutes.
    const Case cases[] = {
        // No active word: nothing is read.
        {json::object(), 0},
        {{{"focusWord", "  SPAM  "}}, 13},
        {{{"focusWord", " \t "}}, 0},
        {{{"focusWord", "spam"}, {"perSourceLimit", 3}}, 10},
        {{{"focusWord", "spam"}, {"perSourceLimit", 100000}}, 13},
        {{{"focusWord", "spam"}, {"days", 0}}, 13},
    };
    for (const auto& c : cases) EXPECT_EQ(scan(c.args).size(), c.hits) << c.args.dump();
    const auto first = scan({{"focusWord", "spam"}})[0];
    EXPECT_EQ(first["content_excerpt"], test::repeat_text("é", 2000));
    EXPECT_EQ(first["matched_word"], "spam");
    post(ids["plain"], "spam d'il y a deux jours", "2 DAY");
    // A fourteenth post matches now, but it is two days old and days of -3 is raised to a shorter
    // window.
    EXPECT_EQ(scan({{"focusWord", "spam"}, {"days", -3}, {"perSourceLimit", 5000}}).size(), 13u);
}

}  // namespace
}  // namespace qzn
