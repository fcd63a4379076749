#pragma once
// Installing a mod, plugin or data pack from the mod catalogues' file hosts
// straight into a party's game server over SFTP.
#include <string>
#include <string_view>
#include <vector>

#include "core/module.hpp"

namespace qzn {

inline constexpr std::size_t kMaxModDownloadBytes = 104857600;

// Keeps only Unicode letters and digits, the space and ( ) + - . _ of a file
// name; nothing else changes.
std::string sanitize_file_name(std::string_view name);

// The standard reason phrase of an HTTP status ("Not Found" for 404).
std::string_view http_reason_phrase(long status);

// "URL invalide : {e}" for a URL the parser refused.
std::string url_error_text(std::string_view parser_error);
// "HTTP client : {e}" for an HTTP client that could not be built.
std::string http_client_error_text(std::string_view client_error);

// The host names of a comma-separated setting, trimmed, empty ones left out.
std::vector<std::string> host_list_setting(std::string_view setting);

// The hosts mods may be downloaded from (the build setting).
const std::vector<std::string>& mod_download_hosts();

const ModuleDescriptor& mod_install_module();

}  // namespace qzn
