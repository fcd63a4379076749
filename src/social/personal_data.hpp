#pragma once
// The user's rights over the personal data the shared database holds: a copy
// of it as one JSON document, and the deletion of the account.
#include <optional>
#include <string>
#include <string_view>

#include "core/module.hpp"
#include "platform/media_host.hpp"

namespace qzn {

// The path below the media host's web root of a media address the system
// published ("{public base}/{path}", query and fragment cut); nothing for any
// other address, an empty path or one that is not plain names.
std::optional<std::string> remote_path_for_media_url(const platform::MediaHost& host, std::string_view url);

const ModuleDescriptor& personal_data_module();

}  // namespace qzn
