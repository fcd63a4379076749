#pragma once
// Group events, the calendar and the forum on top of the channel back end:
// their tables, the sanctions, follows and watch parties brought up and
// emptied.
#include <string>

#include "channel_support.hpp"

namespace qzn::test {

class ForumEventsTest : public ChannelTest {
protected:
    void SetUp() override;

    // `unit` written `count` times.
    static std::string repeat(const std::string& unit, std::size_t count);
};

}  // namespace qzn::test
