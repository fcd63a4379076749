#pragma once
// What the local Docker engine holds, read from the client's tab-separated
// `--format` output: `docker_list_containers` {all}, `docker_list_images`,
// `docker_stats` {id} (CPU, memory, uptime), `docker_volume_inspect` {name}
// and `docker_logs` {id, tail}.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/module.hpp"

namespace qzn {

// The client's output as lines (a final line feed opens no empty line; a
// carriage return ending a line goes with it), each cut at TAB.
std::vector<std::vector<std::string_view>> docker_output_rows(std::string_view output);

// "12.5%" → 12.5; nothing for an empty or unreadable text.
std::optional<double> parse_cpu_percent(std::string_view text);
// "100MiB / 1.5GiB" → (100, 1536), in MiB; a limit of 0 without a slash.
std::pair<double, double> parse_mem_usage(std::string_view text);
// "512kB" → 0.5: a size with its unit in MiB (kB, MB, ... count in 1024s).
double parse_size_mib(std::string_view text);
// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day);
// Seconds since `started` ("2024-05-01T10:00:00Z") for a running container,
// taking `now` as seconds since 1970; nothing otherwise.
std::optional<std::int64_t> container_uptime(std::string_view started, std::string_view state, std::int64_t now);

const ModuleDescriptor& docker_listing_module();

}  // namespace qzn
