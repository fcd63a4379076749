/*
 * Checks how a profile is read, saved, counted and looked up, and how a coloured username is
 * validated. The first test calls the style validator directly with a table of inputs; the others
 * send commands through the fixture and compare both the answers and the stored rows. Saving is
 * treated as one unit: a refusal of one member must leave the others unwritten too. Refusals are
 * compared word for word, since they are the texts the user reads.
 */
#include <gtest/gtest.h>

#include "social/profile_columns.hpp"
#include "social_support.hpp"

namespace qzn {
namespace {

using test::SocialTest;

// An accepted style comes back as rewritten JSON and a refused one as a message, so a case fills
// either `stored` or `refusal` and leaves the other null.
TEST(UsernameStyle, CasesAgainstTheDisplayName) {
    struct Case {
        const char* style;
        const char* name;
        const char* stored;  // nullptr when refused
        const char* refusal;
    };
    // 65 runs of empty text join to "", which does not match "Bob" either. The refusal expected
    // for it is the one about the number of runs, so that limit is tested before the text is
    // compared. The string has to outlive the table, which keeps a pointer into it.
    const std::string runs65 = [] {
        std::string s = R"({"runs":[)";
        for (int i = 0; i < 65; ++i) s += std::string(i ? "," : "") + R"({"t":""})";
        return s + "]}";
    }();
    // What is stored is rebuilt, not copied. Empty runs and elements that are not objects are
    // dropped: "Bo", "", 5, "b" leaves two runs. "#ABC" becomes "#abc", while "#abcd", "red" and
    // "ABCDEF" lose the colour but keep the text. A flag survives only as a real true, so false, 1
    // and "true" vanish, as does the unknown "font", and `v` is 1 even when 9 was sent. The joined
    // text is compared untrimmed: "Bo" + "b " is refused for its final blank. Blanks around the
    // JSON pass, a second value after it does not.
    const Case cases[] = {
        {R"({"runs":[]})", "Bob", nullptr, "Style : le texte doit correspondre au nom affiché"},
        {runs65.c_str(), "Bob", nullptr, "Style du pseudo : trop de segments"},
        {R"({"runs":[{"t":"Bo"},{"t":""},5,{"t":"b"}]})", "Bob", R"({"runs":[{"t":"Bo"},{"t":"b"}],"v":1})", nullptr},
        {R"({"runs":[{"t":"B","c":"#ABC"},{"t":"o","c":"#abcd"},{"t":"b","c":"red"}]})", "Bob",
         R"({"runs":[{"c":"#abc","t":"B"},{"t":"o"},{"t":"b"}],"v":1})", nullptr},
        {R"({"v":9,"runs":[{"t":"Bob","b":false,"i":true,"u":1,"font":"x"}]})", "Bob",
         R"({"runs":[{"i":true,"t":"Bob"}],"v":1})", nullptr},
        {R"({"runs":[{"t":"Bob","b":"true","c":"ABCDEF"}]})", "Bob", R"({"runs":[{"t":"Bob"}],"v":1})", nullptr},
        {R"({"runs":[{"t":"Bo"},{"t":"b "}]})", "Bob", nullptr, "Style : le texte doit correspondre au nom affiché"},
        {R"([{"t":"Bob"}])", "Bob", nullptr, "Style du pseudo invalide (segments manquants)"},
        {R"("Bob")", "Bob", nullptr, "Style du pseudo invalide (segments manquants)"},
        {R"({})", "Bob", nullptr, "Style du pseudo invalide (segments manquants)"},
        {R"({"runs":[{"t":"Bob"}]}{"runs":[]})", "Bob", nullptr, "Style du pseudo invalide (JSON)"},
        {R"({"runs":[{"t":"Bob"})", "Bob", nullptr, "Style du pseudo invalide (JSON)"},
        {R"({"runs":"Bob"})", "Bob", nullptr, "Style du pseudo invalide (segments manquants)"},
        {" \n{\"runs\":[{\"t\":\"Éa\",\"b\":true}]} ", "Éa", R"({"runs":[{"b":true,"t":"Éa"}],"v":1})", nullptr},
    };
    for (const auto& c : cases) {
        const auto check = validate_username_style(c.style, c.name);
        if (c.stored) {
            // The alternative is asserted before std::get, which throws when the variant holds the
            // other one. Printing the style names the failing row.
            ASSERT_TRUE(std::holds_alternative<std::string>(check)) << c.style;
            EXPECT_EQ(std::get<std::string>(check), c.stored) << c.style;
        } else {
            ASSERT_TRUE(std::holds_alternative<StyleRefusal>(check)) << c.style;
            EXPECT_EQ(std::get<StyleRefusal>(check).message, c.refusal) << c.style;
        }
    }
}

class ProfilesTest : public SocialTest {};

TEST_F(ProfilesTest, ReadsOwnAndOtherProfilesWithDefaults) {
    const auto bob = user("bob");
    const auto ann = user("ann");
    exec("UPDATE users SET tier = 'owner', nickname = '  Bobby  ', created_at = '2024-03-04 05:06:07' WHERE id = ?",
         bob);
    // Two profile rows: the newest one is read.
    exec(
        "INSERT INTO user_profiles (user_id, bio, avatar, updated_at, username_style) VALUES (?, 'old', 'a.png', "
        "'2024-01-01 00:00:00', ' ')",
        bob);
    // This newer row has an empty bio and avatar where the older one has text, so a read that
    // mixed the two rows would show "old" or "a.png" below.
    exec(
        "INSERT INTO user_profiles (user_id, bio, avatar, country, updated_at, username_style) VALUES (?, '', '', "
        "'France', '2024-02-01 00:00:00', '   ')",
        bob);
    const auto own = ok("profile_get", {{"token", token(bob)}});
    // Empty values are not treated alike: the empty avatar stays "", while the empty bio and the
    // blank style read as null. The nickname is trimmed, the id is sent as a string and the
    // 'owner' tier is reported as "normal".
    EXPECT_EQ(own.dump(), json({{"user_id", std::to_string(bob)},
                                {"pseudo", "bob"},
                                {"nickname", "Bobby"},
                                {"avatar_url", ""},
                                {"banner_url", nullptr},
                                {"bio", nullptr},
                                {"country", "France"},
                                {"city", nullptr},
                                {"joined_at", "2024-03-04T05:06:07Z"},
                                {"tier", "normal"},
                                {"username_style", nullptr}})
                              .dump());
    const auto other = ok("profile_get", {{"token", token(bob)}, {"targetUserId", ann}});
    // Ann has no nickname and no profile row: her username stands in for the first, and the avatar
    // is null rather than "".
    EXPECT_EQ(other["nickname"], "ann");
    EXPECT_EQ(other["avatar_url"], nullptr);
    EXPECT_EQ(other["tier"], "normal");
    EXPECT_EQ(err("profile_get", {{"token", token(bob)}, {"targetUserId", 999999}}), "Utilisateur introuvable");
    EXPECT_EQ(err("profile_get", {{"token", "nope"}, {"targetUserId", ann}}), "Session expirée, reconnecte-toi");
}

TEST_F(ProfilesTest, SaveKeepsAbsentMembersAndClearsNullOnes) {
    const auto bob = user("bob");
    // This tier gives the right to colour the name; it is taken away again further down.
    exec("UPDATE users SET tier = 'contributor' WHERE id = ?", bob);
    ok("profile_save",
       {{"token", token(bob)},
        {"data", {{"bio", "  Salut  "}, {"country", "France"}, {"city", "Paris"}, {"country_code", " fr "}}}});
    EXPECT_EQ(text("SELECT bio FROM user_profiles"), "Salut");
    // Saving the place also copies it to `users`. The code is trimmed and put in capitals on the
    // way, " fr " to "FR".
    EXPECT_EQ(text("SELECT CONCAT(last_city, '|', last_country, '|', last_country_code) FROM users"),
              "Paris|France|FR");
    // A style-only save keeps the bio and the place.
    const std::string style = R"({"runs":[{"t":"bo","c":"#FF0000"},{"t":"b"}]})";
    // The runs "bo" and "b" spell "bob", the username, which is the displayed name as long as no
    // nickname is set.
    EXPECT_EQ(ok("profile_save", {{"token", token(bob)}, {"data", {{"username_style", style}}}}), nullptr);
    EXPECT_EQ(text("SELECT bio FROM user_profiles"), "Salut");
    EXPECT_EQ(text("SELECT username_style FROM user_profiles"),
              R"({"runs":[{"c":"#ff0000","t":"bo"},{"t":"b"}],"v":1})");
    // A null bio clears it; the city stays.
    ok("profile_save", {{"token", token(bob)}, {"data", {{"bio", nullptr}}}});
    EXPECT_TRUE(is_null("SELECT bio FROM user_profiles"));
    EXPECT_EQ(text("SELECT city FROM user_profiles"), "Paris");
    // A country code alone syncs the place from the stored profile; a bad code is stored as NULL.
    ok("profile_save", {{"token", token(bob)}, {"data", {{"country_code", "FRA"}}}});
    // The call sent no city, so "Paris" was taken from the profile row.
    EXPECT_EQ(text("SELECT last_city FROM users"), "Paris");
    EXPECT_TRUE(is_null("SELECT last_country_code FROM users"));
    // A blank style clears it without any right check.
    exec("UPDATE users SET tier = 'normal' WHERE id = ?", bob);
    ok("profile_save", {{"token", token(bob)}, {"data", {{"username_style", "  "}}}});
    EXPECT_TRUE(is_null("SELECT username_style FROM user_profiles"));
    // Five saves, one row: the first inserts it and the later ones update it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_profiles"), 1);
}

TEST_F(ProfilesTest, ARefusedSaveWritesNothing) {
    const auto bob = user("bob");
    const auto staff = user("staffer");
    // With the tier held at 'normal', the staff role is what allows this account to style its
    // name.
    exec("UPDATE users SET staff_role = 'moderation', tier = 'normal' WHERE id = ?", staff);
    const std::string style = R"({"runs":[{"t":"bob"}]})";
    // The bio and the nickname would be fine by themselves and the style does spell "bob", which
    // is still his displayed name. What refuses the call is the missing right, and it has to do so
    // before either of the other two is written.
    const auto refused = err(
        "profile_save",
        {{"token", token(bob)}, {"data", {{"bio", "nouvelle"}, {"nickname", "Robert"}, {"username_style", style}}}});
    EXPECT_EQ(refused, "Colorer ton pseudo est réservé aux comptes Contributeur, Officiel, Owner et au staff Qu3nzo.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_profiles"), 0);
    EXPECT_TRUE(is_null("SELECT nickname FROM users WHERE username = 'bob'"));
    // The style must spell the nickname saved in the same call.
    EXPECT_EQ(
        err("profile_save", {{"token", token(staff)},
                             {"data", {{"nickname", "Modo"}, {"username_style", R"({"runs":[{"t":"staffer"}]})"}}}}),
        "Style : le texte doit correspondre au nom affiché");
    // The nickname "Modo" was valid but the style spelled the old name, so neither is kept.
    EXPECT_TRUE(is_null("SELECT nickname FROM users WHERE username = 'staffer'"));
    // The runs are matched against the trimmed nickname: "Modo" fits although " Modo " was sent.
    ok("profile_save",
       {{"token", token(staff)}, {"data", {{"nickname", " Modo "}, {"username_style", R"({"runs":[{"t":"Modo"}]})"}}}});
    EXPECT_EQ(text("SELECT nickname FROM users WHERE username = 'staffer'"), "Modo");
    struct NicknameCase {
        std::string nickname;
        const char* refusal;
    };
    // Length is measured after trimming, so " a " counts as one character. A nickname of blanks
    // has a text of its own instead of the one about length.
    const NicknameCase nicknames[] = {
        {"   ", "Surnom requis (2 à 32 caractères)"},
        {" a ", "Surnom : 2 à 32 caractères"},
        {std::string(33, 'x'), "Surnom : 2 à 32 caractères"},
    };
    for (const auto& c : nicknames) {
        EXPECT_EQ(err("profile_save", {{"token", token(bob)}, {"data", {{"nickname", c.nickname}}}}), c.refusal);
    }
    std::string accented;
    // "é" takes two bytes in UTF-8, so this name is 64 bytes long but 32 characters. That it is
    // accepted shows that the limit counts characters.
    for (int i = 0; i < 32; ++i) accented += "é";
    ok("profile_save", {{"token", token(bob)}, {"data", {{"nickname", accented}}}});
    EXPECT_EQ(text("SELECT nickname FROM users WHERE username = 'bob'"), accented);
}

TEST_F(ProfilesTest, CountersOfAMissingAndOfAnActiveUser) {
    // No session is sent, and an unknown user gets zeros rather than an error. The friendships and
    // user_follows tables are created further down, so this call also has to answer without them.
    EXPECT_EQ(ok("profile_stats", {{"targetUserId", 424242}}).dump(),
              R"({"posts":0,"groups":0,"friends":0,"followers":0,"trust":0})");
    const auto bob = user("bob");
    const auto ann = user("ann");
    sql("CREATE TABLE friendships (user_a INT, user_b INT, status VARCHAR(16))");
    sql("CREATE TABLE user_follows (follower_id INT, followee_id INT)");
    // Of these four posts one counts: blanks alone, NULL and the empty string are left out.
    exec("INSERT INTO posts (user_id, content) VALUES (?, 'texte'), (?, '   '), (?, NULL), (?, '')", bob, bob, bob,
         bob);
    // An empty post that refers to another one does count, which makes the total of 2.
    exec("INSERT INTO posts (user_id, content, original_post_id) VALUES (?, '', 1)", bob);
    exec("INSERT INTO group_members (group_id, user_id, role) VALUES ('G1', ?, 'owner'), ('G2', ?, 'member')", bob,
         bob);
    // A friendship counts from either side of the pair. Bob is user_a with ann and user_b with 4,
    // which gives 2; the pending one is ignored.
    exec("INSERT INTO friendships VALUES (?, ?, 'accepted'), (?, 3, 'pending'), (4, ?, 'accepted')", bob, ann, bob,
         bob);
    // Follows have a direction: ann following bob is his one follower, and the reverse row adds
    // nothing.
    exec("INSERT INTO user_follows VALUES (?, ?), (?, ?)", ann, bob, bob, ann);
    exec("UPDATE users SET trust_score = 77 WHERE id = ?", bob);
    EXPECT_EQ(ok("profile_stats", {{"targetUserId", bob}}).dump(),
              R"({"posts":2,"groups":2,"friends":2,"followers":1,"trust":77})");
}

TEST_F(ProfilesTest, GameAccountsAndLookups) {
    const auto bob = user("bob");
    const auto ann = user("ann");
    const auto eve = user("eve");
    exec("UPDATE users SET nickname = 'Annie' WHERE id = ?", ann);
    // Eve's nickname equals bob's username apart from its case, so a single name has to find two
    // people.
    exec("UPDATE users SET nickname = 'BOB' WHERE id = ?", eve);
    EXPECT_EQ(ok("profile_get_games", {{"token", token(bob)}}), json::array());
    // Inside json::array, {"Steam", "x"} builds a two-element array and not an object. Neither it
    // nor the unknown provider makes the call fail or changes what is stored.
    ok("profile_save_games", {{"token", token(bob)},
                              {"games", json::array({{{"provider", "psn"}, {"handle", "  bobby  "}},
                                                     {{"provider", "steam"}, {"handle", "76561198000000001"}},
                                                     {"Steam", "x"},
                                                     {{"provider", "unknown"}, {"handle", "y"}}})}});
    // Steam comes first although psn was sent first, so the order is that of the server. The
    // handle has lost its blanks.
    EXPECT_EQ(ok("profile_get_games", {{"token", token(bob)}}).dump(),
              R"([{"provider":"steam","handle":"76561198000000001"},{"provider":"psn","handle":"bobby"}])");
    // A malformed element refuses the whole call.
    EXPECT_FALSE(
        call("profile_save_games", {{"token", token(bob)}, {"games", json::array({{{"provider", "ea"}}})}}).ok);
    // First element per provider decides, blank handles clear.
    ok("profile_save_games", {{"token", token(bob)},
                              {"games", json::array({{{"provider", "steam"}, {"handle", " "}},
                                                     {{"provider", "steam"}, {"handle", "76561198000000001"}}})}});
    // The psn handle is gone as well, although this call did not name it: a save replaces the
    // whole set of accounts.
    EXPECT_EQ(ok("profile_get_games", {{"token", token(bob)}}), json::array());
    // Bob ends up with two profile rows carrying the same Steam id, and the lookup below still has
    // to answer him once.
    exec("UPDATE user_profiles SET steam_username = '76561198000000001' WHERE user_id = ?", bob);
    exec(
        "INSERT INTO user_profiles (user_id, steam_username, updated_at) VALUES (?, '76561198000000001', "
        "'2020-01-01')",
        bob);

    // " BOB " and "bob" are the same name once trimmed and compared without case, and the blank
    // entry must not match anybody.
    const auto names = ok("find_users_by_names", {{"names", json::array({" BOB ", "bob", "annie", "  "})}});
    ASSERT_EQ(names.size(), 3u);  // bob by name, eve by nickname, ann by nickname; each once
    std::set<std::string> found;
    for (const auto& m : names) found.insert(m["username"].get<std::string>());
    EXPECT_EQ(found, (std::set<std::string>{"bob", "ann", "eve"}));
    for (const auto& m : names) EXPECT_TRUE(m["user_id"].is_string());
    EXPECT_EQ(ok("find_users_by_names", {{"names", json::array({" ", ""})}}), json::array());

    // Only the first entry is 17 digits once trimmed. The others have 16 digits, 16 digits and a
    // letter, and 18 digits; they are passed over without failing the call.
    const auto steam =
        ok("find_users_by_steam_ids", {{"steamIds", json::array({" 76561198000000001 ", "7656119800000000",
                                                                 "7656119800000000x", "765611980000000011"})}});
    ASSERT_EQ(steam.size(), 1u);
    EXPECT_EQ(steam[0]["steam_id"], "76561198000000001");
    EXPECT_EQ(steam[0]["user_id"], std::to_string(bob));
    // Full-width digits are not ASCII digits, so they yield an empty list.
    EXPECT_EQ(ok("find_users_by_steam_ids", {{"steamIds", json::array({"１２３"})}}), json::array());
}

}  // namespace
}  // namespace qzn
