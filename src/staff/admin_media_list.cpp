#include "staff/admin_media_list.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "accounts/access.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "staff/command_args.hpp"
#include "platform/media_host.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"staff"};

// Every stored medium, one row per file, from five sources. Text columns
// share one collation so that the branches unite whatever their tables'
// collations; integers are signed 64-bit. Every column but `size_db` falls
// back to an empty text or 0, so that one incomplete row written by another
// service never fails the whole catalogue. The replay branch's placeholder
// is the public address of the recordings folder.
struct MediaBranch {
    std::string_view select;
    // The uploader filter on the branch's own column, so that each branch
    // reads its uploader index.
    std::string_view by_uploader;
};
constexpr MediaBranch kMediaBranches[] = {
    {"SELECT 'post' AS src, COALESCE(p.media_type, '') COLLATE utf8mb4_unicode_ci AS kind, "
     "CAST(p.id AS SIGNED) AS id, COALESCE(p.media_url, '') COLLATE utf8mb4_unicode_ci AS url, "
     "COALESCE(CAST(p.user_id AS SIGNED), 0) AS uploader_id, COALESCE(u.username, '') COLLATE utf8mb4_unicode_ci "
     "AS uploader, COALESCE(DATE_FORMAT(p.created_at, '%Y-%m-%dT%H:%i:%sZ'), '') AS created_at, "
     "CAST(NULL AS SIGNED) AS size_db FROM posts p LEFT JOIN users u ON u.id = p.user_id "
     "WHERE p.media_type IN ('image','video') AND p.media_url IS NOT NULL AND p.media_url <> ''",
     " AND p.user_id = ?"},
    {"SELECT 'vod', 'video', CAST(v.id AS SIGNED), COALESCE(v.video_url, '') COLLATE utf8mb4_unicode_ci, "
     "COALESCE(CAST(c.owner_id AS SIGNED), 0), COALESCE(u.username, '') COLLATE utf8mb4_unicode_ci, "
     "COALESCE(DATE_FORMAT(v.published_at, '%Y-%m-%dT%H:%i:%sZ'), ''), CAST(v.file_size AS SIGNED) "
     "FROM videos_published v JOIN video_channels c ON c.id = v.channel_id LEFT JOIN users u ON u.id = c.owner_id "
     "WHERE v.video_url IS NOT NULL AND v.video_url <> ''",
     " AND c.owner_id = ?"},
    {"SELECT 'clip', 'video', CAST(h.id AS SIGNED), COALESCE(h.video_url, '') COLLATE utf8mb4_unicode_ci, "
     "COALESCE(CAST(h.player_id AS SIGNED), 0), COALESCE(u.username, '') COLLATE utf8mb4_unicode_ci, "
     "COALESCE(DATE_FORMAT(h.created_at, '%Y-%m-%dT%H:%i:%sZ'), ''), CAST(h.file_size AS SIGNED) "
     "FROM highlights h LEFT JOIN users u ON u.id = h.player_id WHERE h.video_url IS NOT NULL AND h.video_url <> ''",
     " AND h.player_id = ?"},
    {"SELECT 'replay', 'video', CAST(r.id AS SIGNED), "
     "CONCAT(?, r.remote_path) COLLATE utf8mb4_unicode_ci, COALESCE(CAST(r.user_id AS SIGNED), 0), "
     "COALESCE(NULLIF(u.username, ''), r.pseudo, '') COLLATE utf8mb4_unicode_ci, "
     "COALESCE(DATE_FORMAT(r.created_at, '%Y-%m-%dT%H:%i:%sZ'), ''), CAST(r.size_bytes AS SIGNED) "
     "FROM stream_recordings r LEFT JOIN users u ON u.id = r.user_id "
     "WHERE r.remote_path IS NOT NULL AND r.remote_path <> ''",
     " AND r.user_id = ?"},
    {"SELECT 'stream_clip', 'video', CAST(sc.id AS SIGNED), COALESCE(sc.url, '') COLLATE "
     "utf8mb4_unicode_ci, COALESCE(CAST(sc.user_id AS SIGNED), 0), "
     "COALESCE(NULLIF(u.username, ''), sc.username, '') COLLATE utf8mb4_unicode_ci, "
     "COALESCE(DATE_FORMAT(sc.created_at, '%Y-%m-%dT%H:%i:%sZ'), ''), CAST(sc.file_size AS SIGNED) "
     "FROM stream_clips sc LEFT JOIN users u ON u.id = sc.user_id WHERE sc.url IS NOT NULL AND sc.url <> ''",
     " AND sc.user_id = ?"},
};

