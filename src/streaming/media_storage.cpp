/*
 * Measures uploaded files on the media host, compares a user's stored total with a quota by tier,
 * and serves two session commands that list and renew expiring media. The publication path enters
 * at quota_checked_size, which reads the tier, probes the file over a remote command and sums the
 * user's rows in both media tables before it answers a size. The command path works on those same
 * tables through their expires_at columns. No state is kept between calls: totals and dates are
 * read from the database each time.
 */
#include "streaming/media_storage.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/network_settings.hpp"
#include "core/text.hpp"
#include "platform/media_host.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"media-storage"};

constexpr std::int64_t kGiB = 1073741824;

// SUM over no rows gives NULL, which COALESCE turns into 0, and rows with a NULL file_size add
// nothing. The cast is there because SUM of integers yields a DECIMAL, while the reader wants an
// integer.
constexpr std::string_view kSumVideos =
    "SELECT COALESCE(CAST(SUM(v.file_size) AS SIGNED), 0) AS used FROM videos_published v JOIN video_channels c ON "
    "c.id = v.channel_id WHERE c.owner_id = ?";
constexpr std::string_view kSumClips =
    "SELECT COALESCE(CAST(SUM(file_size) AS SIGNED), 0) AS used FROM highlights WHERE player_id = ?";

// A video or clip is listed from a week before its end, and its owner keeps
// a grace week after it; both counted on the database clock.
constexpr int kGraceDays = 7;
// This bounds the list only towards the future: rows already past their end match for as long as
// they exist, even beyond the grace week.
constexpr int kLookAheadDays = 7;

// Each read drives from the owner's index on (owner, expires_at), so a poll
// touches only that owner's rows, already in expiry order.
constexpr std::string_view kExpiringVideos =
    "SELECT v.id, COALESCE(NULLIF(v.title, ''), 'VOD') AS label, v.video_url AS url, DATE_FORMAT(v.expires_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS expires_at, DATE_FORMAT(DATE_ADD(v.expires_at, INTERVAL ? DAY), "
    "'%Y-%m-%dT%H:%i:%sZ') AS grace_until, CAST(v.expires_at <= NOW() AS SIGNED) AS expired FROM videos_published v "
    "JOIN video_channels c ON c.id = v.channel_id WHERE c.owner_id = ? AND v.expires_at IS NOT NULL AND "
    "v.expires_at <= DATE_ADD(NOW(), INTERVAL ? DAY) ORDER BY v.expires_at ASC";
// The column names and the order of the placeholders must stay the same as in the video query,
// since read_expiring serves both.
constexpr std::string_view kExpiringClips =
    "SELECT h.id, COALESCE(NULLIF(h.game, ''), h.kind, 'Clip') AS label, COALESCE(h.video_url, '') AS url, "
    "DATE_FORMAT(h.expires_at, '%Y-%m-%dT%H:%i:%sZ') AS expires_at, DATE_FORMAT(DATE_ADD(h.expires_at, INTERVAL ? "
    "DAY), '%Y-%m-%dT%H:%i:%sZ') AS grace_until, CAST(h.expires_at <= NOW() AS SIGNED) AS expired FROM highlights h "
    "WHERE h.player_id = ? AND h.expires_at IS NOT NULL AND h.expires_at <= DATE_ADD(NOW(), INTERVAL ? DAY) ORDER "
    "BY h.expires_at ASC";

// A renewal counts from the later of the stored end and now, in one
// statement: two renewals in a row each add their month.
constexpr std::string_view kRenewVideo =
    "UPDATE videos_published v JOIN video_channels c ON c.id = v.channel_id SET v.expires_at = "
    "DATE_ADD(GREATEST(v.expires_at, NOW()), INTERVAL 1 MONTH) WHERE v.id = ? AND c.owner_id = ?";
// A clip ending in three days gets a month on top of those three days; one that ended two days ago
// gets a month from now.
constexpr std::string_view kRenewClip =
    "UPDATE highlights SET expires_at = DATE_ADD(GREATEST(expires_at, NOW()), INTERVAL 1 MONTH) WHERE id = ? AND "
    "player_id = ?";

