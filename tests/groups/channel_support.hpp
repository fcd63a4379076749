#pragma once
// Group channels on top of the membership back end: the channel tables
// brought up and emptied, and helpers to seed channels, custom roles, role
// rows and settings.
#include <cstdint>
#include <string>

#include "membership_support.hpp"

namespace qzn::test {

class ChannelTest : public MembershipTest {
protected:
    void SetUp() override;

    void channel(std::int64_t id, const std::string& group_id, const std::string& name = "salon",
                 const std::string& type = "text");
    // A custom role of the group with these keys (a JSON array); its id.
    std::int64_t role(const std::string& group_id, const std::string& name, const std::string& keys_json = "[]");
    void grant(const std::string& group_id, std::int32_t user_id, std::int64_t role_id);
    // One role row of a channel; flags in the order view, send, voice, stream.
    void role_row(std::int64_t channel_id, std::int64_t role_id, int view, int send, int voice, int stream);
    // A stored settings row: chat switch and the read and write minimums.
    void settings(std::int64_t channel_id, bool allow_chat, const std::string& min_read, const std::string& min_write);
};

}  // namespace qzn::test
