// Game log reading: the shooters' markers and the Minecraft categories as
// tables of lines, the line and timestamp rules, and the commands through
// the dispatch on files the page may reach.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "competition/game_logs.hpp"
#include "platform/file_scope.hpp"
#include "support/call.hpp"

namespace qzn::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPathNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";

// kills, deaths, assists, headshots, matches_detected, log_lines
json counts(const GameLogStats& s) {
    // The arrays expected by ShooterMarkers follow this order, so a field moved here shifts what
    // each row there means. The six numbers in braces become a JSON array.
    return {s.kills, s.deaths, s.assists, s.headshots, s.matches_detected, s.log_lines};
}

TEST(GameLogText, ShooterMarkers) {
    struct Case {
        ShooterGame game;
        const char* text;
        json expected;  // kills, deaths, assists, headshots, matches, lines
    };
    // One Cs2 kill line adds to both kills and deaths, so three of them give 3 and 3. A line
    // holding a kill and an assist counts the kill alone. In Apex, kill_count=3 is one kill,
    // whatever its number, and a headshot on a death line is not counted. In Valorant,
    // Headshot=TRUE does not count, and true beside True on one line gives 1, not 2.
    const Case cases[] = {
        {ShooterGame::Cs2, "Player killed Bot with ak47 (headshot)", {1, 1, 0, 1, 0, 1}},
        {ShooterGame::Cs2, "PLAYER KILLED BOT WITH AK47 (HEADSHOT)", {1, 1, 0, 1, 0, 1}},
        {ShooterGame::Cs2, "a killed b with x\na killed c with x\nb killed a with y", {3, 3, 0, 0, 0, 3}},
        {ShooterGame::Cs2, "\"A\" assisted killing \"B\"", {0, 0, 1, 0, 0, 1}},
        {ShooterGame::Cs2, "a killed b with x, c assisted killing b", {1, 1, 0, 0, 0, 1}},
        {ShooterGame::Cs2, "killed with", {0, 0, 0, 0, 0, 1}},  // the markers hold their spaces
        {ShooterGame::Cs2, "MatchStatus: Score: 13:7 on map", {0, 0, 0, 0, 1, 1}},
        {ShooterGame::Apex, "PLAYER_KILLED headshot", {0, 1, 0, 0, 0, 1}},
        {ShooterGame::Apex, "Player_Kill assist", {1, 0, 1, 0, 0, 1}},
        {ShooterGame::Apex, "kill_count=3 headshot\nplayer_death\nMATCH_COMPLETE", {1, 1, 0, 1, 1, 3}},
        {ShooterGame::Fortnite, "eliminated", {0, 0, 0, 0, 0, 1}},
        {ShooterGame::Fortnite, "Eliminated Headshot Killed by", {1, 1, 0, 1, 0, 1}},
        {ShooterGame::Fortnite, "LogAthena: Assist\nLogAthena: VictoryRoyale\nMatch end", {0, 0, 1, 0, 2, 3}},
        {ShooterGame::Valorant, "LogAresInventory Kill Headshot=TRUE", {1, 0, 0, 0, 0, 1}},
        {ShooterGame::Valorant, "LogAresInventory Kill Headshot=true Headshot=True", {1, 0, 0, 1, 0, 1}},
        {ShooterGame::Valorant, "LogAres: PlayerDeath Assist\nLogAresMatchEnd", {0, 1, 1, 0, 1, 2}},
        {ShooterGame::Valorant, "", {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Whole arrays are compared, so a marker that also raises a count it should leave alone
        // fails the row.
        EXPECT_EQ(counts(parse_shooter_log(c.game, c.text)), c.expected);
    }
}

TEST(GameLogText, LinesAndTimestamps) {
    struct Case {
        const char* text;
        std::uint32_t lines;
        std::optional<std::string> first;
        std::optional<std::string> last;
    };
    // A final line feed starts no further line, but an empty line between two others counts. A
    // timestamp is whatever stands between an opening bracket, with only blanks before it, and the
    // first closing one. Its text is not checked as a time, so "[]" gives an empty string, which
    // differs from no timestamp. An unclosed bracket is passed over: 10:00 stays first and 11:00
    // becomes last.
    const Case cases[] = {
        {"", 0, std::nullopt, std::nullopt},
        {"word\n", 1, std::nullopt, std::nullopt},
        {"word\r\nother", 2, std::nullopt, std::nullopt},
        {"a\n\nb", 3, std::nullopt, std::nullopt},
        {"[12:00:01] text", 1, "12:00:01", "12:00:01"},
        {"x [12:00:01]", 1, std::nullopt, std::nullopt},
        {"  \t[10:00] a\n[ no close\n[11:00] b\n", 3, "10:00", "11:00"},
        {"[] empty\n[]", 2, "", ""},
        {"[a]b] c", 1, "a", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto stats = parse_shooter_log(ShooterGame::Cs2, c.text);
        EXPECT_EQ(stats.log_lines, c.lines);
        EXPECT_EQ(stats.first_timestamp, c.first);
        EXPECT_EQ(stats.last_timestamp, c.last);
    }
    // A carriage return is dropped only before a line feed.
    std::vector<std::string> seen;
    for_each_log_line("a\r\nb\r", [&](std::string_view line) { seen.emplace_back(line); });
    // The lines themselves are compared, since a count of two would not show whether the last
    // carriage return was kept.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b\r"}));
}

TEST(GameLogText, MinecraftCategoriesAndSessionLength) {
    struct Case {
        const char* text;
        json expected;  // deaths, mob_kills, advancements, chat_messages, session_minutes
    };
    const Case cases[] = {
        {"[10:00:00] [Server thread/INFO]: Steve has made the advancement [Diamonds!]", {0, 0, 1, 0, 0}},
        {"[10:00:00] [Render thread/INFO]: [CHAT] <Alex> I died lol", {0, 0, 0, 1, 0}},
        {"[10:00:00] [Server thread/INFO]: Zombie was killed by Steve", {1, 0, 0, 0, 0}},
        {"[10:00:00] [Server thread/INFO]: Steve slew a Creeper", {0, 1, 0, 0, 0}},
        {"[10:00:00] [Worker/INFO]: Steve slew a Creeper", {0, 0, 0, 0, 0}},
        {"Steve fell from a high place\nSteve DROWNED", {2, 0, 0, 0, 0}},
        {"[10:05:00] a\n[11:20:59] b", {0, 0, 0, 0, 75}},
        {"[23:50:00] a\n[00:10:00] b", {0, 0, 0, 0, 0}},
        {"[start] a\n[01:30:00] b", {0, 0, 0, 0, 90}},
        {"[01:30:00] a\n[end] b", {0, 0, 0, 0, 0}},
        {"[+1:+5] a\n[2:05] b", {0, 0, 0, 0, 60}},
        {"[10:00:00] only one", {0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto s = parse_minecraft_text(c.text);
        EXPECT_EQ((json{s.deaths, s.mob_kills, s.advancements, s.chat_messages, s.session_minutes}), c.expected);
    }
    // Hours that do not fit 32 bits give no value. The largest that fit still do, and their
    // product, 257,698,037,700 minutes, needs the 64-bit result.
    EXPECT_EQ(clock_minutes("99999999999:1"), std::nullopt);
    EXPECT_EQ(clock_minutes("4294967295:0"), std::uint64_t{4294967295} * 60);
}

class GameLogCommandsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("qzn-game-logs-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        // Without this grant the commands would answer kPathNotPicked for the files made below,
        // before reading them.
        backend_->runtime.states.find<FileScope>()->allow_tree(folder_);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        BackendTest::TearDown();
    }
    std::string file(const std::string& name, const std::string& content) {
        const auto path = folder_ / name;
        // Binary mode keeps carriage returns and broken UTF-8 as given. The unnamed stream closes
        // at the end of this statement, so the content is on file before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    json parse(const std::string& game, const std::string& path) {
        return ok("parse_game_log", {{"game", game}, {"logPath", path}});
    }
    std::string parse_error(const std::string& game, const std::string& path) {
        return err("parse_game_log", {{"game", game}, {"logPath", path}});
    }
    fs::path folder_;
};

TEST_F(GameLogCommandsTest, ParseGameLogPicksTheReaderByName) {
    const auto log = file("cs.log", "[L 01] a killed b with x (headshot)\r\n[L 02] MatchStatus: Score: 1:0\n");
    const auto reply = parse("CS:GO", log);
    // Comparing the dumped text fixes the order of the keys as well as the values, and shows that
    // the reply carries the short name, not the one asked for.
    EXPECT_EQ(reply.dump(),
              R"({"game":"cs2","kills":1,"deaths":1,"assists":0,"headshots":1,"matches_detected":1,"log_lines":2,)"
              R"("first_timestamp":"L 01","last_timestamp":"L 02"})");
    EXPECT_EQ(parse("Apex-Legends", log)["game"], "apex");
    // Names are lowercased but not trimmed: the space in this answer is the one that was passed
    // in.
    EXPECT_EQ(parse_error(" cs2", log), "unknown_game: cs2");
    EXPECT_EQ(parse_error("Minecraft", log), "unknown_game:minecraft");
    // An unreadable file is answered before the game is looked at.
    EXPECT_EQ(parse_error("minecraft", (folder_ / "missing.log").string()), "read_failed:No such file or directory");
    // 0xC3 opens a two-byte character and "(" cannot continue it. The valid first line earns no
    // partial counts: the whole file is refused.
    const auto broken = file("broken.log", "a killed b with x\n\xC3(\n");
    EXPECT_EQ(parse_error("cs2", broken), "read_failed:stream did not contain valid UTF-8");
    EXPECT_EQ(parse_error("minecraft", broken), "read_failed:stream did not contain valid UTF-8");
    // The file ends after two bytes of a three-byte character, which only a check at the end of
    // the input can notice.
    EXPECT_EQ(parse_error("cs2", file("cut.log", "ok \xE2\x82")), "read_failed:stream did not contain valid UTF-8");
    EXPECT_EQ(parse_error("cs2", folder_.string()), "read_failed:Is a directory");
}

TEST_F(GameLogCommandsTest, OnlyLogsThePageMayReachAreRead) {
    // This log exists, is readable and sits beside the granted folder, so only the scope can be
    // the reason for its refusal.
    const auto outside = fs::temp_directory_path() / ("qzn-outside-" + std::to_string(::getpid()) + ".log");
    std::ofstream(outside) << "a killed b with x\n";
    for (const std::string& path : {outside.string(), std::string(""), std::string("/etc/passwd")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(parse_error("cs2", path), kPathNotPicked);
        EXPECT_EQ(err("mc_parse_log", {{"logPath", path}}), kPathNotPicked);
    }
    // TearDown removes only folder_, so this file has to be deleted here.
    fs::remove(outside);
}

TEST_F(GameLogCommandsTest, MinecraftLogOfAFile) {
    const auto log = file("latest.log",
                          "[10:05:00] [Server thread/INFO]: Steve joined the game\n"
                          "[10:30:12] [Server thread/INFO]: Steve was slain by Zombie\n"
                          "[11:20:59] [Server thread/INFO]: <Steve> [CHAT] gg\n");
    EXPECT_EQ(ok("mc_parse_log", {{"logPath", log}}).dump(),
              R"({"deaths":1,"mob_kills":0,"advancements":0,"chat_messages":1,"session_minutes":75,)"
              R"("first_timestamp":"10:05:00","last_timestamp":"11:20:59","log_lines":3})");
    EXPECT_EQ(err("mc_parse_log", {{"logPath", (folder_ / "none.log").string()}}),
              "read_failed:No such file or directory");
}

TEST_F(GameLogCommandsTest, LinesAcrossReadBlocksAndOverlongLines) {
    // A carriage return and line feed split between two read blocks, and a
    // line far longer than what a reader holds, searched by its start.
    std::string text(64 * 1024 - 1, 'x');
    text += "\r\n[09:00] a killed b with x\n[";
    // The closing bracket and the kill come after 3 MiB, beyond the part that is searched. The
    // line still counts as the third, but adds no kill and leaves the last timestamp at 09:00.
    text += std::string(3 * 1024 * 1024, 'y');
    text += "] c killed d with z\n";
    const auto reply = parse("cs2", file("long.log", text));
    EXPECT_EQ(reply["log_lines"], 3);
    EXPECT_EQ(reply["kills"], 1);
    EXPECT_EQ(reply["first_timestamp"], "09:00");
    EXPECT_EQ(reply["last_timestamp"], "09:00");
}

TEST_F(GameLogCommandsTest, SaveMatchChecksItsRowsAndStoresNothing) {
    const json row = {{"raw_text", "K 1"}, {"kills", 1}, {"assists", 0}, {"deaths", 2}};
    // Rows are taken in two forms, an object with named fields or an array of exactly five values,
    // whose last may be null.
    const json good = {{"token", "anything"},
                       {"game", "cs2"},
                       {"capturedAt", 1766188800000},
                       {"imagePath", "/tmp/x.png"},
                       {"rows", {row, json::array({"K 2", 2, 0, 1, nullptr})}}};
    EXPECT_EQ(ok("stats_save_match", good), nullptr);
    // Each case changes one field of a copy of the accepted arguments, so that field alone
    // explains the refusal.
    auto with = [&](const char* key, json value) {
        auto args = good;
        args[key] = std::move(value);
        return args;
    };
    // Arrays of four and six values miss the five on either side. Kills must be a whole number
    // from 0 that fits 32 bits, so 4294967296 is the first one too large, and leaving them out is
    // refused too.
    const json refused[] = {
        with("rows", json::array({json::array({"K", 1, 2, 3})})),
        with("rows", json::array({json::array({"K", 1, 2, 3, 4, 5})})),
        with("rows", json::array({json{{"raw_text", "K"}, {"kills", -1}, {"assists", 0}, {"deaths", 0}}})),
        with("rows", json::array({json{{"raw_text", "K"}, {"kills", 1.5}, {"assists", 0}, {"deaths", 0}}})),
        with("rows", json::array({json{{"raw_text", "K"}, {"kills", 4294967296}, {"assists", 0}, {"deaths", 0}}})),
        with("rows", json::array({json{{"raw_text", "K"}, {"assists", 0}, {"deaths", 0}}})),
        with("capturedAt", -1),
        with("capturedAt", 1.5),
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args.dump());
        EXPECT_NE(err("stats_save_match", args).find("invalid args `"), std::string::npos);
    }
}

}  // namespace
}  // namespace qzn::test
