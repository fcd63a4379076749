// The local Minecraft mods folder and config files, through the dispatch:
// the jar name rule, listing order, toggle and deletion, and the config guard,
// reads, writes and listings. Nothing here touches a database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/startup.hpp"
#include "core/network_settings.hpp"
#include "mods_cdn_support.hpp"
#include "support/call.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

// The game folder sits under a private APPDATA that is deliberately not created, so tests can tell
// which commands make folders and which leave the disk alone.
class ModsLocalTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::path("/tmp") / ("qzn-mods-" + std::to_string(::getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("APPDATA", (home_ / "roaming").c_str(), 1);
        backend_ = std::make_unique<Backend>();
    }
    void TearDown() override {
        // The back end is released before its folder is deleted.
        backend_.reset();
        ::unsetenv("APPDATA");
        fs::remove_all(home_);
    }

    // A failure is recorded without ending the test; the value is returned either way.
    json ok(const std::string& name, json args = json::object()) {
        auto r = test::call(*backend_, name, std::move(args));
        EXPECT_TRUE(r.ok) << name << ": " << r.error();
        return r.value;
    }
    std::string err(const std::string& name, json args = json::object()) {
        auto r = test::call(*backend_, name, std::move(args));
        EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
        return r.error();
    }
    fs::path mods() const { return home_ / "roaming" / ".minecraft" / "mods"; }
    fs::path config() const { return home_ / "roaming" / ".minecraft" / "config"; }
    // Creates the parent folders as needed and replaces an existing file. The temporary stream
    // closes at the end of the statement, so the bytes are on disk when the helper returns.
    static void write_file(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // content mismatch.
    static std::string read_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Takes one text field from each entry, in list order; the key has to be present in all of
    // them.
    static std::vector<std::string> names(const json& list, const char* key) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e[key]);
        return out;
    }

    fs::path home_;
    std::unique_ptr<Backend> backend_;
};

// Both variables have to go, because HOME is used when APPDATA is missing. The checks are EXPECTs,
// so a failed one does not skip the line that puts HOME back for later tests in this process.
TEST_F(ModsLocalTest, WithoutTheGameFolderVariablesEveryCommandFails) {
    const char* home = std::getenv("HOME");
    const std::string saved = home ? home : "";
    ::unsetenv("APPDATA");
    ::unsetenv("HOME");
    const std::string text = "Variable d'environnement APPDATA introuvable.";
    EXPECT_EQ(err("mods_list_installed_local"), text);
    EXPECT_EQ(err("mods_local_mods_dir"), text);
    EXPECT_EQ(err("mods_delete_local", {{"fileName", "a.jar"}}), text);
    EXPECT_EQ(err("mods_toggle_local", {{"fileName", "a.jar"}}), text);
    EXPECT_EQ(err("mods_local_config_list"), text);
    EXPECT_EQ(err("mods_local_config_read", {{"relPath", "a.toml"}}), text);
    EXPECT_EQ(err("mods_local_config_write", {{"relPath", "a.toml"}, {"content", ""}}), text);
    if (!saved.empty()) ::setenv("HOME", saved.c_str(), 1);
}

// Asks for the path alone: with APPDATA gone, a command that writes would work in the account's
// real home folder.
TEST_F(ModsLocalTest, HomeStandsInForAppData) {
    ::unsetenv("APPDATA");
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(ok("mods_local_mods_dir"), (fs::path(home) / ".minecraft" / "mods").string());
}

TEST_F(ModsLocalTest, ListingIsSortedCaseBlindAndSkipsOtherFiles) {
    // Neither listing nor asking for the path creates the folder, and a missing folder lists as
    // empty.
    EXPECT_EQ(ok("mods_list_installed_local"), json::array());
    EXPECT_FALSE(fs::exists(mods()));
    EXPECT_EQ(ok("mods_local_mods_dir"), mods().string());
    EXPECT_FALSE(fs::exists(mods()));
    write_file(mods() / "B.jar", "bb");
    write_file(mods() / "a.jar.disabled", "a");
    write_file(mods() / "c.txt", "c");
    write_file(mods() / "d.JAR", "");
    write_file(mods() / "x.JAR.DISABLED", "xyz");
    const auto list = ok("mods_list_installed_local");
    // Byte order would put "B.jar" ahead of "a.jar.disabled". The extension is matched without
    // regard to case as well, so d.JAR and x.JAR.DISABLED are listed and c.txt is not.
    EXPECT_EQ(names(list, "fileName"),
              (std::vector<std::string>{"a.jar.disabled", "B.jar", "d.JAR", "x.JAR.DISABLED"}));
    EXPECT_EQ(list[0].dump(), json({{"fileName", "a.jar.disabled"},
                                    {"sizeBytes", 1},
                                    {"disabled", true},
                                    {"installedPath", (mods() / "a.jar.disabled").string()}})
                                  .dump());
    EXPECT_EQ(list[1]["sizeBytes"], 2);
    EXPECT_EQ(list[1]["disabled"], false);
    EXPECT_EQ(list[3]["disabled"], true);
}

