#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "streaming/ffmpeg_install.hpp"
#include "streaming_support.hpp"
#include "support/call.hpp"
#include "support/stand_in_programs.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInstallByHand =
    "FFmpeg est introuvable : installe le paquet ffmpeg (apt install ffmpeg), puis relance Qu3nzo.";

// A shell program at `path` that ends with `code`.
void write_program(const fs::path& path, int code) {
    // The tool folder does not exist in a fresh data home, so it is made on the first write.
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement. A file still open for writing
    // could not be executed on Linux.
    std::ofstream(path) << "#!/bin/sh\nexit " << code << "\n";
    // Without the execute bit the program would fail to start instead of giving its exit code.
    fs::permissions(path, fs::perms::owner_all);
}

// Tells an unset PATH from an empty one, which getenv reports differently.
std::string path_now() {
    const char* p = std::getenv("PATH");
    return p ? p : "<unset>";
}

TEST(ToolFolder, PrependsTheFolderOnlyWhenPathDoesNotBeginWithIt) {
    test::PrivateDataHome home;
    const auto folder = app_bin_dir();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, home.root() / "com.quenzo.app" / "bin");
    const std::string ours = folder->string();
    struct Case {
        const char* label;
        std::optional<std::string> before;
        std::string after;
    };
    // The folder counts as present only if the first entry equals it byte for byte, so a trailing
    // slash or a later mention still gets it put in front, and the old entries stay. The letter
    // case row changes the second character, turning /tmp/a into /Xmp/a. With PATH unset or empty
    // no colon is added, since an empty entry would mean the current folder. A PATH that is not
    // UTF-8 is replaced as a whole.
    const Case cases[] = {
        {"already first", ours + ":/usr/bin", ours + ":/usr/bin"},
        {"alone already", ours, ours},
        {"other letter case", "/X" + ours.substr(2) + ":/usr/bin", ours + ":/X" + ours.substr(2) + ":/usr/bin"},
        {"trailing slash", ours + "/:/usr/bin", ours + ":" + ours + "/:/usr/bin"},
        {"further down", "/usr/bin:" + ours, ours + ":/usr/bin:" + ours},
        {"unset", std::nullopt, ours},
        {"empty", "", ours},
        {"not UTF-8", "/usr/\xff:/bin", ours},
    };
    // The folder has to exist, or the call would leave PATH as it is and the rows that expect a
    // change would fail.
    fs::create_directories(*folder);
    for (const auto& c : cases) {
        // PATH is set anew for each row, because the call under test changes it.
        test::ScopedEnv path("PATH", c.before);
        prepend_app_bin_dir_to_path();
        EXPECT_EQ(path_now(), c.after) << c.label;
    }
}

TEST(ToolFolder, LeavesPathAloneWithoutTheFolderOrAHome) {
    test::PrivateDataHome home;
    test::ScopedEnv path("PATH", "/usr/bin:/bin");
    prepend_app_bin_dir_to_path();  // the folder does not exist yet
    EXPECT_EQ(path_now(), "/usr/bin:/bin");
    // A file in its place is no folder either.
    fs::create_directories(app_bin_dir()->parent_path());
    std::ofstream(*app_bin_dir()) << "x";
    prepend_app_bin_dir_to_path();
    EXPECT_EQ(path_now(), "/usr/bin:/bin");

    // The data folder is looked for under HOME when XDG_DATA_HOME is unset, so both must go before
    // there is no tool folder to name.
    test::ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
    test::ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_FALSE(app_bin_dir());
    prepend_app_bin_dir_to_path();
    EXPECT_EQ(path_now(), "/usr/bin:/bin");
}

TEST(ToolFolder, InstallLogIsCutOnACharacterBoundary) {
    const std::string mark = "\n... [tronqué]";
    // In UTF-8 the é takes two bytes, which makes 15 and not 14.
    EXPECT_EQ(mark.size(), 15U);
    struct Case {
        const char* label;
        std::string text;
        std::string expected;
    };
    const std::string a4096(4096, 'a');
    // The limit of 4096 counts bytes of the text, and the mark comes on top. A text of exactly
    // that size gets no mark. After 4095 letters an é would end at byte 4097, so the cut moves
    // back to 4095; after 4094 it ends exactly at the limit and stays.
    const Case cases[] = {
        {"empty", "", ""},
        {"exactly the limit", a4096, a4096},
        {"5000 bytes", std::string(5000, 'b'), std::string(4096, 'b') + mark},
        {"one byte over", a4096 + "z", a4096 + mark},
        // "é" takes bytes 4095 and 4096: it goes whole.
        {"character across the limit", std::string(4095, 'a') + "é" + "tail", std::string(4095, 'a') + mark},
        {"character ending at the limit", std::string(4094, 'a') + "é" + "tail", std::string(4094, 'a') + "é" + mark},
    };
    for (const auto& c : cases) EXPECT_EQ(truncate_install_log(c.text), c.expected) << c.label;
    // 4096 bytes of text and 15 of the mark.
    EXPECT_EQ(truncate_install_log(std::string(5000, 'b')).size(), 4111U);
}

