/*
 * Records highlight clips, lists them by video, by player, by score or by pending approval, and
 * lets a clip's player or a staff member approve or reject it. Recording goes through checks on
 * the input, the choice of clip type and approval state, and the file size check before a single
 * insert. The reading commands share one SELECT head and pass their rows through
 * `read_highlight_row`, so they answer the same shape. The approval state set at recording or by a
 * later decision determines whether the video and trending lists show a clip. The schema step
 * creates the table, adds later columns and indexes, then fills in expiry dates.
 */
#include "streaming/media_highlights.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "social/post_records.hpp"
#include "streaming/media_storage.hpp"

namespace qzn {

namespace {

// IF NOT EXISTS leaves an existing table as it is, so a new column added to this text would reach
// fresh databases only. Columns for tables already in place belong in `kUpgradeHighlights`.
constexpr std::string_view kCreateHighlights =
    "CREATE TABLE IF NOT EXISTS `highlights` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`player_id` INT NOT NULL, "
    "`party_id` INT NULL, "
    "`game` VARCHAR(64) NULL, "
    "`kind` ENUM('multikill','clutch','ace','headshot_streak','rare_kill') NOT NULL, "
    "`video_url` VARCHAR(512) NULL, "
    "`thumbnail_url` VARCHAR(512) NULL, "
    "`duration_sec` INT UNSIGNED NULL, "
    "`score` INT NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_player_created` (`player_id`, `created_at`), "
    "KEY `idx_party` (`party_id`), "
    "KEY `idx_kind_score` (`kind`, `score`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// The late columns and indexes, in the order older clients added them. The
// approval/created/score index serves the trending list: approved clips of
// the last days, ranked by score, without reading the whole table; the
// player/expiry one the expiring-media poll of each player.
constexpr std::string_view kUpgradeHighlights[] = {
    "ALTER TABLE `highlights` ADD COLUMN IF NOT EXISTS `vod_id` BIGINT UNSIGNED NULL",
    "ALTER TABLE `highlights` ADD COLUMN IF NOT EXISTS `t_start_sec` INT UNSIGNED NULL",
    "ALTER TABLE `highlights` ADD COLUMN IF NOT EXISTS `t_end_sec` INT UNSIGNED NULL",
    "ALTER TABLE `highlights` ADD INDEX IF NOT EXISTS `idx_vod` (`vod_id`)",
    "ALTER TABLE `highlights` ADD COLUMN IF NOT EXISTS `approval_status` ENUM('pending','approved','rejected') NOT "
    "NULL DEFAULT 'approved'",
    "ALTER TABLE `highlights` ADD COLUMN IF NOT EXISTS `approved_by` INT NULL",
    "ALTER TABLE `highlights` ADD COLUMN IF NOT EXISTS `clip_type` ENUM('auto','manual','staff') NOT NULL DEFAULT "
    "'auto'",
    "ALTER TABLE `highlights` ADD INDEX IF NOT EXISTS `idx_approval` (`approval_status`)",
    "ALTER TABLE `highlights` ADD COLUMN IF NOT EXISTS `file_size` BIGINT NULL",
    "ALTER TABLE `highlights` ADD COLUMN IF NOT EXISTS `expires_at` DATETIME NULL",
    "ALTER TABLE `highlights` ADD INDEX IF NOT EXISTS `idx_approval_created_score` (`approval_status`, `created_at`, "
    "`score`)",
    "ALTER TABLE `highlights` ADD INDEX IF NOT EXISTS `idx_player_expires` (`player_id`, `expires_at`)",
};
// Rows that already have an expiry are left alone, so running this again changes nothing for them.
// The month counts from the clip's creation: one made on 10 March expires on 10 April at the same
// time of day.
constexpr std::string_view kBackfillExpiry =
    "UPDATE `highlights` SET `expires_at` = DATE_ADD(`created_at`, INTERVAL 1 MONTH) WHERE `expires_at` IS NULL";

// The head of every highlight query; each command appends its condition,
// order and limit. A clip whose player has no account row is never listed.
#define QZN_HIGHLIGHT_SELECT                                                                                        \
    "SELECT h.id, h.player_id, h.party_id, h.game, h.kind, h.video_url, h.thumbnail_url, h.duration_sec, h.score, " \
    "h.vod_id, h.t_start_sec, h.t_end_sec, h.approval_status, h.approved_by, h.clip_type, "                         \
    "DATE_FORMAT(h.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, u.username AS player_username, "                \
    "COALESCE(NULLIF(TRIM(u.avatar_url), ''), '') AS player_avatar_url FROM highlights h JOIN users u ON u.id = "   \
    "h.player_id"

// The select head is a macro because adjacent string literals are joined at compile time, which
// keeps each query one constant. The leading space in the appended text separates it from the
// head.
constexpr std::string_view kHighlightById = QZN_HIGHLIGHT_SELECT " WHERE h.id = ? LIMIT 1";
// Clips follow their position in the video, and clips starting at the same second follow their
// creation time. A clip with no start time sorts first, as NULL does in ascending order.
constexpr std::string_view kListByVod = QZN_HIGHLIGHT_SELECT
    " WHERE h.vod_id = ? AND h.approval_status = 'approved' ORDER BY h.t_start_sec ASC, h.created_at ASC LIMIT 200";
constexpr std::string_view kListByPlayer =
    QZN_HIGHLIGHT_SELECT " WHERE h.player_id = ? ORDER BY h.created_at DESC LIMIT 100";
// The score is the total that the reaction toggle writes, and equal scores put the newer clip
// first. The seven days run back from the present moment on the database clock, not from midnight.
constexpr std::string_view kListTrending = QZN_HIGHLIGHT_SELECT
    " WHERE h.created_at >= (NOW() - INTERVAL 7 DAY) AND h.approval_status = 'approved' ORDER BY h.score DESC, "
    "h.created_at DESC LIMIT 50";
constexpr std::string_view kListPendingAll =
    QZN_HIGHLIGHT_SELECT " WHERE h.approval_status = 'pending' ORDER BY h.created_at DESC LIMIT 200";
// Same as the list above but for the owner condition, which adds the one placeholder that
// `clips_list_pending` fills with the caller.
constexpr std::string_view kListPendingOwn = QZN_HIGHLIGHT_SELECT
    " WHERE h.approval_status = 'pending' AND h.player_id = ? ORDER BY h.created_at DESC LIMIT 200";

#undef QZN_HIGHLIGHT_SELECT

// The file size is NULL when the media host could not measure the clip's
// file; the storage period is one month on the database clock.
constexpr std::string_view kInsertHighlight =
    "INSERT INTO highlights (player_id, party_id, game, kind, video_url, thumbnail_url, duration_sec, score, vod_id, "
    "t_start_sec, t_end_sec, clip_type, approval_status, file_size, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, DATE_ADD(NOW(), INTERVAL 1 MONTH))";
constexpr std::string_view kClipOwner = "SELECT player_id FROM highlights WHERE id = ?";
// `approved_by` takes whoever made the decision, on a rejection as well as on an approval.
constexpr std::string_view kSetApproval = "UPDATE highlights SET approval_status = ?, approved_by = ? WHERE id = ?";

// These must stay equal to the values of the `kind` ENUM in the table. A kind added here alone
// would pass the check and then not fit the column.
constexpr std::string_view kHighlightKinds[] = {"multikill", "clutch", "ace", "headshot_streak", "rare_kill"};

// Both limits repeat the VARCHAR sizes of the table, 64 for `game` and 512 for the two addresses,
// and must change together with them.
constexpr std::size_t kMaxGameChars = 64;
constexpr std::size_t kMaxAddressChars = 512;

// An object by key (unknown keys ignored) or an array of exactly the twelve
// values in order.
struct HighlightRecordInput {
    // Has to be the caller's own id, otherwise `highlight_record` refuses the request.
    std::int32_t player_id = 0;
    std::optional<std::int32_t> party_id;
    std::optional<std::string> game;
    std::string kind;
    std::optional<std::string> video_url;
    std::optional<std::string> thumbnail_url;
    // Wider than the 32-bit column on purpose of the range check: a negative or oversized number
    // can be held here and then refused with a clear message by `check_record_bounds`.
    std::optional<std::int64_t> duration_sec;
    std::optional<std::int32_t> score;
    std::optional<std::int64_t> vod_id;
    std::optional<std::int64_t> t_start_sec;
    std::optional<std::int64_t> t_end_sec;
    // "manual" and "staff" are told apart by `settle_clip_state`; with no value the clip is
    // recorded as "auto".
    std::optional<std::string> clip_type;
};
constexpr std::string_view record_name(const HighlightRecordInput*) {
    return "HighlightRecordInput";
}
constexpr bool exact_positional_form(const HighlightRecordInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, HighlightRecordInput>
void visit(V& v, R& r) {
    // The order of these calls is the order of the values when the input comes as an array, so
    // moving a line or inserting one in the middle would shift the meaning of such input.
    v.field("player_id", r.player_id);
    v.field("party_id", r.party_id);
    v.field("game", r.game);
    v.field("kind", r.kind);
    v.field("video_url", r.video_url);
    v.field("thumbnail_url", r.thumbnail_url);
    v.field("duration_sec", r.duration_sec);
    v.field("score", r.score);
    v.field("vod_id", r.vod_id);
    v.field("t_start_sec", r.t_start_sec);
    v.field("t_end_sec", r.t_end_sec);
    v.field("clip_type", r.clip_type);
}

// The token is read first, the session checked once the whole record is read.
struct HighlightRecordArgs {
    SessionToken token;
    HighlightRecordInput input;
};
constexpr std::string_view record_name(const HighlightRecordArgs*) {
    return "HighlightRecordArgs";
}
template <typename V, typename R>
requires same_record<R, HighlightRecordArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

struct HighlightIdArgs {
    SessionToken token;
    std::int64_t highlight_id = 0;
};
constexpr std::string_view record_name(const HighlightIdArgs*) {
    return "HighlightIdArgs";
}
template <typename V, typename R>
requires same_record<R, HighlightIdArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("highlightId", r.highlight_id);
}

struct HighlightsByVodArgs {
    SessionToken token;
    std::int64_t vod_id = 0;
};
constexpr std::string_view record_name(const HighlightsByVodArgs*) {
    return "HighlightsByVodArgs";
}
template <typename V, typename R>
requires same_record<R, HighlightsByVodArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("vodId", r.vod_id);
}

struct HighlightsByPlayerArgs {
    SessionToken token;
    std::int32_t player_id = 0;
};
constexpr std::string_view record_name(const HighlightsByPlayerArgs*) {
    return "HighlightsByPlayerArgs";
}
template <typename V, typename R>
requires same_record<R, HighlightsByPlayerArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("playerId", r.player_id);
}

