#include "accounts_support.hpp"

#include <cctype>
#include <chrono>

#include "accounts/antibot.hpp"
#include "schema/bringup.hpp"
#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "market/gems.hpp"
#include "staff/bans.hpp"

namespace qzn::test {

void AccountsTest::SetUp() {
    // Nothing listens on port 1: outside services read as unreachable unless
    // a test starts its own server.
    ::setenv("QZN_PWNED_RANGE_URL", "http://127.0.0.1:1", 1);
    ::setenv("QZN_PUBLIC_IP_URL", "http://127.0.0.1:1", 1);
    const std::string service = "com.quenzo.desktop.test." + std::to_string(::getpid());
    ::setenv("QZN_CREDENTIAL_SERVICE", service.c_str(), 1);
    BackendTest::SetUp();
    // Every table and late column, as the first sign-in of a process brings them.
    Ctx ctx(backend_->runtime, "test_setup");
    ensure_schema_all(ctx);
}

OwnerAddressForms owner_address_forms(const std::string& owner) {
    const auto domain = owner.substr(owner.find('@'));
    OwnerAddressForms out{owner, "\u00f3wner" + domain, "\uff4f\uff57\uff4e\uff45\uff52" + domain,
                          "own\u200ber" + domain};
    for (auto& c : out.upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::pair<std::string, std::string> AccountsTest::js_challenge() {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string nonce = std::to_string(now) + ":00112233445566778899aabb";
    return {nonce, sha256_hex(nonce + Settings::from_environment().js_challenge_salt)};
}

json AccountsTest::register_args(const std::string& email, const std::string& pseudo, const std::string& password) {
    auto [nonce, token] = js_challenge();
    return json{{"email", email}, {"pseudo", pseudo}, {"password", password}, {"jsNonce", nonce}, {"jsToken", token}};
}

json AccountsTest::login_args(const std::string& email, const std::string& password) {
    auto [nonce, token] = js_challenge();
    return json{{"email", email}, {"password", password}, {"jsNonce", nonce}, {"jsToken", token}};
}

json AccountsTest::register_user(const std::string& email, const std::string& pseudo, const std::string& password) {
    return ok("auth_register", register_args(email, pseudo, password));
}

void AccountsTest::older_client_runs() {
    sql("DELETE FROM layout_contractions");
    sql("ALTER TABLE users DROP INDEX IF EXISTS uniq_users_email, ADD UNIQUE INDEX uniq_users_email (email), DROP "
        "INDEX IF EXISTS uniq_users_username, ADD UNIQUE INDEX uniq_users_username (username)");
    sql("INSERT INTO client_releases (client_key, release_name, posts_search_layout, started_at, seen_at) VALUES "
        "(REPEAT('a', 32), 'older', 2, UTC_TIMESTAMP(3), UTC_TIMESTAMP(3)) ON DUPLICATE KEY UPDATE seen_at = "
        "VALUES(seen_at)");
}

void AccountsTest::sql(const std::string& statement) {
    database().connect()->exec_text(statement);
}

std::int64_t AccountsTest::count(const std::string& query) {
    auto rows = database().connect()->query_text(query);
    return rows.empty() ? 0 : rows.front().i64(0);
}

std::string AccountsTest::text(const std::string& query) {
    auto rows = database().connect()->query_text(query);
    return rows.empty() ? std::string() : rows.front().str(0);
}

}  // namespace qzn::test
