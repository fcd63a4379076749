#pragma once
// A back end for the post commands: the profile fixture with emptied post
// tables, and helpers to seed posts and relations directly.
#include <string>

#include "social_support.hpp"

namespace qzn::test {

class PostsTest : public SocialTest {
protected:
    void SetUp() override;

    // A post written straight into the table; answers its id.
    std::int64_t seed_post(std::int32_t author, const std::string& content, const std::string& visibility = "public",
                           const std::string& city = "");
    void befriend(std::int32_t a, std::int32_t b, const std::string& status = "accepted");
    void follow(std::int32_t follower, std::int32_t followee);
    void privacy(std::int32_t user, const std::string& visibility);
    // The feed heads filled again from the posts and memberships as they
    // are, as an existing database is: for posts and members written
    // straight into the tables.
    void refill_heads();
    // Forgets the user's logged actions, so the rate limit starts afresh.
    void reset_rate(std::int32_t user);
    // The ids of a feed, in order.
    static std::vector<std::int64_t> ids(const json& items);
    json with_token(std::int32_t user, json args) {
        args["token"] = token(user);
        return args;
    }

private:
    // Seeded posts are one second apart, the latest newest.
    int seeded_ = 0;
};

}  // namespace qzn::test
