/*
 * Turns a party's stored server settings into a live SFTP session and confines remote paths to the
 * configured base folder. Settings travel as an SftpAccess from the loaders to open_party_sftp,
 * which connects and returns a PartySftp owning both the SSH and the SFTP session. Loading and
 * opening call no permission check here, so require_sftp_access_permission has to run first. Paths
 * are guarded in two stages: resolve_sftp_path judges the text alone, then contained_remote_path
 * asks the server where that path really leads. The remaining helpers sort listings and read mode
 * bits.
 */
#include "servers/party_sftp_access.hpp"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/network_settings.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_roles.hpp"
#include "platform/ssh_known_hosts.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"servers"};

// The file type is a value held in these bits, not a set of flags: a block device, 0060000, also
// contains the folder bit 0040000. Hence the mode is masked first and then compared for equality.
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kTypeDir = 0040000;
constexpr std::uint32_t kTypeLink = 0120000;

}  // namespace

std::string trim_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return std::string(text);
}

std::uint16_t clamp_port(std::int64_t port) {
    // Clamping happens before the narrowing cast, which alone would wrap 70000 to 4464; here 70000
    // gives 65535, and 0 or a negative value gives 1.
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(port, 1, 65535));
}

bool may_manage_party_server(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    if (is_party_host_or_admin(ctx, party_id, user_id)) return true;
    // Reached only for users who are neither host nor administrator; a single bit of the
    // permission mask decides.
    return (party_permissions(ctx, party_id, user_id) & party_permission::kManageServer) != 0;
}

void require_sftp_access_permission(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    if (!may_manage_party_server(ctx, party_id, user_id)) fail("{}", kSftpAccessRefused);
}

SftpAccess load_party_server_access(Ctx& ctx, std::int64_t party_id, const PartyServerTexts& texts) {
    const auto row = load_party_sftp_row(ctx, party_id);
    if (!row) fail("{}", texts.missing);
    const auto& config = row->config;
    // The text arrives as a parameter, so its "{}" can only be filled through fmt::runtime. The
    // protocol is checked before the password, so an FTP party hears about its protocol and not
    // about a missing password.
    if (config.protocol != "sftp") fail(fmt::format(fmt::runtime(texts.wrong_protocol), config.protocol));
    SftpAccess access;
    access.host = config.host;
    access.port = clamp_port(config.port);
    access.username = config.username;
    access.base_path = config.base_path;
    access.password = usable_party_password(*row, texts.use);
    return access;
}

SftpAccess load_sftp_config_for_browser(Ctx& ctx, std::int64_t party_id) {
    static constexpr PartyServerTexts kTexts{"Aucune config SFTP enregistrée pour cette party.",
                                             "Browser FTP/FTPS pas encore supporté (config en `{}`). Bascule en SFTP.",
                                             "SFTP"};
    return load_party_server_access(ctx, party_id, kTexts);
}

std::string usable_party_password(const PartySftpRow& row, std::string_view use) {
    // A store that would not open is reported before the absent password it also causes, so the
    // user isn't told to retype a password for nothing.
    if (row.store_open_error) fail("keychain entry: {}", *row.store_open_error);
    // A password saved for another host, port or user reads as absent.
    if (row.store_read_error || !row.password) {
        fail("Mot de passe {} introuvable dans le Keychain ({}). Re-saisis-le dans l'onglet FTP.", use,
             row.store_read_error ? *row.store_read_error : "aucun mot de passe enregistré pour ce serveur");
    }
    return *row.password;
}

std::string resolve_sftp_path(std::string_view base, std::string_view requested) {
    // This is a plain substring test, so a harmless name such as "a..b" is refused too.
    if (requested.find("..") != std::string_view::npos) fail("Le chemin ne peut pas contenir '..'.");
    // A base of "/" or an empty one becomes "", which makes the prefix below "/" and admits every
    // absolute path.
    const auto base_t = trim_trailing_slashes(base.empty() ? std::string_view("/") : base);
    const std::string candidate =
        requested.starts_with('/') ? std::string(requested) : base_t + "/" + std::string(requested);
    const auto cand_t = trim_trailing_slashes(candidate);
    // The slash after the base matters: under "/srv/game", "logs/a.txt" becomes
    // "/srv/game/logs/a.txt" and passes, while "/srv/game2" is refused although it begins with the
    // same characters.
    const bool inside = cand_t == base_t || cand_t.starts_with(base_t + "/");
    if (!inside) fail("Chemin hors base autorisée ({} doit être sous {}).", cand_t, base_t);
    return candidate;
}

