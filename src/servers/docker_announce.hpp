#pragma once
// The local containers offered as game servers: the running containers that
// publish a port, each named after the game its image runs. Commands
// `docker_announce_servers` {ownerUserId, ownerPseudo} and
// `docker_discover_servers` (no arguments).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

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
// One running container offered as a server.
struct AnnouncedServer {
    std::string container_id;
    std::string name;
    std::string image;
    std::string game_label;
    std::uint16_t public_port = 0;
    std::string proto;
    std::string owner_user_id;
    std::string owner_pseudo;
    std::string host;
};
constexpr std::string_view record_name(const AnnouncedServer*) {
    return "AnnouncedServer";
}
template <typename V, typename R>
requires same_record<R, AnnouncedServer>
void visit(V& v, R& r) {
    v.field("container_id", r.container_id);
    v.field("name", r.name);
    v.field("image", r.image);
    v.field("game_label", r.game_label);
    v.field("public_port", r.public_port);
    v.field("proto", r.proto);
    v.field("owner_user_id", r.owner_user_id);
    v.field("owner_pseudo", r.owner_pseudo);
    v.field("host", r.host);
}

// The announced servers in the output of docker ps with the format
// "{{.ID}}\t{{.Names}}\t{{.Image}}\t{{.State}}\t{{.Ports}}".
std::vector<AnnouncedServer> announced_servers(std::string_view ps_output, const std::string& owner_user_id,
                                               const std::string& owner_pseudo);
// The same list as the command answers it.
json announced_servers_from_ps(std::string_view ps_output, const std::string& owner_user_id,
                               const std::string& owner_pseudo);

const ModuleDescriptor& docker_announce_module();

}  // namespace qzn
