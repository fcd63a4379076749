/*
 * Drives the video commands by name and checks both the JSON they answer and the rows they leave
 * in video_channels and videos_published. A channel has no command of its own here: it appears as
 * a side effect of its owner's first publication, so most tests publish before they look at
 * anything else. States that publishing does not produce, such as a past expiry, a follower count
 * or a deleted account, are written with SQL between two calls. Both video tables are emptied
 * before each test, and the helpers of PartyTest supply the accounts, the tokens and the database
 * access.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "party_support.hpp"
#include "streaming/media_highlights.hpp"
#include "streaming/media_video_channels.hpp"

namespace qzn {
namespace {

// The error texts are compared word for word, accents included, so rewording a message in a
// command means changing it here too.
constexpr const char* kOwnerOnly = "Seul le propriétaire de la chaîne peut modifier cette vidéo.";
constexpr const char* kVideoNotFound = "Vidéo introuvable.";
constexpr const char* kVideoUrl = "https://media.example.test/rec/1.webm";

// Gives each test two accounts, alice and bob, neither of which owns a channel yet. The helpers
// publish through the real command, so a row they create has passed the same checks as a user's.
class VideoChannelsTest : public test::PartyTest {
protected:
    // The order matters: the tables must exist before the DELETE statements name them, and the
    // accounts are created last, on emptied video tables.
    void SetUp() override {
        PartyTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_video_tables(ctx);
        // Publishing counts the owner's clips against his quota.
        ensure_highlights_table(ctx);
        // Several tests count whole tables or expect an empty directory, so rows of an earlier
        // test would break them. DELETE does not restart the id counter, so tests must take ids
        // from the answers and not expect them to begin at 1.
        sql("DELETE FROM videos_published");
        sql("DELETE FROM video_channels");
        alice = user("alice");
        bob = user("bob");
    }
    // Builds a valid record and lets the given fields replace or extend it. A null in fields is
    // stored as a null and does not remove the key, so a record that lacks a field has to be
    // written out in full, as the "no address" case does.
    json input(json fields = json::object()) const {
        json base = {{"title", "Ma game"}, {"video_url", kVideoUrl}};
        for (const auto& [k, v] : fields.items()) base[k] = v;
        return base;
    }
    // Hands back the raw result, for tests that expect a refusal or want to put a case name in the
    // failure message.
    test::CallResult publish(std::int32_t who, json record) {
        return call("video_publish_from_record", args(who, {{"input", std::move(record)}}));
    }
    // Publishes and answers the new video's id.
    std::int64_t video(std::int32_t who, json fields = json::object()) {
        // A failure is recorded without stopping the test, because the ASSERT macros cannot be
        // used in a function that returns a value. The caller then goes on with id 0.
        const auto r = publish(who, input(std::move(fields)));
        EXPECT_TRUE(r.ok) << r.error();
        return r.ok ? r.value["video_id"].get<std::int64_t>() : 0;
    }
    // Answers 0 when the user has no channel. MAX would hide a second channel of the same owner,
    // so tests about uniqueness count the rows instead.
    std::int64_t channel_of(std::int32_t who) {
        return count("SELECT COALESCE(MAX(id), 0) FROM video_channels WHERE owner_id = ?", who);
    }
    // Keeps the order of the list, so comparing the result with a vector checks the sorting as
    // well as the content.
    std::vector<std::int64_t> ids(const json& list) {
        std::vector<std::int64_t> out;
        for (const auto& item : list) out.push_back(item["id"].get<std::int64_t>());
        return out;
    }
    std::int32_t alice = 0;
    std::int32_t bob = 0;
};

// The channel name counts only at the moment the channel is created: a blank one gives the default
// name, and a later one is ignored.
TEST_F(VideoChannelsTest, FirstPublicationMakesTheChannelOnceAndKeepsItsName) {
    // The name holds only blanks and a tab, which counts as no name, hence "Ma chaîne" below.
    const auto first = ok("video_publish_from_record", args(alice, {{"input", input({{"channel_name", "  \t"}})}}));
    EXPECT_EQ(test::keys_of(first), (std::vector<std::string>{"channel_id", "video_id"}));
    const auto channel = first["channel_id"].get<std::int64_t>();
    EXPECT_EQ(channel, channel_of(alice));
    EXPECT_EQ(text("SELECT name FROM video_channels WHERE id = ?", channel), "Ma chaîne");

    // Alice already has a channel, so "Autre" must neither rename it nor open a second one; only
    // the video id is new.
    const auto second = ok("video_publish_from_record", args(alice, {{"input", input({{"channel_name", "Autre"}})}}));
    EXPECT_EQ(second["channel_id"], channel);
    EXPECT_NE(second["video_id"], first["video_id"]);
    EXPECT_EQ(count("SELECT COUNT(*) FROM video_channels"), 1);
    EXPECT_EQ(text("SELECT name FROM video_channels WHERE id = ?", channel), "Ma chaîne");

    // Bob's first publication names his own channel.
    const auto named = ok("video_publish_from_record", args(bob, {{"input", input({{"channel_name", " Bob TV "}})}}));
    // The blanks around " Bob TV " are removed before the name is stored.
    EXPECT_EQ(text("SELECT name FROM video_channels WHERE id = ?", named["channel_id"].get<std::int64_t>()), "Bob TV");

    // The size is unknown until the media host is measured; one month of
    // retention from the database clock.
    const auto id = first["video_id"].get<std::int64_t>();
    EXPECT_EQ(count("SELECT COUNT(*) FROM videos_published WHERE id = ? AND file_size IS NULL", id), 1);
    // The month is added by the database to the row's own published_at, so the check depends
    // neither on the clock of the test machine nor on the length of the month.
    EXPECT_EQ(count("SELECT COUNT(*) FROM videos_published WHERE id = ? AND expires_at = DATE_ADD(published_at, "
                    "INTERVAL 1 MONTH)",
                    id),
              1);
}

// Each record has something that must be refused, and the counts after the loop show that no
// refusal left a row behind.
TEST_F(VideoChannelsTest, PublicationRefusalsWriteNothing) {
    struct Case {
        const char* name;
        json record;
        std::string error;  // a prefix for argument errors
    };
    // The first case is wrong twice, and the title's message must win, which fixes the order of
    // the checks. The arrays of 7 and 9 sit on both sides of the accepted length: a record in
    // array form needs exactly 8 entries, with nulls for what is not given.
    const Case cases[] = {
        {"blank title before blank address", input({{"title", "  "}, {"video_url", " "}}), "Le titre est requis."},
        {"blank address", input({{"video_url", " \n "}}), "L'URL de la vidéo est requise."},
        {"address of another scheme", input({{"video_url", "file:///etc/passwd"}}),
         "L'URL de la vidéo doit commencer par http:// ou https://."},
        {"thumbnail of another scheme", input({{"thumbnail_url", "javascript:alert(1)"}}),
         "L'URL de la miniature doit commencer par http:// ou https://."},
        {"no address", json{{"title", "x"}},
         "invalid args `input` for command `video_publish_from_record`: missing field `video_url`"},
        {"fractional duration", input({{"duration_sec", 12.5}}), "invalid args `input`"},
        {"title as a number", input({{"title", 5}}), "invalid args `input`"},
        {"tags as an array", input({{"tags", json::array({"fps"})}}), "invalid args `input`"},
        {"array of 7", json::array({"t", kVideoUrl, nullptr, nullptr, nullptr, nullptr, nullptr}),
         "invalid args `input` for command `video_publish_from_record`: invalid length 7"},
        {"array of 9", json::array({"t", kVideoUrl, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}),
         "invalid args `input` for command `video_publish_from_record`: invalid length 9"},
        {"tags that are not JSON", input({{"tags", "[\"a\","}}), "Le champ « tags » n'est pas un JSON valide."},
    };
    for (const auto& c : cases) {
        const auto r = publish(alice, c.record);
        EXPECT_FALSE(r.ok) << c.name;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // "starts with" test: 0 on a match, npos otherwise. It leaves the tail of an argument
        // error free to change.
        EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << c.name << ": " << r.error();
    }
    // Every value is checked before the first publication makes the channel.
    EXPECT_EQ(count("SELECT COUNT(*) FROM videos_published"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM video_channels"), 0);
    // The record is valid here, so only the unknown token can be the reason for the refusal.
    EXPECT_EQ(err("video_publish_from_record", {{"token", "nope"}, {"input", input()}}),
              "Session expirée, reconnecte-toi");
}

// Publishes each record and reads it back with video_get, so storing and reading are checked
// together.
TEST_F(VideoChannelsTest, PublicationStoresOptionalFieldsAsGiven) {
    struct Case {
        const char* name;
        json record;
        json expected;  // the fields of video_get that differ from the defaults
    };
    // All cases publish as alice, so the videos pile up on one channel and each is fetched by its
    // own id. Absent and null fields both read back as null, while an empty description stays an
    // empty text. In the array form the position decides the field: title, address, description,
    // duration, thumbnail, category, tags. Tags are passed and answered as JSON text, not as an
    // array.
    const Case cases[] = {
        {"unknown keys ignored, null category",
         input({{"extra", 1}, {"category", nullptr}}),
         {{"category", nullptr}, {"description", nullptr}, {"tags", nullptr}, {"duration_sec", nullptr}}},
        {"empty description stays empty", input({{"description", ""}}), {{"description", ""}}},
        {"trimmed title and address",
         input({{"title", "  Ace  "}, {"video_url", std::string(" ") + kVideoUrl + " "}}),
         {{"title", "Ace"}, {"video_url", kVideoUrl}}},
        {"array form",
         json::array({"Arr", kVideoUrl, "d", 90, "https://i.test/t.jpg", "fps", "[\"a\", \"b\"]", nullptr}),
         {{"title", "Arr"},
          {"description", "d"},
          {"duration_sec", 90},
          {"thumbnail_url", "https://i.test/t.jpg"},
          {"category", "fps"},
          {"tags", "[\"a\", \"b\"]"}}},
    };
    for (const auto& c : cases) {
        const auto r = publish(alice, c.record);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
        const auto got = ok("video_get", args(alice, {{"videoId", r.value["video_id"]}}));
        for (const auto& [k, v] : c.expected.items()) EXPECT_EQ(got[k], v) << c.name << " " << k;
    }
}

// Writes awkward values straight into the tables and checks how the command presents them to a
// user who does not own the video.
TEST_F(VideoChannelsTest, VideoGetAnswersTheStoredRecord) {
    const auto id = video(alice, {{"description", "desc"}, {"category", "fps"}, {"tags", "[\"x\"]"}});
    // There is no WHERE clause because alice's channel is the only one at this point. The blanks
    // bypass any trimming done on writing, so the clean address expected below must come from the
    // reading side.
    sql("UPDATE video_channels SET avatar_url = '  https://a.test/c.png  '");
    // Expired videos are still answered.
    exec(
        "UPDATE videos_published SET expires_at = NOW() - INTERVAL 1 DAY, published_at = '2025-03-01 18:04:05' "
        "WHERE id = ?",
        id);
    // Bob is not the owner, and his token is wrapped in blanks and a tab: reading needs only a
    // valid session, and the token is trimmed first.
    const auto got = ok("video_get", {{"token", "  " + token(bob) + "\t"}, {"videoId", id}});
    // The vectors are compared element by element, so moving a key in the answer fails this check
    // just as adding or dropping one does.
    EXPECT_EQ(test::keys_of(got),
              (std::vector<std::string>{"id", "channel_id", "channel_name", "channel_avatar_url", "title",
                                        "description", "duration_sec", "video_url", "thumbnail_url", "views", "likes",
                                        "category", "tags", "published_at"}));
    EXPECT_EQ(got["id"], id);
    EXPECT_EQ(got["channel_id"], channel_of(alice));
    EXPECT_EQ(got["channel_name"], "Ma chaîne");
    EXPECT_EQ(got["channel_avatar_url"], "https://a.test/c.png");
    EXPECT_EQ(got["description"], "desc");
    EXPECT_EQ(got["duration_sec"], nullptr);
    EXPECT_EQ(got["thumbnail_url"], nullptr);
    EXPECT_EQ(got["views"], 0);
    EXPECT_EQ(got["tags"], "[\"x\"]");
    // The stored '2025-03-01 18:04:05' is answered in ISO form with a T and a Z, its digits
    // unchanged.
    EXPECT_EQ(got["published_at"], "2025-03-01T18:04:05Z");
    EXPECT_EQ(err("video_get", args(bob, {{"videoId", id + 1000}})), kVideoNotFound);
}

// An update changes only the fields that carry a value; the title has the extra rule that a blank
// one is ignored.
TEST_F(VideoChannelsTest, MetadataUpdatesKeepWhatIsNotGiven) {
    const auto id = video(alice, {{"description", "d0"}, {"category", "c0"}, {"tags", "[0]"}});
    struct Case {
        const char* name;
        json record;
        json expected;  // title, description, category, tags after the update
    };
    // The cases build on each other, so their order matters. For instance the third sets the
    // category to "c1", and every later case expects "c1" although none gives it again; the
    // description emptied in the fifth is still empty in the sixth.
    const Case cases[] = {
        {"empty object", json::object(), {"Ma game", "d0", "c0", "[0]"}},
        {"empty array is not four fields", json::array(), {"Ma game", "d0", "c0", "[0]"}},
        {"blank title kept", {{"title", "   "}, {"category", "c1"}}, {"Ma game", "d0", "c1", "[0]"}},
        {"null never clears", {{"description", nullptr}, {"tags", nullptr}}, {"Ma game", "d0", "c1", "[0]"}},
        {"empty text overwrites", {{"description", ""}}, {"Ma game", "", "c1", "[0]"}},
        {"trimmed title, array form", json::array({" Neuf ", nullptr, nullptr, "[1]"}), {"Neuf", "", "c1", "[1]"}},
    };
    for (const auto& c : cases) {
        const auto r = call("video_update_meta", args(alice, {{"videoId", id}, {"input", c.record}}));
        // The empty array is the one refused case: it is read as a record of length 0, unlike the
        // empty object, which is a valid update that changes nothing. The stored fields are
        // compared after the refusal too.
        if (c.record.is_array() && c.record.empty()) {
            EXPECT_EQ(r.error().rfind("invalid args `input` for command `video_update_meta`: invalid length 0", 0), 0u)
                << r.error();
        } else {
            ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
            EXPECT_EQ(r.value, nullptr);
        }
        const auto got = ok("video_get", args(alice, {{"videoId", id}}));
        // Four plain values in braces make a JSON array, because the library builds an object only
        // when every element is a pair beginning with a text. The extra parentheses keep the
        // commas from splitting the macro's arguments.
        EXPECT_EQ((json{got["title"], got["description"], got["category"], got["tags"]}), c.expected) << c.name;
    }
    // Only the owner: not another user, not staff, and no such video.
    exec("UPDATE users SET staff_role = 'super_admin' WHERE id = ?", bob);
    EXPECT_EQ(err("video_update_meta", args(bob, {{"videoId", id}, {"input", {{"title", "volé"}}}})), kOwnerOnly);
    EXPECT_EQ(err("video_update_meta", args(alice, {{"videoId", id + 99}, {"input", json::object()}})), kVideoNotFound);
    // "Neuf" comes from the last case above, so the refused title "volé" was not written.
    EXPECT_EQ(text("SELECT title FROM videos_published WHERE id = ?", id), "Neuf");
}

// Deleting follows the same ownership rule as updating, and removes the video but not its channel.
TEST_F(VideoChannelsTest, OnlyTheOwnerDeletes) {
    const auto id = video(alice);
    // This is the staff role named owner, which says nothing about who owns the channel; bob must
    // still be refused.
    exec("UPDATE users SET staff_role = 'owner' WHERE id = ?", bob);
    EXPECT_EQ(err("video_delete", args(bob, {{"videoId", id}})), kOwnerOnly);
    EXPECT_EQ(count("SELECT COUNT(*) FROM videos_published WHERE id = ?", id), 1);
    EXPECT_EQ(err("video_delete", args(alice, {{"videoId", id + 5}})), kVideoNotFound);
    EXPECT_EQ(ok("video_delete", args(alice, {{"videoId", id}})), nullptr);
    EXPECT_EQ(err("video_get", args(alice, {{"videoId", id}})), kVideoNotFound);
    // A second delete is an error and not a silent success, so callers must be ready for "not
    // found" when they repeat one.
    EXPECT_EQ(err("video_delete", args(alice, {{"videoId", id}})), kVideoNotFound);
    // The channel stays.
    EXPECT_EQ(count("SELECT COUNT(*) FROM video_channels WHERE owner_id = ?", alice), 1);
}

// The forms are no filter, category, channel, and both together. Videos are created in the order
// a1, a2, b1, b2, so each expected list is the reverse of that order with the filtered ones left
// out.
TEST_F(VideoChannelsTest, TheFourListForms) {
    const auto a1 = video(alice, {{"category", "fps"}, {"description", "hidden"}});
    const auto a2 = video(alice, {{"category", "moba"}});
    const auto b1 = video(bob, {{"category", "fps"}});
    const auto b2 = video(bob);
    // Expired videos are listed like the others.
    exec("UPDATE videos_published SET expires_at = NOW() - INTERVAL 1 DAY WHERE id = ?", a1);
    const auto achan = channel_of(alice);
    struct Case {
        const char* name;
        json fields;
        std::vector<std::int64_t> expected;  // newest first
    };
    // A blank category and a null channel both mean "no filter", and a category is trimmed before
    // it is compared. Filters that match nothing, such as a channel id far above the two that
    // exist, give an empty list and not an error.
    const Case cases[] = {
        {"everything", json::object(), {b2, b1, a2, a1}},
        {"blank category is no filter", {{"category", "  "}, {"channelId", nullptr}}, {b2, b1, a2, a1}},
        {"category", {{"category", " fps "}}, {b1, a1}},
        {"channel", {{"channelId", achan}}, {a2, a1}},
        {"channel and category", {{"channelId", achan}, {"category", "fps"}}, {a1}},
        {"channel without videos", {{"channelId", achan + 100}}, {}},
        {"unknown category", {{"category", "rts"}}, {}},
    };
    for (const auto& c : cases) {
        const auto list = ok("videos_list_published", args(bob, c.fields));
        EXPECT_EQ(ids(list), c.expected) << c.name;
        // Only a1 was published with a description, "hidden", so its null here shows that the list
        // withholds the text.
        for (const auto& item : list) EXPECT_EQ(item["description"], nullptr) << c.name;
    }
    const auto first = ok("videos_list_published", args(bob))[0];
    // As many keys as video_get answers: the description key is still present in a list, only its
    // value is null.
    EXPECT_EQ(first.size(), 14u);
    EXPECT_EQ(first["channel_avatar_url"], nullptr);
    // The channel id must be a number; the text "1" is refused and not converted.
    EXPECT_EQ(err("videos_list_published", args(bob, {{"channelId", "1"}})).rfind("invalid args `channelId`", 0), 0u);
}

// Prepares one channel for each rule of the directory: bob for the followers, carol and alice for
// the age and the avatars, and gone for a channel whose owner has no account.
TEST_F(VideoChannelsTest, ChannelDirectoryAndChannelRecord) {
    // With no channel at all the answer is an empty array, not null.
    EXPECT_EQ(ok("video_channels_list", args(alice)), json::array());
    const auto carol = user("carol");
    const auto gone = user("gone");
    video(alice);
    video(bob);
    video(carol);
    video(gone);
    // With 7 followers bob leads. Carol and alice are left equal, so alice's channel is aged by a
    // day to place it after carol's.
    exec("UPDATE video_channels SET followers_count = 7 WHERE owner_id = ?", bob);
    exec("UPDATE video_channels SET created_at = NOW() - INTERVAL 1 DAY WHERE owner_id = ?", alice);
    exec("UPDATE video_channels SET avatar_url = '' WHERE owner_id = ?", carol);
    exec("UPDATE users SET avatar_url = '  ' WHERE id = ?", alice);
    exec("UPDATE users SET avatar_url = ' https://a.test/b.png ' WHERE id = ?", bob);
    // Read before the account is deleted, so the id stays known whatever that deletion does to the
    // channel row.
    const auto gone_channel = channel_of(gone);
    exec("DELETE FROM users WHERE id = ?", gone);

    const auto list = ok("video_channels_list", {{"token", " " + token(carol) + " "}});
    std::vector<std::int32_t> owners;
    for (const auto& c : list) owners.push_back(c["owner_id"].get<std::int32_t>());
    // Most followers first, then the newest; an owner without account is left out.
    EXPECT_EQ(owners, (std::vector<std::int32_t>{bob, carol, alice}));
    EXPECT_EQ(test::keys_of(list[0]),
              (std::vector<std::string>{"id", "owner_id", "owner_username", "owner_avatar_url", "name", "avatar_url",
                                        "followers_count", "created_at"}));
    EXPECT_EQ(list[0]["owner_username"], "bob");
    EXPECT_EQ(list[0]["owner_avatar_url"], "https://a.test/b.png");
    EXPECT_EQ(list[0]["followers_count"], 7);
    EXPECT_EQ(list[0]["avatar_url"], nullptr);
    // The two avatars follow different rules: an empty channel avatar is answered as it is stored,
    // while the owner's blank avatar, checked on list[2], becomes null.
    EXPECT_EQ(list[1]["avatar_url"], "");
    EXPECT_EQ(list[1]["owner_avatar_url"], nullptr);
    EXPECT_EQ(list[2]["owner_avatar_url"], nullptr);

    // The single record must equal the directory entry as a whole, so a field added to one command
    // has to be added to the other.
    EXPECT_EQ(ok("video_channel_get", args(alice, {{"channelId", channel_of(bob)}})), list[0]);
    // A channel whose owner is gone reads exactly like one that was never there.
    EXPECT_EQ(err("video_channel_get", args(alice, {{"channelId", gone_channel}})), "Chaîne introuvable.");
    EXPECT_EQ(err("video_channel_get", args(alice, {{"channelId", gone_channel + 50}})), "Chaîne introuvable.");
    EXPECT_EQ(err("video_channels_list", {{"token", "x"}}), "Session expirée, reconnecte-toi");
}

TEST_F(VideoChannelsTest, DirectoryHoldsAHundredChannels) {
    // 101 owners straight in the tables; the oldest of the least followed drops out.
    sql("INSERT INTO users (username, email, password) SELECT CONCAT('u', seq), CONCAT('u', seq, '@x.test'), 'x' "
        "FROM seq_1_to_101");
    // The number in the username becomes the channel's age in minutes: u1 is one minute old, u101
    // is 101 minutes old. Alice and bob have not published, so these are the only channels.
    sql("INSERT INTO video_channels (owner_id, name, followers_count, created_at) SELECT u.id, u.username, 1, "
        "NOW() - INTERVAL CAST(SUBSTRING(u.username, 2) AS UNSIGNED) MINUTE FROM users u WHERE u.username LIKE 'u%'");
    // Leaves u2 to u100 with one follower, which fills positions 0 to 98 from newest to oldest and
    // puts u100 at 98. Of the two without followers, the newer u1 takes position 99 and u101 falls
    // off.
    exec("UPDATE video_channels SET followers_count = 0 WHERE name IN ('u1', 'u101')");
    const auto list = ok("video_channels_list", args(alice));
    // Stops the test on a wrong size, since the next lines read positions 98 and 99.
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list[98]["name"], "u100");
    EXPECT_EQ(list[99]["name"], "u1");
}

// Several first publications of one owner may each find no channel. Every one of them must still
// succeed, and they must all end up on the same channel.
TEST_F(VideoChannelsTest, RacingFirstPublicationsShareOneChannel) {
    std::vector<std::future<test::CallResult>> runs;
    // The launch policy forces a thread per call; without it the library may postpone each call
    // until get() and run them one after the other, with no race at all.
    for (int i = 0; i < 6; ++i) runs.push_back(std::async(std::launch::async, [&] { return publish(alice, input()); }));
    for (auto& run : runs) {
        const auto r = run.get();
        EXPECT_TRUE(r.ok) << r.error();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM video_channels"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM videos_published"), 6);
}

// SetUp has already run this step once, so the calls below are repeats on existing tables that
// hold data.
TEST_F(VideoChannelsTest, TablesStepIsIdempotentAndBackfillsExpiry) {
    const auto id = video(alice);
    // Puts the row in the state of a video without an expiry. The 31st of January is chosen by
    // value: a month later has no 31st, so the database settles on the last day of February.
    exec("UPDATE videos_published SET expires_at = NULL, published_at = '2026-01-31 10:00:00' WHERE id = ?", id);
    auto ctx = test::routine_ctx(*backend_);
    // The first call has to fill in the missing expiry, and the second must leave that value and
    // the index as they are.
    ensure_video_tables(ctx);
    ensure_video_tables(ctx);
    EXPECT_EQ(text("SELECT DATE_FORMAT(expires_at, '%Y-%m-%d %H:%i:%s') FROM videos_published WHERE id = ?", id),
              "2026-02-28 10:00:00");
    // This catalogue has one row per column of an index, so a count of 1 means that the index
    // exists once and covers a single column.
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'videos_published' AND INDEX_NAME = 'idx_published'"),
              1);
}

}  // namespace
}  // namespace qzn
