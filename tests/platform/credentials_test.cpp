// The credential store against a real keyring daemon on a D-Bus session of
// this test process's own, so that freezing or locking it disturbs no other
// test.
#include <gtest/gtest.h>

#include <libsecret/secret.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/startup.hpp"
#include "platform/child_process.hpp"
#include "platform/credentials.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A bus that activates nothing: a store that is gone stays gone.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@DIR@/bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// One private bus and one unlocked keyring daemon for the whole process: the
// process's D-Bus connection is made once and kept.
class PrivateKeyring {
public:
    static PrivateKeyring& get() {
        static PrivateKeyring keyring;
        return keyring;
    }

    void freeze() { ::kill(keyring_.pid, SIGSTOP); }
    void thaw() { ::kill(keyring_.pid, SIGCONT); }

    // Locks the default collection, as the desktop does after a while.
    void lock() {
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        ASSERT_TRUE(service) << (error ? error->message : "");
        SecretCollection* collection =
            secret_collection_for_alias_sync(service, "default", SECRET_COLLECTION_NONE, nullptr, &error);
        ASSERT_TRUE(collection) << (error ? error->message : "");
        GList* objects = g_list_append(nullptr, collection);
        secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
        EXPECT_EQ(error, nullptr) << error->message;
        g_list_free(objects);
        g_object_unref(collection);
        g_object_unref(service);
    }

    ~PrivateKeyring() {
        thaw();
        keyring_.kill_and_wait();
        bus_.kill_and_wait();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    PrivateKeyring() {
        char pattern[] = "/tmp/qzn-keyring-test.XXXXXX";
        dir_ = ::mkdtemp(pattern);
        fs::create_directories(dir_ / "data");
        fs::create_directories(dir_ / "run");
        ::chmod((dir_ / "run").c_str(), 0700);
        std::string config = kBusConfig;
        config.replace(config.find("@DIR@"), 5, dir_.string());
        std::ofstream(dir_ / "bus.conf") << config;
        bus_ = spawn_process({"dbus-daemon", "--nofork", "--config-file=" + (dir_ / "bus.conf").string()}, false);
        const std::string address = "unix:path=" + (dir_ / "bus").string();
        for (int i = 0; i < 200 && !fs::exists(dir_ / "bus"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        keyring_ = spawn_process(
            {"env", "XDG_DATA_HOME=" + (dir_ / "data").string(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
             "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
            true);
        const std::string password = "throwaway-test-password";
        [[maybe_unused]] auto n = ::write(keyring_.stdin_fd, password.data(), password.size());
        ::close(keyring_.stdin_fd);
        keyring_.stdin_fd = -1;
        // Ready once a first entry can be stored.
        for (int i = 0; i < 100; ++i) {
            try {
                platform::set_secret(Settings::from_environment().credential_service, "quenzo.test.ready", "1");
                return;
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        ADD_FAILURE() << "the private keyring did not start";
    }

    fs::path dir_;
    ChildProcess bus_;
    ChildProcess keyring_;
};

struct CredentialAnswer {
    bool ok = false;
    std::string text;
    Clock::duration after{};
};

// Fires `count` calls of one command at once through the dispatcher and
// waits (at most `limit`) for every answer.
std::vector<CredentialAnswer> fire(Backend& backend, const std::string& name, const json& args, int count,
                                   Clock::duration limit) {
    struct Collected {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<CredentialAnswer> answers;
    };
    auto collected = std::make_shared<Collected>();
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        backend.dispatcher.invoke_handler(
            CommandCall{name, Payload::from_json(args), [collected, start](Reply r) {
                            const json body = json::parse(r.body);
                            std::lock_guard lock(collected->mutex);
                            collected->answers.push_back(CredentialAnswer{
                                r.ok, body.is_string() ? body.get<std::string>() : "", Clock::now() - start});
                            collected->cv.notify_all();
                        }});
    }
    std::unique_lock lock(collected->mutex);
    collected->cv.wait_for(lock, limit, [&] { return collected->answers.size() == static_cast<std::size_t>(count); });
    return collected->answers;
}

const json kSession = {{"session", {{"token", "t0k3n"}, {"user_id", "1"}, {"display_name", "ana"}}}};

TEST(CredentialStore, StoresReadsAndDeletes) {
    PrivateKeyring::get();
    const auto service = Settings::from_environment().credential_service;
    EXPECT_FALSE(platform::get_secret(service, "quenzo.test.entry"));
    platform::set_secret(service, "quenzo.test.entry", "première");
    EXPECT_EQ(platform::get_secret(service, "quenzo.test.entry"), "première");
    EXPECT_TRUE(platform::delete_secret(service, "quenzo.test.entry"));
    EXPECT_FALSE(platform::delete_secret(service, "quenzo.test.entry"));
}

// 48 saves at once on a store that cannot serve them: every one is answered
// with the French error within the time-out (those queued behind hung calls
// at once, without waiting their own time-out).
void expect_saves_refused_in_time(Backend& backend) {
    const auto answers = fire(backend, "auth_save_session", kSession, 48, platform::kCredentialTimeout * 3);
    EXPECT_EQ(answers.size(), 48u);
    for (const auto& a : answers) {
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.text.rfind("Trousseau du système indisponible : ", 0), 0u) << a.text;
        EXPECT_LE(a.after, platform::kCredentialTimeout + std::chrono::seconds(2));
    }
}

// A store that does not answer at all: the workers are free again after the
// time-out, and once the store is back the next save goes through.
TEST(CredentialStore, FrozenStoreAnswersEveryCallInTime) {
    auto& keyring = PrivateKeyring::get();
    Backend backend([] { return std::string("mysql://nobody@127.0.0.1:1/none"); }, 16);
    keyring.freeze();
    expect_saves_refused_in_time(backend);
    EXPECT_EQ(fire(backend, "ws_status", json::object(), 16, std::chrono::seconds(5)).size(), 16u);
    keyring.thaw();
    CredentialAnswer saved;
    for (int i = 0; i < 100 && !saved.ok; ++i) {
        const auto again = fire(backend, "auth_save_session", kSession, 1, platform::kCredentialTimeout * 2);
        ASSERT_EQ(again.size(), 1u);
        saved = again.front();
        if (!saved.ok) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(saved.ok) << saved.text;
}

// Locked, with no unlock prompt to show.
TEST(CredentialStore, LockedStoreAnswersEveryCallInTime) {
    auto& keyring = PrivateKeyring::get();
    Backend backend([] { return std::string("mysql://nobody@127.0.0.1:1/none"); }, 16);
    keyring.lock();
    expect_saves_refused_in_time(backend);
}

}  // namespace
}  // namespace qzn
