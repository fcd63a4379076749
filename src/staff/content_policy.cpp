#include "staff/content_policy.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <utility>

#include "accounts/access.hpp"
#include "accounts/audit_trail.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/leases.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "staff/command_args.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"content-policy"};

constexpr std::string_view kCreateBannedWords =
    "CREATE TABLE IF NOT EXISTS `banned_words` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`word` VARCHAR(80) NOT NULL, "
    "`lang` VARCHAR(5) NOT NULL DEFAULT 'fr', "
    "`active` TINYINT(1) NOT NULL DEFAULT 1, "
    "`added_by` INT NULL, "
    "`note` VARCHAR(255) NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), UNIQUE KEY `uniq_word_lang` (`word`, `lang`), KEY `idx_active` (`active`), "
    "KEY `idx_lang` (`lang`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Upgrades of the older single-language table, in order, each with the
// probe that answers 1 while the table lacks it. A schema change runs only
// then: on a cluster every node runs a schema change sent to one of them, and
// one that fails (a column already there) fails on each node again.
struct BannedWordsUpgrade {
    std::string_view lacking;
    std::string_view change;
};
constexpr BannedWordsUpgrade kUpgradeBannedWords[] = {
    {"SELECT COUNT(*) = 0 FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
     "'banned_words' AND COLUMN_NAME = 'lang'",
     "ALTER TABLE `banned_words` ADD COLUMN `lang` VARCHAR(5) NOT NULL DEFAULT 'fr'"},
    {"SELECT COUNT(*) > 0 FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
     "'banned_words' AND INDEX_NAME = 'uniq_word'",
     "ALTER TABLE `banned_words` DROP INDEX `uniq_word`"},
    {"SELECT COUNT(*) = 0 FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
     "'banned_words' AND INDEX_NAME = 'uniq_word_lang'",
     "ALTER TABLE `banned_words` ADD UNIQUE KEY `uniq_word_lang` (`word`, `lang`)"},
};
// One client of the cluster upgrades the table; the others wait for it and
// find the work done. Both times stay within the bring-up's own lease, which
// is renewed between its steps only.
constexpr std::string_view kUpgradeLease = "banned_words_upgrade";
constexpr std::chrono::seconds kUpgradeLeaseTtl{30};
constexpr std::chrono::seconds kUpgradeWait{30};
constexpr std::string_view kCreateViolations =
    "CREATE TABLE IF NOT EXISTS `moderation_violations` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`user_id` INT NOT NULL, "
    "`source_type` VARCHAR(24) NOT NULL, "
    "`source_ref` VARCHAR(80) NULL, "
    "`matched_word` VARCHAR(80) NOT NULL, "
    "`matched_lang` VARCHAR(5) NOT NULL DEFAULT 'fr', "
    "`content_excerpt` VARCHAR(2000) NOT NULL, "
    "`action_taken` VARCHAR(24) NOT NULL DEFAULT 'rejected', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), KEY `idx_user` (`user_id`), KEY `idx_source` (`source_type`), "
    "KEY `idx_word` (`matched_word`), KEY `idx_created` (`created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kLoadActiveWords = "SELECT LOWER(word) AS w FROM `banned_words` WHERE active = 1";
constexpr std::string_view kInsertViolation =
    "INSERT INTO `moderation_violations` (user_id, source_type, source_ref, matched_word, matched_lang, "
    "content_excerpt, action_taken) VALUES (?, ?, ?, ?, ?, ?, 'rejected')";
constexpr std::string_view kListWords =
    "SELECT b.id, b.word, b.lang, b.active, b.added_by, u.username AS added_by_pseudo, b.note, "
    "DATE_FORMAT(b.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM `banned_words` b "
    "LEFT JOIN `users` u ON u.id = b.added_by ORDER BY b.lang ASC, b.created_at DESC LIMIT 5000";
constexpr std::string_view kWordById = "SELECT word FROM `banned_words` WHERE id = ? LIMIT 1";
constexpr std::string_view kDeleteWord = "DELETE FROM `banned_words` WHERE id = ?";
constexpr std::string_view kSetWordActive = "UPDATE `banned_words` SET active = ? WHERE id = ?";
constexpr std::string_view kUpsertWord =
    "INSERT INTO `banned_words` (word, lang, active, added_by, note) VALUES (?, ?, 1, ?, ?) "
    "ON DUPLICATE KEY UPDATE active = 1, added_by = VALUES(added_by), note = VALUES(note)";

