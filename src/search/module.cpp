#include "search/module.hpp"

#include "core/deletion_hooks.hpp"
#include "core/runtime.hpp"
#include "search/name_fold.hpp"
#include "search/name_writes.hpp"
#include "search/post_blocks.hpp"
#include "search/queue.hpp"
#include "search/tables.hpp"
#include "search/walks.hpp"

namespace qzn {

namespace {

// Core's deletions of accounts and groups reach the index through these.
void install_deletion_hooks(Runtime& runtime) {
    auto& hooks = runtime.states.find_or_emplace<DeletionSearchHooks>();
    hooks.forget_user = forget_user_for_search;
    hooks.index_user = index_user_for_search;
    hooks.forget_group = forget_group_for_search;
    hooks.ensure_tables = ensure_search_index;
}

}  // namespace

const ModuleDescriptor& search_index_module() {
    // The index of the searched texts is filled for rows written before it
    // existed, a few batches a pass, until every table is done.
    static constexpr LoopBinding kLoops[] = {{"fill_search_index", fill_search_index, kSearchFillWork},
                                             {"drain_search_late_posts", drain_search_late_posts, kLatePostsWork},
                                             {"fill_search_short_pieces", fill_search_short_pieces, kShortPiecesWork},
                                             {"fold_search_names", fold_search_names, kNameFoldWork},
                                             {"fold_search_post_lists", fold_search_post_lists, kPostFoldWork}};
    // The triggers that queue the rows written around the writers watch
    // the parties' table too, made by a later step.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_search_index", ensure_search_index},
                                                   {"ensure_search_index_triggers", ensure_search_index_triggers}};
    static constexpr StateBinding kStates[] = {{"DeletionSearchHooks", install_deletion_hooks}};
    static constexpr ModuleDescriptor kModule{"search_index", {}, kSteps, kLoops, kStates};
    return kModule;
}

}  // namespace qzn
