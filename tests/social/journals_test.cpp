/*
 * Drives the journal commands through the back end and checks the answers by reading back, listing
 * or counting rows. Several tests hold named cases in a table and run them in one loop, so a
 * failure names its case. The fixture gives the roles: alice belongs to G1, bob owns it and carol
 * is outside. SetUp leaves `journals` without its group column, so the first create or reading in
 * a test also goes through the step that adds it. Where order matters, times are set by SQL rather
 * than left to the clock.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "journal_support.hpp"
#include "social/journals.hpp"

namespace qzn::test {
namespace {

TEST_F(JournalsTest, FirstCreateAddsTheGroupColumnAndTheRecordReadsBack) {
    // Pins the starting point: with no column before the first command, the index and the group_id
    // field found below must come from the create.
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'journals' AND COLUMN_NAME = 'group_id'"),
              0);
    exec("UPDATE users SET avatar_url = ' \t ' WHERE id = ?", alice);
    // Spaces and the line break around the title are cut off, while the empty description and the
    // tags text must come back exactly as sent.
    const auto id = journal(alice, {{"title", "  Mon carnet de route \n"},
                                    {"description", ""},
                                    {"cover_url", "https://media.example.test/c.jpg"},
                                    {"tags", "[]"}});
    EXPECT_GT(id, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'journals' AND INDEX_NAME = 'idx_journals_group'"),
              1);
    const auto j = get(alice, id);
    // A vector comparison is sensitive to order, so this fixes the sequence of the fields as well
    // as their names.
    EXPECT_EQ(keys_of(j), (std::vector<std::string>{"id", "author_id", "author_username", "author_avatar_url", "title",
                                                    "description", "cover_url", "status", "tags", "group_id",
                                                    "created_at", "updated_at"}));
    EXPECT_EQ(j["id"], id);
    EXPECT_EQ(j["author_id"], alice);
    EXPECT_EQ(j["author_username"], "alice");
    EXPECT_TRUE(j["author_avatar_url"].is_null());  // blank avatar
    EXPECT_EQ(j["title"], "Mon carnet de route");
    EXPECT_EQ(j["description"], "");  // an empty text stays a text
    EXPECT_EQ(j["cover_url"], "https://media.example.test/c.jpg");
    EXPECT_EQ(j["status"], "draft");
    EXPECT_EQ(j["tags"], "[]");  // the document as text, not an array
    EXPECT_TRUE(j["group_id"].is_null());
    // MatchesRegex has to match the whole text, so fractions of a second or an offset in place of
    // the final Z would fail.
    EXPECT_TRUE(testing::Matches(testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"))(
        j["created_at"].get<std::string>()))
        << j["created_at"];

    // Absent optional fields are NULL; an avatar shows once set.
    exec("UPDATE users SET avatar_url = ' https://media.example.test/a.png ' WHERE id = ?", alice);
    // The default input holds a title alone: the other fields are absent here, not null or empty.
    const auto plain = get(alice, journal(alice));
    EXPECT_TRUE(plain["description"].is_null());
    EXPECT_TRUE(plain["cover_url"].is_null());
    EXPECT_TRUE(plain["tags"].is_null());
    // The address was stored with a space at either end, so this also shows that reading trims it.
    EXPECT_EQ(plain["author_avatar_url"], "https://media.example.test/a.png");
}

TEST_F(JournalsTest, CreateStoresTitlesAndGroupsAsTheyMean) {
    // One-byte letters, so the length is the same counted in bytes or in characters; getting the
    // same text back rules out a silent cut.
    const std::string long_title(161, 'x');
    struct Case {
        const char* name;
        std::int32_t who;
        json input;
        std::string title;
        std::optional<std::string> group;
    };
    // The input may also be an array read by position: title first, tags fourth, group fifth. So
    // ["Liste", null, null, "[\"fps\"]", "G1"] creates a group journal, and an array of one leaves
    // the other fields unset. A group of spaces or null means a personal journal, which is why
    // carol may send it without being a member anywhere.
    const Case cases[] = {
        {"title of 161 bytes kept whole", alice, {{"title", long_title}}, long_title, std::nullopt},
        {"accents and symbols", alice, {{"title", "ééé"}}, "ééé", std::nullopt},
        {"blank group is personal", carol, {{"title", "Perso"}, {"group_id", "   "}}, "Perso", std::nullopt},
        {"null group is personal", carol, {{"title", "Perso"}, {"group_id", nullptr}}, "Perso", std::nullopt},
        {"plain member, group trimmed",
         alice,
         {{"title", "Tips & Tricks!"}, {"group_id", " G1 "}},
         "Tips & Tricks!",
         "G1"},
        {"group owner", bob, {{"title", "Annonce"}, {"group_id", "G1"}}, "Annonce", "G1"},
        {"as an array with the title only", alice, json::array({" Liste "}), "Liste", std::nullopt},
        {"as a full array", alice, json::array({"Liste", nullptr, nullptr, "[\"fps\"]", "G1"}), "Liste", "G1"},
    };
    for (const auto& c : cases) {
        const auto r = create(c.who, c.input);
        // Stops the test on a refusal, because the next line takes the new id out of the answer.
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
        // Read back by its creator: a new journal is a draft, and another account would be
        // refused.
        const auto j = get(c.who, r.value.get<std::int64_t>());
        EXPECT_EQ(j["title"], c.title) << c.name;
        EXPECT_EQ(j["author_id"], c.who) << c.name;
        // Without a group the field has to be null; the input "   " must not come back as a blank
        // text.
        if (c.group)
            EXPECT_EQ(j["group_id"], *c.group) << c.name;
        else
            EXPECT_TRUE(j["group_id"].is_null()) << c.name;
    }
}

TEST_F(JournalsTest, CreateRefusalsWriteNothing) {
    constexpr const char* kCreate = "journal_create";
    // Cases with two faults fix the order of the checks: session before title, then title before
    // membership. Carol sending a blank title for G1 must hear about the title; kNotMember would
    // mean the group was looked at first. An unknown group gets the same text as one the caller is
    // not in. Tags must be a text that parses as JSON, so the cut-off "[\"a\"," and a real array
    // fail in different ways: the first on its content, the second as a wrong argument type.
    const Refusal cases[] = {
        {"unknown token", kCreate, {{"token", "nope"}, {"input", {{"title", "x"}}}}, kExpired},
        {"unknown token before blank title", kCreate, {{"token", "nope"}, {"input", {{"title", "  "}}}}, kExpired},
        {"blank title", kCreate, args(alice, {{"input", {{"title", " \t\n"}}}}), "Le titre est requis."},
        {"blank title before a group he is not in", kCreate,
         args(carol, {{"input", {{"title", " "}, {"group_id", "G1"}}}}), "Le titre est requis."},
        {"not a member", kCreate, args(carol, {{"input", {{"title", "x"}, {"group_id", "G1"}}}}), kNotMember},
        {"group that does not exist", kCreate, args(alice, {{"input", {{"title", "x"}, {"group_id", "G404"}}}}),
         kNotMember},
        {"tags that are not JSON", kCreate, args(alice, {{"input", {{"title", "x"}, {"tags", "[\"a\","}}}}),
         "Le champ « tags » n'est pas un JSON valide."},
        {"missing title", kCreate, args(alice, {{"input", {{"description", "d"}}}}),
         "invalid args `input` for command `journal_create`: missing field `title`"},
        {"null title", kCreate, args(alice, {{"input", {{"title", nullptr}}}}), "invalid args `input`"},
        {"title as a number", kCreate, args(alice, {{"input", {{"title", 5}}}}), "invalid args `input`"},
        {"tags as an array", kCreate, args(alice, {{"input", {{"title", "x"}, {"tags", json::array({"fps"})}}}}),
         "invalid args `input`"},
        {"array of 6", kCreate,
         args(alice, {{"input", json::array({"x", nullptr, nullptr, nullptr, nullptr, nullptr})}}),
         "invalid args `input` for command `journal_create`: invalid length 6"},
        {"input as a text", kCreate, args(alice, {{"input", "x"}}),
         "invalid args `input` for command `journal_create`: invalid type: string \"x\", expected struct "
         "JournalCreateInput"},
        {"no input", kCreate, args(alice), "invalid args `input`"},
    };
    expect_refused(cases);
    // The table starts empty for each test, so a row here could only come from a call that was
    // refused after writing.
    EXPECT_EQ(journals(), 0);
}

TEST_F(JournalsTest, ClientsMeetingTheOldTableAtOnceAllCreate) {
    // The group column is still missing when these calls start, so several of them may try to add
    // it together. Whichever comes first, the others must carry on to their insert. launch::async
    // gives each call its own thread; under the default policy the calls could be put off until
    // get() and run one after another, which would test nothing about overlap.
    std::vector<std::future<CallResult>> runs;
    for (int i = 0; i < 8; ++i)
        runs.push_back(std::async(std::launch::async, [&] { return create(alice, {{"title", "x"}}); }));
    for (auto& run : runs) {
        const auto r = run.get();
        EXPECT_TRUE(r.ok) << r.error();
    }
    // Eight rows for eight successes: no call was lost and none wrote twice.
    EXPECT_EQ(journals(), 8);
}

TEST_F(JournalsTest, UpdateChangesOnlyWhatIsGiven) {
    struct Case {
        const char* name;
        json input;
        // Held as json so that an expected value compares directly with the field of the answer.
        json title, description, cover_url, tags;  // what reads back
    };
    const json t = "Titre", d = "Desc", c = "https://c.test/1.jpg", g = "[\"a\"]";
    // An absent key and a null both keep the stored value. A blank title keeps it too, since a
    // journal needs one, but an empty description or cover does replace the old text. For example,
    // {"title": "   ", "description": "Autre"} leaves "Titre" and changes only the description.
    // The array form takes four positions here, without the group that creation accepts. Status
    // and group_id are not fields of this input: sending them is no error and has no effect.
    const Case cases[] = {
        {"no keys", json::object(), t, d, c, g},
        {"only nulls",
         {{"title", nullptr}, {"description", nullptr}, {"cover_url", nullptr}, {"tags", nullptr}},
         t,
         d,
         c,
         g},
        {"blank title keeps it, others change", {{"title", "   "}, {"description", "Autre"}}, t, "Autre", c, g},
        {"empty texts replace", {{"description", ""}, {"cover_url", ""}}, t, "", "", g},
        {"title trimmed", {{"title", " Nouveau "}}, "Nouveau", d, c, g},
        {"tags replaced", {{"tags", "{\"k\":1}"}}, t, d, c, "{\"k\":1}"},
        {"array of four", json::array({"Quatre", nullptr, nullptr, nullptr}), "Quatre", d, c, g},
        {"unknown keys ignored", {{"status", "published"}, {"group_id", "G1"}}, t, d, c, g},
    };
    for (const auto& k : cases) {
        // A new journal for each case, so the expected values start from t, d, c and g and not
        // from the previous case's changes.
        const auto id = journal(alice, {{"title", t}, {"description", d}, {"cover_url", c}, {"tags", g}});
        EXPECT_TRUE(ok("journal_update", args(alice, {{"journalId", id}, {"input", k.input}})).is_null()) << k.name;
        const auto j = get(alice, id);
        EXPECT_EQ(j["title"], k.title) << k.name;
        EXPECT_EQ(j["description"], k.description) << k.name;
        EXPECT_EQ(j["cover_url"], k.cover_url) << k.name;
        EXPECT_EQ(j["tags"], k.tags) << k.name;
        // Together with the group check below, this shows that an update cannot publish a journal
        // or move it into a group.
        EXPECT_EQ(j["status"], "draft") << k.name;
        EXPECT_TRUE(j["group_id"].is_null()) << k.name;
    }
}

TEST_F(JournalsTest, OnlyTheAuthorChangesAJournal) {
    // Placed in G1 so that bob's refusals below show that owning the group gives no right over its
    // journals.
    const auto id = journal(alice, {{"title", "Carnet"}, {"group_id", "G1"}});
    // With a staff role, carol is still refused: the author check makes no exception for it.
    exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", carol);
    const json update = {{"title", "Pris"}};
    // Only one journal exists, so id + 100 names none. An id of -1 is a valid whole number and
    // gives "not found", whereas "1" and 12.5 are turned down as arguments before a journal is
    // looked up. An update array of three is refused for its length, although its missing last
    // field could have been null.
    const Refusal cases[] = {
        {"update, unknown token", "journal_update", {{"token", " "}, {"journalId", id}, {"input", update}}, kExpired},
        {"publish, unknown token", "journal_publish", {{"token", "nope"}, {"journalId", id}}, kExpired},
        {"update, no such journal", "journal_update", args(alice, {{"journalId", id + 100}, {"input", update}}),
         kNotFound},
        {"publish, no such journal", "journal_publish", args(alice, {{"journalId", id + 100}}), kNotFound},
        {"archive, no such journal", "journal_archive", args(alice, {{"journalId", -1}}), kNotFound},
        {"update by the group owner", "journal_update", args(bob, {{"journalId", id}, {"input", update}}), kAuthorOnly},
        {"publish by the group owner", "journal_publish", args(bob, {{"journalId", id}}), kAuthorOnly},
        {"archive by staff", "journal_archive", args(carol, {{"journalId", id}}), kAuthorOnly},
        {"update, array of three", "journal_update",
         args(alice, {{"journalId", id}, {"input", json::array({"a", nullptr, nullptr})}}),
         "invalid args `input` for command `journal_update`: invalid length 3"},
        {"update, input as a number", "journal_update", args(alice, {{"journalId", id}, {"input", 3}}),
         "invalid args `input` for command `journal_update`: invalid type: integer `3`, expected struct "
         "JournalUpdateInput"},
        {"id as a text", "journal_publish", args(alice, {{"journalId", "1"}}), "invalid args `journalId`"},
        {"fractional id", "journal_archive", args(alice, {{"journalId", 12.5}}), "invalid args `journalId`"},
    };
    expect_refused(cases);
    // After the refused calls the title and status must be those of the creation.
    const auto j = get(alice, id);
    EXPECT_EQ(j["title"], "Carnet");
    EXPECT_EQ(j["status"], "draft");
}

TEST_F(JournalsTest, StatusMovesFromAnyStateAndRepeats) {
    const auto id = journal(alice);
    struct Step {
        const char* command;
        const char* status;
    };
    // Repeating a command must succeed and not only leave the status alone. On MySQL and MariaDB
    // an UPDATE that changes nothing may report zero rows, so code that took this count as proof
    // of existence would answer "not found" on the second publish.
    const Step steps[] = {{"journal_archive", "archived"},   // a draft archived directly
                          {"journal_publish", "published"},  // an archive published again
                          {"journal_publish", "published"},  // twice
                          {"journal_archive", "archived"},
                          {"journal_archive", "archived"}};
    for (const auto& s : steps) {
        EXPECT_TRUE(ok(s.command, args(alice, {{"journalId", id}})).is_null()) << s.command;
        EXPECT_EQ(get(alice, id)["status"], s.status) << s.command;
    }
}

TEST_F(JournalsTest, ReadingFollowsStatusAndAuthor) {
    const auto draft = journal(alice, {{"title", "Brouillon"}});
    const auto archived = journal(alice, {{"title", "Archive"}});
    ok("journal_archive", args(alice, {{"journalId", archived}}));
    const auto open = published(alice, {{"title", "Public"}});
    const auto in_group = published(alice, {{"title", "Du groupe"}, {"group_id", "G1"}});
    const auto group_draft = journal(alice, {{"title", "Brouillon du groupe"}, {"group_id", "G1"}});
    const auto bobs = published(bob, {{"title", "Bob"}});
    // Rows in a known order of change, newest last.
    int second = 0;
    // Gives draft second 1, archived 2, and so on up to 6 for bobs. Listed newest first that is
    // bobs, group_draft, in_group, open, archived, draft, the order the expected lists below are
    // cut from. Rows left with their own times could tie.
    for (const auto id : {draft, archived, open, in_group, group_draft, bobs})
        exec("UPDATE journals SET updated_at = DATE_ADD('2026-01-01 00:00:00', INTERVAL ? SECOND) WHERE id = ?",
             ++second, id);

    struct GetCase {
        const char* name;
        std::int32_t who;
        std::int64_t id;
        std::string error;  // empty: readable
    };
    // Status and author decide, the group does not: bob owns G1 but cannot read alice's draft in
    // it, while carol, outside the group, reads the published one. The last id created is bobs, so
    // bobs + 100 is free.
    const GetCase gets[] = {
        {"draft by its author", alice, draft, ""},
        {"draft by another", bob, draft, kNotPublished},
        {"archive by its author", alice, archived, ""},
        {"archive by the group owner", bob, group_draft, kNotPublished},
        {"published to anyone", carol, open, ""},
        {"group journal to a non-member", carol, in_group, ""},
        {"no such journal", alice, bobs + 100, kNotFound},
    };
    for (const auto& c : gets) {
        const auto r = call("journal_get", args(c.who, {{"journalId", c.id}}));
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << c.name << ": " << r.error();
            // The value is looked at only after a success; a refusal has already been reported by
            // the line above.
            if (r.ok) {
                EXPECT_EQ(r.value["id"], c.id) << c.name;
            }
        } else {
            EXPECT_EQ(r.error(), c.error) << c.name;
        }
    }

    struct ListCase {
        const char* name;
        const char* command;
        json call_args;
        std::vector<std::int64_t> ids;
    };
    // An author sees their own journals in all three states, others only the published ones. The
    // group list is stricter: group_draft is missing even for alice, who wrote it. An author id
    // that belongs to nobody gives an empty list, not an error.
    const ListCase lists[] = {
        {"published, group ones too", "journals_list_published", args(carol), {bobs, in_group, open}},
        {"own journals in every state",
         "journals_list_by_author",
         args(alice, {{"authorId", alice}}),
         {group_draft, in_group, open, archived, draft}},
        {"another's published only", "journals_list_by_author", args(bob, {{"authorId", alice}}), {in_group, open}},
        {"author without journals", "journals_list_by_author", args(alice, {{"authorId", carol}}), {}},
        {"author nobody is", "journals_list_by_author", args(alice, {{"authorId", 999999}}), {}},
        {"group, published only", "journals_list_by_group", args(alice, {{"groupId", "G1"}}), {in_group}},
        {"group id trimmed", "journals_list_by_group", args(bob, {{"groupId", " G1\t"}}), {in_group}},
    };
    for (const auto& c : lists) {
        const auto r = call(c.command, c.call_args);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
        EXPECT_EQ(ids(r.value), c.ids) << c.name;
    }

    // A journal whose author account is gone is read by nobody.
    sql("DELETE FROM users WHERE username = 'bob'");
    // This journal was published and headed the list above, so only the missing account can
    // explain the refusal. Alice's journal in G1 stays listed although bob, who created the group,
    // is gone.
    EXPECT_EQ(err("journal_get", args(alice, {{"journalId", bobs}})), kNotFound);
    EXPECT_EQ(ids(ok("journals_list_published", args(carol))), (std::vector<std::int64_t>{in_group, open}));
}

TEST_F(JournalsTest, ReadingRefusals) {
    // Published, so that a refusal to read it comes from the token or the argument and not from
    // its status.
    const auto id = published(alice);
    // 4294967296 is 2^32: cut to 32 bits it would become 0 and pass as an id, so it has to be
    // refused instead. The id sent as a text names a journal that does exist, which shows that
    // texts are not converted to numbers. A blank group has an error of its own, given after the
    // session check and before membership.
    const Refusal cases[] = {
        {"get, unknown token", "journal_get", {{"token", "nope"}, {"journalId", id}}, kExpired},
        {"published, unknown token", "journals_list_published", {{"token", ""}}, kExpired},
        {"author, unknown token", "journals_list_by_author", {{"token", "nope"}, {"authorId", alice}}, kExpired},
        {"group, unknown token before blank group",
         "journals_list_by_group",
         {{"token", "nope"}, {"groupId", " "}},
         kExpired},
        {"group, blank", "journals_list_by_group", args(alice, {{"groupId", " \t "}}), "Groupe manquant"},
        {"group, not a member", "journals_list_by_group", args(carol, {{"groupId", "G1"}}), kListNotMember},
        {"group, unknown group", "journals_list_by_group", args(alice, {{"groupId", "G404"}}), kListNotMember},
        {"get, id as a text", "journal_get", args(alice, {{"journalId", std::to_string(id)}}),
         "invalid args `journalId`"},
        {"get, fractional id", "journal_get", args(alice, {{"journalId", 12.5}}), "invalid args `journalId`"},
        {"author id past 32 bits", "journals_list_by_author", args(alice, {{"authorId", 4294967296LL}}),
         "invalid args `authorId`"},
        {"group id as a number", "journals_list_by_group", args(alice, {{"groupId", 1}}), "invalid args `groupId`"},
    };
    expect_refused(cases);
}

TEST_F(JournalsTest, PublishedListKeepsTheHundredNewest) {
    // Written by SQL to control updated_at: row i is i minutes after the start, so j149 is the
    // newest.
    for (int i = 0; i < 150; ++i)
        exec(
            "INSERT INTO journals (author_id, title, status, updated_at) VALUES (?, ?, 'published', "
            "DATE_ADD('2026-01-01 00:00:00', INTERVAL ? MINUTE))",
            alice, "j" + std::to_string(i), i);
    const auto list = ok("journals_list_published", args(bob));
    // Stops on a wrong size, since front() and back() need a list that is not empty.
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list.front()["title"], "j149");
    // The hundred newest run from 149 down to 149 - 99 = 50.
    EXPECT_EQ(list.back()["title"], "j50");
    // Comparing texts is enough because the times have a fixed width, from year to second. The
    // test is strict: no two rows share a minute.
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_GT(list[i - 1]["updated_at"].get<std::string>(), list[i]["updated_at"].get<std::string>());
}

TEST_F(JournalsTest, ReadingsOnATableWithoutTheGroupColumnAddIt) {
    // As on a first start: the migrations made `journals` after the bring-up's
    // group-column step, and nobody has created a journal since.
    struct Case {
        const char* name;
        const char* command;
        bool by_id;
        json extra;
    };
    const Case cases[] = {
        {"one journal", "journal_get", true, json::object()},
        {"published list", "journals_list_published", false, json::object()},
        {"author list", "journals_list_by_author", false, {{"authorId", 0}}},
        {"group list", "journals_list_by_group", false, {{"groupId", "G1"}}},
    };
    for (const auto& c : cases) {
        sql("DROP TABLE IF EXISTS journal_chapters");
        // The previous round's reading has added the column, so it is removed again for each case.
        // IF EXISTS covers the first round, where SetUp has made the table without it.
        sql("ALTER TABLE journals DROP COLUMN IF EXISTS group_id");
        exec("INSERT INTO journals (author_id, title, status) VALUES (?, 'Ancien', 'published')", alice);
        // The row just inserted has the highest id, as ids are handed out in growing order and
        // nothing else writes here.
        const auto id = count("SELECT MAX(id) FROM journals");
        auto call_args = args(alice, c.extra);
        if (c.by_id) call_args["journalId"] = id;
        // The table only tells by this key that the command takes an author; alice's id is filled
        // in here.
        if (call_args.contains("authorId")) call_args["authorId"] = alice;
        const auto r = call(c.command, call_args);
        // Success is the point here, not the content: the inserted row has no group, so the group
        // list has nothing to show for it.
        EXPECT_TRUE(r.ok) << c.name << ": " << r.error();
        EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                        "TABLE_NAME = 'journals' AND COLUMN_NAME = 'group_id'"),
                  1)
            << c.name;
    }
}

TEST_F(JournalsTest, WithoutATableTheEnsureStepPassesAndTheInsertFails) {
    sql("DROP TABLE journal_chapters");
    sql("DROP TABLE journals");
    auto ctx = routine_ctx(*backend_);
    // A missing table must not make this step throw; the error is left to the statement that needs
    // the table.
    EXPECT_NO_THROW(ensure_journals_group_column(ctx));
    // The prefix shows which statement failed: the create got past the ensure step and stopped at
    // its insert. What follows the prefix is left open.
    EXPECT_TRUE(
        starts_with(err("journal_create", args(alice, {{"input", {{"title", "x"}}}})), "INSERT journal_create: "));
}

}  // namespace
}  // namespace qzn::test