constexpr std::size_t kExcerptLimit = 2000;
constexpr std::size_t kWordLimit = 80;
constexpr std::size_t kLangLimit = 5;

constexpr std::pair<const char*, const char*> kOfferedLanguages[] = {
    {"fr", "Français"},  {"en", "English"},    {"es", "Español"}, {"de", "Deutsch"}, {"it", "Italiano"},
    {"pt", "Português"}, {"nl", "Nederlands"}, {"ru", "Русский"}, {"ar", "العربية"}, {"tr", "Türkçe"},
    {"pl", "Polski"},    {"ja", "日本語"},     {"ko", "한국어"},  {"zh", "中文"},
};

// The text with every invalid UTF-8 sequence replaced by U+FFFD, so that a
// refused text can still be recorded in a utf8mb4 column.
std::string utf8_replacing_invalid(std::string_view text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < length) {
        const auto start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

// "Can't DROP ...; check that it exists": the older index is already gone.
constexpr unsigned kNoSuchKey = 1091;

// One upgrade statement; a change that is already there counts as done.
void apply_upgrade(db::Connection& conn, std::string_view statement) {
    try {
        exec_schema_change(conn, statement);
    } catch (const db::DbError& e) {
        if (e.code() != kNoSuchKey) throw;
    }
}

bool lacks_upgrade(db::Connection& conn, const BannedWordsUpgrade& upgrade) {
    return db_step("banned_words introspect", [&] {
        const auto row = conn.query_one(upgrade.lacking);
        return row && row->i64(0) != 0;
    });
}

bool lacks_any_upgrade(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    return std::any_of(std::begin(kUpgradeBannedWords), std::end(kUpgradeBannedWords),
                       [&](const BannedWordsUpgrade& upgrade) { return lacks_upgrade(*conn, upgrade); });
}

// The upgrades the table lacks, under the lease; a table already upgraded
// takes no lease and gets no schema change.
void upgrade_banned_words(Ctx& ctx) {
    if (!lacks_any_upgrade(ctx)) return;
    const auto lease = Lease::wait_take(ctx.db(), kUpgradeLease, kUpgradeLeaseTtl, kUpgradeWait,
                                        [&] { return !lacks_any_upgrade(ctx); });
    if (!lease) {
        if (!lacks_any_upgrade(ctx)) return;  // upgraded by the client that held the lease
        fail("banned_words upgrade lock: délai de {} s dépassé", kUpgradeWait.count());
    }
    // What the lease's last holder left undone.
    auto conn = ctx.db().acquire();
    for (const auto& upgrade : kUpgradeBannedWords) {
        if (!lacks_upgrade(*conn, upgrade)) continue;
        best_effort(kLog, "banned_words upgrade", [&] { apply_upgrade(*conn, upgrade.change); });
    }
}

// A character that belongs to a word, in every script: letters, the marks
// that sit on them, digits and joiners ("_", the zero-width joiners), as a
// regular expression's \w reads them. "con" is no word of "conçu".
bool is_word_character(UChar32 c) {
    if (c < 0) return false;
    if (c == 0x200C || c == 0x200D) return true;
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK));
}

// Scripts written without spaces between words (Chinese, Japanese, Thai,
// ...): there no character marks a word's edge, a dictionary does.
bool is_written_without_spaces(UChar32 c) {
    if (c < 0) return false;
    const auto line_break = u_getIntPropertyValue(c, UCHAR_LINE_BREAK);
    return line_break == U_LB_IDEOGRAPHIC || line_break == U_LB_COMPLEX_CONTEXT ||
           line_break == U_LB_CONDITIONAL_JAPANESE_STARTER;
}

// The character that ends just before byte `at` and the one that starts at
// it; an invalid sequence or the text's edge reads as no character.
UChar32 character_before(std::string_view text, std::size_t at) {
    if (at == 0) return -1;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto i = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_PREV(bytes, 0, i, c);
    return c;
}

UChar32 character_at(std::string_view text, std::size_t at) {
    if (at >= text.size()) return -1;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto i = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(bytes, i, static_cast<std::int32_t>(text.size()), c);
    return c;
}

