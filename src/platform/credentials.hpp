#pragma once
// The operating system's credential store, one text secret per entry
// addressed by a service name and an account name ("com.quenzo.desktop",
// "quenzo.session.token"). The service name is the installation's setting
// (`Settings::credential_service`), passed in by the callers. On Linux the
// store is the Secret Service (the desktop keyring over D-Bus). A missing
// entry is never a failure: reading answers nothing and deleting answers
// false.
//
// The store sits behind D-Bus and may never answer (a locked keyring waiting
// on its unlock prompt, a frozen service). Every operation therefore runs on
// a small executor of its own and its caller waits at most
// kCredentialTimeout: a hung store holds that executor, never the caller's
// thread.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/errors.hpp"

namespace qzn::platform {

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

// The store did not answer within the time-out, cannot be reached or is
// locked. It carries the sentence the user sees ("Trousseau du système
// indisponible : ..."); the technical cause is logged ("[credentials] ...").
class CredentialUnavailable : public CommandError {
public:
    using CommandError::CommandError;
};

// The longest a caller waits for one operation of the store.
inline constexpr std::chrono::seconds kCredentialTimeout{5};

// One entry of the store. Opening it reaches the store (and fails with
// CredentialInitError); the operations fail with CredentialError. Either
// fails with CredentialUnavailable when the store does not answer in time,
// cannot be reached or is locked.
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
