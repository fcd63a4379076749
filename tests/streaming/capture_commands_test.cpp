// The recording and live-stream commands with a stand-in ffmpeg that writes
// down the arguments it was given and waits to be stopped: the argument
// lists, the slots' life cycle, the stop signal and the refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/child_process.hpp"
#include "streaming/encoder.hpp"
#include "support/stand_in_programs.hpp"
#include "stream_support.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::StandInPrograms;
using Strings = std::vector<std::string>;

// Puts a shell script in the place of ffmpeg, so the tests can read the exact arguments of each
// run and the signal that ended it without capturing anything. The commands find it by name as
// they would the real program.
class CaptureCommandsTest : public test::StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        ::setenv("DISPLAY", ":77", 1);
        notes_ = home_ / "notes";
        fs::create_directories(notes_);
        // Each run writes its arguments (NUL-separated) to a new file, and
        // notes the signal that stopped it.
        programs_.add("ffmpeg", "n=$(ls " + notes_.string() + " | grep -c args)\n" +  //
                                    "printf '%s\\0' \"$@\" > " + notes_.string() + "/args.$n\n" + "trap 'echo INT > " +
                                    notes_.string() + "/signal; kill $p; exit 255' INT\n" + "sleep 30 & p=$!\nwait $p");
    }
    // The arguments of the `n`th run (from 0).
    Strings run_args(int n) const {
        const auto file = notes_ / ("args." + std::to_string(n));
        // The start command may return before the script has written anything, and the shell
        // creates the file empty before filling it, so both existence and size are waited for.
        EXPECT_TRUE(eventually([&] { return fs::exists(file) && fs::file_size(file) > 0; })) << file;
        std::ifstream in(file, std::ios::binary);
        Strings args;
        // Splitting on NUL keeps spaces, quotes and even empty arguments intact, and the final NUL
        // does not add an extra argument.
        for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
        return args;
    }
    // Counts the files from args.0 up to the first gap and does not wait. It serves to show that a
    // refused command launched nothing.
    int runs() const {
        int n = 0;
        while (fs::exists(notes_ / ("args." + std::to_string(n)))) ++n;
        return n;
    }
    json capture(json args) { return ok("stream_capture_start", std::move(args)); }

    fs::path notes_;
    // Placed ahead of the system's programs rather than alone, since the script itself calls ls,
    // grep and sleep.
    StandInPrograms programs_{StandInPrograms::Place::First};
};

