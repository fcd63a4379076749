// The Rust+ player tokens in the keyring: saving, testing and deleting, and
// the strict reading that the requests rely on. Run inside the test keyring.
#include "rust_plus_support.hpp"

namespace qzn::test {
namespace {

class RustPlusTokensTest : public RustPlusTest {};

// Walks one server through its whole life in the keyring, so the order of the calls matters: each
// expectation rests on what the calls before it left behind.
TEST_F(RustPlusTokensTest, SaveTestDelete) {
    EXPECT_EQ(ok("rust_plus_has_token", {{"serverId", server_id_}}), false);
    // Deleting where nothing is stored answers null like a real deletion, so a caller need not ask
    // first.
    EXPECT_EQ(ok("rust_plus_delete_token", {{"serverId", server_id_}}), nullptr);
    EXPECT_EQ(ok("rust_plus_save_token", {{"serverId", server_id_}, {"playerToken", "111"}}), nullptr);
    EXPECT_EQ(ok("rust_plus_save_token", {{"serverId", server_id_}, {"playerToken", "222"}}), nullptr);
    EXPECT_EQ(ok("rust_plus_has_token", {{"serverId", server_id_}}), true);
    // The second save replaced the first, as given.
    EXPECT_EQ(platform::get_secret(kRustPlusKeyService, server_id_), "222");
    EXPECT_EQ(load_player_token(server_id_), 222);
    // An id that differs by a trailing blank is another entry.
    EXPECT_EQ(ok("rust_plus_has_token", {{"serverId", server_id_ + " "}}), false);
    EXPECT_EQ(ok("rust_plus_delete_token", {{"serverId", server_id_}}), nullptr);
    EXPECT_EQ(ok("rust_plus_has_token", {{"serverId", server_id_}}), false);
    EXPECT_EQ(load_player_token(server_id_), std::nullopt);

    // An empty token is accepted without an error, yet right after the save the server counts as
    // having none.
    EXPECT_EQ(ok("rust_plus_save_token", {{"serverId", server_id_}, {"playerToken", ""}}), nullptr);
    EXPECT_EQ(ok("rust_plus_has_token", {{"serverId", server_id_}}), false);
}

TEST_F(RustPlusTokensTest, ArgumentsAreRequired) {
    // A missing token, a number where text is expected and a missing serverId are each refused.
    // The last check shows that no refused save left an entry behind.
    EXPECT_FALSE(call("rust_plus_save_token", {{"serverId", server_id_}}).ok);
    EXPECT_FALSE(call("rust_plus_save_token", {{"serverId", server_id_}, {"playerToken", 42}}).ok);
    EXPECT_FALSE(call("rust_plus_has_token", json::object()).ok);
    EXPECT_EQ(ok("rust_plus_has_token", {{"serverId", server_id_}}), false);
}

TEST_F(RustPlusTokensTest, StoredTextIsReadAsASigned32BitDecimal) {
    struct Case {
        const char* stored;
        std::optional<std::int32_t> loaded;
    };
    // The limits sit side by side: 2147483647 loads, one more gives nothing instead of wrapping
    // round to a negative number. One sign and leading zeros are accepted; a blank at any place
    // refuses the whole text.
    const Case cases[] = {
        {"-123456789", -123456789},
        {"+42", 42},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"007", 7},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12 34", std::nullopt},
        {"abc", std::nullopt},
        {"+-1", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each round saves over the same server id, so the cases need no deletion between them.
        EXPECT_EQ(ok("rust_plus_save_token", {{"serverId", server_id_}, {"playerToken", c.stored}}), nullptr);
        // Stored as given, so the server counts as having a token...
        EXPECT_EQ(ok("rust_plus_has_token", {{"serverId", server_id_}}), true);
        // ...but only a number is handed to the requests.
        EXPECT_EQ(load_player_token(server_id_), c.loaded);
    }
}

TEST_F(RustPlusTokensTest, AnUnreadableTokenGivesTheNoTokenTexts) {
    // A stored " 1" counts as a token for rust_plus_has_token but loads as nothing, so the
    // commands must answer as if none had been saved.
    store_token(" 1");
    EXPECT_EQ(err("rust_plus_get_team_info", link_args(1)), "Aucun Player Token pour ce serveur.");
    // The camera list has a longer text than the other two commands, and both are compared whole.
    EXPECT_EQ(err("rust_plus_get_cameras", link_args(1)), "Aucun Player Token pour ce serveur — ajoutez-le d'abord.");
    EXPECT_EQ(err("rust_plus_camera_subscribe",
                  [&] {
                      auto a = link_args(1);
                      a["identifier"] = "CAM";
                      return a;
                  }()),
              "Aucun Player Token pour ce serveur.");
}

TEST(RustPlusSteamId, StrictUnsignedDecimal) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    };
    // 18446744073709551615 is 2^64 - 1, the largest value that fits; one more gives nothing. A
    // minus sign is refused outright, as is a hexadecimal prefix.
    const Case cases[] = {
        {"76561198000000001", 76561198000000001ULL},
        {"+42", 42},
        {"0", 0},
        {"18446744073709551615", 18446744073709551615ULL},
        {"18446744073709551616", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"-1", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"0x1F", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_steam_id(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace qzn::test
