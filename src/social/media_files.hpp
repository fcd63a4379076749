#pragma once
// What every upload to the media host shares: the uploader's name, the
// upload time that makes a file name unique, the plain upload into one
// folder below the published root, and the reading of a file the user picked.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctx.hpp"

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

// Texts a picked-file reader answers, "{}" standing for the cause or the
// sizes in MiB.
struct PickedFileTexts {
    std::string_view read_failure;  // "Lecture image : {}"
    std::string_view size_failure;  // "Image trop volumineuse ({} Mo, max {} Mo)"
};

// The size of a regular file the file scope allows (kPathNotPicked
// otherwise); read failures answer `texts.read_failure`.
std::uint64_t picked_file_size(Ctx& ctx, std::string_view path, const PickedFileTexts& texts);

// Fails with `texts.size_failure` when `size` is above `limit`.
void check_media_size(const PickedFileTexts& texts, std::int64_t size, std::int64_t limit);

// The whole content of a picked file whose size is already checked; fails
// when it changed meanwhile.
std::string read_picked_file(std::string_view path, std::uint64_t size, const PickedFileTexts& texts);

}  // namespace qzn
