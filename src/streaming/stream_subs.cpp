#include "streaming/stream_subs.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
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

struct StreamSubsCue {
    std::int64_t id = 0;
    std::int64_t stream_id = 0;
    std::string source_lang;
    std::string text;
    std::int64_t ts_start_ms = 0;
    std::int64_t ts_end_ms = 0;
};
constexpr std::string_view record_name(const StreamSubsCue*) {
    return "StreamSubsCue";
}
template <typename V, typename R>
requires same_record<R, StreamSubsCue>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("stream_id", r.stream_id);
    v.field("source_lang", r.source_lang);
    v.field("text", r.text);
    v.field("ts_start_ms", r.ts_start_ms);
    v.field("ts_end_ms", r.ts_end_ms);
}

StreamSubsCue cue_of(const db::Row& row) {
    return StreamSubsCue{i64_or(row, "id"),   i64_or(row, "stream_id"),   str_or(row, "source_lang"),
                         str_or(row, "text"), i64_or(row, "ts_start_ms"), i64_or(row, "ts_end_ms")};
}

// A cue with its translation, or null: none asked for, the cue already in
// that language, no translator, or a translation that failed.
struct StreamSubsTranslatedCue {
    StreamSubsCue cue;
    std::optional<std::string> translation;
};
constexpr std::string_view record_name(const StreamSubsTranslatedCue*) {
    return "StreamSubsTranslatedCue";
}
template <typename V, typename R>
requires same_record<R, StreamSubsTranslatedCue>
void visit(V& v, R& r) {
    v.field("cue", r.cue);
    v.field("translation", r.translation);
}

struct StreamSubsLiveCues {
    std::int64_t stream_id = 0;
    std::string target_lang;
    std::vector<StreamSubsTranslatedCue> cues;
    std::int64_t latest_ts_start_ms = 0;
};
constexpr std::string_view record_name(const StreamSubsLiveCues*) {
    return "StreamSubsLiveCues";
}
template <typename V, typename R>
requires same_record<R, StreamSubsLiveCues>
void visit(V& v, R& r) {
    v.field("stream_id", r.stream_id);
    v.field("target_lang", r.target_lang);
    v.field("cues", r.cues);
    v.field("latest_ts_start_ms", r.latest_ts_start_ms);
}

struct StreamSubsTrack {
    std::int64_t id = 0;
    std::int64_t stream_id = 0;
    std::string lang;
    std::string format;
    std::int32_t is_source = 0;  // 0 or 1
    std::string created_at;
};
constexpr std::string_view record_name(const StreamSubsTrack*) {
    return "StreamSubsTrack";
}
template <typename V, typename R>
requires same_record<R, StreamSubsTrack>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("stream_id", r.stream_id);
    v.field("lang", r.lang);
    v.field("format", r.format);
    v.field("is_source", r.is_source);
    v.field("created_at", r.created_at);
}

std::optional<std::string> translation_of(Ctx& ctx, const db::Row& row, std::string_view target) {
    const auto source = str_or(row, "source_lang");
    if (target.empty() || target == "auto" || target == source) return std::nullopt;
    const auto& translate = ctx.runtime().upkeep.translate_text;
    if (!translate) return std::nullopt;
    auto text = best_effort(kLog, "translate", [&] { return translate(ctx, str_or(row, "text"), source, target); });
    return text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
}

// The token is read first, the session checked once the whole record is read.
struct StreamSubsPushCueArgs {
    SessionToken token;
    std::int64_t stream_id = 0;
    std::string source_lang;
    std::string text;
    std::int64_t ts_start_ms = 0;
    std::int64_t ts_end_ms = 0;
};
constexpr std::string_view record_name(const StreamSubsPushCueArgs*) {
    return "StreamSubsPushCueArgs";
}
template <typename V, typename R>
requires same_record<R, StreamSubsPushCueArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("streamId", r.stream_id);
    v.field("sourceLang", r.source_lang);
    v.field("text", r.text);
    v.field("tsStartMs", r.ts_start_ms);
    v.field("tsEndMs", r.ts_end_ms);
}

struct StreamSubsLiveRecentArgs {
    SessionToken token;
    std::int64_t stream_id = 0;
    std::string target_lang;
    std::int64_t since_ts_ms = 0;
    std::optional<std::int32_t> limit;
};
constexpr std::string_view record_name(const StreamSubsLiveRecentArgs*) {
    return "StreamSubsLiveRecentArgs";
}
template <typename V, typename R>
requires same_record<R, StreamSubsLiveRecentArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("streamId", r.stream_id);
    v.field("targetLang", r.target_lang);
    v.field("sinceTsMs", r.since_ts_ms);
    v.field("limit", r.limit);
}

