#pragma once
// What the deletions of accounts and groups ask of the search's index. The
// search sits above core, so a deletion reaches it through these hooks,
// which the search's module registers when the client starts (its state);
// a deletion in a runtime without them fails its step, as a missing state
// does, rather than leave the search listing what is gone.
#include <cstdint>
#include <string_view>

#include "core/db.hpp"

namespace qzn {

class Ctx;

struct DeletionSearchHooks {
    // An account removed: its entries go. An account anonymised: its
    // entries are made again from its row. Both in the caller's transaction.
    void (*forget_user)(Ctx& ctx, db::Connection& conn, std::int64_t user_id) = nullptr;
    void (*index_user)(Ctx& ctx, db::Connection& conn, std::int64_t user_id) = nullptr;
    // A group deleted: its entries go, in the caller's transaction.
    void (*forget_group)(Ctx& ctx, db::Connection& conn, std::string_view group_id) = nullptr;
    // The index's tables, made before a deletion's transaction opens.
    void (*ensure_tables)(Ctx& ctx) = nullptr;
};

// The index's tables before a deletion's transaction opens: made from
// inside it, the first set-up would wait for the locks it holds. A runtime
// without the search leaves this to the hooks' own failure in the step.
void ensure_deletion_search_tables(Ctx& ctx);

}  // namespace qzn
