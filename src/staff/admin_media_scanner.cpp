/*
 * Keeps the staff queue of media to review and carries an entry from its queueing to a verdict.
 * Commands add an address, count and list the entries, store a staff decision, or download a
 * queued file and run the chain of scanners over it; an inventory lists recent post media, avatars
 * and banners and marks those already queued. Each command first passes open_queue_command, which
 * creates the table when needed and then checks the capability. Commands that change an entry
 * write it and its audit entry in one transaction, and a scan downloads its file before that
 * transaction begins.
 */
#include "staff/admin_media_scanner.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

#include <fmt/ranges.h>

#include "accounts/access.hpp"
#include "accounts/audit_trail.hpp"
#include "accounts/passwords.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/network_settings.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "staff/command_args.hpp"
#include "platform/guarded_fetch.hpp"
#include "platform/http_transfer.hpp"
#include "platform/net_guard.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"staff"};

constexpr const char* kNotInQueue = "Média introuvable dans la queue.";
// The figure in this text is fixed, while the bound applied is kMaxScannedMediaBytes; a change to
// that constant needs the same change here.
constexpr const char* kTooLarge = "Média trop volumineux (> 15 Mo) pour le scan admin.";
// Lists the words decided_status accepts, so a decision added there belongs here too.
constexpr const char* kBadDecision = "Décision invalide (clean|flagged|skipped|removed).";
constexpr const char* kNsfwNote = "Modèle NudeNet non activé (voir docs/plans/media-scanner.md)";

// The column widths are the ones admin_media_queue_add checks before it inserts. No key on
// media_url is unique, so one address may stand in several rows. On a database that already has
// the table this statement changes nothing: a new column or index needs its own ALTER, as idx_url
// has.
constexpr std::string_view kCreateQueue =
    "CREATE TABLE IF NOT EXISTS `media_review_queue` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`media_hash` VARCHAR(80) NULL DEFAULT NULL, "
    "`media_url` VARCHAR(1000) NOT NULL, "
    "`media_type` VARCHAR(24) NOT NULL DEFAULT 'image', "
    "`source_type` VARCHAR(24) NOT NULL, "
    "`source_ref` VARCHAR(80) NULL DEFAULT NULL, "
    "`user_id` INT NOT NULL, "
    "`scan_status` VARCHAR(24) COLLATE utf8mb4_bin NOT NULL DEFAULT 'pending', "
    "`scan_provider` VARCHAR(48) NULL DEFAULT NULL, "
    "`categories_json` TEXT NULL DEFAULT NULL, "
    "`flagged_at` TIMESTAMP NULL DEFAULT NULL, "
    "`reviewed_by` INT NULL DEFAULT NULL, "
    "`reviewed_at` TIMESTAMP NULL DEFAULT NULL, "
    "`decision` VARCHAR(24) NULL DEFAULT NULL, "
    "`note` VARCHAR(1000) NULL DEFAULT NULL, "
    "`original_deleted` TINYINT(1) NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), KEY `idx_hash` (`media_hash`), KEY `idx_status` (`scan_status`), "
    "KEY `idx_user` (`user_id`), KEY `idx_source` (`source_type`), KEY `idx_created` (`created_at`), "
    "KEY `idx_status_created` (`scan_status`, `created_at`), KEY `idx_url` (`media_url`(255))"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// A queue made before the inventory looked addresses up by index.
constexpr std::string_view kIndexQueueUrls =
    "ALTER TABLE `media_review_queue` ADD INDEX IF NOT EXISTS `idx_url` (`media_url`(255))";
// The inventory walks profiles changed within a window of days.
constexpr std::string_view kIndexProfileUpdates =
    "ALTER TABLE `user_profiles` ADD INDEX IF NOT EXISTS `idx_user_profiles_updated` (`updated_at`)";

// Statuses compare byte for byte (binary collation): "FLAGGED" or " flagged"
// given at queueing is another status, stored as given and stamped with no
// flag time.
constexpr std::string_view kQueueInsert =
    "INSERT INTO media_review_queue (media_url, media_type, source_type, source_ref, user_id, scan_status, note, "
    "flagged_at) VALUES (?, ?, ?, ?, ?, ?, ?, IF(?, NOW(), NULL))";

constexpr std::string_view kCountPending = "SELECT COUNT(*) FROM media_review_queue WHERE scan_status='pending'";
constexpr std::string_view kCountFlagged = "SELECT COUNT(*) FROM media_review_queue WHERE scan_status='flagged'";
constexpr std::string_view kCountClean = "SELECT COUNT(*) FROM media_review_queue WHERE scan_status='clean'";
constexpr std::string_view kCountSkipped = "SELECT COUNT(*) FROM media_review_queue WHERE scan_status='skipped'";
// Counts rows of any status, so it can exceed the sum of the four above: a row scanned as
// "not_scanned" is counted only here. With 3 pending rows and 1 not scanned, the four add up to 3
// and this gives 4.
constexpr std::string_view kCountReviewQueue = "SELECT COUNT(*) FROM media_review_queue";

