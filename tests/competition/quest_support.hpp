#pragma once
// The solo matchmaking fixture's signed-in players (alice, bob, carol,
// dave), with the quest tables brought up and emptied.
#include "mm_solo_support.hpp"

namespace qzn::test {

class QuestTest : public MmSoloTest {
protected:
    void SetUp() override;
};

}  // namespace qzn::test
