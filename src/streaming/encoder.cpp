/*
 * Builds ffmpeg command lines for screen capture, runs and watches the processes, and hands out
 * new files in a private folder. A capture goes from build_capture_inputs, whose arguments the
 * caller completes with its output, to spawn_encoder for a process left running or run_encoder for
 * one awaited to its end. A running process lives in a slot, and streaming_status touches it only
 * under that slot's lock. File names come from reserve_recording_file, which checks the folder
 * again on every call. System errors are turned into command errors with a readable text before
 * they leave.
 */
#include "streaming/encoder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/args.hpp"
#include "platform/app_paths.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "qu3nzo";
// Bounds the search for a free name among files reserved within the same second.
constexpr int kMaxNameTries = 1000;

// The camera's corner, as overlay coordinates. Only the exact two-letter
// names count; anything else is the bottom-right corner.
std::pair<const char*, const char*> overlay_corner(const std::optional<std::string>& position) {
    // In overlay terms W and H are the size of the desktop, w and h that of the camera picture, so
    // W-w-10 leaves ten pixels at the right edge. An absent position equals none of the names and
    // falls through to the last line.
    if (position == "tl") return {"10", "10"};
    if (position == "tr") return {"W-w-10", "10"};
    if (position == "bl") return {"10", "H-h-10"};
    return {"W-w-10", "H-h-10"};
}

std::string os_error_text(int code) {
    return fmt::format("{} (os error {})", std::strerror(code), code);
}

}  // namespace

std::uint32_t limit_frame_rate(std::uint32_t fps) {
    if (fps == 0) return 1;
    return fps > 60 ? 60 : fps;
}

std::string capture_display() {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY is treated like an unset one.
    if (!display || !*display) fail(kNoCaptureDisplay);
    return display;
}

CaptureInputs build_capture_inputs(std::uint32_t frame_rate, const std::optional<std::string>& microphone,
                                   const std::optional<std::string>& webcam,
                                   const std::optional<std::string>& position) {
    CaptureInputs inputs;
    auto& a = inputs.args;
    // The order in which inputs are added fixes the numbers ffmpeg gives them, and the filter
    // graph and maps below rely on those numbers. The desktop has to stay first, as input 0.
    a = {"-y", "-f", "x11grab", "-framerate", std::to_string(frame_rate), "-i", capture_display()};
    if (microphone) {
        a.insert(a.end(), {"-f", "pulse", "-i", *microphone});
        inputs.has_microphone = true;
    }
    if (webcam) {
        a.insert(a.end(), {"-f", "v4l2", "-i", *webcam});
        const auto [x, y] = overlay_corner(position);
        // The camera is input 2 behind a microphone and input 1 without one. It is scaled to 320
        // by 180 and drawn over the desktop, and the result is named [vout].
        a.insert(a.end(),
                 {"-filter_complex",
                  fmt::format("[{}:v]scale=320:180[cam];[0:v][cam]overlay=x={}:y={}[vout]", microphone ? 2 : 1, x, y),
                  "-map", "[vout]"});
        // An explicit -map turns off ffmpeg's automatic choice of streams, so once the picture is
        // mapped the microphone has to be mapped too, or the output would be silent.
        if (microphone) a.insert(a.end(), {"-map", "1:a"});
    }
    return inputs;
}

std::string spawn_error_text(const std::system_error& error) {
    const int code = error.code().value();
    if (code == ENOENT) return "program not found";
    return os_error_text(code);
}

namespace {

std::vector<std::string> encoder_argv(const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    // By convention the first argument is the program name; the caller's arguments follow
    // unchanged, one by one, with no shell to split or expand them.
    argv.emplace_back(kEncoderProgram);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

ChildProcess spawn_encoder(const std::vector<std::string>& args) {
    try {
        return spawn_silent(encoder_argv(args));
    } catch (const std::system_error& e) {
        fail("ffmpeg_spawn_failed: {}", spawn_error_text(e));
    }
}

std::optional<int> run_encoder(const std::vector<std::string>& args, std::chrono::milliseconds time_limit) {
    ChildProcess child;
    try {
        child = spawn_silent(encoder_argv(args));
    } catch (const std::system_error& e) {
        fail("ffmpeg_not_found: {}", spawn_error_text(e));
    }
    if (auto status = child.wait_until(std::chrono::steady_clock::now() + time_limit)) return status;
    // No status came back. If the child still has a pid it has outlived the limit, so it is killed
    // and reaped before the failure is reported and does not linger.
    if (child.pid > 0) {
        child.kill_and_wait();
        fail("{}", time_limit_text(kEncoderProgram, time_limit));
    }
    return std::nullopt;
}

std::string exit_code_text(std::optional<int> wait_status) {
    // A wait status is not the exit code itself: on Linux a child ending with code 1 gives 256,
    // and WEXITSTATUS extracts the 1, shown as "Some(1)".
    if (wait_status && WIFEXITED(*wait_status)) return fmt::format("Some({})", WEXITSTATUS(*wait_status));
    return "None";
}

void stop_encoder(EncoderSlot& slot, const char* none_text) {
    stop_slot_process(slot, none_text);
}

bool streaming_status(EncoderSlot& slot) {
    // The check and the clearing happen under one lock, so no other user of with_slot can see or
    // replace a process that has ended but is still held.
    return with_slot(slot, [&] {
        if (!slot.process) return false;
        if (slot.process->running()) return true;
        slot.process.reset();
        return false;
    });
}

fs::path recordings_dir() {
    const fs::path folder = paths::temp_dir() / kFolderName;
    // An existing folder is no error at this point, but it may belong to someone else, so the
    // checks below run in both cases.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        fail("Dossier des enregistrements impossible à créer ({}) : {}", folder.string(), os_error_text(errno));
    }
    struct stat st {};
    // lstat looks at the entry itself, where stat would follow a link and report its target as a
    // proper folder.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        fail("Dossier des enregistrements refusé : {} n'est pas un dossier à toi (lien ou autre propriétaire).",
             folder.string());
    }
    // A folder of ours left open to others is closed again.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        fail("Dossier des enregistrements refusé : {} n'est pas privé : {}", folder.string(), os_error_text(errno));
    }
    return folder;
}

std::int64_t unix_seconds() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return seconds < 0 ? 0 : seconds;
}

fs::path reserve_recording_file(std::string_view prefix, std::string_view rest) {
    const fs::path folder = recordings_dir();
    // The time is read once, so all tries share the same seconds and differ only in their suffix.
    const std::string stem = fmt::format("{}{}", prefix, unix_seconds());
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const std::string name = n == 1 ? fmt::format("{}{}", stem, rest) : fmt::format("{}-{}{}", stem, n, rest);
        const fs::path path = folder / name;
        // O_EXCL makes the test for a free name and the creation one step, so of two callers
        // wanting the same name one gets the file and the other moves on to "-2".
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another try; a full disk or a missing right would fail the
        // same way under the next one.
        if (errno != EEXIST) fail("Fichier d'enregistrement impossible à créer : {}", os_error_text(errno));
    }
    // Reached when the plain name and "-2" to "-1000" are all taken.
    fail("Fichier d'enregistrement impossible à créer : {}", os_error_text(EEXIST));
}

}  // namespace qzn
