/*
 * Reports the media host's disk use, the media folder's size and the database's size in one
 * record. The command checks the capability, sends a single shell line to the media host, cuts the
 * output at a marker and hands each half to its parser. Unreadable disk figures end the command
 * with an error, while an unreadable folder or database size only becomes -1. The time limit
 * covers the remote exchange and not the database query that follows it.
 */
#include "staff/admin_storage.hpp"

#include <fmt/format.h>

#include <vector>

#include "accounts/access.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/network_settings.hpp"
#include "core/text.hpp"
#include "core/text_lines.hpp"
#include "platform/media_host.hpp"
#include "staff/command_args.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"storage"};

constexpr std::string_view kTimedOut = "Délai dépassé en interrogeant le serveur (df/du).";
constexpr std::string_view kUnreadableDf = "Sortie df illisible (serveur).";
// Written by the shell line and searched for in its output; both sides use this constant, so they
// cannot drift apart.
constexpr std::string_view kSplitMarker = "---SPLIT---";

// Data and index bytes of every table of the current schema.
constexpr std::string_view kDatabaseSize =
    "SELECT COALESCE(CAST(SUM(data_length + index_length) AS SIGNED), 0) FROM information_schema.tables "
    "WHERE table_schema = DATABASE()";

// `df` in one line per file system with byte counts, a marker line, then the
// folder's apparent size; `du`'s complaints are dropped.
std::string storage_command(std::string_view media_root) {
    const auto root = shell_single_quote(media_root);
    // The steps are joined by semicolons, so the marker and the folder's size are still printed
    // when df fails.
    return fmt::format("df -PB1 {0}; echo '{1}'; du -sb {0} 2>/dev/null", root, kSplitMarker);
}

// A whole field as a signed decimal: an optional sign and digits only.
std::optional<std::int64_t> whole_number(std::string_view field) {
    // A field that trimming would shorten is refused before it is parsed, as is an empty one.
    if (field.empty() || trim_ws(field).size() != field.size()) return std::nullopt;
    return parse_decimal_i64(field);
}

std::int64_t database_size(Ctx& ctx) {
    auto size = best_effort(kLog, "database size", [&] {
        auto row = ctx.db().query_one(kDatabaseSize);
        // Throwing inside best_effort sends a missing row and a NULL down the same path as a
        // failed query, which ends in -1. A schema without tables gives 0 instead, through the
        // COALESCE.
        if (!row) throw db::DbError("no row");
        auto value = row->opt_i64(0);
        if (!value) throw db::DbError("not a number");
        return *value;
    });
    return size.value_or(-1);
}

// The output of the remote line, or the report's own time-out text once the
// bound has passed (whichever step the exchange was in).
std::string run_storage_command(const NetworkSettings& settings, std::string_view command,
                                std::chrono::milliseconds limit) {
    // Taken before the call, so the check below covers the whole exchange.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    try {
        return platform::run_media_host_command(settings, command, limit);
    } catch (const CommandError& e) {
        const std::string_view text = e.what();
        // An error counts as a time-out by its text or by the clock. With a limit of 25 seconds, a
        // connection error after 2 seconds is passed on unchanged, but the same error after 26
        // seconds becomes the time-out text.
        if (text.ends_with(platform::kMediaDeadlinePassed) || std::chrono::steady_clock::now() >= deadline) {
            fail("{}", kTimedOut);
        }
        throw;
    }
}

// The media host's disk, the media folder and the database, in bytes (-1
// where a size could not be read).
struct ServerStorage {
    std::string mount;
    std::int64_t total_bytes = 0;
    std::int64_t used_bytes = 0;
    std::int64_t avail_bytes = 0;
    std::int64_t use_percent = 0;
    // Of the sizes, only this one and db_bytes use -1 for a failed reading.
    std::int64_t media_bytes = 0;
    std::int64_t db_bytes = 0;
};
constexpr std::string_view record_name(const ServerStorage*) {
    return "ServerStorage";
}
template <typename V, typename R>
requires same_record<R, ServerStorage>
void visit(V& v, R& r) {
    v.field("mount", r.mount);
    v.field("total_bytes", r.total_bytes);
    v.field("used_bytes", r.used_bytes);
    v.field("avail_bytes", r.avail_bytes);
    v.field("use_percent", r.use_percent);
    v.field("media_bytes", r.media_bytes);
    v.field("db_bytes", r.db_bytes);
}

ServerStorage admin_server_storage(Ctx& ctx, const Caller&, const StaffExactTokenArgs& r) {
    ctx.require_db();
    // Stands before the settings are read and the media host is contacted.
    require_capability(ctx, r.token, Capability::ViewModerationLogs);
    const auto& settings = ctx.state<NetworkSettings>();
    const auto host = platform::media_host(settings);
    if (!host) fail("{}", platform::kMediaHostMissing);
    const auto output =
        run_storage_command(settings, storage_command(host->web_root), ctx.state<StorageReportLimit>().limit);

    const std::string_view text(output);
    const auto marker = text.find(kSplitMarker);
    // Without a marker the whole text is taken as df output and du_part stays empty, which
    // parse_du_output turns into -1.
    const auto df_part = text.substr(0, marker);
    std::string_view du_part;
    if (marker != std::string_view::npos) {
        du_part = text.substr(marker + kSplitMarker.size());
        du_part = du_part.substr(0, du_part.find(kSplitMarker));
    }
    // Parsed before the return statement runs the database query, so that query is skipped when
    // the disk figures are unreadable.
    const auto disk = parse_df_output(df_part);
    if (!disk) fail("{}", kUnreadableDf);
    return ServerStorage{disk->mount,       disk->total_bytes,        disk->used_bytes,  disk->avail_bytes,
                         disk->use_percent, parse_du_output(du_part), database_size(ctx)};
}

}  // namespace

std::optional<DiskUsage> parse_df_output(std::string_view text) {
    const auto lines = text_lines(text);
    // Walks back from the end past blank lines. If only df's heading came through, it is taken as
    // the data line, and its words then fail to read as numbers.
    auto data = lines.rbegin();
    while (data != lines.rend() && trim_ws(*data).empty()) ++data;
    if (data == lines.rend()) return std::nullopt;
    const auto fields = split_white_space(*data);
    if (fields.size() < 6) return std::nullopt;
    // For "/dev/sda1 1000 400 600 40% /srv" the capacity "40%" is cut to "40", giving total 1000,
    // used 400, available 600, percent 40 and mount "/srv".
    auto capacity = fields[4];
    while (capacity.ends_with('%')) capacity.remove_suffix(1);
    const auto total = whole_number(fields[1]);
    const auto used = whole_number(fields[2]);
    const auto avail = whole_number(fields[3]);
    const auto percent = whole_number(capacity);
    if (!total || !used || !avail || !percent) return std::nullopt;
    return DiskUsage{std::string(fields[5]), *total, *used, *avail, *percent};
}

std::int64_t parse_du_output(std::string_view text) {
    const auto fields = split_white_space(text);
    if (fields.empty()) return -1;
    // For "4096 /srv/media" only the 4096 is read; the path after it is ignored.
    return whole_number(fields.front()).value_or(-1);
}

const ModuleDescriptor& admin_storage_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_server_storage", .fn = bind<admin_server_storage>(), .needs = Needs::None},
    };
    // Registers the limit with its default, which admin_server_storage reads anew on each call.
    static constexpr StateBinding kStates[] = {
        {"StorageReportLimit", [](Runtime& r) { r.states.emplace<StorageReportLimit>(); }}};
    static constexpr ModuleDescriptor kModule{"admin_storage", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
