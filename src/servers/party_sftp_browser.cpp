/*
 * Serves the file commands on a party's remote server and the search for its world save. The four
 * file commands follow one route: an access check, open_party_path for a guarded path on a fresh
 * session, then libssh calls on the real path, while failure texts and answers show the guarded
 * one. Handles opened from a session must be closed before it ends, so the session is declared
 * ahead of them. World statistics go another way: fetch_palworld_world_stats_sftp checks the token
 * itself, then fetch_palworld_save tries the standard folders before walking the tree and its
 * bytes go to the save reader.
 */
#include "servers/party_sftp_browser.hpp"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>

#include "core/binding.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "servers/palworld_save.hpp"
#include "servers/party_sftp_access.hpp"
#include "social/page_meta.hpp"

namespace qzn {

namespace {

// The most one tail answer reads. A larger gain takes several calls: with 900000 bytes still to
// read, the first returns 524288 and the next the remaining 375712.
constexpr std::uint64_t kTailChunk = 524288;
// How far before the end a tail starts when the caller gives a negative offset.
constexpr std::uint64_t kTailWindow = 65536;
// One SFTP write request carries at most this much (OpenSSH takes messages
// of up to 256 KiB).
constexpr std::size_t kWriteChunk = 128 * 1024;

// libssh allocates these attributes and expects sftp_attributes_free, so the owning pointer covers
// each early return and each failure thrown midway.
struct AttributesDeleter {
    void operator()(sftp_attributes a) const {
        if (a) sftp_attributes_free(a);
    }
};
using Attributes = std::unique_ptr<sftp_attributes_struct, AttributesDeleter>;

// The result of the close is dropped here, which suits reading; party_sftp_write_file closes its
// file by hand because there the result matters.
struct FileCloser {
    void operator()(sftp_file f) const {
        if (f) sftp_close(f);
    }
};
using RemoteFile = std::unique_ptr<sftp_file_struct, FileCloser>;

// For the entry point that gets a raw token. The session is resolved first, since the permission
// check needs the user id it yields.
std::int32_t require_caller(Ctx& ctx, const SessionToken& token, std::int64_t party_id) {
    const auto user_id = require_session(ctx, token);
    ctx.require_db();
    require_sftp_access_permission(ctx, party_id, user_id);
    return user_id;
}

// What a caller whose session passed must be to use the party's files.
void require_file_access(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    ctx.require_db();
    require_sftp_access_permission(ctx, party_id, user_id);
}

struct SftpPathArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::string path;
};
constexpr std::string_view record_name(const SftpPathArgs*) {
    return "SftpPathArgs";
}
// The quoted keys are the names callers use for the fields, so renaming a member is free but
// renaming a key changes the command's interface.
template <typename V, typename R>
requires same_record<R, SftpPathArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("path", r.path);
}

struct SftpWriteArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::string path;
    std::string content;
};
constexpr std::string_view record_name(const SftpWriteArgs*) {
    return "SftpWriteArgs";
}
template <typename V, typename R>
requires same_record<R, SftpWriteArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("path", r.path);
    v.field("content", r.content);
}

struct SftpTailArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::string path;
    // Negative asks for the end of the file; zero or more is a byte position, normally the
    // next_offset of the previous answer.
    std::int64_t from_offset = 0;
};
constexpr std::string_view record_name(const SftpTailArgs*) {
    return "SftpTailArgs";
}
template <typename V, typename R>
requires same_record<R, SftpTailArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("path", r.path);
    v.field("fromOffset", r.from_offset);
}

struct SftpWorldStatsArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    // An extra folder to search before the base folder; when absent, the search starts at the base
    // folder.
    std::optional<std::string> server_root;
};
constexpr std::string_view record_name(const SftpWorldStatsArgs*) {
    return "SftpWorldStatsArgs";
}
template <typename V, typename R>
requires same_record<R, SftpWorldStatsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("serverRoot", r.server_root);
}

