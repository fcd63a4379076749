/*
 * Checks how a party row becomes the record shown to a caller. Most tests call load_party directly
 * with a user id instead of going through a command, turn the result into JSON and compare fields.
 * They cover values worked out on reading, such as status, member count, host display and game,
 * and the rules on who may read the party or its lobby password. The last test runs the wider
 * query that adds the group and game group fields.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/errors.hpp"
#include "parties/party_records.hpp"
#include "party_support.hpp"

namespace qzn {
namespace {

class PartyRecordsTest : public test::PartyTest {
protected:
    json load(std::int32_t caller, std::int64_t party_id) {
        auto ctx = test::routine_ctx(*backend_);
        return record_value(load_party(ctx, caller, party_id));
    }
    // Returns an empty string when loading succeeds, so a comparison with an expected message also
    // fails if no error came. Exceptions of other types are not caught here and fail the test.
    std::string load_error(std::int32_t caller, std::int64_t party_id) {
        try {
            load(caller, party_id);
            return "";
        } catch (const CommandError& e) {
            return e.what();
        }
    }
};

TEST_F(PartyRecordsTest, StatusCountsAndHostDisplay) {
    const auto host = user("host");
    const auto a = user("a");
    const auto b = user("b");
    const auto c = user("c");
    group("G", host);
    // Capacity 4, with the host counted as a member: host, a and b make the first count 3.
    const auto party_id = party("G", host, "group", "community", 4);
    join(party_id, a);
    join(party_id, b);

    struct Case {
        const char* name;
        std::function<void()> before;
        const char* status;
        int count;
    };
    // Each step changes the row left by the one before, so the order matters. "full" is worked out
    // on reading: once the capacity is null, the same four members give "open" again. A closed or
    // ended status wins over the count, as 4 members against a capacity of 2 still read "closed".
    const Case cases[] = {
        {"three of four", [] {}, "open", 3},
        {"four of four", [&] { join(party_id, c); }, "full", 4},
        {"no capacity", [&] { exec("UPDATE group_parties SET capacity = NULL WHERE id = ?", party_id); }, "open", 4},
        {"closed over capacity",
         [&] { exec("UPDATE group_parties SET capacity = 2, status = 'closed' WHERE id = ?", party_id); }, "closed", 4},
        {"ended is still answered", [&] { exec("UPDATE group_parties SET status = 'ended' WHERE id = ?", party_id); },
         "ended", 4},
        {"no members", [&] { exec("DELETE FROM group_party_members WHERE party_id = ?", party_id); }, "ended", 0},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        test_case.before();
        const auto record = load(host, party_id);
        EXPECT_EQ(record["status"], test_case.status);
        EXPECT_EQ(record["current_count"], test_case.count);
    }

    struct Display {
        const char* name;
        std::function<void()> before;
        json nickname;
        json avatar;
    };
    // A nickname that is null or blank falls back to the pseudo, and a blank avatar becomes null.
    // Padding around real values is trimmed. These steps also build on each other, on the same
    // host row.
    const Display displays[] = {
        {"null nickname and avatar", [] {}, "host", nullptr},
        {"blank nickname and avatar",
         [&] { exec("UPDATE users SET nickname = '   ', avatar_url = '  ' WHERE id = ?", host); }, "host", nullptr},
        {"padded nickname and avatar",
         [&] { exec("UPDATE users SET nickname = ' Hôte ', avatar_url = ' http://a/b.png ' WHERE id = ?", host); },
         "Hôte", "http://a/b.png"},
    };
    for (const auto& display : displays) {
        SCOPED_TRACE(display.name);
        display.before();
        const auto record = load(host, party_id);
        EXPECT_EQ(record["host_nickname"], display.nickname);
        EXPECT_EQ(record["host_avatar_url"], display.avatar);
    }

    EXPECT_TRUE(load(host, party_id)["host_username_style"].is_null());
    // Three profile rows for one user: the latest updated_at wins, and between the two equal dates
    // the row inserted later does, hence "second".
    exec(
        "INSERT INTO user_profiles (user_id, username_style, updated_at) VALUES (?, 'old', '2024-01-01 00:00:00'), "
        "(?, 'first', '2025-01-01 00:00:00'), (?, 'second', '2025-01-01 00:00:00')",
        host, host, host);
    const auto record = load(host, party_id);
    EXPECT_EQ(record["host_username_style"], "second");
    // A stored "2025-01-01 00:00:00" has 19 characters; the closing Z makes 20.
    EXPECT_EQ(record["created_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(record["created_at"].get<std::string>().back(), 'Z');
    EXPECT_EQ(test::keys_of(record).size(), 35u);
    // load_party leaves these fields null. They are filled by the joined query used in the last
    // test.
    for (const char* key :
         {"group_name", "group_icon_url", "group_banner_url", "group_kind", "game_group_icon_url", "game_group_name"})
        EXPECT_TRUE(record[key].is_null()) << key;
}

TEST_F(PartyRecordsTest, ReadRuleGameFallbackAndLobbyPassword) {
    const auto host = user("host");
    const auto joined = user("joined");
    const auto group_member = user("gmember");
    const auto outsider = user("outsider");
    group("G", host);
    member("G", group_member);
    // Two spellings of one game count as a single game, so G can lend its game to a party without
    // one. TWO has two different games and can't.
    game("G", "Valorant");
    game("G", "valorant");
    group("TWO", host);
    game("TWO", "valorant");
    game("TWO", "apex");
    const auto party_id = party("G", host);
    join(party_id, joined);
    // The capital in "Public" is deliberate: it is returned as stored, and it doesn't open the
    // party to the outsider, who is refused below.
    exec("UPDATE group_parties SET join_code = 'lobby', join_password = 'secret', visibility = 'Public' WHERE id = ?",
         party_id);
    const auto two_games = party("TWO", host, "public");
    // A blank game counts as none, so the fallback is tried. With two games in the group there is
    // no single answer, and the field is null.
    exec("UPDATE group_parties SET game_slug = '  ' WHERE id = ?", two_games);
    const auto mixed = party("TWO", host);
    exec("UPDATE group_parties SET game_slug = 'MiXed' WHERE id = ?", mixed);

    EXPECT_EQ(load(host, party_id)["join_password"], "secret");
    EXPECT_EQ(load(joined, party_id)["join_password"], "secret");
    // Being in the group lets a user read the party and its join code, but the password is shown
    // only to those in the party itself.
    EXPECT_TRUE(load(group_member, party_id)["join_password"].is_null());
    EXPECT_EQ(load(group_member, party_id)["join_code"], "lobby");
    EXPECT_EQ(load(group_member, party_id)["visibility"], "Public");
    EXPECT_EQ(load(group_member, party_id)["game_slug"], "valorant");
    EXPECT_EQ(load_error(outsider, party_id), "Tu n'es pas membre de ce groupe.");
    EXPECT_TRUE(load(outsider, two_games)["game_slug"].is_null());
    EXPECT_EQ(load(host, mixed)["game_slug"], "MiXed");
    EXPECT_EQ(load_error(host, 999999), "Partie introuvable.");
    // This comes last because joined is still needed as a reader above. A party whose host has no
    // account row is answered as not found, even though the party row exists.
    exec("DELETE FROM users WHERE id = ?", joined);
    exec("UPDATE group_parties SET host_user_id = ? WHERE id = ?", joined, mixed);
    EXPECT_EQ(load_error(host, mixed), "Partie introuvable.");
}

TEST_F(PartyRecordsTest, NameSlugMatchesOfficialGameGroups) {
    // Letters are lowercased and spaces become hyphens, while the colon and the apostrophe vanish
    // without leaving one: "Global'Offensive" gives "globaloffensive".
    EXPECT_EQ(group_name_slug("Counter Strike: Global'Offensive"), "counter-strike-globaloffensive");
    const auto host = user("host");
    group("OFF", host, "game", "Rocket League");
    exec("UPDATE `groups` SET is_official = 1, icon = 'rl.png' WHERE id = 'OFF'");
    EXPECT_EQ(text("SELECT party_name_slug FROM `groups` WHERE id = 'OFF'"), "rocket-league");
    group("G", host);
    const auto party_id = party("G", host, "public");
    // The capitals check that the party's game meets the group's slug "rocket-league" whatever the
    // case.
    exec("UPDATE group_parties SET game_slug = 'Rocket-League' WHERE id = ?", party_id);
    // The select lists and joins are shared fragments that rely on each other's table aliases,
    // such as p for the party. Both selects are needed, as party_with_group_from_row reads the
    // party's columns and the group's from one row.
    auto row = conn->query_one(fmt::format("SELECT {}, {} FROM {} {} WHERE p.id = ?", kPartySelect, kPartyGroupSelect,
                                           kPartyFrom, kPartyGroupJoin),
                               party_id);
    ASSERT_TRUE(row);
    const auto record = record_value(party_with_group_from_row(*row));
    EXPECT_EQ(record["group_name"], "G");
    EXPECT_EQ(record["group_kind"], "community");
    // G has no icon of its own, and the game group's icon isn't lent to it: the two sets of fields
    // stay separate.
    EXPECT_TRUE(record["group_icon_url"].is_null());
    EXPECT_EQ(record["game_group_name"], "Rocket League");
    EXPECT_EQ(record["game_group_icon_url"], "rl.png");
}

}  // namespace
}  // namespace qzn
