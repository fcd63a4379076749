/*
 * Queries the CurseForge catalogue through libcurl and turns its JSON answers into typed records.
 * A search, file or detail command builds a path, a query and a cache key; cf_get_cached then
 * answers from CfResponseCache or calls catalogue_request, which reads the stored API key and does
 * the GET. The parse helpers skip or default what is missing, so a partly malformed answer mostly
 * gives fewer or emptier records instead of an error. The dependency walk uses the same fetchers,
 * one mod at a time. The cache lives in the runtime's states, so mods_curseforge_module has to
 * register it before a command asks for it.
 */
#include "games/mods_curseforge.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/build_settings.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/network_settings.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "platform/credentials.hpp"
#include "platform/http_get.hpp"
#include "platform/net_guard.hpp"
#include "servers/mod_install.hpp"

namespace qzn {

namespace {

// Service and account together name the entry in the credential store. Set, read, status and
// delete use this same pair, so changing either one makes a key stored earlier invisible to these
// commands.
constexpr std::string_view kKeyService = "qu3nzo-curseforge";
constexpr std::string_view kKeyAccount = "api-key";
constexpr std::string_view kNoKey = "Clé API CurseForge non configurée. Appelle cf_api_key_set d'abord.";
// Bounds one whole request, connection and body included. A detail page makes two requests when
// nothing is cached, so it can take up to twice this.
constexpr long kRequestTimeoutMs = 15'000;
constexpr auto kCacheLifetime = std::chrono::seconds(86'400);
// Sent as pageSize and also used by cf_search_mods to turn a page number into an offset. Both uses
// need the same number, or pages would overlap or leave gaps.
constexpr std::uint32_t kPageSize = 30;
constexpr std::uint8_t kReleaseFile = 1;
constexpr std::uint8_t kRequiredDependency = 3;

using Query = std::vector<std::pair<std::string, std::string>>;

// Every successful catalogue answer of the process, by cache key, for 24 hours.
class CfResponseCache {
public:
    // Gives back a copy made under the lock, so the caller can keep using it while another thread
    // replaces the entry. An entry at or past its expiry counts as a miss; it is not erased here,
    // and the next store under that key overwrites it.
    std::optional<json> fresh(const std::string& key) {
        std::lock_guard guard(mutex_);
        const auto it = entries_.find(key);
        if (it == entries_.end() || it->second.second <= std::chrono::steady_clock::now()) return std::nullopt;
        return it->second.first;
    }
    // Starts a full new lifetime even when the key was already present. A hit in fresh does not
    // prolong an entry.
    void store(const std::string& key, const json& value) {
        std::lock_guard guard(mutex_);
        entries_[key] = {value, std::chrono::steady_clock::now() + kCacheLifetime};
    }

private:
    // Held only inside fresh and store, not during a request. Two threads that miss on the same
    // key therefore both fetch, and the later store wins.
    std::mutex mutex_;
    // The time point is the expiry, not the moment of storing. It comes from the steady clock, so
    // setting the system time neither revives nor ends an entry.
    std::map<std::string, std::pair<json, std::chrono::steady_clock::time_point>> entries_;
};

// Reads the key anew for each request that reaches the network, so a key just set or deleted takes
// effect without a restart. A missing entry fails with the text that names the command to call
// first.
std::string cf_api_key() {
    std::optional<std::string> key;
    try {
        key = platform::get_secret(kKeyService, kKeyAccount);
    } catch (const CommandError&) {
        // A CommandError already carries its final text and passes through unchanged; the handler
        // below gives other exceptions the same form, so callers have one type to catch.
        throw;
    } catch (const std::exception& e) {
        fail("{}", e.what());
    }
    if (!key) fail("{}", kNoKey);
    return *key;
}

// The environment variable wins over the built-in base when it is set and not empty. The callers'
// paths begin with a slash and are appended as they are.
std::string api_base() {
    const char* v = std::getenv("QZN_CURSEFORGE_API_BASE");
    return v && *v ? v : build::kCurseforgeApiBase;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// libcurl's write callback; `user` must point to the std::string given as CURLOPT_WRITEDATA.
// Returning the full byte count says the block was taken, while a smaller count would abort the
// transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One GET of the catalogue; throws CommandError with the failure's text.
json catalogue_request(const std::string& host_map, const std::string& path, const Query& query) {
    // Read first, so that without a stored key the call ends before a handle is made or a host is
    // contacted.
    const std::string key = cf_api_key();
    std::string url = api_base() + path;
    // Names and values are both encoded, so a search text holding & or = stays a single parameter.
    // The pairs (a, 1) and (b, 2) give ?a=1&b=2.
    for (std::size_t i = 0; i < query.size(); ++i) {
        url += fmt::format("{}{}={}", i == 0 ? '?' : '&', platform::url_encode(query[i].first),
                           platform::url_encode(query[i].second));
    }
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) fail("curl_easy_init a échoué");
    CURL* c = curl.get();
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& line : {"x-api-key: " + key, std::string("Accept: application/json")}) {
        // curl_slist_append returns the head of the list, which is the same pointer once the list
        // has an entry. Ownership is released first because reset would otherwise free the very
        // list it is about to hold.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    std::unique_ptr<curl_slist, SlistDeleter> resolve;
    if (!host_map.empty()) {
        try {
            const auto parsed = platform::parse_url(url);
            const platform::HostResolver resolver(host_map);
            // Builds a CURLOPT_RESOLVE entry of the form host:443:addr1,addr2. libcurl then
            // connects to these addresses while the URL, and so the certificate check, keeps the
            // host name.
            std::string line = fmt::format("{}:{}:", parsed.host, parsed.port());
            const auto addresses = resolver.resolve(parsed.host, parsed.port());
            for (std::size_t i = 0; i < addresses.size(); ++i) {
                line += (i ? "," : "") + resolver.connect_address(addresses[i]).text();
            }
            resolve.reset(curl_slist_append(nullptr, line.c_str()));
        } catch (const std::exception& e) {
            fail("{}", e.what());
        }
    }
    std::string body;
    const char* ca_file = std::getenv("QZN_MOD_CA_FILE");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Qu3nzo/1.0");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // With a base address in plain http the request fails inside libcurl, so the API key header is
    // not sent unencrypted.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals for its timeouts, which a program with several threads
    // cannot have.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, kRequestTimeoutMs);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    if (resolve) curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
    if (ca_file && *ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) fail("{}", curl_easy_strerror(rc));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Redirects are not followed, which is libcurl's default, so a 3xx answer ends here as an
    // error too. The body joins the message only when it is valid UTF-8.
    if (status < 200 || status > 299) {
        fail("CurseForge {} → {} {} : {}", path, status, http_reason_phrase(status), is_valid_utf8(body) ? body : "");
    }
    // A 2xx answer that is not JSON becomes a CommandError like the other failures, and so never
    // reaches the cache.
    try {
        return json::parse(body);
    } catch (const json::exception& e) {
        fail("{}", e.what());
    }
}

// The answer for `cache_key`: from the cache while it is fresh (neither the
// key nor the network is used then), else fetched and kept on success.
json cf_get_cached(Ctx& ctx, const std::string& cache_key, const std::string& path, const Query& query) {
    auto& cache = ctx.state<CfResponseCache>();
    if (auto hit = cache.fresh(cache_key)) return std::move(*hit);
    json value = catalogue_request(ctx.state<NetworkSettings>().preview_host_map, path, query);
    cache.store(cache_key, value);
    return value;
}

// Maps a loader name, in whatever case, to the catalogue's number: "NeoForge" gives 6. An absent
// name and an unknown one both give nothing, and the callers then leave the loader filter out of
// the query.
std::optional<std::uint32_t> cf_loader_type(const std::optional<std::string>& loader) {
    if (!loader) return std::nullopt;
    const std::string lower = to_lower_unicode(*loader);
    if (lower == "forge") return 1;
    if (lower == "fabric") return 4;
    if (lower == "quilt") return 5;
    if (lower == "neoforge") return 6;
    return std::nullopt;
}

// The catalogue's readers: a member of another type counts as absent.
std::optional<std::uint64_t> integer(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    // A non-negative number can also be held as signed, so it is accepted after a sign check. -1
    // and 12.0 both count as absent, the second because it is a floating-point value.
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return it->get<std::uint64_t>();
    return std::nullopt;
}
std::optional<std::string> text(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}
// text checks the inner value again, so "logo": null gives nothing instead of throwing.
std::optional<std::string> nested_text(const json& object, const char* outer, const char* key) {
    if (!object.is_object() || !object.contains(outer)) return std::nullopt;
    return text(object.at(outer), key);
}
std::vector<std::string> category_names(const json& object) {
    std::vector<std::string> names;
    if (!object.is_object() || !object.contains("categories") || !object.at("categories").is_array()) return names;
    for (const auto& c : object.at("categories")) {
        if (auto name = text(c, "name")) names.push_back(*name);
    }
    return names;
}

// The catalogue's records as the mods screens read them.
struct CfDependency {
    std::uint32_t mod_id = 0;
    std::uint32_t relation_type = 0;
};
constexpr std::string_view record_name(const CfDependency*) {
    return "CfDependency";
}
template <typename V, typename R>
requires same_record<R, CfDependency>
void visit(V& v, R& r) {
    v.field("modId", r.mod_id);
    v.field("relationType", r.relation_type);
}

// parse_cf_file fills this by position, so the order of the members here and of the values there
// must change together. download_url stays empty when the catalogue gives no link, which is
// different from an empty string.
struct CfFile {
    std::uint32_t id = 0;
    std::uint32_t mod_id = 0;
    std::string file_name;
    std::string display_name;
    std::optional<std::string> download_url;
    std::vector<std::string> game_versions;
    std::uint64_t file_length = 0;
    std::uint32_t release_type = 0;
    std::vector<CfDependency> dependencies;
};
constexpr std::string_view record_name(const CfFile*) {
    return "CfFile";
}
template <typename V, typename R>
requires same_record<R, CfFile>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("modId", r.mod_id);
    v.field("fileName", r.file_name);
    v.field("displayName", r.display_name);
    v.field("downloadUrl", r.download_url);
    v.field("gameVersions", r.game_versions);
    v.field("fileLength", r.file_length);
    v.field("releaseType", r.release_type);
    v.field("dependencies", r.dependencies);
}

struct CfModSummary {
    std::uint32_t id = 0;
    std::string name;
    std::string slug;
    std::string summary;
    std::optional<std::string> logo_url;
    std::uint64_t download_count = 0;
    std::vector<std::string> categories;
};
constexpr std::string_view record_name(const CfModSummary*) {
    return "CfModSummary";
}
template <typename V, typename R>
requires same_record<R, CfModSummary>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("slug", r.slug);
    v.field("summary", r.summary);
    v.field("logoUrl", r.logo_url);
    v.field("downloadCount", r.download_count);
    v.field("categories", r.categories);
}

struct CfMod {
    std::uint32_t id = 0;
    std::string name;
    std::string slug;
    std::string summary;
    std::optional<std::string> description_html;
    std::optional<std::string> logo_url;
    std::uint64_t download_count = 0;
    std::vector<std::string> categories;
    std::optional<std::string> website_url;
};
constexpr std::string_view record_name(const CfMod*) {
    return "CfMod";
}
template <typename V, typename R>
requires same_record<R, CfMod>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("slug", r.slug);
    v.field("summary", r.summary);
    v.field("descriptionHtml", r.description_html);
    v.field("logoUrl", r.logo_url);
    v.field("downloadCount", r.download_count);
    v.field("categories", r.categories);
    v.field("websiteUrl", r.website_url);
}

