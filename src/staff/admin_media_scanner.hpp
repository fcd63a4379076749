#pragma once
// The staff's media review queue: media addresses queued for a look, counted
// by status, listed flagged first and decided on; a scan that downloads one
// queued file, fingerprints it and records the verdict of the scan chain;
// and the inventory of recent post, avatar and banner media to pick from.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// The largest file the staff scan downloads: 15 MiB.
inline constexpr std::size_t kMaxScannedMediaBytes = 15 * 1048576;

// The verdict of one scan provider, or the merged verdict of the chain.
struct MediaScanResult {
    std::string provider;
    std::string status;  // "clean", "flagged" or "not_scanned"
    std::vector<std::pair<std::string, float>> categories;
    std::optional<std::string> note;
};

// One provider of the scan chain. Providers keep no state and never fail:
// one that cannot judge a file answers "not_scanned" with a note.
class MediaScanProvider {
public:
    virtual ~MediaScanProvider() = default;
    virtual std::string_view name() const = 0;
    virtual MediaScanResult scan(std::string_view bytes, std::string_view content_type) const = 0;
};

MediaScanResult not_scanned_result(std::string_view provider, std::string_view note);

// Runs `chain` in order over the bytes and merges the verdicts: "flagged"
// stops the chain, "not_scanned" outranks "clean"; names are joined by "+",
// notes by " · ".
MediaScanResult merge_media_scans(std::span<const std::unique_ptr<MediaScanProvider>> chain, std::string_view bytes,
                                  std::string_view content_type);

// The chain as built: the SHA-256 fingerprint, then the stand-in of the
// nudity model, which is not active.
MediaScanResult run_media_scanners(std::string_view bytes, std::string_view content_type);

// The reply form: {"provider","status","categories":[[label,score]...],"note"}.
json media_scan_json(const MediaScanResult& result);
// The stored form of the categories: NULL (nothing) when there is none,
// else a compact array of {"kind","score"}.
std::optional<std::string> media_categories_json(const MediaScanResult& result);

// Creates `media_review_queue` once per process; fails with
// "media_review_queue create: {e}".
void ensure_media_review_queue(Ctx& ctx);

// `admin_media_queue_add`, `admin_media_totals`, `admin_media_review_list`,
// `admin_media_decide`, `admin_media_scan_url`, `admin_media_inventory`.
const ModuleDescriptor& admin_media_scanner_module();

}  // namespace qzn