// The query must name its single column "used". The label tells the two sums apart in a database
// error.
std::int64_t sum_stored(Ctx& ctx, std::string_view label, std::string_view sql, std::int32_t user_id) {
    const auto row = db_step(label, [&] { return ctx.db().query_one(sql, user_id); });
    return row ? i64_or(*row, "used") : 0;
}

// One decimal, so 1610612736 bytes read "1.5 Go".
std::string in_gib(std::int64_t bytes) {
    return fmt::format("{:.1f} Go", static_cast<double>(bytes) / static_cast<double>(kGiB));
}

struct ExpiringMedia {
    // "vod" or "clip", the same words media_renew accepts, so a listed entry can be renewed with
    // its own kind and id.
    std::string kind;
    std::int64_t id = 0;
    std::string label;
    std::string url;
    std::string expires_at;
    std::string grace_until;
    bool expired = false;
};

std::vector<ExpiringMedia> read_expiring(Ctx& ctx, std::string_view label, std::string_view sql, std::string_view kind,
                                         std::int32_t owner) {
    // Bound in the order of the placeholders: grace days in the SELECT list, then the owner, then
    // the look-ahead in the WHERE clause.
    const auto rows = db_step(label, [&] { return ctx.db().query(sql, kGraceDays, owner, kLookAheadDays); });
    std::vector<ExpiringMedia> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        out.push_back({std::string(kind), i64_or(row, "id"), str_or(row, "label"), str_or(row, "url"),
                       str_or(row, "expires_at"), str_or(row, "grace_until"), i64_or(row, "expired") != 0});
    }
    return out;
}

constexpr std::string_view record_name(const ExpiringMedia*) {
    return "ExpiringMedia";
}
template <typename V, typename R>
requires same_record<R, ExpiringMedia>
void visit(V& v, R& r) {
    v.field("kind", r.kind);
    v.field("id", r.id);
    v.field("label", r.label);
    v.field("url", r.url);
    v.field("expires_at", r.expires_at);
    v.field("grace_until", r.grace_until);
    v.field("expired", r.expired);
}

// The token is read first, the session checked once the whole record is read.
struct MediaRenewArgs {
    SessionToken token;
    std::string kind;
    std::int64_t id = 0;
};
constexpr std::string_view record_name(const MediaRenewArgs*) {
    return "MediaRenewArgs";
}
template <typename V, typename R>
requires same_record<R, MediaRenewArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("kind", r.kind);
    v.field("id", r.id);
}

std::vector<ExpiringMedia> media_expiring_list(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto caller = me.user_id;
    ctx.require_db();
    auto items = read_expiring(ctx, "SELECT VOD expirantes", kExpiringVideos, "vod", caller);
    auto clips = read_expiring(ctx, "SELECT clips expirants", kExpiringClips, "clip", caller);
    // Videos must come first here, because the stable sort below keeps this order for equal dates.
    items.insert(items.end(), std::make_move_iterator(clips.begin()), std::make_move_iterator(clips.end()));
    // The dates have one fixed width, so their text order is their time
    // order; at the same second a video stays before a clip.
    std::stable_sort(items.begin(), items.end(),
                     [](const ExpiringMedia& x, const ExpiringMedia& y) { return x.expires_at < y.expires_at; });
    return items;
}

// The confirmation shown to the user.
std::string media_renew(Ctx& ctx, const Caller& me, const MediaRenewArgs& r) {
    const auto& kind = r.kind;
    const auto id = r.id;
    const auto caller = me.user_id;
    ctx.require_db();
    db::ExecResult changed;
    // The kind chooses the table, as the id alone does not say which of the two it belongs to.
    if (kind == "vod") {
        changed = db_step("UPDATE renew VOD", [&] { return ctx.db().exec(kRenewVideo, id, caller); });
    } else if (kind == "clip") {
        changed = db_step("UPDATE renew clip", [&] { return ctx.db().exec(kRenewClip, id, caller); });
    } else {
        fail("Type de média inconnu (attendu : vod | clip).");
    }
    // Ownership is tested inside the UPDATE, so an id of another owner matches no row and is
    // refused like an unknown one.
    if (changed.affected_rows == 0) fail("Média introuvable ou déjà supprimé.");
    return "Média renouvelé pour 1 mois.";
}

}  // namespace

