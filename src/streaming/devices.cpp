/*
 * Finds audio sources by parsing ffmpeg's own listing and video devices by scanning a device
 * folder, and tells whether ffmpeg runs at all. The commands are thin: they supply the real
 * listing or the real folders to parse_pulse_sources and list_v4l2_devices, which take them as
 * parameters and so also work on prepared input. A missing program, sound server or folder is an
 * ordinary outcome here and gives an empty list or false. Nothing is cached, so each call looks
 * again.
 */
#include "streaming/devices.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/text.hpp"
#include "platform/child_process.hpp"
#include "streaming/encoder.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPulseHeader = "Auto-detected sources for pulse";
// ffmpeg lists its sources and its version in a moment, unless it hangs.
constexpr auto kProbeTimeLimit = std::chrono::seconds(15);

// A listing that cannot be had (no ffmpeg, no sound server, no answer in
// time) is an empty one.
std::string pulse_listing() {
    try {
        const auto run = run_program({kEncoderProgram, "-hide_banner", "-sources", "pulse"}, kProbeTimeLimit);
        // The output of a run that was cut off may stop in the middle of a line, so it is dropped
        // whole and not parsed.
        return run.timed_out ? std::string() : run.output;
    } catch (const std::system_error&) {
        return {};
    }
}

std::vector<CaptureDevice> stream_list_audio_devices(Ctx&, const Caller&, const NoArgs&) {
    return parse_pulse_sources(pulse_listing());
}

std::vector<CaptureDevice> stream_list_video_devices(Ctx&, const Caller&, const NoArgs&) {
    return list_v4l2_devices("/dev", "/sys/class/video4linux");
}

bool stream_check_ffmpeg(Ctx&, const Caller&, const NoArgs&) {
    try {
        // run_encoder reports both a failed launch and a passed time limit as a CommandError,
        // which the handler below turns into false. An ffmpeg that starts but ends with another
        // code is also false.
        const auto status = run_encoder({"-version"}, kProbeTimeLimit);
        return exit_code_text(status) == "Some(0)";
    } catch (const CommandError&) {
        return false;
    }
}

}  // namespace

std::vector<CaptureDevice> parse_pulse_sources(std::string_view listing) {
    std::vector<CaptureDevice> devices;
    // Set once the header has been seen. Whatever ffmpeg prints before it is skipped, even if it
    // looks like a device line.
    bool inside = false;
    std::size_t start = 0;
    while (start < listing.size()) {
        auto end = listing.find('\n', start);
        // The last line may come without a line break.
        if (end == std::string_view::npos) end = listing.size();
        std::string_view line = listing.substr(start, end - start);
        // Moved on before any of the skips below, so that each of them still advances to the next
        // line.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!inside) {
            // The header line itself is skipped as well; devices start on the line after it.
            inside = line.find(kPulseHeader) != std::string_view::npos;
            continue;
        }
        // Device lines start with the default mark or a blank.
        if (line.size() < 3 || (line[0] != '*' && line[0] != ' ') || line[1] != ' ') continue;
        line.remove_prefix(2);
        // The first " [" and the last "]" delimit the label, so a label may hold brackets itself:
        // "mic0 [Room [A]] (audio)" gives the id "mic0" and the name "Room [A]".
        const auto open = line.find(" [");
        const auto close = line.rfind(']');
        // Without a label the id ends at the first space, or takes the whole line when there is
        // none.
        std::string id(line.substr(0, open == std::string_view::npos ? line.find(' ') : open));
        if (id.empty() || id.front() == ' ') continue;
        // The test close > open keeps the length from wrapping below zero when the only "]" stands
        // before the label.
        std::string name = open != std::string_view::npos && close != std::string_view::npos && close > open
                               ? std::string(line.substr(open + 2, close - open - 2))
                               : id;
        if (name.empty()) name = id;
        devices.push_back({std::move(name), std::move(id)});
    }
    return devices;
}

std::vector<CaptureDevice> list_v4l2_devices(const fs::path& dev_folder, const fs::path& sys_folder) {
    std::vector<std::pair<int, CaptureDevice>> found;
    std::error_code ec;
    // With an error code given, a folder that cannot be opened yields no entries instead of an
    // exception, so the result is an empty list.
    for (const auto& entry : fs::directory_iterator(dev_folder, ec)) {
        const std::string node = entry.path().filename().string();
        // A bare "video", five characters long, carries no number and is skipped.
        if (!node.starts_with("video") || node.size() == 5) continue;
        const std::string number = node.substr(5);
        // Names such as "video0-old" are dropped here, so the conversion to a number below sees
        // only digits.
        if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        std::string label;
        std::ifstream label_file(sys_folder / node / "name");
        // When the name file is absent the read leaves the label empty, and the device path is
        // shown in its place.
        std::getline(label_file, label);
        label = std::string(trim_ws(label));
        const std::string path = entry.path().string();
        found.push_back({std::stoi(number), CaptureDevice{label.empty() ? path : label, path}});
    }
    // A folder is listed in no particular order. Sorting by number puts video2 before video10,
    // which sorting by text would reverse.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CaptureDevice> devices;
    for (auto& f : found) devices.push_back(std::move(f.second));
    return devices;
}

const ModuleDescriptor& devices_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "stream_list_video_devices", .fn = bind<stream_list_video_devices>(), .needs = Needs::None},
        {.name = "stream_list_audio_devices", .fn = bind<stream_list_audio_devices>(), .needs = Needs::None},
        {.name = "stream_check_ffmpeg", .fn = bind<stream_check_ffmpeg>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"devices", kCommands};
    return kModule;
}

}  // namespace qzn
