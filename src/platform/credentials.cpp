#include "platform/credentials.hpp"

#include <libsecret/secret.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/log.hpp"
#include "core/text.hpp"
#include "platform/descriptors.hpp"

namespace qzn::platform {
namespace {

constexpr Logger kCredentialsLog{"credentials"};
constexpr std::string_view kStoreRefused = "le trousseau a refusé l'opération (détail dans le journal)";

using Clock = std::chrono::steady_clock;

// The descriptors one call of the store may open: the library makes a pipe
// for each main context it runs (and aborts the process when it cannot),
// and the first call connects to the session bus.
constexpr int kStoreDescriptors = 8;

[[noreturn]] void unavailable(std::string_view reason) {
    throw CredentialUnavailable(fmt::format("Trousseau du système indisponible : {}", reason));
}

// Runs the store's calls on threads of its own. A caller waits at most the
// time-out; a call still queued then is dropped, one already running is left
// to finish on its thread. While every thread is held by a call that has
// outlived the time-out (or made a caller give up), the store is taken as
// hung and callers are answered at once rather than queued behind it.
class StoreExecutor {
public:
    explicit StoreExecutor(unsigned threads) : threads_(threads) {
        // The threads may stay blocked in a call for ever: they are never
        // joined, and the executor lives as long as the process.
        for (unsigned i = 0; i < threads; ++i) std::thread([this] { serve(); }).detach();
    }

    void run(std::string_view what, std::function<void()> work) {
        // Checked here, since the library cannot answer it: out of
        // descriptors, it ends the process instead of failing the call.
        if (!descriptors_free(kStoreDescriptors)) {
            kCredentialsLog.warn("{}: refused, no descriptor left for the store's library", what);
            unavailable(kNoDescriptorLeft);
        }
        auto job = std::make_shared<Job>();
        job->work = std::move(work);
        std::unique_lock lock(mutex_);
        if (hung(Clock::now())) {
            kCredentialsLog.warn("{}: refused, the store has not answered earlier calls", what);
            unavailable("il ne répond plus");
        }
        queue_.push_back(job);
        work_ready_.notify_one();
        if (!job_done_.wait_for(lock, kCredentialTimeout, [&] { return job->state == State::Done; })) {
            if (job->state == State::Queued) job->state = State::Dropped;
            for (auto& holder : running_) holder->outlived = true;
            kCredentialsLog.warn("{}: no answer after {} s", what, kCredentialTimeout.count());
            unavailable(fmt::format("pas de réponse après {} s", kCredentialTimeout.count()));
        }
        if (job->error) std::rethrow_exception(job->error);
    }

private:
    enum class State { Queued, Running, Done, Dropped };
    struct Job {
        std::function<void()> work;
        State state = State::Queued;
        Clock::time_point started;
        bool outlived = false;  // a caller gave up while it ran
        std::exception_ptr error;
    };

    bool hung(Clock::time_point now) const {
        if (running_.size() < threads_) return false;
        for (const auto& job : running_) {
            if (!job->outlived && now - job->started < kCredentialTimeout) return false;
        }
        return true;
    }

    void serve() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                work_ready_.wait(lock, [&] { return !queue_.empty(); });
                job = std::move(queue_.front());
                queue_.pop_front();
                if (job->state == State::Dropped) continue;
                job->state = State::Running;
                job->started = Clock::now();
                running_.push_back(job);
            }
            std::exception_ptr error;
            try {
                job->work();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                job->error = error;
                job->state = State::Done;
                std::erase(running_, job);
            }
            job_done_.notify_all();
        }
    }

    const unsigned threads_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable job_done_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::vector<std::shared_ptr<Job>> running_;
};

StoreExecutor& store_executor() {
    static auto* executor = new StoreExecutor(2);
    return *executor;
}

// Runs one call of the store on its executor and answers its result.
template <typename T>
T on_store(std::string_view what, std::function<T()> call) {
    auto result = std::make_shared<std::optional<T>>();
    store_executor().run(what, [result, call = std::move(call)] { result->emplace(call()); });
    return std::move(**result);
}

void on_store(std::string_view what, std::function<void()> call) {
    store_executor().run(what, std::move(call));
}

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

// The French reason when the error means the store cannot serve at all
// (locked, gone, not answering); nothing for an error of the entry itself.
std::optional<std::string_view> unavailable_reason(const GError* error) {
    if (!error) return std::nullopt;
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) return "trousseau verrouillé";
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_TIMED_OUT) return "il ne répond pas";
    if (error->domain == G_DBUS_ERROR &&
        (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
         error->code == G_DBUS_ERROR_NO_REPLY || error->code == G_DBUS_ERROR_TIMEOUT ||
         error->code == G_DBUS_ERROR_TIMED_OUT || error->code == G_DBUS_ERROR_DISCONNECTED ||
         error->code == G_DBUS_ERROR_NO_SERVER || error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND)) {
        return "service injoignable";
    }
    if (error->domain == G_IO_ERROR && (error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_NOT_FOUND)) {
        return "service injoignable";
    }
    return std::nullopt;
}

