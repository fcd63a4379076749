/*
 * Finds out whether a working ffmpeg is at hand, on the search path or in the application's tool
 * folder, and tells the user how to get one if not. The probe runs the program instead of just
 * looking for the file, and notes each failed step in a log that the command returns with its
 * answer. prepend_app_bin_dir_to_path puts the tool folder first in PATH, which is what lets code
 * that starts "ffmpeg" by its bare name find the copy there.
 */
#include "streaming/ffmpeg_install.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "platform/app_paths.hpp"
#include "platform/child_process.hpp"
#include "social/page_meta.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

// Counted in bytes, not characters, and without the cut mark, which is added on top.
constexpr std::size_t kLogLimit = 4096;
// A program that does not tell its version in this time is not a usable one.
constexpr auto kVersionTimeLimit = std::chrono::seconds(15);
constexpr std::string_view kCutMark = "\n... [tronqué]";
constexpr std::string_view kAlreadyInstalled = "FFmpeg est déjà installé sur ce système.";
constexpr std::string_view kInstallByHand =
    "FFmpeg est introuvable : installe le paquet ffmpeg (apt install ffmpeg), puis relance Qu3nzo.";

std::string path_text(const fs::path& path) {
    return decode_utf8_lossy(path.native());
}

// Runs `program -version` to its end and tells whether it ended with code 0;
// a line about the outcome goes to `log`.
bool answers_version(const std::string& program, std::string& log) {
    try {
        const auto run = run_program({program, "-version"}, kVersionTimeLimit);
        // Tested first, because a run that was cut off has no exit code of its own worth
        // reporting.
        if (run.timed_out) {
            log += fmt::format("→ {}\n", time_limit_text(program + " -version", kVersionTimeLimit));
            return false;
        }
        if (run.exit_code == 0) return true;
        if (run.signal) {
            log += fmt::format("→ {} -version : arrêté par le signal {}\n", program, *run.signal);
        } else {
            log += fmt::format("→ {} -version : code {}\n", program, run.exit_code);
        }
    } catch (const std::system_error& e) {
        // A program that is not found also ends up here: it becomes a log line and a false, and
        // the probe can go on to the next candidate.
        log += fmt::format("→ {} -version : lancement impossible ({})\n", program, e.code().message());
    }
    return false;
}

// The search path's encoder first, then the tool folder's.
bool probe_ffmpeg(std::string& log) {
    // When this one fails its line stays in the log, so the user sees both attempts if the second
    // fails too.
    if (answers_version("ffmpeg", log)) return true;
    const auto folder = app_bin_dir();
    if (!folder) {
        log += "→ dossier d'outils introuvable (aucun dossier de données)\n";
        return false;
    }
    const auto candidate = *folder / "ffmpeg";
    std::error_code ec;
    // With an error code given, a path that cannot be examined counts as absent and does not
    // throw.
    if (!fs::is_regular_file(candidate, ec)) {
        log += fmt::format("→ {} : absent\n", path_text(candidate));
        return false;
    }
    // Started by its full path, so this also works when the tool folder is not in PATH.
    return answers_version(candidate.string(), log);
}

// The answer sent to the page. The download address is filled in only when the user has to act.
struct EncoderInstall {
    bool success = false;
    std::string method;
    std::string message;
    std::string log;
    std::optional<std::string> manual_download_url;
};
constexpr std::string_view record_name(const EncoderInstall*) {
    return "EncoderInstall";
}
template <typename V, typename R>
requires same_record<R, EncoderInstall>
void visit(V& v, R& r) {
    v.field("success", r.success);
    v.field("method", r.method);
    v.field("message", r.message);
    v.field("log", r.log);
    v.field("manual_download_url", r.manual_download_url);
}

EncoderInstall install_result(bool success, std::string_view method, std::string_view message, std::string_view log,
                              std::optional<std::string> manual_download_url) {
    // Each result passes through here, so no log reaches the page above the limit.
    return EncoderInstall{success, std::string(method), std::string(message), truncate_install_log(log),
                          std::move(manual_download_url)};
}

// The client installs nothing itself: an encoder that cannot be run is the
// distribution's package to install, or a build of the user's choice from
// the builds page, placed in the tool folder.
EncoderInstall ffmpeg_install_auto(Ctx& ctx, const Caller&, const NoArgs&) {
    std::string log;
    // On success the log is dropped, even if it holds a failed first attempt.
    if (probe_ffmpeg(log)) return install_result(true, "already-installed", kAlreadyInstalled, "", std::nullopt);
    if (const auto folder = app_bin_dir()) {
        log += fmt::format("→ dossier d'outils : {}\n", path_text(*folder));
    }
    // The log goes along with the refusal, so the user can see where the program was looked for
    // and why each place failed.
    return install_result(false, "manual", kInstallByHand, log, ctx.settings().ffmpeg_builds_page);
}

}  // namespace

std::optional<fs::path> app_bin_dir() {
    try {
        // Finding the data folder may throw. Here that only means there is no tool folder, and
        // callers test the result before using it.
        return paths::data_dir() / "bin";
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Changes the environment of the whole process, which children started later inherit. Call it
// before other threads read the environment.
void prepend_app_bin_dir_to_path() {
    const auto folder = app_bin_dir();
    if (!folder) return;
    std::error_code ec;
    // A folder that does not exist is not added, so one created later needs another call.
    if (!fs::is_directory(*folder, ec)) return;
    const char* raw = std::getenv("PATH");
    std::string old = raw && is_valid_utf8(raw) ? raw : "";
    const std::string ours = path_text(*folder);
    // Compares the first PATH entry only, so a repeated call adds nothing, while a folder further
    // back is still put in front. Without a colon the whole value is the first entry.
    if (old.substr(0, old.find(':')) == ours) return;
    // With an empty PATH no colon is added, since an empty entry after it would mean the current
    // directory.
    const std::string updated = old.empty() ? ours : ours + ":" + old;
    ::setenv("PATH", updated.c_str(), 1);
}

bool ffmpeg_available() {
    std::string log;
    return probe_ffmpeg(log);
}

std::string truncate_install_log(std::string_view text) {
    if (text.size() <= kLogLimit) return std::string(text);
    // The text is longer than the limit here, so the byte at this index exists. If a three-byte
    // "→" starts at 4095, bytes 4096 and 4097 are continuation bytes (10xxxxxx); the loop steps
    // back to 4095 and the arrow is left out whole, which keeps the text valid UTF-8.
    std::size_t cut = kLogLimit;
    // Back to the first byte of the character the limit falls in.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    std::string out(text.substr(0, cut));
    out += kCutMark;
    return out;
}

const ModuleDescriptor& ffmpeg_install_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "ffmpeg_install_auto", .fn = bind<ffmpeg_install_auto>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"ffmpeg_install", kCommands};
    return kModule;
}

}  // namespace qzn
