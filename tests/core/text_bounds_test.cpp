/*
 * Follows a database server's error message on its way to the French sentence a user reads. The
 * message is parsed first (refused_value, duplicate_entry), then tied to the command argument
 * behind it (argument_for_column, argument_for_key), then worded (refusal_text,
 * already_exists_text). The remaining suites cover checks that throw a CommandError with such a
 * sentence themselves, by bytes, by JSON validity or by characters. Inputs are literal strings and
 * no state is shared, so the tests need neither a server nor an order.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/text_bounds.hpp"

namespace qzn {
namespace {

TEST(RefusedValue, ReadsTheServersRefusal) {
    struct Case {
        const char* text;
        // Empty when the text must not be taken for a refusal; column and value are then not
        // compared.
        std::optional<Refusal> kind;
        // The last part of a qualified name: `d`.`groups`.`description` gives description, and the
        // constraint `journals.tags` gives tags. Empty when the message names no column.
        const char* column;
        // What the server quoted, as printed: the \\xC3 sequences are backslash text, not decoded
        // bytes. Empty for messages that quote nothing, such as Data too long.
        std::optional<std::string> value;
    };
    // Words before the server's phrase (INSERT x:, Erreur création groupe :) must not disturb the
    // reading. The last rows are near misses: a column missing or empty, or a datetime refusal cut
    // before its column, gives nothing, whereas the Truncated incorrect form is complete without a
    // column.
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
        // A column of listed values given another one.
        {"UPDATE privacy: Data truncated for column 'dm_policy' at row 1", Refusal::NotListed, "dm_policy", {}},
        // A value converted for a comparison: the type, never the column.
        {"Truncated incorrect DOUBLE value: 'douze'", Refusal::NotANumber, "", "douze"},
        {"SELECT x: Truncated incorrect INTEGER value: '7 ans'", Refusal::NotANumber, "", "7 ans"},
        {"Truncated incorrect DECIMAL value: 'beaucoup'", Refusal::NotANumber, "", "beaucoup"},
        {"Truncated incorrect datetime value: 'demain'", Refusal::NotADate, "", "demain"},
        {"Truncated incorrect CHAR(8) value: 'abcdefghij'", Refusal::TooLong, "", "abcdefghij"},
        {"Truncated incorrect max_statement_time value: '-1'", Refusal::NotListed, "", "-1"},
        {"Truncated incorrect DOUBLE value", {}, "", {}},
        {"CONSTRAINT `chk_pair_order` failed for `d`.`friendships`", {}, "", {}},
        {"Erreur base de données : Duplicate entry 'x' for key 'PRIMARY'", {}, "", {}},
        {"Titre trop long (max 120 caractères)", {}, "", {}},
        {"Data too long for column", {}, "", {}},
        {"Data too long for column '' at row 1", {}, "", {}},
        {"Incorrect datetime value: 'x'", {}, "", {}},
    };
    for (const auto& c : cases) {
        const auto found = refused_value(c.text);
        // Ends the test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(found.has_value(), c.kind.has_value()) << c.text;
        if (!found) continue;
        EXPECT_EQ(found->kind, *c.kind) << c.text;
        EXPECT_EQ(found->column, c.column) << c.text;
        EXPECT_EQ(found->value, c.value) << c.text;
    }
}

TEST(RefusedValue, NamesTheArgumentThatFillsTheColumn) {
    // mediaType and startAt stand for snake_case columns, input holds nested fields, and q1 is by
    // far the longest text.
    const json args = {{"token", "abc"},
                       {"mediaType", "image"},
                       {"startAt", "demain"},
                       {"input", {{"cover_url", "https://x"}, {"title", "Un titre"}, {"when", "plus tard"}}},
                       {"q1", std::string(300, 'x')}};
    // This refusal quotes no value, so only the column's name and the lengths of the texts can
    // point to an argument.
    const auto too_long = [](const char* column) { return RefusedValue{Refusal::TooLong, column, std::nullopt}; };
    EXPECT_EQ(argument_for_column(args, too_long("media_type")), "mediaType");
    // A nested field is reported by its own key, without the input that holds it.
    EXPECT_EQ(argument_for_column(args, too_long("cover_url")), "cover_url");
    EXPECT_EQ(argument_for_column(args, too_long("title")), "title");
    // No key of that name: the longest text is the one refused.
    EXPECT_EQ(argument_for_column(args, too_long("q1_answer")), "q1");
    // Without arguments to choose from, the column's own name comes back.
    EXPECT_EQ(argument_for_column(json(), too_long("q1_answer")), "q1_answer");
    // A record given as a list names none of its fields: the column does.
    const json listed = {{"token", "abc"}, {"entries", json::array({json::array({std::string(65, 'k'), "x"})})}};
    // The 65-character text is the longest, but it sits in nested arrays without a key of its own,
    // so neither entries nor token is named.
    EXPECT_EQ(argument_for_column(listed, too_long("player_key")), "player_key");
    // Another refusal: the argument holding the value the server quoted, never
    // merely the longest.
    EXPECT_EQ(argument_for_column(args, {Refusal::NotADate, "start_at", "demain 20h"}), "startAt");
    // No key resembles begins, so the quoted value decides: plus tard is found inside input, under
    // when.
    EXPECT_EQ(argument_for_column(args, {Refusal::NotADate, "begins", "plus tard"}), "when");
    // No key matches and nothing was quoted: the column's name comes back rather than q1, since a
    // text's length says nothing about a number's range.
    EXPECT_EQ(argument_for_column(args, {Refusal::OutOfRange, "duration_sec", std::nullopt}), "duration_sec");
}

TEST(RefusedValue, SaysWhatTheColumnRefused) {
    const std::pair<Refusal, const char*> cases[] = {
        {Refusal::TooLong, "Le champ « title » est trop long."},
        {Refusal::NotADate, "Le champ « title » n'est pas une date valide."},
        {Refusal::NotANumber, "Le champ « title » n'est pas un nombre valide."},
        {Refusal::OutOfRange, "Le champ « title » est hors limites."},
        {Refusal::NotJson, "Le champ « title » n'est pas un JSON valide."},
        {Refusal::NotListed, "Le champ « title » a une valeur non reconnue."},
    };
    for (const auto& [kind, text] : cases) EXPECT_EQ(refusal_text(kind, "title"), text);
    // A refusal that names no field.
    const std::pair<Refusal, const char*> unnamed[] = {
        {Refusal::TooLong, "Une des valeurs envoyées est trop longue."},
        {Refusal::NotADate, "Une des valeurs envoyées n'est pas une date valide."},
        {Refusal::NotANumber, "Une des valeurs envoyées n'est pas un nombre valide."},
        {Refusal::OutOfRange, "Une des valeurs envoyées est hors limites."},
        {Refusal::NotJson, "Une des valeurs envoyées n'est pas un JSON valide."},
        {Refusal::NotListed, "Une des valeurs envoyées n'est pas reconnue."},
    };
    // The empty name is what refused_value gives for a message without a column, such as Truncated
    // incorrect DOUBLE value: 'douze'.
    for (const auto& [kind, text] : unnamed) EXPECT_EQ(refusal_text(kind, ""), text);
    // Must word it exactly as refusal_text does for Refusal::TooLong.
    EXPECT_EQ(too_long_text("title"), "Le champ « title » est trop long.");
}

TEST(DuplicateEntry, ReadsTheValueAndTheKey) {
    struct Case {
        const char* text;
        std::optional<std::pair<const char*, const char*>> entry;  // value, key
    };
    const Case cases[] = {
        {"INSERT article_create: Duplicate entry 'guide' for key 'uk_slug'", {{"guide", "uk_slug"}}},
        {"Duplicate entry '12-7' for key 'PRIMARY'", {{"12-7", "PRIMARY"}}},
        // MySQL names the table before the key.
        {"Duplicate entry 'a@b.c' for key 'users.uniq_users_email'", {{"a@b.c", "uniq_users_email"}}},
        // A quoted value holding the words and quotes of the text itself.
        {"Duplicate entry 'x' for key 'y' for key 'uq_name'", {{"x' for key 'y", "uq_name"}}},
        {"Duplicate entry 'x'", {}},
        {"Duplicate entry 'x' for key ''", {}},
        {"Le slug « guide » est déjà utilisé.", {}},
    };
    for (const auto& c : cases) {
        const auto found = duplicate_entry(c.text);
        ASSERT_EQ(found.has_value(), c.entry.has_value()) << c.text;
        if (!found) continue;
        EXPECT_EQ(found->value, c.entry->first) << c.text;
        EXPECT_EQ(found->key, c.entry->second) << c.text;
    }
}

TEST(DuplicateEntry, NamesTheArgumentTheKeyHolds) {
    const json args = {{"token", "abc"},
                       {"groupId", "G1"},
                       {"name", "Modo"},
                       {"input", {{"slug", "guide"}, {"title", "Guide"}}},
                       {"code", "ABCD"}};
    // A key over several columns joins their values with a dash. For G1-guide under uq_group_slug
    // the answer is slug, not groupId, whose value is the first part. With uq_codes_names, codes
    // is not code and names is not name, and no argument holds zz, so nothing is named. G1-7 fails
    // too: an argument must hold the whole value, not just G1.
    const std::pair<DuplicateEntry, std::optional<std::string>> cases[] = {
        {{"guide", "uk_slug"}, "slug"},
        {{"G1-guide", "uq_group_slug"}, "slug"},
        {{"G1-Modo", "uniq_gcr_group_name"}, "name"},
        // A key named after no argument: the argument holding the value.
        {{"ABCD", "PRIMARY"}, "code"},
        // A part of a word of the key is no part of the key.
        {{"zz", "uq_codes_names"}, std::nullopt},
        {{"G1-7", "PRIMARY"}, std::nullopt},
    };
    for (const auto& [entry, field] : cases) EXPECT_EQ(argument_for_key(args, entry), field) << entry.key;
    // Unlike argument_for_column, this does not fall back on the database's name: the result is
    // empty, and already_exists_text then uses its sentence without a field.
    EXPECT_EQ(argument_for_key(json(), {"guide", "uk_slug"}), std::nullopt);
    EXPECT_EQ(already_exists_text("slug"), "La valeur du champ « slug » existe déjà.");
    EXPECT_EQ(already_exists_text(std::nullopt), "Cette entrée existe déjà.");
}

TEST(RequireBytesWithin, CountsBytesNotLetters) {
    // Returns the refusal's message, or an empty string when the text was accepted.
    const auto refusal = [](std::string_view text, std::size_t max) -> std::string {
        try {
            require_bytes_within("bio", text, max);
            return "";
        } catch (const CommandError& e) {
            return e.what();
        }
    };
    // Each é takes two bytes in UTF-8, so three make 6: a limit of 6 accepts them, being
    // inclusive, and 5 refuses.
    EXPECT_EQ(refusal("ééé", 6), "");
    EXPECT_EQ(refusal("ééé", 5), "Le champ « bio » est trop long.");
    // One character, four bytes.
    EXPECT_EQ(refusal("😀", 4), "");
    EXPECT_EQ(refusal("😀", 3), "Le champ « bio » est trop long.");
    EXPECT_EQ(refusal(std::string(kTextColumnBytes, 'x'), kTextColumnBytes), "");
}

TEST(RequireJsonText, TakesWhatAJsonColumnTakes) {
    // nested(2) is [[]]: valid JSON whose only difficulty is its depth. 31 levels are taken and 32
    // refused.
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
            // Either outcome can fail a row: returning is wrong for a text marked false, throwing
            // for one marked true.
            require_json_text("tags", text);
            EXPECT_TRUE(taken) << text;
        } catch (const CommandError& e) {
            EXPECT_FALSE(taken) << text;
            EXPECT_STREQ(e.what(), "Le champ « tags » n'est pas un JSON valide.");
        }
    }
}

TEST(RequireTextWithin, CountsCharacters) {
    // Six bytes but three characters, which require_bytes_within would refuse at this limit.
    EXPECT_NO_THROW(require_text_within("title", "ééé", 3));
    try {
        require_text_within("title", "éééé", 3);
        // Reached only if nothing was thrown.
        FAIL() << "no refusal";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "Le champ « title » est trop long (max 3 caractères).");
    }
}

}  // namespace
}  // namespace qzn