TEST_F(ModsLocalTest, ReceivedNamesFollowTheJarNameRule) {
    // With ".jar" this makes 128 characters, the longest name accepted; the refused case adds one
    // more "m" and reaches 129.
    const std::string long_stem(124, 'm');
    struct Case {
        std::string received;
        std::string stored;  // empty: refused with `error`
        std::string error;
    };
    // Everything up to the last slash or backslash is cut off, outer spaces are trimmed, and
    // characters such as ":" and "#" are dropped, so "C:x.jar" becomes "Cx.jar". A name with
    // nothing left is invalid. The disabled suffix counts only in lower case and at the very end,
    // which is why "a.jar.disabled " with its trailing space is refused.
    const Case cases[] = {
        {"sub\\..\\x.jar", "x.jar", ""},
        {"C:/mods/x.jar", "x.jar", ""},
        {"/x.jar", "x.jar", ""},
        {"  x.jar  ", "x.jar", ""},
        {"C:x.jar", "Cx.jar", ""},
        {"mod (1).jar", "mod (1).jar", ""},
        {"mod#1.jar", "mod1.jar", ""},
        {"été.jar", "été.jar", ""},
        {long_stem + ".jar", long_stem + ".jar", ""},
        {"../", "", "Nom de fichier invalide."},
        {"#?!", "", "Nom de fichier invalide."},
        {"..", "", "Nom de fichier invalide."},
        {long_stem + "m.jar", "", "Nom de fichier trop long (max 128)."},
        {"notes.txt", "", "Seuls les fichiers .jar sont acceptés."},
        {"x.JAR.DISABLED", "", "Seuls les fichiers .jar sont acceptés."},
        {"a.jar.disabled ", "", "Seuls les fichiers .jar sont acceptés."},
    };
    for (const auto& c : cases) {
        if (c.stored.empty()) {
            EXPECT_EQ(err("mods_toggle_local", {{"fileName", c.received}}), c.error) << c.received;
            continue;
        }
        // The file is created under the cleaned name and toggled under the received one, so
        // success means that the rule turned one into the other.
        write_file(mods() / c.stored, "j");
        const auto entry = ok("mods_toggle_local", {{"fileName", c.received}});
        EXPECT_EQ(entry["fileName"], c.stored + ".disabled") << c.received;
        EXPECT_TRUE(fs::exists(mods() / (c.stored + ".disabled"))) << c.received;
        // Several cases end up as x.jar, so the disabled file is removed to give the next one an
        // empty folder.
        fs::remove(mods() / (c.stored + ".disabled"));
    }
    // A directory iterator equal to the default one has no entries: no case left a file under some
    // other name.
    EXPECT_EQ(fs::directory_iterator(mods()), fs::directory_iterator());
}

TEST_F(ModsLocalTest, ToggleSwitchesBetweenTheTwoForms) {
    EXPECT_EQ(err("mods_toggle_local", {{"fileName", "a.jar"}}),
              "Fichier introuvable : " + (mods() / "a.jar").string());
    write_file(mods() / "a.jar", "abc");
    EXPECT_EQ(ok("mods_toggle_local", {{"fileName", "a.jar"}}).dump(),
              json({{"fileName", "a.jar.disabled"},
                    {"sizeBytes", 3},
                    {"disabled", true},
                    {"installedPath", (mods() / "a.jar.disabled").string()}})
                  .dump());
    // A repeated suffix is stripped down to "a.jar" too. Each round enables the file and then
    // disables it again, so the next name starts from the same state.
    for (const char* name : {"a.jar.disabled", "a.jar.disabled.disabled"}) {
        const auto on = ok("mods_toggle_local", {{"fileName", name}});
        EXPECT_EQ(on["fileName"], "a.jar") << name;
        EXPECT_EQ(on["disabled"], false) << name;
        ok("mods_toggle_local", {{"fileName", "a.jar"}});
    }
    // Both forms present: the enabled file replaces the older disabled one.
    write_file(mods() / "a.jar", "new");
    // The enabled form is looked for first, whichever form is named, so this call disables a.jar
    // instead of enabling its twin.
    EXPECT_EQ(ok("mods_toggle_local", {{"fileName", "a.jar.disabled"}})["disabled"], true);
    EXPECT_FALSE(fs::exists(mods() / "a.jar"));
    EXPECT_EQ(read_file(mods() / "a.jar.disabled"), "new");
}

