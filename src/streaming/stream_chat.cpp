/*
 * Stores the lines of live chats in MySQL and reads them back. A post passes its text checks, the
 * session, the ban, the rate and the banned words before the author's display values are looked
 * up; the line is then inserted and its time read back, so the answer has the same shape as a
 * history line. History has two statements: one continues after a known id, the other takes the
 * newest lines. Both commands validate the stream id first and make sure the chat table exists
 * before they query it.
 */
#include "streaming/stream_chat.hpp"

#include <algorithm>
#include <optional>

#include "accounts/antibot.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "social/profile_columns.hpp"
#include "staff/content_policy.hpp"
#include "streaming/stream_moderation.hpp"

namespace qzn {

namespace {

// The width of the `stream_id` column. Only ASCII passes validate_stream_id, so bytes and
// characters come to the same count.
constexpr std::size_t kMaxStreamIdBytes = 64;
// Counted through utf8_length rather than in bytes: 500 times "é" is 1000 bytes of UTF-8 and still
// passes.
constexpr std::size_t kMaxLineChars = 500;
// The widest avatar address a line keeps; a longer one is left out rather
// than failing the insert.
constexpr std::size_t kMaxAvatarChars = 512;
constexpr std::uint32_t kDefaultHistory = 80;
constexpr std::uint32_t kMaxHistory = 200;

constexpr std::string_view kCreateChatTable =
    "CREATE TABLE IF NOT EXISTS `stream_chat_messages` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`stream_id` VARCHAR(64) NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`pseudo` VARCHAR(64) NOT NULL, "
    "`avatar_url` VARCHAR(512) NULL DEFAULT NULL, "
    "`content` TEXT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_stream_chat_stream_id` (`stream_id`, `id`), "
    "KEY `idx_stream_chat_user_id` (`user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The display name is the author's current nickname when it is not blank,
// else the name stored with the line; the style comes from the author's
// newest profile row, so each line comes back once.
constexpr std::string_view kHistoryColumns =
    "SELECT m.id, m.stream_id, m.user_id, COALESCE(NULLIF(TRIM(u.nickname), ''), m.pseudo) AS pseudo, "
    "m.avatar_url, up.username_style, m.content, DATE_FORMAT(m.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at ";
const std::string kHistorySince = fmt::format(
    "{}FROM stream_chat_messages m LEFT JOIN users u ON u.id = m.user_id{} "
    "WHERE m.stream_id = ? AND m.id > ? ORDER BY m.id ASC LIMIT ?",
    kHistoryColumns, kNewestProfileJoin);
// The inner query picks the newest lines, which needs descending order; the outer one puts them
// back in reading order. With ids 1 to 100 and limit 80 the answer is 21 to 100, ascending.
const std::string kHistoryLatest = fmt::format(
    "{}FROM (SELECT * FROM stream_chat_messages WHERE stream_id = ? ORDER BY id DESC LIMIT ?) m "
    "LEFT JOIN users u ON u.id = m.user_id{} ORDER BY m.id ASC",
    kHistoryColumns, kNewestProfileJoin);

// A user banned from the chat of the stream's streamer.
constexpr std::string_view kBannedFromStream =
    "SELECT 1 FROM `streams` s JOIN `stream_bans` b ON b.streamer_id = s.streamer_user_id AND b.banned_user_id = ? "
    "WHERE s.stream_id = ? LIMIT 1";
constexpr std::string_view kAuthorAvatar =
    "SELECT avatar_url FROM user_profiles WHERE user_id = ? ORDER BY id DESC LIMIT 1";
constexpr std::string_view kAuthorStyle =
    "SELECT username_style FROM user_profiles WHERE user_id = ? ORDER BY id DESC LIMIT 1";
// A blank nickname becomes NULL, which author_text reads as absent, so stream_chat_post keeps the
// username.
constexpr std::string_view kAuthorNickname = "SELECT NULLIF(TRIM(nickname), '') FROM users WHERE id = ? LIMIT 1";
// `created_at` is left to the column's default: the time is the database's, and kLineTime fetches
// it afterwards.
constexpr std::string_view kInsertLine =
    "INSERT INTO stream_chat_messages (stream_id, user_id, pseudo, avatar_url, content) VALUES (?, ?, ?, ?, ?)";
// The same format as in kHistoryColumns, so a line carries the same time text in the answer to its
// post and in the history.
constexpr std::string_view kLineTime =
    "SELECT DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') FROM stream_chat_messages WHERE id = ?";

constexpr Logger kLog{"stream-chat"};

// Explicit ranges rather than isalnum, whose answer depends on the locale. The bytes of a
// non-ASCII character match none of them, so such an id is refused.
bool is_stream_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_';
}

// One stored line as the chat shows it; the ids travel as texts.
struct StreamChatLine {
    std::string id;
    std::string stream_id;
    std::string user_id;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::optional<std::string> username_style;
    std::string content;
    std::string created_at;
};
constexpr std::string_view record_name(const StreamChatLine*) {
    return "StreamChatLine";
}
template <typename V, typename R>
requires same_record<R, StreamChatLine>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("stream_id", r.stream_id);
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("username_style", r.username_style);
    v.field("content", r.content);
    v.field("created_at", r.created_at);
}