// The word boundaries of a text by the dictionary rules of ICU, made on the
// first question: only texts in scripts without spaces ask.
class DictionaryWords {
public:
    explicit DictionaryWords(std::string_view text) : text_(text) {}

    bool is_boundary(std::size_t byte_offset) {
        if (!words_) {
            UErrorCode status = U_ZERO_ERROR;
            words_.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status) || !words_) return true;
            unicode_ =
                icu::UnicodeString::fromUTF8(icu::StringPiece(text_.data(), static_cast<std::int32_t>(text_.size())));
            words_->setText(unicode_);
        }
        const auto prefix =
            icu::UnicodeString::fromUTF8(icu::StringPiece(text_.data(), static_cast<std::int32_t>(byte_offset)));
        return words_->isBoundary(prefix.length()) != 0;
    }

private:
    std::string_view text_;
    icu::UnicodeString unicode_;
    std::unique_ptr<icu::BreakIterator> words_;
};

// Whether a match may begin or end at byte `at`, between the character
// outside it (`outer`) and its own first or last one (`inner`): the outer
// one is no word character, or a script without spaces meets the edge there
// and the dictionary puts a word boundary at it.
bool is_word_edge(UChar32 outer, UChar32 inner, std::size_t at, DictionaryWords& words) {
    if (!is_word_character(outer)) return true;
    if (!is_written_without_spaces(outer) && !is_written_without_spaces(inner)) return false;
    return words.is_boundary(at);
}

}  // namespace

bool contains_whole_word(std::string_view text, std::string_view word) {
    if (word.empty() || word.size() > text.size() || text.size() > INT32_MAX) return false;
    DictionaryWords words(text);
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (text.compare(i, word.size(), word) != 0) continue;
        const auto end = i + word.size();
        if (is_word_edge(character_before(text, i), character_at(text, i), i, words) &&
            is_word_edge(character_at(text, end), character_before(text, end), end, words))
            return true;
    }
    return false;
}

namespace {

std::vector<std::string> load_banned_words(Ctx& ctx) {
    auto rows = db_step("banned_words load", [&] { return ctx.db().query(kLoadActiveWords); });
    std::vector<std::string> words;
    for (const auto& row : rows) {
        std::string word(trim_ws(row.str(0)));
        if (!word.empty()) words.push_back(std::move(word));
    }
    return words;
}

std::vector<std::string> cached_banned_words(Ctx& ctx) {
    auto& cache = ctx.state<BannedWordsCache>();
    if (auto words = cache.snapshot()) return *words;
    ensure_content_policy_schema(ctx);
    auto words = load_banned_words(ctx);
    cache.store(words);
    return words;
}

// The opening shared by the staff word commands: tables, then the caller's
// staff right (token as sent).
std::int32_t open_word_command(Ctx& ctx, const SessionToken& token) {
    ctx.require_db();
    ensure_content_policy_schema(ctx);
    return require_capability(ctx, token, Capability::ModerateContent);
}

// The word an id names, for the audit row; a failed read leaves it out.
std::optional<std::string> word_of(db::Connection& conn, std::int64_t id) {
    return best_effort(kLog, "banned_words lookup",
                       [&] {
                           auto row = conn.query_one(kWordById, id);
                           return row ? row->opt_str(0) : std::nullopt;
                       })
        .value_or(std::nullopt);
}

// A change of the word list and its audit row commit together; the cached
// list is dropped once the change is visible to others.
template <typename Change>
auto change_words(Ctx& ctx, std::string_view label, Change&& change) {
    ensure_admin_audit_table(ctx);
    auto result = [&] {
        auto tx = db_step(label, [&] { return ctx.db().begin(); });
        auto written = change(*tx);
        db_step(label, [&] { tx.commit(); });
        return written;
    }();
    invalidate_banned_words_cache(ctx);
    return result;
}

// One word of the banned list, as the console shows it.
struct BannedWord {
    std::int64_t id = 0;
    std::string word;
    std::string lang;
    bool active = false;
    std::optional<std::int32_t> added_by;
    std::optional<std::string> added_by_pseudo;
    std::optional<std::string> note;
    std::string created_at;
};
constexpr std::string_view record_name(const BannedWord*) {
    return "BannedWord";
}
template <typename V, typename R>
requires same_record<R, BannedWord>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("word", r.word);
    v.field("lang", r.lang);
    v.field("active", r.active);
    v.field("added_by", r.added_by);
    v.field("added_by_pseudo", r.added_by_pseudo);
    v.field("note", r.note);
    v.field("created_at", r.created_at);
}

