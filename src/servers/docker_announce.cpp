/*
 * Lists the game servers running in this machine's Docker, each with a game label and a port. The
 * announce command runs `docker ps` with a fixed column format and hands the text to
 * announced_servers, which drops unusable rows and stamps the rest with the owner given in the
 * arguments. Parsing is kept apart from running Docker, so the same functions work on any text in
 * that format.
 */
#include "servers/docker_announce.hpp"

#include "core/binding.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "servers/docker_listing.hpp"
#include "servers/docker_runner.hpp"
#include "servers/server_maps.hpp"

namespace qzn {

namespace {

// Keywords must be in lower case, since they are searched for in a lowered image name.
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

// announced_servers reads these columns by index, from 0 for the ID to 4 for the ports, so a new
// column belongs at the end.
constexpr const char* kPsFormat = "{{.ID}}\t{{.Names}}\t{{.Image}}\t{{.State}}\t{{.Ports}}";

struct DockerAnnounceArgs {
    std::string owner_user_id;
    std::string owner_pseudo;
};
constexpr std::string_view record_name(const DockerAnnounceArgs*) {
    return "DockerAnnounceArgs";
}
template <typename V, typename R>
requires same_record<R, DockerAnnounceArgs>
void visit(V& v, R& r) {
    v.field("ownerUserId", r.owner_user_id);
    v.field("ownerPseudo", r.owner_pseudo);
}

std::vector<AnnouncedServer> docker_announce_servers(Ctx&, const Caller&, const DockerAnnounceArgs& r) {
    const auto output = docker_output({"ps", "--format", kPsFormat});
    return announced_servers(output, r.owner_user_id, r.owner_pseudo);
}

// Discovering friends' servers needs a shared directory that does not exist
// yet: the list stays empty rather than showing servers nobody runs.
std::vector<AnnouncedServer> docker_discover_servers(Ctx&, const Caller&, const NoArgs&) {
    return {};
}

}  // namespace

std::string image_game_label(std::string_view image) {
    const auto lowered = to_lower_unicode(image);
    for (const auto& entry : kGameLabels) {
        // Matches anywhere in the name, owner and tag included: "itzg/minecraft-server:java21"
        // gives "Minecraft".
        if (lowered.find(entry.keyword) != std::string::npos) return std::string(entry.label);
    }
    // With no keyword found, the label is the last path segment, with its case and tag kept:
    // "acme/Foo:1" gives "Foo:1".
    const auto slash = image.rfind('/');
    return std::string(slash == std::string_view::npos ? image : image.substr(slash + 1));
}

// Looks only at the first comma-separated entry. "[::]:2456->2456/udp, ..." gives 2456 and "udp";
// an entry without an arrow, such as "8080/tcp", is exposed but not published and gives none.
std::optional<PublishedPort> first_published_port(std::string_view ports) {
    const auto entry = trim_ws(ports.substr(0, ports.find(',')));
    const auto arrow = entry.find("->");
    if (arrow == std::string_view::npos) return std::nullopt;
    const auto published = entry.substr(0, arrow);
    // Searches from the end because an IPv6 host has colons of its own: in ":::25565" only the
    // last one precedes the port.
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

std::vector<AnnouncedServer> announced_servers(std::string_view ps_output, const std::string& owner_user_id,
                                               const std::string& owner_pseudo) {
    std::vector<AnnouncedServer> out;
    for (const auto& fields : docker_output_rows(ps_output)) {
        // Guards the indexes up to 4 used below.
        if (fields.size() < 5) continue;
        // Plain `docker ps` also lists paused containers, which players could not join.
        if (to_lower_unicode(fields[3]) != "running") continue;
        const auto published = first_published_port(fields[4]);
        // A container without a usable published port has nowhere to connect to, so it is left
        // out.
        if (!published) continue;
        out.push_back({std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                       image_game_label(fields[2]), published->port, published->proto, owner_user_id, owner_pseudo,
                       "self"});
    }
    return out;
}

// The same rows as the command's, already turned into JSON.
json announced_servers_from_ps(std::string_view ps_output, const std::string& owner_user_id,
                               const std::string& owner_pseudo) {
    return record_value(announced_servers(ps_output, owner_user_id, owner_pseudo));
}

const ModuleDescriptor& docker_announce_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "docker_announce_servers", .fn = bind<docker_announce_servers>()},
        {.name = "docker_discover_servers", .fn = bind<docker_discover_servers>()},
    };
    static constexpr ModuleDescriptor kModule{"docker_announce", kCommands};
    return kModule;
}

}  // namespace qzn