// Takes a GError's message and frees it.
std::string take_message(GError* error) {
    std::string text = error && error->message ? error->message : "no message";
    if (error) g_error_free(error);
    return text;
}

// Turns a failed call's error into the exception its caller expects: the
// store being out of reach is CredentialUnavailable whatever the operation.
// The store's own message is English and technical: it goes to the log, the
// caller gets a French sentence.
template <typename Error>
[[noreturn]] void throw_store_error(std::string_view what, GError* error) {
    const auto reason = unavailable_reason(error);
    const std::string message = take_message(error);
    kCredentialsLog.warn("{}: {}", what, message);
    if (reason) unavailable(*reason);
    throw Error(std::string(kStoreRefused));
}

bool is_control_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The names that address an entry are attributes the keyring daemon keeps in
// memory and shows in its own tools: short, printable text.
void require_entry_name(std::string_view name) {
    if (name.size() > kMaxEntryNameBytes)
        fail("Nom d'entrée du trousseau trop long (max {} octets).", kMaxEntryNameBytes);
    if (!is_valid_utf8(name) || std::any_of(name.begin(), name.end(), is_control_byte)) {
        fail("Nom d'entrée du trousseau invalide (caractère de contrôle ou texte non UTF-8).");
    }
}

}  // namespace

// The calls below may outlive their caller (see StoreExecutor): they
// capture copies, never references.
CredentialEntry::CredentialEntry(std::string_view service, std::string_view account)
    : service_(service), account_(account) {
    if (service_.empty() || account_.empty()) throw CredentialInitError("nom d'entrée vide");
    require_entry_name(service_);
    require_entry_name(account_);
    on_store("open", [] {
        GError* error = nullptr;
        SecretService* store = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (!store) throw_store_error<CredentialInitError>("open", error);
        g_object_unref(store);
    });
}

void require_secret_within(SecretKind kind, std::string_view secret) {
    switch (kind) {
        case SecretKind::Password:
            if (secret.size() > kMaxPasswordBytes) fail("Mot de passe trop long (max {} octets).", kMaxPasswordBytes);
            return;
        case SecretKind::Key:
            if (secret.size() > kMaxKeyBytes) fail("Clé trop longue (max {} octets).", kMaxKeyBytes);
            return;
        case SecretKind::Token:
            if (secret.size() > kMaxTokenBytes) fail("Jeton trop long (max {} octets).", kMaxTokenBytes);
            return;
    }
}

// The store takes the secret as a C string, which a U+0000 would end there:
// a secret is stored exactly as given or refused. Tabs and line ends are kept
// (a key file spans lines); no other control character is part of a
// password, a key or a token.
void require_storable_secret(std::string_view secret) {
    if (secret.size() > kMaxKeyBytes) fail("Secret trop long (max {} octets).", kMaxKeyBytes);
    const bool control = std::any_of(secret.begin(), secret.end(),
                                     [](char c) { return is_control_byte(c) && c != '\t' && c != '\n' && c != '\r'; });
    if (control || !is_valid_utf8(secret)) {
        fail("Secret refusé : il contient un caractère de contrôle ou du texte non UTF-8.");
    }
}

void CredentialEntry::set(std::string_view secret) const {
    require_storable_secret(secret);
    on_store("store", [service = service_, account = account_, text = std::string(secret)] {
        const std::string label = account + "." + service;
        GError* error = nullptr;
        const gboolean stored = secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT,
                                                           label.c_str(), text.c_str(), nullptr, &error, "service",
                                                           service.c_str(), "account", account.c_str(), nullptr);
        if (!stored || error) throw_store_error<CredentialError>("store", error);
    });
}

std::optional<std::string> CredentialEntry::get() const {
    return on_store<std::optional<std::string>>("lookup", [service = service_, account = account_] {
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(credential_schema(), nullptr, &error, "service", service.c_str(),
                                                   "account", account.c_str(), nullptr);
        if (error) {
            if (found) secret_password_free(found);
            throw_store_error<CredentialError>("lookup", error);
        }
        if (!found) return std::optional<std::string>();
        std::optional<std::string> text(found);
        secret_password_free(found);
        return text;
    });
}

bool CredentialEntry::remove() const {
    return on_store<bool>("clear", [service = service_, account = account_] {
        GError* error = nullptr;
        const gboolean removed = secret_password_clear_sync(credential_schema(), nullptr, &error, "service",
                                                            service.c_str(), "account", account.c_str(), nullptr);
        if (error) throw_store_error<CredentialError>("clear", error);
        return removed != FALSE;
    });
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
