// The shell's local commands: environment, gamepad probe, stream stop, game
// snaps, image resizing, voice files, speech tables and the guarded audio
// reads. None of them touches a database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "app/local_media.hpp"
#include "app/managers.hpp"
#include "app/speech.hpp"
#include "app/speech_to_text.hpp"
#include "app/sync_handlers.hpp"
#include "platform/file_scope.hpp"
#include "platform/credentials.hpp"
#include "platform/image_codec.hpp"
#include "support/call.hpp"
#include "support/http_server.hpp"
#include "support/keyring_turn.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

// Gives each test its own home folder and a back end built on it. The folder is named after the
// process and the test, so tests running at once do not see each other's files.
class LocalCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::path("/tmp") / ("qzn-local-" + std::to_string(::getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process numbers are reused, so a folder left by an earlier run that was cut short may
        // carry the same name.
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
        fs::create_directories(home_ / "tmp");
        // Built last, once the environment variables and the temporary folder are in place, so
        // that whatever it derives from them points into `home_`.
        backend_ = std::make_unique<Backend>();
    }
    void TearDown() override {
        // The back end goes first, so nothing of it is still running when its folder is deleted.
        backend_.reset();
        ::unsetenv("TMPDIR");
        fs::remove_all(home_);
    }

    // Calls a command that must succeed and gives its value. It uses EXPECT because gtest's ASSERT
    // macros cannot leave a function that returns a value, so after a failure the test goes on
    // with whatever value came back.
    json ok(const std::string& name, json args = json::object()) {
        auto r = test::call(*backend_, name, std::move(args));
        EXPECT_TRUE(r.ok) << name << ": " << r.error();
        return r.value;
    }
    // The mirror of `ok`: the command must fail, and its error text is returned for comparison.
    std::string err(const std::string& name, json args = json::object()) {
        auto r = test::call(*backend_, name, std::move(args));
        EXPECT_FALSE(r.ok) << name;
        return r.error();
    }
    fs::path app_dir() const { return home_ / "data" / "com.quenzo.app"; }
    // Writes `size` letters "x", creating the parent folders first. The content is no valid
    // picture, which the image tests rely on. The stream is a temporary, so the file is flushed
    // and closed before the next command reads it.
    void write_file(const fs::path& path, std::size_t size) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    }

    fs::path home_;
    std::unique_ptr<Backend> backend_;
};

TEST_F(LocalCommandsTest, EnvironmentAndGamepadProbe) {
    // An argument the command does not know is ignored and does not cause an error.
    EXPECT_EQ(ok("app_env", {{"anything", 1}}), "prod");
    // Only the type is checked, since the answer may differ from one machine to another.
    EXPECT_TRUE(ok("party_share_vigem_probe").is_boolean());
}

TEST_F(LocalCommandsTest, RtmpStopEndsTheRunningEncoder) {
    EXPECT_EQ(err("stream_rtmp_stop"), "Aucun stream live en cours.");
    // A reference into the state the command itself uses, so the test can plant a process there
    // without starting a real encoder.
    auto& slot = backend_->runtime.states.find<RtmpManager>()->process;
    // Sleeps for a minute, far longer than the test, so its end can only come from the stop
    // command.
    slot.process = spawn_process({"sleep", "60"}, true);
    // Copied now because the stop empties the slot, as the repeated "no stream" error below shows.
    const pid_t pid = slot.process->pid;
    EXPECT_EQ(ok("stream_rtmp_stop"), nullptr);
    // Signal 0 delivers nothing and only asks whether the process exists. A child that has ended
    // but was not waited for would still be found, so a failure here proves both.
    EXPECT_NE(::kill(pid, 0), 0);  // ended and reaped
    EXPECT_EQ(err("stream_rtmp_stop"), "Aucun stream live en cours.");
    // An encoder that already ended on its own is still stopped without error.
    slot.process = spawn_process({"true"}, false);
    ::usleep(100000);
    EXPECT_EQ(ok("stream_rtmp_stop"), nullptr);
    // A broken slot is reported before anything else: the process was stopped just above, yet the
    // answer is the lock error and not "no stream".
    slot.broken = true;
    EXPECT_EQ(err("stream_rtmp_stop"), "lock_error");
}

