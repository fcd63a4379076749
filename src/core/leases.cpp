#include "core/leases.hpp"

#include <atomic>
#include <thread>

#include "core/db_steps.hpp"
#include "core/random.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"leases"};

constexpr std::string_view kCreateLeases =
    "CREATE TABLE IF NOT EXISTS `run_once_leases` ("
    "`name` VARCHAR(64) NOT NULL, "
    "`holder` VARCHAR(40) NOT NULL, "
    "`expires_at` DATETIME(3) NOT NULL, "
    "PRIMARY KEY (`name`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// Takes a free, run-out or own lease: the holder changes only in those cases
// and the end moves only for the holder (the assignments apply left to
// right, so the second one sees the first one's result).
constexpr std::string_view kTake =
    "INSERT INTO run_once_leases (name, holder, expires_at) VALUES (?, ?, NOW(3) + INTERVAL ? SECOND) "
    "ON DUPLICATE KEY UPDATE holder = IF(expires_at <= NOW(3) OR holder = VALUES(holder), VALUES(holder), holder), "
    "expires_at = IF(holder = VALUES(holder), VALUES(expires_at), expires_at)";
// An unchanged row (a renewal within the same millisecond) still may be ours.
constexpr std::string_view kHeldBy = "SELECT holder = ? FROM run_once_leases WHERE name = ?";
constexpr std::string_view kGiveBack = "DELETE FROM run_once_leases WHERE name = ? AND holder = ?";

constexpr unsigned kNoSuchTable = 1146;

// The leases this process holds (taken and not yet given back).
std::atomic<int> g_held{0};

// The write of a lease row; a conflict with another node's write means that
// client got it.
bool take_row(db::Connection& conn, std::string_view name, std::string_view holder, std::chrono::seconds ttl) {
    const auto affected = conn.exec(kTake, name, holder, static_cast<std::int64_t>(ttl.count())).affected_rows;
    if (affected > 0) return true;
    auto held = conn.query_one(kHeldBy, holder, name);
    return held && held->i64(0) == 1;
}

}  // namespace

std::optional<Lease> Lease::try_take(db::Pool& pool, std::string_view name, std::chrono::seconds ttl) {
    std::string holder = hex_encode(secure_random_bytes(16));
    const bool taken = db_step(fmt::format("{} lease", name), [&] {
        auto conn = pool.acquire();
        try {
            try {
                return take_row(*conn, name, holder, ttl);
            } catch (const db::DbError& e) {
                if (e.code() != kNoSuchTable) throw;
                // The first lease of this database.
                conn->exec_text(kCreateLeases);
                return take_row(*conn, name, holder, ttl);
            }
        } catch (const db::DbError& e) {
            if (e.is_conflict()) return false;
            throw;
        }
    });
    if (!taken) return std::nullopt;
    g_held.fetch_add(1);
    return Lease(pool, std::string(name), std::move(holder), ttl);
}

Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), name_(std::move(other.name_)), holder_(std::move(other.holder_)), ttl_(other.ttl_) {
    other.pool_ = nullptr;
}

Lease& Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        give_back();
        pool_ = other.pool_;
        name_ = std::move(other.name_);
        holder_ = std::move(other.holder_);
        ttl_ = other.ttl_;
        other.pool_ = nullptr;
    }
    return *this;
}

Lease::~Lease() {
    give_back();
}

void Lease::give_back() {
    if (!pool_) return;
    best_effort(kLog, fmt::format("{} give back", name_), [&] { pool_->exec(kGiveBack, name_, holder_); });
    pool_ = nullptr;
    g_held.fetch_sub(1);
}

int held_leases() {
    return g_held.load();
}

void wait_for_leases_given_back(std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (g_held.load() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool Lease::renew() {
    return db_step(fmt::format("{} lease", name_), [&] {
        try {
            return take_row(*pool_->acquire(), name_, holder_, ttl_);
        } catch (const db::DbError& e) {
            if (e.is_conflict()) return false;
            throw;
        }
    });
}

void Lease::pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + secure_random_below(100)));
}

}  // namespace qzn
