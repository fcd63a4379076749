/*
 * Follows the banned-word policy from its matcher up to the commands that enforce it. Plain tests
 * cover whole-word matching, language codes and the ageing of the cached word list. The fixture
 * tests add words through the staff command, send a text through the check itself, a post or a
 * chat line, then compare the refusal and the rows left in moderation_violations. Setup empties
 * both tables, which lets tests assert exact counts. Since checks may read a cached list, a test
 * that changes a word and checks again at once also proves that the command refreshed that list.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "staff/content_policy.hpp"
#include "staff_fixture.hpp"

namespace qzn {
namespace {

TEST(WholeWord, Table) {
    struct Case {
        const char* text;
        const char* word;
        bool expected;
    };
    // A match needs a boundary on both sides, and letters, digits and underscore are not
    // boundaries: "2truc" and "truc_x" do not contain "truc". In "con\xC3\xA7u" the byte after
    // "con" begins a two-byte letter, so a test on ASCII letters alone would wrongly see a word
    // end there. Inner spaces must match exactly, so neither a double space nor a hyphen stands
    // for one. An empty word matches nothing, where a plain substring search would find it in
    // every text.
    const Case cases[] = {
        {"truc", "truc", true},
        {"truc !", "truc", true},
        {"un truc.", "truc", true},
        // Letters of every script are word characters.
        {"truc\xC3\xA9", "truc", false},
        {"un projet bien con\xC3\xA7u", "con", false},
        {"quel con\xE2\x80\xA6", "con", true},
        {"\xD0\xB4\xD1\x83\xD1\x80\xD0\xB0\xD0\xBA", "\xD0\xB4\xD1\x83\xD1\x80\xD0\xB0", false},
        {"\xCF\x84\xCE\xB9 \xCE\xB2\xCE\xBB\xCE\xB1\xCE\xBA\xCE\xB1\xCF\x82",
         "\xCE\xB2\xCE\xBB\xCE\xB1\xCE\xBA\xCE\xB1\xCF\x82", true},
        {"c'est de l'arnaque", "arnaque", true},
        {"x\xCC\x81truc", "truc", false},  // a combining accent belongs to the word before
        {"\xFF\xFEtruc", "truc", true},
        // Scripts written without spaces find their words by dictionary.
        {"あなたはばかです", "ばか", true},
        {"ばかりです", "ばか", false},
        {"这是一个笨蛋", "笨蛋", true},
        {"trucs", "truc", false},
        {"truc_x", "truc", false},
        {"2truc", "truc", false},
        {"bistruc", "truc", false},
        {"un mot interdit ici", "mot interdit", true},
        {"mot  interdit", "mot interdit", false},
        {"mot-interdit", "mot interdit", false},
        {"", "truc", false},
        {"truc", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(contains_whole_word(c.text, c.word), c.expected) << c.text << "/" << c.word;
}

TEST(BannedWordLang, Table) {
    EXPECT_EQ(normalize_banned_word_lang(std::nullopt), "fr");
    EXPECT_EQ(normalize_banned_word_lang(" EN "), "en");
    EXPECT_EQ(normalize_banned_word_lang("  "), "fr");
    // Six characters exceed the VARCHAR(5) language column and fall back to "fr". "zz" is kept, so
    // a code is not checked against a list of known languages.
    EXPECT_EQ(normalize_banned_word_lang("abcdef"), "fr");
    EXPECT_EQ(normalize_banned_word_lang("zz"), "zz");
}

// Staff add words from their own clients: a list loaded by another client
// goes stale after its freshness, so the new word applies there too.
TEST(BannedWordsCacheFreshness, LoadedListGoesStale) {
    BannedWordsCache cache;
    // The snapshots between store and the sleep must be taken within these 40 ms; the sleep of 80
    // ms then goes well past them.
    cache.freshness = std::chrono::milliseconds(40);
    EXPECT_FALSE(cache.snapshot());
    cache.store({"spam"});
    ASSERT_TRUE(cache.snapshot());
    EXPECT_EQ(*cache.snapshot(), std::vector<std::string>{"spam"});
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_FALSE(cache.snapshot());
    // Storing replaces the list and starts its freshness anew: the size is 2, not 3, although
    // "spam" was stored before.
    cache.store({"spam", "arnaque"});
    EXPECT_EQ(cache.snapshot()->size(), 2u);
}

class ContentPolicyTest : public test::StaffFixture {
protected:
    // The base setup comes first because it provides the back end and the connection. The schema
    // step must precede the deletes, which need both tables to exist.
    void SetUp() override {
        StaffFixture::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_content_policy_schema(ctx);
        conn->exec_text("DELETE FROM banned_words");
        conn->exec_text("DELETE FROM moderation_violations");
    }
    // Returns the error text, or an empty string on success, so that a table of cases can hold one
    // expected string for both outcomes.
    std::string add(const std::string& word, json lang = nullptr) {
        json args = {{"token", tokens["moderation"]}, {"word", word}};
        if (!lang.is_null()) args["lang"] = lang;
        auto r = call("admin_banned_words_add", args);
        return r.ok ? "" : r.error();
    }
    // Calls the check directly, without a command around it, as the author "plain". Just
    // CommandError is turned into text; another exception leaves the helper and fails the test,
    // which is how a crash on invalid UTF-8 would show.
    std::string check(const std::string& text) {
        auto ctx = test::routine_ctx(*backend_);
        try {
            check_banned_words(ctx, ids["plain"], "post_body", std::nullopt, text);
            return "";
        } catch (const CommandError& e) {
            return e.what();
        }
    }
};

TEST_F(ContentPolicyTest, PolicyTable) {
    EXPECT_EQ(check("rien à signaler"), "");
    // Stored trimmed and in lower case: the refusals below quote « truc » whatever the case of the
    // word added or of the text checked.
    EXPECT_EQ(add("  Truc "), "");
    EXPECT_EQ(add("école"), "");
    EXPECT_EQ(add("mot interdit", "en"), "");
    // The pattern is filled at run time, hence fmt::runtime: fmt::format otherwise wants a format
    // string known at compile time.
    const std::string refused = "Ce message contient un mot interdit par la politique de modération : « {} ».";
    struct Case {
        std::string text;
        std::string word;  // empty: allowed
    };
    const Case cases[] = {
        {"TRUC", "truc"},
        {"un truc.", "truc"},
        {"trucé", ""},
        {"trucs et bistruc", ""},
        {"L'ÉCOLE est finie", "école"},
        {"un MOT INTERDIT ici", "mot interdit"},
        {"mot  interdit", ""},
        {"tr\xE2\x80\x8B"
         "uc",
         ""},                            // a zero-width space splits the word
        {"\xE2\x80\x8Btruc", "truc"},    // and bounds it like a space
        {"\xFF\xFE truc \xC3", "truc"},  // invalid UTF-8 is checked, not a crash
        {"\xFF\xFE\xC3", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check(c.text), c.word.empty() ? "" : fmt::format(fmt::runtime(refused), c.word)) << c.text;
    }
    auto row = conn->query_one(
        "SELECT source_type, source_ref, matched_word, matched_lang, action_taken FROM moderation_violations LIMIT 1");
    // The source type and the missing reference are those the check helper passed in; std::nullopt
    // is stored as NULL.
    EXPECT_EQ(row->str(0), "post_body");
    EXPECT_TRUE(row->is_null(1));
    EXPECT_EQ(row->str(2), "truc");
    EXPECT_EQ(row->str(4), "rejected");
    // The word was added under "en", yet its violation carries 'fr': matched_lang does not repeat
    // the language the word was added with.
    EXPECT_EQ(count("SELECT COUNT(*) FROM moderation_violations WHERE matched_word = 'mot interdit' AND matched_lang = "
                    "'fr'"),
              1);
}

// Through a post: a banned word inside a longer word of any script neither
// refuses the post nor writes a violation.
TEST_F(ContentPolicyTest, LettersOfEveryScriptBelongToTheWord) {
    ASSERT_EQ(add("con"), "");
    const auto post = [&](const std::string& content) {
        return call("posts_create", {{"token", tokens["plain"]}, {"content", content}, {"scope", "world"}});
    };
    const auto designed = post("Un projet bien conçu");
    EXPECT_TRUE(designed.ok) << designed.error();
    // Still zero after the accepted post, so the single violation counted at the end can come only
    // from the second one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM moderation_violations"), 0);
    const auto insult = post("Quel con !");
    EXPECT_FALSE(insult.ok);
    EXPECT_EQ(insult.error(), "Ce message contient un mot interdit par la politique de modération : « con ».");
    EXPECT_EQ(count("SELECT COUNT(*) FROM moderation_violations"), 1);
}

TEST_F(ContentPolicyTest, ExcerptKeepsTheAuthorsCase) {
    add("truc");
    // Five ASCII bytes and 4998 two-byte letters give 10001 bytes, or 5003 characters. The
    // expected length of 2000 thus shows a cut counted in characters; 2000 bytes would hold only
    // about half as many.
    std::string text = "TRUC ";
    while (text.size() < 5000 * 2) text += "\xC3\xA9";  // 'é', two bytes each
    check(text);
    auto row =
        conn->query_one("SELECT CHAR_LENGTH(content_excerpt), LEFT(content_excerpt, 4) FROM moderation_violations");
    EXPECT_EQ(row->i64(0), 2000);
    // Matching ignores case, but the excerpt is taken from the text as written. The comparison
    // happens in C++, so a case-insensitive collation cannot hide a lowered excerpt.
    EXPECT_EQ(row->str(1), "TRUC");
}

TEST_F(ContentPolicyTest, AdministrationAndCache) {
    EXPECT_EQ(add(std::string(80, 'a')), "");
    EXPECT_EQ(add(std::string(81, 'a')), "Le mot doit contenir entre 1 et 80 caractères.");
    EXPECT_EQ(add("   "), "Le mot doit contenir entre 1 et 80 caractères.");
    EXPECT_EQ(add("Casse"), "");
    // The same word under another language is a row of its own, so the list has three entries: the
    // 80 letters and "casse" in French, and "casse" in English. The English one comes first in the
    // list.
    EXPECT_EQ(add("casse", "EN "), "");
    auto list = ok("admin_banned_words_list", {{"token", tokens["moderation"]}});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["lang"], "en");
    EXPECT_EQ(list[1]["added_by_pseudo"], "moderation");
    // The audit value has the form lang:word. The pattern 'fr:c%' skips the entry of the 80
    // letters, which begins with 'fr:a'.
    EXPECT_EQ(
        conn->query_one("SELECT after_value FROM admin_audit_log WHERE action = 'banned_word_add' AND after_value "
                        "LIKE 'fr:c%'")
            ->str(0),
        "fr:casse");

    // This check may leave the word list cached. Each change below is followed at once by another
    // check, so a command that did not drop or reload the cached list would let the old answer
    // through.
    EXPECT_NE(check("casse"), "");
    const auto fr_id = conn->query_one("SELECT id FROM banned_words WHERE word = 'casse' AND lang = 'fr'")->i64(0);
    const auto en_id = conn->query_one("SELECT id FROM banned_words WHERE word = 'casse' AND lang = 'en'")->i64(0);
    ok("admin_banned_words_set_active", {{"token", tokens["moderation"]}, {"id", fr_id}, {"active", false}});
    EXPECT_NE(check("casse"), "");  // still active in English
    EXPECT_EQ(ok("admin_banned_words_remove", {{"token", tokens["moderation"]}, {"id", en_id}}), nullptr);
    EXPECT_EQ(check("casse"), "");
    ok("admin_banned_words_set_active", {{"token", tokens["moderation"]}, {"id", fr_id}, {"active", true}});
    EXPECT_NE(check("casse"), "");
    // The row is already gone: the removal still succeeds and still writes an audit entry, whose
    // before_value is NULL because there was nothing to describe.
    EXPECT_EQ(ok("admin_banned_words_remove", {{"token", tokens["moderation"]}, {"id", en_id}}), nullptr);
    auto audit = conn->query_one(
        "SELECT before_value FROM admin_audit_log WHERE action = 'banned_word_remove' ORDER "
        "BY id DESC LIMIT 1");
    EXPECT_TRUE(audit->is_null(0));

    // Re-adding keeps one row, re-activates it and replaces the note.
    conn->exec("UPDATE banned_words SET active = 0, note = 'old' WHERE id = ?", fr_id);
    ok("admin_banned_words_add", {{"token", tokens["admin"]}, {"word", "CASSE"}});
    // The aggregates let one query return the number of rows together with their values; with a
    // count of 1, each MAX is simply the value of that row. added_by moves to the admin who added
    // the word again.
    auto row = conn->query_one(
        "SELECT COUNT(*), MAX(active), MAX(note IS NULL), MAX(added_by) FROM banned_words WHERE "
        "word = 'casse'");
    EXPECT_EQ(row->i64(0), 1);
    EXPECT_EQ(row->i64(1), 1);
    EXPECT_EQ(row->i64(2), 1);
    EXPECT_EQ(row->i32(3), ids["admin"]);

    // Asked for without a token, unlike the other banned-word commands here.
    EXPECT_EQ(ok("admin_banned_words_supported_langs").size(), 14u);
    EXPECT_EQ(ok("admin_banned_words_supported_langs")[12], json::array({"ko", "한국어"}));
}

// Words too long for the string's inline buffer are read from the row's
// own copy: a long word staff add refuses a chat line holding it, as a short
// one does. A word beyond the column's 80 characters is refused when added.
TEST_F(ContentPolicyTest, LongBannedWordsRefuseAChatLine) {
    // Repeats a to z until n letters are reached, so letters(80) is the beginning of letters(100).
    // The refused word of 100 letters therefore also shows that a banned beginning of a longer
    // word does not block the line.
    const auto letters = [](std::size_t n) {
        std::string word;
        for (std::size_t i = 0; i < n; ++i) word += static_cast<char>('a' + i % 26);
        return word;
    };
    std::string accented;
    for (int i = 0; i < 40; ++i) accented += "\xC3\xA9";  // 40 letters 'é', 80 bytes
    const std::string refused = "Ce message contient un mot interdit par la politique de modération : « {} ».";
    struct Case {
        std::string word;
        std::string added;  // the answer of admin_banned_words_add: "" when added
    };
    // Sixteen letters are one more than libstdc++ keeps inline, and 23 one more than libc++ does.
    // The accented word takes 80 bytes but counts as 40 characters.
    const Case cases[] = {
        {"seizelettresxyzw", ""},
        {"motinterditvraimentlong", ""},
        {letters(80), ""},
        {accented, ""},
        {letters(100), "Le mot doit contenir entre 1 et 80 caractères."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(add(c.word), c.added);
        const auto posted =
            call("stream_chat_post",
                 {{"token", tokens["plain"]}, {"streamId", "live-1"}, {"content", "un " + c.word + " ici"}});
        if (c.added.empty()) {
            EXPECT_FALSE(posted.ok);
            EXPECT_EQ(posted.error(), fmt::format(fmt::runtime(refused), c.word));
        } else {
            EXPECT_TRUE(posted.ok) << posted.error();
        }
    }
    const auto listed = ok("admin_banned_words_list", {{"token", tokens["moderation"]}});
    EXPECT_EQ(listed.size(), 4u);
    // One violation for each of the four accepted words; the line with the word that could not be
    // added leaves none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM moderation_violations WHERE source_type = 'chat_live'"), 4);
}

TEST_F(ContentPolicyTest, StaffRefusals) {
    struct Case {
        std::string command;
        json extra;
    };
    const Case cases[] = {
        {"admin_banned_words_list", json::object()},
        {"admin_banned_words_add", {{"word", "x"}}},
        {"admin_banned_words_remove", {{"id", 1}}},
        {"admin_banned_words_set_active", {{"id", 1}, {"active", true}}},
    };
    for (const auto& c : cases) {
        json args = c.extra;
        args["token"] = tokens["plain"];
        EXPECT_EQ(err(c.command, args), "Accès refusé : modérer le contenu nécessite un rôle staff.") << c.command;
        // These commands take the token exactly as sent: a trailing space makes it an unknown
        // session, not a staff one.
        args["token"] = tokens["moderation"] + " ";
        EXPECT_EQ(err(c.command, args), "Session invalide.") << c.command;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM banned_words"), 0);
}

// The schema changes of the banned-words step by table layout: a table that
// has them gets none (every other node of a cluster would run, and fail,
// each change sent blindly), an older one gets those it lacks and keeps its
// words. A back end of its own runs the step alone, on one connection, whose
// count of ALTER statements tells what it sent.
TEST_F(ContentPolicyTest, TheUpgradeAltersOnlyWhatTheTableLacks) {
    // alters is the exact number of ALTER TABLE statements expected from the step. The older
    // layout needs three; once its language column exists, the two left replace the unique key on
    // word by one on word and language.
    struct Case {
        std::string layout;
        std::vector<std::string> before;  // run on a dropped table; empty: the current layout
        std::int64_t alters;
    };
    const std::string older =
        "CREATE TABLE banned_words (id BIGINT NOT NULL AUTO_INCREMENT, word VARCHAR(80) NOT NULL, active TINYINT(1) "
        "NOT NULL DEFAULT 1, added_by INT NULL, note VARCHAR(255) NULL, created_at TIMESTAMP NOT NULL DEFAULT "
        "current_timestamp(), PRIMARY KEY (id), UNIQUE KEY uniq_word (word), KEY idx_active (active)) ENGINE=InnoDB "
        "DEFAULT CHARSET=utf8mb4";
    // Order matters: the last case drops nothing and runs on the table that the third one has just
    // upgraded, as a restart would.
    const Case cases[] = {
        {"current", {}, 0},
        {"single-language", {older}, 3},
        {"language column added",
         {older, "ALTER TABLE banned_words ADD COLUMN lang VARCHAR(5) NOT NULL DEFAULT 'fr'"},
         2},
        {"upgraded by a previous start", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        if (!c.before.empty()) {
            conn->exec_text("DROP TABLE banned_words");
            for (const auto& statement : c.before) conn->exec_text(statement);
            // No language is given, since the oldest layout has no such column. The row must end
            // up as 'fr' through the column default.
            conn->exec_text("INSERT INTO banned_words (word) VALUES ('arnaque')");
        }
        const auto url = database().url();
        // The pool holds a single connection, so the step has to use the one whose counter is read
        // before and after it.
        Backend fresh([url] { return url; }, 1);
        auto pool = fresh.runtime.pool.get();
        // The connection is acquired inside the lambda so that it goes back to the pool on return.
        // Held any longer, it would leave the step without a connection. Com_alter_table counts
        // per session, which is why the connection id is returned with it.
        const auto session = [&] {
            auto session_conn = pool->acquire();
            return std::pair{
                session_conn->query_one("SELECT CONNECTION_ID()")->i64(0),
                std::stoll(session_conn->query_text("SHOW SESSION STATUS LIKE 'Com_alter_table'").at(0).str(1))};
        };
        const auto [id, alters_before] = session();
        auto ctx = test::routine_ctx(fresh);
        ensure_content_policy_schema(ctx);
        const auto [same_id, alters_after] = session();
        ASSERT_EQ(same_id, id) << "the step ran on a second connection";
        EXPECT_EQ(alters_after - alters_before, c.alters);
        const std::string index_rows =
            "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
            "'banned_words' AND ";
        EXPECT_EQ(count(index_rows + "INDEX_NAME = 'uniq_word'"), 0);
        EXPECT_EQ(count(index_rows + "INDEX_NAME = 'uniq_word_lang' AND NON_UNIQUE = 0"), 2);  // a row per column
        if (!c.before.empty()) {
            EXPECT_EQ(count("SELECT COUNT(*) FROM banned_words WHERE word = 'arnaque' AND lang = 'fr'"), 1);
        }
    }
    // The lease taken for the upgrade must not remain in the table once the step is over.
    EXPECT_EQ(count("SELECT COUNT(*) FROM run_once_leases WHERE name = 'banned_words_upgrade'"), 0);
}

}  // namespace
}  // namespace qzn
