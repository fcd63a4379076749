// The icon picker, a group's place and its banner, and the small helpers
// behind them.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/errors.hpp"
#include "groups/group_identity.hpp"
#include "groups/group_place.hpp"
#include "groups_support.hpp"

namespace qzn::test {
namespace {

// The table pins the whole fold at once. Letters are lowercased and lose their accents, and
// separators vanish. The digits 0, 1, 3, 4, 5 and 7 become o, i, e, a, s and t, so "01345 7" gives
// "oieast", while 2, 6, 8 and 9 stay as they are. A character with no mapping is dropped rather
// than approximated: "Quenzø" loses its last letter, and a name made only of such characters folds
// to an empty string, which callers must expect.
TEST(GroupHelpersTest, FoldingStripsLookAlikes) {
    const std::pair<std::string, std::string> cases[] = {
        {"Qu3nzo", "quenzo"},      {"QU3NZO", "quenzo"}, {"Quènzo", "quenzo"},
        {"Q.u e-n_z o", "quenzo"}, {"Quenzø", "quenz"},  {"ÀÇÈÎÔÙ", "aceiou"},
        {"01345 7", "oieast"},     {"2689", "2689"},     {"日本", ""},
    };
    for (const auto& [input, folded] : cases) EXPECT_EQ(fold_name_for_match(input), folded) << input;
}

TEST(GroupHelpersTest, IdsControlsAndKnownCities) {
    // Ids are drawn repeatedly because a lost leading zero or a lowercase digit would show only
    // for some values.
    for (int i = 0; i < 50; ++i) {
        const auto id = new_group_id();
        ASSERT_EQ(id.size(), 12u);
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    }
    // The tab and the two-byte control U+0085 go before the limit applies: counting them first
    // would leave just "a". The literal is split because "c" would otherwise be read as one more
    // digit of the hex escape.
    EXPECT_EQ(strip_controls_truncate("a\tb\xC2\x85"
                                      "c",
                                      2),
              "ab");
    // U+2028 is a line separator, not a control character, so it stays.
    EXPECT_EQ(strip_controls_truncate("a\xE2\x80\xA8 b", 10), "a\xE2\x80\xA8 b");
    EXPECT_EQ(strip_controls_truncate("abc", 0), "");

    using City = std::optional<std::string>;
    auto at = [](const City& country, const City& city) { return lookup_city_coords(country, city); };
    EXPECT_DOUBLE_EQ(at(std::nullopt, "Paris")->latitude, 48.8566);
    EXPECT_DOUBLE_EQ(at("FR", "PARIS")->longitude, 2.3522);
    // A given country has to match the city's own, so Paris under BE finds nothing, although the
    // name alone is enough when no country is given.
    EXPECT_FALSE(at("BE", "paris"));
    // Case is ignored, even on É, but accents count: the unaccented spelling misses where the next
    // line's uppercase one hits.
    EXPECT_FALSE(at(std::nullopt, "Saint-Etienne"));
    EXPECT_DOUBLE_EQ(at(std::nullopt, "SAINT-ÉTIENNE")->latitude, 45.4397);
    EXPECT_DOUBLE_EQ(at(std::nullopt, "london")->latitude, 51.5074);
    EXPECT_FALSE(at("FR", std::nullopt));

    // The extension is matched without regard to case, and a name without a dot is taken whole as
    // the extension, which is why "png" is an image and "readme" falls back to the generic type.
    const std::pair<std::string, std::string> mimes[] = {
        {"logo.PNG", "image/png"}, {"PHOTO.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},  {"a.webp", "image/webp"},
        {"a.gif", "image/gif"},    {"icon.bmp", "application/octet-stream"},
        {"png", "image/png"},      {"readme", "application/octet-stream"},
    };
    for (const auto& [name, mime] : mimes) EXPECT_EQ(mime_from_extension(name), mime) << name;
}

TEST(GroupHelpersTest, IconFilesUpToTwoMebibytes) {
    // The process id keeps test processes running side by side out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("qzn-icons-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary, closed at the end of its statement, so the file has its full size
    // on disk before the path is returned.
    auto write = [&](const std::string& name, std::size_t size) {
        std::ofstream(dir / name, std::ios::binary) << std::string(size, '\x01');
        return dir / name;
    };
    const auto fits = read_icon_file(write("logo.PNG", 2 * 1024 * 1024));
    EXPECT_EQ(fits.filename, "logo.PNG");
    EXPECT_EQ(fits.mime, "image/png");
    // 2,097,152 bytes make 699,051 groups of three, the last one padded, and each group becomes
    // four characters: 2,796,204.
    EXPECT_EQ(fits.base64.size(), 2796204u);
    const auto small = read_icon_file(write("a.gif", 2));
    EXPECT_EQ(small.base64, "AQE=");
    try {
        // One byte past the limit is already refused, so the limit itself is inclusive.
        read_icon_file(write("big.png", 2 * 1024 * 1024 + 1));
        ADD_FAILURE() << "a file over 2 MiB was read";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "Icône trop lourde (max 2 Mo)");
    }
    try {
        read_icon_file(dir / "missing.png");
        ADD_FAILURE() << "a missing file was read";
    } catch (const CommandError& e) {
        // Searching backwards from position 0 can only match at the start, so this checks the
        // prefix and leaves the reason after it open.
        EXPECT_EQ(std::string(e.what()).rfind("Lecture de l'icône : ", 0), 0u) << e.what();
    }
    // What the dialog may hand over besides a file: never read.
    std::filesystem::create_directories(dir / "folder.png");
    // Size alone cannot rule these out: /dev/zero has no end, and the /proc entries report a size
    // of zero whatever they would yield. The folder carries an image extension to show that the
    // name does not decide either.
    for (const auto& picked : {std::filesystem::path("/dev/zero"), std::filesystem::path("/proc/self/mem"),
                               std::filesystem::path("/proc/self/pagemap"), dir / "folder.png"}) {
        try {
            read_icon_file(picked);
            ADD_FAILURE() << picked << " was read";
        } catch (const CommandError& e) {
            EXPECT_STREQ(e.what(), "Lecture de l'icône : Chemin invalide (pas un fichier)") << picked;
        }
    }
    std::filesystem::remove_all(dir);
}

class GroupPlaceTest : public GroupsTest {};

// With no window to attach a dialog to, the command answers null instead of an error, so a caller
// handles it like a user who closed the picker.
TEST_F(GroupPlaceTest, PickingWithoutAWindowIsACancelledPick) {
    EXPECT_TRUE(ok("group_pick_icon").is_null());
}

TEST_F(GroupPlaceTest, OwnersAdminsAndStaffPlaceCommunityGroups) {
    const auto ana = user("ana");
    const auto mod = user("mod");
    const auto staff = user("staff");
    make_platform_admin(staff);
    const auto id = group(ana, "Escouade");
    add_member(id, mod, "moderator");

    // Country and city are passed as JSON so that a case can send null as well as text.
    auto place = [&](std::int32_t caller, const std::string& group_id, json country, json city) {
        return call("group_set_location",
                    {{"token", token(caller)}, {"groupId", group_id}, {"country", country}, {"city", city}});
    };
    // The command itself returns only null, so its effect is read from the row.
    auto stored = [&] {
        auto row = conn->query_one("SELECT country, city, latitude, longitude FROM `groups` WHERE id = ?", id);
        return json::array({row->to_json(0), row->to_json(1), row->to_json(2), row->to_json(3)}).dump();
    };
    struct Case {
        json country;
        json city;
        std::string expected;
    };
    // The country is trimmed and uppercased, then kept only if it is two plain letters; "FRA", "é"
    // and "F1" become null without an error. Coordinates follow from what was kept: BE with Paris
    // finds none, while London is found by name once "FRA" is gone. The city keeps its typed case
    // and is cut to 120 characters.
    const Case cases[] = {
        {"fr", "Paris", R"(["FR","Paris",48.8566,2.3522])"},
        {" be ", "Paris", R"(["BE","Paris",null,null])"},
        {"FRA", "london", R"([null,"london",51.5074,-0.1278])"},
        {"é", "genève", R"([null,"genève",46.2044,6.1432])"},
        {"F1", nullptr, R"([null,null,null,null])"},
        {nullptr, std::string(130, 'v'), "[null,\"" + std::string(120, 'v') + "\",null,null]"},
    };
    for (const auto& c : cases) {
        // The space before the id shows that the command trims it.
        auto r = place(ana, " " + id, c.country, c.city);
        ASSERT_TRUE(r.ok) << r.error();
        EXPECT_TRUE(r.value.is_null());
        // Decimal columns come back as text or numbers: compare their values.
        auto expected = json::parse(c.expected);
        auto got = json::parse(stored());
        // Only latitude and longitude, at positions 2 and 3, are converted. Trailing zeros in a
        // decimal's text do not change the parsed double, so exact comparison still works.
        for (int i = 2; i < 4; ++i)
            if (got[i].is_string()) got[i] = std::stod(got[i].get<std::string>());
        EXPECT_EQ(got, expected) << c.country.dump() << " " << c.city.dump();
    }
    EXPECT_EQ(place(mod, id, "FR", "Paris").error(), "Réservé à l'owner/admin du groupe.");
    // Platform staff need no membership in the group.
    EXPECT_TRUE(place(staff, id, "FR", "Lyon").ok);
    exec("UPDATE `groups` SET kind = 'game' WHERE id = ?", id);
    EXPECT_EQ(place(ana, id, "FR", "Paris").error(), "La localisation ne s'applique qu'aux groupes communautaires.");
    // For staff, an id that names no group gets the same answer as a group of the wrong kind.
    EXPECT_EQ(place(staff, "ABCDEF012345", "FR", "Paris").error(),
              "La localisation ne s'applique qu'aux groupes communautaires.");
    EXPECT_EQ(place(ana, "  ", "FR", "Paris").error(), "Groupe manquant");
}

TEST_F(GroupPlaceTest, BannerIsClearedByManagers) {
    const auto ana = user("ana");
    const auto mod = user("mod");
    const auto out = user("out");
    const auto staff = user("staff");
    make_platform_admin(staff);
    const auto id = group(ana, "Escouade");
    add_member(id, mod, "moderator");
    exec("UPDATE `groups` SET banner_url = 'https://media/banner.png' WHERE id = ?", id);

    auto clear = [&](std::int32_t caller) {
        return call("group_banner_clear", {{"token", token(caller)}, {"groupId", id}});
    };
    // A member lacking the right and a stranger get different refusals; the stranger's does not
    // tell whether the group exists.
    EXPECT_EQ(clear(mod).error(), "Permission insuffisante (manage_guild requis)");
    EXPECT_EQ(clear(out).error(), "Groupe introuvable ou tu n'en es pas membre");
    EXPECT_EQ(text("SELECT banner_url FROM `groups` WHERE id = '" + id + "'"), "https://media/banner.png");
    EXPECT_TRUE(clear(staff).ok);
    EXPECT_TRUE(conn->query_one("SELECT banner_url FROM `groups` WHERE id = ?", id)->is_null(0));
    // The banner is already null here, so clearing is repeatable and not an error.
    EXPECT_TRUE(clear(ana).ok);
    // Both arguments are bad, and the answer names the group: the blank id is checked before the
    // session.
    EXPECT_EQ(err("group_banner_clear", {{"token", "nope"}, {"groupId", " "}}), "Groupe manquant");
}

}  // namespace
}  // namespace qzn::test
