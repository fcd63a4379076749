#include "streaming/media_tv_channels.hpp"

#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"

namespace qzn {

namespace {

// The 100 newest channels are picked first, through the creation-time index,
// so the grouped sums are computed for those channels alone (the server
// runs the grouped subquery once per picked channel, through the position
// index) instead of over the whole item table.
// The width of `tv_channels`.`title`.
constexpr std::size_t kTitleChars = 255;

constexpr std::string_view kListChannels =
    "SELECT c.id, c.owner_id, c.owner_username, COALESCE(NULLIF(TRIM(c.avatar_url), ''), '') AS owner_avatar_url, "
    "c.title, c.description, c.cover_url, COALESCE(s.item_count, 0) AS item_count, "
    "COALESCE(s.total_duration_sec, 0) AS total_duration_sec, COALESCE(s.clip_count, 0) AS clip_count, "
    "DATE_FORMAT(c.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM (SELECT c.id, c.owner_id, u.username AS owner_username, u.avatar_url, c.title, c.description, "
    "c.cover_url, c.created_at FROM tv_channels c FORCE INDEX (idx_created) JOIN users u ON u.id = c.owner_id "
    "ORDER BY c.created_at DESC LIMIT 100) c "
    "LEFT JOIN (SELECT tv_channel_id, COUNT(*) AS item_count, SUM(duration_sec) AS total_duration_sec, "
    "SUM(source_kind = 'clip') AS clip_count FROM tv_channel_items GROUP BY tv_channel_id) s "
    "ON s.tv_channel_id = c.id ORDER BY c.created_at DESC";
// The channel table as the migrations declare it, with the index the list is
// ordered by; a table the migrations made earlier gets the index added.
constexpr std::string_view kCreateChannels =
    "CREATE TABLE IF NOT EXISTS `tv_channels` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`owner_id` INT NOT NULL, "
    "`title` VARCHAR(255) NOT NULL, "
    "`description` TEXT NULL, "
    "`cover_url` VARCHAR(512) NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_owner` (`owner_id`), "
    "KEY `idx_created` (`created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
constexpr std::string_view kHasCreatedIndex =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'tv_channels' AND INDEX_NAME = 'idx_created'";
constexpr std::string_view kAddCreatedIndex =
    "ALTER TABLE `tv_channels` ADD INDEX IF NOT EXISTS `idx_created` (`created_at`)";
constexpr std::string_view kInsertChannel = "INSERT INTO tv_channels (owner_id, title, description) VALUES (?, ?, ?)";
constexpr std::string_view kDeleteChannel = "DELETE FROM tv_channels WHERE id = ?";
constexpr std::string_view kChannelItems =
    "SELECT id, tv_channel_id, position, source_kind, source_id, title, video_url, thumbnail_url, duration_sec, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM tv_channel_items "
    "WHERE tv_channel_id = ? ORDER BY position ASC";
constexpr std::string_view kRemoveItem = "DELETE FROM tv_channel_items WHERE id = ? AND tv_channel_id = ?";
constexpr std::string_view kChannelOwner = "SELECT owner_id FROM tv_channels WHERE id = ? LIMIT 1";
// Adding holds the channel row from the count to the insert, so two adds at
// once never share a position or pass the cap together.
constexpr std::string_view kLockChannelOwner = "SELECT owner_id FROM tv_channels WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kClock = "SELECT UNIX_TIMESTAMP()";
// A locking read: it counts the rows committed now, not those of the
// transaction's snapshot, which its first read may have taken before an item
// of another node was applied here.
constexpr std::string_view kCountItems =
    "SELECT COUNT(*) FROM tv_channel_items WHERE tv_channel_id = ? LOCK IN SHARE MODE";
constexpr std::string_view kNextPosition =
    "SELECT COALESCE(MAX(position), -1) + 1 FROM tv_channel_items WHERE tv_channel_id = ?";
constexpr std::string_view kClipSource =
    "SELECT kind, video_url, thumbnail_url, duration_sec, approval_status FROM highlights WHERE id = ? LIMIT 1";
constexpr std::string_view kVideoSource =
    "SELECT title, video_url, thumbnail_url, duration_sec FROM videos_published WHERE id = ? LIMIT 1";
constexpr std::string_view kInsertItem =
    "INSERT INTO tv_channel_items (tv_channel_id, position, source_kind, source_id, title, video_url, "
    "thumbnail_url, duration_sec) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kTopClips =
    "SELECT id, kind, video_url, thumbnail_url, duration_sec FROM highlights WHERE player_id = ? AND "
    "approval_status = 'approved' AND video_url IS NOT NULL AND TRIM(video_url) <> '' AND duration_sec > 0 AND "
    "id NOT IN ( SELECT source_id FROM tv_channel_items WHERE tv_channel_id = ? AND source_kind = 'clip' ) "
    "ORDER BY score DESC, created_at DESC LIMIT ?";
constexpr std::string_view kInsertClipItem =
    "INSERT INTO tv_channel_items (tv_channel_id, position, source_kind, source_id, title, video_url, "
    "thumbnail_url, duration_sec) VALUES (?, ?, 'clip', ?, ?, ?, ?, ?)";

constexpr std::string_view kNotFound = "Chaîne introuvable.";
constexpr std::string_view kNotOwner = "Seul le propriétaire peut modifier cette chaîne.";

// The owner check on a connection the caller holds, with the plain or the
// locking query.
void check_owner(db::Connection& conn, std::string_view query, std::int64_t channel_id, std::int32_t user_id) {
    const auto row = db_step("SELECT tv_channel owner", [&] { return conn.query_one(query, channel_id); });
    if (!row) fail(std::string(kNotFound));
    if (row->opt_i32(0).value_or(0) != user_id) fail(std::string(kNotOwner));
}

std::vector<TvChannelItem> channel_items(db::Connection& conn, std::string_view label, std::int64_t channel_id) {
    const auto rows = db_step(label, [&] { return conn.query(kChannelItems, channel_id); });
    std::vector<TvChannelItem> items;
    items.reserve(rows.size());
    for (const auto& row : rows) items.push_back(read_tv_channel_item(row));
    return items;
}

// What an item copies of its source when it is added.
struct Snapshot {
    std::string title;
    std::optional<std::string> video_url;
    std::optional<std::string> thumbnail_url;
    std::optional<std::int64_t> duration_sec;
};

// A clip's kind is its title on the loop.
std::string clip_title(const db::Row& row) {
    const auto kind = opt_str_or_none(row, "kind");
    return kind ? std::string(trim_ws(*kind)) : std::string("Clip");
}

Snapshot clip_snapshot(db::Connection& conn, std::int64_t source_id) {
    const auto row = db_step("SELECT clip source", [&] { return conn.query_one(kClipSource, source_id); });
    if (!row) fail("Clip introuvable.");
    if (str_or(*row, "approval_status", "approved") != "approved")
        fail("Ce clip n'est pas encore validé — il ne peut pas passer en TV.");
    return {clip_title(*row), opt_str_or_none(*row, "video_url"), opt_str_or_none(*row, "thumbnail_url"),
            opt_i64_or_none(*row, "duration_sec")};
}

Snapshot video_snapshot(db::Connection& conn, std::int64_t source_id) {
    const auto row = db_step("SELECT video source", [&] { return conn.query_one(kVideoSource, source_id); });
    if (!row) fail("Vidéo introuvable.");
    return {std::string(trim_ws(str_or(*row, "title"))), opt_str_or_none(*row, "video_url"),
            opt_str_or_none(*row, "thumbnail_url"), opt_i64_or_none(*row, "duration_sec")};
}

std::int64_t next_position(db::Connection& conn, std::int64_t channel_id) {
    return db_step("SELECT next position", [&] { return conn.query_one(kNextPosition, channel_id)->i64(0); });
}

// The owner check, then the channel's item count, with the channel row
// locked until the caller's transaction ends. The channel's guard row is
// written between the two: on a cluster the lock holds on one node only, and
// an item another node adds meanwhile is either applied here before the
// count (and counted, the count reading what is committed) or conflicts
// with the guard row (and this transaction runs again).
std::int64_t guarded_item_count(db::Connection& conn, std::int64_t channel_id, std::int32_t caller) {
    check_owner(conn, kLockChannelOwner, channel_id, caller);
    write_count_guard(conn, "tv_channel_items", channel_id);
    return db_step("COUNT tv_channel_items", [&] { return conn.query_one(kCountItems, channel_id)->i64(0); });
}

// The token is read first, the session checked once the whole record is read.
struct TvChannelCreateArgs {
    SessionToken token;
    std::string title;
    std::optional<std::string> description;
};
constexpr std::string_view record_name(const TvChannelCreateArgs*) {
    return "TvChannelCreateArgs";
}
template <typename V, typename R>
requires same_record<R, TvChannelCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("title", r.title);
    v.field("description", r.description);
}

struct TvChannelArgs {
    SessionToken token;
    std::int64_t channel_id = 0;
};
constexpr std::string_view record_name(const TvChannelArgs*) {
    return "TvChannelArgs";
}
template <typename V, typename R>
requires same_record<R, TvChannelArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
}

