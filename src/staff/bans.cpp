/*
 * Bans and unbans accounts for staff, takes trust points for resolved reports, and lists each
 * banned player with their bans. A staff ban checks the caller's right and rank, then writes the
 * ban columns, ends the stored sessions and adds the audit row in one transaction. The trust
 * penalty works inside a transaction its caller opened, and may turn into a short automatic ban.
 * Both write the same `users` columns, and `ban_is_staff` is what tells their bans apart. The
 * listing reads three sources into one map keyed by user id, then sorts and converts it for the
 * reply.
 */
#include "staff/bans.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "accounts/access.hpp"
#include "accounts/audit_trail.hpp"
#include "accounts/sessions.hpp"
#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "staff/command_args.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"bans"};

// Each statement carries IF NOT EXISTS, so running the list again on an up-to-date database
// changes nothing. A new statement must keep that form. The unique key of `user_ip_seen` allows
// one row per user and masked address.
constexpr std::string_view kTrustBanSchema[] = {
    "ALTER TABLE `content_reports` ADD COLUMN IF NOT EXISTS `gravity` TINYINT NOT NULL DEFAULT 0",
    "ALTER TABLE `content_reports` ADD COLUMN IF NOT EXISTS `trust_penalty` INT NOT NULL DEFAULT 0",
    "ALTER TABLE `content_reports` ADD COLUMN IF NOT EXISTS `assignee_id` INT NULL",
    "ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `ban_until` DATETIME NULL",
    "ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `ban_by` INT NULL",
    "ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `ban_is_staff` TINYINT NOT NULL DEFAULT 0",
    "ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `ban_reason` VARCHAR(255) NULL",
    "ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `trust_last_grant_at` DATETIME NULL",
    "CREATE TABLE IF NOT EXISTS `user_ip_seen` (`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, `user_id` INT NOT "
    "NULL, `ip_masked` VARCHAR(45) NOT NULL, `first_seen` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`last_seen` TIMESTAMP NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(), `seen_count` INT NOT "
    "NULL DEFAULT 1, PRIMARY KEY (`id`), UNIQUE KEY `uk_user_ip` (`user_id`, `ip_masked`), KEY `idx_user` "
    "(`user_id`) ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
};

// The caller reads the columns by position, 0 for the score and 1 for the staff ban, so their
// order is fixed. FOR UPDATE holds the row until the surrounding transaction ends.
constexpr std::string_view kLockTrustAndBan =
    "SELECT trust_score, (ban_is_staff = 1 AND trust_banned = 1) AS staff_ban FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kSetTrust = "UPDATE users SET trust_score = ? WHERE id = ?";
// An earlier automatic ban is overwritten, and its end is counted again from now. Parameters go in
// the order days, reason, user id.
constexpr std::string_view kAutoBan =
    "UPDATE users SET trust_score = 0, trust_banned = 1, ban_is_staff = 0, ban_until = NOW() + INTERVAL ? DAY, "
    "ban_by = NULL, ban_reason = ? WHERE id = ?";
// Parameters go in the order actor, reason, days, user id; the permanent form drops the days.
// Neither staff ban touches `trust_score`.
constexpr std::string_view kStaffBanTimed =
    "UPDATE users SET trust_banned = 1, ban_is_staff = 1, ban_by = ?, ban_reason = ?, ban_until = NOW() + INTERVAL ? "
    "DAY WHERE id = ?";
// A NULL `ban_until` is how a permanent ban is stored, so this also clears the end left by an
// earlier timed ban.
constexpr std::string_view kStaffBanPermanent =
    "UPDATE users SET trust_banned = 1, ban_is_staff = 1, ban_by = ?, ban_reason = ?, ban_until = NULL WHERE id = ?";
constexpr std::string_view kReadBanUntil =
    "SELECT DATE_FORMAT(ban_until, '%Y-%m-%dT%H:%i:%sZ') FROM users WHERE id = ? LIMIT 1";