// The guarded path (the one the answers show), a fresh session on the
// party's server and the server's real path for it, checked to lie inside
// the base: what every file command opens once the caller passed. `step`
// names the command's first remote step in its failure texts.
struct OpenedPath {
    std::string path;
    PartySftp sftp;
    std::string real;
};

OpenedPath open_party_path(Ctx& ctx, std::int64_t party_id, std::string_view requested, RemoteUse use,
                           std::string_view step) {
    // The path is resolved against the base folder before the connection is opened, so a refused
    // path costs no connection. The containment check has to come after it, because only the
    // server can tell where links lead.
    const auto settings = load_sftp_config_for_browser(ctx, party_id);
    auto path = resolve_sftp_path(settings.base_path, requested);
    auto sftp = open_party_sftp(ctx, settings);
    auto real = contained_remote_path(sftp, settings.base_path, path, use, step);
    return {std::move(path), std::move(sftp), std::move(real)};
}

// Whether attributes carry permissions whose type bits say folder.
bool attributes_mark_dir(const sftp_attributes_struct& a) {
    // The permissions field means something only when its flag is set. Without the flag the answer
    // is false, so such an entry is treated as a file.
    return (a.flags & SSH_FILEXFER_ATTR_PERMISSIONS) != 0 && mode_is_dir(a.permissions);
}

SftpEntry entry_of(std::string_view folder, const sftp_attributes_struct& a) {
    SftpEntry entry;
    entry.name = a.name ? a.name : "";
    // Trimming first avoids a double slash: folder "/logs/" and name "a.txt" give "/logs/a.txt".
    // The folder is the guarded path, not the real one.
    entry.path = trim_trailing_slashes(folder) + "/" + entry.name;
    // Each attribute is optional in the protocol, so a field is copied only when its flag is
    // present and otherwise keeps the default of SftpEntry.
    if ((a.flags & SSH_FILEXFER_ATTR_PERMISSIONS) != 0) {
        entry.is_dir = mode_is_dir(a.permissions);
        entry.is_symlink = mode_is_symlink(a.permissions);
        entry.permissions = format_unix_permissions(a.permissions);
    }
    if ((a.flags & SSH_FILEXFER_ATTR_SIZE) != 0) entry.size_bytes = a.size;
    if ((a.flags & SSH_FILEXFER_ATTR_ACMODTIME) != 0) entry.mtime_unix = static_cast<std::int64_t>(a.mtime);
    return entry;
}

// The size of a file, after refusing a folder; `shown` names it in the
// failure texts.
std::uint64_t file_size(PartySftp& sftp, const std::string& path, const std::string& shown) {
    // sftp_stat follows links, so a link to a folder is refused like the folder itself.
    Attributes attributes(sftp_stat(sftp.sftp(), path.c_str()));
    if (!attributes) fail("SFTP metadata({}) : {}", shown, sftp.error_text());
    if (attributes_mark_dir(*attributes)) fail("{} est un dossier, pas un fichier.", shown);
    return (attributes->flags & SSH_FILEXFER_ATTR_SIZE) != 0 ? attributes->size : 0;
}

RemoteFile open_for_reading(PartySftp& sftp, const std::string& path, const std::string& shown) {
    RemoteFile file(sftp_open(sftp.sftp(), path.c_str(), O_RDONLY, 0));
    if (!file) fail("SFTP open({}) : {}", shown, sftp.error_text());
    return file;
}

// Up to `count` bytes from the file's position; fewer at its end.
std::string read_up_to(PartySftp& sftp, sftp_file file, std::uint64_t count) {
    // The buffer is allocated whole before the first read, so callers must bound `count`
    // themselves; both do so with std::min.
    std::string buffer(count, '\0');
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // One sftp_read may return less than asked without being at the end, hence the loop; only
        // 0 means end of file.
        const auto got = sftp_read(file, buffer.data() + filled, buffer.size() - filled);
        if (got < 0) fail("SFTP read : {}", sftp.error_text());
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    buffer.resize(filled);
    return buffer;
}

