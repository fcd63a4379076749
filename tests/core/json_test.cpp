#include <gtest/gtest.h>

#include "core/json.hpp"
#include "support/wide_json.hpp"

#include <fmt/format.h>

#include <optional>

namespace qzn {
namespace {

using test::wide_object;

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
        if (c.key) {
            EXPECT_EQ(parse_json_unique_keys(c.text).fault, JsonFault::Malformed);
        }
    }
    EXPECT_EQ(parse_json(R"({"a":1,"a":2})").value, (json{{"a", 2}}));
}

// An object keeps every member up to its limit, in order, with a repeated
// name found at any width; past the limit the rest is read through, dropped,
// and the first too wide object named.
TEST(ParseJson, WideObjectsUpToTheirLimit) {
    struct Case {
        std::string text;
        std::size_t max_members;
        JsonFault fault;
        json path;
        std::size_t kept;  // members of the object at `path` (or the root)
    } cases[] = {
        {wide_object(10), 10, JsonFault::None, json::array(), 10},
        {wide_object(11), 10, JsonFault::TooWide, json::array(), 10},
        {R"({"id":1,"args":)" + wide_object(40, "[1,{\"x\":[]}]") + "}", 30, JsonFault::TooWide, json{"args"}, 30},
        {R"([0,{"a":)" + wide_object(5) + "}]", 4, JsonFault::TooWide, json{1, "a"}, 4},
        {wide_object(kMaxJsonMembers), kMaxJsonMembers, JsonFault::None, json::array(), kMaxJsonMembers},
        {wide_object(kMaxJsonMembers + 1), kMaxJsonMembers, JsonFault::TooWide, json::array(), kMaxJsonMembers},
        {wide_object(100000), kAnyJsonMembers, JsonFault::None, json::array(), 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const auto parsed = parse_json(c.text, kMaxJsonDepth, c.max_members);
        EXPECT_EQ(parsed.fault, c.fault);
        EXPECT_EQ(parsed.wide_path, c.fault == JsonFault::TooWide ? c.path : json::array());
        const json* object = &parsed.value;
        for (const auto& step : c.path)
            object = step.is_string() ? &(*object)[step.get<std::string>()] : &(*object)[step.get<std::size_t>()];
        ASSERT_TRUE(object->is_object());
        EXPECT_EQ(object->size(), c.kept);
        EXPECT_EQ(object->begin().key(), "k0");
        EXPECT_EQ((--object->end()).key(), fmt::format("k{}", c.kept - 1));
    }
    // The shallow members beside a too wide object stay readable.
    const auto parsed = parse_json(R"({"id":1,"args":)" + wide_object(40) + R"(,"cmd":"greet"})", kMaxJsonDepth, 30);
    EXPECT_EQ(parsed.value["id"], 1);
    EXPECT_EQ(parsed.value["cmd"], "greet");
    // A name repeated after the index takes over is found like an early one.
    const std::string repeated =
        wide_object(5000).substr(0, wide_object(5000).size() - 1) + R"(,"k3":"again","k4999":"last"})";
    const auto again = parse_json(repeated);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.duplicate_key, "k3");
    EXPECT_EQ(again.value.size(), 5000u);
    EXPECT_EQ(again.value["k3"], "again");
    EXPECT_EQ(again.value["k4999"], "last");
    EXPECT_EQ(std::next(again.value.begin(), 3).key(), "k3");
    EXPECT_EQ(parse_json_unique_keys(repeated).error, "duplicate field `k3`");
    EXPECT_EQ(too_wide_text(), "objet JSON de plus de 10000 membres");
}

// The values a document builds are counted as they are built: past the
// limit nothing more is, whatever shape made them (many small objects, many
// empty containers, a long array of numbers, long texts), and the scalars of
// the root object stay readable for the answer, before or after the rest.
TEST(ParseJson, BuiltValuesUpToTheirLimit) {
    auto repeated = [](std::string_view item, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out.append(i ? "," : "").append(item);
        return out;
    };
    constexpr std::size_t kLimit = 64u << 10;
    struct Case {
        std::string text;
        JsonFault fault;
    } cases[] = {
        {R"({"id":1,"args":{"pad":[)" + repeated(R"({"a":0})", 200) + R"(]},"cmd":"greet"})", JsonFault::None},
        {R"({"id":1,"args":{"pad":[)" + repeated(R"({"a":0})", 2000) + R"(]},"cmd":"greet"})", JsonFault::TooLarge},
        {R"({"id":1,"args":[)" + repeated("[]", 4000) + R"(],"cmd":"greet"})", JsonFault::TooLarge},
        {R"({"id":1,"args":[)" + repeated("0", 2000) + R"(],"cmd":"greet"})", JsonFault::None},
        {R"({"id":1,"args":[)" + repeated("0", 8000) + R"(],"cmd":"greet"})", JsonFault::TooLarge},
        {R"({"id":1,"args":[")" + std::string(40000, 'x') + R"("],"cmd":"greet"})", JsonFault::None},
        {R"({"id":1,"args":[)" + repeated('"' + std::string(100, 'x') + '"', 1000) + R"(],"cmd":"greet"})",
         JsonFault::TooLarge},
        {R"({"id":1,"args":{)" + wide_object(3000).substr(1) + R"(,"cmd":"greet"})", JsonFault::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const auto parsed = parse_json(c.text, kMaxJsonDepth, kMaxJsonMembers, kLimit);
        EXPECT_EQ(parsed.fault, c.fault);
        EXPECT_EQ(parsed.value["id"], 1);
        EXPECT_EQ(parsed.value["cmd"], "greet");
        // Without a limit the same text is whole.
        EXPECT_TRUE(parse_json(c.text, kMaxJsonDepth, kMaxJsonMembers).ok());
    }
    // A root array is bounded like any other.
    const auto numbers = parse_json("[" + repeated("0", 8000) + "]", kMaxJsonDepth, kMaxJsonMembers, kLimit);
    EXPECT_EQ(numbers.fault, JsonFault::TooLarge);
    EXPECT_LT(numbers.value.size(), 8000u);
    // What a call may build: a screen's byte array of 8 Mi values fits, a
    // million small objects do not.
    const std::string bytes = "[" + repeated("255", 8u << 20) + "]";
    EXPECT_TRUE(parse_json(bytes, kMaxJsonDepth, kMaxJsonMembers, kMaxJsonBuilt).ok());
    const std::string objects = "[" + repeated(R"({"a":0})", 2'000'000) + "]";
    EXPECT_EQ(parse_json(objects, kMaxJsonDepth, kMaxJsonMembers, kMaxJsonBuilt).fault, JsonFault::TooLarge);
}

}  // namespace
}  // namespace qzn