struct TvChannelRemoveItemArgs {
    SessionToken token;
    std::int64_t channel_id = 0;
    std::int64_t item_id = 0;
};
constexpr std::string_view record_name(const TvChannelRemoveItemArgs*) {
    return "TvChannelRemoveItemArgs";
}
template <typename V, typename R>
requires same_record<R, TvChannelRemoveItemArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
    v.field("itemId", r.item_id);
}

struct TvChannelAddItemArgs {
    SessionToken token;
    std::int64_t channel_id = 0;
    std::string source_kind;
    std::int64_t source_id = 0;
};
constexpr std::string_view record_name(const TvChannelAddItemArgs*) {
    return "TvChannelAddItemArgs";
}
template <typename V, typename R>
requires same_record<R, TvChannelAddItemArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
    v.field("sourceKind", r.source_kind);
    v.field("sourceId", r.source_id);
}

struct TvChannelFillArgs {
    SessionToken token;
    std::int64_t channel_id = 0;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const TvChannelFillArgs*) {
    return "TvChannelFillArgs";
}
template <typename V, typename R>
requires same_record<R, TvChannelFillArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
    v.field("limit", r.limit);
}

// What is on air now, by the database clock, and what follows.
struct TvNowPlaying {
    std::int64_t channel_id = 0;
    std::int64_t server_now = 0;
    std::int64_t total_duration_sec = 0;
    std::int64_t item_index = 0;
    std::int64_t offset_sec = 0;
    TvChannelItem current;
    TvChannelItem next;
};
constexpr std::string_view record_name(const TvNowPlaying*) {
    return "TvNowPlaying";
}
template <typename V, typename R>
requires same_record<R, TvNowPlaying>
void visit(V& v, R& r) {
    v.field("channel_id", r.channel_id);
    v.field("server_now", r.server_now);
    v.field("total_duration_sec", r.total_duration_sec);
    v.field("item_index", r.item_index);
    v.field("offset_sec", r.offset_sec);
    v.field("current", r.current);
    v.field("next", r.next);
}

