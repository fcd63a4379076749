/*
 * Holds the built-in game server templates as literals and answers the two read-only commands over
 * them. Each call builds the whole list anew in catalog_entries, so a caller owns its copy and may
 * move out of it, and no state is shared between calls. The list command returns that list as it
 * stands; the get command refuses a blank slug and then uses find_dedicated_template, the same
 * lookup the party spawn uses. Port order inside a template matters, because plan_dedicated_spawn
 * treats the first port as the one players join on.
 */
#include "servers/dedicated_catalog.hpp"

#include "core/binding.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// The purpose is "game" unless named, so port(25565, "tcp") gives {25565, "tcp", "game"}, while
// query and console ports must say what they are.
TemplatePort port(std::uint16_t container, const char* proto, const char* purpose = "game") {
    return TemplatePort{container, proto, purpose};
}

// A field the user may leave empty, with or without a proposed value.
TemplateEnvField field(const char* name, const char* label, std::optional<std::string> default_value = std::nullopt,
                       bool required = false) {
    return TemplateEnvField{name, label, std::move(default_value), required};
}

// Required and pre-filled are independent: "EULA" is required yet proposes "TRUE", while
// "SERVER_PASS" is required and proposes nothing.
TemplateEnvField required_field(const char* name, const char* label,
                                std::optional<std::string> default_value = std::nullopt) {
    return field(name, label, std::move(default_value), true);
}

// User-facing texts are in French and shared between templates, so that the same setting reads the
// same in each. A template with a limit of its own spells out its label, as "Max joueurs (≤ 6)"
// does.
constexpr const char* kMojangEula = "EULA Mojang à accepter (EULA=TRUE).";
constexpr const char* kEulaLabel = "Accepter l'EULA Mojang (TRUE)";
constexpr const char* kRconPasswordLabel = "Mot de passe RCON";
constexpr const char* kAdminPasswordLabel = "Mot de passe admin";
constexpr const char* kServerNameLabel = "Nom du serveur";
constexpr const char* kMaxPlayersLabel = "Max joueurs";