Strings cat(std::initializer_list<Strings> parts) {
    Strings all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Writes the MP4 header at the start and then a fragment from each key frame, flushing packet by
// packet. The file can therefore be read while it grows, whereas a plain MP4 gets its index only
// at the end.
const Strings kGrowingMp4 = {"-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1"};

// The screen is input 0, and :77 is the display set in `SetUp`. The option -y lets ffmpeg write
// over an existing file without asking.
Strings desktop(const std::string& rate) {
    return {"-y", "-f", "x11grab", "-framerate", rate, "-i", ":77"};
}
// The key-frame interval equals the frame rate, which gives one key frame, and so about one
// fragment, per second.
Strings recording_codec(const std::string& rate) {
    return {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "28", "-pix_fmt", "yuv420p", "-g", rate};
}
// `input` is the camera's place among the inputs: 1 without a microphone, 2 with one. W and H are
// the screen's size, w and h the scaled camera's, so on a 1280x720 screen "W-w-10" gives 1280 -
// 320 - 10 = 950 and "H-h-10" gives 530. Mapping [vout] explicitly turns off ffmpeg's own choice
// of streams, which is why a microphone then needs a map of its own.
Strings overlay(int input, const std::string& x, const std::string& y) {
    return {"-filter_complex",
            "[" + std::to_string(input) + ":v]scale=320:180[cam];[0:v][cam]overlay=x=" + x + ":y=" + y + "[vout]",
            "-map", "[vout]"};
}

TEST_F(CaptureCommandsTest, RecordingArgumentLists) {
    const std::string mic = "alsa_input.usb-Blue Yeti (USB) \"pro\"";  // spaces, brackets, quotes: one argument
    const std::string cam = "/dev/video0";
    struct Case {
        json args;
        Strings expected;  // without the file, which comes last
    };
    // The rate is held between 1 and 60, so 0 becomes 1 and both 90 and 120 become 60. A null
    // device counts as absent, but an empty microphone name is still passed on as a source. "-map
    // 1:a" appears only when camera and microphone are both present.
    const Case cases[] = {
        {{{"fps", 30}}, cat({desktop("30"), recording_codec("30"), kGrowingMp4})},
        {{{"fps", 0}}, cat({desktop("1"), recording_codec("1"), kGrowingMp4})},
        {{{"fps", 90}}, cat({desktop("60"), recording_codec("60"), kGrowingMp4})},
        {{{"fps", 120}, {"audioDeviceId", mic}, {"webcamDeviceId", nullptr}},
         cat({desktop("60"), {"-f", "pulse", "-i", mic}, recording_codec("60"), {"-c:a", "aac"}, kGrowingMp4})},
        {{{"fps", 30}, {"webcamDeviceId", cam}, {"webcamPosition", "tl"}},
         cat({desktop("30"), {"-f", "v4l2", "-i", cam}, overlay(1, "10", "10"), recording_codec("30"), kGrowingMp4})},
        {{{"fps", 30}, {"audioDeviceId", "qzn_mic.monitor"}, {"webcamDeviceId", cam}, {"webcamPosition", "TR"}},
         cat({desktop("30"),
              {"-f", "pulse", "-i", "qzn_mic.monitor", "-f", "v4l2", "-i", cam},
              overlay(2, "W-w-10", "H-h-10"),
              {"-map", "1:a"},
              recording_codec("30"),
              {"-c:a", "aac"},
              kGrowingMp4})},
        {{{"fps", 30}, {"audioDeviceId", ""}},
         cat({desktop("30"), {"-f", "pulse", "-i", ""}, recording_codec("30"), {"-c:a", "aac"}, kGrowingMp4})},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto path = capture(c.args).get<std::string>();
        // The index advances with the script's own numbering, so each case must launch exactly one
        // run.
        auto args = run_args(n++);
        ASSERT_FALSE(args.empty());
        // The output path comes last and varies from run to run, so it is compared with the reply
        // and removed before the fixed part is checked.
        EXPECT_EQ(args.back(), path);
        args.pop_back();
        EXPECT_EQ(args, c.expected) << c.args.dump();
        EXPECT_EQ(fs::path(path).parent_path(), recordings());
        EXPECT_TRUE(fs::path(path).filename().string().starts_with("quenzo_stream_")) << path;
        // Frees the slot; the next case's start would otherwise be refused as already running.
        EXPECT_EQ(ok("stream_capture_stop"), nullptr);
    }
}

TEST_F(CaptureCommandsTest, CameraCorners) {
    struct Case {
        json position;
        std::string x, y;
    };
    // The corner codes match in lower case only. An upper-case code, another spelling, an empty
    // string or null all fall back to the bottom right.
    const Case cases[] = {
        {"tl", "10", "10"},         {"tr", "W-w-10", "10"},        {"bl", "10", "H-h-10"},
        {"br", "W-w-10", "H-h-10"}, {"BL", "W-w-10", "H-h-10"},    {"top-left", "W-w-10", "H-h-10"},
        {"", "W-w-10", "H-h-10"},   {nullptr, "W-w-10", "H-h-10"},
    };
    int n = 0;
    for (const auto& c : cases) {
        capture({{"fps", 30}, {"webcamDeviceId", "/dev/video3"}, {"webcamPosition", c.position}});
        const auto args = run_args(n++);
        // The screen takes arguments 0 to 6 and the camera input 7 to 10, so the four overlay
        // arguments are 11 to 14.
        EXPECT_EQ(Strings(args.begin() + 11, args.begin() + 15), overlay(1, c.x, c.y)) << c.position.dump();
        ok("stream_capture_stop");
    }
}

TEST_F(CaptureCommandsTest, LiveStreamArgumentLists) {
    // The buffer of 5000k holds two seconds at the maximum rate of 2500k.
    const Strings flv_codec = {"-c:v",     "libx264", "-preset",  "veryfast", "-b:v",     "2500k",
                               "-maxrate", "2500k",   "-bufsize", "5000k",    "-pix_fmt", "yuv420p"};
    const Strings live_audio = {"-c:a", "aac", "-b:a", "128k", "-ar", "44100"};
    // A scene threshold of 0 stops the encoder from adding key frames at scene cuts, which keeps
    // their spacing regular.
    auto keys = [](const char* g, const char* min) {
        return Strings{"-g", g, "-keyint_min", min, "-sc_threshold", "0"};
    };
    struct Case {
        json args;
        Strings expected;
    };
    const std::string url = "rtmp://127.0.0.1:1935/live/s3cr3t";
    // The screen's rate is clamped but the key-frame values are not: asking for 120 grabs at 60
    // and still gives an interval of 2 x 120 = 240 with a minimum of 120. The address is passed on
    // unchanged as the last argument.
    const Case cases[] = {
        {{{"rtmpUrl", url}, {"fps", 30}}, cat({desktop("30"), flv_codec, keys("60", "30"), {"-f", "flv", url}})},
        // The key-frame cadence follows the rate as asked.
        {{{"rtmpUrl", url}, {"fps", 0}}, cat({desktop("1"), flv_codec, keys("0", "0"), {"-f", "flv", url}})},
        {{{"rtmpUrl", url}, {"fps", 120}}, cat({desktop("60"), flv_codec, keys("240", "120"), {"-f", "flv", url}})},
        {{{"rtmpUrl", "rtmps://live.example.test/app/k"}, {"fps", 30}, {"audioDeviceId", "mic 1"}},
         cat({desktop("30"),
              {"-f", "pulse", "-i", "mic 1"},
              flv_codec,
              keys("60", "30"),
              live_audio,
              {"-f", "flv", "rtmps://live.example.test/app/k"}})},
        {{{"rtmpUrl", url},
          {"fps", 30},
          {"audioDeviceId", "m"},
          {"webcamDeviceId", "/dev/video1"},
          {"webcamPosition", "bl"}},
         cat({desktop("30"),
              {"-f", "pulse", "-i", "m", "-f", "v4l2", "-i", "/dev/video1"},
              overlay(2, "10", "H-h-10"),
              {"-map", "1:a"},
              flv_codec,
              keys("60", "30"),
              live_audio,
              {"-f", "flv", url}})},
        // Nothing after the scheme is left to ffmpeg.
        {{{"rtmpUrl", "rtmp://"}, {"fps", 30}},
         cat({desktop("30"), flv_codec, keys("60", "30"), {"-f", "flv", "rtmp://"}})},
    };
    int n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(ok("stream_rtmp_start", c.args), nullptr);
        EXPECT_EQ(run_args(n++), c.expected) << c.args.dump();
        EXPECT_EQ(ok("stream_rtmp_stop"), nullptr);
    }
}

