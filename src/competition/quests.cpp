/*
 * Stores and changes a player's personal quests in the `user_quests` table, where player and uid
 * together identify a quest. The commands that take a uid clean their input first, then check the
 * database and the table, write, and finally read the row back for the answer. That last read is
 * also what reports an unknown uid, because an UPDATE that matches no row raises no error. Only
 * activation needs a transaction, since it must count the running quests and add one without
 * another activation coming between.
 */
#include "competition/quests.hpp"

#include <algorithm>
#include <array>

#include "competition/mm_solo_tables.hpp"
#include "core/db_steps.hpp"
#include "core/binding.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// The unique key on player and uid is what turns a second activation into an update. An existing
// table is left as it is, so editing this text changes nothing in a database that already has one.
constexpr std::string_view kCreateUserQuests =
    "CREATE TABLE IF NOT EXISTS `user_quests` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`user_id` INT NOT NULL, "
    "`uid` VARCHAR(160) NOT NULL, "
    "`city` VARCHAR(96) NOT NULL, "
    "`template_id` VARCHAR(64) NOT NULL, "
    "`kind` VARCHAR(24) NOT NULL, "
    "`title` VARCHAR(200) NOT NULL, "
    "`description` VARCHAR(1024) NOT NULL, "
    "`reward` VARCHAR(200) NOT NULL, "
    "`duration_hours` INT NOT NULL DEFAULT 24, "
    "`progress_step` INT NOT NULL DEFAULT 0, "
    "`progress_total` INT NOT NULL DEFAULT 1, "
    "`accepted_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`completed_at` TIMESTAMP NULL DEFAULT NULL, "
    "`cancelled_at` TIMESTAMP NULL DEFAULT NULL, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uniq_user_quest` (`user_id`, `uid`), "
    "KEY `idx_user_active` (`user_id`, `completed_at`, `cancelled_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// Ends in WHERE so that each query adds its own condition. The aliases are the names
// quest_from_row looks up. DATE_FORMAT writes the Z literally and converts nothing, so the times
// read correctly only while the session's time zone is UTC.
constexpr std::string_view kQuestColumns =
    "SELECT id, uid, city, template_id, kind, title, description, reward, duration_hours, progress_step, "
    "progress_total, DATE_FORMAT(accepted_at, '%Y-%m-%dT%H:%i:%sZ') AS accepted_at, DATE_FORMAT(completed_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS completed_at, DATE_FORMAT(cancelled_at, '%Y-%m-%dT%H:%i:%sZ') AS cancelled_at FROM "
    "user_quests WHERE ";
// Every selection of running quests uses this one condition.
constexpr std::string_view kRunning =
    "completed_at IS NULL AND cancelled_at IS NULL AND accepted_at + INTERVAL duration_hours HOUR > NOW()";
// Has no running condition, so completed, cancelled and expired quests are found as well.
const std::string kSelectQuest = fmt::format("{}user_id = ? AND uid = ?", kQuestColumns);
const std::string kSelectRunning =
    fmt::format("{}user_id = ? AND {} ORDER BY accepted_at DESC LIMIT 50", kQuestColumns, kRunning);
const std::string kCountRunning = fmt::format("SELECT COUNT(*) FROM user_quests WHERE user_id = ? AND {}", kRunning);

// The lock is on the account row because a player without quests has no quest row to lock.
constexpr std::string_view kLockPlayer = "SELECT id FROM users WHERE id = ? FOR UPDATE";
// Taking a uid again restarts that quest in its existing row: step 0, a new accepted_at and both
// end times cleared.
constexpr std::string_view kUpsertQuest =
    "INSERT INTO user_quests (user_id, uid, city, template_id, kind, title, description, reward, duration_hours, "
    "progress_step, progress_total, accepted_at, completed_at, cancelled_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, "
    "?, NOW(), NULL, NULL) ON DUPLICATE KEY UPDATE city = VALUES(city), template_id = VALUES(template_id), kind = "
    "VALUES(kind), title = VALUES(title), description = VALUES(description), reward = VALUES(reward), "
    "duration_hours = VALUES(duration_hours), progress_step = 0, progress_total = VALUES(progress_total), "
    "accepted_at = NOW(), completed_at = NULL, cancelled_at = NULL";
// The step is an absolute position, not an increment. With total 5, step 7 is stored as 5 and
// completes the quest, while step 3 is stored as 3 and leaves completed_at as it was.
constexpr std::string_view kProgressWithTotal =
    "UPDATE user_quests SET progress_total = ?, progress_step = LEAST(?, ?), completed_at = CASE WHEN LEAST(?, ?) "
    ">= ? THEN NOW() ELSE completed_at END WHERE user_id = ? AND uid = ?";
constexpr std::string_view kProgress =
    "UPDATE user_quests SET progress_step = LEAST(?, progress_total), completed_at = CASE WHEN LEAST(?, "
    "progress_total) >= progress_total THEN NOW() ELSE completed_at END WHERE user_id = ? AND uid = ?";
