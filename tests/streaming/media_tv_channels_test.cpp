// TV channels through the dispatch: listing with its sums, ownership, the
// schedule on a pinned database clock, and programming under the tier caps.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "parties/party_support.hpp"
#include "schema/bringup.hpp"
#include "streaming/media_tv_channels.hpp"

namespace qzn::test {
namespace {

// Every table brought up as at a first sign-in, the channel, item, clip and
// video tables emptied before each test, accounts signed in, clips and videos
// seeded straight in their tables, and the database clock pinned on every
// connection of the back end's pool.
class MediaTvChannelsTest : public PartyTest {
protected:
    // The base class must run first, since it supplies `backend_`, and the schema must exist
    // before the ALTER and the DELETEs below, which fail on a missing table.
    void SetUp() override {
        PartyTest::SetUp();
        Ctx ctx(backend_->runtime, "test_setup");
        ensure_schema_all(ctx);
        // The approval column of clips, as the highlights step adds it.
        sql("ALTER TABLE highlights ADD COLUMN IF NOT EXISTS `approval_status` "
            "ENUM('pending','approved','rejected') NOT NULL DEFAULT 'approved'");
        // Two tests below create these triggers and drop them once their call has returned. A run
        // stopped in between would leave them in the database, where they would make inserts of
        // later tests fail, so they are dropped here too.
        sql("DROP TRIGGER IF EXISTS tv_items_third_fails");
        sql("DROP TRIGGER IF EXISTS tv_items_conflict_once");
        // Rows that refer to others go before the rows they refer to: items before channels,
        // published videos before video channels, and accounts last.
        for (const char* table :
             {"tv_channel_items", "tv_channels", "highlights", "videos_published", "video_channels", "users"})
            sql(std::string("DELETE FROM ") + table);
    }

    // Hides the base class helper of the same name, which still creates the account. The tier is
    // written afterwards, even for the default, so a test never depends on what the column holds
    // for a new account.
    std::int32_t user(const std::string& name, const std::string& tier = "normal") {
        const auto id = PartyTest::user(name);
        exec("UPDATE users SET tier = ? WHERE id = ?", tier, id);
        return id;
    }

    // Goes through the command rather than the table, so the owner is whoever the session in
    // `args` belongs to. The command answers the bare id of the new channel.
    std::int64_t channel(std::int32_t owner, const std::string& title = "Chaîne") {
        return ok("tv_channel_create", args(owner, {{"title", title}})).get<std::int64_t>();
    }
    // An item straight in the table.
    std::int64_t item(std::int64_t channel_id, std::int64_t position, std::int64_t duration,
                      const std::string& kind = "video", std::int64_t source_id = 1) {
        // This bypasses the rules of the add command: no cap, no check that the source exists (the
        // default source id 1 need not match a row), and zero durations are accepted. Tests use it
        // to build states the commands refuse to create, or to reach a cap quickly.
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO tv_channel_items (tv_channel_id, position, source_kind, source_id, title, "
                       "video_url, duration_sec) VALUES (?, ?, ?, ?, 'item', 'https://media.test/v.webm', ?)",
                       channel_id, position, kind, source_id, duration)
                .last_insert_id);
    }
    // The defaults describe a clip that both the add and the fill accept, so a test overrides just
    // the field it is about. The tests use designated initializers, which must follow the order of
    // declaration here; moving a member breaks calls such as `{.approval = ..., .score = ...}`.
    struct Clip {
        std::string kind = "ace";
        std::optional<std::string> video_url = "https://media.test/clip.webm";
        std::optional<std::int64_t> duration = 30;
        std::string approval = "approved";
        std::int64_t score = 0;
        std::optional<std::string> thumbnail = std::nullopt;
    };
    // The player is the clip's owner as far as the fill is concerned: it draws on clips whose
    // player owns the channel. The add command has no such limit.
    std::int64_t clip(std::int32_t player, const Clip& c) {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO highlights (player_id, kind, video_url, thumbnail_url, duration_sec, score, "
                       "approval_status) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       player, c.kind, c.video_url, c.thumbnail, c.duration, c.score, c.approval)
                .last_insert_id);
    }
    // A separate overload because compilers commonly refuse `Clip{}` as a default argument inside
    // the enclosing class, where the member initializers of a nested type are not ready yet. A
    // function body is compiled late enough to use them.
    std::int64_t clip(std::int32_t player) { return clip(player, Clip{}); }
    std::int64_t video(std::int32_t owner, const std::string& title, const std::string& url,
                       std::optional<std::int64_t> duration) {
        // The channel id is read back with a query instead of being taken from the insert, because
        // an insert that was ignored gives no new id. That lets one owner have several videos.
        conn->exec("INSERT IGNORE INTO video_channels (owner_id, name) VALUES (?, 'Ma chaîne')", owner);
        const auto channel_id = conn->query_one("SELECT id FROM video_channels WHERE owner_id = ?", owner)->i64(0);
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO videos_published (channel_id, title, video_url, duration_sec) VALUES (?, ?, ?, ?)",
                       channel_id, title, url, duration)
                .last_insert_id);
    }

    // Every connection the back end may use reads `unix_time` as the time.
    void pin_clock(std::int64_t unix_time) {
        // `SET timestamp` changes the clock of one session only, and the test cannot tell which
        // connection the next command will get, so each of them has to be set.
        auto pool = backend_->runtime.pool.get();
        std::vector<db::PooledConnection> held;
        // All connections are held at once before any is set. Taking and returning them one by one
        // could hand out the same connection each time and leave others on the real time. The
        // count comes from the default settings, so the back end's pool must have that size for
        // this to reach all of it. They go back to the pool when `held` is destroyed.
        for (unsigned i = 0; i < db::PoolSettings{}.max_connections; ++i) held.push_back(pool->acquire());
        for (auto& c : held) c->exec_text("SET timestamp = " + std::to_string(unix_time));
    }

    // Reads the table directly, so gaps and duplicates show as they are stored: two items sharing
    // position 3 would give 3 twice.
    std::vector<std::int64_t> positions(std::int64_t channel_id) {
        std::vector<std::int64_t> out;
        for (const auto& row : conn->query("SELECT position FROM tv_channel_items WHERE tv_channel_id = ? ORDER BY "
                                           "position, id",
                                           channel_id))
            out.push_back(row.i64(0));
        return out;
    }
};

