#include "staff/admin_violations.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "accounts/access.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "staff/content_policy.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"violations"};

// The head of the list; the optional filters follow in a fixed order, each a
// constant fragment, so the statement only ever names the conditions given
// (and each filter can use its own index).
constexpr std::string_view kListHead =
    "SELECT v.id, v.user_id, u.username AS user_pseudo, v.source_type, v.source_ref, "
    "v.matched_word, v.matched_lang, v.content_excerpt, v.action_taken, "
    "DATE_FORMAT(v.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM `moderation_violations` v LEFT JOIN `users` u ON u.id = v.user_id "
    "WHERE v.created_at > (NOW() - INTERVAL ? DAY)";
constexpr std::string_view kViolationsByUser = " AND v.user_id = ?";
constexpr std::string_view kViolationsBySource = " AND v.source_type = ?";
constexpr std::string_view kByWord = " AND v.matched_word = ?";
constexpr std::string_view kListTail = " ORDER BY v.created_at DESC LIMIT ?";

constexpr std::int64_t kDefaultListDays = 90;
constexpr std::int64_t kMaxListDays = 3650;
constexpr std::uint32_t kDefaultViolationsLimit = 200;
constexpr std::uint32_t kMaxViolationsLimit = 2000;

constexpr std::int64_t kDefaultScanDays = 30;
constexpr std::int64_t kMaxScanDays = 365;
constexpr std::uint32_t kDefaultViolationsPerSource = 500;
constexpr std::uint32_t kMinPerSource = 10;
constexpr std::uint32_t kMaxPerSource = 5000;
constexpr std::size_t kExcerptChars = 2000;

// The words as stored, lower-cased by the database; not trimmed, so a word
// stored with blanks around it only matches with them.
constexpr std::string_view kActiveWords = "SELECT LOWER(word) AS w FROM `banned_words` WHERE active = 1";

// Each source answers the same five columns, newest rows of the window first.
struct ScanSource {
    std::string_view label;
    std::string_view sql;
};
constexpr ScanSource kScanSources[] = {
    {"post_body",
     "SELECT CAST(p.id AS CHAR) AS src_ref, p.user_id AS uid, u.username AS pseudo, p.content AS content, "
     "DATE_FORMAT(p.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
     "FROM `posts` p LEFT JOIN `users` u ON u.id = p.user_id "
     "WHERE p.created_at > (NOW() - INTERVAL ? DAY) ORDER BY p.created_at DESC LIMIT ?"},
    {"comment",
     "SELECT CAST(c.id AS CHAR) AS src_ref, c.user_id AS uid, u.username AS pseudo, c.content AS content, "
     "DATE_FORMAT(c.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
     "FROM `post_comments` c LEFT JOIN `users` u ON u.id = c.user_id "
     "WHERE c.created_at > (NOW() - INTERVAL ? DAY) ORDER BY c.created_at DESC LIMIT ?"},
    {"chat_live",
     "SELECT CAST(m.id AS CHAR) AS src_ref, m.user_id AS uid, m.pseudo AS pseudo, m.content AS content, "
     "DATE_FORMAT(m.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
     "FROM `stream_chat_messages` m "
     "WHERE m.created_at > (NOW() - INTERVAL ? DAY) ORDER BY m.created_at DESC LIMIT ?"},
    {"dm",
     "SELECT CAST(m.id AS CHAR) AS src_ref, m.user_id AS uid, m.username AS pseudo, "
     "COALESCE(m.message_text, m.message_html) AS content, "
     "DATE_FORMAT(m.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
     "FROM `channel_messages` m "
     "WHERE m.created_at > (NOW() - INTERVAL ? DAY) ORDER BY m.created_at DESC LIMIT ?"},
    {"party_chat",
     "SELECT CAST(m.id AS CHAR) AS src_ref, m.user_id AS uid, u.username AS pseudo, m.content AS content, "
     "DATE_FORMAT(m.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
     "FROM `party_messages` m LEFT JOIN `users` u ON u.id = m.user_id "
     "WHERE m.created_at > (NOW() - INTERVAL ? DAY) ORDER BY m.created_at DESC LIMIT ?"},
};

// A recent text that holds a banned word, found by the retro-scan.
struct ScanHit {
    std::string source_type;
    std::string source_ref;
    std::int32_t user_id = 0;
    std::optional<std::string> user_pseudo;
    std::string content_excerpt;
    std::string matched_word;
    std::string created_at;
};

constexpr std::string_view record_name(const ScanHit*) {
    return "ScanHit";
}
template <typename V, typename R>
requires same_record<R, ScanHit>
void visit(V& v, R& r) {
    v.field("source_type", r.source_type);
    v.field("source_ref", r.source_ref);
    v.field("user_id", r.user_id);
    v.field("user_pseudo", r.user_pseudo);
    v.field("content_excerpt", r.content_excerpt);
    v.field("matched_word", r.matched_word);
    v.field("created_at", r.created_at);
}

struct ViolationsListArgs {
    AsGivenToken token;
    std::optional<std::int32_t> user_id;
    std::optional<std::string> source;
    std::optional<std::string> word;
    std::optional<std::int64_t> since_days;
    std::optional<std::uint32_t> limit;
};
constexpr std::string_view record_name(const ViolationsListArgs*) {
    return "ViolationsListArgs";
}
template <typename V, typename R>
requires same_record<R, ViolationsListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("userId", r.user_id);
    v.field("source", r.source);
    v.field("word", r.word);
    v.field("sinceDays", r.since_days);
    v.field("limit", r.limit);
}