TEST_F(ModsLocalTest, DeletionTakesTheEnabledFormFirstAndStaysInTheFolder) {
    write_file(mods() / "x.jar", "1");
    write_file(mods() / "x.jar.disabled", "2");
    // Naming the disabled form still deletes x.jar while that exists; the second call, with x.jar
    // gone, removes the disabled file.
    EXPECT_EQ(ok("mods_delete_local", {{"fileName", "x.jar.disabled"}}), nullptr);
    EXPECT_FALSE(fs::exists(mods() / "x.jar"));
    EXPECT_TRUE(fs::exists(mods() / "x.jar.disabled"));
    EXPECT_EQ(ok("mods_delete_local", {{"fileName", "x.jar"}}), nullptr);
    EXPECT_EQ(ok("mods_list_installed_local"), json::array());
    EXPECT_EQ(err("mods_delete_local", {{"fileName", "x.jar"}}),
              "Fichier introuvable : " + (mods() / "x.jar").string());
    // The suffix rule is stricter than the listing, which does show names in capitals.
    EXPECT_EQ(err("mods_delete_local", {{"fileName", "x.JAR.DISABLED"}}), "Seuls les fichiers .jar sont acceptés.");
    write_file(home_ / "outside.jar", "o");
    // The link has an acceptable name and lies in mods/, but its target does not. The refusal must
    // leave both the link and the target in place.
    fs::create_symlink(home_ / "outside.jar", mods() / "link.jar");
    EXPECT_EQ(err("mods_delete_local", {{"fileName", "link.jar"}}), "Refus : chemin hors mods/.");
    EXPECT_TRUE(fs::is_symlink(mods() / "link.jar"));
    EXPECT_TRUE(fs::exists(home_ / "outside.jar"));
}

TEST_F(ModsLocalTest, ConfigGuardRefusesPathsOutsideAndCreatesNothingThere) {
    const auto outside = home_ / "outside";
    fs::create_directories(outside);
    fs::create_directories(config());
    // A link inside the config folder that leads out of it, to show that paths are judged after
    // links are resolved.
    fs::create_symlink(outside, config() / "out");
    struct Case {
        std::string rel;
        std::string error;
    };
    // Two dots in a row are refused anywhere, even inside a name such as "a..b.toml". Taking the
    // leading backslashes off the fifth path leaves the absolute /etc/passwd, which the root check
    // then refuses. For paths through the link, the message names the resolved target, even where
    // "new/deep.toml" does not exist.
    const Case cases[] = {
        {"   ", "Chemin vide."},
        {" //\\\\ ", "Chemin vide."},
        {"a..b.toml", "Chemin contient '..' — refusé."},
        {"../x", "Chemin contient '..' — refusé."},
        {"\\\\/etc/passwd", "Chemin '/etc/passwd' sort de la racine config — refusé."},
        {"out/new/deep.toml",
         "Chemin '" + (outside / "new" / "deep.toml").string() + "' sort de la racine config — refusé."},
        {"out", "Chemin '" + outside.string() + "' sort de la racine config — refusé."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err("mods_local_config_read", {{"relPath", c.rel}}), c.error) << c.rel;
        EXPECT_EQ(err("mods_local_config_write", {{"relPath", c.rel}, {"content", "x"}}), c.error) << c.rel;
        // A blank folder argument names the root itself.
        if (c.rel.find_first_not_of(' ') != std::string::npos) {
            EXPECT_EQ(err("mods_local_config_list", {{"subDir", c.rel}}), c.error) << c.rel;
        }
    }
    // Making parent folders before the root check would have left "new" in the outside folder.
    EXPECT_EQ(fs::directory_iterator(outside), fs::directory_iterator());
    EXPECT_EQ(fs::directory_iterator(config() / "out"), fs::directory_iterator());
}

