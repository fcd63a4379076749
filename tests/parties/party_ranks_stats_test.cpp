/*
 * Checks two tables attached to a party: the rank given to a member and the statistics kept for
 * players. Both are written by the host or a party admin, but read by different circles: ranks by
 * party members, statistics also by members of the group outside the party. The fixture therefore
 * has one user for each position, from host to complete outsider. Within a test the calls build on
 * the rows left by earlier ones, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "parties/party_ranks.hpp"
#include "parties/party_stats.hpp"
#include "party_support.hpp"

namespace qzn {
namespace {

// The rank commands and the statistics commands word their refusal differently, hence two
// constants.
constexpr const char* kRankAdminsOnly = "Réservé aux admins de la party.";
constexpr const char* kStatsAdminsOnly = "Réservé au host ou à un admin de la partie.";

class PartyRanksStatsTest : public test::PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_party_ranks_table(ctx);
        ensure_party_stats_table(ctx);
        sql("DELETE FROM party_member_ranks");
        sql("DELETE FROM party_player_stats");
        host = user("host");
        fan = user("fan");
        helper = user("helper");
        neighbour = user("neighbour");
        outsider = user("outsider");
        group("G", host);
        // The neighbour belongs to the group but never joins the party, while the outsider belongs
        // to neither. The two are told apart when lists are read.
        member("G", neighbour);
        id = party("G", host);
        join(id, fan);
        join(id, helper);
        // Makes helper a party admin by writing his id, as text, into the party's admin list. He
        // is still an ordinary joined member otherwise.
        exec("UPDATE group_parties SET admin_user_ids = ? WHERE id = ?", std::to_string(helper), id);
    }
    // Builds the arguments without trimming or checking anything, so a case can send odd case,
    // padding or an unknown rank. A label left out is sent as JSON null.
    json rank(std::int32_t caller, std::int32_t target, const std::string& value, json label = nullptr) {
        return args(caller, {{"partyId", id}, {"userId", target}, {"rank", value}, {"customLabel", label}});
    }
    // Takes extra by value and adds partyId to that copy, so the caller's object isn't changed.
    // extra has to be a JSON object.
    json on_party(std::int32_t caller, json extra = json::object()) {
        extra["partyId"] = id;
        return args(caller, std::move(extra));
    }

    std::int32_t host = 0, fan = 0, helper = 0, neighbour = 0, outsider = 0;
    std::int64_t id = 0;
};

TEST_F(PartyRanksStatsTest, RanksAreSetByPartyAdmins) {
    // A case with an error uses neither rank nor label, as the loop moves on before comparing
    // them.
    struct Case {
        const char* name;
        json call;
        const char* error;  // nullptr: stored
        const char* rank;
        json label;
    };
    // 32 letters but 64 bytes in UTF-8, which shows that the label limit counts characters. One
    // more "e" makes 33 and is refused.
    const std::string label32 = [] {
        std::string s;
        for (int i = 0; i < 32; ++i) s += "é";
        return s;
    }();
    // The host is recognised as target before the rank is looked at, so even "nonsense" gets the
    // owner message. Ranks are trimmed and lowercased, as " Owner " is quoted back as "owner". The
    // accepted cases all act on fan in turn: the last one clears a label that the case before it
    // stored, and leaves the host as the last to assign.
    const Case cases[] = {
        {"plain member", rank(fan, fan, "mod"), kRankAdminsOnly, nullptr, nullptr},
        {"host before validation", rank(helper, host, "nonsense"),
         "Le host a déjà le rang implicite 'owner' — pas besoin d'en assigner un.", nullptr, nullptr},
        {"owner is no stored rank", rank(host, fan, " Owner "),
         "Rang invalide (owner). Choisis admin, mod, member ou custom.", nullptr, nullptr},
        {"custom without label", rank(host, fan, "custom", "  "), "Le rang 'custom' nécessite un libellé.", nullptr,
         nullptr},
        {"33-character label", rank(host, fan, "custom", label32 + "e"), "Libellé trop long (max 32 caractères).",
         nullptr, nullptr},
        {"MOD between spaces drops the label", rank(helper, fan, " MOD ", "x"), nullptr, "mod", nullptr},
        {"custom label trimmed", rank(host, fan, "custom", " Capitaine "), nullptr, "custom", "Capitaine"},
        {"32 accented letters", rank(host, fan, "custom", label32), nullptr, "custom", label32},
        {"custom back to admin clears the label", rank(host, fan, "admin", "x"), nullptr, "admin", nullptr},
    };
    // 0 means that no rank has been stored yet. The first accepted case fills it in.
    std::int64_t first_id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = call("party_rank_set", c.call);
        if (c.error) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error(), c.error);
            continue;
        }
        ASSERT_TRUE(result.ok) << result.error();
        const auto& row = result.value;
        EXPECT_EQ(test::keys_of(row), (std::vector<std::string>{"id", "party_id", "user_id", "rank", "custom_label",
                                                                "assigned_by", "assigned_at"}));
        EXPECT_EQ(row["rank"], c.rank);
        EXPECT_EQ(row["custom_label"], c.label);
        EXPECT_EQ(row["user_id"], fan);
        if (first_id == 0) first_id = row["id"].get<std::int64_t>();
        // One row per member: later sets keep its id.
        EXPECT_EQ(row["id"], first_id);
        EXPECT_EQ(row["assigned_at"].get<std::string>().size(), 20u);
    }
    // An earlier case was set by helper, so this shows that assigned_by follows the latest change.
    EXPECT_EQ(count("SELECT assigned_by FROM party_member_ranks WHERE user_id = ?", fan), host);

    // A group member outside the party may not list; a party member may.
    EXPECT_EQ(err("party_ranks_list", on_party(neighbour)), "Tu n'es pas membre de cette partie.");
    EXPECT_EQ(ok("party_ranks_list", on_party(fan)).size(), 1u);
    EXPECT_EQ(err("party_rank_clear", on_party(fan, {{"userId", fan}})), kRankAdminsOnly);
    // Clearing a rank that is already gone gives the same null answer, not an error.
    EXPECT_TRUE(ok("party_rank_clear", on_party(helper, {{"userId", fan}})).is_null());
    EXPECT_TRUE(ok("party_rank_clear", on_party(helper, {{"userId", fan}})).is_null());
    EXPECT_EQ(ok("party_ranks_list", on_party(host)), json::array());
    // An unknown party is answered as one the caller isn't in. The statistics commands report it
    // as not found instead.
    EXPECT_EQ(err("party_ranks_list", args(host, {{"partyId", 987654}})), "Tu n'es pas membre de cette partie.");
}

TEST_F(PartyRanksStatsTest, StatisticsAreWrittenTogetherAndCleared) {
    // An entry may be an object, where unknown fields are ignored, or an array giving the five
    // fields in order. The blank key is skipped. " steve " is trimmed and so meets the later
    // "steve", which replaces it: four entries leave two rows.
    const json entries = json::parse(R"([
        {"player_key": " steve ", "player_name": " Steve ", "player_uuid": " u-1 ", "baseline_json": " {\"k\": 1} ",
         "last_live_json": "{}", "extra": 5},
        {"player_key": "   ", "player_name": "", "player_uuid": "", "baseline_json": "{}", "last_live_json": "{}"},
        ["alex", "Alex", "u-2", "{}", "{\"d\":2}"],
        ["steve", "Steve2", "u-1", "{}", "{}"]
    ])");
    EXPECT_EQ(err("party_stats_put", on_party(fan, {{"entries", entries}})), kStatsAdminsOnly);
    EXPECT_EQ(err("party_stats_clear", on_party(fan)), kStatsAdminsOnly);
    // An empty list is accepted and answers null, just like a put that writes rows.
    EXPECT_TRUE(ok("party_stats_put", on_party(helper, {{"entries", json::array()}})).is_null());
    EXPECT_TRUE(ok("party_stats_put", on_party(helper, {{"entries", entries}})).is_null());

    // Read by the neighbour, who isn't in the party: belonging to the group is enough here.
    auto rows = ok("party_stats_get", on_party(neighbour));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(test::keys_of(rows[0]), (std::vector<std::string>{"player_key", "player_name", "player_uuid",
                                                                "baseline_json", "last_live_json"}));
    // The values are those of the last steve entry, including its baseline, so a repeated key
    // replaces the stored fields instead of keeping the first ones.
    EXPECT_EQ(text("SELECT CONCAT(player_name, '|', player_uuid, '|', baseline_json) FROM party_player_stats WHERE "
                   "player_key = 'steve'"),
              "Steve2|u-1|{}");
    EXPECT_EQ(text("SELECT last_live_json FROM party_player_stats WHERE player_key = 'alex'"), R"({"d":2})");
    EXPECT_EQ(err("party_stats_get", on_party(outsider)), "Tu n'as pas accès à cette partie.");
    EXPECT_EQ(err("party_stats_get", args(host, {{"partyId", 987654}})), "Partie introuvable.");

    // A bad entry anywhere refuses the call before anything is written.
    const json bad = json::parse(R"([["zed", "Zed", "u-3", "{}", "{}"], {"player_key": "x"}])");
    EXPECT_NE(err("party_stats_put", on_party(host, {{"entries", bad}})).find("missing field `player_name`"),
              std::string::npos);
    // A key too long for the column fails the whole put, with the field's
    // name rather than the server's text.
    const json too_long = json::array(
        {json::array({"zed", "Zed", "", "{}", "{}"}), json::array({std::string(65, 'k'), "", "", "{}", "{}"})});
    EXPECT_EQ(err("party_stats_put", on_party(host, {{"entries", too_long}})),
              "Le champ « player_key » est trop long.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_player_stats WHERE player_key = 'zed'"), 0);

    // Clearing answers with the number of rows removed: alex and steve first, then 0 because
    // nothing is left.
    EXPECT_EQ(ok("party_stats_clear", on_party(host)), 2);
    EXPECT_EQ(ok("party_stats_clear", on_party(host)), 0);
    EXPECT_EQ(ok("party_stats_get", on_party(fan)), json::array());
}

}  // namespace
}  // namespace qzn
