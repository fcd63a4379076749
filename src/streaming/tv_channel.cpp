#include "streaming/tv_channel.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "streaming/recordings.hpp"
#include "streaming/rtmp_url.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEmptyPlaylist = "La playlist doit contenir au moins un fichier.";
constexpr const char* kAlreadyRunning = "Une chaîne TV est déjà en cours.";
constexpr const char* kNotRunning = "Aucune chaîne TV en cours.";

// An entry must name a file the page may reach. The encoder reads a relative
// entry from the list's folder, so that is where it is checked. An empty
// entry would name the folder itself and a NUL would cut the checked name
// short: both are refused like any other path the page may not name.
void require_playable_entry(Ctx& ctx, const fs::path& list_folder, const std::string& entry) {
    const bool unusable = entry.empty() || entry.find('\0') != std::string::npos;
    const fs::path path(entry);
    const auto checked = unusable ? std::string() : (path.is_absolute() ? path : list_folder / path).string();
    require_page_path(ctx, checked, PagePath::Input);
}

void write_list(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out << text;
    out.close();
    if (!out) fail("write_list: {}", std::strerror(errno));
}

struct StreamTvStartArgs {
    std::vector<std::string> playlist;
    std::string rtmp_url;
};
constexpr std::string_view record_name(const StreamTvStartArgs*) {
    return "StreamTvStartArgs";
}
template <typename V, typename R>
requires same_record<R, StreamTvStartArgs>
void visit(V& v, R& r) {
    v.field("playlist", r.playlist);
    v.field("rtmpUrl", r.rtmp_url);
}

Nothing stream_tv_start(Ctx& ctx, const Caller&, const StreamTvStartArgs& r) {
    const auto& playlist = r.playlist;
    const auto& rtmp_url = r.rtmp_url;
    if (!is_rtmp_url(rtmp_url)) fail(kInvalidRtmpUrl);
    if (playlist.empty()) fail(kEmptyPlaylist);
    const fs::path list_folder = page_recordings_dir(ctx);
    for (const auto& entry : playlist) require_playable_entry(ctx, list_folder, entry);
    auto& tv = ctx.state<TvManager>();
    return with_slot(tv.process, [&]() -> Nothing {
        if (tv.process.process) fail(kAlreadyRunning);
        const fs::path list = reserve_recording_file("quenzo_tv_", ".txt");
        write_list(list, tv_playlist_text(playlist));
        if (!is_valid_utf8(list.native())) fail("invalid_path");
        tv.process.process = spawn_encoder(tv_encoder_args(list.string(), rtmp_url));
        std::lock_guard lock(tv.playlist_mutex);
        tv.playlist_path = list;
        return nullptr;
    });
}

Nothing stream_tv_stop(Ctx& ctx, const Caller&, const NoArgs&) {
    auto& tv = ctx.state<TvManager>();
    return with_slot(tv.process, [&]() -> Nothing {
        auto child = std::exchange(tv.process.process, std::nullopt);
        if (!child) fail(kNotRunning);
        child->interrupt_and_wait(kStopGrace);
        std::lock_guard lock(tv.playlist_mutex);
        if (auto list = std::exchange(tv.playlist_path, std::nullopt)) {
            std::error_code ec;
            fs::remove(*list, ec);  // already gone is as good
        }
        return nullptr;
    });
}

bool stream_tv_status(Ctx& ctx, const Caller&, const NoArgs&) {
    return streaming_status(ctx.state<TvManager>().process);
}

}  // namespace

std::string tv_playlist_text(const std::vector<std::string>& playlist) {
    std::string text;
    for (const auto& entry : playlist) {
        text += "file '";
        for (char c : entry) {
            if (c == '\'') {
                text += "'\\''";
            } else {
                text += c;
            }
        }
        text += "'\n";
    }
    return text;
}

std::vector<std::string> tv_encoder_args(const std::string& list_path, const std::string& rtmp_url) {
    // "-re" keeps the loop at the files' own pace: without it the encoder
    // sends as fast as it can encode, several times real time.
    // clang-format off
    return {"-y", "-re", "-stream_loop", "-1", "-f", "concat", "-safe", "0", "-i", list_path,
            "-c:v", "libx264", "-preset", "veryfast", "-b:v", "2500k", "-maxrate", "2500k", "-bufsize", "5000k",
            "-g", "60", "-keyint_min", "30", "-sc_threshold", "0",
            "-c:a", "aac", "-b:a", "128k", "-ar", "44100",
            "-f", "flv", rtmp_url};
    // clang-format on
}

const ModuleDescriptor& tv_channel_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "stream_tv_start", .fn = bind<stream_tv_start>(), .needs = Needs::None},
        {.name = "stream_tv_stop", .fn = bind<stream_tv_stop>(), .needs = Needs::None},
        {.name = "stream_tv_status", .fn = bind<stream_tv_status>(), .needs = Needs::None},
    };
    static constexpr StateBinding kStates[] = {{"TvManager", [](Runtime& r) { r.states.emplace<TvManager>(); }}};
    static constexpr ModuleDescriptor kModule{"tv_channel", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
