#include "staff/bans.hpp"
#include "core/guards.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "core/db_steps.hpp"
#include "accounts/access.hpp"
#include "core/text.hpp"
#include "staff/audit_log.hpp"

namespace qzn {

namespace {

constexpr const char* kTrustBanSchema[] = {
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

constexpr const char* kLockTrustAndBan =
    "SELECT trust_score, (ban_is_staff = 1 AND trust_banned = 1) AS staff_ban FROM users WHERE id = ? FOR UPDATE";
constexpr const char* kSetTrust = "UPDATE users SET trust_score = ? WHERE id = ?";
constexpr const char* kAutoBan =
    "UPDATE users SET trust_score = 0, trust_banned = 1, ban_is_staff = 0, ban_until = NOW() + INTERVAL ? DAY, "
    "ban_by = NULL, ban_reason = ? WHERE id = ?";
constexpr const char* kStaffBanTimed =
    "UPDATE users SET trust_banned = 1, ban_is_staff = 1, ban_by = ?, ban_reason = ?, ban_until = NOW() + INTERVAL ? "
    "DAY WHERE id = ?";
constexpr const char* kStaffBanPermanent =
    "UPDATE users SET trust_banned = 1, ban_is_staff = 1, ban_by = ?, ban_reason = ?, ban_until = NULL WHERE id = ?";
constexpr const char* kReadBanUntil =
    "SELECT DATE_FORMAT(ban_until, '%Y-%m-%dT%H:%i:%sZ') FROM users WHERE id = ? LIMIT 1";
constexpr const char* kUnban =
    "UPDATE users SET trust_banned = 0, ban_until = NULL, ban_by = NULL, ban_is_staff = 0, ban_reason = NULL WHERE "
    "id = ?";

// The player join brings the banned user's name and the avatar of their most
// recently updated profile row.
#define QZN_PLAYER_JOIN(column)                                                                                  \
    "LEFT JOIN users u ON u.id = " column                                                                        \
    " LEFT JOIN ( SELECT user_id, avatar, ROW_NUMBER() OVER (PARTITION BY user_id ORDER BY updated_at DESC, id " \
    "DESC) AS rn FROM user_profiles ) up ON up.user_id = " column " AND up.rn = 1"
constexpr const char* kStreamBans =
    "SELECT b.banned_user_id AS uid, u.username AS pseudo, up.avatar AS avatar, COALESCE(us.username, '(streamer "
    "supprimé)') AS streamer, b.reason AS reason, uc.username AS actor, CAST(UNIX_TIMESTAMP(b.created_at) * 1000 AS "
    "SIGNED) AS created_at FROM stream_bans b LEFT JOIN users us ON us.id = b.streamer_id LEFT JOIN users uc ON "
    "uc.id = b.created_by " QZN_PLAYER_JOIN("b.banned_user_id");
constexpr const char* kGroupBans =
    "SELECT gm.user_id AS uid, u.username AS pseudo, up.avatar AS avatar, COALESCE(g.name, '(groupe supprimé)') AS "
    "gname FROM group_members gm LEFT JOIN `groups` g ON g.id = gm.group_id " QZN_PLAYER_JOIN(
        "gm.user_id") " WHERE gm.group_trust_banned = 1";
#undef QZN_PLAYER_JOIN
constexpr const char* kAccountBans =
    "SELECT u.id AS uid, u.username AS pseudo, up.avatar AS avatar, COALESCE(u.ban_reason, '') AS reason, "
    "(u.ban_until IS NULL) AS permanent, ub.username AS actor, CAST(UNIX_TIMESTAMP(u.ban_until) * 1000 AS SIGNED) "
    "AS until_at FROM users u LEFT JOIN users ub ON ub.id = u.ban_by LEFT JOIN ( SELECT user_id, avatar, "
    "ROW_NUMBER() OVER (PARTITION BY user_id ORDER BY updated_at DESC, id DESC) AS rn FROM user_profiles ) up ON "
    "up.user_id = u.id AND up.rn = 1 WHERE u.trust_banned = 1";

constexpr std::int32_t kAutoBanDays = 3;
constexpr const char* kAutoBanReason = "Trust négatif (ban automatique)";
constexpr std::size_t kBanReasonLimit = 255;
constexpr std::int32_t kDefaultTrust = 50;

json ban_status_json(std::int32_t user_id, bool banned, const std::optional<std::string>& until, bool staff,
                     const std::optional<std::string>& reason) {
    return json{{"userId", user_id},
                {"banned", banned},
                {"banUntil", until ? json(*until) : json(nullptr)},
                {"isStaffBan", staff},
                {"reason", reason ? json(*reason) : json(nullptr)}};
}

struct BanEntry {
    std::string source;
    std::string context;
    std::string reason;
    std::optional<std::string> actor;
    std::optional<std::int64_t> time_ms;
    bool permanent = true;
};

struct BannedPlayer {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar;
    std::int64_t stream_count = 0;
    std::int64_t group_count = 0;
    bool account_banned = false;
    std::vector<BanEntry> entries;
};

// Runs one source of bans; a failing source (a table another module has not
// created yet, say) simply adds nothing.
template <typename Fn>
void each_ban_row(Ctx& ctx, const char* sql, std::map<std::int32_t, BannedPlayer>& players, Fn&& add) {
    db::Rows rows;
    try {
        rows = ctx.db().query(sql);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[bans] ban list source skipped: %s\n", e.what());
        return;
    }
    for (const auto& row : rows) {
        const auto uid = read_or<std::int32_t>([&] { return row.opt_i32("uid").value_or(0); }, 0);
        if (uid == 0) continue;
        auto [it, fresh] = players.try_emplace(uid);
        if (fresh) {
            it->second.user_id = uid;
            auto pseudo = read_or<std::string>([&] { return row.str("pseudo"); }, "");
            it->second.pseudo = trim_ws(pseudo).empty() ? "(compte supprimé)" : pseudo;
            it->second.avatar =
                read_or<std::optional<std::string>>([&] { return row.opt_str("avatar"); }, std::nullopt);
        }
        add(it->second, row);
    }
}

json player_json(BannedPlayer& p) {
    std::stable_sort(p.entries.begin(), p.entries.end(), [](const BanEntry& a, const BanEntry& b) {
        if (a.time_ms && b.time_ms) return *a.time_ms > *b.time_ms;
        return a.time_ms.has_value() && !b.time_ms.has_value();
    });
    json entries = json::array();
    for (const auto& e : p.entries) {
        entries.push_back(json{{"source", e.source},
                               {"context", e.context},
                               {"reason", e.reason},
                               {"actorPseudo", e.actor ? json(*e.actor) : json(nullptr)},
                               {"createdAt", e.time_ms ? json(*e.time_ms) : json(nullptr)},
                               {"permanent", e.permanent}});
    }
    return json{{"userId", std::to_string(p.user_id)},
                {"pseudo", p.pseudo},
                {"avatarUrl", p.avatar ? json(*p.avatar) : json(nullptr)},
                {"total", p.entries.size()},
                {"streamCount", p.stream_count},
                {"groupCount", p.group_count},
                {"accountBanned", p.account_banned},
                {"entries", std::move(entries)}};
}

}  // namespace

void ensure_trust_ban_schema(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    for (std::string_view statement : kTrustBanSchema) {
        try {
            conn->exec_text(statement);
        } catch (const db::DbError& e) {
            fail("trust_ban ensure_schema [{}]: {}", statement.substr(0, 60), e.what());
        }
    }
}

std::int32_t trust_penalty_for_gravity(std::int32_t gravity) {
    static constexpr std::int32_t kPenalties[] = {0, 5, 10, 20, 40};
    return kPenalties[std::clamp(gravity, 0, 4)];
}

std::int32_t apply_trust_penalty(Ctx& ctx, std::int32_t target, std::int32_t staff_id, std::int32_t gravity) {
    const auto penalty = gravity >= 1 && gravity <= 4 ? trust_penalty_for_gravity(gravity) : 0;
    if (penalty == 0) return 0;
    std::int32_t before = kDefaultTrust;
    bool auto_banned = false;
    try {
        // The row lock keeps two penalties on one user from both starting
        // from the same score.
        auto tx = ctx.db().begin();
        auto row = tx->query_one(kLockTrustAndBan, target);
        if (row) before = row->opt_i32(0).value_or(kDefaultTrust);
        const bool staff_ban = row && row->boolean(1);
        const std::int32_t after = before - penalty;
        if (after >= 0) {
            tx->exec(kSetTrust, after, target);
        } else if (staff_ban) {
            tx->exec(kSetTrust, 0, target);
        } else {
            tx->exec(kAutoBan, kAutoBanDays, kAutoBanReason, target);
            auto_banned = true;
        }
        tx.commit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[bans] trust penalty for user %d: %s\n", target, e.what());
        return 0;
    }
    const std::int32_t after = std::max(0, before - penalty);
    if (auto_banned) {
        write_audit_log(ctx, {staff_id, target, "auto_ban_trust", std::to_string(before),
                              fmt::format("0 (ban auto {}j)", kAutoBanDays),
                              fmt::format("Pénalité gravité {} (-{})", gravity, penalty)});
    }
    write_audit_log(ctx, {staff_id, target, "trust_penalty", std::to_string(before), std::to_string(after),
                          fmt::format("Gravité {} → -{}", gravity, penalty)});
    return penalty;
}

namespace {

json admin_ban_user(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto target = a.i32("targetUserId");
    const auto reason_arg = a.str("reason");
    const auto duration = a.opt_i64("durationDays");
    ctx.db();
    const auto actor = require_capability(ctx, token, Capability::ModerateContent);
    if (actor == target) fail("Tu ne peux pas te bannir toi-même.");
    auto reason = truncate_trimmed(reason_arg, kBanReasonLimit);
    if (reason.empty()) reason = "Ban staff";
    const bool timed = duration && *duration > 0;
    try {
        if (timed) {
            ctx.db().exec(kStaffBanTimed, actor, reason, *duration, target);
        } else {
            ctx.db().exec(kStaffBanPermanent, actor, reason, target);
        }
    } catch (const db::DbError& e) {
        fail("{}: {}", timed ? "ban (durée)" : "ban (permanent)", e.what());
    }
    const auto after = timed ? fmt::format("ban {}j", *duration) : std::string("ban permanent");
    write_audit_log(ctx, {actor, target, "staff_ban", std::nullopt, after, reason});
    std::optional<std::string> until;
    if (timed) {
        until = read_or<std::optional<std::string>>(
            [&] {
                auto row = ctx.db().query_one(kReadBanUntil, target);
                return row ? row->opt_str(0) : std::nullopt;
            },
            std::nullopt);
    }
    return ban_status_json(target, true, until, true, reason);
}

json admin_unban_user(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::Trimmed);
    const auto target = a.i32("targetUserId");
    ctx.db();
    const auto actor = require_capability(ctx, token, Capability::ModerateContent);
    db_step("unban", [&] { return ctx.db().exec(kUnban, target); });
    write_audit_log(ctx, {actor, target, "staff_unban", std::string("banni"), std::string("actif"), std::nullopt});
    return ban_status_json(target, false, std::nullopt, false, std::nullopt);
}

json admin_bans_by_player(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::Trimmed);
    ctx.db();
    require_capability(ctx, token, Capability::ModerateContent);
    std::map<std::int32_t, BannedPlayer> players;
    each_ban_row(ctx, kStreamBans, players, [](BannedPlayer& p, const db::Row& row) {
        ++p.stream_count;
        p.entries.push_back(
            {"stream", read_or<std::string>([&] { return row.str("streamer"); }, "(chaîne)"),
             read_or<std::string>([&] { return row.str("reason"); }, ""),
             read_or<std::optional<std::string>>([&] { return row.opt_str("actor"); }, std::nullopt),
             read_or<std::optional<std::int64_t>>([&] { return row.opt_i64("created_at"); }, std::nullopt), true});
    });
    each_ban_row(ctx, kGroupBans, players, [](BannedPlayer& p, const db::Row& row) {
        ++p.group_count;
        p.entries.push_back({"group", read_or<std::string>([&] { return row.str("gname"); }, "(groupe)"), "",
                             std::nullopt, std::nullopt, true});
    });
    each_ban_row(ctx, kAccountBans, players, [](BannedPlayer& p, const db::Row& row) {
        p.account_banned = true;
        p.entries.push_back(
            {"account", "Compte Qu3nzo", read_or<std::string>([&] { return row.str("reason"); }, ""),
             read_or<std::optional<std::string>>([&] { return row.opt_str("actor"); }, std::nullopt),
             read_or<std::optional<std::int64_t>>([&] { return row.opt_i64("until_at"); }, std::nullopt),
             read_or<bool>([&] { return row.opt_i64("permanent").value_or(1) != 0; }, true)});
    });
    std::vector<BannedPlayer*> order;
    for (auto& [id, player] : players) order.push_back(&player);
    std::stable_sort(order.begin(), order.end(), [](const BannedPlayer* a, const BannedPlayer* b) {
        if (a->entries.size() != b->entries.size()) return a->entries.size() > b->entries.size();
        return a->pseudo < b->pseudo;
    });
    json out = json::array();
    for (auto* player : order) out.push_back(player_json(*player));
    return out;
}

}  // namespace

const ModuleDescriptor& bans_module() {
    static constexpr CommandBinding kCommands[] = {
        {"admin_ban_user", admin_ban_user},
        {"admin_unban_user", admin_unban_user},
        {"admin_bans_by_player", admin_bans_by_player},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_trust_ban_schema", ensure_trust_ban_schema}};
    static constexpr ModuleDescriptor kModule{"bans", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
