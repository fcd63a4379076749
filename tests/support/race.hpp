#pragma once
// Racing clients: back ends of their own on the test database (each with its
// own pool, as separate desktop clients have), and calls that start together.
#include <barrier>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "support/call.hpp"

namespace qzn::test {

// Another client of the same database.
inline std::unique_ptr<Backend> client_of(const TestDatabase& database, unsigned workers = 4) {
    return std::make_unique<Backend>([url = database.url()] { return url; }, workers);
}

// Runs each call on its own thread; all of them wait at one barrier and
// start together. The results come back in the order of `calls`.
inline std::vector<CallResult> race(const std::vector<std::function<CallResult()>>& calls) {
    std::barrier start(static_cast<std::ptrdiff_t>(calls.size()));
    std::vector<std::future<CallResult>> running;
    running.reserve(calls.size());
    for (const auto& call : calls) {
        running.push_back(std::async(std::launch::async, [&start, &call] {
            start.arrive_and_wait();
            return call();
        }));
    }
    std::vector<CallResult> out;
    out.reserve(running.size());
    for (auto& result : running) out.push_back(result.get());
    return out;
}

}  // namespace qzn::test
