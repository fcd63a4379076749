#pragma once
// The page is served from the same port at every launch. Its local storage
// (language, the finished tutorial, palette, window choices) belongs to its
// origin, and a new port would be a new origin with empty storage. The port
// is kept in the data folder and taken again at the next start; when another
// program holds it, the bridge takes a new one and keeps that instead.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/bridge.hpp"

namespace qzn {

// <data folder>/bridge-port.
std::filesystem::path bridge_port_file();

// The port kept in `file`, when it holds one.
std::optional<std::uint16_t> kept_bridge_port(const std::filesystem::path& file);

// The ports to try in order: the kept one, then a port drawn outside the
// system's range for outgoing connections (which could take it later), then
// any free port (0).
std::vector<std::uint16_t> bridge_port_candidates(const std::filesystem::path& file);

// Keeps `port` in `file` for the next launch; a failure is logged and the
// launch goes on.
void keep_bridge_port(const std::filesystem::path& file, std::uint16_t port);

// Starts the bridge that `make` builds for each candidate port in turn and
// keeps the port it got. Throws the last failure when no port could be bound.
std::unique_ptr<Bridge> start_bridge_on_kept_port(const std::filesystem::path& file,
                                                  const std::function<std::unique_ptr<Bridge>(std::uint16_t)>& make);

}  // namespace qzn
