// Real recordings and live streams: ffmpeg grabs a virtual X screen with a
// PulseAudio null sink as microphone; ffprobe reads what was written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/child_process.hpp"
#include "streaming/capture.hpp"
#include "stream_support.hpp"
#include "support/free_port.hpp"
#include "support/pulse_sink.hpp"
#include "support/xvfb.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::probe_codecs;
using test::probe_duration;
using ::testing::Contains;
using ::testing::ElementsAre;

// Whether something listens on the loopback TCP `port` (read from the
// kernel's table, so the one connection a receiver takes is not used up).
bool listening(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local.ends_with(wanted) && state == "0A") return true;
    }
    return false;
}

class CaptureLiveTest : public test::StreamTest {
protected:
    static void SetUpTestSuite() {
        auto [pid, display] = test::start_xvfb("1280x720x24");
        xvfb_pid_ = pid;
        display_ = ":" + display;
    }
    static void TearDownTestSuite() { test::stop_xvfb(xvfb_pid_); }
    void SetUp() override {
        StreamTest::SetUp();
        ASSERT_GT(xvfb_pid_, 0) << "Xvfb did not start";
        ::setenv("DISPLAY", display_.c_str(), 1);
        sink_ = std::make_unique<test::PulseSink>();
        ASSERT_TRUE(sink_->ready()) << "pulseaudio did not start";
    }
    void TearDown() override {
        sink_.reset();
        StreamTest::TearDown();
    }
    static inline pid_t xvfb_pid_ = -1;
    static inline std::string display_;
    std::unique_ptr<test::PulseSink> sink_;
};

TEST_F(CaptureLiveTest, RecordCutAClipWhileItGrowsAndStop) {
    const fs::path recording =
        ok("stream_capture_start", {{"fps", 30}, {"audioDeviceId", sink_->source()}}).get<std::string>();
    // The encoder takes a moment to open its inputs; once its first fragments
    // are on disk, the file can be cut while it grows.
    ASSERT_TRUE(eventually([&] { return fs::file_size(recording) > 4096; }, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ASSERT_EQ(ok("stream_capture_status"), true);
    // A clip of the running recording, cut while it is still written.
    const auto clip = ok("highlights_default_output_path", {{"label", "live"}}).get<std::string>();
    EXPECT_EQ(ok("stream_clip_trim",
                 {{"inputPath", recording.string()}, {"outputPath", clip}, {"startMs", 0}, {"endMs", 1500}}),
              clip);
    EXPECT_THAT(probe_codecs(clip), Contains("h264"));
    EXPECT_GT(probe_duration(clip), 0.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(ok("stream_capture_stop"), nullptr);
    EXPECT_EQ(ok("stream_capture_status"), false);
    EXPECT_THAT(probe_codecs(recording), ElementsAre("h264", "aac"));
    EXPECT_GT(probe_duration(recording), 2.0);
    EXPECT_GT(ok("highlights_file_size", {{"path", clip}}).get<std::int64_t>(), 0);
}

TEST_F(CaptureLiveTest, ADeadEncoderFreesItsSlotAtTheNextStatus) {
    ok("stream_capture_start", {{"fps", 30}, {"audioDeviceId", "no_such_source"}});
    EXPECT_TRUE(eventually([&] { return ok("stream_capture_status") == false; }));
    const fs::path recording = ok("stream_capture_start", {{"fps", 10}}).get<std::string>();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(ok("stream_capture_stop"), nullptr);
    EXPECT_THAT(probe_codecs(recording), ElementsAre("h264"));
}

TEST_F(CaptureLiveTest, LiveStreamReachesAnRtmpReceiver) {
    const int port = test::free_tcp_port();
    const auto received = home_ / "received.flv";
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(port) + "/live/test-key";
    auto receiver = spawn_process(
        {"ffmpeg", "-v", "fatal", "-y", "-listen", "1", "-i", url, "-c", "copy", received.string()}, false);
    ASSERT_TRUE(eventually([&] { return listening(port); })) << "the receiver did not listen";
    EXPECT_EQ(ok("stream_rtmp_start", {{"rtmpUrl", url}, {"fps", 30}, {"audioDeviceId", sink_->source()}}), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(ok("stream_rtmp_status"), true);
    EXPECT_EQ(ok("stream_rtmp_stop"), nullptr);
    // The receiver ends when the stream does.
    EXPECT_TRUE(eventually([&] { return !receiver.running(); }, std::chrono::seconds(15)));
    if (receiver.pid > 0) receiver.kill_and_wait();
    EXPECT_THAT(probe_codecs(received), ElementsAre("h264", "aac"));
    EXPECT_GT(probe_duration(received), 1.0);
}

// No camera here: the camera's input is swapped for a test pattern, the rest
// of the recording's arguments (overlay graph, maps, codecs) run as built.
TEST_F(CaptureLiveTest, TheCameraOverlayGraphRuns) {
    for (const bool with_microphone : {false, true}) {
        const auto file = home_ / (with_microphone ? "overlay-mic.mp4" : "overlay.mp4");
        CaptureRequest request{30, std::nullopt, "/dev/video9", "tr"};
        if (with_microphone) request.microphone = sink_->source();
        auto args = recording_args(request, file);
        const auto v4l2 = std::find(args.begin(), args.end(), "v4l2");
        ASSERT_NE(v4l2, args.end());
        *v4l2 = "lavfi";
        *(v4l2 + 2) = "testsrc=size=640x480:rate=30";
        args.insert(args.end() - 1, {"-t", "2"});
        args.insert(args.begin(), "ffmpeg");
        const auto run = run_program(args, std::chrono::seconds(60));
        ASSERT_EQ(run.exit_code, 0) << run.error_output;
        if (with_microphone) {
            EXPECT_THAT(probe_codecs(file), ElementsAre("h264", "aac"));
        } else {
            EXPECT_THAT(probe_codecs(file), ElementsAre("h264"));
        }
        const auto size = run_program({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                       "stream=width,height", "-of", "csv=p=0", file.string()},
                                      std::chrono::seconds(30));
        EXPECT_EQ(size.output, "1280,720\n");  // the desktop's size, the camera drawn inside it
    }
}

TEST_F(CaptureLiveTest, TheSinkIsListedAsAMicrophone) {
    const auto devices = ok("stream_list_audio_devices");
    EXPECT_THAT(devices, Contains(json{{"name", "Monitor of Micro de test"}, {"id", sink_->source()}}))
        << devices.dump();
}

}  // namespace
}  // namespace qzn