// Reads by column name: the aliases in kHistoryColumns have to stay in step with the names used
// here.
StreamChatLine read_chat_line(const db::Row& row) {
    StreamChatLine line;
    line.id = std::to_string(i64_or(row, "id"));
    line.stream_id = str_or(row, "stream_id");
    line.user_id = std::to_string(i32_or(row, "user_id"));
    line.pseudo = str_or(row, "pseudo");
    line.avatar_url = opt_str_or_none(row, "avatar_url");
    line.username_style = opt_str_or_none(row, "username_style");
    line.content = str_or(row, "content");
    line.created_at = str_or(row, "created_at");
    return line;
}

struct StreamChatHistoryArgs {
    std::string stream_id;
    std::optional<std::string> since_id;
    std::optional<std::uint32_t> limit;
};
constexpr std::string_view record_name(const StreamChatHistoryArgs*) {
    return "StreamChatHistoryArgs";
}
template <typename V, typename R>
requires same_record<R, StreamChatHistoryArgs>
void visit(V& v, R& r) {
    v.field("streamId", r.stream_id);
    v.field("sinceId", r.since_id);
    v.field("limit", r.limit);
}

// The session is checked after the line itself (Needs::None, the token as
// a field).
struct StreamChatPostArgs {
    SessionToken token;
    std::string stream_id;
    std::string content;
};
constexpr std::string_view record_name(const StreamChatPostArgs*) {
    return "StreamChatPostArgs";
}
template <typename V, typename R>
requires same_record<R, StreamChatPostArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("streamId", r.stream_id);
    v.field("content", r.content);
}

// One optional text of the author's rows; a failing read leaves it out.
std::optional<std::string> author_text(Ctx& ctx, std::string_view sql, std::int32_t user_id, std::string_view what) {
    // Two levels of optional: the outer one is empty when the read failed, the inner one when
    // there is no row or the column is NULL. Callers see both as an absent text.
    auto found = best_effort(kLog, what, [&]() -> std::optional<std::string> {
        auto row = ctx.db().query_one(sql, user_id);
        if (!row || row->is_null(0)) return std::nullopt;
        return row->str(0);
    });
    return found ? *found : std::nullopt;
}

// Fails closed: a ban that cannot be checked keeps the line out.
void refuse_banned_author(Ctx& ctx, std::string_view stream_id, std::int32_t user_id) {
    // The bans live with the moderation tables, which a fresh database has
    // only once some moderation command has run.
    ensure_stream_moderation_tables(ctx);
    // The user id is bound before the stream id because its placeholder stands in the JOIN, ahead
    // of the WHERE.
    const auto banned = db_step("stream_chat_post ban check",
                                [&] { return ctx.db().query_one(kBannedFromStream, user_id, stream_id).has_value(); });
    if (banned) fail("Tu es banni du chat de cette chaîne.");
}

std::vector<StreamChatLine> stream_chat_history(Ctx& ctx, const Caller&, const StreamChatHistoryArgs& r) {
    const auto stream_id = validate_stream_id(r.stream_id);
    // Absent gives 80, 0 gives 1 and 500 gives 200.
    const auto limit = std::clamp(r.limit.value_or(kDefaultHistory), std::uint32_t{1}, kMaxHistory);
    ctx.require_db();
    ensure_stream_chat_table(ctx);
    ensure_username_style_column(ctx);
    // A blank `sinceId` counts as none and selects the newest lines, whereas "0" is a real id and
    // reads the chat from its first line.
    const std::string since_text(trim_ws(r.since_id.value_or("")));
    std::optional<std::int64_t> since;
    if (!since_text.empty()) {
        since = parse_decimal_i64(since_text);
        if (!since) fail("since_id invalide");
    }
    const auto rows = db_step("stream_chat_history", [&] {
        return since ? ctx.db().query(kHistorySince, stream_id, *since, limit)
                     : ctx.db().query(kHistoryLatest, stream_id, limit);
    });
    std::vector<StreamChatLine> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read_chat_line(row));
    return out;
}