TEST_F(CaptureCommandsTest, RecordingLifeCycle) {
    EXPECT_EQ(ok("stream_get_output_path"), nullptr);
    EXPECT_EQ(ok("stream_capture_status"), false);
    EXPECT_EQ(err("stream_capture_stop"), "Aucune capture en cours.");
    const auto first = capture({{"fps", 30}});
    EXPECT_EQ(err("stream_capture_start", {{"fps", 30}}), "Une capture est déjà en cours.");
    EXPECT_EQ(ok("stream_capture_status"), true);
    EXPECT_EQ(ok("stream_get_output_path"), first);
    // Called for its wait, not its result: the script has to be up and running before the stop
    // arrives, or there would be no signal to read.
    run_args(0);
    EXPECT_EQ(ok("stream_capture_stop"), nullptr);
    // The stop asks the encoder to finish its file rather than killing it.
    std::string signal;
    // Read without waiting, so the script's note must already be on disk when the stop command
    // returns.
    std::ifstream(notes_ / "signal") >> signal;
    EXPECT_EQ(signal, "INT");
    EXPECT_EQ(ok("stream_capture_status"), false);
    EXPECT_EQ(err("stream_capture_stop"), "Aucune capture en cours.");
    EXPECT_EQ(ok("stream_get_output_path"), first);  // kept after the stop
    // A second recording in the same second gets a name of its own.
    const auto second = capture({{"fps", 30}});
    EXPECT_NE(second, first);
    EXPECT_EQ(ok("stream_get_output_path"), second);
    ok("stream_capture_stop");
    struct stat st {};
    ASSERT_EQ(::stat(recordings().c_str(), &st), 0);
    // The mask drops the file-type bits; what remains says the recordings folder is open to its
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(CaptureCommandsTest, AnEncoderThatDiesKeepsItsSlotUntilTheNextStatus) {
    // Replaces the waiting script with one that fails immediately, like an encoder that cannot
    // open its input.
    programs_.add("ffmpeg", "exit 1");
    capture({{"fps", 30}, {"audioDeviceId", "no such source"}});
    ::usleep(200000);
    // A start looks at whether the slot is filled and not at whether its process still lives. The
    // status call below is what notices the exit and empties the slot, after which a new start
    // goes through.
    EXPECT_EQ(err("stream_capture_start", {{"fps", 30}}), "Une capture est déjà en cours.");
    EXPECT_EQ(ok("stream_capture_status"), false);
    capture({{"fps", 30}});
    // A stop of an encoder that already ended succeeds and empties the slot.
    ::usleep(200000);
    EXPECT_EQ(ok("stream_capture_stop"), nullptr);
    EXPECT_EQ(err("stream_capture_stop"), "Aucune capture en cours.");
}

TEST_F(CaptureCommandsTest, LiveStreamRefusalsAndTheTwoSlotsApart) {
    const json live = {{"rtmpUrl", "rtmp://127.0.0.1/live/k"}, {"fps", 30}};
    const std::string bad_url = "URL invalide : doit commencer par rtmp:// ou rtmps://";
    for (const char* url : {"RTMP://h/x", "http://h/x", " rtmp://h/x", "rtmpx://h", ""}) {
        EXPECT_EQ(err("stream_rtmp_start", {{"rtmpUrl", url}, {"fps", 30}}), bad_url) << url;
    }
    EXPECT_EQ(runs(), 0);
    EXPECT_EQ(ok("stream_rtmp_start", live), nullptr);
    EXPECT_EQ(err("stream_rtmp_start", live), "Un stream live est déjà en cours.");
    // The address is checked before the running stream.
    EXPECT_EQ(err("stream_rtmp_start", {{"rtmpUrl", "RTMP://h/x"}, {"fps", 30}}), bad_url);
    // Recording and live stream each have a slot, so this start succeeds while the stream runs,
    // and stopping the recording leaves the stream up.
    capture({{"fps", 30}});
    EXPECT_EQ(ok("stream_rtmp_status"), true);
    EXPECT_EQ(ok("stream_capture_status"), true);
    EXPECT_EQ(ok("stream_capture_stop"), nullptr);
    EXPECT_EQ(ok("stream_rtmp_status"), true);
    EXPECT_EQ(ok("stream_rtmp_stop"), nullptr);
    EXPECT_EQ(ok("stream_rtmp_status"), false);
    EXPECT_EQ(err("stream_rtmp_stop"), "Aucun stream live en cours.");
}

TEST_F(CaptureCommandsTest, NothingStartsWithoutADisplayOrAnEncoder) {
    ::unsetenv("DISPLAY");
    const std::string no_display = "Capture d'écran indisponible : aucun affichage X11.";
    EXPECT_EQ(err("stream_capture_start", {{"fps", 30}}), no_display);
    EXPECT_EQ(err("stream_rtmp_start", {{"rtmpUrl", "rtmp://h/x"}, {"fps", 30}}), no_display);
    ::setenv("DISPLAY", "", 1);
    // An empty DISPLAY is treated like a missing one.
    EXPECT_EQ(err("stream_capture_start", {{"fps", 30}}), no_display);
    EXPECT_EQ(runs(), 0);
    EXPECT_TRUE(recorded("quenzo_stream_").empty());
    ::setenv("DISPLAY", ":77", 1);
    {
        // Within this block no ffmpeg can be found, so the start gets past the display check and
        // fails at the launch itself.
        StandInPrograms nothing(StandInPrograms::Place::Only);
        EXPECT_EQ(err("stream_capture_start", {{"fps", 30}}), "ffmpeg_spawn_failed: program not found");
        EXPECT_EQ(err("stream_rtmp_start", {{"rtmpUrl", "rtmp://h/x"}, {"fps", 30}}),
                  "ffmpeg_spawn_failed: program not found");
    }
    EXPECT_EQ(ok("stream_capture_status"), false);
    EXPECT_EQ(ok("stream_rtmp_status"), false);
    EXPECT_TRUE(recorded("quenzo_stream_").empty());  // the reserved name went with the failed start
    // A temporary folder whose name is not UTF-8 cannot be handed to the page.
    const auto odd = home_ / "tmp\xff";
    fs::create_directories(odd);
    ::setenv("TMPDIR", odd.c_str(), 1);
    EXPECT_EQ(err("stream_capture_start", {{"fps", 30}}), "invalid_path");
    ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
    EXPECT_EQ(runs(), 0);
    // None of the failed starts above was recorded as the last output path.
    EXPECT_EQ(ok("stream_get_output_path"), nullptr);
}

TEST_F(CaptureCommandsTest, ArgumentsAreCheckedBeforeTheBody) {
    EXPECT_THAT(err("stream_capture_start", json::object()), ::testing::HasSubstr("missing required key fps"));
    // Compares the first 40 characters only, which name the argument and the start of the command,
    // and leaves the rest of the message open.
    EXPECT_EQ(err("stream_rtmp_start", {{"rtmpUrl", "rtmp://h/x"}, {"fps", -1}}).substr(0, 40),
              "invalid args `fps` for command `stream_r");
    EXPECT_EQ(runs(), 0);
}

TEST_F(CaptureCommandsTest, ABrokenSlotAnswersLockError) {
    auto manager = backend_->runtime.states.find<StreamingManager>();
    // The flag makes the slot act as if its lock were unusable. It is set on the manager held by
    // the backend, the same one the commands use, so status, start and stop all report it.
    manager->process.broken = true;
    EXPECT_EQ(err("stream_capture_status"), "lock_error");
    EXPECT_EQ(err("stream_capture_start", {{"fps", 30}}), "lock_error");
    EXPECT_EQ(err("stream_capture_stop"), "lock_error");
    // Only the last path's lock unusable: the encoder still starts and is held.
    manager->process.broken = false;
    manager->last_output_broken = true;
    // The error comes after the launch, when the path is to be stored. A caller can thus get
    // "lock_error" and still have a recording running that needs a stop.
    EXPECT_EQ(err("stream_capture_start", {{"fps", 30}}), "lock_error");
    EXPECT_EQ(ok("stream_capture_status"), true);
    EXPECT_EQ(err("stream_get_output_path"), "lock_error");
    EXPECT_EQ(ok("stream_capture_stop"), nullptr);
}

TEST_F(CaptureCommandsTest, TheRecordingsFolderMustBeOurs) {
    const std::string refused = "Dossier des enregistrements refusé : " + recordings().string() +
                                " n'est pas un dossier à toi (lien ou autre propriétaire).";
    fs::create_directories(home_ / "elsewhere");
    // The link is refused even though the folder it points to was created by the same user.
    fs::create_directory_symlink(home_ / "elsewhere", recordings());
    EXPECT_EQ(err("stream_capture_start", {{"fps", 30}}), refused);
    // The default path for highlights goes through the same folder check.
    EXPECT_EQ(err("highlights_default_output_path", {{"label", "x"}}), refused);
    // Removes the link and not its target, so that a real folder can take the name.
    fs::remove(recordings());
    fs::create_directory(recordings());
    // Giving a folder to another user requires root on Linux, so the test stops here without that
    // right.
    ASSERT_EQ(::chown(recordings().c_str(), 65534, 65534), 0);  // nobody's
    EXPECT_EQ(err("stream_capture_start", {{"fps", 30}}), refused);
    EXPECT_EQ(runs(), 0);
    // Our own folder left open to others is made private again.
    ASSERT_EQ(::chown(recordings().c_str(), ::geteuid(), ::getegid()), 0);
    ::chmod(recordings().c_str(), 0777);
    // Ownership is in order again, so the start succeeds, and it also narrows the folder's mode
    // from 0777 to 0700.
    capture({{"fps", 30}});
    struct stat st {};
    ::stat(recordings().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ok("stream_capture_stop");
}

}  // namespace
}  // namespace qzn
