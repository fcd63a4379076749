#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>

#include "platform/app_paths.hpp"
#include "platform/child_process.hpp"
#include "streaming/tv_channel.hpp"
#include "stream_support.hpp"
#include "streaming_support.hpp"
#include "support/call.hpp"
#include "support/rtmp_receiver.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr const char* kNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";
constexpr const char* kBadUrl = "URL invalide : doit commencer par rtmp:// ou rtmps://";

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so a comparison with the expected text fails.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a back end, a videos folder inside the private data folder, and helpers that
// make clips and command arguments.
class TvChannelTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        videos = paths::data_dir() / "videos";
        fs::create_directories(videos);
    }
    void TearDown() override {
        // A channel left running by a failed test is stopped while the back end still exists.
        // Plain call is used because a channel that is not running is no failure here.
        if (call("stream_tv_status").value == true) call("stream_tv_stop");
        BackendTest::TearDown();
    }
    // An empty file standing for a video the user picked.
    std::string video(const std::string& name) {
        const auto path = videos / name;
        std::ofstream(path) << "";
        return path.string();
    }
    // The default address passes the URL check, so a test that gives only a playlist is judged on
    // the playlist.
    json start(json playlist, const std::string& url = "rtmp://tv.test/live/key") {
        return {{"playlist", std::move(playlist)}, {"rtmpUrl", url}};
    }

    // A private data folder (the page's files live there) and temporary
    // folder (the lists and clips of the recordings folder).
    test::PrivateDataHome home;
    // Members are initialised in the order they are declared, so home has to stay above this one.
    // The folder is made here, before SetUp builds the back end.
    test::ScopedEnv temp{"TMPDIR", [this] {
                             fs::create_directories(home.root() / "tmp");
                             return (home.root() / "tmp").string();
                         }()};
    fs::path videos;
};