struct ClipApprovalArgs {
    SessionToken token;
    std::int64_t highlight_id = 0;
    bool approve = false;
};
constexpr std::string_view record_name(const ClipApprovalArgs*) {
    return "ClipApprovalArgs";
}
template <typename V, typename R>
requires same_record<R, ClipApprovalArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("highlightId", r.highlight_id);
    v.field("approve", r.approve);
}

// Both views point at string literals, which last for the whole program, so the value can be
// returned and kept without copying the text. The pairs must use words of the two ENUM columns.
struct ClipState {
    std::string_view clip_type;
    std::string_view approval_status;
};

// Manual clips wait for a decision. A staff clip skips it, so only a staff
// member may record one: anyone else's "staff" clip waits like a manual one.
ClipState settle_clip_state(Ctx& ctx, const std::optional<std::string>& requested, std::int32_t caller) {
    // Comparing an empty optional with a text gives false, so a request without a clip type passes
    // both tests and reaches the last line.
    if (requested == "manual") return {"manual", "pending"};
    if (requested == "staff") {
        // The role is looked up only for a "staff" request, which spares the other recordings that
        // lookup. For instance, "staff" sent by an ordinary player is stored as "manual" and
        // "pending", and so appears in the pending list.
        if (fetch_staff_role(ctx, caller)) return {"staff", "approved"};
        return {"manual", "pending"};
    }
    return {"auto", "approved"};
}

