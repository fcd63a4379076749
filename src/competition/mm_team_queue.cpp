/*
 * Handles a host's request to put a party into the team queue. The command normalises the format,
 * then in one transaction locks the party, its member list and the members' accounts, checks
 * agreements and other queues, computes the average rating and writes the entry. The order
 * matters: the locks come before the checks, so that a competing join cannot slip in between a
 * check and the write. A failed check throws, which leaves the transaction uncommitted; only after
 * the commit is the pairing loop woken.
 */
#include "competition/mm_team_queue.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "competition/mm_solo_tables.hpp"
#include "competition/mm_team_opt_in.hpp"
#include "competition/mm_team_ratings.hpp"
#include "competition/mm_team_records.hpp"
#include "competition/mm_team_tables.hpp"
#include "core/args.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/binding.hpp"
#include "core/loop_wakeup.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

struct Format {
    std::string_view mode;
    std::int32_t team_size;
};
// Names are compared exactly, so they have to be written here in the normalised form: lower case,
// no spaces.
constexpr Format kFormats[] = {{"1v1", 1}, {"2v2", 2}, {"3v3", 3}, {"5v5", 5}};

// The party row is locked so that two joins of the same party take turns.
constexpr std::string_view kSelectParty =
    "SELECT host_user_id, group_id, COALESCE(game_slug, '') AS game_slug, status, party_type FROM group_parties "
    "WHERE id = ? LIMIT 1 FOR UPDATE";
// Read with a shared lock, so that the list is the committed one and stays
// so until the entry is written.
constexpr std::string_view kSelectMembersLocked =
    "SELECT user_id FROM group_party_members WHERE party_id = ? ORDER BY user_id ASC LOCK IN SHARE MODE";
constexpr std::string_view kCountSoloWaiting =
    "SELECT COUNT(*) FROM matchmaking_queue WHERE user_id = ? AND status = 'waiting'";
// Goes through the membership table, so it finds a waiting entry of whichever party the user
// belongs to, not just the one that is joining.
constexpr std::string_view kCountTeamWaiting =
    "SELECT COUNT(*) FROM mm_team_queue q JOIN group_party_members m ON m.party_id = q.party_id WHERE m.user_id = ? "
    "AND q.status = 'waiting'";
// An existing row is reused rather than doubled. It goes back to waiting, loses its old match id
// and gets a new joined_at, so its rating window starts again at the base width.
constexpr std::string_view kUpsertEntry =
    "INSERT INTO mm_team_queue (party_id, group_id, game_slug, mode, team_size, avg_rating_at_join) VALUES (?, ?, ?, "
    "?, ?, ?) ON DUPLICATE KEY UPDATE group_id = VALUES(group_id), game_slug = VALUES(game_slug), mode = "
    "VALUES(mode), team_size = VALUES(team_size), avg_rating_at_join = VALUES(avg_rating_at_join), status = "
    "'waiting', joined_at = CURRENT_TIMESTAMP, match_id = NULL";
constexpr std::string_view kSelectEntryId = "SELECT id FROM mm_team_queue WHERE party_id = ? LIMIT 1";

struct PartyRow {
    std::int32_t host_user_id = 0;
    std::string group_id;
    std::string game_slug;
    std::string status;
    std::optional<std::string> party_type;
};

// The row lock taken here lasts until the transaction ends, so the status, group and game that are
// checked next cannot change before the entry is written.
PartyRow read_party(db::Connection& tx, std::int64_t party_id) {
    auto row = mm_tx_step("SELECT party", [&] { return tx.query_one(kSelectParty, party_id); });
    if (!row) fail("Party introuvable");
    return PartyRow{i32_or(*row, "host_user_id"), str_or(*row, "group_id"), str_or(*row, "game_slug"),
                    str_or(*row, "status"), opt_str_or_none(*row, "party_type")};
}

