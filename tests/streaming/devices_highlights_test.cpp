// Capture devices, the encoder check, the recordings folder commands and the
// highlight files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "stream_support.hpp"
#include "streaming/devices.hpp"
#include "streaming/highlights.hpp"
#include "support/stand_in_programs.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using test::StandInPrograms;

class DevicesHighlightsTest : public test::StreamTest {};

// Turns a device list into JSON so that one comparison covers names, ids, order and length, and a
// failure prints the whole list.
json devices(const std::vector<CaptureDevice>& list) {
    json out = json::array();
    for (const auto& d : list) out.push_back({{"name", d.name}, {"id", d.id}});
    return out;
}

TEST_F(DevicesHighlightsTest, PulseSourceListing) {
    struct Case {
        std::string listing;
        json expected;
    };
    // The first listing mixes what a line can hold: the star of the default source, a carriage
    // return at the end, a last line without a line break, and a label with brackets of its own.
    // That label runs to the last closing bracket, so it stays `Casque [BT] "pro"` rather than
    // ending after BT. In the later rows an indented line after the header is a source, while an
    // unindented message there is not.
    const Case cases[] = {
        {"Auto-detected sources for pulse:\n"
         "* alsa_input.pci-0000_00_1f.3.analog-stereo [Built-in Audio Analog Stereo] (none)\n"
         "  alsa_output.pci-0000_00_1f.3.analog-stereo.monitor [Monitor of Built-in Audio] (none)\r\n"
         "  bluez_input.AA_BB [Casque [BT] \"pro\"] (none)",
         {{{"name", "Built-in Audio Analog Stereo"}, {"id", "alsa_input.pci-0000_00_1f.3.analog-stereo"}},
          {{"name", "Monitor of Built-in Audio"}, {"id", "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor"}},
          {{"name", "Casque [BT] \"pro\""}, {"id", "bluez_input.AA_BB"}}}},
        // No label: the name is the id.
        {"Auto-detected sources for pulse:\n  plain_source\n", {{{"name", "plain_source"}, {"id", "plain_source"}}}},
        // Lines before the header and other lines are not devices.
        {"  early [Before]\nAuto-detected sources for pulse:\nCannot list sources: Connection refused\n",
         json::array()},
        {"", json::array()},
        {"Cannot connect to the server\n", json::array()},
    };
    for (const auto& c : cases) EXPECT_EQ(devices(parse_pulse_sources(c.listing)), c.expected) << c.listing;
}

TEST_F(DevicesHighlightsTest, VideoNodes) {
    // The two folders are arguments of the listing, so ordinary files can stand for device nodes
    // and no camera is needed.
    const auto dev = home_ / "dev";
    const auto sys = home_ / "sys";
    // A node counts when digits follow the word video, which leaves out videoX, vbi0 and the bare
    // video. The order is by number: 0, 2, 10, where sorting as text would put 10 before 2.
    for (const char* node : {"video10", "video0", "video2", "videoX", "vbi0", "video"}) {
        fs::create_directories(dev);
        std::ofstream(dev / node);
    }
    fs::create_directories(sys / "video0");
    // video0 alone gets a name file, whose line break is dropped. The other nodes have none and
    // fall back to their own path as the name.
    std::ofstream(sys / "video0" / "name") << "Integrated Camera: Integrated C\n";
    EXPECT_EQ(devices(list_v4l2_devices(dev, sys)),
              json::parse(R"([{"name":"Integrated Camera: Integrated C","id":")" + (dev / "video0").string() +
                          R"("},{"name":")" + (dev / "video2").string() + R"(","id":")" + (dev / "video2").string() +
                          R"("},{"name":")" + (dev / "video10").string() + R"(","id":")" + (dev / "video10").string() +
                          R"("}])"));
    // A device folder that does not exist gives an empty list, not an error.
    EXPECT_EQ(devices(list_v4l2_devices(home_ / "none", sys)), json::array());
    // This machine has no camera.
    if (!fs::exists("/dev/video0")) {
        // Skipped where a camera node exists, since the answer would then depend on the hardware.
        EXPECT_EQ(ok("stream_list_video_devices"), json::array());
    }
}

