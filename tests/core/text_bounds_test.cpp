#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/text_bounds.hpp"

namespace qzn {
namespace {

TEST(TooLongColumn, ReadsTheServersRefusal) {
    const std::pair<const char*, const char*> cases[] = {
        {"INSERT tv_channel_create: Data too long for column 'title' at row 1", "title"},
        {"Data too long for column 'q1_answer' at row 3", "q1_answer"},
        {"Erreur base de données : Duplicate entry 'x' for key 'PRIMARY'", ""},
        {"INSERT group_events: Incorrect datetime value: 'x' for column `d`.`t`.`start_at` at row 1", ""},
        {"Titre trop long (max 120 caractères)", ""},
        {"Data too long for column", ""},
        {"Data too long for column '' at row 1", ""},
    };
    for (const auto& [text, column] : cases) {
        const auto found = too_long_column(text);
        if (std::string_view(column).empty()) {
            EXPECT_FALSE(found) << text;
        } else {
            EXPECT_EQ(found.value_or(""), column) << text;
        }
    }
}

TEST(TooLongColumn, NamesTheArgumentThatFillsTheColumn) {
    const json args = {{"token", "abc"},
                       {"mediaType", "image"},
                       {"input", {{"cover_url", "https://x"}, {"title", "Un titre"}}},
                       {"q1", std::string(300, 'x')}};
    EXPECT_EQ(argument_for_column(args, "media_type"), "mediaType");
    EXPECT_EQ(argument_for_column(args, "cover_url"), "cover_url");
    EXPECT_EQ(argument_for_column(args, "title"), "title");
    // No key of that name: the longest text is the one refused.
    EXPECT_EQ(argument_for_column(args, "q1_answer"), "q1");
    EXPECT_EQ(argument_for_column(json(), "q1_answer"), "q1_answer");
    // A record given as a list names none of its fields: the column does.
    const json listed = {{"token", "abc"}, {"entries", json::array({json::array({std::string(65, 'k'), "x"})})}};
    EXPECT_EQ(argument_for_column(listed, "player_key"), "player_key");
    EXPECT_EQ(too_long_text("title"), "Le champ « title » est trop long.");
}

TEST(RequireTextWithin, CountsCharacters) {
    EXPECT_NO_THROW(require_text_within("title", "ééé", 3));
    try {
        require_text_within("title", "éééé", 3);
        FAIL() << "no refusal";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "Le champ « title » est trop long (max 3 caractères).");
    }
}

}  // namespace
}  // namespace qzn
