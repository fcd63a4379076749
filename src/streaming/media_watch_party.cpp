/*
 * Runs each watch-party command as a few SQL statements on `watch_parties` and
 * `watch_party_viewers`; no party is kept in memory. Creating stores a scheduled party, while
 * starting and ending first pass the host check, which also hands back the current status. Joining
 * and leaving change the caller's own viewer row, then recount the party and return the stored
 * number. The single read and both lists share one SELECT and one row reader, so a column alias
 * changed in the first must change in the second too. The bring-up step at the end creates the
 * tables and indexes that these statements use.
 */
#include "streaming/media_watch_party.hpp"

#include <array>
#include <string>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "social/post_records.hpp"
#include "streaming/rtmp_url.hpp"

namespace qzn {

namespace {

// The same tables as the media-hub migration, which runs later in the
// bring-up: whichever comes first makes them.
constexpr std::string_view kCreateParties =
    "CREATE TABLE IF NOT EXISTS `watch_parties` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`host_id` INT NOT NULL, "
    "`group_id` VARCHAR(64) NULL, "
    "`source_kind` ENUM('youtube','twitch','quenzo_video','rtmp') NOT NULL, "
    "`source_url` VARCHAR(512) NOT NULL, "
    "`title` VARCHAR(255) NULL, "
    "`status` ENUM('scheduled','live','ended') NOT NULL DEFAULT 'scheduled', "
    "`scheduled_at` TIMESTAMP NULL DEFAULT NULL, "
    "`started_at` TIMESTAMP NULL DEFAULT NULL, "
    "`ended_at` TIMESTAMP NULL DEFAULT NULL, "
    "`viewer_count` INT UNSIGNED NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_status` (`status`), "
    "KEY `idx_group` (`group_id`), "
    "KEY `idx_host` (`host_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// The primary key allows one row per party and user, which the upsert in `kJoin` depends on. A
// null `left_at` marks a viewer who is still present. Deleting a party deletes its viewer rows
// through the foreign key.
constexpr std::string_view kCreateViewers =
    "CREATE TABLE IF NOT EXISTS `watch_party_viewers` ("
    "`party_id` BIGINT UNSIGNED NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`left_at` TIMESTAMP NULL DEFAULT NULL, "
    "PRIMARY KEY (`party_id`, `user_id`), "
    "CONSTRAINT `fk_viewer_party` FOREIGN KEY (`party_id`) REFERENCES `watch_parties` (`id`) ON DELETE CASCADE"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// The live list reads the most recently started first and the scheduled list
// the earliest planned first, each straight from an index.
constexpr std::string_view kAddWatchPartyIndexes =
    "ALTER TABLE `watch_parties` ADD INDEX IF NOT EXISTS `idx_status_started` (`status`, `started_at`), "
    "ADD INDEX IF NOT EXISTS `idx_status_scheduled` (`status`, `scheduled_at`)";

// The party drives the join, so that each list reads its status index in
// order and stops at the limit.
constexpr std::string_view kPartySelect =
    "SELECT w.id, w.host_id, w.group_id, w.source_kind, w.source_url, w.title, w.status, w.viewer_count, "
    "DATE_FORMAT(w.scheduled_at, '%Y-%m-%dT%H:%i:%sZ') AS scheduled_at, DATE_FORMAT(w.started_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS started_at, DATE_FORMAT(w.ended_at, '%Y-%m-%dT%H:%i:%sZ') AS ended_at, "
    "DATE_FORMAT(w.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, u.username AS host_username, "
    "COALESCE(NULLIF(TRIM(u.avatar_url), ''), '') AS host_avatar_url, g.name AS group_name, "
    "COALESCE(NULLIF(TRIM(g.icon), ''), '') AS group_icon_url FROM watch_parties w STRAIGHT_JOIN users u ON u.id = "
    "w.host_id LEFT JOIN `groups` g ON g.id = w.group_id";
// Parties started in the same second, or planned for the same time, keep a
// fixed order by id.
const std::string kListLive =
    fmt::format("{} WHERE w.status = 'live' ORDER BY w.started_at DESC, w.id DESC LIMIT 100", kPartySelect);
// A party without a planned time stays listed, and comes first because nulls sort lowest in
// ascending order. A party whose planned time has passed drops out of the list although its status
// is still 'scheduled'.
const std::string kListScheduled = fmt::format(
    "{} WHERE w.status = 'scheduled' AND (w.scheduled_at IS NULL OR w.scheduled_at >= NOW()) ORDER BY "
    "w.scheduled_at ASC, w.id ASC LIMIT 100",
    kPartySelect);
const std::string kGetParty = fmt::format("{} WHERE w.id = ? LIMIT 1", kPartySelect);

// The status is a literal, so a party starts as 'scheduled' even when no time is given. The viewer
// count and the creation time come from the column defaults.
constexpr std::string_view kInsertParty =
    "INSERT INTO watch_parties (host_id, group_id, source_kind, source_url, title, status, scheduled_at) VALUES (?, "
    "?, ?, ?, ?, 'scheduled', ?)";
constexpr std::string_view kIsGroupMember = "SELECT COUNT(*) FROM group_members WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kHostAndStatus = "SELECT host_id, status FROM watch_parties WHERE id = ? LIMIT 1";
// COALESCE keeps the first start time: a party started at 20:00 and started again at 20:30 still
// shows 20:00. The statement does not look at the old status, so the caller must refuse an ended
// party beforehand.
constexpr std::string_view kStart =
    "UPDATE watch_parties SET status = 'live', started_at = COALESCE(started_at, NOW()) WHERE id = ?";
constexpr std::string_view kEnd =
    "UPDATE watch_parties SET status = 'ended', ended_at = COALESCE(ended_at, NOW()) WHERE id = ?";
constexpr std::string_view kStatus = "SELECT status FROM watch_parties WHERE id = ? LIMIT 1";
// A first join inserts the row. A later join by the same user reopens that row with a new join
// time, so joining twice without leaving still counts as one viewer.
constexpr std::string_view kJoin =
    "INSERT INTO watch_party_viewers (party_id, user_id, joined_at, left_at) VALUES (?, ?, NOW(), NULL) ON "
    "DUPLICATE KEY UPDATE joined_at = VALUES(joined_at), left_at = NULL";
// The test on `left_at` keeps the time of the first leave when the command is repeated. For a user
// who never joined, no row matches and nothing changes.
constexpr std::string_view kLeave =
    "UPDATE watch_party_viewers SET left_at = NOW() WHERE party_id = ? AND user_id = ? AND left_at IS NULL";
// The count is never moved by one: it is the number of open viewer rows at
// the moment of the latest join or leave.
constexpr std::string_view kRecount =
    "UPDATE watch_parties SET viewer_count = ( SELECT COUNT(*) FROM watch_party_viewers WHERE party_id = ? AND "
    "left_at IS NULL ) WHERE id = ?";
// Read back after the recount, so the number returned is the one stored in the party, the same
// column that the lists show.
constexpr std::string_view kViewerCount = "SELECT viewer_count FROM watch_parties WHERE id = ? LIMIT 1";

constexpr std::string_view kWatchPartyNotFound = "Watch party introuvable.";
// The same four names as the `source_kind` ENUM in `kCreateParties`: a kind added here must also
// be added to the column, or the insert could not store it.
constexpr std::array<std::string_view, 4> kSourceKinds = {"youtube", "twitch", "quenzo_video", "rtmp"};

// Gives null both for a NULL column and for an empty text. The party query turns blank avatar and
// icon addresses into '', and its LEFT JOIN gives a NULL group name when the party has no group;
// both reach the client as null.
std::optional<std::string> watch_null_if_empty(const db::Row& row, std::string_view column) {
    auto v = opt_str_or_none(row, column);
    if (v && v->empty()) v.reset();
    return v;
}

// The token is read first, the session checked once the whole record is read.
struct WatchPartyCreateArgs {
    SessionToken token;
    WatchPartyCreateInput input;
};
constexpr std::string_view record_name(const WatchPartyCreateArgs*) {
    return "WatchPartyCreateArgs";
}
template <typename V, typename R>
requires same_record<R, WatchPartyCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

// Shared by the commands that act on one existing party: start, end, get, join and leave.
struct WatchPartyArgs {
    SessionToken token;
    std::int64_t party_id = 0;
};
constexpr std::string_view record_name(const WatchPartyArgs*) {
    return "WatchPartyArgs";
}
template <typename V, typename R>
requires same_record<R, WatchPartyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    // The outer argument is named in camelCase, unlike the snake_case keys inside the `input` of
    // the create command.
    v.field("partyId", r.party_id);
}

// Other players load the source: a web address, or for an RTMP source its
// rtmp(s) address.
void require_source_address(std::string_view kind, std::string_view url) {
    // A web address is accepted for each kind, 'rtmp' included, while an rtmp(s) address passes
    // only with the kind 'rtmp'. The two messages differ so that the user is told just the schemes
    // his kind allows.
    if (is_web_address(url)) return;
    if (kind == "rtmp" && is_rtmp_url(url)) return;
    if (kind == "rtmp") fail("L'URL de la source doit commencer par http://, https://, rtmp:// ou rtmps://.");
    fail("L'URL de la source doit commencer par http:// ou https://.");
}

// A party may only be listed under a group its host belongs to.
void require_group_member(Ctx& ctx, const std::string& group_id, std::int32_t user_id) {
    // COUNT(*) gives 0 for a user outside the group and also for a group that does not exist, so
    // both get the same refusal. A missing row is read as 0 as well.
    const auto members = db_step("SELECT group member", [&] {
        const auto row = ctx.db().query_one(kIsGroupMember, group_id, user_id);
        return row ? row->i64(0) : 0;
    });
    if (members == 0) fail("Tu dois être membre du groupe pour y lier une watch party.");
}

// Both parameters of the recount are the party id: one for the subquery, one for the row to
// update. The label tells a failed join from a failed leave. For an unknown party the UPDATE
// changes nothing and the SELECT then finds no row, which is how a leave with a wrong id fails.
std::int64_t recount_and_read(Ctx& ctx, std::int64_t party_id, std::string_view recount_label) {
    db_step(recount_label, [&] { ctx.db().exec(kRecount, party_id, party_id); });
    const auto row = db_step("SELECT viewer_count", [&] { return ctx.db().query_one(kViewerCount, party_id); });
    if (!row) fail("SELECT viewer_count: aucune ligne");
    return i64_or(*row, "viewer_count");
}

// The new party's id.
std::int64_t watch_party_create(Ctx& ctx, const Caller& me, const WatchPartyCreateArgs& r) {
    const auto& input = r.input;
    const auto& group_id = input.group_id.id;
    const auto host = me.user_id;
    // The kind and the address are checked before the database is required, so bad input gets its
    // own message even when there is no connection.
    validate_source_kind(input.source_kind);
    // The trimmed address is both the one checked and the one stored; the title and the planned
    // time go to the database as they came.
    const auto source_url = trim_ws(input.source_url);
    if (source_url.empty()) fail("L'URL de la source est requise.");
    require_source_address(input.source_kind, source_url);
    ctx.require_db();
    // Without a group there is no membership to check, and the party is stored with a null
    // `group_id`.
    if (group_id) require_group_member(ctx, *group_id, host);
    const auto id = db_step("INSERT watch_party_create", [&] {
        return ctx.db()
            .exec(kInsertParty, host, group_id, input.source_kind, source_url, input.title, input.scheduled_at)
            .last_insert_id;
    });
    return static_cast<std::int64_t>(id);
}

// A scheduled party goes live, and one already live may be started again without losing its first
// start time. An ended party is refused: `kStart` leaves `ended_at` alone, so a revived party
// would be live and still carry an end time.
Nothing watch_party_start(Ctx& ctx, const Caller& me, const WatchPartyArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    ctx.require_db();
    if (require_watch_party_host(ctx, party_id, caller) == "ended")
        fail("Cette watch party est terminée — recrée-en une nouvelle.");
    db_step("UPDATE watch_party_start", [&] { ctx.db().exec(kStart, party_id); });
    return nullptr;
}

// The status returned by the host check is not used, because a party may be ended from any state.
// One that was never started ends with a null `started_at`.
Nothing watch_party_end(Ctx& ctx, const Caller& me, const WatchPartyArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    ctx.require_db();
    // An ended party may be ended again; its first end time stays.
    require_watch_party_host(ctx, party_id, caller);
    db_step("UPDATE watch_party_end", [&] { ctx.db().exec(kEnd, party_id); });
    return nullptr;
}

// Runs one of the two complete list queries, which take no parameters, and keeps the order of the
// rows. No matching party gives an empty list, not a failure.
std::vector<WatchParty> party_list(Ctx& ctx, const std::string& query, std::string_view label) {
    ctx.require_db();
    const auto rows = db_step(label, [&] { return ctx.db().query(query); });
    std::vector<WatchParty> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read_watch_party_row(row));
    return out;
}