namespace {

// The server's canonical form of a path, or nothing when it cannot resolve it.
std::optional<std::string> canonical_remote_path(PartySftp& sftp, const std::string& path) {
    char* real = sftp_canonicalize_path(sftp.sftp(), path.c_str());
    if (!real) return std::nullopt;
    // The string belongs to libssh, so it is copied before being released with the library's own
    // function.
    std::string out(real);
    ssh_string_free_char(real);
    return out;
}

struct AttributesFree {
    void operator()(sftp_attributes a) const {
        if (a) sftp_attributes_free(a);
    }
};

}  // namespace

std::string contained_remote_path(PartySftp& sftp, std::string_view base, std::string_view path, RemoteUse use,
                                  std::string_view step) {
    const auto refuse_unresolved = [&] { fail("{}({}) : {}", step, path, sftp.error_text()); };
    const auto shown_base = trim_trailing_slashes(base.empty() ? std::string_view("/") : base);
    const auto real_base = canonical_remote_path(sftp, shown_base.empty() ? std::string("/") : shown_base);
    if (!real_base) refuse_unresolved();
    auto target = trim_trailing_slashes(path);
    if (target.empty()) target = "/";
    std::optional<std::string> real;
    // lstat doesn't follow links, so a link whose target is missing still counts as present. It is
    // then resolved by the server itself instead of being taken for a new file whose parent alone
    // is checked.
    const std::unique_ptr<sftp_attributes_struct, AttributesFree> seen(sftp_lstat(sftp.sftp(), target.c_str()));
    if (seen) {
        real = canonical_remote_path(sftp, target);
    } else if (use == RemoteUse::MayCreate && sftp_get_error(sftp.sftp()) == SSH_FX_NO_SUCH_FILE) {
        // A file about to be made: its folder must lie inside.
        const auto slash = target.rfind('/');
        // "/a" has its parent at "/", not at an empty string, and a name without a slash is looked
        // up in the session's current folder, ".".
        const std::string parent = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : target.substr(0, slash);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        // If the parent can't be resolved either, `real` stays empty and the call fails just
        // below.
        if (auto folder = canonical_remote_path(sftp, parent)) real = trim_trailing_slashes(*folder) + "/" + name;
    }
    if (!real) refuse_unresolved();
    const auto real_root = trim_trailing_slashes(*real_base);
    const auto real_target = trim_trailing_slashes(*real);
    // An empty root means the base really is "/". Otherwise a link "/srv/game/logs" leading to
    // "/etc" gives "/etc" here, which fails against "/srv/game".
    const bool inside = real_root.empty() || real_target == real_root || real_target.starts_with(real_root + "/");
    if (!inside) fail("Chemin hors base autorisée ({} doit être sous {}).", real_target, shown_base);
    return *real;
}

void sort_sftp_entries(std::vector<SftpEntry>& entries) {
    // Lower-cased names are computed once per entry, not at each comparison, and keep the index of
    // their entry.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(to_lower_unicode(entries[i].name), i);
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Only indices are sorted, because the comparator still reads `entries`; the entries are moved
    // out once the order is final.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (entries[a].is_dir != entries[b].is_dir) return entries[a].is_dir;
        return keys[a].first < keys[b].first;
    });
    std::vector<SftpEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto i : order) sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

std::string format_unix_permissions(std::uint32_t mode) {
    constexpr char kLetters[] = "rwxrwxrwx";
    std::string out(9, '-');
    for (int i = 0; i < 9; ++i) {
        // The mask walks from the owner's read bit 0400 down to 0001: 0755 sets all but the fifth
        // and eighth positions, giving "rwxr-xr-x".
        if ((mode & (0400u >> i)) != 0) out[static_cast<std::size_t>(i)] = kLetters[i];
    }
    return out;
}

bool mode_is_dir(std::uint32_t mode) {
    return (mode & kTypeMask) == kTypeDir;
}

bool mode_is_symlink(std::uint32_t mode) {
    return (mode & kTypeMask) == kTypeLink;
}

bool HostKeyTrustHandler::check(ssh_session_struct* session) const {
    std::optional<std::filesystem::path> store;
    if (store_path_) store = *store_path_;
    return platform::ssh_host_key_trusted(session, store, host_id_);
}

