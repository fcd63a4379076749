/*
 * Manages the jar files of the local Minecraft mods folder: lists, deletes, enables or disables
 * them, and installs new ones from the catalogue's download hosts. A mod is disabled by a suffix
 * on its file name, so the folder itself holds all the state and nothing is kept in memory.
 * Received names go through check_jar_file_name before they are joined to the folder. An install
 * checks the URL, skips the fetch for a file already present, streams into a temporary file beside
 * the target and renames it at the end. A request that fails this way is reported as skipped, and
 * the following ones still run.
 */
#include "games/mods_install.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/build_settings.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/network_settings.hpp"
#include "core/text.hpp"
#include "servers/mod_install.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoAppData = "Variable d'environnement APPDATA introuvable.";
constexpr std::string_view kDisabledSuffix = ".disabled";
// Counted in bytes of UTF-8, so an accented letter such as é uses two.
constexpr std::size_t kMaxJarNameBytes = 128;

// The size test has to come first: for a text shorter than the suffix the unsigned subtraction
// would wrap and substr would throw. The comparison is exact, so callers that want to ignore case
// pass a lower-case text.
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// One mod file of the folder, as the listing and the toggle answer it.
struct ModFileEntry {
    std::string file_name;
    std::uint64_t size_bytes = 0;
    bool disabled = false;
    std::string installed_path;
};
constexpr std::string_view record_name(const ModFileEntry*) {
    return "LocalModFile";
}
template <typename V, typename R>
requires same_record<R, ModFileEntry>
void visit(V& v, R& r) {
    v.field("fileName", r.file_name);
    v.field("sizeBytes", r.size_bytes);
    v.field("disabled", r.disabled);
    v.field("installedPath", r.installed_path);
}

struct FileNameArgs {
    std::string file_name;
};
constexpr std::string_view record_name(const FileNameArgs*) {
    return "LocalModFileArgs";
}
template <typename V, typename R>
requires same_record<R, FileNameArgs>
void visit(V& v, R& r) {
    v.field("fileName", r.file_name);
}

// A size that cannot be read becomes 0 instead of an error, so one unreadable file does not spoil
// the listing. The disabled flag comes from the name alone, in whatever case.
ModFileEntry mod_file_entry(const fs::path& path) {
    const std::string name = path.filename().string();
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ModFileEntry{name, ec ? std::uintmax_t{0} : size, ends_with(to_lower_unicode(name), ".jar.disabled"),
                        path_text(path)};
}

// fs::status follows links, so the answer concerns a link's target. An error counts as "not there"
// and is not thrown.
bool attributes_readable(const fs::path& path) {
    std::error_code ec;
    (void)fs::status(path, ec);
    return !ec;
}

// The enabled and disabled forms of a received name, inside the folder.
struct ModForms {
    fs::path dir;
    std::string name;
    fs::path enabled;
    fs::path disabled;
};

// Accepts either form of the name and works out both paths. The loop takes off repeated suffixes,
// so "a.jar.disabled.disabled" also leads to a.jar and a.jar.disabled.
ModForms mod_forms(std::string_view received) {
    ModForms forms;
    forms.dir = local_mods_dir();
    // Only the exact lower-case suffix comes off, before any trimming, so a
    // name sent with a blank after it keeps its suffix and is refused.
    while (ends_with(received, kDisabledSuffix)) received.remove_suffix(kDisabledSuffix.size());
    forms.name = check_jar_file_name(received);
    forms.enabled = forms.dir / forms.name;
    forms.disabled = forms.dir / (forms.name + std::string(kDisabledSuffix));
    return forms;
}

// The form of the mod file that exists, the enabled one first.
fs::path locate_mod_file(const ModForms& forms) {
    if (attributes_readable(forms.enabled)) return forms.enabled;
    if (attributes_readable(forms.disabled)) return forms.disabled;
    fail("Fichier introuvable : {}", path_text(forms.enabled));
}

