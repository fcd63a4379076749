#pragma once
// Game-server passwords in this machine's credential store, each tied to the
// address it was saved for. A party's RCON or SFTP password is saved by one
// member for the server the configuration named at that moment; the shared
// configuration row can later be edited by another member, and the password
// must then not follow the row to a new machine. So beside every party
// password we keep, in a second entry of the store, the host, port (and user
// name for SFTP) of its save; a read for any other address finds nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qzn {

inline constexpr const char* kRconCredentialService = "qu3nzo-rcon";
inline constexpr const char* kSftpCredentialService = "qu3nzo-sftp";

// Where a password may be sent. Hosts compare without regard to ASCII case.
struct ServerAddress {
    std::string host;
    std::int64_t port = 0;
    std::string username;  // empty for RCON
};

bool same_server_address(const ServerAddress& a, const ServerAddress& b);

// "party-rcon-{id}" / "party-sftp-{id}".
std::string party_rcon_key(std::int64_t party_id);
std::string party_sftp_key(std::int64_t party_id);
// The party id of an account named exactly "party-rcon-" and a canonical
// decimal id (no sign, blank or leading zero); nothing for any other name.
std::optional<std::int64_t> party_id_of_rcon_key(std::string_view account);

// Writes `password` under (service, account) and records `where` beside it.
// The old record goes first, so a failure part-way leaves the entry reading
// as absent, never as valid for the new address. Opening the entry fails
// with the store's text; writing fails with "keychain set: {e}".
void store_bound_password(std::string_view service, std::string_view account, std::string_view password,
                          const ServerAddress& where);

// A read of the password saved under (service, account) for `where`: the
// password (nothing when none was saved, or it was saved for another
// address), or the store's text when an entry could not be opened or read.
// An empty password is returned as saved.
struct BoundPasswordRead {
    std::optional<std::string> password;
    std::optional<std::string> open_error;
    std::optional<std::string> read_error;
};
BoundPasswordRead read_bound_password(std::string_view service, std::string_view account, const ServerAddress& where);

// The password of `read_bound_password`, a failing store reading as none
// (what a "has a password" answer wants).
std::optional<std::string> bound_password(std::string_view service, std::string_view account,
                                          const ServerAddress& where);

// Removes the password and its record; every error is ignored.
void forget_bound_password(std::string_view service, std::string_view account);
// Removes only the record: the password then reads as absent everywhere.
void forget_password_address(std::string_view service, std::string_view account);

}  // namespace qzn