std::vector<WatchParty> watch_parties_list_live(Ctx& ctx, const Caller&, const NoArgs&) {
    return party_list(ctx, kListLive, "SELECT watch_parties_list_live");
}

std::vector<WatchParty> watch_parties_list_scheduled(Ctx& ctx, const Caller&, const NoArgs&) {
    return party_list(ctx, kListScheduled, "SELECT watch_parties_list_scheduled");
}

// Finds a party in any status, so an ended one, absent from both lists, can still be read by its
// id.
WatchParty watch_party_get(Ctx& ctx, const Caller&, const WatchPartyArgs& r) {
    const auto party_id = r.party_id;
    ctx.require_db();
    const auto row = db_step("SELECT watch_party_get", [&] { return ctx.db().query_one(kGetParty, party_id); });
    if (!row) fail(std::string(kWatchPartyNotFound));
    return read_watch_party_row(*row);
}

// The party's viewer count after the join.
std::int64_t watch_party_join(Ctx& ctx, const Caller& me, const WatchPartyArgs& r) {
    const auto party_id = r.party_id;
    const auto viewer = me.user_id;
    ctx.require_db();
    // Reading the status first gives an unknown party its own message instead of a foreign-key
    // error from the insert. Only 'ended' is refused, so viewers may join a scheduled party before
    // it goes live.
    const auto row = db_step("SELECT watch_party status", [&] { return ctx.db().query_one(kStatus, party_id); });
    if (!row) fail(std::string(kWatchPartyNotFound));
    if (str_or(*row, "status") == "ended") fail("Watch party terminée.");
    db_step("INSERT watch_party_join", [&] { ctx.db().exec(kJoin, party_id, viewer); });
    return recount_and_read(ctx, party_id, "UPDATE viewer_count[join]");
}