// Sorted by the lower-case name, bytewise; equal names keep the listing order.
void sort_by_lower_name(std::vector<ModFileEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const ModFileEntry& a, const ModFileEntry& b) {
        return to_lower_unicode(a.file_name) < to_lower_unicode(b.file_name);
    });
}

std::vector<ModFileEntry> mods_list_installed_local(Ctx&, const Caller&, const NoArgs&) {
    const auto dir = local_mods_dir();
    // A folder that does not exist yet means no mods, not an error.
    if (!attributes_readable(dir)) return {};
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) fail("Lecture {} : {}", path_text(dir), ec.message());
    std::vector<ModFileEntry> entries;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) fail("Itération : {}", ec.message());
        const std::string name = it->path().filename().string();
        // The names go out as JSON text, which has to be UTF-8, so other names are left out.
        if (!is_valid_utf8(name)) continue;
        const std::string lower = to_lower_unicode(name);
        // Also keeps temporary downloads out of the list, since "a.jar.tmp" has neither ending.
        if (!ends_with(lower, ".jar") && !ends_with(lower, ".jar.disabled")) continue;
        entries.push_back(mod_file_entry(it->path()));
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops without
    // reaching its own check. Without this line a listing cut short would pass for a complete one.
    if (ec) fail("Itération : {}", ec.message());
    sort_by_lower_name(entries);
    return entries;
}

Nothing mods_delete_local(Ctx&, const Caller&, const FileNameArgs& r) {
    const auto forms = mod_forms(r.file_name);
    const auto located = locate_mod_file(forms);
    std::error_code ec;
    // Both sides are made canonical, because path_within compares names only: a mods folder that
    // is itself reached through a link would otherwise never match.
    const auto canonical = fs::canonical(located, ec);
    if (ec) fail("Canonicalize : {}", ec.message());
    const auto canonical_dir = fs::canonical(forms.dir, ec);
    if (ec) fail("Canonicalize mods_dir : {}", ec.message());
    // A mod file reached through a link that leads out of the folder stays.
    if (!path_within(canonical, canonical_dir)) fail("Refus : chemin hors mods/.");
    // Removes the entry in the folder, not the canonical path. For a link that stays inside the
    // folder, the link goes and its target remains.
    fs::remove(located, ec);
    if (ec) fail("remove_file : {}", ec.message());
    return nullptr;
}

// The direction depends on what is on disk, not on the form of the name received: "a.jar" and
// "a.jar.disabled" have the same effect. The entry returned describes the file under its new name.
ModFileEntry mods_toggle_local(Ctx&, const Caller&, const FileNameArgs& r) {
    const auto forms = mod_forms(r.file_name);
    const bool enabled_now = attributes_readable(forms.enabled);
    if (!enabled_now && !attributes_readable(forms.disabled)) {
        fail("Fichier introuvable : {}", path_text(forms.enabled));
    }
    const auto& from = enabled_now ? forms.enabled : forms.disabled;
    const auto& to = enabled_now ? forms.disabled : forms.enabled;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) fail("Rename {} → {} : {}", path_text(from), path_text(to), ec.message());
    return mod_file_entry(to);
}

std::string mods_local_mods_dir(Ctx&, const Caller&, const NoArgs&) {
    return path_text(local_mods_dir());
}

}  // namespace

