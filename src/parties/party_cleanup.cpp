#include "parties/party_cleanup.hpp"

#include <fmt/format.h>

#include <chrono>

#include "core/db_steps.hpp"
#include "core/group_deletion.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_tables.hpp"
#include "search/name_writes.hpp"
#include "search/tables.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"parties cleanup tick"};

// At most this many parties per rule and pass; the next pass takes the rest.
constexpr std::size_t kBatch = 500;

constexpr PartyDependentTable kDependents[] = {
    {"group_party_members", "DELETE FROM group_party_members WHERE party_id IN (", ")"},
    {"group_party_matches", "DELETE FROM group_party_matches WHERE party_id IN (", ")"},
    {"party_transfer_offers", "DELETE FROM party_transfer_offers WHERE party_id IN (", ")"},
    {"party_invitations", "DELETE FROM party_invitations WHERE party_id IN (", ")"},
    {"party_role_members", "DELETE FROM party_role_members WHERE party_id IN (", ")"},
    {"party_roles", "DELETE FROM party_roles WHERE party_id IN (", ")"},
    // Messages are indexed by channel: they go through the party's channels,
    // before the channels themselves.
    {"party_messages",
     "DELETE FROM party_messages WHERE channel_id IN (SELECT c.id FROM party_channels c WHERE c.party_id IN (", "))"},
    // Capability rows, voice presence and signals are keyed by channel too.
    {"party_channel_role_perms",
     "DELETE FROM party_channel_role_perms WHERE channel_id IN (SELECT c.id FROM party_channels c WHERE c.party_id "
     "IN (",
     "))"},
    {"party_voice_presence",
     "DELETE FROM party_voice_presence WHERE channel_id IN (SELECT c.id FROM party_channels c WHERE c.party_id IN (",
     "))"},
    {"party_voice_signals",
     "DELETE FROM party_voice_signals WHERE channel_id IN (SELECT c.id FROM party_channels c WHERE c.party_id IN (",
     "))"},
    {"party_channels", "DELETE FROM party_channels WHERE party_id IN (", ")"},
    {"party_channel_categories", "DELETE FROM party_channel_categories WHERE party_id IN (", ")"},
    {"party_member_ranks", "DELETE FROM party_member_ranks WHERE party_id IN (", ")"},
    {"party_player_stats", "DELETE FROM party_player_stats WHERE party_id IN (", ")"},
    {"party_rcon_configs", "DELETE FROM party_rcon_configs WHERE party_id IN (", ")"},
    {"party_sftp_configs", "DELETE FROM party_sftp_configs WHERE party_id IN (", ")"},
    // Remote play: the party's one screen-share session and its members'
    // input devices (its audit entries go with the hourly purge).
    {"share_sessions", "DELETE FROM share_sessions WHERE party_id IN (", ")"},
    {"party_share_devices", "DELETE FROM party_share_devices WHERE party_id IN (", ")"},
    // Team matchmaking: a removed party leaves neither a queue entry (it
    // would be paired without members) nor its members' agreements.
    {"mm_team_queue", "DELETE FROM mm_team_queue WHERE party_id IN (", ")"},
    {"mm_team_party_opt_in", "DELETE FROM mm_team_party_opt_in WHERE party_id IN (", ")"},
};

// The pieces of the rules: a party `p`'s member count and its host's
// last-seen time.
// Every rule below removes parties: with none, no pass.
constexpr std::string_view kCleanupWork = "EXISTS (SELECT 1 FROM group_parties)";
constexpr std::string_view kEnded =
    "p.status = 'ended' AND (p.party_type <> 'tournament' OR NOT EXISTS (SELECT 1 FROM group_party_matches gm "
    "WHERE gm.party_id = p.id AND gm.created_at >= NOW() - INTERVAL 7 DAY))";
constexpr std::string_view kAtMostOneMember =
    " AND (SELECT COUNT(*) FROM group_party_members m WHERE m.party_id = p.id) <= 1";
constexpr std::string_view kHostGone =
    " AND (SELECT u.last_login_at FROM users u WHERE u.id = p.host_user_id) < NOW() - INTERVAL 10 MINUTE";
