#include "servers/vpn_config.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "core/vpn_settings.hpp"
#include "platform/app_paths.hpp"
#include "platform/file_read.hpp"
#include "servers/rcon_protocol.hpp"
#include "servers/vpn_keys.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kDefaultKeepalive = 25;

bool has_control_character(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// wg-quick reads the file line by line and runs its PostUp lines as root: a
// value that could end a line is refused before anything is written.
void refuse_control_characters(const VpnPeerConfig& peer) {
    const std::pair<std::string_view, const std::string*> fields[] = {
        {"server_public_key", &peer.server_public_key},
        {"endpoint", &peer.endpoint},
        {"client_ip", &peer.client_ip},
        {"allowed_ips", &peer.allowed_ips},
        {"dns", peer.dns ? &*peer.dns : nullptr},
    };
    for (const auto& [name, value] : fields) {
        if (value && has_control_character(*value)) fail("Valeur de peer invalide : {}", name);
    }
}

// The most entries of one list value: far more ranges than a split tunnel
// routes, few enough for wg-quick to install in a moment.
constexpr std::size_t kMaxAllowedRanges = 1024;
constexpr std::size_t kMaxAddresses = 16;
constexpr std::size_t kMaxDnsEntries = 16;
constexpr std::size_t kMaxHostNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

// The spaces around a value or a list entry, which wg-quick drops too.
std::string_view trim_spaces(std::string_view text QZN_LIFETIMEBOUND) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

template <TemporaryString Text>
std::string_view trim_spaces(Text&& text QZN_LIFETIMEBOUND) {
    return trim_spaces(std::string_view(text));
}

bool is_base64_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::uint8_t base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0' + 52);
    return c == '+' ? 62 : 63;
}

// 32 bytes in Base64: 43 digits and one "=", the last digit carrying no bit
// past the 256th (WireGuard refuses such a key).
bool is_wireguard_key(std::string_view text) {
    if (text.size() != 44 || text.back() != '=') return false;
    for (std::size_t i = 0; i < 43; ++i) {
        if (!is_base64_digit(text[i])) return false;
    }
    return base64_value(text[42]) % 4 == 0;
}