// Tries APPDATA, then HOME, and passes over a variable that is unset, empty or not UTF-8.
// HOME=/home/u gives /home/u/.minecraft. Whether the folder exists is not checked here.
fs::path local_minecraft_dir() {
    for (const char* variable : {"APPDATA", "HOME"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0' && is_valid_utf8(value)) return fs::path(value) / ".minecraft";
    }
    fail("{}", kNoAppData);
}

fs::path local_mods_dir() {
    return local_minecraft_dir() / "mods";
}

// Reduces a received name to its last path part and accepts it only as a .jar. Backslashes are
// turned into slashes first, so "x\y/Foo.JAR " is cut to "Foo.JAR" on each platform. The checks
// come after the cleaning because they must hold for the name that is really used; its case is
// kept.
std::string check_jar_file_name(std::string_view received) {
    std::string name(trim_ws(received));
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    name = sanitize_file_name(name);
    if (name.empty() || name == "." || name == "..") fail("Nom de fichier invalide.");
    if (name.size() > kMaxJarNameBytes) fail("Nom de fichier trop long (max 128).");
    if (!ends_with(to_lower_unicode(name), ".jar")) fail("Seuls les fichiers .jar sont acceptés.");
    return name;
}

// Compares whole path elements, so /a/mods2 is not inside /a/mods although the text begins alike.
// The root itself counts as inside. Links and ".." are not resolved, so callers have to pass
// canonical paths.
bool path_within(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty() && std::next(r) == root.end()) break;  // a trailing separator
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// Gives text that is valid UTF-8 for any path, for use in messages and answers. A path that
// already is valid comes back unchanged; the result of a repaired one is for display and may no
// longer name the file.
std::string path_text(const fs::path& path) {
    const std::string raw = path.string();
    if (is_valid_utf8(raw)) return raw;
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        const auto c = static_cast<unsigned char>(raw[i]);
        // The sequence length is read from the lead byte: 0xC3 >> 5 is 0x6, so two bytes. 0 marks
        // a byte that cannot start a sequence.
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len != 0 && i + len <= raw.size() && is_valid_utf8(std::string_view(raw).substr(i, len))) {
            out.append(raw, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped after a bad one, so a valid character right behind it is
            // still kept.
            ++i;
        }
    }
    return out;
}

// --- Installing catalogue files into the folder ---

namespace {

constexpr const char* kInstallUserAgent = "Qu3nzo/1.0 (mods-install-local)";
constexpr long kInstallTimeoutSecs = 180;
constexpr int kInstallMaxRedirects = 10;
// 200 times 1'048'576. too_large_text spells out the same limit and has to change with it.
constexpr std::uint64_t kMaxInstallBytes = 209'715'200;

std::string too_large_text(std::uint64_t bytes) {
    return fmt::format("Fichier trop volumineux ({} MiB > 200 MiB)", bytes / 1'048'576);
}

// One requested file, read from its object or from its five values in order.
struct InstallRequest {
    std::uint32_t mod_id = 0;
    std::uint32_t file_id = 0;
    std::string file_name;
    std::string download_url;
};

// Reads the whole list before anything is created or fetched, so an error thrown for one element
// rejects the call instead of ending up among the skipped mods.
std::vector<InstallRequest> read_install_requests(const Args& a) {
    const json& list = a.value("requests");
    if (!list.is_array()) {
        fail(invalid_args_text(a.command(), "requests",
                               fmt::format("invalid type: {}, expected a sequence", describe_json(list))));
    }
    std::vector<InstallRequest> out;
    for (const json& item : list) {
        // Each element is wrapped again under "requests" because Args looks members up by name in
        // an object.
        const Payload payload = Payload::from_json(json{{"requests", item}});
        const Args outer(a.command(), payload);
        const Args r =
            outer.object("requests", "ModInstallRequest", {"modId", "fileId", "fileName", "downloadUrl", "modName"});
        InstallRequest request{r.u32("modId"), r.u32("fileId"), r.str("fileName"), r.str("downloadUrl")};
        (void)r.str("modName");
        out.push_back(std::move(request));
    }
    return out;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// One hop of a download: the answer's status, and for a success the body
// streamed into the temporary file, which is opened at the first byte.
struct Transfer {
    CURL* curl = nullptr;
    fs::path tmp;
    long status = 0;
    // Set by the first call of stream_body. While it is false, `status` has not been read yet.
    bool head_seen = false;
    std::uint64_t received = 0;
    std::unique_ptr<std::FILE, FileCloser> file;
    std::optional<std::string> refusal;  // ends the transfer with this reason
};

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// Returning less than was offered makes libcurl abort, so each `return 0` here first sets
// `refusal`, which download_to reports in place of libcurl's own generic write error.
std::size_t stream_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (!t->head_seen) {
        t->head_seen = true;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status);
        // The body of a redirect or an error is accepted and thrown away, so the transfer ends
        // normally and download_to can judge the status.
        if (!is_success(t->status)) return bytes;
        // Stays -1 when the server announces no length; only the running count below applies then.
        // An announced 262'144'000 bytes is refused at once as 250 MiB, before a file is created.
        curl_off_t announced = -1;
        curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > static_cast<curl_off_t>(kMaxInstallBytes)) {
            t->refusal = too_large_text(static_cast<std::uint64_t>(announced));
            return 0;
        }
    }
    if (!is_success(t->status)) return bytes;
    // Counted as it arrives, so a file without an announced length stops at
    // the cap instead of filling the disk.
    if (t->received + bytes > kMaxInstallBytes) {
        t->refusal = too_large_text(t->received + bytes);
        return 0;
    }
    if (!t->file) {
        // Mode "wb" empties a temporary file left by an earlier run instead of adding to it.
        t->file.reset(std::fopen(t->tmp.c_str(), "wb"));
        if (!t->file) {
            t->refusal = fmt::format("Création {} : {}", path_text(t->tmp), std::generic_category().message(errno));
            return 0;
        }
    }
    // An empty block is not a write error, hence the first test.
    if (bytes > 0 && std::fwrite(data, 1, bytes, t->file.get()) != bytes) {
        t->refusal = fmt::format("Écriture {} : {}", path_text(t->tmp), std::generic_category().message(errno));
        return 0;
    }
    t->received += bytes;
    return bytes;
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The hosts' look-up for one hop: the test host map when one is set.
std::unique_ptr<curl_slist, SlistDeleter> resolve_entry(const std::string& host_map, const platform::ParsedUrl& url) {
    if (host_map.empty()) return nullptr;
    const platform::HostResolver resolver(host_map);
    const auto addresses = resolver.resolve(url.host, url.port());
    std::string line = fmt::format("{}:{}:", url.host, url.port());
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i) line += ',';
        line += resolver.connect_address(addresses[i]).text();
    }
    return std::unique_ptr<curl_slist, SlistDeleter>(curl_slist_append(nullptr, line.c_str()));
}

