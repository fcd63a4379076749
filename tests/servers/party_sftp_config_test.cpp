/*
 * Exercises saving, reading and deleting a party's SFTP configuration, then looks behind the
 * commands at the table row and the keyring entry. Requests start from one valid set of fields,
 * and a test overrides just those it is about. The password lives in the keyring under a key made
 * from the party id, tied to host, port and user, while the row holds only that key. Later saves
 * may leave the password out, so the tests follow when the stored one still counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/credentials.hpp"
#include "server_support.hpp"
#include "servers/party_sftp_config.hpp"
#include "servers/server_passwords.hpp"

namespace qzn {
namespace {

// Get, set and delete share this refusal.
constexpr const char* kManageSftp = "Permission MANAGE_SERVER requise pour la config FTP/SFTP.";

class PartySftpConfigTest : public test::ServerPartyTest {
protected:
    // Entries in fields replace the defaults of the same name. No password is among the defaults,
    // so a save without one tests what happens to the password already stored.
    json set_args(std::int32_t caller, std::int64_t party_id, json fields) {
        return with_fields(caller,
                           json{{"partyId", party_id},
                                {"protocol", "sftp"},
                                {"host", "127.0.0.1"},
                                {"port", 2222},
                                {"username", "jeu"},
                                {"basePath", "/srv/game"}},
                           fields);
    }
    json get(std::int32_t caller, std::int64_t party_id) {
        return ok("party_sftp_config_get", args(caller, {{"partyId", party_id}}));
    }
};

// Saves twice without deleting in between: the first save creates the row, the second has to
// update it in place.
TEST_F(PartySftpConfigTest, ASaveIsStoredNormalisedAndReadBack) {
    const auto party_id = server_party("community");  // the type is not looked at
    EXPECT_TRUE(get(host, party_id).is_null());
    const auto saved = ok("party_sftp_config_set", set_args(host, party_id,
                                                            {{"protocol", " SFTP "},
                                                             {"host", " Files.Example "},
                                                             {"username", " jeu "},
                                                             {"basePath", "  "},
                                                             {"password", "pw"}}));
    // The answer reveals that a password exists and under which key, but has no field for the
    // password itself.
    EXPECT_EQ(test::keys_of(saved),
              (std::vector<std::string>{"id", "party_id", "protocol", "host", "port", "username", "base_path",
                                        "password_keychain_key", "has_password", "created_at", "updated_at"}));
    EXPECT_EQ(saved["protocol"], "sftp");
    // The host is only trimmed and keeps its capitals, whereas the protocol is trimmed and
    // lower-cased.
    EXPECT_EQ(saved["host"], "Files.Example");
    EXPECT_EQ(saved["username"], "jeu");
    // A blank base path becomes the root.
    EXPECT_EQ(saved["base_path"], "/");
    EXPECT_EQ(saved["port"], 2222);
    EXPECT_EQ(saved["password_keychain_key"], "party-sftp-" + std::to_string(party_id));
    EXPECT_EQ(saved["has_password"], true);
    EXPECT_EQ(get(host, party_id), saved);
    // No password is sent, and the host differs from the saved one only in letter case.
    // has_password staying true shows that this does not count as another address.
    const auto again =
        ok("party_sftp_config_set",
           set_args(host, party_id,
                    {{"protocol", "FTPS"}, {"host", "files.example"}, {"username", "jeu"}, {"basePath", "/srv/game"}}));
    EXPECT_EQ(again["id"], saved["id"]);
    EXPECT_EQ(again["protocol"], "ftps");
    EXPECT_EQ(again["base_path"], "/srv/game");
    EXPECT_EQ(again["has_password"], true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_sftp_configs WHERE party_id = ?", party_id), 1);
}

TEST_F(PartySftpConfigTest, BadInputIsRefusedAndNothingIsWritten) {
    const auto party_id = server_party();
    // Each case spoils one field of a valid request. The lengths sit one past the limit: 121 for
    // 120, 65 for 64. The first base path has 1 + 250 + 5 = 256 characters and also contains "..",
    // so its answer shows that length is tested first. "/srv/a..b" shows that two dots inside a
    // name are refused too.
    const struct {
        json fields;
        std::string error;
    } cases[] = {
        {{{"protocol", "scp"}}, "Protocole non supporté (scp). Choisis sftp, ftp ou ftps."},
        {{{"host", std::string(121, 'h')}}, "Adresse host invalide (1–120 caractères)."},
        {{{"host", " "}}, "Adresse host invalide (1–120 caractères)."},
        {{{"port", 0}}, "Port invalide (1–65535)."},
        {{{"port", 65536}}, "Port invalide (1–65535)."},
        {{{"username", ""}}, "Nom d'utilisateur invalide (1–64 caractères)."},
        {{{"username", std::string(65, 'u')}}, "Nom d'utilisateur invalide (1–64 caractères)."},
        {{{"basePath", "/" + std::string(250, 'd') + "/../x"}}, "Chemin de base trop long (max 255 caractères)."},
        {{{"basePath", "/srv/a..b"}}, "Le chemin ne peut pas contenir '..'."},
        {{{"basePath", "/srv/../etc"}}, "Le chemin ne peut pas contenir '..'."},
    };
    for (const auto& c : cases) {
        auto fields = c.fields;
        // Sent along so that a password stored before the checks would be found in the keyring
        // below.
        fields["password"] = "secret";
        EXPECT_EQ(err("party_sftp_config_set", set_args(host, party_id, fields)), c.error) << c.fields.dump();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_sftp_configs"), 0);
    EXPECT_FALSE(platform::get_secret(kSftpCredentialService, party_sftp_key(party_id)));
    // No such party: the right is what is missing.
    EXPECT_EQ(err("party_sftp_config_set", set_args(host, 987654321, {})), kManageSftp);
}

TEST_F(PartySftpConfigTest, RightsByCaller) {
    const auto party_admin = user("coadmin");
    const auto group_admin = user("groupadmin");
    const auto manager = user("gestion");
    const auto viewer = user("console");
    const auto plain = user("simple");
    member("G1", group_admin, "admin");
    const auto party_id = server_party();
    // The admin list is text with a space after the comma, so the second id must be recognised
    // despite the blank.
    exec("UPDATE group_parties SET admin_user_ids = ? WHERE id = ?", "1, " + std::to_string(party_admin), party_id);
    give_role(party_id, manager, party_role(party_id, "gestion", 0x40));
    give_role(party_id, viewer, party_role(party_id, "console", 0x80));
    const struct {
        std::int32_t caller;
        bool allowed;
    } cases[] = {{host, true},    {party_admin, true}, {group_admin, true},
                 {manager, true}, {viewer, false},     {plain, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caller);
        const auto get_call = call("party_sftp_config_get", args(c.caller, {{"partyId", party_id}}));
        // The bad protocol tells how far a call got without writing anything. An allowed caller
        // passes the right and stops at the protocol, a refused one stops at the right.
        const auto set_call = call("party_sftp_config_set", set_args(c.caller, party_id, {{"protocol", "scp"}}));
        const auto del_call = call("party_sftp_config_delete", args(c.caller, {{"partyId", party_id}}));
        if (c.allowed) {
            EXPECT_TRUE(get_call.ok) << get_call.error();
            EXPECT_EQ(set_call.error(), "Protocole non supporté (scp). Choisis sftp, ftp ou ftps.");
            // Nothing was saved for this party, so deleting a missing configuration counts as
            // success.
            EXPECT_TRUE(del_call.ok) << del_call.error();
        } else {
            EXPECT_EQ(get_call.error(), kManageSftp);
            EXPECT_EQ(set_call.error(), kManageSftp);
            EXPECT_EQ(del_call.error(), kManageSftp);
        }
    }
}

// The host saves the password, then a manager changes the configuration without knowing it.
// Changing the base path or protocol keeps it usable, but pointing the row at another host, port
// or user must not send it there.
TEST_F(PartySftpConfigTest, APasswordServesOnlyTheHostPortAndUserItWasSavedFor) {
    const auto manager = user("gestion");
    const auto party_id = server_party();
    give_role(party_id, manager, party_role(party_id, "gestion", 0x40));
    ok("party_sftp_config_set", set_args(host, party_id, {{"password", "pw"}}));
    auto ctx = test::routine_ctx(*backend_);
    EXPECT_EQ(load_party_sftp_row(ctx, party_id)->password, "pw");
    const struct {
        json change;
        bool keeps;
    } cases[] = {
        {{{"basePath", "/srv/other"}}, true}, {{{"protocol", "ftp"}}, true},
        {{{"host", "10.9.9.9"}}, false},      {{{"port", 2223}}, false},
        {{{"username", "root"}}, false},
    };
    for (const auto& c : cases) {
        const auto saved = ok("party_sftp_config_set", set_args(manager, party_id, c.change));
        // The command's answer and the loaded row must agree on whether there is a password.
        EXPECT_EQ(saved["has_password"], c.keeps) << c.change.dump();
        const auto row = load_party_sftp_row(ctx, party_id);
        EXPECT_EQ(row->password.has_value(), c.keeps) << c.change.dump();
        // Without this step the next case would start from the address the previous one left
        // behind.
        ok("party_sftp_config_set", set_args(manager, party_id, {}));  // back to the saved address
    }
    // A new password saved with the new address serves it.
    ok("party_sftp_config_set", set_args(manager, party_id, {{"host", "10.9.9.9"}, {"password", "autre"}}));
    EXPECT_EQ(load_party_sftp_row(ctx, party_id)->password, "autre");
    // Deleting removes both the row and the keyring entry. A second delete at the end finds
    // nothing and still answers null.
    EXPECT_TRUE(ok("party_sftp_config_delete", args(host, {{"partyId", party_id}})).is_null());
    EXPECT_TRUE(get(host, party_id).is_null());
    EXPECT_FALSE(load_party_sftp_row(ctx, party_id));
    EXPECT_FALSE(platform::get_secret(kSftpCredentialService, party_sftp_key(party_id)));
    EXPECT_TRUE(ok("party_sftp_config_delete", args(host, {{"partyId", party_id}})).is_null());
}

}  // namespace
}  // namespace qzn