std::vector<SftpEntry> party_sftp_list_dir(Ctx& ctx, const Caller& me, const SftpPathArgs& r) {
    const auto party_id = r.party_id;
    const auto& requested = r.path;
    require_file_access(ctx, party_id, me.user_id);
    auto [path, sftp, real] = open_party_path(ctx, party_id, requested, RemoteUse::Existing, "SFTP read_dir");
    sftp_dir dir = sftp_opendir(sftp.sftp(), real.c_str());
    if (!dir) fail("SFTP read_dir({}) : {}", path, sftp.error_text());
    std::vector<SftpEntry> entries;
    while (Attributes entry{sftp_readdir(sftp.sftp(), dir)}) {
        const std::string_view name = entry->name ? entry->name : "";
        if (name == "." || name == "..") continue;
        entries.push_back(entry_of(path, *entry));
    }
    // sftp_readdir returns null both at the end and on an error. Only the end-of-folder mark tells
    // them apart, and without it the command fails instead of passing off a partial list as whole.
    const bool complete = sftp_dir_eof(dir) == 1;
    // The error text is taken before the folder is closed, because the close is another request on
    // the same session and may change it.
    const auto cause = complete ? std::string() : sftp.error_text();
    sftp_closedir(dir);
    if (!complete) fail("SFTP read_dir({}) : {}", path, cause);
    sort_sftp_entries(entries);
    return entries;
}

SftpFileContent party_sftp_read_file(Ctx& ctx, const Caller& me, const SftpPathArgs& r) {
    const auto party_id = r.party_id;
    const auto& requested = r.path;
    require_file_access(ctx, party_id, me.user_id);
    auto [path, sftp, real] = open_party_path(ctx, party_id, requested, RemoteUse::Existing, "SFTP metadata");
    SftpFileContent out;
    out.path = path;
    out.size_bytes = file_size(sftp, real, out.path);
    // Tells the viewer that the content is only the beginning: a file of 3000000 bytes gives
    // truncated = true and its first 2097152 bytes, while size_bytes keeps the full size.
    out.truncated = out.size_bytes > kSftpEditorLimit;
    auto file = open_for_reading(sftp, real, out.path);
    auto bytes = read_up_to(sftp, file.get(), std::min(out.size_bytes, kSftpEditorLimit));
    // Content must be valid UTF-8 to be returned as text; otherwise a sentence with the byte
    // counts takes its place and is_binary is set.
    if (is_valid_utf8(bytes)) {
        out.content = std::move(bytes);
    } else {
        out.is_binary = true;
        out.content = fmt::format("[Fichier binaire — {} octets lus / {} total. Pas d'aperçu texte.]", bytes.size(),
                                  out.size_bytes);
    }
    return out;
}

std::uint64_t party_sftp_write_file(Ctx& ctx, const Caller& me, const SftpWriteArgs& r) {
    const auto party_id = r.party_id;
    const auto& requested = r.path;
    const auto& content = r.content;
    require_file_access(ctx, party_id, me.user_id);
    // Checked before the open, because O_TRUNC empties the existing file as soon as it is opened.
    if (content.size() > kSftpEditorLimit) {
        fail("Fichier trop gros pour l'éditeur ({} octets, max {}).", content.size(), kSftpEditorLimit);
    }
    // MayCreate rather than Existing, since the target of a save need not exist yet.
    auto [path, sftp, real] = open_party_path(ctx, party_id, requested, RemoteUse::MayCreate, "SFTP open_with_flags");
    // libssh always sends a mode with an open: a new file gets the usual 0644.
    sftp_file raw = sftp_open(sftp.sftp(), real.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!raw) fail("SFTP open_with_flags({}) : {}", path, sftp.error_text());
    RemoteFile file(raw);
    std::size_t offset = 0;
    while (offset < content.size()) {
        // The last chunk is whatever remains: 300000 bytes go out as 131072, 131072 and 37856.
        // Empty content skips the loop and leaves an empty file.
        const auto chunk = std::min(kWriteChunk, content.size() - offset);
        const auto written = sftp_write(file.get(), content.data() + offset, chunk);
        // Zero counts as a failure too; accepting it would leave the offset unchanged and the loop
        // would never end.
        if (written <= 0) fail("SFTP write : {}", sftp.error_text());
        offset += static_cast<std::size_t>(written);
    }
    // release() gives up ownership first, so the deleter does not close the handle a second time.
    // The result is checked because a server may report a failed write only at the close.
    const int closed = sftp_close(file.release());
    if (closed != SSH_NO_ERROR) fail("SFTP shutdown : {}", sftp.error_text());
    return content.size();
}

