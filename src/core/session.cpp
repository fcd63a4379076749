/*
 * Keeps the signed-in sessions in a shared map and tracks which schema steps have run. The session
 * functions reach the map through `with_map`, so each works under the store's lock, and on a
 * broken store nothing changes and a lookup finds nothing. `session_lookup` alone judges expiry
 * and extends it, and both helpers that answer a user id go through it. The schema steps use two
 * levels of lock: a short one over the names, and one per step that the caller holds.
 */
#include "core/session.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "core/random.hpp"
#include "core/text.hpp"

namespace qzn {

std::string generate_session_token() {
    return hex_encode(secure_random_bytes(32));
}

void insert_session(SessionState& store, std::string_view token, std::int32_t user_id, std::string_view username) {
    SessionEntry entry{std::string(username), user_id, store.now() + kSessionLifetime};
    std::string key(token);
    store.with_map([&](SessionState::Map& map) { map.insert_or_assign(std::move(key), std::move(entry)); });
}

std::vector<std::string> drain_sessions(SessionState& store) {
    std::vector<std::string> tokens;
    store.with_map([&](SessionState::Map& map) {
        tokens.reserve(map.size());
        for (auto& [token, entry] : map) tokens.push_back(token);
        map.clear();
    });
    return tokens;
}

void revoke_user_sessions(SessionState& store, std::int32_t user_id) {
    store.with_map([&](SessionState::Map& map) {
        std::erase_if(map, [&](const auto& item) { return item.second.user_id == user_id; });
    });
}

std::optional<SessionEntry> session_lookup(SessionState& store, std::string_view token) {
    std::optional<SessionEntry> found;
    const auto now = store.now();
    store.with_map([&](SessionState::Map& map) {
        if (map.empty()) return;
        auto it = map.find(token);
        if (it == map.end()) return;
        // The moment of expiry itself counts as expired. An entry looked up at second 0 ends at
        // 604800: a lookup at 604799 moves the end to 1209599, while one at 604800 erases the
        // entry.
        if (it->second.expires_at <= now) {
            map.erase(it);
            return;
        }
        it->second.expires_at = now + kSessionLifetime;
        found = it->second;
    });
    return found;
}

void mark_standing_checked(SessionState& store, std::string_view token) {
    const auto now = store.now();
    store.with_map([&](SessionState::Map& map) {
        if (auto it = map.find(token); it != map.end()) it->second.standing_checked_at = now;
    });
}

std::int32_t require_session(SessionState& store, std::string_view token) {
    if (auto entry = session_lookup(store, trim_ws(token))) return entry->user_id;
    throw CommandError(err_session_expired());
}

std::optional<std::int32_t> session_user_id(SessionState& store, std::string_view token) {
    if (auto entry = session_lookup(store, token)) return entry->user_id;
    return std::nullopt;
}

bool EnsuredNames::is_ensured(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return names_.find(name) != names_.end();
}

void EnsuredNames::mark(std::string_view name) {
    std::lock_guard lock(mutex_);
    names_.emplace(name);
}

// `mutex_` is released before the step's own mutex is locked, so a long step holds up neither
// `is_ensured` nor steps of other names. The caller must ask `is_ensured` again once it holds the
// lock, since another call may have finished the step while it waited.
std::unique_lock<std::mutex> EnsuredNames::first_run_lock(std::string_view name) {
    std::mutex* step = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = first_runs_.find(name);
        if (it == first_runs_.end()) it = first_runs_.emplace(std::string(name), std::make_unique<std::mutex>()).first;
        step = it->second.get();
    }
    return std::unique_lock<std::mutex>(*step);
}

void EnsuredNames::clear() {
    std::lock_guard lock(mutex_);
    // `first_runs_` is kept, because a caller may still hold a lock on one of its mutexes and
    // erasing the entry would destroy a locked mutex.
    names_.clear();
}

void EnsuredNames::forget_after_schema_loss(std::uint64_t schema_losses) {
    std::lock_guard lock(mutex_);
    if (schema_losses == schema_losses_seen_) return;
    schema_losses_seen_ = schema_losses;
    names_.clear();
}

}  // namespace qzn
