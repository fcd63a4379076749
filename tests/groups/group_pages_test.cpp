// The group page's own records: home layout, theme and accent, the activity
// feed and the global search, through the dispatcher on a real database.
#include <gtest/gtest.h>

#include <map>

#include "core/errors.hpp"
#include "groups/global_search.hpp"
#include "groups/theme.hpp"
#include "core/text.hpp"
#include "social/post_records.hpp"
#include "social/presence.hpp"
#include "social/profile_columns.hpp"
#include "groups_support.hpp"
#include "search/reader.hpp"
#include "search/walks.hpp"

namespace qzn {
namespace {

// The tests here share one database, so SetUp brings the tables these pages read to a known state
// before each of them. The helpers then write groups under fixed ids, which lets a test name a
// group in plain SQL.
class GroupPagesTest : public test::GroupsTest {
protected:
    void SetUp() override {
        // The base setup must come first: the steps after it use `backend_` and run SQL.
        GroupsTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_username_style_column(ctx);
        ensure_presence_rule_tables(ctx);
        ensure_post_tables(ctx);
        // IF NOT EXISTS lets this run again before each test on a table that already has the
        // column.
        sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL AFTER username");
        // A table name cannot be bound as a parameter, so it is joined into the statement.
        // Leftover profile or privacy rows would change avatars, presence and who can be found.
        for (const char* table : {"user_profiles", "user_privacy"}) sql(std::string("DELETE FROM ") + table);
        // The activity test creates this table halfway through and first needs it absent. Dropping
        // it here also removes the one left by an earlier run.
        sql("DROP TABLE IF EXISTS forum_topics");
    }