TEST_F(LocalCommandsTest, SnapDeletionStaysInsideTheSnapsFolder) {
    const auto snaps = app_dir() / "snaps";
    write_file(snaps / "snap-1.png", 3);
    write_file(snaps / "old" / "snap-2.png", 3);
    // This neighbour's name begins with the same letters as the allowed folder, so comparing the
    // two paths as plain text would let it through.
    write_file(app_dir() / "snaps2" / "snap-3.png", 3);
    write_file(home_ / "elsewhere.png", 3);
    // The link lies inside the folder but its target does not; the check has to follow it before
    // it decides.
    fs::create_symlink(home_ / "elsewhere.png", snaps / "link.png");
    struct Case {
        fs::path path;
        std::string error;  // empty: deleted
    };
    // The third path goes up and down and comes back to `link.png`, which leads to
    // `elsewhere.png`, so it is refused like the direct link. The snaps folder itself is refused
    // too: only things below it may be deleted. The first row really deletes its file, which a
    // later check depends on.
    const Case cases[] = {
        {snaps / "snap-1.png", ""},
        {snaps / "old" / "snap-2.png", ""},
        {snaps / ".." / "snaps" / "old" / ".." / "link.png", "path_outside_snaps_dir"},
        {app_dir() / "snaps2" / "snap-3.png", "path_outside_snaps_dir"},
        {home_ / "elsewhere.png", "path_outside_snaps_dir"},
        {snaps / "link.png", "path_outside_snaps_dir"},
        {snaps, "path_outside_snaps_dir"},
    };
    for (const auto& c : cases) {
        if (c.error.empty()) {
            EXPECT_EQ(ok("game_snap_delete_file", {{"filePath", c.path.string()}}), nullptr) << c.path;
            EXPECT_FALSE(fs::exists(c.path));
        } else {
            EXPECT_EQ(err("game_snap_delete_file", {{"filePath", c.path.string()}}), c.error) << c.path;
        }
    }
    // The refusals must also have left the files alone, including the one the link points to.
    EXPECT_TRUE(fs::exists(home_ / "elsewhere.png"));
    EXPECT_TRUE(fs::exists(app_dir() / "snaps2" / "snap-3.png"));
    // The first snap is already gone, so its path cannot be resolved and the error differs from
    // the one for an outside path. `rfind` from position 0 tests for a prefix, leaving the
    // system's own wording free.
    EXPECT_EQ(
        err("game_snap_delete_file", {{"filePath", (snaps / "snap-1.png").string()}}).rfind("canonicalize_failed: ", 0),
        0u);
    EXPECT_EQ(err("game_snap_open_folder", {{"filePath", (home_ / "missing" / "x.png").string()}})
                  .rfind("open_folder_failed: ", 0),
              0u);
}

TEST(FillAndCrop, Geometry) {
    struct Case {
        std::uint32_t w, h, tw, th;
        FillCrop expected;
    };
    // The picture is scaled by the larger of the two ratios so that it covers the frame, then the
    // surplus is cut equally. 1000x500 into 256x256 scales by 0.512 to 512x256, and (512 - 256) /
    // 2 gives x = 128. 1920x1080 into 1280x213 becomes 1280x720, and 507 / 2 rounds down to y =
    // 253. One column of surplus, as with 257x256, gives an offset of 0. The last row reaches a
    // height of 12,800,000.
    const Case cases[] = {
        {1000, 500, 256, 256, {512, 256, 128, 0}},   {1920, 1080, 1280, 213, {1280, 720, 0, 253}},
        {100, 100, 1280, 213, {1280, 1280, 0, 533}}, {257, 256, 256, 256, {257, 256, 0, 0}},
        {256, 256, 256, 256, {256, 256, 0, 0}},      {1, 10000, 1280, 213, {1280, 12800000, 0, 6399893}},
    };
    for (const auto& c : cases) {
        const auto g = fill_and_crop_geometry(c.w, c.h, c.tw, c.th);
        EXPECT_EQ(std::tie(g.new_width, g.new_height, g.x, g.y),
                  std::tie(c.expected.new_width, c.expected.new_height, c.expected.x, c.expected.y))
            << c.w << "x" << c.h << " -> " << c.tw << "x" << c.th;
    }
}

