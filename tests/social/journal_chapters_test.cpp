/*
 * Checks the chapters of a journal: writing them by position, reading them in order, deleting
 * them, and who may do each. The fixture wraps the upsert and read commands, and the tests compare
 * their answers with rows counted straight in the database. A journal and a position together
 * identify a chapter, so a repeated upsert replaces the content and keeps the id, even when
 * several run at once. Reading depends on the state of the journal, while writing and deleting are
 * left to its author.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "journal_support.hpp"

namespace qzn::test {
namespace {

class JournalChaptersTest : public JournalsTest {
protected:
    // Returns the raw result so that a caller can expect a refusal or run it on another thread;
    // chapter() is the variant that expects success.
    CallResult upsert(std::int32_t who, json input) {
        return call("journal_chapter_upsert", args(who, {{"input", std::move(input)}}));
    }
    // Writes the chapter at `position` and answers its id.
    std::int64_t chapter(std::int32_t who, std::int64_t journal_id, int position, json fields = json::object()) {
        // fields is a private copy, so the two keys can be set here without touching the caller's
        // object.
        fields["journal_id"] = journal_id;
        fields["position"] = position;
        const auto r = upsert(who, fields);
        // EXPECT is used because the ASSERT macros need a function returning void. After a failure
        // the id answered is 0.
        EXPECT_TRUE(r.ok) << r.error();
        return r.ok ? r.value.get<std::int64_t>() : 0;
    }
    json chapters(std::int32_t who, std::int64_t journal_id) {
        return ok("journal_chapters_get", args(who, {{"journalId", journal_id}}));
    }
    // Keeps the order of the answer, so a comparison with a plain list checks the sorting as well.
    static std::vector<int> positions(const json& list) {
        std::vector<int> out;
        for (const auto& c : list) out.push_back(c["position"].get<int>());
        return out;
    }
    // Counts the chapters of all journals together.
    std::int64_t rows() { return count("SELECT COUNT(*) FROM journal_chapters"); }
};

TEST_F(JournalChaptersTest, UpsertCreatesThenReplacesInPlace) {
    const auto id = journal(alice);
    // A time fixed in the past makes any later change of updated_at visible at the end of the
    // test.
    exec("UPDATE journals SET updated_at = '2026-01-01 00:00:00' WHERE id = ?", id);
    EXPECT_EQ(chapters(alice, id), json::array());

    const auto first =
        chapter(alice, id, 0, {{"title", "Départ"}, {"content_md", "# Jour 1"}, {"video_ids", "[\"v1\",\"v2\"]"}});
    auto list = chapters(alice, id);
    ASSERT_EQ(list.size(), 1u);
    // Vectors compare element by element, so the order of the keys is checked along with their
    // names.
    EXPECT_EQ(keys_of(list[0]), (std::vector<std::string>{"id", "journal_id", "position", "title", "content_md",
                                                          "video_ids", "created_at", "updated_at"}));
    EXPECT_EQ(list[0]["id"], first);
    EXPECT_EQ(list[0]["journal_id"], id);
    EXPECT_EQ(list[0]["title"], "Départ");
    EXPECT_EQ(list[0]["content_md"], "# Jour 1");
    EXPECT_EQ(list[0]["video_ids"], "[\"v1\",\"v2\"]");  // the JSON text, not an array

    // The same position keeps its id; every content field is overwritten,
    // the ones left out with NULL.
    EXPECT_EQ(chapter(alice, id, 0, {{"title", "Départ, revu"}}), first);
    list = chapters(alice, id);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], first);
    EXPECT_EQ(list[0]["title"], "Départ, revu");
    EXPECT_TRUE(list[0]["content_md"].is_null());
    EXPECT_TRUE(list[0]["video_ids"].is_null());

    // As an array of the first two values only.
    const auto second = upsert(alice, json::array({id, 1}));
    ASSERT_TRUE(second.ok) << second.error();
    EXPECT_NE(second.value, first);
    EXPECT_EQ(rows(), 2);
    // Writing chapters leaves the journal's own time alone.
    EXPECT_EQ(
        text("SELECT DATE_FORMAT(updated_at, '%Y-%m-%d %H:%i:%s') FROM journals WHERE id = " + std::to_string(id)),
        "2026-01-01 00:00:00");
}

TEST_F(JournalChaptersTest, DeleteLeavesAGapAndTheOrderStays) {
    const auto id = journal(alice);
    // Written as 2, 1, 0, 10 so that neither the order of insertion nor the ids can pass for the
    // order by position.
    chapter(alice, id, 2, {{"title", "c"}});
    const auto middle = chapter(alice, id, 1, {{"title", "b"}});
    chapter(alice, id, 0, {{"title", "a"}});
    chapter(alice, id, 10, {{"title", "z"}});
    EXPECT_EQ(positions(chapters(alice, id)), (std::vector<int>{0, 1, 2, 10}));
    EXPECT_TRUE(ok("journal_chapter_delete", args(alice, {{"chapterId", middle}})).is_null());
    // Nothing is renumbered after the deletion: 2 and 10 keep their positions, so a client may
    // hold on to them.
    EXPECT_EQ(positions(chapters(alice, id)), (std::vector<int>{0, 2, 10}));
    EXPECT_EQ(err("journal_chapter_delete", args(alice, {{"chapterId", middle}})), "Chapitre introuvable.");
}

TEST_F(JournalChaptersTest, ReadingFollowsTheJournalsVisibility) {
    const auto draft = journal(alice);
    const auto archived = journal(alice);
    ok("journal_archive", args(alice, {{"journalId", archived}}));
    // Published inside a group and later read by carol, who is outside it: once published, a
    // journal's group does not restrict its readers.
    const auto open = published(alice, {{"title", "Public"}, {"group_id", "G1"}});
    for (const auto id : {draft, archived, open}) chapter(alice, id, 0, {{"title", "un"}});
    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t id;
        std::string error;  // empty: the one chapter
    };
    // A journal that exists but is hidden answers kNotPublished, one that does not exist
    // kNotFound. The owner of the group has no more right to a draft than a stranger has to an
    // archive.
    const Case cases[] = {
        {"draft by its author", alice, draft, ""},      {"draft by the group owner", bob, draft, kNotPublished},
        {"archive by its author", alice, archived, ""}, {"archive by another", carol, archived, kNotPublished},
        {"published to a non-member", carol, open, ""}, {"no such journal", alice, open + 100, kNotFound},
    };
    for (const auto& c : cases) {
        const auto r = call("journal_chapters_get", args(c.who, {{"journalId", c.id}}));
        if (c.error.empty()) {
            // ASSERT stops here on a refusal, since the size check below needs a real answer.
            ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
            EXPECT_EQ(r.value.size(), 1u) << c.name;
        } else {
            EXPECT_EQ(r.error(), c.error) << c.name;
        }
    }
    // The author writes chapters of an archived journal too.
    EXPECT_GT(chapter(alice, archived, 1), 0);
}

TEST_F(JournalChaptersTest, RefusalsWriteNothing) {
    const auto id = journal(alice, {{"title", "Du groupe"}, {"group_id", "G1"}});
    const auto kept = chapter(alice, id, 0, {{"title", "gardé"}});
    // Aims at the position of the kept chapter with another title: if one of the refused upserts
    // went through, "gardé" would be replaced by "pris" and the last check would fail.
    const json at0 = {{"journal_id", id}, {"position", 0}, {"title", "pris"}};
    // Rows with two faults pin the order of the checks. An unknown token with position -1 answers
    // kExpired, so the session comes first; position -1 with a missing journal answers the
    // position message, so that check precedes the lookup of the journal. 2147483648 is one past
    // the largest 32-bit signed integer. The array form holds at most five values (journal_id,
    // position, title, content_md, video_ids), so six are refused even though the extra one is
    // null.
    const Refusal cases[] = {
        {"upsert, unknown token", "journal_chapter_upsert", {{"token", "nope"}, {"input", at0}}, kExpired},
        {"unknown token before the position",
         "journal_chapter_upsert",
         {{"token", "nope"}, {"input", {{"journal_id", id}, {"position", -1}}}},
         kExpired},
        {"position -1", "journal_chapter_upsert", args(alice, {{"input", {{"journal_id", id}, {"position", -1}}}}),
         "La position doit être positive ou nulle."},
        {"position -1 of a journal that does not exist", "journal_chapter_upsert",
         args(alice, {{"input", {{"journal_id", id + 100}, {"position", -1}}}}),
         "La position doit être positive ou nulle."},
        {"upsert by the group owner", "journal_chapter_upsert", args(bob, {{"input", at0}}), kAuthorOnly},
        {"upsert by a stranger", "journal_chapter_upsert", args(carol, {{"input", at0}}), kAuthorOnly},
        {"upsert, no such journal", "journal_chapter_upsert",
         args(alice, {{"input", {{"journal_id", id + 100}, {"position", 0}}}}), kNotFound},
        {"video ids that are not JSON", "journal_chapter_upsert",
         args(alice, {{"input", {{"journal_id", id}, {"position", 0}, {"video_ids", "[\"v1\""}}}}),
         "Le champ « video_ids » n'est pas un JSON valide."},
        {"video ids as an array", "journal_chapter_upsert",
         args(alice, {{"input", {{"journal_id", id}, {"position", 0}, {"video_ids", json::array({"v1"})}}}}),
         "invalid args `input`"},
        {"missing position", "journal_chapter_upsert", args(alice, {{"input", {{"journal_id", id}}}}),
         "invalid args `input` for command `journal_chapter_upsert`: missing field `position`"},
        {"position past 32 bits", "journal_chapter_upsert",
         args(alice, {{"input", {{"journal_id", id}, {"position", 2147483648LL}}}}), "invalid args `input`"},
        {"fractional position", "journal_chapter_upsert",
         args(alice, {{"input", {{"journal_id", id}, {"position", 0.5}}}}), "invalid args `input`"},
        {"array of six", "journal_chapter_upsert",
         args(alice, {{"input", json::array({id, 0, nullptr, nullptr, nullptr, nullptr})}}),
         "invalid args `input` for command `journal_chapter_upsert`: invalid length 6, expected struct "
         "JournalChapterUpsertInput"},
        {"delete, unknown token", "journal_chapter_delete", {{"token", "nope"}, {"chapterId", kept}}, kExpired},
        {"delete by the group owner", "journal_chapter_delete", args(bob, {{"chapterId", kept}}), kAuthorOnly},
        {"delete, no such chapter", "journal_chapter_delete", args(alice, {{"chapterId", kept + 100}}),
         "Chapitre introuvable."},
        {"get, unknown token", "journal_chapters_get", {{"token", "nope"}, {"journalId", id}}, kExpired},
        {"get, id as a text", "journal_chapters_get", args(alice, {{"journalId", "1"}}), "invalid args `journalId`"},
    };
    expect_refused(cases);
    // Read back after all the refusals: one chapter with its old id and title means that none of
    // them inserted, replaced or deleted anything.
    const auto list = chapters(alice, id);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], kept);
    EXPECT_EQ(list[0]["title"], "gardé");
}

TEST_F(JournalChaptersTest, RacingUpsertsAtOnePositionLeaveOneRow) {
    const auto id = journal(alice);
    std::vector<std::future<CallResult>> runs;
    // launch::async gives each call its own thread; the default policy could defer the calls until
    // get() and run them one after another. i is captured by value because the loop goes on
    // changing it, while id outlives the futures.
    for (int i = 0; i < 8; ++i)
        runs.push_back(std::async(std::launch::async, [&, i] {
            return upsert(alice, {{"journal_id", id}, {"position", 3}, {"title", "v" + std::to_string(i)}});
        }));
    std::vector<json> answers;
    for (auto& run : runs) {
        const auto r = run.get();
        EXPECT_TRUE(r.ok) << r.error();
        answers.push_back(r.value);
    }
    // A lookup followed by a separate insert could leave several rows here. Every caller must also
    // get the id of the one surviving row; which title wins is left open.
    EXPECT_EQ(rows(), 1);
    for (const auto& a : answers) EXPECT_EQ(a, answers.front());
}

TEST_F(JournalChaptersTest, ChaptersGoWithTheirJournal) {
    const auto id = journal(alice);
    chapter(alice, id, 0);
    chapter(alice, id, 1);
    // Deleted by SQL rather than through a command, so the chapters have to be removed by the
    // database itself.
    exec("DELETE FROM journals WHERE id = ?", id);
    EXPECT_EQ(rows(), 0);
}

}  // namespace
}  // namespace qzn::test