// The two NULL conditions keep the first end time when a quest is cancelled again. An expired
// quest still meets them.
constexpr std::string_view kCancel =
    "UPDATE user_quests SET cancelled_at = NOW() WHERE user_id = ? AND uid = ? AND cancelled_at IS NULL AND "
    "completed_at IS NULL";

// The failure text in validate_quest_kind spells these words out separately, so a change here must
// be made there too.
constexpr std::array<std::string_view, 4> kQuestKinds = {"social", "gaming", "event", "creative"};

// These lengths repeat the VARCHAR widths of the table; raising one requires widening its column
// as well.
constexpr std::size_t kUidChars = 160;
constexpr std::size_t kCityChars = 96;
constexpr std::size_t kTemplateIdChars = 64;
constexpr std::size_t kTitleChars = 200;
constexpr std::size_t kDescriptionChars = 1024;
constexpr std::size_t kRewardChars = 200;
constexpr std::int32_t kMaxDurationHours = 8760;

constexpr const char* kEmptyUid = "uid vide";

// What the front end sends to take a quest. It may also come as an array of
// its values in this order; every field is read (and type-checked) before
// anything else happens.
struct QuestActivation {
    std::string uid;
    std::string city;
    std::string template_id;
    std::string kind;
    std::string title;
    std::string description;
    std::string reward;
    std::int32_t duration_hours = 24;
    std::optional<std::int32_t> progress_total;
};
constexpr std::string_view record_name(const QuestActivation*) {
    return "QuestActivateInput";
}
constexpr bool positional_form(const QuestActivation*) {
    return true;
}
// The order of these fields is itself an input format, because the record may come as a plain
// array: a field inserted in the middle would shift every value after it.
template <typename V, typename R>
requires same_record<R, QuestActivation>
void visit(V& v, R& r) {
    v.field("uid", r.uid);
    v.field("city", r.city);
    v.field("templateId", r.template_id);
    v.field("kind", r.kind);
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("reward", r.reward);
    v.field("durationHours", r.duration_hours);
    v.field("progressTotal", r.progress_total);
}

struct QuestActivateArgs {
    SessionToken token;
    QuestActivation input;
};
constexpr std::string_view record_name(const QuestActivateArgs*) {
    return "QuestActivateArgs";
}
template <typename V, typename R>
requires same_record<R, QuestActivateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

// An activation once cleaned.
struct CleanActivation {
    std::string uid;
    std::string city;
    std::string template_id;
    std::string kind;
    std::string title;
    std::string description;
    std::string reward;
    std::int32_t duration_hours = 24;
    std::int32_t progress_total = 1;
};

// Every command that takes a uid passes it through here, so an overlong uid is cut the same way
// when stored and when looked up. Two uids that share their first 160 characters name the same
// quest.
std::string require_uid(std::string_view raw) {
    auto uid = truncate_trimmed(raw, kUidChars);
    if (uid.empty()) fail(kEmptyUid);
    return uid;
}

// Texts are trimmed and cut, numbers clamped: nothing the front end sends is
// refused for its length or range alone.
CleanActivation clean_activation(const QuestActivation& raw) {
    // The order of the checks decides which failure is reported when several fields are bad: uid,
    // then city, then kind. The other texts may end up empty.
    CleanActivation q;
    q.uid = require_uid(raw.uid);
    q.city = truncate_trimmed(raw.city, kCityChars);
    if (q.city.empty()) fail("city vide");
    q.kind = validate_quest_kind(trim_ws(raw.kind));
    q.title = truncate_trimmed(raw.title, kTitleChars);
    q.description = truncate_trimmed(raw.description, kDescriptionChars);
    q.reward = truncate_trimmed(raw.reward, kRewardChars);
    q.template_id = truncate_trimmed(raw.template_id, kTemplateIdChars);
    // 0 becomes 1 and 9000 becomes 8760.
    q.duration_hours = std::clamp(raw.duration_hours, 1, kMaxDurationHours);
    // An absent total counts as 1, so a single step completes the quest.
    q.progress_total = std::clamp(raw.progress_total.value_or(1), 1, kMaxProgressTotal);
    return q;
}

void open_quests(Ctx& ctx) {
    ctx.require_db();
    ensure_user_quests_table(ctx);
}

QuestRow quests_activate(Ctx& ctx, const Caller& me, const QuestActivateArgs& r) {
    const auto user_id = me.user_id;
    const auto q = clean_activation(r.input);
    open_quests(ctx);
    // The body may run again after a deadlock, so it opens its own transaction and changes nothing
    // outside it.
    db_transaction_step("quests_activate", [&] {
        auto tx = ctx.db().begin();
        // Two activations of one player cannot both pass the quota.
        lock_player_row(*tx, user_id, "quests_activate lock");
        // The count must follow the lock: taken earlier, it could miss a quest that a concurrent
        // activation commits while this one waits.
        const auto running = mm_tx_step("user_quests count_active", [&] {
            auto row = tx->query_one(kCountRunning, user_id);
            return row ? row->i64(0) : 0;
        });
        // With 9 running the new quest becomes the tenth; with 10 it is refused before anything is
        // written. The count includes a running quest under the same uid, so restarting one of ten
        // is refused too.
        if (running >= kMaxActiveQuests) fail("Quota atteint ({} quêtes actives max)", kMaxActiveQuests);
        mm_tx_step("quests_activate upsert", [&] {
            // The values follow the order of the placeholders, with the total last because step 0
            // is written into the statement.
            tx->exec(kUpsertQuest, user_id, q.uid, q.city, q.template_id, q.kind, q.title, q.description, q.reward,
                     q.duration_hours, q.progress_total);
        });
        mm_tx_step("quests_activate commit", [&] { tx.commit(); });
    });
    return fetch_user_quest(ctx, user_id, q.uid);
}