// Refusals are compared as whole strings, so a change of wording, accent or punctuation in the
// back end must be made here as well.
const std::string kNotOwner = "Seul le propriétaire peut modifier cette chaîne.";
// Covers three situations: a channel without items, one whose items all last zero seconds, and an
// id that matches no channel.
const std::string kEmpty = "Cette chaîne est vide.";

// Outer spaces are removed before the title is checked, so a title of three spaces counts as
// missing. The count that follows proves the refusal left no row behind.
TEST_F(MediaTvChannelsTest, CreateTrimsTitleAndDescription) {
    const auto a = user("alice");
    EXPECT_EQ(err("tv_channel_create", args(a, {{"title", "   "}})), "Le titre de la chaîne est requis.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM tv_channels"), 0);
    struct Case {
        const char* name;
        json description;  // null: the key is left out
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {"absent", nullptr, std::nullopt},
        {"blank", "   ", std::nullopt},
        {"trimmed", "  Du fun  ", "Du fun"},
    };
    for (const auto& c : cases) {
        json extra = {{"title", "  Ma TV  "}};
        // A null in the case means no key at all, not a key holding null, so the first case really
        // tests a request without a description. Absent and blank must both be stored as NULL, not
        // as an empty string.
        if (!c.description.is_null()) extra["description"] = c.description;
        const auto id = ok("tv_channel_create", args(a, extra));
        ASSERT_TRUE(id.is_number_integer()) << c.name;
        const auto row = conn->query_one("SELECT title, description, owner_id FROM tv_channels WHERE id = ?",
                                         id.get<std::int64_t>());
        EXPECT_EQ(row->str(0), "Ma TV") << c.name;
        EXPECT_EQ(row->opt_str(1), c.stored) << c.name;
        EXPECT_EQ(row->i32(2), a) << c.name;
    }
    // The title is valid, so the refusal can only come from the token.
    EXPECT_EQ(err("tv_channel_create", {{"token", "nope"}, {"title", "x"}}), "Session expirée, reconnecte-toi");
}

