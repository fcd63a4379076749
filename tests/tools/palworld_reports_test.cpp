// The Palworld save commands through the dispatch, on fixture data folders:
// the commands' texts, the container variants, where the saves are found,
// the pals, world, levels and inventory reports and their notes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "servers/palworld_save.hpp"
#include "support/call.hpp"
#include "support/palworld_saves.hpp"
#include "support/slow_factor.hpp"

namespace qzn::test {
namespace {

namespace fs = std::filesystem;
namespace pw = palworld;

const std::string kNoWorld = "Level.sav introuvable (le serveur a-t-il déjà sauvegardé ?).";
const std::string kNoDataDir = "Dossier de données du serveur inconnu (data_dir vide).";

// Answers a fixed decompressed text whatever the payload.
class FixedOodle : public PalworldOodleDecoder {
public:
    explicit FixedOodle(std::string output) : output_(std::move(output)) {}
    Result decode(std::string_view, char* out, std::size_t size) const override {
        const auto n = std::min(size, output_.size());
        std::memcpy(out, output_.data(), n);
        return Result{n, std::nullopt};
    }

private:
    std::string output_;
};

class PalworldReportsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / fmt::format("qzn-palworld-{}-{}", ::getpid(), info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        BackendTest::TearDown();
    }

    std::string data() const { return dir.string(); }
    json world(const std::string& data_dir) { return ok("palworld_world_stats", {{"dataDir", data_dir}}); }
    json pals(const std::string& uid) { return ok("palworld_player_pals", {{"dataDir", data()}, {"playerUid", uid}}); }
    json inventory(const std::string& uid, const std::string& name) {
        return ok("palworld_player_inventory", {{"dataDir", data()}, {"playerUid", uid}, {"playerName", name}});
    }
    // The nicknames of the world report's players, to tell which save was read.
    std::string read_from(const std::string& data_dir) {
        const auto reply = world(data_dir);
        return reply["players"].empty() ? std::string("<none>") : reply["players"][0]["nickname"].get<std::string>();
    }
    static std::string named_world(const std::string& name) { return pw::world_save({{0x1, name, 1}}, {}); }