SftpTailChunk party_sftp_tail_file(Ctx& ctx, const Caller& me, const SftpTailArgs& r) {
    const auto party_id = r.party_id;
    const auto& requested = r.path;
    const auto from_offset = r.from_offset;
    require_file_access(ctx, party_id, me.user_id);
    auto [path, sftp, real] = open_party_path(ctx, party_id, requested, RemoteUse::Existing, "SFTP metadata");
    SftpTailChunk out;
    out.size = file_size(sftp, real, path);
    std::uint64_t start = 0;
    // With a size of 200000, offset -1 starts at 134464 and reads the last 65536 bytes; a file
    // shorter than the window is read from its start.
    if (from_offset < 0) {
        start = out.size >= kTailWindow ? out.size - kTailWindow : 0;
    } else if (static_cast<std::uint64_t>(from_offset) > out.size) {
        // An offset past the end means the file shrank or was replaced since the last call.
        // `start` stays 0, so the new file is read from its beginning and the flag tells the
        // caller to drop the text it holds.
        out.reset = true;
    } else {
        start = static_cast<std::uint64_t>(from_offset);
    }
    // Nothing new, or an empty file: the answer has no content and the file is not opened.
    if (start >= out.size) {
        out.next_offset = out.size;
        return out;
    }
    auto file = open_for_reading(sftp, real, path);
    if (sftp_seek64(file.get(), start) < 0) fail("SFTP seek : {}", sftp.error_text());
    const auto bytes = read_up_to(sftp, file.get(), std::min(out.size - start, kTailChunk));
    out.content = decode_utf8_lossy(bytes);
    // Counted in raw bytes read, not in the length of the decoded text, which can differ once
    // invalid bytes are replaced. The file may also end sooner than its size announced.
    out.next_offset = start + bytes.size();
    return out;
}

// --- Palworld world save --------------------------------------------------

constexpr std::string_view kSaveName = "Level.sav";
// The base folder is depth 0, so folders at depth 6 are still listed and those at depth 7 are
// dropped.
constexpr int kSaveWalkDepth = 6;
constexpr int kSaveWalkFolders = 4000;
constexpr std::uint64_t kSaveReadChunk = 262144;

// A save without a modification time counts as 0, so one with a later time replaces it.
std::int64_t attributes_mtime(const sftp_attributes_struct& a) {
    return (a.flags & SSH_FILEXFER_ATTR_ACMODTIME) != 0 ? static_cast<std::int64_t>(a.mtime) : 0;
}

// The newest save seen so far; one of the same time does not replace it.
struct SaveHit {
    std::string path;
    std::int64_t mtime = 0;
};

// Times 100, 200 and 200 in that order keep the second save, as the comparison is strict.
void keep_newest(std::optional<SaveHit>& best, std::string path, std::int64_t mtime) {
    if (!best || mtime > best->mtime) best = SaveHit{std::move(path), mtime};
}

