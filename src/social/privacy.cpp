/*
 * Keeps one row of privacy choices per user and decides from it whether a viewer may see another
 * user's content. Reads turn a row into a settings value and fall back to defaults when there is
 * no row; updates first correct unknown choices, then replace the whole row. The visibility check
 * combines that row with the friend status of the two users. The table has to exist before any of
 * these statements run, so each path that queries it calls the ensure function first.
 */
#include "social/privacy.hpp"

#include <algorithm>
#include <initializer_list>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "feed_heads/module.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreatePrivacy =
    "CREATE TABLE IF NOT EXISTS `user_privacy` ("
    "`user_id` INT NOT NULL, "
    "`profile_visibility` ENUM('public','friends','private') NOT NULL DEFAULT 'public', "
    "`show_online_status` TINYINT(1) NOT NULL DEFAULT 1, "
    "`friend_request_policy` ENUM('everyone','friends-of-friends','nobody') NOT NULL DEFAULT 'everyone', "
    "`dm_policy` ENUM('everyone','friends','nobody') NOT NULL DEFAULT 'friends', "
    "`searchable_in_discover` TINYINT(1) NOT NULL DEFAULT 1, "
    "`read_receipts` TINYINT(1) NOT NULL DEFAULT 1, "
    "`family_safe_mode` TINYINT(1) NOT NULL DEFAULT 0, "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(), "
    "PRIMARY KEY (`user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Not part of the CREATE above, so a new table gets this column here as well as an existing one;
// IF NOT EXISTS makes repeating it harmless.
constexpr std::string_view kAddPostDefaultVisibility =
    "ALTER TABLE `user_privacy` ADD COLUMN IF NOT EXISTS `post_default_visibility` VARCHAR(16) NOT NULL DEFAULT "
    "'public'";

constexpr std::string_view kSelectPrivacy =
    "SELECT profile_visibility, show_online_status, friend_request_policy, dm_policy, searchable_in_discover, "
    "read_receipts, family_safe_mode, post_default_visibility FROM user_privacy WHERE user_id = ? LIMIT 1";
// Names only the user id, so the other columns take their table defaults. IGNORE lets two
// simultaneous first reads both succeed: the second meets the primary key and inserts nothing.
constexpr std::string_view kInsertDefaultPrivacy = "INSERT IGNORE INTO user_privacy (user_id) VALUES (?)";
// The nine placeholders are bound by position in privacy_update, so column list and arguments must
// change together. A new column also needs its own entry in the UPDATE part, or existing rows
// would keep the old value.
constexpr std::string_view kUpsertPrivacy =
    "INSERT INTO user_privacy (user_id, profile_visibility, show_online_status, friend_request_policy, dm_policy, "
    "searchable_in_discover, read_receipts, family_safe_mode, post_default_visibility) VALUES (?, ?, ?, ?, ?, ?, ?, "
    "?, ?) ON DUPLICATE KEY UPDATE profile_visibility = VALUES(profile_visibility), show_online_status = "
    "VALUES(show_online_status), friend_request_policy = VALUES(friend_request_policy), dm_policy = "
    "VALUES(dm_policy), searchable_in_discover = VALUES(searchable_in_discover), read_receipts = "
    "VALUES(read_receipts), family_safe_mode = VALUES(family_safe_mode), post_default_visibility = "
    "VALUES(post_default_visibility)";

constexpr Logger kLog{"privacy"};

// Fields are filled by position, so their order here must follow the struct. Each column has its
// own fallback, so one unreadable value does not discard the others.
PrivacySettings privacy_from_row(const db::Row& row) {
    const PrivacySettings d;
    return PrivacySettings{
        str_or(row, "profile_visibility", d.profile_visibility),
        bool_or(row, "show_online_status", d.show_online_status),
        str_or(row, "friend_request_policy", d.friend_request_policy),
        str_or(row, "dm_policy", d.dm_policy),
        bool_or(row, "searchable_in_discover", d.searchable_in_discover),
        bool_or(row, "read_receipts", d.read_receipts),
        bool_or(row, "family_safe_mode", d.family_safe_mode),
        str_or(row, "post_default_visibility", d.post_default_visibility),
    };
}

// The value when it is exactly one of `allowed` (case counts), else the
// setting's default: an unknown choice is corrected, never refused.
std::string one_of(std::string value, std::initializer_list<std::string_view> allowed, std::string_view fallback) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end() ? value : std::string(fallback);
}

