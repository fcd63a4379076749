#pragma once
// What every upload to the media host shares: the uploader's name, the
// upload time that makes a file name unique, the plain upload into one
// folder below the published root, and the reading of a file the user picked.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "platform/file_read.hpp"

namespace qzn {

inline constexpr std::string_view kPathNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";

// The account's user name; fails with "DB pseudo : {}".
std::string fetch_username(Ctx& ctx, std::int32_t user_id);

// Milliseconds since the Unix epoch (0 before it).
std::int64_t media_now_millis();

// Fails with the missing-host text when no media host is configured.
void require_media_host(Ctx& ctx);

// Writes `bytes` as `file_name` into `folder` (one segment below the web
// root, made when missing) and answers its public address. Fails with the
// connection's and the SFTP layer's texts.
std::string sftp_put_media(Ctx& ctx, std::string_view folder, std::string_view file_name, std::string_view bytes);

// Fetches the uploader's name and stores `bytes` in `folder` as
// "{user segment}-{milliseconds}.{ext}"; answers the public address.
std::string sftp_put_user_media(Ctx& ctx, std::int32_t user_id, std::string_view folder, std::string_view ext,
                                std::string_view bytes);

// An extension as the user gave it: trimmed, its leading dots dropped,
// lower-cased.
std::string clean_media_ext(std::string_view ext);

// Fails with "Format non supporté : {shown}. Accepté : {allowed, comma-separated}".
[[noreturn]] void fail_unsupported_media_ext(std::string_view shown, std::span<const std::string_view> allowed);

// The lower-cased text after the last dot of a path's file name; "bin" when
// the name has no such dot (or only a leading one) or it is not UTF-8.
std::string picked_file_extension(std::string_view path);

// How a size refusal writes its sizes.
enum class SizeUnit { MiB, Bytes };

// Texts a picked-file reader answers, "{}" standing for the cause or the
// sizes (whole MiB or bytes, as `unit` says).
struct PickedFileTexts {
    std::string_view read_failure;  // "Lecture image : {}"
    std::string_view size_failure;  // "Image trop volumineuse ({} Mo, max {} Mo)"
    SizeUnit unit = SizeUnit::MiB;
};

// A regular file the file scope allows (kPathNotPicked otherwise), opened
// once: its size is checked and then the same file is read, whatever the
// path names by then. Failures answer `texts.read_failure`.
platform::OpenedFile open_picked_file(Ctx& ctx, std::string_view path, const PickedFileTexts& texts);

// Fails with `texts.size_failure` when `size` is above `limit`.
void check_media_size(const PickedFileTexts& texts, std::int64_t size, std::int64_t limit);

// The whole content of a picked file whose size is already checked; fails
// when it changed meanwhile.
std::string read_picked_file(platform::OpenedFile& file, const PickedFileTexts& texts);

}  // namespace qzn
