// Scoreboard reading: the label and score rules as tables, the reply by
// game, and the real Tesseract on a rendered screenshot through the
// dispatch, with stand-ins for a missing, failing or hanging program.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "competition/scoreboard_ocr.hpp"
#include "platform/file_scope.hpp"
#include "support/call.hpp"
#include "support/stand_in_programs.hpp"
#include "support/source_paths.hpp"

namespace qzn::test {
namespace {

namespace fs = std::filesystem;

// Compared as a whole with the error, so a change of wording in the application has to be made
// here too. A refused path gets this same text whether or not the file exists.
constexpr const char* kPathNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";

// Built from the source directory, so the tests do not depend on the directory they are started
// in.
const fs::path kFixture = fs::path(qzn::test::source_dir()) / "tests/competition/fixtures/scoreboard.png";

// The text is cut at white space, ":" and "|". A piece is compared with the label by its letters
// and digits alone, without regard to case, and the number is then taken from the first later
// piece that has digits. At most three digits count: "12/3" gives 123, while 1234 gives nothing.
TEST(ScoreboardText, TheNumberAfterALabel) {
    struct Case {
        const char* text;
        const char* label;
        std::optional<std::uint32_t> number;
    };
    const Case cases[] = {
        {"K 12", "K", 12},
        {"K: 12", "K", 12},
        {"(K) 12", "K", 12},
        {"K. 12", "K", 12},
        {"K12", "K", std::nullopt},         // its label form is "k12"
        {"K / 12", "K", 12},                // a piece without digits is passed over
        {"K 1000 K 5", "K", std::nullopt},  // four digits, and the later K is never looked at
        {"K 1234", "K", std::nullopt},
        {"K 007", "K", 7},
        {"K 12/3", "K", 123},          // the digits of the whole piece
        {"K/D 4", "K", std::nullopt},  // "kd" is no label K
        {"k 7", "K", 7},
        {"Kills: 7", "kills", 7},  // ":" splits the piece
        {"Kills|9", "kills", 9},
        {"K\n\t12", "K", 12},
        {"K", "K", std::nullopt},
        {"K D A", "K", std::nullopt},
        {"", "K", std::nullopt},
        {"ÉLIMINATIONS 4", "éliminations", 4},
    };
    for (const auto& c : cases) {
        // The expectations do not stop the loop, so each failure has to name its row.
        SCOPED_TRACE(std::string(c.text) + " / " + c.label);
        EXPECT_EQ(ocr_number_after_label(c.text, c.label), c.number);
    }
}

// A score is one word made of exactly two numbers around a separator, each at most 30, and it is
// rewritten with ":" and without leading zeros. A word that fails does not end the search: the
// number too large to hold in "99999999999999999999-1" is passed over and "4-4" is found.
TEST(ScoreboardText, TheRoundScore) {
    struct Case {
        const char* text;
        std::optional<std::string> score;
    };
    const Case cases[] = {
        {"13-7", "13:7"},
        {"13:07", "13:7"},
        {"07-03", "7:3"},
        {"30-30", "30:30"},
        {"31-2", std::nullopt},
        {"1-2-3", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"+3-2", "3:2"},
        {"-3", std::nullopt},
        {"K/D", std::nullopt},
        {"Round 3:2 score 10-5", "10:5"},  // every word with "-" before any with ":"
        {"10:5 then 3-2", "3:2"},
        {"12/4", "12:4"},
        {"99999999999999999999-1 4-4", "4:4"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ocr_find_score(c.text), c.score);
    }
}

// For cs2 only the letters K, D and A are looked up, while apex tries the words first. The game
// comes back in lower case, and a value that is not found is null. In "K D A\n12 3 5" the label D
// passes over A, which has no digits, and also ends at 12.
TEST(ScoreboardText, TheLabelsDependOnTheGame) {
    struct Case {
        const char* game;
        const char* text;
        json expected;  // game, kills, deaths, assists, score
    };
    const Case cases[] = {
        // Each label takes the first number after it.
        {"cs2", "K D A\n12 3 5", {"cs2", 12, 12, 12, nullptr}},
        {"CS2", "K 12 D 3 A 5 13-7", {"cs2", 12, 3, 5, "13:7"}},
        {"CS:GO", "K 1 D 2 A 3", {"cs:go", 1, 2, 3, nullptr}},
        {"Valorant", "K 4 D 5 A 6", {"valorant", 4, 5, 6, nullptr}},
        // The short labels skip the words; the word labels fall back to the letters.
        {"cs2", "Kills 9 K 2", {"cs2", 2, nullptr, nullptr, nullptr}},
        {"apex", "Kills 9 K 2", {"apex", 9, nullptr, nullptr, nullptr}},
        {"apex", "K 2", {"apex", 2, nullptr, nullptr, nullptr}},
        {"apex", "Kills: 7", {"apex", 7, nullptr, nullptr, nullptr}},
        // Not trimmed: "cs2 " is another game.
        {"cs2 ", "Kills 9 K 2", {"cs2 ", 9, nullptr, nullptr, nullptr}},
        {"", "deaths 3 assists 1", {"", nullptr, 3, 1, nullptr}},
        {"cs2", "", {"cs2", nullptr, nullptr, nullptr, nullptr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.game) + " / " + c.text);
        const auto reply = record_value(ocr_scoreboard_reply(c.game, c.text));
        // Five values that are not key and value pairs make a JSON array on both sides, so one
        // comparison covers the whole row.
        EXPECT_EQ((json{reply["game"], reply["kills"], reply["deaths"], reply["assists"], reply["score"]}), c.expected);
        // The text is returned as it came, before any splitting or change of case.
        EXPECT_EQ(reply["raw_text"], c.text);
        EXPECT_EQ(reply["tesseract_available"], true);
    }
    // Even an empty text gives every key, with null for what was not read. The lookups above rely
    // on this, as operator[] on a const json must not be given a missing key.
    const auto empty = record_value(ocr_scoreboard_reply("cs2", ""));
    std::vector<std::string> keys;
    for (const auto& [key, value] : empty.items()) keys.push_back(key);
    // Comparing vectors fixes the order as well as the names. Sorted keys would begin with
    // "assists", so the reply has to keep its insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"game", "kills", "deaths", "assists", "score", "raw_text",
                                              "tesseract_available"}));
}

