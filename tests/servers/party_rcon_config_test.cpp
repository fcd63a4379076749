#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/credentials.hpp"
#include "server_support.hpp"
#include "servers/party_rcon_config.hpp"
#include "servers/server_passwords.hpp"

namespace qzn {
namespace {

constexpr const char* kViewConsole = "Permission VIEW_CONSOLE requise pour lire la config RCON.";
constexpr const char* kManageServer = "Permission MANAGE_SERVER requise pour modifier la config RCON.";
constexpr const char* kNotDedicated = "Cette partie n'est pas de type serveur dédié.";

class PartyRconConfigTest : public test::ServerPartyTest {
protected:
    json set_args(std::int32_t caller, std::int64_t party_id, json fields) {
        return with_fields(caller, json{{"partyId", party_id}, {"game", "cs2"}, {"host", "127.0.0.1"}, {"port", 27015}},
                           fields);
    }
    json get(std::int32_t caller, std::int64_t party_id) {
        return ok("party_rcon_config_get", args(caller, {{"partyId", party_id}}));
    }
};

TEST_F(PartyRconConfigTest, ASaveIsStoredNormalisedLinkedAndReadBack) {
    const auto party_id = server_party();
    EXPECT_TRUE(get(host, party_id).is_null());
    const auto saved =
        ok("party_rcon_config_set",
           set_args(host, party_id, {{"game", " CS2 "}, {"host", "  Game.Example  "}, {"password", "pw"}}));
    EXPECT_EQ(test::keys_of(saved),
              (std::vector<std::string>{"id", "party_id", "game", "host", "port", "password_keychain_key",
                                        "has_password", "created_at", "updated_at"}));
    EXPECT_EQ(saved["game"], "cs2");
    EXPECT_EQ(saved["host"], "Game.Example");
    EXPECT_EQ(saved["password_keychain_key"], "party-rcon-" + std::to_string(party_id));
    EXPECT_EQ(saved["has_password"], true);
    EXPECT_EQ(saved["party_id"], party_id);
    EXPECT_EQ(saved["created_at"].get<std::string>().size(), 20U);
    EXPECT_EQ(count("SELECT rcon_config_id FROM group_parties WHERE id = ?", party_id),
              saved["id"].get<std::int64_t>());
    EXPECT_EQ(get(host, party_id), saved);
    // Saved again without a password: same row, the password stays.
    const auto again =
        ok("party_rcon_config_set",
           set_args(host, party_id, {{"game", "Minecraft"}, {"host", "game.example"}, {"password", nullptr}}));
    EXPECT_EQ(again["id"], saved["id"]);
    EXPECT_EQ(again["game"], "minecraft");
    EXPECT_EQ(again["has_password"], true);  // host names compare without case
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_rcon_configs WHERE party_id = ?", party_id), 1);
}

TEST_F(PartyRconConfigTest, BadInputIsRefusedAndNothingIsWritten) {
    const auto party_id = server_party();
    const struct {
        json fields;
        std::string error;
    } cases[] = {
        {{{"game", "q3"}}, "Jeu non supporté (q3). Choisis cs2, source, minecraft, rust ou other."},
        {{{"game", "quake3"}}, "Jeu non supporté (quake3). Choisis cs2, source, minecraft, rust ou other."},
        {{{"host", std::string(121, 'h')}}, "Adresse host invalide (1–120 caractères)."},
        {{{"host", "   "}}, "Adresse host invalide (1–120 caractères)."},
        {{{"port", 0}}, "Port RCON invalide (1–65535)."},
        {{{"port", -1}}, "Port RCON invalide (1–65535)."},
        {{{"port", 65536}}, "Port RCON invalide (1–65535)."},
        {{{"port", 70000}}, "Port RCON invalide (1–65535)."},
    };
    for (const auto& c : cases) {
        auto fields = c.fields;
        fields["password"] = "secret";
        EXPECT_EQ(err("party_rcon_config_set", set_args(host, party_id, fields)), c.error) << c.fields.dump();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_rcon_configs"), 0);
    EXPECT_FALSE(platform::get_secret(kRconCredentialService, party_rcon_key(party_id)));
    // The edges that pass.
    for (const auto& fields : {json{{"game", "palworld"}, {"port", 1}}, json{{"game", "etlegacy"}, {"port", 65535}},
                               json{{"host", std::string(120, 'h')}}})
        EXPECT_NO_THROW(ok("party_rcon_config_set", set_args(host, party_id, fields))) << fields.dump();
    const auto blanks = ok("party_rcon_config_set", set_args(host, party_id, {{"password", "   "}}));
    EXPECT_EQ(blanks["has_password"], true);
    EXPECT_EQ(err("party_rcon_config_set", set_args(host, 987654321, {})), "Partie introuvable");
}

TEST_F(PartyRconConfigTest, RightsByCallerAndPartyType) {
    const auto party_admin = user("coadmin");
    const auto group_admin = user("groupadmin");
    const auto manager = user("gestion");
    const auto viewer = user("console");
    const auto plain = user("simple");
    member("G1", group_admin, "admin");
    for (const auto kind : {"dedicated", "dedicated_local", "community", "Dedicated", " dedicated"}) {
        const auto party_id = server_party(kind);
        exec("UPDATE group_parties SET admin_user_ids = ? WHERE id = ?", std::to_string(party_admin), party_id);
        give_role(party_id, manager, party_role(party_id, "gestion", 0x40));
        give_role(party_id, viewer, party_role(party_id, "console", 0x80));
        const bool server = std::string(kind) == "dedicated" || std::string(kind) == "dedicated_local";
        const struct {
            std::int32_t caller;
            bool reads;
            bool writes;
        } cases[] = {{host, true, true},    {party_admin, true, false}, {group_admin, true, false},
                     {manager, true, true}, {viewer, true, false},      {plain, false, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind) + " caller " + std::to_string(c.caller));
            if (c.reads)
                EXPECT_TRUE(get(c.caller, party_id).is_null());
            else
                EXPECT_EQ(err("party_rcon_config_get", args(c.caller, {{"partyId", party_id}})), kViewConsole);
            // A refused writer with a bad port hears about the right first.
            const auto set = call("party_rcon_config_set", set_args(c.caller, party_id, {{"port", 0}}));
            const auto del = call("party_rcon_config_delete", args(c.caller, {{"partyId", party_id}}));
            if (!server) {
                EXPECT_EQ(set.error(), kNotDedicated);
                EXPECT_EQ(del.error(), kNotDedicated);
            } else if (c.writes) {
                EXPECT_EQ(set.error(), "Port RCON invalide (1–65535).");
                EXPECT_TRUE(del.ok) << del.error();
            } else {
                EXPECT_EQ(set.error(), kManageServer);
                EXPECT_EQ(del.error(), kManageServer);
            }
        }
    }
}

TEST_F(PartyRconConfigTest, APasswordServesOnlyTheAddressItWasSavedFor) {
    const auto manager = user("gestion");
    const auto party_id = server_party();
    give_role(party_id, manager, party_role(party_id, "gestion", 0x40));
    const auto key = party_rcon_key(party_id);
    ok("party_rcon_config_set", set_args(host, party_id, {{"host", "127.0.0.1"}, {"port", 27015}, {"password", "pw"}}));
    auto ctx = test::routine_ctx(*backend_);
    EXPECT_EQ(party_rcon_password(ctx, party_id), "pw");
    EXPECT_EQ(rcon_password_for_server_id(ctx, key), "pw");
    EXPECT_EQ(rcon_password_for_server_id(key, "127.0.0.1", 27015), "pw");
    EXPECT_TRUE(ok("rcon_has_password", {{"serverId", key}}).get<bool>());

    // Another member points the configuration elsewhere, without a password.
    const auto moved = ok("party_rcon_config_set", set_args(manager, party_id, {{"host", "10.9.9.9"}}));
    EXPECT_EQ(moved["has_password"], false);
    EXPECT_EQ(get(host, party_id)["has_password"], false);
    EXPECT_FALSE(party_rcon_password(ctx, party_id));
    EXPECT_FALSE(rcon_password_for_server_id(ctx, key));
    EXPECT_FALSE(rcon_password_for_server_id(key, "10.9.9.9", 27015));
    EXPECT_FALSE(ok("rcon_has_password", {{"serverId", key}}).get<bool>());
    // A port change is another address too; back to the saved one, it serves again.
    ok("party_rcon_config_set", set_args(manager, party_id, {{"host", "127.0.0.1"}, {"port", 27016}}));
    EXPECT_FALSE(party_rcon_password(ctx, party_id));
    ok("party_rcon_config_set", set_args(manager, party_id, {{"host", "127.0.0.1"}, {"port", 27015}}));
    EXPECT_EQ(party_rcon_password(ctx, party_id), "pw");

    // The console saves a password under the party key: it serves the address
    // the configuration names now.
    ok("party_rcon_config_set", set_args(manager, party_id, {{"host", "10.9.9.9"}}));
    ok("rcon_save_password", {{"serverId", key}, {"password", "nouveau"}});
    EXPECT_EQ(party_rcon_password(ctx, party_id), "nouveau");
    EXPECT_TRUE(get(host, party_id)["has_password"].get<bool>());

    // Deleting the configuration removes the row, the link and the password.
    EXPECT_TRUE(ok("party_rcon_config_delete", args(host, {{"partyId", party_id}})).is_null());
    EXPECT_TRUE(get(host, party_id).is_null());
    EXPECT_EQ(text("SELECT rcon_config_id FROM group_parties WHERE id = ?", party_id), "");
    EXPECT_FALSE(platform::get_secret(kRconCredentialService, key));
    EXPECT_TRUE(ok("party_rcon_config_delete", args(host, {{"partyId", party_id}})).is_null());
}

TEST_F(PartyRconConfigTest, PasswordsByServerIdAreKeptAsNamed) {
    const std::string id = "serveur-test-" + std::to_string(server_party());
    EXPECT_FALSE(ok("rcon_has_password", {{"serverId", id}}).get<bool>());
    EXPECT_TRUE(ok("rcon_delete_password", {{"serverId", id}}).is_null());
    ok("rcon_save_password", {{"serverId", id}, {"password", ""}});
    EXPECT_FALSE(ok("rcon_has_password", {{"serverId", id}}).get<bool>());
    ok("rcon_save_password", {{"serverId", id}, {"password", "pw"}});
    EXPECT_TRUE(ok("rcon_has_password", {{"serverId", id}}).get<bool>());
    // A trailing blank names another entry (and no party key).
    EXPECT_FALSE(ok("rcon_has_password", {{"serverId", id + " "}}).get<bool>());
    auto ctx = test::routine_ctx(*backend_);
    EXPECT_EQ(rcon_password_for_server_id(ctx, id), "pw");
    EXPECT_EQ(rcon_password_for_server_id(id, "anywhere", 1), "pw");
    EXPECT_FALSE(rcon_password_for_server_id(ctx, id + " "));
    ok("rcon_delete_password", {{"serverId", id}});
    EXPECT_FALSE(ok("rcon_has_password", {{"serverId", id}}).get<bool>());
    // Keys that only look like a party's are plain entries.
    for (const auto* name : {"party-rcon-007", "party-rcon-1 ", "party-rcon--1", "party-rcon-"})
        EXPECT_FALSE(party_id_of_rcon_key(name)) << name;
    EXPECT_EQ(party_id_of_rcon_key("party-rcon-42"), 42);
}

}  // namespace
}  // namespace qzn
