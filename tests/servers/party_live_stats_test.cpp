/*
 * Sends party_live_stats through the command layer and compares its JSON answer, mostly as whole
 * text, so key order and null fields count too. A test seeds a party, starts a scripted RCON
 * server where it needs one, saves a configuration holding that server's port, then asks for the
 * figures. The script has to exist before the configuration, because its port is what gets saved.
 * Matchmaking parties take another path and count rows of a queue table. The last test cuts the
 * session bus to show that a keyring failure surfaces as an error.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include "platform/credentials.hpp"
#include "server_support.hpp"
#include "servers/party_rcon_config.hpp"
#include "servers/party_sftp_config.hpp"
#include "servers/server_passwords.hpp"
#include "support/rcon_server.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

// Callers without the right and callers naming an unknown party both get this sentence.
constexpr const char* kNoRight = "Permission VIEW_CONSOLE requise pour lire la config RCON.";

class PartyLiveStatsTest : public test::ServerPartyTest {
protected:
    // Saving goes through the real command, so the password is stored for exactly this host and
    // port. The default "pw" is what the accepting scripts expect.
    void configure(std::int32_t host, std::int64_t party_id, const std::string& game, int port,
                   const std::string& password = "pw") {
        ok("party_rcon_config_set",
           args(
               host,
               {{"partyId", party_id}, {"game", game}, {"host", "127.0.0.1"}, {"port", port}, {"password", password}}));
    }
    // For calls that must succeed; refusals go through err or call instead.
    json stats(std::int32_t caller, std::int64_t party_id) {
        return ok("party_live_stats", args(caller, {{"partyId", party_id}}));
    }
};

// A Minecraft server answering "list" with the figures.
test::FakeSourceRcon::Script minecraft_list() {
    // A failed login ends the script without a reply. The reply echoes the command's id, and the
    // figures 3 and 20 come from its sentence.
    return [](test::FakeRconPeer& p) {
        if (!test::accept_auth(p, "pw")) return;
        if (auto command = p.read(); command && command->body == "list") {
            p.send(command->id, 0, "There are 3 of a max of 20 players online: a, b, c");
        }
        // Reads once more before returning, so the script does not end right behind its reply.
        p.read();
    };
}

// The right comes from being host or group admin, or from a role with bit 0x40 or 0x80. An unknown
// party answers like a missing right, so the reply does not tell whether the id exists.
TEST_F(PartyLiveStatsTest, WhoMayReadTheStatus) {
    const auto manager = user("gerant");
    const auto viewer = user("console");
    const auto plain = user("membre");
    const auto group_admin = user("gadmin");
    member("G1", group_admin, "admin");
    const auto party_id = server_party();
    for (const auto who : {manager, viewer, plain}) join(party_id, who);
    give_role(party_id, manager, party_role(party_id, "Gérant", 0x40));
    give_role(party_id, viewer, party_role(party_id, "Console", 0x80));
    test::FakeSourceRcon server(minecraft_list());
    configure(host, party_id, "minecraft", server.port());

    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t party;
        const char* error;  // "" reads
    };
    const Case cases[] = {
        {"host", host, party_id, ""},
        {"group admin", group_admin, party_id, ""},
        {"MANAGE_SERVER", manager, party_id, ""},
        {"VIEW_CONSOLE", viewer, party_id, ""},
        {"member without bits", plain, party_id, kNoRight},
        {"no such party", plain, 987654321987LL, kNoRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = call("party_live_stats", args(c.who, {{"partyId", c.party}}));
        if (*c.error == '\0') {
            ASSERT_TRUE(result.ok) << result.error();
            // The list reply names neither a map nor a host, hence the two nulls.
            EXPECT_EQ(result.value.dump(),
                      R"({"kind":"rcon","online":true,"player_count":3,"max_players":20,"map":null,"hostname":null})");
        } else {
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

// The blocks share one party and so one configuration row, and their order matters: the
// changed-address block relies on "pw" having been saved for the port of the block before it.
TEST_F(PartyLiveStatsTest, OfflineServersAndStoredConfigurations) {
    const auto party_id = server_party();
    EXPECT_EQ(err("party_live_stats", args(host, {{"partyId", party_id}})), "Aucune config RCON pour cette partie.");

    // Wrong password: the server refuses, the status says offline.
    {
        test::FakeSourceRcon server([](test::FakeRconPeer& p) { test::accept_auth(p, "other"); });
        configure(host, party_id, "cs2", server.port());
        EXPECT_EQ(
            stats(host, party_id).dump(),
            R"({"kind":"rcon","online":false,"player_count":null,"max_players":null,"map":null,"hostname":null})");
    }
    // A Source status reply.
    {
        test::FakeSourceRcon server([](test::FakeRconPeer& p) {
            if (!test::accept_auth(p, "pw")) return;
            if (auto command = p.read(); command && command->body == "status") {
                // The reply carries the fixed id 2 instead of command->id. The map name stops
                // before " at:", the 2 counts humans, and the 20 is the first number in "(20/0
                // max)".
                p.send(2, 0,
                       "hostname: My Server\nmap     : de_dust2 at: 0 x, 0 y, 0 z\nplayers : 2 humans, 0 bots (20/0 "
                       "max) (not hibernating)\n");
            }
            p.read();
        });
        configure(host, party_id, "cs2", server.port());
        EXPECT_EQ(
            stats(host, party_id).dump(),
            R"({"kind":"rcon","online":true,"player_count":2,"max_players":20,"map":"de_dust2","hostname":"My Server"})");
    }
    // Another address than the one the password was saved for: the server
    // gets an empty password, never the saved one.
    {
        test::FakeSourceRcon server([](test::FakeRconPeer& p) { test::accept_auth(p, "pw"); });
        // Plain SQL moves the port without going through the save command, so the stored password
        // stays tied to the old port.
        exec("UPDATE party_rcon_configs SET port = ? WHERE party_id = ?", server.port(), party_id);
        EXPECT_EQ(stats(host, party_id)["online"], false);
        // Must stop the test here, since front() on an empty list is undefined. The script accepts
        // "pw", so a leaked password would also have shown up as online.
        ASSERT_FALSE(server.packets().empty());
        EXPECT_EQ(server.packets().front().body, "");
    }
    // Out-of-range ports are written by SQL as well. They give an error, not an offline status,
    // unlike a server that refuses the login.
    for (const int port : {70000, -1}) {
        exec("UPDATE party_rcon_configs SET port = ? WHERE party_id = ?", port, party_id);
        EXPECT_EQ(err("party_live_stats", args(host, {{"partyId", party_id}})), "Port RCON invalide");
    }
}

// No RCON configuration is saved here, yet the answer is online: the figures come from the queue
// table.
TEST_F(PartyLiveStatsTest, MatchmakingPartiesCountTheQueue) {
    const auto party_id = server_party("matchmaking");
    exec("UPDATE group_parties SET game_slug = 'cs2' WHERE id = ?", party_id);
    const std::string empty_queue =
        R"({"kind":"matchmaking","online":true,"player_count":0,"max_players":null,"map":null,"hostname":null})";
    // Without the matchmaking tables the queue counts nobody.
    EXPECT_EQ(stats(host, party_id).dump(), empty_queue);

    sql("CREATE TABLE IF NOT EXISTS matchmaking_queue (id BIGINT AUTO_INCREMENT PRIMARY KEY, game_slug "
        "VARCHAR(64), status VARCHAR(16))");
    // Three rows are both cs2 and waiting. The matched row and the rust row must be left out,
    // which gives 3.
    sql("INSERT INTO matchmaking_queue (game_slug, status) VALUES ('cs2','waiting'),('cs2','waiting'),"
        "('cs2','waiting'),('cs2','matched'),('rust','waiting')");
    EXPECT_EQ(stats(host, party_id)["player_count"], 3);
    // Puts back the state without a table that the first expectation relies on.
    sql("DROP TABLE matchmaking_queue");
}

// Points this process's session bus at nothing while it lives.
class NoSessionBus {
public:
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    NoSessionBus() {
        if (const char* now = ::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = now;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qzn-no-bus", 1);
    }
    ~NoSessionBus() {
        if (saved_) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
        } else {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }

private:
    // Empty means the variable was not set at all, so the destructor removes it instead of setting
    // it to an empty string.
    std::optional<std::string> saved_;
};

TEST_F(PartyLiveStatsTest, AFailingKeyringIsReportedNotReadAsNoPassword) {
    const auto party_id = server_party();
    auto ctx = test::routine_ctx(*backend_);
    ensure_party_rcon_table(ctx);
    ensure_party_sftp_table(ctx);
    // Rows are inserted directly, since saving through the commands would involve the keyring
    // before the bus is cut.
    exec(
        "INSERT INTO party_rcon_configs (party_id, game, host, port, password_keychain_key) VALUES (?, "
        "'minecraft', '127.0.0.1', 1, ?)",
        party_id, party_rcon_key(party_id));
    exec(
        "INSERT INTO party_sftp_configs (party_id, protocol, host, port, username, base_path, "
        "password_keychain_key) VALUES (?, 'sftp', '127.0.0.1', 1, 'u', '/', ?)",
        party_id, party_sftp_key(party_id));
    const NoSessionBus no_bus;
    std::string store_text;
    try {
        // Asks the keyring directly to learn the exact error text that the commands below must
        // pass on.
        platform::get_secret(kRconCredentialService, party_rcon_key(party_id));
    } catch (const std::exception& e) {
        store_text = e.what();
    }
    if (store_text.empty()) GTEST_SKIP() << "this process reached the keyring earlier and keeps that connection";
    // Neither goes on as if no password had been saved.
    EXPECT_EQ(err("party_live_stats", args(host, {{"partyId", party_id}})), store_text);
    // The two SFTP commands put "keychain entry: " before the keyring's text, while the live
    // status passes it on bare.
    EXPECT_EQ(err("party_sftp_list_dir", args(host, {{"partyId", party_id}, {"path", ""}})),
              "keychain entry: " + store_text);
    EXPECT_EQ(err("party_ssh_exec", args(host, {{"partyId", party_id}, {"command", "ls"}})),
              "keychain entry: " + store_text);
}

}  // namespace
}  // namespace qzn
