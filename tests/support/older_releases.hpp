#pragma once
// Clients of the releases before this one beside a test's client, as their
// code in the history runs against the shared database.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.hpp"
#include "app/tasks.hpp"
#include "core/random.hpp"
#include "support/seed.hpp"

namespace qzn::test {

// The turn keeper of an older client: a token of sixteen random hex digits,
// a dash and a count on each claim, as every release's keeper writes, over
// the loops that release knew; it claims each turn as soon as it is due (so
// it takes nearly all of them) and runs nothing of this release's. Stops
// with its object.
class OlderTurnKeeper {
public:
    OlderTurnKeeper(const std::string& url, std::vector<std::string_view> loops) : loops_(std::move(loops)) {
        backend_ = std::make_unique<Backend>([url] { return url; }, 2);
        thread_ = std::jthread([this](std::stop_token stop) { keep(stop); });
    }

private:
    void keep(std::stop_token stop) {
        std::vector<BackgroundLoop> due;
        for (const auto& loop : background_loops())
            for (const auto name : loops_)
                if (loop.name == name) due.push_back(loop);
        const auto client = hex_encode(secure_random_bytes(8));
        std::uint64_t sequence = 0;
        bool made = false;
        while (!stop.stop_requested()) {
            try {
                auto ctx = routine_ctx(*backend_);
                if (!made) create_loop_turns(ctx, due);
                made = true;
                claim_due_turns(ctx, due, client + "-" + std::to_string(++sequence), {});
            } catch (const std::exception&) {
                // A claim that failed is another claim's turn.
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::vector<std::string_view> loops_;
    std::unique_ptr<Backend> backend_;
    std::jthread thread_;
};

// The loops each older release's table names (src/app/tasks.cpp of its
// commit).
inline std::vector<std::string_view> loops_of_46ea7002() {
    return {"pair_solo_queue",          "pair_team_queue",          "tournaments_tick",      "sweep_vote_timeouts",
            "finalize_expired_reports", "pair_buddy_queue",         "cleanup_stale_parties", "purge_share_audit",
            "fill_search_index",        "fill_group_member_counts", "fill_feed_relations",   "fill_feed_order",
            "account_upkeep",           "grant_daily_gems",         "purge_deleted_accounts"};
}
inline std::vector<std::string_view> loops_of_e9e35fa0() {
    auto out = loops_of_46ea7002();
    out.insert(out.end(), {"drain_group_deletions", "fold_group_member_counts"});
    return out;
}
inline std::vector<std::string_view> loops_of_a06c3090() {
    auto out = loops_of_e9e35fa0();
    out.insert(out.end(), {"fill_derived_columns", "drain_deleted_group_parties"});
    return out;
}

// This release's loops `names` running for `backend` (its turn keeper and
// those loops' passes, the others left out) until the object goes.
class RunningLoops {
public:
    RunningLoops(Backend& backend, std::vector<std::string_view> names) {
        for (std::size_t i = 0; i < backend.wiring.loops.size() && i < background_loops().size(); ++i) {
            const auto name = background_loops()[i].name;
            const bool kept = std::find(names.begin(), names.end(), name) != names.end();
            passes_.push_back(kept ? backend.wiring.loops[i] : LoopPassFn{});
            work_.push_back(i < backend.wiring.loop_work.size() ? backend.wiring.loop_work[i] : std::string_view{});
        }
        tasks_ = std::make_unique<BackgroundTasks>(backend.runtime, passes_, work_);
        tasks_->start();
    }

private:
    std::vector<LoopPassFn> passes_;
    std::vector<std::string_view> work_;
    std::unique_ptr<BackgroundTasks> tasks_;
};

}  // namespace qzn::test