TEST_F(ModsLocalTest, ConfigReadsChecksSizeEncodingAndKind) {
    // The limit is 5 MiB, 5 x 1,048,576 = 5,242,880 bytes, and is inclusive: this file is read and
    // the one a byte longer is refused.
    write_file(config() / "exact.txt", std::string(5'242'880, 'a'));
    write_file(config() / "over.txt", std::string(5'242'881, 'a'));
    write_file(config() / "empty.toml", "");
    // The byte FF cannot occur in UTF-8.
    write_file(config() / "bad.toml", "ok\xff");
    write_file(config() / "bom.toml", "\xEF\xBB\xBFk=1");
    fs::create_directories(config() / "dir");
    EXPECT_EQ(ok("mods_local_config_read", {{"relPath", "exact.txt"}})["sizeBytes"], 5'242'880);
    EXPECT_EQ(err("mods_local_config_read", {{"relPath", "over.txt"}}), "Fichier trop volumineux (5242881 > 5 MiB).");
    // The reply repeats the path exactly as received, although the leading space and separators
    // are ignored when the file is looked up.
    EXPECT_EQ(ok("mods_local_config_read", {{"relPath", " /\\empty.toml"}}).dump(),
              json({{"relPath", " /\\empty.toml"}, {"content", ""}, {"sizeBytes", 0}}).dump());
    EXPECT_EQ(err("mods_local_config_read", {{"relPath", "bad.toml"}}), "Fichier non-UTF-8 — édition refusée.");
    // The byte order mark stays in the content, so an editor that sends the text back does not
    // lose it.
    EXPECT_EQ(ok("mods_local_config_read", {{"relPath", "bom.toml"}})["content"], "\xEF\xBB\xBFk=1");
    EXPECT_EQ(err("mods_local_config_read", {{"relPath", "dir"}}), "Chemin pointe sur un dossier.");
    EXPECT_EQ(err("mods_local_config_read", {{"relPath", "/"}}), "Chemin vide.");
    // A read of a missing file in a new sub-folder leaves the sub-folder.
    EXPECT_EQ(err("mods_local_config_read", {{"relPath", "newdir/x.toml"}}).rfind("metadata ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(config() / "newdir"));
}

TEST_F(ModsLocalTest, ConfigWritesReplaceWholeAndKeepOneBackupPerSecond) {
    // The outer spaces are trimmed to find the file but kept in the reply's relPath.
    const auto reply = ok("mods_local_config_write", {{"relPath", " sub/new.toml "}, {"content", "a=1"}});
    EXPECT_EQ(reply.dump(), json({{"relPath", " sub/new.toml "}, {"content", "a=1"}, {"sizeBytes", 3}}).dump());
    EXPECT_EQ(read_file(config() / "sub" / "new.toml"), "a=1");
    // Sorted, "new.toml" comes before its "new.toml.bak." files, and the name with the latest
    // stamp comes last, so back() is the newest backup.
    auto files = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(config() / "sub")) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    // The first write replaced nothing, so there is no backup yet.
    EXPECT_EQ(files(), std::vector<std::string>{"new.toml"});
    // This write backs up "a=1" and the next one backs up "a=2". Within one second both backups
    // have the same name and the later one wins; across a second boundary the later one sorts
    // last. Either way the last file holds "a=2".
    ok("mods_local_config_write", {{"relPath", "sub/new.toml"}, {"content", "a=2"}});
    ok("mods_local_config_write", {{"relPath", "sub/new.toml"}, {"content", "a=3"}});
    const auto after = files();
    // Two writes within one second: one backup, holding what the second replaced.
    // (A second boundary between them leaves two.)
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(read_file(config() / "sub" / "new.toml"), "a=3");
    EXPECT_EQ(read_file(config() / "sub" / after.back()), "a=2");
    EXPECT_EQ(after.back().rfind("new.toml.bak.", 0), 0u);
    // The temporary file has been renamed into place by the time a write answers.
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const auto& n) { return n.ends_with(".tmp"); }), 0);

    // Exactly 5 MiB is accepted for writing as well as for reading.
    EXPECT_EQ(
        ok("mods_local_config_write", {{"relPath", "big.txt"}, {"content", std::string(5'242'880, 'b')}})["sizeBytes"],
        5'242'880);
    std::string two_byte;
    // Each "é" is two bytes in UTF-8, so 2,621,441 of them make 5,242,882 bytes, two over the
    // limit, although the character count is far below it. This shows that bytes are what is
    // counted.
    for (int i = 0; i < 2'621'441; ++i) two_byte += "é";
    EXPECT_EQ(err("mods_local_config_write", {{"relPath", "big2.txt"}, {"content", two_byte}}),
              "Contenu > 5 MiB refusé.");
    EXPECT_FALSE(fs::exists(config() / "big2.txt"));
    fs::create_directories(config() / "folder");
    // A file cannot be renamed over a folder, so the write fails at its last step. The temporary
    // file, named after the target with ".tmp" added, is still there afterwards.
    EXPECT_EQ(err("mods_local_config_write", {{"relPath", "folder"}, {"content", "x"}}).rfind("Rename : ", 0), 0u);
    EXPECT_TRUE(fs::exists(config() / "folder.tmp"));
}