// Each entry is filled by position, in the member order of DedicatedTemplate, so a member added or
// moved there must be followed here; swapping two neighbouring strings would still compile. The
// kind, the console port and the password variable go together: entries with RconKind::None leave
// the other two empty, and the rest set both. The password variable repeats a name from the
// entry's own env list, so the two must be renamed together.
std::vector<DedicatedTemplate> catalog_entries() {
    std::vector<DedicatedTemplate> out;
    // The console port 25575 is not among the ports. A spawn maps only the ports its request
    // names, so the console gets a host port only if the request asks for it.
    out.push_back(
        {"minecraft-java",
         "Minecraft Java",
         "itzg/minecraft-server:java21",
         {port(25565, "tcp")},
         RconKind::Minecraft,
         25575,
         "/data",
         {required_field("EULA", kEulaLabel, "TRUE"), field("MEMORY", "Mémoire allouée (ex: 4G)", "2G"),
          field("VERSION", "Version (ex: 1.21.1, LATEST)", "LATEST"),
          field("TYPE", "Type serveur (VANILLA, PAPER, FORGE…)", "PAPER"),
          field("ENABLE_RCON", "Activer RCON (true/false)", "true"), field("RCON_PASSWORD", kRconPasswordLabel)},
         "RCON_PASSWORD",
         kMojangEula});
    out.push_back({"minecraft-bedrock",
                   "Minecraft Bedrock",
                   "itzg/minecraft-bedrock-server:latest",
                   {port(19132, "udp")},
                   RconKind::None,
                   std::nullopt,
                   "/data",
                   {required_field("EULA", kEulaLabel, "TRUE"),
                    field("GAMEMODE", "Mode (survival/creative/adventure)", "survival"),
                    field("DIFFICULTY", "Difficulté", "easy")},
                   std::nullopt,
                   kMojangEula});
    // One TemplatePort carries one protocol, so a number used over both TCP and UDP takes two
    // entries. The console shares that number, hence 27015 a third time.
    out.push_back(
        {"cs2",
         "Counter-Strike 2",
         "joedwards32/cs2:latest",
         {port(27015, "tcp"), port(27015, "udp")},
         RconKind::Source,
         27015,
         "/home/steam/cs2-dedicated",
         {field("SRCDS_TOKEN", "GSLT (Steam Game Server Login Token)"), field("CS2_RCONPW", kRconPasswordLabel),
          field("CS2_PW", "Mot de passe serveur (vide = ouvert)"), field("CS2_MAXPLAYERS", kMaxPlayersLabel, "10")},
         "CS2_RCONPW",
         "Image lourde (~30 Go) — premier pull long."});
    // Of the three consecutive UDP ports, 2456 must stay first: it is the one matched when the
    // join address is chosen.
    out.push_back({"valheim",
                   "Valheim",
                   "lloesche/valheim-server:latest",
                   {port(2456, "udp"), port(2457, "udp"), port(2458, "udp")},
                   RconKind::None,
                   std::nullopt,
                   "/config",
                   {required_field("SERVER_NAME", kServerNameLabel, "Qu3nzo Valheim"),
                    required_field("WORLD_NAME", "Nom du monde", "Dedicated"),
                    required_field("SERVER_PASS", "Mot de passe (≥5 caractères)")},
                   std::nullopt,
                   std::nullopt});
    // The number 25575 stands here twice, as the template's console port and as the value proposed
    // for "RCON_PORT". Change both together, or the template would name a port the server was not
    // told to use.
    out.push_back(
        {"palworld",
         "Palworld",
         "thijsvanloef/palworld-server-docker:latest",
         {port(8211, "udp")},
         RconKind::Source,
         25575,
         "/palworld",
         {field("PLAYERS", kMaxPlayersLabel, "16"), field("SERVER_NAME", kServerNameLabel, "Qu3nzo Palworld"),
          field("ADMIN_PASSWORD", kAdminPasswordLabel), field("RCON_ENABLED", "Activer RCON (true/false)", "true"),
          field("RCON_PORT", "Port RCON", "25575")},
         "ADMIN_PASSWORD",
         std::nullopt});
    // The query port comes last, after the game ports, so that it is never taken for the join
    // port. The console port 32330 is kept out of the list.
    out.push_back(
        {"ark",
         "ARK: Survival Evolved",
         "hermsi/ark-server:latest",
         {port(7777, "udp"), port(7778, "udp"), port(27015, "udp", "query")},
         RconKind::Source,
         32330,
         "/ark",
         {field("SESSION_NAME", "Nom de session", "Qu3nzo ARK"), field("SERVER_PASSWORD", "Mot de passe serveur"),
          field("ADMIN_PASSWORD", kAdminPasswordLabel), field("MAX_PLAYERS", kMaxPlayersLabel, "20")},
         "ADMIN_PASSWORD",
         "Image lourde — RAM ≥ 8 Go recommandée."});
    // Here the console port is also listed, with the purpose "rcon", so its number must match the
    // one given after the kind.
    out.push_back({"factorio",
                   "Factorio",
                   "factoriotools/factorio:stable",
                   {port(34197, "udp"), port(27015, "tcp", "rcon")},
                   RconKind::Factorio,
                   27015,
                   "/factorio",
                   {field("RCON_PASSWORD", kRconPasswordLabel), field("SAVE_NAME", "Nom de la sauvegarde", "default")},
                   "RCON_PASSWORD",
                   std::nullopt});
    out.push_back(
        {"rust",
         "Rust",
         "didstopia/rust-server:latest",
         {port(28015, "udp"), port(28016, "tcp", "rcon"), port(28082, "tcp", "rust+")},
         RconKind::Rust,
         28016,
         "/steamcmd/rust",
         {field("RUST_SERVER_NAME", kServerNameLabel, "Qu3nzo Rust"), field("RUST_SERVER_DESCRIPTION", "Description"),
          field("RUST_RCON_PASSWORD", kRconPasswordLabel), field("RUST_SERVER_MAXPLAYERS", kMaxPlayersLabel, "50"),
          field("RUST_SERVER_WORLDSIZE", "Taille map", "3000")},
         "RUST_RCON_PASSWORD",
         "Très gourmand — RAM ≥ 8 Go, disque ≥ 20 Go."});
    // There is no remote console, so "ADMIN_PASSWORD" is a plain required field and is not named
    // as a console password.
    out.push_back(
        {"runescape-dragonwilds",
         "RuneScape: Dragonwilds",
         "indifferentbroccoli/runescape-dragonwilds-server-docker:latest",
         {port(7777, "udp")},
         RconKind::None,
         std::nullopt,
         "/home/steam/server-files",
         {required_field("OWNER_ID", "Owner ID = ton Player ID in-game (menu Paramètres)"),
          required_field("ADMIN_PASSWORD", kAdminPasswordLabel),
          field("SERVER_NAME", kServerNameLabel, "Qu3nzo Dragonwilds"),
          field("DEFAULT_WORLD_NAME", "Nom du monde", "MyWorld"),
          field("WORLD_PASSWORD", "Mot de passe monde (optionnel)"), field("MAX_PLAYERS", "Max joueurs (≤ 6)", "6")},
         std::nullopt,
         "Image communautaire (install SteamCMD AppID 4019830). RAM 2 Go + 1 Go/joueur, max 6."});
    return out;
}

