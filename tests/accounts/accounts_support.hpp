#pragma once
// Shared set-up of the account tests: the late `users` columns that the
// schema bring-up adds, outbound addresses pointed at this machine, a private
// credential-store service per test process, and small sign-in helpers.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "accounts/passwords.hpp"
#include "core/build_settings.hpp"
#include "support/call.hpp"

namespace qzn::test {

// The configured owner address (of the form "owner@…") in upper case, and
// three other addresses that the address column's collation takes for it.
struct OwnerAddressForms {
    std::string upper;
    std::string accent;      // "ówner@…"
    std::string full_width;  // its letters full-width
    std::string zero_width;  // a zero-width space inside
};
OwnerAddressForms owner_address_forms(const std::string& owner);

class AccountsTest : public BackendTest {
protected:
    void SetUp() override;

    // A fresh, valid browser-challenge pair.
    static std::pair<std::string, std::string> js_challenge();
    // Registration arguments with a valid challenge.
    static json register_args(const std::string& email, const std::string& pseudo, const std::string& password);
    static json login_args(const std::string& email, const std::string& password);
    // Registers and answers the AuthSession.
    json register_user(const std::string& email, const std::string& pseudo, const std::string& password);
    json register_user_with(const json& args) { return ok("auth_register", args); }
    // The accounts as the releases before the identity keys left them, one
    // of their clients running: the collation's unique indexes of the
    // addresses and names unique again, and no contraction of them recorded.
    void older_client_runs();
    // Runs one statement on the suite's database.
    void sql(const std::string& statement);
    std::int64_t count(const std::string& query);
    std::string text(const std::string& query);
};

}  // namespace qzn::test
