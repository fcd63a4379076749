/*
 * Drives the multistream commands through the backend and checks both the argument list given to
 * the encoder and, with real encoders, what an RTMP receiver records. A test saves stream keys
 * under ids of its own, builds start arguments from those ids and destination URLs, starts, looks
 * at the outcome and stops. Two forms are covered: a desktop capture when the source URL is null,
 * and a relay when it holds a URL. The backend holds one encoder at a time, so a test must stop
 * it, or let a status call reap it, before it can start another.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <future>

#include "platform/child_process.hpp"
#include "streaming/multistream.hpp"
#include "stream_support.hpp"
#include "streaming_support.hpp"
#include "support/call.hpp"
#include "support/pulse_sink.hpp"
#include "support/rtmp_receiver.hpp"
#include "support/xvfb.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The credential store is shared by every test program of the run: the ids
// carry this process's number, and every key saved here is deleted after.
class MultistreamTest : public test::BackendTest {
protected:
    // Cleanup goes through call() and ignores failures, because a test may already have deleted
    // its key or stopped its encoder. The stop is sent only when status reports a running encoder,
    // since a stop with none answers an error. The backend is torn down last because both loops of
    // cleanup still need it.
    void TearDown() override {
        for (const auto& id : saved_) call("multistream_delete_key", {{"destinationId", id}});
        if (call("multistream_status").value.value("running", false)) call("multistream_stop");
        BackendTest::TearDown();
    }
    // The process number keeps ids of test programs running at the same time apart: "a" in process
    // 4321 becomes "a-4321". The same name gives the same id throughout one process, so a second
    // with_key() with that name addresses the same stored entry.
    std::string id(const std::string& name) const { return name + "-" + std::to_string(::getpid()); }
    // Saves `key` under the destination named `name`; answers its id.
    std::string with_key(const std::string& name, const std::string& key) {
        // The save must answer null, but a failed expectation does not stop the helper. The id is
        // then noted for deletion all the same, and deleting an id that holds nothing is accepted.
        const auto destination = id(name);
        EXPECT_EQ(ok("multistream_save_key", {{"destinationId", destination}, {"streamKey", key}}), nullptr);
        saved_.push_back(destination);
        return destination;
    }
    // A destination carries an id and a URL but never the key. The start command looks the key up
    // under the id and appends it to the URL.
    static json destination(const std::string& id, const std::string& url) {
        return {{"id", id}, {"rtmp_url_base", url}};
    }
    // A null sourceUrl selects the desktop capture. Device fields are left out here, which means
    // no microphone and no camera; tests add them to the returned object.
    json capture(json destinations, std::uint32_t fps = 30) {
        return {{"sourceUrl", nullptr}, {"fps", fps}, {"destinations", std::move(destinations)}};
    }
    json status() { return ok("multistream_status"); }

    // Ids to delete in TearDown. An id must be listed here by whichever test saves a key under it,
    // or the key outlives the run in the shared store.
    std::vector<std::string> saved_;
};

// Checks the capture form word for word, in order, because the position of an option decides which
// input or output ffmpeg applies it to. Each case changes a few fields of one base request and
// states the full list expected from it.
TEST_F(MultistreamTest, CaptureFormArgumentLists) {
    test::RecordingEncoder encoder;
    // The display name must reappear as the x11grab input, so the fixed value ":77" makes the
    // expected list independent of the machine running the test.
    test::ScopedEnv display("DISPLAY", ":77");
    const auto a = with_key("a", "key-a");
    const std::string target = "[f=flv:onfail=ignore]rtmp://one.test/live/key-a";
    const Strings desktop = {"-y", "-f", "x11grab", "-framerate"};
    const Strings video = {"-c:v",  "libx264",  "-preset", "veryfast", "-b:v",
                           "2500k", "-maxrate", "2500k",   "-bufsize", "5000k"};
    const Strings audio = {"-c:a", "aac", "-b:a", "128k", "-ar", "44100"};
    // Builds the expected list in the encoder's order: desktop input, device inputs, stream maps,
    // video options, key-frame options, audio options, tee output. The capture rate is passed
    // apart from the key-frame numbers because they come from different values. A request for 90
    // fps is captured at 60, yet gives -g 180 (twice 90) and -keyint_min 90; a request for 0
    // captures at 1 with both numbers at 0.
    auto expected = [&](const std::string& rate, const Strings& devices, const Strings& maps, const std::string& g,
                        const std::string& keyint_min, bool with_audio) {
        Strings out = desktop;
        out.insert(out.end(), {rate, "-i", ":77"});
        out.insert(out.end(), devices.begin(), devices.end());
        out.insert(out.end(), maps.begin(), maps.end());
        out.insert(out.end(), video.begin(), video.end());
        out.insert(out.end(), {"-g", g, "-keyint_min", keyint_min, "-sc_threshold", "0"});
        // Audio options belong to the list only when a microphone is mapped; a camera alone brings
        // none.
        if (with_audio) out.insert(out.end(), audio.begin(), audio.end());
        out.insert(out.end(), {"-f", "tee", target});
        return out;
    };
    // The spaces and parentheses are deliberate: the name must arrive as a single argument with no
    // quoting added.
    const std::string mic = "alsa_input.usb-Blue Yeti (Stereo).analog";
    // Default camera placement, bottom right with a margin of 10 pixels. The camera is input 1
    // here because no microphone comes before it; with a microphone the camera moves to input 2
    // and the filter starts with [2:v], as the top-left case expects.
    const std::string overlay_br = "[1:v]scale=320:180[cam];[0:v][cam]overlay=x=W-w-10:y=H-h-10[vout]";
    struct Case {
        const char* label;
        json extra;
        Strings args;
    };
    // In the case with both devices the maps are written at the end of the device list and the map
    // list is left empty; the joined result is the same. The null-device case must give the same
    // list as the case with no device fields at all.
    const Case cases[] = {
        {"30 fps, no device", json::object(), expected("30", {}, {"-map", "0:v"}, "60", "30", false)},
        {"0 fps captures at 1 with no key-frame interval",
         {{"fps", 0}},
         expected("1", {}, {"-map", "0:v"}, "0", "0", false)},
        {"90 fps captures at 60, key frames from 90",
         {{"fps", 90}},
         expected("60", {}, {"-map", "0:v"}, "180", "90", false)},
        {"120 fps", {{"fps", 120}}, expected("60", {}, {"-map", "0:v"}, "240", "120", false)},
        {"microphone with a spaced name stays one argument",
         {{"audioDeviceId", mic}},
         expected("30", {"-f", "pulse", "-i", mic}, {"-map", "0:v", "-map", "1:a"}, "60", "30", true)},
        {"camera alone maps the overlay",
         {{"webcamDeviceId", "/dev/video4"}},
         expected("30", {"-f", "v4l2", "-i", "/dev/video4", "-filter_complex", overlay_br}, {"-map", "[vout]"}, "60",
                  "30", false)},
        {"camera top-left with microphone",
         {{"audioDeviceId", "mic"}, {"webcamDeviceId", "/dev/video0"}, {"webcamPosition", "tl"}},
         expected("30",
                  {"-f", "pulse", "-i", "mic", "-f", "v4l2", "-i", "/dev/video0", "-filter_complex",
                   "[2:v]scale=320:180[cam];[0:v][cam]overlay=x=10:y=10[vout]", "-map", "[vout]", "-map", "1:a"},
                  {}, "60", "30", true)},
        {"null devices are none",
         {{"audioDeviceId", nullptr}, {"webcamDeviceId", nullptr}},
         expected("30", {}, {"-map", "0:v"}, "60", "30", false)},
    };
    for (const auto& c : cases) {
        auto args = capture(json::array({destination(a, "rtmp://one.test/live/")}));
        // Fields of the case replace those of the base request, so {"fps", 0} overrides the
        // default 30 while the destination stays.
        for (const auto& [key, value] : c.extra.items()) args[key] = value;
        ASSERT_EQ(ok("multistream_start", args), nullptr) << c.label;
        EXPECT_EQ(encoder.args(), c.args) << c.label;
        // Stopping inside the loop is required: the next case's start would otherwise be refused
        // because an encoder already holds the place.
        EXPECT_EQ(ok("multistream_stop"), nullptr) << c.label;
        encoder.forget();
    }
}

// The relay copies its input without encoding, so neither the frame rate nor any video option
// appears in the list although fps is sent. One tee argument carries the outputs, joined by bars,
// each with its own onfail=ignore.
TEST_F(MultistreamTest, RelayFormAndTeeTarget) {
    test::RecordingEncoder encoder;
    const auto a = with_key("a", "key-a");
    const auto b = with_key("b", "k?b=1&x");
    ok("multistream_start", {{"sourceUrl", "rtmp://in.test/app/feed"},
                             {"fps", 30},
                             {"destinations",
                              {destination(a, "rtmp://one.test/li\\ve/"), destination(b, "rtmps://two.test/app"),
                               destination(a, "rtmp://three.test/x/")}}});
    // No backslash, the key straight after the URL, the same id twice gives
    // two outputs and is listed twice.
    EXPECT_EQ(encoder.args(),
              (Strings{"-y", "-re", "-i", "rtmp://in.test/app/feed", "-c", "copy", "-map", "0", "-f", "tee",
                       "[f=flv:onfail=ignore]rtmp://one.test/live/key-a|[f=flv:onfail=ignore]rtmps://two.test/"
                       "appk?b=1&x|[f=flv:onfail=ignore]rtmp://three.test/x/key-a"}));
    // Ids are reported in the order of the request and are not merged, so a appears on both sides
    // of b.
    EXPECT_EQ(status().dump(), json({{"running", true}, {"active_destination_ids", {a, b, a}}}).dump());
    // The relay needs no display.
    EXPECT_EQ(ok("multistream_stop"), nullptr);
}

// Each refusal must come before anything is launched. The cases pair one bad field with otherwise
// valid input, so that the sentence answered can be traced to that field.
TEST_F(MultistreamTest, BadInputStartsNothing) {
    test::RecordingEncoder encoder;
    test::ScopedEnv display("DISPLAY", ":77");
    const auto good = with_key("good", "key-good");
    // Saving accepts an empty key and a key with tee characters; both are refused only when a
    // start reads them. This lets the test tell a stored empty key ("Stream key vide") from an id
    // with no key ("Aucune stream key enregistrée").
    const auto empty = with_key("empty", "");
    // A bar separates tee outputs, so this key, if joined to the URL unchecked, would add a second
    // output to the target. The message names the id and does not repeat the key.
    const auto piped = with_key("piped", "key|[f=flv]rtmp://elsewhere/x");
    // Uses id() rather than with_key(), so the store has no entry for it.
    const auto missing = id("missing");
    const auto ok_dest = destination(good, "rtmp://one.test/live/");
    struct Case {
        const char* label;
        json args;
        std::string error;
    };
    // An empty source is not the same as a null one: "" selects the relay form and fails its URL
    // check, while null would capture the desktop. Scheme checks are case-sensitive for both
    // source and destination. Where a valid destination stands first, the case shows that one good
    // entry does not let the start go ahead without the bad one.
    const Case cases[] = {
        {"no destination", capture(json::array()), "Au moins une destination activée requise."},
        {"second destination with another scheme names it",
         capture({ok_dest, destination(good, "http://two.test/live/")}),
         "URL destination invalide : http://two.test/live/"},
        {"scheme in capitals", capture({destination(good, "RTMP://h/x")}), "URL destination invalide : RTMP://h/x"},
        {"bar in the URL", capture({destination(good, "rtmp://h/a|rtmp://evil/b")}),
         "URL destination contient un caractère réservé tee (|, [, ]) : rtmp://h/a|rtmp://evil/b"},
        {"bracket in the URL", capture({destination(good, "rtmp://h/[x]/")}),
         "URL destination contient un caractère réservé tee (|, [, ]) : rtmp://h/[x]/"},
        {"tee characters in the key", capture({destination(piped, "rtmp://h/x/")}),
         "Stream key contient un caractère réservé tee (|, [, ]) pour " + piped},
        {"no key saved", capture({ok_dest, destination(missing, "rtmp://h/x/")}),
         "Aucune stream key enregistrée pour " + missing},
        {"empty key", capture({destination(empty, "rtmp://h/x/")}), "Stream key vide pour " + empty},
        {"empty source after the keys",
         {{"sourceUrl", ""}, {"fps", 30}, {"destinations", {ok_dest}}},
         "URL invalide : doit commencer par rtmp:// ou rtmps://"},
        {"source in capitals",
         {{"sourceUrl", "RTMP://h/x"}, {"fps", 30}, {"destinations", {ok_dest}}},
         "URL invalide : doit commencer par rtmp:// ou rtmps://"},
        {"destinations not a list",
         {{"fps", 30}, {"destinations", "rtmp://h/x"}},
         "invalid args `destinations` for command `multistream_start`: invalid type: string \"rtmp://h/x\", "
         "expected a sequence"},
        {"destination without its URL", capture({{{"id", good}}}),
         "invalid args `destinations` for command `multistream_start`: missing field `rtmp_url_base`"},
    };
    for (const auto& c : cases) EXPECT_EQ(err("multistream_start", c.args), c.error) << c.label;
    {
        // Removes DISPLAY for this block and restores it at the closing brace. The same request
        // has a valid destination and key, so the missing display is the one reason left to refuse
        // it.
        test::ScopedEnv no_display("DISPLAY", std::nullopt);
        EXPECT_EQ(err("multistream_start", capture({ok_dest})), "Capture d'écran indisponible : aucun affichage X11.");
    }
    // Checked once after the whole table: a launch by any of the cases above would show here.
    EXPECT_FALSE(encoder.started());
    EXPECT_EQ(status().dump(), json({{"running", false}, {"active_destination_ids", json::array()}}).dump());
}

// Follows the encoder's place through its states: free, held by a running encoder, held by one
// that has ended but was not yet noticed, and free again.
TEST_F(MultistreamTest, OneEncoderAtATimeUntilStatusReapsIt) {
    const auto a = with_key("a", "key-a");
    const auto args = json{{"sourceUrl", "rtmp://in.test/app/feed"},
                           {"fps", 30},
                           {"destinations", {destination(a, "rtmp://one.test/live/")}}};
    // With nothing started yet, stop is an error rather than a silent success. The check is
    // repeated after a stop, to show that the place was really given up.
    EXPECT_EQ(err("multistream_stop"), "Aucun multistream en cours.");
    {
        test::RecordingEncoder encoder;
        ok("multistream_start", args);
        EXPECT_EQ(err("multistream_start", args), "Un multistream est déjà en cours.");
        EXPECT_EQ(status()["active_destination_ids"], json::array({a}));
        EXPECT_EQ(ok("multistream_stop"), nullptr);
        EXPECT_EQ(status().dump(), json({{"running", false}, {"active_destination_ids", json::array()}}).dump());
        EXPECT_EQ(err("multistream_stop"), "Aucun multistream en cours.");
    }
    {
        // An encoder that ends by itself keeps its place until a status call.
        test::RecordingEncoder dies(1);
        ok("multistream_start", args);
        dies.args();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(err("multistream_start", args), "Un multistream est déjà en cours.");
        // This status call reports the end and also frees the place, which is why the same start
        // that was refused one line earlier succeeds below.
        EXPECT_EQ(status().dump(), json({{"running", false}, {"active_destination_ids", json::array()}}).dump());
        dies.forget();
        ok("multistream_start", args);
        dies.args();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // A stop reaps an ended encoder and answers null.
        EXPECT_EQ(ok("multistream_stop"), nullptr);
    }
    {
        // With no ffmpeg to be found, the spawn itself fails. The status check after it makes sure
        // a failed launch does not leave the place taken.
        test::StandInPrograms nothing(test::StandInPrograms::Place::Only);
        EXPECT_EQ(err("multistream_start", args), "ffmpeg_spawn_failed: program not found");
        EXPECT_FALSE(status()["running"].get<bool>());
    }
}

// Guards the step between checking that no encoder runs and recording the new one: if two starts
// could both pass the check, both would succeed. Five rounds give the threads several chances to
// meet there.
TEST_F(MultistreamTest, TwoStartsAtOnceLaunchOneEncoder) {
    test::RecordingEncoder encoder;
    const auto a = with_key("race", "key-race");
    const json args = {{"sourceUrl", "rtmp://in.test/app/feed"},
                       {"fps", 30},
                       {"destinations", {destination(a, "rtmp://one.test/live/")}}};
    for (int round = 0; round < 5; ++round) {
        auto first = std::async(std::launch::async, [&] { return call("multistream_start", args); });
        auto second = std::async(std::launch::async, [&] { return call("multistream_start", args); });
        const auto one = first.get();
        const auto two = second.get();
        // The two results must differ, so exactly one start wins; which one is left open. The
        // error is then read from the loser, whichever it is.
        EXPECT_NE(one.ok, two.ok) << round;
        EXPECT_EQ((one.ok ? two : one).error(), "Un multistream est déjà en cours.") << round;
        EXPECT_EQ(status()["active_destination_ids"], json::array({a}));
        // Frees the place so that the next round starts from the same state.
        EXPECT_EQ(ok("multistream_stop"), nullptr);
    }
}

TEST_F(MultistreamTest, StreamKeysLiveInTheCredentialStore) {
    const auto d = id("keys");
    // Noted before the first save, so a test that fails midway still has its key deleted.
    saved_.push_back(d);
    struct Step {
        const char* label;
        const char* command;
        json args;
        json expected;
    };
    // The steps build on each other and must run in this order. has_key answers false both for no
    // entry and for an empty stored key.
    const Step steps[] = {
        {"nothing saved", "multistream_has_key", {{"destinationId", d}}, false},
        {"deleting nothing", "multistream_delete_key", {{"destinationId", d}}, nullptr},
        {"save", "multistream_save_key", {{"destinationId", d}, {"streamKey", "live_123"}}, nullptr},
        {"saved", "multistream_has_key", {{"destinationId", d}}, true},
        {"other case is another id", "multistream_has_key", {{"destinationId", "KEYS" + d.substr(4)}}, false},
        {"an empty key is stored", "multistream_save_key", {{"destinationId", d}, {"streamKey", ""}}, nullptr},
        {"and counts as none", "multistream_has_key", {{"destinationId", d}}, false},
        {"longest key", "multistream_save_key", {{"destinationId", d}, {"streamKey", std::string(1280, 'k')}}, nullptr},
        {"delete", "multistream_delete_key", {{"destinationId", d}}, nullptr},
        {"deleted", "multistream_has_key", {{"destinationId", d}}, false},
    };
    for (const auto& s : steps) EXPECT_EQ(ok(s.command, s.args), s.expected) << s.label;
    const std::string too_long = "Clé de stream trop longue (max 1280 caractères).";
    // 640 characters outside the basic plane take two UTF-16 units each.
    std::string emoji;
    // 641 of these characters make 1282 UTF-16 units, two over the limit, though they are only 641
    // characters. A limit counted in characters would let them pass.
    for (int i = 0; i < 641; ++i) emoji += "\xF0\x9F\x8E\xAE";
    for (const auto& key : {std::string(1281, 'k'), emoji}) {
        EXPECT_EQ(err("multistream_save_key", {{"destinationId", d}, {"streamKey", key}}), too_long);
    }
    // The key was deleted by the steps above, so false here shows that the refused saves stored
    // nothing.
    EXPECT_EQ(ok("multistream_has_key", {{"destinationId", d}}), false);
}

// Real encoders on a virtual display, to a real RTMP receiver.
class MultistreamLiveTest : public MultistreamTest {
protected:
    void SetUp() override {
        MultistreamTest::SetUp();
        // The display number is known only once the X server has started, so DISPLAY is set after
        // it. If the assertion fails, GoogleTest skips the test body but still runs TearDown,
        // which must therefore cope with an unset display_env_.
        std::tie(xvfb_, display_) = test::start_xvfb("640x360x24");
        ASSERT_FALSE(display_.empty());
        display_env_.emplace("DISPLAY", ":" + display_);
    }
    void TearDown() override {
        // The base class goes first because it stops an encoder that may still be grabbing the
        // display; the server is stopped last.
        MultistreamTest::TearDown();
        display_env_.reset();
        test::stop_xvfb(xvfb_);
    }
    // Waits until the receiver has saved video under `key`.
    static bool holds_video(const test::RtmpReceiver& rtmp, const std::string& app, const std::string& key) {
        return test::eventually(
            [&] {
                // The recording is probed afresh on each try, as the file may not exist or hold a
                // readable stream yet. The wait ends at the first h264 stream found, or fails
                // after 20 seconds.
                const auto codecs = test::probe_codecs(rtmp.recording(app, key));
                return std::find(codecs.begin(), codecs.end(), "h264") != codecs.end();
            },
            std::chrono::seconds(20));
    }

    // As a member it is destroyed after TearDown, so the receiver is still there while the encoder
    // is being stopped.
    test::RtmpReceiver rtmp;
    pid_t xvfb_ = -1;
    std::string display_;
    // Optional because the value depends on the started server, and so that TearDown can restore
    // the variable before the server goes.
    std::optional<test::ScopedEnv> display_env_;
};

TEST_F(MultistreamLiveTest, TheDesktopReachesBothDestinations) {
    const auto one = with_key("one", "desk-one");
    const auto two = with_key("two", "desk-two");
    ok("multistream_start", capture({destination(one, rtmp.url("one")), destination(two, rtmp.url("two"))}, 10));
    EXPECT_TRUE(holds_video(rtmp, "one", "desk-one")) << rtmp.log();
    EXPECT_TRUE(holds_video(rtmp, "two", "desk-two")) << rtmp.log();
    EXPECT_TRUE(status()["running"].get<bool>());
    EXPECT_EQ(ok("multistream_stop"), nullptr);
    EXPECT_FALSE(status()["running"].get<bool>());
}

TEST_F(MultistreamLiveTest, TheMicrophoneIsSentWithTheDesktop) {
    test::PulseSink sink;
    ASSERT_TRUE(sink.ready()) << "pulseaudio did not start";
    const auto one = with_key("mic", "with-sound");
    auto args = capture({destination(one, rtmp.url("one"))}, 10);
    args["audioDeviceId"] = sink.source();
    ok("multistream_start", args);
    // Both codecs must be found in the same probe of one recording, so sound without picture, or
    // the reverse, keeps the wait going.
    const auto has_sound = test::eventually(
        [&] {
            const auto codecs = test::probe_codecs(rtmp.recording("one", "with-sound"));
            return std::find(codecs.begin(), codecs.end(), "aac") != codecs.end() &&
                   std::find(codecs.begin(), codecs.end(), "h264") != codecs.end();
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(has_sound) << rtmp.log();
    EXPECT_TRUE(status()["running"].get<bool>());
    EXPECT_EQ(ok("multistream_stop"), nullptr);
}

TEST_F(MultistreamLiveTest, ADeadDestinationSparesTheOther) {
    const auto live = with_key("live", "spared");
    const auto dead = with_key("dead", "gone");
    // A port on this machine where no receiver is started, so the connection is expected to fail.
    // The dead output is listed first, so the live one must survive a failure that precedes it.
    const auto closed = "rtmp://127.0.0.1:" + std::to_string(test::free_tcp_port()) + "/x/";
    ok("multistream_start", capture({destination(dead, closed), destination(live, rtmp.url("one"))}, 10));
    EXPECT_TRUE(holds_video(rtmp, "one", "spared")) << rtmp.log();
    // Having video is not enough, since it could have arrived before the encoder stopped. The size
    // is taken, two seconds pass, and the file must have grown.
    const auto size = fs::file_size(rtmp.recording("one", "spared"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The dead destination stays listed: the ids are those of the start request, not of the
    // outputs that still work.
    EXPECT_EQ(status().dump(), json({{"running", true}, {"active_destination_ids", {dead, live}}}).dump());
    EXPECT_GT(fs::file_size(rtmp.recording("one", "spared")), size);  // still streaming
}

TEST_F(MultistreamLiveTest, AnIncomingStreamIsRelayedUnchanged) {
    // A publisher sends a test pattern with sound to the receiver's live
    // application; the relay reads it back and copies it to both.
    ChildProcess publisher = spawn_process({"ffmpeg",
                                            "-v",
                                            "error",
                                            "-re",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc=size=320x180:rate=25",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=440",
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "ultrafast",
                                            "-g",
                                            "25",
                                            "-c:a",
                                            "aac",
                                            "-f",
                                            "flv",
                                            rtmp.url("source") + "feed"},
                                           false);
    const auto one = with_key("r1", "relay-one");
    const auto two = with_key("r2", "relay-two");
    // Gives the publisher time to connect, since the relay needs a stream to read when it starts.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ok("multistream_start", {{"sourceUrl", rtmp.url("source") + "feed"},
                             {"fps", 30},
                             {"destinations", {destination(one, rtmp.url("one")), destination(two, rtmp.url("two"))}}});
    EXPECT_TRUE(holds_video(rtmp, "one", "relay-one")) << rtmp.log();
    EXPECT_TRUE(holds_video(rtmp, "two", "relay-two")) << rtmp.log();
    EXPECT_EQ(ok("multistream_stop"), nullptr);
    // The publisher is this test's own process, so multistream_stop does not end it.
    publisher.kill_and_wait();
    auto codecs = test::probe_codecs(rtmp.recording("two", "relay-two"));
    // Sorted because the order of the streams in the file does not matter, only that sound and
    // picture both came through and nothing else did.
    std::sort(codecs.begin(), codecs.end());
    EXPECT_EQ(codecs, (Strings{"aac", "h264"}));
}

}  // namespace
}  // namespace qzn
