#pragma once
// The fold of the accounts' lists: the tail's entries (their rows of
// `search_grams`) moved into the lists' blocks (name_blocks.hpp), a batch
// of the tail's rows in its order per transaction, under a lease, once the
// table layout the release before read is given up long enough ago
// (`search_lists_fold_due`): a client of that release reads the tail alone.
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "search/tables.hpp"

namespace qzn {

// One pass: folds for a few seconds, a batch at a time.
void fold_search_names(Ctx& ctx);
// The loop's work condition: the tail holds an entry and the table layout
// was given up.
inline constexpr std::string_view kNameFoldWork =
    "EXISTS (SELECT 1 FROM search_grams WHERE domain BETWEEN 2 AND 4) AND EXISTS (SELECT 1 FROM layout_contractions "
    "WHERE area = 'search_posts' AND below_layout > 2)";

// Folds up to `most` of the tail's rows of `domain` in one transaction,
// from the start of its lists; answers how many were moved. The loop's
// batch, for the tests and the benches.
std::int64_t fold_name_batch(Ctx& ctx, SearchDomain domain, std::int64_t most);

}  // namespace qzn