std::vector<TvChannel> tv_channels_list(Ctx& ctx, const Caller&, const NoArgs&) {
    const auto rows = db_step("SELECT tv_channels_list", [&] { return ctx.db().query(kListChannels); });
    std::vector<TvChannel> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read_tv_channel(row));
    return out;
}

// The new channel's id.
std::int64_t tv_channel_create(Ctx& ctx, const Caller& me, const TvChannelCreateArgs& r) {
    const auto& raw_description = r.description;
    const auto caller = me.user_id;
    const auto title = std::string(trim_ws(r.title));
    if (title.empty()) fail("Le titre de la chaîne est requis.");
    require_text_within("title", title, kTitleChars);
    ctx.require_db();
    std::optional<std::string> description;
    if (raw_description) {
        auto trimmed = std::string(trim_ws(*raw_description));
        if (!trimmed.empty()) description = std::move(trimmed);
    }
    const auto id = db_step("INSERT tv_channel_create",
                            [&] { return ctx.db().exec(kInsertChannel, caller, title, description).last_insert_id; });
    return static_cast<std::int64_t>(id);
}

Nothing tv_channel_delete(Ctx& ctx, const Caller& me, const TvChannelArgs& r) {
    const auto channel_id = r.channel_id;
    require_tv_channel_owner(ctx, channel_id, me.user_id);
    db_step("DELETE tv_channel_delete", [&] { return ctx.db().exec(kDeleteChannel, channel_id); });
    return nullptr;
}