// The lists for the first three settings match the table's ENUMs and must be extended together
// with them. The post default is a VARCHAR, so the column itself would accept other words. For
// example, a dm_policy of "Friends" fails the exact match and becomes the default. The booleans
// need no check.
PrivacySettings normalize_privacy(PrivacySettings p) {
    const PrivacySettings d;
    p.profile_visibility = one_of(p.profile_visibility, {"public", "friends", "private"}, d.profile_visibility);
    p.friend_request_policy =
        one_of(p.friend_request_policy, {"everyone", "friends-of-friends", "nobody"}, d.friend_request_policy);
    p.dm_policy = one_of(p.dm_policy, {"everyone", "friends", "nobody"}, d.dm_policy);
    p.post_default_visibility =
        one_of(p.post_default_visibility, {"public", "friends", "followers"}, d.post_default_visibility);
    return p;
}

struct PrivacyUpdateArgs {
    SessionToken token;
    PrivacySettings data;
};
constexpr std::string_view record_name(const PrivacyUpdateArgs*) {
    return "PrivacyUpdateArgs";
}
template <typename V, typename R>
requires same_record<R, PrivacyUpdateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("data", r.data);
}

// A first read stores the default row and returns the struct's defaults without reading it back,
// so those and the table's column defaults must agree; otherwise a second call could answer
// differently.
PrivacySettings privacy_get(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_privacy_table(ctx);
    auto row = db_step("privacy_get ", [&] { return ctx.db().query_one(kSelectPrivacy, uid); });
    if (row) return privacy_from_row(*row);
    db_step("privacy_get default insert ", [&] { return ctx.db().exec(kInsertDefaultPrivacy, uid); });
    return PrivacySettings{};
}

// Returns the corrected settings rather than the submitted ones, so the caller sees what was
// stored.
PrivacySettings privacy_update(Ctx& ctx, const Caller& me, const PrivacyUpdateArgs& r) {
    const auto settings = normalize_privacy(r.data);
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_privacy_table(ctx);
    db_transaction_step("privacy_update upsert ", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kUpsertPrivacy, uid, settings.profile_visibility, settings.show_online_status,
                 settings.friend_request_policy, settings.dm_policy, settings.searchable_in_discover,
                 settings.read_receipts, settings.family_safe_mode, settings.post_default_visibility);
        // Runs on the same transaction before the commit, so the feed's change and the new
        // settings take effect together.
        feed_author_changed(*tx, uid);
        tx.commit();
    });
    return settings;
}

}  // namespace

void ensure_privacy_table(Ctx& ctx) {
    ensure_once(ctx, "user_privacy", [&] {
        auto conn = ctx.db().acquire();
        db_step("user_privacy create", [&] { return exec_schema_change(*conn, kCreatePrivacy); });
        best_effort(kLog, "user_privacy post_default_visibility",
                    [&] { exec_schema_change(*conn, kAddPostDefaultVisibility); });
    });
}

// Unlike privacy_get, this writes no row for a user who has none; it just answers with the
// defaults.
PrivacySettings read_privacy(Ctx& ctx, std::int32_t user_id, std::string_view label) {
    ensure_privacy_table(ctx);
    auto row = db_step(label, [&] { return ctx.db().query_one(kSelectPrivacy, user_id); });
    return row ? privacy_from_row(*row) : PrivacySettings{};
}

// Friendship wins over the setting: Accepted with "private" gives true. Without it only "public"
// passes, so "friends" and "private" both refuse a stranger, and "public" with Blocked is refused
// too.
bool allow_view_content(bool is_self, FriendStatus status, std::string_view profile_visibility) {
    if (is_self || status == FriendStatus::Accepted) return true;
    return profile_visibility == "public" && status != FriendStatus::Blocked;
}

bool may_view_content(Ctx& ctx, std::optional<std::int32_t> viewer, std::int32_t target) {
    const bool is_self = viewer && *viewer == target;
    // An anonymous viewer counts as None, so he sees only public profiles. The lookup is skipped
    // for a user viewing himself.
    const auto status = viewer && !is_self ? lookup_friend_status(ctx, *viewer, target) : FriendStatus::None;
    // Repeats the first test of allow_view_content so that the user himself and his friends are
    // answered without reading the privacy row.
    if (is_self || status == FriendStatus::Accepted) return true;
    return allow_view_content(false, status, read_privacy(ctx, target).profile_visibility);
}

const ModuleDescriptor& privacy_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "privacy_get", .fn = bind<privacy_get>(), .needs = Needs::Session},
        {.name = "privacy_update", .fn = bind<privacy_update>(), .needs = Needs::Session},
    };
    // Also registers the table creation as a schema step, in addition to the calls made by the
    // functions above.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_privacy_table", ensure_privacy_table}};
    static constexpr ModuleDescriptor kModule{"privacy", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