void SshConnection::Deleter::operator()(ssh_session_struct* s) const {
    if (!s) return;
    // Disconnecting tells the server goodbye and applies only to a live link; the session is freed
    // in both cases, including after a failed connect.
    if (ssh_is_connected(s)) ssh_disconnect(s);
    ssh_free(s);
}

SshConnection::SshConnection() = default;
SshConnection::~SshConnection() = default;
SshConnection::SshConnection(SshConnection&&) noexcept = default;
SshConnection& SshConnection::operator=(SshConnection&&) noexcept = default;

SshConnection SshConnection::open(const std::string& host, std::uint16_t port, const std::string& username,
                                  const std::string& password, std::string_view known_hosts) {
    SshConnection out;
    // Ownership is taken at once, so each failure below releases the session.
    out.session_.reset(ssh_new());
    ssh_session s = out.session_.get();
    if (!s) fail("SSH connexion {}:{} échouée : {}", host, port, "session SSH impossible à créer");
    // libssh reads this option through a pointer to unsigned int, so the 16-bit port is widened
    // first.
    const unsigned int wire_port = port;
    const int no = 0;
    ssh_options_set(s, SSH_OPTIONS_HOST, host.c_str());
    ssh_options_set(s, SSH_OPTIONS_PORT, &wire_port);
    // The user's own SSH configuration plays no part in a party's account.
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
    if (ssh_connect(s) != SSH_OK) fail("SSH connexion {}:{} échouée : {}", host, port, ssh_get_error(s));
    const auto store = platform::known_hosts_path(known_hosts);
    std::optional<std::string> store_path;
    if (store) store_path = store->string();
    const HostKeyTrustHandler handler(platform::known_hosts_name(host, port), store_path);
    // The host key is judged before the login, so the password is never sent to a server whose key
    // was refused.
    if (!handler.check(s)) {
        kLog.warn("host key of {} refused by the trust store", handler.host_id());
        fail("SSH connexion {}:{} échouée : {}", host, port, "Unknown server key");
    }
    ssh_options_set(s, SSH_OPTIONS_USER, username.c_str());
    // A null user name makes libssh use the one set as an option just above.
    switch (ssh_userauth_password(s, nullptr, password.c_str())) {
        case SSH_AUTH_SUCCESS: break;
        case SSH_AUTH_DENIED:
        case SSH_AUTH_PARTIAL: fail("SSH authentification refusée (user / password ?).");
        default:
            // A server that hangs up during the login is reported like a refused password; other
            // errors keep libssh's text.
            if (!ssh_is_connected(s)) fail("SSH authentification refusée (user / password ?).");
            fail("SSH auth : {}", ssh_get_error(s));
    }
    return out;
}

void PartySftp::Deleter::operator()(sftp_session_struct* s) const {
    if (s) sftp_free(s);
}

PartySftp::PartySftp(SshConnection connection, sftp_session_struct* sftp)
    : connection_(std::move(connection)), sftp_(sftp) {}
PartySftp::~PartySftp() {
    // The SFTP session goes before the connection it runs on.
    sftp_.reset();
}
PartySftp::PartySftp(PartySftp&&) noexcept = default;
PartySftp& PartySftp::operator=(PartySftp&&) noexcept = default;

std::string PartySftp::error_text() const {
    // Common SFTP status codes get a fixed French text; any other falls back to the SSH session's
    // last error.
    switch (sftp_get_error(sftp_.get())) {
        case SSH_FX_NO_SUCH_FILE: return "fichier ou dossier introuvable";
        case SSH_FX_PERMISSION_DENIED: return "permission refusée";
        case SSH_FX_FAILURE: return "échec côté serveur";
        default: return ssh_get_error(connection_.get());
    }
}

PartySftp open_party_sftp(Ctx& ctx, const SftpAccess& access) {
    auto connection = SshConnection::open(access.host, access.port, access.username, access.password,
                                          ctx.state<NetworkSettings>().ssh_known_hosts);
    ssh_session s = connection.get();
    // libssh opens the session channel and asks for the "sftp" subsystem in
    // one step: a refused channel or subsystem shows there.
    sftp_session sftp = sftp_new(s);
    if (!sftp) fail("SSH channel : {}", ssh_get_error(s));
    // From here `out` owns both sessions, so a failed init closes them in the right order. Moving
    // the connection leaves the underlying session pointer valid, which the SFTP session relies
    // on.
    PartySftp out(std::move(connection), sftp);
    if (sftp_init(sftp) != SSH_OK) fail("SFTP session : {}", out.error_text());
    return out;
}

}  // namespace qzn