// A picture whose left half is red and right half blue, half transparent.
Image two_colour_picture(int width, int height) {
    // Four bytes a pixel, row after row, all starting at zero, so green never needs setting. The
    // width is widened before the multiplication to keep the product out of `int`.
    Image image{width, height, 4, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = x < width / 2 ? 255 : 0;
            p[2] = x < width / 2 ? 0 : 255;
            // Alpha is 0 on both sides, so a resizer that blended the picture onto a background
            // would lose the colours the test looks for.
            p[3] = 0;
        }
    }
    return image;
}

TEST_F(LocalCommandsTest, ResizersAnswerJpegOfTheFrame) {
    const auto png = home_ / "wide.png";
    save_png(two_colour_picture(1000, 500), png);
    // The command answers the JPEG as an array of byte values, which is gathered into a vector and
    // decoded again to look at the picture itself.
    const auto avatar =
        decode_image(ok("image_resize_avatar", {{"path", png.string()}}).get<std::vector<std::uint8_t>>());
    EXPECT_EQ(avatar.width, 256);
    EXPECT_EQ(avatar.height, 256);
    // Left of the centre is red, right is blue: the crop is centred, and the
    // transparent pixels keep their colour.
    const auto pixel = [&](int x, int y) { return &avatar.pixels[(static_cast<std::size_t>(y) * 256 + x) * 4]; };
    // Scaled to 512 wide and cropped from x = 128, the picture changes colour at column 128.
    // Columns 20 and 235 lie well away from that edge, and the bound of 200 instead of 255 leaves
    // room for JPEG's losses.
    EXPECT_GT(pixel(20, 128)[0], 200);
    EXPECT_GT(pixel(235, 128)[2], 200);
    const auto banner =
        decode_image(ok("image_resize_banner", {{"path", png.string()}}).get<std::vector<std::uint8_t>>());
    EXPECT_EQ(banner.width, 1280);
    EXPECT_EQ(banner.height, 213);

    // Exactly 10 MiB passes the size check and fails only at decoding, because the content is no
    // picture. One byte more, below, is refused for its size.
    write_file(home_ / "exact.png", 10'485'760);
    EXPECT_EQ(
        err("image_resize_avatar", {{"path", (home_ / "exact.png").string()}}).rfind("Décodage image échoué : ", 0),
        0u);
    write_file(home_ / "big.png", 10'485'761);
    EXPECT_EQ(err("image_resize_avatar", {{"path", (home_ / "big.png").string()}}),
              "Image trop volumineuse (10485761 octets, max 10485760)");
    EXPECT_EQ(err("image_resize_banner", {{"path", home_.string()}}), "Chemin invalide (pas un fichier)");
    EXPECT_EQ(err("image_resize_banner", {{"path", (home_ / "none.png").string()}}).rfind("Lecture impossible : ", 0),
              0u);

    // A tiny file announcing a huge picture is refused before decoding.
    auto bytes = encode_png(two_colour_picture(2, 2));
    // In a PNG the width and height start at byte 16, after the 8-byte signature and the length
    // and type of the first chunk. Both are big-endian, and 0x2710 is 10000. At four bytes a pixel
    // the announced picture would take 400 MB.
    const std::uint8_t huge[8] = {0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10};  // 10000 x 10000
    // Only the two sizes are overwritten and the chunk's checksum is left as it was. The expected
    // error is still the one about size.
    std::copy(std::begin(huge), std::end(huge), bytes.begin() + 16);
    std::ofstream(home_ / "bomb.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(err("image_resize_avatar", {{"path", (home_ / "bomb.png").string()}})
                  .rfind("Décodage image échoué : image too large", 0),
              0u);
}

// Paths that name no regular image file of a disk: the kernel's views (a
// process's memory, its status text) and devices are refused with their own
// sentence, not read.
TEST_F(LocalCommandsTest, ResizersRefuseWhatIsNoImageFile) {
    // Files under /proc pass for regular files by type, so asking the file system for the type is
    // not enough to refuse them. /dev/zero is a device whose reading never ends.
    for (const char* path : {"/proc/self/mem", "/proc/self/status", "/dev/zero"}) {
        for (const char* command : {"image_resize_avatar", "image_resize_banner"}) {
            EXPECT_EQ(err(command, {{"path", path}}), "Chemin invalide (pas un fichier)") << command << " " << path;
        }
    }
}

