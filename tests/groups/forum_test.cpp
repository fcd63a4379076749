/*
 * Drives the forum's categories, topics and replies through the back end's named calls, and checks
 * both the JSON they answer and the rows they leave in the tables. The fixture's helpers build the
 * arguments of each call with the caller's token, so a test reads as who does what in which group.
 * Rows that need a chosen age, a lock, a sanction or an older table shape are written by SQL, then
 * read back through the calls. Within a test the steps share one database and build on each other,
 * so counts and positions depend on the order of the lines before them.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>

#include "forum_events_support.hpp"

namespace qzn {
namespace {

// The creating helpers hand back the whole CallResult, so a test can look at a refusal's text as
// well as at a success, while list gives the JSON directly.
class ForumTest : public test::ForumEventsTest {
protected:
    test::CallResult create_category(std::int32_t who, const std::string& group_id, const std::string& slug,
                                     json extra = json::object()) {
        json args = {{"token", token(who)}, {"groupId", group_id}, {"slug", slug}, {"name", "Catégorie"}};
        // The extra keys are merged last and replace the defaults: passing {"name", " "} sends a
        // blank name in place of "Catégorie", and passing a colour adds a key that is otherwise
        // not sent.
        args.update(extra);
        return call("forum_category_create", args);
    }
    test::CallResult topic(std::int32_t who, const std::string& group_id, const std::string& category,
                           const std::string& title = "Sujet", const std::string& body = "<p>Bonjour</p>") {
        return call(
            "forum_create_topic",
            {{"token", token(who)}, {"groupId", group_id}, {"category", category}, {"title", title}, {"body", body}});
    }
    test::CallResult reply(std::int32_t who, const std::string& topic_id, const std::string& body = "<p>Oui</p>") {
        return call("forum_create_post", {{"token", token(who)}, {"topicId", topic_id}, {"body", body}});
    }
    // A null category asks for the topics of the whole group; a slug narrows the topics to one
    // category.
    json list(std::int32_t who, const std::string& group_id, json category = nullptr) {
        return ok("forum_list_topics", {{"token", token(who)}, {"groupId", group_id}, {"category", category}});
    }
    // Keeps the order of the listing, so comparing the result checks the categories' order as well
    // as their presence.
    std::vector<std::string> slugs(const json& listing) {
        std::vector<std::string> out;
        for (const auto& c : listing["categories"]) out.push_back(c["slug"].get<std::string>());
        return out;
    }
};

// The steps follow one group G from its seeding to its limit: each creation that succeeds takes
// one of the 30 places, so adding or removing one changes the numbers checked further down.
TEST_F(ForumTest, CategoriesFollowTheirRulesLimitAndDeletion) {
    const auto owner = user("owner");
    const auto moderator = user("moder");
    const auto creator = user("creator");
    const auto outsider = user("outsider");
    group("G", owner);
    group("H", outsider);
    member("G", moderator, "moderator");
    member("G", creator);
    // The creator is a plain member whose custom role holds this one key, which lets the test tell
    // the right to create a category from the right to delete one.
    grant("G", creator, role("G", "Forum", R"(["create_forum_category"])"));

    // The first listing seeds the four defaults, in order, each empty.
    const auto first = list(owner, "G");
    EXPECT_EQ(slugs(first), (std::vector<std::string>{"general", "aide", "bugs", "suggestions"}));
    // Comparing the dumped text pins the order of the keys too, not just their values. The doubled
    // braces are fmt's escape for a single one, and the generated id is copied from the answer
    // since it cannot be known beforehand.
    EXPECT_EQ(first["categories"][0].dump(),
              fmt::format(R"({{"id":"{}","slug":"general","name":"Général","emoji":"💬","color":"#7c8fa6",)"
                          R"("position":0,"topic_count":0}})",
                          first["categories"][0]["id"].get<std::string>()));
    EXPECT_EQ(first["topics"], json::array());

    // The slug is trimmed and lowercased, the name and the colour are trimmed with their case
    // kept, and ten emojis are cut to eight rather than refused.
    auto made = create_category(owner, "G", " Tournois_2024 ",
                                {{"emoji", "🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮"}, {"color", " #A1B2C3 "}, {"name", " Tournois "}});
    ASSERT_TRUE(made.ok) << made.error();
    EXPECT_EQ(made.value["slug"], "tournois_2024");
    EXPECT_EQ(made.value["name"], "Tournois");
    EXPECT_EQ(made.value["emoji"], "🎮🎮🎮🎮🎮🎮🎮🎮");
    EXPECT_EQ(made.value["color"], "#A1B2C3");
    // The four defaults hold positions 0 to 3, so the first category created after them gets 4.
    EXPECT_EQ(made.value["position"], 4);
    EXPECT_EQ(made.value["id"].get<std::string>().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(made.value["id"].get<std::string>().size(), 16u);
    // A custom role holding create_forum_category may create; blank emoji and
    // colour become null; the same slug in another group is free.
    made = create_category(creator, "G", "abc", {{"emoji", "  "}, {"color", " "}});
    EXPECT_EQ(made.value["emoji"], nullptr);
    EXPECT_EQ(made.value["color"], nullptr);
    EXPECT_TRUE(create_category(outsider, "H", "abc").ok);

    struct Refusal {
        const char* name;
        std::int32_t who;
        std::string slug;
        json extra;
        std::string error;
    };
    // Several rows fix the order of the checks. The slug of 32 + 1 + 32 = 65 characters holds a
    // blank, yet gets the length error, so length is tested before the allowed characters. "AIDE"
    // is lowercased before the lookup, as the quoted slug shows. "#abcd" fails on its length,
    // whereas "#12345g" has the right length and fails on its last digit.
    const Refusal refusals[] = {
        {"moderator without key", moderator, "x", json::object(),
         "Permission insuffisante (l'une parmi : manage_channels, "
         "create_forum_category est requise)."},
        {"not a member", outsider, "x", json::object(), "Tu n'es pas membre de ce groupe."},
        {"blank slug", owner, "  ", json::object(), "Le slug de catégorie est requis."},
        {"accented slug", owner, "Café", json::object(), "Slug : a-z, 0-9, tirets et underscores uniquement."},
        {"65 characters", owner, repeat("a", 65), json::object(), "Slug trop long (max 64 caractères)."},
        {"65 with a blank", owner, repeat("a", 32) + " " + repeat("a", 32), json::object(),
         "Slug trop long (max 64 caractères)."},
        {"existing slug", owner, "AIDE", json::object(), "Une catégorie avec le slug « aide » existe déjà."},
        {"blank name", owner, "x", {{"name", " "}}, "Le nom est requis."},
        {"129 name", owner, "x", {{"name", repeat("é", 129)}}, "Le nom ne peut excéder 128 caractères."},
        {"no hash", owner, "x", {{"color", "abcdef"}}, "Couleur invalide (format #RGB ou #RRGGBB attendu)."},
        {"five bytes", owner, "x", {{"color", "#abcd"}}, "Couleur invalide (format #RGB ou #RRGGBB attendu)."},
        {"not hex", owner, "x", {{"color", "#12345g"}}, "Couleur invalide (caractères hexadécimaux attendus)."},
    };
    // Counted over every group, so a refused call that still wrote a row anywhere would show.
    const auto before = count("SELECT COUNT(*) FROM group_forums");
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(create_category(r.who, "G", r.slug, r.extra).error(), r.error);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_forums"), before);
    // Exactly 64 characters pass. This is also G's seventh category, after the four defaults,
    // tournois_2024 and abc, so the loop below starts at c7 and adds 22 to reach 29.
    EXPECT_TRUE(create_category(owner, "G", std::string(64, 'b')).ok);

    // 29 categories take one more, 30 take none.
    for (int i = static_cast<int>(count("SELECT COUNT(*) FROM group_forums WHERE group_id = 'G'")); i < 29; ++i)
        ASSERT_TRUE(create_category(owner, "G", fmt::format("c{}", i)).ok);
    EXPECT_TRUE(create_category(owner, "G", "trentieme").ok);
    EXPECT_EQ(create_category(owner, "G", "trop").error(), "Limite de 30 catégories par groupe atteinte.");

    // Deletion: unknown id, a creator without manage_channels, a category
    // holding topics; an empty one goes and its slug is free again.
    const auto aide = text("SELECT id FROM group_forums WHERE group_id = 'G' AND slug = 'aide'");
    // Three topics, so that the refusal to delete has a number to quote and the last listing a
    // count to show.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(topic(owner, "G", "aide").ok);
    const auto remove = [&](std::int32_t who, const std::string& id) {
        return call("forum_category_delete", {{"token", token(who)}, {"forumId", id}});
    };
    EXPECT_EQ(remove(owner, "0000000000000000").error(), "Catégorie introuvable.");
    // The category holds topics at this point, so this answer also shows that the permission is
    // checked before the content.
    EXPECT_EQ(remove(creator, aide).error(), "Permission insuffisante (l'une parmi : manage_channels est requise).");
    EXPECT_EQ(remove(owner, aide).error(),
              "Impossible de supprimer : 3 topic(s) dans cette catégorie. Déplace-les ou supprime-les d'abord.");
    const auto bugs = text("SELECT id FROM group_forums WHERE group_id = 'G' AND slug = 'bugs'");
    EXPECT_EQ(remove(owner, bugs).value, nullptr);
    EXPECT_TRUE(create_category(owner, "G", "trop").ok);
    // The freed place is taken; the next listing brings "bugs" back under a new id, over the limit.
    const auto again = list(owner, "G");
    // Deleting "bugs" left 29 and "trop" made 30 again; the listing then seeds the missing default
    // without applying the limit, which gives 31.
    EXPECT_EQ(again["categories"].size(), 31u);
    EXPECT_NE(text("SELECT id FROM group_forums WHERE group_id = 'G' AND slug = 'bugs'"), bugs);
    EXPECT_EQ(again["categories"][1]["topic_count"], 3);
}

TEST_F(ForumTest, TopicsNeedMembershipAndValidTextAndListPinnedThenLatest) {
    const auto owner = user("owner");
    const auto member_id = user("member");
    const auto outsider = user("outsider");
    group("G", owner);
    group("H", outsider);
    member("G", member_id);

    // A topic in a group without categories seeds them and files the topic.
    auto made = topic(member_id, "G", " General ", " Bienvenue ",
                      "<table><tr><td>1</td></tr></table><img src=x "
                      "onerror=alert(1)>");
    ASSERT_TRUE(made.ok) << made.error();
    // A reference into made, which must therefore not be reassigned while t is in use.
    const auto& t = made.value["topic"];
    EXPECT_EQ(t["forum_id"], text("SELECT id FROM group_forums WHERE group_id = 'G' AND slug = 'general'"));
    EXPECT_EQ(t["category"], "general");
    EXPECT_EQ(t["title"], "Bienvenue");
    // Bodies are stored as sent: the page shows them through its sanitiser.
    EXPECT_EQ(t["body"], "<table><tr><td>1</td></tr></table><img src=x onerror=alert(1)>");
    EXPECT_EQ(t["author_pseudo"], "member");
    EXPECT_EQ(t["author_nickname"], "member");
    EXPECT_EQ(t["reply_count"], 0);
    EXPECT_EQ(t["pinned"], false);
    EXPECT_EQ(t["locked"], false);
    EXPECT_EQ(t["last_reply_at"], nullptr);
    // Ten characters of date, one separator and eight of time: no fraction of a second and no
    // zone.
    EXPECT_EQ(t["created_at"].get<std::string>().size(), 19u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_forums WHERE group_id = 'G'"), 4);

    // 255 accented letters take 510 bytes in UTF-8, so passing here shows that the limit counts
    // characters and not bytes.
    EXPECT_TRUE(topic(member_id, "G", "aide", repeat("é", 255)).ok);
    EXPECT_TRUE(topic(member_id, "G", "aide", "Long", repeat("x", 16000)).ok);
    struct Refusal {
        const char* name;
        test::CallResult result;
        const char* error;
    };
    // The calls run while this array is being built, in the order written; the loop below merely
    // compares their answers. The first row has every argument wrong and still gets the membership
    // error, so that check comes first, and the third shows the slug checked before the title. A
    // group that does not exist is answered like one the caller is not in.
    const Refusal refusals[] = {
        {"outsider, all wrong", topic(outsider, "G", "Café", "", ""), "Tu n'es pas membre de ce groupe."},
        {"group id not trimmed", topic(member_id, " G", "general"), "Tu n'es pas membre de ce groupe."},
        {"slug before title", topic(member_id, "G", "Général", ""),
         "Slug : a-z, 0-9, tirets et underscores uniquement."},
        {"no such category", topic(member_id, "G", "news"), "Catégorie introuvable pour ce groupe."},
        {"another group's category", topic(member_id, "G", "abc"), "Catégorie introuvable pour ce groupe."},
        {"256 title", topic(member_id, "G", "aide", repeat("a", 256)), "Le titre ne peut excéder 255 caractères."},
        {"blank title", topic(member_id, "G", "aide", "   "), "Le titre est requis."},
        {"16001 body", topic(member_id, "G", "aide", "Long", repeat("x", 16001)),
         "Le contenu ne peut excéder 16 000 caractères."},
        {"read by an outsider",
         call("forum_list_topics", {{"token", token(outsider)}, {"groupId", "G"}, {"category", nullptr}}),
         "Tu n'es pas membre de ce groupe."},
        {"read of no group",
         call("forum_list_topics", {{"token", token(outsider)}, {"groupId", "nowhere"}, {"category", nullptr}}),
         "Tu n'es pas membre de ce groupe."},
        {"bad filter", call("forum_list_topics", {{"token", token(member_id)}, {"groupId", "G"}, {"category", "a b"}}),
         "Slug : a-z, 0-9, tirets et underscores uniquement."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.result.error(), r.error);
    }
    // Nothing was seeded for a group nobody may read.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_forums WHERE group_id = 'nowhere'"), 0);
    // The three topics accepted above: "Bienvenue", the 255-letter title and the 16,000-character
    // body.
    EXPECT_EQ(count("SELECT COUNT(*) FROM forum_topics"), 3);

    // Pinned first, then by latest activity (a reply, else the creation).
    sql("DELETE FROM forum_topics");
    const auto general = text("SELECT id FROM group_forums WHERE group_id = 'G' AND slug = 'general'");
    // Written by SQL to choose the ages. t1 is the oldest but pinned; t2 is ten days old with a
    // reply a minute ago, so it precedes t3, created an hour ago. The author 999999 of t3 has no
    // account, and t4 points to a category that does not exist.
    exec(
        "INSERT INTO forum_topics (id, forum_id, group_id, category, author_id, title, body, pinned, last_reply_at, "
        "created_at) VALUES "
        "('t1', ?, 'G', 'general', ?, 'old pinned', '', 1, NULL, NOW() - INTERVAL 30 DAY), "
        "('t2', ?, 'G', 'general', ?, 'replied', '', 0, NOW() - INTERVAL 1 MINUTE, NOW() - INTERVAL 10 DAY), "
        "('t3', ?, 'G', 'aide', 999999, 'fresh', '', 0, NULL, NOW() - INTERVAL 1 HOUR), "
        "('t4', 'gone', 'G', 'ghost', ?, 'orphan', '', 0, NULL, NOW() - INTERVAL 2 DAY)",
        general, owner, general, owner, text("SELECT id FROM group_forums WHERE group_id = 'G' AND slug = 'aide'"),
        owner);
    // A filter of blanks counts as no filter, and the orphan is listed although no category holds
    // it.
    auto listing = list(member_id, "G", "   ");
    std::vector<std::string> titles;
    for (const auto& row : listing["topics"]) titles.push_back(row["title"].get<std::string>());
    EXPECT_EQ(titles, (std::vector<std::string>{"old pinned", "replied", "fresh", "orphan"}));
    EXPECT_EQ(listing["topics"][2]["author_pseudo"], "(supprimé)");
    EXPECT_EQ(listing["topics"][2]["author_nickname"], nullptr);
    // t1 and t2; the orphan adds to no category's count.
    EXPECT_EQ(listing["categories"][0]["topic_count"], 2);
    listing = list(member_id, "G", " Aide ");
    ASSERT_EQ(listing["topics"].size(), 1u);
    EXPECT_EQ(listing["topics"][0]["id"], "t3");
    EXPECT_EQ(list(member_id, "G", "suggestions")["topics"], json::array());
}

// The sanction cases come before the lock, because a locked topic would refuse the replies that
// some of them expect to pass.
TEST_F(ForumTest, RepliesRespectLocksSanctionsAndListTheNewest500) {
    const auto owner = user("owner");
    const auto member_id = user("member");
    const auto outsider = user("outsider");
    group("G", owner);
    member("G", member_id);
    const auto topic_id = topic(owner, "G", "general").value["topic"]["id"].get<std::string>();
    // Three replies by the owner, so that the member's own becomes the fourth and changes the last
    // author.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(reply(owner, topic_id).ok);

    auto answered = reply(member_id, topic_id, "  <p>Quatre</p> ");
    ASSERT_TRUE(answered.ok) << answered.error();
    EXPECT_EQ(answered.value["post"]["body"], "<p>Quatre</p>");
    EXPECT_EQ(answered.value["post"]["author_pseudo"], "member");
    EXPECT_EQ(answered.value["topic"]["reply_count"], 4);
    EXPECT_NE(answered.value["topic"]["last_reply_at"], nullptr);
    EXPECT_EQ(text("SELECT last_reply_author_id FROM forum_topics WHERE id = '" + topic_id + "'"),
              std::to_string(member_id));

    // Emptying the table first leaves a single row per case, which is why the UPDATE needs no
    // WHERE. The group is spliced in as SQL text so that a case can give either the keyword NULL
    // or a quoted id; extra is a SET clause, left empty for a sanction in force.
    const auto sanction = [&](const std::string& group_sql, const std::string& extra) {
        sql("DELETE FROM user_sanctions");
        exec("INSERT INTO user_sanctions (target_user_id, scope, group_id, reason, created_by) VALUES (?, 'post', " +
                 group_sql + ", 'spam', 1)",
             member_id);
        if (!extra.empty()) sql("UPDATE user_sanctions SET " + extra);
    };
    const std::string banned = "Tu es temporairement interdit de publier. Consulte tes avertissements.";
    struct Case {
        const char* name;
        std::string group_sql;
        std::string extra;
        bool refused;
    };
    // A NULL group bars the member in every group, a named one in that group alone. A row that is
    // lifted or past its expiry stays in the table but no longer bars.
    const Case cases[] = {
        {"platform-wide", "NULL", "", true},
        {"this group", "'G'", "", true},
        {"another group", "'H'", "", false},
        {"lifted", "'G'", "lifted_at = NOW()", false},
        {"expired", "NULL", "expires_at = NOW() - INTERVAL 1 HOUR", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sanction(c.group_sql, c.extra);
        const auto result = reply(member_id, topic_id);
        EXPECT_EQ(result.ok, !c.refused) << result.error();
        if (c.refused) {
            EXPECT_EQ(result.error(), banned);
        }
    }
    // A sanction table that cannot be read refuses, without telling the
    // member he is barred.
    sql("DELETE FROM user_sanctions");
    sql("RENAME TABLE user_sanctions TO user_sanctions_away");
    EXPECT_EQ(reply(member_id, topic_id).error(),
              "Vérification des sanctions impossible pour le moment, réessaie dans un instant.");
    sql("RENAME TABLE user_sanctions_away TO user_sanctions");

    // Taken after the sanction cases, since the three that are not refused each add a reply.
    const auto replies_before = count("SELECT COUNT(*) FROM forum_posts");
    exec("UPDATE forum_topics SET locked = 1 WHERE id = ?", topic_id);
    struct Refusal {
        const char* name;
        test::CallResult result;
        const char* error;
    };
    // The blank body is reported even though the topic does not exist, so the text is checked
    // before the lookup. The outsider who replies is told of the lock and not of his missing
    // membership, so the lock is checked first there; reading, which the lock does not stop, gives
    // him the membership error.
    const Refusal refusals[] = {
        {"blank body, no topic", reply(member_id, "nothing", "   "), "Le contenu est requis."},
        {"no such topic", reply(member_id, "nothing"), "Topic introuvable."},
        {"id not trimmed", reply(member_id, " " + topic_id), "Topic introuvable."},
        {"locked, even for an outsider", reply(outsider, topic_id), "Ce topic est verrouillé."},
        {"read by an outsider", call("forum_list_posts", {{"token", token(outsider)}, {"topicId", topic_id}}),
         "Tu n'es pas membre de ce groupe."},
        {"read of no topic", call("forum_list_posts", {{"token", token(member_id)}, {"topicId", "nothing"}}),
         "Topic introuvable."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.result.error(), r.error);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM forum_posts"), replies_before);

    // 600 replies: the newest 500, oldest first.
    sql("DELETE FROM forum_posts");
    // Reply n is dated 1000 - n seconds ago: r1 is 999 seconds old and r600 is 400, so a higher
    // number is newer. The padded ids sort in the same order as the times. The seq_1_to_600 table
    // comes from MariaDB's sequence engine.
    sql("INSERT INTO forum_posts (id, topic_id, author_id, body, created_at) SELECT CONCAT('p', LPAD(seq, 4, '0')), '" +
        topic_id + "', " + std::to_string(owner) +
        ", CONCAT('r', seq), NOW() - INTERVAL (1000 - seq) SECOND FROM seq_1_to_600");
    const auto thread = ok("forum_list_posts", {{"token", token(member_id)}, {"topicId", topic_id}});
    ASSERT_EQ(thread["posts"].size(), 500u);
    // 600 - 500 + 1 = 101 is the oldest of the newest 500. The topic is still locked here, and a
    // member reads it all the same.
    EXPECT_EQ(thread["posts"][0]["body"], "r101");
    EXPECT_EQ(thread["posts"][499]["body"], "r600");
    EXPECT_EQ(thread["topic"]["id"], topic_id);
    std::vector<std::string> keys;
    for (const auto& [key, value] : thread["posts"][0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "topic_id", "author_id", "author_pseudo", "author_nickname",
                                              "author_username_style", "author_avatar_url", "body", "created_at"}));
}

TEST_F(ForumTest, AnOlderTopicTableGainsItsKeyColumnsFromTheCategories) {
    sql("DROP TABLE forum_topics");
    sql("CREATE TABLE forum_topics (id VARCHAR(64) NOT NULL PRIMARY KEY, group_id VARCHAR(100) NOT NULL, "
        "category VARCHAR(64) NOT NULL, title VARCHAR(255) NOT NULL, pinned TINYINT(1) NOT NULL DEFAULT 0, "
        "last_reply_at TIMESTAMP NULL)");
    sql("INSERT INTO group_forums (id, group_id, slug, name) VALUES ('f1', 'G', 'general', 'Général')");
    // One row differs from its category's slug by case, the other names a category that does not
    // exist, so the upgrade meets both a match and a miss.
    sql("INSERT INTO forum_topics (id, group_id, category, title) VALUES ('a', 'G', 'GENERAL', 'x'), "
        "('b', 'G', 'lost', 'y')");
    // A fresh back end runs the upgrade once.
    const std::string url = database().url();
    // Destroys the old back end before the new one is built; assigning directly would construct
    // the second while the first was still alive.
    backend_.reset();
    backend_ = std::make_unique<Backend>([url] { return url; }, 4);
    const auto owner = user("owner");
    group("G", owner);
    const auto listing = list(owner, "G");
    ASSERT_EQ(listing["topics"].size(), 2u);
    // The match ignores case: 'GENERAL' is tied to the slug 'general'. The row without a match
    // keeps a NULL forum_id and is still listed, but is left out of the topic count.
    EXPECT_EQ(text("SELECT forum_id FROM forum_topics WHERE id = 'a'"), "f1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM forum_topics WHERE id = 'b' AND forum_id IS NULL"), 1);
    // STATISTICS holds one row per column of an index, so 3 means that idx_forum spans three
    // columns.
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'forum_topics' AND INDEX_NAME = 'idx_forum'"),
              3);
    EXPECT_EQ(listing["categories"][0]["topic_count"], 1);
}

// Two clients at once: the first two categories of an empty group both land,
// at distinct positions; at 29 only one of two more fits; two replies
// both count.
TEST_F(ForumTest, RacingCreationsKeepTheLimitAndRacingRepliesBothCount) {
    const auto owner = user("owner");
    const auto admin = user("admin");
    group("G", owner);
    member("G", admin, "admin");
    // Runs fn in two threads, once as the owner with 0 and once as the admin with 1; the number
    // lets each build a slug of its own, so that they compete for places and not for a name.
    // Capturing by reference holds because both results are collected before the lambda returns.
    const auto both = [&](const std::function<test::CallResult(std::int32_t, int)>& fn) {
        auto first = std::async(std::launch::async, [&] { return fn(owner, 0); });
        auto second = std::async(std::launch::async, [&] { return fn(admin, 1); });
        return std::vector<test::CallResult>{first.get(), second.get()};
    };
    auto made = both([&](std::int32_t who, int i) { return create_category(who, "G", fmt::format("d{}", i)); });
    ASSERT_TRUE(made[0].ok && made[1].ok) << made[0].error() << " / " << made[1].error();
    EXPECT_NE(made[0].value["position"], made[1].value["position"]);

    // d0 and d1 come from the race above, so d2 to d28 bring the group to 29. Creating a category
    // does not seed the defaults; four more rows would reach the limit before this loop ended.
    for (int i = 2; i < 29; ++i) ASSERT_TRUE(create_category(owner, "G", fmt::format("d{}", i)).ok);
    made = both([&](std::int32_t who, int i) { return create_category(who, "G", fmt::format("last{}", i)); });
    // The sum of the two flags is 1 when exactly one call succeeded, whichever it was; the next
    // line picks the loser to read its error.
    EXPECT_EQ(made[0].ok + made[1].ok, 1);
    EXPECT_EQ((made[0].ok ? made[1] : made[0]).error(), "Limite de 30 catégories par groupe atteinte.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_forums WHERE group_id = 'G'"), 30);

    // "general" is not among the 30 categories made here: creating the topic seeds the defaults,
    // past the limit as a listing does.
    const auto topic_id = topic(owner, "G", "general").value["topic"]["id"].get<std::string>();
    const auto replies = both([&](std::int32_t who, int) { return reply(who, topic_id); });
    EXPECT_TRUE(replies[0].ok && replies[1].ok);
    // If both replies read the old count before either wrote it, one increment would be lost and
    // this would be 1.
    EXPECT_EQ(text("SELECT reply_count FROM forum_topics WHERE id = '" + topic_id + "'"), "2");
}

}  // namespace
}  // namespace qzn