// Both writers go through the same name, race.toml.tmp. Were their steps to interleave, one could
// rename the file away under the other, or publish a mix of both contents.
TEST_F(ModsLocalTest, TwoWritersOfOneConfigFileNeverShareItsTemporaryFile) {
    auto writer = [&](char mark, std::vector<std::string>& errors) {
        for (int i = 0; i < 25; ++i) {
            // Failures are collected here and checked on the main thread once both writers are
            // done.
            auto r = test::call(*backend_, "mods_local_config_write",
                                {{"relPath", "race.toml"}, {"content", std::string(4096, mark)}});
            if (!r.ok) errors.push_back(r.error());
        }
    };
    // Each thread has a list of its own, so no lock is needed, and the lists are read after the
    // joins.
    std::vector<std::string> errors_a, errors_b;
    std::thread a(writer, 'a', std::ref(errors_a));
    std::thread b(writer, 'b', std::ref(errors_b));
    a.join();
    b.join();
    // front() is evaluated only when the expectation fails, and the list is then not empty.
    EXPECT_TRUE(errors_a.empty()) << errors_a.front();
    EXPECT_TRUE(errors_b.empty()) << errors_b.front();
    const auto content = read_file(config() / "race.toml");
    // Each writer repeats a single letter, so a torn or mixed file matches neither string.
    EXPECT_TRUE(content == std::string(4096, 'a') || content == std::string(4096, 'b'));
    EXPECT_FALSE(fs::exists(config() / "race.toml.tmp"));
}

TEST_F(ModsLocalTest, ConfigListingOrdersFoldersFirstAndNamesLinksByTarget) {
    // Unlike the mods listing, this one creates its root folder when it is missing.
    EXPECT_EQ(ok("mods_local_config_list"), json::array());
    EXPECT_TRUE(fs::is_directory(config()));
    write_file(config() / "fabric" / "Zeta.json", "zz");
    write_file(config() / "fabric" / "alpha.toml", "a");
    fs::create_directories(config() / "fabric" / "Beta");
    const auto list = ok("mods_local_config_list", {{"subDir", "/fabric"}});
    // Paths are given from the config root, not from the folder listed, so they can be passed to
    // the read and write commands as they are. The folder comes first, then the files without
    // regard to case: alpha before Zeta.
    EXPECT_EQ(list.dump(), json::array({json{{"relPath", "fabric/Beta"}, {"isDir", true}, {"sizeBytes", 0}},
                                        json{{"relPath", "fabric/alpha.toml"}, {"isDir", false}, {"sizeBytes", 1}},
                                        json{{"relPath", "fabric/Zeta.json"}, {"isDir", false}, {"sizeBytes", 2}}})
                               .dump());
    // Null and blank both mean the root, and the listing does not descend: the contents of
    // "fabric" are absent.
    for (const json& blank : {json(nullptr), json("  ")}) {
        EXPECT_EQ(names(ok("mods_local_config_list", {{"subDir", blank}}), "relPath"),
                  std::vector<std::string>{"fabric"});
    }
    // Three links cover the possible targets: away.toml leads out of the config folder, near.toml
    // to a neighbour in it, and broken to nothing.
    write_file(home_ / "elsewhere.toml", "e");
    fs::create_symlink(home_ / "elsewhere.toml", config() / "fabric" / "away.toml");
    fs::create_symlink(config() / "fabric" / "alpha.toml", config() / "fabric" / "near.toml");
    fs::create_symlink(config() / "fabric" / "gone", config() / "fabric" / "broken");
    const auto linked = ok("mods_local_config_list", {{"subDir", "fabric"}});
    // A link inside the root is listed under its target's path, so fabric/alpha.toml appears
    // twice. One that leads outside keeps its bare name, and a broken one keeps its own path. The
    // order follows these reported paths, which puts "away.toml" ahead of the "fabric/" entries.
    EXPECT_EQ(names(linked, "relPath"),
              (std::vector<std::string>{"fabric/Beta", "away.toml", "fabric/alpha.toml", "fabric/alpha.toml",
                                        "fabric/broken", "fabric/Zeta.json"}));
    // The target outside holds one byte, but its size is not reported.
    EXPECT_EQ(linked[1]["sizeBytes"], 0);
    // Listing a folder that does not exist answers an empty list and creates folders on the way.
    EXPECT_EQ(ok("mods_local_config_list", {{"subDir", "later/new"}}), json::array());
    EXPECT_TRUE(fs::is_directory(config() / "later"));
    EXPECT_EQ(err("mods_local_config_list", {{"subDir", "fabric/alpha.toml"}}).rfind("read_dir ", 0), 0u);
}