class ScoreboardOcrTest : public BackendTest {
protected:
    // The base class goes first because the next line already needs backend_. Without the
    // permission for the fixture, each scan of it would end in kPathNotPicked before any program
    // is run.
    void SetUp() override {
        BackendTest::SetUp();
        backend_->runtime.states.find<FileScope>()->allow_file(kFixture);
    }
    json scan(const fs::path& image, const std::string& game = "cs2") {
        return ok("ocr_scoreboard", {{"imagePath", image.string()}, {"game", game}});
    }
    // Takes a string rather than a path, so that options, addresses and the empty string reach the
    // command unchanged.
    std::string scan_error(const std::string& image) {
        return err("ocr_scoreboard", {{"imagePath", image}, {"game", "cs2"}});
    }
};

TEST_F(ScoreboardOcrTest, TesseractReadsTheRenderedScoreboard) {
    const auto reply = scan(kFixture);
    EXPECT_EQ(reply["game"], "cs2");
    EXPECT_EQ(reply["kills"], 12);
    EXPECT_EQ(reply["deaths"], 3);
    EXPECT_EQ(reply["assists"], 5);
    EXPECT_EQ(reply["score"], "13:7");
    EXPECT_NE(reply["raw_text"].get<std::string>().find("Round"), std::string::npos) << reply.dump();
    EXPECT_EQ(reply["tesseract_available"], true);
}

TEST_F(ScoreboardOcrTest, TheVersionCheckNamesTheProgram) {
    const auto reply = ok("ocr_check_tesseract");
    EXPECT_EQ(reply["available"], true);
    // rfind from position 0 can match only at the start, so this is a prefix test. Another major
    // version of Tesseract fails it.
    EXPECT_EQ(reply["version"].get<std::string>().rfind("tesseract 5.", 0), 0u) << reply.dump();
    std::vector<std::string> keys;
    for (const auto& [key, value] : reply.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"available", "version"}));
}

