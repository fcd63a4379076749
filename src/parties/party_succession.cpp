#include "parties/party_succession.hpp"

#include <string>
#include <vector>

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "parties/lfg_listings.hpp"
#include "parties/party_tables.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"parties"};

// Through the parties' index of their host: those still running; and those
// it hosted when its deletion began, which an older release's job may have
// passed on already.
constexpr std::string_view kSuccessionHostedParties =
    "SELECT id FROM group_parties WHERE host_user_id = ? AND status NOT IN ('ended', 'closed') UNION SELECT party_id "
    "FROM account_hand_over_parties WHERE account_id = ?";
constexpr std::string_view kSuccessionLockParty =
    "SELECT host_user_id, group_id, status NOT IN ('ended', 'closed') FROM group_parties WHERE id = ? FOR UPDATE";
// Whether the host can run the party (`able_heir_condition`, the party's
// group's bar included).
constexpr std::string_view kSuccessionAbleHostHead =
    "SELECT u.id FROM users u LEFT JOIN group_members gm ON gm.group_id = ? AND gm.user_id = u.id WHERE u.id = ?";
// The next host: the longest-standing other member of those who can run it.
constexpr std::string_view kSuccessionNextHostHead =
    "SELECT m.user_id FROM group_party_members m JOIN users u ON u.id = m.user_id LEFT JOIN group_members gm ON "
    "gm.group_id = ? AND gm.user_id = m.user_id WHERE m.party_id = ? AND m.user_id <> ?";
constexpr std::string_view kSuccessionNextHostTail = " ORDER BY m.joined_at, m.user_id LIMIT 1 FOR UPDATE";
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

// As an account's deletion mark is set, by a client of any release, the
// running parties it hosts are recorded: a release whose job passes a party
// on without this release's rules leaves them for this release's hand-over
// to check the host it chose.
constexpr std::string_view kPartiesAtDeletionTrigger =
    "CREATE TRIGGER IF NOT EXISTS `account_hand_over_parties_due` AFTER UPDATE ON `users` FOR EACH ROW IF "
    "OLD.deletion_scheduled_at IS NULL AND NEW.deletion_scheduled_at IS NOT NULL THEN INSERT IGNORE INTO "
    "account_hand_over_parties (account_id, party_id) SELECT NEW.id, id FROM group_parties WHERE host_user_id = "
    "NEW.id AND status NOT IN ('ended', 'closed'); END IF";

// The party passes from its host `host` to its next host, or ends.
void pass_party(db::Connection& tx, std::int64_t party_id, const std::string& group_id, std::int32_t host,
                std::string_view able) {
    const auto query = fmt::format("{}{}{}", kSuccessionNextHostHead, able, kSuccessionNextHostTail);
    const auto next = tx_step("party hand-over", [&] { return tx.query_one(query, group_id, party_id, host); });
    if (next) {
        tx_step("party hand-over", [&] { return tx.exec(kSuccessionChangeHost, next->i32(0), party_id, host); });
        kLog.info("party {} passes from account {} to account {}", party_id, host, next->i32(0));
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

// A running party of the account passes on; one that an older release's job
// passed to someone who cannot run it passes on again, by this release's
// rules.
void hand_over_party(db::Connection& tx, std::int64_t party_id, std::int32_t user_id, std::string_view able) {
    const auto party = tx_step("party hand-over", [&] { return tx.query_one(kSuccessionLockParty, party_id); });
    if (!party || !party->boolean(2)) return;
    const auto host = party->i32(0);
    const auto group_id = party->str(1);
    if (host != user_id) {
        const auto query = fmt::format("{}{}", kSuccessionAbleHostHead, able);
        if (tx_step("party hand-over", [&] { return tx.query_one(query, group_id, host); })) return;
    }
    pass_party(tx, party_id, group_id, host, able);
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

// The trigger, after the tables it writes and reads.
void ensure_party_hand_over_records(Ctx& ctx) {
    ctx.require_db();
    ensure_party_tables(ctx);
    ensure_once(ctx, "account_hand_over_parties_due", [&] {
        make_hand_over_trigger(
            *ctx.db().acquire(), kPartiesAtDeletionTrigger, {kHandOverPartiesTable, "group_parties"},
            "a party that an older release's deletion job passed to someone who cannot run it stays with him");
    });
}

void prepare_party_hand_over(Ctx& ctx) {
    ensure_party_hand_over_records(ctx);
    ensure_lfg_tables(ctx);
}

void install_party_hand_over(Runtime& runtime) {
    runtime.states.find_or_emplace<AccountHandOvers>().add(prepare_party_hand_over, hand_over_hosted_parties);
}

}  // namespace

void hand_over_hosted_parties(Ctx&, db::Connection& tx, std::int32_t user_id) {
    std::vector<std::int64_t> parties;
    for (const auto& row :
         tx_step("party hand-over", [&] { return tx.query(kSuccessionHostedParties, user_id, user_id); }))
        parties.push_back(row.i64(0));
    if (!parties.empty()) {
        const auto able = tx_step("party hand-over", [&] { return able_heir_condition(tx); });
        for (const auto party_id : parties) hand_over_party(tx, party_id, user_id, able);
    }
    close_hosted_listings(tx, user_id);
}

const ModuleDescriptor& party_succession_module() {
    static constexpr StateBinding kStates[] = {{"PartySuccession", install_party_hand_over}};
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_party_hand_over_records", ensure_party_hand_over_records}};
    static constexpr ModuleDescriptor kModule{"party_succession", {}, kSteps, {}, kStates};
    return kModule;
}

}  // namespace qzn
