#include "streaming/media_highlights.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "accounts/staff_roles.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/post_records.hpp"
#include "streaming/media_storage.hpp"

namespace qzn {

namespace {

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

constexpr std::string_view kHighlightById = QZN_HIGHLIGHT_SELECT " WHERE h.id = ? LIMIT 1";
constexpr std::string_view kListByVod = QZN_HIGHLIGHT_SELECT
    " WHERE h.vod_id = ? AND h.approval_status = 'approved' ORDER BY h.t_start_sec ASC, h.created_at ASC LIMIT 200";
constexpr std::string_view kListByPlayer =
    QZN_HIGHLIGHT_SELECT " WHERE h.player_id = ? ORDER BY h.created_at DESC LIMIT 100";
constexpr std::string_view kListTrending = QZN_HIGHLIGHT_SELECT
    " WHERE h.created_at >= (NOW() - INTERVAL 7 DAY) AND h.approval_status = 'approved' ORDER BY h.score DESC, "
    "h.created_at DESC LIMIT 50";
constexpr std::string_view kListPendingAll =
    QZN_HIGHLIGHT_SELECT " WHERE h.approval_status = 'pending' ORDER BY h.created_at DESC LIMIT 200";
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
constexpr std::string_view kSetApproval = "UPDATE highlights SET approval_status = ?, approved_by = ? WHERE id = ?";

constexpr std::string_view kHighlightKinds[] = {"multikill", "clutch", "ace", "headshot_streak", "rare_kill"};

constexpr std::size_t kMaxGameChars = 64;
constexpr std::size_t kMaxAddressChars = 512;

constexpr std::string_view kRecordName = "HighlightRecordInput";
constexpr std::size_t kRecordFields = 12;

struct HighlightRecordInput {
    std::int32_t player_id = 0;
    std::optional<std::int32_t> party_id;
    std::optional<std::string> game;
    std::string kind;
    std::optional<std::string> video_url;
    std::optional<std::string> thumbnail_url;
    std::optional<std::int64_t> duration_sec;
    std::optional<std::int32_t> score;
    std::optional<std::int64_t> vod_id;
    std::optional<std::int64_t> t_start_sec;
    std::optional<std::int64_t> t_end_sec;
    std::optional<std::string> clip_type;
};

// An object by key (unknown keys ignored) or an array of exactly the twelve
// values in order.
HighlightRecordInput read_record_input(const Args& a) {
    const json& raw = a.value("input");
    if (raw.is_array() && raw.size() != kRecordFields) {
        a.invalid("input", fmt::format("invalid length {}, expected struct {} with {} elements", raw.size(),
                                       kRecordName, kRecordFields));
    }
    const Args in = a.object("input", kRecordName,
                             {"player_id", "party_id", "game", "kind", "video_url", "thumbnail_url", "duration_sec",
                              "score", "vod_id", "t_start_sec", "t_end_sec", "clip_type"});
    HighlightRecordInput out;
    out.player_id = in.i32("player_id");
    out.party_id = in.opt_i32("party_id");
    out.game = in.opt_str("game");
    out.kind = in.str("kind");
    out.video_url = in.opt_str("video_url");
    out.thumbnail_url = in.opt_str("thumbnail_url");
    out.duration_sec = in.opt_i64("duration_sec");
    out.score = in.opt_i32("score");
    out.vod_id = in.opt_i64("vod_id");
    out.t_start_sec = in.opt_i64("t_start_sec");
    out.t_end_sec = in.opt_i64("t_end_sec");
    out.clip_type = in.opt_str("clip_type");
    return out;
}

struct ClipState {
    std::string_view clip_type;
    std::string_view approval_status;
};

// Manual clips wait for a decision. A staff clip skips it, so only a staff
// member may record one: anyone else's "staff" clip waits like a manual one.
ClipState settle_clip_state(Ctx& ctx, const std::optional<std::string>& requested, std::int32_t caller) {
    if (requested == "manual") return {"manual", "pending"};
    if (requested == "staff") {
        if (fetch_staff_role(ctx, caller)) return {"staff", "approved"};
        return {"manual", "pending"};
    }
    return {"auto", "approved"};
}

// One list query, every row answered in the query's order.
template <typename... T>
json query_highlights(Ctx& ctx, std::string_view label, std::string_view sql, const T&... values) {
    const auto rows = db_step(label, [&] { return ctx.db().query(sql, values...); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(highlight_json(read_highlight_row(row)));
    return out;
}

// The table's unsigned and sized columns would refuse, or on a lenient
// server silently clip, what does not fit: refuse it here, in plain words.
void check_record_bounds(const HighlightRecordInput& in) {
    constexpr std::int64_t kMaxSeconds = 4294967295;
    const std::pair<std::string_view, const std::optional<std::int64_t>*> seconds[] = {
        {"duration_sec", &in.duration_sec}, {"t_start_sec", &in.t_start_sec}, {"t_end_sec", &in.t_end_sec}};
    for (const auto& [name, value] : seconds)
        if (*value && (**value < 0 || **value > kMaxSeconds)) fail("{} hors bornes (0 à {}).", name, kMaxSeconds);
    if (in.vod_id && *in.vod_id < 0) fail("vod_id invalide.");
    const std::pair<std::string_view, const std::optional<std::string>*> texts[] = {
        {"game", &in.game}, {"video_url", &in.video_url}, {"thumbnail_url", &in.thumbnail_url}};
    for (const auto& [name, value] : texts) {
        const std::size_t limit = name == "game" ? kMaxGameChars : kMaxAddressChars;
        if (*value && utf8_length(**value) > limit) fail("{} trop long (max {} caractères).", name, limit);
    }
}

// Players and the TV loop load these addresses: a web address with a host
// and no blank or control character.
bool is_playable_address(std::string_view address) {
    if (!is_web_address(address)) return false;
    const auto blank_or_control = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    };
    if (std::any_of(address.begin(), address.end(), blank_or_control)) return false;
    const auto rest = address.substr(address.find("://") + 3);
    return rest.find_first_of("/?#") != 0;
}

json highlight_record(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto input = read_record_input(a);
    const auto caller = require_session(ctx, token);
    if (input.player_id != caller) fail("Tu ne peux enregistrer un highlight que pour toi-même.");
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
    const auto id = db_step("INSERT highlight_record", [&] {
        return ctx.db()
            .exec(kInsertHighlight, caller, input.party_id, input.game, input.kind, input.video_url,
                  input.thumbnail_url, input.duration_sec, input.score.value_or(0), input.vod_id, input.t_start_sec,
                  input.t_end_sec, state.clip_type, state.approval_status, file_size)
            .last_insert_id;
    });
    return static_cast<std::int64_t>(id);
}

json highlight_get(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto highlight_id = a.i64("highlightId");
    require_session(ctx, token);
    ctx.require_db();
    const auto row = db_step("SELECT highlight_get", [&] { return ctx.db().query_one(kHighlightById, highlight_id); });
    if (!row) fail("Highlight introuvable.");
    return highlight_json(read_highlight_row(*row));
}

json highlights_list_by_vod(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto vod_id = a.i64("vodId");
    require_session(ctx, token);
    ctx.require_db();
    return query_highlights(ctx, "SELECT highlights_list_by_vod", kListByVod, vod_id);
}

json highlights_list_by_player(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto player_id = a.i32("playerId");
    require_session(ctx, token);
    ctx.require_db();
    return query_highlights(ctx, "SELECT highlights_list_by_player", kListByPlayer, player_id);
}

json highlights_list_trending(Ctx& ctx, const Args& a) {
    require_session(ctx, a);
    ctx.require_db();
    return query_highlights(ctx, "SELECT highlights_list_trending", kListTrending);
}

// Staff see every pending clip; anyone else only his own.
json clips_list_pending(Ctx& ctx, const Args& a) {
    const auto caller = require_session(ctx, a);
    ctx.require_db();
    const bool staff = fetch_staff_role(ctx, caller).has_value();
    if (staff) return query_highlights(ctx, "SELECT clips_list_pending", kListPendingAll);
    return query_highlights(ctx, "SELECT clips_list_pending", kListPendingOwn, caller);
}

json clip_set_approval(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto highlight_id = a.i64("highlightId");
    const auto approve = a.boolean("approve");
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    const auto owner = db_step("SELECT clip owner", [&] { return ctx.db().query_one(kClipOwner, highlight_id); });
    if (!owner) fail("Clip introuvable.");
    if (i32_or(*owner, "player_id") != caller && !fetch_staff_role(ctx, caller))
        fail("Tu n'as pas le droit de valider ce clip.");
    const std::string_view state = approve ? "approved" : "rejected";
    db_step("UPDATE clip_set_approval", [&] { return ctx.db().exec(kSetApproval, state, caller, highlight_id); });
    return std::string(state);
}

}  // namespace

void ensure_highlights_table(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    db_step("highlights ensure_schema create", [&] { return conn->exec_text(kCreateHighlights); });
    for (const auto statement : kUpgradeHighlights) {
        db_step(fmt::format("highlights ensure_schema [{}]", utf8_prefix(statement, 60)),
                [&] { exec_schema_change(*conn, statement); });
    }
    db_step("highlights backfill expires_at", [&] { return conn->exec_text(kBackfillExpiry); });
}

Highlight read_highlight_row(const db::Row& row) {
    Highlight h;
    h.id = i64_or(row, "id");
    h.player_id = i32_or(row, "player_id");
    h.player_username = str_or(row, "player_username");
    h.player_avatar_url = opt_str_or_none(row, "player_avatar_url");
    if (h.player_avatar_url && trim_ws(*h.player_avatar_url).empty()) h.player_avatar_url.reset();
    h.party_id = opt_i32_or_none(row, "party_id");
    h.game = opt_str_or_none(row, "game");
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

json highlight_json(const Highlight& h) {
    const auto or_null = [](const auto& v) { return v ? json(*v) : json(nullptr); };
    json out = json::object();
    out["id"] = h.id;
    out["player_id"] = h.player_id;
    out["player_username"] = h.player_username;
    out["player_avatar_url"] = or_null(h.player_avatar_url);
    out["party_id"] = or_null(h.party_id);
    out["game"] = or_null(h.game);
    out["kind"] = h.kind;
    out["video_url"] = or_null(h.video_url);
    out["thumbnail_url"] = or_null(h.thumbnail_url);
    out["duration_sec"] = or_null(h.duration_sec);
    out["score"] = h.score;
    out["created_at"] = h.created_at;
    out["vod_id"] = or_null(h.vod_id);
    out["t_start_sec"] = or_null(h.t_start_sec);
    out["t_end_sec"] = or_null(h.t_end_sec);
    out["approval_status"] = h.approval_status;
    out["approved_by"] = or_null(h.approved_by);
    out["clip_type"] = h.clip_type;
    return out;
}

void validate_highlight_kind(std::string_view kind) {
    if (std::find(std::begin(kHighlightKinds), std::end(kHighlightKinds), kind) == std::end(kHighlightKinds))
        fail("kind inconnu : « {} »", kind);
}

bool is_allowed_reaction_kind(std::string_view kind) {
    return std::find(kHighlightReactionKinds.begin(), kHighlightReactionKinds.end(), kind) !=
           kHighlightReactionKinds.end();
}

const ModuleDescriptor& media_highlights_module() {
    static constexpr CommandBinding kCommands[] = {
        {"highlight_record", highlight_record},
        {"highlight_get", highlight_get},
        {"highlights_list_by_vod", highlights_list_by_vod},
        {"highlights_list_by_player", highlights_list_by_player},
        {"highlights_list_trending", highlights_list_trending},
        {"clips_list_pending", clips_list_pending},
        {"clip_set_approval", clip_set_approval},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_highlights_table", ensure_highlights_table}};
    static constexpr ModuleDescriptor kModule{"media_highlights", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
