/*
 * Runs the highlight commands against a real database and checks both their answers and the rows
 * they leave. Each test starts from an empty highlights table and three accounts: a player,
 * another player and a moderator. Rows arrive in two ways: `record` goes through highlight_record
 * and its checks, while `clip` inserts directly so that a test can choose state, age and score.
 * Listing tests compare ids in order, and refusals are compared word for word. The last test swaps
 * in an older table layout and upgrades it twice.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "party_support.hpp"
#include "streaming/media_highlights.hpp"
#include "streaming/media_video_channels.hpp"

namespace qzn {
namespace {

// These texts are compared whole, accents and punctuation included, so rewording a refusal in the
// command means changing it here too.
constexpr const char* kNotYours = "Tu ne peux enregistrer un highlight que pour toi-même.";
constexpr const char* kBadVideo = "Adresse de la vidéo invalide : http:// ou https:// attendu.";
constexpr const char* kBadThumb = "Adresse de la miniature invalide : http:// ou https:// attendu.";
constexpr const char* kNoRight = "Tu n'as pas le droit de valider ce clip.";

class MediaHighlightsTest : public test::PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // The table has to exist before the DELETE below, which would fail on a missing one.
        ensure_highlights_table(ctx);
        // Recording a clip counts the player's videos against his quota.
        ensure_video_tables(ctx);
        // Trending and the staff queue look across all players, so rows left by an earlier test
        // would change their results.
        sql("DELETE FROM highlights");
        player = user("player");
        other = user("other");
        staff = user("staff");
        // The role column makes this account staff, not its name. The tests rely on it for the
        // "staff" clip type, the full pending queue and decisions on other players' clips.
        exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", staff);
    }
    // Starts from a clip that would be accepted and overlays `fields`, so a case states just what
    // differs. A null given in `fields` replaces the default with null instead of removing the
    // key, which is how the case without a video is built.
    json input(std::int32_t who, json fields = json::object()) const {
        json in = {{"player_id", who}, {"kind", "ace"}, {"video_url", "https://media.example/clips/1.mp4"}};
        for (const auto& [k, v] : fields.items()) in[k] = v;
        return in;
    }
    // The call is made as `who`, while the clip's player is whatever `in` says. The two may
    // differ, and one case below depends on that.
    test::CallResult record(std::int32_t who, json in) {
        return call("highlight_record", args(who, {{"input", std::move(in)}}));
    }
    // A clip straight in the table; its id.
    std::int64_t clip(std::int32_t who, const std::string& approval = "approved", std::optional<std::int64_t> vod = {},
                      std::optional<std::int64_t> start = {}, int score = 0, int seconds_ago = 60) {
        // The age is subtracted from the database's own clock, so a smaller `seconds_ago` means a
        // newer clip. Columns not named here keep their defaults: game, party and addresses stay
        // NULL. None of highlight_record's checks apply on this path.
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO highlights (player_id, kind, vod_id, t_start_sec, score, approval_status, "
                       "created_at) VALUES (?, 'clutch', ?, ?, ?, ?, NOW() - INTERVAL ? SECOND)",
                       who, vod, start, score, approval, seconds_ago)
                .last_insert_id);
    }
    // Keeps the order of the answer, so comparing the result checks which clips were listed and
    // how they were sorted.
    static std::vector<std::int64_t> ids(const json& list) {
        std::vector<std::int64_t> out;
        for (const auto& h : list) out.push_back(h["id"].get<std::int64_t>());
        return out;
    }

public:
    // Public, so that the case tables can name the accounts by member.
    std::int32_t player = 0;
    std::int32_t other = 0;
    std::int32_t staff = 0;
};

TEST_F(MediaHighlightsTest, RecordingChecksPlayerKindAddressesAndSettlesTheClipType) {
    struct Case {
        const char* name;
        // Resolved with `this->*c.who` in the loop, which reads the id that SetUp stored for that
        // account.
        std::int32_t MediaHighlightsTest::*who;
        json fields;
        std::string error;  // empty: recorded
        // The three expectations from here on are read only when `error` is empty, so refused
        // cases leave them at their defaults.
        std::string clip_type = "";
        std::string approval = "";
        int score = 0;
    };
    const Case cases[] = {
        {"someone else's clip", &MediaHighlightsTest::other, {}, kNotYours},
        {"capital kind", &MediaHighlightsTest::player, {{"kind", "Ace"}}, "kind inconnu : « Ace »"},
        {"blank before the kind", &MediaHighlightsTest::player, {{"kind", " ace"}}, "kind inconnu : «  ace »"},
        {"unknown kind", &MediaHighlightsTest::player, {{"kind", "meh"}}, "kind inconnu : « meh »"},
        {"ftp video", &MediaHighlightsTest::player, {{"video_url", "ftp://media.example/a.mp4"}}, kBadVideo},
        {"empty video", &MediaHighlightsTest::player, {{"video_url", ""}}, kBadVideo},
        {"blank video", &MediaHighlightsTest::player, {{"video_url", "  "}}, kBadVideo},
        {"no host", &MediaHighlightsTest::player, {{"video_url", "https:///a.mp4"}}, kBadVideo},
        {"blank inside", &MediaHighlightsTest::player, {{"video_url", "https://a.example/a b.mp4"}}, kBadVideo},
        {"script thumbnail", &MediaHighlightsTest::player, {{"thumbnail_url", "javascript:alert(1)"}}, kBadThumb},
        {"negative duration",
         &MediaHighlightsTest::player,
         {{"duration_sec", -5}},
         "duration_sec hors bornes (0 à 4294967295)."},
        {"start past the column",
         &MediaHighlightsTest::player,
         {{"t_start_sec", 4294967296LL}},
         "t_start_sec hors bornes (0 à 4294967295)."},
        {"negative end", &MediaHighlightsTest::player, {{"t_end_sec", -1}}, "t_end_sec hors bornes (0 à 4294967295)."},
        {"negative recording", &MediaHighlightsTest::player, {{"vod_id", -2}}, "vod_id invalide."},
        {"65-character game",
         &MediaHighlightsTest::player,
         {{"game", std::string(65, 'g')}},
         "game trop long (max 64 caractères)."},
        {"513-character address",
         &MediaHighlightsTest::player,
         {{"video_url", "https://m.example/" + std::string(495, 'v')}},
         "video_url trop long (max 512 caractères)."},
        {"64 characters of game",
         &MediaHighlightsTest::player,
         {{"game", std::string(64, 'g')}},
         "",
         "auto",
         "approved"},
        {"no clip type", &MediaHighlightsTest::player, {}, "", "auto", "approved"},
        {"capital Manual", &MediaHighlightsTest::player, {{"clip_type", "Manual"}}, "", "auto", "approved"},
        {"empty clip type", &MediaHighlightsTest::player, {{"clip_type", ""}}, "", "auto", "approved"},
        {"manual", &MediaHighlightsTest::player, {{"clip_type", "manual"}}, "", "manual", "pending"},
        {"staff from a player", &MediaHighlightsTest::player, {{"clip_type", "staff"}}, "", "manual", "pending"},
        {"staff from staff", &MediaHighlightsTest::staff, {{"clip_type", "staff"}}, "", "staff", "approved"},
        {"score as sent", &MediaHighlightsTest::player, {{"score", 7}}, "", "auto", "approved", 7},
        {"no video at all", &MediaHighlightsTest::player, {{"video_url", nullptr}}, "", "auto", "approved"},
        {"upper-case scheme",
         &MediaHighlightsTest::player,
         {{"video_url", "HTTP://a.example/x"}},
         "",
         "auto",
         "approved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto who = this->*c.who;
        // Counted anew for each case, because accepted cases add rows as the loop goes on.
        const auto before = count("SELECT COUNT(*) FROM highlights");
        // When the caller is `other`, the input names `player` instead, which makes this the case
        // of recording for someone else. In the remaining cases the caller records for himself.
        const auto r = record(who, input(who == other ? player : who, c.fields));
        if (!c.error.empty()) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error(), c.error);
            EXPECT_EQ(count("SELECT COUNT(*) FROM highlights"), before);
            continue;
        }
        // Both checks are ASSERTs because the id read next needs a successful integer answer. A
        // failure here ends the whole test, later cases included.
        ASSERT_TRUE(r.ok) << r.error();
        ASSERT_TRUE(r.value.is_number_integer()) << r.value.dump();
        const auto id = r.value.get<std::int64_t>();
        // The clip type decides the first state: "auto" and "staff" are approved at once, "manual"
        // waits as pending. A player asking for "staff" gets "manual", while an unrecognised
        // spelling such as "Manual" is not refused but becomes "auto".
        EXPECT_EQ(text("SELECT clip_type FROM highlights WHERE id = ?", id), c.clip_type);
        EXPECT_EQ(text("SELECT approval_status FROM highlights WHERE id = ?", id), c.approval);
        EXPECT_EQ(count("SELECT score FROM highlights WHERE id = ?", id), c.score);
        EXPECT_EQ(count("SELECT player_id FROM highlights WHERE id = ?", id), who);
        // The expiry is compared with the row's own created_at, so the result does not depend on
        // when the test runs. approved_by stays NULL even for clips approved on arrival, since
        // nobody decided on them.
        EXPECT_EQ(count("SELECT COUNT(*) FROM highlights WHERE id = ? AND file_size IS NULL AND expires_at = "
                        "DATE_ADD(created_at, INTERVAL 1 MONTH) AND approved_by IS NULL",
                        id),
                  1);
    }
}

TEST_F(MediaHighlightsTest, RecordInputComesAsAnObjectOrAnArrayOfTwelve) {
    // The array form has no keys, so position decides the field: player, party 3, game, kind,
    // video, thumbnail, duration 30, score 2, recording 42, start 10, end 40, clip type. The
    // numbers differ from one another, so a swap among the fields read back below would show.
    const json full = json::array({player, 3, "cs2", "clutch", "https://m.example/c.mp4", "https://m.example/c.jpg", 30,
                                   2, 42, 10, 40, "manual"});
    const auto id = ok("highlight_record", args(player, {{"input", full}})).get<std::int64_t>();
    const auto got = ok("highlight_get", args(player, {{"highlightId", id}}));
    EXPECT_EQ(got["party_id"], 3);
    EXPECT_EQ(got["game"], "cs2");
    EXPECT_EQ(got["duration_sec"], 30);
    EXPECT_EQ(got["vod_id"], 42);
    EXPECT_EQ(got["t_start_sec"], 10);
    EXPECT_EQ(got["t_end_sec"], 40);
    // Follows from "manual" in the twelfth place; had that value been ignored, the clip would be
    // "auto" and approved.
    EXPECT_EQ(got["approval_status"], "pending");

    // Removes the clip type, the last value. An object may leave that key out, but an array may
    // not be shorter.
    json short_array = full;
    short_array.erase(short_array.size() - 1);
    struct Case {
        const char* name;
        json in;
        std::string fault;  // the reader's reason
    };
    // These inputs fail while being read, before any rule about clips applies. Nothing is
    // converted to fit: 12.5 is not rounded, the text "3" is not taken as a number, and 4294967296
    // is not cut down to 32 bits.
    const Case cases[] = {
        {"eleven values", short_array, "invalid length 11, expected struct HighlightRecordInput with 12 elements"},
        {"fractional duration", input(player, {{"duration_sec", 12.5}}),
         "invalid type: floating point `12.5`, expected i64"},
        {"no kind", json{{"player_id", player}}, "missing field `kind`"},
        {"no player", json{{"kind", "ace"}}, "missing field `player_id`"},
        {"text score", input(player, {{"score", "3"}}), "invalid type: string \"3\", expected i32"},
        {"party id past 32 bits", input(player, {{"party_id", 4294967296LL}}),
         "invalid value: integer `4294967296`, expected i32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = count("SELECT COUNT(*) FROM highlights");
        const auto e = err("highlight_record", args(player, {{"input", c.in}}));
        // A reading fault carries a prefix naming the argument and the command, unlike the
        // refusals of the previous test, which are plain sentences for the player.
        EXPECT_EQ(e, "invalid args `input` for command `highlight_record`: " + c.fault);
        EXPECT_EQ(count("SELECT COUNT(*) FROM highlights"), before);
    }
}

TEST_F(MediaHighlightsTest, GetAnswersAnyStateWithNullsAndHidesClipsWithoutAPlayer) {
    const auto pending = clip(player, "pending");
    exec("UPDATE users SET avatar_url = '  ' WHERE id = ?", player);
    // Asked by `other` about a clip that is still pending: reading by id depends neither on the
    // state nor on being the clip's player.
    const auto got = ok("highlight_get", args(other, {{"highlightId", pending}}));
    // Vectors compare position by position, so the order of the keys counts as well as their
    // presence. The stored file size and expiry are not part of the answer.
    EXPECT_EQ(
        test::keys_of(got),
        (std::vector<std::string>{"id", "player_id", "player_username", "player_avatar_url", "party_id", "game", "kind",
                                  "video_url", "thumbnail_url", "duration_sec", "score", "created_at", "vod_id",
                                  "t_start_sec", "t_end_sec", "approval_status", "approved_by", "clip_type"}));
    EXPECT_EQ(got["id"], pending);
    EXPECT_EQ(got["player_username"], "player");
    EXPECT_EQ(got["approval_status"], "pending");
    // Unset values must be present as null rather than left out. The avatar is here too because it
    // holds nothing but blanks, which counts as none.
    for (const char* field : {"player_avatar_url", "party_id", "game", "video_url", "thumbnail_url", "duration_sec",
                              "vod_id", "t_start_sec", "t_end_sec", "approved_by"})
        EXPECT_TRUE(got[field].is_null()) << field;
    // A time such as 2026-01-31T12:00:00Z has 10 + 1 + 8 + 1 = 20 characters, which leaves no room
    // for fractions of a second.
    EXPECT_EQ(got["created_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(got["created_at"].get<std::string>().back(), 'Z');

    // Blanks around a real address are trimmed from the answer.
    exec("UPDATE users SET avatar_url = ' https://a.example/me.png ' WHERE id = ?", player);
    EXPECT_EQ(ok("highlight_get", args(other, {{"highlightId", pending}}))["player_avatar_url"],
              "https://a.example/me.png");

    const auto orphan = clip(other);
    // The clip had to be inserted while its player existed. From here on the calls are made as
    // `player`, as `other` no longer has an account.
    exec("DELETE FROM users WHERE id = ?", other);
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-3}, orphan, pending + 1000})
        EXPECT_EQ(err("highlight_get", args(player, {{"highlightId", id}})), "Highlight introuvable.") << id;
    // This clip can be read with a valid session, so the refusal comes from the token.
    EXPECT_EQ(err("highlight_get", {{"token", "nope"}, {"highlightId", pending}}), "Session expirée, reconnecte-toi");
}

TEST_F(MediaHighlightsTest, VodListShowsApprovedClipsInStreamOrder) {
    // The newer of the two clips starting at second 10 is inserted first and so has the lower id.
    // Sorting ties by id instead of by age would put it in the wrong place.
    const auto late_ten = clip(player, "approved", 42, 10, 0, 10);
    const auto early_ten = clip(other, "approved", 42, 10, 0, 50);
    const auto five = clip(player, "approved", 42, 5);
    const auto no_start = clip(player, "approved", 42, std::nullopt);
    // The next three must stay out because of their state or their recording. Their starts of 1, 2
    // and 0 would place them ahead of `five` if they slipped in.
    clip(player, "pending", 42, 1);
    clip(player, "rejected", 42, 2);
    clip(player, "approved", 43, 0);
    // A clip without a start comes first, as NULL sorts before numbers in ascending order. Then
    // come second 5 and the two at second 10, the one made 50 seconds ago before the one made 10
    // seconds ago.
    EXPECT_EQ(ids(ok("highlights_list_by_vod", args(other, {{"vodId", 42}}))),
              (std::vector<std::int64_t>{no_start, five, early_ten, late_ten}));
    // Recording 44 has nothing but a pending clip and 99 has no clip at all; both answer an empty
    // array, not an error.
    clip(player, "pending", 44, 1);
    for (const std::int64_t vod : {44, 99})
        EXPECT_EQ(ok("highlights_list_by_vod", args(other, {{"vodId", vod}})), json::array()) << vod;
}

TEST_F(MediaHighlightsTest, PlayerListShowsEveryStateNewestFirstAtMostAHundred) {
    // Ids rise here while the clips get older, so a list sorted by descending id would come out
    // reversed.
    const auto rejected = clip(player, "rejected", {}, {}, 0, 5);
    const auto pending = clip(player, "pending", {}, {}, 0, 10);
    const auto approved = clip(player, "approved", {}, {}, 0, 20);
    clip(other);
    EXPECT_EQ(ids(ok("highlights_list_by_player", args(other, {{"playerId", player}}))),
              (std::vector<std::int64_t>{rejected, pending, approved}));
    // With the three above, the player now has 103 clips. The new ones are 1000 to 1099 seconds
    // old, so the cut at 100 drops the oldest and leaves `rejected` in front.
    for (int i = 0; i < 100; ++i) clip(player, "approved", {}, {}, 0, 1000 + i);
    const auto listed = ok("highlights_list_by_player", args(other, {{"playerId", player}}));
    EXPECT_EQ(listed.size(), 100u);
    EXPECT_EQ(listed[0]["id"], rejected);
}

TEST_F(MediaHighlightsTest, TrendingListsApprovedClipsOfTheWeekByScoreThenNewest) {
    const int week = 7 * 24 * 3600;
    // The two edge clips lie 30 seconds inside and outside the week, a margin for the time the
    // test itself takes. The outer one has the highest score, so it would head the list if it were
    // let in.
    const auto old_edge = clip(player, "approved", {}, {}, 9, week - 30);
    clip(player, "approved", {}, {}, 100, week + 30);
    clip(player, "pending", {}, {}, 50);
    clip(player, "rejected", {}, {}, 50);
    const auto top = clip(other, "approved", {}, {}, 20, 300);
    // Equal scores of 5 are settled by age: 10 seconds old comes before 100 seconds old.
    const auto newer_tie = clip(player, "approved", {}, {}, 5, 10);
    const auto older_tie = clip(player, "approved", {}, {}, 5, 100);
    EXPECT_EQ(ids(ok("highlights_list_trending", args(other))),
              (std::vector<std::int64_t>{top, old_edge, newer_tie, older_tie}));
    // Makes 54 eligible clips, four from above and fifty here, to reach the limit of 50.
    for (int i = 0; i < 50; ++i) clip(player, "approved", {}, {}, 1, 500 + i);
    EXPECT_EQ(ok("highlights_list_trending", args(other)).size(), 50u);
}

TEST_F(MediaHighlightsTest, PendingQueueIsEveryonesForStaffAndOwnForPlayers) {
    const auto mine_old = clip(player, "pending", {}, {}, 0, 100);
    const auto mine_new = clip(player, "pending", {}, {}, 0, 10);
    // Its age of 50 seconds falls between the player's two clips, so the staff list shows a single
    // order by age rather than groups by player.
    const auto theirs = clip(other, "pending", {}, {}, 0, 50);
    clip(player, "approved");
    clip(player, "rejected");
    EXPECT_EQ(ids(ok("clips_list_pending", args(player))), (std::vector<std::int64_t>{mine_new, mine_old}));
    EXPECT_EQ(ids(ok("clips_list_pending", args(staff))), (std::vector<std::int64_t>{mine_new, theirs, mine_old}));
    EXPECT_EQ(ok("clips_list_pending", args(user("nobody"))), json::array());
}

TEST_F(MediaHighlightsTest, ApprovalBelongsToStaffAndToTheClipsPlayer) {
    const auto id = clip(player, "approved");
    // The steps share one clip, and each starts from the state the previous one left, so their
    // order matters.
    struct Step {
        const char* name;
        std::int32_t MediaHighlightsTest::*who;
        std::int64_t clip_offset;  // added to `id`
        bool approve;
        std::string answer;  // the state, or the refusal
        std::int32_t MediaHighlightsTest::*decider = nullptr;
    };
    // The stranger's refusal must leave staff as the recorded decider. The missing clip is also
    // asked for by a stranger: getting "Clip introuvable." shows that existence is checked before
    // the right to decide.
    const Step steps[] = {
        {"the player rejects his approved clip", &MediaHighlightsTest::player, 0, false, "rejected",
         &MediaHighlightsTest::player},
        {"staff approves it again", &MediaHighlightsTest::staff, 0, true, "approved", &MediaHighlightsTest::staff},
        {"a stranger may not", &MediaHighlightsTest::other, 0, false, kNoRight, &MediaHighlightsTest::staff},
        {"no such clip, even for a stranger", &MediaHighlightsTest::other, 1000, true, "Clip introuvable."},
        {"staff rejects", &MediaHighlightsTest::staff, 0, false, "rejected", &MediaHighlightsTest::staff},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const auto r = call("clip_set_approval",
                            args(this->*s.who, {{"highlightId", id + s.clip_offset}, {"approve", s.approve}}));
        // No separate flag says whether a step should succeed. The states and the refusals are
        // different texts, so an unexpected outcome fails either comparison.
        if (r.ok) {
            EXPECT_EQ(r.value, s.answer);
        } else {
            EXPECT_EQ(r.error(), s.answer);
        }
        // Null for the missing clip, where there is no decision to look up.
        if (s.decider) {
            EXPECT_EQ(count("SELECT approved_by FROM highlights WHERE id = ?", id), this->*s.decider);
        }
    }
    EXPECT_EQ(text("SELECT approval_status FROM highlights WHERE id = ?", id), "rejected");
}

TEST_F(MediaHighlightsTest, UpgradeAddsLateColumnsToAnOldTableAndBackFillsExpiry) {
    sql("DROP TABLE highlights");
    // The old layout has ten columns. It lacks the recording and its two bounds, the approval
    // state and its decider, the clip type, the file size and the expiry: eight more, hence the 18
    // expected below.
    sql("CREATE TABLE `highlights` (`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, `player_id` INT NOT NULL, "
        "`party_id` INT NULL, `game` VARCHAR(64) NULL, `kind` ENUM('multikill','clutch','ace','headshot_streak',"
        "'rare_kill') NOT NULL, `video_url` VARCHAR(512) NULL, `thumbnail_url` VARCHAR(512) NULL, `duration_sec` INT "
        "UNSIGNED NULL, `score` INT NOT NULL DEFAULT 0, `created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
        "PRIMARY KEY (`id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    // The last day of January is chosen for the back-fill: a month later there is no 31st, so the
    // expiry falls on 28 February 2026.
    exec("INSERT INTO highlights (player_id, kind, created_at) VALUES (?, 'ace', '2026-01-31 12:00:00')", player);
    auto ctx = test::routine_ctx(*backend_);
    // SetUp already made this call on the same backend, so it must look at the table now in place
    // rather than count on its earlier run.
    ensure_highlights_table(ctx);
    const auto columns = [&] {
        return count(
            "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
            "TABLE_NAME = 'highlights'");
    };
    const auto indexes = [&] {
        // DISTINCT is needed because STATISTICS holds one row per indexed column, so an index over
        // two columns would count twice.
        return count(
            "SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
            "DATABASE() AND TABLE_NAME = 'highlights'");
    };
    EXPECT_EQ(columns(), 18);
    EXPECT_EQ(indexes(), 5);  // the primary key, the vod, approval, trending and expiry indexes
    EXPECT_EQ(text("SELECT expires_at FROM highlights"), "2026-02-28 12:00:00");
    EXPECT_EQ(text("SELECT approval_status FROM highlights"), "approved");
    EXPECT_EQ(text("SELECT clip_type FROM highlights"), "auto");
    // A second run must change nothing: no column or index is added again, and the expiry is not
    // pushed back another month.
    ensure_highlights_table(ctx);
    EXPECT_EQ(columns(), 18);
    EXPECT_EQ(indexes(), 5);
    EXPECT_EQ(text("SELECT expires_at FROM highlights"), "2026-02-28 12:00:00");
}

}  // namespace
}  // namespace qzn