// The party's viewer count after the leave.
std::int64_t watch_party_leave(Ctx& ctx, const Caller& me, const WatchPartyArgs& r) {
    const auto party_id = r.party_id;
    const auto viewer = me.user_id;
    ctx.require_db();
    // Unlike joining, leaving does not look at the status, so a viewer can still leave a party
    // that has ended.
    db_step("UPDATE watch_party_leave", [&] { ctx.db().exec(kLeave, party_id, viewer); });
    return recount_and_read(ctx, party_id, "UPDATE viewer_count[leave]");
}

}  // namespace

// A missing key leaves `id` empty. The integer 42 becomes "42", while a boolean or 1.5 is refused.
// Text needs its own branch because `dump` would keep the JSON quotes around it.
WatchPartyGroupId WatchPartyGroupId::read_arg(const Args& a, std::string_view key) {
    WatchPartyGroupId out;
    if (const auto group = a.opt_value(key)) {
        if (group->is_string()) {
            // A blank group id is no group.
            const auto trimmed = trim_ws(group->get_ref<const std::string&>());
            if (!trimmed.empty()) out.id = std::string(trimmed);
        } else if (group->is_number_integer()) {
            out.id = group->dump();
        } else {
            a.invalid(key, fmt::format("invalid type: {}, expected a group id", describe_json(*group)));
        }
    }
    return out;
}

