#pragma once
// What published videos and recorded clips cost on the media host, and how
// long they stay there. Publishing measures the uploaded file on the host
// and holds the owner to his tier's storage quota; every video and clip is
// kept one month, and its owner sees what ends within a week (with a grace
// week after the end, reported only) and renews it by a month. Nothing here
// deletes media.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// A size probe of one stored file takes at most this long in all, so a slow
// media host delays a publication by no more than that.
inline constexpr std::chrono::seconds kSizeProbeLimit{15};

// The size in bytes of the media-host file that a public address names,
// asked of the host itself ("stat -c %s"); -1 when it cannot be learnt: an
// address of another host, a path with ".." or a quote, no media host, a
// failed connection or login, an answer that is not one number, or the
// probe's time limit. Never fails.
std::int64_t remote_file_size(Ctx& ctx, std::string_view url);

// The answer of "stat -c %s": its first line, trimmed, read as one signed
// decimal number; -1 for anything else (empty, two numbers, a lone sign, out
// of range).
std::int64_t size_from_stat_output(std::string_view output);

// The storage quota of a tier in bytes (the tier compared exactly).
std::int64_t storage_quota_bytes(std::string_view tier);

// Passes when the user's stored videos and clips plus `new_size` (counted
// when positive: -1 is a size the host did not give) fit in the tier's
// quota, the quota itself included. Fails with "Quota de stockage atteint :
// ..." or, on a database error, "SUM file_size VOD: {e}" / "SUM file_size
// clips: {e}". Writes nothing.
void check_storage_quota(Ctx& ctx, std::string_view tier, std::int64_t new_size, std::int32_t user_id);

// What a video or clip publication runs before its insert: the user's tier,
// then the size of the uploaded file (`url`; none for a clip without a
// video), then the quota check (its refusal ends the publication). Answers
// the size to store, nothing when it is unknown.
std::optional<std::int64_t> quota_checked_size(Ctx& ctx, std::int32_t user_id, const std::optional<std::string>& url);

// The module: `media_expiring_list` and `media_renew`.
const ModuleDescriptor& media_storage_module();

}  // namespace qzn