    // A group under a fixed id with its owner; official when asked.
    std::string group(const std::string& id, std::int32_t owner, bool official = false) {
        // The name follows from the id, so "G1" is called "Groupe G1". Declaring `group` here
        // hides the base fixture's helper of that name, which takes its arguments in another
        // order.
        exec("INSERT INTO `groups` (id, name, created_by, is_official) VALUES (?, ?, ?, ?)", id, "Groupe " + id, owner,
             official ? 1 : 0);
        // `created_by` alone does not make a membership; the owner also needs a row with a role.
        join(id, owner, "owner");
        return id;
    }
    void join(const std::string& group_id, std::int32_t uid, const std::string& role = "member") {
        add_member(group_id, uid, role);
    }
    // A column as text, "NULL" for NULL.
    std::string column(const std::string& query) {
        auto row = conn->query_one(query);
        // No row at all also gives "NULL", so a check for "NULL" does not prove that the group
        // exists.
        return row && !row->is_null(0) ? row->str(0) : std::string("NULL");
    }
    // `extra` is copied last, key by key, so it can also replace the token or the group id.
    json args(std::int32_t uid, const std::string& group_id, json extra = json::object()) {
        json a = {{"token", token(uid)}, {"groupId", group_id}};
        for (auto& [k, v] : extra.items()) a[k] = v;
        return a;
    }
};

// --- Home layout ---------------------------------------------------------------

TEST_F(GroupPagesTest, HomeLayoutReadsStoredTextForgivingly) {
    const auto owner = user("owner");
    group("G1", owner);
    // Both arguments are bad here and the group is named in the error, so the blank id is checked
    // before the session. The next line has a real id and gets the session error.
    EXPECT_EQ(err("group_home_get", {{"token", "nope"}, {"groupId", "  "}}), "Groupe manquant");
    EXPECT_EQ(err("group_home_get", {{"token", "nope"}, {"groupId", "G1"}}), "Session expirée, reconnecte-toi");
    // An unknown group and a group without a layout give the same null answer.
    EXPECT_EQ(ok("group_home_get", args(owner, "NOPE")), nullptr);
    EXPECT_EQ(ok("group_home_get", args(owner, "G1")), nullptr);

    // Unknown keys and empty block lists are dropped, and a missing width reads as 12. An item
    // without an id, a repeated or negative version, or text after the closing brace makes the
    // whole layout null, though trailing spaces are fine. An array is read by position, so
    // [1,["stats"]] is version 1 with one block. "Hero" keeps its capital: reading does not
    // normalise.
    const std::pair<const char*, json> cases[] = {
        {"{}", json::object()},
        {"  ", nullptr},
        {R"({"version":1,"blocks":[],"extra":true})", {{"version", 1}}},
        {R"({"version":2,"items":[{"id":"hero"}]})", {{"version", 2}, {"items", {{{"id", "hero"}, {"col_span", 12}}}}}},
        {R"({"version":2,"items":[{"col_span":4}]})", nullptr},
        {"{\"version\":1,\"blocks\":[\"Hero\"]} \n ", {{"version", 1}, {"blocks", {"Hero"}}}},
        {R"({"version":1,"blocks":["hero"]}x)", nullptr},
        {R"({"version":1,"version":2})", nullptr},
        {R"({"version":-1})", nullptr},
        {R"([1,["stats"]])", {{"version", 1}, {"blocks", {"stats"}}}},
        {"null", nullptr},
    };
    for (const auto& [stored, answer] : cases) {
        // Written straight to the column, because saving through the command would normalise the
        // text before it could be read back.
        exec("UPDATE `groups` SET home_config = ? WHERE id = 'G1'", std::string(stored));
        EXPECT_EQ(ok("group_home_get", args(owner, "G1")), answer) << stored;
    }
}

TEST_F(GroupPagesTest, HomeLayoutSaveNormalisesAndChecksRights) {
    const auto owner = user("owner");
    const auto moderator = user("moderator");
    group("OFF", owner, true);
    group("PLAIN", owner);
    join("OFF", moderator, "moderator");

    // Names are trimmed, put in lower case and kept once, the first one winning: "hero" with width
    // 6 beats the later one with 4. Unknown names are dropped. Widths 5, 0 and 13 become 12, while
    // 6 and 8 stay. The version sent does not count: blocks are saved as version 1 and items as
    // version 2, so 7 becomes 1.
    const std::pair<json, json> cases[] = {
        {{{"blocks", {"Hero", " stats ", "hero", "nope"}}}, {{"version", 1}, {"blocks", {"hero", "stats"}}}},
        {{{"items",
           {{{"id", "Hero"}, {"col_span", 6}}, {{"id", "FORUM"}, {"col_span", 5}}, {{"id", "hero"}, {"col_span", 4}}}}},
         {{"version", 2}, {"items", {{{"id", "hero"}, {"col_span", 6}}, {{"id", "forum"}, {"col_span", 12}}}}}},
        {{{"items",
           {{{"id", "members"}},
            {{"id", "events"}, {"col_span", 0}},
            {{"id", "parties"}, {"col_span", 13}},
            {{"id", "stats"}, {"col_span", 8}}}}},
         {{"version", 2},
          {"items",
           {{{"id", "members"}, {"col_span", 12}},
            {{"id", "events"}, {"col_span", 12}},
            {{"id", "parties"}, {"col_span", 12}},
            {{"id", "stats"}, {"col_span", 8}}}}}},
        {{{"version", 7}, {"blocks", {"forum", "forum", " stats"}}}, {{"version", 1}, {"blocks", {"forum", "stats"}}}},
    };
    for (const auto& [config, stored] : cases) {
        EXPECT_EQ(ok("group_home_set", args(owner, "OFF", {{"config", config}})), stored) << config;
        // The column must hold exactly the text of the answer, so what the caller sees is what a
        // later read starts from.
        EXPECT_EQ(column("SELECT home_config FROM `groups` WHERE id = 'OFF'"), stored.dump());
    }

    // The layout left by the last accepted case. The refusals that follow are compared with it at
    // the end.
    const auto before = column("SELECT home_config FROM `groups` WHERE id = 'OFF'");
    // In the second layout `items` holds only an unknown name and `blocks` a good one. It is still
    // refused, so `items` wins when both are present and `blocks` is not a fallback.
    for (const json& config : {json::object(), json{{"items", {{{"id", "nope"}}}}, {"blocks", {"hero"}}}}) {
        EXPECT_EQ(err("group_home_set", args(owner, "OFF", {{"config", config}})),
                  "Au moins un bloc doit rester activé");
    }
    // The group is official and the layout valid, so only the moderator's role can cause this
    // refusal.
    EXPECT_EQ(err("group_home_set", args(moderator, "OFF", {{"config", {{"blocks", {"hero"}}}}})),
              "Permission insuffisante (manage_guild requis)");
    // Even clearing the layout is refused on a group that is not official, to its owner too.
    EXPECT_EQ(err("group_home_set", args(owner, "PLAIN", {{"config", nullptr}})),
              "Thème custom réservé aux groupes officiels");
    // These fail while the arguments are decoded, before the rules on names and widths. A width of
    // -1 is refused here although 0 was turned into 12 above, and a null `blocks` is an error
    // although a null `config` is allowed.
    for (const json& config : {json{{"items", {{{"col_span", 4}}}}},
                               json{{"items", {{{"id", "hero"}, {"col_span", -1}}}}}, json{{"blocks", nullptr}}}) {
        EXPECT_TRUE(
            err("group_home_set", args(owner, "OFF", {{"config", config}})).starts_with("invalid args `config`"))
            << config;
    }
    EXPECT_EQ(column("SELECT home_config FROM `groups` WHERE id = 'OFF'"), before);

    // A null layout clears the column to SQL NULL, not to the text "null".
    EXPECT_EQ(ok("group_home_set", args(owner, "OFF", {{"config", nullptr}})), nullptr);
    EXPECT_EQ(column("SELECT home_config FROM `groups` WHERE id = 'OFF'"), "NULL");
}

// --- Theme and accent ------------------------------------------------------------

TEST_F(GroupPagesTest, HexColours) {
    // The shape is checked before the digits, and length counts bytes. "#" and three "é" make 1 +
    // 6 = 7 bytes, so that input passes the shape and fails on its digits. "00FF9D0" also has
    // seven bytes but lacks the "#". Outer blanks are removed first, and letters come back as
    // capitals.
    const std::pair<const char*, const char*> cases[] = {
        {" #a1b2c3\t", "#A1B2C3"},
        {"#00FF9D", "#00FF9D"},
        {"#00FF9", "Couleur invalide (format attendu : #RRGGBB)"},
        {"#00FF9D0", "Couleur invalide (format attendu : #RRGGBB)"},
        {"00FF9D0", "Couleur invalide (format attendu : #RRGGBB)"},
        {"#0F9", "Couleur invalide (format attendu : #RRGGBB)"},
        {"", "Couleur invalide (format attendu : #RRGGBB)"},
        {"#GGGGGG", "Couleur invalide (caractères hex requis)"},
        {"#\xC3\xA9\xC3\xA9\xC3\xA9", "Couleur invalide (caractères hex requis)"},
    };
    for (const auto& [input, expected] : cases) {
        // Holds either the colour or the error's text, so one comparison serves both accepted and
        // refused inputs.
        std::string answer;
        try {
            answer = normalize_hex_color(input);
        } catch (const CommandError& e) {
            answer = e.what();
        }
        EXPECT_EQ(answer, expected) << input;
    }
}

// A complete theme that saves. The two colours a caller can change are the first and the last ones
// checked, which lets a test tell which bad colour was reported. The secondary colour is padded
// and in lower case so that a save has something to normalise.
json theme(const char* primary = "#abcdef", const char* violet = "#123456", bool enabled = true) {
    return {{"enabled", enabled},
            {"primary", primary},
            {"secondary", " #00ff9d "},
            {"slots",
             {{"acid", "#111111"}, {"ice", "#222222"}, {"hot", "#333333"}, {"gold", "#444444"}, {"violet", violet}}},
            {"wallpaper", false}};
}

TEST_F(GroupPagesTest, ThemeSaveReadAndClear) {
    const auto owner = user("owner");
    const auto stranger = user("stranger");
    const auto admin = user("staffer");
    // This user never joins a group, so the rights tested below can come only from the platform
    // tier.
    exec("UPDATE users SET tier = 'owner' WHERE id = ?", admin);
    group("OFF", owner, true);
    group("PLAIN", owner);

    auto sent = theme("#abcdef", "#123456", false);
    // An unknown key is accepted but not stored: `stored` has no "extra".
    sent["extra"] = 1;
    const json stored = {
        {"enabled", false},
        {"primary", "#ABCDEF"},
        {"secondary", "#00FF9D"},
        {"slots",
         {{"acid", "#111111"}, {"ice", "#222222"}, {"hot", "#333333"}, {"gold", "#444444"}, {"violet", "#123456"}}},
        {"wallpaper", false}};
    EXPECT_EQ(ok("group_theme_set", args(owner, "OFF", {{"config", sent}})), stored);
    EXPECT_EQ(column("SELECT theme_config FROM `groups` WHERE id = 'OFF'"), stored.dump());
    // Reading needs no membership, unlike saving.
    EXPECT_EQ(ok("group_theme_get", args(stranger, "OFF")), stored);

    // The first bad colour names the refusal; the stored theme stays.
    EXPECT_EQ(err("group_theme_set", args(owner, "OFF", {{"config", theme("#zzzzzz", "#12")}})),
              "Couleur invalide (caractères hex requis)");
    // With a good primary the short violet is reported, so the refusal just before came from the
    // primary although both colours were bad.
    EXPECT_EQ(err("group_theme_set", args(owner, "OFF", {{"config", theme("#abcdef", "#12")}})),
              "Couleur invalide (format attendu : #RRGGBB)");
    EXPECT_EQ(column("SELECT theme_config FROM `groups` WHERE id = 'OFF'"), stored.dump());

    // Undecodable records are refused before anything runs.
    auto without_wallpaper = theme();
    without_wallpaper.erase("wallpaper");
    auto numeric_switch = theme();
    numeric_switch["enabled"] = 1;
    // A theme may also be sent as an array in field order, but with exactly five entries; the
    // sixth makes it unreadable. The number in place of a boolean and the missing key fail in the
    // same way.
    const json six = {true, "#111111", "#222222", {"#1", "#2", "#3", "#4", "#5"}, false, 1};
    for (const auto& config : {without_wallpaper, numeric_switch, six}) {
        EXPECT_TRUE(
            err("group_theme_set", args(owner, "OFF", {{"config", config}})).starts_with("invalid args `config`"))
            << config;
    }
    // The order is enabled, primary, secondary, slots, wallpaper. The slots are an array as well,
    // and violet is the fifth, hence "#EEEEEE".
    const json five = {true, "#111111", "#222222", {"#AAAAAA", "#BBBBBB", "#CCCCCC", "#DDDDDD", "#EEEEEE"}, true};
    EXPECT_EQ(ok("group_theme_set", args(owner, "OFF", {{"config", five}}))["slots"]["violet"], "#EEEEEE");

    // Rights: a stranger is refused, a platform admin passes; a plain group
    // can neither save nor clear.
    EXPECT_EQ(err("group_theme_set", args(stranger, "OFF", {{"config", nullptr}})),
              "Groupe introuvable ou tu n'en es pas membre");
    EXPECT_EQ(err("group_theme_set", args(owner, "PLAIN", {{"config", nullptr}})),
              "Thème custom réservé aux groupes officiels");
    // The admin passes the membership check, so an unknown group is refused at the next one, as a
    // group that is not official.
    EXPECT_EQ(err("group_theme_set", args(admin, "NOPE", {{"config", nullptr}})),
              "Thème custom réservé aux groupes officiels");
    EXPECT_EQ(ok("group_theme_set", args(admin, "OFF", {{"config", nullptr}})), nullptr);
    EXPECT_EQ(column("SELECT theme_config FROM `groups` WHERE id = 'OFF'"), "NULL");

    // Stored texts are answered as stored, or null when they do not read.
    auto lower = stored;
    // A stored lower-case colour is answered unchanged: only saving puts it in capitals.
    lower["primary"] = "#abcdef";
    auto missing = stored;
    // One missing slot makes the whole theme null; no default is filled in.
    missing["slots"].erase("gold");
    for (const auto& [text, answer] : std::vector<std::pair<std::string, json>>{{lower.dump(), lower},
                                                                                {missing.dump(), nullptr},
                                                                                {"null", nullptr},
                                                                                {"  ", nullptr},
                                                                                {stored.dump() + ",", nullptr}}) {
        exec("UPDATE `groups` SET theme_config = ? WHERE id = 'OFF'", text);
        EXPECT_EQ(ok("group_theme_get", args(stranger, "OFF")), answer) << text;
    }
    // As with the layout, the blank group id is reported before the bad token.
    EXPECT_EQ(err("group_theme_get", {{"token", "x"}, {"groupId", " "}}), "Groupe manquant");
}

TEST_F(GroupPagesTest, AccentOnAnyGroup) {
    const auto owner = user("owner");
    const auto member = user("member");
    group("PLAIN", owner);
    join("PLAIN", member);
    // The group is not official, so the accent is free of the rule that limits themes and layouts.
    EXPECT_EQ(ok("group_set_accent", args(owner, "PLAIN", {{"accent", " #00ff9d "}})), "#00FF9D");
    EXPECT_EQ(column("SELECT theme_accent FROM `groups` WHERE id = 'PLAIN'"), "#00FF9D");
    EXPECT_EQ(err("group_set_accent", args(owner, "PLAIN", {{"accent", "#00ff9"}})),
              "Couleur invalide (format attendu : #RRGGBB)");
    EXPECT_EQ(err("group_set_accent", args(member, "PLAIN", {{"accent", "#000000"}})),
              "Permission insuffisante (manage_guild requis)");
    // Neither the malformed colour nor the member without the right changed the saved accent.
    EXPECT_EQ(column("SELECT theme_accent FROM `groups` WHERE id = 'PLAIN'"), "#00FF9D");
    // Blank text clears the accent and is not treated as a malformed colour.
    EXPECT_EQ(ok("group_set_accent", args(owner, "PLAIN", {{"accent", "   "}})), nullptr);
    EXPECT_EQ(column("SELECT theme_accent FROM `groups` WHERE id = 'PLAIN'"), "NULL");
}

// --- Activity feed ------------------------------------------------------------------

TEST_F(GroupPagesTest, ActivityFeedMergesJoinsAndTopics) {
    const auto owner = user("owner");
    const auto barred = user("barred");
    const auto late = user("late");
    const auto outsider = user("outsider");
    group("G1", owner);
    join("G1", barred);
    join("G1", late);
    // Fixed times make the order and the `ts` values predictable. The general update must come
    // before the one that moves the late member to noon, or it would undo it.
    sql("UPDATE group_members SET created_at = '2024-03-05 10:00:00' WHERE user_id <> 0");
    exec("UPDATE group_members SET group_trust_banned = 1 WHERE user_id = ?", barred);
    exec("UPDATE group_members SET created_at = '2024-03-05 12:00:00' WHERE user_id = ?", late);
    exec("INSERT INTO user_profiles (user_id, avatar) VALUES (?, 'late.png')", late);

    EXPECT_EQ(err("group_activity_feed", {{"token", "x"}, {"groupId", ""}}), "Groupe manquant");
    EXPECT_EQ(err("group_activity_feed", args(outsider, "G1")),
              "Permission insuffisante (tu n'es pas membre de ce groupe)");
    // Without a forum table the feed holds the joins alone; a barred member
    // reads it but is not listed.
    const auto joins = ok("group_activity_feed", args(barred, "G1"));
    // The owner and the late member remain; the barred one is left out, and the newest join comes
    // first.
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_EQ(joins[0], (json{{"kind", "join"},
                              {"ts", "2024-03-05T12:00:00Z"},
                              {"actor_id", std::to_string(late)},
                              {"actor_pseudo", "late"},
                              {"actor_avatar", "late.png"},
                              {"target_id", nullptr},
                              {"target_title", nullptr}}));
    // The owner has no profile row, which gives a null avatar and does not drop the entry.
    EXPECT_EQ(joins[1]["actor_avatar"], nullptr);

    // Just the columns these topics need. From here on the same command must find the table by
    // itself and merge its rows.
    sql("CREATE TABLE forum_topics (id BIGINT AUTO_INCREMENT PRIMARY KEY, group_id VARCHAR(64) NOT NULL, author_id "
        "INT NOT NULL, title VARCHAR(200) NOT NULL, created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP)");
    // "Same second" ties with the late member's join at noon. The topic in G2 is the newest of
    // all, so it would lead the feed if the group filter failed.
    exec(
        "INSERT INTO forum_topics (group_id, author_id, title, created_at) VALUES ('G1', ?, 'Same second', "
        "'2024-03-05 12:00:00'), ('G1', ?, 'Newest', '2024-03-06 08:00:00'), ('G2', ?, 'Elsewhere', NOW())",
        owner, owner, owner);
    // Four entries exist, two joins and two topics. A limit of 3 cuts the oldest, the owner's join
    // at 10:00.
    const auto feed = ok("group_activity_feed", args(owner, "G1", {{"limit", 3}}));
    ASSERT_EQ(feed.size(), 3u);
    EXPECT_EQ(feed[0]["target_title"], "Newest");
    EXPECT_EQ(feed[0]["kind"], "forum_topic");
    EXPECT_TRUE(feed[0]["target_id"].is_string());
    // At the same second the join is placed before the topic.
    EXPECT_EQ(feed[1]["kind"], "join");
    EXPECT_EQ(feed[2]["target_title"], "Same second");
    // Limits of 0 and -5 are raised to 1, and 51 is accepted. A null limit leaves room for all
    // four entries.
    for (const auto& [limit, size] :
         std::vector<std::pair<json, std::size_t>>{{0, 1}, {-5, 1}, {51, 4}, {nullptr, 4}}) {
        EXPECT_EQ(ok("group_activity_feed", args(owner, "G1", {{"limit", limit}})).size(), size) << limit;
    }
}

// --- Global search -------------------------------------------------------------------

TEST(Hashtags, CountedFromWords) {
    // A tag must begin its word: "(#paren" does not count, while "##Chess" does. Closing
    // punctuation is cut, so "#ok!?" gives "ok", but "-" or "+" inside spoils the word. "#a" is
    // too short, yet "é", two bytes long, counts. Capitals are folded, so chess is found three
    // times and gaming twice.
    const std::vector<std::string> texts = {"##Chess #gaming! #a #é #_x #x-y #chess (#paren #ok!? #a+b",
                                            "#chess, and #__ #Gaming"};
    // A limit of -1 returns all the tags; the calls below use real limits.
    const auto tags = count_hashtags(texts, "", -1);
    std::map<std::string, std::int64_t> counted;
    // The map sorts by tag and loses the order by count, so the first tag is checked separately.
    for (const auto& t : tags) counted[t.tag] = t.count;
    EXPECT_EQ(counted, (std::map<std::string, std::int64_t>{
                           {"chess", 3}, {"gaming", 2}, {"é", 1}, {"_x", 1}, {"ok", 1}, {"__", 1}}));
    EXPECT_EQ(tags.front().tag, "chess");
    // The text matches anywhere inside a tag: "ess" finds "chess".
    EXPECT_EQ(count_hashtags(texts, "ess", 8).size(), 1u);
    EXPECT_EQ(count_hashtags(texts, "", 2).size(), 2u);
}

TEST_F(GroupPagesTest, SearchUsersWithPresence) {
    std::vector<std::int32_t> ids;
    for (const auto& [name, seconds, status] :
         // Either side of the 330 s window, with room for a loaded run.
         std::vector<std::tuple<std::string, int, std::string>>{{"ann_edge", 310, "offline"},
                                                                {"bob_late", 345, "online"},
                                                                {"cid_never", -1, "online"},
                                                                {"dan_hidden", 1, "invisible"},
                                                                {"eve_busy", 10, "busy"}}) {
        const auto id = user(name);
        ids.push_back(id);
        // -1 leaves the login time unset, for a user who has never signed in.
        if (seconds >= 0) {
            exec("UPDATE users SET last_login_at = NOW() - INTERVAL ? SECOND WHERE id = ?", seconds, id);
        }
        exec("INSERT INTO user_profiles (user_id, last_status) VALUES (?, ?)", id, status);
    }
    // The name matches the search below, so only the privacy row keeps this user out of the
    // results.
    const auto hidden = user("zed_hidden");
    const auto owner = user("zed_owner");
    exec("UPDATE users SET tier = 'owner' WHERE id = ?", owner);
    exec("INSERT INTO user_privacy (user_id, searchable_in_discover) VALUES (?, 0)", hidden);

    // The blanks and the "@" are removed before matching. Each user here has "_" in the name, so
    // the remaining text selects them all.
    const auto found = ok("search_global", {{"query", "  @_"}, {"limit", 50}});
    std::map<std::string, std::string> status;
    for (const auto& u : found["users"]) status[u["username"]] = u["status"];
    // The stored status counts only after a recent login. At 310 seconds "offline" is shown as
    // online and "busy" stays busy, while at 345 a stored "online" becomes offline. "invisible"
    // reads as offline even one second after a login.
    EXPECT_EQ(status, (std::map<std::string, std::string>{{"ann_edge", "online"},
                                                          {"bob_late", "offline"},
                                                          {"cid_never", "offline"},
                                                          {"dan_hidden", "offline"},
                                                          {"eve_busy", "busy"},
                                                          {"zed_owner", "offline"}}));
    EXPECT_EQ(found["users"].back()["tier"], "normal");
    const auto first = found["users"][0];
    std::vector<std::string> keys;
    for (auto& [k, v] : first.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"user_id", "username", "nickname", "username_style", "avatar_url",
                                              "banner_url", "tier", "city", "country", "country_code", "status",
                                              "friend_count", "follower_count"}));