constexpr const char* kMedia = "mediafilez.forgecdn.net";
constexpr const char* kEdge = "edge.forgecdn.net";

// Adds an HTTPS file server for both download hosts to the local fixture. It keeps its files in
// home_/cdn, apart from the mods folder that the tests inspect.
class ModsInstallTest : public ModsLocalTest {
protected:
    void SetUp() override {
        // The base comes first, since it clears and recreates home_, where the server then puts
        // its files.
        ModsLocalTest::SetUp();
        cdn_ = std::make_unique<test::ModCdnServer>(home_ / "cdn", std::vector<std::string>{kMedia, kEdge});
        ::setenv("QZN_MOD_CA_FILE", cdn_->ca_file().c_str(), 1);
        // The URLs keep the real host names, which the host rule and the certificate need, while
        // the connections go to loopback.
        backend_->runtime.states.find<NetworkSettings>()->preview_host_map =
            std::string(kMedia) + "=127.0.0.1 " + kEdge + "=127.0.0.1";
    }
    void TearDown() override {
        ::unsetenv("QZN_MOD_CA_FILE");
        // The server is stopped before the base class deletes home_, which contains the folder it
        // serves from.
        cdn_.reset();
        ModsLocalTest::TearDown();
    }
    // The file id is the mod id plus 1000, so a reply that swapped the two would be noticed.
    static json request(std::uint32_t mod, const std::string& name, const std::string& url) {
        return json{{"modId", mod}, {"fileId", mod + 1000}, {"fileName", name}, {"downloadUrl", url}, {"modName", "M"}};
    }
    // The command is expected to succeed as a whole even when single requests fail; those are
    // reported in "skipped".
    json install(const json& requests) { return ok("mods_install_to_local", {{"requests", requests}}); }

    std::unique_ptr<test::ModCdnServer> cdn_;
};

TEST_F(ModsInstallTest, AnEmptyListMakesTheFolderOnly) {
    EXPECT_EQ(install(json::array()).dump(),
              json({{"modsDir", mods().string()}, {"installed", json::array()}, {"skipped", json::array()}}).dump());
    EXPECT_TRUE(fs::is_directory(mods()));
}