TEST_F(DevicesHighlightsTest, EncoderCheckAndMissingEncoder) {
    EXPECT_EQ(ok("stream_check_ffmpeg"), true);
    {
        StandInPrograms broken(StandInPrograms::Place::First);
        // The program is found but exits with 3. The check needs a run that succeeds, so this
        // counts as no encoder.
        broken.add("ffmpeg", "exit 3");
        EXPECT_EQ(ok("stream_check_ffmpeg"), false);
    }
    StandInPrograms nothing(StandInPrograms::Place::Only);
    EXPECT_EQ(ok("stream_check_ffmpeg"), false);
    // Without the program the audio list is empty rather than an error, so the page can still show
    // its device choice.
    EXPECT_EQ(ok("stream_list_audio_devices"), json::array());
}

TEST_F(DevicesHighlightsTest, HighlightPathsKeepASafeLabel) {
    struct Case {
        std::string label, kept;
    };
    // Letters without accents, hyphens and underscores stay; spaces, punctuation, slashes, dots
    // and accented letters go. The limit of 40 applies to what is left: "été" and 45 z become one
    // t and 39 z. If nothing is left the label is "clip".
    const Case cases[] = {
        {"Mon clip génial !", "Monclipgnial"},
        {std::string(50, 'a'), std::string(40, 'a')},
        {"!!! ... ???", "clip"},
        {"", "clip"},
        {"a-b_c/../d", "a-b_cd"},
        {"été" + std::string(45, 'z'), "t" + std::string(39, 'z')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(highlight_label(c.label), c.kept) << c.label;
        // The same labels go through the command. Even "a-b_c/../d" has to give a file directly in
        // the recordings folder, as no separator survives the filter.
        const fs::path path = ok("highlights_default_output_path", {{"label", c.label}}).get<std::string>();
        EXPECT_EQ(path.parent_path(), recordings());
        const auto name = path.filename().string();
        EXPECT_TRUE(name.starts_with("quenzo_highlight_")) << name;
        EXPECT_TRUE(name.ends_with("_" + c.kept + ".mp4")) << name;
    }
    // Two clips asked for in the same second get two files.
    const auto first = ok("highlights_default_output_path", {{"label", "same"}});
    const auto second = ok("highlights_default_output_path", {{"label", "same"}});
    // Prefix and label are equal for both, so the part between them has to differ.
    EXPECT_NE(first, second);
}

TEST_F(DevicesHighlightsTest, HighlightSizeAndDeletion) {
    const fs::path clip = ok("highlights_default_output_path", {{"label", "x"}}).get<std::string>();
    std::ofstream(clip) << "12345";
    EXPECT_EQ(ok("highlights_file_size", {{"path", clip.string()}}), 5);
    // A missing file has size 0 and is not an error.
    EXPECT_EQ(ok("highlights_file_size", {{"path", (home_ / "missing.mp4").string()}}), 0);

    // The same valid name is planted in other folders, so a refusal there can come only from the
    // folder and not from the name.
    const auto name = clip.filename().string();
    fs::create_directories(recordings() / "sub");
    fs::create_directories(home_ / "other");
    std::ofstream(recordings() / "sub" / name) << "1";
    std::ofstream(home_ / "other" / name) << "1";
    std::ofstream(home_ / "tmp" / name) << "1";  // the shared temporary folder, not ours
    // Cuts the four characters of ".mp4" and puts the upper-case form in their place. The next
    // line swaps the six letters of the prefix in the same way, because both ends of the name are
    // matched with their letter case.
    std::string upper_ext = name.substr(0, name.size() - 4) + ".MP4";
    std::string upper_prefix = "QUENZO" + name.substr(6);
    std::ofstream(recordings() / upper_ext) << "1";
    std::ofstream(recordings() / upper_prefix) << "1";
    const std::string invalid = "Chemin de highlight invalide";
    // The remaining paths cover a bare prefix without an extension, a detour through "..", a
    // relative name without a folder, and a recording whose name is not that of a highlight.
    for (const fs::path& refused :
         {recordings() / "sub" / name, home_ / "other" / name, home_ / "tmp" / name, recordings() / upper_ext,
          recordings() / upper_prefix, recordings() / "quenzo_highlight_", recordings() / ".." / "qu3nzo" / name,
          fs::path(name), recordings() / "x.mp4"}) {
        EXPECT_EQ(err("highlights_delete_file", {{"path", refused.string()}}), invalid) << refused;
    }
    // The reply alone would not prove that nothing was removed, so the files themselves are looked
    // at.
    for (const fs::path& kept : {recordings() / "sub" / name, home_ / "other" / name, home_ / "tmp" / name}) {
        EXPECT_TRUE(fs::exists(kept)) << kept;
    }
    // Repeated and trailing separators name the same folder.
    const auto doubled = recordings().string() + "//" + name;
    EXPECT_EQ(ok("highlights_delete_file", {{"path", doubled}}), nullptr);
    EXPECT_FALSE(fs::exists(clip));
    // Deleting a file that is gone succeeds, so a repeated request does no harm.
    EXPECT_EQ(ok("highlights_delete_file", {{"path", clip.string()}}), nullptr);  // already gone
    // A folder of that name is not removed.
    const auto folder = recordings() / "quenzo_highlight_1_dir.mp4";
    // The name has the right prefix and extension, so it passes the name check and the error comes
    // from the removal. The folder is empty on purpose: std::filesystem::remove would delete an
    // empty folder without complaint.
    fs::create_directories(folder);
    EXPECT_EQ(err("highlights_delete_file", {{"path", folder.string()}}),
              "Suppression highlight : Is a directory (os error 21)");
    EXPECT_TRUE(fs::exists(folder));
}

TEST_F(DevicesHighlightsTest, OutputPathAndFolderOpening) {
    StandInPrograms programs(StandInPrograms::Place::First);
    const auto opened = home_ / "opened";
    programs.add("xdg-open", "printf '%s' \"$1\" > " + opened.string());
    // Nothing has been recorded in this test, and the answer is then null rather than an error.
    EXPECT_EQ(ok("stream_get_output_path"), nullptr);
    const fs::path clip = ok("highlights_default_output_path", {{"label", "x"}}).get<std::string>();
    // The page sends the path of a file, and the folder that holds it is what gets opened.
    EXPECT_EQ(ok("stream_open_folder", {{"filePath", clip.string()}}), nullptr);
    // The opener may still be running when the command returns, so the test waits. Existence is
    // not enough: the shell creates the file before printf fills it, and an early read would find
    // it empty.
    ASSERT_TRUE(test::eventually([&] { return fs::exists(opened) && fs::file_size(opened) > 0; }));
    std::string seen;
    std::getline(std::ifstream(opened), seen);
    EXPECT_EQ(seen, recordings().string());
    // Only a folder is handed to the desktop, never a file to run.
    std::ofstream(home_ / "script.sh") << "#!/bin/sh\n";
    // The parent of this path is the script itself, which exists but is not a folder. A parent
    // that does not exist gets the same message below.
    EXPECT_EQ(err("stream_open_folder", {{"filePath", (home_ / "script.sh" / "x").string()}}),
              "open_folder: " + (home_ / "script.sh").string() + " n'est pas un dossier");
    EXPECT_EQ(err("stream_open_folder", {{"filePath", (home_ / "nowhere" / "x.mp4").string()}}),
              "open_folder: " + (home_ / "nowhere").string() + " n'est pas un dossier");
}

}  // namespace
}  // namespace qzn
