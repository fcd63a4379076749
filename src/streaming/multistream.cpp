/*
 * Sends one picture, relayed from an RTMP source or captured locally, to several destinations
 * through a single encoder process using FFmpeg's tee muxer. Starting reads each destination's key
 * from the credential store, joins the outputs into one tee target, spawns the encoder and records
 * the destination ids. Stopping and reading the status work on the same `MultistreamManager`,
 * inside its process slot. The key commands touch only the credential store, so a key must be
 * saved before its destination is started, and a later change does not reach a running encoder.
 */
#include "streaming/multistream.hpp"

#include <fmt/format.h>

#include "core/binding.hpp"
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
// In a tee target `|` separates the outputs and square brackets enclose the options of one output.
constexpr std::string_view kTeeReserved = "|[]";
// The longest key the credential stores of every platform take, in UTF-16
// code units.
constexpr std::size_t kMaxKeyUnits = 1280;

bool has_tee_reserved(std::string_view text) {
    return text.find_first_of(kTeeReserved) != std::string_view::npos;
}

// The store's failure texts (French) reach the user unchanged.
template <typename Body>
decltype(auto) with_key_store(Body&& body) {
    // A command failure raised in the body passes through as it is; any other standard exception
    // becomes a command failure carrying its text.
    try {
        return body();
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

// Null means that no key is stored, which callers keep apart from a stored but empty key.
std::optional<std::string> stored_key(const std::string& id) {
    return with_key_store([&] { return platform::CredentialEntry(kStreamKeyService, id).get(); });
}

// The address is checked before the store is read, so a malformed destination is refused without
// touching its key.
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

// Each destination is an object with `id` and `rtmp_url_base` (other
// members ignored), or the two as an array.
struct MultistreamStartArgs {
    std::optional<std::string> source_url;
    CaptureRequest capture;
    std::vector<MultistreamDestination> destinations;
};
constexpr std::string_view record_name(const MultistreamStartArgs*) {
    return "MultistreamStartArgs";
}
template <typename V, typename R>
requires same_record<R, MultistreamStartArgs>
void visit(V& v, R& r) {
    v.field("sourceUrl", r.source_url);
    // The capture fields are visited in place, so they sit beside `sourceUrl` and `destinations`
    // instead of in an object of their own. They are used only when `sourceUrl` is absent.
    visit(v, r.capture);
    v.field("destinations", r.destinations);
}

struct MultistreamStatus {
    bool running = false;
    std::vector<std::string> active_destination_ids;
};
constexpr std::string_view record_name(const MultistreamStatus*) {
    return "MultistreamStatus";
}
template <typename V, typename R>
requires same_record<R, MultistreamStatus>
void visit(V& v, R& r) {
    v.field("running", r.running);
    v.field("active_destination_ids", r.active_destination_ids);
}

struct MultistreamSaveKeyArgs {
    std::string destination_id;
    std::string stream_key;
};
constexpr std::string_view record_name(const MultistreamSaveKeyArgs*) {
    return "MultistreamSaveKeyArgs";
}
template <typename V, typename R>
requires same_record<R, MultistreamSaveKeyArgs>
void visit(V& v, R& r) {
    v.field("destinationId", r.destination_id);
    v.field("streamKey", r.stream_key);
}

struct MultistreamDestinationArgs {
    std::string destination_id;
};
constexpr std::string_view record_name(const MultistreamDestinationArgs*) {
    return "MultistreamDestinationArgs";
}
template <typename V, typename R>
requires same_record<R, MultistreamDestinationArgs>
void visit(V& v, R& r) {
    v.field("destinationId", r.destination_id);
}

Nothing multistream_start(Ctx& ctx, const Caller&, const MultistreamStartArgs& r) {
    const auto& source_url = r.source_url;
    const auto& request = r.capture;
    const auto& destinations = r.destinations;
    auto& manager = ctx.state<MultistreamManager>();
    return with_slot(manager.process, [&]() -> Nothing {
        if (manager.process.process) fail(kAlreadyRunning);
        // The ids are collected first but stored only once the encoder has been spawned, so a
        // failed start leaves the recorded list as it was.
        std::vector<std::string> ids;
        for (const auto& d : destinations) ids.push_back(d.id);
        if (destinations.empty()) fail(kNoDestination);
        std::string target;
        // One refused destination refuses the whole start, since nothing has been spawned yet. An
        // output is never empty, as it begins with its options, so the test on `target` is false
        // only for the first: outputs A and B give `A|B`.
        for (const auto& d : destinations) {
            if (!target.empty()) target += '|';
            target += destination_output(d);
        }
        if (source_url && !is_rtmp_url(*source_url)) fail(kInvalidRtmpUrl);
        const auto args = source_url ? relay_encoder_args(*source_url, target) : capture_encoder_args(request, target);
        manager.process.process = spawn_encoder(args);
        // The ids' mutex is taken while the slot is held; stopping and reading the status follow
        // the same order, which must stay so to avoid a deadlock.
        std::lock_guard lock(manager.ids_mutex);
        manager.active_destination_ids = std::move(ids);
        return nullptr;
    });
}

Nothing multistream_stop(Ctx& ctx, const Caller&, const NoArgs&) {
    auto& manager = ctx.state<MultistreamManager>();
    return with_slot(manager.process, [&]() -> Nothing {
        // The process is taken out of the slot before the wait, so the slot is already empty
        // whatever the wait does. With nothing in the slot the command fails and the ids are left
        // alone.
        auto child = std::exchange(manager.process.process, std::nullopt);
        if (!child) fail(kNotRunning);
        child->interrupt_and_wait(kStopGrace);
        std::lock_guard lock(manager.ids_mutex);
        manager.active_destination_ids.clear();
        return nullptr;
    });
}

MultistreamStatus multistream_status(Ctx& ctx, const Caller&, const NoArgs&) {
    auto& manager = ctx.state<MultistreamManager>();
    return with_slot(manager.process, [&] {
        auto& slot = manager.process;
        // An encoder that ended by itself is noticed here: its slot is emptied and the ids are
        // cleared in the same call, so the answer never lists destinations for a stream that is
        // not running.
        if (slot.process && !slot.process->running()) slot.process.reset();
        std::lock_guard lock(manager.ids_mutex);
        if (!slot.process) manager.active_destination_ids.clear();
        return MultistreamStatus{slot.process.has_value(), manager.active_destination_ids};
    });
}

// A character from U+10000 up takes a surrogate pair and counts as two: a plain letter followed by
// an emoji gives 3.
std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    for (char32_t c : utf8_characters(text)) units += c >= 0x10000 ? 2 : 1;
    return units;
}

Nothing multistream_save_key(Ctx&, const Caller&, const MultistreamSaveKeyArgs& r) {
    const auto& id = r.destination_id;
    const auto& key = r.stream_key;
    // A key of exactly 1280 units is accepted and one of 1281 refused. An empty key is stored, yet
    // counts as absent for `multistream_has_key` and is refused at the start.
    if (utf16_units(key) > kMaxKeyUnits) {
        fail("Clé de stream trop longue (max {} caractères).", kMaxKeyUnits);
    }
    with_key_store([&] { platform::CredentialEntry(kStreamKeyService, id).set(key); });
    return nullptr;
}

bool multistream_has_key(Ctx&, const Caller&, const MultistreamDestinationArgs& r) {
    const auto key = stored_key(r.destination_id);
    return key && !key->empty();
}

Nothing multistream_delete_key(Ctx&, const Caller&, const MultistreamDestinationArgs& r) {
    const auto& id = r.destination_id;
    with_key_store([&] { platform::CredentialEntry(kStreamKeyService, id).remove(); });
    return nullptr;
}

}  // namespace

