#include "core/ctx.hpp"

namespace qzn {

void Ctx::require_reachable_db() {
    // More tries than the pool holds connections: the last one is new.
    constexpr int kTries = 12;
    for (int tried = 0; tried < kTries; ++tried)
        if (db().acquire()->ping()) return;
    throw db::UnavailableError(db::kDbUnreachable);
}

}  // namespace qzn
