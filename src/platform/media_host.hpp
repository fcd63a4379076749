#pragma once
// The media host: the web server that publishes uploaded files over HTTPS and
// takes them over SFTP. Its host, port, published folder and public address
// are installation settings (the "host" credential may name another host);
// the upload account lives in the credential store, service "quenzo-sftp",
// with build defaults. Every call opens its own connection; nothing is
// pooled. Host keys are trusted on first use (ssh_known_hosts.hpp).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/network_settings.hpp"

namespace qzn::platform {

inline constexpr std::string_view kMediaCredentialService = "quenzo-sftp";

// When no media host is configured at all.
inline constexpr std::string_view kMediaHostMissing = "Serveur média non configuré.";

// One step of the SSH conversation waits at most this long.
inline constexpr std::chrono::seconds kMediaStepTimeout{20};

// A command run on the media host past its caller's time limit.
inline constexpr std::string_view kMediaDeadlinePassed = "délai dépassé";
// The standard output a media-host command may answer at most.
inline constexpr std::size_t kMaxMediaCommandOutput = 16 * 1024 * 1024;

// The entry `account` ("host", "user" or "password") of the "quenzo-sftp"
// credentials, used as stored; nothing when missing or unreadable.
std::optional<std::string> read_sftp_credential(std::string_view account);

struct MediaHost {
    std::string host;
    int port = 22;
    std::string web_root;     // absolute folder on the host, no trailing slash
    std::string public_base;  // its public address, no trailing slash
};

// The media host as configured now; nothing when no host is set.
std::optional<MediaHost> media_host(const NetworkSettings& settings);

// A user name as one file-name segment: ASCII letters, digits, "_" and "-"
// kept, every other byte written "~HH" (upper-case hex). Two names never
// share a segment, and a segment is never a path or a dot name.
std::string media_user_segment(std::string_view username);

// The name of a file a user uploads: segment, "-", milliseconds, ".", ext.
std::string media_upload_name(std::string_view username, std::int64_t unix_millis, std::string_view ext);

// True when `file_name` is one a user with this segment uploaded
// ("{segment}-{digits}.{ext}").
bool is_media_upload_of(std::string_view file_name, std::string_view segment);

// True when `name` is one plain file-name segment (not empty, not "." or
// "..", no slash, backslash or NUL).
bool is_single_segment(std::string_view name);

// An open SFTP session on the media host. Fails with the French texts of the
// media connection ("SSH connexion : ...", "SSH auth : ...", "SSH
// authentification refusée", "SSH channel : ...", "SFTP subsystem : ...",
// "SFTP session : ...") or kMediaHostMissing.
class MediaSftp {
public:
    static MediaSftp open(const NetworkSettings& settings);
    ~MediaSftp();
    MediaSftp(MediaSftp&&) noexcept;
    MediaSftp& operator=(MediaSftp&&) noexcept;

    const MediaHost& host() const;
    // Creates one folder level; an existing folder is fine. Never fails.
    void make_folder(const std::string& path);
    // Writes the whole file, creating or truncating it ("SFTP create : ...",
    // "SFTP write : ...", "SFTP flush : ...").
    void write_file(const std::string& path, std::string_view bytes);
    // The entry names of a folder (without "." and ".."); nothing when it
    // cannot be listed.
    std::optional<std::vector<std::string>> list(const std::string& folder);
    // Removes one file; false when it could not.
    bool remove(const std::string& path);
    // Renames a file; false when it could not (also when `to` exists: the
    // SFTP rename does not replace).
    bool rename(const std::string& from, const std::string& to);

private:
    struct Impl;
    explicit MediaSftp(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Runs one shell command on the media host over a connection of its own
// (closed before answering) and answers what the command wrote on its
// standard output, invalid UTF-8 replaced by U+FFFD. Error output and the
// exit status are not looked at: a failing command answers what it printed,
// often nothing. The command reaches the remote shell as given, so callers
// quote whatever they insert. The whole run (connection, login, command,
// output) ends within `limit`: past it the run fails with
// "SSH exec : délai dépassé" (or the step it was in). Fails with the
// connection texts of `MediaSftp::open`, "SSH channel : ...", "SSH exec :
// ...", or when the output passes kMaxMediaCommandOutput.
std::string run_media_host_command(const NetworkSettings& settings, std::string_view command,
                                   std::chrono::milliseconds limit = kMediaStepTimeout);

// The path on the media host of the file a public address names: the
// address must start with the public base and a slash, and what follows, up
// to the first "?" or "#", must not be empty, hold ".." or a NUL. Answers the
// web root, a slash and that rest; nothing otherwise. So the path never
// leaves the web root.
std::optional<std::string> media_url_to_server_path(const MediaHost& host, std::string_view url);

// Removes files below the media host's published folder, best effort: each
// entry of `relative_paths` is a path below the web root ("avatar/x.png")
// made of plain segments (others are skipped). Answers how many were removed;
// 0 when no host is configured or the host cannot be reached.
std::size_t remove_media_files(const NetworkSettings& settings, std::span<const std::string> relative_paths);

// Removes every file of one folder below the web root ("dm-media") whose name
// `match` accepts, best effort; answers how many were removed.
std::size_t remove_media_files_matching(const NetworkSettings& settings, std::string_view folder,
                                        const std::function<bool(std::string_view name)>& match);

}  // namespace qzn::platform