// The entries of one remote folder other than "." and ".."; nothing when it
// cannot be listed.
std::optional<std::vector<Attributes>> list_folder(PartySftp& sftp, const std::string& folder) {
    sftp_dir dir = sftp_opendir(sftp.sftp(), folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<Attributes> entries;
    while (Attributes entry{sftp_readdir(sftp.sftp(), dir)}) {
        const std::string_view name = entry->name ? entry->name : "";
        // Nameless entries are dropped here, so callers can use entry->name without a null check.
        if (name.empty() || name == "." || name == "..") continue;
        entries.push_back(std::move(entry));
    }
    sftp_closedir(dir);
    return entries;
}

// The standard place of a dedicated server's worlds: one folder per world,
// each holding its Level.sav.
std::optional<SaveHit> find_standard_save(PartySftp& sftp, const std::vector<std::string>& roots) {
    // Roots are tried in order and the first one holding a save wins, even if a later root has a
    // newer one; times are compared only between the worlds of one root.
    for (const auto& root : roots) {
        const std::string folder = root + "/Pal/Saved/SaveGames/0";
        const auto entries = list_folder(sftp, folder);
        if (!entries) continue;
        std::optional<SaveHit> best;
        for (const auto& entry : *entries) {
            if (!attributes_mark_dir(*entry)) continue;
            const std::string candidate = fmt::format("{}/{}/{}", folder, entry->name, kSaveName);
            // The listing describes the world folder only, so each candidate needs its own stat to
            // learn whether the save exists and when it was written.
            const Attributes probe(sftp_stat(sftp.sftp(), candidate.c_str()));
            if (!probe || attributes_mark_dir(*probe)) continue;
            keep_newest(best, candidate, attributes_mtime(*probe));
        }
        if (best) return best;
    }
    return std::nullopt;
}

// A bounded depth-first walk below the base folder for a save kept
// elsewhere (a custom layout, a backup copy).
std::optional<SaveHit> walk_for_save(PartySftp& sftp, const std::string& base) {
    std::vector<std::pair<std::string, int>> stack;
    const auto start = trim_trailing_slashes(base);
    stack.emplace_back(start.empty() ? std::string("/") : start, 0);
    std::optional<SaveHit> best;
    int listed = 0;
    while (!stack.empty()) {
        // Moved out before the pop, because the pushes below may reallocate the stack and would
        // invalidate a reference into it.
        auto [folder, depth] = std::move(stack.back());
        stack.pop_back();
        if (depth > kSaveWalkDepth) continue;
        // Folders that cannot be listed count as well, which bounds the number of requests. The
        // 4001st folder ends the walk, and the best save found so far is still returned.
        if (++listed > kSaveWalkFolders) break;
        const auto entries = list_folder(sftp, folder);
        if (!entries) continue;
        const auto parent = trim_trailing_slashes(folder);
        for (const auto& entry : *entries) {
            const std::string name = entry->name;
            if (attributes_mark_dir(*entry)) {
                stack.emplace_back(parent + "/" + name, depth + 1);
            } else if (name == kSaveName) {
                // The time comes from the listing itself, so the walk needs no extra stat per
                // file.
                keep_newest(best, parent + "/" + name, attributes_mtime(*entry));
            }
        }
    }
    return best;
}

// The whole file, refused past the save limit whatever size the server
// announced.
std::string download_save(PartySftp& sftp, const std::string& path) {
    // An early refusal when the announced size is already too large, before anything is
    // transferred. A failed stat or a missing size is let through, since the loop below enforces
    // the limit again.
    if (const Attributes attributes{sftp_stat(sftp.sftp(), path.c_str())};
        attributes && (attributes->flags & SSH_FILEXFER_ATTR_SIZE) != 0 && attributes->size > kPalworldSaveLimit) {
        fail("Level.sav trop volumineux ({} Mo, max {} Mo).", attributes->size / 1048576, kPalworldSaveLimit / 1048576);
    }
    const RemoteFile file = open_for_reading(sftp, path, path);
    std::string bytes;
    std::string chunk(kSaveReadChunk, '\0');
    while (true) {
        const auto got = sftp_read(file.get(), chunk.data(), chunk.size());
        if (got < 0) fail("SFTP read({}) : {}", path, sftp.error_text());
        if (got == 0) break;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
        // Tested after each append, so the buffer passes the limit by at most one chunk of 262144
        // bytes before the download stops.
        if (bytes.size() > kPalworldSaveLimit)
            fail("Level.sav trop volumineux (> {} Mo).", kPalworldSaveLimit / 1048576);
    }
    return bytes;
}

// A world save and where it was found.
struct PalworldSave {
    std::string path;
    std::string bytes;
};

PalworldSave fetch_palworld_save(Ctx& ctx, std::int64_t party_id, const std::optional<std::string>& server_root) {
    const auto settings = load_sftp_config_for_browser(ctx, party_id);
    auto sftp = open_party_sftp(ctx, settings);
    std::vector<std::string> roots;
    if (server_root) {
        // A root the guard refuses only narrows the search.
        try {
            auto root = trim_trailing_slashes(resolve_sftp_path(settings.base_path, *server_root));
            // A root that trims to nothing is left out; the base folder is added below in either
            // case.
            if (!root.empty()) roots.push_back(std::move(root));
        } catch (const CommandError&) {
        }
    }
    auto base = trim_trailing_slashes(settings.base_path);
    // The base folder is skipped when it equals the given root, so the same folder is not searched
    // twice. An empty base still works, as "/Pal/Saved/SaveGames/0" is appended to it.
    if (roots.empty() || roots.front() != base) roots.push_back(std::move(base));
    auto hit = find_standard_save(sftp, roots);
    // The walk can cost thousands of requests, so it runs only when no standard folder held a
    // save.
    if (!hit) hit = walk_for_save(sftp, settings.base_path);
    if (!hit) {
        fail(
            "Level.sav introuvable sur le serveur (le serveur a-t-il déjà sauvegardé ? Lance la commande RCON "
            "`Save` puis réessaie).");
    }
    // The save found may be a link: what it names must lie inside the base.
    const auto real = contained_remote_path(sftp, settings.base_path, hit->path, RemoteUse::Existing, "SFTP read");
    PalworldSave out;
    out.bytes = download_save(sftp, real);
    out.path = std::move(hit->path);
    return out;
}

// The session is checked by the fetch, once the arguments are read.
PalworldWorldStats palworld_world_stats_sftp(Ctx& ctx, const Caller&, const SftpWorldStatsArgs& r) {
    return fetch_palworld_world_stats_sftp(ctx, r.token, r.party_id, r.server_root);
}

}  // namespace