// The sums are worked out over the items of each channel: 30 + 45 + 600 = 675 seconds, 3 items, 2
// of them clips.
TEST_F(MediaTvChannelsTest, ListSumsItemsAndShowsOwners) {
    const auto a = user("alice");
    const auto full = channel(a, "Pleine");
    item(full, 0, 30, "clip");
    item(full, 1, 45, "clip");
    item(full, 2, 600, "video");
    const auto empty = channel(a, "Vide");
    const auto list = ok("tv_channels_list", args(a));
    ASSERT_EQ(list.size(), 2u);
    std::map<std::int64_t, json> by_id;
    // Looked up by id because the two channels may be created within the same second, which leaves
    // their order in the list open.
    for (const auto& c : list) by_id[c["id"].get<std::int64_t>()] = c;
    // Compares the full list of names, so a field added to or dropped from the answer fails here.
    EXPECT_EQ(keys_of(by_id[full]),
              (std::vector<std::string>{"id", "owner_id", "owner_username", "owner_avatar_url", "title", "description",
                                        "cover_url", "item_count", "total_duration_sec", "clip_count", "created_at"}));
    EXPECT_EQ(by_id[full]["item_count"], 3);
    EXPECT_EQ(by_id[full]["total_duration_sec"], 675);
    EXPECT_EQ(by_id[full]["clip_count"], 2);
    EXPECT_EQ(by_id[full]["owner_username"], "alice");
    EXPECT_EQ(by_id[full]["owner_id"], a);
    EXPECT_EQ(by_id[full]["description"], nullptr);
    EXPECT_EQ(by_id[full]["cover_url"], nullptr);
    // SQL's SUM over no rows is NULL, and an outer join can drop or miscount a channel without
    // items. The empty channel must still be listed, with plain zeros.
    EXPECT_EQ(by_id[empty]["item_count"], 0);
    EXPECT_EQ(by_id[empty]["total_duration_sec"], 0);
    EXPECT_EQ(by_id[empty]["clip_count"], 0);
    const auto created = by_id[empty]["created_at"].get<std::string>();
    // The expected shape is `2026-01-01T01:40:00Z`: ten characters of date, a T, eight of time and
    // a Z, which makes 20.
    EXPECT_EQ(created.size(), 20u);
    EXPECT_EQ(created.back(), 'Z');
    EXPECT_EQ(created[10], 'T');
}

TEST_F(MediaTvChannelsTest, ListTrimsOwnerAvatars) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        json listed;
    };
    const Case cases[] = {
        {"null", std::nullopt, nullptr},
        {"empty", "", nullptr},
        {"spaces", "   ", nullptr},
        {"padded", "  https://cdn.test/a.png  ", "https://cdn.test/a.png"},
    };
    const auto viewer = user("viewer");
    // Maps each channel to the case that made it, so the checks do not rely on list order. The
    // pointers stay valid because `cases` lives until the end of the test.
    std::map<std::int64_t, const Case*> channels;
    for (const auto& c : cases) {
        const auto owner = user(std::string("owner_") + c.name);
        exec("UPDATE users SET avatar_url = ? WHERE id = ?", c.stored, owner);
        channels[channel(owner)] = &c;
    }
    // A channel whose owner has no account row is not listed.
    exec("INSERT INTO tv_channels (owner_id, title) VALUES (999999, 'orpheline')");
    const auto list = ok("tv_channels_list", args(viewer));
    // Four cases, four channels: the fifth row, whose owner does not exist, would make the size 5.
    ASSERT_EQ(list.size(), channels.size());
    for (const auto& c : list) {
        const auto* expected = channels.at(c["id"].get<std::int64_t>());
        EXPECT_EQ(c["owner_avatar_url"], expected->listed) << expected->name;
    }
}

TEST_F(MediaTvChannelsTest, ListHoldsTheHundredNewest) {
    const auto a = user("alice");
    // Each channel is one minute younger than the one before, so the order is fully determined.
    // With 101 rows and room for 100, the oldest, c0, is the one left out, and the list runs from
    // c100 down to c1.
    for (int i = 0; i < 101; ++i)
        exec("INSERT INTO tv_channels (owner_id, title, created_at) VALUES (?, ?, '2026-01-01' + INTERVAL ? MINUTE)", a,
             "c" + std::to_string(i), i);
    const auto list = ok("tv_channels_list", args(a));
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list.front()["title"], "c100");
    EXPECT_EQ(list.back()["title"], "c1");
    // 100 minutes after midnight is 01:40.
    EXPECT_EQ(list.front()["created_at"], "2026-01-01T01:40:00Z");
}