// Downloads `first_url` into `tmp` and answers the byte count; every hop
// passes the download URL check before it is asked for anything. Throws
// CommandError with the request's skip reason.
std::uint64_t download_to(const std::string& host_map, const std::string& first_url, const fs::path& tmp) {
    const char* ca_file = std::getenv("QZN_MOD_CA_FILE");
    // One deadline covers all the hops: after a first hop of 50 seconds, the next has 130 left. A
    // fresh timeout for each hop would let a chain of redirects run far longer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kInstallTimeoutSecs);
    std::string url = first_url;
    for (int hop = 0;; ++hop) {
        const auto parsed = check_mod_download_url(url);
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        if (!curl) fail("HTTP client : curl_easy_init a échoué");
        CURL* c = curl.get();
        Transfer t;
        t.curl = c;
        t.tmp = tmp;
        std::unique_ptr<curl_slist, SlistDeleter> resolve;
        try {
            resolve = resolve_entry(host_map, parsed);
        } catch (const std::runtime_error& e) {
            fail("HTTP GET : {}", e.what());
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) fail("HTTP GET : délai dépassé");
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_USERAGENT, kInstallUserAgent);
        // Redirects are followed by this loop because libcurl would go to the next host without
        // passing through check_mod_download_url.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, stream_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        if (resolve) curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
        if (ca_file && *ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file);
        const CURLcode rc = curl_easy_perform(c);
        // Comes before the test of `rc`, since a refusal also makes curl_easy_perform fail and its
        // reason is the more precise one.
        if (t.refusal) fail(*t.refusal);
        // An answer without a body never calls stream_body, so its status is read here. It stays 0
        // if no answer came, which separates a failed request from a body cut short.
        if (!t.head_seen) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.status);
        if (rc != CURLE_OK) {
            if (t.status == 0) fail("HTTP GET : {}", curl_easy_strerror(rc));
            fail("Lecture body : {}", curl_easy_strerror(rc));
        }
        if (is_redirect(t.status)) {
            char* location = nullptr;
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
            if (location && *location) {
                // Ten redirects are allowed: the tenth arrives with hop at 9 and passes, the
                // eleventh with hop at 10 and fails.
                if (hop + 1 > kInstallMaxRedirects) fail("HTTP GET : plus de {} redirections", kInstallMaxRedirects);
                // Copied into the string before `continue`, because the text belongs to the curl
                // handle, which is destroyed at the end of this pass.
                url = location;
                continue;
            }
        }
        if (!is_success(t.status)) fail("HTTP {} {} sur {}", t.status, http_reason_phrase(t.status), first_url);
        if (t.received == 0) fail("Fichier téléchargé vide.");
        // Pushes out what stdio still buffers while an error can be reported; FileCloser ignores
        // the result of fclose, so a disk that fills up on the last bytes would go unnoticed.
        if (t.file && std::fflush(t.file.get()) != 0) {
            fail("Écriture {} : {}", path_text(tmp), std::generic_category().message(errno));
        }
        return t.received;
    }
}

