#pragma once
// Cluster-wide leases on run-once work (the schema bring-up, the migrations,
// the daily gem grant). A lease is a row of `run_once_leases` taken with one
// conditional write: on a Galera cluster only written rows conflict between
// nodes, so a server-side lock (`GET_LOCK`), which holds on one node only,
// cannot serve. Two clients taking a free lease at once on two nodes write the
// same primary key: one commit loses, and that client goes without.
//
// A lease runs out after its time to live unless its holder renews it, so a
// client that stops mid-work never blocks the others for long.
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/db.hpp"

namespace qzn {

class Lease {
public:
    // Takes the lease `name` when it is free, ran out or is already this
    // holder's; nothing when another client holds it. Fails with
    // "{name} lease: {e}" when the database cannot be read.
    static std::optional<Lease> try_take(db::Pool& pool, std::string_view name, std::chrono::seconds ttl);
    // Waits for the lease, trying again every quarter second up to `wait`;
    // `done` (checked between tries) ends the wait early with nothing, when
    // the work the lease guards was finished by its holder.
    template <typename Done>
    static std::optional<Lease> wait_take(db::Pool& pool, std::string_view name, std::chrono::seconds ttl,
                                          std::chrono::seconds wait, Done&& done);

    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    // Gives the lease back (a failure leaves it to run out).
    ~Lease();

    // Moves the end of the lease a time to live from now; false when it ran
    // out and another client took it meanwhile.
    bool renew();
    const std::string& holder() const { return holder_; }

private:
    Lease(db::Pool& pool, std::string name, std::string holder, std::chrono::seconds ttl)
        : pool_(&pool), name_(std::move(name)), holder_(std::move(holder)), ttl_(ttl) {}
    static void pause();
    void give_back();

    db::Pool* pool_;
    std::string name_;
    std::string holder_;
    std::chrono::seconds ttl_;
};

template <typename Done>
std::optional<Lease> Lease::wait_take(db::Pool& pool, std::string_view name, std::chrono::seconds ttl,
                                      std::chrono::seconds wait, Done&& done) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (auto lease = try_take(pool, name, ttl)) return lease;
        if (done()) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        pause();
    }
}

// The stop request of the background loop whose pass runs on this thread
// (none outside a loop): a pass of batches under a lease ends after the
// batch it is in once its client stops, and gives the lease back.
struct LoopStop {
    static inline thread_local std::stop_token current;
};

// How many leases this process holds now.
int held_leases();
// Waits until this process holds no lease, up to `bound`: a client that
// stops lets the passes it runs under leases end their batches and give the
// leases back, so that another client takes the work on at once rather than
// after the leases' time.
void wait_for_leases_given_back(std::chrono::milliseconds bound);

// One pass of a resumable fill shared by the clients: under the lease
// `name` (nothing when another client holds it), `batch` runs again until it
// answers false (the fill ended), the lease is lost, `pass_time` is spent or
// the client stops; the next pass goes on from there. The lease is renewed
// after every batch, and a batch takes well under its time to live.
template <typename Batch>
void run_batches_under_lease(db::Pool& pool, std::string_view name, std::chrono::seconds ttl,
                             std::chrono::seconds pass_time, Batch&& batch) {
    if (LoopStop::current.stop_requested()) return;
    auto lease = Lease::try_take(pool, name, ttl);
    if (!lease) return;
    const auto until = std::chrono::steady_clock::now() + pass_time;
    while (std::chrono::steady_clock::now() < until && !LoopStop::current.stop_requested()) {
        if (!batch()) return;
        if (!lease->renew()) return;
    }
}

}  // namespace qzn