TEST_F(ModsInstallTest, RequestsAreCheckedThenFetchedInOrder) {
    const std::string allowed = "Whitelist CurseForge : [\"mediafilez.forgecdn.net\", \"edge.forgecdn.net\"]";
    cdn_->file("cool.jar", "JARBYTES");
    cdn_->file("dep.jar", "DEP");
    cdn_->answer("missing.jar", "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    cdn_->answer("empty.jar", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    // A redirect to another host on the list is followed, so dep.jar gets its bytes through
    // hop.jar. The next answer redirects to a host that is not on the list, and is refused under
    // the same rule as a direct URL.
    cdn_->answer("hop.jar", "HTTP/1.0 302 Found\r\nLocation: " + cdn_->url(kEdge, "dep.jar") + "\r\n\r\n");
    cdn_->answer("away.jar", "HTTP/1.0 302 Found\r\nLocation: https://files.example.org/x.jar\r\n\r\n");
    struct Case {
        std::string name;
        std::string url;
        std::string reason;  // empty: installed
    };
    const Case cases[] = {
        {"..\\mods\\Cool.JAR", cdn_->url(kMedia, "cool.jar"), ""},
        {"Cool.JAR", cdn_->url(kMedia, "missing.jar"), ""},  // already there: not fetched again
        {"dep.jar", cdn_->url(kEdge, "hop.jar"), ""},
        {"x.jar", "http://mediafilez.forgecdn.net/x.jar", "URL CurseForge doit être en HTTPS."},
        {"x.jar", "HTTPS://mediafilez.forgecdn.net/x.jar", "URL CurseForge doit être en HTTPS."},
        {"notes.txt", " https://mediafilez.forgecdn.net/x.jar", "URL CurseForge doit être en HTTPS."},
        {"x.jar", "https://cdn.mediafilez.forgecdn.net/x.jar",
         "Domaine non autorisé (cdn.mediafilez.forgecdn.net). " + allowed},
        {"notes.txt", cdn_->url(kMedia, "cool.jar"), "Seuls les fichiers .jar sont acceptés."},
        {std::string(125, 'n') + ".jar", cdn_->url(kMedia, "cool.jar"), "Nom de fichier trop long (max 128)."},
        {"gone.jar", cdn_->url(kMedia, "missing.jar"), "HTTP 404 Not Found sur " + cdn_->url(kMedia, "missing.jar")},
        {"empty.jar", cdn_->url(kMedia, "empty.jar"), "Fichier téléchargé vide."},
        {"away.jar", cdn_->url(kMedia, "away.jar"), "Domaine non autorisé (files.example.org). " + allowed},
    };
    json requests = json::array();
    // The index serves as the mod id, so each reply entry can be traced to its case.
    for (std::uint32_t i = 0; i < std::size(cases); ++i) requests.push_back(request(i, cases[i].name, cases[i].url));
    const auto reply = install(requests);
    // Each counter walks one of the two reply lists. Reading them in case order shows that both
    // keep the order of the requests.
    std::size_t installed = 0, skipped = 0;
    for (std::uint32_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        if (c.reason.empty()) {
            const auto& item = reply["installed"][installed++];
            EXPECT_EQ(item["modId"], i) << c.name;
            EXPECT_EQ(item["fileId"], i + 1000) << c.name;
        } else {
            const auto& item = reply["skipped"][skipped++];
            EXPECT_EQ(item.dump(), json({{"modId", i}, {"fileId", i + 1000}, {"reason", c.reason}}).dump()) << c.name;
        }
    }
    // Equal counts rule out extra entries that the loop did not look at.
    EXPECT_EQ(installed, reply["installed"].size());
    EXPECT_EQ(skipped, reply["skipped"].size());
    // The folders in "..\mods\Cool.JAR" are dropped and the capitals kept. Its 8 bytes are the
    // length of "JARBYTES".
    EXPECT_EQ(
        reply["installed"][0].dump(),
        json({{"modId", 0}, {"fileId", 1000}, {"installedPath", (mods() / "Cool.JAR").string()}, {"sizeBytes", 8}})
            .dump());
    // The second request points at an answer that would be a 404, so its success and the size of 8
    // come from the file already in the folder.
    EXPECT_EQ(reply["installed"][1]["sizeBytes"], 8);
    EXPECT_EQ(read_file(mods() / "Cool.JAR"), "JARBYTES");
    EXPECT_EQ(read_file(mods() / "dep.jar"), "DEP");
    EXPECT_FALSE(fs::exists(mods() / "away.jar"));
    EXPECT_FALSE(fs::exists(mods() / "gone.jar"));
}

TEST_F(ModsInstallTest, OversizedFilesStopWhileStreaming) {
    // One announced past the cap is never read; one without a length stops
    // once a byte past the cap arrives, and leaves no part of it behind.
    cdn_->answer("announced.jar", "HTTP/1.0 200 OK\r\nContent-Length: 209715201\r\n\r\nxx");
    {
        // Written straight to disk, without answer(), so that the body need not be held in memory
        // as one string.
        std::ofstream out(home_ / "cdn" / "streamed.jar", std::ios::binary);
        out << "HTTP/1.0 200 OK\r\n\r\n";
        const std::string block(1 << 20, 'z');
        // 200 blocks of 1 MiB make 209,715,200 bytes, exactly the cap, and the single "z" after
        // them is the byte that breaks it.
        for (int i = 0; i < 200; ++i) out << block;
        out << 'z';
    }
    const auto reply = install(json::array({request(1, "announced.jar", cdn_->url(kMedia, "announced.jar")),
                                            request(2, "streamed.jar", cdn_->url(kMedia, "streamed.jar"))}));
    ASSERT_EQ(reply["skipped"].size(), 2u) << reply.dump();
    // The size in the message is in whole MiB: 209,715,201 bytes round down to 200, so both
    // numbers read the same.
    for (const auto& item : reply["skipped"]) EXPECT_EQ(item["reason"], "Fichier trop volumineux (200 MiB > 200 MiB)");
    EXPECT_EQ(fs::directory_iterator(mods()), fs::directory_iterator());
}

TEST_F(ModsInstallTest, ADownloadCutShortLeavesNoPartBehind) {
    // The header promises 100 bytes but "partial" has 7, so the body ends early.
    cdn_->answer("cut.jar", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    const auto reply = install(json::array({request(1, "cut.jar", cdn_->url(kMedia, "cut.jar"))}));
    // An ASSERT, because the next line indexes the first skipped entry.
    ASSERT_EQ(reply["skipped"].size(), 1u) << reply.dump();
    EXPECT_EQ(reply["skipped"][0]["reason"].get<std::string>().rfind("Lecture body : ", 0), 0u) << reply.dump();
    EXPECT_EQ(fs::directory_iterator(mods()), fs::directory_iterator());
}

TEST_F(ModsInstallTest, ADirectoryInTheWayFailsAtTheRenameAndRequestsMustBeWellFormed) {
    cdn_->file("cool.jar", "J");
    // A folder stands where the file should go. It is not taken for an installed mod, so the
    // download runs and fails at the rename.
    fs::create_directories(mods() / "Cool.jar" / "inside");
    const auto reply = install(json::array({request(1, "Cool.jar", cdn_->url(kMedia, "cool.jar"))}));
    ASSERT_EQ(reply["skipped"].size(), 1u);
    EXPECT_EQ(reply["skipped"][0]["reason"].get<std::string>().rfind(
                  "Rename " + (mods() / "Cool.jar.tmp").string() + " → " + (mods() / "Cool.jar").string() + " : ", 0),
              0u);
    // After a failed rename the complete temporary file stays, whereas a download that is cut
    // short or too large leaves nothing.
    EXPECT_TRUE(fs::exists(mods() / "Cool.jar.tmp"));
    // The five values in order read like the object; ids out of range, a
    // missing key or four values refuse the whole argument.
    const auto positional =
        install(json::array({json::array({4294967295u, 7, "Cool.jar", cdn_->url(kEdge, "cool.jar"), "M"})}));
    // 4294967295 is 2^32 - 1, the largest id accepted; one more is refused below. The request
    // itself is skipped because the folder is still in the way, but its entry shows that the id
    // was read in full.
    EXPECT_EQ(positional["skipped"][0]["modId"], 4294967295u);
    json no_name = request(1, "a.jar", cdn_->url(kMedia, "cool.jar"));
    no_name.erase("modName");
    // Takes its argument by value, so each call changes one field in a fresh copy and leaves base
    // as it was.
    auto with = [](json j, const char* key, json value) {
        j[key] = std::move(value);
        return j;
    };
    // Well formed apart from its URL, "x", which does not matter: arguments are parsed before any
    // URL is checked.
    const json base = request(1, "a.jar", "x");
    for (const json& bad : {with(base, "modId", -1), with(base, "modId", 4294967296u), with(base, "fileId", 1.5),
                            no_name, json::array({1, 2, "a.jar", "x"})}) {
        // A malformed request fails the whole command and is not listed in "skipped". The message
        // names the argument and the command, and its ending is not compared.
        EXPECT_EQ(err("mods_install_to_local", {{"requests", json::array({bad})}})
                      .rfind("invalid args `requests` for command `mods_install_to_local`: ", 0),
                  0u)
            << bad.dump();
    }
}

}  // namespace
}  // namespace qzn