TEST_F(LocalCommandsTest, VoiceMessageFiles) {
    struct Case {
        const char* ext;
        const char* suffix;
    };
    // Only letters and digits of the extension are kept, and six of them at most:
    // "audio/webm;codecs=opus" becomes "audiow" and ".ogg" loses its dot. When nothing remains, as
    // with "" or "...", the file is named ".webm".
    const Case cases[] = {
        {"m4a", ".m4a"}, {".ogg", ".ogg"}, {"audio/webm;codecs=opus", ".audiow"}, {"", ".webm"}, {"...", ".webm"}};
    for (const auto& c : cases) {
        const auto path = ok("voice_dm_save_blob", {{"bytes", {1, 2, 3}}, {"ext", c.ext}}).get<std::string>();
        EXPECT_TRUE(path.ends_with(c.suffix)) << path;
        // In the private folder of the temporary one, where no name can be
        // planted beforehand.
        EXPECT_EQ(fs::path(path).parent_path(), home_ / "tmp" / "qu3nzo");
        EXPECT_EQ(fs::file_size(path), 3u);
        // The page may hand the file it just saved to transcription.
        EXPECT_EQ(ok("whisper_read_audio_bytes", {{"path", path}}), json::array({1, 2, 3}));
        fs::remove(path);
    }
    EXPECT_EQ(err("voice_dm_save_blob", {{"bytes", json::array()}, {"ext", "webm"}}), "Blob audio vide");
    // Exactly 25 MiB is accepted. The function is called directly here, which avoids passing 26
    // million numbers through JSON.
    EXPECT_NO_THROW(save_voice_blob(Bytes(26'214'400, 1), "webm"));
    // Returns the refusal's text, or an empty string when the blob was accepted, so a missing
    // refusal shows up as a failed comparison.
    auto too_big = [](std::size_t n) {
        try {
            save_voice_blob(Bytes(n, 1), "webm");
        } catch (const CommandError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // The size is shown in units of 1,048,576 bytes with one decimal, so one byte over the limit
    // still reads 25.0, and 30,000,000 bytes read 28.6.
    EXPECT_EQ(too_big(26'214'401), "Blob trop volumineux (25.0 Mo, max 25 Mo)");
    EXPECT_EQ(too_big(30'000'000), "Blob trop volumineux (28.6 Mo, max 25 Mo)");
}

TEST_F(LocalCommandsTest, SpeechTablesAndModelFiles) {
    auto whisper = ok("whisper_languages");
    auto translation = ok("translation_languages");
    // ASSERT is used because the lines below index into both tables.
    ASSERT_EQ(whisper.size(), 12u);
    ASSERT_EQ(translation.size(), 12u);
    // The two tables have different shapes: the speech languages are pairs in arrays, the
    // translation languages objects with `code` and `label`. Their order counts as well, since the
    // entries are checked by position.
    EXPECT_EQ(whisper[11], json::array({"ar", "Arabe"}));
    EXPECT_EQ(translation[7], json({{"code", "ar"}, {"label", "Arabe"}}));
    EXPECT_EQ(whisper[0], json::array({"auto", "Auto-détection"}));

    auto local = ok("whisper_list_models", {{"provider", "local"}});
    EXPECT_EQ(local.size(), 10u);
    EXPECT_EQ(local.front(), "tiny");
    EXPECT_EQ(local.back(), "large-v3");
    // Provider names are matched exactly. A capital or a leading space makes them unknown, and the
    // error repeats the text as it was given.
    EXPECT_EQ(err("whisper_list_models", {{"provider", "Local"}}), "Provider inconnu : Local");
    EXPECT_EQ(err("whisper_list_models", {{"provider", " groq"}}), "Provider inconnu :  groq");

    EXPECT_EQ(err("whisper_model_status", {{"model", ""}}), "Nom de modèle invalide");
    // Underscores are allowed inside a name, as in `large_v3`, but a name made of nothing else is
    // refused.
    EXPECT_EQ(err("whisper_model_status", {{"model", "___"}}), "Nom de modèle invalide");
    EXPECT_EQ(ok("whisper_model_status", {{"model", "large_v3"}}), false);
    // Asking for the status has created the folder, even though the model is absent.
    EXPECT_TRUE(fs::is_directory(app_dir() / "whisper-models"));
    // A single byte is enough: the status looks for the file and does not check its content.
    write_file(app_dir() / "whisper-models" / "ggml-large_v3.bin", 1);
    EXPECT_EQ(ok("whisper_model_status", {{"model", "large_v3"}}), true);
    // The call gives the path of a model's file. The slash is dropped from the name while the dots
    // stay, so "../x" becomes "ggml-..x.bin" and cannot climb out of the folder.
    EXPECT_EQ(whisper_models_dir("../x").filename(), "ggml-..x.bin");

    EXPECT_EQ(err("local_llm_model_status", {{"model", "qwen2.5-7b"}}), "Modèle local inconnu : qwen2.5-7b");
    // The unknown model was refused before any folder was made for it.
    EXPECT_FALSE(fs::exists(app_dir() / "llm-models"));
    // An empty model name is accepted here, unlike in the speech command above, and simply reports
    // that nothing is present.
    EXPECT_EQ(ok("local_llm_model_status", {{"model", ""}}), false);
    write_file(app_dir() / "llm-models" / "qwen2.5-1.5b-instruct-q4_k_m.gguf", 1);
    EXPECT_EQ(ok("local_llm_model_status", {{"model", "qwen2.5-1.5b"}}), true);
}

TEST(SpeechHelpers, LocalesMimeTypesAndProgress) {
    // Codes are compared with their case. "FR" is therefore not French but an unknown code, and
    // gets the English locale, while "" and "auto" give the French one.
    const std::pair<const char*, const char*> locales[] = {{"", "fr-FR"},   {"auto", "fr-FR"}, {"fr", "fr-FR"},
                                                           {"en", "en-US"}, {"FR", "en-US"},   {"ar", "ar-SA"}};
    for (auto [code, locale] : locales) EXPECT_EQ(language_to_locale(code), locale) << code;
    // Extensions are case-sensitive too: "M4A" misses its entry and gets the general "audio/mpeg",
    // just as an empty extension does.
    const std::pair<const char*, const char*> types[] = {
        {"m4a", "audio/mp4"}, {"M4A", "audio/mpeg"}, {"aac", "audio/mpeg"}, {"", "audio/mpeg"}, {"flac", "audio/flac"}};
    for (auto [ext, type] : types) EXPECT_EQ(audio_mime_for_extension(ext), type) << ext;

    EXPECT_EQ(DownloadProgress({"tiny", 50, 200, false}).percent(), 25u);
    // A total of 0 means there is nothing to divide by, and the answer is 0 percent.
    EXPECT_EQ(DownloadProgress({"tiny", 50, 0, false}).percent(), 0u);
    // The product saturates: max x 100 / max is 1, not a wrapped value.
    EXPECT_EQ(DownloadProgress({"tiny", UINT64_MAX, UINT64_MAX, false}).percent(), 1u);
    // Once done, the percentage reads 100, though the bare quotient here would be enormous. The
    // byte count is above the largest signed 64-bit number, so it must be written as unsigned.
    EXPECT_EQ(
        DownloadProgress({"tiny", UINT64_MAX, 1000, true}).to_json(),
        json::parse(R"({"model":"tiny","downloaded":18446744073709551615,"total":1000,"percent":100,"done":true})"));
}

// A file's bytes are answered as the text of the JSON array of their
// values, written straight from the bytes: the same text, byte for byte, as
// the array's value would have been written.
TEST_F(LocalCommandsTest, AudioBytesAnswerTheTextOfTheirValues) {
    std::vector<std::uint8_t> every(256);
    // Every byte value occurs once, from 255 down to 0, which covers numbers of one, two and three
    // digits.
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint8_t>(255 - i);
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string text;
    } cases[] = {
        {{}, "[]"},
        {{0}, "[0]"},
        {{9, 10, 99, 100, 255, 0}, "[9,10,99,100,255,0]"},
        {every, json(every).dump()},
    };
    // Placed in the application's own folder, where these commands read without the file having
    // been picked first.
    const auto path = app_dir() / "clip.wav";
    fs::create_directories(app_dir());
    for (const auto& c : cases) {
        // The file is rewritten for each case; truncating it keeps bytes of the previous case from
        // trailing behind a shorter one.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        for (const char* command : {"whisper_read_audio_bytes", "audio_read_file"}) {
            SCOPED_TRACE(fmt::format("{} {}", command, c.text.substr(0, 20)));
            std::promise<Reply> answered;
            auto reply = answered.get_future();
            // Goes to the dispatcher directly to get the body as raw text. Once parsed into a
            // value, differences in spacing or in the way the numbers are written would be lost.
            ASSERT_TRUE(backend_->dispatcher.invoke_handler(
                {command, Payload::from_json({{"path", path.string()}}), [&](Reply r) { answered.set_value(r); }}));
            // The wait is bounded and scaled for slow runs, so a reply that never comes fails the
            // test instead of hanging it.
            ASSERT_EQ(reply.wait_for(test::scaled(std::chrono::seconds(10))), std::future_status::ready);
            const Reply r = reply.get();
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.body, c.text);
        }
    }
}

