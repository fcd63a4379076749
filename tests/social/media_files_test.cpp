// The uploads of a picked file, over what a pick may hold besides a file:
// each command answers its own read-failure sentence, reads nothing and
// sends nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/file_scope.hpp"
#include "social_support.hpp"
#include "support/picked_images.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

// Holds what a pick needs to be tried: the media holder and one user. The holder is built on the
// backend, so it is made after the base set-up and released before the base tear-down.
class MediaFilesTest : public test::SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        media_ = std::make_unique<test::MediaHostFiles>(*backend_);
        me_ = user("picker");
    }
    void TearDown() override {
        media_.reset();
        SocialTest::TearDown();
    }

    std::unique_ptr<test::MediaHostFiles> media_;
    std::int32_t me_ = 0;
};

// Nine commands with six picks each make 54 calls. Expectations inside the loops do not stop the
// test, so one run shows every pair that answers wrongly.
TEST_F(MediaFilesTest, PicksThatAreNoFileAreRefusedUnread) {
    struct Command {
        const char* name;
        const char* ext;
        // Only the start of the sentence: the ending is the same for all commands and is added at
        // the comparison.
        std::string refusal;
        json extra;
    };
    const json crop = {{"cropX", 0}, {"cropY", 0}, {"cropW", 10}, {"cropH", 10}};
    const Command commands[] = {
        {"upload_avatar", "png", "Lecture fichier : ", json::object()},
        {"upload_avatar_cropped", "png", "Lecture fichier : ", crop},
        {"upload_wallpaper", "jpg", "Lecture fichier : ", json::object()},
        {"upload_wallpaper_cropped", "jpg", "Lecture fichier : ", crop},
        {"upload_group_banner", "png", "Lecture fichier : ", {{"groupId", "g-1"}}},
        {"upload_group_banner_cropped",
         "png",
         "Lecture fichier : ",
         {{"groupId", "g-1"}, {"cropX", 0}, {"cropY", 0}, {"cropW", 10}, {"cropH", 10}}},
        {"dm_media_upload_image", "png", "Lecture image : ", json::object()},
        {"dm_media_upload_video", "mp4", "Lecture vidéo : ", json::object()},
        {"upload_post_video", "mp4", "Lecture vidéo : ", json::object()},
    };
    // Named like a picture or a clip: a pipe, a folder, and links to a
    // device and to the kernel's views of this process.
    const char* targets[] = {"/dev/zero", "/dev/urandom", "/proc/self/mem", "/proc/self/pagemap"};
    const auto dir = media_->picked_dir();
    int serial = 0;
    for (const auto& command : commands) {
        std::vector<fs::path> picks;
        // The serial runs on across commands, because several of them share an extension and one
        // folder. The first command gets pipe-1.png to link-6.png and the second starts at
        // pipe-7.png; a repeated name would make mkfifo fail.
        const auto name = [&](const char* what) { return dir / fmt::format("{}-{}.{}", what, ++serial, command.ext); };
        picks.push_back(name("pipe"));
        // Opening a pipe for plain reading waits for a writer, and none ever comes here, so a
        // command that opened this pick would hang instead of answering.
        ASSERT_EQ(::mkfifo(picks.back().c_str(), 0600), 0);
        picks.push_back(name("folder"));
        fs::create_directories(picks.back());
        for (const char* target : targets) {
            picks.push_back(name("link"));
            fs::create_symlink(target, picks.back());
        }
        for (const auto& pick : picks) {
            SCOPED_TRACE(std::string(command.name) + " × " + pick.filename().string() + " → " +
                         (fs::is_symlink(pick) ? fs::read_symlink(pick).string() : "itself"));
            // Each pick is allowed in the file scope first, so the refusal expected below is about
            // what the path is and not about where it lies.
            backend_->runtime.states.find<FileScope>()->allow_file(pick);
            // A copy, so the token and path of one pick do not stay in the command's own
            // arguments.
            json args = command.extra;
            args["token"] = token(me_);
            args["path"] = pick.string();
            EXPECT_EQ(err(command.name, args), command.refusal + "ce n'est pas un fichier");
        }
    }
    // Looked at once after all the calls: a file left in one of these folders by any of them fails
    // the test.
    for (const char* kind : {"avatar", "wallpaper", "dm-media", "post-media-vid"})
        EXPECT_TRUE(media_->names(kind).empty());
}

}  // namespace
}  // namespace qzn
