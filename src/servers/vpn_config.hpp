#pragma once
// The tunnel's configuration file: the server peer's settings
// (`VpnPeerConfig`), the one place the file lives, its exact text, and the
// commands `vpn_save_config` (writes it from `peer` and the stored private
// key) and `vpn_get_conf_path` (its path while it exists, else null). No
// session, no database.
//
// The file holds the private key and is handed to wg-quick, which runs as
// root: it lives in a folder of its own (mode 0700, outside what the page's
// file commands reach), is created 0600 and replaced whole by a rename, so a link planted at its name
// is replaced, never written through. Peer values holding a control
// character are refused, since a line feed would add keys to the file, and
// so is every value without its WireGuard form (a Base64 key of 32 bytes,
// host:port, addresses and ranges), which wg-quick could not read back.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

struct VpnSettings;

inline constexpr std::string_view kTunnelName = "quenzo-vpn";
inline constexpr std::string_view kTunnelFileName = "quenzo-vpn.conf";

struct VpnPeerConfig {
    std::string server_public_key;
    std::string endpoint;
    std::string client_ip;
    std::string allowed_ips;
    std::optional<std::string> dns;
    std::optional<std::uint16_t> keepalive;  // 25 when absent
};
// As an argument: an object with the six keys (unknown ones ignored, absent
// and null alike for the two optional ones) or an array of exactly six
// values in field order. As a reply: all six keys in order, the absent ones
// as null.
constexpr std::string_view record_name(const VpnPeerConfig*) {
    return "VpnPeerConfig";
}
constexpr bool exact_positional_form(const VpnPeerConfig*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, VpnPeerConfig>
void visit(V& v, R& r) {
    v.field("server_public_key", r.server_public_key);
    v.field("endpoint", r.endpoint);
    v.field("client_ip", r.client_ip);
    v.field("allowed_ips", r.allowed_ips);
    v.field("dns", r.dns);
    v.field("keepalive", r.keepalive);
}

// The file's text: LF line ends, the private key text as stored.
std::string build_tunnel_config(std::string_view private_key_text, const VpnPeerConfig& peer);

// Why the tunnel file at `path` may not be handed to wg-quick, or nothing:
// it must be a regular file of a disk, of a bounded size, without a control
// character, each value of a key the save writes in the form the save
// gives it, and any other line short. A file changed since the save (a
// value of 200,000 characters) would hold wg-quick until its time limit.
std::optional<std::string> tunnel_file_refusal(const std::filesystem::path& path);

// The tunnel file's own folder: the settings' one, else "quenzo-vpn-{uid}"
// in $XDG_RUNTIME_DIR, else in the temporary folder; looked up afresh at
// each call. The page's file commands never reach it.
std::filesystem::path tunnel_folder_path(const VpnSettings& settings);
// That folder with "quenzo-vpn.conf".
std::optional<std::filesystem::path> tunnel_config_path(const VpnSettings& settings);

// How the folder is taken: made when missing (the save), or only checked.
enum class FolderUse { Create, Check };
// Why `folder` cannot hold the tunnel file, or nothing: it must be a folder
// (not a link) of the user, which is narrowed to mode 0700 when wider.
std::optional<std::string> private_folder_refusal(const std::filesystem::path& folder, FolderUse use);
// The path as the commands answer it (UTF-8, invalid bytes replaced).
std::string tunnel_path_text(const std::filesystem::path& path);

const ModuleDescriptor& vpn_config_module();

}  // namespace qzn
