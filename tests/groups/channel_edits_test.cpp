/*
 * Tests the commands that create, restyle, delete, categorise and configure group channels, and
 * the purchase of channel subscriptions with gems. A first suite calls the name, emoji and colour
 * rules directly, without a database. ChannelEditsTest then sends commands as users with different
 * rights in one group and reads the tables back to confirm what was or was not written.
 * ChannelSubscribeTest sets a buyer's balance by hand and follows it through purchase, renewal and
 * two purchases at once. Many cases combine two faults in one call, so the expected sentence also
 * fixes which check runs first.
 */
#include <gtest/gtest.h>

#include <future>

#include "groups/channel_input.hpp"
#include "groups/channel_tables.hpp"
#include "groups/custom_roles.hpp"
#include "groups/channel_subs.hpp"
#include "groups_support.hpp"
#include "market/gems.hpp"

namespace qzn {
namespace {

// Gives each test one owner and one group, with helpers that call commands as that owner unless
// told otherwise.
class ChannelEditsTest : public test::GroupsTest {
protected:
    void SetUp() override {
        GroupsTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_channel_tables(ctx);
        ensure_custom_roles_tables(ctx);
        for (const char* table : {"group_channel_categories", "channel_reads", "channel_view_presence",
                                  "group_custom_roles", "group_member_custom_roles"}) {
            sql(std::string("DELETE FROM ") + table);
        }
        owner = user("owner");
        gid = group(owner, "Salle");
        // Channels are cleared after the group is made, so the group starts with none even if
        // making it adds some. The creation test relies on this when it expects the first channel
        // at position 1.
        sql("DELETE FROM group_text_channels");
    }

    // Entries in `extra` are written last and replace the defaults, so a case can swap the token
    // or the group id as well as add a colour or a topic.
    json create(const std::string& name, const std::string& type = "text", json extra = json::object()) {
        json args = {{"token", token(owner)}, {"groupId", gid}, {"name", name}, {"channelType", type}};
        for (auto& [k, v] : extra.items()) args[k] = v;
        return ok("channel_create", args);
    }
    std::string create_error(const std::string& name, const std::string& type, json extra = json::object()) {
        json args = {{"token", token(owner)}, {"groupId", gid}, {"name", name}, {"channelType", type}};
        for (auto& [k, v] : extra.items()) args[k] = v;
        return err("channel_create", args);
    }
    // A custom role of the group holding `keys`, given to `member`.
    void grant_keys(std::int32_t member, const std::string& name, const std::string& keys_json) {
        // `keys_json` is stored as given, so it must be the text of a JSON array such as
        // ["manage_channels"].
        exec("INSERT INTO group_custom_roles (group_id, name, permissions_json) VALUES (?, ?, ?)", gid, name,
             keys_json);
        // The role's generated id is found again by group and name. Use a different name for each
        // role in a group, or the select could match more than one.
        exec(
            "INSERT INTO group_member_custom_roles (group_id, user_id, role_id) SELECT group_id, ?, id FROM "
            "group_custom_roles WHERE group_id = ? AND name = ?",
            member, gid, name);
    }

