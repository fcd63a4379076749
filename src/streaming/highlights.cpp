#include "streaming/highlights.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/text.hpp"
#include "streaming/encoder.hpp"
#include "streaming/recordings.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHighlightPrefix = "quenzo_highlight_";
constexpr std::string_view kHighlightSuffix = ".mp4";
constexpr const char* kBadHighlightPath = "Chemin de highlight invalide";
constexpr std::size_t kLabelMax = 40;

bool is_label_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Path components without the empty ones a repeated or trailing separator
// leaves, compared exactly.
std::vector<std::string> components(const fs::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path) {
        if (!part.empty()) parts.push_back(part.string());
    }
    return parts;
}

bool is_highlight_file(const fs::path& path) {
    fs::path trimmed = path;
    while (!trimmed.empty() && trimmed.filename().empty() && trimmed.has_relative_path()) {
        trimmed = trimmed.parent_path();
    }
    if (!trimmed.has_parent_path() || !trimmed.has_filename()) return false;
    if (components(trimmed.parent_path()) != components(recordings_dir())) return false;
    const std::string name = trimmed.filename().string();
    return is_valid_utf8(name) && name.size() >= kHighlightPrefix.size() && name.starts_with(kHighlightPrefix) &&
           name.ends_with(kHighlightSuffix);
}

struct HighlightLabelArgs {
    std::string label;
};
constexpr std::string_view record_name(const HighlightLabelArgs*) {
    return "HighlightLabelArgs";
}
template <typename V, typename R>
requires same_record<R, HighlightLabelArgs>
void visit(V& v, R& r) {
    v.field("label", r.label);
}

struct HighlightPathArgs {
    std::string path;
};
constexpr std::string_view record_name(const HighlightPathArgs*) {
    return "HighlightPathArgs";
}
template <typename V, typename R>
requires same_record<R, HighlightPathArgs>
void visit(V& v, R& r) {
    v.field("path", r.path);
}

// A new, empty file for the highlight.
std::string highlights_default_output_path(Ctx& ctx, const Caller&, const HighlightLabelArgs& r) {
    const auto label = highlight_label(r.label);
    page_recordings_dir(ctx);
    return reserve_recording_file(kHighlightPrefix, fmt::format("_{}{}", label, kHighlightSuffix)).string();
}

// The file's size in bytes, 0 when it cannot be read.
std::uint64_t highlights_file_size(Ctx&, const Caller&, const HighlightPathArgs& r) {
    struct stat st {};
    if (::stat(r.path.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

Nothing highlights_delete_file(Ctx&, const Caller&, const HighlightPathArgs& r) {
    const fs::path path = r.path;
    if (!is_highlight_file(path)) fail(kBadHighlightPath);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return nullptr;  // already gone
    // unlink refuses a folder of that name; a link is removed, not its target.
    if (::unlink(path.c_str()) != 0) {
        const int code = errno;
        fail("Suppression highlight : {} (os error {})", std::strerror(code), code);
    }
    return nullptr;
}

}  // namespace

std::string highlight_label(std::string_view label) {
    std::string kept;
    for (char c : label) {
        if (kept.size() == kLabelMax) break;
        if (is_label_char(c)) kept.push_back(c);
    }
    return kept.empty() ? "clip" : kept;
}

const ModuleDescriptor& highlights_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "highlights_default_output_path", .fn = bind<highlights_default_output_path>(), .needs = Needs::None},
        {.name = "highlights_file_size", .fn = bind<highlights_file_size>(), .needs = Needs::None},
        {.name = "highlights_delete_file", .fn = bind<highlights_delete_file>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"highlights", kCommands};
    return kModule;
}

}  // namespace qzn
