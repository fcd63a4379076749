/*
 * Sends avatars and wallpapers through the upload and remove commands to a test SFTP media host,
 * then compares the returned URL, the files on the host and the user's profile row. The fixture
 * joins that host to the backend and creates one user, whose name forms the stem of the stored
 * files. Pictures are first written to a local folder and marked as picked, because the commands
 * refuse other paths. Failure cases look at the same places to show that the earlier state
 * survived.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "core/network_settings.hpp"
#include "platform/file_scope.hpp"
#include "social_support.hpp"
#include "support/picked_images.hpp"
#include "support/sftp_server.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using test::SftpTestServer;

constexpr std::size_t kProfileMiB = 1048576;

class ProfileMediaTest : public test::SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        // Needs the backend that the base set-up prepares, so it cannot move above that call.
        media_ = std::make_unique<test::MediaHostFiles>(*backend_);
        me_ = user("photo_fan");
    }
    void TearDown() override {
        // Released before the base tear-down, because it was built on *backend_.
        media_.reset();
        SocialTest::TearDown();
    }

    // With allow false the file is still written but its path is not marked as picked, so a
    // refusal is about permission and not about a missing file.
    std::string pick(const std::string& name, const std::string& bytes, bool allow = true) {
        return media_->pick(name, bytes, allow);
    }
    std::set<std::string> names(const std::string& kind) const { return media_->names(kind); }
    std::string stored(const std::string& url) const { return media_->stored(url); }
    // A who of 0 stands for me_, the fixture's own user.
    json args(const std::string& path, std::int32_t who = 0) {
        return {{"token", token(who ? who : me_)}, {"path", path}};
    }
    // The crop values are json and not integers, so that tests can also send -1, 1.5 or a string.
    json cropped(const std::string& path, json x, json y, json w, json h) {
        auto a = args(path);
        a.update({{"cropX", std::move(x)}, {"cropY", std::move(y)}, {"cropW", std::move(w)}, {"cropH", std::move(h)}});
        return a;
    }
    // Reads the newest row, with the higher id deciding between equal update times. The column
    // name is pasted into the SQL, since a bound parameter cannot name a column.
    std::string profile(const std::string& column) {
        return text("SELECT " + column + " FROM user_profiles WHERE user_id = " + std::to_string(me_) +
                    " ORDER BY updated_at DESC, id DESC LIMIT 1");
    }

    std::unique_ptr<test::MediaHostFiles> media_;
    std::int32_t me_ = 0;
};

TEST_F(ProfileMediaTest, RefusedFilesAsOneTableWriteNothing) {
    const std::string formats = "Formats acceptés : gif, jpeg, jpg, png, webp";
    struct Case {
        const char* command;
        json args;
        std::string refusal;  // a prefix of the answer
    };
    // Sizes in the refusals are whole MiB rounded down: 5 MiB plus one byte and 6,000,000 bytes
    // (5.72 MiB) both read "5 Mo", the same figure as the limit. A name without a usable
    // extension, "no_extension" or ".png", is treated as jpeg. "short.gif" has a GIF signature but
    // only 11 bytes in all, which is not enough to be recognised.
    const Case cases[] = {
        // The extension is judged before the file is looked for.
        {"upload_avatar", args((media_->picked_dir() / "image.bmp").string()), "Format non supporté : bmp. " + formats},
        {"upload_avatar", args(pick("photo.Tiff", "II*")), "Format non supporté : tiff. " + formats},
        {"upload_avatar", args(pick("no_extension", test::png_file(20, 20))),
         "Extension `.jpeg` ne correspond pas au contenu réel (`png`)"},
        {"upload_avatar", args(pick(".png", test::png_file(20, 20))),
         "Extension `.jpeg` ne correspond pas au contenu réel (`png`)"},
        {"upload_avatar", args(pick("really_jpeg.png", test::jpeg_file(20, 20))),
         "Extension `.png` ne correspond pas au contenu réel (`jpeg`)"},
        {"upload_avatar", args(pick("short.gif", "GIF89a12345")), "Type de fichier non reconnu (magic bytes)"},
        {"upload_avatar", args(pick("text.png", "just some words here")), "Type de fichier non reconnu (magic bytes)"},
        {"upload_avatar", args(pick("broken.png", "\x89PNG\r\n\x1A\n and then nothing")), "Décodage image : "},
        {"upload_avatar", args(pick("over.gif", test::gif_file(5 * kProfileMiB + 1))),
         "Image trop volumineuse (5 Mo, max 5 Mo)"},
        {"upload_avatar", args(pick("big.jpeg", test::jpeg_file(8, 8) + std::string(6000000, '\0'))),
         "Image trop volumineuse (5 Mo, max 5 Mo)"},
        {"upload_wallpaper", args(pick("over.jpg", test::jpeg_file(8, 8) + std::string(10 * kProfileMiB, '\0'))),
         "Image trop volumineuse (10 Mo, max 10 Mo)"},
        // Only files the user picked in the application are read.
        {"upload_avatar", args(pick("secret.png", test::png_file(20, 20), false)),
         "Chemin non autorisé : choisis le fichier depuis l'application."},
        {"upload_wallpaper_cropped", cropped(pick("secret2.png", test::png_file(20, 20), false), 0, 0, 1, 1),
         "Chemin non autorisé : choisis le fichier depuis l'application."},
        // The session comes first, before the file is looked at.
        {"upload_avatar",
         {{"token", " nope "}, {"path", (media_->picked_dir() / "image.bmp").string()}},
         "Session expirée, reconnecte-toi"},
        {"remove_avatar", {{"token", "nope"}}, "Session expirée, reconnecte-toi"},
    };
    for (const auto& c : cases) {
        const auto r = call(c.command, c.args);
        // Stops here if a command succeeds, since the next line reads its error text.
        ASSERT_FALSE(r.ok) << c.command << " " << c.args.dump();
        EXPECT_EQ(r.error().substr(0, c.refusal.size()), c.refusal) << c.args.dump();
    }
    // Crop values the bridge cannot read as unsigned 32-bit integers.
    for (const json& bad : {json(-1), json(1.5), json(4294967296LL), json("3")}) {
        // 4294967296 is 2^32, one more than the largest unsigned 32-bit value. Only the refusal is
        // checked, not its wording.
        EXPECT_FALSE(call("upload_avatar_cropped", cropped(pick("fine.png", test::png_file(20, 20)), bad, 0, 1, 1)).ok)
            << bad.dump();
    }
    // Covers every refusal above at once: no file reached the host and no profile row was made.
    EXPECT_TRUE(names("avatar").empty());
    EXPECT_TRUE(names("wallpaper").empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_profiles"), 0);
}

TEST_F(ProfileMediaTest, PicturesFitTheirFrameAsJpegWithAVersion) {
    struct Case {
        const char* command;
        std::string file;
        // Otherwise an array in the order x, y, width, height.
        json crop;  // null: the whole picture
        int width, height;
        bool left_red, right_red;  // colour of the picture's left and right quarter
    };
    const auto wide = pick("wide.png", test::png_file(1000, 500));
    const auto photo = pick("photo.JPG", test::jpeg_file(1920, 1080));
    const auto small = pick("small.png", test::png_file(100, 100));
    // Half transparent: the colour stays, the alpha goes.
    const auto clear = pick("clear.png", test::as_text(encode_png(test::two_halves(40, 40, 128))));
    // Bytes after the picture's end make it 6,000,000 bytes: too big for an
    // avatar, fine for a wallpaper.
    const auto heavy =
        pick("heavy.jpeg", test::jpeg_file(8, 8) + std::string(6000000 - test::jpeg_file(8, 8).size(), '\0'));
    // A wallpaper is scaled to cover its frame, then cut: 1920 x 1080 becomes 1280 x 720, of which
    // 213 rows stay, so both colours remain visible. The crop starting at x 500 asks for 4000 x
    // 4000 but is cut to the 500 x 500 that exist, all of it blue.
    const Case cases[] = {
        // 1000 x 500 scales by 0.512 to 512 x 256 and keeps x 128..384.
        {"upload_avatar", wide, nullptr, 256, 256, true, false},
        {"upload_avatar", small, nullptr, 256, 256, true, false},
        {"upload_avatar", clear, nullptr, 256, 256, true, false},
        {"upload_wallpaper", photo, nullptr, 1280, 213, true, false},
        {"upload_wallpaper", heavy, nullptr, 1280, 213, true, false},
        {"upload_avatar_cropped", wide, json::array({0, 0, 500, 500}), 256, 256, true, true},
        // Past the right edge: the last column only, blue; 0 wide is 1 wide.
        {"upload_avatar_cropped", wide, json::array({5000, 0, 0, 0}), 256, 256, false, false},
        {"upload_wallpaper_cropped", wide, json::array({500, 0, 4000, 4000}), 1280, 213, false, false},
    };
    const std::regex versioned(
        R"(https://media\.test/files/(avatar|wallpaper)/photo_fan_(avatar|wallpaper)\.jpeg\?v=\d{10})");
    for (const auto& c : cases) {
        auto a = args(c.file);
        // Without a crop the plain arguments go out, with no crop fields at all.
        if (!c.crop.is_null()) a = cropped(c.file, c.crop[0], c.crop[1], c.crop[2], c.crop[3]);
        const auto url = ok(c.command, a).get<std::string>();
        EXPECT_TRUE(std::regex_match(url, versioned)) << url;
        const auto picture = test::decoded(stored(url));
        // A wrong size must end the test here, because the pixel index below is computed from it.
        ASSERT_EQ(picture.width, c.width) << c.command << " " << a.dump();
        ASSERT_EQ(picture.height, c.height);
        // Four bytes per pixel with red first, taken from the middle row: in a 256 x 256 picture x
        // 32 is byte (128 * 256 + 32) * 4 = 131200. The threshold of 128 leaves room for JPEG
        // loss.
        const auto red_at = [&](int x) { return picture.pixels[(picture.height / 2 * picture.width + x) * 4] > 128; };
        // The samples lie an eighth in from each side, away from the blurred join of the colours.
        // For the uncropped wide avatar, x 32 and 224 were 160 and 352 before the cut, on either
        // side of the join at 256.
        EXPECT_EQ(red_at(c.width / 8), c.left_red) << c.command << " " << a.dump();
        EXPECT_EQ(red_at(c.width * 7 / 8), c.right_red) << c.command << " " << a.dump();
        const std::string field = url.find("/avatar/") != std::string::npos ? "avatar" : "wallpaper";
        // The column holds the full URL, version included, exactly as the command returned it.
        EXPECT_EQ(profile(field), url);
    }
    // Five avatar and three wallpaper uploads leave one file of each kind and a single profile
    // row, so later uploads replace and don't add.
    EXPECT_EQ(names("avatar"), std::set<std::string>{"photo_fan_avatar.jpeg"});
    EXPECT_EQ(names("wallpaper"), std::set<std::string>{"photo_fan_wallpaper.jpeg"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_profiles"), 1);
}

TEST_F(ProfileMediaTest, GifAndAvifKeptAsSentAndReplaceOtherTypes) {
    const auto jpeg_url = ok("upload_avatar", args(pick("a.png", test::png_file(300, 300)))).get<std::string>();
    EXPECT_NE(jpeg_url.find("/avatar/photo_fan_avatar.jpeg?v="), std::string::npos) << jpeg_url;
    // A GIF of any size within the limit, crop ignored, animation kept.
    const auto gif = test::gif_file(5 * kProfileMiB);
    const auto gif_url = ok("upload_avatar_cropped", cropped(pick("anim.gif", gif), 3, 3, 1, 1)).get<std::string>();
    EXPECT_NE(gif_url.find("/avatar/photo_fan_avatar.gif?v="), std::string::npos) << gif_url;
    EXPECT_EQ(stored(gif_url), gif);
    // The JPEG from the first upload has a different name, so the GIF cannot simply overwrite it:
    // the command has to remove it.
    EXPECT_EQ(names("avatar"), std::set<std::string>{"photo_fan_avatar.gif"});
    // The same name again: the new bytes take the old file's place.
    const auto second = test::gif_file(100);
    EXPECT_EQ(stored(ok("upload_avatar", args(pick("again.gif", second))).get<std::string>()), second);
    EXPECT_EQ(names("avatar"), std::set<std::string>{"photo_fan_avatar.gif"});
    const auto avif_url = ok("upload_wallpaper", args(pick("w.avif", test::avif_file()))).get<std::string>();
    EXPECT_EQ(stored(avif_url), test::avif_file());
    // The other direction: a still picture, stored as JPEG, removes the GIF.
    ok("upload_avatar", args(pick("b.jpeg", test::jpeg_file(50, 50))));
    EXPECT_EQ(names("avatar"), std::set<std::string>{"photo_fan_avatar.jpeg"});
}

TEST_F(ProfileMediaTest, StemMatchesWholeNamesIgnoringAsciiCase) {
    // A name belongs to the user if the stem is followed by nothing or by a dot, in any ASCII
    // case. Five of these eight match and go, among them "photo_fan_avatar.7.part";
    // "photo_fan_avatar2.png" stays because a 2 follows the stem, and ".photo_fan_avatar" because
    // it starts with a dot.
    for (const char* name :
         {"photo_fan_avatar.png", "PHOTO_FAN_AVATAR.JPG", "photo_fan_avatar", "photo_fan_avatar.old.png",
          "photo_fan_avatar2.png", "alice_avatar.png", ".photo_fan_avatar", "photo_fan_avatar.7.part"}) {
        media_->plant("avatar", name);
    }
    // A folder of the stem's name cannot be removed: the upload goes on.
    fs::create_directories(media_->folder("avatar") / "photo_fan_avatar.d");
    ok("upload_avatar", args(pick("a.png", test::png_file(10, 10))));
    EXPECT_EQ(names("avatar"), (std::set<std::string>{"photo_fan_avatar.jpeg", "photo_fan_avatar2.png",
                                                      "alice_avatar.png", ".photo_fan_avatar", "photo_fan_avatar.d"}));
    // User names become one segment each; "a/b" and "a_b" stay apart.
    const auto slash = user("a/b");
    const auto underscore = user("a_b");
    const auto slash_url = ok("upload_avatar", args(pick("s.png", test::png_file(10, 10)), slash)).get<std::string>();
    ok("upload_avatar", args(pick("u.png", test::png_file(10, 10)), underscore));
    // The slash is written as ~2F, its ASCII code, so it cannot open a subfolder or be confused
    // with an underscore.
    EXPECT_NE(slash_url.find("/avatar/a~2Fb_avatar.jpeg?v="), std::string::npos) << slash_url;
    ok("remove_avatar", {{"token", token(slash)}});
    // Removing one user's avatar must not touch the file of the user with the similar name.
    EXPECT_EQ(names("avatar").count("a_b_avatar.jpeg"), 1u);
    EXPECT_EQ(names("avatar").count("a~2Fb_avatar.jpeg"), 0u);
}

TEST_F(ProfileMediaTest, AFailedTransferKeepsTheEarlierPicture) {
    // A media host whose disk takes files of at most 64 KiB: the server
    // inherits the limit (and ignores the signal, as Python does).
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto cramped = std::make_unique<SftpTestServer>();
    // Restored as soon as the server has started, because this process itself must still write the
    // 300 KiB GIF below, which is larger than 64 KiB.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    media_->use(std::move(cramped));

    struct Case {
        std::string first;  // the picture that stays
        std::string first_name;
    };
    // The two cases fail in different ways. A GIF already has the name the new GIF would take, so
    // a broken write must not damage it; the PNG is stored as .jpeg, so it must not be removed
    // before the new file has fully arrived.
    const Case cases[] = {{test::gif_file(1000), "one.gif"}, {test::png_file(30, 30), "one.png"}};
    for (const auto& c : cases) {
        const auto kept = ok("upload_avatar", args(pick(c.first_name, c.first))).get<std::string>();
        const auto kept_bytes = stored(kept);
        // At 300 KiB the file passes the 5 MiB check, so the failure comes from the host's disk
        // during the transfer.
        const auto refusal = err("upload_avatar", args(pick("huge.gif", test::gif_file(300 * 1024))));
        EXPECT_EQ(refusal.rfind("SFTP write : ", 0), 0u) << refusal;
        EXPECT_EQ(stored(kept), kept_bytes);
        EXPECT_EQ(profile("avatar"), kept);
        // A count of one also shows that no partly written file stays behind on the host.
        EXPECT_EQ(names("avatar").size(), 1u) << c.first_name;
    }
}

TEST_F(ProfileMediaTest, RemoveAvatarClearsTheProfileWhateverTheHost) {
    // No profile row yet: one is made holding the empty avatar.
    EXPECT_EQ(ok("remove_avatar", {{"token", token(me_)}}), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_profiles WHERE user_id = " + std::to_string(me_) + " AND avatar = ''"),
              1);
    ok("upload_avatar", args(pick("a.png", test::png_file(10, 10))));
    // These go as well although the profile never pointed to them: removal works from the stem,
    // whatever the extension or case. The other user's avatar and the wallpaper must stay.
    media_->plant("avatar", "photo_fan_avatar.webp");
    media_->plant("avatar", "Photo_Fan_Avatar.GIF");
    media_->plant("avatar", "alice_avatar.png");
    media_->plant("wallpaper", "photo_fan_wallpaper.jpeg");
    EXPECT_EQ(ok("remove_avatar", {{"token", token(me_)}}), nullptr);
    EXPECT_EQ(names("avatar"), std::set<std::string>{"alice_avatar.png"});
    EXPECT_EQ(names("wallpaper"), std::set<std::string>{"photo_fan_wallpaper.jpeg"});
    EXPECT_EQ(profile("avatar"), "");
    // An unreachable media host leaves the files but clears the profile.
    ok("upload_avatar", args(pick("b.png", test::png_file(10, 10))));
    media_->server().stop();
    EXPECT_EQ(ok("remove_avatar", {{"token", token(me_)}}), nullptr);
    EXPECT_EQ(profile("avatar"), "");
    // An empty host means none is configured, a different case from the stopped server above, yet
    // removal still succeeds.
    media_->settings().media_host.clear();
    EXPECT_EQ(ok("remove_avatar", {{"token", token(me_)}}), nullptr);
    // Without a media host an upload stops at the transfer.
    EXPECT_EQ(err("upload_avatar", args(pick("c.png", test::png_file(10, 10)))), "Serveur média non configuré.");
    // Comes last because me_ is unusable afterwards. The expected answer is a database error and
    // not the expired-session refusal.
    exec("DELETE FROM users WHERE id = ?", me_);
    EXPECT_EQ(err("remove_avatar", {{"token", token(me_)}}).rfind("DB pseudo : ", 0), 0u);
}

}  // namespace
}  // namespace qzn