TEST_F(MediaTvChannelsTest, OnlyTheOwnerDeletesAndRemoves) {
    const auto a = user("alice");
    const auto b = user("bob");
    const auto mine = channel(a);
    const auto other = channel(b);
    // Ids are collected in position order, as a braced list is evaluated left to right; `items[1]`
    // is the one at position 1.
    const auto items = std::vector<std::int64_t>{item(mine, 0, 10), item(mine, 1, 10), item(mine, 2, 10)};
    const auto foreign = item(other, 0, 10);
    struct Case {
        const char* command;
        std::int32_t caller;
        json extra;
        std::string error;
    };
    // An unknown channel is reported as missing rather than as somebody else's, for both commands.
    // The caller and the channel are the only things wrong in these requests.
    const Case refusals[] = {
        {"tv_channel_delete", b, {{"channelId", mine}}, kNotOwner},
        {"tv_channel_delete", a, {{"channelId", 424242}}, "Chaîne introuvable."},
        {"tv_channel_remove_item", b, {{"channelId", mine}, {"itemId", items[1]}}, kNotOwner},
        {"tv_channel_remove_item", a, {{"channelId", 424242}, {"itemId", items[1]}}, "Chaîne introuvable."},
    };
    for (const auto& c : refusals) EXPECT_EQ(err(c.command, args(c.caller, c.extra)), c.error) << c.command;
    // Three items of alice's channel and one of bob's: none of the four refusals removed anything.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tv_channel_items"), 4);
    // An item of another channel is not removed, and the call still succeeds.
    EXPECT_EQ(ok("tv_channel_remove_item", args(a, {{"channelId", mine}, {"itemId", foreign}})), nullptr);
    // The removal must match on the channel as well as on the item id. With the id alone, owning
    // any channel would be enough to remove items from every other one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tv_channel_items WHERE id = ?", foreign), 1);
    EXPECT_EQ(ok("tv_channel_remove_item", args(a, {{"channelId", mine}, {"itemId", items[1]}})), nullptr);
    // Anyone reads the items, in position order with the gap kept.
    const auto listed = ok("tv_channel_items_list", args(b, {{"channelId", mine}}));
    // Removing position 1 does not renumber the rest, so what remains is 0 and 2.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["position"], 0);
    EXPECT_EQ(listed[1]["position"], 2);
    EXPECT_EQ(keys_of(listed[0]),
              (std::vector<std::string>{"id", "tv_channel_id", "position", "source_kind", "source_id", "title",
                                        "video_url", "thumbnail_url", "duration_sec", "created_at"}));
    // Listing an unknown channel gives an empty array, unlike the owner's commands, which answer
    // an error for it.
    EXPECT_EQ(ok("tv_channel_items_list", args(b, {{"channelId", 424242}})), json::array());
    EXPECT_EQ(ok("tv_channel_delete", args(a, {{"channelId", mine}})), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tv_channels WHERE id = ?", mine), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tv_channel_items WHERE tv_channel_id = ?", mine), 0);
    // Deleting the channel takes its own items along, and leaves the one in bob's channel.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tv_channel_items"), 1);
}

// The place in the loop is the database time modulo the total duration, then walked through the
// items in position order. Nothing is stored when a channel starts, so every viewer gets the same
// answer at the same second.
TEST_F(MediaTvChannelsTest, NowPlayingFollowsTheDatabaseClock) {
    const auto a = user("alice");
    const auto viewer = user("viewer");
    const auto main = channel(a);
    const std::vector<std::int64_t> main_items = {item(main, 0, 30), item(main, 1, 45), item(main, 2, 600)};
    const auto single = channel(a);
    const auto single_item = item(single, 0, 60);
    const auto gapped = channel(a);
    // The middle item lasts zero seconds. It keeps its index and can be announced as next, but can
    // never be the current one.
    const std::vector<std::int64_t> gapped_items = {item(gapped, 0, 30), item(gapped, 1, 0), item(gapped, 2, 45)};
    struct Case {
        const char* name;
        std::int64_t channel_id;
        std::int64_t now;
        std::int64_t total;
        std::int64_t index;
        std::int64_t offset;
        std::int64_t current;
        std::int64_t next;
    };
    // For 800 on a loop of 675 seconds, the remainder is 125; taking off 30 and 45 leaves 50
    // seconds into index 2. For 705 the remainder is 30, exactly the length of the first item, so
    // index 1 starts at offset 0. In the gapped channel, 40 less 30 leaves 10, which passes over
    // the empty item and lands in the last. After the last item, `next` wraps round to the first.
    const Case cases[] = {
        {"third item", main, 800, 675, 2, 50, main_items[2], main_items[0]},
        {"end of one item starts the next", main, 705, 675, 1, 0, main_items[1], main_items[2]},
        {"one second later", main, 801, 675, 2, 51, main_items[2], main_items[0]},
        {"single item", single, 125, 60, 0, 5, single_item, single_item},
        {"zero-length item skipped", gapped, 40, 75, 2, 10, gapped_items[2], gapped_items[0]},
        {"zero-length item comes next", gapped, 10, 75, 0, 10, gapped_items[0], gapped_items[1]},
    };
    for (const auto& c : cases) {
        // Pinned before each call, since the answer also carries the time it was worked out for
        // and is checked against it.
        pin_clock(c.now);
        const auto np = ok("tv_channel_now_playing", args(viewer, {{"channelId", c.channel_id}}));
        EXPECT_EQ(keys_of(np), (std::vector<std::string>{"channel_id", "server_now", "total_duration_sec", "item_index",
                                                         "offset_sec", "current", "next"}))
            << c.name;
        EXPECT_EQ(np["channel_id"], c.channel_id) << c.name;
        EXPECT_EQ(np["server_now"], c.now) << c.name;
        EXPECT_EQ(np["total_duration_sec"], c.total) << c.name;
        EXPECT_EQ(np["item_index"], c.index) << c.name;
        EXPECT_EQ(np["offset_sec"], c.offset) << c.name;
        EXPECT_EQ(np["current"]["id"], c.current) << c.name;
        EXPECT_EQ(np["next"]["id"], c.next) << c.name;
        // A second call at the same time answers the same.
        EXPECT_EQ(ok("tv_channel_now_playing", args(a, {{"channelId", c.channel_id}})), np) << c.name;
    }
    // A time before the epoch (which the server cannot be set to) still
    // lands inside the loop.
    const auto place = tv_channel_place({30, 45, 600}, -1);
    // The result may be empty, so it has to be checked before the lines below dereference it.
    ASSERT_TRUE(place);
    // In C++ the remainder of -1 by 675 is -1, which has to be brought back into range: 674.
    // Taking off 30 and 45 leaves 599, the last second of the 600-second item.
    EXPECT_EQ(place->item_index, 2u);
    EXPECT_EQ(place->offset_sec, 599);

    const auto empty = channel(a);
    // Items exist but the total is zero, so there is no loop to divide by; the command has to
    // refuse this as it does an empty channel.
    const auto silent = channel(a);
    item(silent, 0, 0);
    item(silent, 1, 0);
    for (const auto id : {empty, silent, std::int64_t{424242}})
        EXPECT_EQ(err("tv_channel_now_playing", args(viewer, {{"channelId", id}})), kEmpty) << id;
}

