/*
 * Checks the notification inbox from both ends: listing and marking rows through the commands, and
 * creating rows from @names found in a text. The pure text helpers are tested first without a
 * database, then the fixture's users and SQL helpers set up rows whose state is read back after
 * each call. Times and ids are fixed or reused on purpose, so that a wrong order, a second marking
 * or a row of another user becomes visible.
 */
#include <gtest/gtest.h>

#include "core/text.hpp"
#include "relations_support.hpp"
#include "social/mentions.hpp"

namespace qzn {
namespace {

class InboxTest : public test::RelationsTest {};

TEST(Mentions, ExtractAndExcerpt) {
    using Names = std::vector<std::string>;
    struct Case {
        std::string text;
        Names names;
    };
    // A letter, digit or underscore before the @ rules the mention out, accented letters included,
    // while another @ does not. Names may hold a dot, so "(@bob.)" yields "bob.". Repeats that
    // differ in case collapse into the first spelling. A run of 33 characters gives no name at all
    // rather than its first 32.
    const Case cases[] = {
        {"salut @Alice et puis @bob !", {"Alice", "bob"}},
        {"@Alice @alice @ALICE", {"Alice"}},
        {"mail me: joe@example.com", {}},
        {"@bob@alice", {"bob"}},
        {"@@bob", {"bob"}},
        {"@élodie et @", {}},
        {"(@bob.)", {"bob."}},
        {"x_@bob é@bob 9@bob", {}},
        {"@" + std::string(33, 'a'), {}},
        {"@" + std::string(32, 'a'), {std::string(32, 'a')}},
        {"hey, @ann,@bob)", {"ann", "bob"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(extract_mentions(c.text), c.names);
    }
    EXPECT_EQ(truncate_with_ellipsis(std::string(120, 'x'), 120), std::string(120, 'x'));
    EXPECT_EQ(truncate_with_ellipsis(std::string(121, 'x'), 120), std::string(120, 'x') + "\u2026");
    std::string accents;
    // Each é takes two bytes in UTF-8, so a cut counted in bytes would keep 60 letters. Counted in
    // characters it keeps 120, and the ellipsis makes 121.
    for (int i = 0; i < 130; ++i) accents += "é";
    const auto cut = truncate_with_ellipsis(accents, 120);
    EXPECT_EQ(utf8_length(cut), 121u);
    EXPECT_TRUE(is_valid_utf8(cut));
}

TEST_F(InboxTest, ListMarkAndMention) {
    const auto ann = user("ann");
    const auto bob = user("Bob");
    // One shared created_at leaves the id as the only thing that can order the three rows.
    for (int i = 0; i < 3; ++i)
        exec("INSERT INTO notifications (user_id, kind, title, created_at) VALUES (?, 'k', ?, '2024-05-01 09:30:00')",
             ann, "t" + std::to_string(i));
    exec("INSERT INTO notifications (user_id, kind, title, body, payload_json) VALUES (?, 'k', 'other', NULL, NULL)",
         bob);
    auto list = ok("notifications_list", {{"token", token(ann)}});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["title"], "t2");  // same time: higher id first
    EXPECT_EQ(list[0]["created_at"], "2024-05-01T09:30:00Z");
    EXPECT_EQ(list[0]["read_at"], nullptr);
    // A negative limit is raised to one row, while null counts as no limit given.
    EXPECT_EQ(ok("notifications_list", {{"token", token(ann)}, {"limit", -3}}).size(), 1u);
    EXPECT_EQ(ok("notifications_list", {{"token", token(ann)}, {"limit", nullptr}}).size(), 3u);

    // Marking: only the caller's own rows, first time kept.
    const auto bobs = count("SELECT id FROM notifications WHERE user_id = " + std::to_string(bob));
    // list[2] is the oldest row, t0.
    const auto first = list[2]["id"].get<std::int64_t>();
    EXPECT_EQ(ok("notifications_mark_read", {{"token", token(ann)}, {"ids", {first, bobs, 999999}}}), nullptr);
    EXPECT_EQ(unread(ann, "k"), 2);
    EXPECT_EQ(unread(bob, "k"), 1);
    // An old time is planted so that a second marking, if it wrote the current time, would be
    // noticed.
    exec("UPDATE notifications SET read_at = '2024-01-01 00:00:00' WHERE id = ?", first);
    ok("notifications_mark_read", {{"token", token(ann)}, {"ids", {first}}});
    EXPECT_EQ(text("SELECT read_at FROM notifications WHERE id = " + std::to_string(first)), "2024-01-01 00:00:00");
    EXPECT_EQ(ok("notifications_mark_read", {{"token", token(ann)}, {"ids", json::array()}}), nullptr);
    // 250 copies of one id: a long list with repeats must be accepted like a short one.
    std::vector<std::int64_t> many(250, first);
    EXPECT_EQ(ok("notifications_mark_read", {{"token", token(ann)}, {"ids", many}}), nullptr);
    EXPECT_EQ(err("notifications_list", {{"token", "nope"}}), "Session expirée, reconnecte-toi");

    // Mentions: one row per named user, never the author, unknown names skipped.
    auto ctx = test::routine_ctx(*backend_);
    // The names take 23 characters and the x's 120, so the 143 characters are cut to 120 in the
    // body. @BOB repeats @bob and must not add a second row, and the account is stored as "Bob",
    // so the match ignores case.
    const std::string long_text = "@nobody @bob @ann @BOB " + std::string(120, 'x');
    notify_mention(ctx, ann, "ann", long_text, "un post", R"({"post_id":7})");
    EXPECT_EQ(notes(bob, "mention"), 1);
    EXPECT_EQ(notes(ann, "mention"), 0);
    auto row = conn->query_one("SELECT title, body, payload_json FROM notifications WHERE kind = 'mention'");
    EXPECT_EQ(row->str(0), "ann t'a mentionné");
    EXPECT_EQ(row->str(1), "Dans un post : " + truncate_with_ellipsis(long_text, 120));
    EXPECT_EQ(row->str(2), R"({"post_id":7})");
}

// A mention names the account of that very name, its letters in any case:
// never one whose name the names' collation only takes for it.
TEST_F(InboxTest, AMentionReachesOnlyTheNameItself) {
    const auto ann = user("ann");
    struct Case {
        const char* what;
        std::string stored;
        bool mentioned;
    };
    const Case cases[] = {
        {"an accent", "zo\u00e9", false},
        {"full-width letters", "\uff5a\uff4f\uff45", false},
        {"a zero-width space", "z\u200boe", false},
        {"a dotted capital I", "ZO\u0130", false},
        {"capitals", "ZOE", true},
    };
    auto ctx = test::routine_ctx(*backend_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto id = user(c.stored);
        notify_mention(ctx, ann, "ann", "salut @zoe et @zoi", "un post", "{}");
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM notifications WHERE kind = 'mention' AND user_id = " + std::to_string(id)),
            c.mentioned ? 1 : 0);
        // Both deletions keep the rounds apart: the account just tested must be gone before the
        // next look-alike of the same name is created.
        exec("DELETE FROM notifications WHERE user_id = ?", id);
        exec("DELETE FROM users WHERE id = ?", id);
    }
}

}  // namespace
}  // namespace qzn
