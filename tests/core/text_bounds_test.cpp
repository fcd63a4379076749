#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/text_bounds.hpp"

namespace qzn {
namespace {

TEST(RefusedValue, ReadsTheServersRefusals) {
    struct Case {
        const char* text;
        const char* column;  // "" when the text holds no refusal
        Refusal refusal;
    };
    const Case cases[] = {
        {"INSERT tv_channel_create: Data too long for column 'title' at row 1", "title", Refusal::TooLong},
        {"Data too long for column 'q1_answer' at row 3", "q1_answer", Refusal::TooLong},
        {"DB ledger gems: Out of range value for column 'delta' at row 1", "delta", Refusal::Invalid},
        {"INSERT group_events: Incorrect datetime value: 'le 32' for column `qzt_db`.`group_events`.`start_at` at row "
         "1",
         "start_at", Refusal::Invalid},
        {"Incorrect string value: '\\xF0\\x9F\\x99\\x82' for column `d`.`t`.`label` at row 1", "label",
         Refusal::Invalid},
        {"Erreur base de données : Duplicate entry 'x' for key 'PRIMARY'", "", Refusal::TooLong},
        {"Titre trop long (max 120 caractères)", "", Refusal::TooLong},
        {"Data too long for column", "", Refusal::TooLong},
    };
    for (const auto& c : cases) {
        const auto refused = refused_value(c.text);
        if (std::string_view(c.column).empty()) {
            EXPECT_FALSE(refused) << c.text;
            continue;
        }
        ASSERT_TRUE(refused) << c.text;
        EXPECT_EQ(refused->column, c.column) << c.text;
        EXPECT_EQ(refused->refusal, c.refusal) << c.text;
    }
}

TEST(RefusedValue, NamesTheArgumentThatFillsTheColumn) {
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
    EXPECT_EQ(refusal_text({"title", Refusal::TooLong}, "title"), "Le champ « title » est trop long.");
    EXPECT_EQ(refusal_text({"start_at", Refusal::Invalid}, "startAt"), "La valeur du champ « startAt » est invalide.");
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
