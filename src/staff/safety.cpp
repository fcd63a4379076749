/*
 * Checks a text against a fixed word list and keeps a log of refused texts for staff.
 * scan_safety_lexicon folds the text with normalize_safety_text, tries each term with
 * lexicon_term_matches and builds the verdict without any database. safety_check_text returns that
 * verdict and adds a row to `safety_logs` when the caller asked for logging and the text was
 * refused. safety_logs_list reads those rows back for callers with the right capability. Both
 * commands make sure of the table before using it.
 */
#include "staff/safety.hpp"

#include <unicode/utf8.h>

#include <algorithm>

#include "accounts/access.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// An initializer_list does not own its elements. The terms live as long as kLexicon because they
// are written in its own initialiser; a list copied from a temporary would dangle.
struct LexiconList {
    const char* category;
    std::initializer_list<std::string_view> terms;
};

// Terms are compared with folded text, so they must be written in folded form: a to z and single
// spaces. A term with a capital, an accent or a digit could not match. The order here is the order
// of categories and matched terms in a verdict.
const LexiconList kLexicon[] = {
    {"nsfw",
     {"porn", "xxx", "nsfw", "fuck", "sex", "cum", "blowjob", "pute", "salope", "bite", "chatte", "branlette", "baise",
      "puta", "polla", "cono"}},
    {"slur",
     {"nigger", "nigga", "faggot", "retard", "kike", "chink", "negre", "bougnoule", "pede", "youpin", "maricon"}},
    {"violence", {"kill yourself", "kys", "rape", "behead", "lynch", "tue toi", "viol", "decapit"}},
};

// user_id may be NULL, because a refused text can be logged without a token.
constexpr std::string_view kCreateSafetyLogs =
    "CREATE TABLE IF NOT EXISTS `safety_logs` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`user_id` INT NULL, "
    "`scope` VARCHAR(32) NOT NULL DEFAULT 'unknown', "
    "`categories` VARCHAR(255) NOT NULL DEFAULT '', "
    "`matched` VARCHAR(512) NOT NULL DEFAULT '', "
    "`score` INT UNSIGNED NOT NULL DEFAULT 0, "
    "`excerpt` VARCHAR(255) NOT NULL DEFAULT '', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), KEY `idx_user` (`user_id`), KEY `idx_created` (`created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kInsertSafetyLog =
    "INSERT INTO `safety_logs` (`user_id`,`scope`,`categories`,`matched`,`score`,`excerpt`) VALUES (?, ?, ?, ?, ?, ?)";
constexpr std::string_view kListSafetyLogs =
    "SELECT `id`,`user_id`,`scope`,`categories`,`matched`,`score`,`excerpt`, "
    "DATE_FORMAT(`created_at`, '%Y-%m-%dT%H:%i:%sZ') AS `created_at` FROM `safety_logs` "
    "ORDER BY `created_at` DESC LIMIT ?";

// Stays under the 255 characters of the `excerpt` column.
constexpr std::size_t kSafetyExcerptLimit = 240;
constexpr std::uint32_t kDefaultSafetyListLimit = 50;
constexpr std::uint32_t kMaxSafetyListLimit = 500;

// The letter a code point reads as, or 0 for a separator.
char safety_letter(UChar32 c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') return static_cast<char>(c);
    // Folding lets one lexicon term cover several spellings: "p0rn" and "pörn" both read as
    // "porn". A code point without a case here falls to the default and ends the current word.
    switch (c) {
        case U'à':
        case U'á':
        case U'â':
        case U'ã':
        case U'ä':
        case U'å': return 'a';
        case U'ç': return 'c';
        case U'è':
        case U'é':
        case U'ê':
        case U'ë': return 'e';
        case U'ì':
        case U'í':
        case U'î':
        case U'ï': return 'i';
        case U'ñ': return 'n';
        case U'ò':
        case U'ó':
        case U'ô':
        case U'õ':
        case U'ö': return 'o';
        case U'ù':
        case U'ú':
        case U'û':
        case U'ü': return 'u';
        case '!':
        case '1': return 'i';
        case '$':
        case '5': return 's';
        case '0': return 'o';
        case '3': return 'e';
        case '4':
        case '@': return 'a';
        case '7': return 't';
        default: return 0;
    }
}

