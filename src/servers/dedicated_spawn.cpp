/*
 * Turns a spawn request into a running container and a join address stored in the party.
 * read_request builds the request from JSON; dedicated_spawn then checks the caller's right over
 * the party, finds the template and hands both to plan_dedicated_spawn. The plan only computes: it
 * reaches neither the database nor Docker, so all its refusals come before a container exists.
 * Only then is the container launched and the party row updated.
 */
#include "servers/dedicated_spawn.hpp"

#include <fmt/format.h>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSelectPartyType = "SELECT party_type FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kUpdateConnection = "UPDATE group_parties SET connection_info = ? WHERE id = ?";
constexpr std::string_view kLocalPartyType = "dedicated_local";
constexpr std::size_t kMaxConnectionInfo = 200;

// A record of the request given as an array must hold all its values.
const json& checked_record(const Args& holder, std::string_view key, const json& value, std::string_view record,
                           std::size_t fields) {
    // In array form the fields go by position, so optional ones must be present too: a port given
    // as [25565, 25566] is refused, [25565, 25566, null] passes. Values that are not arrays go
    // through untouched, left to the object reading that follows.
    if (value.is_array() && value.size() != fields) {
        holder.invalid(
            key, fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), record, fields));
    }
    return value;
}

// Reads each element of the list `key` of `req` as a record.
template <typename Read>
void read_records(const Args& req, std::string_view key, std::string_view record,
                  std::initializer_list<std::string_view> fields, Read read) {
    const auto& list = req.value(key);
    // An empty list is accepted here and calls `read` for nothing; for ports, the plan refuses it
    // later.
    if (!list.is_array()) req.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(list)));
    for (const auto& element : list) {
        checked_record(req, key, element, record, fields.size());
        // Read as the request itself, so that its errors name `req`.
        const auto holder = Payload::from_json(json{{"req", element}});
        read(Args(req.command(), holder).object("req", record, fields));
    }
}

// Read wide, then narrowed after the check: 65535 passes, and 65536 is refused instead of wrapping
// to 0. Zero passes here and is refused by the plan.
std::uint16_t read_u16(const Args& record, std::string_view key) {
    const auto value = record.u32(key);
    if (value > 65535) record.invalid(key, fmt::format("invalid value: integer `{}`, expected u16", value));
    return static_cast<std::uint16_t>(value);
}

DedicatedSpawnRequest read_request(const Args& a, std::string_view key) {
    // The 8 is the number of names listed just below; a field added to the request must raise
    // both.
    checked_record(a, key, a.value(key), "DedicatedSpawnRequest", 8);
    const auto req =
        a.object(key, "DedicatedSpawnRequest",
                 {"party_id", "slug", "container_name", "bind_host", "ports", "env", "volume_host_path", "restart"});
    DedicatedSpawnRequest out;
    out.party_id = req.i64("party_id");
    out.slug = req.str("slug");
    out.container_name = req.opt_str("container_name");
    out.bind_host = req.opt_str("bind_host");
    read_records(req, "ports", "DedicatedSpawnPortOverride", {"container", "host", "proto"}, [&](const Args& port) {
        // Braces evaluate left to right, so when several values are bad the error names the
        // container port first, then the host port, then the protocol.
        out.ports.push_back({read_u16(port, "container"), read_u16(port, "host"), port.opt_str("proto")});
    });
    read_records(req, "env", "DedicatedSpawnEnvOverride", {"name", "value"}, [&](const Args& env) {
        out.env.push_back({env.str("name"), env.str("value")});
    });
    out.volume_host_path = req.opt_str("volume_host_path");
    out.restart = req.opt_str("restart");
    return out;
}

// Refuses in a fixed order: unknown party, party of another type, then a caller who is neither
// host nor admin.
void require_local_party_authority(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    const auto row = db_step("party lookup", [&] { return ctx.db().query_one(kSelectPartyType, party_id); });
    if (!row) fail("Party introuvable.");
    // A NULL type becomes an empty string and is refused like any other type that is not the local
    // one.
    const auto type = row->is_null(0) ? std::string() : row->str(0);
    if (type != kLocalPartyType) fail("Spawn Docker réservé aux parties dedicated_local.");
    if (!is_party_host_or_admin(ctx, party_id, user_id)) fail("Réservé au host et aux admins de la party.");
}

// `req` read by read_request: its list and port errors are its own.
struct SpawnRequestArg {
    DedicatedSpawnRequest value;
    using ts_form = DedicatedSpawnRequest;
    static SpawnRequestArg read_arg(const Args& a, std::string_view key) { return {read_request(a, key)}; }
};

// The handler does not read the token: it takes the user from `me`, and the binding asks for a
// session.
struct DedicatedSpawnArgs {
    SessionToken token;
    SpawnRequestArg req;
};
constexpr std::string_view record_name(const DedicatedSpawnArgs*) {
    return "DedicatedSpawnArgs";
}
template <typename V, typename R>
requires same_record<R, DedicatedSpawnArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("req", r.req);
}

