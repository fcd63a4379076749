/*
 * Reaches the media host over SSH to store, list, rename and remove files by SFTP or to run one
 * command, and holds the naming rules for uploaded files. media_host merges stored credentials
 * with the settings; connect_media_host then resolves, connects, checks the host key and logs in,
 * and both MediaSftp::open and run_media_host_command build on that session. These raise errors
 * through fail, which must not return, as the code after it relies on the checked value. The two
 * bulk removal functions instead log a failure and answer 0. The upload name and URL functions
 * work on text alone, without a connection.
 */
#include "platform/media_host.hpp"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>

#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "core/log.hpp"
#include "core/build_settings.hpp"
#include "platform/credentials.hpp"
#include "platform/ssh_known_hosts.hpp"

namespace qzn::platform {

namespace {

constexpr Logger kLog{"media-host"};
// One SFTP write request carries at most this much (OpenSSH takes messages
// of up to 256 KiB).
constexpr std::size_t kWriteChunk = 128 * 1024;

// A session that never connected, or has lost its connection, is only freed.
struct SessionDeleter {
    void operator()(ssh_session s) const {
        if (!s) return;
        if (ssh_is_connected(s)) ssh_disconnect(s);
        ssh_free(s);
    }
};
struct SftpDeleter {
    void operator()(sftp_session s) const {
        if (s) sftp_free(s);
    }
};

// The first IPv4 address of the host, else its first address.
std::string resolve_host_addr(const std::string& host, int port) {
    addrinfo hints{};
    // With one socket type asked for, an address is not listed again for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const auto service = std::to_string(port);
    const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) fail("Résolution DNS {}: {}", host, gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
    const addrinfo* chosen = nullptr;
    // An IPv4 address ends the search, while the first IPv6 one is only kept in reserve: for a
    // list of IPv6 then IPv4 the second is chosen, for IPv6 alone the first.
    for (auto* p = found; p; p = p->ai_next) {
        if (p->ai_family == AF_INET) {
            chosen = p;
            break;
        }
        if (!chosen && p->ai_family == AF_INET6) chosen = p;
    }
    if (!chosen) fail("Aucune adresse résolue pour {}", host);
    char text[NI_MAXHOST];
    // Numeric form, so that the connection goes to the address chosen here without another name
    // lookup.
    if (getnameinfo(chosen->ai_addr, chosen->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) {
        fail("Aucune adresse résolue pour {}", host);
    }
    return text;
}

// Must be called before the next SFTP request, which can replace the stored status. Causes other
// than the two named ones are described by the SSH session.
std::string sftp_error_text(sftp_session sftp, ssh_session session) {
    switch (sftp_get_error(sftp)) {
        case SSH_FX_NO_SUCH_FILE: return "fichier ou dossier introuvable";
        case SSH_FX_PERMISSION_DENIED: return "permission refusée";
        default: return ssh_get_error(session);
    }
}

// The fallback serves both when nothing is stored and when the store could not be read. A stored
// empty string is kept as it is.
std::string with_default(std::string_view account, std::string_view fallback) {
    return read_sftp_credential(account).value_or(std::string(fallback));
}

using Deadline = std::optional<std::chrono::steady_clock::time_point>;
using SessionHandle = std::unique_ptr<ssh_session_struct, SessionDeleter>;

// Negative once the deadline has passed. Part of a millisecond is cut off, so 0.9 ms left counts
// as 0, which callers treat as passed.
std::chrono::milliseconds time_left(const std::chrono::steady_clock::time_point& deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
}

// Gives the next blocking SSH step the usual step time, or what is left
// before the caller's deadline when that is shorter; once the deadline has
// passed the step is not started ("{step} : délai dépassé"). A step cut
// short by the deadline is given a few milliseconds past it: libssh counts
// its time in whole milliseconds from its own start and may give up just
// before the deadline, and the caller then could not tell a host that never
// answered from one that refused.
void arm_step(ssh_session s, const Deadline& deadline, std::string_view step) {
    constexpr auto kPastTheDeadline = std::chrono::milliseconds(20);
    auto wait = std::chrono::duration_cast<std::chrono::microseconds>(kMediaStepTimeout);
    if (deadline) {
        const auto left = time_left(*deadline);
        if (left.count() <= 0) fail("{} : {}", step, kMediaDeadlinePassed);
        // With 1500 ms left and a longer usual step time, the wait becomes 1520 ms, set below as 1
        // second and 520000 microseconds.
        if (left < wait) wait = std::chrono::duration_cast<std::chrono::microseconds>(left + kPastTheDeadline);
    }
    const long seconds = static_cast<long>(wait.count() / 1000000);
    const long micros = static_cast<long>(wait.count() % 1000000);
    // libssh adds the two options together, so both are set each time; otherwise the fraction of
    // an earlier step would remain in force.
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &seconds);
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT_USEC, &micros);
}

// A logged-in SSH session on the media host: resolved, connected, its key
// checked against the trust store, the media account's password accepted.
SessionHandle connect_media_host(const NetworkSettings& settings, const MediaHost& host, const Deadline& deadline) {
    const auto address = resolve_host_addr(host.host, host.port);
    SessionHandle session(ssh_new());
    ssh_session s = session.get();
    if (!s) fail("SSH connexion : {}", "session SSH impossible à créer");
    const unsigned int port = static_cast<unsigned int>(host.port);
    const int no = 0;
    ssh_options_set(s, SSH_OPTIONS_HOST, address.c_str());
    ssh_options_set(s, SSH_OPTIONS_PORT, &port);
    // The user's own SSH configuration plays no part in the media account.
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
    arm_step(s, deadline, "SSH connexion");
    if (ssh_connect(s) != SSH_OK) fail("SSH connexion : {}", ssh_get_error(s));
    // The key is looked up under the configured host name, not the resolved address, so a change
    // of address alone does not make the host unknown. This check must stay ahead of the login:
    // the password must not be sent to a host whose key was refused.
    const auto store = known_hosts_path(settings.ssh_known_hosts);
    if (!ssh_host_key_trusted(s, store, known_hosts_name(host.host, host.port))) {
        fail("SSH connexion : {}", "la clé du serveur a changé ou ne peut pas être enregistrée");
    }

    const auto user = with_default("user", build::kDefaultMediaUser);
    const auto password = with_default("password", build::kDefaultMediaPassword);
    ssh_options_set(s, SSH_OPTIONS_USER, user.c_str());
    arm_step(s, deadline, "SSH auth");
    // The null user name makes libssh use the one set in the options above. A partial success
    // means the server wants a further method, which is not offered here, so it counts as a
    // refusal.
    switch (ssh_userauth_password(s, nullptr, password.c_str())) {
        case SSH_AUTH_SUCCESS: break;
        case SSH_AUTH_DENIED:
        case SSH_AUTH_PARTIAL: fail("SSH authentification refusée");
        default: fail("SSH auth : {}", ssh_get_error(s));
    }
    return session;
}

struct ChannelDeleter {
    void operator()(ssh_channel c) const {
        if (c) ssh_channel_free(c);
    }
};

// Reads error output and drops it, so that a chatty command does not stall
// its channel's window.
void drop_error_output(ssh_channel channel) {
    char buffer[4096];
    // The last argument selects the error stream. The call does not wait, so the loop ends as soon
    // as nothing is pending, or on end of file or error.
    while (ssh_channel_read_nonblocking(channel, buffer, sizeof buffer, 1) > 0) {
    }
}

// The command's standard output until its end of file or the channel's end.
std::string collect_output(ssh_channel channel, const std::chrono::steady_clock::time_point& deadline) {
    std::string out;
    char buffer[16384];
    for (;;) {
        const auto left = time_left(deadline);
        if (left.count() <= 0) fail("SSH exec : {}", kMediaDeadlinePassed);
        // Waits at most one second at a time, so that error output is drained and the end of the
        // channel noticed even while standard output is silent. With 3500 ms left the wait is 1000
        // ms, with 250 ms left it is 250 ms.
        const int wait = static_cast<int>(std::min<std::int64_t>(left.count(), 1000));
        const int n = ssh_channel_read_timeout(channel, buffer, sizeof buffer, 0, wait);
        if (n == SSH_ERROR) break;
        if (n > 0) {
            // Tested before appending, so the collected text never exceeds the limit; output of
            // exactly that size is accepted.
            if (out.size() + static_cast<std::size_t>(n) > kMaxMediaCommandOutput)
                fail("SSH exec : sortie de plus de {} Mo", kMaxMediaCommandOutput / (1024 * 1024));
            out.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        drop_error_output(channel);
        // Looked at only after a read that brought no data, so output still waiting in the channel
        // is taken before the loop stops.
        if (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel)) break;
    }
    return out;
}

}  // namespace