// An empty list gives an empty string, and no separator is left at either end.
std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

// One refused text in the log staff read.
struct SafetyLogEntry {
    std::int64_t id = 0;
    std::optional<std::int32_t> user_id;
    std::string scope;
    std::string categories;
    std::string matched;
    std::uint64_t score = 0;
    std::string excerpt;
    std::string created_at;
};
constexpr std::string_view record_name(const SafetyLogEntry*) {
    return "SafetyLogEntry";
}
template <typename V, typename R>
requires same_record<R, SafetyLogEntry>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("user_id", r.user_id);
    v.field("scope", r.scope);
    v.field("categories", r.categories);
    v.field("matched", r.matched);
    v.field("score", r.score);
    v.field("excerpt", r.excerpt);
    v.field("created_at", r.created_at);
}

// The id is read without a fallback, while the other columns take a neutral value. The score
// column is unsigned, so the cast to uint64 keeps its value.
SafetyLogEntry safety_log_entry(const db::Row& row) {
    return SafetyLogEntry{row.i64("id"),          opt_i32_or_none(row, "user_id"),
                          str_or(row, "scope"),   str_or(row, "categories"),
                          str_or(row, "matched"), static_cast<std::uint64_t>(i64_or(row, "score")),
                          str_or(row, "excerpt"), str_or(row, "created_at")};
}

struct SafetyCheckArgs {
    std::optional<std::string> token;  // looked up as sent, when the text is logged
    std::string text;
    std::optional<std::string> scope;
    // Counts as false when missing, so logging has to be asked for.
    std::optional<bool> log;
};
constexpr std::string_view record_name(const SafetyCheckArgs*) {
    return "SafetyCheckArgs";
}
template <typename V, typename R>
requires same_record<R, SafetyCheckArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("text", r.text);
    v.field("scope", r.scope);
    v.field("log", r.log);
}

struct SafetyLogsArgs {
    AsGivenToken token;
    std::optional<std::uint32_t> limit;
};
constexpr std::string_view record_name(const SafetyLogsArgs*) {
    return "SafetyLogsArgs";
}
template <typename V, typename R>
requires same_record<R, SafetyLogsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("limit", r.limit);
}

}  // namespace

// Example: "  P0rn,  ok" becomes "porn ok". The leading blanks vanish, 0 reads as o, and the comma
// with the blanks after it becomes one space.
std::string normalize_safety_text(std::string_view text) {
    std::string out;
    // Starting as if a separator had just been read keeps leading separators from producing a
    // space.
    bool at_separator = true;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // U8_NEXT works with 32-bit offsets, so a longer text is read up to INT32_MAX bytes.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);  // an invalid sequence reads as a negative value: a separator
        if (const char letter = c < 0 ? 0 : safety_letter(c)) {
            out += letter;
            at_separator = false;
        } else if (!at_separator) {
            out += ' ';
            at_separator = true;
        }
    }
    // Runs were already collapsed, so at most one space can be left at the end.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Expects text already folded by normalize_safety_text, since it splits on single spaces and
// compares bytes exactly.
bool lexicon_term_matches(std::string_view normalized, std::string_view term) {
    // A term with a space can never equal one word, so it is searched for as a run of characters
    // in the whole text.
    if (term.find(' ') != std::string_view::npos) return normalized.find(term) != std::string_view::npos;
    std::size_t start = 0;
    // In "tu kys" the words run from 0 to 2 and from 3 to 6. After the last word start becomes
    // size + 1, which ends the loop before substr could be given a position past the end.
    while (start <= normalized.size()) {
        auto end = normalized.find(' ', start);
        if (end == std::string_view::npos) end = normalized.size();
        if (normalized.substr(start, end - start) == term) return true;
        start = end + 1;
    }
    return false;
}