TEST_F(TvChannelTest, PlaylistTextQuotesEveryEntry) {
    struct Case {
        const char* label;
        Strings playlist;
        std::string text;
    };
    // Inside single quotes a quote cannot be escaped, so each one closes the string, adds an
    // escaped quote and opens the string again: it's becomes it'\''s between the outer quotes.
    const Case cases[] = {
        {"one entry", {"/v/a.mp4"}, "file '/v/a.mp4'\n"},
        {"a quote inside", {"/Videos/it's here.mp4"}, "file '/Videos/it'\\''s here.mp4'\n"},
        {"two quotes and order kept", {"/b/'x'.mp4", "/a.mp4"}, "file '/b/'\\''x'\\''.mp4'\nfile '/a.mp4'\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(tv_playlist_text(c.playlist), c.text) << c.label;
}

TEST_F(TvChannelTest, StartWritesThePlaylistAndStreamsItInALoop) {
    test::RecordingEncoder encoder;
    const auto first = video("it's here.mp4");
    const auto second = video("b.mp4");
    // The first clip is listed twice, to show that repeats and their order reach the list
    // unchanged.
    ASSERT_EQ(ok("stream_tv_start", start({first, second, first}, "rtmps://tv.test/app/k")), nullptr);
    const auto args = encoder.args();
    // Stops the test here on a wrong count, since the next line reads args[9], the value after -i.
    ASSERT_EQ(args.size(), 35U);
    const fs::path list = args[9];
    EXPECT_EQ(list.parent_path(), paths::temp_dir() / "qu3nzo");
    EXPECT_TRUE(list.filename().string().starts_with("quenzo_tv_")) << list;
    EXPECT_EQ(list.extension(), ".txt");
    // clang-format off
    EXPECT_EQ(args, (Strings{"-y", "-re", "-stream_loop", "-1", "-f", "concat", "-safe", "0", "-i", list,
                             "-c:v", "libx264", "-preset", "veryfast", "-b:v", "2500k", "-maxrate", "2500k",
                             "-bufsize", "5000k", "-g", "60", "-keyint_min", "30", "-sc_threshold", "0",
                             "-c:a", "aac", "-b:a", "128k", "-ar", "44100", "-f", "flv", "rtmps://tv.test/app/k"}));
    // clang-format on
    EXPECT_EQ(read_file(list), tv_playlist_text({first, second, first}));
    // The mask leaves the nine permission bits and the special ones, so the list must be exactly
    // 0600: nothing for group or others.
    EXPECT_EQ(fs::status(list).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ok("stream_tv_status"), true);

    // The refused starts must leave the running channel alone: the stop below still succeeds and
    // deletes the first list.
    EXPECT_EQ(err("stream_tv_start", start({first})), "Une chaîne TV est déjà en cours.");
    // A bad URL is refused first, even while the channel runs.
    EXPECT_EQ(err("stream_tv_start", start({first}, "RTMP://h/x")), kBadUrl);
    EXPECT_EQ(ok("stream_tv_stop"), nullptr);
    EXPECT_FALSE(fs::exists(list));
    EXPECT_EQ(ok("stream_tv_status"), false);
    EXPECT_EQ(err("stream_tv_stop"), "Aucune chaîne TV en cours.");
}

TEST_F(TvChannelTest, ClipsOfTheRecordingsFolderPlayByFullOrRelativeName) {
    test::RecordingEncoder encoder;
    // The process id in the name keeps test processes that run side by side from sharing a clip.
    const auto clip = recordings_dir() / ("quenzo_highlight_tv_" + std::to_string(::getpid()) + ".mp4");
    std::ofstream(clip) << "";
    const Strings playlist = {clip.string(), clip.filename().string()};
    ASSERT_EQ(ok("stream_tv_start", start(playlist)), nullptr);
    // Both entries are written as they were given; the bare file name is not turned into a full
    // path.
    EXPECT_EQ(read_file(encoder.args()[9]), tv_playlist_text(playlist));
    EXPECT_EQ(ok("stream_tv_stop"), nullptr);
    fs::remove(clip);
}

TEST_F(TvChannelTest, TwoStartsAtOnceLaunchOneEncoder) {
    test::RecordingEncoder encoder;
    const auto args = start({video("race.mp4")});
    // Repeated because one round may happen to run the two starts one after the other, without a
    // real overlap.
    for (int round = 0; round < 5; ++round) {
        auto first = std::async(std::launch::async, [&] { return call("stream_tv_start", args); });
        auto second = std::async(std::launch::async, [&] { return call("stream_tv_start", args); });
        const auto one = first.get();
        const auto two = second.get();
        // Exactly one may succeed: two successes or two refusals both fail here. The next line
        // then picks the loser's answer.
        EXPECT_NE(one.ok, two.ok) << round;
        EXPECT_EQ((one.ok ? two : one).error(), "Une chaîne TV est déjà en cours.") << round;
        // Frees the place for the next round and deletes the winner's list, which the check of the
        // folder below relies on.
        EXPECT_EQ(ok("stream_tv_stop"), nullptr);
        // The refused start wrote no list: the folder is empty again.
        EXPECT_TRUE(fs::is_empty(paths::temp_dir() / "qu3nzo")) << round;
    }
}

TEST_F(TvChannelTest, BadInputStartsNothing) {
    test::RecordingEncoder encoder;
    // A valid entry, so that the cases which pair it with a bad one show that a single bad entry
    // refuses the whole playlist.
    const auto ok_video = video("ok.mp4");
    // The link itself lies in the data folder but its target does not, so a check of the path's
    // text alone would accept it.
    fs::create_symlink("/etc/hostname", videos / "link.mp4");
    struct Case {
        const char* label;
        json args;
        std::string error;
    };
    // The first case breaks two rules at once, and the URL's error must win. The NUL is added as a
    // one-character string because a literal would end there; read as a C string, that entry would
    // stop at the valid ok.mp4.
    const Case cases[] = {
        {"bad URL before the empty playlist", start(json::array(), "http://h/x"), kBadUrl},
        {"scheme in capitals", start({ok_video}, "RTMP://h/x"), kBadUrl},
        {"empty playlist", start(json::array()), "La playlist doit contenir au moins un fichier."},
        {"a file the user never picked", start({ok_video, "/etc/hostname"}), kNotPicked},
        {"a link out of the data folder", start({(videos / "link.mp4").string()}), kNotPicked},
        {"a missing file", start({(videos / "none.mp4").string()}), kNotPicked},
        {"a relative entry, read from the list's folder", start({"../../etc/hostname"}), kNotPicked},
        {"a line break would add a directive", start({ok_video + "'\nfile '/etc/hostname"}), kNotPicked},
        {"an empty entry", start({""}), kNotPicked},
        {"a NUL inside an entry", start({ok_video + std::string(1, '\0') + "/../../../../etc/hostname"}), kNotPicked},
        {"a network address", start({"http://example.test/v.mp4"}), kNotPicked},
        {"playlist not a list",
         {{"playlist", "a.mp4"}, {"rtmpUrl", "rtmp://h/x"}},
         "invalid args `playlist` for command `stream_tv_start`: invalid type: string \"a.mp4\", expected a "
         "sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(err("stream_tv_start", c.args), c.error) << c.label;
    // Checked once after all the cases: a single start by any of them would show here.
    EXPECT_FALSE(encoder.started());
    EXPECT_EQ(ok("stream_tv_status"), false);
}

// An encoder's exit does not free the channel by itself. A status or a stop has to notice it
// first, and the two treat the list differently.
TEST_F(TvChannelTest, AnEncoderThatEndedKeepsItsPlaceUntilStatus) {
    const auto clip = video("a.mp4");
    {
        test::RecordingEncoder dies(1);
        ok("stream_tv_start", start({clip}));
        const fs::path list = dies.args()[9];
        // Leaves the encoder time to exit, so that the refusal below is about an ended process and
        // not a running one.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(err("stream_tv_start", start({clip})), "Une chaîne TV est déjà en cours.");
        // This status call reaps the encoder and frees the place, which is why the stop below
        // finds no channel.
        EXPECT_EQ(ok("stream_tv_status"), false);
        // The reaped channel's list stays; the next start forgets it.
        EXPECT_TRUE(fs::exists(list));
        EXPECT_EQ(err("stream_tv_stop"), "Aucune chaîne TV en cours.");
        dies.forget();
        ok("stream_tv_start", start({clip}));
        const fs::path next = dies.args()[9];
        EXPECT_NE(next, list);  // a name of its own, even within the same second
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // A stop reaps the ended encoder and deletes its list.
        EXPECT_EQ(ok("stream_tv_stop"), nullptr);
        EXPECT_FALSE(fs::exists(next));
        EXPECT_TRUE(fs::exists(list));
        // Neither the second start nor its stop deleted the first list, so the test does it.
        fs::remove(list);
    }
    test::StandInPrograms nothing(test::StandInPrograms::Place::Only);
    // A start that cannot launch its encoder must not keep the place, as the status below shows.
    EXPECT_EQ(err("stream_tv_start", start({clip})), "ffmpeg_spawn_failed: program not found");
    EXPECT_EQ(ok("stream_tv_status"), false);
}

// The real encoder loops a two-second clip to a real receiver at the clip's
// own pace.
TEST_F(TvChannelTest, LoopsThePlaylistAtRealTime) {
    test::RtmpReceiver rtmp;
    // The quote in the name takes the list's quoting through the real ffmpeg reader, not just a
    // text comparison.
    const auto clip = videos / "pattern's clip.mp4";
    // Both generated sources are endless, so -t 2 sets the length: 60 frames at 30 a second.
    const auto made = run_program({"ffmpeg",    "-v",         "error", "-y",
                                   "-f",        "lavfi",      "-i",    "testsrc=size=320x180:rate=30",
                                   "-f",        "lavfi",      "-i",    "sine=frequency=440",
                                   "-t",        "2",          "-c:v",  "libx264",
                                   "-preset",   "ultrafast",  "-c:a",  "aac",
                                   "-shortest", clip.string()},
                                  std::chrono::seconds(60));
    ASSERT_EQ(made.exit_code, 0) << made.error_output;
    // Taken before the start, so that the measured time covers the whole stream.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(ok("stream_tv_start", start({clip.string()}, rtmp.url("one") + "tv")), nullptr);
    const auto recording = rtmp.recording("one", "tv");
    // Past the first pass of the clip: the loop goes on in the same encoder.
    EXPECT_TRUE(test::eventually([&] { return test::probe_duration(recording) > 3.0; }, std::chrono::seconds(30)))
        << rtmp.log();
    EXPECT_EQ(ok("stream_tv_status"), true);
    EXPECT_EQ(ok("stream_tv_stop"), nullptr);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double streamed = test::probe_duration(recording);
    // At real time the stream is no longer than the time it took (with a
    // second of buffering); without pacing it would be several times longer.
    EXPECT_GT(streamed, 3.0);
    // With 5 s on the clock, for example, a stream of 5.5 s passes and one of 20 s fails.
    EXPECT_LT(streamed, wall + 1.0) << "streamed " << streamed << " s in " << wall << " s";
    const auto codecs = test::probe_codecs(recording);
    EXPECT_NE(std::find(codecs.begin(), codecs.end(), "h264"), codecs.end());
    EXPECT_NE(std::find(codecs.begin(), codecs.end(), "aac"), codecs.end());
}

}  // namespace
}  // namespace qzn
