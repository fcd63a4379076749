/*
 * Covers a party's remote files, shell and Palworld save lookup, from pure helpers up to full
 * commands. The first tests call path resolution, sorting and probe parsing directly. The others
 * use a fixture that starts an SFTP/SSH test server, seeds a host and a party, and saves a
 * configuration pointing at that server. Tests place files on disk below the server's root and
 * reach them through commands as paths under /srv/game. The current party is fixture state which
 * the argument helpers read at call time, so a test switches party by assigning it and configuring
 * the new one.
 */
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "core/network_settings.hpp"
#include "groups/group_schema.hpp"
#include "parties/party_kinds.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"
#include "servers/party_sftp_access.hpp"
#include "servers/party_ssh.hpp"
#include "servers/server_passwords.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"
#include "support/palworld_saves.hpp"
#include "support/sftp_server.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using test::SftpTestServer;

// The keys of a JSON object in order, joined by commas.
std::string keys_of(const json& object) {
    // The object keeps its keys in insertion order, so a reordered answer is noticed as well as a
    // missing key.
    std::string out;
    for (const auto& [key, value] : object.items()) out += (out.empty() ? "" : ",") + key;
    return out;
}

// Whether the process ended: no longer there, or a zombie waiting for its
// reaper.
bool process_gone(pid_t pid) {
    // The line reads like "812 (sleep) Z 1 ...". The program name may itself hold blanks and
    // brackets, so the search runs from the last ")". Here that is at index 10, and the state
    // letter follows at index 12.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // No such entry means the process has ended and been reaped.
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    // A short or empty line counts as still running, so a polling caller simply looks again.
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// File commands and shell commands need the same right but word the refusal differently.
const std::string kSshRefused = "Permission MANAGE_SERVER requise pour l'accès SSH.";
const std::string kSftpRefused = "Permission MANAGE_SERVER requise pour l'accès SFTP.";

TEST(SftpPathGuard, ResolvesUnderTheBaseOnly) {
    struct Case {
        const char* base;
        const char* requested;
        std::string outcome;
    };
    // "/srv/gamex" begins with the same text as the base without lying below it, so comparing
    // prefixes is not enough. A lone "/" loses its slash, which leaves the gap in its message. Two
    // dots are refused even inside a name, backslashes and doubled slashes pass unchanged, and an
    // empty base allows an absolute path as it stands.
    const Case cases[] = {
        {"/srv/game", "/srv/game", "/srv/game"},
        {"/srv/game", "/srv/gamex", "Chemin hors base autorisée (/srv/gamex doit être sous /srv/game)."},
        {"/srv/game", "plugins/", "/srv/game/plugins/"},
        {"/srv/game/", "logs/latest.log", "/srv/game/logs/latest.log"},
        {"/srv/game", "../etc", "Le chemin ne peut pas contenir '..'."},
        {"/srv/game", "mods/a..b", "Le chemin ne peut pas contenir '..'."},
        {"/srv/game", "/srv/game/mods", "/srv/game/mods"},
        {"/srv/game", "", "/srv/game/"},
        {"/srv/game", "/", "Chemin hors base autorisée ( doit être sous /srv/game)."},
        {"/srv/game", "/etc", "Chemin hors base autorisée (/etc doit être sous /srv/game)."},
        {"/", "x", "/x"},
        {"", "/etc/passwd", "/etc/passwd"},
        {"/srv/game", "a\\b//./c", "/srv/game/a\\b//./c"},
    };
    // A resolved path and a refusal share one column: whichever comes out, the returned text or
    // the exception's, is compared.
    for (const auto& c : cases) {
        std::string got;
        try {
            got = resolve_sftp_path(c.base, c.requested);
        } catch (const std::exception& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.outcome) << c.base << " + " << c.requested;
    }
    // This path has 10 + 290 + 3 = 303 characters and also climbs upwards. Only the refusal is
    // checked, not which rule gives it.
    const std::string long_path = "/srv/game/" + std::string(290, 'a') + "/..";
    EXPECT_THROW(resolve_sftp_path("/srv/game", long_path), std::exception);
}

TEST(SftpListing, SortsFoldersFirstThenByLowerCaseName) {
    const auto entry = [](const char* name, bool dir) {
        SftpEntry e;
        e.name = name;
        e.is_dir = dir;
        return e;
    };
    // "mods" and "Mods" are equal once lower-cased and must keep their input order, so the sort
    // has to be stable. "B.txt" comes before "beta.log" because a dot sorts before "e".
    std::vector<SftpEntry> entries = {entry("zeta.txt", false),  entry("Alpha", true), entry("beta.log", false),
                                      entry("alpha.cfg", false), entry("mods", true),  entry("Mods", true),
                                      entry("b", false),         entry("B.txt", false)};
    sort_sftp_entries(entries);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Alpha", "mods", "Mods", "alpha.cfg", "b", "B.txt", "beta.log", "zeta.txt"}));
    // The type digits in front do not show in the text, and neither does the set-user-id bit:
    // 04755 reads as a plain rwxr-xr-x.
    EXPECT_EQ(format_unix_permissions(0100644), "rw-r--r--");
    EXPECT_EQ(format_unix_permissions(04755), "rwxr-xr-x");
    EXPECT_TRUE(mode_is_dir(040755));
    // A socket carries the folder bit among its type bits: it is no folder.
    EXPECT_FALSE(mode_is_dir(0140755));
    // The link type 0120000 contains the regular file bit 0100000, so the type must be compared as
    // a whole field, not bit by bit.
    EXPECT_TRUE(mode_is_symlink(0120777));
    EXPECT_FALSE(mode_is_symlink(0100644));
}

TEST(SshProbe, ReadsTheMarkedSections) {
    struct Case {
        std::string output;
        std::string family;
        std::optional<std::string> distro;
        std::optional<std::string> arch;
        bool docker;
    };
    // The first PRETTY_NAME is empty and must be passed over for the next one. The carriage
    // returns must not end up in the name.
    const std::string linux_out =
        "---UNAME---\nLinux box 6.1.0 x86_64 GNU/Linux\n---OS_RELEASE---\nPRETTY_NAME=\"\"\r\nNAME=x\r\n"
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\r\n---ARCH---\nx86_64\n---DOCKER---\nDocker version 24.0\n";
    // The family comes from the uname section and is case-sensitive: "MINGW64" is windows,
    // "mingw64" is unknown. The word "unknown" as a release or architecture becomes no value, and
    // an error that merely mentions docker does not count as having it. Output without markers
    // gives an unknown family instead of a failure.
    const Case cases[] = {
        {linux_out, "linux", "Debian GNU/Linux 12 (bookworm)", "x86_64", true},
        {"---UNAME---\nDarwin mac 23.0\n---OS_RELEASE---\nunknown\n---ARCH---\narm64\n---DOCKER---\nnone\n", "macos",
         std::nullopt, "arm64", false},
        {"---UNAME---\nMINGW64_NT-10.0\n---ARCH---\nunknown\n---DOCKER---\nbash: docker: not found\n", "windows",
         std::nullopt, std::nullopt, false},
        {"---UNAME---\nmingw64\n", "unknown", std::nullopt, std::nullopt, false},
        {"---UNAME---\nCYGWIN_NT\n", "unknown", std::nullopt, std::nullopt, false},
        {"bash: syntax error", "unknown", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto info = parse_os_probe(c.output);
        EXPECT_EQ(info.family, c.family) << c.output;
        EXPECT_EQ(info.distro, c.distro) << c.output;
        EXPECT_EQ(info.arch, c.arch) << c.output;
        EXPECT_EQ(info.has_docker, c.docker) << c.output;
    }
    // A section runs up to the next marker and is trimmed.
    EXPECT_EQ(extract_marked_section("---A---\n one\n---B---\nx", "A"), "one");
    // Double quotes are removed, as the probe above shows, but single quotes stay. A line with a
    // blank before the key does not match, and an unquoted value is trimmed.
    EXPECT_EQ(os_release_pretty_name("PRETTY_NAME='Arch'\n"), "'Arch'");
    EXPECT_EQ(os_release_pretty_name(" PRETTY_NAME=x\nNAME=y"), std::nullopt);
    EXPECT_EQ(os_release_pretty_name("PRETTY_NAME=  plain value  "), "plain value");
    const auto json_text = to_json(parse_os_probe(linux_out)).dump();
    // Index 1 is right behind the opening brace, so family must be the first key.
    EXPECT_EQ(json_text.find("\"family\""), 1u);
}

// A back end with the party tables, one SFTP/SSH test server and a party
// whose configuration points at it.
class PartyServerFilesTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // The back end starts without these tables and columns, and the rows seeded below need
        // them.
        ensure_tier_columns(ctx);
        ensure_staff_role_column(ctx);
        ensure_groups_schema(ctx);
        ensure_party_tables(ctx);
        ensure_party_roles_tables(ctx);
        ensure_party_flag_columns(ctx);
        conn = database().connect();
        ensure_party_sftp_table(ctx);
        // Clears what earlier tests left in the database. "groups" needs its backticks because it
        // is a reserved word in MySQL 8.
        for (const char* table : {"users", "`groups`", "group_members", "group_parties", "group_party_members",
                                  "party_roles", "party_role_members", "party_sftp_configs"}) {
            conn->exec_text(std::string("DELETE FROM ") + table);
        }
        // The keyring is shared by the tests running at once: each test's
        // parties (and so their "party-sftp-N" entries) get ids of their own.
        conn->exec_text(fmt::format("ALTER TABLE group_parties AUTO_INCREMENT = {}",
                                    static_cast<std::int64_t>(::getpid()) * 1000 + 1));
        // Comes before the party is configured, since configure reads the server's port and root.
        server_ = std::make_unique<SftpTestServer>();
        // Replaces the back end's network settings with the test server's. Later tests find the
        // known-hosts file through the same object.
        net() = server_->settings();
        host_ = user("server_host");
        conn->exec("INSERT INTO `groups` (id, name, created_by, kind) VALUES ('g1', 'g1', ?, 'community')", host_);
        conn->exec("INSERT INTO group_members (group_id, user_id, role) VALUES ('g1', ?, 'owner')", host_);
        party_ = party("dedicated");
        configure(party_);
    }
    void TearDown() override {
        server_.reset();
        BackendTest::TearDown();
    }

    NetworkSettings& net() { return *backend_->runtime.states.find<NetworkSettings>(); }

    // The mail address is built from the name, so a test gives each user a name of its own. The
    // user is signed in at once and the token is kept for args.
    std::int32_t user(const std::string& name) {
        const auto id = test::seed_user(*conn, name, name + "@example.test");
        tokens_[id] = test::sign_in(*backend_, id, name);
        return id;
    }
    // The host becomes a member too. The new party has no configuration yet and does not become
    // the current one: the caller assigns party_ and calls configure.
    std::int64_t party(const std::string& kind) {
        const auto id = static_cast<std::int64_t>(
            conn->exec("INSERT INTO group_parties (group_id, party_type, host_user_id, title, visibility, "
                       "public_code) VALUES ('g1', ?, ?, 'Serveur', 'group', LEFT(MD5(RAND()), 8))",
                       kind, host_)
                .last_insert_id);
        conn->exec("INSERT INTO group_party_members (party_id, user_id) VALUES (?, ?)", id, host_);
        return id;
    }
    // The party's configuration row and its keyring password.
    void configure(std::int64_t party_id, const std::string& protocol = "sftp", const std::string& base = "/srv/game",
                   std::optional<std::int64_t> port = std::nullopt) {
        // REPLACE lets a test call this repeatedly to change protocol, base or port. The password
        // is bound to the same host, port and user as the row, so a later mismatch comes from what
        // the test changes afterwards. An out-of-range port goes into both places unchanged.
        const auto key = "party-sftp-" + std::to_string(party_id);
        conn->exec(
            "REPLACE INTO party_sftp_configs (party_id, protocol, host, port, username, base_path, "
            "password_keychain_key) VALUES (?, ?, '127.0.0.1', ?, ?, ?, ?)",
            party_id, protocol, port.value_or(server_->port()), SftpTestServer::kUser, base, key);
        store_bound_password(kSftpCredentialService, key, SftpTestServer::kPassword,
                             {"127.0.0.1", port.value_or(server_->port()), SftpTestServer::kUser});
        // What the commands call /srv/game is this folder below the server's root, whichever base
        // was configured.
        fs::create_directories(server_->root() / "srv/game");
    }
    // party_ is read when the arguments are built, so reassigning it redirects later calls. at()
    // throws for a user who was not made through user().
    json args(std::int32_t user_id, json extra) const {
        extra["token"] = tokens_.at(user_id);
        extra["partyId"] = party_;
        return extra;
    }
    json host(json extra) const { return args(host_, std::move(extra)); }
    fs::path game() const { return server_->root() / "srv/game"; }
    // Writes straight to disk, not over SFTP, and replaces existing content. The temporary stream
    // closes at the end of the statement, so the bytes are there before the next command runs.
    void put(const std::string& relative, const std::string& bytes) {
        fs::create_directories((game() / relative).parent_path());
        std::ofstream(game() / relative, std::ios::binary) << bytes;
    }

    // The tests' own database connection, used to seed and alter rows behind the commands.
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<SftpTestServer> server_;
    // Sign-in tokens by user id, filled by user() and read by args().
    std::map<std::int32_t, std::string> tokens_;
    std::int32_t host_ = 0;
    // The party that args() puts into requests; SetUp leaves it on a configured dedicated party.
    std::int64_t party_ = 0;
};