std::vector<TvChannelItem> tv_channel_items_list(Ctx& ctx, const Caller&, const TvChannelArgs& r) {
    auto conn = db_step("SELECT tv_channel_items_list", [&] { return ctx.db().acquire(); });
    return channel_items(*conn, "SELECT tv_channel_items_list", r.channel_id);
}

Nothing tv_channel_remove_item(Ctx& ctx, const Caller& me, const TvChannelRemoveItemArgs& r) {
    const auto channel_id = r.channel_id;
    const auto item_id = r.item_id;
    require_tv_channel_owner(ctx, channel_id, me.user_id);
    db_step("DELETE tv_channel_remove_item", [&] { return ctx.db().exec(kRemoveItem, item_id, channel_id); });
    return nullptr;
}

TvNowPlaying tv_channel_now_playing(Ctx& ctx, const Caller&, const TvChannelArgs& r) {
    const auto channel_id = r.channel_id;
    // The items and the clock come from one connection, one after the other.
    auto conn = db_step("SELECT tv_channel_now_playing items", [&] { return ctx.db().acquire(); });
    const auto items = channel_items(*conn, "SELECT tv_channel_now_playing items", channel_id);
    std::vector<std::int64_t> durations;
    durations.reserve(items.size());
    std::int64_t total = 0;
    for (const auto& item : items) {
        durations.push_back(item.duration_sec);
        total += std::max<std::int64_t>(item.duration_sec, 0);
    }
    if (total <= 0) fail("Cette chaîne est vide.");
    const auto now = db_step("SELECT UNIX_TIMESTAMP", [&] { return conn->query_one(kClock)->i64(0); });
    const auto place = tv_channel_place(durations, now);
    if (!place) fail("Cette chaîne est vide.");
    return TvNowPlaying{channel_id,
                        now,
                        place->total_duration_sec,
                        static_cast<std::int64_t>(place->item_index),
                        place->offset_sec,
                        items[place->item_index],
                        items[(place->item_index + 1) % items.size()]};
}

