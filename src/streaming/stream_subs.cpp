#include "streaming/stream_subs.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"stream-subs"};

constexpr std::size_t kMaxCueChars = 1500;
// The width of `source_lang`.
constexpr std::size_t kLangChars = 8;
constexpr std::size_t kMaxPayloadBytes = 2 * 1024 * 1024;
constexpr std::int32_t kDefaultPage = 20;
constexpr std::int32_t kMaxPage = 60;

constexpr std::string_view kCreateCues =
    "CREATE TABLE IF NOT EXISTS `stream_subtitle_cues` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`stream_id` BIGINT NOT NULL, "
    "`source_lang` VARCHAR(8) NOT NULL, "
    "`text` TEXT NOT NULL, "
    "`ts_start_ms` BIGINT NOT NULL, "
    "`ts_end_ms` BIGINT NOT NULL, "
    "`edited_at` DATETIME NULL DEFAULT NULL, "
    "`edited_by` INT NULL DEFAULT NULL, "
    "`pushed_by` INT NULL DEFAULT NULL, "
    "`created_at` DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "KEY `idx_subs_stream_recent` (`stream_id`, `ts_start_ms`), "
    "KEY `idx_subs_created` (`stream_id`, `created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Language codes keep their case: "FR" and "fr" name two tracks.
constexpr std::string_view kCreateTracks =
    "CREATE TABLE IF NOT EXISTS `stream_subtitle_tracks` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`stream_id` BIGINT NOT NULL, "
    "`lang` VARCHAR(8) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL, "
    "`format` VARCHAR(8) NOT NULL, "
    "`is_source` TINYINT NOT NULL DEFAULT 0, "
    "`payload` MEDIUMTEXT NOT NULL, "
    "`saved_by` INT NULL DEFAULT NULL, "
    "`created_at` DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uniq_track` (`stream_id`, `lang`, `format`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Tables made before cues and tracks kept their author; their old rows have
// none, and nobody may change them.
constexpr std::string_view kAddCuePusher =
    "ALTER TABLE `stream_subtitle_cues` ADD COLUMN IF NOT EXISTS `pushed_by` INT NULL DEFAULT NULL";
constexpr std::string_view kAddTrackSaver =
    "ALTER TABLE `stream_subtitle_tracks` ADD COLUMN IF NOT EXISTS `saved_by` INT NULL DEFAULT NULL";

constexpr std::string_view kInsertCue =
    "INSERT INTO stream_subtitle_cues (stream_id, source_lang, text, ts_start_ms, ts_end_ms, pushed_by) VALUES (?, "
    "?, ?, ?, ?, ?)";
constexpr std::string_view kCueColumns = "SELECT id, stream_id, source_lang, text, ts_start_ms, ts_end_ms ";
const std::string kRecentCues = fmt::format(
    "{}FROM stream_subtitle_cues WHERE stream_id = ? AND ts_start_ms > ? ORDER BY ts_start_ms ASC, id "
    "ASC LIMIT ?",
    kCueColumns);
// The rest of a full page's last start time, so that the next page (which
// starts after it) loses none of them.
const std::string kSameStartCues = fmt::format(
    "{}FROM stream_subtitle_cues WHERE stream_id = ? AND ts_start_ms = ? AND id > ? ORDER BY id ASC", kCueColumns);
constexpr std::string_view kCuePusher = "SELECT pushed_by FROM stream_subtitle_cues WHERE id = ? LIMIT 1";
constexpr std::string_view kEditCue =
    "UPDATE stream_subtitle_cues SET text = ?, edited_at = NOW(), edited_by = ? WHERE id = ? AND pushed_by = ?";

constexpr std::string_view kListTracks =
    "SELECT id, stream_id, lang, format, is_source, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM stream_subtitle_tracks WHERE stream_id = ? ORDER BY is_source DESC, lang ASC, format ASC LIMIT 64";
// A new track, or the saver's own track replaced; another author's track is
// left as it was (the caller then reads who saved it).
constexpr std::string_view kUpsertTrack =
    "INSERT INTO stream_subtitle_tracks (stream_id, lang, format, is_source, payload, saved_by) VALUES (?, ?, ?, ?, "
    "?, ?) ON DUPLICATE KEY UPDATE payload = IF(saved_by = VALUES(saved_by), VALUES(payload), payload), is_source = "
    "IF(saved_by = VALUES(saved_by), VALUES(is_source), is_source)";