TEST_F(MediaTvChannelsTest, AddItemCopiesItsSource) {
    const auto a = user("alice");
    const auto b = user("bob");
    const auto tv = channel(a);
    // The clip belongs to bob while alice owns the channel: adding needs ownership of the channel,
    // not of the source. The spaces around the address are there to be trimmed.
    const auto ace = clip(b, {.kind = "ace",
                              .video_url = "  https://media.test/ace.webm ",
                              .duration = 42,
                              .thumbnail = "https://media.test/ace.jpg"});
    const auto vod = video(b, "  Ma VOD  ", "https://media.test/vod.webm", 600);
    const auto clip_item =
        ok("tv_channel_add_item", args(a, {{"channelId", tv}, {"sourceKind", "clip"}, {"sourceId", ace}}));
    // The answer is the id of the new item alone, not an object.
    ASSERT_TRUE(clip_item.is_number_integer());
    ok("tv_channel_add_item", args(a, {{"channelId", tv}, {"sourceKind", "video"}, {"sourceId", vod}}));
    // The same source may come back any number of times.
    ok("tv_channel_add_item", args(a, {{"channelId", tv}, {"sourceKind", "clip"}, {"sourceId", ace}}));
    const auto items = ok("tv_channel_items_list", args(a, {{"channelId", tv}}));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["id"], clip_item);
    // A clip has no title of its own here, so the item takes the clip's kind as title; a video
    // gives its title, trimmed.
    EXPECT_EQ(items[0]["title"], "ace");
    EXPECT_EQ(items[0]["video_url"], "https://media.test/ace.webm");
    EXPECT_EQ(items[0]["thumbnail_url"], "https://media.test/ace.jpg");
    EXPECT_EQ(items[0]["duration_sec"], 42);
    EXPECT_EQ(items[0]["source_kind"], "clip");
    EXPECT_EQ(items[0]["source_id"], ace);
    EXPECT_EQ(items[1]["title"], "Ma VOD");
    EXPECT_EQ(items[1]["thumbnail_url"], nullptr);
    EXPECT_EQ(items[1]["source_kind"], "video");
    // Starting from an empty channel, positions are 0, 1 and 2, in the order of the calls.
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]["position"], static_cast<std::int64_t>(i));
    // The next item goes after the highest position, gaps kept.
    exec("UPDATE tv_channel_items SET position = 7 WHERE id = ?", clip_item.get<std::int64_t>());
    ok("tv_channel_add_item", args(a, {{"channelId", tv}, {"sourceKind", "video"}, {"sourceId", vod}}));
    // The first item moved from 0 to 7, leaving 1, 2 and 7. A position taken from the number of
    // items would be 3, in the middle of the channel; the highest plus one is 8.
    EXPECT_EQ(positions(tv), (std::vector<std::int64_t>{1, 2, 7, 8}));
}

