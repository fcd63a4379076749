#include "core/client_releases.hpp"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/build_settings.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/random.hpp"
#include "core/schema_changes.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"releases"};

// One row per running client, found by its key; the second key reads the
// clients of one layout by when they were last seen.
constexpr std::string_view kCreateReleases =
    "CREATE TABLE IF NOT EXISTS `client_releases` (`client_key` CHAR(32) NOT NULL, `release_name` VARCHAR(64) NOT "
    "NULL, `posts_search_layout` TINYINT NOT NULL, `started_at` DATETIME(3) NOT NULL, `seen_at` DATETIME(3) NOT "
    "NULL, PRIMARY KEY (`client_key`), KEY `idx_client_releases_layout` (`posts_search_layout`, `seen_at`)) "
    "ENGINE=InnoDB DEFAULT CHARSET=ascii";
// The accounts' layout of a client: 1 for the releases that let the
// collation's unique indexes of the addresses and names decide who is who
// (they do not name the column, and get its default), 2 for those that
// hold the identity keys' claims and read by key.
constexpr std::string_view kAddAccountsLayout =
    "ALTER TABLE `client_releases` ADD COLUMN IF NOT EXISTS `accounts_layout` TINYINT NOT NULL DEFAULT 1, ADD INDEX "
    "IF NOT EXISTS `idx_client_releases_accounts` (`accounts_layout`, `seen_at`)";
// One row per area whose older layouts were taken away.
constexpr std::string_view kCreateContractions =
    "CREATE TABLE IF NOT EXISTS `layout_contractions` (`area` VARCHAR(64) NOT NULL, `below_layout` TINYINT NOT "
    "NULL, `contracted_at` DATETIME(3) NOT NULL, PRIMARY KEY (`area`)) ENGINE=InnoDB DEFAULT CHARSET=ascii";

constexpr std::string_view kAnnounce =
    "INSERT INTO client_releases (client_key, release_name, posts_search_layout, accounts_layout, started_at, "
    "seen_at) VALUES (?, ?, ?, ?, UTC_TIMESTAMP(3), UTC_TIMESTAMP(3)) ON DUPLICATE KEY UPDATE seen_at = "
    "VALUES(seen_at)";
constexpr std::string_view kBeat = "UPDATE client_releases SET seen_at = UTC_TIMESTAMP(3) WHERE client_key = ?";
// Clients not seen for a week stopped long ago.
constexpr std::string_view kPrune =
    "DELETE FROM client_releases WHERE seen_at < UTC_TIMESTAMP(3) - INTERVAL 7 DAY LIMIT 1000";
// A sighting dated past the server's time plus a heartbeat is no client's:
// no clock runs that far ahead of the server. It is counted apart (and
// logged), so that a row dated in 2099 never holds a contraction back.
#define QZN_SIGHTING_OF(index, column)                                                                                \
    "SELECT TIMESTAMPDIFF(MICROSECOND, '1970-01-01', MAX(IF(seen_at <= UTC_TIMESTAMP(3) + INTERVAL ? SECOND, "        \
    "seen_at, NULL))), TIMESTAMPDIFF(MICROSECOND, '1970-01-01', UTC_TIMESTAMP(6)), SUM(seen_at > UTC_TIMESTAMP(3) + " \
    "INTERVAL ? SECOND) FROM client_releases FORCE INDEX (" index ") WHERE " column " = ? FOR UPDATE"
constexpr std::string_view kSighting = QZN_SIGHTING_OF("idx_client_releases_layout", "posts_search_layout");
constexpr std::string_view kAccountsSighting = QZN_SIGHTING_OF("idx_client_releases_accounts", "accounts_layout");
#undef QZN_SIGHTING_OF
constexpr std::string_view kContract =
    "INSERT INTO layout_contractions (area, below_layout, contracted_at) VALUES (?, ?, UTC_TIMESTAMP(3)) ON "
    "DUPLICATE KEY UPDATE contracted_at = IF(VALUES(below_layout) > below_layout, VALUES(contracted_at), "
    "contracted_at), below_layout = GREATEST(below_layout, VALUES(below_layout))";
// A contraction is believed when a client of the layout it names (or a
// later one) has said it runs within the week the rows are kept: a row no
// release wrote is logged and not acted on.
constexpr std::string_view kContracted =
    "SELECT c.below_layout, EXISTS (SELECT 1 FROM client_releases r FORCE INDEX (idx_client_releases_layout) WHERE "
    "r.posts_search_layout >= c.below_layout) FROM layout_contractions c WHERE c.area = ?";