TEST_F(ScoreboardOcrTest, OnlyAnImageThePageMayReachIsRead) {
    // A copy of the permitted image under another path: the content is the same, so only the path
    // can be the cause of the refusal. The process id keeps parallel runs apart.
    const auto outside = fs::temp_directory_path() / ("qzn-ocr-outside-" + std::to_string(::getpid()) + ".png");
    fs::copy_file(kFixture, outside, fs::copy_options::overwrite_existing);
    // Options and addresses would otherwise reach the program as arguments.
    for (const std::string& path :
         {outside.string(), std::string("--list-langs"), std::string("http://127.0.0.1:9/x.png"), std::string(""),
          std::string("/no/such/image.png")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(scan_error(path), kPathNotPicked);
    }
    // EXPECT_EQ does not leave the test on a mismatch, so the copy is removed in that case too.
    fs::remove(outside);
    // A picked file that is gone by now is Tesseract's to report.
    const auto gone = fs::temp_directory_path() / ("qzn-ocr-gone-" + std::to_string(::getpid()));
    fs::create_directories(gone);
    // The whole directory is permitted but shot.png is never created. The path check therefore
    // passes, and the error comes from the run, with the file name in it.
    backend_->runtime.states.find<FileScope>()->allow_tree(gone);
    const auto error = scan_error((gone / "shot.png").string());
    EXPECT_EQ(error.rfind("tesseract_failed:", 0), 0u) << error;
    EXPECT_NE(error.find("shot.png"), std::string::npos) << error;
    fs::remove_all(gone);
}

TEST_F(ScoreboardOcrTest, WithoutTesseractTheScanFailsAndTheCheckSaysSo) {
    // Nothing is added, so no tesseract can be found and starting it fails. The object has to stay
    // alive until the end of the test for this to hold.
    const StandInPrograms programs(StandInPrograms::Place::Only);
    EXPECT_EQ(scan_error(kFixture.string()), "tesseract_spawn_failed:No such file or directory");
    // A missing program is an error for the scan but an ordinary reply for the check, hence ok()
    // here.
    EXPECT_EQ(ok("ocr_check_tesseract"), (json{{"available", false}, {"version", nullptr}}));
}

TEST_F(ScoreboardOcrTest, AFailingRunAnswersItsErrorOutput) {
    const StandInPrograms programs(StandInPrograms::Place::Only);
    // The script fails whatever its arguments are, so it serves the scan and the version check
    // alike. The scan error keeps the final line break of the output.
    programs.add("tesseract", "printf 'Error, cannot read input file\\n' >&2; exit 1");
    EXPECT_EQ(scan_error(kFixture.string()), "tesseract_failed:Error, cannot read input file\n");
    EXPECT_EQ(ok("ocr_check_tesseract"), (json{{"available", false}, {"version", nullptr}}));
}

TEST_F(ScoreboardOcrTest, OutputIsDecodedAndTheVersionIsItsFirstLine) {
    const StandInPrograms programs(StandInPrograms::Place::Only);
    // Invalid bytes on standard output; the version line on standard error.
    programs.add(
        "tesseract",
        "if [ \"$1\" = --version ]; then printf '  tesseract 9.9 \\n more\\n' >&2; else printf 'K 4 \\377\\n'; fi");
    const auto reply = scan(kFixture);
    // The byte 0xFF, written as octal 377 in the script, cannot occur in UTF-8 and becomes U+FFFD,
    // the three bytes EF BF BD. The rest of the text survives, so K still gives 4.
    EXPECT_EQ(reply["raw_text"], "K 4 \xEF\xBF\xBD\n");
    EXPECT_EQ(reply["kills"], 4);
    // The version is found although standard output is empty, and the spaces around the first line
    // are trimmed.
    EXPECT_EQ(ok("ocr_check_tesseract"), (json{{"available", true}, {"version", "tesseract 9.9"}}));
}

TEST_F(ScoreboardOcrTest, AHangingRunIsStoppedAtItsTimeOut) {
    const StandInPrograms programs(StandInPrograms::Place::Only);
    // exec replaces the shell with sleep, so stopping the process stops the sleep itself and
    // leaves no child behind.
    programs.add("tesseract", "exec /bin/sleep 30");
    try {
        // Called directly rather than through the dispatch, to pass a limit of one second. The
        // message repeats that limit.
        read_scoreboard_image(kFixture.string(), "cs2", std::chrono::seconds(1));
        ADD_FAILURE() << "the run was not stopped";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "tesseract_failed:délai de 1 s dépassé");
    }
    // The check turns its own time-out into "not available" instead of throwing.
    EXPECT_EQ(record_value(check_tesseract(std::chrono::seconds(1))),
              (json{{"available", false}, {"version", nullptr}}));
}

}  // namespace
}  // namespace qzn::test