// The outer joins keep an entry whose uploader or reviewer has no users row, with a null name.
// WHERE 1=1 lets every filter fragment below begin with AND, whichever of them are present. The Z
// in the times is literal text and the statement converts nothing, so it is true when the
// session's time zone is UTC.
constexpr std::string_view kSelectItems =
    "SELECT m.id, m.media_hash, m.media_url, m.media_type, m.source_type, m.source_ref, m.user_id, "
    "u.username AS user_pseudo, m.scan_status, m.scan_provider, m.categories_json, "
    "DATE_FORMAT(m.flagged_at, '%Y-%m-%dT%H:%i:%sZ') AS flagged_at, m.reviewed_by, r.username AS reviewer_pseudo, "
    "DATE_FORMAT(m.reviewed_at, '%Y-%m-%dT%H:%i:%sZ') AS reviewed_at, m.decision, m.note, m.original_deleted, "
    "DATE_FORMAT(m.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM media_review_queue m LEFT JOIN users u ON u.id = m.user_id LEFT JOIN users r ON r.id = m.reviewed_by "
    "WHERE 1=1";
constexpr std::string_view kOnlyFlagged = " AND m.scan_status = 'flagged'";
// Exact complement of kOnlyFlagged: scan_status is NOT NULL, so a row meets one of the two
// conditions and never both. A third fragment would have to keep that split, or the list would
// repeat or lose entries.
constexpr std::string_view kNotFlagged = " AND m.scan_status <> 'flagged'";
constexpr std::string_view kByStatus = " AND m.scan_status = ?";
constexpr std::string_view kByUser = " AND m.user_id = ?";
constexpr std::string_view kBySource = " AND m.source_type = ?";
constexpr std::string_view kNewestFirst = " ORDER BY m.created_at DESC LIMIT ?";

constexpr std::uint32_t kDefaultListLimit = 200;
constexpr std::uint32_t kMaxListLimit = 2000;

constexpr std::string_view kLockStatus = "SELECT scan_status FROM media_review_queue WHERE id = ? FOR UPDATE";
// COALESCE keeps the first flag time: an entry flagged, cleared and flagged again still shows when
// it was first flagged, and clearing does not erase it. The new status is bound twice, first for
// the column and again for the flag time, so the values run status, decision, note, reviewer,
// status, id.
constexpr std::string_view kDecide =
    "UPDATE media_review_queue SET scan_status = ?, decision = ?, note = ?, reviewed_by = ?, reviewed_at = NOW(), "
    "flagged_at = COALESCE(flagged_at, IF(? = 'flagged', NOW(), NULL)) WHERE id = ?";

constexpr std::string_view kScanLookup = "SELECT media_url FROM media_review_queue WHERE id = ?";
// Unlike a decision, a scan that flags stamps a new flag time each time; any other verdict leaves
// the old one. The decision, note and reviewer columns are left as they are.
constexpr std::string_view kScanUpdate =
    "UPDATE media_review_queue SET media_hash = ?, scan_status = ?, scan_provider = ?, categories_json = ?, "
    "flagged_at = IF(? = 'flagged', NOW(), flagged_at) WHERE id = ?";
constexpr std::chrono::seconds kScanTimeout{20};
// Redirects the scan follows before it gives up.
constexpr std::size_t kScanRedirects = 10;

// Which of a batch of addresses stand in the queue; the prefix index finds
// the candidates, the exact byte test is made on our side.
constexpr std::string_view kQueuedAmong = "SELECT media_url FROM media_review_queue WHERE media_url IN (";
// Bounds the placeholders in one statement: 1200 distinct addresses go out as 500, 500 and 200.
constexpr std::size_t kQueuedBatch = 500;
// The three inventory statements share one contract with add_inventory_source: they bind the days
// and then the limit, and they name their columns user_id, pseudo, media_url and ts. Only this one
// also gives id and media_type.
constexpr std::string_view kRecentPosts =
    "SELECT p.id, p.media_type, p.media_url, p.user_id, u.username AS pseudo, "
    "DATE_FORMAT(p.created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts "
    "FROM posts p LEFT JOIN users u ON u.id = p.user_id "
    "WHERE p.media_url IS NOT NULL AND p.media_url <> '' "
    "AND p.created_at > (NOW() - INTERVAL ? DAY) "
    "ORDER BY p.created_at DESC LIMIT ?";
// The window and the time shown come from the updated_at of the profile row, one value for both
// pictures: a profile with an avatar and a banner gives two items of the same time.
constexpr std::string_view kRecentAvatars =
    "SELECT up.user_id, u.username AS pseudo, up.avatar_url AS media_url, "
    "DATE_FORMAT(up.updated_at, '%Y-%m-%dT%H:%i:%sZ') AS ts "
    "FROM user_profiles up LEFT JOIN users u ON u.id = up.user_id "
    "WHERE up.avatar_url IS NOT NULL AND up.avatar_url <> '' "
    "AND up.updated_at > (NOW() - INTERVAL ? DAY) "
    "ORDER BY up.updated_at DESC LIMIT ?";
constexpr std::string_view kRecentBanners =
    "SELECT up.user_id, u.username AS pseudo, up.banner_url AS media_url, "
    "DATE_FORMAT(up.updated_at, '%Y-%m-%dT%H:%i:%sZ') AS ts "
    "FROM user_profiles up LEFT JOIN users u ON u.id = up.user_id "
    "WHERE up.banner_url IS NOT NULL AND up.banner_url <> '' "
    "AND up.updated_at > (NOW() - INTERVAL ? DAY) "
    "ORDER BY up.updated_at DESC LIMIT ?";