PalworldWorldStats fetch_palworld_world_stats_sftp(Ctx& ctx, const SessionToken& token, std::int64_t party_id,
                                                   const std::optional<std::string>& server_root) {
    // Must stay first: the command binding of this call declares no session need, so this is where
    // token and permission are checked.
    require_caller(ctx, token, party_id);
    const auto save = fetch_palworld_save(ctx, party_id, server_root);
    // Held in a local for the whole parse, because the reader gets only the raw pointer.
    const auto oodle = palworld_oodle_decoder(ctx.runtime());
    try {
        auto stats = palworld_world_stats_from_bytes(save.bytes, oodle.get());
        // The reader reports an unreadable save as a value; this turns it into the command's
        // failure with the reader's own sentence.
        if (stats.error) fail(*stats.error);
        return std::move(stats.value);
    } catch (const CommandError&) {
        // Rethrown as it is, so that sentence does not get the prefix that the handler below puts
        // on other exceptions.
        throw;
    } catch (const std::exception& e) {
        fail("Tâche de parsing interrompue : {}", e.what());
    }
}

const ModuleDescriptor& party_sftp_browser_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_sftp_list_dir", .fn = bind<party_sftp_list_dir>(), .needs = Needs::Session},
        {.name = "party_sftp_read_file", .fn = bind<party_sftp_read_file>(), .needs = Needs::Session},
        {.name = "party_sftp_write_file", .fn = bind<party_sftp_write_file>(), .needs = Needs::Session},
        {.name = "party_sftp_tail_file", .fn = bind<party_sftp_tail_file>(), .needs = Needs::Session},
        {.name = "palworld_world_stats_sftp", .fn = bind<palworld_world_stats_sftp>()},
    };
    static constexpr ModuleDescriptor kModule{"party_sftp_browser", kCommands};
    return kModule;
}

}  // namespace qzn