// One step of the dependency walk. is_dependency_of holds the id of the mod that led here and is
// empty for the mod the walk started from.
struct CfDependencyFile {
    CfFile file;
    std::string mod_name;
    std::optional<std::uint32_t> is_dependency_of;
};
constexpr std::string_view record_name(const CfDependencyFile*) {
    return "CfDependencyFile";
}
template <typename V, typename R>
requires same_record<R, CfDependencyFile>
void visit(V& v, R& r) {
    v.field("file", r.file);
    v.field("modName", r.mod_name);
    v.field("isDependencyOf", r.is_dependency_of);
}

// An entry without a usable modId or relationType is left out, and the others are kept. A value
// that is not a list gives no dependencies.
std::vector<CfDependency> parse_cf_dependencies(const json& list) {
    std::vector<CfDependency> out;
    if (!list.is_array()) return out;
    for (const auto& d : list) {
        const auto mod = integer(d, "modId");
        const auto relation = integer(d, "relationType");
        if (!mod || !relation) continue;
        out.push_back(CfDependency{static_cast<std::uint32_t>(*mod), static_cast<std::uint8_t>(*relation)});
    }
    return out;
}

// Only the id is required; without it the element is dropped. mod_id is the mod the caller asked
// about and is not read from the record. A missing releaseType counts as a full release, which
// makes the file eligible as first choice in chosen_file.
std::optional<CfFile> parse_cf_file(const json& file, std::uint32_t mod_id) {
    const auto id = integer(file, "id");
    if (!id) return std::nullopt;
    std::vector<std::string> versions;
    // contains and at are usable here because integer found an id, which proves that `file` is an
    // object.
    if (file.contains("gameVersions") && file.at("gameVersions").is_array()) {
        for (const auto& v : file.at("gameVersions")) {
            if (v.is_string()) versions.push_back(v.get<std::string>());
        }
    }
    return CfFile{static_cast<std::uint32_t>(*id),
                  mod_id,
                  text(file, "fileName").value_or(""),
                  text(file, "displayName").value_or(""),
                  text(file, "downloadUrl"),
                  std::move(versions),
                  integer(file, "fileLength").value_or(0),
                  static_cast<std::uint8_t>(integer(file, "releaseType").value_or(kReleaseFile)),
                  parse_cf_dependencies(file.value("dependencies", json()))};
}