constexpr std::int64_t kDefaultInventoryDays = 30;
constexpr std::uint32_t kDefaultPerSource = 300;

// --- The scan chain ------------------------------------------------------------

class Sha256Scanner final : public MediaScanProvider {
public:
    std::string_view name() const override { return "sha256"; }
    // Answers "clean" for every input, since it judges nothing: its contribution is the digest in
    // the note. A clean verdict from this scanner alone therefore says nothing about what the
    // picture shows.
    MediaScanResult scan(std::string_view bytes, std::string_view) const override {
        return {std::string(name()), "clean", {}, "sha256=" + sha256_hex(bytes)};
    }
};

// Stands where a nudity-detection model would run; none is active, so it
// says it did not scan.
class NsfwStubScanner final : public MediaScanProvider {
public:
    std::string_view name() const override { return "nsfw-stub"; }
    // Answering "not_scanned" instead of "clean" matters in merge_media_scans: it keeps the merged
    // verdict from reading as clean when no model looked at the file.
    MediaScanResult scan(std::string_view, std::string_view) const override {
        return not_scanned_result(name(), kNsfwNote);
    }
};

// JSON has no form for NaN or infinity, so such a score becomes null and the reply stays valid.
json score_json(float score) {
    return std::isfinite(score) ? json(score) : json(nullptr);
}

// A category as the review queue stores it (a score that is not finite is
// null).
struct StoredMediaCategory {
    std::string kind;
    float score = 0;
};
constexpr std::string_view record_name(const StoredMediaCategory*) {
    return "StoredMediaCategory";
}
template <typename V, typename R>
requires same_record<R, StoredMediaCategory>
void visit(V& v, R& r) {
    // These names end up in the categories_json column, so renaming one leaves older rows with the
    // former name.
    v.field("kind", r.kind);
    v.field("score", r.score);
}

// The reply of a scan; the categories are [label, score] pairs.
struct MediaScanReply {
    std::string provider;
    std::string status;
    // Held as ready JSON because each pair mixes a text and a number, or a null for a score that
    // is not finite.
    json categories;
    std::optional<std::string> note;
};
constexpr std::string_view record_name(const MediaScanReply*) {
    return "MediaScanReply";
}
template <typename V, typename R>
requires same_record<R, MediaScanReply>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
    v.field("status", r.status);
    v.field("categories", r.categories);
    v.field("note", r.note);
}

MediaScanReply media_scan_reply(const MediaScanResult& result) {
    // Starts as an empty array so that a scan without categories replies [] and not null. A
    // category "x" scored 0.5 becomes ["x", 0.5] here, while media_categories_json stores the same
    // category as an object.
    json categories = json::array();
    for (const auto& [label, score] : result.categories) categories.push_back(json::array({label, score_json(score)}));
    return MediaScanReply{result.provider, result.status, std::move(categories), result.note};
}

// --- The queue -----------------------------------------------------------------

// One figure of the queue; a failed read counts 0, except a lost server or
// a read that lost a conflict (`check_read`): the staff never read an empty
// queue for one they could not count.
std::int64_t count_or_zero(Ctx& ctx, std::string_view sql) {
    return check_read(kLog, "media totals",
                      [&] {
                          const auto row = ctx.db().query_one(sql);
                          return row ? row->i64(0) : std::int64_t{0};
                      })
        .value_or(0);
}

// The staff gate of every queue command: the table first (a refused call
// still creates it), then the capability.
std::int32_t open_queue_command(Ctx& ctx, const SessionToken& token) {
    // The database is required first because both later steps may use it.
    ctx.require_db();
    ensure_media_review_queue(ctx);
    // The id returned is the staff member's: callers that write store it as the reviewer or as the
    // author of the audit entry, and those that only read ignore it.
    return require_capability(ctx, token, Capability::ViewModerationLogs);
}

// One queued media item with its scan and review.
struct ReviewItem {
    std::int64_t id = 0;
    std::optional<std::string> media_hash;
    std::string media_url;
    std::string media_type;
    std::string source_type;
    std::optional<std::string> source_ref;
    std::int32_t user_id = 0;
    std::optional<std::string> user_pseudo;
    std::string scan_status;
    std::optional<std::string> scan_provider;
    std::optional<std::string> categories_json;
    std::optional<std::string> flagged_at;
    std::optional<std::int32_t> reviewed_by;
    std::optional<std::string> reviewer_pseudo;
    std::optional<std::string> reviewed_at;
    std::optional<std::string> decision;
    std::optional<std::string> note;
    bool original_deleted = false;
    std::string created_at;
};
constexpr std::string_view record_name(const ReviewItem*) {
    return "ReviewItem";
}
template <typename V, typename R>
requires same_record<R, ReviewItem>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("media_hash", r.media_hash);
    v.field("media_url", r.media_url);
    v.field("media_type", r.media_type);
    v.field("source_type", r.source_type);
    v.field("source_ref", r.source_ref);
    v.field("user_id", r.user_id);
    v.field("user_pseudo", r.user_pseudo);
    v.field("scan_status", r.scan_status);
    v.field("scan_provider", r.scan_provider);
    v.field("categories_json", r.categories_json);
    v.field("flagged_at", r.flagged_at);
    v.field("reviewed_by", r.reviewed_by);
    v.field("reviewer_pseudo", r.reviewer_pseudo);
    v.field("reviewed_at", r.reviewed_at);
    v.field("decision", r.decision);
    v.field("note", r.note);
    v.field("original_deleted", r.original_deleted);
    v.field("created_at", r.created_at);
}

