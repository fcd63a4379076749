#pragma once
// Daily work over every account (grants that each account is due once a
// day), done in batches of consecutive ids, one transaction per batch, off
// the users' calls. A walk row of `daily_account_walks` keeps the run's
// instant and the first id not done yet: the batch moves it on in the same
// transaction as its own writes, so a batch either lands whole with its step
// of the cursor or not at all, and a run stopped anywhere (a restart, a lost
// node) goes on from the first batch that did not land. Two clients walking
// at once lock the walk row in turn: each batch runs once.
//
// A loop walking `name` has work while today's run has not started or an
// account lies past its cursor (a read of the primary key):
//   NOT EXISTS (SELECT 1 FROM daily_account_walks w WHERE w.name = '{name}'
//   AND w.run_at >= CURDATE() AND NOT EXISTS (SELECT 1 FROM users u WHERE
//   u.id >= w.next_id))
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

// One batch: the accounts whose id lies in [first_id, last_id], inside the
// walk's open transaction `tx`; `now` is the run's instant as SQL text, the
// same for every batch of one run, so that a run crossing midnight grants
// the same days all along.
using AccountBatch =
    std::function<void(db::Connection& tx, const std::string& now, std::int32_t first_id, std::int32_t last_id)>;

struct AccountWalk {
    // The walk row's name (a fixed text of the module).
    std::string_view name;
    // Accounts per batch: each batch stays far inside the server's
    // statement bound.
    std::int64_t batch = 2000;
};

// Creates the walk rows' table when missing, once per process (a loop whose
// work condition reads it calls it even on a pass that walks nothing).
void ensure_account_walks_table(Ctx& ctx);

// Runs batches of today's walk `walk` until it reached the last account or
// `budget` is spent (a batch begun is finished). A walk whose last run began
// before today starts again from the first id with a new instant; accounts
// made after the walk passed the last one have higher ids, and the next call
// takes them in. Answers true once today's run reached the last account.
// Fails with "{name} walk: {e}" naming the step.
bool walk_accounts_today(Ctx& ctx, const AccountWalk& walk, const AccountBatch& batch,
                         std::chrono::milliseconds budget = std::chrono::milliseconds::max());

}  // namespace qzn
