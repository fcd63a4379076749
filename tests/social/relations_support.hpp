#pragma once
// A social back end whose relation tables (friendships, follows, privacy,
// live-alert log) start empty, with helpers to set and read one pair.
#include <string>

#include "social_support.hpp"

namespace qzn::test {

class RelationsTest : public SocialTest {
protected:
    void SetUp() override;

    // Writes the pair's row as it must stand before a step ("none" for no row).
    void set_pair(std::int32_t a, std::int32_t b, const std::string& status, std::int32_t initiator);
    // "none" or "{status}/{initiator}" for the pair.
    std::string pair(std::int32_t a, std::int32_t b);
    // Notifications of `kind` for `user`, read or unread.
    std::int64_t notes(std::int32_t user, const std::string& kind);
    std::int64_t unread(std::int32_t user, const std::string& kind);
    void set_privacy(std::int32_t user, const std::string& column, const std::string& value);
};

}  // namespace qzn::test
