/*
 * Keeps one connection record per party: address and base folder in a database table, the password
 * in a credential store under a key the row names. The three commands share an opening order of
 * database, table, then permission, and only then touch the record. load_party_sftp_row joins the
 * row with its password, and answer() reduces the password to a yes or no flag before a config is
 * returned to a caller.
 */
#include "servers/party_sftp_config.hpp"

#include <string>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "servers/server_passwords.hpp"
#include "servers/server_rights.hpp"

namespace qzn {

namespace {

// The unique key on party_id is what makes the upsert replace a party's row instead of adding a
// second. The widths of host, username and base_path match the limits checked in
// party_sftp_config_set, so change them together.
constexpr std::string_view kCreateSftpConfigsTable =
    "CREATE TABLE IF NOT EXISTS `party_sftp_configs` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`party_id` BIGINT NOT NULL, "
    "`protocol` VARCHAR(8) NOT NULL DEFAULT 'sftp', "
    "`host` VARCHAR(120) NOT NULL, "
    "`port` INT(11) NOT NULL DEFAULT 22, "
    "`username` VARCHAR(64) NOT NULL, "
    "`base_path` VARCHAR(255) NOT NULL DEFAULT '/', "
    "`password_keychain_key` VARCHAR(120) NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uk_party_sftp_party` (`party_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// read_sftp_config_row reads these columns by position, so both must change together. The Z is
// literal text that DATE_FORMAT does not compute; it holds only if the connection's time zone is
// UTC.
constexpr std::string_view kSelectSftpConfig =
    "SELECT id, party_id, protocol, host, port, username, base_path, password_keychain_key, DATE_FORMAT(created_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS cts, DATE_FORMAT(updated_at, '%Y-%m-%dT%H:%i:%sZ') AS uts FROM party_sftp_configs "
    "WHERE party_id = ? LIMIT 1";
// Updating on the duplicate key keeps the row's id and created_at, which a delete followed by an
// insert would not.
constexpr std::string_view kUpsertSftpConfig =
    "INSERT INTO party_sftp_configs (party_id, protocol, host, port, username, base_path, password_keychain_key) "
    "VALUES (?, ?, ?, ?, ?, ?, ?) ON DUPLICATE KEY UPDATE protocol = VALUES(protocol), host = VALUES(host), port = "
    "VALUES(port), username = VALUES(username), base_path = VALUES(base_path), password_keychain_key = "
    "VALUES(password_keychain_key)";
constexpr std::string_view kDeleteSftpConfig = "DELETE FROM party_sftp_configs WHERE party_id = ?";

// The fallbacks for protocol, port and base path repeat the column defaults of the table.
PartySftpConfig read_sftp_config_row(const db::Row& row) {
    PartySftpConfig config;
    config.id = row.opt_i64(0).value_or(0);
    config.party_id = row.opt_i64(1).value_or(0);
    config.protocol = row.opt_str(2).value_or("sftp");
    config.host = row.opt_str(3).value_or(std::string());
    config.port = row.opt_i32(4).value_or(22);
    config.username = row.opt_str(5).value_or(std::string());
    config.base_path = row.opt_str(6).value_or("/");
    config.password_keychain_key = row.opt_str(7).value_or(std::string());
    config.created_at = row.opt_str(8).value_or(std::string());
    config.updated_at = row.opt_str(9).value_or(std::string());
    return config;
}

// The password is stored together with this address and read back with it, so it must be built
// from the same three fields as in party_sftp_config_set.
ServerAddress address_of(const PartySftpConfig& config) {
    return ServerAddress{config.host, config.port, config.username};
}

// The password itself is not copied into the answer. A missing one and an empty one both give
// has_password = false.
std::optional<PartySftpConfig> answer(const std::optional<PartySftpRow>& row) {
    if (!row) return std::nullopt;
    auto config = row->config;
    config.has_password = row->password && !row->password->empty();
    return config;
}

struct SftpPartyArgs {
    SessionToken token;
    std::int64_t party_id = 0;
};
constexpr std::string_view record_name(const SftpPartyArgs*) {
    return "SftpPartyArgs";
}
template <typename V, typename R>
requires same_record<R, SftpPartyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
}

struct SftpConfigSetArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::string protocol;
    std::string host;
    std::int32_t port = 0;
    std::string username;
    std::string base_path;
    // Absent or empty leaves the stored password untouched, so a form can save other fields
    // without sending it again.
    std::optional<std::string> password;
};
constexpr std::string_view record_name(const SftpConfigSetArgs*) {
    return "SftpConfigSetArgs";
}
template <typename V, typename R>
requires same_record<R, SftpConfigSetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("protocol", r.protocol);
    v.field("host", r.host);
    v.field("port", r.port);
    v.field("username", r.username);
    v.field("basePath", r.base_path);
    v.field("password", r.password);
}

// A party without a configuration gets an empty answer, not a failure.
std::optional<PartySftpConfig> party_sftp_config_get(Ctx& ctx, const Caller& me, const SftpPartyArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_sftp_table(ctx);
    require_sftp_config_permission(ctx, party_id, caller);
    return answer(load_party_sftp_row(ctx, party_id));
}