TEST_F(PartyServerFilesTest, OnlyServerManagersReachFilesAndShell) {
    const auto party_admin = user("party_admin");
    const auto group_admin = user("group_admin");
    const auto manager = user("manager");
    const auto console = user("console_only");
    const auto plain = user("plain_member");
    conn->exec("INSERT INTO group_members (group_id, user_id, role) VALUES ('g1', ?, 'admin')", group_admin);
    struct Caller {
        std::int32_t id;
        bool allowed;
    };
    const Caller callers[] = {{host_, true},   {party_admin, true}, {group_admin, true},
                              {manager, true}, {console, false},    {plain, false}};
    // The party's type must make no difference, so both kinds get the same members, roles and
    // expectations.
    for (const auto* kind : {"dedicated", "community"}) {
        party_ = party(kind);
        configure(party_);
        // The first allowed caller besides the host holds no role and no group rank, only this
        // entry in the party's admin list.
        conn->exec("UPDATE group_parties SET admin_user_ids = ? WHERE id = ?", std::to_string(party_admin), party_);
        // All five are plain members first, so membership alone cannot explain why some of them
        // are allowed.
        for (const auto id : {party_admin, group_admin, manager, console, plain}) {
            conn->exec("INSERT INTO group_party_members (party_id, user_id) VALUES (?, ?)", party_, id);
        }
        const auto manage_role = static_cast<std::int64_t>(
            conn->exec("INSERT INTO party_roles (party_id, name, permissions) VALUES (?, 'ops', ?)", party_,
                       party_permission::kManageServer)
                .last_insert_id);
        // Seeing the console is a weaker right and must open neither files nor shell.
        const auto console_role = static_cast<std::int64_t>(
            conn->exec("INSERT INTO party_roles (party_id, name, permissions) VALUES (?, 'console', ?)", party_,
                       party_permission::kViewConsole)
                .last_insert_id);
        conn->exec("INSERT INTO party_role_members (party_id, user_id, role_id) VALUES (?, ?, ?)", party_, manager,
                   manage_role);
        conn->exec("INSERT INTO party_role_members (party_id, user_id, role_id) VALUES (?, ?, ?)", party_, console,
                   console_role);
        for (const auto& c : callers) {
            const auto list = call("party_sftp_list_dir", args(c.id, {{"path", ""}}));
            EXPECT_EQ(list.ok, c.allowed) << kind << " " << c.id << " " << list.error();
            if (!c.allowed) {
                EXPECT_EQ(list.error(), kSftpRefused);
            }
            // The right comes before the command's own checks.
            const auto exec = call("party_ssh_exec", args(c.id, {{"command", c.allowed ? "true" : "  "}}));
            EXPECT_EQ(exec.ok, c.allowed) << kind << " " << c.id << " " << exec.error();
            if (!c.allowed) {
                EXPECT_EQ(exec.error(), kSshRefused);
            }
        }
    }
    // An unknown party is answered like a missing right.
    party_ = 999999;
    EXPECT_EQ(err("party_sftp_read_file", host({{"path", "x"}})), kSftpRefused);
}