    // Without a text the users shown present come first, by latest login.
    const auto all = ok("search_global", {{"query", " "}, {"limit", 3}});
    ASSERT_EQ(all["users"].size(), 3u);
    // The invisible user signed in last, one second ago, but is shown offline and so does not
    // lead. Eve at 10 seconds comes before Ann at 310.
    EXPECT_EQ(all["users"][0]["username"], "eve_busy");
    EXPECT_EQ(all["users"][1]["username"], "ann_edge");
    EXPECT_EQ(all["users"][2]["status"], "offline");
    // Seven users exist and one is hidden. Six also fits the default size, so nothing is cut.
    EXPECT_EQ(ok("search_global", {{"query", ""}})["users"].size(), 6u);
}

TEST_F(GroupPagesTest, SearchPostsTagsPlacesAndGroups) {
    const auto author = user("author");
    const auto secret = user("secret");
    exec("INSERT INTO user_privacy (user_id, profile_visibility) VALUES (?, 'private')", secret);
    // A null pointer stores SQL NULL, while "" stores an empty text, so a test can write both
    // kinds of missing place.
    const auto post = [&](std::int32_t uid, const std::string& content, const std::string& visibility,
                          const char* city = nullptr, const char* country = nullptr) {
        // The name written into the post is always 'x'. A result that shows "author" must have
        // taken it from the account.
        exec(
            "INSERT INTO posts (user_id, username, content, visibility, city, country) VALUES (?, 'x', ?, ?, "
            "?, ?)",
            uid, content, visibility, city ? std::optional<std::string>(city) : std::nullopt,
            country ? std::optional<std::string>(country) : std::nullopt);
    };
    post(author, "Tonight #Fun at the club", "public", " Lyon ", "France");
    post(author, "more #fun, #fun!", "public", "lyon", "France");
    post(author, "friends only #fun", "friends", "Lyon", "France");
    // The post itself is public, so only its author's private profile keeps it out of the posts
    // and the tags.
    post(secret, "private profile #fun", "public", "Lyon", "France");
    post(author, "", "public", "", "");
    // A post in a channel, which must not appear among the search's posts or tags.
    exec("INSERT INTO posts (user_id, username, content, channel_id) VALUES (?, 'x', 'channel #fun', 7)", author);

    const auto found = ok("search_global", {{"query", "#Fun"}});
    ASSERT_EQ(found["posts"].size(), 2u);
    EXPECT_EQ(found["posts"][0]["game"], nullptr);
    EXPECT_EQ(found["posts"][0]["username"], "author");
    // Occurrences are counted, not posts: one in the first post and two in the second make 3.
    EXPECT_EQ(found["tags"], (json{{{"tag", "fun"}, {"post_count", 3}, {"hot", true}}}));
    // The places count every public post, whoever wrote it (the private
    // profile's too): no author filter.
    const auto cities = ok("search_global", {{"query", "lyon"}})["cities"];
    // " Lyon ", "lyon" and "Lyon" are merged into one city by trimming and ignoring case.
    ASSERT_EQ(cities.size(), 1u);
    // Which of the spellings is shown is left open, so the name is put in lower case before
    // comparing.
    EXPECT_EQ(to_lower_unicode(cities[0]["name"].get<std::string>()), "lyon");
    EXPECT_EQ(cities[0]["country"], "France");
    // The author's two public posts and the one from the private profile. The post for friends is
    // not counted.
    EXPECT_EQ(cities[0]["post_count"], 3);
    EXPECT_EQ(ok("search_global", {{"query", "fra"}})["countries"], (json{{{"name", "France"}, {"post_count", 3}}}));

    // Groups: public ones only, never the platform's own, an exact name first.
    sql("INSERT INTO `groups` (id, name, privacy) VALUES ('QU3NZO000000', 'fun', 'public'), ('A1', "
        "'Fun', 'public'), ('A2', 'Fun club', 'public'), ('A3', 'Fun hidden', 'private')");
    join("A2", author);
    join("A2", secret);
    const auto groups = ok("search_global", {{"query", "fun"}})["groups"];
    ASSERT_EQ(groups.size(), 2u);
    // A1 has no members and A2 has two, so the exact name outweighs the member count.
    EXPECT_EQ(groups[0]["id"], "A1");
    EXPECT_EQ(groups[1], (json{{"id", "A2"},
                               {"name", "Fun club"},
                               {"icon_url", nullptr},
                               {"banner_url", nullptr},
                               {"theme_accent", nullptr},
                               {"member_count", 2},
                               {"is_official", false}}));

    // Sizes: 8 by default, 20 at most, nothing at 0.
    for (int i = 0; i < 25; ++i) post(author, "bulk " + std::to_string(i), "public");
    // There are now more than 25 visible posts, so the size comes from the limit and not from
    // running out of rows.
    EXPECT_EQ(ok("search_global", {{"query", ""}})["posts"].size(), 8u);
    EXPECT_EQ(ok("search_global", {{"query", ""}, {"limit", 50}})["posts"].size(), 20u);
    const auto none = ok("search_global", {{"query", ""}, {"limit", 0}});
    for (const char* key : {"users", "groups", "tags", "posts", "cities", "countries"}) EXPECT_TRUE(none[key].empty());
}