    fs::path dir;
};

TEST_F(PalworldReportsTest, TheCommandsRefuseAnEmptyFolderAndAMissingWorld) {
    const json blank = {{"dataDir", "   "}, {"playerUid", "1"}, {"playerName", "x"}};
    for (const char* command :
         {"palworld_player_pals", "palworld_player_inventory", "palworld_world_stats", "palworld_player_levels"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(err(command, blank), kNoDataDir);
    }
    const json missing = {{"dataDir", data() + "/nowhere"}, {"playerUid", "1"}, {"playerName", "x"}};
    EXPECT_EQ(err("palworld_world_stats", missing), kNoWorld);
    EXPECT_EQ(err("palworld_player_levels", missing), kNoWorld);
    EXPECT_EQ(err("palworld_player_inventory", missing), kNoWorld);
    EXPECT_EQ(err("palworld_player_pals", {{"dataDir", "  " + data() + "/nowhere "}, {"playerUid", "1"}}),
              "Level.sav introuvable sous « " + data() +
                  "/nowhere ». Le serveur a-t-il déjà sauvegardé ? (Astuce : lance la commande RCON `Save` puis "
                  "réessaie.)");
    // A missing or mistyped argument is the bridge's refusal, before the folder test.
    EXPECT_NE(err("palworld_player_inventory", {{"dataDir", " "}, {"playerUid", "1"}}).find("playerName"),
              std::string::npos);
    EXPECT_NE(err("palworld_world_stats", {{"dataDir", 5}}).find("dataDir"), std::string::npos);
}

TEST_F(PalworldReportsTest, EveryContainerVariantReadsThroughTheWorldReport) {
    const auto save = named_world("Ana");
    for (const auto how :
         {pw::Wrap::Raw, pw::Wrap::PlZStored, pw::Wrap::PlZ, pw::Wrap::PlZTwice, pw::Wrap::Headerless}) {
        SCOPED_TRACE(static_cast<int>(how));
        pw::write_server(dir, pw::wrap(save, how));
        EXPECT_EQ(read_from(data()), "Ana");
    }
    pw::write_server(dir, "GVAS-short!");
    EXPECT_EQ(err("palworld_world_stats", {{"dataDir", data()}}), "Fichier .sav trop court (en-tête manquant).");
    pw::write_server(dir, pw::plm(static_cast<std::uint32_t>(save.size()), "oodle bytes"));
    EXPECT_EQ(err("palworld_world_stats", {{"dataDir", data()}}),
              "Décompression Oodle (PlM) : décodeur Oodle indisponible dans cette version.");
    EXPECT_EQ(err("palworld_player_levels", {{"dataDir", data()}}),
              "Décompression Oodle (PlM) : décodeur Oodle indisponible dans cette version.");
    // A decoder registered in the process serves every save command.
    backend_->runtime.states.manage<PalworldOodleDecoder>(std::make_shared<FixedOodle>(save));
    EXPECT_EQ(read_from(data()), "Ana");
    EXPECT_EQ(ok("palworld_player_levels", {{"dataDir", data()}}).size(), 1u);
}

TEST_F(PalworldReportsTest, TheNewestWorldIsReadElseTheSearchFindsOne) {
    const auto age = [](const fs::path& path, int minutes) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
    };
    const auto worlds = dir / "Pal" / "Saved" / "SaveGames" / "0";
    // A world without save and one whose "Level.sav" is a folder are passed
    // over; the search then finds the copy five levels down.
    fs::create_directories(worlds / "Empty");
    fs::create_directories(worlds / "Odd" / "Level.sav");
    pw::write_file(dir / "Pal" / "Saved" / "SaveGames" / "S" / "W" / "Level.sav", named_world("deep"));
    EXPECT_EQ(read_from(data()), "deep");
    // Six levels down is past the search; a lower-case name is not the save.
    fs::remove_all(dir / "Pal" / "Saved" / "SaveGames" / "S");
    pw::write_file(dir / "a" / "b" / "c" / "d" / "e" / "f" / "Level.sav", named_world("too deep"));
    pw::write_file(dir / "level.sav", named_world("lower"));
    EXPECT_EQ(err("palworld_world_stats", {{"dataDir", data()}}), kNoWorld);
    // A folder given as data folder that holds the save itself; its file is
    // taken before any subfolder.
    pw::write_file(dir / "a" / "Level.sav", named_world("top"));
    pw::write_file(dir / "a" / "b" / "Level.sav", named_world("below"));
    EXPECT_EQ(read_from((dir / "a").string()), "top");
    // Two worlds: the newer save wins.
    pw::write_server(dir, named_world("old"), {}, "W1");
    pw::write_server(dir, named_world("new"), {}, "W2");
    age(worlds / "W1" / "Level.sav", 60);
    age(worlds / "W2" / "Level.sav", 5);
    EXPECT_EQ(read_from(data()), "new");
    age(worlds / "W1" / "Level.sav", 1);
    EXPECT_EQ(read_from(data()), "old");
    // Spaces around the folder are dropped.
    EXPECT_EQ(read_from("  " + data() + " \t"), "old");
}

TEST_F(PalworldReportsTest, SavesPastTheCapAreRefusedBeforeAnyRead) {
    const auto path = pw::write_server(dir, "");
    struct Case {
        std::uintmax_t size;
        std::string expected;
    };
    const Case cases[] = {
        {536870913, "Sauvegarde trop volumineuse (512 Mo, max 512 Mo)."},
        {629145600, "Sauvegarde trop volumineuse (600 Mo, max 512 Mo)."},
    };
    for (const auto& c : cases) {
        fs::resize_file(path, c.size);  // sparse: nothing is written
        EXPECT_EQ(err("palworld_world_stats", {{"dataDir", data()}}), c.expected);
    }
    // A save that cannot be opened is a read failure, not a missing world.
    fs::resize_file(path, 20);
    fs::permissions(path, fs::perms::none);
    if (::geteuid() != 0) {
        EXPECT_EQ(err("palworld_world_stats", {{"dataDir", data()}}).rfind("Lecture " + path.string() + " : ", 0), 0u);
    }
    fs::permissions(path, fs::perms::owner_all);
}

// A save's name that holds no file of a disk is never read: a link to one of
// the kernel's views (whose page map never ends) fails the world, and a
// player's save that is a pipe is passed over like an unreadable one.
TEST_F(PalworldReportsTest, SavesThatAreNoFilesAreAnsweredUnread) {
    const auto level = pw::write_server(dir, "");
    for (const char* target : {"/proc/self/pagemap", "/proc/self/mem"}) {
        SCOPED_TRACE(target);
        fs::remove(level);
        fs::create_symlink(target, level);
        EXPECT_EQ(err("palworld_world_stats", {{"dataDir", data()}}),
                  "Lecture " + level.string() + " : Chemin invalide (pas un fichier)");
    }
    fs::remove(level);
    pw::write_server(dir, pw::world_save({{0x3039, "Ana", 22}}, {{"SheepBall", 0x3039, 5}}));
    const auto player = level.parent_path() / "Players" / "00000007000000000000000000000000.sav";
    fs::create_directories(player.parent_path());
    ASSERT_EQ(::mkfifo(player.c_str(), 0600), 0);
    auto answer = std::async(std::launch::async, [&] {
        return call("palworld_player_pals", {{"dataDir", data()}, {"playerUid", "7"}});
    });
    if (answer.wait_for(scaled(std::chrono::seconds(10))) != std::future_status::ready) {
        ADD_FAILURE() << "the player's pipe held the report";
        const int writer = ::open(player.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    const auto reply = answer.get();
    ASSERT_TRUE(reply.ok) << reply.error();
    EXPECT_EQ(reply.value["player_level"], nullptr);
}

TEST_F(PalworldReportsTest, APlayersPalsAndLevelAreMatchedAndExplained) {
    std::vector<pw::Pal> world_pals = {
        {"SheepBall", 0x3039, 5}, {"BOSS_Anubis", 0x3039, 30}, {"Foxparks", 0xBEEF, 2}, {"Lamball", std::nullopt, 1}};
    pw::write_server(dir, pw::world_save({{0x3039, "Ana", 22}, {0xBEEF, "Bob"}, {0x7, "Cid"}}, world_pals),
                     {{"0000BEEF000000000000000000000000", pw::player_save({}, 0)},
                      {"00000007000000000000000000000000", pw::player_save({}, 14)}});
    // Decimal 12345 is 00003039; the reply keeps the text as received.
    auto reply = pals(" 12345 ");
    EXPECT_EQ(reply["player_uid"], "12345");
    EXPECT_EQ(reply["total_pals"], 4);
    EXPECT_EQ(reply["pals"].size(), 2u);
    EXPECT_EQ(reply["pals"][1]["character_id"], "BOSS_Anubis");
    EXPECT_EQ(reply["player_level"], 22);
    EXPECT_EQ(reply["note"], "4 Pals lus au total dans le monde.");
    EXPECT_EQ(reply["save_path"], (dir / "Pal/Saved/SaveGames/0/0123456789ABCDEF/Level.sav").string());
    std::vector<std::string> keys;
    for (const auto& item : reply.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"player_uid", "save_path", "total_pals", "pals", "player_level",
                                              "best_effort", "note"}));
    // Letter case of a hexadecimal UID does not matter.
    EXPECT_EQ(pals("0xbeef")["pals"].size(), 1u);

    struct Case {
        const char* uid;
        json level;
        std::string note;
    };
    const std::string owners = "Propriétaires détectés : [00003039, 0000BEEF].";
    const Case cases[] = {
        {"joueur", nullptr, "UID joueur illisible (reçu « joueur »). 4 Pals lus. " + owners},
        {"", nullptr, "UID joueur illisible (reçu «  »). 4 Pals lus. " + owners},
        // No pal, level from the world save.
        {"0x2", nullptr,
         "Aucun Pal pour ce joueur (UID « 0x2 » → 00000002). 4 Pals lus au total. " + owners +
             " Niveau joueur introuvable (cherché 00000002). UID joueurs détectés : [00003039]."},
        // No pal, level from the player's own save.
        {"7", 14, "Aucun Pal pour ce joueur (UID « 7 » → 00000007). 4 Pals lus au total. " + owners},
        // Pals, but a player save whose only level is out of range.
        {"0000BEEF", nullptr,
         "4 Pals lus au total dans le monde. Niveau joueur introuvable (cherché 0000BEEF). UID joueurs détectés : "
         "[00003039]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        const auto r = pals(c.uid);
        EXPECT_EQ(r["player_level"], c.level);
        EXPECT_EQ(r["note"], c.note);
    }
}

TEST_F(PalworldReportsTest, OwnerAndPlayerListsShowTheTwelveSmallest) {
    std::vector<pw::Pal> world_pals;
    std::vector<pw::Player> players;
    for (std::uint32_t k = 20; k >= 1; --k) {
        world_pals.push_back({"Pal", 0x100 + k, 1});
        players.push_back({0x100 + k, "p", 10});
    }
    // A level read from the world is used even when the player's own save
    // says otherwise.
    pw::write_server(dir, pw::world_save(players, world_pals), {{"00000105", pw::player_save({}, 99)}});
    EXPECT_EQ(pals("0x105")["player_level"], 10);
    EXPECT_EQ(pals("1")["note"],
              "Aucun Pal pour ce joueur (UID « 1 » → 00000001). 20 Pals lus au total. Propriétaires détectés : "
              "[00000101, 00000102, 00000103, 00000104, 00000105, 00000106, 00000107, 00000108, 00000109, "
              "0000010A, 0000010B, 0000010C]. Niveau joueur introuvable (cherché 00000001). UID joueurs détectés : "
              "[00000101, 00000102, 00000103, 00000104, 00000105, 00000106, 00000107, 00000108, 00000109, "
              "0000010A, 0000010B, 0000010C].");
    pw::write_server(dir, pw::world_save({}, {}));
    EXPECT_EQ(pals("joueur")["note"],
              "UID joueur illisible (reçu « joueur »). 0 Pals lus. Propriétaires détectés : [].");
}

TEST_F(PalworldReportsTest, TheLevelsListKeepsLeveledPlayersByUid) {
    pw::write_server(dir, pw::world_save({{0xB, "Zoe", 40, 100, 120, 55.5f}, {0xA, "Al", 3}, {0xC, "NoLevel"}}, {}));
    EXPECT_EQ(ok("palworld_player_levels", {{"dataDir", data()}}).dump(),
              R"([{"uid_hex":"0000000A","level":3,"nickname":"Al","hp":null,"max_hp":null,"food":null},)"
              R"({"uid_hex":"0000000B","level":40,"nickname":"Zoe","hp":100,"max_hp":120,"food":55.5}])");
    // The world report lists the player without a level too.
    EXPECT_EQ(world(data())["players"].size(), 3u);
    pw::write_server(dir, pw::world_save({{0xC, "NoLevel"}}, {}));
    EXPECT_EQ(ok("palworld_player_levels", {{"dataDir", data()}}), json::array());
}

TEST_F(PalworldReportsTest, AnInventorySumsThePlayersContainers) {
    const std::vector<pw::Container> containers = {
        {0x51, {{"B", 5}, {"C", 12}, {"None", 40}, {"Zero", 0}, {"Huge", 1000000}}},
        {0x52, {{"C", 8}, {"A", 5}}},
        {0x53, {{"Elsewhere", 77}}},  // another player's
    };
    const auto world_bytes = pw::world_save({{0xAA00, "BoB"}, {0xCC00, "Cy"}}, {}, containers);
    pw::write_server(
        dir, pw::wrap(world_bytes, pw::Wrap::PlZ),
        {{"0000AA00000000000000000000000000", pw::wrap(pw::player_save({0x51, 0x52, 0x51}), pw::Wrap::PlZ)},
         {"0000CC00000000000000000000000000", pw::player_save({0x53})}});
    const std::string expected_items =
        R"([{"item_id":"C","count":20},{"item_id":"A","count":5},{"item_id":"B","count":5}])";
    struct Case {
        const char* uid;
        const char* name;
    };
    // By console UID, by the name whatever its case and spaces.
    for (const auto& c : {Case{"43520", "whoever"}, Case{"0", " bob "}, Case{"joueur", "BOB"}}) {
        SCOPED_TRACE(c.uid);
        const auto reply = inventory(c.uid, c.name);
        EXPECT_EQ(reply["player_uid"], "0000AA00");
        EXPECT_EQ(reply["items"].dump(), expected_items);
        EXPECT_EQ(reply["note"], "2 conteneur(s) joueur, 2 localisé(s) dans le world save.");
        EXPECT_EQ(reply["best_effort"], true);
    }
    // Two saves and nothing matching: no key.
    const auto unknown = inventory("12", "Nobody");
    EXPECT_EQ(unknown.dump(),
              R"({"player_uid":"12","items":[],"best_effort":true,"note":"Save joueur introuvable )"
              R"(pour ce joueur. [uid RCON=12 · pseudo=\"Nobody\" · saves disque=2 · records monde=2]"})");
}

