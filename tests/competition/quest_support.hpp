#pragma once
// The solo matchmaking fixture's signed-in players (alice, bob, carol,
// dave), with the quest and quest-slot tables brought up and emptied, a
// settable clock for the daily slots and a helper to seed slots straight in
// the table.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "mm_solo_support.hpp"

namespace qzn::test {

class QuestTest : public MmSoloTest {
protected:
    void SetUp() override;

    // Dates the daily slots at this moment (seconds since 1970 UTC); they
    // start on 2026-12-15 at noon UTC.
    void set_clock(std::int64_t unix_seconds) { clock_seconds_->store(unix_seconds); }

    // A free slot row of that zone and day.
    void slot(const std::string& uid, const std::string& scope = "city", const std::string& city = "Lyon",
              const std::string& country = "France", const std::string& day = "2026-12-15");

private:
    std::shared_ptr<std::atomic<std::int64_t>> clock_seconds_;
};

}  // namespace qzn::test
