#include "core/heap.hpp"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace qzn {

namespace {

using Clock = std::chrono::steady_clock;

// Two arenas: a burst of 36 callers over every kind of command allocates
// no slower than with one per thread, and keeps a few hundred megabytes less.
constexpr int kHeapArenas = 2;
constexpr int kMappedFrom = 1 << 20;
constexpr auto kQuiet = std::chrono::seconds(1);
constexpr auto kLongestWithout = std::chrono::seconds(15);

// The thread that gives the memory back, started at the first request and
// stopped when the process ends.
class HeapRelease {
public:
    HeapRelease() : thread_([this] { run(); }) {}
    ~HeapRelease() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void request() {
        {
            std::lock_guard lock(mutex_);
            last_ = Clock::now();
            if (!first_) first_ = last_;
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (!first_) {
                wake_.wait(lock);
                continue;
            }
            const auto due = std::min(last_ + kQuiet, *first_ + kLongestWithout);
            if (Clock::now() < due) {
                wake_.wait_until(lock, due);
                continue;
            }
            first_.reset();
            lock.unlock();
            malloc_trim(0);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Clock::time_point> first_;  // the oldest request not served yet
    Clock::time_point last_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

void bound_heap_arenas() {
    mallopt(M_ARENA_MAX, kHeapArenas);
    // Wide blocks (a call's text, its values) are mapped apart and go back
    // to the system as soon as they are freed. Left to itself the heap raises
    // this bound to the largest block freed so far (tens of megabytes) and
    // keeps such blocks among the small ones, where what is freed stays held
    // until the next trim while the next call's blocks are taken beside it.
    mallopt(M_MMAP_THRESHOLD, kMappedFrom);
}

void release_heap_now() {
    malloc_trim(0);
}

void release_heap_when_quiet() {
    static HeapRelease release;
    release.request();
}

}  // namespace qzn