// Clears all five ban columns at once, so that no old reason, actor or staff mark survives. The
// trust score stays as it was.
constexpr std::string_view kUnban =
    "UPDATE users SET trust_banned = 0, ban_until = NULL, ban_by = NULL, ban_is_staff = 0, ban_reason = NULL WHERE "
    "id = ?";

// The player join brings the banned user's name and the avatar of their most
// recently updated profile row; it is written around the column that holds
// the banned user's id.
constexpr std::string_view kPlayerJoinUser = "LEFT JOIN users u ON u.id = ";
// ROW_NUMBER numbers each user's profiles from the newest, with the highest id winning a tie.
// Together with `rn = 1` this joins at most one profile per user; a plain join would repeat a ban
// for each profile row.
constexpr std::string_view kPlayerJoinProfile =
    " LEFT JOIN ( SELECT user_id, avatar, ROW_NUMBER() OVER (PARTITION BY user_id ORDER BY updated_at DESC, id "
    "DESC) AS rn FROM user_profiles ) up ON up.user_id = ";
constexpr std::string_view kPlayerJoinLatest = " AND up.rn = 1";

// The LEFT JOINs keep a ban whose streamer, author or player no longer has a `users` row. The time
// is turned into milliseconds since the epoch.
constexpr std::string_view kStreamBansSelect =
    "SELECT b.banned_user_id AS uid, u.username AS pseudo, up.avatar AS avatar, COALESCE(us.username, '(streamer "
    "supprimé)') AS streamer, b.reason AS reason, uc.username AS actor, CAST(UNIX_TIMESTAMP(b.created_at) * 1000 AS "
    "SIGNED) AS created_at FROM stream_bans b LEFT JOIN users us ON us.id = b.streamer_id LEFT JOIN users uc ON "
    "uc.id = b.created_by ";
constexpr std::string_view kStreamBanned = "b.banned_user_id";
// The banned user's column is needed twice, once to find the name and once to find the profile.
// The pieces carry their own spaces, which the joined text depends on.
constexpr std::string_view kStreamBans =
    sql_join<kStreamBansSelect, kPlayerJoinUser, kStreamBanned, kPlayerJoinProfile, kStreamBanned, kPlayerJoinLatest>;

constexpr std::string_view kGroupBansSelect =
    "SELECT gm.user_id AS uid, u.username AS pseudo, up.avatar AS avatar, COALESCE(g.name, '(groupe supprimé)') AS "
    "gname FROM group_members gm LEFT JOIN `groups` g ON g.id = gm.group_id ";
constexpr std::string_view kGroupMember = "gm.user_id";
constexpr std::string_view kGroupBanned = " WHERE gm.group_trust_banned = 1";
// Here the WHERE clause must be the last piece, after both joins, or the statement would not
// parse.
constexpr std::string_view kGroupBans = sql_join<kGroupBansSelect, kPlayerJoinUser, kGroupMember, kPlayerJoinProfile,
                                                 kGroupMember, kPlayerJoinLatest, kGroupBanned>;
// Written out in full because `users` is itself the main table here, so the name needs no join.
// `ub` is the staff member who banned, and is NULL for an automatic ban, which stores no `ban_by`.
constexpr std::string_view kAccountBans =
    "SELECT u.id AS uid, u.username AS pseudo, up.avatar AS avatar, COALESCE(u.ban_reason, '') AS reason, "
    "(u.ban_until IS NULL) AS permanent, ub.username AS actor, CAST(UNIX_TIMESTAMP(u.ban_until) * 1000 AS SIGNED) "
    "AS until_at FROM users u LEFT JOIN users ub ON ub.id = u.ban_by LEFT JOIN ( SELECT user_id, avatar, "
    "ROW_NUMBER() OVER (PARTITION BY user_id ORDER BY updated_at DESC, id DESC) AS rn FROM user_profiles ) up ON "
    "up.user_id = u.id AND up.rn = 1 WHERE u.trust_banned = 1";