TEST_F(LocalCommandsTest, AudioReadsTakeOnlyPickedFilesWithinTheirCaps) {
    const auto outside = home_ / "music" / "song.mp3";
    write_file(outside, 10);
    EXPECT_EQ(err("audio_read_file", {{"path", outside.string()}}),
              "Chemin non autorisé : choisis le fichier depuis l'application.");
    EXPECT_EQ(err("whisper_read_audio_bytes", {{"path", outside.string()}}),
              "Chemin non autorisé : choisis le fichier depuis l'application.");
    // The same file becomes readable once its path is in the scope, so the refusals above were
    // about permission and not about its content.
    backend_->runtime.states.find<FileScope>()->allow_file(outside);
    EXPECT_EQ(ok("audio_read_file", {{"path", outside.string()}}).size(), 10u);

    const auto exact = app_dir() / "exact.wav";
    // Exactly 2 MiB is still read; the limit itself is allowed and one byte more is not.
    write_file(exact, 2'097'152);
    EXPECT_EQ(ok("audio_read_file", {{"path", exact.string()}}).size(), 2'097'152u);
    write_file(app_dir() / "over.wav", 2'097'153);
    EXPECT_EQ(err("audio_read_file", {{"path", (app_dir() / "over.wav").string()}}),
              "Fichier trop volumineux (2097153 octets, max 2097152)");
    // One byte over 25 MiB. Transcription has its own, larger limit and states it in megabytes,
    // where `audio_read_file` counts in bytes.
    write_file(app_dir() / "long.wav", 26'214'401);
    EXPECT_EQ(err("whisper_read_audio_bytes", {{"path", (app_dir() / "long.wav").string()}}),
              "Fichier trop volumineux (25.0 Mo, max 25 Mo)");

    EXPECT_EQ(err("audio_read_file", {{"path", app_dir().string()}}), "Chemin invalide (pas un fichier)");
    EXPECT_EQ(err("whisper_read_audio_bytes", {{"path", app_dir().string()}}), "Chemin invalide (pas un fichier)");
    // This path was never allowed either, yet the error is about the missing file: whether the
    // file can be reached is settled before the permission. The two commands word it differently.
    EXPECT_EQ(err("audio_read_file", {{"path", (home_ / "none").string()}}).rfind("Lecture impossible : ", 0), 0u);
    EXPECT_EQ(
        err("whisper_read_audio_bytes", {{"path", (home_ / "none").string()}}).rfind("Fichier inaccessible : ", 0), 0u);
}

}  // namespace
}  // namespace qzn