// `onfail=ignore` lets the other outputs go on when this one fails. Backslashes are dropped from
// the address because the tee syntax reads them as escapes. The key follows directly, with no `/`
// added, so the address must bring its own. The caller has already refused `|`, `[` and `]` in
// both parts.
std::string tee_output(const MultistreamDestination& destination, const std::string& key) {
    std::string out = "[f=flv:onfail=ignore]";
    for (char c : destination.rtmp_url_base) {
        if (c != '\\') out += c;
    }
    return out + key;
}

// `-re` reads the source at its own pace and `-c copy` passes the streams on without encoding them
// again. `-map 0` takes all streams of the source, as the tee muxer selects none.
std::vector<std::string> relay_encoder_args(const std::string& source_url, const std::string& tee_target) {
    return {"-y", "-re", "-i", source_url, "-c", "copy", "-map", "0", "-f", "tee", tee_target};
}

std::vector<std::string> capture_encoder_args(const CaptureRequest& request, const std::string& tee_target) {
    auto inputs = build_capture_inputs(limit_frame_rate(request.fps), request.microphone, request.webcam,
                                       request.webcam_position);
    // Only the arguments are moved out; `has_microphone` is still read below.
    auto args = std::move(inputs.args);
    // The tee muxer picks no stream by itself: without maps the encoder would
    // stop at once with an output that holds no stream. The camera's overlay
    // maps its own picture and the microphone.
    if (!request.webcam) {
        // Input 0 is the picture and input 1 the microphone, which is mapped only when there is
        // one.
        args.insert(args.end(), {"-map", "0:v"});
        if (inputs.has_microphone) args.insert(args.end(), {"-map", "1:a"});
    }
    // The key-frame interval follows the rate asked for, not the limited one.
    const auto fps = static_cast<std::uint64_t>(request.fps);
    // For a rate of 30, `-g` is 60 and `-keyint_min` 30, so key frames are at most 60 frames
    // apart, and a zero scene threshold adds none at scene cuts. The buffer of 5000k holds two
    // seconds at the 2500k rate.
    args.insert(args.end(),
                {"-c:v", "libx264", "-preset", "veryfast", "-b:v", "2500k", "-maxrate", "2500k", "-bufsize", "5000k",
                 "-g", std::to_string(fps * 2), "-keyint_min", std::to_string(fps), "-sc_threshold", "0"});
    if (inputs.has_microphone) args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k", "-ar", "44100"});
    args.insert(args.end(), {"-f", "tee", tee_target});
    return args;
}

// No command here needs a session. The state binding creates the `MultistreamManager` that
// starting, stopping and the status fetch from the context.
const ModuleDescriptor& multistream_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "multistream_start", .fn = bind<multistream_start>(), .needs = Needs::None},
        {.name = "multistream_stop", .fn = bind<multistream_stop>(), .needs = Needs::None},
        {.name = "multistream_status", .fn = bind<multistream_status>(), .needs = Needs::None},
        {.name = "multistream_save_key", .fn = bind<multistream_save_key>(), .needs = Needs::None},
        {.name = "multistream_has_key", .fn = bind<multistream_has_key>(), .needs = Needs::None},
        {.name = "multistream_delete_key", .fn = bind<multistream_delete_key>(), .needs = Needs::None},
    };
    static constexpr StateBinding kStates[] = {
        {"MultistreamManager", [](Runtime& r) { r.states.emplace<MultistreamManager>(); }}};
    static constexpr ModuleDescriptor kModule{"multistream", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
