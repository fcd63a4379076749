#include "streaming/clips.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "streaming/encoder.hpp"
#include "streaming/recordings.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUploadUnavailable =
    "upload_unavailable: aucun serveur de clips configuré — le fichier est sauvegardé localement";

bool exited_cleanly(std::optional<int> status) {
    return exit_code_text(status) == "Some(0)";
}

json stream_clip_trim(Ctx& ctx, const Args& a) {
    const auto input = a.str("inputPath");
    const auto output = a.str("outputPath");
    const auto start_ms = a.u64("startMs");
    const auto end_ms = a.u64("endMs");
    if (start_ms >= end_ms) fail("end_ms doit être supérieur à start_ms");
    require_page_path(ctx, input, PagePath::Input);
    require_page_path(ctx, output, PagePath::Output);
    const auto status = run_encoder(
        {"-y", "-i", input, "-ss", seconds_text(start_ms), "-to", seconds_text(end_ms), "-c", "copy", output});
    if (!exited_cleanly(status)) fail("ffmpeg_trim_failed: code {}", exit_code_text(status));
    return output;
}

void write_list(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        const int code = errno;
        ::unlink(file.c_str());
        fail("write_list: {} (os error {})", std::strerror(code), code);
    }
}

json stream_clip_merge(Ctx& ctx, const Args& a) {
    const auto inputs = a.str_list("inputPaths");
    const auto output = a.str("outputPath");
    if (inputs.size() < 2) fail("Au moins 2 clips requis pour la fusion");
    for (const auto& input : inputs) require_page_path(ctx, input, PagePath::Input);
    require_page_path(ctx, output, PagePath::Output);
    const fs::path list = reserve_recording_file("quenzo_concat_", ".txt");
    write_list(list, build_concat_list(inputs));
    std::optional<int> status;
    try {
        status = run_encoder({"-y", "-f", "concat", "-safe", "0", "-i", list.string(), "-c", "copy", output});
    } catch (...) {
        ::unlink(list.c_str());
        throw;
    }
    ::unlink(list.c_str());
    if (!exited_cleanly(status)) fail("ffmpeg_merge_failed: code {}", exit_code_text(status));
    return output;
}

json stream_upload_clip(Ctx&, const Args& a) {
    a.str("filePath");
    a.str("token");
    fail(kUploadUnavailable);
}

}  // namespace

std::string seconds_text(std::uint64_t ms) {
    return fmt::format("{}.{:03}", ms / 1000, ms % 1000);
}

std::string build_concat_list(const std::vector<std::string>& paths) {
    std::string list;
    for (const auto& path : paths) {
        list += "file '";
        for (char c : path) {
            if (c == '\'') {
                list += "'\\''";
            } else {
                list += c;
            }
        }
        list += "'\n";
    }
    return list;
}

const ModuleDescriptor& clips_module() {
    static constexpr CommandBinding kCommands[] = {
        {"stream_clip_trim", stream_clip_trim},
        {"stream_clip_merge", stream_clip_merge},
        {"stream_upload_clip", stream_upload_clip},
    };
    static constexpr ModuleDescriptor kModule{"clips", kCommands};
    return kModule;
}

}  // namespace qzn
