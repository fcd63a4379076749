#include "competition/mm_solo_pairing.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "competition/mm_solo_tables.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"
#include "search/name_writes.hpp"
#include "search/tables.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"matchmaking tick"};

// The pass time is the database's, read with the entries: waiting times
// never depend on the runner's clock.
// A pass pairs waiting entries: none waiting, no pass.
constexpr std::string_view kPairingWork = "EXISTS (SELECT 1 FROM matchmaking_queue WHERE status = 'waiting')";
constexpr std::string_view kSelectWaiting =
    "SELECT id, user_id, group_id, game_slug, mode, rating_at_join, UNIX_TIMESTAMP(joined_at) AS joined_ts, "
    "UNIX_TIMESTAMP() AS now_ts FROM matchmaking_queue WHERE status = 'waiting' ORDER BY group_id, game_slug, mode, "
    "rating_at_join, joined_at, id";
// Both entries or neither: an entry another runner matched or its player
// cancelled since the read is left as it is, and the pair is rolled back.
constexpr std::string_view kClaim =
    "UPDATE matchmaking_queue SET status = 'matched' WHERE id IN (?, ?) AND status = 'waiting'";
constexpr std::string_view kSelectEntryStatus = "SELECT status FROM matchmaking_queue WHERE id = ?";
constexpr std::string_view kInsertParty =
    "INSERT INTO group_parties (group_id, party_type, host_user_id, title, game_slug, capacity, public_code) VALUES "
    "(?, 'matchmaking', ?, ?, ?, 2, ?)";
constexpr std::string_view kInsertMember = "INSERT IGNORE INTO group_party_members (party_id, user_id) VALUES (?, ?)";
constexpr std::string_view kInsertSoloMatch =
    "INSERT INTO matchmaking_matches (group_id, game_slug, mode, party_id, player_a, player_b, rating_a_before, "
    "rating_b_before) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSetMatch = "UPDATE matchmaking_queue SET match_id = ?, party_id = ? WHERE id IN (?, ?)";

constexpr int kCodeAttempts = 3;

WaitingEntry waiting_entry(const db::Row& row) {
    WaitingEntry entry;
    entry.id = i64_or(row, "id");
    entry.user_id = i32_or(row, "user_id");
    entry.group_id = str_or(row, "group_id");
    entry.game_slug = str_or(row, "game_slug");
    entry.mode = str_or(row, "mode", "solo");
    entry.rating_at_join = i32_or(row, "rating_at_join", 1500);
    entry.joined_ts = i64_or(row, "joined_ts");
    return entry;
}

std::int64_t rating_gap(const WaitingEntry& a, const WaitingEntry& b) {
    const auto gap = static_cast<std::int64_t>(a.rating_at_join) - b.rating_at_join;
    return gap < 0 ? -gap : gap;
}

enum class PairOutcome { Paired, FirstGone, SecondGone };

// The party of the match, its public code drawn afresh when another party
// took it first.
std::int64_t insert_party(db::Connection& tx, const WaitingEntry& a, const WaitingEntry& b) {
    const auto title = fmt::format("Match · {} · {} vs {}", a.game_slug, a.user_id, b.user_id);
    for (int attempt = 1;; ++attempt) {
        try {
            return static_cast<std::int64_t>(
                tx.exec(kInsertParty, a.group_id, a.user_id, title, a.game_slug, draw_party_code()).last_insert_id);
        } catch (const db::DbError& e) {
            if (e.is_duplicate_key() && attempt < kCodeAttempts) continue;
            if (is_deadlock(e)) throw;
            kDbLog.warn("INSERT party: {}", e.what());
            fail("INSERT party: {}", e.what());
        }
    }
}

// Writes one pair in one transaction; nothing stays of an attempt that
// fails or finds an entry taken.
bool try_pair(Ctx& ctx, const WaitingEntry& a, const WaitingEntry& b) {
    auto tx = ctx.db().begin();
    const auto claimed = mm_tx_step("UPDATE queue matched", [&] { return tx->exec(kClaim, a.id, b.id); });
    if (claimed.affected_rows != 2) return false;
    const auto party_id = insert_party(*tx, a, b);
    for (auto user : {a.user_id, b.user_id})
        mm_tx_step("INSERT party member", [&] { tx->exec(kInsertMember, party_id, user); });
    // What every party is given: its default channel, its roles and the host
    // as "owner".
    mm_tx_step("index party", [&] { index_party_for_search(ctx, *tx, party_id); });
    ensure_default_party_channel(*tx, party_id);
    seed_default_party_roles(*tx, party_id, a.user_id);
    const auto match_id = mm_tx_step("INSERT match", [&] {
        return static_cast<std::int64_t>(tx->exec(kInsertSoloMatch, a.group_id, a.game_slug, a.mode, party_id,
                                                  a.user_id, b.user_id, a.rating_at_join, b.rating_at_join)
                                             .last_insert_id);
    });
    mm_tx_step("UPDATE queue matched", [&] { tx->exec(kSetMatch, match_id, party_id, a.id, b.id); });
    mm_tx_step("COMMIT pair", [&] { tx.commit(); });
    return true;
}

