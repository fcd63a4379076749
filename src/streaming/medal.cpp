#include "streaming/medal.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>

#include "core/account_settings.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "platform/http_transfer.hpp"
#include "social/social_links.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"medal"};

// A key answer or a clip list is a few kilobytes; anything far larger is not
// the service.
constexpr std::size_t kMaxBody = 2 * 1024 * 1024;
constexpr std::uint32_t kDefaultClips = 24;
constexpr std::uint32_t kMaxClips = 100;

constexpr std::string_view kCreditsPrefix = "Credits to ";

constexpr std::string_view kLinkedAccount =
    "SELECT external_id FROM user_social_links WHERE user_id = ? AND provider = 'medal' LIMIT 1";
constexpr std::string_view kSaveLink =
    "INSERT INTO user_social_links (user_id, provider, external_id, external_username) VALUES (?, 'medal', ?, ?) "
    "ON DUPLICATE KEY UPDATE external_id = VALUES(external_id), external_username = VALUES(external_username), "
    "linked_at = current_timestamp()";

struct Sink {
    std::string body;
    bool too_long = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const auto n = size * count;
    if (sink->body.size() + n > kMaxBody) {
        sink->too_long = true;
        return 0;
    }
    sink->body.append(data, n);
    return n;
}

bool is_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A signed 64-bit number of a clip object; 0 for anything else.
std::int64_t clip_number(const json& clip, const char* key) {
    const auto found = clip.find(key);
    if (found == clip.end()) return 0;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer()) return found->get<std::int64_t>();
    return 0;
}

std::string clip_text(const json& clip, const char* key, std::string_view fallback) {
    const auto found = clip.find(key);
    if (found == clip.end() || !found->is_string()) return std::string(fallback);
    return found->get<std::string>();
}

// The clip objects of a list answer: none unless "contentObjects" is an array.
const json& content_objects(const json& list) {
    static const json kNone = json::array();
    if (!list.is_object()) return kNone;
    const auto found = list.find("contentObjects");
    if (found == list.end() || !found->is_array()) return kNone;
    return *found;
}

std::optional<std::string> cached_key(MedalKeyCache& cache) {
    std::lock_guard lock(cache.mutex);
    return cache.key;
}

// Drops `key` from the cache unless another call has already replaced it.
void drop_key(MedalKeyCache& cache, const std::string& key) {
    std::lock_guard lock(cache.mutex);
    if (cache.key == key) cache.key.reset();
}

// A fresh key from the service, stored in the cache. The answer's status is
// not looked at: the key may sit anywhere in the body.
std::string fetch_key(const AccountSettings& settings, MedalKeyCache& cache) {
    const auto client = build_http_client();
    MedalReply reply;
    try {
        reply = client.get(settings.medal_api_root + "/generate_public_key", {});
    } catch (const MedalHttpFailure& e) {
        if (e.answered) fail("lecture clé Medal: {}", e.what());
        fail("génération clé Medal: {}", e.what());
    }
    auto key = extract_public_key(reply.body, settings.medal_key_prefix);
    if (!key) fail("Clé publique Medal introuvable dans la réponse.");
    std::lock_guard lock(cache.mutex);
    cache.key = *key;
    return *key;
}

MedalReply request_latest(const AccountSettings& settings, const std::string& key, const std::string& account_id,
                          std::uint32_t limit) {
    const auto client = build_http_client();
    const auto url = fmt::format("{}/latest?userId={}&limit={}", settings.medal_api_root, account_id, limit);
    try {
        return client.get(url, {"Authorization: " + key});
    } catch (const MedalHttpFailure& e) {
        if (e.answered && (e.status < 200 || e.status > 299))
            fail("Medal a répondu {} — réessaie plus tard.", platform::status_line(e.status));
        if (e.answered) fail("réponse Medal illisible: {}", e.what());
        fail("requête clips Medal: {}", e.what());
    }
}

bool is_refused_key(long status) {
    return status == 401 || status == 403;
}

