#pragma once
// Group voice rooms and stream registrations on top of the channel back end:
// the voice, stream and sanction tables brought up and emptied, and helpers
// to seed sanctions and age rows.
#include <cstdint>
#include <string>

#include "channel_support.hpp"

namespace qzn::test {

class VoiceTest : public ChannelTest {
protected:
    void SetUp() override;

    // A sanction in force of the scope, platform-wide (empty group) or of one group.
    void sanction(std::int32_t user_id, const std::string& scope, const std::string& group_id = "");
    // The channel's voice and stream settings row.
    void voice_settings(std::int64_t channel_id, bool allow_voice, const std::string& min_voice, bool allow_stream,
                        const std::string& min_stream);
    // Voice commands take the channel as a number.
    json room(std::int32_t user_id, std::int64_t channel_id) const {
        return {{"token", token(user_id)}, {"channelId", channel_id}};
    }
};

}  // namespace qzn::test
