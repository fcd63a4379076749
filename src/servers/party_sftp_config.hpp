#pragma once
// A party's file-access settings (protocol, host, port, login, base folder),
// one shared row per party in `party_sftp_configs`. The password lives in
// this machine's credential store (service "qu3nzo-sftp", account
// "party-sftp-{party id}") and is valid only for the host, port and user it
// was saved for (see server_passwords.hpp).
//
// Commands: `party_sftp_config_get`, `party_sftp_config_set`,
// `party_sftp_config_delete`.
#include <cstdint>
#include <optional>
#include <string>

#include "core/ctx.hpp"
#include "core/records.hpp"
#include "core/module.hpp"

namespace qzn {

struct PartySftpConfig {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::string protocol = "sftp";
    std::string host;
    std::int32_t port = 22;
    std::string username;
    std::string base_path = "/";
    std::string password_keychain_key;
    bool has_password = false;  // a non-empty password saved for this host, port and user here
    std::string created_at;
    std::string updated_at;
};

// The eleven fields in order; never the password.
constexpr std::string_view record_name(const PartySftpConfig*) {
    return "PartySftpConfig";
}
template <typename V, typename R>
requires same_record<R, PartySftpConfig>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("protocol", r.protocol);
    v.field("host", r.host);
    v.field("port", r.port);
    v.field("username", r.username);
    v.field("base_path", r.base_path);
    v.field("password_keychain_key", r.password_keychain_key);
    v.field("has_password", r.has_password);
    v.field("created_at", r.created_at);
    v.field("updated_at", r.updated_at);
}

// Creates `party_sftp_configs` once per process; fails with
// "party_sftp_configs create: {e}".
void ensure_party_sftp_table(Ctx& ctx);

// A party's row with the password that may be used for it.
struct PartySftpRow {
    PartySftpConfig config;
    // The stored password when it was saved for the row's host, port and
    // user name; nothing otherwise (none saved, saved for another address,
    // store failure). May be empty when an empty one was stored.
    std::optional<std::string> password;
    // The store's text when its entry could not be opened, or read.
    std::optional<std::string> store_open_error;
    std::optional<std::string> store_read_error;
};

// The party's row, nothing without one; fails with
// "SELECT party_sftp_config: {e}". Ensures the table; checks no right.
std::optional<PartySftpRow> load_party_sftp_row(Ctx& ctx, std::int64_t party_id);

const ModuleDescriptor& party_sftp_config_module();

}  // namespace qzn