// A file already there and not empty counts as installed, without a fetch.
std::optional<std::uint64_t> present_size(const fs::path& destination) {
    std::error_code ec;
    const auto link = fs::symlink_status(destination, ec);
    // A link does not count as installed, whatever it points to. The mod is then downloaded, and
    // the rename replaces the link and not its target.
    if (ec || fs::is_symlink(link)) return std::nullopt;
    if (!fs::is_regular_file(link)) return std::nullopt;
    const auto size = fs::file_size(destination, ec);
    if (ec || size == 0) return std::nullopt;
    return size;
}

struct InstalledMod {
    std::uint32_t mod_id = 0;
    std::uint32_t file_id = 0;
    std::string installed_path;
    std::uint64_t size_bytes = 0;
};
constexpr std::string_view record_name(const InstalledMod*) {
    return "InstalledMod";
}
template <typename V, typename R>
requires same_record<R, InstalledMod>
void visit(V& v, R& r) {
    v.field("modId", r.mod_id);
    v.field("fileId", r.file_id);
    v.field("installedPath", r.installed_path);
    v.field("sizeBytes", r.size_bytes);
}

struct SkippedMod {
    std::uint32_t mod_id = 0;
    std::uint32_t file_id = 0;
    std::string reason;
};
constexpr std::string_view record_name(const SkippedMod*) {
    return "SkippedMod";
}
template <typename V, typename R>
requires same_record<R, SkippedMod>
void visit(V& v, R& r) {
    v.field("modId", r.mod_id);
    v.field("fileId", r.file_id);
    v.field("reason", r.reason);
}

// A request that succeeds goes into `installed` and one that fails with a CommandError into
// `skipped`, both in the order of the requests.
struct InstallReport {
    std::string mods_dir;
    std::vector<InstalledMod> installed;
    std::vector<SkippedMod> skipped;
};
constexpr std::string_view record_name(const InstallReport*) {
    return "ModInstallReport";
}
template <typename V, typename R>
requires same_record<R, InstallReport>
void visit(V& v, R& r) {
    v.field("modsDir", r.mods_dir);
    v.field("installed", r.installed);
    v.field("skipped", r.skipped);
}

// The requests are read by read_install_requests, each element by its own
// rules.
struct InstallArgs {
    json requests;
};
constexpr std::string_view record_name(const InstallArgs*) {
    return "ModInstallArgs";
}
template <typename V, typename R>
requires same_record<R, InstallArgs>
void visit(V& v, R& r) {
    v.field("requests", r.requests);
}

