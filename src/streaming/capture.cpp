#include "streaming/capture.hpp"

#include <unistd.h>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/text.hpp"
#include "streaming/recordings.hpp"
#include "streaming/rtmp_url.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCaptureRunning = "Une capture est déjà en cours.";
constexpr const char* kCaptureNone = "Aucune capture en cours.";
constexpr const char* kLiveRunning = "Un stream live est déjà en cours.";

// Fragments start at each key frame and are written at once, so the file
// can be read (and clips cut from it) while it is being recorded.
constexpr const char* kGrowingMp4Flags = "+frag_keyframe+empty_moov+default_base_moof";

void append(std::vector<std::string>& to, std::initializer_list<std::string> items) {
    to.insert(to.end(), items);
}

// The recorded file's path.
std::string stream_capture_start(Ctx& ctx, const Caller&, const CaptureRequest& request) {
    auto& manager = ctx.state<StreamingManager>();
    return with_slot(manager.process, [&] {
        if (manager.process.process) fail(kCaptureRunning);
        capture_display();  // nothing is created without a desktop to grab
        // The path goes back to the page as JSON text.
        if (!is_valid_utf8(page_recordings_dir(ctx).string())) fail("invalid_path");
        const fs::path file = reserve_recording_file("quenzo_stream_", ".mp4");
        try {
            manager.process.process = spawn_encoder(recording_args(request, file));
        } catch (...) {
            ::unlink(file.c_str());
            throw;
        }
        // The slot's lock first, then the last path's (as everywhere).
        std::lock_guard lock(manager.last_output_mutex);
        if (manager.last_output_broken) fail("lock_error");
        manager.last_output_path = file.string();
        return file.string();
    });
}

Nothing stream_capture_stop(Ctx& ctx, const Caller&, const NoArgs&) {
    stop_encoder(ctx.state<StreamingManager>().process, kCaptureNone);
    return nullptr;
}

bool stream_capture_status(Ctx& ctx, const Caller&, const NoArgs&) {
    return streaming_status(ctx.state<StreamingManager>().process);
}

struct StreamRtmpStartArgs {
    std::string rtmp_url;
    CaptureRequest capture;
};
constexpr std::string_view record_name(const StreamRtmpStartArgs*) {
    return "StreamRtmpStartArgs";
}
template <typename V, typename R>
requires same_record<R, StreamRtmpStartArgs>
void visit(V& v, R& r) {
    v.field("rtmpUrl", r.rtmp_url);
    visit(v, r.capture);
}

Nothing stream_rtmp_start(Ctx& ctx, const Caller&, const StreamRtmpStartArgs& r) {
    const auto& url = r.rtmp_url;
    const auto& request = r.capture;
    // The address is checked first, even while a stream runs.
    if (!is_rtmp_url(url)) fail(kInvalidRtmpUrl);
    auto& slot = ctx.state<RtmpManager>().process;
    with_slot(slot, [&] {
        if (slot.process) fail(kLiveRunning);
        slot.process = spawn_encoder(rtmp_args(request, url));
    });
    return nullptr;
}

bool stream_rtmp_status(Ctx& ctx, const Caller&, const NoArgs&) {
    return streaming_status(ctx.state<RtmpManager>().process);
}

}  // namespace

std::vector<std::string> recording_args(const CaptureRequest& request, const fs::path& file) {
    const auto rate = limit_frame_rate(request.fps);
    auto inputs = build_capture_inputs(rate, request.microphone, request.webcam, request.webcam_position);
    auto args = std::move(inputs.args);
    // 4:2:0 is what players and browsers decode; one key frame a second
    // gives clips a cut point every second.
    append(args, {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "28", "-pix_fmt", "yuv420p", "-g",
                  std::to_string(rate)});
    if (inputs.has_microphone) append(args, {"-c:a", "aac"});
    append(args, {"-movflags", kGrowingMp4Flags, "-flush_packets", "1", file.string()});
    return args;
}

std::vector<std::string> rtmp_args(const CaptureRequest& request, const std::string& url) {
    auto inputs = build_capture_inputs(limit_frame_rate(request.fps), request.microphone, request.webcam,
                                       request.webcam_position);
    auto args = std::move(inputs.args);
    // The key-frame cadence follows the rate as asked, not the limited one.
    const std::uint64_t fps = request.fps;
    append(args, {"-c:v", "libx264", "-preset", "veryfast", "-b:v", "2500k", "-maxrate", "2500k", "-bufsize", "5000k",
                  "-pix_fmt", "yuv420p", "-g", std::to_string(fps * 2), "-keyint_min", std::to_string(fps),
                  "-sc_threshold", "0"});
    if (inputs.has_microphone) append(args, {"-c:a", "aac", "-b:a", "128k", "-ar", "44100"});
    append(args, {"-f", "flv", url});
    return args;
}

namespace {

// GCC 12 sees a false out-of-bounds copy in the registry's bookkeeping of
// this state's type name (a known false positive of its bounds checks).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
void install_streaming_manager(Runtime& runtime) {
    runtime.states.emplace<StreamingManager>();
}
#pragma GCC diagnostic pop

}  // namespace

const ModuleDescriptor& capture_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "stream_capture_start", .fn = bind<stream_capture_start>(), .needs = Needs::None},
        {.name = "stream_capture_stop", .fn = bind<stream_capture_stop>(), .needs = Needs::None},
        {.name = "stream_capture_status", .fn = bind<stream_capture_status>(), .needs = Needs::None},
        {.name = "stream_rtmp_start", .fn = bind<stream_rtmp_start>(), .needs = Needs::None},
        {.name = "stream_rtmp_status", .fn = bind<stream_rtmp_status>(), .needs = Needs::None},
    };
    static constexpr StateBinding kStates[] = {{"StreamingManager", install_streaming_manager}};
    static constexpr ModuleDescriptor kModule{"capture", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