bool is_decimal(std::string_view text, std::size_t max_digits) {
    return !text.empty() && text.size() <= max_digits &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

unsigned decimal_value(std::string_view digits) {
    unsigned value = 0;
    for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

enum class IpFamily { None, V4, V6 };

IpFamily ip_family(std::string_view text) {
    // The longest IPv6 text, with an IPv4 tail, is 45 characters.
    if (text.empty() || text.size() > 45) return IpFamily::None;
    const std::string address(text);
    unsigned char bytes[16];
    if (::inet_pton(AF_INET, address.c_str(), bytes) == 1) return IpFamily::V4;
    if (::inet_pton(AF_INET6, address.c_str(), bytes) == 1) return IpFamily::V6;
    return IpFamily::None;
}

// An address, with or without "/prefix" (at most 32 for IPv4, 128 for IPv6).
bool is_address_range(std::string_view text) {
    const auto slash = text.find('/');
    const IpFamily family = ip_family(text.substr(0, slash));
    if (family == IpFamily::None) return false;
    if (slash == std::string_view::npos) return true;
    const std::string_view prefix = text.substr(slash + 1);
    return is_decimal(prefix, 3) && decimal_value(prefix) <= (family == IpFamily::V4 ? 32U : 128U);
}

// A DNS name: dot-separated labels of letters, digits, "-" and "_", none
// empty or beginning or ending with "-"; one final dot allowed.
bool is_host_name(std::string_view text) {
    if (!text.empty() && text.back() == '.') text.remove_suffix(1);
    if (text.empty() || text.size() > kMaxHostNameLength) return false;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view label = text.substr(0, dot);
        if (label.empty() || label.size() > kMaxLabelLength || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (const char c : label) {
            const bool allowed =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
            if (!allowed) return false;
        }
        if (dot == std::string_view::npos) return true;
        text.remove_prefix(dot + 1);
    }
}

// "host:port": an IPv4 address or a name, or an IPv6 address in brackets,
// and a port from 1 to 65535.
bool is_endpoint(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (!is_decimal(port, 5) || decimal_value(port) == 0 || decimal_value(port) > 65535) return false;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        return ip_family(host.substr(1, host.size() - 2)) == IpFamily::V6;
    }
    return ip_family(host) == IpFamily::V4 || (host.find(':') == std::string_view::npos && is_host_name(host));
}

// A comma-separated list of at most `max_entries` entries that each pass
// `entry_ok` once their spaces are dropped; `allow_empty`: the empty text.
template <typename EntryOk>
bool is_list_of(std::string_view text, std::size_t max_entries, bool allow_empty, EntryOk entry_ok) {
    if (trim_spaces(text).empty()) return allow_empty;
    std::size_t entries = 0;
    while (true) {
        const auto comma = text.find(',');
        if (++entries > max_entries || !entry_ok(trim_spaces(text.substr(0, comma)))) return false;
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// wg-quick reads the values back with its own shell parsing, which a
// malformed value can keep busy for ever: every value must have its
// WireGuard form before the file is written.
void refuse_malformed_values(const VpnPeerConfig& peer) {
    if (!is_wireguard_key(trim_spaces(peer.server_public_key))) {
        fail("Valeur de peer invalide : server_public_key (clé WireGuard attendue : 44 caractères Base64)");
    }
    if (!is_endpoint(trim_spaces(peer.endpoint))) {
        fail("Valeur de peer invalide : endpoint (hôte:port attendu, port de 1 à 65535)");
    }
    if (!is_list_of(peer.client_ip, kMaxAddresses, false, is_address_range)) {
        fail("Valeur de peer invalide : client_ip (adresse IP attendue, avec ou sans /préfixe)");
    }
    if (!is_list_of(peer.allowed_ips, kMaxAllowedRanges, false, is_address_range)) {
        fail("Valeur de peer invalide : allowed_ips (plages adresse/préfixe séparées par des virgules, {} au plus)",
             kMaxAllowedRanges);
    }
    const auto dns_entry = [](std::string_view entry) {
        return ip_family(entry) != IpFamily::None || is_host_name(entry);
    };
    if (peer.dns && !is_list_of(*peer.dns, kMaxDnsEntries, true, dns_entry)) {
        fail("Valeur de peer invalide : dns (adresses IP ou noms de domaine séparés par des virgules)");
    }
}

// The most a tunnel file may hold: a saved file with the most ranges is far
// smaller. A line of a key the save never writes is a short one.
constexpr std::size_t kMaxTunnelFileBytes = 128 * 1024;
constexpr std::size_t kMaxOtherLineBytes = 1024;

bool is_keepalive(std::string_view text) {
    return is_decimal(text, 5) && decimal_value(text) <= 65535;
}

// Whether `value` has the form the save gives the file key `key` (compared
// as wg-quick does, whatever the case); nothing when the save never writes
// that key.
std::optional<bool> saved_form_of(std::string_view key, std::string_view value) {
    const auto dns_entry = [](std::string_view entry) {
        return ip_family(entry) != IpFamily::None || is_host_name(entry);
    };
    const auto folded = to_lower_ascii(key);
    if (folded == "publickey") return is_wireguard_key(trim_spaces(value));
    if (folded == "endpoint") return is_endpoint(trim_spaces(value));
    if (folded == "address") return is_list_of(value, kMaxAddresses, false, is_address_range);
    if (folded == "allowedips") return is_list_of(value, kMaxAllowedRanges, false, is_address_range);
    if (folded == "dns") return is_list_of(value, kMaxDnsEntries, true, dns_entry);
    if (folded == "persistentkeepalive") return is_keepalive(trim_spaces(value));
    return std::nullopt;
}

// Whether a line without a value is one the save writes: a section header
// (wg-quick compares them whatever the case), a blank line or a comment.
bool is_saved_bare_line(std::string_view line) {
    const auto text = trim_ws(line);
    if (text.empty() || text.starts_with('#')) return true;
    const auto folded = to_lower_ascii(text);
    return folded == "[interface]" || folded == "[peer]";
}

// The first line of `text` the save would not have written, as its refusal.
// wg-quick runs the values of its own keys (PreUp, PostUp, PreDown,
// PostDown) as root and writes the file back under SaveConfig: only the keys
// the save writes may reach it, and a line without "=" is a key of its own
// to wg-quick.
std::optional<std::string> tunnel_text_refusal(std::string_view text) {
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const bool bare = is_saved_bare_line(line);
        const auto equals = line.find('=');
        const auto key = trim_ws(line.substr(0, equals));
        const auto form =
            bare || equals == std::string_view::npos ? std::nullopt : saved_form_of(key, line.substr(equals + 1));
        const bool private_key = !bare && equals != std::string_view::npos && to_lower_ascii(key) == "privatekey";
        if (has_control_character(line) || (!form && line.size() > kMaxOtherLineBytes)) {
            return fmt::format(
                "Fichier VPN conf invalide ligne {} : ligne trop longue ou caractère de contrôle — sauvegarde la "
                "config à nouveau",
                number);
        }
        if (!bare && !form && !private_key) {
            return fmt::format(
                "Fichier VPN conf invalide ligne {} : clé que la sauvegarde n'écrit pas — sauvegarde la config à "
                "nouveau",
                number);
        }
        if (form == false) {
            return fmt::format(
                "Fichier VPN conf invalide ligne {} : valeur {} refusée — sauvegarde la config à nouveau", number, key);
        }
    }
    return std::nullopt;
}

// The temporary file's descriptor and name; an unfinished one is removed.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& folder)
        : name_((folder / ("." + std::string(kTunnelFileName) + ".XXXXXX")).string()) {
        // Created 0600 with O_EXCL: nothing already at the name is opened.
        fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(name_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }
    void keep() { kept_ = true; }

private:
    std::string name_;
    int fd_ = -1;
    bool kept_ = false;
};

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Replaces the file at `path` by one holding `text`, readable by its owner
// only: a temporary file in the same folder, synced, then renamed over the
// name (a link there is replaced, not followed). Answers the system's error
// text on failure; the old file then stays as it was.
std::optional<std::string> replace_private_file(const fs::path& path, std::string_view text) {
    const auto error_text = [] { return std::string(std::strerror(errno)); };
    if (auto refusal = private_folder_refusal(path.parent_path(), FolderUse::Create)) return refusal;
    TemporaryFile temporary(path.parent_path());
    if (temporary.fd() < 0) return error_text();
    if (::fchmod(temporary.fd(), 0600) != 0 || !write_all(temporary.fd(), text) || ::fsync(temporary.fd()) != 0 ||
        !temporary.close()) {
        return error_text();
    }
    if (::rename(temporary.name().c_str(), path.c_str()) != 0) return error_text();
    temporary.keep();
    // The rename itself reaches the disk with the folder.
    if (const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}

// The peer as the screens send it: the two optional keys may be left out
// (the reply record of the peer request always holds them).
struct VpnPeerForm : VpnPeerConfig {};
constexpr std::string_view record_name(const VpnPeerForm*) {
    return "VpnPeerForm";
}
template <typename V, typename R>
requires same_record<R, VpnPeerForm>
void visit(V& v, R& r) {
    using Peer = std::conditional_t<std::is_const_v<R>, const VpnPeerConfig, VpnPeerConfig>;
    visit(v, static_cast<Peer&>(r));
}

// `peer` read as the record VpnPeerConfig, with its errors.
struct VpnPeerArg {
    VpnPeerConfig value;
    using ts_form = VpnPeerForm;
    static VpnPeerArg read_arg(const Args& a, std::string_view key) {
        VpnPeerArg out;
        ArgsReader reader(a);
        reader.field(key, out.value);
        return out;
    }
};

struct VpnSaveConfigArgs {
    VpnPeerArg peer;
};
constexpr std::string_view record_name(const VpnSaveConfigArgs*) {
    return "VpnSaveConfigArgs";
}
template <typename V, typename R>
requires same_record<R, VpnSaveConfigArgs>
void visit(V& v, R& r) {
    v.field("peer", r.peer);
}

std::string vpn_save_config(Ctx& ctx, const Caller&, const VpnSaveConfigArgs& r) {
    const VpnPeerConfig& peer = r.peer.value;
    refuse_control_characters(peer);
    refuse_malformed_values(peer);
    const auto private_key = read_vpn_private_key_text(ctx, "Lecture clé privée VPN");
    if (!private_key) fail("Aucune clé VPN — appelle vpn_generate_keypair d'abord");
    const std::string text = build_tunnel_config(*private_key, peer);
    const auto path = tunnel_config_path(ctx.state<VpnSettings>());
    if (!path) fail("Écriture fichier VPN conf : {}", "aucun dossier pour le fichier (HOME absent)");
    if (const auto error = replace_private_file(*path, text)) fail("Écriture fichier VPN conf : {}", *error);
    return tunnel_path_text(*path);
}

std::optional<std::string> vpn_get_conf_path(Ctx& ctx, const Caller&, const NoArgs&) {
    const auto path = tunnel_config_path(ctx.state<VpnSettings>());
    struct stat info {};
    if (!path || ::stat(path->c_str(), &info) != 0) return std::nullopt;
    return tunnel_path_text(*path);
}

}  // namespace

std::string build_tunnel_config(std::string_view private_key_text, const VpnPeerConfig& peer) {
    std::string text = fmt::format("[Interface]\nPrivateKey = {}\nAddress = {}\n", private_key_text, peer.client_ip);
    if (peer.dns) text += fmt::format("DNS = {}\n", *peer.dns);
    text += fmt::format("\n[Peer]\nPublicKey = {}\nEndpoint = {}\nAllowedIPs = {}\nPersistentKeepalive = {}\n",
                        peer.server_public_key, peer.endpoint, peer.allowed_ips,
                        peer.keepalive.value_or(kDefaultKeepalive));
    return text;
}

std::optional<std::string> tunnel_file_refusal(const fs::path& path) {
    const auto read = platform::read_regular_file<std::string>(path, kMaxTunnelFileBytes);
    switch (read.fault) {
        case platform::FileFault::None: return tunnel_text_refusal(read.bytes);
        case platform::FileFault::Folder:
        case platform::FileFault::NotAFile: return std::string(platform::kNotAFile);
        case platform::FileFault::TooLarge:
            return fmt::format("Fichier VPN conf trop volumineux ({} octets, max {}) — sauvegarde la config à nouveau",
                               read.size, kMaxTunnelFileBytes);
        case platform::FileFault::Open:
        case platform::FileFault::Read: break;
    }
    return fmt::format("Lecture fichier VPN conf : {}", platform::error_text(read.error));
}

std::optional<std::string> private_folder_refusal(const fs::path& folder, FolderUse use) {
    if (use == FolderUse::Create) {
        std::error_code ec;
        fs::create_directories(folder.parent_path(), ec);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string(std::strerror(errno));
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::string(std::strerror(errno == ELOOP ? ENOTDIR : errno));
    struct stat info {};
    std::optional<std::string> refusal;
    if (::fstat(fd, &info) != 0) {
        refusal = std::strerror(errno);
    } else if (info.st_uid != ::geteuid()) {
        refusal = fmt::format("le dossier {} n'appartient pas à l'utilisateur", utf8_lossy(folder.native()));
    } else if ((info.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0) {
        refusal = std::strerror(errno);
    }
    ::close(fd);
    return refusal;
}

fs::path tunnel_folder_path(const VpnSettings& settings) {
    if (!settings.tunnel_folder.empty()) return fs::path(settings.tunnel_folder);
    // A folder of its own in the user's runtime folder (on a tmpfs), else in
    // the temporary folder; never below the data folder, which the page's
    // file commands reach.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const fs::path base = runtime && runtime[0] == '/' ? fs::path(runtime) : paths::temp_dir();
    return base / fmt::format("{}-{}", kTunnelName, ::geteuid());
}

std::optional<fs::path> tunnel_config_path(const VpnSettings& settings) {
    return tunnel_folder_path(settings) / kTunnelFileName;
}

std::string tunnel_path_text(const fs::path& path) {
    return utf8_lossy(path.native());
}

const ModuleDescriptor& vpn_config_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "vpn_save_config", .fn = bind<vpn_save_config>()},
        {.name = "vpn_get_conf_path", .fn = bind<vpn_get_conf_path>()},
    };
    // The private network's settings: the tunnel file's folder, the server
    // directory and the install page.
    static constexpr StateBinding kStates[] = {
        {"VpnSettings", [](Runtime& r) { r.states.emplace<VpnSettings>(VpnSettings::from_environment()); }},
    };
    static constexpr ModuleDescriptor kModule{"vpn_config", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
