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

constexpr std::string_view kKeyService = "qu3nzo-curseforge";
constexpr std::string_view kKeyAccount = "api-key";
constexpr std::string_view kNoKey = "Clé API CurseForge non configurée. Appelle cf_api_key_set d'abord.";
constexpr long kRequestTimeoutMs = 15'000;
constexpr auto kCacheLifetime = std::chrono::seconds(86'400);
constexpr std::uint32_t kPageSize = 30;
constexpr std::uint8_t kReleaseFile = 1;
constexpr std::uint8_t kRequiredDependency = 3;

using Query = std::vector<std::pair<std::string, std::string>>;

// Every successful catalogue answer of the process, by cache key, for 24 hours.
class CfResponseCache {
public:
    std::optional<json> fresh(const std::string& key) {
        std::lock_guard guard(mutex_);
        const auto it = entries_.find(key);
        if (it == entries_.end() || it->second.second <= std::chrono::steady_clock::now()) return std::nullopt;
        return it->second.first;
    }
    void store(const std::string& key, const json& value) {
        std::lock_guard guard(mutex_);
        entries_[key] = {value, std::chrono::steady_clock::now() + kCacheLifetime};
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::pair<json, std::chrono::steady_clock::time_point>> entries_;
};

std::string cf_api_key() {
    std::optional<std::string> key;
    try {
        key = platform::get_secret(kKeyService, kKeyAccount);
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail("{}", e.what());
    }
    if (!key) fail("{}", kNoKey);
    return *key;
}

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

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One GET of the catalogue; throws CommandError with the failure's text.
json catalogue_request(const std::string& host_map, const std::string& path, const Query& query) {
    const std::string key = cf_api_key();
    std::string url = api_base() + path;
    for (std::size_t i = 0; i < query.size(); ++i) {
        url += fmt::format("{}{}={}", i == 0 ? '?' : '&', platform::url_encode(query[i].first),
                           platform::url_encode(query[i].second));
    }
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) fail("curl_easy_init a échoué");
    CURL* c = curl.get();
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& line : {"x-api-key: " + key, std::string("Accept: application/json")}) {
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    std::unique_ptr<curl_slist, SlistDeleter> resolve;
    if (!host_map.empty()) {
        try {
            const auto parsed = platform::parse_url(url);
            const platform::HostResolver resolver(host_map);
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
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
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
    if (status < 200 || status > 299) {
        fail("CurseForge {} → {} {} : {}", path, status, http_reason_phrase(status), is_valid_utf8(body) ? body : "");
    }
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
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return it->get<std::uint64_t>();
    return std::nullopt;
}
std::optional<std::string> text(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}
json optional_text(const json& object, const char* key) {
    auto t = text(object, key);
    return t ? json(*t) : json(nullptr);
}
json nested_text(const json& object, const char* outer, const char* key) {
    if (!object.is_object() || !object.contains(outer)) return nullptr;
    return optional_text(object.at(outer), key);
}
json category_names(const json& object) {
    json names = json::array();
    if (!object.is_object() || !object.contains("categories") || !object.at("categories").is_array()) return names;
    for (const auto& c : object.at("categories")) {
        if (auto name = text(c, "name")) names.push_back(*name);
    }
    return names;
}

json parse_cf_dependencies(const json& list) {
    json out = json::array();
    if (!list.is_array()) return out;
    for (const auto& d : list) {
        const auto mod = integer(d, "modId");
        const auto relation = integer(d, "relationType");
        if (!mod || !relation) continue;
        out.push_back(
            json{{"modId", static_cast<std::uint32_t>(*mod)}, {"relationType", static_cast<std::uint8_t>(*relation)}});
    }
    return out;
}

std::optional<json> parse_cf_file(const json& file, std::uint32_t mod_id) {
    const auto id = integer(file, "id");
    if (!id) return std::nullopt;
    json versions = json::array();
    if (file.contains("gameVersions") && file.at("gameVersions").is_array()) {
        for (const auto& v : file.at("gameVersions")) {
            if (v.is_string()) versions.push_back(v);
        }
    }
    return json{
        {"id", static_cast<std::uint32_t>(*id)},
        {"modId", mod_id},
        {"fileName", text(file, "fileName").value_or("")},
        {"displayName", text(file, "displayName").value_or("")},
        {"downloadUrl", optional_text(file, "downloadUrl")},
        {"gameVersions", std::move(versions)},
        {"fileLength", integer(file, "fileLength").value_or(0)},
        {"releaseType", static_cast<std::uint8_t>(integer(file, "releaseType").value_or(kReleaseFile))},
        {"dependencies", parse_cf_dependencies(file.value("dependencies", json()))},
    };
}

std::optional<json> parse_mod_summary(const json& mod) {
    const auto id = integer(mod, "id");
    const auto name = text(mod, "name");
    const auto slug = text(mod, "slug");
    if (!id || !name || !slug) return std::nullopt;
    return json{
        {"id", static_cast<std::uint32_t>(*id)},
        {"name", *name},
        {"slug", *slug},
        {"summary", text(mod, "summary").value_or("")},
        {"logoUrl", nested_text(mod, "logo", "url")},
        {"downloadCount", integer(mod, "downloadCount").value_or(0)},
        {"categories", category_names(mod)},
    };
}

json data_list(const json& answer) {
    if (answer.is_object() && answer.contains("data") && answer.at("data").is_array()) return answer.at("data");
    return json::array();
}

json cf_fetch_mod_files(Ctx& ctx, std::uint32_t mod_id, const std::string& game_version,
                        const std::optional<std::string>& loader) {
    Query query{{"gameVersion", game_version}, {"pageSize", std::to_string(kPageSize)}};
    if (const auto type = cf_loader_type(loader)) query.emplace_back("modLoaderType", std::to_string(*type));
    const auto answer = cf_get_cached(ctx, fmt::format("files:{}:{}:{}", mod_id, game_version, loader.value_or("")),
                                      fmt::format("/mods/{}/files", mod_id), query);
    json files = json::array();
    for (const auto& element : data_list(answer)) {
        if (auto file = parse_cf_file(element, mod_id)) files.push_back(std::move(*file));
    }
    return files;
}

json cf_fetch_mod(Ctx& ctx, std::uint32_t mod_id) {
    const auto answer = cf_get_cached(ctx, fmt::format("mod:{}", mod_id), fmt::format("/mods/{}", mod_id), {});
    if (!answer.is_object() || !answer.contains("data")) fail("Réponse CurseForge sans 'data'");
    const json& mod = answer.at("data");
    json description = nullptr;
    try {
        const auto desc =
            cf_get_cached(ctx, fmt::format("mod_desc:{}", mod_id), fmt::format("/mods/{}/description", mod_id), {});
        if (desc.is_object() && desc.contains("data") && desc.at("data").is_string()) description = desc.at("data");
    } catch (const CommandError&) {
        // The page still shows without its description.
    }
    return json{
        {"id", static_cast<std::uint32_t>(integer(mod, "id").value_or(0))},
        {"name", text(mod, "name").value_or("")},
        {"slug", text(mod, "slug").value_or("")},
        {"summary", text(mod, "summary").value_or("")},
        {"descriptionHtml", std::move(description)},
        {"logoUrl", nested_text(mod, "logo", "url")},
        {"downloadCount", integer(mod, "downloadCount").value_or(0)},
        {"categories", category_names(mod)},
        {"websiteUrl", nested_text(mod, "links", "websiteUrl")},
    };
}

json cf_api_key_set(Ctx&, const Args& a) {
    const auto key = a.str("apiKey");
    try {
        platform::set_secret(kKeyService, kKeyAccount, key);
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail("{}", e.what());
    }
    return nullptr;
}

json cf_api_key_delete(Ctx&, const Args&) {
    try {
        platform::delete_secret(kKeyService, kKeyAccount);
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail("{}", e.what());
    }
    return nullptr;
}

json cf_api_key_status(Ctx&, const Args&) {
    try {
        const auto key = platform::get_secret(kKeyService, kKeyAccount);
        return key && !key->empty();
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail("{}", e.what());
    }
}

json cf_search_mods(Ctx& ctx, const Args& a) {
    const auto query_text = a.str("query");
    const auto game_version = a.opt_str("gameVersion");
    const auto loader = a.opt_str("modLoader");
    const auto page = a.opt_u32("page");
    Query query{{"gameId", "432"},
                {"searchFilter", query_text},
                {"sortField", "2"},
                {"sortOrder", "desc"},
                {"pageSize", std::to_string(kPageSize)}};
    if (game_version) query.emplace_back("gameVersion", *game_version);
    if (const auto type = cf_loader_type(loader)) query.emplace_back("modLoaderType", std::to_string(*type));
    if (page) query.emplace_back("index", std::to_string(static_cast<std::uint64_t>(*page) * kPageSize));
    const auto key =
        fmt::format("search:{}:{}:{}:{}", query_text, game_version.value_or(""), loader.value_or(""), page.value_or(0));
    const auto answer = cf_get_cached(ctx, key, "/mods/search", query);
    json mods = json::array();
    for (const auto& element : data_list(answer)) {
        if (auto mod = parse_mod_summary(element)) mods.push_back(std::move(*mod));
    }
    return mods;
}

json cf_mod_files_by_version(Ctx& ctx, const Args& a) {
    return cf_fetch_mod_files(ctx, a.u32("modId"), a.str("gameVersion"), a.opt_str("modLoader"));
}

json cf_mod_detail(Ctx& ctx, const Args& a) {
    return cf_fetch_mod(ctx, a.u32("modId"));
}

// The file of a mod the walk installs: the first full release, else the first.
const json& chosen_file(const json& files) {
    for (const auto& f : files) {
        if (f["releaseType"] == kReleaseFile) return f;
    }
    return files.front();
}

json cf_mod_dependencies_recursive(Ctx& ctx, const Args& a) {
    const auto start = a.u32("modId");
    const auto game_version = a.str("gameVersion");
    const auto loader = a.opt_str("modLoader");
    std::set<std::uint32_t> visited;
    std::vector<std::pair<std::uint32_t, std::optional<std::uint32_t>>> pending{{start, std::nullopt}};
    json out = json::array();
    while (!pending.empty()) {
        const auto [mod_id, required_by] = pending.back();
        pending.pop_back();
        if (!visited.insert(mod_id).second) continue;
        const auto files = cf_fetch_mod_files(ctx, mod_id, game_version, loader);
        if (files.empty()) continue;
        const json& file = chosen_file(files);
        std::string name;
        try {
            name = cf_fetch_mod(ctx, mod_id)["name"].get<std::string>();
        } catch (const CommandError&) {
            // A mod without its detail is still installed, under an empty name.
        }
        for (const auto& d : file["dependencies"]) {
            const auto dep = d["modId"].get<std::uint32_t>();
            if (d["relationType"] == kRequiredDependency && !visited.contains(dep)) pending.emplace_back(dep, mod_id);
        }
        out.push_back(json{
            {"file", file}, {"modName", name}, {"isDependencyOf", required_by ? json(*required_by) : json(nullptr)}});
    }
    return out;
}

}  // namespace

const ModuleDescriptor& mods_curseforge_module() {
    static constexpr CommandBinding kCommands[] = {
        {"cf_api_key_set", cf_api_key_set},
        {"cf_api_key_delete", cf_api_key_delete},
        {"cf_api_key_status", cf_api_key_status},
        {"cf_search_mods", cf_search_mods},
        {"cf_mod_files_by_version", cf_mod_files_by_version},
        {"cf_mod_dependencies_recursive", cf_mod_dependencies_recursive},
        {"cf_mod_detail", cf_mod_detail},
    };
    static constexpr StateBinding kStates[] = {
        {"CfResponseCache", [](Runtime& r) { r.states.emplace<CfResponseCache>(); }},
    };
    static constexpr ModuleDescriptor kModule{"mods_curseforge", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