// The parsed clip list of the account, `limit` clips at most. A key the
// service refuses is dropped and, when it came from the cache, replaced once
// by a fresh one.
json latest_clips(Ctx& ctx, const std::string& account_id, std::uint32_t limit) {
    const auto& settings = ctx.state<AccountSettings>();
    auto& cache = ctx.state<MedalKeyCache>();
    auto key = cached_key(cache);
    const bool from_cache = key.has_value();
    if (!key) key = fetch_key(settings, cache);
    auto reply = request_latest(settings, *key, account_id, limit);
    if (is_refused_key(reply.status)) {
        drop_key(cache, *key);
        if (from_cache) {
            kLog.info("the cached public key was refused ({}); fetching a new one", reply.status);
            key = fetch_key(settings, cache);
            reply = request_latest(settings, *key, account_id, limit);
            if (is_refused_key(reply.status)) drop_key(cache, *key);
        }
    }
    if (reply.status < 200 || reply.status > 299)
        fail("Medal a répondu {} — réessaie plus tard.", platform::status_line(reply.status));
    auto parsed = parse_json(reply.body);
    if (!parsed.ok())
        fail("réponse Medal illisible: {}", parsed.fault == JsonFault::TooDeep ? too_deep_text() : parsed.error);
    return std::move(parsed.value);
}

std::string invalid_id_text(const AccountSettings& settings) {
    return fmt::format("Identifiant Medal invalide. Colle l'URL de ton profil ({}/users/…) ou ton userId.",
                       settings.medal_web_domain);
}

// The linked account, as the sign-in links answer it.
struct MedalLinkedAccount {
    std::string provider;
    std::string external_id;
    std::optional<std::string> external_username;
    std::optional<std::string> avatar_url;
    std::optional<std::string> linked_at;
};
constexpr std::string_view record_name(const MedalLinkedAccount*) {
    return "MedalLinkedAccount";
}
template <typename V, typename R>
requires same_record<R, MedalLinkedAccount>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
    v.field("external_id", r.external_id);
    v.field("external_username", r.external_username);
    v.field("avatar_url", r.avatar_url);
    v.field("linked_at", r.linked_at);
}

// The token is read first, the session checked once the whole record is read.
struct MedalLinkArgs {
    SessionToken token;
    std::string input;
};
constexpr std::string_view record_name(const MedalLinkArgs*) {
    return "MedalLinkArgs";
}
template <typename V, typename R>
requires same_record<R, MedalLinkArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

struct MedalClipsArgs {
    SessionToken token;
    std::optional<std::uint32_t> limit;
};
constexpr std::string_view record_name(const MedalClipsArgs*) {
    return "MedalClipsArgs";
}
template <typename V, typename R>
requires same_record<R, MedalClipsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("limit", r.limit);
}

MedalLinkedAccount medal_link(Ctx& ctx, const Caller& me, const MedalLinkArgs& r) {
    const auto caller = me.user_id;
    const auto account_id = medal_user_id_from_ref(r.input);
    if (!account_id) fail(invalid_id_text(ctx.state<AccountSettings>()));
    const auto list = latest_clips(ctx, *account_id, 1);
    std::optional<std::string> name;
    bool has_public_clip = false;
    for (const auto& clip : content_objects(list)) {
        if (!clip.is_object()) continue;
        if (!name) {
            const auto credits = clip.find("credits");
            if (credits != clip.end() && credits->is_string()) name = credits_name(credits->get<std::string>());
        }
        const auto direct = clip.find("directClipUrl");
        if (direct != clip.end() && direct->is_string()) has_public_clip = true;
    }
    if (!has_public_clip) fail("Aucun clip public trouvé pour ce compte Medal. Vérifie l'URL de ton profil.");
    ctx.require_db();
    ensure_social_links_table(ctx);
    db_step("enregistrement lien Medal", [&] { return ctx.db().exec(kSaveLink, caller, *account_id, name); });
    return MedalLinkedAccount{"medal", *account_id, name, std::nullopt, std::nullopt};
}

