#include "parties/party_admission.hpp"

#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/sql_text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_tables.hpp"
#include "staff/sanctions.hpp"

namespace qzn {

namespace {

// A party of a group being deleted is not found.
constexpr std::string_view kReadPartyHead =
    "SELECT p.group_id, p.status, p.capacity, p.visibility, (SELECT COUNT(*) FROM group_party_members m WHERE "
    "m.party_id = p.id) AS member_count, EXISTS(SELECT 1 FROM group_party_members s WHERE s.party_id = p.id AND "
    "s.user_id = ?) AS seated FROM group_parties p WHERE p.id = ? AND NOT ";
constexpr std::string_view kReadPartyTail = " LIMIT 1";
constexpr std::string_view kReadParty = sql_join<kReadPartyHead, kPartyGroupGone, kReadPartyTail>;
constexpr std::string_view kLockPartyHead = "SELECT status, capacity FROM group_parties p WHERE p.id = ? AND NOT ";
constexpr std::string_view kForUpdate = " FOR UPDATE";
constexpr std::string_view kLockParty = sql_join<kLockPartyHead, kPartyGroupGone, kForUpdate>;
// Read under a shared lock, so that it sees the rows of the joins that held
// the party before us.
constexpr std::string_view kCountPartyMembers =
    "SELECT COUNT(*) FROM group_party_members WHERE party_id = ? LOCK IN SHARE MODE";
constexpr std::string_view kSeated =
    "SELECT 1 FROM group_party_members WHERE party_id = ? AND user_id = ? LIMIT 1 LOCK IN SHARE MODE";
constexpr std::string_view kInsertPartyMember =
    "INSERT IGNORE INTO group_party_members (party_id, user_id) VALUES (?, ?)";

// The checks on the party row: it is open and has a free place. A member
// already seated takes no new place, so a full party still lets him in.
void require_open_with_room(const std::string& status, std::optional<std::int32_t> capacity, std::int64_t count,
                            bool seated) {
    if (status != "open") fail(kPartyClosed);
    if (!seated && capacity && count >= *capacity) fail(kPartyFull);
}

}  // namespace

void admit_party_member(Ctx& ctx, std::int64_t party_id, std::int32_t user_id,
                        const std::function<void(db::Connection&)>& within) {
    // A first read without locks answers the refusals in their order; the
    // place itself is taken under the party's lock below.
    auto party = db_step("SELECT party", [&] { return ctx.db().query_one(kReadParty, user_id, party_id); });
    if (!party) fail(kPartyNotFound);
    const auto group_id = str_or(*party, "group_id");
    const auto visibility = str_or(*party, "visibility", "group");
    require_open_with_room(str_or(*party, "status", "open"), opt_i32_or_none(*party, "capacity"),
                           i64_or(*party, "member_count"), i64_or(*party, "seated") != 0);
    // A ban that cannot be read counts as in force.
    if (has_active_sanction(ctx, "party", group_id, user_id)) fail(kPartyBanned);
    if (visibility != "public" && !is_party_member(ctx, party_id, user_id))
        require_group_member(ctx, group_id, user_id);

    ensure_count_guards(ctx);
    db_transaction_step("INSERT party member", [&] {
        auto tx = ctx.db().begin();
        auto locked = tx->query_one(kLockParty, party_id);
        if (!locked) fail(kPartyNotFound);
        // Written, so that a join racing on another node of a cluster
        // conflicts with this one.
        write_count_guard(*tx, "party_places", party_id);
        const auto count = tx->query_one(kCountPartyMembers, party_id);
        const bool seated = tx->query_one(kSeated, party_id, user_id).has_value();
        require_open_with_room(str_or(*locked, "status", "open"), opt_i32_or_none(*locked, "capacity"),
                               count ? count->i64(0) : 0, seated);
        tx->exec(kInsertPartyMember, party_id, user_id);
        if (within) within(*tx);
        tx.commit();
    });
}

}  // namespace qzn