TEST_F(PalworldReportsTest, InventoryNotesTellWhichStageCameUpEmpty) {
    const std::vector<pw::Container> containers = {{0x61, {{"None", 3}}}};
    // One save only: it is the player's whatever the UID and name say.
    pw::write_server(dir, pw::world_save({}, {}, containers), {{"abcdef01", pw::player_save({0x61})}});
    auto reply = inventory("", "");
    EXPECT_EQ(reply["player_uid"], "ABCDEF01");
    EXPECT_EQ(reply["items"], json::array());
    EXPECT_EQ(reply["note"].get<std::string>().rfind("1 conteneur(s), 1 localisé(s), 0 item lu. blob1=[", 0), 0u)
        << reply["note"];
    EXPECT_NE(reply["note"].get<std::string>().find("o:00 00 00 00 03 00 00 00"), std::string::npos) << reply["note"];
    // The GUID is nowhere in the world save.
    pw::write_server(dir, pw::world_save({}, {}, containers), {{"abcdef01", pw::player_save({0x99})}});
    EXPECT_EQ(inventory("", "")["note"], "1 conteneur(s), 0 localisé(s), 0 item lu. blob1=[aucun blob]");
    // A player save without containers, or one that does not decompress.
    const std::string diag = "[uid RCON= · pseudo=\"\" · saves disque=1 · records monde=0]";
    pw::write_server(dir, pw::world_save({}, {}, containers), {{"abcdef01", pw::player_save({})}});
    EXPECT_EQ(inventory("", "")["note"], "Aucun conteneur trouvé dans le save joueur (structure inattendue). " + diag);
    pw::write_server(dir, pw::world_save({}, {}, containers), {{"abcdef01", "GVAS"}});
    EXPECT_EQ(inventory("", "")["note"], "Aucun conteneur trouvé dans le save joueur (structure inattendue). " + diag);
}

