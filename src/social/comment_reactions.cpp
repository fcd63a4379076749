#include "social/comment_reactions.hpp"

#include <map>
#include <string>

#include "accounts/antibot.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/post_records.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateReactions =
    "CREATE TABLE IF NOT EXISTS `comment_reactions` ("
    "`comment_id` BIGINT NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`kind` VARCHAR(16) NOT NULL, "
    "`created_at` TIMESTAMP NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`comment_id`, `user_id`, `kind`), "
    "KEY `idx_comment_reactions_kind` (`comment_id`, `kind`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kCountMine =
    "SELECT COUNT(*) FROM comment_reactions WHERE comment_id = ? AND user_id = ? AND kind = ?";
constexpr std::string_view kDeleteMine =
    "DELETE FROM comment_reactions WHERE comment_id = ? AND user_id = ? AND kind = ?";
constexpr std::string_view kInsertMine = "INSERT INTO comment_reactions (comment_id, user_id, kind) VALUES (?, ?, ?)";
constexpr std::string_view kSummary =
    "SELECT kind, COUNT(*) AS cnt FROM comment_reactions WHERE comment_id = ? GROUP BY kind";
constexpr std::string_view kMine = "SELECT kind FROM comment_reactions WHERE comment_id = ? AND user_id = ?";

// The reacting users with their name and avatar. The avatar falls back to
// the user's latest profile row, found through its own index rather than by
// numbering every profile row.
const std::string kReactors =
    "SELECT r.user_id, r.kind, COALESCE(NULLIF(TRIM(u.username), ''), 'Utilisateur') AS username, "
    "COALESCE(NULLIF(TRIM(u.avatar_url), ''), upc.avatar) AS avatar_url FROM comment_reactions r LEFT JOIN users u "
    "ON u.id = r.user_id LEFT JOIN user_profiles upc ON upc.id = (SELECT np.id FROM user_profiles np WHERE "
    "np.user_id = r.user_id ORDER BY np.updated_at DESC, np.id DESC LIMIT 1) WHERE r.comment_id = ?";
const std::string kReactorsOfKind = kReactors + " AND r.kind = ? ORDER BY r.created_at ASC LIMIT 200";
const std::string kAllReactors = kReactors + " ORDER BY r.kind ASC, r.created_at ASC LIMIT 500";

json comments_reaction(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto comment_id = a.i64("commentId");
    const auto raw_kind = a.str("kind");
    const auto caller = require_session(ctx, token);
    if (comment_id < 1) fail("comment_id invalide");
    const auto kind = normalize_reaction_kind(raw_kind);
    ctx.require_db();
    ensure_comment_reactions_table(ctx);
    check_action_rate(ctx, caller, ActionKind::Reaction);
    const auto held = db_step("DB comment_reactions check", [&] {
        auto row = ctx.db().query_one(kCountMine, comment_id, caller, kind);
        return row ? row->i64(0) : 0;
    });
    if (held > 0) {
        db_step("DB comment_reactions delete", [&] { return ctx.db().exec(kDeleteMine, comment_id, caller, kind); });
    } else {
        db_step("DB comment_reactions insert", [&] { return ctx.db().exec(kInsertMine, comment_id, caller, kind); });
    }
    std::map<std::string, std::int64_t> counts;
    for (const auto& row :
         db_step("DB comment_reactions summary", [&] { return ctx.db().query(kSummary, comment_id); }))
        counts[str_or(row, "kind")] += i64_or(row, "cnt");
    json mine = json::array();
    for (const auto& row :
         db_step("DB comment_reactions mine", [&] { return ctx.db().query(kMine, comment_id, caller); }))
        mine.push_back(str_or(row, "kind"));
    json summary = json::object();
    for (const auto& [name, count] : counts) summary[name] = count;
    json out = json::object();
    out["comment_id"] = comment_id;
    out["my_reactions"] = std::move(mine);
    out["reactions_summary"] = std::move(summary);
    return out;
}

json comments_reaction_users(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto comment_id = a.i64("commentId");
    const auto raw_kind = a.opt_str("kind");
    require_session(ctx, token);
    if (comment_id < 1) fail("comment_id invalide");
    std::optional<std::string> kind;
    if (raw_kind) kind = normalize_reaction_kind(*raw_kind);
    ctx.require_db();
    ensure_comment_reactions_table(ctx);
    const auto rows = db_step("DB comments_reaction_users", [&] {
        return kind ? ctx.db().query(kReactorsOfKind, comment_id, *kind) : ctx.db().query(kAllReactors, comment_id);
    });
    json out = json::array();
    for (const auto& row : rows) {
        json user = json::object();
        user["user_id"] = i32_or(row, "user_id");
        user["username"] = str_or(row, "username");
        user["avatar_url"] = text_or_null(row, "avatar_url");
        user["kind"] = str_or(row, "kind");
        out.push_back(std::move(user));
    }
    return out;
}

}  // namespace

void ensure_comment_reactions_table(Ctx& ctx) {
    ensure_once(ctx, "comment_reactions", [&] {
        auto conn = ctx.db().acquire();
        db_step("comment_reactions create", [&] { return conn->exec_text(kCreateReactions); });
    });
}

const ModuleDescriptor& comment_reactions_module() {
    static constexpr CommandBinding kCommands[] = {
        {"comments_reaction", comments_reaction},
        {"comments_reaction_users", comments_reaction_users},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_comment_reactions_table", ensure_comment_reactions_table}};
    static constexpr ModuleDescriptor kModule{"comment_reactions", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
