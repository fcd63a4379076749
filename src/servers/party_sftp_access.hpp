#pragma once
// What every SFTP feature of a party shares: the party's access settings
// with the password from the keyring, who may use them (the host, a party or
// group administrator, or MANAGE_SERVER), the guard that keeps every remote
// path under the configured base folder, the records the file commands
// answer with, and the connection itself (host keys trusted on first use
// under "host:port").
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/records.hpp"
#include "servers/party_sftp_config.hpp"

struct ssh_session_struct;
struct sftp_session_struct;

namespace qzn {

inline constexpr std::string_view kSftpAccessRefused = "Permission MANAGE_SERVER requise pour l'accès SFTP.";

class PartySftp;

// The loaded settings of one party; the password lives only as long as the
// call that loaded it.
struct SftpAccess {
    std::string host;
    std::uint16_t port = 22;
    std::string username;
    std::string password;
    std::string base_path;
};

// One remote directory entry of a listing.
struct SftpEntry {
    std::string name;
    std::string path;
    bool is_dir = false;
    bool is_symlink = false;
    std::uint64_t size_bytes = 0;
    std::optional<std::string> permissions;
    std::optional<std::int64_t> mtime_unix;
};
constexpr std::string_view record_name(const SftpEntry*) {
    return "SftpEntry";
}
template <typename V, typename R>
requires same_record<R, SftpEntry>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("path", r.path);
    v.field("is_dir", r.is_dir);
    v.field("is_symlink", r.is_symlink);
    v.field("size_bytes", r.size_bytes);
    v.field("permissions", r.permissions);
    v.field("mtime_unix", r.mtime_unix);
}

struct SftpFileContent {
    std::string path;
    std::string content;
    std::uint64_t size_bytes = 0;
    bool is_binary = false;
    bool truncated = false;
};
constexpr std::string_view record_name(const SftpFileContent*) {
    return "SftpFileContent";
}
template <typename V, typename R>
requires same_record<R, SftpFileContent>
void visit(V& v, R& r) {
    v.field("path", r.path);
    v.field("content", r.content);
    v.field("size_bytes", r.size_bytes);
    v.field("is_binary", r.is_binary);
    v.field("truncated", r.truncated);
}

struct SftpTailChunk {
    std::string content;
    std::uint64_t next_offset = 0;
    std::uint64_t size = 0;
    bool reset = false;
};
constexpr std::string_view record_name(const SftpTailChunk*) {
    return "SftpTailChunk";
}
template <typename V, typename R>
requires same_record<R, SftpTailChunk>
void visit(V& v, R& r) {
    v.field("content", r.content);
    v.field("next_offset", r.next_offset);
    v.field("size", r.size);
    v.field("reset", r.reset);
}

// Whether the user may run the party's server tools: the party's host, a
// party or group administrator, or a holder of MANAGE_SERVER. A failed check
// answers no.
bool may_manage_party_server(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);

// Fails with "Permission MANAGE_SERVER requise pour l'accès SFTP." unless the
// user is the party's host or an administrator, or holds MANAGE_SERVER.
void require_sftp_access_permission(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);

// What a loader answers when the party has no configuration, when its
// protocol is not "sftp" ("{}" stands for the stored one), and the word in
// the missing-password text ("SFTP", "SSH").
struct PartyServerTexts {
    std::string_view missing;
    std::string_view wrong_protocol;
    std::string_view use;
};

// The party's "sftp" settings with the password saved for their address.
SftpAccess load_party_server_access(Ctx& ctx, std::int64_t party_id, const PartyServerTexts& texts);

// The party's settings and the password saved for their address; fails
// with the configuration's French texts.
SftpAccess load_sftp_config_for_browser(Ctx& ctx, std::int64_t party_id);

// The row's password, or "Mot de passe {use} introuvable dans le Keychain
// ({e}). Re-saisis-le dans l'onglet FTP." when none was saved for the row's
// host, port and user on this machine or the store could not read it
// ("keychain entry: {e}" when it could not open it). An empty one is
// accepted.
std::string usable_party_password(const PartySftpRow& row, std::string_view use);