TEST_F(PalworldReportsTest, SlotsOnlyCountAfterSlotsAndTotalsStopAtTheCeiling) {
    // A "RawData" met before the container's "Slots" is not an item.
    pw::SaveWriter w;
    w.raw(pw::world_save({}, {}));
    w.fstring("ItemContainerSaveData").raw(pw::container_guid(0x71));
    w.byte_array_property("RawData", pw::slot_blob({"Early", 9}));
    w.fstring("Slots").byte_array_property("RawData", pw::slot_blob({"Late", 4})).fstring("BelongInfo");
    w.byte_array_property("RawData", pw::slot_blob({"After", 6}));
    pw::write_server(dir, w.bytes(), {{"00000001", pw::player_save({0x71})}});
    EXPECT_EQ(inventory("1", "")["items"].dump(), R"([{"item_id":"Late","count":4}])");

    // Four full containers of 999,999 per slot add past 2^31: the line shows
    // the 32-bit ceiling instead of a wrapped number.
    std::vector<pw::Container> full;
    std::vector<std::uint32_t> ids;
    for (std::uint32_t c = 0; c < 4; ++c) {
        pw::Container container{0x80 + c, {}};
        for (int s = 0; s < 600; ++s) container.slots.push_back({"Stone", 999999});
        full.push_back(container);
        ids.push_back(0x80 + c);
    }
    pw::write_server(dir, pw::world_save({}, {}, full), {{"00000001", pw::player_save(ids)}});
    EXPECT_EQ(inventory("1", "")["items"].dump(), R"([{"item_id":"Stone","count":2147483647}])");
}

TEST_F(PalworldReportsTest, ReportsOnOneFolderRunSideBySide) {
    pw::write_server(dir, pw::wrap(named_world("Ana"), pw::Wrap::PlZ));
    std::vector<std::thread> readers;
    std::atomic<int> good{0};
    for (int k = 0; k < 4; ++k) {
        readers.emplace_back([&] {
            const auto r = call("palworld_world_stats", {{"dataDir", data()}});
            if (r.ok && r.value["players"][0]["nickname"] == "Ana") ++good;
        });
    }
    for (auto& t : readers) t.join();
    EXPECT_EQ(good.load(), 4);
}

}  // namespace
}  // namespace qzn::test
