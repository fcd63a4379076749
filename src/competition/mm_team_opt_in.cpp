/*
 * Records which members of a party agree to team matchmaking and lets a party's host take it out
 * of the team queue. Each command goes through open_party_call, which refuses a bad id before
 * touching the database; the opt-in commands then reply with a state built from two lists, the
 * party's members and its agreements. The functions outside the unnamed namespace offer these
 * lists to other code, on a given connection or through the context.
 */
#include "competition/mm_team_opt_in.hpp"

#include <algorithm>

#include "competition/mm_solo_tables.hpp"
#include "competition/mm_team_tables.hpp"
#include "core/args.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/binding.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSelectMembers =
    "SELECT user_id FROM group_party_members WHERE party_id = ? ORDER BY user_id ASC";
constexpr std::string_view kSelectOptIn =
    "SELECT user_id FROM mm_team_party_opt_in WHERE party_id = ? ORDER BY user_id ASC";
constexpr std::string_view kInsertOptIn = "INSERT IGNORE INTO mm_team_party_opt_in (party_id, user_id) VALUES (?, ?)";
constexpr std::string_view kDeleteOptIn = "DELETE FROM mm_team_party_opt_in WHERE party_id = ? AND user_id = ?";
constexpr std::string_view kSelectHost = "SELECT host_user_id FROM group_parties WHERE id = ? LIMIT 1";
// Marks the entry instead of deleting it, so the row stays in the table as 'cancelled'.
constexpr std::string_view kCancelTeamWaiting =
    "UPDATE mm_team_queue SET status = 'cancelled' WHERE party_id = ? AND status = 'waiting'";

// Reads the first column by position, so a SELECT whose rows are passed here must put `user_id`
// first.
std::vector<std::int32_t> user_ids(const db::Rows& rows) {
    std::vector<std::int32_t> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) ids.push_back(row.i32(0));
    return ids;
}

// The token, then the party id; the session is checked after.
struct TeamPartyArgs {
    SessionToken token;
    std::int64_t party_id = 0;
};
constexpr std::string_view record_name(const TeamPartyArgs*) {
    return "TeamPartyArgs";
}
template <typename V, typename R>
requires same_record<R, TeamPartyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
}

// The party id checked before any database access; then the tables.
std::int64_t open_party_call(Ctx& ctx, const TeamPartyArgs& r) {
    if (r.party_id <= 0) fail("party_id invalide");
    ctx.require_db();
    ensure_mm_team_tables(ctx);
    return r.party_id;
}

OptInState opt_in_state_of(Ctx& ctx, std::int64_t party_id) {
    return read_party_opt_in(ctx, party_id, party_member_ids(ctx, party_id));
}

OptInState mm_team_opt_in(Ctx& ctx, const Caller& me, const TeamPartyArgs& r) {
    const auto party_id = open_party_call(ctx, r);
    auto members = party_member_ids(ctx, party_id);
    if (std::find(members.begin(), members.end(), me.user_id) == members.end())
        fail("Tu n'es pas membre de cette party.");
    // A second agreement keeps the first row and its time.
    db_step("INSERT opt_in", [&] { ctx.db().exec(kInsertOptIn, party_id, me.user_id); });
    // Reuses the members read for the check instead of asking again; the agreements are read after
    // the insert, so the reply includes the new one.
    return read_party_opt_in(ctx, party_id, std::move(members));
}

OptInState mm_team_opt_out(Ctx& ctx, const Caller& me, const TeamPartyArgs& r) {
    const auto party_id = open_party_call(ctx, r);
    // The DELETE reaches only the caller's own row, so a player who has since left the party can
    // still withdraw. Without such a row nothing is deleted and the current state is returned all
    // the same.
    db_step("DELETE opt_in", [&] { ctx.db().exec(kDeleteOptIn, party_id, me.user_id); });
    return opt_in_state_of(ctx, party_id);
}

OptInState mm_team_opt_in_state(Ctx& ctx, const Caller&, const TeamPartyArgs& r) {
    return opt_in_state_of(ctx, open_party_call(ctx, r));
}

Nothing mm_team_queue_leave(Ctx& ctx, const Caller& me, const TeamPartyArgs& r) {
    const auto party_id = open_party_call(ctx, r);
    const auto host = db_step("SELECT party host", [&] { return ctx.db().query_one(kSelectHost, party_id); });
    // Without a party row there is no host to compare: the entry of that id
    // is withdrawn whoever asks.
    if (host && host->i32(0) != me.user_id) fail("Seul l'hôte peut sortir la party de la queue.");
    // Only a waiting entry moves: one the pairing pass has matched meanwhile
    // stays matched.
    db_step("UPDATE cancel mm_team_queue", [&] { ctx.db().exec(kCancelTeamWaiting, party_id); });
    // The affected row count is not looked at: leaving twice, or without a waiting entry, succeeds
    // as well.
    return nullptr;
}

}  // namespace

// For use inside a transaction: it reads on the caller's connection, so it sees that transaction's
// own changes, and mm_tx_step passes a deadlock on unchanged so that the whole transaction can run
// again.
std::vector<std::int32_t> party_member_ids(db::Connection& conn, std::int64_t party_id) {
    return mm_tx_step("SELECT party members", [&] { return user_ids(conn.query(kSelectMembers, party_id)); });
}

// For use outside a transaction: it goes through the context's database and has no deadlock to
// pass on to an enclosing retry.
std::vector<std::int32_t> party_member_ids(Ctx& ctx, std::int64_t party_id) {
    return db_step("SELECT party members", [&] { return user_ids(ctx.db().query(kSelectMembers, party_id)); });
}

// Reads on the caller's connection like the first party_member_ids. Both lists come back in
// ascending order of user id, so they can be compared element by element.
std::vector<std::int32_t> party_opt_in_ids(db::Connection& conn, std::int64_t party_id) {
    return mm_tx_step("SELECT opt_in", [&] { return user_ids(conn.query(kSelectOptIn, party_id)); });
}

// Takes the members by value, so that a list the caller has already read can be moved in rather
// than queried again; only the agreements are read here.
OptInState read_party_opt_in(Ctx& ctx, std::int64_t party_id, std::vector<std::int32_t> members) {
    auto agreements = db_step("SELECT opt_in", [&] { return user_ids(ctx.db().query(kSelectOptIn, party_id)); });
    return OptInState::from(party_id, std::move(members), std::move(agreements));
}

const ModuleDescriptor& mm_team_opt_in_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "mm_team_opt_in", .fn = bind<mm_team_opt_in>(), .needs = Needs::Session},
        {.name = "mm_team_opt_out", .fn = bind<mm_team_opt_out>(), .needs = Needs::Session},
        {.name = "mm_team_opt_in_state", .fn = bind<mm_team_opt_in_state>(), .needs = Needs::Session},
        {.name = "mm_team_queue_leave", .fn = bind<mm_team_queue_leave>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"mm_team_opt_in", kCommands};
    return kModule;
}

}  // namespace qzn
