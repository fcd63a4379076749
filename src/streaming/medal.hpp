#pragma once
// The clip-sharing service: linking the user's account there (`medal_link`,
// a row of `user_social_links` under the provider 'medal') and listing its
// latest public clips (`medal_clips_list`). The service's public API takes a
// public key that it hands out on request; the key is fetched once and kept
// for the whole process, shared by both commands. The API root, the web
// domain and the key prefix are settings (AccountSettings).
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// The public key last fetched from the service, for every caller in the
// process. A key the service refuses (401 or 403) is dropped.
struct MedalKeyCache {
    std::mutex mutex;
    std::optional<std::string> key;
};

inline constexpr std::string_view kMedalUserAgent = "Qu3nzo/1.0";
inline constexpr std::chrono::seconds kMedalTimeout{12};

struct MedalReply {
    long status = 0;
    std::string body;
};

// Thrown by `MedalHttpClient::get`: nothing came back (`answered` false), or
// the answer broke off or outgrew the body limit after its head.
class MedalHttpFailure : public std::runtime_error {
public:
    MedalHttpFailure(bool answered, long status, const std::string& text)
        : std::runtime_error(text), answered(answered), status(status) {}
    bool answered;
    long status;
};

// One HTTP client for one outside request: the user agent "Qu3nzo/1.0" and a
// whole-request time-out of 12 seconds, http and https only, no redirects.
class MedalHttpClient {
public:
    // Header lines such as "Authorization: {key}".
    MedalReply get(const std::string& url, const std::vector<std::string>& headers) const;
    ~MedalHttpClient();
    MedalHttpClient(MedalHttpClient&&) noexcept;
    MedalHttpClient& operator=(MedalHttpClient&&) = delete;

private:
    friend MedalHttpClient build_http_client();
    explicit MedalHttpClient(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

// Fails with "client HTTP: {e}" when no client can be built.
MedalHttpClient build_http_client();

// The ASCII digits at the start of `text` (possibly none).
std::string leading_digits(std::string_view text);
// The account id named by a profile address or a bare id: the text trimmed,
// cut after its first "users/", then its leading digits; nothing when empty.
std::optional<std::string> medal_user_id_from_ref(std::string_view text);
// The first public key in `text`: the prefix at its first occurrence and the
// ASCII letters, digits and underscores right after it (at least one).
std::optional<std::string> extract_public_key(std::string_view text, std::string_view prefix);
// The author of a credit line "Credits to {name} (...)", trimmed; nothing
// for any other form or an empty name.
std::optional<std::string> credits_name(std::string_view text);

// One clip of the service's list as the front end reads it.
struct MedalClip {
    std::string content_id;
    std::string title;
    std::string direct_url;
    std::int64_t views = 0;
    std::int64_t likes = 0;
    std::int64_t length_seconds = 0;
    std::int64_t created_ts = 0;
};
constexpr std::string_view record_name(const MedalClip*) {
    return "MedalClip";
}
template <typename V, typename R>
requires same_record<R, MedalClip>
void visit(V& v, R& r) {
    v.field("content_id", r.content_id);
    v.field("title", r.title);
    v.field("direct_url", r.direct_url);
    v.field("views", r.views);
    v.field("likes", r.likes);
    v.field("length_seconds", r.length_seconds);
    v.field("created_ts", r.created_ts);
}

// A clip of the service's list; nothing for an object without a
// "directClipUrl" text.
std::optional<MedalClip> medal_clip_of(const json& clip);

const ModuleDescriptor& medal_module();

}  // namespace qzn
