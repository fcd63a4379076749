#pragma once
// A dedicated-server party's RCON configuration: which game its server runs
// and where the RCON endpoint listens, one shared row per party in
// `party_rcon_configs`. The password is never in the row: it lives in this
// machine's credential store (service "qu3nzo-rcon", account
// "party-rcon-{party id}") and is valid only for the address it was saved
// for (see server_passwords.hpp).
//
// Commands: `party_rcon_config_get`, `party_rcon_config_set`,
// `party_rcon_config_delete`, and the three password commands by server id
// (`rcon_save_password`, `rcon_has_password`, `rcon_delete_password`), which
// take no sign-in token.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

struct PartyRconConfig {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::string game;
    std::string host;
    std::int32_t port = 0;
    std::string password_keychain_key;
    bool has_password = false;  // a non-empty password saved for this host and port here
    std::string created_at;     // "YYYY-MM-DDTHH:MM:SSZ" as the database renders it
    std::string updated_at;
};

// The nine fields in order; never the password.
constexpr std::string_view record_name(const PartyRconConfig*) {
    return "PartyRconConfig";
}
template <typename V, typename R>
requires same_record<R, PartyRconConfig>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("game", r.game);
    v.field("host", r.host);
    v.field("port", r.port);
    v.field("password_keychain_key", r.password_keychain_key);
    v.field("has_password", r.has_password);
    v.field("created_at", r.created_at);
    v.field("updated_at", r.updated_at);
}

// Creates `party_rcon_configs` once per process; fails with
// "party_rcon_configs create: {e}".
void ensure_party_rcon_table(Ctx& ctx);

// The party's configuration, nothing without a row; fails with
// "SELECT party_rcon_config: {e}". Checks no right and ensures no table;
// credential problems read as `has_password` false.
std::optional<PartyRconConfig> load_party_rcon_config(Ctx& ctx, std::int64_t party_id);

// The party's RCON password when its configuration names the address the
// password was saved for; nothing otherwise (no row, no password, saved for
// another host or port). A failing store fails with its own text. Ensures
// the table.
std::optional<std::string> party_rcon_password(Ctx& ctx, std::int64_t party_id);

// The console's password for a server id. A party key ("party-rcon-{id}",
// canonical decimal) gives the party's password only when the configuration
// names the address it was saved for, as `party_rcon_password`; any other id
// is a plain entry of the store (nothing when missing). A store failure
// fails with its own text.
std::optional<std::string> rcon_password_for_server_id(Ctx& ctx, std::string_view server_id);
// The same for a connection to host:port: a party key's password is given
// only when it was saved for exactly that address (the row is not read).
std::optional<std::string> rcon_password_for_server_id(std::string_view server_id, std::string_view host,
                                                       std::int64_t port);

const ModuleDescriptor& party_rcon_config_module();

}  // namespace qzn
