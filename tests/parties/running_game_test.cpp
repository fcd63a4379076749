// Running-game detection: the rules on process names and arguments, then real
// processes started under game names and found through the dispatch, and the
// game snap that records the answer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/startup.hpp"
#include "parties/running_game.hpp"
#include "support/call.hpp"
#include "support/named_process.hpp"
#include "support/xvfb.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

TEST(RunningGameRules, ProcessNamesAndArguments) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::string_view> game;
    };
    const std::vector<std::string> minecraft_client = {
        "-Xmx2G", "-cp", "libraries/client.jar", "net.minecraft.client.main.Main", "--username", "Kai"};
    const Case cases[] = {
        {"cs2.exe", {}, "cs2"},
        {"CS2.EXE", {}, "cs2"},
        {"cs2", {}, "cs2"},
        {"cs2x.exe", {}, std::nullopt},
        {"cs2.exe ", {}, std::nullopt},
        {"RocketLeague", {}, "rocket-league"},
        {"League of Legends.exe", {}, "league-of-legends"},
        {"FortniteClient-Win64-Shipping_EAC_EOS.exe", {}, std::nullopt},
        {"FortniteClient-Win64-Shipping_EasyAntiCheat_EOS.exe", {}, "fortnite"},
        {"discovery.exe", {}, "the-finals"},
        {"The Finals.exe", {}, "the-finals"},
        {"Diablo IV.exe", {}, "diablo-4"},
        {"FC25_x64.exe", {}, "fifa-25"},
        {"Brawlhalla.exe", {}, "brawlhalla"},
        // Minecraft's Java client, by its arguments.
        {"javaw.exe", minecraft_client, "minecraft"},
        {"JAVAW.EXE", minecraft_client, "minecraft"},
        {"javaw", {"-jar", "/opt/com.mojang/launcher.jar"}, "minecraft"},
        {"java", {"-Dminecraft.launcher.brand=custom", "Main"}, "minecraft"},
        {"java", {"-cp", "NET.MINECRAFT.CLIENT.jar"}, "minecraft"},
        {"java.exe", minecraft_client, std::nullopt},
        {"javaw.exe", {"-jar", "tools/report-builder.jar"}, std::nullopt},
        {"javaw.exe", {}, std::nullopt},
        // The arguments are read joined by single spaces.
        {"javaw.exe", {"mine", "craft"}, std::nullopt},
        {"javaw.exe", {"com.", "mojang"}, std::nullopt},
        // The launcher, by name alone.
        {"MinecraftLauncher.exe", {}, "minecraft"},
        {"minecraftlauncher", {}, "minecraft"},
        {"Minecraft.exe", {}, "minecraft"},
        {"minecraft", {}, std::nullopt},
        {"sleep", {"60"}, std::nullopt},
        {"", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(game_of_process(c.name, c.arguments), c.game) << "\"" << c.name << "\"";
    }
}

TEST(RunningGameRules, TheTableOfKnownGames) {
    const std::vector<std::string_view> keys = {
        "cs2",
        "csgo",
        "rocket-league",
        "league-of-legends",
        "valorant",
        "apex-legends",
        "fortnite",
        "gta-v",
        "dota2",
        "overwatch",
        "wow",
        "rust",
        "pubg",
        "among-us",
        "warzone",
        "destiny2",
        "elden-ring",
        "roblox",
        "the-finals",
        "marvel-rivals",
        "lethal-company",
        "palworld",
        "helldivers-2",
        "tarkov",
        "starcraft-2",
        "hearthstone",
        "diablo-4",
        "path-of-exile",
        "ff14",
        "deadlock",
        "war-thunder",
        "world-of-tanks",
        "fifa-25",
        "fifa-24",
        "cyberpunk-2077",
        "witcher-3",
        "skyrim",
        "fall-guys",
        "smite",
        "paladins",
        "brawlhalla",
    };
    std::vector<std::string_view> listed;
    std::size_t names = 0;
    for (const auto& game : known_games()) {
        listed.push_back(game.key);
        names += game.process_names.size();
        // Every listed name answers its own row: no name is shadowed by an
        // earlier row.
        for (const auto name : game.process_names) EXPECT_EQ(game_of_process(name, {}), game.key) << name;
    }
    EXPECT_EQ(listed, keys);
    EXPECT_EQ(names, 73u);
}

// The detection reads /proc right after a process is started: the helper
// hands a process over only once /proc shows the command line it was given,
// which the kernel sets a moment after posix_spawn returns (often enough to
// be seen empty once in a few starts).
TEST(NamedProcessStart, ProcShowsTheGivenCommandLineAtOnce) {
    for (int i = 0; i < 40; ++i) {
        const std::vector<std::string> argv = {"C:\\Games\\Game" + std::to_string(i) + ".exe", "60"};
        test::NamedProcess process("/bin/sleep", argv);
        EXPECT_EQ(test::proc_command_line(process.pid()), argv[0] + '\0' + argv[1] + '\0') << "start " << i;
    }
}

