#pragma once
// Pictures that replace each other on the media host (a profile's avatar and
// wallpaper, a group's banner): one file per owner under a fixed stem,
// whatever its type; the profile's record of the two pictures; and the two
// commands that store or forget one media-host setting of the credential
// store ("quenzo-sftp": "host", "user", "password").
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"
#include "platform/media_host.hpp"

namespace qzn {

// True when the part of `name` before its first dot (the whole name without
// one) equals `stem`, ASCII letters compared without case.
bool is_stem_file(std::string_view name, std::string_view stem);

// Removes the files of `folder_path` that belong to `stem`, except
// `keep`; best effort (a listing or removal that fails is skipped).
void remove_stem_files(platform::MediaSftp& sftp, const std::string& folder_path, std::string_view stem,
                       std::string_view keep = {});

// Writes `bytes` as `file_name` into `folder` (one segment below the web
// root), then removes the folder's other files of `stem`, and answers the
// file's public address. The new file is written beside the old one and
// moved into place only once complete, so a failed transfer keeps the
// earlier picture. Fails with the connection's texts, "SFTP create : {}",
// "SFTP write : {}" or "SFTP flush : {}".
std::string sftp_upload_media(Ctx& ctx, std::string_view folder, std::string_view file_name, std::string_view stem,
                              std::string_view bytes);

// Records `url` (empty: none) as the user's "avatar" or "wallpaper" in the
// newest profile row, or in a new row when there is none. Fails with
// "update_profile_media: champ invalide '{}'" for another field, "DB
// lecture profil : {}", "DB update : {}" or "DB insert : {}".
void update_profile_media(Ctx& ctx, std::string_view field, std::string_view url, std::int32_t user_id);

// The module: `sftp_set_credential`, `sftp_clear_credential`.
const ModuleDescriptor& media_upload_module();

}  // namespace qzn