// The address is the same text that was written into the party, so the client need not read the
// row again.
struct DedicatedSpawnReply {
    std::string container_id;
    std::string connection_info;
};
constexpr std::string_view record_name(const DedicatedSpawnReply*) {
    return "DedicatedSpawnReply";
}
template <typename V, typename R>
requires same_record<R, DedicatedSpawnReply>
void visit(V& v, R& r) {
    v.field("container_id", r.container_id);
    v.field("connection_info", r.connection_info);
}

DedicatedSpawnReply dedicated_spawn(Ctx& ctx, const Caller& me, const DedicatedSpawnArgs& r) {
    const auto& req = r.req.value;
    const auto user_id = me.user_id;
    ctx.require_db();
    // Comes before the catalogue lookup, so a caller without rights gets the party's refusal
    // whatever the slug.
    require_local_party_authority(ctx, req.party_id, user_id);
    const auto entry = find_dedicated_template(req.slug);
    if (!entry) fail("Slug catalogue inconnu : {}", req.slug);
    const auto plan = plan_dedicated_spawn(*entry, req);
    const auto container_id = launch_container(plan.opts);
    // The address is written only once the container runs.
    db_step("UPDATE connection_info", [&] { ctx.db().exec(kUpdateConnection, plan.connection_info, req.party_id); });
    return {container_id, plan.connection_info};
}

}  // namespace

// Worked case: with bind host "H", host port 25566 and container port 25565, the mapping is
// "H:25566" to "25565" and the address "H:25566". With a blank bind host they become "25566" and
// "localhost:25566".
SpawnPlan plan_dedicated_spawn(const DedicatedTemplate& entry, const DedicatedSpawnRequest& req) {
    SpawnPlan plan;
    const auto bind_host = req.bind_host ? std::string(trim_ws(*req.bind_host)) : std::string();
    const auto prefix = bind_host.empty() ? std::string() : bind_host + ":";
    // Stays empty until a mapping hits the template's first port, and the first hit wins. If that
    // port is 27015 and the request maps it to 27016 and then to 27015, players join on 27016.
    std::optional<std::uint16_t> connection_port;
    for (const auto& port : req.ports) {
        // The address needs a definite port, so a zero on either side is refused.
        if (port.host == 0 || port.container == 0)
            fail("Port invalide (host={}, container={}).", port.host, port.container);
        // A missing protocol means TCP. The comparison is exact, so "UDP" in capitals is refused.
        const std::string proto = port.proto.value_or("tcp");
        if (proto != "tcp" && proto != "udp") fail("Protocole non supporté : {}", proto);
        // The template's first port decides which mapping players join on,
        // whatever its protocol.
        if (!connection_port && !entry.ports.empty() && port.container == entry.ports.front().container)
            connection_port = port.host;
        plan.opts.ports.push_back(
            DockerRunPort{prefix + std::to_string(port.host), std::to_string(port.container), proto});
    }
    // Must come before the fallback below, which takes the first mapping and needs one to exist.
    if (req.ports.empty()) fail("Aucun port mappé.");
    // When no mapping targets the template's first port, the request's first mapping gives the
    // address.
    if (!connection_port) connection_port = req.ports.front().host;
    for (const auto& env : req.env) {
        // Rows with a blank name are dropped. An empty value is kept, which sets the variable to
        // nothing rather than leaving it out.
        if (!trim_ws(env.name).empty()) plan.opts.env.push_back(DockerRunEnv{env.name, env.value});
    }
    // A folder is mounted only when the request gives a non-blank path and the template has a
    // mount point; otherwise the container starts without one.
    if (req.volume_host_path && !trim_ws(*req.volume_host_path).empty() && entry.volume_mount)
        plan.opts.volumes.push_back(DockerRunVolume{std::string(trim_ws(*req.volume_host_path)), *entry.volume_mount});
    plan.opts.image = entry.image;
    plan.opts.name = req.container_name;
    // By default Docker brings the server back after a crash or a daemon restart, unless it was
    // stopped on purpose.
    plan.opts.restart = req.restart.value_or("unless-stopped");
    plan.connection_info =
        fmt::format("{}:{}", bind_host.empty() ? std::string("localhost") : bind_host, *connection_port);
    // The party row keeps at most this much: refused before a container
    // starts that the party could not point to.
    if (utf8_length(plan.connection_info) > kMaxConnectionInfo)
        fail("Adresse de connexion trop longue ({} caractères max).", kMaxConnectionInfo);
    return plan;
}

const ModuleDescriptor& dedicated_spawn_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "dedicated_spawn", .fn = bind<dedicated_spawn>(), .needs = Needs::Session}};
    static constexpr ModuleDescriptor kModule{"dedicated_spawn", kCommands};
    return kModule;
}

}  // namespace qzn
