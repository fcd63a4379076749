#include "social/buddy_pairing.hpp"

#include "core/db_steps.hpp"
#include "social/buddy_finder.hpp"

namespace qzn {

namespace {

// A pass pairs waiting entries: none waiting, no pass.
constexpr std::string_view kPairingWork = "EXISTS (SELECT 1 FROM buddy_finder_queue WHERE status = 'waiting')";
constexpr std::string_view kWaiting =
    "SELECT id, user_id, game_slug, language FROM buddy_finder_queue WHERE status = 'waiting' ORDER BY joined_at "
    "ASC, id ASC";
// Both rows change or neither: a row no longer waiting is left as it is, and
// the transaction is rolled back unless both rows changed, so no entry ever
// points at a partner whose own entry does not point back.
constexpr std::string_view kPair =
    "UPDATE buddy_finder_queue SET status = 'matched', paired_user_id = CASE id WHEN ? THEN ? ELSE ? END, "
    "paired_at = CURRENT_TIMESTAMP WHERE id IN (?, ?) AND status = 'waiting'";

bool same_or_open(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return !a || !b || *a == *b;
}

BuddyWaitingEntry waiting_entry(const db::Row& row) {
    return BuddyWaitingEntry{i64_or(row, "id"), i32_or(row, "user_id"), opt_str_or_none(row, "game_slug"),
                             opt_str_or_none(row, "language")};
}

// Writes one pair; false when another client (or a leave) took one of the
// two rows since the read.
bool write_pair(Ctx& ctx, const BuddyWaitingEntry& a, const BuddyWaitingEntry& b) {
    return db_transaction_step("UPDATE pair", [&] {
        auto tx = ctx.db().begin();
        const auto changed = tx->exec(kPair, a.id, b.user_id, a.user_id, a.id, b.id).affected_rows;
        if (changed != 2) return false;  // rolled back as the transaction goes
        tx.commit();
        return true;
    });
}

}  // namespace

bool buddy_entries_compatible(const BuddyWaitingEntry& a, const BuddyWaitingEntry& b) {
    return a.user_id != b.user_id && same_or_open(a.game_slug, b.game_slug) && same_or_open(a.language, b.language);
}

void pair_buddy_queue(Ctx& ctx) {
    ctx.require_db();
    ensure_buddy_finder_table(ctx);
    const auto rows = db_step("SELECT waiting", [&] { return ctx.db().query(kWaiting); });
    if (rows.size() < 2) return;
    std::vector<BuddyWaitingEntry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) entries.push_back(waiting_entry(row));
    std::vector<bool> taken(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (taken[i]) continue;
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (taken[j] || !buddy_entries_compatible(entries[i], entries[j])) continue;
            // Whatever the outcome, this entry's search ends here for this
            // pass; one whose pair failed is offered again at the next.
            if (write_pair(ctx, entries[i], entries[j])) taken[i] = taken[j] = true;
            break;
        }
    }
}

const ModuleDescriptor& buddy_pairing_module() {
    static constexpr LoopBinding kLoops[] = {
        {"pair_buddy_queue", pair_buddy_queue, kPairingWork},
    };
    static constexpr ModuleDescriptor kModule{"buddy_pairing", {}, {}, kLoops};
    return kModule;
}

}  // namespace qzn