    std::int32_t owner = 0;
    std::string gid;
};

TEST(ChannelInputRules, NamesEmojiAndColours) {
    struct Slug {
        const char* in;
        const char* out;
    };
    // Accented letters and punctuation are dropped rather than replaced, and runs of spaces or
    // underscores become one hyphen: "Été 2024" leaves "t-2024". The result is cut at 32
    // characters after outer hyphens are trimmed, which is why the 33-character "...abcde-f" keeps
    // a hyphen at its end.
    const Slug slugs[] = {
        {"  Général  Chat!! ", "gnral-chat"},
        {"__Hello__World__", "hello-world"},
        {"Été 2024", "t-2024"},
        {"🎮🎮", ""},
        {"!!!", ""},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmn", "abcdefghijklmnopqrstuvwxyzabcdef"},
        {"abcdefghijklmnopqrstuvwxyzabcde-f", "abcdefghijklmnopqrstuvwxyzabcde-"},
        {"Mon Salon", "mon-salon"},
        {"mon_salon", "mon-salon"},
    };
    for (const auto& s : slugs) EXPECT_EQ(slugify_channel_name(s.in), s.out) << s.in;

    // Blank and absent both mean no emoji. The rule does not demand a real emoji: 255 plain
    // letters pass, and the 256th is too many.
    EXPECT_EQ(validate_channel_emoji(std::string(" 🎮 ")), "🎮");
    EXPECT_EQ(validate_channel_emoji(std::string("  ")), std::nullopt);
    EXPECT_EQ(validate_channel_emoji(std::nullopt), std::nullopt);
    EXPECT_EQ(validate_channel_emoji(std::string(255, 'x')), std::string(255, 'x'));
    // Returns an empty string when nothing is thrown, so an input that is wrongly accepted fails
    // the comparison instead of passing unnoticed.
    const auto emoji_error = [](const std::string& in) {
        try {
            validate_channel_emoji(in);
        } catch (const CommandError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(emoji_error("🎮\n🎮"), "Emoji invalide");
    EXPECT_EQ(emoji_error(std::string(256, 'x')), "Emoji trop long");

    // Channel colours are trimmed and lower-cased, and need a hash with exactly six hex digits.
    // The three bad values each break one part of that: length, hash, digit.
    EXPECT_EQ(normalize_channel_color(std::string(" #FFAA00 ")), "#ffaa00");
    EXPECT_EQ(normalize_channel_color(std::string(" ")), std::nullopt);
    for (const char* bad : {"#fa0", "ffaa00", "#ffaa0g"}) {
        try {
            normalize_channel_color(std::string(bad));
            // Reached only when the call did not throw; it records a failure and lets the loop try
            // the remaining values.
            ADD_FAILURE() << bad;
        } catch (const CommandError& e) {
            EXPECT_STREQ(e.what(), "Couleur invalide (attendu #rrggbb)");
        }
    }

    EXPECT_EQ(validate_category_name(std::string(64, 'a')), std::string(64, 'a'));
    std::string accented;
    // 64 characters but 128 bytes, so the limit on category names has to count characters.
    for (int i = 0; i < 64; ++i) accented += "é";
    EXPECT_EQ(validate_category_name(accented), accented);
    // Category colours follow a looser rule than channel colours: three digits are accepted and
    // the case is kept as typed.
    EXPECT_EQ(validate_category_color(std::string("#FA0")), "#FA0");
    EXPECT_EQ(validate_category_color(std::string(" #Ffaa00 ")), "#Ffaa00");
    struct Bad {
        std::string in;
        const char* message;
    };
    // Length is judged before digits. "#ééé" is 4 characters or 7 bytes, which fits an accepted
    // length by either count, so it fails on its digits.
    const Bad bad_categories[] = {
        {"#ffaa0", "Couleur invalide (format #RGB ou #RRGGBB attendu)."},
        {"#ggg", "Couleur invalide (caractères hexadécimaux attendus)."},
        {"#ééé", "Couleur invalide (caractères hexadécimaux attendus)."},
    };
    for (const auto& b : bad_categories) {
        try {
            validate_category_color(b.in);
            ADD_FAILURE() << b.in;
        } catch (const CommandError& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
}

TEST_F(ChannelEditsTest, CreationNamesTypesAndRights) {
    // The blank topic must come back as null, and the upper-case colour in lower case.
    const auto first = create("  Général Chat!! ", "text", {{"color", "#AABBCC"}, {"topic", "   "}});
    EXPECT_EQ(first["name"], "gnral-chat");
    EXPECT_EQ(first["type"], "text");
    EXPECT_EQ(first["position"], 1);
    EXPECT_EQ(first["topic"], nullptr);
    EXPECT_EQ(first["categoryId"], nullptr);
    EXPECT_EQ(first["unreadCount"], 0);
    EXPECT_EQ(first["color"], "#aabbcc");
    EXPECT_TRUE(first["id"].is_string());
    // Keys are collected in the order the reply gives them, so moving a field in the reply fails
    // this check as well.
    std::vector<std::string> keys;
    for (auto& [k, v] : first.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "group_id", "name", "type", "topic", "position", "categoryId",
                                              "unreadCount", "emoji", "color"}));

    // Voice names are only trimmed: spaces, capitals and accents stay, where a text name would be
    // turned into a slug.
    const auto voice = create("  Salon Vocal Été  ", "voice");
    EXPECT_EQ(voice["name"], "Salon Vocal Été");
    EXPECT_EQ(voice["type"], "voice");
    EXPECT_EQ(voice["position"], 2);
    EXPECT_EQ(text("SELECT channel_type FROM group_text_channels WHERE name = 'Salon Vocal Été'"), "voice");

    // A voice name that is too long is cut to 32 characters instead of being refused.
    EXPECT_EQ(create(std::string(40, 'v'), "voice")["name"], std::string(32, 'v'));
    // Stored as "mon-salon", the same slug that "mon_salon" gives, so the first case below
    // collides with it.
    create("Mon Salon");
    struct Case {
        std::string name;
        std::string type;
        json extra;
        const char* message;
    };
    // The type must match exactly, with no trimming or case folding. "!!!" leaves an empty slug
    // and counts as invalid, while "a" leaves one character and counts as too short. The row with
    // both a bad colour and an expired token expects the colour error, so the colour is checked
    // before the session.
    const Case cases[] = {
        {"mon_salon", "text", json::object(), "Un channel porte déjà ce nom dans le groupe"},
        {"!!!", "text", json::object(), "Nom de channel invalide"},
        {"a", "text", json::object(), "Nom trop court (min 2 caractères)"},
        {" x ", "voice", json::object(), "Nom trop court (min 2 caractères)"},
        {"salon", "Voice", json::object(), "Type de channel invalide"},
        {"salon", " text", json::object(), "Type de channel invalide"},
        {"salon", "text", {{"color", "#abc"}}, "Couleur invalide (attendu #rrggbb)"},
        {"salon", "text", {{"emoji", "a\rb"}}, "Emoji invalide"},
        {"salon", "text", {{"color", "#abc"}, {"token", "expired"}}, "Couleur invalide (attendu #rrggbb)"},
        {"salon", "text", {{"groupId", "  "}}, "Groupe manquant"},
    };
    for (const auto& c : cases) EXPECT_EQ(create_error(c.name, c.type, c.extra), c.message) << c.name;

    // Who may create and who may moderate the feed.
    const auto moderator = user("modo");
    const auto keyed = user("keyed");
    const auto guild_only = user("guild");
    const auto staff = user("staff");
    add_member(gid, moderator, "moderator");
    add_member(gid, keyed);
    add_member(gid, guild_only);
    grant_keys(keyed, "Salons", R"(["manage_channels"])");
    grant_keys(guild_only, "Guilde", R"(["manage_guild"])");
    // Staff get their right from the users table and are never added to the group.
    exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", staff);
    const auto channel_id = first["id"].get<std::string>();
    struct Right {
        std::int32_t who;
        const char* create_error;  // empty: allowed
        bool moderates;
    };
    // Creating and moderating are separate rights. The group's moderator role moderates but cannot
    // create, manage_channels gives both, and manage_guild gives neither. Platform staff can
    // moderate anywhere, but creating still requires membership.
    const Right rights[] = {
        {moderator, "Permission insuffisante (manage_channels requis)", true},
        {keyed, "", true},
        {guild_only, "Permission insuffisante (manage_channels requis)", false},
        {staff, "Tu n'es pas membre de ce groupe", true},
        {owner, "", true},
    };
    int n = 0;
    for (const auto& r : rights) {
        // The counter gives each attempt its own name, so a refusal cannot come from the duplicate
        // name check.
        const auto res = call("channel_create", {{"token", token(r.who)},
                                                 {"groupId", gid},
                                                 {"name", "droit-" + std::to_string(n++)},
                                                 {"channelType", "text"}});
        EXPECT_EQ(res.ok ? std::string() : res.error(), r.create_error) << r.who;
        EXPECT_EQ(ok("channel_can_moderate", {{"token", token(r.who)}, {"channelId", " " + channel_id + " "}}),
                  r.moderates)
            << r.who;
    }
    // With an unknown channel there is no group to take a right from, so the key holder gets false
    // while platform staff still get true.
    EXPECT_EQ(ok("channel_can_moderate", {{"token", token(staff)}, {"channelId", "999999"}}), true);
    EXPECT_EQ(ok("channel_can_moderate", {{"token", token(keyed)}, {"channelId", "999999"}}), false);
    // This query answers false for an expired session or a blank id, where the editing commands
    // return an error.
    EXPECT_EQ(ok("channel_can_moderate", {{"token", "expired"}, {"channelId", "   "}}), false);
}

TEST_F(ChannelEditsTest, StyleUpdatesAndClearing) {
    const auto text_channel = create("salon", "text", {{"emoji", "🎮"}, {"color", "#112233"}})["id"].get<std::string>();
    const auto voice_channel = create("Vocal", "voice")["id"].get<std::string>();
    // Returns the raw result so the same helper serves both accepted and refused updates; `extra`
    // can replace the token here too.
    const auto style = [&](const std::string& id, const std::string& name, json extra = json::object()) {
        json args = {{"token", token(owner)}, {"channelId", id}, {"name", name}};
        for (auto& [k, v] : extra.items()) args[k] = v;
        return call("channel_style_update", args);
    };
    // Reads the row from the table, because the update's own reply is not what these checks are
    // about.
    const auto row = [&](const std::string& id) {
        return conn->query_one("SELECT name, emoji, color FROM group_text_channels WHERE id = ?", id);
    };
    ASSERT_TRUE(style(text_channel, "Nouveau_Nom Été", {{"color", "#ABCDEF"}}).ok);
    auto r = row(text_channel);
    // Renaming a text channel applies the same slug rule as creation: "Été" shrinks to "t".
    EXPECT_EQ(r->str(0), "nouveau-nom-t");
    EXPECT_FALSE(r->opt_str(1).has_value()) << "an update without emoji clears it";
    EXPECT_EQ(r->str(2), "#abcdef");
    ASSERT_TRUE(style(text_channel, "nom", {{"emoji", "🔥"}, {"color", "  "}}).ok);
    r = row(text_channel);
    EXPECT_EQ(r->str(1), "🔥");
    EXPECT_FALSE(r->opt_str(2).has_value()) << "a blank colour clears it";
    ASSERT_TRUE(style(voice_channel, "  Salle Été n°2  ").ok);
    EXPECT_EQ(row(voice_channel)->str(0), "Salle Été n°2");
    // The text channel was renamed to "nom" just above, so both channels now carry that name.
    ASSERT_TRUE(style(voice_channel, "nom").ok) << "renaming does not check for a namesake";

    const auto intruder = user("intrus");
    add_member(gid, intruder);
    struct Case {
        std::string id;
        std::string name;
        json extra;
        const char* message;
    };
    // A blank id is reported before the session, and name, colour and emoji are checked before the
    // channel is looked up, as the 999999 rows show. An id with trailing letters is not cut down
    // to its leading digits. "!!" counts as too short here, whereas creation calls an empty slug
    // invalid.
    const Case cases[] = {
        {"   ", "x", {{"token", "expired"}}, "channel_id manquant"},
        {text_channel, "!!", json::object(), "Nom trop court (min 2 caractères)"},
        {voice_channel, " x ", json::object(), "Nom trop court (min 2 caractères)"},
        {"999999", "ok", {{"color", "#abc"}}, "Couleur invalide (attendu #rrggbb)"},
        {"999999", "ok", {{"emoji", std::string(256, 'x')}}, "Emoji trop long"},
        {"999999", "ok", json::object(), "Channel introuvable"},
        {text_channel + "abc", "ok", json::object(), "Channel introuvable"},
        {text_channel, "ok", {{"token", token(intruder)}}, "Permission insuffisante (manage_channels requis)"},
    };
    for (const auto& c : cases) EXPECT_EQ(style(c.id, c.name, c.extra).error(), c.message) << c.id << c.name;
    // The last accepted name is still there, so none of the refused updates wrote anything to it.
    EXPECT_EQ(row(text_channel)->str(0), "nom");

    const auto admin = user("admin");
    // This user is never added to the group; the platform right alone allows the update.
    make_platform_admin(admin);
    EXPECT_TRUE(
        call("channel_style_update", {{"token", token(admin)}, {"channelId", text_channel}, {"name", "staff"}}).ok);
}

TEST_F(ChannelEditsTest, DeletionTakesReadMarksAndViewers) {
    const auto doomed = create("adieu")["id"].get<std::string>();
    const auto kept = create("reste")["id"].get<std::string>();
    // Both channels get a read mark and a viewer, so the checks below can tell a targeted delete
    // from one that empties the tables.
    for (const auto& id : {doomed, kept}) {
        exec("INSERT INTO channel_reads (user_id, channel_id) VALUES (?, ?)", owner, id);
        exec("INSERT INTO channel_view_presence (channel_id, user_id) VALUES (?, ?)", id, owner);
    }
    const auto member = user("membre");
    add_member(gid, member);
    EXPECT_EQ(err("channel_delete", {{"token", "expired"}, {"channelId", "  "}}), "Channel manquant");
    EXPECT_EQ(err("channel_delete", {{"token", token(owner)}, {"channelId", "999999"}}), "Channel introuvable.");
    // Read as a floating-point number, "1e1" would mean channel 10; it has to be treated as
    // matching no channel.
    EXPECT_EQ(err("channel_delete", {{"token", token(owner)}, {"channelId", "1e1"}}), "Channel introuvable.");
    EXPECT_EQ(err("channel_delete", {{"token", token(member)}, {"channelId", doomed}}),
              "Permission insuffisante (manage_channels requis)");
    EXPECT_EQ(ok("channel_delete", {{"token", token(owner)}, {"channelId", " " + doomed + " "}}), nullptr);
    // Each entry ends with the column to compare, so the query only has to append "= id".
    for (const char* table :
         {"group_text_channels WHERE id", "channel_reads WHERE channel_id", "channel_view_presence WHERE channel_id"}) {
        EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM {} = {}", table, doomed)), 0) << table;
        EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM {} = {}", table, kept)), 1) << table;
    }
}

TEST_F(ChannelEditsTest, CategoriesLimitOrderAndFiling) {
    const auto member = user("membre");
    const auto creator = user("createur");
    const auto outsider = user("dehors");
    add_member(gid, member);
    add_member(gid, creator);
    // This key allows creating categories and nothing more: later checks refuse the same user
    // filing a channel or deleting a category.
    grant_keys(creator, "Rangement", R"(["create_channel_category"])");
    // The group id is padded with spaces in every call, and the reply is expected to hold it
    // without them.
    const auto category = [&](std::int32_t who, const std::string& name, json color = nullptr) {
        return call("channel_category_create",
                    {{"token", token(who)}, {"groupId", " " + gid + " "}, {"name", name}, {"color", color}});
    };
    EXPECT_EQ(ok("channel_categories_list", {{"token", token(member)}, {"groupId", gid}}), json::array());
    EXPECT_EQ(err("channel_categories_list", {{"token", "expired"}, {"groupId", "  "}}), "Groupe manquant");
    EXPECT_EQ(err("channel_categories_list", {{"token", token(outsider)}, {"groupId", gid}}),
              "Tu n'es pas membre de ce groupe");

    const auto first = category(creator, "  Jeux  ");
    ASSERT_TRUE(first.ok) << first.error();
    // The generated id is copied from the reply itself, so every other field is compared exactly.
    // The first category takes position 0, whereas channels start at 1.
    EXPECT_EQ(
        first.value,
        (json{{"id", first.value["id"]}, {"groupId", gid}, {"name", "Jeux"}, {"color", nullptr}, {"position", 0}}));
    EXPECT_EQ(category(owner, "Ff", " #Ffa ").value["color"], "#Ffa");
    struct Case {
        std::int32_t who;
        std::string name;
        json color;
        const char* message;
    };
    const Case cases[] = {
        {member, "x", nullptr, "Permission insuffisante (manage_channels ou create_channel_category requis)"},
        {outsider, "x", nullptr, "Tu n'es pas membre de ce groupe"},
        {owner, "   ", nullptr, "Nom de catégorie requis."},
        {owner, std::string(65, 'a'), nullptr, "Nom trop long (max 64 caractères)."},
        {owner, "x", "#12345", "Couleur invalide (format #RGB ou #RRGGBB attendu)."},
        {owner, "x", "#12g", "Couleur invalide (caractères hexadécimaux attendus)."},
    };
    for (const auto& c : cases) EXPECT_EQ(category(c.who, c.name, c.color).error(), c.message) << c.name;

    // Positions follow the highest one; the 30th category passes, the 31st does not.
    exec("UPDATE group_channel_categories SET position = 5 WHERE name = 'Ff'");
    // Two categories exist, at positions 0 and 5. The new one gets 6, so the position comes from
    // the highest value and not from the number of rows.
    EXPECT_EQ(category(owner, "Six").value["position"], 6);
    // Three categories exist by now, and 4 to 30 adds 27 more, reaching the limit of 30 exactly.
    for (int i = 4; i <= 30; ++i) ASSERT_TRUE(category(owner, "c" + std::to_string(i)).ok) << i;
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM group_channel_categories WHERE group_id = '{}'", gid)), 30);
    EXPECT_EQ(category(owner, "trop").error(), "Limite de 30 catégories par groupe atteinte.");
    const auto listed = ok("channel_categories_list", {{"token", token(member)}, {"groupId", gid}});
    ASSERT_EQ(listed.size(), 30u);
    EXPECT_EQ(listed[0]["name"], "Jeux");
    EXPECT_EQ(listed[1]["name"], "Ff");

    // Filing channels, and deleting a category releases them.
    const auto channel = create("salon")["id"].get<std::string>();
    const auto category_id = first.value["id"].get<std::int64_t>();
    // The category in another group is inserted directly, to check that a channel cannot be filed
    // under a category its own group does not have.
    const auto other_group = group(outsider, "Ailleurs");
    exec("INSERT INTO group_channel_categories (group_id, name) VALUES (?, 'autre')", other_group);
    const auto foreign = conn->query_one("SELECT id FROM group_channel_categories WHERE name = 'autre'")->i64(0);
    const auto file = [&](std::int32_t who, const std::string& id, json cat) {
        return call("channel_set_category", {{"token", token(who)}, {"channelId", id}, {"categoryId", cat}});
    };
    EXPECT_TRUE(file(owner, " +" + channel + " ", category_id).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_text_channels WHERE category_id IS NOT NULL"), 1);
    EXPECT_EQ(file(owner, channel, foreign).error(), "La catégorie n'appartient pas à ce groupe.");
    // Malformed ids are an error of their own, distinct from a well-formed id such as 999999 that
    // matches no channel.
    for (const char* bad : {"", "+", "1 2", "12a"}) EXPECT_EQ(file(owner, bad, nullptr).error(), "channel_id invalide");
    EXPECT_EQ(file(owner, "999999", nullptr).error(), "Channel introuvable.");
    EXPECT_EQ(file(creator, channel, nullptr).error(), "Permission insuffisante (manage_channels requis)");

    const auto remove = [&](std::int32_t who, std::int64_t id) {
        return call("channel_category_delete", {{"token", token(who)}, {"categoryId", id}});
    };
    EXPECT_EQ(remove(creator, category_id).error(), "Permission insuffisante (manage_channels requis)");
    EXPECT_EQ(remove(owner, 999999).error(), "Catégorie introuvable.");
    EXPECT_TRUE(remove(owner, category_id).ok);
    // Deleting the category clears the link on its channel, and the next check confirms that the
    // channel itself survives.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_text_channels WHERE category_id IS NOT NULL"), 0);
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM group_text_channels WHERE id = {}", channel)), 1);
    // Passing null to a channel that is already outside any category is accepted, so clearing can
    // be repeated.
    EXPECT_TRUE(file(owner, channel, nullptr).ok);

    const auto admin = user("admin");
    make_platform_admin(admin);
    // Listing categories requires membership even from a platform admin, while creating them does
    // not.
    EXPECT_EQ(err("channel_categories_list", {{"token", token(admin)}, {"groupId", other_group}}),
              "Tu n'es pas membre de ce groupe");
    // There is room for this one because a category was deleted above, taking the group from 30 to
    // 29.
    EXPECT_TRUE(category(admin, "staff").ok) << "a platform admin needs no membership";
    EXPECT_TRUE(call("channel_category_create",
                     {{"token", token(admin)}, {"groupId", other_group}, {"name", "staff"}, {"color", nullptr}})
                    .ok);
}

TEST_F(ChannelEditsTest, SettingsDefaultsMergeAndRoles) {
    const auto channel = create("reglages")["id"].get<std::string>();
    const auto member = user("membre");
    const auto outsider = user("dehors");
    add_member(gid, member);
    const json defaults = {{"channelId", channel},     {"allowChat", true},         {"allowVoice", true},
                           {"allowStream", true},      {"minRoleRead", "member"},   {"minRoleWrite", "member"},
                           {"minRoleVoice", "member"}, {"minRoleStream", "member"}, {"radioEffect", false}};
    // The id is sent with spaces, a plus sign and a leading zero, and still reads as the same
    // number. The reply gives it back in its plain form.
    EXPECT_EQ(ok("channel_settings_get", {{"token", token(member)}, {"channelId", " +0" + channel + " "}}), defaults);
    // Reading the settings of a channel that has none returns the defaults without saving a row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM channel_settings"), 0);

    const auto update = [&](std::int32_t who, json extra) {
        json args = {{"token", token(who)}, {"channelId", channel}};
        for (auto& [k, v] : extra.items()) args[k] = v;
        return call("channel_settings_update", args);
    };
    // An update changes just the fields it is given; the others keep their saved or default value.
    auto saved = update(owner, {{"radioEffect", true}});
    ASSERT_TRUE(saved.ok) << saved.error();
    auto expected = defaults;
    expected["radioEffect"] = true;
    EXPECT_EQ(saved.value, expected);
    // A null field means leave unchanged, so allowChat stays true and radioEffect keeps the value
    // saved by the previous update.
    saved = update(owner, {{"allowVoice", false}, {"minRoleWrite", "moderator"}, {"allowChat", nullptr}});
    expected["allowVoice"] = false;
    expected["minRoleWrite"] = "moderator";
    EXPECT_EQ(saved.value, expected);
    EXPECT_EQ(update(owner, json::object()).value, expected);
    EXPECT_EQ(ok("channel_settings_get", {{"token", token(member)}, {"channelId", channel}}), expected);

    struct Case {
        std::int32_t who;
        json extra;
        std::string message;
    };
    // Role names are compared exactly, and the message quotes the value as sent, spaces included.
    // When two roles are wrong, minRoleRead is reported before minRoleStream whatever their order
    // in the call. The 20-digit id does not fit in 64 bits and is invalid, while "-5" is a number
    // that matches no channel.
    const Case cases[] = {
        {owner, {{"minRoleWrite", "Admin"}}, "Rôle invalide (Admin). Attendu: owner/admin/moderator/member."},
        {owner, {{"minRoleWrite", " admin"}}, "Rôle invalide ( admin). Attendu: owner/admin/moderator/member."},
        {owner, {{"minRoleWrite", ""}}, "Rôle invalide (). Attendu: owner/admin/moderator/member."},
        {owner,
         {{"minRoleStream", "x"}, {"minRoleRead", "y"}, {"allowChat", false}},
         "Rôle invalide (y). Attendu: owner/admin/moderator/member."},
        {member, {{"allowChat", false}}, "Permission insuffisante (manage_channels requis)"},
        {outsider, {{"allowChat", false}}, "Tu n'es pas membre de ce groupe"},
        {owner, {{"channelId", "4 2"}}, "Channel ID invalide"},
        {owner, {{"channelId", "0x2A"}}, "Channel ID invalide"},
        {owner, {{"channelId", "99999999999999999999"}}, "Channel ID invalide"},
        {owner, {{"channelId", "-5"}}, "Channel introuvable"},
    };
    for (const auto& c : cases) EXPECT_EQ(update(c.who, c.extra).error(), c.message) << c.extra.dump();
    // The settings are unchanged after all the refusals, including the one that sent a valid
    // allowChat next to two bad roles.
    EXPECT_EQ(ok("channel_settings_get", {{"token", token(member)}, {"channelId", channel}}), expected);
    for (const char* role : {"owner", "admin", "moderator", "member"})
        EXPECT_TRUE(update(owner, {{"minRoleVoice", role}}).ok) << role;
    EXPECT_EQ(err("channel_settings_get", {{"token", token(outsider)}, {"channelId", channel}}),
              "Tu n'es pas membre de ce groupe");

    const auto admin = user("admin");
    make_platform_admin(admin);
    // As with categories, a platform admin may change the settings without membership but may not
    // read them through the get command.
    EXPECT_TRUE(update(admin, {{"allowStream", false}}).ok);
    EXPECT_EQ(err("channel_settings_get", {{"token", token(admin)}, {"channelId", channel}}),
              "Tu n'es pas membre de ce groupe");
}

// Sets up a buyer and a streamer with empty ledger and subscription tables, so each test can count
// rows without a filter.
class ChannelSubscribeTest : public test::GroupsTest {
protected:
    void SetUp() override {
        GroupsTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_gems_tables(ctx);
        ensure_channel_subscriptions_table(ctx);
        buyer = user("buyer");
        sql("DELETE FROM channel_subscriptions");
        sql("DELETE FROM gems_ledger");
        streamer = user("streamer");
    }
    // Writes the balance directly and adds no ledger row, so any row found later comes from a
    // purchase.
    void set_balance(std::int32_t gems) { exec("UPDATE users SET gems = ? WHERE id = ?", gems, buyer); }
    // A `who` of 0 stands for the fixture's streamer. The token is padded with spaces, so every
    // purchase also depends on it being trimmed.
    test::CallResult subscribe(std::int32_t tier = 1, std::int32_t who = 0) {
        return call("channel_subscribe",
                    {{"token", "  " + token(buyer) + " "}, {"streamerId", who ? who : streamer}, {"tier", tier}});
    }
    std::int64_t balance() { return count(fmt::format("SELECT gems FROM users WHERE id = {}", buyer)); }
    // Uses the database clock, which is also the one the tests use to move expires_at, so a
    // different clock on the test machine cannot skew the comparison.
    std::int64_t db_now_ms() { return count("SELECT UNIX_TIMESTAMP(NOW()) * 1000"); }

    std::int32_t buyer = 0;
    std::int32_t streamer = 0;
};

TEST_F(ChannelSubscribeTest, PurchaseRenewalAndRefusals) {
    set_balance(999);
    struct Case {
        std::int32_t tier;
        std::int32_t streamer;  // 0: the streamer
        std::string message;
    };
    // The buyer is one gem short throughout, so the first three sentences must come from checks
    // made before the balance. The first row also has a bad tier, which shows that buying from
    // oneself is refused before the tier is looked at.
    const Case cases[] = {
        {2, -1, "Tu ne peux pas t'abonner à ta propre chaîne."},
        {0, 0, "Palier d'abonnement invalide (1 attendu)."},
        {1, 999999, "Chaîne introuvable."},
        {1, 0, "Solde de gems insuffisant (999 dispo, 1000 requis)."},
    };
    for (const auto& c : cases) {
        // The marker -1 is replaced by the buyer's id, while 0 is passed on and becomes the
        // streamer inside the helper.
        EXPECT_EQ(subscribe(c.tier, c.streamer == -1 ? buyer : c.streamer).error(), c.message);
    }
    EXPECT_EQ(balance(), 999);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger") + count("SELECT COUNT(*) FROM channel_subscriptions"), 0);

    // Exactly the price: the purchase must go through and leave 0.
    set_balance(1000);
    const auto first = subscribe();
    ASSERT_TRUE(first.ok) << first.error();
    EXPECT_EQ(first.value["balance"], 0);
    const auto& sub = first.value["sub"];
    std::vector<std::string> keys;
    for (auto& [k, v] : sub.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"streamer_id", "streamer_name", "tier", "months_total", "expires_at"}));
    EXPECT_EQ(sub["streamer_id"], streamer);
    EXPECT_EQ(sub["streamer_name"], "streamer");
    EXPECT_EQ(sub["months_total"], 1);
    // 30 days are 2,592,000,000 ms. The 5 second margin covers the time between the purchase and
    // this query.
    EXPECT_NEAR(sub["expires_at"].get<double>(), db_now_ms() + 30.0 * 86400000, 5000);
    // The ledger records the debit as a negative delta, along with the streamer's id as text and
    // the balance left afterwards.
    auto ledger = conn->query_one("SELECT delta, reason, ref_id, balance_after FROM gems_ledger");
    EXPECT_EQ(ledger->i64(0), -1000);
    EXPECT_EQ(ledger->str(1), "channel_sub");
    EXPECT_EQ(ledger->str(2), std::to_string(streamer));
    EXPECT_EQ(ledger->i64(3), 0);

    // Renewal while running: 30 days after the current end.
    exec("UPDATE channel_subscriptions SET expires_at = NOW() + INTERVAL 20 DAY");
    // With 20 days left, the new end is 20 + 30 = 50 days from now, and 1500 - 1000 leaves 500.
    set_balance(1500);
    auto renewed = subscribe();
    EXPECT_EQ(renewed.value["sub"]["months_total"], 2);
    EXPECT_NEAR(renewed.value["sub"]["expires_at"].get<double>(), db_now_ms() + 50.0 * 86400000, 5000);
    EXPECT_EQ(renewed.value["balance"], 500);
    // After it lapsed: 30 days from now.
    exec("UPDATE channel_subscriptions SET expires_at = NOW() - INTERVAL 10 DAY");
    set_balance(1000);
    renewed = subscribe();
    // The month total keeps counting across the lapse, but the 10 expired days are not charged
    // against the new period: the end is 30 days from now, not 20.
    EXPECT_EQ(renewed.value["sub"]["months_total"], 3);
    EXPECT_NEAR(renewed.value["sub"]["expires_at"].get<double>(), db_now_ms() + 30.0 * 86400000, 5000);
    // Three purchases share one subscription row, so a renewal updates it instead of adding
    // another.
    EXPECT_EQ(count("SELECT COUNT(*) FROM channel_subscriptions"), 1);
}

// The two purchases go to different streamers, so they share the buyer's balance but not a
// subscription row. Checking and debiting that balance must act as one step, or both could see
// 1500 and succeed.
TEST_F(ChannelSubscribeTest, TwoPurchasesFundedForOne) {
    set_balance(1500);
    const auto other = user("other");
    // launch::async runs each purchase on its own thread; the default policy could delay both
    // until get() and run them one after the other.
    auto a = std::async(std::launch::async, [&] { return subscribe(1, streamer); });
    auto b = std::async(std::launch::async, [&] { return subscribe(1, other); });
    const auto first = a.get();
    const auto second = b.get();
    // Exactly one purchase may succeed, but either thread can win, so the refused one is picked
    // afterwards.
    EXPECT_NE(first.ok, second.ok);
    const auto& refused = first.ok ? second : first;
    // The sentence quotes 500, the balance after the winner's debit. A refused purchase that had
    // read the balance too early would quote 1500.
    EXPECT_EQ(refused.error(), "Solde de gems insuffisant (500 dispo, 1000 requis).");
    EXPECT_EQ(balance(), 500);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM channel_subscriptions"), 1);
}

}  // namespace
}  // namespace qzn