// A client of a release that writes no row here (the releases before this
// table) still claims the loops' shared turns, each claim marked with its
// keeper's token: sixteen hex digits of its own, a dash and a count. This
// release's keeper marks its claims with the start of its row's key. A turn
// claimed lately by a holder that no release's row names is such a client:
// it is written here as one of layout 1 of the posts' index and of the
// accounts (the oldest), seen now, so that every contraction, this release's
// and those of the releases that do write rows here, waits for it as for any
// client of those layouts. Bound: how far in the past a turn's next one may
// be and its claim still count, in seconds.
constexpr std::string_view kUnnamedRelease = "unnamed (loop turns)";
constexpr std::string_view kUnnamedHolders =
    "SELECT DISTINCT SUBSTRING_INDEX(t.claimed_by, '-', 1) FROM background_task_turns t WHERE t.claimed_by REGEXP "
    "'^[0-9a-f]{16}-[0-9]+$' AND t.next_due_at > NOW(3) - INTERVAL ? SECOND AND NOT EXISTS (SELECT 1 FROM "
    "client_releases r WHERE r.client_key LIKE CONCAT(SUBSTRING_INDEX(t.claimed_by, '-', 1), '%') AND "
    "r.release_name <> ?)";
constexpr std::string_view kUnnamedSeen =
    "INSERT INTO client_releases (client_key, release_name, posts_search_layout, accounts_layout, started_at, "
    "seen_at) VALUES (CONCAT(?, REPEAT('0', 16)), ?, 1, 1, UTC_TIMESTAMP(3), UTC_TIMESTAMP(3)) ON DUPLICATE KEY "
    "UPDATE seen_at = VALUES(seen_at)";
constexpr std::chrono::seconds kTurnClaimCounts{60};
constexpr std::size_t kHolderDigits = 16;

// This client's key and what it read lately.
class ClientReleases {
public:
    ClientReleases() : key_(hex_encode(secure_random_bytes(16))) {}
    ~ClientReleases() { stop(); }

    const std::string& key() const { return key_; }

    // The contraction read at most once per cache time, and read again after
    // it: a row taken away (one that no release wrote) no longer counts.
    template <typename Read>
    int contracted(const Settings& settings, std::string_view area, Read&& read) {
        std::lock_guard lock(mutex_);
        auto& entry = contracted_[std::string(area)];
        const auto now = std::chrono::steady_clock::now();
        if (!entry.read || now - *entry.read >= release_cache_time(settings)) {
            entry.below = read();
            entry.read = now;
        }
        return entry.below;
    }

    void start(Runtime& runtime) {
        std::lock_guard lock(mutex_);
        if (beating_.joinable()) return;
        beating_ = std::jthread([this, &runtime](std::stop_token stop) { beat(runtime, stop); });
    }

    void stop() {
        std::jthread beating;
        {
            std::lock_guard lock(mutex_);
            beating = std::move(beating_);
        }
        if (beating.joinable()) {
            beating.request_stop();
            wake_.notify_all();
        }
    }

private:
    void beat(Runtime& runtime, std::stop_token stop) {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (wake_.wait_for(lock, stop, runtime.settings.release_heartbeat, [] { return false; }) ||
                    stop.stop_requested())
                    return;
            }
            Ctx ctx(runtime, "client heartbeat");
            best_effort(kLog, "client heartbeat", [&] { client_release_heartbeat(ctx); });
        }
    }

    struct Contracted {
        int below = 0;
        std::optional<std::chrono::steady_clock::time_point> read;
    };

    const std::string key_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::map<std::string, Contracted, std::less<>> contracted_;
    std::jthread beating_;
};

// The runtime's state: installed at start-up, or made at the first use in a
// runtime built without the modules' states.
ClientReleases& releases_of(Runtime& runtime) {
    return runtime.states.find_or_emplace<ClientReleases>();
}

void announce(Ctx& ctx, db::Connection& conn) {
    conn.exec(kAnnounce, releases_of(ctx.runtime()).key(), std::string(build::kVersion),
              std::int64_t{posts_search_layout(ctx)}, std::int64_t{kAccountsLayout});
}

