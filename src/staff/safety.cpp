#include "staff/safety.hpp"

#include <unicode/utf8.h>

#include <algorithm>

#include "accounts/access.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

struct LexiconList {
    const char* category;
    std::initializer_list<std::string_view> terms;
};

const LexiconList kLexicon[] = {
    {"nsfw",
     {"porn", "xxx", "nsfw", "fuck", "sex", "cum", "blowjob", "pute", "salope", "bite", "chatte", "branlette", "baise",
      "puta", "polla", "cono"}},
    {"slur",
     {"nigger", "nigga", "faggot", "retard", "kike", "chink", "negre", "bougnoule", "pede", "youpin", "maricon"}},
    {"violence", {"kill yourself", "kys", "rape", "behead", "lynch", "tue toi", "viol", "decapit"}},
};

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

constexpr std::size_t kSafetyExcerptLimit = 240;
constexpr std::uint32_t kDefaultSafetyListLimit = 50;
constexpr std::uint32_t kMaxSafetyListLimit = 500;

// The letter a code point reads as, or 0 for a separator.
char safety_letter(UChar32 c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') return static_cast<char>(c);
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

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

json safety_log_json(const db::Row& row) {
    return json{
        {"id", row.i64("id")},
        {"user_id", i32_or_null(row, "user_id")},
        {"scope", str_or(row, "scope")},
        {"categories", str_or(row, "categories")},
        {"matched", str_or(row, "matched")},
        {"score", static_cast<std::uint64_t>(i64_or(row, "score"))},
        {"excerpt", str_or(row, "excerpt")},
        {"created_at", str_or(row, "created_at")},
    };
}

}  // namespace

std::string normalize_safety_text(std::string_view text) {
    std::string out;
    bool at_separator = true;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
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
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool lexicon_term_matches(std::string_view normalized, std::string_view term) {
    if (term.find(' ') != std::string_view::npos) return normalized.find(term) != std::string_view::npos;
    std::size_t start = 0;
    while (start <= normalized.size()) {
        auto end = normalized.find(' ', start);
        if (end == std::string_view::npos) end = normalized.size();
        if (normalized.substr(start, end - start) == term) return true;
        start = end + 1;
    }
    return false;
}

SafetyVerdict scan_safety_lexicon(std::string_view text) {
    const auto normalized = normalize_safety_text(text);
    SafetyVerdict verdict;
    for (const auto& list : kLexicon) {
        for (auto term : list.terms) {
            if (!lexicon_term_matches(normalized, term)) continue;
            if (std::find(verdict.categories.begin(), verdict.categories.end(), list.category) ==
                verdict.categories.end()) {
                verdict.categories.emplace_back(list.category);
            }
            verdict.matched.emplace_back(term);
        }
    }
    verdict.score = static_cast<std::uint32_t>(verdict.categories.size());
    verdict.allowed = verdict.score == 0;
    if (!verdict.allowed) verdict.reason = "Catégories détectées : " + join(verdict.categories, ", ");
    return verdict;
}

json safety_verdict_json(const SafetyVerdict& verdict) {
    return json{{"allowed", verdict.allowed},
                {"categories", verdict.categories},
                {"matched", verdict.matched},
                {"score", verdict.score},
                {"reason", verdict.reason ? json(*verdict.reason) : json(nullptr)}};
}

void ensure_safety_logs_table(Ctx& ctx) {
    ensure_once(ctx, "safety_logs", [&] {
        db_step("safety_logs create", [&] { return ctx.db().acquire()->exec_text(kCreateSafetyLogs); });
    });
}

namespace {

json safety_check_text(Ctx& ctx, const Args& a) {
    const auto token = read_opt_token(a, TokenForm::AsGiven);
    const auto text = a.str("text");
    const auto scope = a.opt_str("scope");
    const bool log = a.opt_bool("log").value_or(false);
    const auto verdict = scan_safety_lexicon(text);
    if (log && !verdict.allowed) {
        ensure_safety_logs_table(ctx);
        std::optional<std::int32_t> user;
        if (token) user = session_user(ctx, *token);
        db_step("safety_logs insert", [&] {
            return ctx.db().exec(kInsertSafetyLog, user, scope.value_or("unknown"), join(verdict.categories, ","),
                                 join(verdict.matched, ","), verdict.score, utf8_prefix(text, kSafetyExcerptLimit));
        });
    }
    return safety_verdict_json(verdict);
}

json safety_logs_list(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto limit = std::clamp(a.opt_u32("limit").value_or(kDefaultSafetyListLimit), 1u, kMaxSafetyListLimit);
    ctx.require_db();
    ensure_safety_logs_table(ctx);
    require_capability(ctx, token, Capability::ViewModerationLogs);
    auto rows = db_step("safety_logs select", [&] { return ctx.db().query(kListSafetyLogs, limit); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(safety_log_json(row));
    return out;
}

}  // namespace

const ModuleDescriptor& safety_module() {
    static constexpr CommandBinding kCommands[] = {
        {"safety_check_text", safety_check_text},
        {"safety_logs_list", safety_logs_list},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_safety_logs_table", ensure_safety_logs_table}};
    static constexpr ModuleDescriptor kModule{"safety", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