// Id, name and slug are all needed for a result; a record lacking one is dropped, while the
// remaining members fall back to empty, zero or absent.
std::optional<CfModSummary> parse_mod_summary(const json& mod) {
    const auto id = integer(mod, "id");
    const auto name = text(mod, "name");
    const auto slug = text(mod, "slug");
    if (!id || !name || !slug) return std::nullopt;
    return CfModSummary{static_cast<std::uint32_t>(*id),
                        *name,
                        *slug,
                        text(mod, "summary").value_or(""),
                        nested_text(mod, "logo", "url"),
                        integer(mod, "downloadCount").value_or(0),
                        category_names(mod)};
}

// An answer of another shape gives an empty list, so the callers' loops simply do not run and the
// command returns no results instead of failing.
json data_list(const json& answer) {
    if (answer.is_object() && answer.contains("data") && answer.at("data").is_array()) return answer.at("data");
    return json::array();
}

// The cache key holds the loader as it was received, while the query holds its number. "Fabric"
// and "fabric" therefore send the same request but are cached apart.
std::vector<CfFile> cf_fetch_mod_files(Ctx& ctx, std::uint32_t mod_id, const std::string& game_version,
                                       const std::optional<std::string>& loader) {
    Query query{{"gameVersion", game_version}, {"pageSize", std::to_string(kPageSize)}};
    if (const auto type = cf_loader_type(loader)) query.emplace_back("modLoaderType", std::to_string(*type));
    const auto answer = cf_get_cached(ctx, fmt::format("files:{}:{}:{}", mod_id, game_version, loader.value_or("")),
                                      fmt::format("/mods/{}/files", mod_id), query);
    std::vector<CfFile> files;
    for (const auto& element : data_list(answer)) {
        if (auto file = parse_cf_file(element, mod_id)) files.push_back(std::move(*file));
    }
    return files;
}