namespace qzn {
namespace {

// Runs against the private keyring of the test run.
TEST(SpeechEndpoints, KeysComeFromTheCredentialStore) {
    // The test sets and deletes the entries of real providers, so it holds the keyring for its
    // whole length to keep them from other tests running at once.
    test::KeyringTurn turn;
    const std::string account_note = "qu3nzo-ai";
    auto text_of = [](auto&& f) {
        try {
            f();
        } catch (const CommandError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    const auto settings = Settings::from_environment();
    // The local server takes no key, so the second half of the pair is empty and the credential
    // store needs no entry for it.
    EXPECT_EQ(stt_endpoint_for_provider(settings, "local"),
              std::make_pair(std::string("http://127.0.0.1:8080/v1/audio/transcriptions"), std::string()));
    EXPECT_EQ(text_of([&] { stt_endpoint_for_provider(settings, "google"); }),
              "Google STT utilise son propre adaptateur.");
    EXPECT_EQ(text_of([&] { stt_endpoint_for_provider(settings, "OpenAI"); }), "Provider inconnu : OpenAI");

    // The process number keeps this made-up provider from colliding with the same test in another
    // run.
    const std::string test_provider = "test-" + std::to_string(::getpid());
    // Removes anything left by an earlier run, so the first read really meets an absent entry.
    platform::delete_secret(account_note, test_provider);
    EXPECT_EQ(text_of([&] { read_ai_api_key(test_provider); }),
              "Aucune clé API pour '" + test_provider + "'. Configure-la dans Paramètres > IA.");
    // An entry that exists but is empty must give the same message as no entry at all.
    platform::set_secret(account_note, test_provider, "");
    EXPECT_EQ(text_of([&] { read_ai_api_key(test_provider); }),
              "Aucune clé API pour '" + test_provider + "'. Configure-la dans Paramètres > IA.");
    platform::set_secret(account_note, test_provider, " sk-123 ");
    // The key comes back exactly as stored, surrounding spaces included.
    EXPECT_EQ(read_ai_api_key(test_provider), " sk-123 ");
    platform::delete_secret(account_note, test_provider);

    // The providers' hosts come from the installation's settings.
    Settings hosts;
    hosts.openai_api_host = "openai.example.test";
    hosts.groq_api_host = "groq.example.test";
    platform::set_secret(account_note, "openai", "sk-o");
    platform::set_secret(account_note, "groq", "sk-g");
    EXPECT_EQ(stt_endpoint_for_provider(hosts, "openai"),
              std::make_pair(std::string("https://openai.example.test/v1/audio/transcriptions"), std::string("sk-o")));
    EXPECT_EQ(
        stt_endpoint_for_provider(hosts, "groq"),
        std::make_pair(std::string("https://groq.example.test/openai/v1/audio/transcriptions"), std::string("sk-g")));

    // A transcription sends the provider's key as a bearer token.
    test::RouteHttpServer service([](const std::string&) { return test::HttpAnswer{200, R"({"text":"ok"})"}; });
    hosts = Settings::from_environment();
    // Both providers point at the same local server, so only the path and the key tell their
    // requests apart.
    hosts.openai_api_host = service.url();
    hosts.groq_api_host = service.url();
    const auto file = fs::temp_directory_path() / ("qzn-stt-key-" + std::to_string(::getpid()) + ".mp3");
    std::ofstream(file) << "abc";
    // The settings are passed in explicitly, so that the transcription reads the hosts changed
    // above.
    Backend backend(db::db_url, 1, hosts);
    Ctx ctx(backend.runtime, "translation_voice_pipeline");
    for (const auto& [provider, path, key] : {std::tuple{"openai", "/v1/audio/transcriptions", "sk-o"},
                                              std::tuple{"groq", "/openai/v1/audio/transcriptions", "sk-g"}}) {
        EXPECT_EQ(transcribe_via_api(ctx, provider, "whisper-1", file.string(), "fr").text, "ok");
        EXPECT_EQ(service.targets().back(), path);
        // The search includes the line breaks on both sides, so the header must be a whole line
        // and the key must end where expected. The extra line break is appended in case the header
        // is the last line of the head.
        EXPECT_NE((service.heads().back() + "\r\n").find(std::string("\r\nAuthorization: Bearer ") + key + "\r\n"),
                  std::string::npos)
            << provider;
    }
    fs::remove(file);
    // The keyring outlives the test, so the keys are taken out again before the turn ends.
    platform::delete_secret(account_note, "openai");
    platform::delete_secret(account_note, "groq");
}

}  // namespace
}  // namespace qzn