constexpr std::int32_t kAutoBanDays = 3;
constexpr std::string_view kAutoBanReason = "Trust négatif (ban automatique)";
// Matches the VARCHAR(255) width of `users.ban_reason`.
constexpr std::size_t kBanReasonLimit = 255;
// The starting score assumed when the user's row is not found or its score is NULL.
constexpr std::int32_t kDefaultTrust = 50;

// A user's ban state after a staff ban or unban.
struct BanStatus {
    std::int32_t user_id = 0;
    bool banned = false;
    // Empty for a permanent ban, after an unban, and when the end of a timed ban could not be read
    // back.
    std::optional<std::string> ban_until;
    bool is_staff_ban = false;
    std::optional<std::string> reason;
};
constexpr std::string_view record_name(const BanStatus*) {
    return "BanStatus";
}
template <typename V, typename R>
requires same_record<R, BanStatus>
void visit(V& v, R& r) {
    v.field("userId", r.user_id);
    v.field("banned", r.banned);
    v.field("banUntil", r.ban_until);
    v.field("isStaffBan", r.is_staff_ban);
    v.field("reason", r.reason);
}

// One ban of a player: on a stream, in a group or of the account.
struct BanEntry {
    std::string source;
    std::string context;
    std::string reason;
    std::optional<std::string> actor;
    // The creation time for a stream ban, the end for an account ban, and empty for a group ban.
    // An account ban without an end also leaves it empty.
    std::optional<std::int64_t> time_ms;
    bool permanent = true;
};
constexpr std::string_view record_name(const BanEntry*) {
    return "BanEntry";
}
template <typename V, typename R>
requires same_record<R, BanEntry>
void visit(V& v, R& r) {
    v.field("source", r.source);
    v.field("context", r.context);
    v.field("reason", r.reason);
    v.field("actorPseudo", r.actor);
    v.field("createdAt", r.time_ms);
    v.field("permanent", r.permanent);
}

// Gathers one player's bans while the sources are read; `player_bans` then turns it into the
// reply. The counts and the flag are set by the callback of each source, not derived from
// `entries`.
struct BannedPlayer {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar;
    std::int64_t stream_count = 0;
    std::int64_t group_count = 0;
    bool account_banned = false;
    std::vector<BanEntry> entries;
};

// A player and all his bans, newest first, as the console lists them.
struct PlayerBans {
    std::string user_id;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::int64_t total = 0;
    std::int64_t stream_count = 0;
    std::int64_t group_count = 0;
    bool account_banned = false;
    std::vector<BanEntry> entries;
};
constexpr std::string_view record_name(const PlayerBans*) {
    return "PlayerBans";
}
template <typename V, typename R>
requires same_record<R, PlayerBans>
void visit(V& v, R& r) {
    v.field("userId", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatarUrl", r.avatar_url);
    v.field("total", r.total);
    v.field("streamCount", r.stream_count);
    v.field("groupCount", r.group_count);
    v.field("accountBanned", r.account_banned);
    v.field("entries", r.entries);
}

struct BanUserArgs {
    AsGivenToken token;
    std::int32_t target_user_id = 0;
    std::string reason;
    // Absent, zero or negative asks for a permanent ban.
    std::optional<std::int64_t> duration_days;
};
constexpr std::string_view record_name(const BanUserArgs*) {
    return "BanUserArgs";
}
template <typename V, typename R>
requires same_record<R, BanUserArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
    v.field("reason", r.reason);
    v.field("durationDays", r.duration_days);
}

// Runs one source of bans; a failing source (a table another module has not
// created yet, say) simply adds nothing.
template <typename Fn>
void each_ban_row(Ctx& ctx, std::string_view sql, std::map<std::int32_t, BannedPlayer>& players, Fn&& add) {
    // `rows` is empty when the query failed, which is different from a query that found nothing.
    // Either way the other sources are still listed.
    auto rows = best_effort(kLog, "ban list source skipped", [&] { return ctx.db().query(sql); });
    if (!rows) return;
    for (const auto& row : *rows) {
        const auto uid = i32_or(row, "uid");
        if (uid == 0) continue;
        // A player found by several sources gets one record. Name and avatar are taken from the
        // first row seen, and later rows only add their ban.
        auto [it, fresh] = players.try_emplace(uid);
        if (fresh) {
            it->second.user_id = uid;
            auto pseudo = str_or(row, "pseudo");
            // The name is blank when the join found no user, so the ban stays listed under a
            // placeholder.
            it->second.pseudo = trim_ws(pseudo).empty() ? "(compte supprimé)" : pseudo;
            it->second.avatar = opt_str_or_none(row, "avatar");
        }
        add(it->second, row);
    }
}