QuestRow quests_progress(Ctx& ctx, const Caller& me, const QuestProgressArgs& r) {
    const auto& raw_total = r.progress_total;
    const auto user_id = me.user_id;
    const auto uid = require_uid(r.uid);
    // Only the lower bound is set here; the statement caps the step at the total.
    const auto step = std::max(r.step, 0);
    open_quests(ctx);
    if (raw_total) {
        // A total of at least 1 ensures that step 0 never completes a quest.
        const auto total = std::clamp(*raw_total, 1, kMaxProgressTotal);
        // Placeholders are positional, so total and step are repeated in exactly the order the
        // statement uses them.
        db_step("quests_progress (total)",
                [&] { ctx.db().exec(kProgressWithTotal, total, step, total, step, total, total, user_id, uid); });
    } else {
        db_step("quests_progress", [&] { ctx.db().exec(kProgress, step, step, user_id, uid); });
    }
    return fetch_user_quest(ctx, user_id, uid);
}

std::vector<QuestRow> quests_list_active(Ctx& ctx, const Caller& me, const NoArgs&) {
    open_quests(ctx);
    const auto rows = db_step("quests_list_active", [&] { return ctx.db().query(kSelectRunning, me.user_id); });
    std::vector<QuestRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(quest_from_row(row));
    return out;
}

QuestRow quests_cancel(Ctx& ctx, const Caller& me, const QuestUidArgs& r) {
    const auto user_id = me.user_id;
    const auto uid = require_uid(r.uid);
    open_quests(ctx);
    // Cancelling a finished quest changes nothing and is no error.
    db_step("quests_cancel", [&] { ctx.db().exec(kCancel, user_id, uid); });
    return fetch_user_quest(ctx, user_id, uid);
}

}  // namespace

// The selected id is discarded; only the lock matters. Call it inside an open transaction, since
// under autocommit the lock would end with the statement.
void lock_player_row(db::Connection& tx, std::int32_t user_id, std::string_view label) {
    mm_tx_step(label, [&] { tx.query(kLockPlayer, user_id); });
}

void ensure_user_quests_table(Ctx& ctx) {
    ensure_once(ctx, "user_quests", [&] {
        // The temporary returned by acquire lives until the end of the full expression, so the
        // connection is held while the statement runs.
        db_step("user_quests create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateUserQuests); });
    });
}

// The comparison is exact, so "Social" or a padded word fails.
std::string validate_quest_kind(std::string_view kind) {
    if (std::find(kQuestKinds.begin(), kQuestKinds.end(), kind) == kQuestKinds.end())
        fail("kind invalide (social|gaming|event|creative)");
    return std::string(kind);
}

// The values are matched to the fields of QuestTask by position. Swapping two texts or two numbers
// would still compile, so keep both orders in step.
QuestTask quest_task_of(const db::Row& row) {
    return QuestTask{str_or(row, "template_id"),
                     str_or(row, "kind"),
                     str_or(row, "title"),
                     str_or(row, "description"),
                     str_or(row, "reward"),
                     i32_or(row, "duration_hours", 24),
                     i32_or(row, "progress_step", 0),
                     i32_or(row, "progress_total", 1)};
}

// The 64-bit id leaves as decimal text, so a JSON reader that holds numbers as doubles cannot
// round it.
QuestRow quest_from_row(const db::Row& row) {
    return QuestRow{std::to_string(i64_or(row, "id")),
                    str_or(row, "uid"),
                    str_or(row, "city"),
                    quest_task_of(row),
                    str_or(row, "accepted_at"),
                    opt_str_or_none(row, "completed_at"),
                    opt_str_or_none(row, "cancelled_at")};
}

// The player's id is part of the condition, so another player's quest under the same uid is not
// found.
QuestRow fetch_user_quest(Ctx& ctx, std::int32_t user_id, std::string_view uid) {
    return quest_from_row(fetch_one_row(ctx, "quests fetch_one", kSelectQuest, user_id, uid));
}

const ModuleDescriptor& quests_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "quests_activate", .fn = bind<quests_activate>(), .needs = Needs::Session},
        {.name = "quests_progress", .fn = bind<quests_progress>(), .needs = Needs::Session},
        {.name = "quests_list_active", .fn = bind<quests_list_active>(), .needs = Needs::Session},
        {.name = "quests_cancel", .fn = bind<quests_cancel>(), .needs = Needs::Session},
    };
    // Names the same function that open_quests calls; its ensure_once guard covers both paths.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_user_quests_table", ensure_user_quests_table}};
    static constexpr ModuleDescriptor kModule{"quests", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