// The context and the caller are ignored: the catalogue is the same for everyone and needs no
// database.
std::vector<DedicatedTemplate> dedicated_catalog_list(Ctx&, const Caller&, const NoArgs&) {
    return build_dedicated_catalog();
}

struct CatalogGetArgs {
    std::string slug;
};
constexpr std::string_view record_name(const CatalogGetArgs*) {
    return "CatalogGetArgs";
}
template <typename V, typename R>
requires same_record<R, CatalogGetArgs>
void visit(V& v, R& r) {
    v.field("slug", r.slug);
}

// A blank slug is an error, while an unknown one is an empty answer. The check has to stand here
// because the lookup returns none for both: "  " fails, "nope" gives none.
std::optional<DedicatedTemplate> dedicated_catalog_get(Ctx&, const Caller&, const CatalogGetArgs& r) {
    if (trim_ws(r.slug).empty()) fail("slug is empty");
    return find_dedicated_template(r.slug);
}

}  // namespace

std::vector<DedicatedTemplate> build_dedicated_catalog() {
    return catalog_entries();
}

std::optional<DedicatedTemplate> find_dedicated_template(std::string_view slug) {
    const auto wanted = trim_ws(slug);
    // No template has an empty slug, so this only saves building the list.
    if (wanted.empty()) return std::nullopt;
    // The loop keeps the temporary list alive until it ends. The entries are not const, so the
    // match can be moved out instead of copied; the list is dropped right after.
    for (auto& entry : build_dedicated_catalog()) {
        if (entry.slug == wanted) return std::move(entry);
    }
    return std::nullopt;
}

// These names are what replies carry under "rcon", so changing one changes the answers of both
// commands.
std::string_view rcon_kind_name(RconKind kind) {
    switch (kind) {
        case RconKind::Source: return "source";
        case RconKind::Minecraft: return "minecraft";
        case RconKind::Rust: return "rust";
        case RconKind::Factorio: return "factorio";
        // Leaves the switch so that the final return also covers a value outside the enum. With no
        // default label, a compiler can warn when a new kind is not handled.
        case RconKind::None: break;
    }
    return "none";
}

// Goes through the record's visit, so the keys are the ones written there: default_value appears
// as "default", and the kind as its name.
json dedicated_template_json(const DedicatedTemplate& entry) {
    return record_value(entry);
}

// The tables are static because the returned reference outlives the call.
const ModuleDescriptor& dedicated_catalog_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "dedicated_catalog_list", .fn = bind<dedicated_catalog_list>()},
        {.name = "dedicated_catalog_get", .fn = bind<dedicated_catalog_get>()},
    };
    static constexpr ModuleDescriptor kModule{"dedicated_catalog", kCommands};
    return kModule;
}

}  // namespace qzn