struct ScanViolationsArgs {
    AsGivenToken token;
    std::optional<std::int64_t> days;
    std::optional<std::uint32_t> per_source_limit;
    std::optional<std::string> focus_word;
};
constexpr std::string_view record_name(const ScanViolationsArgs*) {
    return "ScanViolationsArgs";
}
template <typename V, typename R>
requires same_record<R, ScanViolationsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("days", r.days);
    v.field("perSourceLimit", r.per_source_limit);
    v.field("focusWord", r.focus_word);
}

// What both consoles check once their arguments are read: the pool, the
// moderation tables, then any staff role (token as sent).
void require_violations_console(Ctx& ctx, const SessionToken& token) {
    ctx.require_db();
    ensure_content_policy_schema(ctx);
    require_capability(ctx, token, Capability::ViewModerationLogs);
}

std::string list_statement(bool by_user, bool by_source, bool by_word) {
    std::string sql(kListHead);
    if (by_user) sql += kViolationsByUser;
    if (by_source) sql += kViolationsBySource;
    if (by_word) sql += kByWord;
    sql += kListTail;
    return sql;
}

std::vector<ModerationViolation> admin_violations_list(Ctx& ctx, const Caller&, const ViolationsListArgs& r) {
    const auto& user_id = r.user_id;
    const auto& source = r.source;
    const auto& word = r.word;
    const auto days = std::clamp<std::int64_t>(r.since_days.value_or(kDefaultListDays), 1, kMaxListDays);
    const auto limit = std::clamp(r.limit.value_or(kDefaultViolationsLimit), 1u, kMaxViolationsLimit);
    require_violations_console(ctx, r.token);

    std::vector<db::Value> values{db::to_value(days)};
    if (user_id) values.push_back(db::to_value(*user_id));
    if (source) values.push_back(db::to_value(to_lower_unicode(*source)));
    if (word) values.push_back(db::to_value(to_lower_unicode(*word)));
    values.push_back(db::to_value(limit));
    const auto sql = list_statement(user_id.has_value(), source.has_value(), word.has_value());
    auto rows =
        db_step("violations list", [&] { return ctx.db().acquire()->query(sql, std::span<const db::Value>(values)); });
    std::vector<ModerationViolation> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(moderation_violation_of(row));
    return out;
}

// The words one scan tests, in order: the one word asked for, or every
// active banned word.
std::vector<std::string> scan_words(Ctx& ctx, const std::optional<std::string>& focus_word) {
    if (focus_word) return {to_lower_unicode(trim_ws(*focus_word))};
    auto rows = db_step("banned_words load", [&] { return ctx.db().query(kActiveWords); });
    std::vector<std::string> words;
    words.reserve(rows.size());
    for (const auto& row : rows) words.push_back(str_or(row, "w"));
    return words;
}

// Appends the hits of one source; a source that cannot be read (a table
// another module has not created yet) adds nothing.
void scan_violation_source(Ctx& ctx, const ScanSource& source, const std::vector<std::string>& words, std::int64_t days,
                           std::uint32_t per_source, std::vector<ScanHit>& hits) {
    auto rows = best_effort(kLog, source.label, [&] { return ctx.db().query(source.sql, days, per_source); });
    if (!rows) return;
    for (const auto& row : *rows) {
        const auto content = str_or(row, "content");
        const auto lowered = to_lower_unicode(content);
        const auto word = std::find_if(words.begin(), words.end(),
                                       [&](const std::string& w) { return contains_whole_word(lowered, w); });
        if (word == words.end()) continue;
        hits.push_back(ScanHit{std::string(source.label), str_or(row, "src_ref"), i32_or(row, "uid"),
                               opt_str_or_none(row, "pseudo"), std::string(utf8_prefix(content, kExcerptChars)), *word,
                               str_or(row, "created_at")});
    }
}

std::vector<ScanHit> admin_scan_violations(Ctx& ctx, const Caller&, const ScanViolationsArgs& r) {
    const auto days = std::clamp<std::int64_t>(r.days.value_or(kDefaultScanDays), 1, kMaxScanDays);
    const auto per_source =
        std::clamp(r.per_source_limit.value_or(kDefaultViolationsPerSource), kMinPerSource, kMaxPerSource);
    require_violations_console(ctx, r.token);

    const auto words = scan_words(ctx, r.focus_word);
    if (words.empty()) return {};
    std::vector<ScanHit> hits;
    for (const auto& source : kScanSources) scan_violation_source(ctx, source, words, days, per_source, hits);
    // Newest first across the sources; the fixed-width dates sort as text,
    // and an undated hit (empty text) goes last.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const ScanHit& x, const ScanHit& y) { return x.created_at > y.created_at; });
    return hits;
}

}  // namespace

ModerationViolation moderation_violation_of(const db::Row& row) {
    return ModerationViolation{i64_or(row, "id"),
                               i32_or(row, "user_id"),
                               opt_str_or_none(row, "user_pseudo"),
                               str_or(row, "source_type"),
                               opt_str_or_none(row, "source_ref"),
                               str_or(row, "matched_word"),
                               str_or(row, "matched_lang", "fr"),
                               str_or(row, "content_excerpt"),
                               str_or(row, "action_taken"),
                               str_or(row, "created_at")};
}

const ModuleDescriptor& admin_violations_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_violations_list", .fn = bind<admin_violations_list>(), .needs = Needs::None},
        {.name = "admin_scan_violations", .fn = bind<admin_scan_violations>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"admin_violations", kCommands};
    return kModule;
}

}  // namespace qzn
