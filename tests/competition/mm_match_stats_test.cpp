// The statistics records: the captured-screen record's keys and the reading
// of scoreboard lines in both their forms.
#include <gtest/gtest.h>

#include <stdexcept>

#include "competition/mm_match_stats.hpp"
#include "core/errors.hpp"

namespace qzn {
namespace {

// Keeps the order in which the object yields its keys, so a comparison with a vector checks the
// order as well as the names.
std::vector<std::string> keys(const json& object) {
    std::vector<std::string> out;
    for (const auto& [k, v] : object.items()) out.push_back(k);
    return out;
}

TEST(MmMatchStats, AGameSnapKeepsItsKeysAndANullGame) {
    // The nullopt is the game. Its key must still be written, with null as the value, rather than
    // be left out.
    GameSnap snap{"snap-17", "/data/snaps/snap-17.png", "data:image/png;base64,AA==", std::nullopt, 17, 1600, 900};
    const auto written = snap.to_json();
    EXPECT_EQ(keys(written),
              (std::vector<std::string>{"id", "path", "thumbnailDataUrl", "game", "capturedAt", "width", "height"}));
    EXPECT_TRUE(written.contains("game"));
    EXPECT_EQ(written["game"], nullptr);
    snap.game = "cs2";
    EXPECT_EQ(snap.to_json()["game"], "cs2");
    EXPECT_EQ(snap.to_json()["capturedAt"], 17u);
}

TEST(MmMatchStats, RowsReadInBothForms) {
    struct Case {
        const char* name;
        json value;
        MatchRow expected;
    };
    // The array form goes by position: text, kills, assists, deaths, score. The distinct 1, 2, 3
    // in the object form would expose assists and deaths being swapped. 4294967295 is the largest
    // 32-bit unsigned value and must survive unchanged, and the extra "player" key is ignored.
    const Case cases[] = {
        {"array with a null score", json::array({"Bob 3 1 2", 3, 1, 2, nullptr}), {"Bob 3 1 2", 3, 1, 2, std::nullopt}},
        {"array with a score", json::array({"x", 0, 0, 0, 40}), {"x", 0, 0, 0, 40u}},
        {"object without score",
         json{{"raw_text", "a"}, {"kills", 1}, {"assists", 2}, {"deaths", 3}},
         {"a", 1, 2, 3, std::nullopt}},
        {"object with a name",
         json{
             {"raw_text", "a"}, {"kills", 4294967295u}, {"assists", 0}, {"deaths", 0}, {"score", 9}, {"player", "Bob"}},
         {"a", 4294967295u, 0, 0, 9u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = MatchRow::from_json(c.value);
        EXPECT_EQ(got.raw_text, c.expected.raw_text);
        EXPECT_EQ(got.kills, c.expected.kills);
        EXPECT_EQ(got.assists, c.expected.assists);
        EXPECT_EQ(got.deaths, c.expected.deaths);
        EXPECT_EQ(got.score, c.expected.score);
    }
}

TEST(MmMatchStats, BadRowsAreRefused) {
    // Valid in everything but the kills it is given, so a refusal can only come from that value.
    const auto row = [](json kills) {
        return json{{"raw_text", "a"}, {"kills", std::move(kills)}, {"assists", 0}, {"deaths", 0}};
    };
    struct Case {
        const char* name;
        json value;
    };
    // An array must have exactly five elements, so a missing score has to be written as null
    // there, while the object form may leave it out. 4294967296 is one more than the largest count
    // accepted above and must be refused, not wrapped to 0.
    const Case cases[] = {
        {"array of 4", json::array({"x", 3, 1, 2})},
        {"array of 6", json::array({"x", 3, 1, 2, nullptr, 7})},
        {"kills -1", row(-1)},
        {"kills 1.5", row(1.5)},
        {"kills 4294967296", row(4294967296u)},
        {"kills as text", row("3")},
        {"no deaths", json{{"raw_text", "a"}, {"kills", 1}, {"assists", 0}}},
        {"raw text a number", json::array({5, 3, 1, 2, nullptr})},
        {"a string", "row"},
        {"a number", 3},
        {"true", true},
        {"null", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(MatchRow::from_json(c.value), std::invalid_argument);
    }
}

TEST(MmMatchStats, AListFailsAtItsFirstBadRow) {
    Payload good = Payload::from_json(
        json{{"rows", json::array({json::array({"a", 1, 2, 3, nullptr}), json::array({"b", 4, 5, 6, 7})})}});
    const auto rows = read_match_rows(Args("stats_save_match", good), "rows");
    // An assertion, not an expectation, because the next line indexes the second row.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].score, 7u);

    // The first row is good, so the error has to come from the -4 in the second one: one bad row
    // refuses the whole list.
    Payload bad = Payload::from_json(
        json{{"rows", json::array({json::array({"a", 1, 2, 3, nullptr}), json::array({"b", -4, 5, 6, 7})})}});
    // Caught by hand because the start of the message matters here, with the argument and the
    // command named in it. ADD_FAILURE covers the case where nothing is thrown.
    try {
        read_match_rows(Args("stats_save_match", bad), "rows");
        ADD_FAILURE() << "read a negative kill count";
    } catch (const std::exception& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("invalid args `rows` for command `stats_save_match`"))
            << e.what();
    }
    // A single object in place of the list is refused, not taken as a list of one.
    Payload not_list = Payload::from_json(json{{"rows", json{{"raw_text", "a"}}}});
    EXPECT_ANY_THROW(read_match_rows(Args("stats_save_match", not_list), "rows"));
}

}  // namespace
}  // namespace qzn