BannedWord banned_word(const db::Row& row) {
    return BannedWord{i64_or(row, "id"),
                      str_or(row, "word"),
                      str_or(row, "lang", "fr"),
                      bool_or(row, "active"),
                      opt_i32_or_none(row, "added_by"),
                      opt_str_or_none(row, "added_by_pseudo"),
                      opt_str_or_none(row, "note"),
                      str_or(row, "created_at")};
}

struct BannedWordAddArgs {
    AsGivenToken token;
    std::string word;
    std::optional<std::string> lang;
    std::optional<std::string> note;
};
constexpr std::string_view record_name(const BannedWordAddArgs*) {
    return "BannedWordAddArgs";
}
template <typename V, typename R>
requires same_record<R, BannedWordAddArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("word", r.word);
    v.field("lang", r.lang);
    v.field("note", r.note);
}

struct BannedWordIdArgs {
    AsGivenToken token;
    std::int64_t id = 0;
};
constexpr std::string_view record_name(const BannedWordIdArgs*) {
    return "BannedWordIdArgs";
}
template <typename V, typename R>
requires same_record<R, BannedWordIdArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("id", r.id);
}

struct BannedWordActiveArgs {
    AsGivenToken token;
    std::int64_t id = 0;
    bool active = false;
};
constexpr std::string_view record_name(const BannedWordActiveArgs*) {
    return "BannedWordActiveArgs";
}
template <typename V, typename R>
requires same_record<R, BannedWordActiveArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("id", r.id);
    v.field("active", r.active);
}

}  // namespace

template <typename Fn>
void BannedWordsCache::write(Fn&& fn) {
    std::unique_lock lock(mutex_);
    if (poisoned_) return;
    try {
        fn();
    } catch (...) {
        poisoned_ = true;
        throw;
    }
}

std::optional<std::vector<std::string>> BannedWordsCache::snapshot() const {
    std::shared_lock lock(mutex_);
    if (poisoned_) fail("banned cache poisoned");
    if (words_ && std::chrono::steady_clock::now() - loaded_at_ > freshness) return std::nullopt;
    return words_;
}

void BannedWordsCache::store(const std::vector<std::string>& words) {
    write([&] {
        words_ = words;
        loaded_at_ = std::chrono::steady_clock::now();
    });
}

void BannedWordsCache::invalidate() {
    write([&] { words_.reset(); });
}

void ensure_content_policy_schema(Ctx& ctx) {
    ensure_once(ctx, "content_policy", [&] {
        // The upgrades come between the two creations on a connection of
        // their own: their lease takes one from the pool too.
        {
            auto conn = ctx.db().acquire();
            db_step("banned_words create", [&] { return exec_schema_change(*conn, kCreateBannedWords); });
        }
        best_effort(kLog, "banned_words upgrade", [&] { upgrade_banned_words(ctx); });
        auto conn = ctx.db().acquire();
        db_step("moderation_violations create", [&] { return exec_schema_change(*conn, kCreateViolations); });
    });
}

void check_banned_words(Ctx& ctx, std::int32_t user_id, std::string_view source_type,
                        const std::optional<std::string>& source_ref, std::string_view text) {
    const auto words = cached_banned_words(ctx);
    if (words.empty()) return;
    const auto lowered = to_lower_unicode(text);
    for (const auto& word : words) {
        if (!contains_whole_word(lowered, word)) continue;
        const auto recordable = utf8_replacing_invalid(text);
        best_effort(kLog, "violation insert", [&] {
            ctx.db().exec(kInsertViolation, user_id, source_type, source_ref, word, "fr",
                          utf8_prefix(recordable, kExcerptLimit));
        });
        fail("Ce message contient un mot interdit par la politique de modération : « {} ».", word);
    }
}

void invalidate_banned_words_cache(Ctx& ctx) {
    // A poisoned cache stays as it is; the failure is logged.
    best_effort(kLog, "banned words cache", [&] { ctx.state<BannedWordsCache>().invalidate(); });
}