// A stored port brought into 1..65535.
std::uint16_t clamp_port(std::int64_t port);

// The remote path `requested` resolves to under `base`, or fails: ".."
// anywhere, or a result outside the base. Touches nothing remote.
std::string resolve_sftp_path(std::string_view base, std::string_view requested);

// How a remote path is about to be used: opened as it is, or written, which
// may create its last component.
enum class RemoteUse { Existing, MayCreate };

// The server's own real path for `path` (a path the guard built under
// `base`), every link resolved by the server, and refused with "Chemin hors
// base autorisée ({real} doit être sous {base})." when it lies outside the
// real path of the base: a link inside the base folder cannot lead the
// command elsewhere. A missing last component of a path that may be created
// is resolved through its parent. When the server cannot resolve a path the
// answer is "{step}({path}) : {e}".
std::string contained_remote_path(PartySftp& sftp, std::string_view base, std::string_view path, RemoteUse use,
                                  std::string_view step);

// Directories first, then by lower-cased name (UTF-8 bytes); equal names keep
// their listing order.
void sort_sftp_entries(std::vector<SftpEntry>& entries);

// "rwxr-xr-x" from the permission bits of a mode; the other bits are ignored.
std::string format_unix_permissions(std::uint32_t mode);

// Whether a mode's file-type bits say folder, or symbolic link.
bool mode_is_dir(std::uint32_t mode);
bool mode_is_symlink(std::uint32_t mode);

// A remote path without its trailing slashes ("/" gives "").
std::string trim_trailing_slashes(std::string_view text);

// The host-key callback of one party connection: it holds the host
// identifier ("host:port") and answers the trust store's verdict for the
// server's key.
class HostKeyTrustHandler {
public:
    HostKeyTrustHandler(std::string host_id, std::optional<std::string> store_path)
        : host_id_(std::move(host_id)), store_path_(std::move(store_path)) {}
    const std::string& host_id() const { return host_id_; }
    // True lets the connection go on; false abandons it.
    bool check(ssh_session_struct* session) const;

private:
    std::string host_id_;
    std::optional<std::string> store_path_;
};

// An SSH connection that passed the host-key check and the password login.
// Dropping it disconnects.
class SshConnection {
public:
    SshConnection();
    ~SshConnection();
    SshConnection(SshConnection&&) noexcept;
    SshConnection& operator=(SshConnection&&) noexcept;
    ssh_session_struct* get() const { return session_.get(); }

    // Connects to host:port, checks the host key under "host:port" in the
    // store named by `known_hosts` (the network settings' value) and logs in
    // with the password. Fails with the "SSH connexion", "SSH auth" and
    // "SSH authentification refusée" texts.
    static SshConnection open(const std::string& host, std::uint16_t port, const std::string& username,
                              const std::string& password, std::string_view known_hosts);

private:
    struct Deleter {
        void operator()(ssh_session_struct* s) const;
    };
    std::unique_ptr<ssh_session_struct, Deleter> session_;
};

// An SFTP session on a party server; dropping it closes the session, then
// the connection.
class PartySftp {
public:
    PartySftp(SshConnection connection, sftp_session_struct* sftp);
    ~PartySftp();
    PartySftp(PartySftp&&) noexcept;
    PartySftp& operator=(PartySftp&&) noexcept;
    ssh_session_struct* session() const { return connection_.get(); }
    sftp_session_struct* sftp() const { return sftp_.get(); }
    // The SFTP library's text for the last failure.
    std::string error_text() const;

private:
    struct Deleter {
        void operator()(sftp_session_struct* s) const;
    };
    SshConnection connection_;
    std::unique_ptr<sftp_session_struct, Deleter> sftp_;
};

// Opens a fresh SFTP session with the party's settings: connect, trust the
// host key, log in, open the "sftp" subsystem. Fails with one French
// sentence.
PartySftp open_party_sftp(Ctx& ctx, const SftpAccess& access);

}  // namespace qzn
