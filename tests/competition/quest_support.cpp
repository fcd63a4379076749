#include "quest_support.hpp"

#include "competition/quests.hpp"

namespace qzn::test {

void QuestTest::SetUp() {
    MmSoloTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_user_quests_table(ctx);
    exec("DELETE FROM user_quests");
}

}  // namespace qzn::test
