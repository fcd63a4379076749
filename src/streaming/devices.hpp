#pragma once
// The capture devices the page may pick and whether ffmpeg runs:
// `stream_list_video_devices` (V4L2 nodes), `stream_list_audio_devices`
// (PulseAudio sources as ffmpeg sees them) and `stream_check_ffmpeg`.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// One device: `id` is what the capture commands take back (a source name
// or a device path), `name` the label shown to the user.
struct CaptureDevice {
    std::string name;
    std::string id;
};
constexpr std::string_view record_name(const CaptureDevice*) {
    return "CaptureDevice";
}
template <typename V, typename R>
requires same_record<R, CaptureDevice>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("id", r.id);
}

// The sources of `ffmpeg -sources pulse`: lines "* name [label] (types)"
// after the header, "*" marking the default.
std::vector<CaptureDevice> parse_pulse_sources(std::string_view listing);

// The video nodes ("videoN") of `dev_folder`, labelled with the name the
// kernel gives them under `sys_folder` ("videoN/name"), else their path.
std::vector<CaptureDevice> list_v4l2_devices(const std::filesystem::path& dev_folder,
                                             const std::filesystem::path& sys_folder);

const ModuleDescriptor& devices_module();

}  // namespace qzn