constexpr std::string_view kCountAll = "SELECT COUNT(*) FROM ";
constexpr std::string_view kSelectAll = "SELECT src, kind, id, url, uploader_id, uploader, created_at, size_db FROM ";
constexpr std::string_view kPageOrder = " ORDER BY m.created_at DESC LIMIT ? OFFSET ?";

constexpr std::int64_t kMaxPerPage = 100;

// A command line of the remote `stat` stays below this many bytes; longer
// lists run as several commands.
constexpr std::size_t kMaxStatCommandBytes = 64 * 1024;

struct MediaRow {
    std::string source;
    std::string kind;
    std::int64_t id = 0;
    std::string url;
    std::int64_t uploader_id = 0;
    std::string uploader;
    std::string created_at;
    std::int64_t size_bytes = -1;  // -1 while unknown
};
constexpr std::string_view record_name(const MediaRow*) {
    return "MediaRow";
}
template <typename V, typename R>
requires same_record<R, MediaRow>
void visit(V& v, R& r) {
    v.field("source", r.source);
    v.field("kind", r.kind);
    v.field("id", r.id);
    v.field("url", r.url);
    v.field("uploader_id", r.uploader_id);
    v.field("uploader", r.uploader);
    v.field("created_at", r.created_at);
    v.field("size_bytes", r.size_bytes);
}

MediaRow media_row(const db::Row& row) {
    const auto stored = opt_i64_or_none(row, "size_db");
    return {str_or(row, "src"),         str_or(row, "kind"),
            i64_or(row, "id"),          str_or(row, "url"),
            i64_or(row, "uploader_id"), str_or(row, "uploader"),
            str_or(row, "created_at"),  stored && *stored >= 0 ? *stored : -1};
}

std::vector<MediaRow> media_rows(const db::Rows& rows) {
    std::vector<MediaRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(media_row(row));
    return out;
}

// The catalogue as a derived table `m`, every branch filtered by uploader
// when asked; the SQL is made of fixed fragments only.
std::string catalogue_sql(std::string_view head, bool by_uploader, std::string_view tail = {}) {
    std::string sql(head);
    sql += "(";
    for (const auto& branch : kMediaBranches) {
        if (&branch != &kMediaBranches[0]) sql += " UNION ALL ";
        sql += branch.select;
        if (by_uploader) sql += branch.by_uploader;
    }
    sql += ") m";
    sql += tail;
    return sql;
}

// The values of the catalogue's placeholders, in statement order: the
// recordings address, and the uploader after each branch's own.
std::vector<db::Value> catalogue_values(const std::string& prefix, std::optional<std::int64_t> uploader) {
    std::vector<db::Value> values;
    for (std::size_t branch = 0; branch < std::size(kMediaBranches); ++branch) {
        if (branch == 3) values.push_back(db::to_value(prefix));
        if (uploader) values.push_back(db::to_value(*uploader));
    }
    return values;
}

// The public address under which stream recordings are published; empty
// without a media host (their addresses are then only their paths).
std::string recordings_prefix(const std::optional<platform::MediaHost>& host) {
    return host ? host->public_base + "/stream/" : std::string();
}

// Measures every row whose size is still unknown and whose address is a
// file of the media host, in one batch; rows sharing a file share its size.
void measure_unknown_sizes(Ctx& ctx, const std::optional<platform::MediaHost>& host, std::vector<MediaRow>& rows) {
    if (!host) return;
    std::unordered_map<std::string, std::vector<std::size_t>> by_path;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].size_bytes >= 0) continue;
        auto path = platform::media_url_to_server_path(*host, rows[i].url);
        if (!path) continue;
        auto& holders = by_path[*path];
        if (holders.empty()) paths.push_back(*path);
        holders.push_back(i);
    }
    if (paths.empty()) return;
    const auto sizes = stat_media_sizes(ctx.state<NetworkSettings>(), paths);
    for (const auto& [path, size] : sizes) {
        const auto found = by_path.find(path);
        if (found == by_path.end()) continue;
        for (const auto i : found->second) rows[i].size_bytes = size;
    }
}