constexpr std::string_view kTrackSaver =
    "SELECT id, saved_by FROM stream_subtitle_tracks WHERE stream_id = ? AND lang = ? AND format = ? LIMIT 1";
constexpr std::string_view kTrackPayload =
    "SELECT payload FROM stream_subtitle_tracks WHERE stream_id = ? AND lang = ? AND format = ? LIMIT 1";

constexpr std::string_view kAuthorOnly = "Seul l'auteur peut modifier ces sous-titres.";

std::string normalized_format(std::string_view format) {
    return to_lower_unicode(trim_ws(format));
}

json cue_json(const db::Row& row) {
    json cue = json::object();
    cue["id"] = i64_or(row, "id");
    cue["stream_id"] = i64_or(row, "stream_id");
    cue["source_lang"] = str_or(row, "source_lang");
    cue["text"] = str_or(row, "text");
    cue["ts_start_ms"] = i64_or(row, "ts_start_ms");
    cue["ts_end_ms"] = i64_or(row, "ts_end_ms");
    return cue;
}

// A cue's translation, or null: none asked for, the cue already in that
// language, no translator, or a translation that failed.
json translation_of(Ctx& ctx, const db::Row& row, std::string_view target) {
    const auto source = str_or(row, "source_lang");
    if (target.empty() || target == "auto" || target == source) return nullptr;
    const auto& translate = ctx.runtime().upkeep.translate_text;
    if (!translate) return nullptr;
    auto text = best_effort(kLog, "translate", [&] { return translate(ctx, str_or(row, "text"), source, target); });
    return text ? json(std::move(*text)) : json(nullptr);
}

json stream_subs_push_cue(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto stream_id = a.i64("streamId");
    const auto source_lang = a.str("sourceLang");
    const auto raw_text = a.str("text");
    const auto start = a.i64("tsStartMs");
    const auto end = a.i64("tsEndMs");
    const auto pusher = require_session(ctx, token);
    ctx.require_db();
    ensure_stream_subs_tables(ctx);
    const auto text = trim_ws(raw_text);
    if (text.empty()) fail("Texte de cue vide.");
    if (utf8_length(text) > kMaxCueChars) fail("Cue trop longue (max {} caractères).", kMaxCueChars);
    if (end <= start) fail("ts_end_ms doit être > ts_start_ms.");
    require_text_within("sourceLang", trim_ws(source_lang), kLangChars);
    const auto id = db_step("cue insert", [&] {
        return ctx.db().exec(kInsertCue, stream_id, trim_ws(source_lang), text, start, end, pusher).last_insert_id;
    });
    return static_cast<std::int64_t>(id);
}

json stream_subs_live_recent(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto stream_id = a.i64("streamId");
    const auto raw_target = a.str("targetLang");
    const auto since = a.i64("sinceTsMs");
    const auto limit = a.opt_i32("limit");
    require_session(ctx, token);
    ctx.require_db();
    ensure_stream_subs_tables(ctx);
    const auto page = std::clamp(limit.value_or(kDefaultPage), std::int32_t{1}, kMaxPage);
    auto rows = db_step("cues fetch", [&] {
        auto found = ctx.db().query(kRecentCues, stream_id, since, page);
        if (found.size() == static_cast<std::size_t>(page)) {
            const auto& last = found.back();
            auto rest = ctx.db().query(kSameStartCues, stream_id, i64_or(last, "ts_start_ms"), i64_or(last, "id"));
            for (auto& row : rest) found.push_back(std::move(row));
        }
        return found;
    });
    const auto target = std::string(trim_ws(raw_target));
    json cues = json::array();
    for (const auto& row : rows)
        cues.push_back({{"cue", cue_json(row)}, {"translation", translation_of(ctx, row, target)}});
    json out = json::object();
    out["stream_id"] = stream_id;
    out["target_lang"] = target;
    out["cues"] = std::move(cues);
    out["latest_ts_start_ms"] = rows.empty() ? since : i64_or(rows.back(), "ts_start_ms");
    return out;
}

