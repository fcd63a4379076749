#pragma once
// The in-memory session store and the lookups every command starts with.
// A token lives seven days from its last successful lookup, measured on the
// monotonic clock; expired entries are removed when a lookup meets them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qzn {

using MonoClock = std::chrono::steady_clock;

// Hash that lets string-keyed maps be probed with a string_view.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

inline constexpr std::chrono::seconds kSessionLifetime{604800};
// How long a confirmed standing holds before the next command reads it
// again: a ban, a deletion or an erasure made from another client ends the
// session within this time, while a command costs at most one primary-key
// read per session per period.
inline constexpr std::chrono::seconds kStandingRecheck{10};

struct SessionEntry {
    std::string username;
    std::int32_t user_id = 0;
    MonoClock::time_point expires_at;
    // When the account's standing (present, not banned, not being deleted)
    // was last confirmed against the database; a new entry has never been.
    MonoClock::time_point standing_checked_at{};
};

class SessionState {
public:
    using Map = std::unordered_map<std::string, SessionEntry, TextHash, std::equal_to<>>;
    using NowFn = std::function<MonoClock::time_point()>;

    SessionState() = default;
    // A store with its own clock (for tests that step through expiry).
    explicit SessionState(NowFn now) : now_(std::move(now)) {}

    MonoClock::time_point now() const { return now_ ? now_() : MonoClock::now(); }

    // The period of the standing recheck (kStandingRecheck); a test shortens
    // it to see another client's change without waiting the full period.
    MonoClock::duration standing_recheck() const { return MonoClock::duration(standing_recheck_.load()); }
    void set_standing_recheck(MonoClock::duration period) { standing_recheck_.store(period.count()); }

    // Runs `fn` on the map under the lock. A failure inside breaks the lock
    // for the rest of the process; on a broken lock `fn` is not run and
    // false is returned.
    template <typename Fn>
    bool with_map(Fn&& fn) {
        std::lock_guard lock(mutex_);
        if (poisoned_) return false;
        try {
            fn(map_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
        return true;
    }

    bool poisoned() const {
        std::lock_guard lock(mutex_);
        return poisoned_;
    }

private:
    mutable std::mutex mutex_;
    bool poisoned_ = false;
    Map map_;
    NowFn now_;
    std::atomic<MonoClock::duration::rep> standing_recheck_{
        std::chrono::duration_cast<MonoClock::duration>(kStandingRecheck).count()};
};

// 64 lowercase hexadecimal characters from 32 secure random bytes.
std::string generate_session_token();

void insert_session(SessionState& store, std::string_view token, std::int32_t user_id, std::string_view username);
// Removes every entry and answers their tokens (sign-out).
std::vector<std::string> drain_sessions(SessionState& store);
void revoke_user_sessions(SessionState& store, std::int32_t user_id);

// The entry of `token` (used unchanged), extended to seven days from now, or
// nothing for an unknown or expired token or a broken store.
std::optional<SessionEntry> session_lookup(SessionState& store, std::string_view token);
// Records that the standing of the token's account was confirmed now.
void mark_standing_checked(SessionState& store, std::string_view token);
// The user id of the trimmed token, or CommandError "Session expirée, reconnecte-toi".
std::int32_t require_session(SessionState& store, std::string_view token);
std::optional<std::int32_t> session_user_id(SessionState& store, std::string_view token);

// The process-wide set of schema steps already run in this process.
class EnsuredNames {
public:
    bool is_ensured(std::string_view name) const;
    void mark(std::string_view name);
    // Forget everything (a test that drops its database starts over).
    void clear();
    // Forgets everything when `schema_losses` (`db::schema_losses()`) moved
    // since the last look: the database was dropped, or lost its base
    // schema, under the running client, and every step runs again once it
    // is back.
    void forget_after_schema_loss(std::uint64_t schema_losses);
    // Held while a step runs for the first time, so two first calls of the
    // same step run it once; steps of other names run meanwhile.
    std::unique_lock<std::mutex> first_run_lock(std::string_view name);

private:
    mutable std::mutex mutex_;
    std::uint64_t schema_losses_seen_ = 0;
    std::unordered_set<std::string, TextHash, std::equal_to<>> names_;
    std::unordered_map<std::string, std::unique_ptr<std::mutex>, TextHash, std::equal_to<>> first_runs_;
};

}  // namespace qzn
