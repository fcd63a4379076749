/*
 * Checks the stream chat commands, which store lines for a stream and read them back, against a
 * real database. The fixture creates the tables, empties them before each test and offers two ways
 * in: line() writes a row directly, to set up history, and post() goes through the command with
 * its checks. Posts are tested by their answer, the rows they leave and the entries they add to
 * the action log. Reads need no session, while posts do.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "accounts/antibot.hpp"
#include "community_support.hpp"
#include "staff/content_policy.hpp"
#include "streaming/stream_chat.hpp"
#include "support/long_cursors.hpp"

namespace qzn {
namespace {

constexpr const char* kBadChars = "stream_id contient des caractères invalides";
constexpr const char* kTooLong = "stream_id trop long (max 64)";

// Counts pieces, not bytes: repeat("é", 33) is 33 characters but 66 bytes in UTF-8, which the
// length cases below rely on.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

class StreamChatTest : public test::CommunityTest {
protected:
    void SetUp() override {
        CommunityTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // The tables must exist before the DELETE statements below run on them.
        ensure_stream_chat_table(ctx);
        ensure_content_policy_schema(ctx);
        ensure_antibot_schema(ctx);
        // Rows left by an earlier test would change the counts and pages checked here. DELETE does
        // not restart the id counter, so tests compare with the ids they were given and never with
        // fixed numbers.
        for (const char* table : {"stream_chat_messages", "user_action_log", "banned_words", "moderation_violations"})
            sql(std::string("DELETE FROM ") + table);
    }
    // A line stored straight in the table; its id.
    std::int64_t line(const std::string& stream_id, std::int32_t author, const std::string& pseudo,
                      const std::string& content) {
        // Skips the checks and lookups of a post, so a test can store a name that differs from the
        // author's present one. The avatar is the same fixed address on each line.
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO stream_chat_messages (stream_id, user_id, pseudo, avatar_url, content) VALUES "
                       "(?, ?, ?, 'https://a.test/p.png', ?)",
                       stream_id, author, pseudo, content)
                .last_insert_id);
    }
    json history(json extra) {
        // Reads "s1" unless the case names another stream, so most cases need to give nothing but
        // the fields they test.
        extra["streamId"] = extra.value("streamId", json("s1"));
        return ok("stream_chat_history", extra);
    }
    test::CallResult post(std::int32_t who, const std::string& stream_id, const std::string& content) {
        // Returns the result whether it succeeded or not, so that callers can examine either the
        // stored line or the error.
        return call("stream_chat_post", args(who, {{"streamId", stream_id}, {"content", content}}));
    }
    std::int64_t actions(std::int32_t who) {
        // Chat posts are logged under 'dm_send', the same action type as direct messages, so this
        // counts what a user has spent of the shared allowance.
        return count("SELECT COUNT(*) FROM user_action_log WHERE user_id = ? AND action_type = 'dm_send'", who);
    }
};

// Read and post must judge a stream id alike, so each case sends it through both commands.
TEST_F(StreamChatTest, StreamIdsAreTrimmedAndChecked) {
    struct Case {
        std::string id;
        const char* error;  // "" passes
    };
    // The limit of 64 is in bytes and is tested before the characters. 33 "é" take 66 bytes and
    // are too long; 10 take 20 bytes, pass the length test and fail on the characters instead.
    const Case cases[] = {
        {" abc ", ""},
        {std::string(64, 'a'), ""},
        {"live-1.cam:main_2", ""},
        {"   ", "stream_id requis"},
        {std::string(65, 'a'), kTooLong},
        {repeat("é", 33), kTooLong},
        {repeat("é", 10), kBadChars},
        {"a b", kBadChars},
        {"a#b", kBadChars},
    };
    const auto viewer = user("viewer");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto read = call("stream_chat_history", {{"streamId", c.id}});
        const auto sent = post(viewer, c.id, "");  // the id is checked before the text
        if (*c.error == '\0') {
            ASSERT_TRUE(read.ok) << read.error();
            EXPECT_EQ(read.value, json::array());
            // Reaching the error about the empty text proves that the id was accepted, without
            // storing a line.
            EXPECT_EQ(sent.error(), "Message vide");
        } else {
            EXPECT_EQ(read.error(), c.error);
            EXPECT_EQ(sent.error(), c.error);
        }
        // A bad stream id is reported before an expired session.
        EXPECT_EQ(err("stream_chat_post", {{"token", "nope"}, {"streamId", c.id}, {"content", "x"}}),
                  *c.error ? c.error : "Session expirée, reconnecte-toi");
    }
    // A cursor must be sent as a string; the number 7 is refused while the arguments are read.
    // rfind with position 0 tests that the message begins with this text.
    EXPECT_EQ(err("stream_chat_history", {{"streamId", "s1"}, {"sinceId", 7}}).rfind("invalid args `sinceId`", 0), 0u);
}

// Without a cursor the newest lines are read; with one, the oldest lines after it. Both pages are
// answered in ascending order.
TEST_F(StreamChatTest, HistoryLimitsAndSinceForms) {
    const auto author = user("auteur");
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 250; ++i) ids.push_back(line("s1", author, "auteur", "m" + std::to_string(i)));
    // This line has the highest id in the table. If the stream filter failed, the default page
    // would start at ids[171] instead of ids[170].
    line("s2", author, "auteur", "elsewhere");
    const auto first_id = [](const json& page) { return std::stoll(page.front()["id"].get<std::string>()); };
    const auto last_id = [](const json& page) { return std::stoll(page.back()["id"].get<std::string>()); };

    struct Case {
        const char* name;
        json args;
        std::size_t size;
        std::int64_t first;  // id of the first line answered
    };
    const auto since = [&](int index) { return std::to_string(ids[index]); };
    // 250 lines have indexes 0 to 249, so the newest 80 start at 170 and the newest 200 at 50.
    // Limits are brought into the range 1 to 200 rather than refused. A cursor is exclusive: after
    // ids[9] the page starts at ids[10].
    const Case cases[] = {
        {"default: newest 80", json::object(), 80, ids[170]},
        {"limit 0 reads 1", {{"limit", 0}}, 1, ids[249]},
        {"limit 1000 reads 200", {{"limit", 1000}}, 200, ids[50]},
        {"blank since is absent", {{"sinceId", "  "}, {"limit", 5}}, 5, ids[245]},
        {"empty since is absent", {{"sinceId", ""}, {"limit", 5}}, 5, ids[245]},
        {"null since is absent", {{"sinceId", nullptr}, {"limit", 5}}, 5, ids[245]},
        {"since with a plus sign", {{"sinceId", "+" + since(9)}, {"limit", 5}}, 5, ids[10]},
        {"since with spaces", {{"sinceId", " " + since(9) + " "}, {"limit", 5}}, 5, ids[10]},
        {"since 0 reads the oldest", {{"sinceId", "0"}, {"limit", 5}}, 5, ids[0]},
        {"negative since reads the oldest", {{"sinceId", "-3"}, {"limit", 5}}, 5, ids[0]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = history(c.args);
        ASSERT_EQ(page.size(), c.size);
        EXPECT_EQ(first_id(page), c.first);
        // A page of one line has the same first and last id, so 1 is added there to let the strict
        // comparison hold.
        EXPECT_LT(first_id(page), last_id(page) + (c.size == 1 ? 1 : 0));  // ascending
    }
    // Nothing follows the newest line, and an unknown stream has no lines; both answer an empty
    // list, not an error.
    EXPECT_EQ(history({{"sinceId", since(249)}}), json::array());
    EXPECT_EQ(history({{"streamId", "nothing-here"}}), json::array());
    // Trailing letters, a sign without digits, a fraction and a number too large for 64 bits are
    // all refused, whereas blank text above counts as no cursor.
    for (const char* bad : {"7a", "abc", "+", "-", "1.5", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(err("stream_chat_history", {{"streamId", "s1"}, {"sinceId", bad}}), "since_id invalide");
    }
}

// A cursor of mebibytes is refused with the sentence of any malformed one,
// and the next read of the history is answered.
TEST_F(StreamChatTest, LongCursorsAreRefusedAndHistoryGoesOn) {
    test::unmap_large_blocks_when_freed();
    const auto id = line("s1", user("auteur"), "auteur", "bonjour");
    for (const auto& cursor : test::long_cursors()) {
        SCOPED_TRACE(cursor.name);
        EXPECT_EQ(err("stream_chat_history", {{"streamId", "s1"}, {"sinceId", cursor.text}}), "since_id invalide");
        // Reading after each cursor shows that the refusal left the command usable and the stored
        // line unchanged.
        const auto page = history(json::object());
        ASSERT_EQ(page.size(), 1u);
        EXPECT_EQ(page[0]["id"], std::to_string(id));
    }
}

// The name shown is the author's trimmed nickname if there is one, otherwise the name stored with
// the line. Deleting a user therefore leaves the lines readable.
TEST_F(StreamChatTest, HistoryShowsCurrentNamesAndNewestProfile) {
    const auto named = user("named");
    const auto blank = user("blank");
    const auto gone = user("gone");
    const auto twice = user("twice");
    exec("UPDATE users SET nickname = '  Nick  ' WHERE id = ?", named);
    exec("UPDATE users SET nickname = '   ' WHERE id = ?", blank);
    // Two profile rows for one user, dated a day apart: the style must come from the newer one.
    exec(
        "INSERT INTO user_profiles (user_id, username_style, updated_at) VALUES (?, 'old', NOW() - INTERVAL 1 DAY), "
        "(?, '{\"c\":1}', NOW())",
        twice, twice);
    line("s1", named, "ancien", "a");
    line("s1", blank, "stored-blank", "b");
    line("s1", gone, "stored-gone", "c");
    line("s1", twice, "twice", "d");
    exec("DELETE FROM users WHERE id = ?", gone);

    // The limit makes duplicates visible: if the two profile rows doubled the last line, it would
    // take two of the three places and "stored-blank" would drop out.
    const auto page = history({{"limit", 3}});
    ASSERT_EQ(page.size(), 3u);  // two profile rows still give one line
    EXPECT_EQ(page[0]["pseudo"], "stored-blank");
    EXPECT_EQ(page[1]["pseudo"], "stored-gone");
    EXPECT_EQ(page[2]["pseudo"], "twice");
    EXPECT_EQ(page[2]["username_style"], "{\"c\":1}");
    const auto all = history(json::object());
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0]["pseudo"], "Nick");
    EXPECT_EQ(all[0]["username_style"], nullptr);
    EXPECT_EQ(all[0]["avatar_url"], "https://a.test/p.png");
    // The names are compared as a list, so their order counts as well.
    EXPECT_EQ(test::keys_of(all[0]), (std::vector<std::string>{"id", "stream_id", "user_id", "pseudo", "avatar_url",
                                                               "username_style", "content", "created_at"}));
    EXPECT_EQ(all[0]["user_id"], std::to_string(named));
    EXPECT_TRUE(
        std::regex_match(all[0]["created_at"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

TEST_F(StreamChatTest, PostStoresOneCheckedLine) {
    const auto star = user("star");
    const auto fan = user("fan");
    const auto plain = user("plain");
    exec("UPDATE users SET nickname = ' Fanny ' WHERE id = ?", fan);
    // Both rows belong to the same user and give no date; the row inserted last must supply the
    // avatar and the style.
    exec(
        "INSERT INTO user_profiles (user_id, avatar, username_style) VALUES (?, 'https://a.test/1.png', 's1'), (?, "
        "'https://a.test/2.png', 's2')",
        fan, fan);
    stream("live-1", star);

    struct Case {
        const char* name;
        std::int32_t who;
        std::string content;
        const char* error;  // "" stored
    };
    // Text length is counted in characters, unlike stream ids: 500 "é" are accepted although they
    // take 1000 bytes. Blank text is judged after trimming.
    const Case cases[] = {
        {"blank", fan, " \t\n ", "Message vide"},
        {"501 characters", fan, repeat("é", 501), "Message trop long (max 500 caractères)"},
        {"500 accented characters", fan, repeat("é", 500), ""},
        {"no profile, no nickname", plain, "  salut  ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = post(c.who, " live-1 ", c.content);
        if (*c.error) {
            EXPECT_EQ(r.error(), c.error);
        } else {
            EXPECT_TRUE(r.ok) << r.error();
        }
    }
    const auto page = history({{"streamId", "live-1"}});
    // Two of the four cases were accepted, so exactly two lines may be stored. They are found
    // under "live-1" although they were posted to " live-1 ".
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0]["pseudo"], "Fanny");
    EXPECT_EQ(page[0]["avatar_url"], "https://a.test/2.png");
    EXPECT_EQ(page[1]["content"], "salut");

    const auto sent = post(fan, "live-1", "  bonjour ").value;
    // The id and the time cannot be known beforehand, so they are copied from the answer; the
    // other fields are checked in full.
    EXPECT_EQ(sent.dump(), json({{"id", sent["id"]},
                                 {"stream_id", "live-1"},
                                 {"user_id", std::to_string(fan)},
                                 {"pseudo", "Fanny"},
                                 {"avatar_url", "https://a.test/2.png"},
                                 {"username_style", "s2"},
                                 {"content", "bonjour"},
                                 {"created_at", sent["created_at"]}})
                               .dump());
    EXPECT_TRUE(sent["id"].is_string());
    const auto bare = post(plain, "live-1", "x").value;
    // With no nickname and no profile the account name is used, and the avatar and style are null.
    EXPECT_EQ(bare["pseudo"], "plain");
    EXPECT_EQ(bare["avatar_url"], nullptr);
    EXPECT_EQ(bare["username_style"], nullptr);
    // The count of 2 covers "salut" and "x", and shows that a missing avatar is stored as NULL
    // rather than as empty text.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stream_chat_messages WHERE user_id = ? AND avatar_url IS NULL", plain), 2);
    EXPECT_EQ(err("stream_chat_post", {{"token", "nope"}, {"streamId", "live-1"}, {"content", "x"}}),
              "Session expirée, reconnecte-toi");
}

// The order of the checks decides what a refused post costs: a chat ban costs nothing, while a
// banned word uses up one action.
TEST_F(StreamChatTest, BannedWordsAllowanceAndChatBans) {
    const auto star = user("star");
    const auto other = user("other");
    const auto troll = user("troll");
    const auto talker = user("talker");
    stream("live-1", star);
    stream("live-2", other);
    sql("INSERT INTO banned_words (word, lang, active) VALUES ('patate', 'fr', 1)");

    // A banned word is refused after it spent the allowance, and recorded.
    const auto refused = post(talker, "live-1", "une patate");
    EXPECT_EQ(refused.error(), "Ce message contient un mot interdit par la politique de modération : « patate ».");
    EXPECT_EQ(actions(talker), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM moderation_violations WHERE user_id = ? AND source_type = 'chat_live' AND "
                    "source_ref = 'live-1'",
                    talker),
              1);

    // Banned by the streamer of this stream: refused before the allowance;
    // another streamer's ban does not count here.
    ban(star, troll);
    EXPECT_EQ(post(troll, "live-1", "coucou").error(), "Tu es banni du chat de cette chaîne.");
    EXPECT_EQ(actions(troll), 0);
    EXPECT_TRUE(post(troll, "live-2", "coucou").ok);
    // A stream id with no row in the streams table has no owner whose bans could apply, so the
    // post is accepted.
    EXPECT_TRUE(post(troll, "no-streams-row", "coucou").ok);

    // Direct messages and chat lines draw on one allowance.
    for (int i = actions(talker); i < 60; ++i)
        exec("INSERT INTO user_action_log (user_id, action_type) VALUES (?, 'dm_send')", talker);
    // The refused word had already logged one action, so the loop added 59 to reach 60, the point
    // at which the next post is refused. The start of the sentence is enough for the check.
    EXPECT_EQ(post(talker, "live-1", "encore").error().rfind("Limite atteinte : ", 0), 0u);
    // Neither the banned word nor the post over the allowance may leave a line in the chat.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stream_chat_messages WHERE user_id = ?", talker), 0);
}

}  // namespace
}  // namespace qzn
