/*
 * Starts text-to-video jobs at outside services and reads back their progress. A submission checks
 * the prompt, charges gems, then posts a body shaped for the chosen service; the job id in the
 * answer is handed to the caller. That id comes back with each later poll, which makes one request
 * and passes the JSON to the service's own reader. No job state is kept here between calls, so the
 * caller must hold both the provider word and the id.
 */
#include "ai/video.hpp"

#include <chrono>
#include <functional>

#include "ai/ai_gems.hpp"
#include "ai/ai_charter.hpp"
#include "ai/ai_common.hpp"
#include "ai/ai_http.hpp"
#include "ai/ai_providers.hpp"
#include "core/binding.hpp"
#include "core/errors.hpp"
#include "platform/http_get.hpp"

namespace qzn {

namespace {

// Limit for the client of one status request; submissions get the longer one below.
constexpr auto kPollTimeout = std::chrono::seconds(30);
constexpr auto kSubmitTimeout = std::chrono::seconds(60);
constexpr const char* kVideoChargeReason = "ai_video";
constexpr const char* kVideoRefundReason = "ai_video_refund";

// Shared by poll and submission, so both refuse an unknown word with the same sentence.
std::string unknown_provider(std::string_view provider) {
    return fmt::format("Fournisseur vidéo inconnu : {}", provider);
}

// Takes the settings' service name, which differs from the provider word for Google: callers pass
// "gemini", not "google".
std::string video_base_of(Ctx& ctx, std::string_view service) {
    return ai_service_base(ctx.settings(), service).value_or("");
}

std::string bearer(const std::string& key) {
    return "Authorization: Bearer " + key;
}

}  // namespace

// The address is looked for in two places, output_url first, then the first entry of data. The
// status word isn't mapped, so a word unknown here reaches the caller unchanged.
VideoJobStatus sora_job_status(const json& answer) {
    VideoJobStatus s;
    s.status = json_path_text(answer, {"status"}).value_or("queued");
    s.url = json_path_text(answer, {"output_url"});
    if (!s.url) s.url = json_path_text(answer, {"data", std::size_t{0}, "url"});
    s.error = json_path_text(answer, {"error", "message"});
    return s;
}

VideoJobStatus veo_job_status(const json& answer) {
    const json* done = json_path(answer, {"done"});
    // Only a real boolean true counts as finished; a missing done, or the text "true", still reads
    // as "processing".
    if (!done || !done->is_boolean() || !done->get<bool>()) return VideoJobStatus{"processing", {}, {}};
    // Checked before the video, because done is also true for an operation that ended in an error:
    // {"done": true, "error": {"message": "x"}} gives "failed" with "x".
    if (auto message = json_path_text(answer, {"error", "message"})) {
        return VideoJobStatus{"failed", std::nullopt, std::move(message)};
    }
    auto url = json_path_text(answer, {"response", "videos", std::size_t{0}, "uri"});
    // Without a uri the url field carries the Base64 text itself, so a caller can't assume it
    // holds an address.
    if (!url) url = json_path_text(answer, {"response", "predictions", std::size_t{0}, "bytesBase64Encoded"});
    return VideoJobStatus{"completed", std::move(url), std::nullopt};
}

VideoJobStatus kling_job_status(const json& answer) {
    const auto word = json_path_text(answer, {"data", "task_status"});
    VideoJobStatus s;
    // A missing word counts as "processing", while a word outside the known ones falls to "queued"
    // below. The test for a missing word must come first, since the others dereference it.
    if (!word || *word == "submitted" || *word == "processing") {
        s.status = "processing";
    } else if (*word == "succeed") {
        s.status = "completed";
    } else if (*word == "failed") {
        s.status = "failed";
    } else {
        s.status = "queued";
    }
    s.url = json_path_text(answer, {"data", "task_result", "videos", std::size_t{0}, "url"});
    auto message = json_path_text(answer, {"data", "task_status_msg"});
    // An empty message is dropped, so error is set only when there is text to show. It is
    // independent of the status word.
    if (message && !message->empty()) s.error = std::move(message);
    return s;
}

VideoJobStatus seedance_job_status(const json& answer) {
    const auto word = json_path_text(answer, {"status"});
    VideoJobStatus s;
    // An empty optional compares unequal to every word, so a missing status needs no test of its
    // own and ends as "queued". The word here is "succeeded", where Kling says "succeed".
    if (word == "succeeded") {
        s.status = "completed";
    } else if (word == "failed") {
        s.status = "failed";
    } else if (word == "pending" || word == "running") {
        s.status = "processing";
    } else {
        s.status = "queued";
    }
    s.url = json_path_text(answer, {"output", "video_url"});
    if (!s.url) s.url = json_path_text(answer, {"video_url"});
    // Read as plain text at the top level, unlike Sora and Veo, whose text sits in error.message.
    s.error = json_path_text(answer, {"error"});
    return s;
}

// Picks the key account and the reader first, so an unknown provider fails before a key is looked
// up or a request is sent. The URL is chosen in a second chain over the same words; a new service
// needs a branch in both.
VideoJobStatus poll_video_job(Ctx& ctx, std::string_view provider, std::string_view job_id) {
    const std::string id(job_id);
    std::string key_account;
    std::function<VideoJobStatus(const json&)> read;
    if (provider == "openai") {
        key_account = "openai";
        read = sora_job_status;
    } else if (provider == "google") {
        key_account = "gemini";
        read = veo_job_status;
    } else if (provider == "kling") {
        key_account = "kling";
        read = kling_job_status;
    } else if (provider == "seedance") {
        key_account = "seedance";
        read = seedance_job_status;
    } else {
        fail(unknown_provider(provider));
    }
    const auto key = require_ai_api_key(key_account);
    auto client = ai_http_client(kPollTimeout);
    std::string url;
    std::vector<std::string> headers;
    if (provider == "openai") {
        url = video_base_of(ctx, "openai") + "/v1/video/generations/" + id;
    } else if (provider == "google") {
        // The job id is the operation's name, which holds its own path; the
        // key travels in the query and never into an error text.
        url = video_base_of(ctx, "gemini") + "/v1beta/" + id + "?key=" + platform::url_encode(key);
    } else if (provider == "kling") {
        // Same path as the submission's, with the task id appended.
        url = video_base_of(ctx, "kling") + "/v1/videos/text2video/" + id;
    } else {
        // Stands for "seedance" without naming it, which holds only because the first chain has
        // already refused other words.
        url = video_base_of(ctx, "seedance") + "/v1/video/generate/" + id;
    }
    // Google's key is already in the query, so its request goes out without this header.
    if (provider != "google") headers.push_back(bearer(key));
    AiHttpReply reply;
    try {
        reply = client->get(url, headers);
    } catch (const AiTransportError& e) {
        // A body cut after the head leaves no JSON to read either way.
        if (e.status() == 0) fail("Erreur réseau : {}", e.what());
        fail(e.what());
    }
    // Whatever the status, a JSON answer is the job's state (an error answer
    // of the service included).
    return read(parse_reply_body(reply.body));
}

namespace {

// The texts of one submission routine.
struct SubmitTexts {
    // Each text is a format string with one {}: network takes the transport error, api the refused
    // answer's body, unexpected the whole JSON answer. They are chosen at run time, hence
    // fmt::runtime, so the compiler doesn't check their placeholders.
    const char* network;
    const char* api;
    const char* unexpected;
};

// Posts `body` and reads the job id from the answer with `job_id`.
std::string submit_job(const std::string& url, std::vector<std::string> headers, const BodyJson& body,
                       const SubmitTexts& texts, const std::function<std::optional<std::string>(const json&)>& job_id) {
    auto client = ai_http_client(kSubmitTimeout);
    // headers is taken by value so this line can be added to the caller's list; Veo passes an
    // empty one.
    headers.emplace_back("Content-Type: application/json");
    AiHttpReply reply;
    try {
        reply = client->send(AiHttpRequest{"POST", url, headers, body_text(body)});
    } catch (const AiTransportError& e) {
        // After an unsuccessful head a body that broke off counts as empty.
        if (e.status() != 0 && (e.status() < 200 || e.status() > 299)) fail(fmt::runtime(texts.api), "");
        fail(fmt::runtime(texts.network), e.what());
    }
    if (!reply.success()) fail(fmt::runtime(texts.api), utf8_lossy(reply.body));
    const json answer = parse_reply_body(reply.body);
    auto id = job_id(answer);
    // A success answer without a job id is a failure too, as there would be nothing to poll; the
    // answer is quoted whole.
    if (!id) fail(fmt::runtime(texts.unexpected), answer.dump());
    return *id;
}

std::string submit_sora_video(Ctx& ctx, const std::string& model, const std::string& prompt, std::uint32_t duration) {
    const auto key = require_ai_api_key("openai");
    // One 480p video per request; duration goes out as a number.
    const BodyJson body{{"duration", duration}, {"model", model}, {"n", 1}, {"prompt", prompt}, {"resolution", "480p"}};
    return submit_job(video_base_of(ctx, "openai") + "/v1/video/generations", {bearer(key)}, body,
                      {"Erreur réseau OpenAI : {}", "Erreur Sora : {}", "Réponse Sora inattendue : {}"},
                      [](const json& a) { return json_path_text(a, {"id"}); });
}

// Takes no duration: the body asks for 5 seconds whatever the user chose. The model goes into the
// path, not the body.
std::string submit_veo_video(Ctx& ctx, const std::string& model, const std::string& prompt) {
    const auto key = require_ai_api_key("gemini");
    const BodyJson body{{"instances", BodyJson::array({BodyJson{{"prompt", prompt}}})},
                        {"parameters", BodyJson{{"durationSeconds", 5}, {"sampleCount", 1}}}};
    const auto url = video_base_of(ctx, "gemini") + "/v1beta/models/" + model +
                     ":predictLongRunning?key=" + platform::url_encode(key);
    return submit_job(url, {}, body, {"Erreur réseau Google : {}", "Erreur Veo : {}", "Réponse Veo inattendue : {}"},
                      [](const json& a) { return json_path_text(a, {"name"}); });
}

std::string submit_kling_video(Ctx& ctx, const std::string& model, const std::string& prompt, std::uint32_t duration) {
    const auto key = require_ai_api_key("kling");
    const BodyJson body{{"aspect_ratio", "16:9"},
                        {"cfg_scale", 0.5},
                        {"duration", std::to_string(duration)},
                        {"model_name", model},
                        {"prompt", prompt}};
    return submit_job(video_base_of(ctx, "kling") + "/v1/videos/text2video", {bearer(key)}, body,
                      {"Erreur réseau Kling : {}", "Erreur Kling : {}", "Réponse Kling inattendue : {}"},
                      [](const json& a) {
                          return json_path_text(a, {"data", "task_id"});
                      });
}

std::string submit_seedance_video(Ctx& ctx, const std::string& model, const std::string& prompt,
                                  std::uint32_t duration) {
    const auto key = require_ai_api_key("seedance");
    const BodyJson body{
        {"duration", duration}, {"model", model}, {"prompt", prompt}, {"ratio", "16:9"}, {"resolution", "720p"}};
    return submit_job(video_base_of(ctx, "seedance") + "/v1/video/generate", {bearer(key)}, body,
                      {"Erreur réseau Seedance : {}", "Erreur Seedance : {}", "Réponse Seedance inattendue : {}"},
                      [](const json& a) {
                          // task_id wins when both are present; id is read only in its absence.
                          auto id = json_path_text(a, {"task_id"});
                          return id ? id : json_path_text(a, {"id"});
                      });
}

// Runs inside the charged section of ai_video_submit, so an unknown provider is noticed only after
// the charge and its failure takes the refund path like a failed request. The words must match
// those poll_video_job accepts, or a started job could not be polled.
std::string submit_to(Ctx& ctx, const std::string& provider, const std::string& model, const std::string& prompt,
                      std::uint32_t duration) {
    if (provider == "openai") return submit_sora_video(ctx, model, prompt, duration);
    if (provider == "google") return submit_veo_video(ctx, model, prompt);
    if (provider == "kling") return submit_kling_video(ctx, model, prompt, duration);
    if (provider == "seedance") return submit_seedance_video(ctx, model, prompt, duration);
    fail(unknown_provider(provider));
}

// The token comes last: the gem charge reads it (the local server needs
// none).
struct VideoSubmitArgs {
    std::string provider;
    std::string model;
    std::string prompt;
    std::uint32_t duration = 0;
    std::optional<std::string> token;
};
constexpr std::string_view record_name(const VideoSubmitArgs*) {
    return "VideoSubmitArgs";
}
template <typename V, typename R>
requires same_record<R, VideoSubmitArgs>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
    v.field("model", r.model);
    v.field("prompt", r.prompt);
    v.field("duration", r.duration);
    v.field("token", r.token);
}

struct VideoPollArgs {
    std::string provider;
    std::string job_id;
};
constexpr std::string_view record_name(const VideoPollArgs*) {
    return "VideoPollArgs";
}
template <typename V, typename R>
requires same_record<R, VideoPollArgs>
void visit(V& v, R& r) {
    // The key is camelCase although the member is job_id.
    v.field("provider", r.provider);
    v.field("jobId", r.job_id);
}

// The id of the job the provider started.
std::string ai_video_submit(Ctx& ctx, const Caller&, const VideoSubmitArgs& r) {
    // Comes before the charge, so a refused prompt costs no gems.
    if (auto refusal = ai_charter_check(r.prompt)) fail(*refusal);
    // The receipt ties the refund to this charge; with_ai_charge needs it if the submission
    // throws.
    const auto receipt = charge_ai_gems(ctx, r.token, r.provider, kVideoChargeReason, kAiUseCost);
    // No job was started: the gems come back, whatever failed.
    return with_ai_charge(ctx, receipt, kVideoRefundReason,
                          [&] { return submit_to(ctx, r.provider, r.model, r.prompt, r.duration); });
}

// Charges nothing, so a caller may repeat it until the job ends.
VideoJobStatus ai_video_poll(Ctx& ctx, const Caller&, const VideoPollArgs& r) {
    return poll_video_job(ctx, r.provider, r.job_id);
}

}  // namespace

const ModuleDescriptor& ai_video_module() {
    // Static, as is the descriptor below, because the function returns a reference that outlives
    // the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "ai_video_submit", .fn = bind<ai_video_submit>()},
        {.name = "ai_video_poll", .fn = bind<ai_video_poll>()},
    };
    static constexpr ModuleDescriptor kModule{"ai_video", kCommands};
    return kModule;
}

}  // namespace qzn