void validate_source_kind(std::string_view kind) {
    for (auto known : kSourceKinds)
        if (kind == known) return;
    fail("source_kind inconnu : « {} »", kind);
}

// One query answers both whether the party is the caller's and what state it is in, so starting
// needs no second read. An unreadable `host_id` gives an empty optional, which differs from every
// user id, so the party is then refused rather than matched through a default.
std::string require_watch_party_host(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    const auto row = db_step("SELECT watch_party owner", [&] { return ctx.db().query_one(kHostAndStatus, party_id); });
    if (!row) fail(std::string(kWatchPartyNotFound));
    if (opt_i32_or_none(*row, "host_id") != user_id) fail("Seul l'hôte peut modifier cette watch party.");
    return str_or(*row, "status");
}

// The names are the aliases of `kPartySelect`. Where a kind or status cannot be read, the
// fallbacks are 'youtube' and 'scheduled', so that the client still receives a known value. The
// times stay as the text formatted by the query.
WatchParty read_watch_party_row(const db::Row& row) {
    WatchParty p;
    p.id = i64_or(row, "id");
    p.host_id = i32_or(row, "host_id");
    p.host_username = str_or(row, "host_username");
    p.host_avatar_url = watch_null_if_empty(row, "host_avatar_url");
    p.group_id = opt_str_or_none(row, "group_id");
    p.group_name = watch_null_if_empty(row, "group_name");
    p.group_icon_url = watch_null_if_empty(row, "group_icon_url");
    p.source_kind = str_or(row, "source_kind", "youtube");
    p.source_url = str_or(row, "source_url");
    p.title = opt_str_or_none(row, "title");
    p.status = str_or(row, "status", "scheduled");
    p.scheduled_at = opt_str_or_none(row, "scheduled_at");
    p.started_at = opt_str_or_none(row, "started_at");
    p.ended_at = opt_str_or_none(row, "ended_at");
    p.viewer_count = i64_or(row, "viewer_count");
    p.created_at = str_or(row, "created_at");
    return p;
}

