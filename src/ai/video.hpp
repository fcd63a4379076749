#pragma once
// Text-to-video at four outside services (Sora, Veo, Kling, Seedance): a
// paid submission that answers the service's job id, and a free poll that
// reduces the service's answer about that job to one small record.
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// What a poll answers: "queued", "processing", "completed" or "failed" (Sora's
// own word passes through), the finished video's address (for Veo possibly
// its Base64 bytes) and the service's error text.
struct VideoJobStatus {
    std::string status;
    std::optional<std::string> url;
    std::optional<std::string> error;
};
constexpr std::string_view record_name(const VideoJobStatus*) {
    return "VideoJobStatus";
}
template <typename V, typename R>
requires same_record<R, VideoJobStatus>
void visit(V& v, R& r) {
    v.field("status", r.status);
    v.field("url", r.url);
    v.field("error", r.error);
}

// The readings of each service's job answer; lenient: what is missing or of
// another kind takes the default.
VideoJobStatus sora_job_status(const json& answer);
VideoJobStatus veo_job_status(const json& answer);
VideoJobStatus kling_job_status(const json& answer);
VideoJobStatus seedance_job_status(const json& answer);

// One status request for the job at the named service ("openai", "google",
// "kling" or "seedance", exact). Fails with the French sentence.
VideoJobStatus poll_video_job(Ctx& ctx, std::string_view provider, std::string_view job_id);

const ModuleDescriptor& ai_video_module();

}  // namespace qzn
