#include "servers/party_sftp_browser.hpp"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>

#include "core/guards.hpp"
#include "core/text.hpp"
#include "servers/party_sftp_access.hpp"
#include "social/page_meta.hpp"

namespace qzn {

namespace {

constexpr std::uint64_t kTailChunk = 524288;
constexpr std::uint64_t kTailWindow = 65536;
// One SFTP write request carries at most this much (OpenSSH takes messages
// of up to 256 KiB).
constexpr std::size_t kWriteChunk = 128 * 1024;

struct AttributesDeleter {
    void operator()(sftp_attributes a) const {
        if (a) sftp_attributes_free(a);
    }
};
using Attributes = std::unique_ptr<sftp_attributes_struct, AttributesDeleter>;

struct FileCloser {
    void operator()(sftp_file f) const {
        if (f) sftp_close(f);
    }
};
using RemoteFile = std::unique_ptr<sftp_file_struct, FileCloser>;

// The caller, their right and the party's settings: what every file command
// runs first.
struct Access {
    std::int32_t user_id = 0;
    SftpAccess settings;
};

std::int32_t require_caller(Ctx& ctx, const SessionToken& token, std::int64_t party_id) {
    const auto user_id = require_session(ctx, token);
    ctx.require_db();
    require_sftp_access_permission(ctx, party_id, user_id);
    return user_id;
}

SftpEntry entry_of(std::string_view folder, const sftp_attributes_struct& a) {
    SftpEntry entry;
    entry.name = a.name ? a.name : "";
    std::string base(folder);
    while (!base.empty() && base.back() == '/') base.pop_back();
    entry.path = base + "/" + entry.name;
    if ((a.flags & SSH_FILEXFER_ATTR_PERMISSIONS) != 0) {
        entry.is_dir = mode_is_dir(a.permissions);
        entry.is_symlink = mode_is_symlink(a.permissions);
        entry.permissions = format_unix_permissions(a.permissions);
    }
    if ((a.flags & SSH_FILEXFER_ATTR_SIZE) != 0) entry.size_bytes = a.size;
    if ((a.flags & SSH_FILEXFER_ATTR_ACMODTIME) != 0) entry.mtime_unix = static_cast<std::int64_t>(a.mtime);
    return entry;
}

// The size of a file, after refusing a folder.
std::uint64_t file_size(PartySftp& sftp, const std::string& path) {
    Attributes attributes(sftp_stat(sftp.sftp(), path.c_str()));
    if (!attributes) fail("SFTP metadata({}) : {}", path, sftp.error_text());
    if ((attributes->flags & SSH_FILEXFER_ATTR_PERMISSIONS) != 0 && mode_is_dir(attributes->permissions)) {
        fail("{} est un dossier, pas un fichier.", path);
    }
    return (attributes->flags & SSH_FILEXFER_ATTR_SIZE) != 0 ? attributes->size : 0;
}

RemoteFile open_for_reading(PartySftp& sftp, const std::string& path) {
    RemoteFile file(sftp_open(sftp.sftp(), path.c_str(), O_RDONLY, 0));
    if (!file) fail("SFTP open({}) : {}", path, sftp.error_text());
    return file;
}

// Up to `count` bytes from the file's position; fewer at its end.
std::string read_up_to(PartySftp& sftp, sftp_file file, std::uint64_t count) {
    std::string buffer(count, '\0');
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const auto got = sftp_read(file, buffer.data() + filled, buffer.size() - filled);
        if (got < 0) fail("SFTP read : {}", sftp.error_text());
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    buffer.resize(filled);
    return buffer;
}

json party_sftp_list_dir(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto requested = a.str("path");
    require_caller(ctx, token, party_id);
    const auto settings = load_sftp_config_for_browser(ctx, party_id);
    const auto path = resolve_sftp_path(settings.base_path, requested);
    auto sftp = open_party_sftp(ctx, settings);
    sftp_dir dir = sftp_opendir(sftp.sftp(), path.c_str());
    if (!dir) fail("SFTP read_dir({}) : {}", path, sftp.error_text());
    std::vector<SftpEntry> entries;
    while (Attributes entry{sftp_readdir(sftp.sftp(), dir)}) {
        const std::string_view name = entry->name ? entry->name : "";
        if (name == "." || name == "..") continue;
        entries.push_back(entry_of(path, *entry));
    }
    const bool complete = sftp_dir_eof(dir) == 1;
    const auto cause = complete ? std::string() : sftp.error_text();
    sftp_closedir(dir);
    if (!complete) fail("SFTP read_dir({}) : {}", path, cause);
    sort_sftp_entries(entries);
    json out = json::array();
    for (const auto& entry : entries) out.push_back(to_json(entry));
    return out;
}

json party_sftp_read_file(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto requested = a.str("path");
    require_caller(ctx, token, party_id);
    const auto settings = load_sftp_config_for_browser(ctx, party_id);
    SftpFileContent out;
    out.path = resolve_sftp_path(settings.base_path, requested);
    auto sftp = open_party_sftp(ctx, settings);
    out.size_bytes = file_size(sftp, out.path);
    out.truncated = out.size_bytes > kSftpEditorLimit;
    auto file = open_for_reading(sftp, out.path);
    auto bytes = read_up_to(sftp, file.get(), std::min(out.size_bytes, kSftpEditorLimit));
    if (is_valid_utf8(bytes)) {
        out.content = std::move(bytes);
    } else {
        out.is_binary = true;
        out.content = fmt::format("[Fichier binaire — {} octets lus / {} total. Pas d'aperçu texte.]", bytes.size(),
                                  out.size_bytes);
    }
    return to_json(out);
}

json party_sftp_write_file(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto requested = a.str("path");
    const auto content = a.str("content");
    require_caller(ctx, token, party_id);
    if (content.size() > kSftpEditorLimit) {
        fail("Fichier trop gros pour l'éditeur ({} octets, max {}).", content.size(), kSftpEditorLimit);
    }
    const auto settings = load_sftp_config_for_browser(ctx, party_id);
    const auto path = resolve_sftp_path(settings.base_path, requested);
    auto sftp = open_party_sftp(ctx, settings);
    // libssh always sends a mode with an open: a new file gets the usual 0644.
    sftp_file raw = sftp_open(sftp.sftp(), path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!raw) fail("SFTP open_with_flags({}) : {}", path, sftp.error_text());
    RemoteFile file(raw);
    std::size_t offset = 0;
    while (offset < content.size()) {
        const auto chunk = std::min(kWriteChunk, content.size() - offset);
        const auto written = sftp_write(file.get(), content.data() + offset, chunk);
        if (written <= 0) fail("SFTP write : {}", sftp.error_text());
        offset += static_cast<std::size_t>(written);
    }
    const int closed = sftp_close(file.release());
    if (closed != SSH_NO_ERROR) fail("SFTP shutdown : {}", sftp.error_text());
    return content.size();
}

json party_sftp_tail_file(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto requested = a.str("path");
    const auto from_offset = a.i64("fromOffset");
    require_caller(ctx, token, party_id);
    const auto settings = load_sftp_config_for_browser(ctx, party_id);
    const auto path = resolve_sftp_path(settings.base_path, requested);
    auto sftp = open_party_sftp(ctx, settings);
    SftpTailChunk out;
    out.size = file_size(sftp, path);
    std::uint64_t start = 0;
    if (from_offset < 0) {
        start = out.size >= kTailWindow ? out.size - kTailWindow : 0;
    } else if (static_cast<std::uint64_t>(from_offset) > out.size) {
        out.reset = true;
    } else {
        start = static_cast<std::uint64_t>(from_offset);
    }
    if (start >= out.size) {
        out.next_offset = out.size;
        return to_json(out);
    }
    auto file = open_for_reading(sftp, path);
    if (sftp_seek64(file.get(), start) < 0) fail("SFTP seek : {}", sftp.error_text());
    const auto bytes = read_up_to(sftp, file.get(), std::min(out.size - start, kTailChunk));
    out.content = decode_utf8_lossy(bytes);
    out.next_offset = start + bytes.size();
    return to_json(out);
}

}  // namespace

const ModuleDescriptor& party_sftp_browser_module() {
    static constexpr CommandBinding kCommands[] = {
        {"party_sftp_list_dir", party_sftp_list_dir},
        {"party_sftp_read_file", party_sftp_read_file},
        {"party_sftp_write_file", party_sftp_write_file},
        {"party_sftp_tail_file", party_sftp_tail_file},
    };
    static constexpr ModuleDescriptor kModule{"party_sftp_browser", kCommands};
    return kModule;
}

}  // namespace qzn