TEST_F(MediaTvChannelsTest, AddItemRefusesUnusableSources) {
    const auto a = user("alice");
    const auto b = user("bob");
    const auto tv = channel(a);
    // Each source below has one defect, so the message expected for it can have only one cause.
    const auto pending = clip(a, {.approval = "pending"});
    const auto rejected = clip(a, {.approval = "rejected"});
    const auto no_url = clip(a, {.video_url = std::nullopt});
    const auto blank_url = clip(a, {.video_url = "   "});
    const auto no_duration = clip(a, {.duration = std::nullopt});
    const auto zero_duration = clip(a, {.duration = 0});
    const auto blank_video = video(a, "v", "  ", 60);
    const auto short_video = video(a, "v", "https://media.test/v.webm", std::nullopt);
    // The usable clip, for the cases where the kind or the caller is what must be refused.
    const auto good = clip(a);
    const std::string kNoUrl = "La source n'a pas d'URL vidéo — impossible de l'ajouter.";
    const std::string kNoDuration = "La source n'a pas de durée valide — impossible de l'ajouter.";
    const std::string kPending = "Ce clip n'est pas encore validé — il ne peut pas passer en TV.";
    struct Case {
        std::int32_t caller;
        std::string kind;
        std::int64_t source;
        std::string error;
    };
    // The kind is compared exactly, without trimming or folding case, and is quoted back as
    // received, leading space included. A rejected clip gets the same message as a pending one. A
    // NULL or blank address counts as no address, and a NULL or zero duration as no duration.
    const Case cases[] = {
        {a, "Clip", good, "source_kind inconnu : « Clip » (attendu video|clip)"},
        {a, " clip", good, "source_kind inconnu : «  clip » (attendu video|clip)"},
        {a, "xyz", good, "source_kind inconnu : « xyz » (attendu video|clip)"},
        {a, "clip", 987654, "Clip introuvable."},
        {a, "video", 987654, "Vidéo introuvable."},
        {a, "clip", pending, kPending},
        {a, "clip", rejected, kPending},
        {a, "clip", no_url, kNoUrl},
        {a, "clip", blank_url, kNoUrl},
        {a, "clip", no_duration, kNoDuration},
        {a, "clip", zero_duration, kNoDuration},
        {a, "video", blank_video, kNoUrl},
        {a, "video", short_video, kNoDuration},
        {b, "clip", good, kNotOwner},
    };
    for (const auto& c : cases)
        EXPECT_EQ(err("tv_channel_add_item",
                      args(c.caller, {{"channelId", tv}, {"sourceKind", c.kind}, {"sourceId", c.source}})),
                  c.error)
            << c.kind << " " << c.source;
    EXPECT_EQ(err("tv_channel_add_item", args(a, {{"channelId", 424242}, {"sourceKind", "clip"}, {"sourceId", good}})),
              "Chaîne introuvable.");
    // No refusal may leave an item behind, including those that come after the source has been
    // read.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tv_channel_items"), 0);
}

// Checks both sides of each cap: the last free place can be taken and the one after it cannot. An
// ordinary account has 9 items seeded, the tenth is accepted, and the next is refused.
TEST_F(MediaTvChannelsTest, TierCapsTheItems) {
    struct Case {
        std::string tier;
        std::int64_t cap;
    };
    const Case cases[] = {{"normal", 10}, {"contributor", 25}, {"official", 50}, {"owner", 50}};
    for (const auto& c : cases) {
        const auto owner = user("owner_" + c.tier, c.tier);
        const auto tv = channel(owner);
        const auto source = clip(owner);
        // One short of the cap, at positions from 0, so that the command itself adds the last
        // allowed item.
        for (std::int64_t i = 0; i < c.cap - 1; ++i) item(tv, i, 10);
        ok("tv_channel_add_item", args(owner, {{"channelId", tv}, {"sourceKind", "clip"}, {"sourceId", source}}));
        const auto full =
            "Limite atteinte : ton rang autorise " + std::to_string(c.cap) + " vidéos par chaîne TV 24/7.";
        // A full channel answers the cap before looking at the kind.
        for (const char* kind : {"clip", "xyz"})
            EXPECT_EQ(err("tv_channel_add_item",
                          args(owner, {{"channelId", tv}, {"sourceKind", kind}, {"sourceId", source}})),
                      full)
                << c.tier << " " << kind;
        // For the fill, a full channel is no error: it answers that 0 clips were added, where the
        // add answers the limit message.
        EXPECT_EQ(ok("tv_channel_fill_top_clips", args(owner, {{"channelId", tv}})), 0) << c.tier;
        EXPECT_EQ(count("SELECT COUNT(*) FROM tv_channel_items WHERE tv_channel_id = ?", tv), c.cap) << c.tier;
    }
}

