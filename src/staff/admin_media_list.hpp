#pragma once
// The staff catalogue of the media stored for the platform: post pictures
// and videos, published channel videos, highlight clips, stream recordings
// and stream clips, paged newest first with the size of each file, and the
// room each uploader takes. Sizes the database does not hold are measured
// on the media host, many files in one remote `stat`.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/ctx.hpp"
#include "core/module.hpp"
#include "core/network_settings.hpp"

namespace qzn {

// The whole measurement of one call (connection, login, command, output)
// ends within this bound; past it the sizes stay unknown.
inline constexpr std::chrono::seconds kMediaSizesLimit{25};

// Server path (as given) to size in bytes; a file the host did not report
// is absent.
using MediaSizes = std::unordered_map<std::string, std::int64_t>;

// Reads the output of `stat -c '%s|%n'`: one "size|name" per line, blanks
// around either part trimmed; a line without a bar or whose size does not
// read as a signed decimal is skipped; a later line for a name replaces an
// earlier one.
MediaSizes parse_stat_sizes(std::string_view output);

// The sizes of the files at `paths` on the media host. A path holding a
// single quote is never measured; no path left means no remote command.
// Never fails: an unreachable host, a refused login or the time limit leave
// the sizes out. Very long lists run as several commands within one limit.
MediaSizes stat_media_sizes(const NetworkSettings& settings, std::span<const std::string> paths,
                            std::chrono::milliseconds limit = kMediaSizesLimit);

// `admin_media_list` and `admin_media_usage_by_user`.
const ModuleDescriptor& admin_media_list_module();

}  // namespace qzn
