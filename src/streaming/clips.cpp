/*
 * Trims and merges clips by handing ffmpeg an argument list, and answers an upload with a fixed
 * refusal. Trim and merge follow the same path: check the request, check its paths with
 * require_page_path, run ffmpeg to its end through run_encoder, then return the output path as
 * given. Merge also needs a list file for the concat demuxer, which it reserves, fills and removes
 * around the run. No state is kept between calls, and a failure at any step leaves through fail().
 */
#include "streaming/clips.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "streaming/encoder.hpp"
#include "streaming/recordings.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUploadUnavailable =
    "upload_unavailable: aucun serveur de clips configuré — le fichier est sauvegardé localement";
// A copy without re-encoding takes about as long as reading the clips once.
constexpr auto kClipTimeLimit = std::chrono::minutes(10);

// Compares the text form, so a child ended by a signal, or one without a status, gives "None" and
// counts as a failure just like a non-zero code.
bool exited_cleanly(std::optional<int> status) {
    return exit_code_text(status) == "Some(0)";
}

struct StreamClipTrimArgs {
    std::string input_path;
    std::string output_path;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
};
constexpr std::string_view record_name(const StreamClipTrimArgs*) {
    return "StreamClipTrimArgs";
}
template <typename V, typename R>
requires same_record<R, StreamClipTrimArgs>
void visit(V& v, R& r) {
    // These keys are the names the page sends, so renaming one breaks its callers, while the
    // members can be renamed freely.
    v.field("inputPath", r.input_path);
    v.field("outputPath", r.output_path);
    v.field("startMs", r.start_ms);
    v.field("endMs", r.end_ms);
}

struct StreamClipMergeArgs {
    std::vector<std::string> input_paths;
    std::string output_path;
};
constexpr std::string_view record_name(const StreamClipMergeArgs*) {
    return "StreamClipMergeArgs";
}
template <typename V, typename R>
requires same_record<R, StreamClipMergeArgs>
void visit(V& v, R& r) {
    v.field("inputPaths", r.input_paths);
    v.field("outputPath", r.output_path);
}

// The token is a plain text read after the path; nothing is checked, as no
// clip server is configured.
struct StreamUploadClipArgs {
    std::string file_path;
    std::string token;
};
constexpr std::string_view record_name(const StreamUploadClipArgs*) {
    return "StreamUploadClipArgs";
}
template <typename V, typename R>
requires same_record<R, StreamUploadClipArgs>
void visit(V& v, R& r) {
    v.field("filePath", r.file_path);
    v.field("token", r.token);
}

// The trimmed clip's path.
std::string stream_clip_trim(Ctx& ctx, const Caller&, const StreamClipTrimArgs& r) {
    const auto& input = r.input_path;
    const auto& output = r.output_path;
    const auto start_ms = r.start_ms;
    const auto end_ms = r.end_ms;
    // Equal bounds are refused too, as they would select an empty range.
    if (start_ms >= end_ms) fail("end_ms doit être supérieur à start_ms");
    require_page_path(ctx, input, PagePath::Input);
    require_page_path(ctx, output, PagePath::Output);
    // With -ss placed after -i, both times are positions in the input: 90000 and 95500 become
    // 90.000 and 95.500 and keep 5.5 seconds. As the streams are copied, cuts fall on whole
    // packets and not on the exact millisecond. -y lets ffmpeg replace an existing output without
    // asking, since nobody could answer.
    const auto status = run_encoder(
        {"-y", "-i", input, "-ss", seconds_text(start_ms), "-to", seconds_text(end_ms), "-c", "copy", output},
        kClipTimeLimit);
    if (!exited_cleanly(status)) fail("ffmpeg_trim_failed: code {}", exit_code_text(status));
    return output;
}

// Replaces the content of the reserved file. On failure the file is removed here, because the
// caller's own cleanup only starts after this call.
void write_list(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so the test below also catches an error that shows up only then,
    // such as a full disk.
    out.close();
    if (!out) {
        // Saved before the unlink, which may set errno itself.
        const int code = errno;
        ::unlink(file.c_str());
        fail("write_list: {} (os error {})", std::strerror(code), code);
    }
}

// The merged clip's path.
std::string stream_clip_merge(Ctx& ctx, const Caller&, const StreamClipMergeArgs& r) {
    const auto& inputs = r.input_paths;
    const auto& output = r.output_path;
    if (inputs.size() < 2) fail("Au moins 2 clips requis pour la fusion");
    // Every path is checked before the list file is created, so a refused path leaves no temporary
    // file behind.
    for (const auto& input : inputs) require_page_path(ctx, input, PagePath::Input);
    require_page_path(ctx, output, PagePath::Output);
    const fs::path list = reserve_recording_file("quenzo_concat_", ".txt");
    write_list(list, build_concat_list(inputs));
    std::optional<int> status;
    // run_encoder throws when ffmpeg cannot start or runs past the limit. The list is removed on
    // that way out and again after a normal return, before the exit code is judged.
    try {
        // The concat demuxer refuses absolute paths by default; "-safe 0" makes it accept them.
        status = run_encoder({"-y", "-f", "concat", "-safe", "0", "-i", list.string(), "-c", "copy", output},
                             kClipTimeLimit);
    } catch (...) {
        ::unlink(list.c_str());
        throw;
    }
    ::unlink(list.c_str());
    if (!exited_cleanly(status)) fail("ffmpeg_merge_failed: code {}", exit_code_text(status));
    return output;
}

// The uploaded clip's address, once a clip server exists.
std::string stream_upload_clip(Ctx&, const Caller&, const StreamUploadClipArgs&) {
    fail(kUploadUnavailable);
}

}  // namespace

std::string seconds_text(std::uint64_t ms) {
    // The padding to three digits carries the value: 90005 ms gives "90.005", where an unpadded
    // remainder would give "90.5", almost half a second later.
    return fmt::format("{}.{:03}", ms / 1000, ms % 1000);
}

std::string build_concat_list(const std::vector<std::string>& paths) {
    std::string list;
    for (const auto& path : paths) {
        list += "file '";
        for (char c : path) {
            if (c == '\'') {
                // Nothing can be escaped inside single quotes, so the quote is closed, an escaped
                // one is written and the quote is opened again: it's.mp4 becomes 'it'\''s.mp4'.
                // For the same reason a backslash in a path needs no escape.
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
    // Both tables are static, so the returned reference and the command list behind it stay valid
    // for the whole run.
    static constexpr CommandBinding kCommands[] = {
        {.name = "stream_clip_trim", .fn = bind<stream_clip_trim>(), .needs = Needs::None},
        {.name = "stream_clip_merge", .fn = bind<stream_clip_merge>(), .needs = Needs::None},
        {.name = "stream_upload_clip", .fn = bind<stream_upload_clip>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"clips", kCommands};
    return kModule;
}

}  // namespace qzn
