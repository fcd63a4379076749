// Founding, editing and deleting groups through the dispatcher.
#include <string>

#include "core/group_deletion.hpp"
#include "groups_support.hpp"

namespace qzn::test {
namespace {

// Adds nothing to the base: the empty subclass gives these tests a suite name of their own while
// they share the same `SetUp`.
class GroupCreateTest : public GroupsTest {};

// Takes a string as its unit because "é" is two bytes in UTF-8, which the fill constructor of
// std::string could not repeat. A count of zero or less gives an empty string.
std::string repeat(const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
}

// A Base64 text whose decoded form has `bytes` bytes.
std::string base64_of_size(std::size_t bytes) {
    // Three bytes become four characters, and a remainder of one or two bytes adds a padded group
    // of four. For 2 MiB, 2097152 = 3 * 699050 + 2, so the text is 2796200 characters plus "AAA=",
    // 2796204 in all. One byte more divides evenly and gives 2796204 characters too, so the two
    // sizes can be told apart only by the padding.
    std::string out(bytes / 3 * 4, 'A');
    if (bytes % 3 == 1) out += "AA==";
    if (bytes % 3 == 2) out += "AAA=";
    return out;
}

TEST_F(GroupCreateTest, NamesAreTrimmedCountedInCharactersAndUniqueAcrossCaseAndSpacing) {
    const auto ana = user("ana");
    const auto sixty = repeat("é", 60);
    struct Case {
        std::string name;
        std::string expected_error;  // empty: created
    };
    // The cases run in order on one database: the two refusals as taken need "Les Loups" to have
    // been created just before them. Sixty "é" are 120 bytes, so accepting them shows that the
    // limit counts characters.
    const Case cases[] = {
        {"   ", "Le nom du groupe est obligatoire"},        {sixty, ""},
        {sixty + "é", "Nom trop long (max 60 caractères)"}, {"  Les Loups  ", ""},
        {"les loups", "Ce nom de groupe est déjà pris"},    {"  LES LOUPS", "Ce nom de groupe est déjà pris"},
    };
    for (const auto& c : cases) {
        auto r = call("group_create", {{"token", token(ana)}, {"name", c.name}});
        if (c.expected_error.empty()) {
            ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
        } else {
            EXPECT_EQ(r.error(), c.expected_error) << c.name;
        }
    }
    // Two cases out of six create a group, which also stays under the three allowed to a normal
    // account. The stored name lost its outer spaces but kept its capitals.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `groups`"), 2);
    EXPECT_EQ(text("SELECT name FROM `groups` WHERE name LIKE 'Les%'"), "Les Loups");
    // The name is checked before the session.
    EXPECT_EQ(err("group_create", {{"token", "nope"}, {"name", " "}}), "Le nom du groupe est obligatoire");
    // The same bad token with a valid name gets as far as the session check, which settles the
    // order of the two.
    EXPECT_EQ(err("group_create", {{"token", "nope"}, {"name", "Ok"}}), "Session expirée, reconnecte-toi");
}

TEST_F(GroupCreateTest, AnswersTheCardAndMakesTheCallerOwner) {
    const auto ana = user("ana");
    auto card = ok(
        "group_create",
        {{"token", token(ana)}, {"name", "Escouade"}, {"description", "   "}, {"country", "fr"}, {"city", "  Paris "}});
    const auto id = card["id"].get<std::string>();
    // Comparing the dumps as text also fails on an extra key, or on an `owner_id` sent as a number
    // instead of a string. The blank description must come back as null.
    EXPECT_EQ(card.dump(), json({{"id", id},
                                 {"name", "Escouade"},
                                 {"icon_url", nullptr},
                                 {"description", nullptr},
                                 {"owner_id", std::to_string(ana)}})
                               .dump());
    // The length is asserted first because the search for a foreign character would also pass on
    // an empty id.
    ASSERT_EQ(id.size(), 12u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    auto row = conn->query_one(
        "SELECT privacy, group_type, kind, country, city, latitude, longitude, description FROM `groups` WHERE id = ?",
        id);
    // The call names no privacy, type or kind, so these three are the defaults. The country was
    // sent in lower case and the city with spaces around it.
    EXPECT_EQ(row->str(0), "public");
    EXPECT_EQ(row->str(1), "gaming");
    EXPECT_EQ(row->str(2), "community");
    EXPECT_EQ(row->str(3), "FR");
    EXPECT_EQ(row->str(4), "Paris");
    // No coordinates were sent: they are worked out from the place, and the stored pair must be
    // the one for Paris.
    EXPECT_DOUBLE_EQ(row->f64(5), 48.8566);
    EXPECT_DOUBLE_EQ(row->f64(6), 2.3522);
    EXPECT_TRUE(row->is_null(7));
    EXPECT_EQ(text("SELECT role FROM group_members WHERE group_id = '" + id + "'"), "owner");

    // A three-letter country is dropped; the city alone then finds Paris.
    card = ok("group_create", {{"token", token(ana)}, {"name", "Deux"}, {"country", "FRA"}, {"city", "paris"}});
    row = conn->query_one("SELECT country, latitude FROM `groups` WHERE id = ?", card["id"].get<std::string>());
    EXPECT_TRUE(row->is_null(0));
    EXPECT_DOUBLE_EQ(row->f64(1), 48.8566);
}

TEST_F(GroupCreateTest, NormalAccountsFoundThreeGroupsHigherTiersMore) {
    const auto ana = user("ana");
    const auto bob = user("bob");
    exec("UPDATE users SET tier = 'contributor' WHERE id = ?", bob);
    // Ana uses up her three groups here, so the next call is the first one over the limit. Bob's
    // tier was raised beforehand, and his fourth group goes through.
    for (int i = 0; i < 3; ++i) group(ana, "Ana " + std::to_string(i));
    EXPECT_EQ(err("group_create", {{"token", token(ana)}, {"name", "Ana 3"}}),
              "Limite atteinte : un compte Normal peut créer 3 groupes. Passe Contributeur pour en créer davantage.");
    for (int i = 0; i < 4; ++i) group(bob, "Bob " + std::to_string(i));
    // Three of Ana's and four of Bob's: the refused call left no row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `groups`"), 7);
}

TEST_F(GroupCreateTest, IconsMustBeSmallImagesInBase64) {
    const auto ana = user("ana");
    struct Case {
        json icon;
        std::string expected;  // the stored icon, or the error
        bool ok;
    };
    // `png` decodes to twelve zero bytes, which is no real picture, so an icon is judged by its
    // declared type, its Base64 and its size. The same text passes as image/gif and is refused as
    // image/svg+xml. An icon may be an object, where an unknown key is ignored, or an array
    // holding file name, type and Base64 in that order.
    const std::string png = base64_of_size(12);
    const Case cases[] = {
        {{{"filename", "a.png"}, {"mime", "image/png"}, {"base64", png}}, "data:image/png;base64," + png, true},
        {{{"filename", "a.gif"}, {"mime", "image/gif"}, {"base64", png}, {"extra", 1}},
         "data:image/gif;base64," + png,
         true},
        {json::array({"a.webp", "image/webp", png}), "data:image/webp;base64," + png, true},
        {{{"filename", "a.svg"}, {"mime", "image/svg+xml"}, {"base64", png}},
         "Icône invalide (PNG, JPG, WEBP ou GIF)",
         false},
        {{{"filename", "a.png"}, {"mime", "image/png"}, {"base64", "not base64!"}},
         "Icône invalide (PNG, JPG, WEBP ou GIF)",
         false},
        {{{"filename", "a.png"}, {"mime", "image/png"}, {"base64", base64_of_size(2 * 1024 * 1024)}}, "", true},
        {{{"filename", "a.png"}, {"mime", "image/png"}, {"base64", base64_of_size(2 * 1024 * 1024 + 1)}},
         "Icône trop lourde (max 2 Mo)",
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Group names must be unique, so the counter gives each case its own.
        const auto name = "Icône " + std::to_string(n++);
        auto r = call("group_create", {{"token", token(ana)}, {"name", name}, {"icon", c.icon}});
        // Four cases create a group, one more than a normal account may found. Without the raised
        // tier the 2 MiB icon, the fourth to be accepted, would be refused for the limit instead.
        // It must stay above the `continue`; running it again changes nothing.
        exec("UPDATE users SET tier = 'contributor' WHERE id = ?", ana);
        if (!c.ok) {
            EXPECT_EQ(r.error(), c.expected) << name;
            continue;
        }
        ASSERT_TRUE(r.ok) << name << ": " << r.error();
        // The accepted 2 MiB icon has an empty `expected`: only its acceptance is checked, not its
        // long data URL.
        if (!c.expected.empty()) {
            EXPECT_EQ(r.value["icon_url"], c.expected) << name;
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM `groups`"), 4);
    // A wrong shape is refused by the argument reading.
    auto r = call("group_create", {{"token", token(ana)}, {"name", "X"}, {"icon", json::array({"a", "b"})}});
    EXPECT_FALSE(r.ok);
    // Two entries where three are needed. Only this part of the message is looked for, so the
    // wording around it may change.
    EXPECT_NE(r.error().find("invalid args `icon`"), std::string::npos) << r.error();
}

class GroupUpdateTest : public GroupsTest {};

TEST_F(GroupUpdateTest, OwnerEditsAdminsAndOutsidersAreRefused) {
    const auto ana = user("ana");
    const auto bob = user("bob");
    const auto staff = user("staff");
    make_platform_admin(staff);
    const auto id = group(ana, "Escouade");
    add_member(id, bob, "admin");
    // A second group of Ana's, there so that the rename to " Autre " below meets a name already in
    // use.
    group(ana, "Autre");

    struct Case {
        std::int32_t caller;
        json change;
        std::string error;  // empty: accepted
    };
    // Accepted changes add up from case to case, and the checks after the loop read the result.
    // Bob shows that the role of group admin is not enough to edit, and the staff account that its
    // platform role does not stand in for membership.
    const Case cases[] = {
        {bob, {{"description", "x"}}, "Permission insuffisante (manage_guild requis)"},
        {staff, {{"description", "x"}}, "Groupe introuvable ou tu n'en es pas membre"},
        {ana, {{"name", "  "}}, "Le nom du groupe ne peut pas être vide"},
        {ana, {{"name", std::string(61, 'n')}}, "Nom trop long (max 60 caractères)"},
        {ana, {{"description", "   "}}, ""},
        {ana, {{"name", " Autre "}}, ""},  // no uniqueness check on a rename
        {ana, json::object(), ""},
    };
    for (const auto& c : cases) {
        // Works on a copy, so the failure messages print the change alone, without the token and
        // the group id.
        json args = c.change;
        args["token"] = token(c.caller);
        // The spaces check that the id is trimmed before the lookup.
        args["groupId"] = " " + id + " ";
        auto r = call("group_update", args);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << c.change.dump() << ": " << r.error();
        } else {
            EXPECT_EQ(r.error(), c.error) << c.change.dump();
        }
    }
    // An update without any change still answers the card, which makes it a way to read the state
    // the loop left. The blank description is now an empty string, whereas on creation it becomes
    // null.
    auto card = ok("group_update", {{"token", token(ana)}, {"groupId", id}});
    EXPECT_EQ(card["name"], "Autre");
    EXPECT_EQ(card["description"], "");
    EXPECT_EQ(card["owner_id"], std::to_string(ana));
    EXPECT_EQ(err("group_update", {{"token", token(ana)}, {"groupId", "  "}}), "Groupe manquant");
}

class GroupDeleteTest : public GroupsTest {};

TEST_F(GroupDeleteTest, OwnersAdminsAndStaffDeleteByTypingTheName) {
    const auto ana = user("ana");
    const auto bob = user("bob");
    const auto eve = user("eve");
    const auto staff = user("staff");
    make_platform_admin(staff);
    const auto id = group(ana, "Les Loups");
    add_member(id, bob, "admin");
    add_member(id, eve, "moderator");

    // Goes through `call`, so that one helper serves the refusals and the deletion that succeeds.
    auto del = [&](std::int32_t caller, const std::string& group_id, const std::string& confirm) {
        return call("group_delete", {{"token", token(caller)}, {"groupId", group_id}, {"confirmName", confirm}});
    };
    // Eve types the right name and is still refused, as a moderator has no right to delete.
    EXPECT_EQ(del(eve, id, "Les Loups").error(), "Réservé au propriétaire, admin du groupe, ou staff Qu3nzo.");
    EXPECT_EQ(del(bob, id, "les loups").error(), "Le nom de confirmation ne correspond pas");
    EXPECT_EQ(del(bob, id, " ").error(), "Tape le nom du groupe pour confirmer");
    EXPECT_EQ(del(staff, "ABCDEF012345", "x").error(), "Groupe introuvable");
    // The group does not exist, yet Eve gets the refusal on rights where staff got "not found":
    // rights are checked before existence.
    EXPECT_EQ(del(eve, "ABCDEF012345", "x").error(), "Réservé au propriétaire, admin du groupe, ou staff Qu3nzo.");
    // Spaces around the typed name are dropped, but its case counts, as "les loups" was refused
    // above.
    auto r = del(bob, id, "  Les Loups ");
    ASSERT_TRUE(r.ok) << r.error();
    EXPECT_TRUE(r.value.is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `groups`"), 0);
    // The members go with the deletion's batches, off the call.
    auto ctx = routine_ctx(*backend_);
    drain_group_deletions(ctx);
    // The group had three rows here: the founder's, written by `group_create`, and the two added
    // above.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE group_id = '" + id + "'"), 0);
    // A deleted group no longer counts towards its founder's limit.
    for (int i = 0; i < 3; ++i) group(ana, "Encore " + std::to_string(i));
}

}  // namespace
}  // namespace qzn::test