PartySftpConfig party_sftp_config_set(Ctx& ctx, const Caller& me, const SftpConfigSetArgs& r) {
    const auto party_id = r.party_id;
    const auto& raw_protocol = r.protocol;
    const auto& raw_host = r.host;
    const auto port = r.port;
    const auto& raw_user = r.username;
    const auto& raw_base = r.base_path;
    const auto& password = r.password;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_sftp_table(ctx);
    require_sftp_config_permission(ctx, party_id, caller);

    // Normalised before the comparison and stored that way: " SFTP " is accepted and saved as
    // "sftp".
    const auto protocol = to_lower_unicode(trim_ws(raw_protocol));
    if (protocol != "sftp" && protocol != "ftp" && protocol != "ftps")
        fail("Protocole non supporté ({}). Choisis sftp, ftp ou ftps.", protocol);
    const std::string host(trim_ws(raw_host));
    // size() counts bytes, and a UTF-8 text never has more characters than bytes, so whatever
    // passes fits the column.
    if (host.empty() || host.size() > 120) fail("Adresse host invalide (1–120 caractères).");
    if (port < 1 || port > 65535) fail("Port invalide (1–65535).");
    const std::string username(trim_ws(raw_user));
    if (username.empty() || username.size() > 64) fail("Nom d'utilisateur invalide (1–64 caractères).");
    std::string base_path(trim_ws(raw_base));
    // A blank path means the server's root, the same as the column default.
    if (base_path.empty()) base_path = "/";
    if (base_path.size() > 255) fail("Chemin de base trop long (max 255 caractères).");
    // Looks for the two dots anywhere, so a folder named "a..b" is refused along with
    // "/srv/../etc".
    if (base_path.find("..") != std::string::npos) fail("Le chemin ne peut pas contenir '..'.");

    // Derived from the party id alone, so a new password takes the place of the old one under the
    // same key.
    const auto key = party_sftp_key(party_id);
    // Done before the upsert, so an exception from the store leaves the row as it was. The address
    // uses the trimmed host and username, the very values the row receives, so address_of gives
    // the same address on a later read.
    if (password && !password->empty())
        store_bound_password(kSftpCredentialService, key, *password, ServerAddress{host, port, username});

    db_step("UPSERT party_sftp_config",
            [&] { ctx.db().exec(kUpsertSftpConfig, party_id, protocol, host, port, username, base_path, key); });
    // Read back because the id and both timestamps are set by the database, and has_password must
    // reflect what the store holds now, including a password kept from before.
    const auto row = load_party_sftp_row(ctx, party_id);
    if (!row) fail("Config introuvable après upsert.");
    return *answer(row);
}

Nothing party_sftp_config_delete(Ctx& ctx, const Caller& me, const SftpPartyArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_sftp_table(ctx);
    require_sftp_config_permission(ctx, party_id, caller);
    // Deleting a row that does not exist is no error in SQL, so the command can be repeated. The
    // key below is rebuilt from the party id and needs no row.
    db_step("DELETE party_sftp_config", [&] { ctx.db().exec(kDeleteSftpConfig, party_id); });
    forget_bound_password(kSftpCredentialService, party_sftp_key(party_id));
    return nullptr;
}

}  // namespace

// The once guard goes by the name given, so the commands can call this each time without repeating
// the schema change.
void ensure_party_sftp_table(Ctx& ctx) {
    ensure_once(ctx, "party_sftp_configs", [&] {
        db_step("party_sftp_configs create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateSftpConfigsTable); });
    });
}

// Ensures the table itself, so callers need not have done so. A party without a row gives nullopt,
// before the credential store is consulted.
std::optional<PartySftpRow> load_party_sftp_row(Ctx& ctx, std::int64_t party_id) {
    ensure_party_sftp_table(ctx);
    const auto row =
        db_step("SELECT party_sftp_config", [&] { return ctx.db().query_one(kSelectSftpConfig, party_id); });
    if (!row) return std::nullopt;
    PartySftpRow out{read_sftp_config_row(*row), std::nullopt, std::nullopt, std::nullopt};
    auto read = read_bound_password(kSftpCredentialService, out.config.password_keychain_key, address_of(out.config));
    out.password = std::move(read.password);
    // Trouble with the store travels in the row instead of ending the load, so the configuration
    // can still be shown when its password cannot be read.
    out.store_open_error = std::move(read.open_error);
    out.store_read_error = std::move(read.read_error);
    return out;
}

const ModuleDescriptor& party_sftp_config_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_sftp_config_get", .fn = bind<party_sftp_config_get>(), .needs = Needs::Session},
        {.name = "party_sftp_config_set", .fn = bind<party_sftp_config_set>(), .needs = Needs::Session},
        {.name = "party_sftp_config_delete", .fn = bind<party_sftp_config_delete>(), .needs = Needs::Session},
    };
    // Also lists the table creation as a named schema step of the module, besides the calls the
    // commands make.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_party_sftp_table", ensure_party_sftp_table}};
    static constexpr ModuleDescriptor kModule{"party_sftp_config", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