// A store that cannot be read looks to callers like a missing entry, and they go on with their
// default. The log names the account, never its value.
std::optional<std::string> read_sftp_credential(std::string_view account) {
    try {
        return get_secret(kMediaCredentialService, account);
    } catch (const std::exception& e) {
        kLog.warn("credential {} unreadable: {}", account, e.what());
        return std::nullopt;
    }
}

// Makes no connection. A stored host wins over the settings, even an empty one, which then means
// that no media host is configured.
std::optional<MediaHost> media_host(const NetworkSettings& settings) {
    MediaHost out;
    out.host = read_sftp_credential("host").value_or(settings.media_host);
    if (out.host.empty()) return std::nullopt;
    out.port = settings.media_port;
    // Both defaults name the same folder, once as a server path and once as a URL.
    // media_url_to_server_path swaps one for the other, so a setting that changes one of them has
    // to agree with the other.
    out.web_root =
        settings.media_web_root.empty() ? fmt::format("/var/www/{}/qu3nzog4m1ng", out.host) : settings.media_web_root;
    out.public_base = settings.media_public_base.empty() ? fmt::format("https://{}/qu3nzog4m1ng", out.host)
                                                         : settings.media_public_base;
    return out;
}

// Turns a user name into one path segment. Bytes outside letters, digits, "_" and "-" become "~"
// and two hex digits: "a.b" gives "a~2Eb", and "é", two bytes in UTF-8, gives "~C3~A9". As "~"
// itself is escaped to "~7E", two different names never give the same segment.
std::string media_user_segment(std::string_view username) {
    std::string out;
    out.reserve(username.size());
    for (const char c : username) {
        // Bytes from 0x80 up may be negative as char and would then not format as two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte == '_' || byte == '-';
        if (kept) {
            out.push_back(c);
        } else {
            out += fmt::format("~{:02X}", byte);
        }
    }
    return out;
}

