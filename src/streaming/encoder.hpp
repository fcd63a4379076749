#pragma once
// The encoder core: every recording, live stream, multistream and TV channel
// is one `ffmpeg` child held in a slot of its manager. This file builds the
// capture inputs (the X11 desktop, an optional PulseAudio microphone and an
// optional V4L2 camera drawn in a corner), starts, stops and polls the
// encoders, and keeps the private folder their files go to.
//
// Argument lists may hold stream keys: they are never logged.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/errors.hpp"
#include "core/records.hpp"
#include "platform/child_process.hpp"

namespace qzn {

// The lock-guarded slot of one encoder process.
using EncoderSlot = ProcessSlot;

// The desktop recording.
struct StreamingManager {
    EncoderSlot process;
    // The most recent recording started in this run (empty before the
    // first); never cleared.
    std::mutex last_output_mutex;
    bool last_output_broken = false;
    std::string last_output_path;
};

// The single RTMP live stream.
struct RtmpManager {
    EncoderSlot process;
};

inline constexpr const char* kEncoderProgram = "ffmpeg";
inline constexpr const char* kNoCaptureDisplay = "Capture d'écran indisponible : aucun affichage X11.";

// 1 for 0, 60 above 60, the rate itself otherwise.
std::uint32_t limit_frame_rate(std::uint32_t fps);

// What the capture commands take from the page: the frame rate as asked and
// the optional devices (`audioDeviceId` is a PulseAudio source name,
// `webcamDeviceId` a V4L2 device path, `webcamPosition` one of "tl", "tr",
// "bl", "br").
struct CaptureRequest {
    std::uint32_t fps = 0;
    std::optional<std::string> microphone;
    std::optional<std::string> webcam;
    std::optional<std::string> webcam_position;
};
constexpr std::string_view record_name(const CaptureRequest*) {
    return "CaptureRequest";
}
template <typename V, typename R>
requires same_record<R, CaptureRequest>
void visit(V& v, R& r) {
    v.field("fps", r.fps);
    v.field("audioDeviceId", r.microphone);
    v.field("webcamDeviceId", r.webcam);
    v.field("webcamPosition", r.webcam_position);
}

struct CaptureInputs {
    std::vector<std::string> args;
    bool has_microphone = false;
};

// "-y", the desktop of $DISPLAY as input 0, the microphone (input 1) and the
// camera (input 1 or 2) with its overlay graph and maps. Each device id stays
// one argument, whatever it holds. Fails with kNoCaptureDisplay when no X11 display
// is set. `frame_rate` is already limited.
CaptureInputs build_capture_inputs(std::uint32_t frame_rate, const std::optional<std::string>& microphone,
                                   const std::optional<std::string>& webcam,
                                   const std::optional<std::string>& position);

// The X11 display to grab ($DISPLAY), or kNoCaptureDisplay.
std::string capture_display();

// The launch error's text: "program not found" when there is no `ffmpeg` on
// PATH, else the system's message and " (os error N)".
std::string spawn_error_text(const std::system_error& error);

// Starts `ffmpeg` with `args` (no shell; standard input, output and error on
// /dev/null) and does not wait. Fails with "ffmpeg_spawn_failed: {}".
ChildProcess spawn_encoder(const std::vector<std::string>& args);

// Runs `ffmpeg` with `args` to its end, the same way; answers its exit
// status. Fails with "ffmpeg_not_found: {}" when it cannot start, and with
// the time-limit sentence, once it is killed, when it runs past `time_limit`.
std::optional<int> run_encoder(const std::vector<std::string>& args, std::chrono::milliseconds time_limit);

// "Some(N)" for an exit code, "None" when the child had none (a signal).
std::string exit_code_text(std::optional<int> wait_status);

// Empties the slot and stops its encoder (SIGINT, then a kill after 10 s).
// Fails with `none_text` when the slot was empty, "lock_error" when broken.
void stop_encoder(EncoderSlot& slot, const char* none_text);

// Whether the slot's encoder still runs; an encoder that ended is reaped and
// its slot emptied. Fails with "lock_error" on a broken slot.
bool streaming_status(EncoderSlot& slot);

// Runs `body` under the slot's lock: fails with "lock_error" on a broken
// slot, and marks it broken when `body` fails other than with a command
// error (the slot's contents may then be half-changed).
template <typename Body>
decltype(auto) with_slot(EncoderSlot& slot, Body&& body) {
    std::lock_guard lock(slot.mutex);
    if (slot.broken) fail("lock_error");
    try {
        return body();
    } catch (const CommandError&) {
        throw;
    } catch (...) {
        slot.broken = true;
        throw;
    }
}

// The private folder of recordings, clips and lists: "qu3nzo" in the
// temporary folder, created 0700. Refused when it is a link, not a folder or
// not ours (the temporary folder is shared, and ffmpeg's "-y" follows links).
std::filesystem::path recordings_dir();

// A new, empty file in recordings_dir() named `prefix`, the Unix seconds and
// `rest` ("quenzo_stream_1766140000.mp4"); when that name is taken, "-2",
// "-3"... follow the seconds. The file is created here (0600), so two
// callers never get the same name.
std::filesystem::path reserve_recording_file(std::string_view prefix, std::string_view rest);

// Whole seconds since the Unix epoch (0 before it).
std::int64_t unix_seconds();

}  // namespace qzn