// One list query, every row answered in the query's order.
template <typename... T>
std::vector<Highlight> query_highlights(Ctx& ctx, std::string_view label, std::string_view sql, const T&... values) {
    // The label names the calling command, so a database failure can be traced to the command
    // although they all share this helper.
    const auto rows = db_step(label, [&] { return ctx.db().query(sql, values...); });
    std::vector<Highlight> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read_highlight_row(row));
    return out;
}

// The table's unsigned and sized columns would refuse, or on a lenient
// server silently clip, what does not fit: refuse it here, in plain words.
void check_record_bounds(const HighlightRecordInput& in) {
    // The largest value of an INT UNSIGNED column, 2 to the power 32 minus 1. The constant needs
    // 64 bits, as it does not fit a signed 32-bit integer.
    constexpr std::int64_t kMaxSeconds = 4294967295;
    // The table holds pointers to the optional fields to avoid copying them. In the loop, one star
    // gives the optional, which tells whether a value was sent, and two stars give the value
    // itself.
    const std::pair<std::string_view, const std::optional<std::int64_t>*> seconds[] = {
        {"duration_sec", &in.duration_sec}, {"t_start_sec", &in.t_start_sec}, {"t_end_sec", &in.t_end_sec}};
    for (const auto& [name, value] : seconds)
        if (*value && (**value < 0 || **value > kMaxSeconds)) fail("{} hors bornes (0 à {}).", name, kMaxSeconds);
    // The column is BIGINT UNSIGNED, so a non-negative signed 64-bit number fits and no upper
    // bound is needed.
    if (in.vod_id && *in.vod_id < 0) fail("vod_id invalide.");
    const std::pair<std::string_view, const std::optional<std::string>*> texts[] = {
        {"game", &in.game}, {"video_url", &in.video_url}, {"thumbnail_url", &in.thumbnail_url}};
    for (const auto& [name, value] : texts) {
        // The limit is chosen by the name in the table above, so renaming "game" there without
        // changing this test would give the game the 512 limit of the addresses.
        const std::size_t limit = name == "game" ? kMaxGameChars : kMaxAddressChars;
        // VARCHAR sizes count characters, not bytes, hence the UTF-8 length: a game name of 64
        // accented letters fits although it takes more than 64 bytes.
        if (*value && utf8_length(**value) > limit) fail("{} trop long (max {} caractères).", name, limit);
    }
}

