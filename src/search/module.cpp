#include "search/module.hpp"

#include "search/queue.hpp"
#include "search/tables.hpp"
#include "search/walks.hpp"

namespace qzn {

const ModuleDescriptor& search_index_module() {
    // The index of the searched texts is filled for rows written before it
    // existed, a few batches a pass, until every table is done.
    static constexpr LoopBinding kLoops[] = {{"fill_search_index", fill_search_index, kSearchFillWork}};
    // The triggers that queue the rows written around the writers watch
    // the parties' table too, made by a later step.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_search_index", ensure_search_index},
                                                   {"ensure_search_index_triggers", ensure_search_index_triggers}};
    static constexpr ModuleDescriptor kModule{"search_index", {}, kSteps, kLoops};
    return kModule;
}

}  // namespace qzn