// The first failing rule decides the message, with the host check in front. A party without a
// party_type passes the type rule; only the two matchmaking types are refused.
void check_party(const PartyRow& party, std::int32_t caller) {
    if (party.host_user_id != caller) fail("Seul l'hôte de la party peut gérer le matchmaking.");
    if (party.status != "open") fail("La party doit être 'open' (état actuel : {}).", party.status);
    if (party.party_type && (*party.party_type == "matchmaking" || *party.party_type == "matchmaking_match"))
        fail("Cette party est déjà un match matchmaking.");
    if (party.group_id.empty()) fail("Party sans groupe — matchmaking impossible.");
    if (party.game_slug.empty()) fail("Party sans jeu défini — matchmaking impossible.");
}

// The members' account rows, locked in ascending id: a solo join of one of
// them, or a team join of another party that shares one, waits here until
// this join has written its entry (or given up), and then sees it.
void lock_member_accounts(db::Connection& tx, const std::vector<std::int32_t>& members) {
    // An empty id list would produce "IN ()", which MySQL rejects.
    if (members.empty()) return;
    std::vector<db::Value> values(members.begin(), members.end());
    // Ascending order is what keeps two joins with shared members from each holding a row the
    // other one needs. The query's rows are not used; it runs for its locks.
    const auto sql = fmt::format("SELECT id FROM users WHERE id IN ({}) ORDER BY id ASC FOR UPDATE",
                                 db::placeholder_list(members.size()));
    mm_tx_step("lock members", [&] { tx.query(sql, std::span<const db::Value>(values)); });
}

bool waits_solo(db::Connection& tx, std::int32_t user_id) {
    return mm_tx_step("SELECT 1v1 queue check", [&] {
        auto row = tx.query_one(kCountSoloWaiting, user_id);
        return row && row->i64(0) > 0;
    });
}

bool waits_in_team_queue(db::Connection& tx, std::int32_t user_id) {
    return mm_tx_step("SELECT team queue check", [&] {
        auto row = tx.query_one(kCountTeamWaiting, user_id);
        return row && row->i64(0) > 0;
    });
}

// Stops at the first member found in either queue. The party's own waiting entry counts as well,
// since its members belong to it, so a repeated join is refused here instead of restarting the
// wait.
void check_nobody_waits(db::Connection& tx, const std::vector<std::int32_t>& members) {
    for (const auto member : members) {
        if (waits_solo(tx, member) || waits_in_team_queue(tx, member))
            fail("Le membre {} est déjà en file (1v1 ou team) — quittez-la avant.", member);
    }
}

void check_agreements(db::Connection& tx, std::int64_t party_id, const std::vector<std::int32_t>& members) {
    const auto agreed = party_opt_in_ids(tx, party_id);
    // Counts members without an agreement and ignores agreements of non-members. With members 3,
    // 7, 9 and agreements 3, 9, 12, one is missing (7), and the 12 changes nothing.
    const auto missing = std::count_if(members.begin(), members.end(), [&](std::int32_t id) {
        return std::find(agreed.begin(), agreed.end(), id) == agreed.end();
    });
    if (missing > 0) fail("{} membre(s) n'ont pas opt-in matchmaking — demande leur consentement avant.", missing);
}

std::vector<std::int32_t> read_members_locked(db::Connection& tx, std::int64_t party_id) {
    return mm_tx_step("SELECT party members", [&] {
        std::vector<std::int32_t> ids;
        for (const auto& row : tx.query(kSelectMembersLocked, party_id)) ids.push_back(row.i32(0));
        return ids;
    });
}

struct TeamQueueJoinArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::string mode;
};
constexpr std::string_view record_name(const TeamQueueJoinArgs*) {
    return "TeamQueueJoinArgs";
}
// The names given here are the ones the request uses, so the party id arrives as "partyId";
// renaming one breaks callers.
template <typename V, typename R>
requires same_record<R, TeamQueueJoinArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("mode", r.mode);
}