// Makes two lookups, the record and its description, each with its own cache entry. Only the first
// is essential: without "data" the call fails, whereas a failed description leaves that member
// empty and, not being cached, is asked for again next time.
CfMod cf_fetch_mod(Ctx& ctx, std::uint32_t mod_id) {
    const auto answer = cf_get_cached(ctx, fmt::format("mod:{}", mod_id), fmt::format("/mods/{}", mod_id), {});
    if (!answer.is_object() || !answer.contains("data")) fail("Réponse CurseForge sans 'data'");
    const json& mod = answer.at("data");
    std::optional<std::string> description;
    try {
        const auto desc =
            cf_get_cached(ctx, fmt::format("mod_desc:{}", mod_id), fmt::format("/mods/{}/description", mod_id), {});
        if (desc.is_object() && desc.contains("data") && desc.at("data").is_string())
            description = desc.at("data").get<std::string>();
    } catch (const CommandError&) {
        // The page still shows without its description.
    }
    return CfMod{static_cast<std::uint32_t>(integer(mod, "id").value_or(0)),
                 text(mod, "name").value_or(""),
                 text(mod, "slug").value_or(""),
                 text(mod, "summary").value_or(""),
                 std::move(description),
                 nested_text(mod, "logo", "url"),
                 integer(mod, "downloadCount").value_or(0),
                 category_names(mod),
                 nested_text(mod, "links", "websiteUrl")};
}

