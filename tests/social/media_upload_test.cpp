/*
 * Exercises the upload helpers from the inside out: file names and addresses, picture preparation,
 * the profile row that receives the new address, the stored account, and at last an upload to a
 * test SFTP server. The helpers are called directly with a routine context, while the credential
 * tests go through the commands and then read the store back. An upload needs both the stored
 * account and the server's settings in the backend, so the last test puts the two in place before
 * it sends. Failures inside helpers come out as CommandError, whose text is compared with the
 * sentence a user would get.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "platform/credentials.hpp"
#include "platform/media_host.hpp"
#include "social/media_images.hpp"
#include "social/media_upload.hpp"
#include "social_support.hpp"
#include "support/picked_images.hpp"
#include "support/sftp_server.hpp"

namespace qzn {
namespace {

using test::SftpTestServer;

class MediaUploadTest : public test::SocialTest {};

// Pins the small text rules that uploads lean on, mostly at their edges: letter case, dots, bytes
// outside ASCII and empty results.
TEST_F(MediaUploadTest, FileNameHelpers) {
    struct Stem {
        const char* name;
        const char* stem;
        bool matches;
    };
    // The rows fit one rule: the part before the first dot must equal the stem, with only ASCII
    // case ignored. So bob_avatar.old.png matches, a stem with a dot of its own never can, since
    // bob.avatar.png is cut to bob, and the two cases of an accented letter stay different.
    const Stem stems[] = {
        {"bob_avatar.png", "bob_avatar", true},
        {"BOB_AVATAR.JPG", "bob_avatar", true},
        {"bob_avatar", "bob_avatar", true},
        {"bob_avatar.old.png", "bob_avatar", true},
        {"bob_avatar2.png", "bob_avatar", false},
        {"alice_avatar.png", "bob_avatar", false},
        {".bob_avatar", "bob_avatar", false},
        {"bob.avatar.png", "bob.avatar", false},
        {"b\xC3\x89_avatar.png", "b\xC3\xA9_avatar", false},
    };
    for (const auto& s : stems) EXPECT_EQ(is_stem_file(s.name, s.stem), s.matches) << s.name << " " << s.stem;

    // Characters outside ASCII letters, digits, dash and underscore are dropped, not replaced, so
    // a name made of dots and slashes ends up empty.
    EXPECT_EQ(sanitize_file_segment("Équipe 42/x"), "quipe42x");
    EXPECT_EQ(sanitize_file_segment("a-b_C9"), "a-b_C9");
    EXPECT_EQ(sanitize_file_segment("../.."), "");

    // Taken before the address is built, so the stamp can only be equal or slightly later; two
    // seconds of slack cover a slow run.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const auto plain = with_cache_buster("https://h/a.jpeg");
    ASSERT_TRUE(std::regex_match(plain, std::regex(R"(https://h/a\.jpeg\?v=\d{10})"))) << plain;
    EXPECT_LE(std::abs(std::stoll(plain.substr(plain.find("v=") + 2)) - now), 2);
    // An address that already has a query gets the stamp after an ampersand, as a second question
    // mark would become part of the value of x.
    EXPECT_TRUE(
        std::regex_match(with_cache_buster("https://h/a.jpeg?x=1"), std::regex(R"(https://h/a\.jpeg\?x=1&v=\d{10})")));

    // jpg becomes jpeg, and a name without an extension counts as jpeg. A leading dot starts a
    // hidden name, not an extension, and a dot in a folder does not count. A trailing dot gives an
    // empty extension instead of the default, and bytes that are not UTF-8 fall back to jpeg.
    // Lower-casing reaches accented letters here, unlike the stem comparison above.
    for (const auto& [path, ext] : std::vector<std::pair<std::string, std::string>>{{"/x/photo.JPG", "jpeg"},
                                                                                    {"/x/a.b.WebP", "webp"},
                                                                                    {"/x/.png", "jpeg"},
                                                                                    {"/x/noext", "jpeg"},
                                                                                    {"/x.d/noext", "jpeg"},
                                                                                    {"/x/a.", ""},
                                                                                    {"/x/a.\xFF", "jpeg"},
                                                                                    {"/x/I.\xC3\x89", "\xC3\xA9"}}) {
        EXPECT_EQ(image_extension(path), ext) << path;
    }
}

TEST_F(MediaUploadTest, PreparedPicturesStayWithinTheFrame) {
    struct Case {
        int width, height;
        std::uint32_t frame_w, frame_h;
    };
    // Extreme shapes: only the part that survives the centre cut is scaled.
    const Case cases[] = {{1, 10000, 1280, 213}, {10000, 1, 256, 256}, {3, 3, 1280, 213}, {1000, 500, 256, 256}};
    // Scaling before cutting would be ruinous for these shapes: the 1x10000 picture brought to a
    // width of 1280 would have 12,800,000 rows, of which the frame keeps 213.
    for (const auto& c : cases) {
        AcceptedImage source{test::png_file(c.width, c.height), "png"};
        // A PNG goes in and a JPEG comes out, at exactly the frame's size even when the source is
        // smaller, as with 3x3.
        const auto out = prepare_image(std::move(source), c.frame_w, c.frame_h, std::nullopt);
        EXPECT_EQ(out.type, "jpeg");
        const auto picture = test::decoded(out.bytes);
        EXPECT_EQ(picture.width, static_cast<int>(c.frame_w)) << c.width << "x" << c.height;
        EXPECT_EQ(picture.height, static_cast<int>(c.frame_h));
    }
    // GIF and AVIF pass byte for byte, a crop ignored.
    for (const auto& [bytes, type] :
         std::vector<std::pair<std::string, std::string>>{{test::gif_file(), "gif"}, {test::avif_file(), "avif"}}) {
        // Equal bytes show that the file was not decoded and written again, which would be a risk
        // for an animation; the type stays what it was too.
        const auto out = prepare_image({bytes, type}, 256, 256, CropRect{1, 1, 0, 0});
        EXPECT_EQ(out.bytes, bytes);
        EXPECT_EQ(out.type, type);
    }
    // A picture that claims a PNG signature but holds no image.
    EXPECT_THROW(prepare_image({"\x89PNG\r\n\x1A\nnothing", "png"}, 256, 256, std::nullopt), CommandError);
}

TEST_F(MediaUploadTest, ProfileMediaGoesToTheNewestRow) {
    auto ctx = test::routine_ctx(*backend_);
    const auto me = user("framed");
    const auto other = user("other");
    // Reads by the order that defines the newest row: the latest updated_at, then the highest id
    // when two dates are equal.
    const auto newest = [&](const char* column, std::int32_t who) {
        return text(std::string("SELECT ") + column + " FROM user_profiles WHERE user_id = " + std::to_string(who) +
                    " ORDER BY updated_at DESC, id DESC LIMIT 1");
    };
    // No row: one is made with only the picture.
    update_profile_media(ctx, "avatar", "https://a/1", me);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_profiles WHERE user_id = " + std::to_string(me)), 1);
    EXPECT_EQ(newest("avatar", me), "https://a/1");
    // Two rows: the newest one changes, the older one keeps its value.
    exec("UPDATE user_profiles SET updated_at = NOW() - INTERVAL 1 DAY, bio = 'old' WHERE user_id = ?", me);
    // The first row was just dated a day back, which makes this one the newest. The bio values
    // tell the two apart in the checks below.
    exec("INSERT INTO user_profiles (user_id, avatar, bio) VALUES (?, 'https://a/0', 'new')", me);
    update_profile_media(ctx, "wallpaper", "https://w/2", me);
    update_profile_media(ctx, "avatar", "", me);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_profiles WHERE user_id = " + std::to_string(me)), 2);
    EXPECT_EQ(text("SELECT CONCAT(avatar, '|', COALESCE(wallpaper, '-')) FROM user_profiles WHERE bio = 'new'"),
              "|https://w/2");
    // The dash stands for a NULL wallpaper: neither of the two updates touched the older row.
    EXPECT_EQ(text("SELECT CONCAT(avatar, '|', COALESCE(wallpaper, '-')) FROM user_profiles WHERE bio = 'old'"),
              "https://a/1|-");
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_profiles WHERE user_id = " + std::to_string(other)), 0);

    // Only the two fields, spelled exactly.
    for (const char* field : {"Avatar", "bio", "avatar = 'x', bio"}) {
        // The user named here has no profile row, so a field wrongly let through would also show
        // up in the last count of this test.
        try {
            update_profile_media(ctx, field, "x", other);
            ADD_FAILURE() << field;
        } catch (const CommandError& e) {
            EXPECT_EQ(std::string(e.what()), fmt::format("update_profile_media: champ invalide '{}'", field));
        }
    }
    // A profile read that fails adds no row: the call fails.
    sql("RENAME TABLE user_profiles TO user_profiles_away");
    try {
        update_profile_media(ctx, "avatar", "x", other);
        ADD_FAILURE() << "the read failed, yet the update went on";
    } catch (const CommandError& e) {
        // rfind with position 0 is a starts-with test; the rest of the sentence depends on the
        // database's own message.
        EXPECT_EQ(std::string(e.what()).rfind("DB lecture profil : ", 0), 0u) << e.what();
    }
    // The table must have its name back before the count below can read it.
    sql("RENAME TABLE user_profiles_away TO user_profiles");
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_profiles WHERE user_id = " + std::to_string(other)), 0);
}

// Follows a credential from the command to the store and back, then its removal.
TEST_F(MediaUploadTest, CredentialCommands) {
    // Tests running at once share the store: the live accounts only ever get
    // the test account's own values here.
    EXPECT_EQ(err("sftp_set_credential", {{"account", "Host"}, {"value", "elsewhere"}}), "account inconnu : Host");
    // The account name is compared as given, without trimming, and repeated in the answer, hence
    // the two spaces before user.
    EXPECT_EQ(err("sftp_set_credential", {{"account", " user"}, {"value", "x"}}), "account inconnu :  user");
    // A refused account leaves no entry behind under its name.
    EXPECT_FALSE(platform::get_secret(platform::kMediaCredentialService, "Host").has_value());
    EXPECT_EQ(ok("sftp_set_credential", {{"account", "user"}, {"value", SftpTestServer::kUser}}), nullptr);
    EXPECT_EQ(ok("sftp_set_credential", {{"account", "password"}, {"value", SftpTestServer::kPassword}}), nullptr);
    EXPECT_EQ(platform::read_sftp_credential("user"), SftpTestServer::kUser);
    EXPECT_EQ(platform::read_sftp_credential("password"), SftpTestServer::kPassword);
    // Without a value the call fails; it is not taken as a request to clear the account.
    EXPECT_FALSE(call("sftp_set_credential", {{"account", "user"}}).ok);

    // Clearing takes any name of the service; a missing entry is fine.
    const std::string spare = "media-upload-test-spare";
    // Nothing is stored under this name yet, and the answer is still null, the same as for the
    // real removal below.
    EXPECT_EQ(ok("sftp_clear_credential", {{"account", spare}}), nullptr);
    platform::set_secret(platform::kMediaCredentialService, spare, "v");
    EXPECT_EQ(ok("sftp_clear_credential", {{"account", spare}}), nullptr);
    EXPECT_FALSE(platform::read_sftp_credential(spare).has_value());
}

TEST_F(MediaUploadTest, SettingsReachTheNextConnection) {
    // A server of its own whose account is the one the store holds: the
    // upload reads the settings at each connection.
    SftpTestServer server;
    SftpTestServer::store_account();
    *backend_->runtime.states.find<NetworkSettings>() = server.settings();
    auto ctx = test::routine_ctx(*backend_);
    const auto url = sftp_upload_media(ctx, "avatar", "x_avatar.jpeg", "x_avatar", "bytes");
    // The public address is the server's base, the folder and the file name, with no cache stamp
    // added at this level.
    EXPECT_EQ(url, std::string(SftpTestServer::kPublicBase) + "/avatar/x_avatar.jpeg");
    // Empty content makes an empty file.
    sftp_upload_media(ctx, "avatar", "x_avatar.gif", "x_avatar", "");
    EXPECT_TRUE(std::filesystem::is_empty(server.published("avatar/x_avatar.gif")));
    // The second upload has the same stem and another extension, and the earlier jpeg is gone: one
    // stem keeps one file in its folder.
    EXPECT_FALSE(std::filesystem::exists(server.published("avatar/x_avatar.jpeg")));
}

}  // namespace
}  // namespace qzn
