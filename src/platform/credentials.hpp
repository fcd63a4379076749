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

// The longest service or account name of an entry.
inline constexpr std::size_t kMaxEntryNameBytes = 255;

// One entry of the store. Opening it reaches the store (and fails with
// CredentialInitError); the operations fail with CredentialError, whose
// text is French (the store's own message goes to the log). Either fails
// with CredentialUnavailable when the store does not answer in time, cannot
// be reached or is locked. A name longer than kMaxEntryNameBytes, holding a
// control character or not UTF-8 is refused (CommandError) before the store
// is reached.
class CredentialEntry {
public:
    CredentialEntry(std::string_view service, std::string_view account);

    // Stores the secret exactly, replacing an earlier one. A secret longer
    // than kMaxKeyBytes, not UTF-8 or holding a control character other than
    // tab, line feed and carriage return is refused (CommandError) before
    // the store is reached.
    void set(std::string_view secret) const;
    // The secret, or nothing when the entry does not exist.
    std::optional<std::string> get() const;
    // Deletes the entry; false when there was none.
    bool remove() const;

private:
    std::string service_;
    std::string account_;
};

// What a stored secret can be, and so how long it can be: a password a
// person types or a server takes, a key a service hands out (an API key, a
// shared secret, a private key file), a token a service issues. The store
// holds every entry in the keyring daemon's memory: a secret past its kind's
// bound is refused before the store is reached.
enum class SecretKind { Password, Key, Token };
inline constexpr std::size_t kMaxPasswordBytes = 1024;
inline constexpr std::size_t kMaxKeyBytes = 8192;
inline constexpr std::size_t kMaxTokenBytes = 8192;

// Fails with "Mot de passe trop long (max {} octets).", "Clé trop longue
// (max {} octets)." or "Jeton trop long (max {} octets)." when `secret` is
// longer than its kind allows.
void require_secret_within(SecretKind kind, std::string_view secret);

// Fails with "Secret trop long (max {} octets)." past kMaxKeyBytes, and
// with "Secret refusé : ..." when `secret` is not UTF-8 or holds a control
// character other than tab, line feed and carriage return: what `set` checks
// first, for a caller with other steps to take before it.
void require_storable_secret(std::string_view secret);

// Shorthands for one operation on a fresh entry.
void set_secret(std::string_view service, std::string_view account, std::string_view secret);
std::optional<std::string> get_secret(std::string_view service, std::string_view account);
bool delete_secret(std::string_view service, std::string_view account);

}  // namespace qzn::platform
