/*
 * Downloads an archive from an allowed host into memory and writes it into the matching folder of
 * a party's server over SFTP. The command checks the permission, the URL, the file name and the
 * loader first, then loads the access settings, downloads, and opens the SFTP session only when
 * the whole body is there. Redirects are followed by a loop of its own, so each target passes the
 * same checks as the first URL. Size is limited while the body arrives, and a single deadline
 * covers all hops. Problems are raised through fail with a text for the user.
 */
#include "servers/mod_install.hpp"

#include <curl/curl.h>
#include <libssh/sftp.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/binding.hpp"
#include "core/build_settings.hpp"
#include "core/ctx.hpp"
#include "core/guards.hpp"
#include "core/network_settings.hpp"
#include "core/text.hpp"
#include "platform/net_guard.hpp"
#include "servers/party_sftp_access.hpp"

namespace qzn {

namespace {

constexpr const char* kUserAgent = "Qu3nzo/1.0 (party-sftp-install)";
// Budget in seconds for the whole redirect chain, not for each request.
constexpr long kTimeoutSecs = 120;
constexpr int kMaxRedirects = 10;

std::string allow_list_text() {
    std::string out = "[";
    for (const auto& host : mod_download_hosts()) {
        if (out.size() > 1) out += ", ";
        out += "\"" + host + "\"";
    }
    return out + "]";
}

// Whole names are compared exactly, so a subdomain of a listed host does not pass unless it is
// listed too.
bool is_allowed_host(const std::string& host) {
    for (const auto& allowed : mod_download_hosts())
        if (allowed == host) return true;
    return false;
}

// The checks every URL of a download passes, the first and each redirect
// target alike: https written in lower case, then a host of the allow-list.
platform::ParsedUrl check_download_url(std::string_view url) {
    if (url.size() < 8 || url.substr(0, 8) != "https://") fail("URL doit être en HTTPS.");
    platform::ParsedUrl parsed;
    try {
        parsed = platform::parse_url(url);
    } catch (const platform::UrlError& e) {
        fail(url_error_text(e.what()));
    }
    // The host comes from the parsed URL instead of a text search, so an allowed name that appears
    // in the path or query does not count.
    if (!is_allowed_host(parsed.host))
        fail("Domaine non autorisé pour le download ({}). Whitelist : {}", parsed.host, allow_list_text());
    return parsed;
}

// Expects a loader name already trimmed and in lower case, as the command passes it; "Fabric"
// would be refused here. The result is relative to the base path of the server.
std::string target_folder(const std::string& loader) {
    for (const char* l : {"fabric", "forge", "quilt", "neoforge", "modloader", "liteloader", "rift"})
        if (loader == l) return "mods";
    for (const char* l : {"paper", "spigot", "bukkit", "purpur"})
        if (loader == l) return "plugins";
    if (loader == "datapack") return "world/datapacks";
    fail("Loader inconnu : {}. Aucun dossier cible déterminé.", loader);
}

// Reduces whatever was given to one path component. Backslashes are turned into slashes first, so
// "mods\a.jar" and "mods/a.jar" both give "a.jar".
std::string install_file_name(std::string_view given) {
    std::string name(trim_ws(given));
    for (char& c : name)
        if (c == '\\') c = '/';
    if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    name = sanitize_file_name(name);
    // These tests must follow the sanitising, which can create such names: ".?." loses the
    // question mark and becomes "..".
    if (name.empty() || name == "." || name == "..") fail("Nom de fichier invalide.");
    // The limit counts UTF-8 bytes after sanitising, so accented letters use two or more of the
    // 128.
    if (name.size() > 128) fail("Nom de fichier trop long (max 128).");
    return name;
}

// Only these codes are followed. 300 and 304 end in the general status error of the download.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one request brought: its status, where a redirect points, and the
// body when the answer was a success of an acceptable size.
struct Download {
    // Lets the body reader ask the running transfer for its status and declared length.
    CURL* curl = nullptr;
    long status = 0;
    // Set on the first body data. It stays false for an answer with an empty body, in which case
    // the caller reads the status itself.
    bool head_seen = false;
    std::optional<std::string> refusal;  // set by the body reader; ends the transfer
    std::string body;
};

// Called by libcurl for each piece of the body. Returning fewer bytes than were given makes
// libcurl abort the transfer, so the two size refusals return 0 after leaving their text in
// refusal. Unwanted bodies are reported as taken and dropped, which lets the transfer finish
// normally.
std::size_t read_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* d = static_cast<Download*>(user);
    const std::size_t bytes = size * count;
    if (!d->head_seen) {
        d->head_seen = true;
        curl_easy_getinfo(d->curl, CURLINFO_RESPONSE_CODE, &d->status);
        if (d->status < 200 || d->status > 299) return bytes;  // redirect or failure: the body is not wanted
        // libcurl reports -1 when the server declares no length. The comparison is then false and
        // the running total below is the only limit.
        curl_off_t declared = -1;
        curl_easy_getinfo(d->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
        if (declared > static_cast<curl_off_t>(kMaxModDownloadBytes)) {
            d->refusal = fmt::format("Fichier trop gros ({} octets, max {}).", declared, kMaxModDownloadBytes);
            return 0;
        }
    }
    if (d->status < 200 || d->status > 299) return bytes;
    // Checked before the append, so the buffer never exceeds the limit. A body of exactly
    // 104857600 bytes is accepted; one byte more is refused.
    if (d->body.size() + bytes > kMaxModDownloadBytes) {
        d->refusal =
            fmt::format("Fichier trop gros ({} octets, max {}).", d->body.size() + bytes, kMaxModDownloadBytes);
        return 0;
    }
    d->body.append(data, bytes);
    return bytes;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Downloads the file, following redirects ourselves so that every hop is
// checked before a byte is asked of it.
std::string download_mod(Ctx& ctx, const std::string& first_url) {
    const auto& host_map = ctx.state<NetworkSettings>().preview_host_map;
    const platform::HostResolver resolver(host_map);
    const char* ca_file = std::getenv("QZN_MOD_CA_FILE");
    // Fixed once before the loop. If the first hop takes 50 seconds, the next has 70 left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSecs);
    std::string url = first_url;
    auto parsed = check_download_url(url);
    // No end condition: the loop is left by the return or by a failure. hop is the number of
    // redirects followed so far.
    for (int hop = 0;; ++hop) {
        // A new handle for each hop means no option, resolve entry or response data carries over
        // from the previous one.
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        if (!curl) fail(http_client_error_text("curl_easy_init a échoué"));
        CURL* c = curl.get();
        Download d;
        d.curl = c;
        // libcurl does not copy this list, so it has to stay alive until the transfer is done.
        std::unique_ptr<curl_slist, ListDeleter> resolve;
        if (!host_map.empty()) {
            // The tests' fixed answers (the host map) replace the system resolver.
            try {
                const auto addresses = resolver.resolve(parsed.host, parsed.port());
                // Builds libcurl's "host:port:address,address" form, which answers the lookup for
                // exactly this host and port.
                std::string line = fmt::format("{}:{}:", parsed.host, parsed.port());
                for (std::size_t i = 0; i < addresses.size(); ++i) {
                    if (i) line += ',';
                    line += resolver.connect_address(addresses[i]).text();
                }
                resolve.reset(curl_slist_append(nullptr, line.c_str()));
            } catch (const std::runtime_error& e) {
                fail("HTTP GET {} : {}", first_url, e.what());
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Zero has to be refused here, because libcurl reads a timeout of 0 as no timeout at all.
        if (left.count() <= 0) fail("HTTP GET {} : délai dépassé", first_url);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
        // With automatic following on, libcurl would go to a redirect target before
        // check_download_url had seen it.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        // Keeps libcurl from using signals for its timeouts, which would affect the whole process
        // and its other threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, read_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &d);
        if (resolve) curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
        if (ca_file && *ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file);
        const CURLcode rc = curl_easy_perform(c);
        // Must come before the test of rc: a refusal by the body reader also shows up there as a
        // write error, which would hide the real reason.
        if (d.refusal) fail(*d.refusal);
        if (!d.head_seen) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &d.status);
        if (rc != CURLE_OK) {
            // A status of 0 means that no answer arrived at all; with a status known, the failure
            // happened while the answer was being received.
            if (d.status == 0) fail("HTTP GET {} : {}", first_url, curl_easy_strerror(rc));
            fail("HTTP body : {}", curl_easy_strerror(rc));
        }
        if (is_redirect(d.status)) {
            char* location = nullptr;
            // libcurl gives the absolute target even for a relative Location. The text belongs to
            // the handle, so it is copied into url before this pass ends and the handle is freed.
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
            if (location && *location) {
                // At hop 9 this is 10 > 10, so the tenth redirect is still followed; at hop 10 the
                // eleventh is refused.
                if (hop + 1 > kMaxRedirects) fail("HTTP GET {} : plus de {} redirections", first_url, kMaxRedirects);
                url = location;
                parsed = check_download_url(url);
                continue;
            }
        }
        // A redirect status without a target also ends here and is reported like any other failed
        // status.
        if (d.status < 200 || d.status > 299)
            fail("HTTP {} {} sur {}", d.status, http_reason_phrase(d.status), first_url);
        // A member is not moved implicitly on return; without std::move a body of up to 100 MiB
        // would be copied.
        return std::move(d.body);
    }
}

struct SftpFileCloser {
    void operator()(sftp_file_struct* f) const {
        if (f) sftp_close(f);
    }
};

void upload(PartySftp& sftp, const std::string& base, const std::string& folder, const std::string& path,
            const std::string& body) {
    // An existing folder, or one whose parent is missing, is not an error here:
    // the open below says what matters.
    sftp_mkdir(sftp.sftp(), folder.c_str(), 0755);
    // The mods folder, or the file, may be a link: it must not lead out of
    // the base.
    const auto real = contained_remote_path(sftp, base, path, RemoteUse::MayCreate, "SFTP open_with_flags");
    // Opens the resolved path, not the requested one, so the containment check applies to the file
    // really written. An existing file of that name is emptied and replaced.
    sftp_file_struct* raw = sftp_open(sftp.sftp(), real.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!raw) fail("SFTP open_with_flags({}) : {}", path, sftp.error_text());
    std::size_t written = 0;
    while (written < body.size()) {
        const std::size_t chunk = std::min<std::size_t>(body.size() - written, 32768);
        // The server side may take fewer bytes than offered, so progress follows the returned
        // count and not the chunk size.
        const ssize_t n = sftp_write(raw, body.data() + written, chunk);
        if (n <= 0) {
            // Read before the close, whose own exchange with the server may change the session's
            // last error.
            const auto text = sftp.error_text();
            sftp_close(raw);
            fail("SFTP write : {}", text);
        }
        written += static_cast<std::size_t>(n);
    }
    // The close is checked too, because a server can report a failed write as late as this.
    if (sftp_close(raw) != SSH_OK) fail("SFTP shutdown : {}", sftp.error_text());
}

// The token is read after the other arguments.
struct ModInstallArgs {
    std::int64_t party_id = 0;
    std::string jar_url;
    std::string filename;
    std::string loader;
    SessionToken token;
};
constexpr std::string_view record_name(const ModInstallArgs*) {
    return "ModInstallArgs";
}
template <typename V, typename R>
requires same_record<R, ModInstallArgs>
void visit(V& v, R& r) {
    v.field("partyId", r.party_id);
    v.field("jarUrl", r.jar_url);
    v.field("filename", r.filename);
    v.field("loader", r.loader);
    v.field("token", r.token);
}

struct ModInstalled {
    std::string installed_path;
    std::uint64_t size_bytes = 0;
};
constexpr std::string_view record_name(const ModInstalled*) {
    return "ModInstalled";
}
template <typename V, typename R>
requires same_record<R, ModInstalled>
void visit(V& v, R& r) {
    v.field("installed_path", r.installed_path);
    v.field("size_bytes", r.size_bytes);
}

// The order is deliberate in its effects: the permission comes before any use of the arguments,
// the cheap checks before the settings are loaded, and the download before the SFTP session is
// opened, so a refused file never causes a connection. With loader " Fabric " and file name
// "a.jar", the folder is "mods" and the path resolved below the base is "mods/a.jar".
ModInstalled party_sftp_install_modrinth(Ctx& ctx, const Caller& me, const ModInstallArgs& r) {
    const auto party_id = r.party_id;
    const auto& jar_url = r.jar_url;
    const auto& filename = r.filename;
    const auto& loader_arg = r.loader;
    const auto user_id = me.user_id;
    ctx.require_db();
    require_sftp_access_permission(ctx, party_id, user_id);
    const std::string url(trim_ws(jar_url));
    // download_mod repeats this check for the first hop; here it makes a bad URL fail before
    // anything is loaded.
    check_download_url(url);
    const auto lower_url = to_lower_ascii(url);
    // Looks at the end of the whole URL, so one with a query after ".jar" is refused.
    if (!lower_url.ends_with(".jar") && !lower_url.ends_with(".zip"))
        fail("Seuls les fichiers .jar / .zip sont installables.");
    const auto name = install_file_name(filename);
    const auto folder = target_folder(to_lower_unicode(trim_ws(loader_arg)));
    const auto access = load_sftp_config_for_browser(ctx, party_id);
    const auto remote_path = resolve_sftp_path(access.base_path, folder + "/" + name);
    const auto body = download_mod(ctx, url);
    auto sftp = open_party_sftp(ctx, access);
    const auto remote_folder = resolve_sftp_path(access.base_path, folder);
    upload(sftp, access.base_path, remote_folder, remote_path, body);
    // Reports the requested path, not the one the upload reached after resolving links.
    return {remote_path, static_cast<std::uint64_t>(body.size())};
}

}  // namespace

std::string_view http_reason_phrase(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 410: return "Gone";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 300: return "Multiple Choices";
        case 304: return "Not Modified";
        case 100: return "Continue";
        default: return "<unknown status code>";
    }
}

// Walks the name one UTF-8 sequence at a time and copies the original bytes of those it keeps, so
// nothing is encoded again. "a/b?.jar" becomes "ab.jar".
std::string sanitize_file_name(std::string_view name) {
    std::string out;
    std::size_t i = 0;
    while (i < name.size()) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The lead byte gives the length of the sequence. For "é", bytes C3 A9, the length is 2
        // and the code point is (3 << 6) | 0x29 = 0xE9.
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // A sequence cut off by the end of the name is shortened, so the loop below never reads
        // past it.
        if (i + len > name.size()) len = name.size() - i;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
        const bool keep =
            (len == 1 && std::string_view(" ()+-._").find(static_cast<char>(c)) != std::string_view::npos) ||
            is_unicode_alphanumeric(cp);
        if (keep) out.append(name.substr(i, len));
        i += len;
    }
    return out;
}

std::string url_error_text(std::string_view parser_error) {
    return fmt::format("URL invalide : {}", parser_error);
}

std::string http_client_error_text(std::string_view client_error) {
    return fmt::format("HTTP client : {}", client_error);
}

// Splits at commas without keeping empty parts: "a, ,b," gives "a" and "b". When no comma is left,
// substr takes the whole rest and the loop ends.
std::vector<std::string> host_list_setting(std::string_view setting) {
    std::vector<std::string> out;
    while (!setting.empty()) {
        const auto comma = setting.find(',');
        const auto host = trim_ws(setting.substr(0, comma));
        if (!host.empty()) out.emplace_back(host);
        setting = comma == std::string_view::npos ? std::string_view() : setting.substr(comma + 1);
    }
    return out;
}

const std::vector<std::string>& mod_download_hosts() {
    // Built on first use and kept for the life of the process, so the returned reference stays
    // valid. If the setting names no host, every download is refused.
    static const std::vector<std::string> hosts = host_list_setting(build::kModDownloadHosts);
    return hosts;
}

const ModuleDescriptor& mod_install_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_sftp_install_modrinth", .fn = bind<party_sftp_install_modrinth>(), .needs = Needs::Session}};
    static constexpr ModuleDescriptor kModule{"mod_install", kCommands};
    return kModule;
}

}  // namespace qzn
