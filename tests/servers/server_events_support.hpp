#pragma once
// Front-end events of one name, gathered from a back end as they are sent.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "support/slow_factor.hpp"

namespace qzn::test {

class EventLog {
public:
    EventLog(Backend& backend, std::string name) : backend_(backend), name_(std::move(name)) {
        id_ = backend_.runtime.events.listen([this](std::string_view event, const json& payload) {
            if (event != name_) return;
            std::lock_guard lock(mutex_);
            payloads_.push_back(payload);
            changed_.notify_all();
        });
    }
    ~EventLog() { backend_.runtime.events.unlisten(id_); }

    std::vector<json> payloads() {
        std::lock_guard lock(mutex_);
        return payloads_;
    }
    // Waits (at most 20 s on a quiet machine) until `done` holds for the
    // events so far.
    bool wait_for(const std::function<bool(const std::vector<json>&)>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, qzn::test::scaled(std::chrono::seconds(20)), [&] { return done(payloads_); });
    }

private:
    Backend& backend_;
    std::string name_;
    int id_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<json> payloads_;
};

}  // namespace qzn::test