// Columns are found by name, so each name here must match a column or alias of kSelectItems.
// Nullable columns go to optionals, which keeps "no value" apart from an empty text in the reply.
ReviewItem review_item(const db::Row& row) {
    ReviewItem out;
    out.id = i64_or(row, "id");
    out.media_hash = opt_str_or_none(row, "media_hash");
    out.media_url = str_or(row, "media_url");
    out.media_type = str_or(row, "media_type", "image");
    out.source_type = str_or(row, "source_type");
    out.source_ref = opt_str_or_none(row, "source_ref");
    out.user_id = i32_or(row, "user_id");
    out.user_pseudo = opt_str_or_none(row, "user_pseudo");
    out.scan_status = str_or(row, "scan_status");
    out.scan_provider = opt_str_or_none(row, "scan_provider");
    out.categories_json = opt_str_or_none(row, "categories_json");
    out.flagged_at = opt_str_or_none(row, "flagged_at");
    out.reviewed_by = opt_i32_or_none(row, "reviewed_by");
    out.reviewer_pseudo = opt_str_or_none(row, "reviewer_pseudo");
    out.reviewed_at = opt_str_or_none(row, "reviewed_at");
    out.decision = opt_str_or_none(row, "decision");
    out.note = opt_str_or_none(row, "note");
    out.original_deleted = bool_or(row, "original_deleted");
    out.created_at = str_or(row, "created_at");
    return out;
}

struct MediaQueueAddArgs {
    AsGivenToken token;
    std::string media_url;
    std::string media_type;
    std::string source_type;
    std::optional<std::string> source_ref;
    // The uploader the media belongs to, not the staff member who queues it; that one comes from
    // the token.
    std::int32_t user_id = 0;
    std::optional<std::string> initial_status;
    std::optional<std::string> note;
};
constexpr std::string_view record_name(const MediaQueueAddArgs*) {
    return "MediaQueueAddArgs";
}
template <typename V, typename R>
requires same_record<R, MediaQueueAddArgs>
void visit(V& v, R& r) {
    // Arguments travel under camelCase names while the replies of the list and the inventory use
    // snake_case; the strings are what callers see, whatever the members are called.
    v.field("token", r.token);
    v.field("mediaUrl", r.media_url);
    v.field("mediaType", r.media_type);
    v.field("sourceType", r.source_type);
    v.field("sourceRef", r.source_ref);
    v.field("userId", r.user_id);
    v.field("initialStatus", r.initial_status);
    v.field("note", r.note);
}

// The queue counted by status.
struct MediaTotals {
    // The order of these members matters: admin_media_totals fills them by position.
    std::int64_t pending = 0;
    std::int64_t flagged = 0;
    std::int64_t clean = 0;
    std::int64_t skipped = 0;
    std::int64_t total = 0;
};
constexpr std::string_view record_name(const MediaTotals*) {
    return "MediaTotals";
}
template <typename V, typename R>
requires same_record<R, MediaTotals>
void visit(V& v, R& r) {
    v.field("pending", r.pending);
    v.field("flagged", r.flagged);
    v.field("clean", r.clean);
    v.field("skipped", r.skipped);
    v.field("total", r.total);
}

struct ReviewListArgs {
    AsGivenToken token;
    std::optional<std::string> status;
    std::optional<std::int32_t> user_id;
    std::optional<std::string> source;
    // Absent means kDefaultListLimit; a given value is clamped, not refused.
    std::optional<std::uint32_t> limit;
};
constexpr std::string_view record_name(const ReviewListArgs*) {
    return "ReviewListArgs";
}
template <typename V, typename R>
requires same_record<R, ReviewListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("status", r.status);
    v.field("userId", r.user_id);
    v.field("source", r.source);
    v.field("limit", r.limit);
}

struct MediaDecideArgs {
    AsGivenToken token;
    std::int64_t id = 0;
    // Compared after trimming and lowering, so " Removed " is accepted as "removed".
    std::string decision;
    std::optional<std::string> note;
};
constexpr std::string_view record_name(const MediaDecideArgs*) {
    return "MediaDecideArgs";
}
template <typename V, typename R>
requires same_record<R, MediaDecideArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("id", r.id);
    v.field("decision", r.decision);
    v.field("note", r.note);
}

struct MediaScanArgs {
    AsGivenToken token;
    std::int64_t id = 0;
};
constexpr std::string_view record_name(const MediaScanArgs*) {
    return "MediaScanArgs";
}
template <typename V, typename R>
requires same_record<R, MediaScanArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("id", r.id);
}

