#pragma once
// The deletion of an account with all its history. A call does the first
// step at once, in the caller's transaction: the account is marked as being
// deleted (sign-in refuses it, the directories, searches and lists hide it,
// every client's sessions of it end at their next standing read), its
// stored sessions go, and a job row of `account_deletions` records what is
// left to do. The background loop then empties the account's rows, table by
// table, in batches that each stay far inside the server's statement bound,
// and ends the deletion (the account anonymised or removed) once every
// table is empty and every client has read the standing again (the sessions'
// recheck period after the first step). A job stopped anywhere (a restart, a lost node) goes on at
// the next pass of any client: every batch is a deletion of rows that are
// still there, so running one again does no harm.
//
// The account keeps its user name and address until the end, so neither can
// be taken again while rows of the account remain.
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// How the deletion ends: the owner's erasure keeps the `users` row with a
// placeholder identity; the staff's removal deletes it.
enum class DeletionEnd { Anonymise, Remove };

// Creates the job table when missing, once per process, and the tables of
// the hand-overs; call it before the caller's transaction (a table creation
// would end it).
void ensure_account_deletion_tables(Ctx& ctx);

// The first step, inside the caller's open transaction `tx`: marks the
// account, removes its stored sessions, records (or widens to a removal)
// its job and hands over what it founded or hosts (`AccountHandOvers`), so
// that whichever client, of whichever release, runs the job, nothing is
// left without its owner. The caller commits, then calls
// `account_deletion_started`. A failure is the caller's step `label`
// ("{label}: {e}").
void start_account_deletion(Ctx& ctx, db::Connection& tx, std::int32_t user_id, DeletionEnd end,
                            std::string_view label);
// Whether a removal of the account is already under way, reading (and
// locking) its job row inside `tx`.
bool account_removal_pending(db::Connection& tx, std::int32_t user_id, std::string_view label);
// After the first step committed: this client's sessions of the account end
// (the other clients' within their recheck period), and the loop is woken
// to start on the job.
void account_deletion_started(Ctx& ctx, std::int32_t user_id);

// The first tables the deletion empties (an erasure empties these alone), in
// order, that exist in this database; a removal then empties every other
// table that holds the account's id.
std::vector<std::string> account_deletion_tables(Ctx& ctx, DeletionEnd end, std::string_view label);

// What an account founded or hosts that others still use (a group, an
// open party, a listing) passes on to them: each area that keeps such things
// adds its step here when the client starts (its module's state). The steps
// run inside the deletion's first step; a deletion begun by a client that
// ran none (an older release's, or one without these areas) has them run by
// the next pass of a client that has them, in a transaction of its own, and
// a job runs them again before its batches take the account's memberships.
// Each step runs again harmlessly: it reads what the account still owns of
// record or hosts. `prepare` makes a step's tables, before any transaction.
using AccountHandOverFn = void (*)(Ctx& ctx, db::Connection& tx, std::int32_t user_id);
using AccountHandOverPrepareFn = void (*)(Ctx& ctx);
struct AccountHandOvers {
    std::vector<AccountHandOverPrepareFn> prepare;
    std::vector<AccountHandOverFn> steps;
    void add(AccountHandOverPrepareFn ready, AccountHandOverFn step) {
        prepare.push_back(ready);
        steps.push_back(step);
    }
};

// Who may take over what an account being deleted leaves (a group to own, a
// party to host), as one SQL condition to append to a statement's WHERE: on
// the candidate's account row `u` and his membership `gm` of the group
// concerned (NULL when he has none). He can act when not barred by the
// group's moderators, under no platform ban in force (a ban whose end has
// passed counts as lifted, as the sign-in lifts it), not suspended by the
// anti-bot and not being deleted himself. The ban's end and the suspension
// are columns of later layouts: a database that lacks one has no such end or
// suspension. Read through `conn` (a transaction's own connection serves:
// the read ends nothing).
std::string_view able_heir_condition(db::Connection& conn);

// What the first step of an account's deletion found, recorded by triggers
// of the areas whichever client set the mark: the admins and owners of each
// group the account owned (`account_hand_over_ranks`) and the parties it
// hosted (`account_hand_over_parties`). An older release's job may have
// passed them to someone who cannot act; the hand-overs read them to check
// the owner and the host it chose. They go with the account's hand-over.
inline constexpr std::string_view kHandOverRanksTable = "account_hand_over_ranks";
inline constexpr std::string_view kHandOverPartiesTable = "account_hand_over_parties";

// Makes one of the triggers on `users` that record a deletion's first step
// (`create`, a CREATE TRIGGER IF NOT EXISTS), once the tables its body names
// are all there: one naming a missing table would refuse every change of an
// account. An account without the TRIGGER right makes none; `refused` says
// in the log what then goes without it.
void make_hand_over_trigger(db::Connection& conn, std::string_view create,
                            std::initializer_list<std::string_view> tables, std::string_view refused);

// Runs the hand-overs still due (those of deletions begun by any client,
// whichever client runs their jobs), then works on the jobs, oldest first,
// until all are done or `budget` is spent; true when no job is left.
bool purge_deleted_accounts(Ctx& ctx, std::chrono::milliseconds budget);

// The module: the deletion's background loop and its table.
const ModuleDescriptor& account_deletion_module();

}  // namespace qzn