struct StreamSubsEditCueArgs {
    SessionToken token;
    std::int64_t cue_id = 0;
    std::string new_text;
};
constexpr std::string_view record_name(const StreamSubsEditCueArgs*) {
    return "StreamSubsEditCueArgs";
}
template <typename V, typename R>
requires same_record<R, StreamSubsEditCueArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("cueId", r.cue_id);
    v.field("newText", r.new_text);
}

struct StreamSubsStreamArgs {
    SessionToken token;
    std::int64_t stream_id = 0;
};
constexpr std::string_view record_name(const StreamSubsStreamArgs*) {
    return "StreamSubsStreamArgs";
}
template <typename V, typename R>
requires same_record<R, StreamSubsStreamArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("streamId", r.stream_id);
}

// Also given as an array of its fields in order.
struct ArchiveSaveInput {
    std::int64_t stream_id = 0;
    std::string lang;
    std::string format;
    std::string payload;
    bool is_source = false;
};
constexpr std::string_view record_name(const ArchiveSaveInput*) {
    return "ArchiveSaveInput";
}
constexpr bool positional_form(const ArchiveSaveInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, ArchiveSaveInput>
void visit(V& v, R& r) {
    v.field("stream_id", r.stream_id);
    v.field("lang", r.lang);
    v.field("format", r.format);
    v.field("payload", r.payload);
    v.field("is_source", r.is_source);
}

struct StreamSubsArchiveSaveArgs {
    SessionToken token;
    ArchiveSaveInput input;
};
constexpr std::string_view record_name(const StreamSubsArchiveSaveArgs*) {
    return "StreamSubsArchiveSaveArgs";
}
template <typename V, typename R>
requires same_record<R, StreamSubsArchiveSaveArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

struct StreamSubsArchiveGetArgs {
    SessionToken token;
    std::int64_t stream_id = 0;
    std::string lang;
    std::string format;
};
constexpr std::string_view record_name(const StreamSubsArchiveGetArgs*) {
    return "StreamSubsArchiveGetArgs";
}
template <typename V, typename R>
requires same_record<R, StreamSubsArchiveGetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("streamId", r.stream_id);
    v.field("lang", r.lang);
    v.field("format", r.format);
}

std::int64_t stream_subs_push_cue(Ctx& ctx, const Caller& me, const StreamSubsPushCueArgs& r) {
    const auto stream_id = r.stream_id;
    const auto& source_lang = r.source_lang;
    const auto start = r.ts_start_ms;
    const auto end = r.ts_end_ms;
    const auto pusher = me.user_id;
    ctx.require_db();
    ensure_stream_subs_tables(ctx);
    const auto text = trim_ws(r.text);
    if (text.empty()) fail("Texte de cue vide.");
    if (utf8_length(text) > kMaxCueChars) fail("Cue trop longue (max {} caractères).", kMaxCueChars);
    if (end <= start) fail("ts_end_ms doit être > ts_start_ms.");
    require_text_within("sourceLang", trim_ws(source_lang), kLangChars);
    const auto id = db_step("cue insert", [&] {
        return ctx.db().exec(kInsertCue, stream_id, trim_ws(source_lang), text, start, end, pusher).last_insert_id;
    });
    return static_cast<std::int64_t>(id);
}

StreamSubsLiveCues stream_subs_live_recent(Ctx& ctx, const Caller&, const StreamSubsLiveRecentArgs& r) {
    const auto stream_id = r.stream_id;
    const auto since = r.since_ts_ms;
    ctx.require_db();
    ensure_stream_subs_tables(ctx);
    const auto page = std::clamp(r.limit.value_or(kDefaultPage), std::int32_t{1}, kMaxPage);
    auto rows = db_step("cues fetch", [&] {
        auto found = ctx.db().query(kRecentCues, stream_id, since, page);
        if (found.size() == static_cast<std::size_t>(page)) {
            const auto& last = found.back();
            auto rest = ctx.db().query(kSameStartCues, stream_id, i64_or(last, "ts_start_ms"), i64_or(last, "id"));
            for (auto& row : rest) found.push_back(std::move(row));
        }
        return found;
    });
    StreamSubsLiveCues out;
    out.stream_id = stream_id;
    out.target_lang = std::string(trim_ws(r.target_lang));
    out.cues.reserve(rows.size());
    for (const auto& row : rows) out.cues.push_back({cue_of(row), translation_of(ctx, row, out.target_lang)});
    out.latest_ts_start_ms = rows.empty() ? since : i64_or(rows.back(), "ts_start_ms");
    return out;
}

