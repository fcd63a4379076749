/*
 * Keeps a queue of players looking for a partner: a player joins it, polls his entry, leaves while
 * waiting, or ends the pair he was given. An entry starts as 'waiting', and these commands move it
 * to 'cancelled' or 'ended'; 'waiting' and 'matched' count as active, and joining refuses a player
 * who has an active entry. Joining locks the account row from that check to the insert, then wakes
 * the pairing. The commands delete no entry, so a poll reports the newest by id, whatever its
 * status.
 */
#include "social/buddy_finder.hpp"

#include <algorithm>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/game_slug.hpp"
#include "core/guards.hpp"
#include "core/loop_wakeup.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// IF NOT EXISTS leaves an existing table as it is, so a column changed here does not reach a
// database that already has the queue. The first index serves lookups by status in joining order,
// the second the lookups of one player's entries.
constexpr std::string_view kCreateQueue =
    "CREATE TABLE IF NOT EXISTS `buddy_finder_queue` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`user_id` INT(11) NOT NULL, "
    "`game_slug` VARCHAR(64) NULL DEFAULT NULL, "
    "`language` VARCHAR(8) NULL DEFAULT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'waiting', "
    "`paired_user_id` INT(11) NULL DEFAULT NULL, "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`paired_at` TIMESTAMP NULL DEFAULT NULL, "
    "PRIMARY KEY (`id`), "
    "KEY `idx_buddy_status` (`status`, `joined_at`), "
    "KEY `idx_buddy_user` (`user_id`, `status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// Two joins of one player at once: the caller's account row is locked first,
// so the second sees the entry of the first and is refused.
constexpr std::string_view kLockCaller = "SELECT id FROM users WHERE id = ? FOR UPDATE";
// Entries that are 'cancelled' or 'ended' do not match, so a player can join again after either.
constexpr std::string_view kActiveEntry =
    "SELECT id, status FROM buddy_finder_queue WHERE user_id = ? AND status IN ('waiting', 'matched') LIMIT 1";
constexpr std::string_view kInsertEntry =
    "INSERT INTO buddy_finder_queue (user_id, game_slug, language) VALUES (?, ?, ?)";
// Ordered by id, not by joined_at, which can be equal for two entries of the same second. The
// formatted times have names of their own, joined_ts and paired_ts, which entry_row reads.
constexpr std::string_view kNewestEntry =
    "SELECT id, user_id, game_slug, language, status, paired_user_id, DATE_FORMAT(joined_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS joined_ts, DATE_FORMAT(paired_at, '%Y-%m-%dT%H:%i:%sZ') AS paired_ts FROM "
    "buddy_finder_queue WHERE user_id = ? ORDER BY id DESC LIMIT 1";
// The partner's avatar comes from their newest profile row, as everywhere
// else a user has several.
constexpr std::string_view kPartner =
    "SELECT u.id, u.pseudo, (SELECT p.avatar_url FROM user_profiles p WHERE p.user_id = u.id ORDER BY "
    "p.updated_at DESC, p.id DESC LIMIT 1) AS avatar_url FROM users u WHERE u.id = ? LIMIT 1";
// Only a waiting entry is cancelled. The test is part of the UPDATE, so an entry paired just
// before keeps its pair.
constexpr std::string_view kCancelWaiting =
    "UPDATE buddy_finder_queue SET status = 'cancelled' WHERE user_id = ? AND status = 'waiting'";
constexpr std::string_view kNewestPair =
    "SELECT id, paired_user_id FROM buddy_finder_queue WHERE user_id = ? AND status = 'matched' ORDER BY id DESC "
    "LIMIT 1";
// Ends both sides in one statement, so neither player is left 'matched' alone. paired_user_id is
// kept, and a later poll can still show who the partner was.
constexpr std::string_view kEndPair =
    "UPDATE buddy_finder_queue SET status = 'ended' WHERE status = 'matched' AND user_id IN (?, ?)";

constexpr std::size_t kMinTagLength = 2;
// The same as the width of the `language` column; widen both together.
constexpr std::size_t kMaxTagLength = 8;