TEST_F(MediaTvChannelsTest, FillTakesTheOwnersBestApprovedClipsOnce) {
    const auto a = user("alice");
    const auto b = user("bob");
    const auto tv = channel(a);
    // Created in an order that differs from the order of their scores, so sorting by id or by date
    // would not pass.
    const auto low = clip(a, {.kind = "clutch", .score = 1});
    const auto high = clip(a, {.kind = "multikill", .score = 9, .thumbnail = "https://media.test/t.jpg"});
    const auto mid = clip(a, {.kind = "ace", .score = 5});
    // The clips that must be left out carry the highest scores. If one of the filters (approval,
    // address, duration, owner) were lost, that clip would come first in the channel.
    clip(a, {.approval = "pending", .score = 99});
    clip(a, {.video_url = std::nullopt, .score = 98});
    clip(a, {.duration = 0, .score = 97});
    clip(b, {.score = 100});
    // The database's TRIM leaves a tab: the clip is selected, then skipped
    // without taking a position.
    clip(a, {.video_url = "\t", .score = 7});
    // A clip already in the channel as a video item still counts as new.
    item(tv, 0, 20, "video", mid);
    // High, mid and low are added, by falling score, after the seeded item at position 0.
    EXPECT_EQ(ok("tv_channel_fill_top_clips", args(a, {{"channelId", tv}})), 3);
    const auto items = ok("tv_channel_items_list", args(a, {{"channelId", tv}}));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1]["source_id"], high);
    EXPECT_EQ(items[1]["title"], "multikill");
    EXPECT_EQ(items[1]["thumbnail_url"], "https://media.test/t.jpg");
    EXPECT_EQ(items[2]["source_id"], mid);
    EXPECT_EQ(items[3]["source_id"], low);
    // The clip with the tab scores 7, between 9 and 5. Had it used up a position, mid and low
    // would be at 3 and 4.
    EXPECT_EQ(positions(tv), (std::vector<std::int64_t>{0, 1, 2, 3}));
    // The three clips are now in the channel as clip items, so a second run finds nothing new.
    // This is where the fill differs from the add, which accepts repeats.
    EXPECT_EQ(ok("tv_channel_fill_top_clips", args(a, {{"channelId", tv}})), 0);
    EXPECT_EQ(err("tv_channel_fill_top_clips", args(b, {{"channelId", tv}})), kNotOwner);
    EXPECT_EQ(err("tv_channel_fill_top_clips", args(a, {{"channelId", 424242}})), "Chaîne introuvable.");
}

// An ordinary failure in the middle of a fill is reported, but the clips already inserted stay.
// The next test covers the other kind of failure, where the whole run is lost.
TEST_F(MediaTvChannelsTest, FillKeepsTheItemsBeforeAFailedInsert) {
    const auto a = user("alice");
    const auto tv = channel(a);
    for (int score = 3; score > 0; --score) clip(a, {.score = score});
    // In an empty channel, position 2 is the third insert. SQLSTATE 45000 is the general
    // user-defined error, so it is not taken for a conflict worth a new run.
    sql("CREATE TRIGGER tv_items_third_fails BEFORE INSERT ON tv_channel_items FOR EACH ROW BEGIN IF NEW.position = 2 "
        "THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'troisième refusé'; END IF; END");
    const auto error = err("tv_channel_fill_top_clips", args(a, {{"channelId", tv}}));
    sql("DROP TRIGGER tv_items_third_fails");
    // The prefix is exactly 23 characters, trailing space included. The text from the database
    // follows it, and only its own message is looked for there.
    EXPECT_EQ(error.substr(0, 23), "INSERT fill_top_clips: ");
    EXPECT_NE(error.find("troisième refusé"), std::string::npos) << error;
    // Read after the command has failed: the first two inserts were kept and not undone with the
    // third.
    EXPECT_EQ(positions(tv), (std::vector<std::int64_t>{0, 1}));
}

