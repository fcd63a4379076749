/*
 * Sends images and videos through the two post upload commands to a test SFTP server, then checks
 * the answered address and the bytes that arrived. The fixture gives each test its own server, one
 * user and a temporary folder, and writes the server's settings into the back end. Images travel
 * as Base64 inside the arguments, while videos are named by a local path that FileScope must have
 * allowed beforehand. An accepted upload answers a public address, which the fixture maps back to
 * a file under the server's root. Several tests change the user's row or the settings midway and
 * expect the next command to notice.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/base64.hpp"
#include "core/network_settings.hpp"
#include "platform/file_scope.hpp"
#include "social_support.hpp"
#include "support/sftp_server.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using test::SftpTestServer;

constexpr std::size_t kMiB = 1048576;
const std::string kImagesAccepted = "Accepté : jpeg, jpg, png, webp";
const std::string kVideosAccepted = "Accepté : mp4, webm, mov";

class PostMediaTest : public test::SocialTest {
protected:
    void SetUp() override {
        // The base set-up has to run first: net() and user() both rely on the back end it leaves
        // in backend_.
        SocialTest::SetUp();
        server_ = std::make_unique<SftpTestServer>();
        SftpTestServer::store_account();
        net() = server_->settings();
        me_ = user("poster");
        // mkdtemp replaces the six X in place, so the pattern must be a writable string, and
        // files_ takes it only after the call.
        std::string pattern = (fs::temp_directory_path() / "qzn-post-media.XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        files_ = pattern;
    }
    void TearDown() override {
        fs::remove_all(files_);
        server_.reset();
        SocialTest::TearDown();
    }

    // Hands out a reference into the running back end's state, so a change made through it counts
    // from the next command on.
    NetworkSettings& net() { return *backend_->runtime.states.find<NetworkSettings>(); }

    // A local file of `size` bytes, picked by the user in this run unless told otherwise.
    std::string picked(const std::string& name, std::size_t size, bool allow = true) {
        const auto path = files_ / name;
        // The unnamed stream closes at the end of this statement, so the bytes are written out
        // before the path is allowed or handed to a command.
        std::ofstream(path, std::ios::binary) << std::string(size, 'v');
        if (allow) backend_->runtime.states.find<FileScope>()->allow_file(path);
        return path.string();
    }

    json image(const std::string& data, const std::string& ext) {
        return {{"token", token(me_)}, {"dataB64", data}, {"ext", ext}};
    }
    json video(const std::string& path) { return {{"token", token(me_)}, {"path", path}}; }

    // The bytes stored for an answered address.
    std::string stored(const std::string& address) {
        const std::string base = std::string(SftpTestServer::kPublicBase) + "/";
        // EXPECT rather than ASSERT, here and below: ASSERT leaves with a bare return, which does
        // not compile in a function that answers a string.
        EXPECT_EQ(address.rfind(base, 0), 0u) << address;
        std::ifstream in(server_->published(address.substr(base.size())), std::ios::binary);
        EXPECT_TRUE(in) << address;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A "web" folder that was never made counts as empty, but a subfolder left inside it counts as
    // something stored, even without files.
    bool nothing_stored() { return !fs::exists(server_->root() / "web") || fs::is_empty(server_->root() / "web"); }

    std::unique_ptr<SftpTestServer> server_;
    std::int32_t me_ = 0;
    fs::path files_;
};

TEST_F(PostMediaTest, ExtensionsAndBase64AsOneTable) {
    struct Case {
        const char* command;
        json args;
        std::string outcome;  // the stored extension, or the start of the refusal
    };
    // Extensions are trimmed, lose their leading dot and are lowercased: " .PNG " becomes "png". A
    // path without an extension reads as "bin", and so does ".mp4", where the dot only starts the
    // name. In the Base64 refusals the symbol is a character code and the offset counts from zero:
    // the colon of "data:" is 58 at offset 4. "aGl=" fails on its last symbol because three
    // symbols carry 18 bits for two bytes; "l" is 37, binary 100101, and its two spare bits are
    // not zero, whereas "k" is 36, binary 100100.
    const Case cases[] = {
        {"upload_post_image", image("aGk=", " .PNG "), "png"},
        // Post media keep "jpg" as written.
        {"upload_post_image", image("aGk=", "JPG"), "jpg"},
        {"upload_post_image", image("aGk=", "webp"), "webp"},
        {"upload_post_image", image("aGk=", "gif"), "Format non supporté : gif. " + kImagesAccepted},
        {"upload_post_image", image("aGk=", ".bmp"), "Format non supporté : bmp. " + kImagesAccepted},
        {"upload_post_video", video(picked("clip.MOV", 10)), "mov"},
        {"upload_post_video", video(picked("clip", 10)), "Format non supporté : bin. " + kVideosAccepted},
        {"upload_post_video", video(picked(".mp4", 10)), "Format non supporté : bin. " + kVideosAccepted},
        {"upload_post_video", video(picked("clip.png", 10)), "Format non supporté : png. " + kVideosAccepted},
        // Base64 is read strictly: no line break, no data-URL prefix, padding
        // required; the refusal is the decoder's description.
        {"upload_post_image", image("aGVs\nbG8=", "png"), "Base64 invalide : Invalid symbol 10, offset 4."},
        {"upload_post_image", image("data:image/png;base64,aGk=", "png"),
         "Base64 invalide : Invalid symbol 58, offset 4."},
        {"upload_post_image", image("ab*d", "png"), "Base64 invalide : Invalid symbol 42, offset 2."},
        {"upload_post_image", image("aGk", "png"), "Base64 invalide : Invalid padding"},
        {"upload_post_image", image("aGl=", "png"), "Base64 invalide : Invalid last symbol 108, offset 2."},
        {"upload_post_image", image("aGkaa", "png"), "Base64 invalide : Invalid input length: 5"},
        {"upload_post_image", image("aGk=a", "png"), "Base64 invalide : Invalid symbol 61, offset 3."},
        {"upload_post_image", image("a===", "png"), "Base64 invalide : Invalid symbol 61, offset 1."},
        {"upload_post_image", image("aG=k", "png"), "Base64 invalide : Invalid symbol 61, offset 2."},
        // The session comes before the extension.
        {"upload_post_image",
         {{"token", "nope"}, {"dataB64", "aGk="}, {"ext", "gif"}},
         "Session expirée, reconnecte-toi"},
        {"upload_post_video", {{"token", "nope"}, {"path", "clip"}}, "Session expirée, reconnecte-toi"},
    };
    for (const auto& c : cases) {
        const auto r = call(c.command, c.args);
        // Each refusal sentence holds a space and no extension does, so the space alone tells
        // which kind of outcome a row expects.
        if (c.outcome.find(' ') == std::string::npos) {
            ASSERT_TRUE(r.ok) << c.command << " " << c.args.dump() << ": " << r.error();
            EXPECT_TRUE(r.value.get<std::string>().ends_with("." + c.outcome)) << r.value;
        } else {
            ASSERT_FALSE(r.ok) << c.command << " " << c.args.dump();
            // Only the start is compared, so a row may stop short of the full sentence.
            EXPECT_EQ(r.error().substr(0, c.outcome.size()), c.outcome) << r.error();
        }
    }
}

TEST_F(PostMediaTest, NamedAfterTheUserAndTheMillisecondInsideTheFolder) {
    // The slash would open a subfolder if it reached the file name as it is. It is written as ~2F,
    // its hexadecimal code, while the underscore further down stays unchanged.
    exec("UPDATE users SET username = ? WHERE id = ?", std::string("a/b"), me_);
    const auto picture = ok("upload_post_image", image("aGVsbG8=", "png")).get<std::string>();
    // Thirteen digits are a Unix time in milliseconds; one in seconds would have ten.
    EXPECT_TRUE(std::regex_match(picture, std::regex(R"(https://media\.test/files/post-media-img/a~2Fb-\d{13}\.png)")))
        << picture;
    EXPECT_EQ(stored(picture), "hello");
    EXPECT_EQ(fs::path(server_->published("post-media-img")).parent_path(), server_->root() / "web");

    const auto clip = ok("upload_post_video", video(picked("Clip.webm", 5))).get<std::string>();
    EXPECT_TRUE(std::regex_match(clip, std::regex(R"(https://media\.test/files/post-media-vid/a~2Fb-\d{13}\.webm)")))
        << clip;
    EXPECT_EQ(stored(clip), "vvvvv");

    // "a_b" and "a/b" never share a file name.
    exec("UPDATE users SET username = 'a_b' WHERE id = ?", me_);
    const auto other = ok("upload_post_image", image("aGk=", "png")).get<std::string>();
    EXPECT_TRUE(other.find("/post-media-img/a_b-") != std::string::npos) << other;

    // An empty picture and bytes that are no picture at all are stored as sent.
    EXPECT_EQ(stored(ok("upload_post_image", image("", "jpeg")).get<std::string>()), "");
    EXPECT_EQ(stored(ok("upload_post_image", image("bm90IGFuIGltYWdl", "webp")).get<std::string>()), "not an image");
}

TEST_F(PostMediaTest, SizeLimitsFollowTheTier) {
    // The limit is inclusive and applies to the decoded bytes: 4194304 bytes pass although their
    // Base64 text is 5592408 characters long.
    const auto exact = encode_base64(std::string(4 * kMiB, 'i'));
    const auto over = encode_base64(std::string(4 * kMiB + 1, 'i'));
    EXPECT_EQ(stored(ok("upload_post_image", image(exact, "png")).get<std::string>()).size(), 4 * kMiB);
    EXPECT_EQ(err("upload_post_image", image(over, "png")), "Image trop volumineuse (4194305 octets, max 4194304)");
    const auto big_video = picked("big.mp4", 25 * kMiB + 1);
    EXPECT_EQ(err("upload_post_video", video(big_video)), "Vidéo trop volumineuse (26214401 octets, max 26214400)");

    // The tier is changed in the table alone, with no restart, and the image refused just before
    // now passes under the limit of 8 MiB.
    exec("UPDATE users SET tier = 'contributor' WHERE id = ?", me_);
    EXPECT_EQ(stored(ok("upload_post_image", image(over, "png")).get<std::string>()).size(), 4 * kMiB + 1);
    const auto too_big = encode_base64(std::string(8 * kMiB + 1, 'i'));
    EXPECT_EQ(err("upload_post_image", image(too_big, "png")), "Image trop volumineuse (8388609 octets, max 8388608)");
    exec("UPDATE users SET tier = 'official' WHERE id = ?", me_);
    // The same file that was one byte too large above is accepted for this tier, and its path is
    // still allowed from the first pick.
    EXPECT_EQ(stored(ok("upload_post_video", video(big_video)).get<std::string>()).size(), 25 * kMiB + 1);
}

TEST_F(PostMediaTest, VideosOnlyFromPickedFilesAndNothingStoredOnRefusal) {
    // This file exists with an accepted extension, so the missing permission is the one reason
    // left to refuse it.
    const auto outside = picked("secret.mp4", 10, false);
    EXPECT_EQ(err("upload_post_video", video(outside)),
              "Chemin non autorisé : choisis le fichier depuis l'application.");
    // A path that does not exist gets the same sentence, so the answer does not reveal which files
    // are there.
    EXPECT_EQ(err("upload_post_video", video((files_ / "missing.mp4").string())),
              "Chemin non autorisé : choisis le fichier depuis l'application.");
    EXPECT_TRUE(nothing_stored());

    net().media_host.clear();
    EXPECT_EQ(err("upload_post_image", image("aGk=", "png")), "Serveur média non configuré.");
    // The whole settings are put back, otherwise the next upload would stop at the missing host
    // again.
    net() = server_->settings();
    // The session still passes without its user row, so the refusal comes from looking up the
    // name. Its prefix alone is checked, leaving the database's own wording open.
    exec("DELETE FROM users WHERE id = ?", me_);
    EXPECT_EQ(err("upload_post_image", image("aGk=", "png")).rfind("DB pseudo : ", 0), 0u);
    EXPECT_TRUE(nothing_stored());
}

}  // namespace
}  // namespace qzn
