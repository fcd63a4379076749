#include "parties/party_succession.hpp"

#include <vector>

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "parties/lfg_listings.hpp"
#include "parties/party_tables.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"parties"};

// Through the parties' index of their host: those still running.
constexpr std::string_view kSuccessionHostedParties =
    "SELECT id FROM group_parties WHERE host_user_id = ? AND status NOT IN ('ended', 'closed')";
constexpr std::string_view kSuccessionLockParty = "SELECT host_user_id FROM group_parties WHERE id = ? FOR UPDATE";
// The next host: the longest-standing other member of those who can run
// it, not banned or suspended on the platform nor being deleted themselves
// (a database without the anti-bot's suspension column has no suspended
// account).
#define QZN_NEXT_HOST(suspended)                                                                             \
    "SELECT m.user_id FROM group_party_members m JOIN users u ON u.id = m.user_id WHERE m.party_id = ? AND " \
    "m.user_id <> ? AND u.trust_banned = 0 AND u.deletion_scheduled_at IS NULL" suspended                    \
    " ORDER BY m.joined_at, m.user_id LIMIT 1 FOR UPDATE"
constexpr std::string_view kSuccessionNextHost = QZN_NEXT_HOST(" AND u.suspended_at IS NULL");
constexpr std::string_view kSuccessionNextHostUnsuspended = QZN_NEXT_HOST("");
#undef QZN_NEXT_HOST
constexpr std::string_view kSuccessionChangeHost =
    "UPDATE group_parties SET host_user_id = ? WHERE id = ? AND host_user_id = ?";
constexpr std::string_view kSuccessionEndParty = "UPDATE group_parties SET status = 'ended' WHERE id = ?";
constexpr std::string_view kSuccessionDeleteMembers = "DELETE FROM group_party_members WHERE party_id = ?";
constexpr std::string_view kSuccessionLapseOffers =
    "UPDATE party_transfer_offers SET status = 'cancelled', responded_at = NOW() WHERE party_id = ? AND status = "
    "'pending'";

constexpr std::string_view kSuccessionHostedListings =
    "SELECT id FROM lfg_listings WHERE host_user_id = ? AND status = 'open'";
constexpr std::string_view kSuccessionCloseListing =
    "UPDATE lfg_listings SET status = 'closed' WHERE id = ? AND host_user_id = ? AND status = 'open'";
constexpr std::string_view kSuccessionDeleteListingMembers = "DELETE FROM lfg_members WHERE listing_id = ?";

constexpr unsigned kSuccessionMissingTable = 1146;

void hand_over_party(db::Connection& tx, std::int64_t party_id, std::int32_t user_id, bool suspensions) {
    const auto party = tx_step("party hand-over", [&] { return tx.query_one(kSuccessionLockParty, party_id); });
    if (!party || party->i32(0) != user_id) return;
    const auto next = tx_step("party hand-over", [&] {
        return tx.query_one(suspensions ? kSuccessionNextHost : kSuccessionNextHostUnsuspended, party_id, user_id);
    });
    if (next) {
        tx_step("party hand-over", [&] { return tx.exec(kSuccessionChangeHost, next->i32(0), party_id, user_id); });
        kLog.info("party {} passes from account {} to account {}", party_id, user_id, next->i32(0));
    } else {
        tx_step("party hand-over", [&] { return tx.exec(kSuccessionEndParty, party_id); });
        tx_step("party hand-over", [&] { return tx.exec(kSuccessionDeleteMembers, party_id); });
    }
    tx_step("party hand-over", [&] {
        try {
            tx.exec(kSuccessionLapseOffers, party_id);
        } catch (const db::DbError& e) {
            // No offer was ever made on this database.
            if (e.code() != kSuccessionMissingTable) throw;
        }
    });
}

void close_hosted_listings(db::Connection& tx, std::int32_t user_id) {
    std::vector<std::int64_t> listings;
    for (const auto& row : tx_step("party hand-over", [&] { return tx.query(kSuccessionHostedListings, user_id); }))
        listings.push_back(row.i64(0));
    for (const auto listing_id : listings) {
        if (tx_step("party hand-over", [&] {
                return tx.exec(kSuccessionCloseListing, listing_id, user_id);
            }).affected_rows > 0)
            tx_step("party hand-over", [&] { return tx.exec(kSuccessionDeleteListingMembers, listing_id); });
    }
}

void prepare_party_hand_over(Ctx& ctx) {
    ctx.require_db();
    ensure_party_tables(ctx);
    ensure_lfg_tables(ctx);
}

void install_party_hand_over(Runtime& runtime) {
    runtime.states.find_or_emplace<AccountHandOvers>().add(prepare_party_hand_over, hand_over_hosted_parties);
}

}  // namespace

void hand_over_hosted_parties(Ctx&, db::Connection& tx, std::int32_t user_id) {
    std::vector<std::int64_t> parties;
    for (const auto& row : tx_step("party hand-over", [&] { return tx.query(kSuccessionHostedParties, user_id); }))
        parties.push_back(row.i64(0));
    if (!parties.empty()) {
        const bool suspensions = tx_step("party hand-over", [&] { return accounts_may_be_suspended(tx); });
        for (const auto party_id : parties) hand_over_party(tx, party_id, user_id, suspensions);
    }
    close_hosted_listings(tx, user_id);
}

const ModuleDescriptor& party_succession_module() {
    static constexpr StateBinding kStates[] = {{"PartySuccession", install_party_hand_over}};
    static constexpr ModuleDescriptor kModule{"party_succession", {}, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
