#pragma once
// The machine's capacity for hosting game servers: physical cores, logical
// processors and total memory. Command `host_capacity_specs` (no token).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

struct HostCapacity {
    std::uint32_t physical_cores = 1;
    std::uint32_t logical_cores = 1;
    std::uint64_t total_ram_mb = 0;
};
constexpr std::string_view record_name(const HostCapacity*) {
    return "HostCapacity";
}
template <typename V, typename R>
requires same_record<R, HostCapacity>
void visit(V& v, R& r) {
    v.field("physical_cores", r.physical_cores);
    v.field("logical_cores", r.logical_cores);
    v.field("total_ram_mb", r.total_ram_mb);
}

// Physical cores: the distinct (package, core) pairs of the processors listed
// under `cpu_dir` (normally /sys/devices/system/cpu); none when no processor
// there tells its topology.
std::optional<std::uint32_t> count_physical_cores(const std::filesystem::path& cpu_dir);
// Total memory in MiB from the text of /proc/meminfo; 0 when it has no
// readable MemTotal line.
std::uint64_t meminfo_total_mb(std::string_view meminfo);

// The figures read from the given places, each raised to at least 1 except
// memory, which stays 0 when unknown.
HostCapacity read_host_capacity(const std::filesystem::path& cpu_dir, const std::filesystem::path& meminfo_file,
                                std::uint32_t logical_cores);
HostCapacity detect_host_capacity();
// The record as the command answers it.
json host_capacity_json(const HostCapacity& capacity);

const ModuleDescriptor& host_capacity_module();

}  // namespace qzn