std::int64_t remote_file_size(Ctx& ctx, std::string_view url) {
    const auto& settings = ctx.state<NetworkSettings>();
    const auto host = platform::media_host(settings);
    if (!host) return -1;
    const auto path = platform::media_url_to_server_path(*host, url);
    // Inside single quotes the remote shell takes every character literally,
    // as long as the path holds no quote itself.
    if (!path || path->find('\'') != std::string::npos) return -1;
    try {
        // The error text of stat is dropped, so a missing file leaves an empty answer, which is
        // read as -1.
        const auto command = fmt::format("stat -c %s '{}' 2>/dev/null", *path);
        return size_from_stat_output(platform::run_media_host_command(settings, command, kSizeProbeLimit));
    } catch (const std::exception& e) {
        kLog.warn("size of {}: {}", url, e.what());
        return -1;
    }
}

std::int64_t size_from_stat_output(std::string_view output) {
    // Trimming comes before the cut, so leading blank lines do not hide the number. With
    // "1234\r\n99" the cut leaves "1234\r", and dropping the carriage return gives 1234.
    auto line = trim_ws(output);
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return parse_decimal_i64(line).value_or(-1);
}

std::int64_t storage_quota_bytes(std::string_view tier) {
    if (tier == "contributor") return 50 * kGiB;
    if (tier == "official" || tier == "owner") return 100 * kGiB;
    // Any other tier, an unknown or differently cased name included, gets the smallest quota.
    return 10 * kGiB;
}

void check_storage_quota(Ctx& ctx, std::string_view tier, std::int64_t new_size, std::int32_t user_id) {
    const auto quota = storage_quota_bytes(tier);
    const auto videos = sum_stored(ctx, "SUM file_size VOD", kSumVideos, user_id);
    const auto clips = sum_stored(ctx, "SUM file_size clips", kSumClips, user_id);
    // Sizes come from the host: a sum that would overflow is past any quota.
    std::int64_t used = 0;
    std::int64_t needed = 0;
    // The builtin returns true on overflow and leaves a wrapped value, hence the replacement by
    // the maximum.
    if (__builtin_add_overflow(videos, clips, &used)) used = INT64_MAX;
    // With a 50 GiB quota and 48 GiB used, a 2 GiB file passes and one byte more is refused. An
    // unknown size counts as 0, so only a user already above the quota is refused then.
    if (__builtin_add_overflow(used, std::max<std::int64_t>(new_size, 0), &needed)) needed = INT64_MAX;
    if (needed > quota) {
        fail(
            "Quota de stockage atteint : ton rang autorise {} (utilisé : {}). Supprime d'anciens médias ou attends "
            "leur expiration.",
            in_gib(quota), in_gib(used));
    }
}

std::optional<std::int64_t> quota_checked_size(Ctx& ctx, std::int32_t user_id, const std::optional<std::string>& url) {
    const auto tier = fetch_tier_trust(ctx, user_id).tier;
    const auto size = url ? remote_file_size(ctx, *url) : -1;
    check_storage_quota(ctx, tier, size, user_id);
    // A size of 0 is a known size and is returned as such; only a negative one becomes nothing.
    if (size < 0) return std::nullopt;
    return size;
}

const ModuleDescriptor& media_storage_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "media_expiring_list", .fn = bind<media_expiring_list>(), .needs = Needs::Session},
        {.name = "media_renew", .fn = bind<media_renew>(), .needs = Needs::Session},
    };
    // Static storage keeps the descriptor and its command table valid after the return, as callers
    // receive a reference.
    static constexpr ModuleDescriptor kModule{"media_storage", kCommands};
    return kModule;
}

}  // namespace qzn
