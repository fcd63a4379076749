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
#include "core/records.hpp"
#include "servers/dedicated_catalog.hpp"
#include "servers/docker_launch.hpp"

namespace qzn {

struct DedicatedSpawnPort {
    std::uint16_t container = 0;
    std::uint16_t host = 0;
    std::optional<std::string> proto;
};
constexpr std::string_view record_name(const DedicatedSpawnPort*) {
    return "DedicatedSpawnPortOverride";
}
template <typename V, typename R>
requires same_record<R, DedicatedSpawnPort>
void visit(V& v, R& r) {
    v.field("container", r.container);
    v.field("host", r.host);
    v.field("proto", r.proto);
}

struct DedicatedSpawnEnv {
    std::string name;
    std::string value;
};
constexpr std::string_view record_name(const DedicatedSpawnEnv*) {
    return "DedicatedSpawnEnvOverride";
}
template <typename V, typename R>
requires same_record<R, DedicatedSpawnEnv>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("value", r.value);
}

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
constexpr std::string_view record_name(const DedicatedSpawnRequest*) {
    return "DedicatedSpawnRequest";
}
template <typename V, typename R>
requires same_record<R, DedicatedSpawnRequest>
void visit(V& v, R& r) {
    v.field("party_id", r.party_id);
    v.field("slug", r.slug);
    v.field("container_name", r.container_name);
    v.field("bind_host", r.bind_host);
    v.field("ports", r.ports);
    v.field("env", r.env);
    v.field("volume_host_path", r.volume_host_path);
    v.field("restart", r.restart);
}

// What a spawn launches: the container options, and the address players
// join at ("host:port"). Fails with the request's French refusals.
struct SpawnPlan {
    DockerRunOpts opts;
    std::string connection_info;
};
SpawnPlan plan_dedicated_spawn(const DedicatedTemplate& entry, const DedicatedSpawnRequest& req);

const ModuleDescriptor& dedicated_spawn_module();

}  // namespace qzn
