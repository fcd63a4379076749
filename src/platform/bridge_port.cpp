#include "platform/bridge_port.hpp"

#include <charconv>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/log.hpp"
#include "core/random.hpp"
#include "platform/app_paths.hpp"

namespace qzn {
namespace {

constexpr Logger kLog{"bridge"};

// Below Linux's default range for outgoing connections (32768-60999), above
// the ports services usually claim.
constexpr std::uint16_t kFirstPickedPort = 20000;
constexpr std::uint16_t kPickedPortCount = 12000;

}  // namespace

std::filesystem::path bridge_port_file() {
    return paths::data_dir() / "bridge-port";
}

std::optional<std::uint16_t> kept_bridge_port(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string text;
    std::getline(in, text);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::vector<std::uint16_t> bridge_port_candidates(const std::filesystem::path& file) {
    std::vector<std::uint16_t> ports;
    if (auto kept = kept_bridge_port(file)) ports.push_back(*kept);
    ports.push_back(static_cast<std::uint16_t>(kFirstPickedPort + secure_random_below(kPickedPortCount)));
    ports.push_back(0);
    return ports;
}

void keep_bridge_port(const std::filesystem::path& file, std::uint16_t port) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const auto temporary = std::filesystem::path(file).concat(".tmp");
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << port << '\n';
        if (!out.flush()) {
            kLog.warn("port {} not kept for the next launch: cannot write {}", port, temporary.string());
            return;
        }
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) kLog.warn("port {} not kept for the next launch: {}", port, ec.message());
}

std::unique_ptr<Bridge> start_bridge_on_kept_port(const std::filesystem::path& file,
                                                  const std::function<std::unique_ptr<Bridge>(std::uint16_t)>& make) {
    const auto kept = kept_bridge_port(file);
    const auto candidates = bridge_port_candidates(file);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        auto bridge = make(candidates[i]);
        try {
            bridge->start();
        } catch (const std::exception& e) {
            if (i + 1 == candidates.size()) throw;
            kLog.warn("port {} unavailable ({}); trying another", candidates[i], e.what());
            continue;
        }
        if (kept != bridge->port()) {
            if (kept) {
                kLog.warn("port {} is taken: the page moves to port {} and starts with empty local storage", *kept,
                          bridge->port());
            }
            keep_bridge_port(file, bridge->port());
        }
        return bridge;
    }
    throw std::runtime_error("no port to listen on");
}

}  // namespace qzn