// The new item's id.
std::int64_t tv_channel_add_item(Ctx& ctx, const Caller& me, const TvChannelAddItemArgs& r) {
    const auto channel_id = r.channel_id;
    const auto& source_kind = r.source_kind;
    const auto source_id = r.source_id;
    const auto caller = me.user_id;
    ctx.require_db();
    // The tier read never fails (an unreadable row counts as "normal"), so
    // it may come before the owner check; it takes its own connection, which
    // must not happen while the transaction below holds one.
    const auto cap = tv_channel_item_cap(fetch_tier_trust(ctx, caller).tier);
    ensure_count_guards(ctx);
    auto tx = db_step("tv_channel_add_item begin", [&] { return ctx.db().begin(); });
    const auto count = guarded_item_count(*tx, channel_id, caller);
    if (count >= cap) fail("Limite atteinte : ton rang autorise {} vidéos par chaîne TV 24/7.", cap);
    Snapshot source;
    if (source_kind == "clip") {
        source = clip_snapshot(*tx, source_id);
    } else if (source_kind == "video") {
        source = video_snapshot(*tx, source_id);
    } else {
        fail("source_kind inconnu : « {} » (attendu video|clip)", source_kind);
    }
    const auto video_url = source.video_url ? std::string(trim_ws(*source.video_url)) : std::string();
    if (video_url.empty()) fail("La source n'a pas d'URL vidéo — impossible de l'ajouter.");
    if (source.duration_sec.value_or(0) <= 0) fail("La source n'a pas de durée valide — impossible de l'ajouter.");
    const auto position = next_position(*tx, channel_id);
    const auto id = db_step("INSERT tv_channel_add_item", [&] {
        return tx
            ->exec(kInsertItem, channel_id, position, source_kind, source_id, source.title, video_url,
                   source.thumbnail_url, *source.duration_sec)
            .last_insert_id;
    });
    db_step("INSERT tv_channel_add_item", [&] { tx.commit(); });
    return static_cast<std::int64_t>(id);
}

// Appends the caller's best clips that the channel does not hold yet, at
// most `batch`, from the next position; answers how many.
std::int64_t append_top_clips(db::Transaction& tx, std::int64_t channel_id, std::int32_t caller, std::int64_t batch) {
    const auto clips = db_step("SELECT top clips", [&] { return tx->query(kTopClips, caller, channel_id, batch); });
    const auto first = next_position(*tx, channel_id);
    std::int64_t inserted = 0;
    for (const auto& clip : clips) {
        const auto video_url = std::string(trim_ws(str_or(clip, "video_url")));
        const auto duration = opt_i64_or_none(clip, "duration_sec").value_or(0);
        if (video_url.empty() || duration <= 0) continue;
        try {
            tx->exec(kInsertClipItem, channel_id, first + inserted, i64_or(clip, "id"), clip_title(clip), video_url,
                     opt_str_or_none(clip, "thumbnail_url"), duration);
        } catch (const db::DbError& e) {
            // A lost write conflict rolled the whole fill back: it runs
            // again. Any other failure keeps the items appended before it.
            if (e.is_conflict()) throw;
            best_effort(kDbLog, "fill_top_clips keep earlier items", [&] { tx.commit(); });
            fail("INSERT fill_top_clips: {}", e.what());
        }
        ++inserted;
    }
    return inserted;
}

// How many clips were appended. The count is guarded as for an added item:
// of a fill and an addition (or two fills) racing on two nodes of a cluster,
// the loser runs again from the count and finds the other's items.
std::int64_t tv_channel_fill_top_clips(Ctx& ctx, const Caller& me, const TvChannelFillArgs& r) {
    const auto channel_id = r.channel_id;
    const auto& limit = r.limit;
    const auto caller = me.user_id;
    ctx.require_db();
    const auto cap = tv_channel_item_cap(fetch_tier_trust(ctx, caller).tier);
    ensure_count_guards(ctx);
    return db_transaction_step("INSERT fill_top_clips", [&]() -> std::int64_t {
        auto tx = db_step("tv_channel_fill_top_clips begin", [&] { return ctx.db().begin(); });
        const auto space = cap - guarded_item_count(*tx, channel_id, caller);
        if (space <= 0) return 0;
        if (limit && *limit < 0) return 0;
        const auto batch = limit ? std::min(*limit, space) : space;
        if (batch == 0) return 0;
        const auto inserted = append_top_clips(tx, channel_id, caller, batch);
        tx_step("INSERT fill_top_clips", [&] { tx.commit(); });
        return inserted;
    });
}

}  // namespace

