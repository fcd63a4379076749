#include "servers/docker_announce.hpp"

#include "core/args.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "servers/docker_listing.hpp"
#include "servers/docker_runner.hpp"
#include "servers/server_maps.hpp"

namespace qzn {

namespace {

struct GameKeyword {
    std::string_view keyword;
    std::string_view label;
};

// Tried in order: where keywords overlap, the longer one comes first.
constexpr GameKeyword kGameLabels[] = {
    {"minecraft-bedrock", "Minecraft Bedrock"},
    {"minecraft", "Minecraft"},
    {"valheim", "Valheim"},
    {"rust-server", "Rust"},
    {"palworld", "Palworld"},
    {"terraria", "Terraria"},
    {"factorio", "Factorio"},
    {"satisfactory", "Satisfactory"},
    {"cs2", "Counter-Strike 2"},
    {"csgo", "CS:GO"},
    {"tf2", "Team Fortress 2"},
    {"dontstarve", "Don't Starve Together"},
    {"7dtd", "7 Days to Die"},
    {"mumble", "Mumble"},
    {"teamspeak", "TeamSpeak"},
    {"crafty", "Crafty Controller"},
};

constexpr const char* kPsFormat = "{{.ID}}\t{{.Names}}\t{{.Image}}\t{{.State}}\t{{.Ports}}";

json docker_announce_servers(Ctx&, const Args& a) {
    const auto owner_user_id = a.str("ownerUserId");
    const auto owner_pseudo = a.str("ownerPseudo");
    const auto output = docker_output({"ps", "--format", kPsFormat});
    return announced_servers_from_ps(output, owner_user_id, owner_pseudo);
}

// Discovering friends' servers needs a shared directory that does not exist
// yet: the list stays empty rather than showing servers nobody runs.
json docker_discover_servers(Ctx&, const Args&) {
    return json::array();
}

}  // namespace

std::string image_game_label(std::string_view image) {
    const auto lowered = to_lower_unicode(image);
    for (const auto& entry : kGameLabels) {
        if (lowered.find(entry.keyword) != std::string::npos) return std::string(entry.label);
    }
    const auto slash = image.rfind('/');
    return std::string(slash == std::string_view::npos ? image : image.substr(slash + 1));
}

std::optional<PublishedPort> first_published_port(std::string_view ports) {
    const auto entry = trim_ws(ports.substr(0, ports.find(',')));
    const auto arrow = entry.find("->");
    if (arrow == std::string_view::npos) return std::nullopt;
    const auto published = entry.substr(0, arrow);
    const auto colon = published.rfind(':');
    const auto port = parse_port_decimal(colon == std::string_view::npos ? published : published.substr(colon + 1));
    if (!port) return std::nullopt;
    // "25565/tcp" → "tcp"; a bare container port means TCP.
    const auto inside = entry.substr(arrow + 2);
    const auto slash = inside.find('/');
    if (slash == std::string_view::npos) return PublishedPort{*port, "tcp"};
    const auto rest = inside.substr(slash + 1);
    return PublishedPort{*port, std::string(rest.substr(0, rest.find('/')))};
}

json announced_servers_from_ps(std::string_view ps_output, const std::string& owner_user_id,
                               const std::string& owner_pseudo) {
    json out = json::array();
    for (const auto& fields : docker_output_rows(ps_output)) {
        if (fields.size() < 5) continue;
        if (to_lower_unicode(fields[3]) != "running") continue;
        const auto published = first_published_port(fields[4]);
        if (!published) continue;
        out.push_back(json{{"container_id", std::string(fields[0])},
                           {"name", std::string(fields[1])},
                           {"image", std::string(fields[2])},
                           {"game_label", image_game_label(fields[2])},
                           {"public_port", published->port},
                           {"proto", published->proto},
                           {"owner_user_id", owner_user_id},
                           {"owner_pseudo", owner_pseudo},
                           {"host", "self"}});
    }
    return out;
}

const ModuleDescriptor& docker_announce_module() {
    static constexpr CommandBinding kCommands[] = {
        {"docker_announce_servers", docker_announce_servers},
        {"docker_discover_servers", docker_discover_servers},
    };
    static constexpr ModuleDescriptor kModule{"docker_announce", kCommands};
    return kModule;
}

}  // namespace qzn
