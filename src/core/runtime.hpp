#pragma once
// What a command reaches besides its arguments: the process-wide states
// (registered once at start-up, by type), the event broadcast, the database
// pool and the ensured-names set. One Runtime per process; tests build as
// many isolated ones as they like.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/db.hpp"
#include "core/json.hpp"
#include "core/session.hpp"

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

struct Runtime {
    explicit Runtime(db::PoolCell::UrlSource url_source = db::db_url) : pool(std::move(url_source)) {}

    StateRegistry states;
    EventBus events;
    db::PoolCell pool;
    EnsuredNames ensured;
    // Asks the application to end with this exit code (set by the shell).
    std::function<void(int)> exit = [](int) {};
};

}  // namespace qzn