TeamQueueEntry mm_team_queue_join(Ctx& ctx, const Caller& me, const TeamQueueJoinArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    if (party_id < 1) fail("party_id invalide");
    // Trimmed and lowered before the lookup, so " 2V2 " is accepted as "2v2"; the normalised form
    // is also what gets stored and compared when pairing.
    const auto mode = to_lower_ascii(trim_ws(r.mode));
    const auto team_size = team_size_of_mode(mode);
    if (!team_size) fail("Mode invalide (attendu : 1v1 | 2v2 | 3v3 | 5v5)");
    ctx.require_db();
    // Done before the transaction opens, because MySQL commits an open transaction implicitly when
    // it meets a statement such as CREATE TABLE.
    ensure_mm_team_tables(ctx);
    ensure_matchmaking_tables(ctx);

    // Carries what the reply needs out of the transaction, since the locals of the lambda are gone
    // once it returns.
    struct Written {
        std::int64_t id = 0;
        PartyRow party;
        std::int32_t average = 0;
    };
    const auto written = db_transaction_step("mm_team_queue_join", [&] {
        auto tx = ctx.db().begin();
        Written out;
        out.party = read_party(*tx, party_id);
        check_party(out.party, caller);
        const auto members = read_members_locked(*tx, party_id);
        // The size must match exactly: a party of three can join neither 2v2 nor 5v5.
        if (static_cast<std::int32_t>(members.size()) != *team_size)
            fail("Effectif party = {} mais le mode {} exige {} joueurs.", members.size(), mode, *team_size);
        // Locks before the first plain read: the reads below then see every
        // join that held these accounts before us.
        lock_member_accounts(*tx, members);
        check_agreements(*tx, party_id, members);
        check_nobody_waits(*tx, members);
        out.average = members_average_rating(*tx, out.party.game_slug, members);
        const auto result = mm_tx_step("INSERT mm_team_queue", [&] {
            return tx->exec(kUpsertEntry, party_id, out.party.group_id, out.party.game_slug, mode, *team_size,
                            out.average);
        });
        out.id = static_cast<std::int64_t>(result.last_insert_id);
        // An upsert that updated an existing row may report no insert id. The id is then read back
        // by party, inside the same transaction, so that it belongs to the row just written.
        if (out.id == 0) {
            auto row = mm_tx_step("SELECT mm_team_queue id", [&] { return tx->query_one(kSelectEntryId, party_id); });
            if (!row) fail("SELECT mm_team_queue id: aucune ligne");
            out.id = row->i64(0);
        }
        tx.commit();
        return out;
    });
    // Must follow the commit: a loop woken earlier could look before the row is visible and find
    // nothing to do.
    notify_loop_work(ctx);  // the pairing takes the new entry at once

    // Filled by position from values already at hand rather than by a second read. The timestamp
    // stays empty, match id and party title are unset, and the caller stands in as party host
    // because check_party has proved it.
    return TeamQueueEntry{written.id, party_id,     written.party.group_id, written.party.game_slug,
                          mode,       *team_size,   written.average,        "waiting",
                          "",         std::nullopt, std::nullopt,           caller};
}

}  // namespace

std::optional<std::int32_t> team_size_of_mode(std::string_view normalised_mode) {
    // Gives nothing for an unlisted or unnormalised name, for example "4v4" or "2V2"; the join
    // turns that into its error message.
    for (const auto& format : kFormats)
        if (format.mode == normalised_mode) return format.team_size;
    return std::nullopt;
}

const ModuleDescriptor& mm_team_queue_module() {
    // The command is bound with the need for a session, from which the handler takes the caller's
    // user id for the host check.
    static constexpr CommandBinding kCommands[] = {
        {.name = "mm_team_queue_join", .fn = bind<mm_team_queue_join>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"mm_team_queue", kCommands};
    return kModule;
}

}  // namespace qzn
