/*
 * Runs a table of texts through validate_game_slug: outer blanks are trimmed and capitals lowered,
 * while any other unfit text is refused, not repaired.
 */
#include <gtest/gtest.h>

#include "core/game_slug.hpp"

namespace qzn {
namespace {

TEST(GameSlug, NormalisesOrRefuses) {
    // Tests the length limit from both sides: 64 characters pass unchanged, 65 give nullopt.
    const std::string longest(64, 'a');
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    } cases[] = {
        {"  Rocket-League \t", "rocket-league"},
        {"CS_2", "cs_2"},
        {"\xE2\x80\x83valorant\xE3\x80\x80", "valorant"},  // em space and ideographic space
        {longest, longest},
        {longest + "a", std::nullopt},
        {"rocket  league", std::nullopt},
        {"A B", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"pok\xC3\xA9mon", std::nullopt},
        {"100%", std::nullopt},
        {"a.b", std::nullopt},
        {"a'; DROP TABLE users; --", std::nullopt},
    };
    // EXPECT_EQ lets the later cases run after a failure, and the streamed text tells which one
    // failed.
    for (const auto& c : cases) EXPECT_EQ(validate_game_slug(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace qzn