json stream_subs_edit_cue(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto cue_id = a.i64("cueId");
    const auto raw_text = a.str("newText");
    const auto editor = require_session(ctx, token);
    ctx.require_db();
    ensure_stream_subs_tables(ctx);
    const auto text = trim_ws(raw_text);
    if (text.empty() || utf8_length(text) > kMaxCueChars) fail("Texte de cue invalide.");
    const auto cue = db_step("cue edit", [&] { return ctx.db().query_one(kCuePusher, cue_id); });
    if (!cue) fail("Cue introuvable.");
    if (opt_i32_or_none(*cue, "pushed_by") != editor) fail(std::string(kAuthorOnly));
    const auto matched =
        db_step("cue edit", [&] { return ctx.db().exec(kEditCue, text, editor, cue_id, editor).affected_rows; });
    if (matched == 0) fail("Cue introuvable.");
    return nullptr;
}

json stream_subs_archive_list(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto stream_id = a.i64("streamId");
    require_session(ctx, token);
    ctx.require_db();
    ensure_stream_subs_tables(ctx);
    const auto rows = db_step("tracks list", [&] { return ctx.db().query(kListTracks, stream_id); });
    json out = json::array();
    for (const auto& row : rows) {
        json track = json::object();
        track["id"] = i64_or(row, "id");
        track["stream_id"] = i64_or(row, "stream_id");
        track["lang"] = str_or(row, "lang");
        track["format"] = str_or(row, "format");
        track["is_source"] = static_cast<std::int8_t>(i64_or(row, "is_source"));
        track["created_at"] = str_or(row, "created_at");
        out.push_back(std::move(track));
    }
    return out;
}

json stream_subs_archive_save(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto input = a.object("input", "ArchiveSaveInput", {"stream_id", "lang", "format", "payload", "is_source"});
    const auto stream_id = input.i64("stream_id");
    const auto raw_lang = input.str("lang");
    const auto raw_format = input.str("format");
    const auto payload = input.str("payload");
    const auto is_source = input.boolean("is_source");
    const auto saver = require_session(ctx, token);
    ctx.require_db();
    ensure_stream_subs_tables(ctx);
    const auto format = normalized_format(raw_format);
    if (format != "srt" && format != "vtt") fail("Format inconnu : {} (srt|vtt).", format);
    if (payload.size() > kMaxPayloadBytes) fail("Payload trop volumineux (max 2 Mo).");
    const auto lang = trim_ws(raw_lang);
    if (lang.empty()) fail("Langue requise.");
    const auto track = db_step("track upsert", [&] {
        ctx.db().exec(kUpsertTrack, stream_id, lang, format, is_source, payload, saver);
        return ctx.db().query_one(kTrackSaver, stream_id, lang, format);
    });
    if (!track || opt_i32_or_none(*track, "saved_by") != saver) fail(std::string(kAuthorOnly));
    return i64_or(*track, "id");
}

json stream_subs_archive_get(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto stream_id = a.i64("streamId");
    const auto raw_lang = a.str("lang");
    const auto raw_format = a.str("format");
    require_session(ctx, token);
    ctx.require_db();
    ensure_stream_subs_tables(ctx);
    const auto track = db_step("track fetch", [&] {
        return ctx.db().query_one(kTrackPayload, stream_id, trim_ws(raw_lang), normalized_format(raw_format));
    });
    if (!track) fail("Piste de sous-titres introuvable.");
    return str_or(*track, "payload");
}

}  // namespace

void ensure_stream_subs_tables(Ctx& ctx) {
    ensure_once(ctx, "stream_subs", [&] {
        auto conn = ctx.db().acquire();
        db_step("stream_subtitle_cues create", [&] {
            conn->exec_text(kCreateCues);
            conn->exec_text(kAddCuePusher);
        });
        db_step("stream_subtitle_tracks create", [&] {
            conn->exec_text(kCreateTracks);
            conn->exec_text(kAddTrackSaver);
        });
    });
}

const ModuleDescriptor& stream_subs_module() {
    static constexpr CommandBinding kCommands[] = {
        {"stream_subs_push_cue", stream_subs_push_cue},         {"stream_subs_live_recent", stream_subs_live_recent},
        {"stream_subs_edit_cue", stream_subs_edit_cue},         {"stream_subs_archive_list", stream_subs_archive_list},
        {"stream_subs_archive_save", stream_subs_archive_save}, {"stream_subs_archive_get", stream_subs_archive_get},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_stream_subs_tables", ensure_stream_subs_tables}};
    static constexpr ModuleDescriptor kModule{"stream_subs", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