TEST_F(PartyServerFilesTest, ConfigurationFaultsAnswerBeforeAnyConnection) {
    // A party with no configuration row yet, while the one from SetUp has one.
    const auto other = party("dedicated");
    party_ = other;
    EXPECT_EQ(err("party_sftp_list_dir", host({{"path", ""}})), "Aucune config SFTP enregistrée pour cette party.");
    EXPECT_EQ(err("party_ssh_exec", host({{"command", "ls"}})), "Aucune config SFTP/SSH enregistrée pour cette party.");
    // The editor's size test comes before the configuration is read.
    EXPECT_EQ(err("party_sftp_write_file", host({{"path", "a"}, {"content", std::string(2097153, 'a')}})),
              "Fichier trop gros pour l'éditeur (2097153 octets, max 2097152).");
    // The stored protocol is compared exactly, so even "SFTP" in capitals is turned away, and the
    // message repeats it as stored. The right spelling comes back before the next step.
    for (const auto* protocol : {"SFTP", "ftp", "scp"}) {
        configure(other, protocol);
        EXPECT_EQ(err("party_sftp_read_file", host({{"path", "x"}})),
                  fmt::format("Browser FTP/FTPS pas encore supporté (config en `{}`). Bascule en SFTP.", protocol));
        EXPECT_EQ(
            err("party_ssh_detect_os", host({})),
            fmt::format("SSH exec uniquement disponible quand la config est en SFTP (actuellement `{}`).", protocol));
    }
    configure(other);
    // Removes just the keyring entry, leaving a complete row without its password.
    forget_bound_password(kSftpCredentialService, party_sftp_key(other));
    EXPECT_TRUE(err("party_sftp_list_dir", host({{"path", ""}})).starts_with("Mot de passe SFTP introuvable"));
    EXPECT_TRUE(err("party_ssh_exec", host({{"command", "ls"}})).starts_with("Mot de passe SSH introuvable"));
    configure(other);
    // Another member points the row at another address: the password saved
    // for the old one is not sent there.
    conn->exec("UPDATE party_sftp_configs SET host = 'localhost' WHERE party_id = ?", other);
    EXPECT_TRUE(err("party_sftp_read_file", host({{"path", "x"}})).starts_with("Mot de passe SFTP introuvable"));
    EXPECT_TRUE(err("party_ssh_detect_os", host({})).starts_with("Mot de passe SSH introuvable"));
    configure(other);
    // Paths are refused before a connection is opened: the server is gone.
    const auto port = server_->port();
    server_->stop();
    EXPECT_EQ(err("party_sftp_list_dir", host({{"path", "../etc"}})), "Le chemin ne peut pas contenir '..'.");
    EXPECT_EQ(err("party_sftp_tail_file", host({{"path", "/srv/gamex"}, {"fromOffset", 0}})),
              "Chemin hors base autorisée (/srv/gamex doit être sous /srv/game).");
    // A valid path gets as far as connecting and fails there, which shows that the two refusals
    // above came earlier.
    EXPECT_TRUE(err("party_sftp_list_dir", host({{"path", ""}}))
                    .starts_with(fmt::format("SSH connexion 127.0.0.1:{} échouée : ", port)));
    // Stored ports out of range are brought to 1 and 65535.
    configure(other, "sftp", "/srv/game", 0);
    // configure bound the password to the raw port as well, so it is found and the call reaches
    // the connection, whose error names the adjusted port.
    EXPECT_TRUE(err("party_ssh_exec", host({{"command", "ls"}})).starts_with("SSH connexion 127.0.0.1:1 échouée : "));
    configure(other, "sftp", "/srv/game", 70000);
    EXPECT_TRUE(
        err("party_sftp_list_dir", host({{"path", ""}})).starts_with("SSH connexion 127.0.0.1:65535 échouée : "));
    // The stored address is still unreachable, so these two answers show that the command is
    // checked before connecting. 65537 is one byte over 64 KiB.
    EXPECT_EQ(err("party_ssh_exec", host({{"command", " \t\n "}})), "Commande vide.");
    EXPECT_EQ(err("party_ssh_exec", host({{"command", std::string(65537, 'x')}})),
              "Commande trop longue (max 64 KiB).");
}

