#include "platform/credentials.hpp"

#include <libsecret/secret.h>

#include <cstdlib>

namespace qzn::platform {
namespace {

// Entries are found again by these two attributes; the schema name keeps them
// apart from other applications' items in the same keyring.
const SecretSchema* credential_schema() {
    static const SecretSchema schema = {"com.quenzo.desktop.Credential",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Takes a GError's message and frees it.
std::string take_message(GError* error) {
    std::string text = error && error->message ? error->message : "erreur inconnue du trousseau";
    if (error) g_error_free(error);
    return text;
}

}  // namespace

std::string credential_service() {
    const char* value = std::getenv("QZN_CREDENTIAL_SERVICE");
    return value && *value ? std::string(value) : std::string("com.quenzo.desktop");
}

CredentialEntry::CredentialEntry(std::string_view service, std::string_view account)
    : service_(service), account_(account) {
    if (service_.empty() || account_.empty()) throw CredentialInitError("nom d'entrée vide");
    GError* error = nullptr;
    SecretService* store = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!store) throw CredentialInitError(take_message(error));
    g_object_unref(store);
}

void CredentialEntry::set(std::string_view secret) const {
    const std::string text(secret);
    const std::string label = account_ + "." + service_;
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr,
                                   &error, "service", service_.c_str(), "account", account_.c_str(), nullptr);
    if (!stored || error) throw CredentialError(take_message(error));
}

std::optional<std::string> CredentialEntry::get() const {
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(credential_schema(), nullptr, &error, "service", service_.c_str(),
                                               "account", account_.c_str(), nullptr);
    if (error) {
        if (found) secret_password_free(found);
        throw CredentialError(take_message(error));
    }
    if (!found) return std::nullopt;
    std::string text(found);
    secret_password_free(found);
    return text;
}

bool CredentialEntry::remove() const {
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(credential_schema(), nullptr, &error, "service",
                                                        service_.c_str(), "account", account_.c_str(), nullptr);
    if (error) throw CredentialError(take_message(error));
    return removed != FALSE;
}

void set_secret(std::string_view service, std::string_view account, std::string_view secret) {
    CredentialEntry(service, account).set(secret);
}

std::optional<std::string> get_secret(std::string_view service, std::string_view account) {
    return CredentialEntry(service, account).get();
}

bool delete_secret(std::string_view service, std::string_view account) {
    return CredentialEntry(service, account).remove();
}

}  // namespace qzn::platform
