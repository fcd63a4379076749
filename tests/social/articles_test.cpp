/*
 * Tests the article commands from creation to view counting, against the real articles table. An
 * article starts as a draft under a normalised slug, is changed, published or archived by its
 * author alone, and can be read and counted by others while it is published. The fixture creates
 * the table, empties it and makes two accounts, alice and bob, so that each rule can be tried as
 * the author and as someone else. Its helpers send commands with the acting user's token, while
 * `column` and `count` look at the stored rows directly. Two tests send commands from several
 * threads at once, to check that slugs stay unique and no view is lost.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "schema/migrations.hpp"
#include "social/articles.hpp"
#include "social_support.hpp"

namespace qzn {
namespace {

constexpr const char* kNotFound = "Article introuvable.";
constexpr const char* kAuthorOnly = "Seul l'auteur peut modifier cet article.";
constexpr const char* kNotPublished = "Cet article n'est pas publié.";
// Counting a view gives this one text for a missing article and for an unpublished one, where
// reading by slug tells the two apart.
constexpr const char* kNoView = "Article introuvable ou non publié.";
constexpr const char* kExpired = "Session expirée, reconnecte-toi";

class ArticlesTest : public test::SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        // The table comes with the media-hub migration, as in the bring-up.
        for (const auto& m : migrations())
            if (m.version == "v1_5_0_media_hub") run_sql_migration(*conn, m.version, m.script);
        // Some tests count all rows or list whatever is published, so articles from an earlier
        // test would change their results.
        sql("DELETE FROM articles");
        alice = user("alice");
        bob = user("bob");
    }
    // Works on its own copy of `fields` and replaces any token in it. Tests of a bad session
    // therefore build their arguments without it.
    json with_token(std::int32_t who, json fields) const {
        fields["token"] = token(who);
        return fields;
    }
    // Answers the raw result, so that the same helper serves creations that should succeed and
    // ones that should be refused. `input` may be an object, an array or a plain text.
    test::CallResult create(std::int32_t who, json input) {
        return call("article_create", with_token(who, {{"input", std::move(input)}}));
    }
    // Creates an article and answers its id.
    std::int64_t article(std::int32_t who, const std::string& slug, json fields = json::object()) {
        json input = {{"title", "Titre"}, {"slug", slug}};
        // The given fields go in last, so they can also replace the default title.
        for (const auto& [k, v] : fields.items()) input[k] = v;
        const auto r = create(who, input);
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // A refused creation marks the test as failed and gives 0 as the id.
        EXPECT_TRUE(r.ok) << r.error();
        return r.ok ? r.value.get<std::int64_t>() : 0;
    }
    test::CallResult on(const char* command, std::int32_t who, std::int64_t id) {
        return call(command, with_token(who, {{"articleId", id}}));
    }
    json by_slug(std::int32_t who, const std::string& slug) {
        return ok("article_get_by_slug", with_token(who, {{"slug", slug}}));
    }
    // NULL reads as "<null>", which keeps it apart from an empty text. The name goes into the
    // query as it stands, so an expression such as CAST(tags AS CHAR) works too.
    std::string column(const char* name, std::int64_t id) {
        return text(fmt::format("SELECT COALESCE({}, '<null>') FROM articles WHERE id = {}", name, id));
    }
    std::vector<std::int64_t> ids(const json& list) {
        std::vector<std::int64_t> out;
        for (const auto& item : list) out.push_back(item["id"].get<std::int64_t>());
        return out;
    }
    // Lists the keys in the order in which the object holds them. The creation test compares that
    // order, so it needs a json type that keeps insertion order: a sorted one would put
    // author_avatar_url first.
    static std::vector<std::string> keys_of(const json& object) {
        std::vector<std::string> out;
        for (const auto& [k, v] : object.items()) out.push_back(k);
        return out;
    }
    std::int32_t alice = 0;
    std::int32_t bob = 0;
};

TEST(ArticleSlug, NormalisesToLowerAsciiWordsJoinedByHyphens) {
    // A run of other characters gives at most one hyphen, and none at either end: " & " becomes a
    // single one and the final "!" leaves nothing. Accented letters are not turned into plain
    // ones, so "Été 2024" keeps only the t of its first word.
    const std::pair<const char*, const char*> cases[] = {
        {"  Mon Super Article !  ", "mon-super-article"},
        {"Tips & Tricks!", "tips-tricks"},
        {"Été 2024", "t-2024"},
        {"a_b", "a-b"},
        {"a__--  b", "a-b"},
        {"---", ""},
        {"ééé", ""},
        {"", ""},
        {"\t\u00a0", ""},
        {"-Lead-and-trail-", "lead-and-trail"},
        // Full lower-casing first: the Kelvin sign becomes an ASCII k.
        {"\u212a2", "k2"},
        {"CS2 — Guide", "cs2-guide"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(slugify(in), out) << in;
}

TEST_F(ArticlesTest, CreationStoresADraftReadBackWithEveryField) {
    // The spaces around the address are stored, so the value read back below shows that trimming
    // happens on reading.
    exec("UPDATE users SET avatar_url = '  https://cdn.test/a.png ' WHERE id = ?", alice);
    const auto id = article(alice, "  Mon Article ",
                            {{"title", "  Mon titre  "},
                             {"excerpt", ""},
                             {"content_md", "# Corps"},
                             {"cover_url", "https://cdn.test/c.jpg"},
                             {"tags", "[\"fps\", \"guide\"]"},
                             {"category", " news "}});
    EXPECT_GT(id, 0);
    // The slug was sent as "  Mon Article " and is found under its normalised form.
    const auto a = by_slug(alice, "mon-article");
    EXPECT_EQ(keys_of(a), (std::vector<std::string>{"id", "author_id", "author_username", "author_avatar_url", "title",
                                                    "slug", "excerpt", "content_md", "cover_url", "tags", "category",
                                                    "status", "published_at", "views", "created_at", "updated_at"}));
    EXPECT_EQ(a["id"], id);
    EXPECT_EQ(a["author_id"], alice);
    EXPECT_EQ(a["author_username"], "alice");
    EXPECT_EQ(a["author_avatar_url"], "https://cdn.test/a.png");
    EXPECT_EQ(a["title"], "Mon titre");
    EXPECT_EQ(a["slug"], "mon-article");
    // An empty excerpt stays an empty text, whereas one that was left out reads as null further
    // down.
    EXPECT_EQ(a["excerpt"], "");
    EXPECT_EQ(a["content_md"], "# Corps");
    EXPECT_EQ(a["cover_url"], "https://cdn.test/c.jpg");
    EXPECT_EQ(a["tags"], "[\"fps\", \"guide\"]");  // the document as text
    EXPECT_EQ(a["category"], " news ");            // kept as given
    EXPECT_EQ(a["status"], "draft");
    EXPECT_EQ(a["published_at"], nullptr);
    EXPECT_EQ(a["views"], 0);
    // Twenty characters is the length of a form like 2025-03-01T09:05:07Z, with no fraction of a
    // second.
    EXPECT_EQ(a["created_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(a["created_at"].get<std::string>().back(), 'Z');

    // The array form: title and slug, the rest left out or null.
    const auto short_form = create(alice, json::array({"Court", "court"}));
    ASSERT_TRUE(short_form.ok) << short_form.error();
    // The positions are title, slug, excerpt, content_md, cover_url, tags and category, so "rts"
    // in seventh place is the category.
    const auto full_form = create(alice, json::array({"Long", "long", nullptr, "md", nullptr, nullptr, "rts"}));
    ASSERT_TRUE(full_form.ok) << full_form.error();
    const auto s = by_slug(alice, "court");
    EXPECT_EQ(s["excerpt"], nullptr);
    EXPECT_EQ(s["category"], nullptr);
    EXPECT_EQ(s["tags"], nullptr);
    EXPECT_EQ(by_slug(alice, "long")["category"], "rts");

    // Any title is a title; only the slug is normalised.
    const auto typed = article(alice, "Tips & Tricks!", {{"title", "ééé"}});
    EXPECT_EQ(column("slug", typed), "tips-tricks");
    EXPECT_EQ(column("title", typed), "ééé");

    // A blank avatar reads as none.
    exec("UPDATE users SET avatar_url = '   ' WHERE id = ?", alice);
    EXPECT_EQ(by_slug(alice, "court")["author_avatar_url"], nullptr);
}

TEST_F(ArticlesTest, CreationRefusalsWriteNothing) {
    // Takes the slug "mon-article", which one of the cases below reaches from a different
    // spelling.
    article(alice, "mon article");
    struct Case {
        const char* name;
        json input;
        std::string error;  // a prefix for argument and database errors
    };
    // The first case has two faults and shows that the title is checked before the slug. The array
    // cases lie just outside the accepted lengths, which run from two to seven. Tags have to be a
    // text holding JSON: an array is refused as an argument, and a broken text gets its own
    // message.
    const Case cases[] = {
        {"blank title before a bad slug", {{"title", " \t "}, {"slug", "ééé"}}, "Le titre est requis."},
        {"accented slug", {{"title", "T"}, {"slug", "ééé"}}, "Le slug est requis (lettres/chiffres)."},
        {"hyphens only", {{"title", "T"}, {"slug", "- -"}}, "Le slug est requis (lettres/chiffres)."},
        {"slug taken once normalised",
         {{"title", "T"}, {"slug", "Mon-Article!"}},
         "Le slug « mon-article » est déjà utilisé."},
        {"tags that are not JSON",
         {{"title", "T"}, {"slug", "neuf"}, {"tags", "[\"a\","}},
         "Le champ « tags » n'est pas un JSON valide."},
        {"no slug", {{"title", "T"}}, "invalid args `input` for command `article_create`: missing field `slug`"},
        {"title as a number", {{"title", 5}, {"slug", "x"}}, "invalid args `input`"},
        {"tags as an array", {{"title", "T"}, {"slug", "x"}, {"tags", json::array({"a"})}}, "invalid args `input`"},
        {"array of one", json::array({"T"}), "invalid args `input`"},
        {"array of eight", json::array({"T", "x", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}),
         "invalid args `input` for command `article_create`: invalid length 8"},
        {"a text", "T", "invalid args `input`"},
    };
    for (const auto& c : cases) {
        // Bob sends these while the existing article is alice's, so a slug is unique across
        // authors and not per author.
        const auto r = create(bob, c.input);
        EXPECT_FALSE(r.ok) << c.name;
        // Finding the text at position 0 makes this a prefix check, which leaves the rest of an
        // argument error open.
        EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << c.name << ": " << r.error();
    }
    EXPECT_EQ(err("article_create", {{"token", "nope"}, {"input", {{"title", "T"}, {"slug", "autre"}}}}), kExpired);
    // The one row is the article made at the start.
    EXPECT_EQ(count("SELECT COUNT(*) FROM articles"), 1);
}

// Creations of one slug at once all pass the count; the one whose insert
// lets the unique key refuse it reads that the slug is taken, in the words of
// the count, never the server's.
TEST_F(ArticlesTest, TwoCreationsOfOneSlugAtOnceStoreOne) {
    // Each round takes a new slug, so the race is run four times from a state where the slug is
    // free.
    for (int round = 0; round < 4; ++round) {
        const auto slug = fmt::format("course-{}", round);
        std::vector<std::future<test::CallResult>> racing;
        for (int i = 0; i < 6; ++i)
            racing.push_back(std::async(std::launch::async, [&, i] {
                // `i` is captured by value because the loop changes it while the threads run. The
                // slug is captured by reference, which holds because the futures are all collected
                // before the round ends.
                return create(i % 2 ? alice : bob, {{"title", "T"}, {"slug", slug}});
            }));
        int stored = 0;
        // The results are checked here on the test's own thread, and `get` waits for each
        // creation, so the count below sees them all finished.
        for (auto& f : racing) {
            const auto r = f.get();
            if (r.ok) {
                ++stored;
            } else {
                EXPECT_EQ(r.error(), fmt::format("Le slug « {} » est déjà utilisé.", slug)) << "round " << round;
            }
        }
        // Which of the six wins is left open, but there has to be exactly one, so the other five
        // go through the refusal check.
        EXPECT_EQ(stored, 1);
        EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM articles WHERE slug = '{}'", slug)), 1);
    }
}

TEST_F(ArticlesTest, UpdateChangesOnlyWhatIsGiven) {
    const auto id = article(alice, "maj",
                            {{"excerpt", "résumé"}, {"content_md", "corps"}, {"cover_url", "c"}, {"category", "fps"}});
    struct Case {
        const char* name;
        json input;
        std::vector<std::pair<const char*, const char*>> after;  // column, stored text
    };
    // The cases run in order on one article, and each starts from what the one before left: the
    // excerpt stays "résumé" until the fourth case empties it. Null means the same as a missing
    // key, and a blank title is skipped without stopping the other changes. The array holds title,
    // excerpt, content_md, cover_url, tags and category, with no slug.
    const Case cases[] = {
        {"no keys", json::object(), {{"title", "Titre"}, {"excerpt", "résumé"}}},
        {"only nulls", {{"title", nullptr}, {"excerpt", nullptr}, {"tags", nullptr}}, {{"excerpt", "résumé"}}},
        {"blank title kept, others change",
         {{"title", "   "}, {"content_md", "neuf"}, {"tags", "[1]"}},
         {{"title", "Titre"}, {"content_md", "neuf"}, {"CAST(tags AS CHAR)", "[1]"}}},
        {"empty excerpt is a value", {{"excerpt", ""}}, {{"excerpt", ""}}},
        {"trimmed title, unknown key ignored", {{"title", " Nouveau "}, {"slug", "autre"}}, {{"title", "Nouveau"}}},
        {"array of all six",
         json::array({nullptr, nullptr, nullptr, "c2", nullptr, " rts "}),
         {{"cover_url", "c2"}, {"category", " rts "}}},
    };
    for (const auto& c : cases) {
        const auto r = call("article_update", with_token(alice, {{"articleId", id}, {"input", c.input}}));
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
        EXPECT_EQ(r.value, nullptr) << c.name;
        for (const auto& [col, value] : c.after) EXPECT_EQ(column(col, id), value) << c.name << " " << col;
    }
    // Slug and status never change through it.
    EXPECT_EQ(column("slug", id), "maj");
    EXPECT_EQ(column("status", id), "draft");
}

TEST_F(ArticlesTest, OnlyTheAuthorChangesAnArticle) {
    const auto id = article(alice, "a-moi", {{"excerpt", "x"}});
    // Even the owner role gives no right over another user's article, so the refusals below don't
    // come from bob lacking a role.
    exec("UPDATE users SET staff_role = 'owner' WHERE id = ?", bob);
    struct Case {
        const char* command;
        json extra;
    };
    const Case cases[] = {
        {"article_update", {{"input", {{"excerpt", "volé"}}}}},
        {"article_publish", json::object()},
        {"article_archive", json::object()},
    };
    for (const auto& c : cases) {
        // A copy, because the cases are const and the arguments change between the three calls.
        json args = c.extra;
        args["articleId"] = id;
        EXPECT_EQ(err(c.command, with_token(bob, args)), kAuthorOnly) << c.command;
        // No article has this id. Alice asks, so the answer can't be mistaken for the refusal
        // given to someone who isn't the author.
        args["articleId"] = id + 1000;
        EXPECT_EQ(err(c.command, with_token(alice, args)), kNotFound) << c.command;
        // The id is still the missing one, so getting the session error shows that the token is
        // checked before the article is looked up.
        args["token"] = "nope";
        EXPECT_EQ(err(c.command, args), kExpired) << c.command;
    }
    // The excerpt and status are unchanged after all nine refused calls.
    EXPECT_EQ(column("excerpt", id), "x");
    EXPECT_EQ(column("status", id), "draft");
    // The array form needs all its places here, so a title alone is refused, unlike an object with
    // a single key.
    const auto bad = call("article_update", with_token(alice, {{"articleId", id}, {"input", json::array({"t"})}}));
    EXPECT_EQ(bad.error().rfind("invalid args `input` for command `article_update`: invalid length 1", 0), 0u)
        << bad.error();
    // The id has to be a number: the text "1" is refused as an argument.
    EXPECT_EQ(call("article_publish", with_token(alice, {{"articleId", "1"}})).error().rfind("invalid args", 0), 0u);
}

TEST_F(ArticlesTest, PublicationTimeIsTheFirstPublication) {
    const auto draft = article(alice, "brouillon");
    const auto direct = article(alice, "archive-direct");
    // An ASSERT that fails in here leaves only the lambda, and the test goes on with its next
    // step.
    const auto step = [&](const char* command, std::int64_t id) {
        const auto r = on(command, alice, id);
        ASSERT_TRUE(r.ok) << command << ": " << r.error();
        EXPECT_EQ(r.value, nullptr);
    };
    step("article_publish", draft);
    EXPECT_EQ(column("status", draft), "published");
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM articles WHERE id = {} AND published_at IS NOT NULL", draft)), 1);
    // Pushed back in time so that a second stamp would show.
    exec("UPDATE articles SET published_at = '2025-03-01 09:05:07' WHERE id = ?", draft);
    struct Case {
        const char* command;
        const char* status;
    };
    // Publishing what is published and archiving what is archived are both accepted and change
    // nothing. Archiving doesn't clear the time, and publishing again after it doesn't renew it.
    for (const auto& c : {Case{"article_publish", "published"}, Case{"article_archive", "archived"},
                          Case{"article_archive", "archived"}, Case{"article_publish", "published"}}) {
        step(c.command, draft);
        EXPECT_EQ(column("status", draft), c.status) << c.command;
        EXPECT_EQ(column("published_at", draft), "2025-03-01 09:05:07") << c.command;
    }
    // The same moment as in the column, in the form the command answers with, and read here by
    // someone other than the author.
    EXPECT_EQ(by_slug(bob, "brouillon")["published_at"], "2025-03-01T09:05:07Z");

    // This draft is archived without having been published, so it has no time yet. Publishing it
    // from the archive then sets the first one.
    step("article_archive", direct);
    EXPECT_EQ(column("published_at", direct), "<null>");
    step("article_publish", direct);
    EXPECT_NE(column("published_at", direct), "<null>");
}

TEST_F(ArticlesTest, OnlyPublishedArticlesAreReadByOthers) {
    const auto published = article(alice, "publie");
    on("article_publish", alice, published);
    article(alice, "brouillon");
    on("article_archive", alice, article(alice, "archive"));
    struct Case {
        const char* name;
        std::int32_t reader;
        std::string slug;
        std::string error;  // empty: read
    };
    // The author can read the article in any of its three states, others only when it is
    // published. The slug is trimmed but not normalised: "pub lie" finds nothing, although
    // creation would have turned it into "pub-lie".
    const Case cases[] = {
        {"published, by another", bob, "publie", ""},
        {"surrounding spaces", bob, "  publie \n", ""},
        {"draft, by its author", alice, "brouillon", ""},
        {"archived, by its author", alice, "archive", ""},
        {"draft, by another", bob, "brouillon", kNotPublished},
        {"archived, by another", bob, "archive", kNotPublished},
        {"no such slug", alice, "absent", kNotFound},
        {"empty slug", alice, "", kNotFound},
        {"blank slug", alice, "   ", kNotFound},
        {"never normalised", bob, "pub lie", kNotFound},
    };
    for (const auto& c : cases) {
        const auto r = call("article_get_by_slug", with_token(c.reader, {{"slug", c.slug}}));
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
            // The answer holds the stored slug, so the one asked for is trimmed before comparing.
            EXPECT_EQ(r.value["slug"], std::string(trim_ws(c.slug))) << c.name;
            EXPECT_EQ(r.value["content_md"], nullptr) << c.name;  // none written
        } else {
            EXPECT_EQ(r.error(), c.error) << c.name;
        }
    }
    EXPECT_EQ(err("article_get_by_slug", {{"token", "nope"}, {"slug", "publie"}}), kExpired);
    // An article whose author is gone is never read.
    sql(fmt::format("UPDATE articles SET author_id = 999999 WHERE id = {}", published));
    EXPECT_EQ(err("article_get_by_slug", with_token(bob, {{"slug", "publie"}})), kNotFound);
}

TEST_F(ArticlesTest, ListingHoldsTheNewestHundredPublished) {
    // 105 published articles a minute apart, plus a draft and an archived one
    // newer than all of them.
    exec(
        "INSERT INTO articles (author_id, title, slug, content_md, category, status, published_at) SELECT ?, "
        "CONCAT('t', seq), CONCAT('s', seq), 'corps', IF(seq % 2 = 0, 'fps', ' fps '), 'published', "
        "TIMESTAMP('2026-01-01') + INTERVAL seq MINUTE FROM seq_1_to_105",
        alice);
    exec(
        "INSERT INTO articles (author_id, title, slug, status, published_at) VALUES (?, 'd', 'draft', 'draft', "
        "NOW()), (?, 'a', 'archived', 'archived', NOW())",
        alice, alice);
    // Gives the ids from s105 downwards. For n = 100 that ends at s6, so the five oldest articles
    // fall outside the list.
    const auto newest = [&](int n) {
        std::vector<std::int64_t> out;
        for (int seq = 105; seq > 105 - n; --seq)
            out.push_back(count(fmt::format("SELECT id FROM articles WHERE slug = 's{}'", seq)));
        return out;
    };
    struct Case {
        const char* name;
        json args;
        std::size_t size;
    };
    // Even numbers are stored as "fps" and odd ones as " fps ". The filter "  fps " is trimmed to
    // "fps" and matches the 52 even numbers from 2 to 104. A filter that is absent, null, empty or
    // blank means no filter, and the limit of 100 applies.
    const Case cases[] = {
        {"absent", json::object(), 100},
        {"null", {{"category", nullptr}}, 100},
        {"empty", {{"category", ""}}, 100},
        {"blank", {{"category", " \t "}}, 100},
        // The filter is trimmed; a stored category is compared as stored.
        {"trimmed filter", {{"category", "  fps "}}, 52},
        {"unknown", {{"category", "rts"}}, 0},
    };
    for (const auto& c : cases) {
        const auto list = ok("articles_list_published", with_token(bob, c.args));
        ASSERT_EQ(list.size(), c.size) << c.name;
        for (const auto& a : list) {
            EXPECT_EQ(a["status"], "published") << c.name;
            // The 105 articles were stored with the body "corps", so null shows that the listing
            // leaves the body out.
            EXPECT_EQ(a["content_md"], nullptr) << c.name;
        }
        if (c.size == 100) {
            // Compares the whole sequence of ids, which checks the order and also which five are
            // missing.
            EXPECT_EQ(ids(list), newest(100)) << c.name;
        }
    }
    const auto fps = ok("articles_list_published", with_token(bob, {{"category", "fps"}}));
    // s104 is the newest even number, and 104 minutes after midnight is 01:44.
    EXPECT_EQ(fps[0]["slug"], "s104");
    EXPECT_EQ(fps[0]["published_at"], "2026-01-01T01:44:00Z");
    EXPECT_EQ(err("articles_list_published", {{"token", "nope"}}), kExpired);
    EXPECT_EQ(call("articles_list_published", with_token(bob, {{"category", 3}})).error().rfind("invalid args", 0), 0u);
}

TEST_F(ArticlesTest, ViewsCountOnlyOnPublishedArticles) {
    const auto published = article(alice, "vu");
    on("article_publish", alice, published);
    // Starting from 41 shows that the command adds to the stored number and answers with the new
    // one.
    exec("UPDATE articles SET views = 41 WHERE id = ?", published);
    const auto draft = article(alice, "pas-vu");
    const auto archived = article(alice, "plus-vu");
    on("article_archive", alice, archived);
    struct Case {
        const char* name;
        std::int32_t viewer;
        std::int64_t id;
        json expected;  // the count, or the refusal text
    };
    // The order matters, because the first two cases count on the same article: 41 becomes 42,
    // then 43. The author's own view is counted like any other.
    const Case cases[] = {
        {"another reader", bob, published, 42},     {"the author too", alice, published, 43},
        {"draft", alice, draft, kNoView},           {"archived", bob, archived, kNoView},
        {"no row", bob, published + 1000, kNoView},
    };
    for (const auto& c : cases) {
        const auto r = on("articles_increment_views", c.viewer, c.id);
        // For a refusal the result's value is the message itself, so one expected field serves
        // both outcomes, and its type tells below whether the call should succeed.
        EXPECT_EQ(r.value, c.expected) << c.name;
        EXPECT_EQ(r.ok, c.expected.is_number()) << c.name;
    }
    EXPECT_EQ(column("views", draft), "0");
    EXPECT_EQ(column("views", archived), "0");
    EXPECT_EQ(by_slug(bob, "vu")["views"], 43);
    EXPECT_EQ(err("articles_increment_views", {{"token", "nope"}, {"articleId", published}}), kExpired);

    // Simultaneous views are all counted.
    std::vector<std::future<test::CallResult>> racing;
    // Adding one has to be a single step in the database. If each call read the number and wrote
    // it back, two at once could store the same value and lose a view.
    for (int i = 0; i < 20; ++i)
        racing.push_back(
            std::async(std::launch::async, [&] { return on("articles_increment_views", bob, published); }));
    for (auto& f : racing) EXPECT_TRUE(f.get().ok);
    // 43 and the 20 simultaneous views make 63, so the call with the bad token above wasn't
    // counted either.
    EXPECT_EQ(column("views", published), "63");
}

}  // namespace
}  // namespace qzn
