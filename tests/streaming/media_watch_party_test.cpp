/*
 * Drives the watch party commands by name and checks their answers against the rows of
 * watch_parties and watch_party_viewers. A party is created as scheduled, goes live when its host
 * starts it and ends when its host ends it, while other users join and leave along the way.
 * Joining and leaving answer the number of viewers still present, which the tests also count
 * themselves in the viewer table. Times are overwritten with SQL wherever a result depends on
 * them, because calls made in quick succession could otherwise carry the same second.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "party_support.hpp"
#include "streaming/media_watch_party.hpp"

namespace qzn {
namespace {

constexpr const char* kPartyNotFound = "Watch party introuvable.";
constexpr const char* kHostOnly = "Seul l'hôte peut modifier cette watch party.";
// Joining and starting an ended party are refused with different texts, this one and the next.
constexpr const char* kEnded = "Watch party terminée.";
constexpr const char* kStartEnded = "Cette watch party est terminée — recrée-en une nouvelle.";
constexpr const char* kPartyUrl = "https://www.youtube.com/watch?v=abc";

// Sets up three accounts with fixed parts: host creates parties unless a test says otherwise,
// viewer does the reading, and other stands for a user with no rights over the host's parties.
class WatchPartyTest : public test::PartyTest {
protected:
    // Creates the tables before emptying them, and empties the viewers before the parties they
    // belong to. Tests that count every party rely on this empty start.
    void SetUp() override {
        PartyTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_watch_party_tables(ctx);
        sql("DELETE FROM watch_party_viewers");
        sql("DELETE FROM watch_parties");
        host = user("hote");
        viewer = user("spectateur");
        other = user("autre");
    }
    // Leaves success or failure to the caller, which the table of refused records needs.
    test::CallResult create(std::int32_t who, json record) {
        return call("watch_party_create", args(who, {{"input", std::move(record)}}));
    }
    // Creates a valid party with the given fields laid over the defaults, and answers its id, or 0
    // after recording a failure. A who of 0 stands for host, because a default argument cannot
    // name a member of the object.
    std::int64_t watch_party(json fields = json::object(), std::int32_t who = 0) {
        json record = {{"source_kind", "youtube"}, {"source_url", kPartyUrl}};
        for (const auto& [k, v] : fields.items()) record[k] = v;
        const auto r = create(who ? who : host, record);
        EXPECT_TRUE(r.ok) << r.error();
        return r.ok ? r.value.get<std::int64_t>() : 0;
    }
    // For the commands that take only a party id; the raw result lets one loop handle both
    // successes and refusals.
    test::CallResult on(const char* command, std::int32_t who, std::int64_t id) {
        return call(command, args(who, {{"partyId", id}}));
    }
    // Reads as viewer, who hosts nothing, so each use also shows that a party can be read by
    // someone other than its host.
    json get(std::int64_t id) { return ok("watch_party_get", args(viewer, {{"partyId", id}})); }
    std::vector<std::int64_t> ids(const json& list) {
        std::vector<std::int64_t> out;
        for (const auto& p : list) out.push_back(p["id"].get<std::int64_t>());
        return out;
    }
    std::int32_t host = 0;
    std::int32_t viewer = 0;
    std::int32_t other = 0;
};

// Runs valid and invalid records through creation, then counts the rows to show that only the
// valid ones were stored.
TEST_F(WatchPartyTest, CreationChecksKindAddressAndGroup) {
    // Host belongs to G1 but not to G2, which gives one group that may be linked and one that may
    // not.
    group("G1", host, "community", "Les Potes");
    group("G2", other);
    struct Case {
        const char* name;
        json record;
        std::string error;  // empty: created; a prefix for argument errors
    };
    const Case cases[] = {
        {"each kind, youtube", {{"source_kind", "youtube"}, {"source_url", kPartyUrl}}, ""},
        {"twitch", {{"source_kind", "twitch"}, {"source_url", "https://twitch.tv/x"}}, ""},
        {"platform video", {{"source_kind", "quenzo_video"}, {"source_url", "https://media.test/v.webm"}}, ""},
        {"rtmp address", {{"source_kind", "rtmp"}, {"source_url", "rtmp://live.test/app/key"}}, ""},
        {"letter case", {{"source_kind", "YouTube"}, {"source_url", kPartyUrl}}, "source_kind inconnu : « YouTube »"},
        {"blanks around", {{"source_kind", " rtmp "}, {"source_url", kPartyUrl}}, "source_kind inconnu : «  rtmp  »"},
        {"unknown", {{"source_kind", "xyz"}, {"source_url", kPartyUrl}}, "source_kind inconnu : « xyz »"},
        {"clip", {{"source_kind", "Clip"}, {"source_url", "  "}}, "source_kind inconnu : « Clip »"},
        {"blank address", {{"source_kind", "twitch"}, {"source_url", " \t "}}, "L'URL de la source est requise."},
        {"script address",
         {{"source_kind", "youtube"}, {"source_url", "javascript:alert(1)"}},
         "L'URL de la source doit commencer par http:// ou https://."},
        {"rtmp address for another kind",
         {{"source_kind", "twitch"}, {"source_url", "rtmp://live.test/app"}},
         "L'URL de la source doit commencer par http:// ou https://."},
        {"file address for rtmp",
         {{"source_kind", "rtmp"}, {"source_url", "file:///tmp/x"}},
         "L'URL de la source doit commencer par http://, https://, rtmp:// ou rtmps://."},
        {"another user's group",
         {{"source_kind", "youtube"}, {"source_url", kPartyUrl}, {"group_id", "G2"}},
         "Tu dois être membre du groupe pour y lier une watch party."},
        {"a group that does not exist",
         {{"source_kind", "youtube"}, {"source_url", kPartyUrl}, {"group_id", 42}},
         "Tu dois être membre du groupe pour y lier une watch party."},
        {"own group", {{"source_kind", "youtube"}, {"source_url", kPartyUrl}, {"group_id", "G1"}}, ""},
        {"missing address",
         {{"source_kind", "youtube"}},
         "invalid args `input` for command `watch_party_create`: missing field `source_url`"},
        {"group as a fraction",
         {{"source_kind", "youtube"}, {"source_url", kPartyUrl}, {"group_id", 1.5}},
         "invalid args `input`"},
        {"array of one", json::array({"youtube"}), "invalid args `input`"},
        {"array of six", json::array({"youtube", kPartyUrl, nullptr, nullptr, nullptr, 1}), "invalid args `input`"},
        {"array of two", json::array({"twitch", "https://twitch.tv/y"}), ""},
        {"planned time the database cannot read",
         {{"source_kind", "youtube"}, {"source_url", kPartyUrl}, {"scheduled_at", "demain soir"}},
         "Le champ « scheduled_at » n'est pas une date valide."},
    };
    // Counts the accepted cases while the loop runs, so a new case needs no change to the checks
    // below. With the present table it ends at 6.
    int created = 0;
    for (const auto& c : cases) {
        const auto r = create(host, c.record);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << c.name << ": " << r.error();
            EXPECT_TRUE(r.value.is_number_integer()) << c.name;
            ++created;
        } else {
            EXPECT_FALSE(r.ok) << c.name;
            // Matches only the beginning of the message, because argument errors go on with
            // details that are not fixed here.
            EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << c.name << ": " << r.error();
        }
    }
    // Every row in the table must come from an accepted case. This also covers the unreadable
    // date, which must not leave a party behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM watch_parties"), created);
    // The same total under stricter conditions: each new party is scheduled, has no viewers and
    // belongs to the caller.
    EXPECT_EQ(count("SELECT COUNT(*) FROM watch_parties WHERE status = 'scheduled' AND viewer_count = 0 AND host_id "
                    "= ?",
                    host),
              created);
    EXPECT_EQ(
        err("watch_party_create", {{"token", "?"}, {"input", {{"source_kind", "youtube"}, {"source_url", kPartyUrl}}}}),
        "Session expirée, reconnecte-toi");
}

// Checks the full record of a party linked to a group, then what remains of it as the avatar, the
// group and finally the host disappear.
TEST_F(WatchPartyTest, RecordCarriesHostGroupAndTimes) {
    group("G1", host, "community", "Les Potes");
    exec("UPDATE `groups` SET icon = '  https://i.test/g.png ' WHERE id = 'G1'");
    exec("UPDATE users SET avatar_url = ' https://a.test/h.png ' WHERE id = ?", host);
    // The group id and the address carry blanks that must be gone in the answer, while the empty
    // title must stay an empty text and not turn into null.
    const auto grouped = watch_party({{"group_id", " G1 "},
                                      {"title", ""},
                                      {"scheduled_at", "2030-05-01 18:30:00"},
                                      {"source_url", std::string("  ") + kPartyUrl + " "}});
    const auto got = get(grouped);
    // Compared element by element, so the order of the keys is checked along with their names.
    EXPECT_EQ(test::keys_of(got),
              (std::vector<std::string>{"id", "host_id", "host_username", "host_avatar_url", "group_id", "group_name",
                                        "group_icon_url", "source_kind", "source_url", "title", "status",
                                        "scheduled_at", "started_at", "ended_at", "viewer_count", "created_at"}));
    EXPECT_EQ(got["id"], grouped);
    EXPECT_EQ(got["host_id"], host);
    EXPECT_EQ(got["host_username"], "hote");
    EXPECT_EQ(got["host_avatar_url"], "https://a.test/h.png");
    EXPECT_EQ(got["group_id"], "G1");
    EXPECT_EQ(got["group_name"], "Les Potes");
    EXPECT_EQ(got["group_icon_url"], "https://i.test/g.png");
    EXPECT_EQ(got["source_url"], kPartyUrl);
    EXPECT_EQ(got["title"], "");
    EXPECT_EQ(got["status"], "scheduled");
    EXPECT_EQ(got["scheduled_at"], "2030-05-01T18:30:00Z");
    EXPECT_EQ(got["started_at"], nullptr);
    EXPECT_EQ(got["viewer_count"], 0);
    // The creation time is not known in advance, so only its length is checked: a form like
    // 2030-05-01T18:30:00Z has 20 characters.
    EXPECT_EQ(got["created_at"].get<std::string>().size(), 20u);

    // No group, no title, a blank avatar; a group that is gone reads as none.
    exec("UPDATE users SET avatar_url = '   ' WHERE id = ?", host);
    // This party is created without optional fields, and its host now has an avatar made of
    // blanks; each of these reads as null.
    const auto bare = get(watch_party());
    for (const char* field : {"host_avatar_url", "group_id", "group_name", "group_icon_url", "title", "scheduled_at"})
        EXPECT_EQ(bare[field], nullptr) << field;
    sql("DELETE FROM `groups` WHERE id = 'G1'");
    // The group's details are looked up when the party is read, so they vanish with the group,
    // while the id stored in the party itself remains.
    EXPECT_EQ(get(grouped)["group_name"], nullptr);
    EXPECT_EQ(get(grouped)["group_id"], "G1");

    EXPECT_EQ(err("watch_party_get", args(viewer, {{"partyId", grouped + 100}})), kPartyNotFound);
    // A host without account row is never answered.
    exec("DELETE FROM users WHERE id = ?", host);
    // Unlike a missing group, a missing host hides the whole party, with the same error as an
    // unknown id.
    EXPECT_EQ(err("watch_party_get", args(viewer, {{"partyId", grouped}})), kPartyNotFound);
}

// Takes one party from scheduled to ended and, after each step, checks the answer and the number
// of viewers present.
TEST_F(WatchPartyTest, LifeCycle) {
    const auto id = watch_party();
    // One command and its outcome. An empty error means that the command must succeed with the
    // expected value; otherwise only the error text is compared. The last field is the number of
    // viewers present after the step.
    struct Step {
        const char* name;
        const char* command;
        std::int32_t who;
        json expected;      // the value, when it succeeds
        std::string error;  // else its text
        std::int64_t open_viewers;
    };
    // The steps share one party, so each starts from what the previous ones left and their order
    // cannot be changed freely. The count goes to 1 when viewer joins, to 2 with other, back to 1
    // when viewer leaves and to 2 on the return. Ending sends nobody away, so 2 remain until other
    // leaves. Repeating a join, leave, start or end succeeds and changes no count.
    const Step steps[] = {
        {"join a scheduled party", "watch_party_join", viewer, 1, "", 1},
        {"join twice", "watch_party_join", viewer, 1, "", 1},
        {"leave without having joined", "watch_party_leave", other, 1, "", 1},
        {"a second viewer", "watch_party_join", other, 2, "", 2},
        {"start by another", "watch_party_start", viewer, nullptr, kHostOnly, 2},
        {"end by another", "watch_party_end", other, nullptr, kHostOnly, 2},
        {"start", "watch_party_start", host, nullptr, "", 2},
        {"start again keeps the first start", "watch_party_start", host, nullptr, "", 2},
        {"leave", "watch_party_leave", viewer, 1, "", 1},
        {"leave again", "watch_party_leave", viewer, 1, "", 1},
        {"back again", "watch_party_join", viewer, 2, "", 2},
        {"end", "watch_party_end", host, nullptr, "", 2},
        {"end twice", "watch_party_end", host, nullptr, "", 2},
        {"join an ended party", "watch_party_join", host, nullptr, kEnded, 2},
        {"start an ended party", "watch_party_start", host, nullptr, kStartEnded, 2},
        {"leave an ended party", "watch_party_leave", other, 1, "", 1},
    };
    std::string first_start;
    std::string first_end;
    for (const auto& s : steps) {
        // The step is recognised by its name. Renaming it in the table alone would leave
        // first_start empty, and the comparison after the loop would fail.
        if (std::string(s.name) == "start again keeps the first start") {
            // Replaces the start by a fixed past time. If the second start wrote a new time, the
            // final check would see it, even when both calls fall within the same second.
            exec("UPDATE watch_parties SET started_at = '2026-01-02 03:04:05' WHERE id = ?", id);
            first_start = "2026-01-02T03:04:05Z";
        }
        // The same device for the end: the second call must leave this fixed time in place.
        if (std::string(s.name) == "end twice") {
            exec("UPDATE watch_parties SET ended_at = '2026-01-02 04:00:00' WHERE id = ?", id);
            first_end = "2026-01-02T04:00:00Z";
        }
        const auto r = on(s.command, s.who, id);
        if (s.error.empty()) {
            EXPECT_TRUE(r.ok) << s.name << ": " << r.error();
            EXPECT_EQ(r.value, s.expected) << s.name;
        } else {
            EXPECT_EQ(r.error(), s.error) << s.name;
        }
        // Counted straight from the viewer rows, as a check that does not rely on the number the
        // command answers. It also runs after refused steps, which must change nothing.
        EXPECT_EQ(count("SELECT COUNT(*) FROM watch_party_viewers WHERE party_id = ? AND left_at IS NULL", id),
                  s.open_viewers)
            << s.name;
    }
    const auto ended = get(id);
    EXPECT_EQ(ended["status"], "ended");
    EXPECT_EQ(ended["started_at"], first_start);
    EXPECT_EQ(ended["ended_at"], first_end);
    // Ending keeps the count of the last recount; one row per viewer.
    EXPECT_EQ(ended["viewer_count"], 1);
    // Viewer joined three times and other once, yet there are two rows: coming back reopens the
    // existing row. The host's refused join added none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM watch_party_viewers WHERE party_id = ?", id), 2);

    struct Missing {
        const char* command;
        std::string error;
    };
    // Four of the commands answer "not found" for an unknown party. Leaving reports the failed
    // read of the viewer count instead, so only the start of its text is compared.
    for (const auto& m : {Missing{"watch_party_join", kPartyNotFound}, Missing{"watch_party_start", kPartyNotFound},
                          Missing{"watch_party_end", kPartyNotFound}, Missing{"watch_party_get", kPartyNotFound},
                          Missing{"watch_party_leave", "SELECT viewer_count: "}}) {
        const auto r = on(m.command, host, id + 1000);
        EXPECT_FALSE(r.ok) << m.command;
        EXPECT_EQ(r.error().rfind(m.error, 0), 0u) << m.command << ": " << r.error();
    }
}

// A join by someone who is already present renews the join time but does not count the person
// twice.
TEST_F(WatchPartyTest, RejoiningMovesTheJoinTime) {
    const auto id = watch_party();
    ok("watch_party_join", args(viewer, {{"partyId", id}}));
    // Moves the join back to midnight of a past day. The strict comparison at the end excludes
    // exactly this value, so the row matches only if the second join rewrote it.
    exec("UPDATE watch_party_viewers SET joined_at = '2026-01-01 00:00:00' WHERE party_id = ?", id);
    EXPECT_EQ(ok("watch_party_join", args(viewer, {{"partyId", id}})), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM watch_party_viewers WHERE party_id = ? AND joined_at > '2026-01-01'", id), 1);
}

// The scheduled list runs from the nearest planned time to the farthest, the live list from the
// latest start to the earliest. Each party below is there to be placed in, or kept out of, one of
// them.
TEST_F(WatchPartyTest, LiveAndScheduledLists) {
    // The dates in 2030 and 2031 have to lie ahead of the database clock, because a planned time
    // that has passed takes a party off the scheduled list.
    const auto later = watch_party({{"scheduled_at", "2031-01-01 10:00:00"}});
    const auto sooner = watch_party({{"scheduled_at", "2030-01-01 10:00:00"}});
    const auto unplanned = watch_party();
    const auto past = watch_party({{"scheduled_at", "2020-01-01 10:00:00"}}, other);
    const auto live_old = watch_party();
    const auto live_new = watch_party();
    const auto over = watch_party();
    for (auto id : {live_old, live_new, over}) ok("watch_party_start", args(host, {{"partyId", id}}));
    ok("watch_party_end", args(host, {{"partyId", over}}));
    // All parties were started within moments of each other; spreading the starts to an hour and a
    // minute ago makes the order of the live list certain.
    exec("UPDATE watch_parties SET started_at = NOW() - INTERVAL 1 HOUR WHERE id = ?", live_old);
    exec("UPDATE watch_parties SET started_at = NOW() - INTERVAL 1 MINUTE WHERE id = ?", live_new);

    // A party without a planned time comes first. The one planned for 2020 is missing, as are
    // those that were started.
    EXPECT_EQ(ids(ok("watch_parties_list_scheduled", args(viewer))),
              (std::vector<std::int64_t>{unplanned, sooner, later}));
    EXPECT_EQ(ids(ok("watch_parties_list_live", args(viewer))), (std::vector<std::int64_t>{live_new, live_old}));
    // A party whose planned time has passed is not listed but can be started.
    EXPECT_EQ(ok("watch_party_start", args(other, {{"partyId", past}})), nullptr);
    // The party was started just now, so it comes before the one started a minute ago.
    EXPECT_EQ(ids(ok("watch_parties_list_live", args(viewer))), (std::vector<std::int64_t>{past, live_new, live_old}));
    // A party whose host account is gone is listed nowhere.
    const auto orphan = watch_party({{"scheduled_at", "2030-06-01 10:00:00"}}, other);
    // While its host exists the party is listed normally, between January 2030 and January 2031.
    EXPECT_EQ(ids(ok("watch_parties_list_scheduled", args(viewer))),
              (std::vector<std::int64_t>{unplanned, sooner, orphan, later}));
    // This account hosts both past, which is live, and orphan, which is scheduled, so one deletion
    // takes an entry out of each list.
    exec("DELETE FROM users WHERE id = ?", other);
    EXPECT_EQ(ids(ok("watch_parties_list_scheduled", args(viewer))),
              (std::vector<std::int64_t>{unplanned, sooner, later}));
    EXPECT_EQ(ids(ok("watch_parties_list_live", args(viewer))), (std::vector<std::int64_t>{live_new, live_old}));
    EXPECT_EQ(err("watch_parties_list_live", {{"token", ""}}), "Session expirée, reconnecte-toi");
}

TEST_F(WatchPartyTest, LiveListHoldsAHundred) {
    // Inserts 101 live parties directly, started 1 to 101 minutes ago, which avoids creating and
    // starting each one through the commands.
    sql("INSERT INTO watch_parties (host_id, source_kind, source_url, status, started_at) SELECT " +
        std::to_string(host) + ", 'youtube', 'https://y.test', 'live', NOW() - INTERVAL seq MINUTE FROM seq_1_to_101");
    const auto list = ok("watch_parties_list_live", args(viewer));
    // Stops here on a wrong size, because the next line reads position 99.
    ASSERT_EQ(list.size(), 100u);
    // Times in this fixed-width form sort as text just as they do as dates. The first entry
    // started 1 minute ago and the last one 100 minutes ago, so the oldest party is the one left
    // out.
    EXPECT_EQ(list[0]["started_at"] > list[99]["started_at"], true);
}

}  // namespace
}  // namespace qzn
