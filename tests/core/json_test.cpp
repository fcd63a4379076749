#include <gtest/gtest.h>

#include "core/json.hpp"

#include <optional>

namespace qzn {
namespace {

std::string nested(std::size_t depth, std::string_view inner = "1") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(ParseJson, WellFormedAndMalformedText) {
    struct Case {
        std::string text;
        JsonFault fault;
        json value;
    } cases[] = {
        {R"({"a":[1,2,{"b":null}],"c":"x"})", JsonFault::None, json{{"a", {1, 2, {{"b", nullptr}}}}, {"c", "x"}}},
        {"  42 ", JsonFault::None, 42},
        {R"("[[[[")", JsonFault::None, "[[[["},
        {R"({"k\"[":"]]]"})", JsonFault::None, json{{"k\"[", "]]]"}}},
        {"18446744073709551615", JsonFault::None, json(18446744073709551615ull)},
        {"{nope", JsonFault::Malformed, json(json::value_t::discarded)},
        {"[1] trailing", JsonFault::Malformed, json(json::value_t::discarded)},
        {"", JsonFault::Malformed, json(json::value_t::discarded)},
        {"\"\xff\"", JsonFault::Malformed, json(json::value_t::discarded)},
        {nested(100000, "x"), JsonFault::Malformed, json(json::value_t::discarded)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const auto parsed = parse_json(c.text);
        EXPECT_EQ(parsed.fault, c.fault);
        if (c.fault == JsonFault::Malformed) {
            EXPECT_TRUE(parsed.value.is_discarded());
            EXPECT_FALSE(parsed.error.empty());
        } else {
            EXPECT_EQ(parsed.value, c.value);
        }
    }
}

TEST(ParseJson, NestingUpToTheLimitIsKept) {
    auto parsed = parse_json(nested(kMaxJsonDepth));
    ASSERT_TRUE(parsed.ok());
    const json* v = &parsed.value;
    for (std::size_t i = 0; i < kMaxJsonDepth; ++i) {
        ASSERT_TRUE(v->is_array());
        v = &v->front();
    }
    EXPECT_EQ(*v, 1);
}

TEST(ParseJson, DeeperNestingIsRefusedWithItsPlace) {
    struct Case {
        std::string text;
        std::size_t max_depth;
        json value;  // the document with the refused value as null
        json path;
    } cases[] = {
        {nested(kMaxJsonDepth + 1), kMaxJsonDepth, json(), json()},  // checked below by shape
        {R"({"id":7,"args":{"input":[[[1]]]}})", 3, json{{"id", 7}, {"args", {{"input", json::array({nullptr})}}}},
         json::array({"args", "input", 0})},
        {R"([0,{"a":[1,{"b":[]}]},2])", 3, json::array({0, {{"a", {1, nullptr}}}, 2}), json::array({1, "a", 1})},
        {R"({"x":[[]],"y":[[[[[]]]]],"z":1})", 2,
         json{{"x", json::array({nullptr})}, {"y", json::array({nullptr})}, {"z", 1}}, json::array({"x", 0})},
        {"[[]]", 0, json(), json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const auto parsed = parse_json(c.text, c.max_depth);
        EXPECT_EQ(parsed.fault, JsonFault::TooDeep);
        if (!c.path.is_null()) {
            EXPECT_EQ(parsed.value, c.value);
            EXPECT_EQ(parsed.deep_path, c.path);
        }
    }
    EXPECT_EQ(parse_json(nested(kMaxJsonDepth + 1)).deep_path, json(std::vector<int>(kMaxJsonDepth, 0)));
}

// Far deeper than any stack: refused while reading, and nothing deep is
// built, so the result can be copied, printed and dropped.
TEST(ParseJson, HundredThousandLevelsDoNotOverflow) {
    for (const std::string& text :
         {nested(100000), R"({"input":)" + nested(150000) + "}", R"({"a":)" + nested(100000, R"({"b":"]"})") + "}"}) {
        auto parsed = parse_json(text);
        EXPECT_EQ(parsed.fault, JsonFault::TooDeep);
        const json copy = parsed.value;
        EXPECT_LT(copy.dump().size(), 2 * kMaxJsonDepth + 32);
    }
}

// A member named twice keeps its later value and leaves its place, the first
// one only; parse_json_unique_keys refuses it outright.
TEST(ParseJson, RepeatedMembersAreNoted) {
    struct Case {
        std::string text;
        std::optional<std::string> key;
        json path;
    } cases[] = {
        {R"({"a":1,"b":2})", std::nullopt, json::array()},
        {R"({"a":1,"a":2})", "a", json::array()},
        {R"({"args":{"input":{"title":"x","title":"y"}},"args":3})", "title", json{"args", "input"}},
        {R"({"l":[{"k":1},{"k":2,"k":3}]})", "k", json{"l", 1}},
        {R"([{"":1,"":2}])", "", json{0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_json(c.text);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(parsed.duplicate_key, c.key);
        EXPECT_EQ(parsed.duplicate_path, c.path);
        if (c.key) EXPECT_EQ(parse_json_unique_keys(c.text).fault, JsonFault::Malformed);
    }
    EXPECT_EQ(parse_json(R"({"a":1,"a":2})").value, (json{{"a", 2}}));
}

}  // namespace
}  // namespace qzn
