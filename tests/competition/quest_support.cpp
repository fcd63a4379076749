/*
 * Prepares the quest tests on top of the solo matchmaking fixture: it installs a settable clock,
 * brings up both quest tables and empties them, and seeds slot rows by plain SQL.
 */
#include "quest_support.hpp"

#include "competition/quest_slots.hpp"
#include "competition/quests.hpp"

namespace qzn::test {

// 2026-12-15 12:00:00 UTC.
constexpr std::int64_t kDefaultClock = 1797336000;

void QuestTest::SetUp() {
    MmSoloTest::SetUp();
    clock_seconds_ = std::make_shared<std::atomic<std::int64_t>>(kDefaultClock);
    // The callback shares ownership of the atomic, so a later set_clock takes effect at the next
    // reading.
    backend_->runtime.states.emplace<QuestSlotClock>(
        QuestSlotClock{[clock = clock_seconds_] { return clock->load(); }});
    auto ctx = routine_ctx(*backend_);
    ensure_user_quests_table(ctx);
    ensure_quest_slots_table(ctx);
    // Emptied only after the ensure calls, since a DELETE needs its table to exist.
    conn->exec_text("DELETE FROM user_quests");
    conn->exec_text("DELETE FROM city_quest_slots");
}

void QuestTest::slot(const std::string& uid, const std::string& scope, const std::string& city,
                     const std::string& country, const std::string& day) {
    exec(
        "INSERT INTO city_quest_slots (uid, scope, city, country, day, template_id, kind, title, description, "
        "reward) VALUES (?, ?, ?, ?, ?, 'meetup', 'social', 't', 'd', 'r')",
        uid, scope, city, country, day);
}

}  // namespace qzn::test