// For "porn nsfw kys" the categories are nsfw and violence, the matched terms are porn, nsfw and
// kys, and the score is 2.
SafetyVerdict scan_safety_lexicon(std::string_view text) {
    const auto normalized = normalize_safety_text(text);
    SafetyVerdict verdict;
    for (const auto& list : kLexicon) {
        for (auto term : list.terms) {
            if (!lexicon_term_matches(normalized, term)) continue;
            // A second hit in the same list adds its term below but not its category again.
            if (std::find(verdict.categories.begin(), verdict.categories.end(), list.category) ==
                verdict.categories.end()) {
                verdict.categories.emplace_back(list.category);
            }
            verdict.matched.emplace_back(term);
        }
    }
    // The score counts categories, not terms, so three hits in one list still score 1.
    verdict.score = static_cast<std::uint32_t>(verdict.categories.size());
    verdict.allowed = verdict.score == 0;
    if (!verdict.allowed) verdict.reason = "Catégories détectées : " + join(verdict.categories, ", ");
    return verdict;
}

void ensure_safety_logs_table(Ctx& ctx) {
    ensure_once(ctx, "safety_logs", [&] {
        // The acquired connection is a temporary that lives until the end of the full expression,
        // so it is held for the whole schema call.
        db_step("safety_logs create", [&] { return exec_schema_change(*ctx.db().acquire(), kCreateSafetyLogs); });
    });
}

namespace {

SafetyVerdict safety_check_text(Ctx& ctx, const Caller&, const SafetyCheckArgs& r) {
    const auto& token = r.token;
    const auto& text = r.text;
    const auto& scope = r.scope;
    const bool log = r.log.value_or(false);
    const auto verdict = scan_safety_lexicon(text);
    // An allowed text is not logged even when logging was asked for, and without logging the
    // command makes no database call.
    if (log && !verdict.allowed) {
        ensure_safety_logs_table(ctx);
        std::optional<std::int32_t> user;
        // Without a token the user stays empty and the row is stored with a NULL user_id.
        if (token) user = session_user(ctx, SessionToken{*token});
        db_step("safety_logs insert", [&] {
            return ctx.db().exec(kInsertSafetyLog, user, scope.value_or("unknown"), join(verdict.categories, ","),
                                 join(verdict.matched, ","), verdict.score, utf8_prefix(text, kSafetyExcerptLimit));
        });
    }
    return verdict;
}

std::vector<SafetyLogEntry> safety_logs_list(Ctx& ctx, const Caller&, const SafetyLogsArgs& r) {
    // A missing limit gives 50, 0 becomes 1 and 9999 becomes 500, so the bound LIMIT stays within
    // 1 to 500.
    const auto limit = std::clamp(r.limit.value_or(kDefaultSafetyListLimit), 1u, kMaxSafetyListLimit);
    ctx.require_db();
    ensure_safety_logs_table(ctx);
    // The binding below asks for no session, so this check is what guards the log; it must stay
    // ahead of the select.
    require_capability(ctx, r.token, Capability::ViewModerationLogs);
    auto rows = db_step("safety_logs select", [&] { return ctx.db().query(kListSafetyLogs, limit); });
    std::vector<SafetyLogEntry> out;
    for (const auto& row : rows) out.push_back(safety_log_entry(row));
    return out;
}

}  // namespace

const ModuleDescriptor& safety_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "safety_check_text", .fn = bind<safety_check_text>(), .needs = Needs::None},
        {.name = "safety_logs_list", .fn = bind<safety_logs_list>(), .needs = Needs::None},
    };
    // The same function is registered as a schema step and called by the commands; ensure_once
    // lets these calls share one creation.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_safety_logs_table", ensure_safety_logs_table}};
    static constexpr ModuleDescriptor kModule{"safety", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