constexpr std::string_view kCommunity = "p.party_type IN ('community', 'share')";
constexpr std::string_view kDedicated = "p.party_type = 'dedicated'";
constexpr std::string_view kLocalServer = "p.party_type = 'dedicated_local'";
constexpr std::string_view kOlderThanADay = " AND p.created_at < NOW() - INTERVAL 24 HOUR";
constexpr std::string_view kOlderThanTwoWeeks = " AND p.created_at < NOW() - INTERVAL 14 DAY";

// The six rules, in order. An ended tournament party stays seven days after
// its last match row, so that its bracket can still be read.
struct CleanupRule {
    std::string_view label;
    std::string_view where;
};
constexpr CleanupRule kRules[] = {
    {"ended", kEnded},
    {"old community", sql_join<kCommunity, kOlderThanADay, kAtMostOneMember>},
    {"community host gone", sql_join<kCommunity, kAtMostOneMember, kHostGone>},
    {"old dedicated", sql_join<kDedicated, kOlderThanTwoWeeks, kAtMostOneMember>},
    {"dedicated host gone", sql_join<kDedicated, kAtMostOneMember, kHostGone>},
    {"local server host gone", sql_join<kLocalServer, kHostGone>},
};

// A party entered in a tournament still to be played stays, whatever its
// age or size: its host registered it ahead of the start.
constexpr std::string_view kNotInOpenTournament =
    " AND NOT EXISTS (SELECT 1 FROM tournament_participants tp JOIN tournaments t ON t.id = tp.tournament_id WHERE "
    "tp.party_id = p.id AND t.state NOT IN ('finished', 'cancelled'))";
constexpr std::string_view kTournamentTablesExist =
    "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN "
    "('tournaments', 'tournament_participants')";

// The rules read parties by status and by kind and age: two indexes beside
// the table's own, so that a pass never walks the whole table.
constexpr std::string_view kCleanupIndexes[][2] = {
    {"idx_party_status", "ALTER TABLE `group_parties` ADD INDEX `idx_party_status` (`status`)"},
    {"idx_party_type_created",
     "ALTER TABLE `group_parties` ADD INDEX `idx_party_type_created` (`party_type`, `created_at`)"},
};
constexpr std::string_view kIndexExists =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'group_parties' AND INDEX_NAME = ?";

void ensure_cleanup_indexes(Ctx& ctx) {
    ensure_once(ctx, "group_parties_cleanup_indexes", [&] {
        auto conn = ctx.db().acquire();
        for (const auto& [name, alter] : kCleanupIndexes) {
            db_step("group_parties cleanup index", [&] {
                auto row = conn->query_one(kIndexExists, name);
                if (!row || row->i64(0) == 0) exec_schema_change(*conn, alter);
            });
        }
    });
}

std::vector<std::int64_t> ids_of(const db::Rows& rows) {
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) ids.push_back(row.i64(0));
    return ids;
}

std::vector<db::Value> bound_ids(const std::vector<std::int64_t>& ids) {
    std::vector<db::Value> values;
    values.reserve(ids.size());
    for (auto id : ids) values.emplace_back(id);
    return values;
}

// The candidates of a rule, read without locks, are locked and checked
// again (`where`) inside the transaction (a join that was adding a member
// meanwhile has committed by then), and deleted with their rows.
void delete_checked(Ctx& ctx, std::string_view label, const std::vector<std::int64_t>& candidates,
                    std::string_view where) {
    if (candidates.empty()) return;
    const auto values = bound_ids(candidates);
    const auto list = db::placeholder_list(candidates.size());
    const auto lock = fmt::format("SELECT id FROM group_parties WHERE id IN ({}) FOR UPDATE", list);
    const auto recheck = fmt::format("SELECT p.id FROM group_parties p WHERE p.id IN ({}) AND {}", list, where);
    // The titles leave the search's tables: made before the transaction.
    db_step(label, [&] { ensure_search_index(ctx); });
    db_transaction_step(label, [&] {
        auto tx = ctx.db().begin();
        tx->query(lock, std::span<const db::Value>(values));
        const auto stale = ids_of(tx->query(recheck, std::span<const db::Value>(values)));
        if (!stale.empty()) delete_parties_with_dependents(ctx, *tx, stale);
        tx.commit();
    });
}