struct InventoryArgs {
    AsGivenToken token;
    // Both figures are optional and clamped by admin_media_inventory, so an extreme value narrows
    // to the nearest bound and raises no error.
    std::optional<std::int64_t> days;
    std::optional<std::uint32_t> per_source_limit;
};
constexpr std::string_view record_name(const InventoryArgs*) {
    return "InventoryArgs";
}
template <typename V, typename R>
requires same_record<R, InventoryArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("days", r.days);
    v.field("perSourceLimit", r.per_source_limit);
}

std::int64_t admin_media_queue_add(Ctx& ctx, const Caller&, const MediaQueueAddArgs& r) {
    const auto& media_url = r.media_url;
    const auto& media_type = r.media_type;
    const auto& source_type = r.source_type;
    const auto& source_ref = r.source_ref;
    const auto user_id = r.user_id;
    // Any text that fits the column is accepted, not only the statuses counted by the totals.
    const auto status = r.initial_status.value_or("pending");
    const auto& note = r.note;
    const auto staff = open_queue_command(ctx, r.token);
    // The widths of the queue's columns.
    require_text_within("mediaUrl", media_url, 1000);
    require_text_within("mediaType", media_type, 24);
    require_text_within("sourceType", source_type, 24);
    require_text_within("sourceRef", source_ref.value_or(""), 80);
    require_text_within("initialStatus", status, 24);
    require_text_within("note", note.value_or(""), 1000);
    // Done before the transaction begins: in MySQL creating a table commits whatever transaction
    // is open on that connection, which would part the row from its audit entry.
    ensure_admin_audit_table(ctx);
    // The row and its audit entry commit together.
    const auto id = db_transaction_step("media_queue insert", [&] {
        auto tx = ctx.db().begin();
        // The last value drives IF(?, NOW(), NULL): the flag time is set only when the status is
        // exactly "flagged".
        const auto inserted = tx->exec(kQueueInsert, media_url, media_type, source_type, source_ref, user_id, status,
                                       note, status == "flagged");
        write_audit_log(*tx, {staff, user_id, "media_queue_add", std::nullopt,
                              fmt::format("{}:{}", status, utf8_prefix(media_url, 120)), note});
        tx.commit();
        // The id comes from the result of the queue insert itself, so the audit row written
        // afterwards on the same transaction does not change it.
        return static_cast<std::int64_t>(inserted.last_insert_id);
    });
    return id;
}

MediaTotals admin_media_totals(Ctx& ctx, const Caller&, const StaffExactTokenArgs& r) {
    open_queue_command(ctx, r.token);
    // Each figure has its own statement, so a read that counts 0 does not spoil the other four.
    // The values follow the member order of MediaTotals.
    return MediaTotals{count_or_zero(ctx, kCountPending), count_or_zero(ctx, kCountFlagged),
                       count_or_zero(ctx, kCountClean), count_or_zero(ctx, kCountSkipped),
                       count_or_zero(ctx, kCountReviewQueue)};
}

// An absent member means no condition; a present one is applied even when its text is empty.
struct ReviewFilter {
    std::optional<std::string> status;
    std::optional<std::int32_t> user_id;
    std::optional<std::string> source;
};

// One statement of the list: the fixed fragments for the filters present,
// their values bound in the same order, then the limit.
db::Rows review_rows(db::Connection& conn, const ReviewFilter& filter, std::string_view flagged_part,
                     std::uint32_t limit) {
    std::string sql(kSelectItems);
    // This fragment holds no placeholder, so it can stand before the filters without shifting the
    // bound values.
    sql += flagged_part;
    std::vector<db::Value> values;
    if (filter.status) {
        sql += kByStatus;
        values.push_back(db::to_value(*filter.status));
    }
    if (filter.user_id) {
        sql += kByUser;
        values.push_back(db::to_value(*filter.user_id));
    }
    if (filter.source) {
        sql += kBySource;
        values.push_back(db::to_value(*filter.source));
    }
    // With status "clean", user 7 and limit 50, the statement ends in the status test, the user
    // test, the order and the limit, and the values are "clean", 7, 50. A new filter must append
    // its fragment and its value in the same branch, before this line.
    sql += kNewestFirst;
    values.push_back(db::to_value(limit));
    return conn.query(sql, std::span<const db::Value>(values));
}