Nothing stream_subs_edit_cue(Ctx& ctx, const Caller& me, const StreamSubsEditCueArgs& r) {
    const auto cue_id = r.cue_id;
    const auto editor = me.user_id;
    ctx.require_db();
    ensure_stream_subs_tables(ctx);
    const auto text = trim_ws(r.new_text);
    if (text.empty() || utf8_length(text) > kMaxCueChars) fail("Texte de cue invalide.");
    const auto cue = db_step("cue edit", [&] { return ctx.db().query_one(kCuePusher, cue_id); });
    if (!cue) fail("Cue introuvable.");
    if (opt_i32_or_none(*cue, "pushed_by") != editor) fail(std::string(kAuthorOnly));
    const auto matched =
        db_step("cue edit", [&] { return ctx.db().exec(kEditCue, text, editor, cue_id, editor).affected_rows; });
    if (matched == 0) fail("Cue introuvable.");
    return nullptr;
}

std::vector<StreamSubsTrack> stream_subs_archive_list(Ctx& ctx, const Caller&, const StreamSubsStreamArgs& r) {
    ctx.require_db();
    ensure_stream_subs_tables(ctx);
    const auto rows = db_step("tracks list", [&] { return ctx.db().query(kListTracks, r.stream_id); });
    std::vector<StreamSubsTrack> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        out.push_back(StreamSubsTrack{i64_or(row, "id"), i64_or(row, "stream_id"), str_or(row, "lang"),
                                      str_or(row, "format"), static_cast<std::int8_t>(i64_or(row, "is_source")),
                                      str_or(row, "created_at")});
    }
    return out;
}

std::int64_t stream_subs_archive_save(Ctx& ctx, const Caller& me, const StreamSubsArchiveSaveArgs& r) {
    const auto& input = r.input;
    const auto stream_id = input.stream_id;
    const auto& payload = input.payload;
    const auto is_source = input.is_source;
    const auto saver = me.user_id;
    ctx.require_db();
    ensure_stream_subs_tables(ctx);
    const auto format = normalized_format(input.format);
    if (format != "srt" && format != "vtt") fail("Format inconnu : {} (srt|vtt).", format);
    if (payload.size() > kMaxPayloadBytes) fail("Payload trop volumineux (max 2 Mo).");
    const auto lang = trim_ws(input.lang);
    if (lang.empty()) fail("Langue requise.");
    const auto track = db_step("track upsert", [&] {
        ctx.db().exec(kUpsertTrack, stream_id, lang, format, is_source, payload, saver);
        return ctx.db().query_one(kTrackSaver, stream_id, lang, format);
    });
    if (!track || opt_i32_or_none(*track, "saved_by") != saver) fail(std::string(kAuthorOnly));
    return i64_or(*track, "id");
}

std::string stream_subs_archive_get(Ctx& ctx, const Caller&, const StreamSubsArchiveGetArgs& r) {
    ctx.require_db();
    ensure_stream_subs_tables(ctx);
    const auto track = db_step("track fetch", [&] {
        return ctx.db().query_one(kTrackPayload, r.stream_id, trim_ws(r.lang), normalized_format(r.format));
    });
    if (!track) fail("Piste de sous-titres introuvable.");
    return str_or(*track, "payload");
}

}  // namespace

void ensure_stream_subs_tables(Ctx& ctx) {
    ensure_once(ctx, "stream_subs", [&] {
        auto conn = ctx.db().acquire();
        db_step("stream_subtitle_cues create", [&] {
            exec_schema_change(*conn, kCreateCues);
            exec_schema_change(*conn, kAddCuePusher);
        });
        db_step("stream_subtitle_tracks create", [&] {
            exec_schema_change(*conn, kCreateTracks);
            exec_schema_change(*conn, kAddTrackSaver);
        });
    });
}

const ModuleDescriptor& stream_subs_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "stream_subs_push_cue", .fn = bind<stream_subs_push_cue>(), .needs = Needs::Session},
        {.name = "stream_subs_live_recent", .fn = bind<stream_subs_live_recent>(), .needs = Needs::Session},
        {.name = "stream_subs_edit_cue", .fn = bind<stream_subs_edit_cue>(), .needs = Needs::Session},
        {.name = "stream_subs_archive_list", .fn = bind<stream_subs_archive_list>(), .needs = Needs::Session},
        {.name = "stream_subs_archive_save", .fn = bind<stream_subs_archive_save>(), .needs = Needs::Session},
        {.name = "stream_subs_archive_get", .fn = bind<stream_subs_archive_get>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_stream_subs_tables", ensure_stream_subs_tables}};
    static constexpr ModuleDescriptor kModule{"stream_subs", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
