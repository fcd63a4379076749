/*
 * Fans events out inside the process: emit runs the listeners one after another on the calling
 * thread, in order of registration.
 */
#include "core/runtime.hpp"

#include <algorithm>
#include <cstdio>

#include "core/log.hpp"

namespace qzn {

constexpr Logger kEventsLog{"events"};

int EventBus::listen(Listener listener) {
    std::lock_guard lock(mutex_);
    const int id = next_id_++;
    listeners_.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
    return id;
}

void EventBus::unlisten(int id) {
    std::lock_guard lock(mutex_);
    // An unknown or already removed id matches nothing and is ignored.
    std::erase_if(listeners_, [id](const auto& item) { return item.first == id; });
}

void EventBus::emit(std::string_view event, const json& payload) {
    // The copied pointers keep a listener alive if unlisten drops it meanwhile, so it may still be
    // called after unlisten returns.
    std::vector<std::shared_ptr<Listener>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, listener] : listeners_) targets.push_back(listener);
    }
    // The lock is released by now, so a listener may call listen or unlisten; the change counts
    // from the next emit.
    for (const auto& listener : targets) {
        try {
            (*listener)(event, payload);
        } catch (const std::exception& e) {
            // A failure to deliver an event is ignored by design.
            kEventsLog.warn("{}: {}", event, e.what());
        }
    }
}

}  // namespace qzn