// For "anna", 1700000000000 and "png" the name is "anna-1700000000000.png". A negative time
// becomes 0, since its minus sign would keep is_media_upload_of from recognising the name. The
// extension is used unchanged.
std::string media_upload_name(std::string_view username, std::int64_t unix_millis, std::string_view ext) {
    return fmt::format("{}-{}.{}", media_user_segment(username), std::max<std::int64_t>(unix_millis, 0), ext);
}

// Expects a segment already encoded by media_user_segment. The part between the dash and the first
// dot must be all digits, which keeps similar names apart: for "anna", "anna-17.png" matches but
// "anna-b-17.png" does not, as "b-17" is no number. "anna-17.tar.gz" fails because its extension
// would contain a dot.
bool is_media_upload_of(std::string_view file_name, std::string_view segment) {
    if (!file_name.starts_with(segment) || file_name.size() <= segment.size() + 1) return false;
    auto rest = file_name.substr(segment.size());
    if (rest.front() != '-') return false;
    rest.remove_prefix(1);
    const auto dot = rest.find('.');
    // A dot right after the dash means no digits at all; the all_of test below would accept that
    // empty run.
    if (dot == 0 || dot == std::string_view::npos) return false;
    const auto digits = rest.substr(0, dot);
    const auto ext = rest.substr(dot + 1);
    const bool all_digits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool plain_ext = !ext.empty() && std::all_of(ext.begin(), ext.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    return all_digits && plain_ext;
}

// With public base B and web root W, "B/x/a.png?v=2" becomes "W/x/a.png". The slash added to the
// base keeps a longer sibling name from matching, and means public_base must not end in a slash
// itself. Two dots in a row are refused anywhere, even within a name such as "a..b.png". Percent
// escapes are not decoded.
std::optional<std::string> media_url_to_server_path(const MediaHost& host, std::string_view url) {
    const auto base = host.public_base + "/";
    if (!url.starts_with(base)) return std::nullopt;
    auto rest = url.substr(base.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest.find("..") != std::string_view::npos) return std::nullopt;
    if (rest.find('\0') != std::string_view::npos) return std::nullopt;
    return fmt::format("{}/{}", host.web_root, rest);
}

bool is_single_segment(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length 3 is given because the literal contains a NUL, at which a view built without it
    // would end.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

struct MediaSftp::Impl {
    MediaHost host;
    std::unique_ptr<ssh_session_struct, SessionDeleter> session;
    // Declared after the session so that it is destroyed first: sftp_free still needs the SSH
    // session.
    std::unique_ptr<sftp_session_struct, SftpDeleter> sftp;
};

MediaSftp::MediaSftp(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the class, because destroying the unique_ptr needs the complete Impl.
// After a move the source holds no Impl, so its other methods must not be called.
MediaSftp::~MediaSftp() = default;
MediaSftp::MediaSftp(MediaSftp&&) noexcept = default;
MediaSftp& MediaSftp::operator=(MediaSftp&&) noexcept = default;

const MediaHost& MediaSftp::host() const {
    return impl_->host;
}

MediaSftp MediaSftp::open(const NetworkSettings& settings) {
    auto host = media_host(settings);
    if (!host) fail("{}", kMediaHostMissing);
    // Everything opened so far belongs to impl, so a failure at a later step releases it; a
    // MediaSftp exists only once SFTP is ready.
    auto impl = std::make_unique<Impl>();
    impl->host = *host;
    impl->session = connect_media_host(settings, *host, std::nullopt);
    ssh_session s = impl->session.get();
    // libssh opens the channel and asks for the "sftp" subsystem together.
    impl->sftp.reset(sftp_new(s));
    if (!impl->sftp) fail("SSH channel : {}", ssh_get_error(s));
    if (sftp_init(impl->sftp.get()) != SSH_OK) {
        fail("SFTP session : {}", sftp_error_text(impl->sftp.get(), s));
    }
    return MediaSftp(std::move(impl));
}

// Creates one level only. A missing parent or a refusal goes unreported here and shows when a file
// is written into the folder.
void MediaSftp::make_folder(const std::string& path) {
    // Most of the time the folder exists already: the outcome is not looked at.
    (void)sftp_mkdir(impl_->sftp.get(), path.c_str(), 0755);
}

// Replaces an existing file. Empty input still creates an empty file, and an error midway leaves
// on the server what was written until then.
void MediaSftp::write_file(const std::string& path, std::string_view bytes) {
    auto* sftp = impl_->sftp.get();
    sftp_file file = sftp_open(sftp, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!file) fail("SFTP create : {}", sftp_error_text(sftp, impl_->session.get()));
    std::size_t offset = 0;
    // The offset moves by what was accepted, not by what was offered. If each request is taken
    // whole, 300 KiB goes out as 131072, 131072 and 45056 bytes.
    while (offset < bytes.size()) {
        const auto chunk = std::min(kWriteChunk, bytes.size() - offset);
        const auto written = sftp_write(file, bytes.data() + offset, chunk);
        // Zero counts as a failure too, or the loop would never end. The cause is read before the
        // close, which is a request of its own.
        if (written <= 0) {
            const auto cause = sftp_error_text(sftp, impl_->session.get());
            sftp_close(file);
            fail("SFTP write : {}", written == 0 ? std::string("aucun octet accepté") : cause);
        }
        offset += static_cast<std::size_t>(written);
    }
    // Every write was acknowledged; closing hands the last state to the server.
    if (sftp_close(file) != SSH_NO_ERROR) fail("SFTP flush : {}", sftp_error_text(sftp, impl_->session.get()));
}

// No value means the folder could not be opened or read to its end; an empty list means it really
// has no entries.
std::optional<std::vector<std::string>> MediaSftp::list(const std::string& folder) {
    auto* sftp = impl_->sftp.get();
    sftp_dir dir = sftp_opendir(sftp, folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (sftp_attributes entry = sftp_readdir(sftp, dir)) {
        // The name is copied because freeing the entry frees it as well.
        std::string name = entry->name ? entry->name : "";
        sftp_attributes_free(entry);
        if (name != "." && name != ".." && !name.empty()) names.push_back(std::move(name));
    }
    // sftp_readdir returns null both at the end and on an error; only this flag tells them apart,
    // and it must be read before the directory handle is closed.
    const bool complete = sftp_dir_eof(dir) == 1;
    sftp_closedir(dir);
    if (!complete) return std::nullopt;
    return names;
}

// False covers every cause, a file that is already gone included.
bool MediaSftp::remove(const std::string& path) {
    return sftp_unlink(impl_->sftp.get(), path.c_str()) == SSH_OK;
}

bool MediaSftp::rename(const std::string& from, const std::string& to) {
    return sftp_rename(impl_->sftp.get(), from.c_str(), to.c_str()) == SSH_OK;
}

std::string run_media_host_command(const NetworkSettings& settings, std::string_view command,
                                   std::chrono::milliseconds limit) {
    auto host = media_host(settings);
    if (!host) fail("{}", kMediaHostMissing);
    // libssh takes the command as a C string: a NUL would cut it short.
    if (command.find('\0') != std::string_view::npos) fail("SSH exec : {}", "commande invalide");
    // One deadline covers name resolution, login, start and output together: with a limit of 10 s
    // and 4 s spent on the login, 6 s remain. The command's exit status is not reported, so a
    // caller must judge success by the output.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto session = connect_media_host(settings, *host, deadline);
    ssh_session s = session.get();
    arm_step(s, deadline, "SSH channel");
    // Declared after the session, so the channel is freed while its session still exists.
    std::unique_ptr<ssh_channel_struct, ChannelDeleter> channel(ssh_channel_new(s));
    if (!channel || ssh_channel_open_session(channel.get()) != SSH_OK) fail("SSH channel : {}", ssh_get_error(s));
    arm_step(s, deadline, "SSH exec");
    if (ssh_channel_request_exec(channel.get(), std::string(command).c_str()) != SSH_OK)
        fail("SSH exec : {}", ssh_get_error(s));
    const auto output = collect_output(channel.get(), deadline);
    ssh_channel_close(channel.get());
    std::string text;
    text.reserve(output.size());
    for (const char32_t c : utf8_characters(output)) text += utf8_of(c);
    return text;
}

std::size_t remove_media_files(const NetworkSettings& settings, std::span<const std::string> relative_paths) {
    // Without a host this quietly gives 0; MediaSftp::open would raise an error for it.
    if (relative_paths.empty() || !media_host(settings)) return 0;
    try {
        auto sftp = MediaSftp::open(settings);
        std::size_t removed = 0;
        for (const auto& relative : relative_paths) {
            std::string_view rest(relative);
            bool plain = !rest.empty();
            // Checks each part between slashes: "a/b.png" passes as "a" and "b.png", while "/a",
            // "a//b" and "../a" are refused for an empty or ".." segment. One refused path does
            // not stop the others.
            while (plain && !rest.empty()) {
                const auto slash = rest.find('/');
                plain = is_single_segment(rest.substr(0, slash));
                rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
            }
            if (!plain) {
                kLog.warn("not a path below the web root, skipped: {}", relative);
                continue;
            }
            // Only successful removals are counted, so the result can be smaller than the number
            // of paths.
            if (sftp.remove(sftp.host().web_root + "/" + relative)) ++removed;
        }
        return removed;
    } catch (const std::exception& e) {
        kLog.warn("file removal: {}", e.what());
        return 0;
    }
}

std::size_t remove_media_files_matching(const NetworkSettings& settings, std::string_view folder,
                                        const std::function<bool(std::string_view name)>& match) {
    if (!media_host(settings) || !is_single_segment(folder)) return 0;
    try {
        auto sftp = MediaSftp::open(settings);
        const auto path = fmt::format("{}/{}", sftp.host().web_root, folder);
        // The whole list is read before the first removal, so deleting does not disturb the
        // listing. An incomplete list removes nothing.
        const auto names = sftp.list(path);
        if (!names) return 0;
        std::size_t removed = 0;
        for (const auto& name : *names) {
            // match sees the bare name, without the folder, and a removal is tried only for names
            // it accepts.
            if (match(name) && sftp.remove(path + "/" + name)) ++removed;
        }
        return removed;
    } catch (const std::exception& e) {
        kLog.warn("file removal: {}", e.what());
        return 0;
    }
}

}  // namespace qzn::platform