PairOutcome write_pair(Ctx& ctx, const WaitingEntry& a, const WaitingEntry& b) {
    // The pair's party is indexed: the search's tables come before the
    // transaction.
    db_step("index party", [&] { ensure_search_index(ctx); });
    if (db_transaction_step("pair", [&] { return try_pair(ctx, a, b); })) return PairOutcome::Paired;
    // One of the two was taken: A looks further only while it still waits.
    const auto row = db_step("SELECT entry status", [&] { return ctx.db().query_one(kSelectEntryStatus, a.id); });
    return row && str_or(*row, "status") == "waiting" ? PairOutcome::SecondGone : PairOutcome::FirstGone;
}

}  // namespace

std::int32_t rating_window(std::int64_t waited_seconds) {
    const std::int64_t steps = waited_seconds > 0 ? waited_seconds / 30 : 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (steps > (kMax - 100) / 50) return static_cast<std::int32_t>(kMax);
    return static_cast<std::int32_t>(100 + 50 * steps);
}

bool solo_entries_fit(const WaitingEntry& a, const WaitingEntry& b, std::int64_t now_ts) {
    if (a.user_id == b.user_id || a.group_id != b.group_id || a.game_slug != b.game_slug || a.mode != b.mode)
        return false;
    const auto window = std::max(rating_window(now_ts - a.joined_ts), rating_window(now_ts - b.joined_ts));
    return rating_gap(a, b) <= window;
}

void pair_solo_queue(Ctx& ctx) {
    ctx.require_db();
    ensure_matchmaking_tables(ctx);
    ensure_party_tables(ctx);
    ensure_party_chat_tables(ctx);
    ensure_party_roles_tables(ctx);
    const auto rows = db_step("SELECT waiting", [&] { return ctx.db().query(kSelectWaiting); });
    if (rows.size() < 2) return;
    const auto now_ts = i64_or(rows.front(), "now_ts");
    std::vector<WaitingEntry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) entries.push_back(waiting_entry(row));

    // Only entries of the same group, game and mode (byte for byte) ever
    // pair: each such bucket keeps the list order, ascending rating first,
    // so a scan stops once the gap passes every window the bucket can give.
    std::map<std::tuple<std::string_view, std::string_view, std::string_view>, std::vector<std::size_t>> buckets;
    for (std::size_t i = 0; i < entries.size(); ++i)
        buckets[{entries[i].group_id, entries[i].game_slug, entries[i].mode}].push_back(i);

    std::vector<bool> used(entries.size(), false);
    for (const auto& [key, members] : buckets) {
        if (members.size() < 2) continue;
        std::int32_t widest = 0;
        for (auto i : members) widest = std::max(widest, rating_window(now_ts - entries[i].joined_ts));
        for (std::size_t x = 0; x < members.size(); ++x) {
            const auto& a = entries[members[x]];
            if (used[members[x]]) continue;
            for (std::size_t y = x + 1; y < members.size(); ++y) {
                const auto& b = entries[members[y]];
                if (rating_gap(a, b) > widest && b.rating_at_join >= a.rating_at_join) break;
                if (used[members[y]] || !solo_entries_fit(a, b, now_ts)) continue;
                std::optional<PairOutcome> outcome;
                try {
                    outcome = write_pair(ctx, a, b);
                } catch (const std::exception& e) {
                    // Both stay waiting; A tries its next candidate.
                    kLog.warn("pair {} + {} failed: {}", a.user_id, b.user_id, e.what());
                    continue;
                }
                if (*outcome == PairOutcome::SecondGone) {
                    used[members[y]] = true;
                    continue;
                }
                used[members[x]] = true;
                if (*outcome == PairOutcome::Paired) used[members[y]] = true;
                break;
            }
        }
    }
}

const ModuleDescriptor& mm_solo_pairing_module() {
    static constexpr LoopBinding kLoops[] = {
        {"pair_solo_queue", pair_solo_queue, kPairingWork},
    };
    static constexpr ModuleDescriptor kModule{"mm_solo_pairing", {}, {}, kLoops};
    return kModule;
}

}  // namespace qzn