std::string normalize_banned_word_lang(const std::optional<std::string>& lang) {
    auto code = to_lower_unicode(trim_ws(lang.value_or("fr")));
    if (code.empty() || code.size() > kLangLimit) return "fr";
    return code;
}

namespace {

std::vector<BannedWord> admin_banned_words_list(Ctx& ctx, const Caller&, const StaffExactTokenArgs& r) {
    open_word_command(ctx, r.token);
    auto rows = db_step("banned_words list", [&] { return ctx.db().query(kListWords); });
    std::vector<BannedWord> out;
    for (const auto& row : rows) out.push_back(banned_word(row));
    return out;
}

// Each offered language as a [code, label] pair.
std::vector<std::vector<std::string>> admin_banned_words_supported_langs(Ctx&, const Caller&, const NoArgs&) {
    std::vector<std::vector<std::string>> out;
    for (const auto& [code, label] : kOfferedLanguages) out.push_back({std::string(code), std::string(label)});
    return out;
}

std::uint64_t admin_banned_words_add(Ctx& ctx, const Caller&, const BannedWordAddArgs& r) {
    const auto& word_arg = r.word;
    const auto& lang_arg = r.lang;
    const auto& note = r.note;
    const auto actor = open_word_command(ctx, r.token);
    const auto word = to_lower_unicode(trim_ws(word_arg));
    const auto length = utf8_length(word);
    if (length < 1 || length > kWordLimit) fail("Le mot doit contenir entre 1 et 80 caractères.");
    const auto lang = normalize_banned_word_lang(lang_arg);
    auto written = change_words(ctx, "banned_words insert", [&](db::Connection& tx) {
        auto upserted = db_step("banned_words insert", [&] { return tx.exec(kUpsertWord, word, lang, actor, note); });
        write_audit_log(tx,
                        {actor, std::nullopt, "banned_word_add", std::nullopt, fmt::format("{}:{}", lang, word), note});
        return upserted;
    });
    return written.last_insert_id;
}

Nothing admin_banned_words_remove(Ctx& ctx, const Caller&, const BannedWordIdArgs& r) {
    const auto id = r.id;
    const auto actor = open_word_command(ctx, r.token);
    change_words(ctx, "banned_words delete", [&](db::Connection& tx) {
        const auto word = word_of(tx, id);
        db_step("banned_words delete", [&] { return tx.exec(kDeleteWord, id); });
        write_audit_log(tx, {actor, std::nullopt, "banned_word_remove", word, std::nullopt, std::nullopt});
        return 0;
    });
    return nullptr;
}

Nothing admin_banned_words_set_active(Ctx& ctx, const Caller&, const BannedWordActiveArgs& r) {
    const auto id = r.id;
    const auto active = r.active;
    const auto actor = open_word_command(ctx, r.token);
    change_words(ctx, "banned_words update", [&](db::Connection& tx) {
        const auto word = word_of(tx, id);
        db_step("banned_words update", [&] { return tx.exec(kSetWordActive, active, id); });
        write_audit_log(tx, {actor, std::nullopt, "banned_word_toggle", word,
                             std::string(active ? "active" : "inactive"), std::nullopt});
        return 0;
    });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& content_policy_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_banned_words_list", .fn = bind<admin_banned_words_list>(), .needs = Needs::None},
        {.name = "admin_banned_words_supported_langs",
         .fn = bind<admin_banned_words_supported_langs>(),
         .needs = Needs::None},
        {.name = "admin_banned_words_add", .fn = bind<admin_banned_words_add>(), .needs = Needs::None},
        {.name = "admin_banned_words_remove", .fn = bind<admin_banned_words_remove>(), .needs = Needs::None},
        {.name = "admin_banned_words_set_active", .fn = bind<admin_banned_words_set_active>(), .needs = Needs::None},
    };
    static constexpr StateBinding kStates[] = {
        {"BannedWordsCache", [](Runtime& r) { r.states.emplace<BannedWordsCache>(); }}};
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_content_policy_schema", ensure_content_policy_schema}};
    static constexpr ModuleDescriptor kModule{"content_policy", kCommands, kSteps, {}, kStates};
    return kModule;
}

}  // namespace qzn