StreamChatLine stream_chat_post(Ctx& ctx, const Caller&, const StreamChatPostArgs& r) {
    StreamChatLine line;
    // The checks that need neither session nor database come first, so a malformed line is refused
    // without touching either.
    line.stream_id = validate_stream_id(r.stream_id);
    const auto content = trim_ws(r.content);
    if (content.empty()) fail("Message vide");
    if (utf8_length(content) > kMaxLineChars) fail("Message trop long (max {} caractères)", kMaxLineChars);
    line.content = std::string(content);
    const auto author = require_session_entry(ctx, r.token);
    const auto user_id = author.user_id;
    line.user_id = std::to_string(user_id);
    // The fallback name; a nickname that is not blank replaces it further down, before the insert,
    // so the row and the answer agree.
    line.pseudo = author.username;
    ctx.require_db();
    ensure_stream_chat_table(ctx);
    // Needs the session's user id. It stands before the rate and word checks, so a banned author's
    // line reaches neither of them.
    refuse_banned_author(ctx, line.stream_id, user_id);
    check_action_rate(ctx, user_id, ActionKind::DmSend);
    check_banned_words(ctx, user_id, "chat_live", line.stream_id, line.content);

    line.avatar_url = author_text(ctx, kAuthorAvatar, user_id, "avatar");
    // Dropped from the row and from the answer alike, since both are made from `line`.
    if (line.avatar_url && utf8_length(*line.avatar_url) > kMaxAvatarChars) line.avatar_url.reset();
    // The column has to exist before kAuthorStyle selects it. The style is only answered, not
    // stored with the line; the history reads it from the profile again.
    ensure_username_style_column(ctx);
    line.username_style = author_text(ctx, kAuthorStyle, user_id, "username style");
    if (auto nickname = author_text(ctx, kAuthorNickname, user_id, "nickname")) line.pseudo = *nickname;

    // The new id is read from the insert's own result, so a line posted by someone else at the
    // same moment cannot be mistaken for this one.
    const auto id = static_cast<std::int64_t>(db_step("stream_chat_post insert", [&] {
        return ctx.db()
            .exec(kInsertLine, line.stream_id, user_id, line.pseudo, line.avatar_url, line.content)
            .last_insert_id;
    }));
    line.id = std::to_string(id);
    line.created_at = db_step("stream_chat_post read", [&] {
        auto row = ctx.db().query_one(kLineTime, id);
        // Raised as a database error so that a missing row takes the same path through db_step as
        // a failed query.
        if (!row || row->is_null(0)) throw db::DbError("no row");
        return row->str(0);
    });
    return line;
}

}  // namespace

std::string validate_stream_id(std::string_view raw) {
    // Trimmed before the checks, and the trimmed form is returned: callers have to query with the
    // result, not with the raw text.
    const auto id = trim_ws(raw);
    if (id.empty()) fail("stream_id requis");
    if (id.size() > kMaxStreamIdBytes) fail("stream_id trop long (max {})", kMaxStreamIdBytes);
    if (!std::all_of(id.begin(), id.end(), is_stream_id_char)) fail("stream_id contient des caractères invalides");
    return std::string(id);
}

void ensure_stream_chat_table(Ctx& ctx) {
    // Both commands call this each time; ensure_once keeps the creation itself from being
    // repeated.
    ensure_once(ctx, "stream_chat", [&] {
        auto conn = ctx.db().acquire();
        db_step("stream_chat_messages create", [&] { return exec_schema_change(*conn, kCreateChatTable); });
    });
}

const ModuleDescriptor& stream_chat_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "stream_chat_history", .fn = bind<stream_chat_history>(), .needs = Needs::None},
        {.name = "stream_chat_post", .fn = bind<stream_chat_post>(), .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_stream_chat_table", ensure_stream_chat_table}};
    static constexpr ModuleDescriptor kModule{"stream_chat", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
