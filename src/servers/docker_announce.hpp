#pragma once
// The local containers offered as game servers: the running containers that
// publish a port, each named after the game its image runs. Commands
// `docker_announce_servers` {ownerUserId, ownerPseudo} and
// `docker_discover_servers` (no arguments).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

struct PublishedPort {
    std::uint16_t port = 0;
    std::string proto;
};

// The game an image runs ("Minecraft", "Rust", ...), or the image's last
// path part when no known game matches.
std::string image_game_label(std::string_view image);
// The public port and protocol of the first entry of docker ps's Ports
// column, when that entry is published.
std::optional<PublishedPort> first_published_port(std::string_view ports);
// The announced servers in the output of docker ps with the format
// "{{.ID}}\t{{.Names}}\t{{.Image}}\t{{.State}}\t{{.Ports}}".
json announced_servers_from_ps(std::string_view ps_output, const std::string& owner_user_id,
                               const std::string& owner_pseudo);

const ModuleDescriptor& docker_announce_module();

}  // namespace qzn
