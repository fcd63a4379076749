#pragma once
// Trust on first use for every SSH connection the client opens (the media
// host, game servers): one JSON file maps a host identifier ("host:port", the
// host as configured) to the SHA-256 fingerprint of its host key. A host seen
// for the first time is recorded and trusted; a recorded host must present
// the same key again. Nothing ever replaces a recorded key: a changed key is
// refused until the user removes the entry from the file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct ssh_session_struct;

namespace qzn::platform {

// The store file: `configured` when it is not empty, else
// "ssh_known_hosts.json" in the application's data folder (created when
// missing). Nothing when no data folder is known.
std::optional<std::filesystem::path> known_hosts_path(std::string_view configured);

// The host identifier of a connection: the host as configured, a colon and
// the port in decimal.
std::string known_hosts_name(std::string_view host, int port);

// True when the host may be trusted: recorded with this fingerprint, or seen
// for the first time and recorded now. False for a recorded host with another
// fingerprint, and for a first sight that cannot be recorded (no store path,
// an unreadable or damaged file, a failed write): a key we cannot remember is
// not trusted. Checks of one process run one at a time.
bool tofu_check_host_key(const std::optional<std::filesystem::path>& store, std::string_view host_id,
                         std::string_view fingerprint);

// The fingerprint of the server key of a connected libssh session: SHA-256 of
// the key's wire encoding, standard Base64 without padding (43 characters).
// Nothing when the session has no server key.
std::optional<std::string> ssh_server_fingerprint(ssh_session_struct* session);

// The check every SSH client runs right after its handshake: the session's
// server key judged by `tofu_check_host_key` under `host_id`.
bool ssh_host_key_trusted(ssh_session_struct* session, const std::optional<std::filesystem::path>& store,
                          std::string_view host_id);

}  // namespace qzn::platform
