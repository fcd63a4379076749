#pragma once
// The operating system's credential store, one text secret per entry
// addressed by a service name and an account name ("com.quenzo.desktop",
// "quenzo.session.token"). On Linux the store is the Secret Service (the
// desktop keyring over D-Bus). A missing entry is never a failure: reading
// answers nothing and deleting answers false.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qzn::platform {

// The service name every entry of this application lives under:
// "com.quenzo.desktop", or QZN_CREDENTIAL_SERVICE when set (test runs keep
// their entries apart with it).
std::string credential_service();

// The store could not be reached or an entry could not be addressed.
// Callers show it as "Initialisation Keychain : {e}".
class CredentialInitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A store operation failed for a reason other than a missing entry.
class CredentialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One entry of the store. Opening it reaches the store (and fails with
// CredentialInitError); the operations fail with CredentialError.
class CredentialEntry {
public:
    CredentialEntry(std::string_view service, std::string_view account);

    // Stores the secret, replacing an earlier one.
    void set(std::string_view secret) const;
    // The secret, or nothing when the entry does not exist.
    std::optional<std::string> get() const;
    // Deletes the entry; false when there was none.
    bool remove() const;

private:
    std::string service_;
    std::string account_;
};

// Shorthands for one operation on a fresh entry.
void set_secret(std::string_view service, std::string_view account, std::string_view secret);
std::optional<std::string> get_secret(std::string_view service, std::string_view account);
bool delete_secret(std::string_view service, std::string_view account);

}  // namespace qzn::platform