// Players and the TV loop load these addresses: a web address with a host
// and no blank or control character.
bool is_playable_address(std::string_view address) {
    if (!is_web_address(address)) return false;
    const auto blank_or_control = [](char c) {
        // Plain char may be signed. Without the cast, the first byte of an accented letter, 0xC3,
        // could read as -61 and be taken for a control character.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    };
    if (std::any_of(address.begin(), address.end(), blank_or_control)) return false;
    const auto rest = address.substr(address.find("://") + 3);
    return rest.find_first_of("/?#") != 0;
}

// The new highlight's id.
std::int64_t highlight_record(Ctx& ctx, const Caller& me, const HighlightRecordArgs& r) {
    const auto& input = r.input;
    const auto caller = me.user_id;
    // Refused instead of silently corrected. The insert binds the caller's id, which this check
    // makes equal to the one sent.
    if (input.player_id != caller) fail("Tu ne peux enregistrer un highlight que pour toi-même.");
    // The checks from here down to the database call work on the input alone, so a badly formed
    // request is refused without a connection being needed.
    validate_highlight_kind(input.kind);
    check_record_bounds(input);
    if (input.video_url && !is_playable_address(*input.video_url))
        fail("Adresse de la vidéo invalide : http:// ou https:// attendu.");
    if (input.thumbnail_url && !is_playable_address(*input.thumbnail_url))
        fail("Adresse de la miniature invalide : http:// ou https:// attendu.");
    ctx.require_db();
    const auto state = settle_clip_state(ctx, input.clip_type, caller);
    // A clip recorded without a video has no file to count.
    const auto file_size = quota_checked_size(ctx, caller, input.video_url);
    // The fourteen values follow the column order of `kInsertHighlight`, and the compiler cannot
    // notice two of them swapped. The fifteenth column, the expiry, is computed in the statement,
    // so it needs no value here.
    const auto id = db_step("INSERT highlight_record", [&] {
        return ctx.db()
            .exec(kInsertHighlight, caller, input.party_id, input.game, input.kind, input.video_url,
                  input.thumbnail_url, input.duration_sec, input.score.value_or(0), input.vod_id, input.t_start_sec,
                  input.t_end_sec, state.clip_type, state.approval_status, file_size)
            .last_insert_id;
    });
    return static_cast<std::int64_t>(id);
}

Highlight highlight_get(Ctx& ctx, const Caller&, const HighlightIdArgs& r) {
    const auto highlight_id = r.highlight_id;
    ctx.require_db();
    const auto row = db_step("SELECT highlight_get", [&] { return ctx.db().query_one(kHighlightById, highlight_id); });
    // The query joins the player's account, so a clip whose player has no account row ends here
    // too, just like an id that does not exist.
    if (!row) fail("Highlight introuvable.");
    return read_highlight_row(*row);
}

std::vector<Highlight> highlights_list_by_vod(Ctx& ctx, const Caller&, const HighlightsByVodArgs& r) {
    ctx.require_db();
    // A video without approved clips, or an id that matches none, gives an empty list and not an
    // error.
    return query_highlights(ctx, "SELECT highlights_list_by_vod", kListByVod, r.vod_id);
}

std::vector<Highlight> highlights_list_by_player(Ctx& ctx, const Caller&, const HighlightsByPlayerArgs& r) {
    ctx.require_db();
    return query_highlights(ctx, "SELECT highlights_list_by_player", kListByPlayer, r.player_id);
}

std::vector<Highlight> highlights_list_trending(Ctx& ctx, const Caller&, const NoArgs&) {
    ctx.require_db();
    return query_highlights(ctx, "SELECT highlights_list_trending", kListTrending);
}

// Staff see every pending clip; anyone else only his own.
std::vector<Highlight> clips_list_pending(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto caller = me.user_id;
    ctx.require_db();
    // Having a role at all is enough here; which role it is makes no difference.
    const bool staff = fetch_staff_role(ctx, caller).has_value();
    if (staff) return query_highlights(ctx, "SELECT clips_list_pending", kListPendingAll);
    return query_highlights(ctx, "SELECT clips_list_pending", kListPendingOwn, caller);
}

// The clip's new state, "approved" or "rejected".
std::string clip_set_approval(Ctx& ctx, const Caller& me, const ClipApprovalArgs& r) {
    const auto highlight_id = r.highlight_id;
    const auto approve = r.approve;
    const auto caller = me.user_id;
    ctx.require_db();
    // Read before the update for two reasons: the right to decide depends on the owner, and an
    // update of an id that does not exist would change no row without reporting an error.
    const auto owner = db_step("SELECT clip owner", [&] { return ctx.db().query_one(kClipOwner, highlight_id); });
    if (!owner) fail("Clip introuvable.");
    // The order of the two tests matters for cost: the clip's own player passes on the first, and
    // the staff lookup is made only for someone else.
    if (i32_or(*owner, "player_id") != caller && !fetch_staff_role(ctx, caller))
        fail("Tu n'as pas le droit de valider ce clip.");
    const std::string_view state = approve ? "approved" : "rejected";
    db_step("UPDATE clip_set_approval", [&] { return ctx.db().exec(kSetApproval, state, caller, highlight_id); });
    return std::string(state);
}

}  // namespace

