#pragma once
// The multistream: one encoder sending the same stream to several RTMP
// destinations through the tee muxer, from the desktop capture (encoded
// once) or relayed from an incoming RTMP stream without re-encoding.
// Commands `multistream_start`, `multistream_stop`, `multistream_status`
// (synchronous, no token), and the stream keys `multistream_save_key`,
// `multistream_has_key`, `multistream_delete_key`: one credential-store entry
// per destination (service "qu3nzo-multistream", the destination id as
// account), so that keys never travel with the start command.
//
// The keys end up in the encoder's argument list (readable in /proc while it
// runs; the encoder takes them no other way): argument lists are never
// logged.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/module.hpp"
#include "streaming/encoder.hpp"

namespace qzn {

struct MultistreamManager {
    EncoderSlot process;
    // The destinations of the running encoder, in start order. Taken only
    // while `process` is held.
    std::mutex ids_mutex;
    std::vector<std::string> active_destination_ids;
};

inline constexpr const char* kStreamKeyService = "qu3nzo-multistream";

// One destination as the page names it: its key lives in the credential
// store under `id`; the key is appended to `rtmp_url_base` as it is.
struct MultistreamDestination {
    std::string id;
    std::string rtmp_url_base;
};
constexpr std::string_view record_name(const MultistreamDestination*) {
    return "MultistreamDestination";
}
template <typename V, typename R>
requires same_record<R, MultistreamDestination>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("rtmp_url_base", r.rtmp_url_base);
}

// One tee output: "[f=flv:onfail=ignore]", the URL without backslashes, the
// key. A destination that fails is dropped while the others go on.
std::string tee_output(const MultistreamDestination& destination, const std::string& key);

// The relay form's arguments: the incoming stream copied to every output.
std::vector<std::string> relay_encoder_args(const std::string& source_url, const std::string& tee_target);

// The capture form's arguments: the capture inputs, their maps, H.264 with a
// key frame every 2 × `fps` frames, AAC when there is a microphone, tee.
std::vector<std::string> capture_encoder_args(const CaptureRequest& request, const std::string& tee_target);

const ModuleDescriptor& multistream_module();

}  // namespace qzn