class FfmpegInstallTest : public test::BackendTest {
protected:
    // As a member it is in place before SetUp runs and lasts until the test ends, so a tool folder
    // in the real data home cannot affect the result.
    test::PrivateDataHome home;
};

TEST_F(FfmpegInstallTest, TheSystemEncoderAnswersAlreadyInstalled) {
    // The distribution's ffmpeg, found through PATH.
    const auto reply = ok("ffmpeg_install_auto");
    EXPECT_EQ(reply.dump(), json({{"success", true},
                                  {"method", "already-installed"},
                                  {"message", "FFmpeg est déjà installé sur ce système."},
                                  {"log", ""},
                                  {"manual_download_url", nullptr}})
                                .dump());
    EXPECT_FALSE(fs::exists(*app_bin_dir()));  // nothing was installed
}

TEST_F(FfmpegInstallTest, MissingOrBrokenEncoderPointsToThePackage) {
    test::StandInPrograms programs(test::StandInPrograms::Place::Only);
    const auto tool = *app_bin_dir() / "ffmpeg";
    struct Case {
        const char* label;
        std::optional<int> on_path;  // exit code of a PATH ffmpeg, none: absent
        std::optional<int> in_tool_folder;
        bool available;
        std::vector<std::string> log_lines;
    };
    // A copy on PATH that fails does not end the search: the tool folder is tried next. The log
    // tells apart a program that could not be started, one that is absent and one that ran but
    // returned an error code, and it ends with the tool folder's path.
    const Case cases[] = {
        {"none anywhere",
         std::nullopt,
         std::nullopt,
         false,
         {"→ ffmpeg -version : lancement impossible (No such file or directory)", "→ " + tool.string() + " : absent",
          "→ dossier d'outils : " + tool.parent_path().string()}},
        {"PATH copy fails, tool folder works", 1, 0, true, {}},
        {"tool folder only", std::nullopt, 0, true, {}},
        {"both fail",
         1,
         3,
         false,
         {"→ ffmpeg -version : code 1", "→ " + tool.string() + " -version : code 3",
          "→ dossier d'outils : " + tool.parent_path().string()}},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        // Both copies are removed first, so a row does not find the programs of the one before it.
        // The error code takes the case where there was nothing to remove.
        fs::remove(programs.folder() / "ffmpeg", ec);
        fs::remove(tool, ec);
        if (c.on_path) write_program(programs.folder() / "ffmpeg", *c.on_path);
        if (c.in_tool_folder) write_program(tool, *c.in_tool_folder);
        // The plain check and the command have to agree on whether an encoder works.
        EXPECT_EQ(ffmpeg_available(), c.available) << c.label;
        const auto reply = ok("ffmpeg_install_auto");
        if (c.available) {
            EXPECT_EQ(reply["method"], "already-installed") << c.label;
            continue;
        }
        std::string log;
        // The last line ends with a line break too.
        for (const auto& line : c.log_lines) log += line + "\n";
        EXPECT_EQ(reply.dump(), json({{"success", false},
                                      {"method", "manual"},
                                      {"message", kInstallByHand},
                                      {"log", log},
                                      {"manual_download_url", "https://ffmpeg.org/download.html"}})
                                    .dump())
            << c.label;
    }
}

TEST_F(FfmpegInstallTest, TheBuildsPageIsASetting) {
    // The address is given only in the reply for a missing encoder; it is null when one is found.
    // So ffmpeg has to be out of reach.
    test::StandInPrograms programs(test::StandInPrograms::Place::Only);
    auto settings = Settings::from_environment();
    settings.ffmpeg_builds_page = "https://builds.example.test/ffmpeg/builds/";
    const std::string url = database().url();
    // The settings are handed over when a back end is built, so the fixture's one is replaced. The
    // address of the database is copied into the function, which then needs nothing from this
    // scope.
    backend_ = std::make_unique<Backend>([url] { return url; }, 2, settings);
    EXPECT_EQ(ok("ffmpeg_install_auto")["manual_download_url"], "https://builds.example.test/ffmpeg/builds/");
}

}  // namespace
}  // namespace qzn