// The order is fixed: the table must exist before it is altered, and the backfill needs the
// `expires_at` column that the upgrades add. The steps share one connection. A failing step stops
// the sequence, and a later run can start again from the top since no step depends on being run
// just once.
void ensure_highlights_table(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    db_step("highlights ensure_schema create", [&] { return exec_schema_change(*conn, kCreateHighlights); });
    for (const auto statement : kUpgradeHighlights) {
        // The first 60 characters are enough to tell the statements apart in an error: the first
        // upgrade is cut just after `vod_id`, while the full text would bury the database's own
        // message.
        db_step(fmt::format("highlights ensure_schema [{}]", utf8_prefix(statement, 60)),
                [&] { exec_schema_change(*conn, statement); });
    }
    db_step("highlights backfill expires_at", [&] { return conn->exec_text(kBackfillExpiry); });
}

// Reads columns by name, so a query may list them in another order but must keep the aliases
// `player_username` and `player_avatar_url`. The names also have to follow any change to the
// shared SELECT head.
Highlight read_highlight_row(const db::Row& row) {
    Highlight h;
    h.id = i64_or(row, "id");
    h.player_id = i32_or(row, "player_id");
    h.player_username = str_or(row, "player_username");
    h.player_avatar_url = opt_str_or_none(row, "player_avatar_url");
    // The shared query turns an absent avatar into an empty text, and here blank text becomes no
    // value. The front end then has one case to handle for a player without a picture.
    if (h.player_avatar_url && trim_ws(*h.player_avatar_url).empty()) h.player_avatar_url.reset();
    h.party_id = opt_i32_or_none(row, "party_id");
    h.game = opt_str_or_none(row, "game");
    // The fallbacks given here and for the approval status and clip type are words of the matching
    // ENUM columns, the last two being the column defaults.
    h.kind = str_or(row, "kind", "multikill");
    h.video_url = opt_str_or_none(row, "video_url");
    h.thumbnail_url = opt_str_or_none(row, "thumbnail_url");
    h.duration_sec = opt_i64_or_none(row, "duration_sec");
    h.score = i32_or(row, "score");
    h.created_at = str_or(row, "created_at");
    h.vod_id = opt_i64_or_none(row, "vod_id");
    h.t_start_sec = opt_i64_or_none(row, "t_start_sec");
    h.t_end_sec = opt_i64_or_none(row, "t_end_sec");
    h.approval_status = str_or(row, "approval_status", "approved");
    h.approved_by = opt_i32_or_none(row, "approved_by");
    h.clip_type = str_or(row, "clip_type", "auto");
    return h;
}

