/*
 * Keeps one RCON configuration per party in the database and its password in the credential store,
 * tied to the host and port it was saved for. The password's entry is named by party_rcon_key, and
 * that name is also kept in the row. Reading a party's password therefore starts with its row,
 * whose address is then handed to the store lookup. The rcon_* commands take a free server id
 * instead: an id with the form of a party key follows the address rule, and any other id is a
 * plain store entry. Code that reads the table expects ensure_party_rcon_table to have run first.
 */
#include "servers/party_rcon_config.hpp"

#include <array>
#include <exception>
#include <string>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_roles.hpp"
#include "platform/credentials.hpp"
#include "servers/server_passwords.hpp"
#include "servers/server_rights.hpp"

namespace qzn {

namespace {

constexpr const char* kViewConsoleRequired = "Permission VIEW_CONSOLE requise pour lire la config RCON.";
constexpr const char* kManageServerRequired = "Permission MANAGE_SERVER requise pour modifier la config RCON.";
constexpr const char* kMissingAfterUpsert = "Config introuvable après upsert.";

// The unique key on party_id is what holds a party to one row, and it is also what sends the
// upsert below down its update branch.
constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS `party_rcon_configs` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`party_id` BIGINT NOT NULL, "
    "`game` VARCHAR(32) NOT NULL, "
    "`host` VARCHAR(120) NOT NULL, "
    "`port` INT(11) NOT NULL, "
    "`password_keychain_key` VARCHAR(120) NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uk_party_rcon_party` (`party_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// read_config_row picks these columns by position, so a change to their order or number must be
// made in both places.
constexpr std::string_view kSelectConfig =
    "SELECT id, party_id, game, host, port, password_keychain_key, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "cts, DATE_FORMAT(updated_at, '%Y-%m-%dT%H:%i:%sZ') AS uts FROM party_rcon_configs WHERE party_id = ? LIMIT 1";
// Saving again for the same party updates the row in place: id and created_at are not in the
// update list, so they keep their values.
constexpr std::string_view kUpsertConfig =
    "INSERT INTO party_rcon_configs (party_id, game, host, port, password_keychain_key) VALUES (?, ?, ?, ?, ?) ON "
    "DUPLICATE KEY UPDATE game = VALUES(game), host = VALUES(host), port = VALUES(port), password_keychain_key = "
    "VALUES(password_keychain_key)";
constexpr std::string_view kSelectConfigId = "SELECT id FROM party_rcon_configs WHERE party_id = ? LIMIT 1";
constexpr std::string_view kLinkParty = "UPDATE group_parties SET rcon_config_id = ? WHERE id = ?";
constexpr std::string_view kUnlinkParty = "UPDATE group_parties SET rcon_config_id = NULL WHERE id = ?";
constexpr std::string_view kDeleteConfig = "DELETE FROM party_rcon_configs WHERE party_id = ?";

// Accepted game kinds once trimmed and lowercased; the refusal names the
// first five.
constexpr std::array<std::string_view, 7> kGames = {"cs2",   "source",   "minecraft", "rust",
                                                    "other", "palworld", "etlegacy"};

// Password lookups compare against an address built this way. The third member stays empty here
// and in each other ServerAddress built in this code, so that the same host and port give the same
// address.
ServerAddress address_of(const PartyRconConfig& config) {
    return ServerAddress{config.host, config.port, {}};
}

// A NULL column becomes 0 or an empty string instead of an error. has_password is not set here,
// since it comes from the credential store; load_party_rcon_config fills it.
PartyRconConfig read_config_row(const db::Row& row) {
    PartyRconConfig config;
    config.id = row.opt_i64(0).value_or(0);
    config.party_id = row.opt_i64(1).value_or(0);
    config.game = row.opt_str(2).value_or(std::string());
    config.host = row.opt_str(3).value_or(std::string());
    config.port = row.opt_i32(4).value_or(0);
    config.password_keychain_key = row.opt_str(5).value_or(std::string());
    config.created_at = row.opt_str(6).value_or(std::string());
    config.updated_at = row.opt_str(7).value_or(std::string());
    return config;
}

std::optional<PartyRconConfig> load_row(Ctx& ctx, std::int64_t party_id) {
    const auto row = db_step("SELECT party_rcon_config", [&] { return ctx.db().query_one(kSelectConfig, party_id); });
    if (!row) return std::nullopt;
    return read_config_row(*row);
}

// A store answer as the command's failure, its text unchanged.
template <typename Fn>
auto store_step(Fn&& fn) -> decltype(fn()) {
    // A CommandError already carries the command's answer and passes through as it is, so its
    // handler has to come before the general one. Other exceptions are turned into a failure with
    // the same text.
    try {
        return fn();
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail(std::string(e.what()));
    }
}

// A party password saved for `where`; a failing store fails with its text.
std::optional<std::string> checked_password(std::string_view service, std::string_view account,
                                            const ServerAddress& where) {
    auto read = read_bound_password(service, account, where);
    // Failing to open the store and failing to read from it are told apart from a password that is
    // simply absent, which comes back as an empty optional.
    if (read.open_error) fail(std::move(*read.open_error));
    if (read.read_error) fail(std::move(*read.read_error));
    return std::move(read.password);
}

struct RconPartyArgs {
    SessionToken token;
    std::int64_t party_id = 0;
};
constexpr std::string_view record_name(const RconPartyArgs*) {
    return "RconPartyArgs";
}
template <typename V, typename R>
requires same_record<R, RconPartyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
}

struct RconConfigSetArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::string game;
    std::string host;
    std::int32_t port = 0;
    std::optional<std::string> password;
};
constexpr std::string_view record_name(const RconConfigSetArgs*) {
    return "RconConfigSetArgs";
}
template <typename V, typename R>
requires same_record<R, RconConfigSetArgs>
void visit(V& v, R& r) {
    // These strings are the argument names of the request, which differ from the members in
    // places: partyId fills party_id.
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("game", r.game);
    v.field("host", r.host);
    v.field("port", r.port);
    v.field("password", r.password);
}

