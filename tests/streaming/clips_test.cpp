// Clip trimming, merging and upload with the real ffmpeg on small test
// clips, the paths the page may name, and the list file of a merge.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/file_scope.hpp"
#include "stream_support.hpp"
#include "streaming/clips.hpp"
#include "support/stand_in_programs.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using test::probe_codecs;
using test::probe_duration;
using test::StandInPrograms;

// One text is expected for a bad input and a bad output, in trim and in merge alike. A missing
// file gets it too, so the page cannot learn from the reply whether a path exists.
constexpr const char* kNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";

// Gives the tests a clip of three seconds and one of two, so merged lengths can be worked out: a
// and b make 5, a twice makes 6.
class ClipsTest : public test::StreamTest {
protected:
    void SetUp() override {
        // gtest calls only the most derived SetUp, so the base has to be run by hand here, before
        // the folder and clips are made.
        StreamTest::SetUp();
        // A folder with an apostrophe, inside the data folder the page may reach.
        folder_ = data_dir() / "l'équipe";
        // Both clips lie under the apostrophe, so a merge of them also puts the quoting of the
        // list file through the real ffmpeg.
        test::make_clip(folder_ / "a.mp4", 3);
        test::make_clip(folder_ / "b.mp4", 2);
    }
    // Arguments of the trim command. Both times are positions in the input in milliseconds: the
    // end is not a length, so 1000 and 2000 ask for one second.
    json trim(const fs::path& in, const fs::path& out, std::uint64_t start, std::uint64_t end) {
        return {{"inputPath", in.string()}, {"outputPath", out.string()}, {"startMs", start}, {"endMs", end}};
    }
    // Arguments of the merge command. The order of the inputs is the order in which the clips are
    // joined, and one path may appear twice.
    json merge(std::vector<std::string> inputs, const fs::path& out) {
        return {{"inputPaths", inputs}, {"outputPath", out.string()}};
    }
    fs::path folder_;
};

TEST_F(ClipsTest, TimesAndListLines) {
    struct Time {
        std::uint64_t ms;
        const char* text;
    };
    // The text is plain seconds with three decimals, padded with zeros and without minutes: 1
    // gives 0.001, not 0.1, and 62000 gives 62.000.
    for (const auto& t : {Time{0, "0.000"}, Time{1, "0.001"}, Time{250, "0.250"}, Time{1500, "1.500"},
                          Time{62000, "62.000"}, Time{90500, "90.500"}, Time{125250, "125.250"}}) {
        EXPECT_EQ(seconds_text(t.ms), t.text) << t.ms;
    }
    // Inside single quotes an apostrophe cannot be escaped, so the quote is closed, an escaped
    // apostrophe is put in, and the quote is opened again. The repeated path keeps its second
    // line, since dropping it would shorten the merged clip.
    EXPECT_EQ(build_concat_list({"/data/l'équipe/a.mp4", "/x/b.mp4", "/x/b.mp4"}),
              "file '/data/l'\\''équipe/a.mp4'\nfile '/x/b.mp4'\nfile '/x/b.mp4'\n");
}

TEST_F(ClipsTest, TrimKeepsTheRange) {
    const auto out = folder_ / "cut.mp4";
    EXPECT_EQ(ok("stream_clip_trim", trim(folder_ / "a.mp4", out, 1000, 2000)), out.string());
    EXPECT_THAT(probe_codecs(out), ::testing::ElementsAre("h264"));
    // Stream copy cuts on key frames (one a second here).
    EXPECT_GT(probe_duration(out), 0.9);
    // One second is asked for. With key frames a second apart a copied cut may take in up to about
    // a second more, which sets the upper bound at 2.1.
    EXPECT_LT(probe_duration(out), 2.1);
    // Into a fresh highlight path of the recordings folder.
    const auto highlight = ok("highlights_default_output_path", {{"label", "best"}}).get<std::string>();
    // A path handed out by the highlights command has to be accepted unchanged as the output of a
    // trim.
    EXPECT_EQ(ok("stream_clip_trim", trim(folder_ / "b.mp4", highlight, 0, 1000)), highlight);
    EXPECT_THAT(probe_codecs(highlight), ::testing::ElementsAre("h264"));
}

