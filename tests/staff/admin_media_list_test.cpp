/*
 * Checks how stored media are listed page by page and totalled per uploader, using sizes from the
 * database rows and from files measured on a remote host. The first tests cover the helpers alone:
 * public address to server path, extension to content type, and the parsing of measured sizes. The
 * fixture then starts a test host, writes files of known length and inserts rows pointing to them,
 * with stored sizes that differ from the files, so an expected number tells which source was used.
 * The last test stops the host to show which sizes remain, then takes a table away to read the
 * commands' errors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/network_settings.hpp"
#include "groups/group_identity.hpp"
#include "platform/media_host.hpp"
#include "staff/admin_media_list.hpp"
#include "staff_fixture.hpp"
#include "streaming/media_highlights.hpp"
#include "streaming/media_video_channels.hpp"
#include "support/sftp_server.hpp"

namespace qzn {
namespace {

using test::SftpTestServer;

TEST(MediaPaths, PublicAddressesMapIntoTheWebRoot) {
    const platform::MediaHost host{"media.test", 22, "/var/www/media.test/q", "https://media.test/q"};
    struct Case {
        std::string url;
        std::optional<std::string> path;
    };
    // The public base must match exactly, scheme and letter case included, and something must
    // follow it. The query and fragment are cut off, while escapes such as %20 and doubled slashes
    // are kept as written. Two dots in a row refuse the address anywhere, even inside a file name
    // like a..b.png.
    const Case cases[] = {
        {"https://media.test/q/post-media-img/a.png?w=200#top", "/var/www/media.test/q/post-media-img/a.png"},
        {"https://media.test/q/dm-media/a%20b.png", "/var/www/media.test/q/dm-media/a%20b.png"},
        {"https://media.test/q/x//y/", "/var/www/media.test/q/x//y/"},
        {"http://media.test/q/post-media-img/a.png", std::nullopt},
        {"https://MEDIA.TEST/q/post-media-img/a.png", std::nullopt},
        {"https://other.test/q/post-media-img/a.png", std::nullopt},
        {"https://media.test/q/", std::nullopt},
        {"https://media.test/q/?x=1", std::nullopt},
        {"https://media.test/q", std::nullopt},
        {"https://media.test/q/../etc/passwd", std::nullopt},
        {"https://media.test/q/post-media-img/a..b.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::media_url_to_server_path(host, c.url), c.path) << c.url;
}

TEST(MediaPaths, ContentTypesFromExtensions) {
    // The extension is what follows the last dot, or the whole text when there is no dot, and its
    // case does not matter: "archive.tar.Gif" gives gif and "PNG" alone gives png.
    const std::pair<const char*, const char*> cases[] = {
        {"PNG", "image/png"},
        {"photo.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"archive.tar.Gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "application/octet-stream"},
        {"x.bmp", "application/octet-stream"},
        {"name.", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(mime_from_extension(name), type) << name;
}

TEST(MediaPaths, StatOutputLines) {
    struct Case {
        std::string output;
        MediaSizes sizes;
    };
    // A line is a size, a bar and a path, split at the first bar, so "3|/pipe|name" keeps a bar in
    // its path. Blanks around both parts are dropped. Lines without a bar, or whose number is not
    // readable or does not fit in 64 bits, are skipped. A path seen twice keeps its last size.
    const Case cases[] = {
        {"1234|/srv/a b.mp4\n", {{"/srv/a b.mp4", 1234}}},
        {"  77 | /srv/c.png\r\n", {{"/srv/c.png", 77}}},
        {"x|/srv/d.png\n/srv/e.png\n\n12\n", {}},
        {"+5|/a\n-1|/b\n99999999999999999999|/c", {{"/a", 5}, {"/b", -1}}},
        {"1|/same\n2|/same\n", {{"/same", 2}}},
        {"3|/pipe|name", {{"/pipe|name", 3}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_stat_sizes(c.output), c.sizes) << c.output;
    // Nothing to measure: no host is asked at all (none is configured here).
    const NetworkSettings none;
    // A path holding a single quote gets no size, just like an empty request.
    const std::vector<std::string> quoted = {"/srv/it's.png"};
    EXPECT_TRUE(stat_media_sizes(none, {}).empty());
    EXPECT_TRUE(stat_media_sizes(none, quoted).empty());
}

class MediaListTest : public test::StaffFixture {
protected:
    // The order matters: the tables must exist before they are emptied, and the server must run
    // before seed() writes files under its root.
    void SetUp() override {
        StaffFixture::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_video_tables(ctx);
        ensure_highlights_table(ctx);
        for (const char* table :
             {"posts", "videos_published", "video_channels", "highlights", "stream_recordings", "stream_clips"}) {
            conn->exec_text(std::string("DELETE FROM ") + table);
        }
        server_ = std::make_unique<SftpTestServer>();
        SftpTestServer::store_account();
        // This assignment replaces the whole settings object, so the web root has to be changed
        // after it.
        net() = server_->settings();
        // The stand-in's shell sees its real folders.
        net().media_web_root = (server_->root() / "web").string();
        seed();
    }
    void TearDown() override {
        server_.reset();
        StaffFixture::TearDown();
    }
    // Gives a reference into the running backend's own state, so a change made through it reaches
    // the commands without a restart.
    NetworkSettings& net() { return *backend_->runtime.states.find<NetworkSettings>(); }

    // Writes a file of exactly the given number of bytes and returns its public address. Both come
    // from the same relative path, which lets the command map the address back to the file.
    std::string hosted(const std::string& relative, std::size_t size) {
        const auto path = server_->published(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'm');
        return std::string(SftpTestServer::kPublicBase) + "/" + relative;
    }
    // The last argument is the age in hours, which fixes the row's place in the newest-first list.
    std::int64_t post(const std::string& type, const std::string& url, std::int32_t user, int hours) {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO posts (user_id, media_type, media_url, created_at) VALUES (?, ?, ?, NOW() - "
                       "INTERVAL ? HOUR)",
                       user, type, url, hours)
                .last_insert_id);
    }

    // Eight stored media, one hour apart, and five rows that are not media.
    void seed() {
        // Two posts by different users share this one file; its 1234 bytes count for each of them.
        const auto picture = hosted("post-media-img/a.png", 1234);
        post("image", picture, ids["plain"], 1);
        // This address is outside the public base, so it has no path on the host and its size
        // stays at -1.
        post("video", "https://elsewhere.test/v.mp4", ids["other"], 2);
        post("image", picture, ids["third"], 3);
        post("none", picture, ids["plain"], 1);
        post("image", "", ids["plain"], 1);
        const auto channel =
            conn->exec("INSERT INTO video_channels (owner_id, name) VALUES (?, 'Chaîne')", ids["admin"]).last_insert_id;
        // The stored size is 0 although the file has 99 bytes. Zero is a valid stored size, so the
        // listing shows 0 and does not measure.
        conn->exec(
            "INSERT INTO videos_published (channel_id, title, video_url, file_size, published_at) VALUES (?, 'v', ?, "
            "0, "
            "NOW() - INTERVAL 4 HOUR)",
            channel, hosted("vod/v.mp4", 99));
        conn->exec("INSERT INTO videos_published (channel_id, title, video_url) VALUES (?, 'vide', '')", channel);
        // A negative stored size is treated as unknown and the file is measured, giving 777 in
        // place of -5.
        conn->exec(
            "INSERT INTO highlights (player_id, kind, video_url, file_size, created_at) VALUES (?, 'ace', ?, -5, NOW() "
            "- "
            "INTERVAL 5 HOUR)",
            ids["plain"], hosted("clips/h.mp4", 777));
        hosted("stream/r1.mp4", 500);
        // The first recording has no stored size and an uploader without an account, so its size
        // comes from the file and its name from the row. The second has neither user nor date. The
        // third has an empty path and is not listed.
        conn->exec_text(
            "INSERT INTO stream_recordings (user_id, pseudo, remote_path, size_bytes, created_at) VALUES (999999, "
            "'streamer', 'r1.mp4', NULL, NOW() - INTERVAL 6 HOUR), (NULL, NULL, 'r3.mp4', 42, NULL), (1, 'x', '', 1, "
            "NOW())");
        // The account's name is shown rather than the one in the row, and the stored 5 is kept
        // although the file has 5000 bytes.
        conn->exec(
            "INSERT INTO stream_clips (user_id, username, url, file_size, created_at) VALUES (?, 'ignored', ?, 5, "
            "NOW() "
            "- INTERVAL 7 HOUR)",
            ids["other"], hosted("sc/s.mp4", 5000));
    }
    // Calls the listing as a moderator; fields given by the test are added to the token.
    json page(json fields) {
        json args = {{"token", tokens["moderation"]}};
        for (const auto& [k, v] : fields.items()) args[k] = v;
        return ok("admin_media_list", args);
    }
    // Reduces a reply to "source:size" texts, enough to check order, sources and sizes in one
    // comparison.
    static std::vector<std::string> listed(const json& reply) {
        std::vector<std::string> out;
        for (const auto& item : reply["items"]) {
            out.push_back(item["source"].get<std::string>() + ":" +
                          std::to_string(item["size_bytes"].get<std::int64_t>()));
        }
        return out;
    }

    std::unique_ptr<SftpTestServer> server_;
};

// Newest first, with the undated recording at the end. The -1 marks a size that could not be found
// out.
const std::vector<std::string> kAll = {"post:1234", "post:-1",    "post:1234",     "vod:0",
                                       "clip:777",  "replay:500", "stream_clip:5", "replay:42"};

TEST_F(MediaListTest, PagesWithMeasuredSizes) {
    const auto all = page({{"page", 1}, {"perPage", 100}});
    EXPECT_EQ(listed(all), kAll);
    EXPECT_EQ(all["total"], 8);
    const auto& recording = all["items"][5];
    EXPECT_EQ(recording["url"], std::string(SftpTestServer::kPublicBase) + "/stream/r1.mp4");
    EXPECT_EQ(recording["uploader"], "streamer");
    EXPECT_EQ(recording["uploader_id"], 999999);
    // A row another service left incomplete is listed with neutral values.
    EXPECT_EQ(all["items"][7]["uploader_id"], 0);
    EXPECT_EQ(all["items"][7]["uploader"], "");
    EXPECT_EQ(all["items"][7]["created_at"], "");
    EXPECT_EQ(all["items"][6]["uploader"], "other");
    std::vector<std::string> keys;
    // The keys are collected in the order the reply holds them, so a reordered field fails the
    // check as well as a missing one.
    for (const auto& [k, v] : all["items"][0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"source", "kind", "id", "url", "uploader_id", "uploader", "created_at",
                                              "size_bytes"}));

    struct Case {
        json args;
        std::vector<std::string> items;
        std::int64_t total;
        std::int64_t page;
        std::int64_t per_page;
    };
    // The page size is held between 1 and 100 and a page below 1 becomes 1. Page 3 of 3 skips six
    // items and leaves the last two. A page past the end is empty but keeps its number and the
    // total; INT64_MAX checks that computing the offset does not overflow. A null userId means no
    // filter.
    const Case cases[] = {
        {{{"page", 1}, {"perPage", 0}}, {"post:1234"}, 8, 1, 1},
        {{{"page", 1}, {"perPage", 1}}, {"post:1234"}, 8, 1, 1},
        {{{"page", 1}, {"perPage", -5}}, {"post:1234"}, 8, 1, 1},
        {{{"page", 1}, {"perPage", 500}}, kAll, 8, 1, 100},
        {{{"page", 0}, {"perPage", 3}}, {"post:1234", "post:-1", "post:1234"}, 8, 1, 3},
        {{{"page", -3}, {"perPage", 3}}, {"post:1234", "post:-1", "post:1234"}, 8, 1, 3},
        {{{"page", 3}, {"perPage", 3}}, {"stream_clip:5", "replay:42"}, 8, 3, 3},
        {{{"page", 99}, {"perPage", 3}}, {}, 8, 99, 3},
        {{{"page", INT64_MAX}, {"perPage", 100}}, {}, 8, INT64_MAX, 100},
        {{{"page", 1}, {"perPage", 10}, {"userId", ids["plain"]}}, {"post:1234", "clip:777"}, 2, 1, 10},
        {{{"page", 1}, {"perPage", 10}, {"userId", nullptr}}, kAll, 8, 1, 10},
        {{{"page", 1}, {"perPage", 10}, {"userId", 424242}}, {}, 0, 1, 10},
    };
    for (const auto& c : cases) {
        const auto reply = page(c.args);
        EXPECT_EQ(listed(reply), c.items) << c.args.dump();
        EXPECT_EQ(reply["total"], c.total) << c.args.dump();
        EXPECT_EQ(reply["page"], c.page) << c.args.dump();
        EXPECT_EQ(reply["per_page"], c.per_page) << c.args.dump();
    }
    // Both paging arguments are required and must be integers: a missing perPage or a page of 1.5
    // is an error, not a default.
    EXPECT_FALSE(call("admin_media_list", {{"token", tokens["moderation"]}, {"page", 1}}).ok);
    EXPECT_FALSE(call("admin_media_list", {{"token", tokens["moderation"]}, {"page", 1.5}, {"perPage", 2}}).ok);
    // Reading the list leaves no trace in the audit log.
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log"), 0);
}

TEST_F(MediaListTest, UsagePerUploader) {
    const auto usage = ok("admin_media_usage_by_user", {{"token", tokens["admin"]}});
    // Uploaders are sorted by total bytes, largest first, and so are the contexts inside each one:
    // 1234 + 777 = 2011 puts "plain" on top. An unknown size adds 0 bytes but still counts as a
    // medium, hence two media and 5 bytes for "other". Rows without a user are gathered under id
    // 0.
    const json expected = {
        {{"user_id", ids["plain"]},
         {"username", "plain"},
         {"total_bytes", 2011},
         {"media_count", 2},
         {"contexts",
          {{{"source", "post"}, {"bytes", 1234}, {"count", 1}}, {{"source", "clip"}, {"bytes", 777}, {"count", 1}}}}},
        {{"user_id", ids["third"]},
         {"username", "third"},
         {"total_bytes", 1234},
         {"media_count", 1},
         {"contexts", {{{"source", "post"}, {"bytes", 1234}, {"count", 1}}}}},
        {{"user_id", 999999},
         {"username", "streamer"},
         {"total_bytes", 500},
         {"media_count", 1},
         {"contexts", {{{"source", "replay"}, {"bytes", 500}, {"count", 1}}}}},
        {{"user_id", 0},
         {"username", ""},
         {"total_bytes", 42},
         {"media_count", 1},
         {"contexts", {{{"source", "replay"}, {"bytes", 42}, {"count", 1}}}}},
        {{"user_id", ids["other"]},
         {"username", "other"},
         {"total_bytes", 5},
         {"media_count", 2},
         {"contexts",
          {{{"source", "stream_clip"}, {"bytes", 5}, {"count", 1}}, {{"source", "post"}, {"bytes", 0}, {"count", 1}}}}},
        {{"user_id", ids["admin"]},
         {"username", "admin"},
         {"total_bytes", 0},
         {"media_count", 1},
         {"contexts", {{{"source", "vod"}, {"bytes", 0}, {"count", 1}}}}},
    };
    EXPECT_EQ(usage, expected);
}

TEST_F(MediaListTest, UnreachableHostAndMissingTables) {
    // With the host gone, sizes that had to be measured become -1, while the stored 0, 5 and 42
    // remain.
    server_->stop();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(listed(page({{"page", 1}, {"perPage", 100}})),
              (std::vector<std::string>{"post:-1", "post:-1", "post:-1", "vod:0", "clip:-1", "replay:-1",
                                        "stream_clip:5", "replay:42"}));
    const auto usage = ok("admin_media_usage_by_user", {{"token", tokens["admin"]}});
    ASSERT_EQ(usage.size(), 6u);
    // Only the sizes the database holds count now.
    EXPECT_EQ(usage[0]["user_id"], 0);
    // Only the first two places are certain, with 42 and 5 bytes. The other four uploaders tie at
    // 0, so "plain" is looked up by id below.
    EXPECT_EQ(usage[1]["user_id"], ids["other"]);
    for (const auto& entry : usage) {
        if (entry["user_id"] == ids["plain"]) {
            EXPECT_EQ(entry["total_bytes"], 0);
            EXPECT_EQ(entry["media_count"], 2);
        }
    }
    // An unreachable host must not hold the two commands for long; the bound covers both together.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

    // Renaming makes the queries fail and keeps the table's contents. The name is restored before
    // the checks, since SetUp empties this table by name.
    conn->exec_text("RENAME TABLE stream_clips TO stream_clips_away");
    const auto list_error = err("admin_media_list", {{"token", tokens["moderation"]}, {"page", 1}, {"perPage", 5}});
    const auto usage_error = err("admin_media_usage_by_user", {{"token", tokens["moderation"]}});
    conn->exec_text("RENAME TABLE stream_clips_away TO stream_clips");
    EXPECT_EQ(list_error.rfind("COUNT médias : ", 0), 0u) << list_error;
    EXPECT_NE(list_error.find("stream_clips"), std::string::npos);
    EXPECT_EQ(usage_error.rfind("SELECT usage médias : ", 0), 0u) << usage_error;
}

}  // namespace
}  // namespace qzn