// The order matters: the viewers table has a foreign key to `watch_parties`, and the indexes are
// added to that table. Each statement has IF NOT EXISTS, so the step can run again on a database
// that is already set up.
void ensure_watch_party_tables(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    db_step("watch_parties create", [&] { exec_schema_change(*conn, kCreateParties); });
    db_step("watch_party_viewers create", [&] { exec_schema_change(*conn, kCreateViewers); });
    db_step("watch_parties indexes", [&] { exec_schema_change(*conn, kAddWatchPartyIndexes); });
}

// Each command asks for a session, which supplies the `Caller` whose `user_id` serves as host or
// viewer. The tables are static because the descriptor that is returned refers to them.
const ModuleDescriptor& media_watch_party_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "watch_party_create", .fn = bind<watch_party_create>(), .needs = Needs::Session},
        {.name = "watch_party_start", .fn = bind<watch_party_start>(), .needs = Needs::Session},
        {.name = "watch_party_end", .fn = bind<watch_party_end>(), .needs = Needs::Session},
        {.name = "watch_party_get", .fn = bind<watch_party_get>(), .needs = Needs::Session},
        {.name = "watch_party_join", .fn = bind<watch_party_join>(), .needs = Needs::Session},
        {.name = "watch_party_leave", .fn = bind<watch_party_leave>(), .needs = Needs::Session},
        {.name = "watch_parties_list_live", .fn = bind<watch_parties_list_live>(), .needs = Needs::Session},
        {.name = "watch_parties_list_scheduled", .fn = bind<watch_parties_list_scheduled>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_watch_party_tables", ensure_watch_party_tables}};
    static constexpr ModuleDescriptor kModule{"media_watch_party", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
