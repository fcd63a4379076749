#include "schema/bringup.hpp"

namespace qzn {

void ensure_schema_all(Ctx& ctx) {
    if (ctx.ensured().is_ensured("schema_all")) return;
    // No module steps are wired yet.
    ctx.ensured().mark("schema_all");
}

}  // namespace qzn