// Both commands open the same way: the pool, then the caller's right. The
// video and clip tables the catalogue reads are brought up with the shared
// schema at start-up.
void open_catalogue_command(Ctx& ctx, const SessionToken& token) {
    ctx.require_db();
    require_capability(ctx, token, Capability::ViewModerationLogs);
}

// One page of the catalogue and where it stands in the whole.
struct MediaPage {
    std::vector<MediaRow> items;
    std::int64_t total = 0;
    std::int64_t page = 0;
    std::int64_t per_page = 0;
};
constexpr std::string_view record_name(const MediaPage*) {
    return "MediaPage";
}
template <typename V, typename R>
requires same_record<R, MediaPage>
void visit(V& v, R& r) {
    v.field("items", r.items);
    v.field("total", r.total);
    v.field("page", r.page);
    v.field("per_page", r.per_page);
}

struct MediaListArgs {
    AsGivenToken token;
    std::int64_t page = 0;
    std::int64_t per_page = 0;
    std::optional<std::int64_t> user_id;
};
constexpr std::string_view record_name(const MediaListArgs*) {
    return "MediaListArgs";
}
template <typename V, typename R>
requires same_record<R, MediaListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("page", r.page);
    v.field("perPage", r.per_page);
    v.field("userId", r.user_id);
}

MediaPage admin_media_list(Ctx& ctx, const Caller&, const MediaListArgs& r) {
    const auto page_arg = r.page;
    const auto per_page_arg = r.per_page;
    const auto& uploader = r.user_id;
    open_catalogue_command(ctx, r.token);
    const std::int64_t per_page = per_page_arg < 2 ? 1 : std::min(per_page_arg, kMaxPerPage);
    const std::int64_t page = page_arg < 2 ? 1 : page_arg;
    // A page far past the end reads nothing rather than overflowing.
    std::int64_t offset = 0;
    if (__builtin_mul_overflow(page - 1, per_page, &offset)) offset = INT64_MAX;
    const auto host = platform::media_host(ctx.state<NetworkSettings>());
    const auto prefix = recordings_prefix(host);
    const auto total = db_step("COUNT médias ", [&] {
        const auto values = catalogue_values(prefix, uploader);
        const auto found = ctx.db().acquire()->query(catalogue_sql(kCountAll, uploader.has_value()),
                                                     std::span<const db::Value>(values));
        return found.empty() ? std::int64_t{0} : found.front().i64(0);
    });
    auto rows = db_step("SELECT médias ", [&] {
        auto values = catalogue_values(prefix, uploader);
        values.push_back(db::to_value(per_page));
        values.push_back(db::to_value(offset));
        return media_rows(ctx.db().acquire()->query(catalogue_sql(kSelectAll, uploader.has_value(), kPageOrder),
                                                    std::span<const db::Value>(values)));
    });
    measure_unknown_sizes(ctx, host, rows);
    return MediaPage{std::move(rows), total, page, per_page};
}

struct SourceTally {
    std::string source;
    std::int64_t bytes = 0;
    std::int64_t count = 0;
};
constexpr std::string_view record_name(const SourceTally*) {
    return "SourceTally";
}
template <typename V, typename R>
requires same_record<R, SourceTally>
void visit(V& v, R& r) {
    v.field("source", r.source);
    v.field("bytes", r.bytes);
    v.field("count", r.count);
}

struct UploaderTally {
    std::int64_t user_id = 0;
    std::string username;
    std::int64_t total_bytes = 0;
    std::int64_t media_count = 0;
    std::vector<SourceTally> sources;  // in order of first appearance
};
constexpr std::string_view record_name(const UploaderTally*) {
    return "UploaderTally";
}
template <typename V, typename R>
requires same_record<R, UploaderTally>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("username", r.username);
    v.field("total_bytes", r.total_bytes);
    v.field("media_count", r.media_count);
    v.field("contexts", r.sources);
}