std::vector<ReviewItem> admin_media_review_list(Ctx& ctx, const Caller&, const ReviewListArgs& r) {
    const ReviewFilter filter{r.status, r.user_id, r.source};
    // Absent gives 200, 0 gives 1 and 5000 gives 2000. The lower bound also keeps the first
    // statement from asking for no rows.
    const auto limit = std::clamp(r.limit.value_or(kDefaultListLimit), 1u, kMaxListLimit);
    open_queue_command(ctx, r.token);
    // Flagged items come first, newest first within each part. Reading the
    // two parts apart lets each walk an index in order instead of sorting
    // the whole queue.
    const auto rows = db_step("media_review list", [&] {
        auto conn = ctx.db().acquire();
        // With a status named, all rows share it and there is no flagged part to put first, so one
        // statement is enough.
        if (filter.status) return review_rows(*conn, filter, "", limit);
        auto out = review_rows(*conn, filter, kOnlyFlagged, limit);
        // With a limit of 200 and 30 flagged entries, the second read asks for 170; with 200
        // flagged it is not run. The test also keeps the subtraction from wrapping below zero, as
        // both figures are unsigned.
        if (out.size() < limit) {
            auto rest = review_rows(*conn, filter, kNotFlagged, limit - static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
        }
        return out;
    });
    std::vector<ReviewItem> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(review_item(row));
    return out;
}

// Maps a decision to the status stored: "removed" has no status of its own and counts as
// "flagged", while the decision column keeps the word itself. Expects text already trimmed and in
// lower case. The views returned point to literals, so they outlive the argument.
std::optional<std::string_view> decided_status(std::string_view decision) {
    if (decision == "clean") return "clean";
    if (decision == "flagged" || decision == "removed") return "flagged";
    if (decision == "skipped") return "skipped";
    return std::nullopt;
}

Nothing admin_media_decide(Ctx& ctx, const Caller&, const MediaDecideArgs& r) {
    const auto id = r.id;
    const auto decision = to_lower_unicode(trim_ws(r.decision));
    const auto& note = r.note;
    const auto staff = open_queue_command(ctx, r.token);
    const auto status = decided_status(decision);
    // Refused before the transaction, so an unknown word changes no row and leaves no audit entry.
    if (!status) fail(kBadDecision);
    ensure_admin_audit_table(ctx);
    // The row is locked from the read of its status to the commit, so the
    // audit entry names the status this decision really replaced.
    db_transaction_step("media_decide update", [&] {
        auto tx = ctx.db().begin();
        const auto current = tx->query_one(kLockStatus, id);
        const auto before = current ? opt_str_or_none(*current, "scan_status") : std::nullopt;
        // The status is passed twice, as kDecide asks: " Removed " ends as status "flagged",
        // decision "removed", and a flag time if the row had none.
        tx->exec(kDecide, *status, decision, note, staff, *status, id);
        write_audit_log(*tx, {staff, std::nullopt, "media_decide", before, decision, note});
        tx.commit();
    });
    return nullptr;
}

// --- The scan ------------------------------------------------------------------

platform::GuardedFetchOptions scan_fetch_options() {
    platform::GuardedFetchOptions o;
    o.timeout = kScanTimeout;
    // Too many redirects end in an error and not in the last redirect's own reply, which would
    // otherwise be taken for the file.
    o.redirect_rule = platform::RedirectRule::FailPastLimit;
    o.redirect_limit = kScanRedirects;
    // One byte past the limit tells an oversized body from one of exactly
    // the limit, and nothing further is read; an announced length past the
    // limit is refused before the body.
    o.body_cap = kMaxScannedMediaBytes + 1;
    o.max_announced_length = kMaxScannedMediaBytes;
    return o;
}

struct Download {
    std::string body;
    std::string content_type;
};

// The queued file, fetched through the outbound guard: only http(s), never
// this machine or its networks.
Download download_queued_media(Ctx& ctx, const std::string& url) {
    // One resolver serves both the check of the address and the fetch, so both follow the same
    // host map.
    const platform::HostResolver resolver(ctx.state<NetworkSettings>().preview_host_map);
    const auto guarded = platform::guard_outbound_url(url, resolver);
    platform::GuardedReply reply;
    try {
        // The fetch takes the guarded value and not the raw text, so an address that
        // guard_outbound_url refuses by throwing never gets this far.
        reply = platform::guarded_fetch(guarded, resolver, scan_fetch_options());
    } catch (const platform::FetchSendError& e) {
        fail("fetch {}: {}", url, e.what());
    } catch (const platform::FetchReadError& e) {
        fail("read bytes: {}", e.what());
    }
    // Any final status outside 200 to 299 fails, so the body of an error page is never hashed or
    // scanned as if it were the media.
    if (reply.status < 200 || reply.status > 299) fail("Fetch {}", platform::status_line(reply.status));
    // Two ways to be too large: the host announced it and the body was not read, or the body ran
    // past the limit without a truthful announcement and was cut at one byte over. A file of
    // exactly the limit passes.
    if (reply.announced_too_large || reply.body.size() > kMaxScannedMediaBytes) fail(kTooLarge);
    // A missing type, or one that is not a plain header value, is replaced by the generic binary
    // type, so the scanners always receive a usable one.
    const bool plain = !reply.content_type.empty() && platform::is_plain_header_value(reply.content_type);
    return {std::move(reply.body), plain ? reply.content_type : "application/octet-stream"};
}

MediaScanReply admin_media_scan_url(Ctx& ctx, const Caller&, const MediaScanArgs& r) {
    const auto id = r.id;
    const auto staff = open_queue_command(ctx, r.token);
    const auto row = db_step("media_scan lookup", [&] { return ctx.db().query_one(kScanLookup, id); });
    if (!row) fail(kNotInQueue);
    // The download, which may take up to kScanTimeout, runs outside any transaction, so no row
    // stays locked meanwhile. When it fails the command ends here and the entry keeps its earlier
    // status.
    const auto media = download_queued_media(ctx, str_or(*row, "media_url"));
    const auto verdict = run_media_scanners(media.body, media.content_type);
    // Computed again because the verdict carries the digest only inside its note text, while
    // media_hash needs it alone: 64 hexadecimal digits in a column of 80.
    const auto hash = sha256_hex(media.body);
    const auto categories = media_categories_json(verdict);
    ensure_admin_audit_table(ctx);
    db_transaction_step("media_scan update", [&] {
        auto tx = ctx.db().begin();
        // The status is bound twice, for the column and for the flag time. The provider text must
        // fit the 48 characters of scan_provider: "sha256+nsfw-stub" takes 16, and each scanner
        // added to the chain lengthens it.
        tx->exec(kScanUpdate, hash, verdict.status, verdict.provider, categories, verdict.status, id);
        write_audit_log(*tx, {staff, std::nullopt, "media_scan", std::nullopt,
                              fmt::format("{}:{}", verdict.status, verdict.provider), verdict.note});
        tx.commit();
    });
    return media_scan_reply(verdict);
}

// --- The inventory -------------------------------------------------------------

struct InventoryItem {
    std::string source_type;
    // The post's id for a post, the owner's user id for an avatar or a banner, so it identifies an
    // item only together with source_type.
    std::string source_ref;
    std::string media_url;
    std::string media_type;
    std::int32_t user_id = 0;
    std::optional<std::string> user_pseudo;
    std::string created_at;
    // False until admin_media_inventory has looked up all the addresses together.
    bool already_queued = false;
};
constexpr std::string_view record_name(const InventoryItem*) {
    return "InventoryItem";
}
template <typename V, typename R>
requires same_record<R, InventoryItem>
void visit(V& v, R& r) {
    v.field("source_type", r.source_type);
    v.field("source_ref", r.source_ref);
    v.field("media_url", r.media_url);
    v.field("media_type", r.media_type);
    v.field("user_id", r.user_id);
    v.field("user_pseudo", r.user_pseudo);
    v.field("created_at", r.created_at);
    v.field("already_queued", r.already_queued);
}

// One source's recent media; a failing source adds nothing.
void add_inventory_source(Ctx& ctx, std::string_view source, std::string_view sql, std::int64_t days,
                          std::uint32_t per_source, std::vector<InventoryItem>& out) {
    // The failure is contained per source, so an error on avatars still leaves posts and banners
    // in the inventory.
    const auto rows = best_effort(kLog, fmt::format("media inventory {}", source),
                                  [&] { return ctx.db().query(sql, days, per_source); });
    if (!rows) return;
    // Only the posts statement selects an id and a media type; for the other two the owner's id
    // and "image" stand in.
    const bool post = source == "post";
    for (const auto& row : *rows) {
        const auto owner = i32_or(row, "user_id");
        out.push_back({std::string(source), post ? std::to_string(i64_or(row, "id")) : std::to_string(owner),
                       str_or(row, "media_url"), post ? str_or(row, "media_type", "image") : "image", owner,
                       opt_str_or_none(row, "pseudo"), str_or(row, "ts"), false});
    }
}

// The inventory's addresses that stand in the queue, whatever their status;
// a failed look-up marks none.
std::unordered_set<std::string> queued_urls(Ctx& ctx, const std::vector<InventoryItem>& items) {
    std::unordered_set<std::string> out;
    std::vector<std::string> wanted;
    std::unordered_set<std::string> seen;
    for (const auto& item : items) {
        // Asks for each address once, however many items share it; all of them are marked
        // afterwards, since the caller tests by address.
        if (seen.insert(item.media_url).second) wanted.push_back(item.media_url);
    }
    // The set is filled as the batches go, so when a later batch fails the addresses found by the
    // earlier ones stay in it.
    best_effort(kLog, "media inventory queued", [&] {
        auto conn = ctx.db().acquire();
        // With no address the loop does not run, which matters because an empty IN list is not
        // valid SQL.
        for (std::size_t at = 0; at < wanted.size(); at += kQueuedBatch) {
            const auto n = std::min(kQueuedBatch, wanted.size() - at);
            std::vector<db::Value> values;
            for (std::size_t i = 0; i < n; ++i) values.push_back(db::to_value(wanted[at + i]));
            const auto sql = std::string(kQueuedAmong) + db::placeholder_list(n) + ")";
            for (const auto& row : conn->query(sql, std::span<const db::Value>(values))) {
                // Keeps the address as the queue spells it. Should the column's collation match
                // "/A.jpg" to a wanted "/a.jpg", the first goes into the set, but the caller's
                // exact look-up of the second does not find it and the item stays unmarked.
                out.insert(str_or(row, "media_url"));
            }
        }
    });
    return out;
}

std::vector<InventoryItem> admin_media_inventory(Ctx& ctx, const Caller&, const InventoryArgs& r) {
    // Days are held to 1 through 365: 0 becomes 1 and 1000 becomes 365. The limit below applies to
    // each source, so the default of 300 can give up to 900 items.
    const auto days = std::clamp<std::int64_t>(r.days.value_or(kDefaultInventoryDays), 1, 365);
    const auto per_source = std::clamp(r.per_source_limit.value_or(kDefaultPerSource), 10u, 5000u);
    open_queue_command(ctx, r.token);
    std::vector<InventoryItem> items;
    // The order of these calls shows in the result: the sort is stable, so items of the same time
    // stay as post, avatar, banner.
    add_inventory_source(ctx, "post", kRecentPosts, days, per_source, items);
    add_inventory_source(ctx, "avatar", kRecentAvatars, days, per_source, items);
    add_inventory_source(ctx, "banner", kRecentBanners, days, per_source, items);
    // The time text has one fixed width: its byte order is the time order.
    std::stable_sort(items.begin(), items.end(),
                     [](const InventoryItem& x, const InventoryItem& y) { return x.created_at > y.created_at; });
    const auto queued = queued_urls(ctx, items);
    for (auto& item : items) item.already_queued = queued.contains(item.media_url);
    return items;
}

}  // namespace