struct ApiKeyArgs {
    std::string api_key;
};
constexpr std::string_view record_name(const ApiKeyArgs*) {
    return "CfApiKeyArgs";
}
template <typename V, typename R>
requires same_record<R, ApiKeyArgs>
void visit(V& v, R& r) {
    v.field("apiKey", r.api_key);
}

// `page` counts from zero, and the optional members leave their filter out of the request when
// absent.
struct SearchArgs {
    std::string query;
    std::optional<std::string> game_version;
    std::optional<std::string> mod_loader;
    std::optional<std::uint32_t> page;
};
constexpr std::string_view record_name(const SearchArgs*) {
    return "CfSearchArgs";
}
template <typename V, typename R>
requires same_record<R, SearchArgs>
void visit(V& v, R& r) {
    v.field("query", r.query);
    v.field("gameVersion", r.game_version);
    v.field("modLoader", r.mod_loader);
    v.field("page", r.page);
}

// Shared by the plain file listing and the dependency walk; in the walk mod_id is the starting
// mod, and version and loader apply to every mod reached.
struct ModFilesArgs {
    std::uint32_t mod_id = 0;
    std::string game_version;
    std::optional<std::string> mod_loader;
};
constexpr std::string_view record_name(const ModFilesArgs*) {
    return "CfModFilesArgs";
}
template <typename V, typename R>
requires same_record<R, ModFilesArgs>
void visit(V& v, R& r) {
    v.field("modId", r.mod_id);
    v.field("gameVersion", r.game_version);
    v.field("modLoader", r.mod_loader);
}

struct ModArgs {
    std::uint32_t mod_id = 0;
};
constexpr std::string_view record_name(const ModArgs*) {
    return "CfModArgs";
}
template <typename V, typename R>
requires same_record<R, ModArgs>
void visit(V& v, R& r) {
    v.field("modId", r.mod_id);
}

Nothing cf_api_key_set(Ctx&, const Caller&, const ApiKeyArgs& r) {
    const auto& key = r.api_key;
    // Runs before the store is touched, so a key refused here leaves the one stored earlier in
    // place.
    platform::require_secret_within(platform::SecretKind::Key, key);
    try {
        platform::set_secret(kKeyService, kKeyAccount, key);
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail("{}", e.what());
    }
    return nullptr;
}

// Removes the key alone. Answers already in CfResponseCache are still given until they expire,
// since a cache hit does not need the key.
Nothing cf_api_key_delete(Ctx&, const Caller&, const NoArgs&) {
    try {
        platform::delete_secret(kKeyService, kKeyAccount);
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail("{}", e.what());
    }
    return nullptr;
}

bool cf_api_key_status(Ctx&, const Caller&, const NoArgs&) {
    try {
        const auto key = platform::get_secret(kKeyService, kKeyAccount);
        // An empty stored key counts as not configured. The caller learns only whether a key
        // exists, not its value.
        return key && !key->empty();
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail("{}", e.what());
    }
}

std::vector<CfModSummary> cf_search_mods(Ctx& ctx, const Caller&, const SearchArgs& r) {
    const auto& query_text = r.query;
    const auto& game_version = r.game_version;
    const auto& loader = r.mod_loader;
    const auto& page = r.page;
    Query query{{"gameId", "432"},
                {"searchFilter", query_text},
                {"sortField", "2"},
                {"sortOrder", "desc"},
                {"pageSize", std::to_string(kPageSize)}};
    if (game_version) query.emplace_back("gameVersion", *game_version);
    if (const auto type = cf_loader_type(loader)) query.emplace_back("modLoaderType", std::to_string(*type));
    // The catalogue takes an offset in results, not a page number: page 2 gives index 60. The
    // product is computed in 64 bits because a large 32-bit page times 30 would wrap around.
    if (page) query.emplace_back("index", std::to_string(static_cast<std::uint64_t>(*page) * kPageSize));
    // An absent page and page 0 share one key, as both mean the first results. Anything added to
    // the query that changes the answer must be added here too, or one search would be given
    // another's results.
    const auto key =
        fmt::format("search:{}:{}:{}:{}", query_text, game_version.value_or(""), loader.value_or(""), page.value_or(0));
    const auto answer = cf_get_cached(ctx, key, "/mods/search", query);
    std::vector<CfModSummary> mods;
    for (const auto& element : data_list(answer)) {
        if (auto mod = parse_mod_summary(element)) mods.push_back(std::move(*mod));
    }
    return mods;
}

