/*
 * Uploads group banners through the plain and the cropped command and checks who may do so, what
 * file is stored and which URL the group's row ends up with. The fixture makes one owner and one
 * group, and wraps a media host that supplies the picked input files and exposes the stored ones.
 * A test picks a file, passes its path in the JSON arguments, then compares the URL answered with
 * the banner_url column or with the files on the host. Refusals are compared as exact French
 * texts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "core/network_settings.hpp"
#include "groups_support.hpp"
#include "platform/file_scope.hpp"
#include "support/picked_images.hpp"
#include "support/sftp_server.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using test::SftpTestServer;

constexpr std::size_t kMiB = 1048576;

class GroupBannersTest : public test::GroupsTest {
protected:
    // The base SetUp() has to come first, since MediaHostFiles is built on *backend_.
    void SetUp() override {
        GroupsTest::SetUp();
        media_ = std::make_unique<test::MediaHostFiles>(*backend_);
        owner_ = user("founder");
        group_ = group(owner_, "Les Bannières");
    }
    // Runs in the reverse order of SetUp(): media_ was built on *backend_, so it goes before the
    // base fixture is torn down.
    void TearDown() override {
        media_.reset();
        GroupsTest::TearDown();
    }

    std::string pick(const std::string& name, const std::string& bytes) { return media_->pick(name, bytes); }
    std::string stored(const std::string& url) const { return media_->stored(url); }
    std::set<std::string> wallpapers() const { return media_->names("wallpaper"); }
    // An empty group_id falls back to group_, so this helper cannot send an empty id. The blank
    // group and dead token cases write their JSON by hand.
    json args(std::int32_t who, const std::string& path, const std::string& group_id = "") {
        return {{"token", token(who)}, {"groupId", group_id.empty() ? group_ : group_id}, {"path", path}};
    }
    // Reads the row of group_ only; a test that uploads for another group needs its own SELECT.
    std::string banner() { return text("SELECT banner_url FROM `groups` WHERE id = '" + group_ + "'"); }

    std::unique_ptr<test::MediaHostFiles> media_;
    std::int32_t owner_ = 0;
    std::string group_;
};

TEST_F(GroupBannersTest, RightsAsOneTable) {
    const auto admin = user("admin_member");
    const auto plain = user("plain_member");
    const auto outsider = user("outsider");
    const auto staff = user("staff_admin");
    add_member(group_, admin, "admin");
    add_member(group_, plain, "member");
    make_platform_admin(staff);
    const auto png = pick("b.png", test::png_file(64, 32));
    struct Case {
        std::int32_t who;
        std::string outcome;  // empty: the banner is set
    };
    const Case cases[] = {
        {owner_, ""},
        {admin, ""},
        {staff, ""},
        {plain, "Permission insuffisante (manage_guild requis)"},
        {outsider, "Groupe introuvable ou tu n'en es pas membre"},
    };
    // The refused callers come after the three successes, so before already holds a URL when their
    // unchanged banner is checked. ASSERT_TRUE stops the test on a failed upload because the next
    // line reads the URL from r.value.
    for (const auto& c : cases) {
        const auto before = banner();
        const auto r = call("upload_group_banner", args(c.who, png));
        if (c.outcome.empty()) {
            ASSERT_TRUE(r.ok) << c.who << ": " << r.error();
            EXPECT_EQ(r.value.get<std::string>(), banner());
        } else {
            EXPECT_EQ(r.error(), c.outcome);
            EXPECT_EQ(banner(), before);
        }
    }
    // Blank group before the session; a token with spaces around it works.
    EXPECT_EQ(err("upload_group_banner", {{"token", "dead"}, {"groupId", "   "}, {"path", png}}), "Groupe manquant");
    EXPECT_EQ(err("upload_group_banner", {{"token", "dead"}, {"groupId", group_}, {"path", png}}),
              "Session expirée, reconnecte-toi");
    auto spaced = args(owner_, png);
    spaced["token"] = "  " + token(owner_) + " ";
    spaced["groupId"] = " " + group_ + " ";
    EXPECT_TRUE(call("upload_group_banner", spaced).ok);
    // A file nobody picked is not read, even by the owner.
    const auto unpicked = (media_->picked_dir() / "unpicked.png").string();
    // The stream is a temporary, so the file is written and closed before the call. It lies in
    // picked_dir() itself and is still refused: the folder alone is not enough without pick().
    std::ofstream(unpicked, std::ios::binary) << test::png_file(8, 8);
    EXPECT_EQ(err("upload_group_banner", args(owner_, unpicked)),
              "Chemin non autorisé : choisis le fichier depuis l'application.");
}

TEST_F(GroupBannersTest, BannersFitTheStripAndReplaceEachOther) {
    const std::string stem = "group_" + group_ + "_banner";
    const std::regex versioned("https://media\\.test/files/wallpaper/" + stem + "\\.(jpeg|gif)\\?v=\\d{10}");
    const auto first =
        ok("upload_group_banner", args(owner_, pick("wide.png", test::png_file(1920, 1080)))).get<std::string>();
    EXPECT_TRUE(std::regex_match(first, versioned)) << first;
    auto picture = test::decoded(stored(first));
    EXPECT_EQ(picture.width, 1280);
    // The strip is about six times as wide as it is high: 1280 / 6 = 213.3, stored as 213. At that
    // width the 1920x1080 source alone would give 720 rows.
    EXPECT_EQ(picture.height, 213);
    const auto cropped_url = ok("upload_group_banner_cropped",
                                [&] {
                                    auto a = args(owner_, pick("c.jpg", test::jpeg_file(400, 400)));
                                    // cropH runs far past the 400 rows of the source, and the
                                    // upload must still succeed.
                                    a.update({{"cropX", 0}, {"cropY", 0}, {"cropW", 100}, {"cropH", 9999}});
                                    return a;
                                }())
                                 .get<std::string>();
    picture = test::decoded(stored(cropped_url));
    EXPECT_EQ(picture.width, 1280);
    // Red byte of row 100, column 1200, at four bytes a pixel. With the 100-pixel crop scaled to
    // 1280, that column comes from source column 93 (1200 / 12.8); without the crop it would come
    // from column 375 of 400.
    EXPECT_GT(picture.pixels[(100 * 1280 + 1200) * 4], 128);  // the left, red part only
    // A GIF replaces the JPEG, kept as sent, also through the cropped command.
    const auto gif = test::gif_file(10 * kMiB);
    auto gif_args = args(owner_, pick("anim.gif", gif));
    gif_args.update({{"cropX", 1}, {"cropY", 1}, {"cropW", 1}, {"cropH", 1}});
    const auto gif_url = ok("upload_group_banner_cropped", gif_args).get<std::string>();
    EXPECT_TRUE(std::regex_match(gif_url, versioned)) << gif_url;
    EXPECT_EQ(stored(gif_url), gif);
    // The extension changed, so the new file could not simply overwrite the old one: the JPEG has
    // to be removed.
    EXPECT_EQ(wallpapers(), std::set<std::string>{stem + ".gif"});
    EXPECT_EQ(banner(), gif_url);
    // One byte over the limit that the previous GIF met exactly; both sizes round to 10, hence the
    // odd-looking text.
    EXPECT_EQ(err("upload_group_banner", args(owner_, pick("over.gif", test::gif_file(10 * kMiB + 1)))),
              "Image trop volumineuse (10 Mo, max 10 Mo)");
    EXPECT_EQ(banner(), gif_url);
}

TEST_F(GroupBannersTest, GroupIdsLoseOnlyTheirOddCharactersInTheFileName) {
    const auto staff = user("staff_admin");
    make_platform_admin(staff);
    exec("INSERT INTO `groups` (id, name) VALUES ('../Équipe 42', 'odd'), ('./.', 'odder')");
    const auto png = pick("b.png", test::png_file(16, 16));
    const auto odd = ok("upload_group_banner", args(staff, png, "../Équipe 42")).get<std::string>();
    // The dots, slash, accented letter and space are dropped, and the rest keeps its case and
    // order.
    EXPECT_NE(odd.find("/wallpaper/group_quipe42_banner.jpeg?v="), std::string::npos) << odd;
    EXPECT_EQ(text("SELECT banner_url FROM `groups` WHERE id = '../Équipe 42'"), odd);
    const auto odder = ok("upload_group_banner", args(staff, png, "./.")).get<std::string>();
    // Nothing is left of this id, so the two underscores meet.
    EXPECT_NE(odder.find("/wallpaper/group__banner.jpeg?v="), std::string::npos) << odder;
    // No group of that id: a platform admin's upload still answers its address.
    EXPECT_TRUE(call("upload_group_banner", args(staff, png, "NOSUCHGROUP")).ok);
    EXPECT_EQ(wallpapers(), (std::set<std::string>{"group_quipe42_banner.jpeg", "group__banner.jpeg",
                                                   "group_NOSUCHGROUP_banner.jpeg"}));
}

}  // namespace
}  // namespace qzn