// Every real process of this test, started one case at a time: processes
// are visible machine-wide, so the cases (and the "nothing runs" answer) stay
// in one test that no other test runs beside.
class RunningGameProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        // The detection reads every process of the machine: two test runs at
        // once would see each other's game-named processes, so these tests
        // take their turn machine-wide.
        machine_turn_ = ::open("/tmp/qzn-running-game-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (machine_turn_ >= 0) ::flock(machine_turn_, LOCK_EX);
        home_ = fs::temp_directory_path() / ("qzn-games-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_ / "data");
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        backend_ = std::make_unique<Backend>();
    }
    void TearDown() override {
        backend_.reset();
        fs::remove_all(home_);
        if (machine_turn_ >= 0) ::close(machine_turn_);
    }

    json detect() {
        auto r = test::call(*backend_, "detect_running_game", nullptr);
        EXPECT_TRUE(r.ok) << r.error();
        return r.value;
    }

    fs::path home_;
    std::unique_ptr<Backend> backend_;
    int machine_turn_ = -1;
};

TEST_F(RunningGameProcesses, FoundByTheirCommandLines) {
    // A game installed under a folder and started by its path, as a launcher
    // does: argv[0] is the whole path.
    const auto installed = home_ / "Counter Strike 2" / "game" / "CS2.EXE";
    fs::create_directories(installed.parent_path());
    fs::create_symlink("/bin/sleep", installed);
    const std::string sleep = "/bin/sleep";
    const std::string bash = "/bin/bash";
    // bash keeps the command line it was given while its child sleeps.
    auto java = [](const char* name, std::vector<std::string> arguments) {
        std::vector<std::string> argv = {name, "-c", "sleep 60; :", "jvm"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    };
    const std::vector<std::string> client = {"-cp", "libraries/client.jar", "net.minecraft.client.main.Main"};
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> argv;
        json game;
    };
    const Case cases[] = {
        {"upper-case name", sleep, {"CS2.EXE", "60"}, "cs2"},
        {"started by its path", installed.string(), {installed.string(), "60"}, "cs2"},
        {"a Windows path under Wine",
         sleep,
         {"C:\\Program Files (x86)\\Steam\\steamapps\\common\\Counter-Strike Global "
          "Offensive\\game\\bin\\win64\\cs2.exe",
          "60"},
         "cs2"},
        {"a name longer than the kernel's 15-character comm",
         sleep,
         {"Z:\\home\\kai\\Games\\Fortnite\\FortniteClient-Win64-Shipping.exe", "60"},
         "fortnite"},
        {"a near name", sleep, {"cs2x.exe", "60"}, nullptr},
        {"any program named discovery.exe", sleep, {"/usr/local/bin/discovery.exe", "60"}, "the-finals"},
        {"the windowed Java runtime with the game", bash, java("javaw.exe", client), "minecraft"},
        {"the console Java runtime with the game", bash, java("java.exe", client), nullptr},
        {"the windowed Java runtime with another program", bash, java("javaw.exe", {"-jar", "report.jar"}), nullptr},
        {"the launcher",
         sleep,
         {"C:\\XboxGames\\Minecraft Launcher\\Content\\MinecraftLauncher.exe", "60"},
         "minecraft"},
        {"the launcher's other name", sleep, {"minecraft.exe", "60"}, "minecraft"},
    };
    EXPECT_EQ(detect(), nullptr) << "a known game already runs on this machine";
    for (const auto& c : cases) {
        {
            test::NamedProcess process(c.program, c.argv);
            EXPECT_EQ(detect(), c.game) << c.what;
        }
        EXPECT_EQ(detect(), nullptr) << "after " << c.what;
    }

    // The game snap asks the same detection once its file is written.
    const auto [xvfb, display] = test::start_xvfb("1280x720x24");
    ASSERT_GT(xvfb, 0) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    auto snap = [&] {
        auto r = test::call(*backend_, "capture_game_snap", nullptr);
        EXPECT_TRUE(r.ok) << r.error();
        return r.value;
    };
    EXPECT_EQ(snap()["game"], nullptr);
    {
        test::NamedProcess game(sleep, {"C:\\Games\\EldenRing.exe", "60"});
        const auto taken = snap();
        EXPECT_EQ(taken["game"], "elden-ring");
        EXPECT_EQ(taken["width"], 1280);
        EXPECT_TRUE(fs::exists(taken["path"].get<std::string>()));
    }
    test::stop_xvfb(xvfb);
}

}  // namespace
}  // namespace qzn
