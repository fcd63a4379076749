#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/text_bounds.hpp"

namespace qzn {
namespace {

TEST(RefusedValue, ReadsTheServersRefusal) {
    struct Case {
        const char* text;
        std::optional<Refusal> kind;
        const char* column;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"INSERT tv_channel_create: Data too long for column 'title' at row 1", Refusal::TooLong, "title", {}},
        {"Data too long for column 'q1_answer' at row 3", Refusal::TooLong, "q1_answer", {}},
        // A TEXT column's last byte fell inside a letter.
        {"Erreur création groupe : Incorrect string value: '\\xC3\\xA9\\xC3...' for column `d`.`groups`."
         "`description` at row 1",
         Refusal::TooLong, "description", "\\xC3\\xA9\\xC3..."},
        {"INSERT group_events: Incorrect datetime value: 'demain 20h' for column `d`.`group_events`.`start_at` at row "
         "1",
         Refusal::NotADate, "start_at", "demain 20h"},
        {"Incorrect date value: '2030-02-30' for column 'birth_date' at row 1", Refusal::NotADate, "birth_date",
         "2030-02-30"},
        {"Incorrect integer value: 'abc' for column `d`.`t`.`amount` at row 2", Refusal::NotANumber, "amount", "abc"},
        {"INSERT x: Out of range value for column 'duration_sec' at row 1", Refusal::OutOfRange, "duration_sec", {}},
        {"INSERT journal_create: CONSTRAINT `journals.tags` failed for `d`.`journals`", Refusal::NotJson, "tags", {}},
        // A check of the whole table names no column.
        {"CONSTRAINT `chk_pair_order` failed for `d`.`friendships`", {}, "", {}},
        {"Erreur base de données : Duplicate entry 'x' for key 'PRIMARY'", {}, "", {}},
        {"Titre trop long (max 120 caractères)", {}, "", {}},
        {"Data too long for column", {}, "", {}},
        {"Data too long for column '' at row 1", {}, "", {}},
        {"Incorrect datetime value: 'x'", {}, "", {}},
    };
    for (const auto& c : cases) {
        const auto found = refused_value(c.text);
        ASSERT_EQ(found.has_value(), c.kind.has_value()) << c.text;
        if (!found) continue;
        EXPECT_EQ(found->kind, *c.kind) << c.text;
        EXPECT_EQ(found->column, c.column) << c.text;
        EXPECT_EQ(found->value, c.value) << c.text;
    }
}

TEST(RefusedValue, NamesTheArgumentThatFillsTheColumn) {
    const json args = {{"token", "abc"},
                       {"mediaType", "image"},
                       {"startAt", "demain"},
                       {"input", {{"cover_url", "https://x"}, {"title", "Un titre"}, {"when", "plus tard"}}},
                       {"q1", std::string(300, 'x')}};
    const auto too_long = [](const char* column) { return RefusedValue{Refusal::TooLong, column, std::nullopt}; };
    EXPECT_EQ(argument_for_column(args, too_long("media_type")), "mediaType");
    EXPECT_EQ(argument_for_column(args, too_long("cover_url")), "cover_url");
    EXPECT_EQ(argument_for_column(args, too_long("title")), "title");
    // No key of that name: the longest text is the one refused.
    EXPECT_EQ(argument_for_column(args, too_long("q1_answer")), "q1");
    EXPECT_EQ(argument_for_column(json(), too_long("q1_answer")), "q1_answer");
    // A record given as a list names none of its fields: the column does.
    const json listed = {{"token", "abc"}, {"entries", json::array({json::array({std::string(65, 'k'), "x"})})}};
    EXPECT_EQ(argument_for_column(listed, too_long("player_key")), "player_key");
    // Another refusal: the argument holding the value the server quoted, never
    // merely the longest.
    EXPECT_EQ(argument_for_column(args, {Refusal::NotADate, "start_at", "demain 20h"}), "startAt");
    EXPECT_EQ(argument_for_column(args, {Refusal::NotADate, "begins", "plus tard"}), "when");
    EXPECT_EQ(argument_for_column(args, {Refusal::OutOfRange, "duration_sec", std::nullopt}), "duration_sec");
}

TEST(RefusedValue, SaysWhatTheColumnRefused) {
    const std::pair<Refusal, const char*> cases[] = {
        {Refusal::TooLong, "Le champ « title » est trop long."},
        {Refusal::NotADate, "Le champ « title » n'est pas une date valide."},
        {Refusal::NotANumber, "Le champ « title » n'est pas un nombre valide."},
        {Refusal::OutOfRange, "Le champ « title » est hors limites."},
        {Refusal::NotJson, "Le champ « title » n'est pas un JSON valide."},
    };
    for (const auto& [kind, text] : cases) EXPECT_EQ(refusal_text(kind, "title"), text);
    EXPECT_EQ(too_long_text("title"), "Le champ « title » est trop long.");
}

TEST(RequireBytesWithin, CountsBytesNotLetters) {
    const auto refusal = [](std::string_view text, std::size_t max) -> std::string {
        try {
            require_bytes_within("bio", text, max);
            return "";
        } catch (const CommandError& e) {
            return e.what();
        }
    };
    EXPECT_EQ(refusal("ééé", 6), "");
    EXPECT_EQ(refusal("ééé", 5), "Le champ « bio » est trop long.");
    EXPECT_EQ(refusal("😀", 4), "");
    EXPECT_EQ(refusal("😀", 3), "Le champ « bio » est trop long.");
    EXPECT_EQ(refusal(std::string(kTextColumnBytes, 'x'), kTextColumnBytes), "");
}

TEST(RequireJsonText, TakesWhatAJsonColumnTakes) {
    const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const std::pair<std::string, bool> cases[] = {
        {R"(["jeux", "fps"])", true},
        {R"({"a": 1})", true},
        {"\"jeux\"", true},
        {" [1] ", true},
        {nested(31), true},
        {"jeux", false},
        {"{jeux", false},
        {"", false},
        {"[1,]", false},
        {nested(32), false},
    };
    for (const auto& [text, taken] : cases) {
        try {
            require_json_text("tags", text);
            EXPECT_TRUE(taken) << text;
        } catch (const CommandError& e) {
            EXPECT_FALSE(taken) << text;
            EXPECT_STREQ(e.what(), "Le champ « tags » n'est pas un JSON valide.");
        }
    }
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