TEST_F(PartyServerFilesTest, ListsReadsAndWritesInsideTheBase) {
    put("b.txt", "b");
    put("a.log", "aa");
    put(".env", "X=1");
    fs::create_directories(game() / "Z");
    // The link points at a folder but must be listed as a link, not as a folder.
    fs::create_symlink(game() / "Z", game() / "zlink");
    const auto listing = ok("party_sftp_list_dir", host({{"path", ""}}));
    std::vector<std::string> names;
    for (const auto& e : listing) names.push_back(e["name"].get<std::string>());
    // Z leads as the one real folder. The link sorts among the files, and ".env" precedes the
    // letters because of its dot.
    EXPECT_EQ(names, (std::vector<std::string>{"Z", ".env", "a.log", "b.txt", "zlink"}));
    EXPECT_EQ(listing[2]["path"], "/srv/game/a.log");
    EXPECT_EQ(listing[2]["size_bytes"], 2);
    EXPECT_EQ(listing[2].size(), 7u);
    EXPECT_TRUE(listing[0]["is_dir"].get<bool>());
    EXPECT_TRUE(listing[4]["is_symlink"].get<bool>());
    EXPECT_FALSE(listing[4]["is_dir"].get<bool>());
    // An empty folder gives an empty array, not null.
    EXPECT_EQ(ok("party_sftp_list_dir", host({{"path", "/srv/game/Z"}})), json::array());

    std::string picture(5000, 'p');
    // A lone 0x89 is not valid UTF-8, which is enough to make the file binary.
    picture[0] = static_cast<char>(0x89);
    put("logo.png", picture);
    // 3145728 bytes are 3 MiB, one more than the 2 MiB that a read returns.
    std::string text(3145728, 'a');
    text[2097151] = static_cast<char>(0xC3);  // a two-byte character cut by the limit
    text[2097152] = static_cast<char>(0xA9);
    put("big.txt", text);
    put("empty.cfg", "");
    struct Read {
        const char* path;
        std::string content;
        std::uint64_t size;
        bool binary;
        bool truncated;
    };
    // big.txt is cut after index 2097151, which keeps 0xC3 without its second byte, so the part
    // read is invalid text and counts as binary. size_bytes still gives the full size. An empty
    // file is text.
    const Read reads[] = {
        {"logo.png", "[Fichier binaire — 5000 octets lus / 5000 total. Pas d'aperçu texte.]", 5000, true, false},
        {"big.txt", "[Fichier binaire — 2097152 octets lus / 3145728 total. Pas d'aperçu texte.]", 3145728, true, true},
        {"empty.cfg", "", 0, false, false},
        {"/srv/game/a.log", "aa", 2, false, false},
    };
    for (const auto& r : reads) {
        const auto got = ok("party_sftp_read_file", host({{"path", r.path}}));
        EXPECT_EQ(got["content"], r.content) << r.path;
        EXPECT_EQ(got["size_bytes"], r.size) << r.path;
        EXPECT_EQ(got["is_binary"], r.binary) << r.path;
        EXPECT_EQ(got["truncated"], r.truncated) << r.path;
    }
    // With the lead byte gone, the first 2 MiB are plain text. The stray 0xA9 lies just behind the
    // cut and has no say.
    text[2097151] = 'a';
    put("big.txt", text);
    const auto big = ok("party_sftp_read_file", host({{"path", "big.txt"}}));
    EXPECT_EQ(big["content"].get<std::string>().size(), 2097152u);
    EXPECT_EQ(err("party_sftp_read_file", host({{"path", "Z"}})), "/srv/game/Z est un dossier, pas un fichier.");

    // Exactly the limit is accepted; one byte more is refused in the configuration test.
    const std::string full(2097152, 'w');
    EXPECT_EQ(ok("party_sftp_write_file", host({{"path", "server.properties"}, {"content", full}})), 2097152);
    EXPECT_EQ(fs::file_size(game() / "server.properties"), 2097152u);
    // The answer is the number of bytes written. The shorter text must replace the 2 MiB file
    // completely and leave no old tail behind it.
    EXPECT_EQ(ok("party_sftp_write_file", host({{"path", "server.properties"}, {"content", "motd=hi\n"}})), 8);
    EXPECT_EQ(fs::file_size(game() / "server.properties"), 8u);
    EXPECT_EQ(ok("party_sftp_write_file", host({{"path", "server.properties"}, {"content", ""}})), 0);
    EXPECT_EQ(fs::file_size(game() / "server.properties"), 0u);
    // A write does not create missing parent folders.
    EXPECT_TRUE(err("party_sftp_write_file", host({{"path", "nope/x.cfg"}, {"content", "x"}}))
                    .starts_with("SFTP open_with_flags(/srv/game/nope/x.cfg) : "));
}