TvChannel read_tv_channel(const db::Row& row) {
    TvChannel channel;
    channel.id = i64_or(row, "id");
    channel.owner_id = i32_or(row, "owner_id");
    channel.owner_username = str_or(row, "owner_username");
    auto avatar = str_or(row, "owner_avatar_url");
    if (!avatar.empty()) channel.owner_avatar_url = std::move(avatar);
    channel.title = str_or(row, "title");
    channel.description = opt_str_or_none(row, "description");
    channel.cover_url = opt_str_or_none(row, "cover_url");
    channel.item_count = i64_or(row, "item_count");
    channel.total_duration_sec = i64_or(row, "total_duration_sec");
    channel.clip_count = i64_or(row, "clip_count");
    channel.created_at = str_or(row, "created_at");
    return channel;
}

TvChannelItem read_tv_channel_item(const db::Row& row) {
    TvChannelItem item;
    item.id = i64_or(row, "id");
    item.tv_channel_id = i64_or(row, "tv_channel_id");
    item.position = i64_or(row, "position");
    item.source_kind = str_or(row, "source_kind");
    item.source_id = i64_or(row, "source_id");
    item.title = str_or(row, "title");
    item.video_url = str_or(row, "video_url");
    item.thumbnail_url = opt_str_or_none(row, "thumbnail_url");
    item.duration_sec = i64_or(row, "duration_sec");
    item.created_at = str_or(row, "created_at");
    return item;
}

void require_tv_channel_owner(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id) {
    auto conn = db_step("SELECT tv_channel owner", [&] { return ctx.db().acquire(); });
    check_owner(*conn, kChannelOwner, channel_id, user_id);
}

std::int64_t tv_channel_item_cap(std::string_view tier) {
    if (tier == "owner" || tier == "official") return 50;
    if (tier == "contributor") return 25;
    return 10;
}

std::optional<TvPlace> tv_channel_place(const std::vector<std::int64_t>& durations, std::int64_t now) {
    std::int64_t total = 0;
    for (const auto d : durations) total += std::max<std::int64_t>(d, 0);
    if (total <= 0) return std::nullopt;
    auto p = now % total;
    if (p < 0) p += total;
    std::int64_t start = 0;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        const auto end = start + std::max<std::int64_t>(durations[i], 0);
        if (end > p) return TvPlace{total, i, p - start};
        start = end;
    }
    return std::nullopt;
}

void ensure_tv_channels_table(Ctx& ctx) {
    auto conn = db_step("tv_channels create", [&] { return ctx.db().acquire(); });
    db_step("tv_channels create", [&] { return exec_schema_change(*conn, kCreateChannels); });
    // The table is altered only when the index is missing: a no-op ALTER
    // would still wait for every other client's use of the table.
    db_step("tv_channels idx_created", [&] {
        if (conn->query_one(kHasCreatedIndex)->i64(0) == 0) exec_schema_change(*conn, kAddCreatedIndex);
    });
}

const ModuleDescriptor& media_tv_channels_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "tv_channels_list", .fn = bind<tv_channels_list>(), .needs = Needs::Session},
        {.name = "tv_channel_create", .fn = bind<tv_channel_create>(), .needs = Needs::Session},
        {.name = "tv_channel_delete", .fn = bind<tv_channel_delete>(), .needs = Needs::Session},
        {.name = "tv_channel_items_list", .fn = bind<tv_channel_items_list>(), .needs = Needs::Session},
        {.name = "tv_channel_remove_item", .fn = bind<tv_channel_remove_item>(), .needs = Needs::Session},
        {.name = "tv_channel_now_playing", .fn = bind<tv_channel_now_playing>(), .needs = Needs::Session},
        {.name = "tv_channel_add_item", .fn = bind<tv_channel_add_item>(), .needs = Needs::Session},
        {.name = "tv_channel_fill_top_clips", .fn = bind<tv_channel_fill_top_clips>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_tv_channels_table", ensure_tv_channels_table},
    };
    static constexpr ModuleDescriptor kModule{"media_tv_channels", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
