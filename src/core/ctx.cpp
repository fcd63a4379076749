#include "core/ctx.hpp"

namespace qzn {

void Ctx::require_reachable_db() {
    // More tries than the pool holds connections: the last one is new.
    constexpr int kTries = 12;
    for (int tried = 0; tried < kTries; ++tried) {
        auto conn = db().acquire();
        if (conn->ping()) return;
        // A server that let the ping wait out its bound is not asked again.
        if (conn->silent()) break;
    }
    throw db::UnavailableError(db::kDbUnreachable);
}

}  // namespace qzn