// One queue entry of a player.
struct BuddyEntry {
    // entry_row and buddy_finder_join fill this record by position, so moving or inserting a field
    // means changing both.
    std::int64_t id = 0;
    std::int32_t user_id = 0;
    std::optional<std::string> game_slug;
    std::optional<std::string> language;
    std::string status;
    std::optional<std::int32_t> paired_user_id;
    std::string joined_at;
    std::optional<std::string> paired_at;
};
constexpr std::string_view record_name(const BuddyEntry*) {
    return "BuddyEntry";
}
template <typename V, typename R>
requires same_record<R, BuddyEntry>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("user_id", r.user_id);
    v.field("game_slug", r.game_slug);
    v.field("language", r.language);
    v.field("status", r.status);
    v.field("paired_user_id", r.paired_user_id);
    v.field("joined_at", r.joined_at);
    v.field("paired_at", r.paired_at);
}

struct BuddyPartner {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
};
constexpr std::string_view record_name(const BuddyPartner*) {
    return "BuddyPartner";
}
template <typename V, typename R>
requires same_record<R, BuddyPartner>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
}

// The caller's newest entry and, once paired, the partner's card.
struct BuddyStatus {
    BuddyEntry queue;
    std::optional<BuddyPartner> partner;
};
constexpr std::string_view record_name(const BuddyStatus*) {
    return "BuddyStatus";
}
template <typename V, typename R>
requires same_record<R, BuddyStatus>
void visit(V& v, R& r) {
    v.field("queue", r.queue);
    v.field("partner", r.partner);
}

struct BuddyJoinArgs {
    SessionToken token;
    std::optional<std::string> game_slug;
    std::optional<std::string> language;
};
constexpr std::string_view record_name(const BuddyJoinArgs*) {
    return "BuddyJoinArgs";
}
template <typename V, typename R>
requires same_record<R, BuddyJoinArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("gameSlug", r.game_slug);
    v.field("language", r.language);
}

// An unreadable column falls back instead of failing the poll.
BuddyEntry entry_row(const db::Row& row) {
    return BuddyEntry{i64_or(row, "id"),
                      i32_or(row, "user_id"),
                      opt_str_or_none(row, "game_slug"),
                      opt_str_or_none(row, "language"),
                      str_or(row, "status", "waiting"),
                      opt_i32_or_none(row, "paired_user_id"),
                      str_or(row, "joined_ts"),
                      opt_str_or_none(row, "paired_ts")};
}

// The partner card; a missing account or a failed read gives null, never a
// failed poll.
std::optional<BuddyPartner> partner_of(Ctx& ctx, std::int32_t partner_id) {
    // Two levels of optional: the outer one is empty when the read failed, the inner one when no
    // account has this id. Both have to be tested before the row is used.
    const auto row =
        best_effort(kDbLog, "buddy_finder partner", [&] { return ctx.db().query_one(kPartner, partner_id); });
    if (!row || !*row) return std::nullopt;
    const auto& r = **row;
    const auto id = opt_i32_or_none(r, "id");
    if (!id) return std::nullopt;
    return BuddyPartner{*id, str_or(r, "pseudo"), opt_str_or_none(r, "avatar_url")};
}

// What every command checks once the session is known (before anything
// reaches the database): the pool, the table.
void open_queue(Ctx& ctx) {
    ctx.require_db();
    ensure_buddy_finder_table(ctx);
}

// A refused value is stored as null, so "en_US" as a language joins with no language instead of
// failing. Whoever is still waiting or matched is refused with the status that blocks him.
BuddyEntry buddy_finder_join(Ctx& ctx, const Caller& me, const BuddyJoinArgs& r) {
    const auto& game_arg = r.game_slug;
    const auto& language_arg = r.language;
    const auto uid = me.user_id;
    // A malformed game or language is no refusal: the entry then accepts any.
    const auto game = game_arg ? validate_game_slug(*game_arg) : std::nullopt;
    const auto language = language_arg ? normalize_language_tag(*language_arg) : std::nullopt;
    ctx.require_db();
    // The table has to exist before the transaction reads it.
    ensure_buddy_finder_table(ctx);
    auto tx = db_step("SELECT existing", [&] {
        auto t = ctx.db().begin();
        // The lock has to come before the plain read of the active entry. Under InnoDB's default
        // isolation the first plain read fixes what the transaction sees; made before the lock, it
        // could miss an entry committed while this call was waiting. The result is not used, only
        // the lock, which lasts until the commit.
        t->query(kLockCaller, uid);
        return t;
    });
    const auto active = db_step("SELECT existing", [&] { return tx->query_one(kActiveEntry, uid); });
    if (active) {
        fail("Tu es déjà dans le buddy-finder (status={}). Quitte-le avant d'en lancer un autre.",
             str_or(*active, "status"));
    }
    const auto id = db_step("INSERT buddy_finder_queue", [&] {
        const auto inserted = tx->exec(kInsertEntry, uid, game, language);
        // Committed before the loop is woken, otherwise the pairing could look for the entry while
        // it is still invisible to other connections.
        tx.commit();
        return static_cast<std::int64_t>(inserted.last_insert_id);
    });
    notify_loop_work(ctx);  // the pairing takes the new entry at once
    // joined_at is empty because the database sets the time and it is not read back;
    // buddy_finder_status gives the stored one.
    return BuddyEntry{id, uid, game, language, "waiting", std::nullopt, "", std::nullopt};
}