// Links inside the base are resolved by the server before use: one that
// leads out of the base is refused, whether it names a folder, a file or a
// file still to be written, and nothing outside is listed, read or written.
TEST_F(PartyServerFilesTest, LinksOutOfTheBaseAreRefused) {
    const fs::path other = server_->root() / "srv/other";
    fs::create_directories(other);
    std::ofstream(other / "secret.txt") << "SECRET";
    // The relative target means /srv/other both on disk and in the server's view, so the server
    // can follow it and has to be stopped by the check on the resolved path.
    fs::create_directory_symlink("../other", game() / "other");
    fs::create_symlink("../other/secret.txt", game() / "secret.txt");
    // The target does not exist yet, so following this link on a write would create a file outside
    // the base.
    fs::create_symlink("../other/new.txt", game() / "dangling");
    fs::create_directory_symlink("/etc", game() / "etc");
    put("inner/real.txt", "inside");
    fs::create_symlink("inner/real.txt", game() / "alias.txt");
    // The refusal names the resolved place, not the path that was asked for.
    const auto outside = [](const std::string& real) {
        return "Chemin hors base autorisée (" + real + " doit être sous /srv/game).";
    };
    struct Case {
        const char* command;
        json extra;
        std::string answer;
    };
    // Read, tail, write and list each meet a link, once as the last part of the path and for some
    // also as a folder on the way. The listing is tried with a trailing slash too.
    const Case cases[] = {
        {"party_sftp_list_dir", {{"path", "other"}}, outside("/srv/other")},
        {"party_sftp_list_dir", {{"path", "/srv/game/other/"}}, outside("/srv/other")},
        {"party_sftp_read_file", {{"path", "secret.txt"}}, outside("/srv/other/secret.txt")},
        {"party_sftp_read_file", {{"path", "other/secret.txt"}}, outside("/srv/other/secret.txt")},
        {"party_sftp_tail_file", {{"path", "secret.txt"}, {"fromOffset", 0}}, outside("/srv/other/secret.txt")},
        {"party_sftp_write_file", {{"path", "secret.txt"}, {"content", "W"}}, outside("/srv/other/secret.txt")},
        {"party_sftp_write_file", {{"path", "other/new.txt"}, {"content", "W"}}, outside("/srv/other/new.txt")},
        {"party_sftp_write_file", {{"path", "dangling"}, {"content", "W"}}, outside("/srv/other/new.txt")},
    };
    for (const auto& c : cases) EXPECT_EQ(err(c.command, host(c.extra)), c.answer) << c.command << " " << c.extra;
    // A link to the machine's /etc: this server cannot even name it.
    const auto etc = call("party_sftp_list_dir", host({{"path", "etc"}}));
    // The wording is left open; what counts is that the call fails and shows nothing of the real
    // folder.
    EXPECT_FALSE(etc.ok) << etc.value.dump();
    EXPECT_EQ(etc.value.dump().find("passwd"), std::string::npos);
    // Looks at the disk itself, since an error answer alone would not prove that nothing was
    // written.
    std::ifstream secret(other / "secret.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "SECRET");
    EXPECT_FALSE(fs::exists(other / "new.txt"));

    // Links that stay inside, and new files, work as before; answers show
    // the path as asked.
    const auto read = ok("party_sftp_read_file", host({{"path", "alias.txt"}}));
    EXPECT_EQ(read["path"], "/srv/game/alias.txt");
    EXPECT_EQ(read["content"], "inside");
    EXPECT_EQ(ok("party_sftp_write_file", host({{"path", "alias.txt"}, {"content", "changed"}})), 7);
    EXPECT_EQ(ok("party_sftp_write_file", host({{"path", "inner/new.cfg"}, {"content", "n"}})), 1);
    EXPECT_TRUE(fs::exists(game() / "inner/new.cfg"));
    // The folder holds new.cfg and real.txt, so the new file sorts first.
    EXPECT_EQ(ok("party_sftp_list_dir", host({{"path", "inner"}}))[0]["path"], "/srv/game/inner/new.cfg");

    // A world save that is a link out of the base is not downloaded.
    std::ofstream(other / "Level.sav") << "outside";
    // Here the path is found by the search, not given by the caller, and must pass the same check.
    fs::create_symlink("../other/Level.sav", game() / "Level.sav");
    EXPECT_EQ(err("palworld_world_stats_sftp", host({})), outside("/srv/other/Level.sav"));
}

TEST_F(PartyServerFilesTest, TailFollowsOffsets) {
    put("latest.log", std::string(100000, 'l'));
    put("short.log", std::string(1000, 's'));
    put("empty.log", "");
    struct Tail {
        const char* path;
        std::int64_t from;
        std::size_t length;
        std::uint64_t next;
        bool reset;
    };
    // An offset of -1 starts at most 65536 bytes before the end. An offset equal to the size gives
    // nothing and is no reset. One past the end, 5000 in a file of 1000, means the file has
    // shrunk: reading restarts at 0 and reset is set. From 99990 the last 10 bytes follow.
    const Tail tails[] = {
        {"latest.log", -1, 65536, 100000, false}, {"short.log", -1, 1000, 1000, false},
        {"latest.log", 100000, 0, 100000, false}, {"short.log", 5000, 1000, 1000, true},
        {"empty.log", 5000, 0, 0, true},          {"latest.log", 99990, 10, 100000, false},
    };
    for (const auto& t : tails) {
        const auto got = ok("party_sftp_tail_file", host({{"path", t.path}, {"fromOffset", t.from}}));
        EXPECT_EQ(got["content"].get<std::string>().size(), t.length) << t.path << " " << t.from;
        EXPECT_EQ(got["next_offset"], t.next) << t.path << " " << t.from;
        EXPECT_EQ(got["reset"], t.reset) << t.path << " " << t.from;
    }
    // The file grows to 100000 + 1048576 = 1148576 bytes. One call returns at most 524288 of them,
    // so the first ends at 624288 and the second, fed that offset, lands exactly on the end.
    // Nothing is skipped or repeated in between.
    std::ofstream(game() / "latest.log", std::ios::app) << std::string(1048576, 'g');
    const auto first = ok("party_sftp_tail_file", host({{"path", "latest.log"}, {"fromOffset", 100000}}));
    EXPECT_EQ(first["content"].get<std::string>().size(), 524288u);
    EXPECT_EQ(first["next_offset"], 624288);
    EXPECT_EQ(first["size"], 1148576);
    const auto rest = ok("party_sftp_tail_file", host({{"path", "latest.log"}, {"fromOffset", first["next_offset"]}}));
    EXPECT_EQ(rest["content"].get<std::string>().size(), 524288u);
    EXPECT_EQ(rest["next_offset"], 1148576);
}

TEST_F(PartyServerFilesTest, HostKeyAndPasswordAreChecked) {
    // A key recorded for this host and port that the server no longer has.
    const std::string host_id = "127.0.0.1:" + std::to_string(server_->port());
    // The known-hosts file is a JSON object from "host:port" to a key text, so this entry applies
    // to the test server and cannot match its key.
    const std::string stale = json{{host_id, std::string(43, 'A')}}.dump();
    std::ofstream(net().ssh_known_hosts) << stale;
    EXPECT_EQ(err("party_sftp_list_dir", host({{"path", ""}})),
              fmt::format("SSH connexion {} échouée : Unknown server key", host_id));
    EXPECT_EQ(err("party_ssh_exec", host({{"command", "ls"}})),
              fmt::format("SSH connexion {} échouée : Unknown server key", host_id));
    std::ifstream in(net().ssh_known_hosts);
    // A mismatch must leave the record as it was; overwriting it would make the next call trust
    // the changed key.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), stale);
    // Without a record the same server is new again.
    fs::remove(net().ssh_known_hosts);
    // First sight: recorded and trusted.
    EXPECT_TRUE(call("party_sftp_list_dir", host({{"path", ""}})).ok);
    EXPECT_TRUE(fs::exists(net().ssh_known_hosts));
    // Bound to the right address, so this password is really sent and refused by the server. Bound
    // to another one it would count as missing.
    store_bound_password(kSftpCredentialService, party_sftp_key(party_), "wrong",
                         {"127.0.0.1", server_->port(), SftpTestServer::kUser});
    EXPECT_EQ(err("party_sftp_list_dir", host({{"path", ""}})), "SSH authentification refusée (user / password ?).");
    EXPECT_EQ(err("party_ssh_exec", host({{"command", "ls"}})), "SSH authentification refusée (user / password ?).");
}

TEST_F(PartyServerFilesTest, ExecAnswersOutputAndExitStatus) {
    struct Case {
        std::string command;
        std::size_t out_size;
        std::string err_text;
        std::optional<std::int32_t> exit_code;
        bool truncated;
    };
    // The blanks around the first command are harmless. Both orders of end-of-file and status must
    // give the exit code. Each stream keeps 262144 bytes: exactly that many is not truncated, one
    // more is. The exit code 0 of the truncated cases shows that the command still runs to its end
    // after the limit is reached.
    const Case cases[] = {
        // The server sends its end-of-file first, then the status.
        {"  echo hi; echo oops >&2; exit 3  ", 3, "oops\n", 3, false},
        {"#status-first\necho hi; exit 4", 3, "", 4, false},
        {"head -c 262144 /dev/zero | tr '\\0' a", 262144, "", 0, false},
        {"head -c 262145 /dev/zero | tr '\\0' a", 262144, "", 0, true},
        {"head -c 300000 /dev/zero | tr '\\0' e >&2", 0, "", 0, true},
    };
    for (const auto& c : cases) {
        const auto got = ok("party_ssh_exec", host({{"command", c.command}, {"timeoutSecs", 60}}));
        EXPECT_EQ(keys_of(got), "stdout,stderr,exit_code,truncated");
        EXPECT_EQ(got["stdout"].get<std::string>().size(), c.out_size) << c.command;
        // The error text is compared only for complete output; the last case floods stderr on
        // purpose and leaves err_text empty.
        if (c.out_size < 300000 && !c.truncated) {
            EXPECT_EQ(got["stderr"], c.err_text) << c.command;
        }
        // A null becomes an empty optional, so a lost status cannot pass for exit code 0.
        EXPECT_EQ(got["exit_code"].is_null() ? std::nullopt : std::optional<std::int32_t>(got["exit_code"].get<int>()),
                  c.exit_code)
            << c.command;
        EXPECT_EQ(got["truncated"], c.truncated) << c.command;
    }
    const auto bad = ok("party_ssh_exec", host({{"command", "printf 'a\\377b'"}}));
    // The byte 0xFF is not valid UTF-8 and comes back as U+FFFD, three bytes long. The literal is
    // split because a "b" directly after \xBD would be read as another hex digit.
    EXPECT_EQ(bad["stdout"],
              "a\xEF\xBF\xBD"
              "b");
    const auto os = ok("party_ssh_detect_os", host({}));
    EXPECT_EQ(os["family"], "linux");
    EXPECT_FALSE(os["uname"].get<std::string>().empty());
}

TEST_F(PartyServerFilesTest, TimeOutKillsTheRemoteCommand) {
    const auto pid_file = server_->root() / "sleeper.pid";
    // The shell puts sleep in the background, notes its process id and waits. Ending only the
    // shell would leave the sleep running, so the test watches the child. The relative file name
    // lands in the server's root.
    const auto answer =
        err("party_ssh_exec", host({{"command", "sleep 120 & echo $! > sleeper.pid; wait"}, {"timeoutSecs", 1}}));
    EXPECT_EQ(answer, "Timeout SSH exec (1s) — commande tuée.");
    std::ifstream in(pid_file);
    // Stays 0 if the file is missing, and the assertion then stops the test before it looks up a
    // meaningless process.
    pid_t pid = 0;
    in >> pid;
    ASSERT_GT(pid, 0);
    // The answer may arrive before the process has disappeared, so this looks every 50 ms for up
    // to 10 seconds.
    const bool gone = qzn::test::poll_until([&] { return process_gone(pid); }, std::chrono::seconds(10),
                                            std::chrono::milliseconds(50));
    EXPECT_TRUE(gone) << "the remote sleep " << pid << " still runs";
}

// A world save whose one player is named after the file, so a reply tells
// which save was fetched.
std::string world_named(const std::string& name) {
    // One player with uid 1 and level 1, no pals, wrapped in the PlZ form, which the commands can
    // unpack.
    return test::palworld::wrap(test::palworld::world_save({{0x1, name, 1}}, {}), test::palworld::Wrap::PlZ);
}

// Given when neither the standard folders nor the walk below the base turns up a save.
const std::string kNoSave =
    "Level.sav introuvable sur le serveur (le serveur a-t-il déjà sauvegardé ? Lance la commande RCON `Save` puis "
    "réessaie).";

TEST_F(PartyServerFilesTest, PalworldSaveIsFoundNewestFirstThenByTheWalk) {
    // Sets the modification time back, so the choice of the newest save does not hang on how fast
    // the files were written.
    const auto age = [&](const std::string& relative, int minutes) {
        fs::last_write_time(game() / relative, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
    };
    // Returns the first player's nickname, which names the save that was fetched.
    const auto fetched = [&](json extra) {
        const auto reply = ok("palworld_world_stats_sftp", host(std::move(extra)));
        return reply["players"].empty() ? std::string("<none>") : reply["players"][0]["nickname"].get<std::string>();
    };
    // Nothing anywhere yet; a lower-case name is not the save.
    put("backup/level.sav", "x");
    EXPECT_EQ(err("palworld_world_stats_sftp", host({})), kNoSave);
    // The standard folder holds a world without save and one whose
    // "Level.sav" is a folder: the walk finds the copy below the base.
    fs::create_directories(game() / "Pal/Saved/SaveGames/0/Empty");
    // A folder with the save's name must not be taken for the save.
    fs::create_directories(game() / "Pal/Saved/SaveGames/0/Odd/Level.sav");
    put("a/b/c/d/e/f/Level.sav", world_named("deep6"));
    // Six folders down is the deepest place the walk still reaches.
    EXPECT_EQ(fetched({}), "deep6");
    // One level deeper is past the walk.
    fs::create_directories(game() / "a/b/c/d/e/f/g");
    fs::rename(game() / "a/b/c/d/e/f/Level.sav", game() / "a/b/c/d/e/f/g/Level.sav");
    EXPECT_EQ(err("palworld_world_stats_sftp", host({})), kNoSave);
    // Two worlds: the newer save wins.
    put("Pal/Saved/SaveGames/0/W1/Level.sav", world_named("W1"));
    put("Pal/Saved/SaveGames/0/W2/Level.sav", world_named("W2"));
    // W2 is 5 minutes old against 60, so it wins. Setting W1 to 1 minute turns the answer round,
    // which rules out a choice by name or by order of listing.
    age("Pal/Saved/SaveGames/0/W1/Level.sav", 60);
    age("Pal/Saved/SaveGames/0/W2/Level.sav", 5);
    EXPECT_EQ(fetched({}), "W2");
    age("Pal/Saved/SaveGames/0/W1/Level.sav", 1);
    EXPECT_EQ(fetched({}), "W1");
    // Makes W2 the newer one again for the expectations below.
    age("Pal/Saved/SaveGames/0/W1/Level.sav", 60);
    // A server root under the base is searched first; one the guard refuses
    // is dropped without a word.
    put("pal/Pal/Saved/SaveGames/0/Main/Level.sav", world_named("root"));
    // "pal" and "Pal" are two folders here, so the file system must tell upper from lower case.
    EXPECT_EQ(fetched({{"serverRoot", "pal/"}}), "root");
    for (const auto* refused : {"../pal", "/srv/gamex", "pal/a..b"}) {
        // The save under "pal" is the newest file of all, yet W2 is answered: without an accepted
        // server root, the standard folder below the base settles it.
        EXPECT_EQ(fetched({{"serverRoot", refused}}), "W2") << refused;
    }
    EXPECT_EQ(fetched({{"serverRoot", nullptr}}), "W2");
    // The whole record, as the local world report answers it.
    EXPECT_EQ(ok("palworld_world_stats_sftp", host({})).dump(),
              R"({"players":[{"uid_hex":"00000001","nickname":"W2","level":1}],"pals":[],"best_effort":true,)"
              R"("note":"1 joueur(s), 0 Pal(s) lus."})");
}

TEST_F(PartyServerFilesTest, PalworldSaveIsBoundedAndGuarded) {
    // One byte over the limit, announced by the server: refused before any
    // byte is read (the file is sparse).
    put("Pal/Saved/SaveGames/0/W/Level.sav", "");
    // 536870913 is 512 MiB plus one byte. The message counts whole megabytes, so it gives 512 for
    // both the size and the limit.
    fs::resize_file(game() / "Pal/Saved/SaveGames/0/W/Level.sav", 536870913);
    EXPECT_EQ(err("palworld_world_stats_sftp", host({})), "Level.sav trop volumineux (512 Mo, max 512 Mo).");
    // What the reader refuses is its own sentence.
    fs::resize_file(game() / "Pal/Saved/SaveGames/0/W/Level.sav", 0);
    EXPECT_EQ(err("palworld_world_stats_sftp", host({})), "Fichier .sav trop court (en-tête manquant).");
    // The header is recognised but its compression has no decoder, so the answer names that reason
    // instead of calling the file damaged.
    put("Pal/Saved/SaveGames/0/W/Level.sav", test::palworld::plm(4096, "oodle payload"));
    EXPECT_EQ(err("palworld_world_stats_sftp", host({})),
              "Décompression Oodle (PlM) : décodeur Oodle indisponible dans cette version.");
    // The base "/" walks from the server's root.
    configure(party_, "sftp", "/");
    fs::remove_all(game() / "Pal");
    // Seen from "/", this save lies two folders down in srv/game, within reach of the walk.
    put("Level.sav", world_named("top"));
    EXPECT_EQ(ok("palworld_world_stats_sftp", host({}))["players"][0]["nickname"], "top");
    const auto plain = user("pal_member");
    // Membership alone does not open the save either; the refusal is the one for files.
    conn->exec("INSERT INTO group_party_members (party_id, user_id) VALUES (?, ?)", party_, plain);
    EXPECT_EQ(err("palworld_world_stats_sftp", args(plain, json::object())), kSftpRefused);
    // The protocol rule of the file commands holds here as well.
    configure(party_, "ftp");
    EXPECT_EQ(err("palworld_world_stats_sftp", host({})),
              "Browser FTP/FTPS pas encore supporté (config en `ftp`). Bascule en SFTP.");
}

}  // namespace
}  // namespace qzn
