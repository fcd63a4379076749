#pragma once
// What a command reaches besides its arguments: the process-wide states
// (registered once at start-up, by type), the event broadcast, the database
// pool and the ensured-names set. One Runtime per process; tests build as
// many isolated ones as they like.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/db.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "core/session.hpp"
#include "core/settings.hpp"

namespace qzn {

class StateRegistry {
public:
    // Registers the state of type T. Registering a type twice is a start-up
    // fault.
    template <typename T>
    T& manage(std::shared_ptr<T> state) {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = states_.emplace(std::type_index(typeid(T)), state);
        if (!inserted) throw std::logic_error(fmt::format("state registered twice: {}", typeid(T).name()));
        order_.push_back(typeid(T).name());
        return *state;
    }
    template <typename T, typename... A>
    T& emplace(A&&... args) {
        return manage(std::make_shared<T>(std::forward<A>(args)...));
    }

    // The state of type T, made at the first call when none was registered
    // (a runtime built without the modules' states).
    template <typename T>
    T& find_or_emplace() {
        std::lock_guard lock(mutex_);
        auto it = states_.find(std::type_index(typeid(T)));
        if (it != states_.end()) return *std::static_pointer_cast<T>(it->second);
        auto state = std::make_shared<T>();
        states_.emplace(std::type_index(typeid(T)), state);
        order_.push_back(typeid(T).name());
        return *state;
    }

    // The state of type T, or nullptr when none was registered. The lock is
    // held for the look-up only.
    template <typename T>
    std::shared_ptr<T> find() const {
        std::lock_guard lock(mutex_);
        auto it = states_.find(std::type_index(typeid(T)));
        if (it == states_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    std::vector<std::string> registration_order() const {
        std::lock_guard lock(mutex_);
        return order_;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    std::vector<std::string> order_;
};

// Broadcast of front-end events ("ws://state", "tray://open", ...). Every
// listener gets every event; a failing listener is skipped.
class EventBus {
public:
    using Listener = std::function<void(std::string_view event, const json& payload)>;
    int listen(Listener listener);
    void unlisten(int id);
    void emit(std::string_view event, const json& payload);

private:
    std::mutex mutex_;
    int next_id_ = 1;
    std::vector<std::pair<int, std::shared_ptr<Listener>>> listeners_;
};

class Ctx;

// What a caller does with a group channel: read or post in its feed, join
// its voice room, stream in it.
enum class ChannelUse { Read, Send, Voice, Stream };
// Where a caller stands at a group channel's door: no such channel, not a
// member of its group, or let in by its rules.
enum class ChannelEntry { Missing, Outsider, Admitted };

// Work that features below the application reach through the runtime
// instead of including the modules that do it (set by the start-up).
struct Upkeep {
    // Brings the shared schema up to date (the first sign-in does it too).
    std::function<void(Ctx&)> ensure_schema;
    // Runs a one-shot job on the command workers, after the caller's reply.
    std::function<void(std::function<void()>)> run_later;
    // The moderation checks a user's text passes before features below the
    // staff area store it (the staff modules own them).
    std::function<bool(Ctx&, std::string_view scope, const std::optional<std::string>& group_id, std::int32_t user_id)>
        active_sanction;
    std::function<void(Ctx&, std::int32_t user_id, std::string_view source_type,
                       const std::optional<std::string>& source_ref, std::string_view text)>
        banned_words;
    // The rules of a group channel (its role rows and stored settings) that
    // a member must pass to read or post in it; the groups area owns them.
    std::function<void(Ctx&, std::int64_t channel_id, std::int32_t user_id, ChannelUse use)> channel_rules;
    // The same rules with the channel and the caller's membership, from one
    // read, for a channel's polled reads.
    std::function<ChannelEntry(Ctx&, std::int64_t channel_id, std::int32_t user_id, ChannelUse use)> channel_entry;
    // Translates a text from one language to another (the translation area
    // owns it); a failure is its French sentence. Without it nothing is
    // translated.
    std::function<std::string(Ctx&, std::string_view text, std::string_view source_lang, std::string_view target_lang)>
        translate_text;

    // Each runs its hook when start-up set one (tests may build bare
    // runtimes); failures are the hook's own.
    void schema(Ctx& ctx) const {
        if (ensure_schema) ensure_schema(ctx);
    }
    // Both checks fail closed: without the staff modules (a bare runtime)
    // every author counts as sanctioned and every text is refused.
    bool sanctioned(Ctx& ctx, std::string_view scope, const std::optional<std::string>& group_id,
                    std::int32_t user_id) const {
        return !active_sanction || active_sanction(ctx, scope, group_id, user_id);
    }
    void screen_text(Ctx& ctx, std::int32_t user_id, std::string_view source_type,
                     const std::optional<std::string>& source_ref, std::string_view text) const {
        if (!banned_words) throw CommandError("Contrôle de modération indisponible.");
        banned_words(ctx, user_id, source_type, source_ref, text);
    }
    // Fails closed like the moderation checks: without the groups area no
    // group channel can be read or written.
    void require_channel_rules(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelUse use) const {
        if (!channel_rules) throw CommandError("Contrôle des salons indisponible.");
        channel_rules(ctx, channel_id, user_id, use);
    }
    ChannelEntry enter_channel(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelUse use) const {
        if (!channel_entry) throw CommandError("Contrôle des salons indisponible.");
        return channel_entry(ctx, channel_id, user_id, use);
    }
    // Without workers (a bare runtime) the job runs at once.
    void later(std::function<void()> job) const {
        if (run_later) {
            run_later(std::move(job));
        } else {
            job();
        }
    }
};

struct Runtime {
    explicit Runtime(db::PoolCell::UrlSource url_source = db::db_url, Settings settings = Settings::from_environment())
        : settings(std::move(settings)), pool(std::move(url_source), {}, kBaseSchemaTable) {}

    // A table of `db/schema.sql` that no module's table step makes: a
    // database without it never had the base schema loaded.
    static constexpr const char* kBaseSchemaTable = "users";

    // Read once at start-up; never changed afterwards.
    const Settings settings;
    // Members go in reverse order: the states (a log follower stopping at
    // shutdown emits its last events) go before the bus they emit into.
    EventBus events;
    StateRegistry states;
    db::PoolCell pool;
    EnsuredNames ensured;
    // The schema bring-up's steps in order, bound from the module descriptors.
    std::vector<BoundSchemaStep> schema_plan;
    Upkeep upkeep;
    // Asks the application to end with this exit code (set by the shell).
    std::function<void(int)> exit = [](int) {};
};

}  // namespace qzn