MediaScanResult not_scanned_result(std::string_view provider, std::string_view note) {
    return {std::string(provider), "not_scanned", {}, std::string(note)};
}

MediaScanResult merge_media_scans(std::span<const std::unique_ptr<MediaScanProvider>> chain, std::string_view bytes,
                                  std::string_view content_type) {
    // Starts from "clean" and can only get worse: "not_scanned" replaces "clean", and "flagged"
    // replaces either. An empty chain would leave "clean" with an empty provider name.
    MediaScanResult merged{"", "clean", {}, std::nullopt};
    std::vector<std::string> names;
    std::vector<std::string> notes;
    for (const auto& provider : chain) {
        auto result = provider->scan(bytes, content_type);
        names.push_back(result.provider);
        merged.categories.insert(merged.categories.end(), result.categories.begin(), result.categories.end());
        if (result.note) notes.push_back(*result.note);
        // The second condition leaves a verdict that is no longer clean as it is. For "clean" from
        // sha256 and then "not_scanned" from nsfw-stub, the merged status is "not_scanned" and the
        // provider "sha256+nsfw-stub".
        if (result.status == "not_scanned" && merged.status == "clean") {
            merged.status = "not_scanned";
        } else if (result.status == "flagged") {
            merged.status = "flagged";
            // One flag settles the verdict, so later scanners do not run and their names,
            // categories and notes are absent from the result.
            break;
        }
    }
    merged.provider = fmt::format("{}", fmt::join(names, "+"));
    // Joins the notes with a middle dot, written as its UTF-8 bytes. Without notes the member
    // stays empty and does not become an empty text.
    if (!notes.empty()) merged.note = fmt::format("{}", fmt::join(notes, " \xC2\xB7 "));
    return merged;
}

