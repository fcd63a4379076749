/*
 * Checks how stored videos and clips expire, are renewed and count against a player's storage
 * quota. Rows go straight into the tables with an expiry computed on the database's clock and,
 * where the quota matters, an invented size, so gigabytes need no real files. The quota fixture
 * builds on the plain one and adds an SFTP server holding small real files, whose sizes are
 * measured remotely. The tests then go through the commands, or call the size probe and the quota
 * check directly, and compare messages, sizes and rows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/network_settings.hpp"
#include "party_support.hpp"
#include "streaming/media_highlights.hpp"
#include "streaming/media_storage.hpp"
#include "streaming/media_video_channels.hpp"
#include "support/sftp_server.hpp"

namespace qzn {
namespace {

constexpr const char* kRenewed = "Média renouvelé pour 1 mois.";
constexpr const char* kNotFound = "Média introuvable ou déjà supprimé.";
constexpr const char* kUnknownKind = "Type de média inconnu (attendu : vod | clip).";
// 1024 * 1024 * 1024 bytes. The quotas are counted in this unit although the messages write "Go".
constexpr std::int64_t kGiB = 1073741824;

// The amounts are passed as text with one decimal, so the expected rounding is part of each case.
std::string quota_text(const std::string& quota, const std::string& used) {
    return "Quota de stockage atteint : ton rang autorise " + quota + " Go (utilisé : " + used +
           " Go). Supprime d'anciens médias ou attends leur expiration.";
}

class MediaStorageTest : public test::PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_video_tables(ctx);
        ensure_highlights_table(ctx);
        sql("DELETE FROM highlights");
        // Videos point to their channel through channel_id, so they are removed before the
        // channels.
        sql("DELETE FROM videos_published");
        sql("DELETE FROM video_channels");
        alice = user("alice");
        bob = user("bob");
    }

    // Gives the owner's channel, creating it on first use, so several videos of one owner share a
    // channel. COALESCE turns "no row" into 0, which the next line takes as none found.
    std::int64_t channel_of(std::int32_t owner) {
        const auto found = count("SELECT COALESCE(MAX(id), 0) FROM video_channels WHERE owner_id = ?", owner);
        if (found) return found;
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO video_channels (owner_id, name) VALUES (?, 'chaîne')", owner).last_insert_id);
    }
    // A video straight in the table, ending at `expires` (an SQL expression
    // on NOW()); its id.
    std::int64_t video(std::int32_t owner, const std::string& expires, const std::string& title = "Ma VOD",
                       std::optional<std::int64_t> size = std::nullopt) {
        // `expires` is joined into the statement because a bound parameter would arrive as a plain
        // value and not be evaluated. An absent `size` is stored as NULL, meaning that the size is
        // unknown.
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO videos_published (channel_id, title, video_url, file_size, expires_at) VALUES (?, "
                       "?, 'https://media.test/files/v.mp4', ?, " +
                           expires + ")",
                       channel_of(owner), title, size)
                .last_insert_id);
    }
    // Unlike a video, a clip belongs to the player directly and needs no channel. An absent game
    // or address is stored as NULL, which is a different input from an empty string.
    std::int64_t clip(std::int32_t owner, const std::string& expires, std::optional<std::string> game = "Valorant",
                      std::optional<std::string> url = "https://media.test/files/c.mp4",
                      std::optional<std::int64_t> size = std::nullopt) {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO highlights (player_id, game, kind, video_url, file_size, expires_at) VALUES (?, ?, "
                       "'clutch', ?, ?, " +
                           expires + ")",
                       owner, game, url, size)
                .last_insert_id);
    }
    json expiring(std::int32_t who) { return ok("media_expiring_list", args(who)); }
    // Writes each item as "kind:label" in the order received, so one comparison covers the mix of
    // videos and clips, their labels and their order.
    std::vector<std::string> listed(std::int32_t who) {
        std::vector<std::string> out;
        for (const auto& item : expiring(who))
            out.push_back(item["kind"].get<std::string>() + ":" + item["label"].get<std::string>());
        return out;
    }
    // Builds the arguments without calling anything; the caller passes them to `ok` or `err`,
    // depending on what it expects.
    json renew(std::int32_t who, const std::string& kind, std::int64_t id) {
        return {{"token", token(who)}, {"kind", kind}, {"id", id}};
    }

    std::int32_t alice = 0;
    std::int32_t bob = 0;
};

// The same, with the media host served by the SFTP test server.
class MediaQuotaTest : public MediaStorageTest {
protected:
    void SetUp() override {
        MediaStorageTest::SetUp();
        server_ = std::make_unique<test::SftpTestServer>();
        test::SftpTestServer::store_account();
        // This replaces the whole settings object, so the web root below has to be set afterwards
        // or it would be overwritten.
        net() = server_->settings();
        // The server's shell sees its real folders (only its SFTP side is
        // rooted), so the web root is named as the shell sees it.
        net().media_web_root = (server_->root() / "web").string();
    }
    void TearDown() override {
        // Torn down in the reverse order of SetUp: the server goes first, then what the base
        // fixture holds.
        server_.reset();
        MediaStorageTest::TearDown();
    }
    // Returns the settings held by the backend, not a copy, so a change made through it applies to
    // the next measurement. They must already be registered, as the pointer found is dereferenced
    // directly.
    NetworkSettings& net() { return *backend_->runtime.states.find<NetworkSettings>(); }

    // A file of `size` bytes on the media host; its public address.
    std::string hosted(const std::string& relative, std::size_t size) {
        const auto path = server_->published(relative);
        // Opening an output file does not create its folders. The temporary stream on the next
        // line closes at the end of its statement, so the bytes are written before the address is
        // handed out.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'v');
        return std::string(test::SftpTestServer::kPublicBase) + "/" + relative;
    }
    // Asks the probe directly, without a command or a session; -1 means that no size could be
    // obtained.
    std::int64_t size_of(const std::string& url) {
        auto ctx = test::routine_ctx(*backend_);
        return remote_file_size(ctx, url);
    }
    // An empty result means that the file was accepted. Only a CommandError is turned into text;
    // another exception would leave this function and fail the test.
    std::string quota_failure(const std::string& tier, std::int64_t new_size, std::int32_t who) {
        auto ctx = test::routine_ctx(*backend_);
        try {
            check_storage_quota(ctx, tier, new_size, who);
            return "";
        } catch (const CommandError& e) {
            return e.what();
        }
    }
    test::CallResult publish(std::int32_t who, const std::string& url) {
        return call("video_publish_from_record", args(who, {{"input", {{"title", "Ma game"}, {"video_url", url}}}}));
    }
    // No video address is filled in by default, so a call without `fields` records a clip that has
    // no file to measure.
    test::CallResult record(std::int32_t who, json fields = json::object()) {
        json in = {{"player_id", who}, {"kind", "ace"}};
        for (const auto& [k, v] : fields.items()) in[k] = v;
        return call("highlight_record", args(who, {{"input", std::move(in)}}));
    }

    std::unique_ptr<test::SftpTestServer> server_;
};

TEST_F(MediaStorageTest, ExpiringListHoldsTheWeekAheadAndEverythingPast) {
    EXPECT_EQ(expiring(alice), json::array());
    // Exactly seven days is still inside the window, while the next video, one hour further, stays
    // out.
    video(alice, "DATE_ADD(NOW(), INTERVAL 7 DAY)", "edge");
    video(alice, "DATE_ADD(NOW(), INTERVAL 7 DAY) + INTERVAL 1 HOUR", "later");
    // An empty title is listed as "VOD".
    video(alice, "DATE_SUB(NOW(), INTERVAL 1 YEAR)", "");
    // Without a game, the label falls back to the kind, "clutch". The next clip shows that an
    // empty game is treated like a missing one.
    clip(alice, "NOW()", std::nullopt, std::nullopt);
    clip(alice, "DATE_ADD(NOW(), INTERVAL 2 DAY)", "");
    video(alice, "DATE_ADD(NOW(), INTERVAL 3 DAY)", "three");
    // Someone else's media never shows.
    video(bob, "NOW()", "bob's");
    clip(bob, "NOW()");

    // Five are expected: a year ago, now, and in two, three and seven days. The size is an ASSERT
    // because the items are read by index below.
    const auto list = expiring(alice);
    ASSERT_EQ(list.size(), 5u) << list.dump();
    EXPECT_EQ(test::keys_of(list[0]),
              (std::vector<std::string>{"kind", "id", "label", "url", "expires_at", "grace_until", "expired"}));
    // Chronological, videos and clips mixed: a clip ending before a video
    // comes first although videos are read first.
    EXPECT_EQ(listed(alice),
              (std::vector<std::string>{"vod:VOD", "clip:clutch", "clip:clutch", "vod:three", "vod:edge"}));
    // A year ago: expired, its grace week long gone, in the stored form.
    EXPECT_TRUE(list[0]["expired"].get<bool>());
    // The expected text is formatted by the database from the stored row, which keeps the test's
    // own clock and time zone out of it. The empty title picks out the year-old video.
    EXPECT_EQ(list[0]["expires_at"],
              text("SELECT DATE_FORMAT(expires_at, '%Y-%m-%dT%H:%i:%sZ') FROM videos_published WHERE title = ''"));
    EXPECT_EQ(list[0]["grace_until"], text("SELECT DATE_FORMAT(DATE_ADD(expires_at, INTERVAL 7 DAY), "
                                           "'%Y-%m-%dT%H:%i:%sZ') FROM videos_published WHERE title = ''"));
    EXPECT_EQ(list[0]["url"], "https://media.test/files/v.mp4");
    // Ending now is already expired; a clip without an address answers "".
    EXPECT_TRUE(list[1]["expired"].get<bool>());
    // The two clips carry the same label, so their addresses tell them apart: the one ending now
    // has none and the one ending in two days has one.
    EXPECT_EQ(list[1]["url"], "");
    EXPECT_FALSE(list[2]["expired"].get<bool>());
    EXPECT_EQ(list[2]["url"], "https://media.test/files/c.mp4");
    EXPECT_FALSE(list[4]["expired"].get<bool>());
    EXPECT_TRUE(list[0]["id"].is_number_integer());

    EXPECT_EQ(err("media_expiring_list", {{"token", "nope"}}), "Session expirée, reconnecte-toi");
}

TEST_F(MediaStorageTest, RenewalAddsAMonthToTheLaterOfEndAndNow) {
    const auto running = video(alice, "DATE_ADD(NOW(), INTERVAL 10 DAY)");
    const auto lapsed = clip(alice, "DATE_SUB(NOW(), INTERVAL 7 DAY)");
    const auto bobs = video(bob, "DATE_ADD(NOW(), INTERVAL 1 DAY)");
    // The table name is joined into the query because a placeholder can stand for a value but not
    // for a name.
    const auto end_of = [&](const std::string& table, std::int64_t id) {
        return text("SELECT DATE_FORMAT(expires_at, '%Y-%m-%d %H:%i:%s') FROM " + table + " WHERE id = ?", id);
    };
    const auto before = end_of("videos_published", running);
    const auto bobs_end = end_of("videos_published", bobs);

    struct Case {
        std::int32_t who;
        std::string kind;
        std::int64_t id;
        std::string answer;
    };
    // The kind must be exactly "vod" or "clip": capitals, a leading blank or a plural are refused
    // even with an id that exists. Someone else's media gets the same answer as an id that does
    // not exist.
    const Case refused[] = {
        {alice, "VOD", running, kUnknownKind},  {alice, " vod", running, kUnknownKind},
        {alice, "clips", lapsed, kUnknownKind}, {alice, "vod", bobs, kNotFound},
        {bob, "clip", lapsed, kNotFound},       {alice, "vod", 999999, kNotFound},
    };
    for (const auto& c : refused) EXPECT_EQ(err("media_renew", renew(c.who, c.kind, c.id)), c.answer) << c.kind;
    // The refusals above must not have moved any date, including that of Bob's video, which Alice
    // tried to renew.
    EXPECT_EQ(end_of("videos_published", running), before);
    EXPECT_EQ(end_of("videos_published", bobs), bobs_end);
    EXPECT_EQ(err("media_renew", {{"token", ""}, {"kind", "vod"}, {"id", running}}), "Session expirée, reconnecte-toi");

    EXPECT_EQ(ok("media_renew", renew(alice, "vod", running)), kRenewed);
    // The database works out the expected end from the old one, so the match is exact to the
    // second and holds for months of any length.
    EXPECT_EQ(count("SELECT COUNT(*) FROM videos_published WHERE id = ? AND expires_at = DATE_ADD(?, INTERVAL 1 MONTH)",
                    running, before),
              1);
    // Expired last week: a month from now, not from its old end.
    EXPECT_EQ(ok("media_renew", renew(alice, "clip", lapsed)), kRenewed);
    // This end counts from the moment of renewal, and NOW() has moved on since, so the difference
    // is zero or a few seconds. Counting from the old end would leave it about a week behind.
    const auto behind = count(
        "SELECT TIMESTAMPDIFF(SECOND, expires_at, DATE_ADD(NOW(), INTERVAL 1 MONTH)) FROM highlights WHERE id = ?",
        lapsed);
    EXPECT_TRUE(behind >= 0 && behind <= 5)
        << behind << " " << text("SELECT CONCAT(expires_at, ' ', NOW()) FROM highlights WHERE id = ?", lapsed);
    // A second renewal adds another month to the first one's end.
    ok("media_renew", renew(alice, "vod", running));
    // Two single months are added in turn, which is not always the same as two at once: 31 January
    // gives 28 February and then 28 March in a common year, whereas INTERVAL 2 MONTH gives 31
    // March.
    EXPECT_EQ(count("SELECT COUNT(*) FROM videos_published WHERE id = ? AND expires_at = DATE_ADD(DATE_ADD(?, INTERVAL "
                    "1 MONTH), "
                    "INTERVAL 1 MONTH)",
                    running, before),
              1);
    // Both of Alice's items now end a month or more ahead, beyond the week that the list covers.
    EXPECT_EQ(expiring(alice), json::array());
}

TEST_F(MediaQuotaTest, SizeProbeAsksTheHostForFilesOfItsWebRootOnly) {
    const auto url = hosted("post-media-vid/a.mp4", 1234);
    // This file does exist, so the -1 expected below comes from the quote in its name and not from
    // a missing file.
    hosted("post-media-vid/it's.mp4", 5);
    hosted("post-media-vid/a b $(touch pwned).mp4", 77);
    const std::string base = test::SftpTestServer::kPublicBase;
    struct Case {
        std::string url;
        std::int64_t size;
    };
    // A query or a fragment is dropped before the file is looked up. An address with ".." is
    // refused even though it would lead to the existing 1234-byte file, and so are another host
    // and the bare root.
    const Case cases[] = {
        {url + "?x=1", 1234},
        {url + "#t=3", 1234},
        // Quoted for the remote shell: taken literally, nothing runs.
        {base + "/post-media-vid/a b $(touch pwned).mp4", 77},
        {base + "/post-media-vid/it's.mp4", -1},
        {base + "/post-media-vid/../post-media-vid/a.mp4", -1},
        {base + "/post-media-vid/missing.mp4", -1},
        {"https://other.test/files/post-media-vid/a.mp4", -1},
        {base + "/", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(size_of(c.url), c.size) << c.url;
    // Had the command in the file name run, its file would have appeared in the folder where the
    // shell was working, so both likely places are checked.
    EXPECT_FALSE(std::filesystem::exists(server_->root() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(server_->published("post-media-vid/pwned")));

    // The same address was measured above, so the failures come from the stopped server and then
    // from the empty host. Both give -1 rather than an exception. This part stays last because the
    // server is not started again.
    server_->stop();
    EXPECT_EQ(size_of(url), -1);
    net().media_host.clear();
    EXPECT_EQ(size_of(url), -1);
}

// Needs no fixture, as it tests the parsing of the output alone.
TEST(MediaStatOutput, ReadsOneNumberOnTheFirstLine) {
    // Blanks around the number, a plus sign and further lines are accepted, but a second word on
    // the first line is not. A negative number is passed on as it is, so "-3" gives -3. The last
    // two cases are the largest 64-bit value and one above it, which must give -1 instead of
    // wrapping.
    const std::pair<std::string, std::int64_t> cases[] = {
        {"123\n", 123},
        {"+7", 7},
        {"  42 \r\n", 42},
        {"5\r\nsecond line", 5},
        {"12 34", -1},
        {"-", -1},
        {"", -1},
        {"size: 9", -1},
        {"-3", -3},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", -1},
    };
    for (const auto& [output, size] : cases) EXPECT_EQ(size_from_stat_output(output), size) << output;
}

TEST_F(MediaQuotaTest, QuotaByTierAtTheByte) {
    // Alice stores 9.5 GiB: 8 GiB of video, 1.5 GiB of clips, and rows
    // whose size is unknown count nothing.
    video(alice, "NOW()", "big", 8 * kGiB);
    video(alice, "NOW()", "unknown");
    // Multiplied before dividing, so the integer result is exactly 1.5 GiB, 1610612736 bytes.
    clip(alice, "NOW()", "g", "https://x.test/c.mp4", 3 * kGiB / 2);
    clip(alice, "NOW()", "g", "https://x.test/d.mp4");
    const std::int64_t used = 8 * kGiB + 3 * kGiB / 2;
    const std::int64_t normal = 10 * kGiB;
    struct Case {
        std::string tier;
        std::int64_t new_size;
        std::string failure;
    };
    // With 9.5 GiB used, a normal account has 536870912 bytes left: that size passes and one byte
    // more is refused. An empty tier or "Contributor" with a capital counts as normal. -1 stands
    // for an unknown size and passes. INT64_MAX must be refused, although adding it to the used
    // bytes would overflow a signed 64-bit sum.
    const Case cases[] = {
        {"normal", normal - used, ""},
        {"normal", normal - used + 1, quota_text("10.0", "9.5")},
        {"", normal - used + 1, quota_text("10.0", "9.5")},
        {"Contributor", normal - used + 1, quota_text("10.0", "9.5")},
        {"contributor", 50 * kGiB - used, ""},
        {"contributor", 50 * kGiB - used + 1, quota_text("50.0", "9.5")},
        {"official", 100 * kGiB - used + 1, quota_text("100.0", "9.5")},
        {"owner", 100 * kGiB - used, ""},
        {"normal", -1, ""},
        {"normal", INT64_MAX, quota_text("10.0", "9.5")},
    };
    // The tier comes from the case and not from Alice's account, so one set of rows serves all
    // tiers.
    for (const auto& c : cases) EXPECT_EQ(quota_failure(c.tier, c.new_size, alice), c.failure) << c.tier << c.new_size;
    // Bob stores nothing at all.
    EXPECT_EQ(quota_failure("normal", normal, bob), "");
    // With no rows to add up, the used amount must read as 0.0 rather than fail.
    EXPECT_EQ(quota_failure("normal", normal + 1, bob), quota_text("10.0", "0.0"));
    // At the quota exactly, a file of unknown size still passes.
    clip(bob, "NOW()", "g", "https://x.test/e.mp4", normal);
    EXPECT_EQ(quota_failure("normal", -1, bob), "");
    // Bob is exactly at 10 GiB here, so a single known byte is too much.
    EXPECT_EQ(quota_failure("normal", 1, bob), quota_text("10.0", "10.0"));
}

TEST_F(MediaQuotaTest, PublishingMeasuresTheFileAndHoldsToTheQuota) {
    // Alice is 100 bytes short of her quota.
    video(alice, "NOW()", "old", 10 * kGiB - 100);
    // The first file fills the remaining 100 bytes exactly and the second is one byte too large.
    const auto fits = hosted("post-media-vid/fits.mp4", 100);
    const auto over = hosted("post-media-vid/over.mp4", 101);
    const auto videos = count("SELECT COUNT(*) FROM videos_published");

    // Both amounts read 10.0 because 10 GiB less 100 bytes rounds up to that at one decimal.
    const auto refusal = quota_text("10.0", "10.0");
    auto r = publish(alice, over);
    // If the call wrongly succeeds, the word "published" is compared with the refusal, which makes
    // the failure message readable.
    EXPECT_EQ(r.ok ? std::string("published") : r.error(), refusal);
    r = record(alice, {{"video_url", over}});
    EXPECT_EQ(r.ok ? std::string("recorded") : r.error(), refusal);
    EXPECT_EQ(count("SELECT COUNT(*) FROM videos_published"), videos);
    EXPECT_EQ(count("SELECT COUNT(*) FROM highlights WHERE player_id = ?", alice), 0);
    // A refused first publication leaves no channel behind either.
    clip(bob, "NOW()", "g", "https://x.test/b.mp4", 10 * kGiB);
    r = publish(bob, hosted("post-media-vid/one.mp4", 1));
    EXPECT_EQ(r.ok ? std::string("published") : r.error(), refusal);
    // Bob's clip needed no channel, so one found here could only come from the refused
    // publication.
    EXPECT_EQ(count("SELECT COUNT(*) FROM video_channels WHERE owner_id = ?", bob), 0);

    // Exactly at the quota: published, with the measured size.
    const auto id = ok("video_publish_from_record",
                       args(alice, {{"input", {{"title", "fits"}, {"video_url", " " + fits + "?v=2 "}}}}))["video_id"]
                        .get<std::int64_t>();
    // The size is that of the file itself: the blanks around the address and its query did not get
    // in the way of measuring it.
    EXPECT_EQ(count("SELECT file_size FROM videos_published WHERE id = ?", id), 100);
    // Full now: a clip without a video, or one of another host, adds nothing
    // and is kept without a size.
    const auto bare = ok("highlight_record", args(alice, {{"input", {{"player_id", alice}, {"kind", "ace"}}}}));
    const auto elsewhere = ok(
        "highlight_record",
        args(alice, {{"input", {{"player_id", alice}, {"kind", "clutch"}, {"video_url", "https://cdn.test/c.mp4"}}}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM highlights WHERE id IN (?, ?) AND file_size IS NULL",
                    bare.get<std::int64_t>(), elsewhere.get<std::int64_t>()),
              2);
    // A contributor has room for more; the clip's size is stored.
    exec("UPDATE users SET tier = 'contributor' WHERE id = ?", alice);
    const auto clip_id =
        ok("highlight_record", args(alice, {{"input", {{"player_id", alice}, {"kind", "ace"}, {"video_url", over}}}}));
    EXPECT_EQ(count("SELECT file_size FROM highlights WHERE id = ?", clip_id.get<std::int64_t>()), 101);
}

}  // namespace
}  // namespace qzn
