/*
 * Runs the dm_media upload commands against a test SFTP server that each test starts anew, then
 * checks the answered address, the stored bytes or the French refusal. The fixture points the
 * backend's live NetworkSettings at that server, signs its calls as one user and keeps local files
 * in a temporary directory. The path commands accept a local file only once picked() has entered
 * it in the backend's FileScope. Tests edit the settings through net(), and the next command
 * already works with the edited values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/network_settings.hpp"
#include "platform/file_scope.hpp"
#include "platform/media_host.hpp"
#include "social_support.hpp"
#include "support/sftp_server.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using test::SftpTestServer;

// Limits count in these units although the refusals print them as Mo.
constexpr std::size_t kDmMiB = 1048576;

class DmMediaTest : public test::SocialTest {
protected:
    void SetUp() override {
        // The base comes first because use_server() reaches the settings through backend_, which
        // this class does not create.
        SocialTest::SetUp();
        server_ = std::make_unique<SftpTestServer>();
        SftpTestServer::store_account();
        use_server();
        me_ = user("photo_fan");
        // mkdtemp writes the final name over the X's in place, so files_ can only be taken from
        // the string afterwards.
        std::string pattern = (fs::temp_directory_path() / "qzn-dm-media.XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        files_ = pattern;
    }
    void TearDown() override {
        fs::remove_all(files_);
        server_.reset();
        SocialTest::TearDown();
    }

    // Replaces the whole settings object, so edits made earlier through net() are lost.
    void use_server() { net() = server_->settings(); }
    NetworkSettings& net() { return *backend_->runtime.states.find<NetworkSettings>(); }

    // A local file of `size` bytes that the user picked in this run.
    std::string picked(const std::string& name, std::size_t size, bool allow = true) {
        const auto path = files_ / name;
        // The temporary stream closes at the end of this statement, so all the bytes are on disk
        // before a command opens the file.
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        if (allow) backend_->runtime.states.find<FileScope>()->allow_file(path);
        return path.string();
    }

    // Serves the video command too, since both path commands take the same arguments.
    json image(const std::string& path) { return {{"token", token(me_)}, {"path", path}}; }
    json b64(const std::string& data, const std::string& ext) {
        return {{"token", token(me_)}, {"dataB64", data}, {"ext", ext}};
    }

    // The stored file an answered address names.
    std::string stored(const std::string& address) {
        const std::string base = std::string(SftpTestServer::kPublicBase) + "/";
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
        EXPECT_EQ(address.rfind(base, 0), 0u) << address;
        std::ifstream in(server_->published(address.substr(base.size())), std::ios::binary);
        EXPECT_TRUE(in) << address;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::unique_ptr<SftpTestServer> server_;
    std::int32_t me_ = 0;
    fs::path files_;
};

TEST_F(DmMediaTest, FormatsAsOneTable) {
    struct Case {
        const char* command;
        json args;
        std::string outcome;  // the stored extension, or the refusal
    };
    const std::string images = "Accepté : jpeg, jpg, png, webp, gif";
    // The payload aGk= is just the two bytes "hi", so acceptance rests on the extension and the
    // encoding, not on image content. Symbols in the refusals are character codes with offsets
    // from zero: 58 is the colon after "data". In "aGl=" the l stands for 37, binary 100101, whose
    // two low bits fall outside the two decoded bytes and must be zero; k, 100100, passes.
    const Case cases[] = {
        {"dm_media_upload_image_b64", b64("aGk=", " .PNG"), "png"},
        {"dm_media_upload_image_b64", b64("aGk=", "jpg"), "jpeg"},
        // Trimmed before the dots go: the space stays.
        {"dm_media_upload_image_b64", b64("aGk=", ". png"), "Format non supporté :  png. " + images},
        {"dm_media_upload_image_b64", b64("aGk=", "bmp"), "Format non supporté : bmp. " + images},
        {"dm_media_upload_image", image(picked("Photo.JPG", 10)), "jpeg"},
        {"dm_media_upload_image", image(picked("no_extension", 10)), "Format non supporté : bin. " + images},
        {"dm_media_upload_video", image(picked("clip.MOV", 10)), "mov"},
        {"dm_media_upload_video", image(picked("clip.JPG", 10)), "Format non supporté : jpg. Accepté : mp4, webm, mov"},
        {"dm_media_upload_video", image(picked("clip.mkv", 10)), "Format non supporté : mkv. Accepté : mp4, webm, mov"},
        // Base64 is read strictly.
        {"dm_media_upload_image_b64", b64("data:image/png;base64,aGk=", "png"),
         "Base64 invalide : Invalid symbol 58, offset 4."},
        {"dm_media_upload_image_b64", b64("aGk", "png"), "Base64 invalide : Invalid padding"},
        {"dm_media_upload_image_b64", b64("aGl=", "png"), "Base64 invalide : Invalid last symbol 108, offset 2."},
        {"dm_media_upload_image_b64", b64("aG k=", "png"), "Base64 invalide : Invalid symbol 32, offset 2."},
        {"dm_media_upload_image_b64", b64("aGkaa", "png"), "Base64 invalide : Invalid input length: 5"},
    };
    for (const auto& c : cases) {
        const auto r = call(c.command, c.args);
        // A space marks a refusal, as a bare extension has none.
        if (c.outcome.find(' ') == std::string::npos) {
            ASSERT_TRUE(r.ok) << c.command << " " << c.args.dump() << ": " << r.error();
            const auto address = r.value.get<std::string>();
            EXPECT_TRUE(address.ends_with("." + c.outcome)) << address;
        } else {
            ASSERT_FALSE(r.ok) << c.command << " " << c.args.dump();
            // Only the start is compared, so a refusal may go on after the expected text.
            EXPECT_EQ(r.error().substr(0, c.outcome.size()), c.outcome) << r.error();
        }
    }
}

TEST_F(DmMediaTest, StoredUnderTheUserSegmentWithItsBytes) {
    exec("UPDATE users SET username = ? WHERE id = ?", std::string("a/b é\\"), me_);
    const auto address = ok("dm_media_upload_image_b64", b64("aGVsbG8=", "png")).get<std::string>();
    // Bytes outside the plain letters become ~ and two hex digits: the slash ~2F, the space ~20,
    // the two UTF-8 bytes of é ~C3~A9, the backslash ~5C.
    const std::regex shape(R"(https://media\.test/files/dm-media/a~2Fb~20~C3~A9~5C-\d{13}\.png)");
    EXPECT_TRUE(std::regex_match(address, shape)) << address;
    EXPECT_EQ(stored(address), "hello");
    const auto name = address.substr(address.rfind('/') + 1);
    EXPECT_TRUE(platform::is_media_upload_of(name, platform::media_user_segment("a/b é\\")));
    // The segment of "a/b" is a prefix of this name, so a bare prefix match would wrongly claim
    // another user's file.
    EXPECT_FALSE(platform::is_media_upload_of(name, platform::media_user_segment("a/b")));
    // Two names that the old mapping mixed up stay apart.
    EXPECT_NE(platform::media_user_segment("a/b"), platform::media_user_segment("a_b"));
    // The caller's account gone: nothing is uploaded.
    exec("DELETE FROM users WHERE id = ?", me_);
    EXPECT_EQ(err("dm_media_upload_image_b64", b64("aGk=", "png")).rfind("DB pseudo : ", 0), 0u);
}

TEST_F(DmMediaTest, SizesByTierCheckedBeforeReading) {
    const auto exact = picked("exact.png", 4 * kDmMiB);
    const auto over = picked("over.png", 4 * kDmMiB + 1);
    // The limit itself is allowed; one byte more is refused, though the message still shows 4 Mo.
    EXPECT_EQ(stored(ok("dm_media_upload_image", image(exact)).get<std::string>()).size(), 4 * kDmMiB);
    EXPECT_EQ(err("dm_media_upload_image", image(over)), "Image trop volumineuse (4 Mo, max 4 Mo)");
    // Rounded up to whole groups of three bytes: 4,194,306 / 3 * 4 = 5,592,408 characters, which
    // decode to two bytes over the limit.
    const std::string four_mib_b64((4 * kDmMiB + 2) / 3 * 4, 'A');
    EXPECT_EQ(err("dm_media_upload_image_b64", b64(four_mib_b64, "png")), "Image trop volumineuse (4 Mo, max 4 Mo)");
    const auto video = picked("clip.mp4", 26 * kDmMiB);
    EXPECT_EQ(err("dm_media_upload_video", image(video)), "Vidéo trop volumineuse (26 Mo, max 25 Mo)");
    // The same two files now pass, so the tier is read at each upload.
    exec("UPDATE users SET tier = 'contributor' WHERE id = ?", me_);
    EXPECT_EQ(stored(ok("dm_media_upload_image", image(over)).get<std::string>()).size(), 4 * kDmMiB + 1);
    EXPECT_EQ(stored(ok("dm_media_upload_video", image(video)).get<std::string>()).size(), 26 * kDmMiB);
}

TEST_F(DmMediaTest, OnlyPickedFilesAreRead) {
    const auto outside = picked("secret.png", 10, false);
    EXPECT_EQ(err("dm_media_upload_image", image(outside)),
              "Chemin non autorisé : choisis le fichier depuis l'application.");
    // A missing file gets the same answer as one not picked, so the refusal does not tell whether
    // a path exists.
    EXPECT_EQ(err("dm_media_upload_image", image((files_ / "gone.png").string())),
              "Chemin non autorisé : choisis le fichier depuis l'application.");
    // The path is refused as well, so this answer shows that the session is checked first.
    EXPECT_EQ(err("dm_media_upload_image", {{"token", " nope "}, {"path", outside}}),
              "Session expirée, reconnecte-toi");
    EXPECT_TRUE(fs::is_empty(server_->root() / "web"));
}

TEST_F(DmMediaTest, HostKeyTrustedOnFirstUseOnly) {
    ok("dm_media_upload_image_b64", b64("aGk=", "png"));
    const auto known = net().ssh_known_hosts;
    std::ifstream first(known);
    const std::string recorded((std::istreambuf_iterator<char>(first)), {});
    // The quotes make the port match in full, not as the start of a longer number.
    EXPECT_NE(recorded.find("\"127.0.0.1:" + std::to_string(server_->port()) + "\""), std::string::npos);
    // The same server again on the same port with a new key is refused.
    const int port = server_->port();
    server_->stop();
    server_->start(true);
    net().media_port = server_->port();
    // Record the old key under the new port as well, as if the host kept it.
    auto map = json::parse(recorded);
    // Without this entry the new port would count as a first use and its key would be accepted.
    map["127.0.0.1:" + std::to_string(server_->port())] = map["127.0.0.1:" + std::to_string(port)];
    std::ofstream(known) << map.dump(2);
    EXPECT_EQ(err("dm_media_upload_image_b64", b64("aGk=", "png")).rfind("SSH connexion : ", 0), 0u);
    std::ifstream after(known);
    // Compared as parsed JSON, so layout does not matter: the refused key must not have replaced
    // the recorded one.
    EXPECT_EQ(json::parse(std::string((std::istreambuf_iterator<char>(after)), {})), map);
}

TEST_F(DmMediaTest, NoMediaHostOrAWrongAccount) {
    net().media_host.clear();
    EXPECT_EQ(err("dm_media_upload_image_b64", b64("aGk=", "png")), "Serveur média non configuré.");
    SftpTestServer other("another password");
    // Also restores the host cleared above; the stored account keeps its password, which this
    // server does not accept.
    net() = other.settings();
    EXPECT_EQ(err("dm_media_upload_image_b64", b64("aGk=", "png")), "SSH authentification refusée");
    EXPECT_TRUE(fs::is_empty(other.root() / "web"));
}

TEST_F(DmMediaTest, FilesRemovedByNameBestEffort) {
    const auto a = ok("dm_media_upload_image_b64", b64("aGk=", "png")).get<std::string>();
    const auto name = a.substr(a.rfind('/') + 1);
    const std::vector<std::string> paths = {"dm-media/" + name, "dm-media/missing.png", "../escape", "dm-media/.."};
    // Only the uploaded file counts; the missing one and the two paths with dots add nothing and
    // do not stop the removal.
    EXPECT_EQ(platform::remove_media_files(net(), paths), 1u);
    EXPECT_FALSE(fs::exists(server_->published("dm-media/" + name)));
    ok("dm_media_upload_image_b64", b64("aGk=", "png"));
    // A different extension keeps the two names apart even if their digits are equal.
    ok("dm_media_upload_image_b64", b64("aGk=", "gif"));
    const auto segment = platform::media_user_segment("photo_fan");
    EXPECT_EQ(platform::remove_media_files_matching(
                  net(), "dm-media", [&](std::string_view n) { return platform::is_media_upload_of(n, segment); }),
              2u);
    server_->stop();
    // An unreachable server gives a count of zero, not an exception.
    EXPECT_EQ(platform::remove_media_files(net(), paths), 0u);
}

}  // namespace
}  // namespace qzn