PlayerBans player_bans(BannedPlayer& p) {
    // Entries with a time come first, latest first, and those without one follow. Times 100, none,
    // 300 give 300, 100, none. The sort is stable, so entries without a time keep the order in
    // which the sources were read.
    std::stable_sort(p.entries.begin(), p.entries.end(), [](const BanEntry& a, const BanEntry& b) {
        if (a.time_ms && b.time_ms) return *a.time_ms > *b.time_ms;
        return a.time_ms.has_value() && !b.time_ms.has_value();
    });
    // Counted before `entries` is moved into the result, which leaves the player's own list
    // unusable.
    const auto total = static_cast<std::int64_t>(p.entries.size());
    return PlayerBans{
        std::to_string(p.user_id), p.pseudo, p.avatar, total, p.stream_count, p.group_count, p.account_banned,
        std::move(p.entries)};
}

}  // namespace

void ensure_trust_ban_schema(Ctx& ctx) {
    ensure_once(ctx, "trust_ban_schema", [&] {
        auto conn = ctx.db().acquire();
        for (std::string_view statement : kTrustBanSchema) {
            // Each statement is its own step, so a failure names the statement by its first 60
            // characters. All of them run on the one connection acquired above.
            db_step(fmt::format("trust_ban ensure_schema [{}]", statement.substr(0, 60)),
                    [&] { return exec_schema_change(*conn, statement); });
        }
    });
}

std::int32_t trust_penalty_for_gravity(std::int32_t gravity) {
    static constexpr std::int32_t kPenalties[] = {0, 5, 10, 20, 40};
    // The clamp keeps the index within the table: gravity 7 reads entry 4 and gives 40, and -1
    // reads entry 0 and gives 0.
    return kPenalties[std::clamp(gravity, 0, 4)];
}

std::int32_t apply_trust_penalty(db::Connection& tx, std::int32_t target, std::int32_t staff_id, std::int32_t gravity) {
    // The range is tested here first because the table function clamps: gravity 7 must take
    // nothing here, not the 40 points of gravity 4. With no penalty, the user is not read and no
    // audit row is written.
    const auto penalty = gravity >= 1 && gravity <= 4 ? trust_penalty_for_gravity(gravity) : 0;
    if (penalty == 0) return 0;
    // The row lock keeps two penalties on one user from both starting from
    // the same score.
    auto row = db_step("trust penalty", [&] { return tx.query_one(kLockTrustAndBan, target); });
    const std::int32_t before = row ? row->opt_i32(0).value_or(kDefaultTrust) : kDefaultTrust;
    const bool staff_ban = row && row->boolean(1);
    const std::int32_t after = before - penalty;
    // Landing exactly on zero is no ban. A score of 20 with gravity 3 loses 20 and stays at 0,
    // while a score of 15 would reach -5 and go on to the branches below.
    if (after >= 0) {
        db_step("trust penalty", [&] { return tx.exec(kSetTrust, after, target); });
    } else if (staff_ban) {
        // Only the score changes, because writing the automatic ban here would replace the staff
        // ban, perhaps a permanent one, with a three-day one.
        db_step("trust penalty", [&] { return tx.exec(kSetTrust, 0, target); });
    } else {
        // The ban and the removal of stored sessions share the caller's transaction, so neither is
        // kept without the other.
        db_step("auto-ban", [&] {
            tx.exec(kAutoBan, kAutoBanDays, kAutoBanReason, target);
            delete_session_rows(tx, target);
        });
        // An automatic ban leaves two audit rows, this one and the penalty row below. From score
        // 15 with gravity 3, this row goes from "15" to "0 (ban auto 3j)" and the next from "15"
        // to "0".
        write_audit_log(tx, {staff_id, target, "auto_ban_trust", std::to_string(before),
                             fmt::format("0 (ban auto {}j)", kAutoBanDays),
                             fmt::format("Pénalité gravité {} (-{})", gravity, penalty)});
    }
    write_audit_log(tx, {staff_id, target, "trust_penalty", std::to_string(before), std::to_string(std::max(0, after)),
                         fmt::format("Gravité {} → -{}", gravity, penalty)});
    // The full penalty is returned even when the score stopped at zero: 20 for a score that fell
    // from 15 to 0.
    return penalty;
}