// The match is exact, with no trimming or change of case: "ace" passes and "Ace" is refused. An
// accepted kind can therefore be stored as it was sent.
void validate_highlight_kind(std::string_view kind) {
    if (std::find(std::begin(kHighlightKinds), std::end(kHighlightKinds), kind) == std::end(kHighlightKinds))
        fail("kind inconnu : « {} »", kind);
}

// Expects text already trimmed and lower-cased, as `normalised_kind` does on the reactions side
// before asking. It answers yes or no and leaves the wording of the refusal to the caller.
bool is_allowed_reaction_kind(std::string_view kind) {
    return std::find(kHighlightReactionKinds.begin(), kHighlightReactionKinds.end(), kind) !=
           kHighlightReactionKinds.end();
}

const ModuleDescriptor& media_highlights_module() {
    // The names are what callers use to reach the commands, so they can stay fixed while the
    // functions are renamed. The entries require a session, which is where the handlers' `Caller`
    // comes from.
    static constexpr CommandBinding kCommands[] = {
        {.name = "highlight_record", .fn = bind<highlight_record>(), .needs = Needs::Session},
        {.name = "highlight_get", .fn = bind<highlight_get>(), .needs = Needs::Session},
        {.name = "highlights_list_by_vod", .fn = bind<highlights_list_by_vod>(), .needs = Needs::Session},
        {.name = "highlights_list_by_player", .fn = bind<highlights_list_by_player>(), .needs = Needs::Session},
        {.name = "highlights_list_trending", .fn = bind<highlights_list_trending>(), .needs = Needs::Session},
        {.name = "clips_list_pending", .fn = bind<clips_list_pending>(), .needs = Needs::Session},
        {.name = "clip_set_approval", .fn = bind<clip_set_approval>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_highlights_table", ensure_highlights_table}};
    static constexpr ModuleDescriptor kModule{"media_highlights", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
