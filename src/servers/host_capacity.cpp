#include "servers/host_capacity.hpp"

#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "core/binding.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

std::optional<std::int64_t> read_number_file(const std::filesystem::path& path) {
    const auto text = read_small_file(path);
    if (!text) return std::nullopt;
    return parse_decimal_i64(trim_ws(*text));
}

// "cpu" followed by digits only: cpu0, cpu17 (not cpufreq, cpuidle).
bool is_cpu_entry(const std::string& name) {
    if (name.size() <= 3 || name.compare(0, 3, "cpu") != 0) return false;
    return name.find_first_not_of("0123456789", 3) == std::string::npos;
}

std::uint32_t at_least_one(std::uint64_t n) {
    if (n == 0) return 1;
    return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n);
}

HostCapacity host_capacity_specs(Ctx&, const Caller&, const NoArgs&) {
    return detect_host_capacity();
}

}  // namespace

std::optional<std::uint32_t> count_physical_cores(const std::filesystem::path& cpu_dir) {
    std::set<std::pair<std::int64_t, std::int64_t>> cores;
    std::error_code ec;
    std::filesystem::directory_iterator it(cpu_dir, ec);
    if (ec) return std::nullopt;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        if (!is_cpu_entry(it->path().filename().string())) continue;
        const auto topology = it->path() / "topology";
        const auto package = read_number_file(topology / "physical_package_id");
        const auto core = read_number_file(topology / "core_id");
        if (package && core) cores.emplace(*package, *core);
    }
    if (cores.empty()) return std::nullopt;
    return at_least_one(cores.size());
}

std::uint64_t meminfo_total_mb(std::string_view meminfo) {
    constexpr std::string_view kKey = "MemTotal:";
    std::size_t start = 0;
    while (start < meminfo.size()) {
        auto end = meminfo.find('\n', start);
        if (end == std::string_view::npos) end = meminfo.size();
        const auto line = meminfo.substr(start, end - start);
        start = end + 1;
        if (line.substr(0, kKey.size()) != kKey) continue;
        // "MemTotal:       16314432 kB": kibibytes, shifted down to mebibytes.
        auto rest = trim_ws(line.substr(kKey.size()));
        const auto blank = rest.find(' ');
        const auto kib = parse_decimal_i64(rest.substr(0, blank));
        if (!kib || *kib < 0) return 0;
        return static_cast<std::uint64_t>(*kib) >> 10;
    }
    return 0;
}

HostCapacity read_host_capacity(const std::filesystem::path& cpu_dir, const std::filesystem::path& meminfo_file,
                                std::uint32_t logical_cores) {
    HostCapacity capacity;
    capacity.logical_cores = at_least_one(logical_cores);
    capacity.physical_cores = count_physical_cores(cpu_dir).value_or(capacity.logical_cores);
    const auto meminfo = read_small_file(meminfo_file);
    capacity.total_ram_mb = meminfo ? meminfo_total_mb(*meminfo) : 0;
    return capacity;
}

HostCapacity detect_host_capacity() {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return read_host_capacity("/sys/devices/system/cpu", "/proc/meminfo",
                              online > 0 ? static_cast<std::uint32_t>(online) : 1);
}

json host_capacity_json(const HostCapacity& capacity) {
    return record_value(capacity);
}

const ModuleDescriptor& host_capacity_module() {
    static constexpr CommandBinding kCommands[] = {{.name = "host_capacity_specs", .fn = bind<host_capacity_specs>()}};
    static constexpr ModuleDescriptor kModule{"host_capacity", kCommands};
    return kModule;
}

}  // namespace qzn