namespace {

// A ban's end is the server's time plus the days: an end past what the
// column holds refuses the duration.
db::ExecResult timed_ban(db::Connection& tx, std::int32_t actor, const std::string& reason, std::int64_t days,
                         std::int32_t target) {
    try {
        return tx.exec(kStaffBanTimed, actor, reason, days, target);
    } catch (const db::DbError& e) {
        // Only the error that says the computed end does not fit `ban_until` becomes a refusal of
        // `durationDays`. Every other database error is passed on unchanged.
        if (is_end_past_column(e.code(), e.what(), "ban_until"))
            fail(refusal_text(Refusal::OutOfRange, "durationDays"));
        throw;
    }
}

// The ban, the end of the target's stored sessions and the audit row commit
// together; the sessions this client holds end with it.
void write_staff_ban(Ctx& ctx, std::int32_t actor, std::int32_t target, const std::string& reason,
                     const std::optional<std::int64_t>& days) {
    const std::string_view label = days ? "ban (durée)" : "ban (permanent)";
    db_transaction_step(label, [&] {
        auto tx = ctx.db().begin();
        tx_step(label, [&] {
            if (days) return timed_ban(*tx, actor, reason, *days, target);
            return tx->exec(kStaffBanPermanent, actor, reason, target);
        });
        tx_step(label, [&] { delete_session_rows(*tx, target); });
        const auto after = days ? fmt::format("ban {}j", *days) : std::string("ban permanent");
        write_audit_log(*tx, {actor, target, "staff_ban", std::nullopt, after, reason});
        tx_step(label, [&] { tx.commit(); });
    });
    // Comes after the commit, so a ban that failed to be stored does not end the sessions held in
    // memory.
    revoke_user_sessions(ctx.sessions(), target);
}

BanStatus admin_ban_user(Ctx& ctx, const Caller&, const BanUserArgs& r) {
    const auto target = r.target_user_id;
    const auto& reason_arg = r.reason;
    const auto& duration = r.duration_days;
    ctx.require_db();
    const auto actor = require_capability(ctx, r.token, Capability::ModerateContent);
    if (actor == target) fail("Tu ne peux pas te bannir toi-même.");
    // Checked before anything is written, and on the unban as well.
    require_outranks_target(ctx, actor, target);
    auto reason = truncate_trimmed(reason_arg, kBanReasonLimit);
    // The fallback is chosen after trimming, so a reason made only of spaces also gets it. The
    // stored ban, the audit row and the reply all carry this final text.
    if (reason.empty()) reason = "Ban staff";
    std::optional<std::int64_t> days;
    if (duration && *duration > 0) days = *duration;
    // Must precede the transaction in which the audit row is written, so that no table creation
    // falls inside it.
    ensure_admin_audit_table(ctx);
    write_staff_ban(ctx, actor, target, reason, days);
    std::optional<std::string> until;
    if (days) {
        // The ban is already committed here, so a failed read must not make the command look
        // failed; the reply then simply has no end. The end is read back because the database
        // computed it from its own clock. `value_or` merges a failed read and a NULL into one
        // empty value.
        until = best_effort(kLog, "ban_until", [&] {
                    auto row = ctx.db().query_one(kReadBanUntil, target);
                    return row ? row->opt_str(0) : std::nullopt;
                }).value_or(std::nullopt);
    }
    return BanStatus{target, true, until, true, reason};
}

BanStatus admin_unban_user(Ctx& ctx, const Caller&, const StaffTargetUserArgs& r) {
    const auto target = r.target_user_id;
    ctx.require_db();
    const auto actor = require_capability(ctx, r.token, Capability::ModerateContent);
    require_outranks_target(ctx, actor, target);
    ensure_admin_audit_table(ctx);
    auto tx = db_step("unban", [&] { return ctx.db().begin(); });
    db_step("unban", [&] { return tx->exec(kUnban, target); });
    // The before and after texts are fixed, so an unban of a user who was not banned is logged the
    // same way. The row shares the transaction with the update.
    write_audit_log(*tx, {actor, target, "staff_unban", std::string("banni"), std::string("actif"), std::nullopt});
    db_step("unban", [&] { tx.commit(); });
    return BanStatus{target, false, std::nullopt, false, std::nullopt};
}

std::vector<PlayerBans> admin_bans_by_player(Ctx& ctx, const Caller&, const StaffTokenArgs& r) {
    ctx.require_db();
    require_capability(ctx, r.token, Capability::ModerateContent);
    std::map<std::int32_t, BannedPlayer> players;
    // The order of the three calls decides the order of entries that have no time, since the later
    // sort is stable.
    each_ban_row(ctx, kStreamBans, players, [](BannedPlayer& p, const db::Row& row) {
        ++p.stream_count;
        p.entries.push_back({"stream", str_or(row, "streamer", "(chaîne)"), str_or(row, "reason"),
                             opt_str_or_none(row, "actor"), opt_i64_or_none(row, "created_at"), true});
    });
    // A group ban carries no reason, author or time, so it sorts after the dated entries.
    each_ban_row(ctx, kGroupBans, players, [](BannedPlayer& p, const db::Row& row) {
        ++p.group_count;
        p.entries.push_back({"group", str_or(row, "gname", "(groupe)"), "", std::nullopt, std::nullopt, true});
    });
    each_ban_row(ctx, kAccountBans, players, [](BannedPlayer& p, const db::Row& row) {
        p.account_banned = true;
        // One entry at most per player, as the query gives one row per user. The time passed here
        // is the end of the ban.
        p.entries.push_back({"account", "Compte Qu3nzo", str_or(row, "reason"), opt_str_or_none(row, "actor"),
                             opt_i64_or_none(row, "until_at"), bool_or(row, "permanent", true)});
    });
    std::vector<BannedPlayer*> order;
    // The pointers stay valid because the map is not changed after this point, and sorting them
    // avoids copying the players.
    for (auto& [id, player] : players) order.push_back(&player);
    std::stable_sort(order.begin(), order.end(), [](const BannedPlayer* a, const BannedPlayer* b) {
        // Players with the most bans come first, and the name breaks ties. The sizes must be
        // compared before `player_bans` runs, since it moves the entries away.
        if (a->entries.size() != b->entries.size()) return a->entries.size() > b->entries.size();
        return a->pseudo < b->pseudo;
    });
    std::vector<PlayerBans> out;
    out.reserve(order.size());
    for (auto* player : order) out.push_back(player_bans(*player));
    return out;
}

}  // namespace

const ModuleDescriptor& bans_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_ban_user", .fn = bind<admin_ban_user>(), .needs = Needs::None},
        {.name = "admin_unban_user", .fn = bind<admin_unban_user>(), .needs = Needs::None},
        {.name = "admin_bans_by_player", .fn = bind<admin_bans_by_player>(), .needs = Needs::None},
    };
    // Registers the schema step under the name by which the module exposes it. The arrays are
    // static because the descriptor returned by reference goes on using them.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_trust_ban_schema", ensure_trust_ban_schema}};
    static constexpr ModuleDescriptor kModule{"bans", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