std::vector<MedalClip> medal_clips_list(Ctx& ctx, const Caller& me, const MedalClipsArgs& r) {
    const auto& requested = r.limit;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_social_links_table(ctx);
    const auto link = db_step("lecture lien Medal", [&] { return ctx.db().query_one(kLinkedAccount, caller); });
    if (!link) fail("Aucun compte Medal lié. Connecte-le dans Réglages > Jeux.");
    const auto account_id = str_or(*link, "external_id");
    const auto limit = std::clamp<std::uint32_t>(requested.value_or(kDefaultClips), 1, kMaxClips);
    const auto list = latest_clips(ctx, account_id, limit);
    std::vector<MedalClip> out;
    for (const auto& clip : content_objects(list))
        if (auto entry = medal_clip_of(clip)) out.push_back(std::move(*entry));
    return out;
}

}  // namespace

MedalHttpClient build_http_client() {
    CURL* curl = curl_easy_init();
    if (!curl) fail("client HTTP: curl_easy_init a échoué");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, std::string(kMedalUserAgent).c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(kMedalTimeout).count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    return MedalHttpClient(curl);
}

MedalHttpClient::~MedalHttpClient() {
    if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

MedalHttpClient::MedalHttpClient(MedalHttpClient&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

MedalReply MedalHttpClient::get(const std::string& url, const std::vector<std::string>& headers) const {
    auto* curl = static_cast<CURL*>(handle_);
    Sink sink;
    curl_slist* list = nullptr;
    for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(list, curl_slist_free_all);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const auto code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    if (code != CURLE_OK) {
        const std::string text = sink.too_long ? "réponse trop longue" : curl_easy_strerror(code);
        throw MedalHttpFailure(status > 0, status, text);
    }
    return MedalReply{status, std::move(sink.body)};
}

std::string leading_digits(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    return std::string(text.substr(0, n));
}

std::optional<std::string> medal_user_id_from_ref(std::string_view text) {
    auto rest = trim_ws(text);
    if (const auto at = rest.find("users/"); at != std::string_view::npos) rest.remove_prefix(at + 6);
    auto digits = leading_digits(rest);
    if (digits.empty()) return std::nullopt;
    return digits;
}

std::optional<std::string> extract_public_key(std::string_view text, std::string_view prefix) {
    if (prefix.empty()) return std::nullopt;
    const auto at = text.find(prefix);
    if (at == std::string_view::npos) return std::nullopt;
    auto end = at + prefix.size();
    while (end < text.size() && is_key_char(text[end])) ++end;
    if (end == at + prefix.size()) return std::nullopt;
    return std::string(text.substr(at, end - at));
}

std::optional<std::string> credits_name(std::string_view text) {
    const auto trimmed = trim_ws(text);
    if (trimmed.size() < kCreditsPrefix.size() || !trimmed.starts_with(kCreditsPrefix)) return std::nullopt;
    auto rest = trimmed.substr(kCreditsPrefix.size());
    if (const auto cut = rest.find(" ("); cut != std::string_view::npos) rest = rest.substr(0, cut);
    const auto name = trim_ws(rest);
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

std::optional<MedalClip> medal_clip_of(const json& clip) {
    if (!clip.is_object()) return std::nullopt;
    const auto direct = clip.find("directClipUrl");
    if (direct == clip.end() || !direct->is_string()) return std::nullopt;
    return MedalClip{clip_text(clip, "contentId", ""),     clip_text(clip, "contentTitle", "Clip Medal"),
                     direct->get<std::string>(),           clip_number(clip, "contentViews"),
                     clip_number(clip, "contentLikes"),    clip_number(clip, "videoLengthSeconds"),
                     clip_number(clip, "createdTimestamp")};
}

const ModuleDescriptor& medal_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "medal_link", .fn = bind<medal_link>(), .needs = Needs::Session},
        {.name = "medal_clips_list", .fn = bind<medal_clips_list>(), .needs = Needs::Session},
    };
    static constexpr StateBinding kStates[] = {
        {"MedalKeyCache", [](Runtime& r) { r.states.emplace<MedalKeyCache>(); }},
    };
    static constexpr ModuleDescriptor kModule{"medal", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
