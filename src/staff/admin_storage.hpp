#pragma once
// How full the media host's disk is, how large the media folder has grown and
// how large the shared database is: one `df`/`du` command line over the media
// host's SSH connection, then the schema's size.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/module.hpp"

namespace qzn {

// The whole SSH exchange of one storage report ends within this bound (a
// process-wide state, so tests can shorten it).
struct StorageReportLimit {
    std::chrono::milliseconds limit{25'000};
};

struct DiskUsage {
    std::string mount;
    std::int64_t total_bytes = 0;
    std::int64_t used_bytes = 0;
    std::int64_t avail_bytes = 0;
    std::int64_t use_percent = 0;
};

// The data line of `df -P` output (its last non-blank line): nothing when it
// has fewer than six fields or a size or capacity field does not read.
std::optional<DiskUsage> parse_df_output(std::string_view text);

// The first field of `du -s` output as a byte count; -1 when blank or not a
// number.
std::int64_t parse_du_output(std::string_view text);

// The module: `admin_server_storage`.
const ModuleDescriptor& admin_storage_module();

}  // namespace qzn