std::vector<CfFile> cf_mod_files_by_version(Ctx& ctx, const Caller&, const ModFilesArgs& r) {
    return cf_fetch_mod_files(ctx, r.mod_id, r.game_version, r.mod_loader);
}

CfMod cf_mod_detail(Ctx& ctx, const Caller&, const ModArgs& r) {
    return cf_fetch_mod(ctx, r.mod_id);
}

// The file of a mod the walk installs: the first full release, else the first.
const CfFile& chosen_file(const std::vector<CfFile>& files) {
    for (const auto& f : files) {
        if (f.release_type == kReleaseFile) return f;
    }
    return files.front();
}

// Walks the required dependencies depth first with an explicit stack. If mod 1 requires 2 and 3,
// and both require 4, the result is 1, 3, 4, 2, with 4 marked as a dependency of 3. A failed file
// lookup ends the whole walk with that error; a failed detail lookup does not.
std::vector<CfDependencyFile> cf_mod_dependencies_recursive(Ctx& ctx, const Caller&, const ModFilesArgs& r) {
    const auto start = r.mod_id;
    const auto& game_version = r.game_version;
    const auto& loader = r.mod_loader;
    std::set<std::uint32_t> visited;
    std::vector<std::pair<std::uint32_t, std::optional<std::uint32_t>>> pending{{start, std::nullopt}};
    std::vector<CfDependencyFile> out;
    while (!pending.empty()) {
        // Copied, not referenced, because pop_back destroys the element.
        const auto [mod_id, required_by] = pending.back();
        pending.pop_back();
        // A mod can be waiting on the stack twice, once for each mod that requires it, so the
        // decisive check is made here. It also ends cycles: when 2 requires 1 again, 1 is already
        // in the set.
        if (!visited.insert(mod_id).second) continue;
        const auto files = cf_fetch_mod_files(ctx, mod_id, game_version, loader);
        // A mod without a file for this version and loader is left out of the result, and nothing
        // is known of its dependencies. It stays in `visited`, so it is not looked up again.
        if (files.empty()) continue;
        const CfFile& file = chosen_file(files);
        std::string name;
        try {
            name = cf_fetch_mod(ctx, mod_id).name;
        } catch (const CommandError&) {
            // A mod without its detail is still installed, under an empty name.
        }
        for (const auto& d : file.dependencies) {
            // Other relation types are not followed. Testing `visited` here only spares useless
            // entries.
            if (d.relation_type == kRequiredDependency && !visited.contains(d.mod_id))
                pending.emplace_back(d.mod_id, mod_id);
        }
        out.push_back(CfDependencyFile{file, name, required_by});
    }
    return out;
}

}  // namespace

const ModuleDescriptor& mods_curseforge_module() {
    // Static because the function returns a reference to the descriptor built from these tables,
    // which must outlive the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "cf_api_key_set", .fn = bind<cf_api_key_set>()},
        {.name = "cf_api_key_delete", .fn = bind<cf_api_key_delete>()},
        {.name = "cf_api_key_status", .fn = bind<cf_api_key_status>()},
        {.name = "cf_search_mods", .fn = bind<cf_search_mods>()},
        {.name = "cf_mod_files_by_version", .fn = bind<cf_mod_files_by_version>()},
        {.name = "cf_mod_dependencies_recursive", .fn = bind<cf_mod_dependencies_recursive>()},
        {.name = "cf_mod_detail", .fn = bind<cf_mod_detail>()},
    };
    // Creates the cache that cf_get_cached fetches with ctx.state.
    static constexpr StateBinding kStates[] = {
        {"CfResponseCache", [](Runtime& r) { r.states.emplace<CfResponseCache>(); }},
    };
    static constexpr ModuleDescriptor kModule{"mods_curseforge", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
