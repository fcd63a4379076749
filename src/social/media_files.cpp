/*
 * Carries media from a picked file to the media host, in two independent halves. The reading half
 * is called in order: open_picked_file checks the file scope and opens the file, check_media_size
 * compares its size with a limit, and read_picked_file loads the content from that same open file.
 * The upload half builds a remote path and a public address from the same folder and file name, so
 * that the answer points at what was written.
 */
#include "social/media_files.hpp"

#include <chrono>
#include <filesystem>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/network_settings.hpp"
#include "core/text.hpp"
#include "platform/file_read.hpp"
#include "platform/file_scope.hpp"
#include "platform/media_host.hpp"

namespace qzn {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUserName = "SELECT username FROM users WHERE id = ? LIMIT 1";

// The pattern is known only at run time, hence fmt::runtime; it needs one "{}" for the cause.
[[noreturn]] void fail_with(std::string_view pattern, const std::string& cause) {
    fail(fmt::format(fmt::runtime(pattern), cause));
}

}  // namespace

std::string fetch_username(Ctx& ctx, std::int32_t user_id) {
    try {
        auto row = ctx.db().query_one(kUserName, user_id);
        // A missing account fails with the same "DB pseudo" prefix as a database error.
        if (!row) fail("DB pseudo : {}", "aucun compte pour cet utilisateur");
        return str_or(*row, "username");
    } catch (const db::DbError& e) {
        fail("DB pseudo : {}", e.what());
    }
}

std::int64_t media_now_millis() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void require_media_host(Ctx& ctx) {
    if (!platform::media_host(ctx.state<NetworkSettings>())) fail("{}", platform::kMediaHostMissing);
}

std::string sftp_put_media(Ctx& ctx, std::string_view folder, std::string_view file_name, std::string_view bytes) {
    auto sftp = platform::MediaSftp::open(ctx.state<NetworkSettings>());
    const auto remote = fmt::format("{}/{}", sftp.host().web_root, folder);
    // The folder is made before the write because the file goes directly into it. For folder
    // "covers" and name "a.jpg", the file lands in web_root/covers/a.jpg and the answer is
    // public_base/covers/a.jpg.
    sftp.make_folder(remote);
    sftp.write_file(fmt::format("{}/{}", remote, file_name), bytes);
    return fmt::format("{}/{}/{}", sftp.host().public_base, folder, file_name);
}

std::string sftp_put_user_media(Ctx& ctx, std::int32_t user_id, std::string_view folder, std::string_view ext,
                                std::string_view bytes) {
    // The name is fetched first, so a failed lookup ends the call before any SFTP connection is
    // opened.
    const auto username = fetch_username(ctx, user_id);
    return sftp_put_media(ctx, folder, platform::media_upload_name(username, media_now_millis(), ext), bytes);
}

std::string clean_media_ext(std::string_view ext) {
    // Whitespace goes before the dots: " ..JPG " becomes "..JPG", then "JPG", then "jpg". Input
    // made of dots alone gives an empty string.
    auto trimmed = trim_ws(ext);
    while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
    return to_lower_unicode(trimmed);
}

void fail_unsupported_media_ext(std::string_view shown, std::span<const std::string_view> allowed) {
    std::string list;
    for (const auto entry : allowed) list += fmt::format("{}{}", list.empty() ? "" : ", ", entry);
    fail("Format non supporté : {}. Accepté : {}", shown, list);
}

std::string picked_file_extension(std::string_view path) {
    const auto name = fs::path(std::string(path)).filename().string();
    const auto dot = name.rfind('.');
    // ".env" gives "bin" because its only dot leads, "a.tar.GZ" gives "gz", and "photo." gives an
    // empty string, not "bin".
    if (dot == std::string::npos || dot == 0) return "bin";
    const auto ext = std::string_view(name).substr(dot + 1);
    if (!is_valid_utf8(ext)) return "bin";
    return to_lower_unicode(ext);
}

platform::OpenedFile open_picked_file(Ctx& ctx, std::string_view path, const PickedFileTexts& texts) {
    // The scope is asked before the file is opened, so a refused path is never touched.
    if (!ctx.state<FileScope>().permits(std::string(path))) fail("{}", kPathNotPicked);
    auto file = platform::open_regular_file(std::string(path));
    switch (file.fault) {
        case platform::FileFault::None: return file;
        case platform::FileFault::Folder:
        case platform::FileFault::NotAFile: fail_with(texts.read_failure, "ce n'est pas un fichier");
        default: fail_with(texts.read_failure, platform::error_text(file.error));
    }
}

void check_media_size(const PickedFileTexts& texts, std::int64_t size, std::int64_t limit) {
    constexpr std::int64_t kMiB = 1048576;
    // The limit itself is accepted. Above it, MiB texts show whole units rounded down: 13000000
    // bytes against 10485760 reads as 12 and 10.
    if (size <= limit) return;
    if (texts.unit == SizeUnit::Bytes) fail(fmt::format(fmt::runtime(texts.size_failure), size, limit));
    fail(fmt::format(fmt::runtime(texts.size_failure), size / kMiB, limit / kMiB));
}

std::string read_picked_file(platform::OpenedFile& file, const PickedFileTexts& texts) {
    auto read = platform::read_opened_file<std::string>(file, file.size);
    if (read.fault == platform::FileFault::Read) fail_with(texts.read_failure, platform::error_text(read.error));
    // A file that shrank yields fewer bytes than the size that was checked, and is refused rather
    // than returned cut short.
    if (!read.ok() || read.size != file.size) fail_with(texts.read_failure, "le fichier a changé pendant la lecture");
    // bytes is a member, so without std::move the whole content would be copied.
    return std::move(read.bytes);
}

}  // namespace qzn