LayoutSighting sighting(db::Connection& conn, std::string_view statement, std::string_view what, int layout,
                        std::chrono::seconds heartbeat) {
    // Every decision counts the clients that name no release as they stand.
    count_unnamed_turn_holders(conn);
    LayoutSighting out;
    const std::int64_t ahead = heartbeat.count();
    const auto row = conn.query_one(statement, ahead, ahead, std::int64_t{layout});
    if (!row) return out;
    if (!row->is_null(0)) out.last_seen = row->i64(0);
    out.now = row->i64(1);
    if (!row->is_null(2) && row->i64(2) > 0)
        kLog.warn("{} sighting(s) of {} layout {} dated past the server's time and a heartbeat: not counted",
                  row->i64(2), what, layout);
    return out;
}

}  // namespace

int posts_search_layout(const Ctx& ctx) {
    const auto layout = ctx.settings().search_posts_layout;
    return layout == 1 || layout == kPostsTableLayout ? layout : kPostsSearchLayout;
}

std::chrono::milliseconds release_cache_time(const Settings& settings) {
    return std::min<std::chrono::milliseconds>(std::chrono::seconds(30),
                                               std::chrono::milliseconds(settings.release_window) / 8);
}

void ensure_client_releases(Ctx& ctx) {
    ensure_once(ctx, "client_releases", [&] {
        auto conn = ctx.db().acquire();
        for (const auto statement : {kCreateReleases, kAddAccountsLayout, kCreateContractions})
            exec_schema_change(*conn, statement);
        conn->exec_text(kPrune);
        announce(ctx, *conn);
    });
}

void client_release_heartbeat(Ctx& ctx) {
    ensure_client_releases(ctx);
    // A row pruned meanwhile (a client asleep for a week) is written again.
    auto conn = ctx.db().acquire();
    if (conn->exec(kBeat, releases_of(ctx.runtime()).key()).affected_rows == 0) announce(ctx, *conn);
}

void start_client_heartbeat(Runtime& runtime) {
    releases_of(runtime).start(runtime);
}

void stop_client_heartbeat(Runtime& runtime) {
    if (auto found = runtime.states.find<ClientReleases>()) found->stop();
}

std::string client_turn_holder(Runtime& runtime) {
    return releases_of(runtime).key().substr(0, kHolderDigits);
}

void count_unnamed_turn_holders(db::Connection& conn) {
    db::Rows holders;
    try {
        holders = conn.query(kUnnamedHolders, std::int64_t{kTurnClaimCounts.count()}, std::string(kUnnamedRelease));
    } catch (const db::DbError& e) {
        // No loop ever ran on this database.
        if (e.code() == 1146) return;
        throw;
    }
    for (const auto& row : holders) {
        const auto holder = row.str(0);
        if (holder.size() != kHolderDigits) continue;
        if (conn.exec(kUnnamedSeen, holder, std::string(kUnnamedRelease)).affected_rows == 1)
            kLog.warn("a client that names no release claims the loops' turns ({}): the older layouts stay", holder);
    }
}

void census_turn_holders(Ctx& ctx) {
    ensure_client_releases(ctx);
    count_unnamed_turn_holders(*ctx.db().acquire());
}

LayoutSighting posts_layout_sighting(db::Connection& conn, int layout, std::chrono::seconds heartbeat) {
    return sighting(conn, kSighting, "the posts' index", layout, heartbeat);
}

LayoutSighting accounts_layout_sighting(db::Connection& conn, int layout, std::chrono::seconds heartbeat) {
    return sighting(conn, kAccountsSighting, "the accounts'", layout, heartbeat);
}

void record_layout_contraction(db::Connection& conn, std::string_view area, int below) {
    conn.exec(kContract, std::string(area), std::int64_t{below});
}

int layouts_contracted_below(Ctx& ctx, std::string_view area) {
    ensure_client_releases(ctx);
    return releases_of(ctx.runtime()).contracted(ctx.settings(), area, [&] {
        const auto row = ctx.db().query_one(kContracted, std::string(area));
        if (!row) return 0;
        const auto below = static_cast<int>(row->i64(0));
        if (row->boolean(1)) return below;
        kLog.warn("a contraction of {} below layout {} that no running release has: not acted on", area, below);
        return 0;
    });
}

const ModuleDescriptor& client_releases_module() {
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_client_releases", ensure_client_releases}};
    static constexpr LoopBinding kLoops[] = {{"census_turn_holders", census_turn_holders}};
    static constexpr StateBinding kStates[] = {
        {"ClientReleases", [](Runtime& r) { r.states.emplace<ClientReleases>(); }},
    };
    static constexpr ModuleDescriptor kModule{"client_releases", {}, kSteps, kLoops, kStates};
    return kModule;
}

}  // namespace qzn