// Per uploader, in order of first appearance; a size of -1 counts no bytes.
std::vector<UploaderTally> tally_by_uploader(const std::vector<MediaRow>& rows) {
    std::vector<UploaderTally> out;
    std::unordered_map<std::int64_t, std::size_t> index;
    for (const auto& row : rows) {
        auto [at, fresh] = index.try_emplace(row.uploader_id, out.size());
        if (fresh) out.push_back({row.uploader_id, row.uploader, 0, 0, {}});
        auto& entry = out[at->second];
        if (entry.username.empty()) entry.username = row.uploader;
        const auto bytes = std::max<std::int64_t>(row.size_bytes, 0);
        entry.total_bytes += bytes;
        entry.media_count += 1;
        auto source = std::find_if(entry.sources.begin(), entry.sources.end(),
                                   [&](const SourceTally& s) { return s.source == row.source; });
        if (source == entry.sources.end())
            source = entry.sources.insert(entry.sources.end(), SourceTally{row.source, 0, 0});
        source->bytes += bytes;
        source->count += 1;
    }
    return out;
}

std::vector<UploaderTally> admin_media_usage_by_user(Ctx& ctx, const Caller&, const StaffExactTokenArgs& r) {
    open_catalogue_command(ctx, r.token);
    const auto host = platform::media_host(ctx.state<NetworkSettings>());
    auto rows = db_step("SELECT usage médias ", [&] {
        const auto values = catalogue_values(recordings_prefix(host), std::nullopt);
        return media_rows(
            ctx.db().acquire()->query(catalogue_sql(kSelectAll, false), std::span<const db::Value>(values)));
    });
    measure_unknown_sizes(ctx, host, rows);
    auto tallies = tally_by_uploader(rows);
    for (auto& t : tallies) {
        std::stable_sort(t.sources.begin(), t.sources.end(),
                         [](const SourceTally& x, const SourceTally& y) { return x.bytes > y.bytes; });
    }
    std::stable_sort(tallies.begin(), tallies.end(),
                     [](const UploaderTally& x, const UploaderTally& y) { return x.total_bytes > y.total_bytes; });
    return tallies;
}

}  // namespace

MediaSizes parse_stat_sizes(std::string_view output) {
    MediaSizes sizes;
    while (!output.empty()) {
        const auto end = output.find('\n');
        auto line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto bar = line.find('|');
        if (bar == std::string_view::npos) continue;
        const auto size = parse_decimal_i64(line.substr(0, bar));
        if (!size) continue;
        sizes[std::string(trim_ws(line.substr(bar + 1)))] = *size;
    }
    return sizes;
}

MediaSizes stat_media_sizes(const NetworkSettings& settings, std::span<const std::string> paths,
                            std::chrono::milliseconds limit) {
    // Inside single quotes the remote shell takes every character
    // literally, as long as the path holds no quote itself.
    std::vector<std::string> commands;
    std::string quoted;
    for (const auto& path : paths) {
        if (path.find('\'') != std::string::npos) continue;
        if (!quoted.empty() && quoted.size() + path.size() + 3 > kMaxStatCommandBytes) {
            commands.push_back(fmt::format("stat -c '%s|%n' {} 2>/dev/null", quoted));
            quoted.clear();
        }
        if (!quoted.empty()) quoted += ' ';
        quoted += '\'' + path + '\'';
    }
    if (!quoted.empty()) commands.push_back(fmt::format("stat -c '%s|%n' {} 2>/dev/null", quoted));
    MediaSizes sizes;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (const auto& command : commands) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        try {
            for (auto& [path, size] : parse_stat_sizes(platform::run_media_host_command(settings, command, left))) {
                sizes[path] = size;
            }
        } catch (const std::exception& e) {
            // The sizes stay unknown; the listing answers without them.
            kLog.warn("media sizes: {}", e.what());
            break;
        }
    }
    return sizes;
}

const ModuleDescriptor& admin_media_list_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_media_list", .fn = bind<admin_media_list>(), .needs = Needs::None},
        {.name = "admin_media_usage_by_user", .fn = bind<admin_media_usage_by_user>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"admin_media_list", kCommands};
    return kModule;
}

}  // namespace qzn
