/*
 * Checks the two machine scans, installed games and game accounts, and the lookup that turns a
 * Steam handle into a numeric id. GamesScanTest fills a scratch folder with the files launchers
 * leave behind, points the environment at it, calls the backend command and compares both the
 * answer and the rows in user_games. SteamIdTest instead sends the backend to a local HTTP server
 * with canned profile pages and watches which requests arrive. The environment and the database
 * are shared by the whole process, so the fixtures must set both up before a command runs.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "core/account_settings.hpp"
#include "support/call.hpp"
#include "support/http_server.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

// The launcher variables, pointed at a scratch machine for one test and put
// back afterwards.
class ScratchMachine {
public:
    // The process id keeps two test processes running at once out of each other's folder. Within
    // one process each test gets the same path again, which is why the next line clears it first.
    ScratchMachine() : root_(fs::temp_directory_path() / ("qzn-games-scan-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        // Each variable is saved if it was set, then removed, so the scan cannot see launchers
        // really installed on the host. HOME is set again after the loop, once its old value has
        // been saved.
        for (const char* name : kVariables) {
            if (const char* value = std::getenv(name)) saved_[name] = value;
            ::unsetenv(name);
        }
        ::setenv("HOME", (root_ / "home").c_str(), 1);
    }
    ~ScratchMachine() {
        for (const char* name : kVariables) {
            const auto found = saved_.find(name);
            // A variable that was not set before must be removed, not set to an empty string,
            // since getenv tells the two apart.
            if (found == saved_.end()) {
                ::unsetenv(name);
            } else {
                ::setenv(name, found->second.c_str(), 1);
            }
        }
        // The error_code overload is used because the throwing one would end the process if it
        // failed inside a destructor.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // A copy would restore the environment and delete the folder a second time, so copying is
    // ruled out.
    ScratchMachine(const ScratchMachine&) = delete;
    ScratchMachine& operator=(const ScratchMachine&) = delete;

    fs::path path(const std::string& rel) const { return root_ / rel; }
    // Creates the parent folders first, because an ofstream does not create them and would
    // silently write nothing. Binary mode keeps line endings and odd bytes exactly as given.
    void file(const std::string& rel, const std::string& text) const {
        fs::create_directories(path(rel).parent_path());
        std::ofstream(path(rel), std::ios::binary) << text;
    }
    // Changes the environment of the whole process, so call it before starting threads that scan.
    // Only names listed in kVariables are put back afterwards.
    void set(const char* name, const std::string& rel) const { ::setenv(name, path(rel).c_str(), 1); }
    fs::path steam() const { return root_ / "home" / ".steam" / "steam"; }

private:
    // The list of variables to clear and restore; one that a test sets without adding it here
    // would leak into the next test. Names are case-sensitive on Linux, so LocalAppData and
    // LOCALAPPDATA are two different variables there.
    static constexpr const char* kVariables[] = {"HOME",        "ProgramFiles(x86)", "ProgramFiles",
                                                 "ProgramData", "LocalAppData",      "LOCALAPPDATA"};
    fs::path root_;
    // Holds only the variables that were set when the object was built; absence from the map means
    // "unset it again".
    std::map<std::string, std::string> saved_;
};

// Builds the text of one appmanifest file. An empty optional leaves the whole line out, which is
// different from a key with an empty value.
std::string manifest(const std::string& appid, const std::optional<std::string>& name,
                     const std::optional<std::string>& installdir) {
    // This line ends in \r\n and the others in \n, so each manifest also exercises mixed line
    // endings.
    std::string text = "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appid + "\"\r\n";
    if (name) text += "\t\"name\"\t\t\"" + *name + "\"\n";
    if (installdir) text += "\t\"installdir\"\t\t\"" + *installdir + "\"\n";
    return text + "}\n";
}

// ASSERT_EQ returns only from this helper, so a failing statement marks the test as failed but the
// caller goes on.
void sqlite_exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

class GamesScanTest : public test::BackendTest {
protected:
    // The machine member is built before SetUp runs, so the setup scan already sees an empty
    // scratch machine and finds no games.
    void SetUp() override {
        BackendTest::SetUp();
        conn = database().connect();
        // The first scan of a signed-in user makes sure of the table.
        const auto setup = test::account_of(*conn, "setup", "setup@example.test");
        ok("scan_installed_games", {{"token", test::sign_in(*backend_, setup, "setup")}});
        // Clears what earlier tests left in the shared database together with the setup account,
        // so rows() counts only what the current test records.
        conn->exec_text("DELETE FROM user_games");
        conn->exec_text("DELETE FROM users");
        alice = test::seed_user(*conn, "alice", "alice@example.test");
        alice_token = test::sign_in(*backend_, alice, "alice");
    }

    // Steam with a second library, Epic manifests, Riot installs and a GOG
    // Galaxy database.
    void every_launcher() {
        const auto steam = machine.steam();
        const auto other = machine.path("Library Two");
        // Library "0" is the Steam folder itself with a trailing slash, while "1" and "2" name the
        // same second folder. The games must still come out once each, and without a doubled slash
        // in their paths.
        machine.file("home/.steam/steam/steamapps/libraryfolders.vdf",
                     "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() +
                         "/\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + other.string() + "\"\n\t}\n\t\"2\"\n\t{\n" +
                         "\t\t\"path\"\t\t\"" + other.string() + "\"\n\t}\n}\n");
        machine.file("home/.steam/steam/steamapps/appmanifest_90.acf", manifest("90", "Half-Life", "Half-Life"));
        // App 730 sits in both libraries. The copy in the first library wins, so the expected
        // entry has this name and, as there is no installdir, an empty install path.
        machine.file("home/.steam/steam/steamapps/appmanifest_730.acf", manifest("730", "Counter-Strike 2", {}));
        // A manifest without a name is dropped, and so is the next file, which has the right
        // prefix but not the .acf extension.
        machine.file("home/.steam/steam/steamapps/appmanifest_5.acf", manifest("5", {}, "NoName"));
        machine.file("home/.steam/steam/steamapps/appmanifest_6.txt", manifest("6", "Not a manifest", "x"));
        // A manifest that is not UTF-8 text is skipped, as is a folder named like one.
        machine.file("home/.steam/steam/steamapps/appmanifest_77.acf", manifest("77", "Bad \xff byte", "x"));
        fs::create_directories(steam / "steamapps" / "appmanifest_78.acf");
        // The C++ literal writes a\\b into the file, which the scan must unescape to a\b in the
        // install path.
        machine.file("Library Two/steamapps/appmanifest_10.acf", manifest("10", "Counter-Strike", "a\\\\b"));
        machine.file("Library Two/steamapps/appmanifest_730.acf", manifest("730", "Second copy", "cs2"));

        machine.set("ProgramData", "ProgramData");
        const std::string epic = "ProgramData/Epic/EpicGamesLauncher/Data/Manifests/";
        // MainGameAppName equals AppName here, so this is the game itself and is listed. In c.item
        // below the two differ, which marks an add-on and leaves it out.
        machine.file(epic + "a.item",
                     R"({"DisplayName":"Fortnite","InstallLocation":"C:\\Games\\Fortnite","AppName":"Fortnite",)"
                     R"("MainGameAppName":"Fortnite","bIsApplication":true})");
        // Only an explicit false excludes an entry: a.item has true, e.item has null, and both are
        // kept.
        machine.file(epic + "b.item", R"({"DisplayName":"Tool","AppName":"Tool","bIsApplication":false})");
        machine.file(epic + "c.item", R"({"DisplayName":"DLC","AppName":"Dlc1","MainGameAppName":"Base"})");
        // No usable name means no entry, whether DisplayName is null as here or empty as in
        // g.item.
        machine.file(epic + "d.item", R"({"DisplayName":null,"AppName":"Nameless"})");
        machine.file(epic + "e.item", R"({"DisplayName":"Alan","AppName":"Alan","bIsApplication":null})");
        // AppName appears twice in one object. The expected list has neither "Twice" nor "Again",
        // so the whole manifest is skipped rather than one value chosen.
        machine.file(epic + "f.item", R"({"DisplayName":"Twice","AppName":"Twice","AppName":"Again"})");
        machine.file(epic + "g.item", R"({"DisplayName":"","AppName":"Blank"})");
        machine.file(epic + "h.json", R"({"DisplayName":"Other file","AppName":"Other"})");
        // The keys of associated_client are install folders and the last folder becomes the name:
        // "League of Legends" gives the id league-of-legends. In "Légende" the two bytes of é
        // become a single dash, l-gende. "!!!" leaves nothing to build an id from, so that entry
        // is dropped.
        machine.file("ProgramData/Riot Games/RiotClientInstalls.json",
                     R"({"associated_client":{"C:/Riot Games/League of Legends/":"C:/Riot/client.exe",)"
                     R"("C:/Riot Games/VALORANT/live/":"x","D:\\Jeux\\Légende":"x","E:/!!!/":"x"},"other":1})");

        machine.set("LocalAppData", "Local");
        fs::create_directories(machine.path("Local/GOG.com/Galaxy/storage"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(machine.path("Local/GOG.com/Galaxy/storage/galaxy-2.0.db").c_str(), &db), SQLITE_OK);
        // Each row tests one source of the title. Product 1 has a blank LimitedDetails title and
        // falls back to Products; 2 has no title and takes its last folder, "Some Game"; 3 reads
        // and trims the title inside a JSON text; 5 trims a plain one. Product 4 has neither title
        // nor folder name, and 'x' stays text in an INTEGER column, so both are dropped.
        sqlite_exec(db,
                    "CREATE TABLE InstalledBaseProducts (productId INTEGER, installationPath TEXT);"
                    "CREATE TABLE LimitedDetails (productId INTEGER, title TEXT);"
                    "CREATE TABLE Products (productId INTEGER, title TEXT);"
                    "INSERT INTO InstalledBaseProducts VALUES (1, 'C:\\GOG\\Witcher'), (2, 'C:\\GOG\\Some Game\\'),"
                    " (3, 'C:\\GOG\\Json'), (4, '\\\\'), ('x', 'C:\\GOG\\Bad'), (5, 'C:\\GOG\\Plain');"
                    "INSERT INTO Products VALUES (1, 'The Witcher');"
                    "INSERT INTO LimitedDetails VALUES (3, '{\"title\": \"  X  \"}'), (5, '  Plain title  '),"
                    " (1, '   ');");
        // Closed before any scan, so the scan opens a finished database with no handle of the test
        // still on it.
        sqlite3_close(db);
    }

    json scan(const std::string& token) { return ok("scan_installed_games", {{"token", token}}); }
    std::int64_t rows() { return conn->query_one("SELECT COUNT(*) FROM user_games")->i64(0); }

    ScratchMachine machine;
    std::unique_ptr<db::Connection> conn;
    std::int32_t alice = 0;
    std::string alice_token;
};

TEST_F(GamesScanTest, DetectsEveryLauncher) {
    every_launcher();
    const auto other = machine.path("Library Two").string();
    const auto steam = machine.steam().string();
    // Providers come in a fixed order, and within each one the entries follow the text order of
    // app_id, so "10" precedes "730" and "730" precedes "90".
    const json expected = {
        {{"provider", "steam"},
         {"app_id", "10"},
         {"name", "Counter-Strike"},
         {"install_path", other + "/steamapps/common/a\\b"}},
        {{"provider", "steam"}, {"app_id", "730"}, {"name", "Counter-Strike 2"}, {"install_path", ""}},
        {{"provider", "steam"},
         {"app_id", "90"},
         {"name", "Half-Life"},
         {"install_path", steam + "/steamapps/common/Half-Life"}},
        {{"provider", "epic"}, {"app_id", "Alan"}, {"name", "Alan"}, {"install_path", ""}},
        {{"provider", "epic"}, {"app_id", "Fortnite"}, {"name", "Fortnite"}, {"install_path", "C:\\Games\\Fortnite"}},
        {{"provider", "riot"}, {"app_id", "l-gende"}, {"name", "Légende"}, {"install_path", "D:\\Jeux\\Légende"}},
        {{"provider", "riot"},
         {"app_id", "league-of-legends"},
         {"name", "League of Legends"},
         {"install_path", "C:/Riot Games/League of Legends/"}},
        {{"provider", "riot"}, {"app_id", "live"}, {"name", "live"}, {"install_path", "C:/Riot Games/VALORANT/live/"}},
        {{"provider", "gog"}, {"app_id", "1"}, {"name", "The Witcher"}, {"install_path", "C:\\GOG\\Witcher"}},
        {{"provider", "gog"}, {"app_id", "2"}, {"name", "Some Game"}, {"install_path", "C:\\GOG\\Some Game\\"}},
        {{"provider", "gog"}, {"app_id", "3"}, {"name", "X"}, {"install_path", "C:\\GOG\\Json"}},
        {{"provider", "gog"}, {"app_id", "5"}, {"name", "Plain title"}, {"install_path", "C:\\GOG\\Plain"}},
    };
    // Comparing indented text rather than the values lets a failure show which line differs.
    EXPECT_EQ(scan("unknown").dump(2), expected.dump(2));
    // A caller without a session is answered, and nothing is recorded.
    EXPECT_EQ(rows(), 0);
}

TEST_F(GamesScanTest, RecordsTheLibraryOnce) {
    every_launcher();
    const auto first = scan(alice_token);
    // Each listed game gives exactly one row, so the size of the answer is the number of rows to
    // expect.
    EXPECT_EQ(rows(), static_cast<std::int64_t>(first.size()));
    // A second scan answers the same list and adds nothing.
    EXPECT_EQ(scan(alice_token), first);
    EXPECT_EQ(rows(), static_cast<std::int64_t>(first.size()));
    // GOG games keep their own source.
    EXPECT_EQ(conn->query_one("SELECT COUNT(*) FROM user_games WHERE source = 'gog' AND user_id = ?", alice)->i64(0),
              4);
    // The recorded name comes from the copy that won the scan, not from "Second copy" in the other
    // library.
    EXPECT_EQ(conn->query_one("SELECT display_name FROM user_games WHERE game_id = '730'")->str(0), "Counter-Strike 2");
}

TEST_F(GamesScanTest, OverlappingScansRecordEachGameOnce) {
    every_launcher();
    std::vector<std::thread> callers;
    // Sized before the threads start, so each one writes its own element and the vector never
    // moves under them.
    std::vector<json> answers(2);
    // The index is captured by value because the loop changes it while the threads run; everything
    // else is shared by reference until the joins below.
    for (int i = 0; i < 2; ++i) callers.emplace_back([&, i] { answers[i] = scan(alice_token); });
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(rows(), static_cast<std::int64_t>(answers[0].size()));
}

TEST_F(GamesScanTest, EmptyMachine) {
    // Finding nothing gives an empty array, not null and not an error, and an empty token gets the
    // same answer from the accounts scan.
    EXPECT_EQ(scan(alice_token), json::array());
    EXPECT_EQ(ok("scan_game_accounts", {{"token", ""}}), json::array());
    EXPECT_EQ(rows(), 0);
    // A Steam folder without its files lists nothing either.
    fs::create_directories(machine.steam() / "config");
    EXPECT_EQ(scan(alice_token), json::array());
    EXPECT_EQ(ok("scan_game_accounts", {{"token", "x"}}), json::array());
}

TEST_F(GamesScanTest, ProgramFilesComesFirst) {
    // Both folders hold a valid game, yet only one is expected: the first Steam folder found is
    // used alone and the two are not merged. Neither has a libraryfolders.vdf, so this also shows
    // that a Steam folder's own steamapps is read without one.
    machine.file("home/.steam/steam/steamapps/appmanifest_1.acf", manifest("1", "Home copy", {}));
    machine.file("pf/Steam/steamapps/appmanifest_2.acf", manifest("2", "Program files copy", {}));
    machine.set("ProgramFiles", "pf");
    const auto games = scan("");
    // Stops the test here if the list is empty, as the next line reads the first element.
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0]["name"], "Program files copy");
}

TEST_F(GamesScanTest, SteamAccounts) {
    // Each user block tests one rule. The id with a leading zero is read as a number and answered
    // with 17 digits; ids that are too short or contain a letter are dropped, as are users whose
    // PersonaName is missing or empty. A MostRecent of "11" does not count as "1".
    machine.file("home/.steam/steam/config/loginusers.vdf",
                 "\"users\"\n{\n"
                 "\t\"76561197960287930\"\n\t{\n\t\t\"AccountName\"\t\t\"first\"\n"
                 "\t\t\"PersonaName\"\t\t\"Premier\"\n\t\t\"MostRecent\"\t\t\"0\"\n\t}\n"
                 "\t\"076561197960287931\"\n\t{\n\t\t\"PersonaName\"\t\t\"Back\\\\slash\"\n"
                 "\t\t\"MostRecent\"\t\t\"1\"\n\t}\n"
                 "\t\"76561197960287932\"\n\t{\n\t\t\"AccountName\"\t\t\"nameless\"\n\t}\n"
                 "\t\"76561197960287933\"\n\t{\n\t\t\"PersonaName\"\t\t\"\"\n\t}\n"
                 "\t\"76561197960287\"\n\t{\n\t\t\"PersonaName\"\t\t\"Short id\"\n\t}\n"
                 "\t\"7656119796028793x\"\n\t{\n\t\t\"PersonaName\"\t\t\"Letter id\"\n\t}\n"
                 "\t\"76561197960287934\"\n\t{\n\t\t\"PersonaName\"\t\t\"Cut \\\"here\\\"\"\n"
                 "\t\t\"MostRecent\"\t\t\"11\"\n\t}\n"
                 "\t\"76561197960287935\"\n\t{\n\t\t\"PersonaName\"\t\t\"Also recent\"\n"
                 "\t\t\"MostRecent\"\t\t\"1\"\n\t}\n"
                 "}\n");
    const auto account = [](const char* id, const char* name, bool recent) {
        return json{{"provider", "steam"}, {"account_id", id}, {"display_name", name}, {"most_recent", recent}};
    };
    // Recent accounts come first, and more than one may be recent; the order of the file holds
    // within each group. The name with escaped quotes ends at the first quote mark, leaving "Cut "
    // and a backslash.
    const json expected = {
        account("076561197960287931", "Back\\slash", true),
        account("76561197960287935", "Also recent", true),
        account("76561197960287930", "Premier", false),
        account("76561197960287934", "Cut \\", false),
    };
    // Any token, signed in or not, is answered the same list.
    for (const auto& token : {alice_token, std::string("nobody")}) {
        EXPECT_EQ(ok("scan_game_accounts", {{"token", token}}).dump(2), expected.dump(2));
    }
    // A token may be wrong or empty, but leaving the argument out is an error that names it.
    EXPECT_NE(err("scan_game_accounts", json::object()).find("token"), std::string::npos);
}

class SteamIdTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // Must run after the base SetUp and before the first command, so that lookups go to the
        // local server and not to the real site.
        backend_->runtime.states.find<AccountSettings>()->steam_community_url = server.url();
    }
    // Plays the profile page for each handle. Only "gaben" gives a usable id, with spaces around
    // it to be trimmed; the others give an id that is too short, one with a letter, and one whose
    // element is never closed. Any other target gets a 404.
    test::HttpAnswer answer(const std::string& target) {
        if (target == "/id/gaben/?xml=1")
            return {200, "<?xml version=\"1.0\"?><profile><steamID64> 76561197960287930 </steamID64></profile>"};
        if (target == "/id/short/?xml=1") return {200, "<profile><steamID64>7656119796028</steamID64></profile>"};
        if (target == "/id/letter/?xml=1") return {200, "<profile><steamID64>7656119796028793x</steamID64>"};
        if (target == "/id/open/?xml=1") return {200, "<profile><steamID64>76561197960287930"};
        return {404, "<html>not found</html>"};
    }
    test::RouteHttpServer server{[this](const std::string& target) { return answer(target); }};
};

TEST_F(SteamIdTest, ResolvesHandles) {
    struct Case {
        std::string handle;
        json expected;
        // Empty means the handle must be settled without any request.
        std::optional<std::string> request;  // the one request sent, if any
    };
    // Exactly 17 digits, alone or after /profiles/, are answered directly; 16 or 18 are not.
    // Otherwise the name after /id/ is used, or the whole text if there is none, with the
    // characters that do not belong removed: "ga.ben" asks for gaben and "gabén" for gabn. If
    // nothing is left, as with "...!!!", the answer is null and nothing is sent.
    const std::vector<Case> cases = {
        {" 76561197960287930 ", "76561197960287930", {}},
        {"https://steamcommunity.com/profiles/76561197960287930/", "76561197960287930", {}},
        {"/profiles/7656119796028793", nullptr, "/id/profiles7656119796028793/?xml=1"},
        {"https://steamcommunity.com/profiles/765611979602879301", nullptr,
         "/id/httpssteamcommunitycomprofiles765611979602879301/?xml=1"},
        {"7656119796028793a", nullptr, "/id/7656119796028793a/?xml=1"},
        {"https://steamcommunity.com/id/gaben/?l=french", "76561197960287930", "/id/gaben/?xml=1"},
        {"gaben", "76561197960287930", "/id/gaben/?xml=1"},
        {"ga.ben", "76561197960287930", "/id/gaben/?xml=1"},
        {"gabén", nullptr, "/id/gabn/?xml=1"},
        {"https://x/id/", nullptr, "/id/httpsxid/?xml=1"},
        {"https://x/id//more", nullptr, "/id/httpsxidmore/?xml=1"},
        {"...!!!", nullptr, {}},
        {"short", nullptr, "/id/short/?xml=1"},
        {"letter", nullptr, "/id/letter/?xml=1"},
        {"open", nullptr, "/id/open/?xml=1"},
    };
    for (const auto& c : cases) {
        // The server keeps the targets of all cases, so the count before the call is what shows
        // whether this case sent none, one or more.
        const auto before = server.targets().size();
        EXPECT_EQ(ok("resolve_steam_id64", {{"handle", c.handle}}), c.expected) << c.handle;
        const auto targets = server.targets();
        if (c.request) {
            ASSERT_EQ(targets.size(), before + 1) << c.handle;
            EXPECT_EQ(targets.back(), *c.request) << c.handle;
        } else {
            EXPECT_EQ(targets.size(), before) << c.handle;
        }
    }
    const auto heads = server.heads();
    ASSERT_FALSE(heads.empty());
    EXPECT_NE(heads.back().find("User-Agent: Qu3nzo/1.0"), std::string::npos);
}

TEST_F(SteamIdTest, UnreachableSteam) {
    // Nothing is expected to listen on this local port, so the connection itself fails. That is
    // reported as an error, unlike a 404, which resolves to null.
    backend_->runtime.states.find<AccountSettings>()->steam_community_url = "http://127.0.0.1:1";
    EXPECT_TRUE(err("resolve_steam_id64", {{"handle", "gaben"}}).starts_with("requête Steam échouée : "));
    // A handle of the numeric form still needs no request.
    EXPECT_EQ(ok("resolve_steam_id64", {{"handle", "76561197960287930"}}), "76561197960287930");
}

}  // namespace
}  // namespace qzn