TEST_F(ClipsTest, TrimFailures) {
    fs::create_directories(recordings());
    std::ofstream(data_dir() / "notes.txt") << "not a video";
    // An empty range is refused like a reversed one: the end must lie strictly after the start.
    EXPECT_EQ(err("stream_clip_trim", trim(folder_ / "a.mp4", folder_ / "x.mp4", 1000, 1000)),
              "end_ms doit être supérieur à start_ms");
    EXPECT_EQ(err("stream_clip_trim", trim(folder_ / "a.mp4", folder_ / "x.mp4", 2000, 1000)),
              "end_ms doit être supérieur à start_ms");
    // The text file lies in the data folder and so passes the path check. The failure comes from
    // ffmpeg itself, and its exit code ends up in the message.
    EXPECT_EQ(err("stream_clip_trim", trim(data_dir() / "notes.txt", folder_ / "x.mp4", 0, 1000)),
              "ffmpeg_trim_failed: code Some(1)");
    // From here on ffmpeg cannot be found, so this has to follow the cases above that run the real
    // one.
    StandInPrograms nothing(StandInPrograms::Place::Only);
    EXPECT_EQ(err("stream_clip_trim", trim(folder_ / "a.mp4", folder_ / "x.mp4", 0, 1000)),
              "ffmpeg_not_found: program not found");
}

TEST_F(ClipsTest, MergeJoinsAndRemovesItsList) {
    const auto out = folder_ / "both.mp4";
    const auto a = (folder_ / "a.mp4").string();
    const auto b = (folder_ / "b.mp4").string();
    EXPECT_EQ(ok("stream_clip_merge", merge({a, b}, out)), out.string());
    // 3 + 2 seconds, with half a second of slack for how the container counts its length.
    EXPECT_NEAR(probe_duration(out), 5.0, 0.5);
    const auto twice = folder_ / "twice.mp4";
    EXPECT_EQ(ok("stream_clip_merge", merge({a, a}, twice)), twice.string());  // the same clip twice
    EXPECT_NEAR(probe_duration(twice), 6.0, 0.5);
    EXPECT_TRUE(recorded("quenzo_concat_").empty());
    // A failed merge removes its list too.
    std::ofstream(data_dir() / "notes.txt") << "not a video";
    // Both paths are permitted and there are two of them, so the merge gets as far as running
    // ffmpeg, which then fails on the text file.
    EXPECT_EQ(err("stream_clip_merge", merge({(data_dir() / "notes.txt").string(), a}, folder_ / "failed.mp4")),
              "ffmpeg_merge_failed: code Some(1)");
    EXPECT_TRUE(recorded("quenzo_concat_").empty());
    // By now `out` exists outside the recordings folder, which would be refused as a path. The
    // reply about the number of clips shows that the count is checked first.
    EXPECT_EQ(err("stream_clip_merge", merge({a}, out)), "Au moins 2 clips requis pour la fusion");
    EXPECT_EQ(err("stream_clip_merge", merge({}, out)), "Au moins 2 clips requis pour la fusion");
    {
        StandInPrograms nothing(StandInPrograms::Place::Only);
        // A program that cannot be started is another way for a merge to end, and the check below
        // wants its list gone as well.
        EXPECT_EQ(err("stream_clip_merge", merge({a, b}, folder_ / "none.mp4")), "ffmpeg_not_found: program not found");
    }
    EXPECT_TRUE(recorded("quenzo_concat_").empty());
}

TEST_F(ClipsTest, TheListReachesFfmpegAfterItsInput) {
    StandInPrograms programs(StandInPrograms::Place::First);
    const auto seen = home_ / "seen";
    programs.add("ffmpeg", "printf '%s\\n' \"$@\" > " + seen.string() + "\ncat \"$7\" >> " + seen.string() +
                               " 2>/dev/null; exit 0");
    const auto a = (folder_ / "a.mp4").string();
    ok("stream_clip_merge", merge({a, a}, folder_ / "o.mp4"));
    std::ifstream in(seen);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Ten arguments and two list lines: six options up to -i, the list path, then -c, copy and the
    // output.
    ASSERT_EQ(lines.size(), 12u);
    // The concat reader of ffmpeg refuses absolute paths unless -safe 0 is given, and as an input
    // option it must stand before -i.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"-y", "-f", "concat", "-safe", "0", "-i"}));
    // The list's full name is not fixed, so its folder and its prefix are compared instead.
    EXPECT_EQ(fs::path(lines[6]).parent_path(), recordings());
    EXPECT_TRUE(fs::path(lines[6]).filename().string().starts_with("quenzo_concat_"));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()),
              (std::vector<std::string>{"-c", "copy", (folder_ / "o.mp4").string(),
                                        "file '" + data_dir().string() + "/l'\\''équipe/a.mp4'",
                                        "file '" + data_dir().string() + "/l'\\''équipe/a.mp4'"}));
    ok("stream_clip_trim", trim(a, folder_ / "o.mp4", 90500, 125250));
    std::ifstream again(seen);
    lines.clear();
    for (std::string line; std::getline(again, line);) lines.push_back(line);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 10),
              (std::vector<std::string>{"-y", "-i", a, "-ss", "90.500", "-to", "125.250", "-c", "copy",
                                        (folder_ / "o.mp4").string()}));
}

