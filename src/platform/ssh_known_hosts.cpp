#include "platform/ssh_known_hosts.hpp"

#include <libssh/libssh.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "core/json.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "platform/app_paths.hpp"

namespace qzn::platform {

namespace {

constexpr Logger kLog{"ssh-known-hosts"};
constexpr std::string_view kStoreFile = "ssh_known_hosts.json";
// The store is a flat object of strings.
constexpr std::size_t kStoreDepth = 2;

std::mutex& store_mutex() {
    static std::mutex m;
    return m;
}

enum class Loaded { Missing, Read, Unusable };

// Reads the store into `map`: Missing when there is no file yet, Unusable
// when it cannot be read or is not an object of strings.
Loaded load_store(const std::filesystem::path& path, json& map) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return ec ? Loaded::Unusable : Loaded::Missing;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Loaded::Unusable;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad() || !is_valid_utf8(text.str())) return Loaded::Unusable;
    const auto parsed = parse_json(text.str(), kStoreDepth);
    if (!parsed.ok() || !parsed.value.is_object()) return Loaded::Unusable;
    for (const auto& [name, value] : parsed.value.items()) {
        if (!value.is_string()) return Loaded::Unusable;
    }
    map = parsed.value;
    return Loaded::Read;
}

// Replaces the store in one step (a temporary file renamed over it), so a
// crash never leaves half a file.
bool write_store(const std::filesystem::path& path, const json& map) {
    const auto temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << map.dump(2);
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::filesystem::path> known_hosts_path(std::string_view configured) {
    if (!configured.empty()) return std::filesystem::path(std::string(configured));
    try {
        const auto folder = paths::data_dir();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        return folder / kStoreFile;
    } catch (const std::exception& e) {
        kLog.warn("no data folder for the store: {}", e.what());
        return std::nullopt;
    }
}

std::string known_hosts_name(std::string_view host, int port) {
    return fmt::format("{}:{}", host, port);
}

bool tofu_check_host_key(const std::optional<std::filesystem::path>& store, std::string_view host_id,
                         std::string_view fingerprint) {
    std::lock_guard lock(store_mutex());
    if (!store) {
        kLog.warn("no store: host key of {} refused", host_id);
        return false;
    }
    json map = json::object();
    switch (load_store(*store, map)) {
        case Loaded::Unusable:
            // Writing over it would forget every key it holds.
            kLog.warn("{} cannot be read: host key of {} refused", store->string(), host_id);
            return false;
        case Loaded::Read: {
            const auto found = map.find(std::string(host_id));
            if (found != map.end()) return found->get<std::string>() == fingerprint;
            break;
        }
        case Loaded::Missing: break;
    }
    map[std::string(host_id)] = std::string(fingerprint);
    if (!write_store(*store, map)) {
        kLog.warn("{} cannot be written: host key of {} refused", store->string(), host_id);
        return false;
    }
    return true;
}

std::optional<std::string> ssh_server_fingerprint(ssh_session_struct* session) {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session, &key) != SSH_OK || !key) return std::nullopt;
    unsigned char* hash = nullptr;
    std::size_t length = 0;
    const int rc = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length);
    ssh_key_free(key);
    if (rc != SSH_OK || !hash) return std::nullopt;
    // "SHA256:" followed by unpadded Base64.
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    ssh_clean_pubkey_hash(&hash);
    if (!text) return std::nullopt;
    std::string out(text);
    ssh_string_free_char(text);
    constexpr std::string_view kPrefix = "SHA256:";
    if (out.starts_with(kPrefix)) out.erase(0, kPrefix.size());
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}

bool ssh_host_key_trusted(ssh_session_struct* session, const std::optional<std::filesystem::path>& store,
                          std::string_view host_id) {
    const auto fingerprint = ssh_server_fingerprint(session);
    if (!fingerprint) return false;
    return tofu_check_host_key(store, host_id, *fingerprint);
}

}  // namespace qzn::platform