void apply_rule(Ctx& ctx, const CleanupRule& rule, std::string_view spare) {
    const auto where = fmt::format("{}{}", rule.where, spare);
    delete_checked(
        ctx, rule.label,
        ids_of(ctx.db().query(fmt::format("SELECT p.id FROM group_parties p WHERE {} LIMIT {}", where, kBatch))),
        where);
}

// The parties of the groups being deleted, read from the jobs (a few rows)
// on an index of the parties led by their group, a few at a time: each may
// hold many messages.
constexpr std::size_t kDeletedGroupBatch = 50;
const std::string kDeletedGroupParties = fmt::format(
    "SELECT p.id FROM group_deletions d STRAIGHT_JOIN group_parties p ON p.group_id = d.group_id WHERE {} LIMIT {}",
    kPartyGroupGone, kDeletedGroupBatch);
// One pass removes parties this long, then leaves the rest to the next.
constexpr std::chrono::seconds kDeletedGroupPassTime{3};

}  // namespace

std::span<const PartyDependentTable> party_dependent_tables() {
    return kDependents;
}

void delete_parties_with_dependents(Ctx& ctx, db::Connection& tx, const std::vector<std::int64_t>& party_ids) {
    if (party_ids.empty()) return;
    const auto values = bound_ids(party_ids);
    const auto list = db::placeholder_list(party_ids.size());
    for (const auto& dependent : kDependents) {
        try {
            tx.exec(fmt::format("{}{}{}", dependent.prefix, list, dependent.suffix),
                    std::span<const db::Value>(values));
        } catch (const db::DbError& e) {
            // A feature that never ran on this database has no table yet,
            // hence no rows to remove.
            if (e.code() != 1146) throw;
        }
    }
    tx.exec(fmt::format("DELETE FROM group_parties WHERE id IN ({})", list), std::span<const db::Value>(values));
    // Their titles leave the search index with them, in the same transaction
    // (after the rows, so that what the index's triggers queued of them is
    // taken too).
    for (const auto id : party_ids) forget_party_for_search(ctx, tx, id);
}

void cleanup_stale_parties(Ctx& ctx) {
    ctx.require_db();
    ensure_party_tables(ctx);
    best_effort(kLog, "indexes", [&] { ensure_cleanup_indexes(ctx); });
    // The tournament tables exist once a tournament command or tick ran on
    // this database; before that no party can be entered.
    const auto tables = db_step("tournament tables", [&] { return ctx.db().query_one(kTournamentTablesExist); });
    const auto spare = tables && tables->i64(0) == 2 ? kNotInOpenTournament : std::string_view();
    for (const auto& rule : kRules) {
        best_effort(kLog, rule.label, [&] { apply_rule(ctx, rule, spare); });
    }
}

void drain_deleted_group_parties(Ctx& ctx) {
    ctx.require_db();
    ensure_party_tables(ctx);
    const auto until = std::chrono::steady_clock::now() + kDeletedGroupPassTime;
    while (std::chrono::steady_clock::now() < until) {
        const auto candidates = ids_of(ctx.db().query(kDeletedGroupParties));
        if (candidates.empty()) return;
        delete_checked(ctx, "deleted group's parties", candidates, kPartyGroupGone);
    }
}

const ModuleDescriptor& party_cleanup_module() {
    static constexpr LoopBinding kLoops[] = {
        {"cleanup_stale_parties", cleanup_stale_parties, kCleanupWork},
        {"drain_deleted_group_parties", drain_deleted_group_parties, kGroupDeletionsWork},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_party_cleanup_indexes", ensure_cleanup_indexes}};
    static constexpr ModuleDescriptor kModule{"party_cleanup", {}, kSteps, kLoops};
    return kModule;
}

}  // namespace qzn
