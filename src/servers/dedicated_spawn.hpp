#pragma once
// Starts a catalogue game server for a party hosted on the host's own
// machine ("dedicated_local"): the template's image and data folder with the
// ports, environment, container name and restart policy the user chose,
// launched like any container, then the address players join at is written
// into the party. Command `dedicated_spawn` {token, req}.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/module.hpp"
#include "servers/dedicated_catalog.hpp"
#include "servers/docker_launch.hpp"

namespace qzn {

struct DedicatedSpawnPort {
    std::uint16_t container = 0;
    std::uint16_t host = 0;
    std::optional<std::string> proto;
};

struct DedicatedSpawnEnv {
    std::string name;
    std::string value;
};

struct DedicatedSpawnRequest {
    std::int64_t party_id = 0;
    std::string slug;
    std::optional<std::string> container_name;
    std::optional<std::string> bind_host;
    std::vector<DedicatedSpawnPort> ports;
    std::vector<DedicatedSpawnEnv> env;
    std::optional<std::string> volume_host_path;
    std::optional<std::string> restart;
};

// What a spawn launches: the container options, and the address players
// join at ("host:port"). Fails with the request's French refusals.
struct SpawnPlan {
    DockerRunOpts opts;
    std::string connection_info;
};
SpawnPlan plan_dedicated_spawn(const DedicatedTemplate& entry, const DedicatedSpawnRequest& req);

const ModuleDescriptor& dedicated_spawn_module();

}  // namespace qzn