TEST_F(ClipsTest, PathsThePageMayNotName) {
    const auto a = (folder_ / "a.mp4").string();
    fs::create_directories(home_ / "elsewhere");
    test::make_clip(home_ / "elsewhere" / "c.mp4", 1);
    // The link itself lies in the permitted folder while its target does not, so a path has to be
    // judged by where it leads.
    fs::create_symlink(home_ / "elsewhere" / "c.mp4", folder_ / "link.mp4");
    // The list of a merge holds one file per line, so a line break inside a path would split its
    // entry.
    fs::create_directories(data_dir() / "two\nlines");
    test::make_clip(data_dir() / "two\nlines" / "d.mp4", 1);
    struct Case {
        std::string input, output;
    };
    // Each row has one bad path and one good one, so the refusal can be traced to the path named
    // beside it.
    const Case cases[] = {
        {(home_ / "elsewhere" / "c.mp4").string(), (folder_ / "o.mp4").string()},        // input not picked
        {(folder_ / "link.mp4").string(), (folder_ / "o.mp4").string()},                 // a link out of the scope
        {a, (home_ / "elsewhere" / "o.mp4").string()},                                   // output outside
        {a, (folder_ / ".." / ".." / ".." / "o.mp4").string()},                          // climbing out
        {(folder_ / "missing.mp4").string(), (folder_ / "o.mp4").string()},              // no such input
        {(data_dir() / "two\nlines" / "d.mp4").string(), (folder_ / "o.mp4").string()},  // a line break
        {"", (folder_ / "o.mp4").string()},
        {a, (folder_ / "b.mp4").string()},  // an existing file outside the recordings folder
        {a, (data_dir() / "..").string()},  // a folder
    };
    for (const auto& c : cases) {
        // The range 0 to 500 is valid, which leaves the path as the reason for refusal.
        EXPECT_EQ(
            err("stream_clip_trim", {{"inputPath", c.input}, {"outputPath", c.output}, {"startMs", 0}, {"endMs", 500}}),
            kNotPicked)
            << c.input << " -> " << c.output;
        // The permitted clip goes first, so a bad input has to be found in second place too.
        EXPECT_EQ(err("stream_clip_merge", merge({a, c.input}, c.output)), kNotPicked) << c.input;
    }
    EXPECT_FALSE(fs::exists(home_ / "elsewhere" / "o.mp4"));
    // b.mp4 began with two seconds and the trim aimed at it asked for half a second, so a length
    // above 1.5 shows that the trim did not replace it.
    EXPECT_GT(probe_duration(folder_ / "b.mp4"), 1.5);  // untouched
    // A file the user picked in a dialog may be used, and the output written
    // beside it once that folder is picked.
    auto scope = backend_->runtime.states.find<FileScope>();
    // This is the file the first row refused. Allowing that one file is enough for it to be read,
    // and the output goes to the recordings folder, which needs no pick.
    scope->allow_file(home_ / "elsewhere" / "c.mp4");
    const auto out = recordings() / "from-picked.mp4";
    EXPECT_EQ(ok("stream_clip_trim", trim(home_ / "elsewhere" / "c.mp4", out, 0, 500)), out.string());
}

TEST_F(ClipsTest, UploadSaysNoServerIsSet) {
    const auto a = (folder_ / "a.mp4").string();
    const auto size = fs::file_size(a);
    EXPECT_EQ(err("stream_upload_clip", {{"filePath", a}, {"token", "t"}}),
              "upload_unavailable: aucun serveur de clips configuré — le fichier est sauvegardé localement");
    // The message promises that the clip is kept on the disk, so its size is compared with the one
    // taken before the call.
    EXPECT_EQ(fs::file_size(a), size);
}

}  // namespace
}  // namespace qzn