struct RconPasswordArgs {
    std::string server_id;
    std::string password;
};
constexpr std::string_view record_name(const RconPasswordArgs*) {
    return "RconPasswordArgs";
}
template <typename V, typename R>
requires same_record<R, RconPasswordArgs>
void visit(V& v, R& r) {
    v.field("serverId", r.server_id);
    v.field("password", r.password);
}

struct RconServerIdArgs {
    std::string server_id;
};
constexpr std::string_view record_name(const RconServerIdArgs*) {
    return "RconServerIdArgs";
}
template <typename V, typename R>
requires same_record<R, RconServerIdArgs>
void visit(V& v, R& r) {
    v.field("serverId", r.server_id);
}

std::optional<PartyRconConfig> party_rcon_config_get(Ctx& ctx, const Caller& me, const RconPartyArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_rcon_table(ctx);
    // Hosts and party admins pass on the first test, and the permission bits are then not looked
    // up. For other members, one of the two bits is enough to read.
    if (!is_party_host_or_admin(ctx, party_id, caller) &&
        (party_permissions(ctx, party_id, caller) &
         (party_permission::kManageServer | party_permission::kViewConsole)) == 0)
        fail(kViewConsoleRequired);
    return load_party_rcon_config(ctx, party_id);
}

PartyRconConfig party_rcon_config_set(Ctx& ctx, const Caller& me, const RconConfigSetArgs& r) {
    const auto party_id = r.party_id;
    const auto& raw_game = r.game;
    const auto& raw_host = r.host;
    const auto port = r.port;
    const auto& password = r.password;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_rcon_table(ctx);
    // Changing the configuration asks for more than reading it: VIEW_CONSOLE alone does not pass
    // according to this refusal, which names MANAGE_SERVER.
    require_dedicated_party_manager(ctx, party_id, caller, kManageServerRequired);

    // The cleaned form is what gets compared and stored, so " CS2 " is accepted and saved as
    // "cs2".
    const auto game = to_lower_unicode(trim_ws(raw_game));
    if (std::find(kGames.begin(), kGames.end(), game) == kGames.end())
        fail("Jeu non supporté ({}). Choisis cs2, source, minecraft, rust ou other.", game);
    const std::string host(trim_ws(raw_host));
    // size() counts bytes, so a host with accented letters reaches the limit before 120
    // characters. Whatever passes fits the VARCHAR(120) column.
    if (host.empty() || host.size() > 120) fail("Adresse host invalide (1–120 caractères).");
    if (port < 1 || port > 65535) fail("Port RCON invalide (1–65535).");

    const auto key = party_rcon_key(party_id);
    // A missing or empty password means "leave the saved one alone"; it does not erase it. The
    // saved one then stays tied to the address it was stored with. The address used here has the
    // trimmed host, the same text the row receives, so a later lookup through address_of matches
    // it.
    if (password && !password->empty())
        store_bound_password(kRconCredentialService, key, *password, ServerAddress{host, port, {}});

    db_step("UPSERT party_rcon_config", [&] { ctx.db().exec(kUpsertConfig, party_id, game, host, port, key); });
    // The id is read back by party because the upsert may have updated an existing row, in which
    // case no new id was generated. The exception for a missing row is thrown inside the step so
    // that it is reported under the step's name.
    const auto id = db_step("SELECT new config id", [&] {
        const auto row = ctx.db().query_one(kSelectConfigId, party_id);
        if (!row || row->is_null(0)) throw std::runtime_error("no row");
        return row->i64(0);
    });
    // group_parties holds a second reference to the configuration, so it can be written only once
    // the row's id is known. Deleting the configuration clears it again.
    db_step("UPDATE group_parties.rcon_config_id", [&] { ctx.db().exec(kLinkParty, id, party_id); });
    // Reloading gives the caller the stored row with its timestamps and a has_password worked out
    // afresh, including when no password was sent.
    const auto config = load_party_rcon_config(ctx, party_id);
    if (!config) fail(kMissingAfterUpsert);
    return *config;
}