// An insert of a fill that loses a write conflict (a deadlock on one
// server, a failed certification on a cluster) had its whole transaction
// rolled back: the fill runs again from the count, and nothing of the lost
// run stays. The conflict is raised once, by a trigger whose counter lives
// in a table no rollback touches.
TEST_F(MediaTvChannelsTest, AFillThatLosesAWriteConflictRunsAgain) {
    const auto a = user("alice");
    const auto tv = channel(a);
    for (int score = 3; score > 0; --score) clip(a, {.score = score});
    // `SetUp` drops the triggers but not this table, so one left by an interrupted run has to go
    // before it is created again.
    sql("DROP TABLE IF EXISTS tv_fill_conflicts");
    sql("CREATE TABLE tv_fill_conflicts (id INT NOT NULL PRIMARY KEY, left_to_raise INT NOT NULL) ENGINE=MEMORY");
    sql("INSERT INTO tv_fill_conflicts VALUES (1, 1)");
    // Raises at position 1, once the first clip is already inserted, so there is something to
    // lose. The signal carries the error number and SQLSTATE of a real deadlock. The counter goes
    // from 1 to 0 before the signal, so the second run passes the same position without an error.
    sql("CREATE TRIGGER tv_items_conflict_once BEFORE INSERT ON tv_channel_items FOR EACH ROW BEGIN IF NEW.position = "
        "1 "
        "AND (SELECT left_to_raise FROM tv_fill_conflicts WHERE id = 1) > 0 THEN UPDATE tv_fill_conflicts SET "
        "left_to_raise = left_to_raise - 1 WHERE id = 1; SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, "
        "MESSAGE_TEXT = 'Deadlock found when trying to get lock; try restarting transaction'; END IF; END");
    // Uses `call`, which returns failures as a value, so the trigger and its table can be dropped
    // before the outcome is judged.
    const auto result = call("tv_channel_fill_top_clips", args(a, {{"channelId", tv}}));
    sql("DROP TRIGGER tv_items_conflict_once");
    sql("DROP TABLE tv_fill_conflicts");
    EXPECT_TRUE(result.ok) << result.error();
    // The count is the telling check. If the first clip of the lost run had stayed, the second run
    // would skip it and answer 2, while the positions would still read 0, 1, 2.
    EXPECT_EQ(result.value, 3);
    EXPECT_EQ(positions(tv), (std::vector<std::int64_t>{0, 1, 2}));
}

TEST_F(MediaTvChannelsTest, FillLimitMeetsTheRoomLeft) {
    const auto c = user("carol", "contributor");
    const auto tv = channel(c);
    // A contributor may have 25 items, so 20 leave room for 5, fewer than both the 8 clips on
    // offer and the limit of 10 asked for below.
    for (std::int64_t i = 0; i < 20; ++i) item(tv, i, 10);
    for (int i = 0; i < 8; ++i) clip(c, {.score = i});
    struct Case {
        json limit;
        std::int64_t added;
    };
    // The cases share one channel and depend on their order. A negative limit and zero add
    // nothing; 10 is cut to the 5 places left; the same request again finds the channel full and
    // adds 0, although 3 clips are still unused.
    const Case cases[] = {{-3, 0}, {0, 0}, {10, 5}, {10, 0}};
    for (const auto& k : cases)
        EXPECT_EQ(ok("tv_channel_fill_top_clips", args(c, {{"channelId", tv}, {"limit", k.limit}})), k.added)
            << k.limit;
    EXPECT_EQ(count("SELECT COUNT(*) FROM tv_channel_items WHERE tv_channel_id = ?", tv), 25);
    // An empty channel of a normal account takes three clips at 0, 1 and 2.
    const auto d = user("dan");
    const auto fresh = channel(d);
    for (int i = 0; i < 3; ++i) clip(d);
    // An explicit null is accepted as a limit, not refused as a wrong type.
    EXPECT_EQ(ok("tv_channel_fill_top_clips", args(d, {{"channelId", fresh}, {"limit", nullptr}})), 3);
    EXPECT_EQ(positions(fresh), (std::vector<std::int64_t>{0, 1, 2}));
}

// The highest position and the number of items have to be read and used as one step for each
// channel. If two callers read them together, both would insert at the same position or both would
// take the last place.
TEST_F(MediaTvChannelsTest, RacingAddsKeepPositionsAndTheCap) {
    const auto a = user("alice");
    const auto tv = channel(a);
    const auto source = clip(a);
    for (int i = 0; i < 3; ++i) clip(a);
    constexpr int kCallers = 14;
    std::vector<std::thread> callers;
    // Sized before the threads start and never resized: each thread writes only its own slot, so
    // no lock is needed.
    std::vector<CallResult> results(kCallers);
    for (int i = 0; i < kCallers; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run. Indexes 4 and 9 are fills, the other 12 are adds, which is enough to pass the cap
        // of 10 on their own.
        callers.emplace_back([&, i] {
            // A few fills race the adds.
            results[i] = i % 5 == 4
                             ? test::call(*backend_, "tv_channel_fill_top_clips", args(a, {{"channelId", tv}}))
                             : test::call(*backend_, "tv_channel_add_item",
                                          args(a, {{"channelId", tv}, {"sourceKind", "clip"}, {"sourceId", source}}));
        });
    }
    // The results may only be read once every thread has ended.
    for (auto& t : callers) t.join();
    for (const auto& r : results) {
        // The limit is the only acceptable reason to fail. A deadlock or lock timeout that reached
        // the caller would show up here.
        if (!r.ok) {
            EXPECT_EQ(r.error(), "Limite atteinte : ton rang autorise 10 vidéos par chaîne TV 24/7.");
        }
    }
    // Ten items at 0 to 9 settles it in one comparison: no duplicate, no gap, no eleventh item,
    // and no place left free while calls were being refused.
    EXPECT_EQ(positions(tv), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
}  // namespace qzn::test