MediaScanResult run_media_scanners(std::string_view bytes, std::string_view content_type) {
    std::vector<std::unique_ptr<MediaScanProvider>> chain;
    // The hash goes first because a flag ends the chain: placed after a scanner that flags, its
    // digest would be missing from the note.
    chain.push_back(std::make_unique<Sha256Scanner>());
    chain.push_back(std::make_unique<NsfwStubScanner>());
    return merge_media_scans(chain, bytes, content_type);
}

json media_scan_json(const MediaScanResult& result) {
    return record_value(media_scan_reply(result));
}

std::optional<std::string> media_categories_json(const MediaScanResult& result) {
    // No categories gives no value, so the column is set to NULL and not to an empty array; a new
    // scan without categories thus clears those of an earlier one.
    if (result.categories.empty()) return std::nullopt;
    std::vector<StoredMediaCategory> out;
    out.reserve(result.categories.size());
    for (const auto& [label, score] : result.categories) out.push_back(StoredMediaCategory{label, score});
    return record_value(out).dump();
}

void ensure_media_review_queue(Ctx& ctx) {
    ensure_once(ctx, "media_review_queue", [&] {
        auto conn = ctx.db().acquire();
        // The table must exist before its index can be added. On a new table idx_url is already
        // there and the second step adds nothing; it serves tables created earlier.
        db_step("media_review_queue create", [&] { return exec_schema_change(*conn, kCreateQueue); });
        db_step("media_review_queue idx_url", [&] { return exec_schema_change(*conn, kIndexQueueUrls); });
        // Only speeds up the avatar and banner statements, so a failure here is tolerated and does
        // not stop the queue's commands.
        best_effort(kLog, "user_profiles updated_at index", [&] { exec_schema_change(*conn, kIndexProfileUpdates); });
    });
}

const ModuleDescriptor& admin_media_scanner_module() {
    // Needs::None leaves the checks to the commands themselves: each calls open_queue_command,
    // which requires the database and the capability. A command added here must do the same.
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_media_queue_add", .fn = bind<admin_media_queue_add>(), .needs = Needs::None},
        {.name = "admin_media_totals", .fn = bind<admin_media_totals>(), .needs = Needs::None},
        {.name = "admin_media_review_list", .fn = bind<admin_media_review_list>(), .needs = Needs::None},
        {.name = "admin_media_decide", .fn = bind<admin_media_decide>(), .needs = Needs::None},
        {.name = "admin_media_scan_url", .fn = bind<admin_media_scan_url>(), .needs = Needs::None},
        {.name = "admin_media_inventory", .fn = bind<admin_media_inventory>(), .needs = Needs::None},
    };
    // Names the same function the commands call through the gate, so the table is defined in one
    // place whichever path creates it first.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_media_review_queue", ensure_media_review_queue}};
    // Static like the two arrays, because the caller receives a reference that must stay valid
    // after the return.
    static constexpr ModuleDescriptor kModule{"admin_media_scanner", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
