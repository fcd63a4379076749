#include <gtest/gtest.h>

#include <functional>

#include "core/args.hpp"

namespace qzn {
namespace {

std::string error_of(auto&& fn) {
    try {
        fn();
    } catch (const ArgumentError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(Args, TypedReads) {
    const Payload p = Payload::from_json({{"name", "x"},
                                          {"maxPlayers", 8},
                                          {"big", 5000000000LL},
                                          {"ratio", 0.5},
                                          {"on", true},
                                          {"blob", {0, 255, 7}},
                                          {"tags", {"a", "b"}},
                                          {"gone", nullptr}});
    Args a("cmd", p);
    EXPECT_EQ(a.str("name"), "x");
    EXPECT_EQ(a.i32("maxPlayers"), 8);
    EXPECT_EQ(a.i64("big"), 5000000000LL);
    EXPECT_EQ(a.f64("ratio"), 0.5);
    EXPECT_EQ(a.f64("maxPlayers"), 8.0);
    EXPECT_TRUE(a.boolean("on"));
    EXPECT_EQ(a.bytes("blob"), (Bytes{0, 255, 7}));
    EXPECT_EQ(a.str_list("tags"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(a.opt_str("gone"), std::nullopt);
    EXPECT_EQ(a.opt_str("absent"), std::nullopt);
    EXPECT_EQ(a.opt_i32("maxPlayers"), 8);
}

TEST(Args, ErrorsNameTheKeyAndTheCommand) {
    const Payload p = Payload::from_json({{"n", "text"}, {"big", 5000000000LL}, {"blob", {1, 256}}, {"neg", -1}});
    Args a("party_create", p);
    struct Case {
        std::function<void()> read;
        std::string text;
    } cases[] = {
        {[&] { a.str("missing"); },
         "invalid args `missing` for command `party_create`: command party_create missing required key missing"},
        {[&] { a.i32("n"); },
         "invalid args `n` for command `party_create`: invalid type: string \"text\", expected i32"},
        {[&] { a.i32("big"); },
         "invalid args `big` for command `party_create`: invalid value: integer `5000000000`, expected i32"},
        {[&] { a.u32("neg"); },
         "invalid args `neg` for command `party_create`: invalid value: integer `-1`, expected u32"},
        {[&] { a.bytes("blob"); },
         "invalid args `blob` for command `party_create`: invalid value: integer `256`, expected u8"},
        {[&] { a.opt_bool("n"); },
         "invalid args `n` for command `party_create`: invalid type: string \"text\", expected a boolean"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.read), c.text);
}

TEST(Args, ByteBodyFailsOptionalReadsToo) {
    const Payload p = Payload::from_bytes({1, 2});
    Args a("voice_dm_save_blob", p);
    EXPECT_NE(error_of([&] { a.opt_str("name"); }).find("byte body"), std::string::npos);
    EXPECT_NE(error_of([&] { a.str("name"); }).find("byte body"), std::string::npos);
}

}  // namespace
}  // namespace qzn
