#include "streaming/multistream.hpp"

#include <fmt/format.h>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/runtime.hpp"
#include "core/utf8.hpp"
#include "platform/credentials.hpp"
#include "streaming/rtmp_url.hpp"

namespace qzn {

namespace {

constexpr const char* kAlreadyRunning = "Un multistream est déjà en cours.";
constexpr const char* kNotRunning = "Aucun multistream en cours.";
constexpr const char* kNoDestination = "Au moins une destination activée requise.";
constexpr std::string_view kTeeReserved = "|[]";
// The longest key the credential stores of every platform take, in UTF-16
// code units.
constexpr std::size_t kMaxKeyUnits = 1280;

bool has_tee_reserved(std::string_view text) {
    return text.find_first_of(kTeeReserved) != std::string_view::npos;
}

// A `destinations` element: an object with `id` and `rtmp_url_base` (other
// members ignored), or the two as an array.
MultistreamDestination read_destination(const Args& a, const json& element) {
    const json* id = nullptr;
    const json* url = nullptr;
    if (element.is_object()) {
        if (const auto it = element.find("id"); it != element.end()) id = &*it;
        if (const auto it = element.find("rtmp_url_base"); it != element.end()) url = &*it;
    } else if (element.is_array() && element.size() == 2) {
        id = &element[0];
        url = &element[1];
    } else {
        a.invalid("destinations",
                  fmt::format("invalid type: {}, expected struct MultistreamDestination", describe_json(element)));
    }
    if (!id) a.invalid("destinations", "missing field `id`");
    if (!url) a.invalid("destinations", "missing field `rtmp_url_base`");
    for (const json* field : {id, url}) {
        if (!field->is_string()) {
            a.invalid("destinations", fmt::format("invalid type: {}, expected a string", describe_json(*field)));
        }
    }
    return {id->get<std::string>(), url->get<std::string>()};
}

std::vector<MultistreamDestination> read_destinations(const Args& a) {
    const auto& given = a.value("destinations");
    if (!given.is_array()) {
        a.invalid("destinations", fmt::format("invalid type: {}, expected a sequence", describe_json(given)));
    }
    std::vector<MultistreamDestination> out;
    for (const auto& element : given) out.push_back(read_destination(a, element));
    return out;
}

// The store's own failure texts reach the user unchanged.
template <typename Body>
decltype(auto) with_key_store(Body&& body) {
    try {
        return body();
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

std::optional<std::string> stored_key(const std::string& id) {
    return with_key_store([&] { return platform::CredentialEntry(kStreamKeyService, id).get(); });
}

std::string destination_output(const MultistreamDestination& destination) {
    if (!is_rtmp_url(destination.rtmp_url_base)) fail("URL destination invalide : {}", destination.rtmp_url_base);
    if (has_tee_reserved(destination.rtmp_url_base)) {
        fail("URL destination contient un caractère réservé tee (|, [, ]) : {}", destination.rtmp_url_base);
    }
    const auto key = stored_key(destination.id);
    if (!key) fail("Aucune stream key enregistrée pour {}", destination.id);
    if (key->empty()) fail("Stream key vide pour {}", destination.id);
    // The key joins the URL inside the tee target: the same characters would
    // split it into other outputs or options. The key itself is not shown.
    if (has_tee_reserved(*key)) fail("Stream key contient un caractère réservé tee (|, [, ]) pour {}", destination.id);
    return tee_output(destination, *key);
}

json multistream_start(Ctx& ctx, const Args& a) {
    const auto source_url = a.opt_str("sourceUrl");
    const auto request = read_capture_request(a);
    const auto destinations = read_destinations(a);
    auto& manager = ctx.state<MultistreamManager>();
    return with_slot(manager.process, [&]() -> json {
        if (manager.process.process) fail(kAlreadyRunning);
        std::vector<std::string> ids;
        for (const auto& d : destinations) ids.push_back(d.id);
        if (destinations.empty()) fail(kNoDestination);
        std::string target;
        for (const auto& d : destinations) {
            if (!target.empty()) target += '|';
            target += destination_output(d);
        }
        if (source_url && !is_rtmp_url(*source_url)) fail(kInvalidRtmpUrl);
        const auto args = source_url ? relay_encoder_args(*source_url, target) : capture_encoder_args(request, target);
        manager.process.process = spawn_encoder(args);
        std::lock_guard lock(manager.ids_mutex);
        manager.active_destination_ids = std::move(ids);
        return nullptr;
    });
}

json multistream_stop(Ctx& ctx, const Args&) {
    auto& manager = ctx.state<MultistreamManager>();
    return with_slot(manager.process, [&]() -> json {
        auto child = std::exchange(manager.process.process, std::nullopt);
        if (!child) fail(kNotRunning);
        child->interrupt_and_wait(kStopGrace);
        std::lock_guard lock(manager.ids_mutex);
        manager.active_destination_ids.clear();
        return nullptr;
    });
}

json multistream_status(Ctx& ctx, const Args&) {
    auto& manager = ctx.state<MultistreamManager>();
    return with_slot(manager.process, [&]() -> json {
        auto& slot = manager.process;
        if (slot.process && !slot.process->running()) slot.process.reset();
        std::lock_guard lock(manager.ids_mutex);
        if (!slot.process) manager.active_destination_ids.clear();
        json out = json::object();
        out["running"] = slot.process.has_value();
        out["active_destination_ids"] = manager.active_destination_ids;
        return out;
    });
}

std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    for (char32_t c : utf8_characters(text)) units += c >= 0x10000 ? 2 : 1;
    return units;
}

json multistream_save_key(Ctx&, const Args& a) {
    const auto id = a.str("destinationId");
    const auto key = a.str("streamKey");
    if (utf16_units(key) > kMaxKeyUnits) {
        fail("Attribute 'password encoded as UTF-16' is longer than platform limit of {} chars", kMaxKeyUnits * 2);
    }
    with_key_store([&] { platform::CredentialEntry(kStreamKeyService, id).set(key); });
    return nullptr;
}

json multistream_has_key(Ctx&, const Args& a) {
    const auto key = stored_key(a.str("destinationId"));
    return key && !key->empty();
}

json multistream_delete_key(Ctx&, const Args& a) {
    const auto id = a.str("destinationId");
    with_key_store([&] { platform::CredentialEntry(kStreamKeyService, id).remove(); });
    return nullptr;
}

}  // namespace

std::string tee_output(const MultistreamDestination& destination, const std::string& key) {
    std::string out = "[f=flv:onfail=ignore]";
    for (char c : destination.rtmp_url_base) {
        if (c != '\\') out += c;
    }
    return out + key;
}

std::vector<std::string> relay_encoder_args(const std::string& source_url, const std::string& tee_target) {
    return {"-y", "-re", "-i", source_url, "-c", "copy", "-map", "0", "-f", "tee", tee_target};
}

std::vector<std::string> capture_encoder_args(const CaptureRequest& request, const std::string& tee_target) {
    auto inputs = build_capture_inputs(limit_frame_rate(request.fps), request.microphone, request.webcam,
                                       request.webcam_position);
    auto args = std::move(inputs.args);
    // The tee muxer picks no stream by itself: without maps the encoder would
    // stop at once with an output that holds no stream. The camera's overlay
    // maps its own picture and the microphone.
    if (!request.webcam) {
        args.insert(args.end(), {"-map", "0:v"});
        if (inputs.has_microphone) args.insert(args.end(), {"-map", "1:a"});
    }
    // The key-frame interval follows the rate asked for, not the limited one.
    const auto fps = static_cast<std::uint64_t>(request.fps);
    args.insert(args.end(),
                {"-c:v", "libx264", "-preset", "veryfast", "-b:v", "2500k", "-maxrate", "2500k", "-bufsize", "5000k",
                 "-g", std::to_string(fps * 2), "-keyint_min", std::to_string(fps), "-sc_threshold", "0"});
    if (inputs.has_microphone) args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k", "-ar", "44100"});
    args.insert(args.end(), {"-f", "tee", tee_target});
    return args;
}

const ModuleDescriptor& multistream_module() {
    static constexpr CommandBinding kCommands[] = {
        {"multistream_start", multistream_start},     {"multistream_stop", multistream_stop},
        {"multistream_status", multistream_status},   {"multistream_save_key", multistream_save_key},
        {"multistream_has_key", multistream_has_key}, {"multistream_delete_key", multistream_delete_key},
    };
    static constexpr StateBinding kStates[] = {
        {"MultistreamManager", [](Runtime& r) { r.states.emplace<MultistreamManager>(); }}};
    static constexpr ModuleDescriptor kModule{"multistream", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