Nothing party_rcon_config_delete(Ctx& ctx, const Caller& me, const RconPartyArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_rcon_table(ctx);
    require_dedicated_party_manager(ctx, party_id, caller, kManageServerRequired);
    db_step("DELETE party_rcon_config", [&] { ctx.db().exec(kDeleteConfig, party_id); });
    db_step("clear rcon_config_id", [&] { ctx.db().exec(kUnlinkParty, party_id); });
    // The password goes last, so a database step that throws leaves it in the store. Without this
    // step it would outlive the configuration that names it.
    forget_bound_password(kRconCredentialService, party_rcon_key(party_id));
    return nullptr;
}

// The address a party key's password is saved for now: the configuration's,
// when the database can tell; nothing otherwise.
std::optional<ServerAddress> current_party_address(Ctx& ctx, std::int64_t party_id) {
    // Any failure, a database out of reach included, counts as "no known address". Saving then
    // falls back to an entry without an address, and rcon_has_password answers false.
    try {
        ensure_party_rcon_table(ctx);
        const auto config = load_row(ctx, party_id);
        if (!config) return std::nullopt;
        return address_of(*config);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Nothing rcon_save_password(Ctx& ctx, const Caller&, const RconPasswordArgs& r) {
    const auto& server_id = r.server_id;
    const auto& password = r.password;
    // Both checks run before anything is written or forgotten, so a refused password leaves the
    // saved one and its address as they were.
    platform::require_secret_within(platform::SecretKind::Password, password);
    platform::require_storable_secret(password);
    if (const auto party_id = party_id_of_rcon_key(server_id)) {
        // A party's password is tied to the address its configuration names
        // now; without one it is saved but reads as absent.
        const auto where = current_party_address(ctx, *party_id);
        if (where) {
            store_bound_password(kRconCredentialService, server_id, password, *where);
            return nullptr;
        }
        // The old address record is dropped before the new password is written. In the other
        // order, a failure between the two steps would leave the new password paired with an
        // address it was not saved for.
        forget_password_address(kRconCredentialService, server_id);
    }
    // Reached by ids that are not party keys and by party keys without a known address. In both
    // cases the entry is written with no address attached.
    const auto entry = store_step([&] { return platform::CredentialEntry(kRconCredentialService, server_id); });
    store_step([&] { entry.set(password); });
    return nullptr;
}

bool rcon_has_password(Ctx& ctx, const Caller&, const RconServerIdArgs& r) {
    const auto& server_id = r.server_id;
    if (const auto party_id = party_id_of_rcon_key(server_id)) {
        const auto where = current_party_address(ctx, *party_id);
        // A party password cannot be matched without an address, so the answer is false even if
        // the store holds an entry under this key.
        if (!where) return false;
        const auto password = bound_password(kRconCredentialService, server_id, *where);
        return password && !password->empty();
    }
    const auto entry = store_step([&] { return platform::CredentialEntry(kRconCredentialService, server_id); });
    const auto password = store_step([&] { return entry.get(); });
    // An entry holding an empty string counts as no password, as in load_party_rcon_config.
    return password && !password->empty();
}

Nothing rcon_delete_password(Ctx&, const Caller&, const RconServerIdArgs& r) {
    const auto& server_id = r.server_id;
    const auto entry = store_step([&] { return platform::CredentialEntry(kRconCredentialService, server_id); });
    // The result of remove is dropped on purpose, so it does not change the answer; an exception
    // from the store still fails the command. In that case the address record below is kept along
    // with the password.
    store_step([&] { (void)entry.remove(); });
    if (party_id_of_rcon_key(server_id)) forget_password_address(kRconCredentialService, server_id);
    return nullptr;
}

}  // namespace

void ensure_party_rcon_table(Ctx& ctx) {
    // IF NOT EXISTS in the statement makes a repeated run harmless, so callers can put this in
    // front of their first query without checking anything.
    ensure_once(ctx, "party_rcon_configs", [&] {
        db_step("party_rcon_configs create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateTable); });
    });
}

std::optional<PartyRconConfig> load_party_rcon_config(Ctx& ctx, std::int64_t party_id) {
    auto config = load_row(ctx, party_id);
    if (!config) return std::nullopt;
    // Uses the key stored in the row, whereas party_rcon_password rebuilds it from the party id.
    // The two agree because party_rcon_config_set writes party_rcon_key's result into the row, and
    // a change to that key format would have to keep them equal.
    const auto password = bound_password(kRconCredentialService, config->password_keychain_key, address_of(*config));
    config->has_password = password && !password->empty();
    return config;
}

// Nothing comes back both for a party without a configuration and for one without a password for
// its current address. A store that cannot be read fails instead, with its own text.
std::optional<std::string> party_rcon_password(Ctx& ctx, std::int64_t party_id) {
    ensure_party_rcon_table(ctx);
    const auto config = load_row(ctx, party_id);
    if (!config) return std::nullopt;
    return checked_password(kRconCredentialService, party_rcon_key(party_id), address_of(*config));
}

// This form finds a party's address through the database. The overload below needs no database,
// because its caller supplies the address.
std::optional<std::string> rcon_password_for_server_id(Ctx& ctx, std::string_view server_id) {
    if (const auto party_id = party_id_of_rcon_key(server_id)) return party_rcon_password(ctx, *party_id);
    const auto entry = store_step([&] { return platform::CredentialEntry(kRconCredentialService, server_id); });
    return store_step([&] { return entry.get(); });
}

std::optional<std::string> rcon_password_for_server_id(std::string_view server_id, std::string_view host,
                                                       std::int64_t port) {
    // host and port matter only for party keys, where the password must have been saved for that
    // very address. For other ids they are ignored and the entry is read directly.
    if (party_id_of_rcon_key(server_id))
        return checked_password(kRconCredentialService, server_id, ServerAddress{std::string(host), port, {}});
    const auto entry = store_step([&] { return platform::CredentialEntry(kRconCredentialService, server_id); });
    return store_step([&] { return entry.get(); });
}

const ModuleDescriptor& party_rcon_config_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_rcon_config_get", .fn = bind<party_rcon_config_get>(), .needs = Needs::Session},
        {.name = "party_rcon_config_set", .fn = bind<party_rcon_config_set>(), .needs = Needs::Session},
        {.name = "party_rcon_config_delete", .fn = bind<party_rcon_config_delete>(), .needs = Needs::Session},
        {.name = "rcon_save_password", .fn = bind<rcon_save_password>()},
        {.name = "rcon_has_password", .fn = bind<rcon_has_password>()},
        {.name = "rcon_delete_password", .fn = bind<rcon_delete_password>()},
    };
    // Publishes the table creation as a named schema step too, next to the calls the commands make
    // themselves. The arrays are static because the descriptor returned by reference refers to
    // them after this function ends.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_party_rcon_table", ensure_party_rcon_table}};
    static constexpr ModuleDescriptor kModule{"party_rcon_config", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