InstalledMod install_one(const std::string& host_map, const fs::path& dir, const InstallRequest& r) {
    // Checked even when the file turns out to be present, so a request with a foreign URL is
    // skipped in either case. download_to repeats the check for each hop.
    check_mod_download_url(r.download_url);
    const std::string name = check_jar_file_name(r.file_name);
    const fs::path destination = dir / name;
    auto installed = [&](std::uint64_t size) {
        return InstalledMod{r.mod_id, r.file_id, path_text(destination), size};
    };
    if (const auto size = present_size(destination)) return installed(*size);
    fs::path tmp = destination;
    // Turns "foo.jar" into "foo.jar.tmp" in the same folder. The rename then stays on one file
    // system, and the jar appears under its final name only once it is complete.
    tmp.replace_extension("jar.tmp");
    std::uint64_t size = 0;
    try {
        size = download_to(host_map, r.download_url, tmp);
    } catch (...) {
        // A download cut short (a full disk, a dropped connection) leaves
        // nothing of itself in the mods folder.
        std::error_code ignored;
        // The error code is ignored because the file may never have been created, and a failure
        // here must not hide the original error.
        fs::remove(tmp, ignored);
        throw;
    }
    std::error_code ec;
    fs::rename(tmp, destination, ec);
    if (ec) fail("Rename {} → {} : {}", path_text(tmp), path_text(destination), ec.message());
    return installed(size);
}

InstallReport mods_install_to_local(Ctx& ctx, const Caller&, const InstallArgs& args) {
    const auto payload = Payload::from_json(json{{"requests", args.requests}});
    const auto requests = read_install_requests(Args("mods_install_to_local", payload));
    const auto dir = local_mods_dir();
    std::error_code ec;
    // Succeeds when the folder already exists. A failure ends the whole command, as no request
    // could succeed without the folder.
    fs::create_directories(dir, ec);
    if (ec) fail("Création {} : {}", path_text(dir), ec.message());
    const std::string host_map = ctx.state<NetworkSettings>().preview_host_map;
    InstallReport report{path_text(dir), {}, {}};
    for (const auto& r : requests) {
        try {
            report.installed.push_back(install_one(host_map, dir, r));
        } catch (const CommandError& e) {
            report.skipped.push_back(SkippedMod{r.mod_id, r.file_id, e.what()});
        }
    }
    return report;
}

}  // namespace

// Built at the first call and kept until the program ends, so the reference stays valid and later
// calls see the same list.
const std::vector<std::string>& curseforge_download_hosts() {
    static const std::vector<std::string> hosts = host_list_setting(build::kCurseforgeDownloadHosts);
    return hosts;
}

platform::ParsedUrl check_mod_download_url(std::string_view url) {
    if (url.size() < 8 || url.substr(0, 8) != "https://") fail("URL CurseForge doit être en HTTPS.");
    platform::ParsedUrl parsed;
    try {
        parsed = platform::parse_url(url);
    } catch (const platform::UrlError& e) {
        fail(url_error_text(e.what()));
    }
    std::string allowed;
    for (const auto& host : curseforge_download_hosts()) {
        if (host == parsed.host) return parsed;
        // Collects the hosts passed over, for the refusal below; with hosts a and b the message
        // ends in ["a", "b"].
        allowed += fmt::format("{}\"{}\"", allowed.empty() ? "" : ", ", host);
    }
    fail("Domaine non autorisé ({}). Whitelist CurseForge : [{}]", parsed.host, allowed);
}

const ModuleDescriptor& mods_install_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "mods_list_installed_local", .fn = bind<mods_list_installed_local>()},
        {.name = "mods_delete_local", .fn = bind<mods_delete_local>()},
        {.name = "mods_toggle_local", .fn = bind<mods_toggle_local>()},
        {.name = "mods_local_mods_dir", .fn = bind<mods_local_mods_dir>()},
        {.name = "mods_install_to_local", .fn = bind<mods_install_to_local>()},
    };
    // Registers no state of its own: the commands work on the folder, and the install also reads
    // NetworkSettings.
    static constexpr ModuleDescriptor kModule{"mods_install", kCommands};
    return kModule;
}

}  // namespace qzn