// Null while the caller never joined.
std::optional<BuddyStatus> buddy_finder_status(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    open_queue(ctx);
    const auto row = db_step("SELECT own queue", [&] { return ctx.db().query_one(kNewestEntry, uid); });
    if (!row) return std::nullopt;
    const auto partner_id = opt_i32_or_none(*row, "paired_user_id");
    // The partner depends on paired_user_id and not on the status, so an ended pair still shows
    // its card. A null partner can also mean that the card could not be read.
    return BuddyStatus{entry_row(*row), partner_id ? partner_of(ctx, *partner_id) : std::nullopt};
}

// Succeeds without a change when the caller has no waiting entry. A matched one stays active and
// has to go through buddy_finder_end.
Nothing buddy_finder_leave(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    open_queue(ctx);
    db_step("UPDATE cancel", [&] { ctx.db().exec(kCancelWaiting, uid); });
    return nullptr;
}

Nothing buddy_finder_end(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    open_queue(ctx);
    const auto row = db_step("SELECT pair", [&] { return ctx.db().query_one(kNewestPair, uid); });
    // No current pair is a success, so a second call, or one made after the partner ended it, does
    // nothing.
    if (!row) return nullptr;
    const auto partner = opt_i32_or_none(*row, "paired_user_id");
    if (!partner) return nullptr;
    // For player 7 paired with 12 the list is (7, 12), which covers the entry of each whichever of
    // them calls.
    db_step("UPDATE end", [&] { ctx.db().exec(kEndPair, uid, *partner); });
    return nullptr;
}

bool is_tag_char(char c) {
    // Both cases pass because the tag is lower-cased after the check. Digits and underscores do
    // not.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

}  // namespace

void ensure_buddy_finder_table(Ctx& ctx) {
    ensure_once(ctx, "buddy_finder_queue", [&] {
        // The connection taken here is a temporary that lives to the end of the full expression,
        // so it is held while the statement runs.
        db_step("buddy_finder_queue create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateQueue); });
    });
}

// " FR-ca " gives "fr-ca". "e" is too short, "zh-Hant-TW" too long with 10 characters, and
// "es-419" has digits: these give null. The length is counted in bytes after trimming, which
// equals characters for a tag that passes the next check.
std::optional<std::string> normalize_language_tag(std::string_view text) {
    const auto trimmed = trim_ws(text);
    if (trimmed.size() < kMinTagLength || trimmed.size() > kMaxTagLength) return std::nullopt;
    if (!std::all_of(trimmed.begin(), trimmed.end(), is_tag_char)) return std::nullopt;
    return to_lower_ascii(trimmed);
}

const ModuleDescriptor& buddy_finder_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "buddy_finder_join", .fn = bind<buddy_finder_join>(), .needs = Needs::Session},
        {.name = "buddy_finder_status", .fn = bind<buddy_finder_status>(), .needs = Needs::Session},
        {.name = "buddy_finder_leave", .fn = bind<buddy_finder_leave>(), .needs = Needs::Session},
        {.name = "buddy_finder_end", .fn = bind<buddy_finder_end>(), .needs = Needs::Session},
    };
    // Also run as a schema step, although the commands ensure the table themselves; ensure_once
    // makes the repeated calls cheap.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_buddy_finder_table", ensure_buddy_finder_table}};
    static constexpr ModuleDescriptor kModule{"buddy_finder", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