// A search reads the newest posts, then the full-text index for the older
// ones: a post is found by its words whatever its age, the newest first, and
// a text no post holds reads neither every post nor every place.
TEST_F(GroupPagesTest, SearchFindsOldPostsByTheirWordsAndNewOnesAnywhere) {
    const auto author = user("author");
    // Two years of age puts a post behind all the new ones, so a search must use the index to find
    // it.
    const auto old_post = [&](const std::string& content, const char* city) {
        exec(
            "INSERT INTO posts (user_id, username, content, visibility, city, country, created_at) VALUES (?, 'x', ?, "
            "'public', ?, 'France', NOW() - INTERVAL 2 YEAR)",
            author, content, std::string(city));
        // LAST_INSERT_ID belongs to the connection and to its latest insert, so it is read at
        // once, before another row is written.
        return static_cast<std::int64_t>(conn->query_one("SELECT LAST_INSERT_ID()")->i64(0));
    };
    const auto vintage = old_post("Vintage raidboss night #Retro", "Quimper");
    const auto the_old = old_post("the end", "Brest");
    // More new posts than a search reads before it turns to the index.
    sql("INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT " + std::to_string(author) +
        ", 'x', CONCAT('filler ', seq, IF(seq = 5000, ' vintage', '')), 'public', NOW() - INTERVAL (20000 - seq) "
        "SECOND FROM seq_1_to_12000");
    // The index has walked them (while it walks, a search reads only as far
    // as its bound past the index, and says so).
    {
        auto ctx = test::routine_ctx(*backend_);
        // Each pass advances both fillers until the two domains are ready and no short piece is
        // pending. The cap of 100 ends the loop even if the index never gets there; the searches
        // below would then show it.
        for (int pass = 0; pass < 100 && !(search_domain_ready(ctx, SearchDomain::PostBody) &&
                                           search_domain_ready(ctx, SearchDomain::UserName) &&
                                           count("SELECT COUNT(*) FROM search_short_fill WHERE done = 0") == 0);
             ++pass) {
            fill_search_index(ctx);
            fill_search_short_pieces(ctx);
        }
    }
    // The age in seconds is 20000 minus the number, so filler 5000 is 15000 seconds old and filler
    // 12000, the newest, 8000.
    const auto newest_vintage = conn->query_one("SELECT id FROM posts WHERE content = 'filler 5000 vintage'")->i64(0);
    const auto newest = conn->query_one("SELECT id FROM posts WHERE content = 'filler 12000'")->i64(0);
    // `count` is the full size of the answer, while `posts` may name just its start, as "filler"
    // does with one id for eight results.
    struct Case {
        const char* query;
        std::vector<std::int64_t> posts;  // the first ones, in order
        std::size_t count;
    };
    // "RAID" finds a word by its beginning in any case, and "raidboss night" needs both words.
    // "vintage" matches a new post and an old one, newest first. "nd" is found inside "end".
    // Thousands of posts hold "filler", but the default size stops at 8.
    const Case cases[] = {
        {"raidboss", {vintage}, 1},
        {"RAID", {vintage}, 1},
        {"raidboss night", {vintage}, 1},
        {"#retro", {vintage}, 1},
        {"vintage", {newest_vintage, vintage}, 2},
        {"the", {the_old}, 1},
        // Too short for the posts' lists: the counts of their short pieces.
        {"nd", {the_old}, 1},
        // Inside a word of a new post.
        {"iller 12000", {newest}, 1},
        {"filler", {newest}, 8},
        {"zzqx", {}, 0},
    };
    for (const auto& c : cases) {
        const auto found = ok("search_global", {{"query", c.query}})["posts"];
        EXPECT_EQ(found.size(), c.count) << c.query;
        // The second bound avoids reading past a short answer, whose size the check above has
        // already reported.
        for (std::size_t i = 0; i < c.posts.size() && i < found.size(); ++i)
            EXPECT_EQ(found[i]["id"], c.posts[i]) << c.query << " #" << i;
    }
    // The places are found by their keys, each counted whole.
    EXPECT_EQ(ok("search_global", {{"query", "quim"}})["cities"],
              (json{{{"name", "Quimper"}, {"country", "France"}, {"post_count", 1}}}));
    EXPECT_TRUE(ok("search_global", {{"query", "zzqx"}})["cities"].empty());
    // Only the two old posts have a country; the filler rows leave it unset, so they add nothing.
    EXPECT_EQ(ok("search_global", {{"query", "fran"}})["countries"], (json{{{"name", "France"}, {"post_count", 2}}}));
}

}  // namespace
}  // namespace qzn
