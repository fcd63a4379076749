#include "servers/server_passwords.hpp"

#include <exception>
#include <string>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "platform/credentials.hpp"

namespace qzn {

namespace {

// The records live in a service of their own, so no server id given to the
// password commands can name one.
std::string address_service(std::string_view service) {
    return std::string(service) + "-target";
}

std::string address_text(const ServerAddress& where) {
    json out = json::object();
    out["host"] = where.host;
    out["port"] = where.port;
    out["username"] = where.username;
    return out.dump();
}

std::optional<ServerAddress> parse_address(std::string_view text) {
    const auto parsed = parse_json(text);
    if (!parsed.ok() || !parsed.value.is_object()) return std::nullopt;
    const auto& v = parsed.value;
    const auto host = v.find("host");
    const auto port = v.find("port");
    const auto user = v.find("username");
    if (host == v.end() || !host->is_string() || port == v.end() || !port->is_number_integer() || user == v.end() ||
        !user->is_string())
        return std::nullopt;
    return ServerAddress{host->get<std::string>(), port->get<std::int64_t>(), user->get<std::string>()};
}

}  // namespace

bool same_server_address(const ServerAddress& a, const ServerAddress& b) {
    return to_lower_ascii(a.host) == to_lower_ascii(b.host) && a.port == b.port && a.username == b.username;
}

std::string party_rcon_key(std::int64_t party_id) {
    return "party-rcon-" + std::to_string(party_id);
}

std::string party_sftp_key(std::int64_t party_id) {
    return "party-sftp-" + std::to_string(party_id);
}

std::optional<std::int64_t> party_id_of_rcon_key(std::string_view account) {
    constexpr std::string_view kPrefix = "party-rcon-";
    if (account.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    const auto digits = account.substr(kPrefix.size());
    if (digits.empty() || digits.size() > 19 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    return parse_decimal_i64(digits);
}

void store_bound_password(std::string_view service, std::string_view account, std::string_view password,
                          const ServerAddress& where) {
    platform::require_secret_within(platform::SecretKind::Password, password);
    // Checked before the address record is removed: a refused password
    // leaves the saved one as it was.
    platform::require_storable_secret(password);
    std::optional<platform::CredentialEntry> entry;
    std::optional<platform::CredentialEntry> record;
    try {
        entry.emplace(service, account);
        record.emplace(address_service(service), account);
    } catch (const std::exception& e) {
        fail(std::string(e.what()));
    }
    try {
        record->remove();
        entry->set(password);
        record->set(address_text(where));
    } catch (const std::exception& e) {
        fail("keychain set: {}", e.what());
    }
}

BoundPasswordRead read_bound_password(std::string_view service, std::string_view account, const ServerAddress& where) {
    BoundPasswordRead out;
    std::optional<platform::CredentialEntry> entry;
    std::optional<platform::CredentialEntry> record;
    try {
        record.emplace(address_service(service), account);
        entry.emplace(service, account);
    } catch (const std::exception& e) {
        out.open_error = e.what();
        return out;
    }
    try {
        const auto saved = record->get();
        if (!saved) return out;
        const auto saved_for = parse_address(*saved);
        if (!saved_for || !same_server_address(*saved_for, where)) return out;
        out.password = entry->get();
    } catch (const std::exception& e) {
        out.read_error = e.what();
    }
    return out;
}

std::optional<std::string> bound_password(std::string_view service, std::string_view account,
                                          const ServerAddress& where) {
    return read_bound_password(service, account, where).password;
}

void forget_password_address(std::string_view service, std::string_view account) {
    try {
        platform::delete_secret(address_service(service), account);
    } catch (const std::exception&) {
    }
}

void forget_bound_password(std::string_view service, std::string_view account) {
    forget_password_address(service, account);
    try {
        platform::delete_secret(service, account);
    } catch (const std::exception&) {
    }
}

}  // namespace qzn
