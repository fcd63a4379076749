/*
 * Serves the commands that photograph the main monitor and look after the resulting files. A snap
 * goes from the capture to a PNG in the snaps folder, is read back from disk, and yields a record
 * with its size, thumbnail and current game. The scoreboard capture takes a shorter path: one file
 * in the temporary folder, then permission for it in FileScope. Opening and deleting take a path
 * from the caller, so each examines it before acting. Failures reach the caller as text with a
 * short prefix naming the step that failed.
 */
#include "app/snaps.hpp"

#include <cmath>
#include <fstream>
#include <iterator>

#include "app/ws.hpp"
#include "competition/mm_match_stats.hpp"
#include "core/binding.hpp"
#include "parties/running_game.hpp"
#include "platform/app_paths.hpp"
#include "platform/child_process.hpp"
#include "platform/file_scope.hpp"
#include "platform/image_codec.hpp"
#include "platform/monitor_still.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr int kThumbnailBound = 360;
constexpr const char* kScoreboardFile = "quenzo_scoreboard_cap.png";

// The primary monitor, else the first one, captured whole.
Image capture_main_monitor() {
    return capture_chosen_monitor(std::nullopt);
}

// Halves go away from zero, so 202.5 becomes 203.
long round_half_away(double v) {
    return std::lround(v);
}

// The thumbnail keeps the picture's proportions within 360 x 360; smaller
// pictures are enlarged by the same rule.
std::string thumbnail_data_url(const Image& image) {
    // The smaller ratio wins, so the longer side lands on the bound: 1920 x 1080 gives min(0.1875,
    // 0.333) = 0.1875 and a 360 x 203 thumbnail.
    const double r = std::min(static_cast<double>(kThumbnailBound) / image.width,
                              static_cast<double>(kThumbnailBound) / image.height);
    // A very flat or narrow picture would round to no pixels: 4000 x 3 gives a height of 0.27,
    // which is raised to 1.
    const int width = static_cast<int>(std::max(1L, round_half_away(image.width * r)));
    const int height = static_cast<int>(std::max(1L, round_half_away(image.height * r)));
    try {
        return "data:image/png;base64," + base64_encode(encode_png(resize(image, width, height)));
    } catch (const std::exception& e) {
        fail("thumb_encode_failed: {}", e.what());
    }
}

// The snaps folder as the path resolver gives it, or the command's failure.
fs::path resolved_snaps_dir() {
    try {
        return snaps_dir();
    } catch (const std::exception& e) {
        fail("appdata_dir_failed: {}", e.what());
    }
}

std::vector<std::uint8_t> read_file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

fs::path snaps_dir() {
    return paths::data_dir() / "snaps";
}

namespace {

// The argument of both file commands; callers send it as "filePath", the name given in visit.
struct SnapFileArgs {
    std::string file_path;
};
constexpr std::string_view record_name(const SnapFileArgs*) {
    return "SnapFileArgs";
}
template <typename V, typename R>
requires same_record<R, SnapFileArgs>
void visit(V& v, R& r) {
    v.field("filePath", r.file_path);
}

GameSnap capture_game_snap(Ctx&, const Caller&, const NoArgs&) {
    // The picture is taken before any folder work, so the time spent on the disk does not delay
    // it.
    const Image captured = capture_main_monitor();
    const fs::path folder = resolved_snaps_dir();
    std::error_code ec;
    // A folder that already exists is no error here; only a real failure sets ec.
    fs::create_directories(folder, ec);
    if (ec) fail("mkdir_failed: {}", ec.message());
    const auto captured_at = wall_clock_ms();
    // The id doubles as the file name, so the record and its picture can be matched: "snap-1000"
    // is kept in "snap-1000.png".
    const auto id = fmt::format("snap-{}", captured_at);
    const auto path = folder / (id + ".png");
    try {
        save_png(captured, path);
    } catch (const std::exception& e) {
        fail("save_failed: {}", e.what());
    }
    Image saved;
    try {
        // The size and thumbnail come from the file as written, not from the captured pixels, so a
        // picture that cannot be read back fails the command instead of yielding a record.
        saved = decode_image(read_file_bytes(path));
    } catch (const std::exception& e) {
        fail("reopen_failed: {}", e.what());
    }
    const auto thumbnail = thumbnail_data_url(saved);
    // Asked once the file is written, so the record names the game that was
    // on screen when the picture was kept.
    const json game = running_game_value();
    GameSnap snap;
    snap.id = id;
    snap.path = path.string();
    snap.thumbnail_data_url = thumbnail;
    // With no game running the value is not a string, and the record's game stays unset.
    if (game.is_string()) snap.game = game.get<std::string>();
    snap.captured_at = static_cast<std::uint64_t>(captured_at);
    snap.width = static_cast<std::uint32_t>(saved.width);
    snap.height = static_cast<std::uint32_t>(saved.height);
    return snap;
}

std::string capture_screenshot(Ctx& ctx, const Caller&, const NoArgs&) {
    const Image captured = capture_main_monitor();
    const auto path = paths::temp_dir() / kScoreboardFile;
    try {
        save_png(captured, path);
    } catch (const std::exception& e) {
        fail("save_failed: {}", e.what());
    }
    // Granted only after the save succeeded; commands that ask FileScope before reading a path
    // will then accept this one.
    ctx.state<FileScope>().allow_file(path);
    return path.string();
}

// Shows the snap's folder in the file manager. Only a folder is ever handed
// to the desktop, so no file can be launched this way.
Nothing game_snap_open_folder(Ctx&, const Caller&, const SnapFileArgs& r) {
    const fs::path file(r.file_path);
    // A bare name such as "a.png" has no parent, so it is itself tested as a folder below.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : file;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) fail("open_folder_failed: {} n'est pas un dossier", folder.string());
    try {
        open_with_desktop(folder.string());
    } catch (const std::exception& e) {
        fail("open_folder_failed: {}", e.what());
    }
    return nullptr;
}

Nothing game_snap_delete_file(Ctx&, const Caller&, const SnapFileArgs& r) {
    const auto& given = r.file_path;
    const fs::path folder = resolved_snaps_dir();
    std::error_code ec;
    // Both paths are made canonical, which resolves ".." and symbolic links, so the comparison is
    // between real locations: "snaps/../a.png" is seen as lying outside. It also requires the file
    // to exist.
    const auto file = fs::canonical(given, ec);
    if (ec) fail("canonicalize_failed: {}", ec.message());
    const auto root = fs::canonical(folder, ec);
    if (ec) fail("snaps_dir_unavailable: {}", ec.message());
    // The snaps folder itself is refused as well, not just what lies outside it.
    if (!is_within(file, root) || file == root) fail("path_outside_snaps_dir");
    // A file that disappears after the check is not an error for remove, so the command still
    // succeeds.
    fs::remove(file, ec);
    if (ec) fail("delete_failed: {}", ec.message());
    return nullptr;
}

}  // namespace

const ModuleDescriptor& snaps_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "capture_game_snap", .fn = bind<capture_game_snap>()},
        {.name = "capture_screenshot", .fn = bind<capture_screenshot>()},
        {.name = "game_snap_open_folder", .fn = bind<game_snap_open_folder>()},
        {.name = "game_snap_delete_file", .fn = bind<game_snap_delete_file>()},
    };
    static constexpr ModuleDescriptor kModule{"snaps", kCommands};
    return kModule;
}

}  // namespace qzn
