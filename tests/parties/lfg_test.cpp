/*
 * Drives the lfg commands that publish, list, join and leave game listings, and checks the answers
 * against the lfg_listings and lfg_members tables. A listing starts with its host as a member,
 * takes others while it is open and has room, and closes when the host leaves. Tests act through
 * thin wrappers around the commands and use SQL for what commands do not offer, such as moving
 * publication times. Three tests start two commands on separate threads and accept either winner,
 * as long as the rows end up consistent.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>
#include <string>
#include <vector>

#include "parties/lfg_listings.hpp"
#include "party_support.hpp"

namespace qzn {
namespace {

// The wrappers come in two kinds: create, join and leave hand back the whole result, so a refusal
// can be examined, while publish and list are for calls that are expected to succeed.
class LfgTest : public test::PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_lfg_tables(ctx);
        // TRUNCATE and not DELETE, because it also restarts the id counter; the publishing test
        // expects the first listing to get id 1.
        sql("TRUNCATE TABLE lfg_listings");
        sql("TRUNCATE TABLE lfg_members");
    }

    // A listing with every field given; `extra` overrides.
    json listing_args(std::int32_t host, json extra = json::object()) const {
        json a = {{"game", "CS2"},         {"mode", "Compétitif"}, {"roles", json::array({"IGL"})},
                  {"rank", "gold"},        {"region", "EU-West"},  {"languages", json::array({"FR"})},
                  {"voiceRequired", true}, {"slotsTotal", 5},      {"description", "On monte"}};
        // Overrides replace one key at a time, so a test names only the field it is about and the
        // rest stays valid.
        for (auto& [key, value] : extra.items()) a[key] = value;
        return args(host, a);
    }
    test::CallResult create(std::int32_t host, json extra = json::object()) {
        return call("lfg_create", listing_args(host, std::move(extra)));
    }
    // Returns the listing id as text, the form in which join and leave take it.
    std::string publish(std::int32_t host, json extra = json::object()) {
        return ok("lfg_create", listing_args(host, std::move(extra))).get<std::string>();
    }
    test::CallResult join(std::int32_t caller, const std::string& listing) {
        return call("lfg_join", args(caller, {{"listingId", listing}}));
    }
    test::CallResult leave(std::int32_t caller, const std::string& listing) {
        return call("lfg_leave", args(caller, {{"listingId", listing}}));
    }
    json list(std::int32_t caller) { return ok("lfg_list", args(caller)); }
    // The id is parsed with std::stoll, which throws on text that is not a number, so pass only
    // ids that came from publish or create.
    std::int64_t members(const std::string& listing) {
        return count("SELECT COUNT(*) FROM lfg_members WHERE listing_id = ?", std::stoll(listing));
    }
    std::string status(const std::string& listing) {
        return text("SELECT status FROM lfg_listings WHERE id = ?", std::stoll(listing));
    }
};

TEST_F(LfgTest, PublishingNormalisesEveryField) {
    std::string accented;
    // é takes two bytes in UTF-8, so this is 70 characters in 140 bytes. It tells a limit in
    // characters from a limit in bytes.
    for (int i = 0; i < 70; ++i) accented += "é";
    struct Case {
        const char* what;
        json extra;
        // Placed in the SELECT as an SQL expression, which is why a case can ask for
        // CHAR_LENGTH(mode) or quote `rank`.
        const char* column;
        std::string stored;  // or the refusal
        bool refused = false;
    };
    // An unknown game is refused, while an unknown rank, region, role or language is replaced or
    // dropped. Languages show several rules at once: the second FR is a duplicate, "eng" and "e1"
    // are not two letters, and "nl" is left out because five are already kept. The long
    // description is trimmed before it is cut: cutting to 500 first would leave 498 letters after
    // the two spaces.
    const std::vector<Case> cases = {
        {"lower-case game with spaces", {{"game", "  cs2 "}}, "game", "CS2"},
        {"two-word game", {{"game", "rocket LEAGUE"}}, "game", "Rocket League"},
        {"two spaces inside", {{"game", "rocket  league"}}, "game", "Jeu invalide", true},
        {"unknown game", {{"game", "A B"}}, "game", "Jeu invalide", true},
        {"extra word", {{"game", "CS2 ranked"}}, "game", "Jeu invalide", true},
        {"upper-case rank", {{"rank", "DIAMOND"}}, "`rank`", "diamond"},
        {"empty rank", {{"rank", ""}}, "`rank`", "casu"},
        {"unlisted rank", {{"rank", "legend"}}, "`rank`", "casu"},
        {"region with a space", {{"region", "EU West"}}, "region", "EU-West"},
        {"lower-case region", {{"region", " na-east "}}, "region", "NA-East"},
        {"unlisted region", {{"region", "Mars"}}, "region", "EU-West"},
        {"roles", {{"roles", {" awp ", "AWP", "sniper", "support"}}}, "roles", "AWP,Support"},
        {"no role", {{"roles", json::array()}}, "roles", "Any"},
        {"unknown and accented roles", {{"roles", {"Tänk", "Heal"}}}, "roles", "Any"},
        {"Any beside a role", {{"roles", {"Any", "tank", "TANK"}}}, "roles", "Any,Tank"},
        {"languages",
         {{"languages", {"fr", "en", "FR", "eng", "e1", "es", "it", "pt", "nl"}}},
         "languages",
         "FR,EN,ES,IT,PT"},
        {"no language", {{"languages", json::array()}}, "languages", "FR"},
        {"accented and one-letter codes", {{"languages", {"é", "f", "f_", " de "}}}, "languages", "DE"},
        {"negative slots", {{"slotsTotal", -3}}, "slots_total", "2"},
        {"one slot", {{"slotsTotal", 1}}, "slots_total", "2"},
        {"two slots", {{"slotsTotal", 2}}, "slots_total", "2"},
        {"twenty slots", {{"slotsTotal", 20}}, "slots_total", "20"},
        {"too many slots", {{"slotsTotal", 21}}, "slots_total", "20"},
        {"long mode", {{"mode", std::string(70, 'm')}}, "mode", std::string(64, 'm')},
        {"accented mode", {{"mode", accented}}, "CHAR_LENGTH(mode)", "64"},
        {"long description", {{"description", "  " + std::string(600, 'd')}}, "description", std::string(500, 'd')},
        {"voice off", {{"voiceRequired", false}}, "voice_required", "0"},
    };
    int host_number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host for each case, since a host with an open listing cannot publish another.
        const auto host = user(fmt::format("pub{}", ++host_number));
        const auto result = create(host, c.extra);
        if (c.refused) {
            EXPECT_EQ(result.error(), c.stored);
            EXPECT_EQ(count("SELECT COUNT(*) FROM lfg_listings WHERE host_user_id = ?", host), 0);
            continue;
        }
        ASSERT_TRUE(result.ok) << result.error();
        ASSERT_TRUE(result.value.is_string());
        // The cast lets numeric columns such as slots_total be compared as text with the same
        // `stored` field.
        EXPECT_EQ(text(fmt::format("SELECT CAST({} AS CHAR) FROM lfg_listings WHERE id = ?", c.column),
                       std::stoll(result.value.get<std::string>())),
                  c.stored);
        // Publishing alone already makes one member, the host.
        EXPECT_EQ(members(result.value.get<std::string>()), 1);
    }
    // The first listing of the table got id 1, answered as text.
    EXPECT_EQ(text("SELECT MIN(id) FROM lfg_listings"), "1");
}

TEST_F(LfgTest, OneOpenListingPerHostEvenWhenTwoPublishAtOnce) {
    const auto host = user("solo");
    const auto first = publish(host);
    // The second attempt names another game and is still refused: the limit is per host, not per
    // game.
    EXPECT_EQ(create(host, {{"game", "Apex"}}).error(),
              "Tu as déjà une annonce active. Ferme-la avant d'en publier une autre.");
    // The host leaving closes the listing, which makes room for the next one.
    ASSERT_TRUE(leave(host, first).ok);
    const auto second = publish(host);
    EXPECT_NE(second, first);

    // The session is judged before the game.
    EXPECT_EQ(err("lfg_create", {{"token", "nope"},
                                 {"game", "?"},
                                 {"mode", ""},
                                 {"roles", json::array()},
                                 {"rank", ""},
                                 {"region", ""},
                                 {"languages", json::array()},
                                 {"voiceRequired", false},
                                 {"slotsTotal", 2},
                                 {"description", ""}}),
              "Session expirée, reconnecte-toi");

    const auto racer = user("racer");
    // Both publish for the same host at the same moment. A check followed by an insert with
    // nothing between them to hold the other back could let both through.
    auto a = std::async(std::launch::async, [&] { return create(racer); });
    auto b = std::async(std::launch::async, [&] { return create(racer, {{"game", "LoL"}}); });
    const auto ra = a.get();
    const auto rb = b.get();
    // Exactly one succeeds, but which one is up to timing, so the loser is picked by its result
    // and not by its thread.
    EXPECT_NE(ra.ok, rb.ok);
    EXPECT_EQ((ra.ok ? rb : ra).error(), "Tu as déjà une annonce active. Ferme-la avant d'en publier une autre.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM lfg_listings WHERE host_user_id = ? AND status = 'open'", racer), 1);
}

TEST_F(LfgTest, BrowsingShowsTheNewestOpenListingsWithTheirHosts) {
    const auto viewer = user("viewer");
    const auto pictured = user("pictured");
    const auto bare = user("bare");
    const auto gone = user("gone");
    // Two profile rows for one user with different dates. The listing must appear once, with the
    // avatar of the row updated last.
    exec(
        "INSERT INTO user_profiles (user_id, avatar, updated_at) VALUES (?, 'old.png', NOW() - INTERVAL 1 DAY), (?, "
        "'new.png', NOW())",
        pictured, pictured);
    const auto with_picture = publish(pictured, {{"slotsTotal", 2}, {"roles", {"Tank", "Healer"}}});
    const auto without_picture = publish(bare, {{"languages", {"fr", "en"}}});
    const auto orphan = publish(gone);
    const auto own = publish(viewer);
    // Only the user row is deleted; the listing stays in its table as open, which is what the size
    // check below depends on.
    exec("DELETE FROM users WHERE id = ?", gone);
    ASSERT_TRUE(join(viewer, without_picture).ok);
    const auto other = user("other");
    ASSERT_TRUE(join(other, with_picture).ok);
    // Newest first: spread the publication times apart.
    int age = 0;
    // Ages follow the order of this list: own is 1 minute old, without_picture 2 and with_picture
    // 3. Without this, rows made within the same second could come back in any order.
    for (const auto& id : {own, without_picture, with_picture}) {
        exec("UPDATE lfg_listings SET created_at = NOW() - INTERVAL ? MINUTE WHERE id = ?", ++age, std::stoll(id));
    }

    const auto listed = list(viewer);
    ASSERT_EQ(listed.size(), 3u);  // the gone host's listing is not shown
    EXPECT_EQ(listed[0]["id"], own);
    EXPECT_EQ(listed[1]["id"], without_picture);
    EXPECT_EQ(listed[2]["id"], with_picture);
    EXPECT_EQ(test::keys_of(listed[2]),
              (std::vector<std::string>{"id", "game", "mode", "host_user_id", "host_pseudo", "host_avatar_url", "roles",
                                        "rank", "region", "languages", "voice_required", "slots_open", "slots_total",
                                        "description", "created_at", "joined"}));
    EXPECT_EQ(listed[2]["host_user_id"], std::to_string(pictured));
    EXPECT_EQ(listed[2]["host_pseudo"], "pictured");
    EXPECT_EQ(listed[2]["host_avatar_url"], "new.png");
    EXPECT_EQ(listed[2]["roles"], json::array({"Tank", "Healer"}));
    // Two places, taken by the host and the user who joined.
    EXPECT_EQ(listed[2]["slots_open"], 0);
    EXPECT_EQ(listed[2]["joined"], false);
    EXPECT_TRUE(listed[1]["host_avatar_url"].is_null());
    EXPECT_EQ(listed[1]["languages"], json::array({"FR", "EN"}));
    // 5 places less the host and the viewer.
    EXPECT_EQ(listed[1]["slots_open"], 3);
    EXPECT_EQ(listed[1]["joined"], true);
    // The viewer never joined this one; being its host counts as joined.
    EXPECT_EQ(listed[0]["joined"], true);
    // The time is a whole number and a multiple of 1000, so it carries no fraction below that
    // step.
    EXPECT_EQ(listed[0]["created_at"].get<std::int64_t>() % 1000, 0);
    EXPECT_EQ(listed[0]["voice_required"], true);
    (void)orphan;

    // More members than places (rows written by hand) still read 0 free places.
    exec("INSERT INTO lfg_members (listing_id, user_id) VALUES (?, 999001), (?, 999002)", std::stoll(with_picture),
         std::stoll(with_picture));
    EXPECT_EQ(list(viewer)[2]["slots_open"], 0);

    // 250 open listings: the 200 newest come back.
    sql("INSERT INTO lfg_listings (host_user_id, game, created_at) SELECT " + std::to_string(bare) +
        ", 'CS2', NOW() + INTERVAL seq SECOND FROM seq_1_to_250");
    const auto capped = list(viewer);
    ASSERT_EQ(capped.size(), 200u);
    const auto newest_id = text("SELECT id FROM lfg_listings ORDER BY created_at DESC LIMIT 1");
    EXPECT_EQ(capped[0]["id"], newest_id);
    // OFFSET 199 is the 200th newest row, so the first and last entries together show that the
    // oldest are the ones cut off.
    EXPECT_EQ(capped[199]["id"], text("SELECT id FROM lfg_listings ORDER BY created_at DESC LIMIT 1 OFFSET 199"));
}

// The steps run in order on one listing, and each depends on the state the earlier ones left.
// Moving or removing a step changes what the following ones should expect.
TEST_F(LfgTest, JoiningAndLeaving) {
    const auto host = user("host");
    const auto first = user("first");
    const auto second = user("second");
    // With two places, the host and one guest fill it.
    const auto listing = publish(host, {{"slotsTotal", 2}});
    const auto closer = user("closer");
    const auto closed = publish(closer);
    ASSERT_TRUE(leave(closer, closed).ok);
    struct Step {
        const char* what;
        bool joining;
        std::int32_t caller;
        std::string listing_id;
        std::string error;  // empty: answers null
        // Counted on `listing` even when the step names another id, which shows that failed or
        // unrelated calls do not touch its members.
        std::int64_t members_after;
    };
    // The number 9223372036854775808 is one above the largest signed 64-bit value, so it is an
    // invalid id, while 0 and -4 are readable ids that match no listing. A full listing is
    // reported before membership is considered, so a member and the host get that answer too.
    // Leaving is lenient: an outsider or an unknown listing gets null and changes nothing. When
    // the guest leaves, one member remains and the place can be taken again; when the host leaves,
    // all members go.
    const std::vector<Step> steps = {
        {"id with spaces and a plus", true, first, " +" + listing + " ", "", 2},
        {"letters after digits", true, second, listing + "a", "Annonce invalide", 2},
        {"out of range", true, second, "9223372036854775808", "Annonce invalide", 2},
        {"empty id", true, second, "", "Annonce invalide", 2},
        {"sign alone", false, second, "+", "Annonce invalide", 2},
        {"full listing", true, second, listing, "Cette annonce est complète", 2},
        {"member again on a full listing", true, first, listing, "Cette annonce est complète", 2},
        {"host on the own full listing", true, host, listing, "Cette annonce est complète", 2},
        {"closed listing", true, second, closed, "Annonce introuvable ou fermée", 2},
        {"zero id", true, second, "0", "Annonce introuvable ou fermée", 2},
        {"negative id", true, second, "-4", "Annonce introuvable ou fermée", 2},
        {"outsider leaves", false, second, listing, "", 2},
        {"unknown listing left", false, second, "987654", "", 2},
        {"member leaves", false, first, listing, "", 1},
        {"joins again", true, first, listing, "", 2},
        {"host leaves", false, host, listing, "", 0},
        {"host leaves the closed listing again", false, host, listing, "", 0},
        {"join after the close", true, second, listing, "Annonce introuvable ou fermée", 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const auto result = s.joining ? join(s.caller, s.listing_id) : leave(s.caller, s.listing_id);
        if (s.error.empty()) {
            EXPECT_TRUE(result.ok) << result.error();
            EXPECT_TRUE(result.value.is_null());
        } else {
            EXPECT_EQ(result.error(), s.error);
        }
        EXPECT_EQ(members(listing), s.members_after);
    }
    EXPECT_EQ(status(listing), "closed");
    // "x" is not a valid id either, so this also fixes that the session is checked first.
    EXPECT_EQ(err("lfg_join", {{"token", "nope"}, {"listingId", "x"}}), "Session expirée, reconnecte-toi");
    // The host may publish again once the listing is closed.
    EXPECT_TRUE(create(host).ok);
}

TEST_F(LfgTest, RacingJoinsAtTheLastPlaceLetOneIn) {
    const auto host = user("host");
    const auto a = user("a");
    const auto b = user("b");
    // The host holds one of the two places, which leaves a single one for both callers.
    const auto listing = publish(host, {{"slotsTotal", 2}});
    auto first = std::async(std::launch::async, [&] { return join(a, listing); });
    auto second = std::async(std::launch::async, [&] { return join(b, listing); });
    const auto ra = first.get();
    const auto rb = second.get();
    EXPECT_NE(ra.ok, rb.ok);
    EXPECT_EQ((ra.ok ? rb : ra).error(), "Cette annonce est complète");
    // The host and the winner. A count of 3 would mean that both had seen the last place as free.
    EXPECT_EQ(members(listing), 2);
}

// Either order must end the same way. If the join comes first, the host's leave removes the guest
// along with the host; if the leave comes first, the join is refused.
TEST_F(LfgTest, AJoinRacingTheHostsLeaveLeavesNoMemberOnAClosedListing) {
    const auto host = user("host");
    const auto guest = user("guest");
    // Repeated because one run shows only one timing. Each round can publish again since the
    // previous listing was closed by its host.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const auto listing = publish(host);
        auto joining = std::async(std::launch::async, [&] { return join(guest, listing); });
        auto leaving = std::async(std::launch::async, [&] { return leave(host, listing); });
        const auto joined = joining.get();
        // The host's leave must succeed in both orders; only the join may lose.
        ASSERT_TRUE(leaving.get().ok);
        if (!joined.ok) {
            // The default listing has five places, so a refusal as full is not possible here, and
            // closed is the only reason accepted.
            EXPECT_EQ(joined.error(), "Annonce introuvable ou fermée");
        }
        EXPECT_EQ(status(listing), "closed");
        // A member left on the closed listing would mean that the join slipped in between the
        // removal of members and the closing.
        EXPECT_EQ(members(listing), 0);
    }
}

}  // namespace
}  // namespace qzn
