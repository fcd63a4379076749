#include "staff/admin_investigations.hpp"

#include <limits>

#include "accounts/access.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "staff/admin_violations.hpp"
#include "staff/content_policy.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"investigations"};

// --- User search -------------------------------------------------------------

constexpr std::string_view kSearchById =
    "SELECT u.id, u.username AS pseudo, u.tier, DATE_FORMAT(u.last_login_at, '%Y-%m-%dT%H:%i:%sZ') AS last_seen "
    "FROM `users` u WHERE u.id = ? LIMIT 5";
// Percent signs and underscores typed by staff keep their pattern meaning: the
// search is a staff tool, and the index on the name serves the prefix.
constexpr std::string_view kSearchByName =
    "SELECT u.id, u.username AS pseudo, u.tier, DATE_FORMAT(u.last_login_at, '%Y-%m-%dT%H:%i:%sZ') AS last_seen "
    "FROM `users` u WHERE u.username LIKE ? ORDER BY u.username ASC LIMIT 20";

// A signed 32-bit decimal (one optional sign, digits only); nothing else.
std::optional<std::int32_t> search_id(std::string_view text) {
    const auto value = parse_decimal_i64(text);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

json search_hit(const db::Row& row) {
    return json{
        {"id", i32_or(row, "id")},
        {"pseudo", str_or(row, "pseudo")},
        {"tier", text_or_null(row, "tier")},
        {"last_seen", text_or_null(row, "last_seen")},
    };
}

json admin_investigations_user_search(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto query = a.str("query");
    ctx.require_db();
    require_capability(ctx, token, Capability::ViewModerationLogs);
    const auto text = trim_ws(query);
    json out = json::array();
    if (text.empty()) return out;
    const auto rows = db_step("user search", [&] {
        if (const auto id = search_id(text)) return ctx.db().query(kSearchById, *id);
        return ctx.db().query(kSearchByName, std::string(text) + "%");
    });
    for (const auto& row : rows) out.push_back(search_hit(row));
    return out;
}

// --- Dossier -----------------------------------------------------------------

constexpr std::string_view kDossierIdentity =
    "SELECT u.username, u.email, u.tier, DATE_FORMAT(u.created_at, '%Y-%m-%dT%H:%i:%sZ') AS joined_at, "
    "DATE_FORMAT(u.last_login_at, '%Y-%m-%dT%H:%i:%sZ') AS last_login_at, up.bio AS bio "
    "FROM `users` u LEFT JOIN `user_profiles` up ON up.user_id = u.id WHERE u.id = ? LIMIT 1";
constexpr std::string_view kDossierViolations =
    "SELECT v.id, v.user_id, u.username AS user_pseudo, v.source_type, v.source_ref, "
    "v.matched_word, v.matched_lang, v.content_excerpt, v.action_taken, "
    "DATE_FORMAT(v.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM `moderation_violations` v LEFT JOIN `users` u ON u.id = v.user_id "
    "WHERE v.user_id = ? ORDER BY v.created_at DESC LIMIT 500";
constexpr std::string_view kDossierActions =
    "SELECT a.id, a.actor_id, u.username AS actor_pseudo, a.action, a.before_value, a.after_value, a.note, "
    "DATE_FORMAT(a.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM `admin_audit_log` a LEFT JOIN `users` u ON u.id = a.actor_id "
    "WHERE a.target_user = ? ORDER BY a.created_at DESC LIMIT 200";
constexpr std::string_view kDossierReports =
    "SELECT r.id, r.reporter_user_id AS reporter_id, u.username AS reporter_pseudo, "
    "r.content_kind, r.content_id, r.reason, r.status, DATE_FORMAT(r.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM `content_reports` r LEFT JOIN `users` u ON u.id = r.reporter_user_id "
    "WHERE r.target_user_id = ? ORDER BY r.created_at DESC LIMIT 200";
constexpr std::string_view kDossierGroups =
    "SELECT g.id, g.name, gm.role FROM `group_members` gm JOIN `groups` g ON g.id = gm.group_id "
    "WHERE gm.user_id = ? ORDER BY g.name ASC LIMIT 200";
constexpr std::string_view kDossierPosts =
    "SELECT p.id, p.content, p.media_type, DATE_FORMAT(p.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM `posts` p WHERE p.user_id = ? ORDER BY p.created_at DESC LIMIT 30";
constexpr std::string_view kCountPosts = "SELECT COUNT(*) FROM `posts` WHERE user_id = ?";
constexpr std::string_view kCountComments = "SELECT COUNT(*) FROM `post_comments` WHERE user_id = ?";
constexpr std::string_view kCountMemberships = "SELECT COUNT(*) FROM `group_members` WHERE user_id = ?";

constexpr std::size_t kPostExcerpt = 400;

json admin_action_json(const db::Row& row) {
    return json{
        {"id", i64_or(row, "id")},
        {"actor_id", i32_or(row, "actor_id")},
        {"actor_pseudo", text_or_null(row, "actor_pseudo")},
        {"action", str_or(row, "action")},
        {"before_value", text_or_null(row, "before_value")},
        {"after_value", text_or_null(row, "after_value")},
        {"note", text_or_null(row, "note")},
        {"created_at", str_or(row, "created_at")},
    };
}

json report_json(const db::Row& row) {
    return json{
        {"id", i64_or(row, "id")},
        {"reporter_id", i32_or_null(row, "reporter_id")},
        {"reporter_pseudo", text_or_null(row, "reporter_pseudo")},
        {"content_kind", str_or(row, "content_kind")},
        {"content_id", text_or_null(row, "content_id")},
        {"reason", text_or_null(row, "reason")},
        {"status", text_or_null(row, "status")},
        {"created_at", str_or(row, "created_at")},
    };
}

json group_json(const db::Row& row) {
    return json{
        {"id", str_or(row, "id")},
        {"name", str_or(row, "name")},
        {"role", text_or_null(row, "role")},
    };
}

json post_json(const db::Row& row) {
    return json{
        {"id", i64_or(row, "id")},
        {"content", std::string(utf8_prefix(str_or(row, "content"), kPostExcerpt))},
        {"media_type", text_or_null(row, "media_type")},
        {"created_at", str_or(row, "created_at")},
    };
}

// One section of the dossier; a section whose table is missing or unreadable
// is empty rather than failing the whole dossier.
json dossier_section(Ctx& ctx, std::string_view label, std::string_view sql, std::int32_t user_id,
                     json (*to_json)(const db::Row&)) {
    json out = json::array();
    best_effort(kLog, label, [&] {
        for (const auto& row : ctx.db().query(sql, user_id)) out.push_back(to_json(row));
    });
    return out;
}

std::int64_t count_for_user(Ctx& ctx, std::string_view label, std::string_view sql, std::int32_t user_id) {
    return best_effort(kLog, label,
                       [&] {
                           auto row = ctx.db().query_one(sql, user_id);
                           return row ? row->i64(0) : 0;
                       })
        .value_or(0);
}

json admin_user_dossier(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto user_id = a.i32("userId");
    ctx.require_db();
    ensure_content_policy_schema(ctx);
    require_capability(ctx, token, Capability::ViewModerationLogs);
    if (user_id <= 0) fail("user_id invalide");
    const auto identity = db_step("user profile", [&] { return ctx.db().query_one(kDossierIdentity, user_id); });
    if (!identity) fail("Utilisateur introuvable.");

    auto violations =
        dossier_section(ctx, "dossier violations", kDossierViolations, user_id, moderation_violation_json);
    auto actions = dossier_section(ctx, "dossier admin actions", kDossierActions, user_id, admin_action_json);
    auto reports = dossier_section(ctx, "dossier reports", kDossierReports, user_id, report_json);
    auto groups = dossier_section(ctx, "dossier groups", kDossierGroups, user_id, group_json);
    auto posts = dossier_section(ctx, "dossier posts", kDossierPosts, user_id, post_json);
    json totals = {
        {"violations", static_cast<std::int64_t>(violations.size())},
        {"admin_actions", static_cast<std::int64_t>(actions.size())},
        {"reports", static_cast<std::int64_t>(reports.size())},
        {"posts", count_for_user(ctx, "dossier posts count", kCountPosts, user_id)},
        {"comments", count_for_user(ctx, "dossier comments count", kCountComments, user_id)},
        {"groups", count_for_user(ctx, "dossier groups count", kCountMemberships, user_id)},
    };
    return json{
        {"user_id", user_id},
        {"pseudo", text_or_null(*identity, "username")},
        {"email", text_or_null(*identity, "email")},
        {"tier", text_or_null(*identity, "tier")},
        {"joined_at", text_or_null(*identity, "joined_at")},
        {"last_login_at", text_or_null(*identity, "last_login_at")},
        {"bio", text_or_null(*identity, "bio")},
        {"violations", std::move(violations)},
        {"admin_actions", std::move(actions)},
        {"reports", std::move(reports)},
        {"groups", std::move(groups)},
        {"recent_posts", std::move(posts)},
        {"totals", std::move(totals)},
    };
}

}  // namespace

const ModuleDescriptor& admin_investigations_module() {
    static constexpr CommandBinding kCommands[] = {
        {"admin_investigations_user_search", admin_investigations_user_search},
        {"admin_user_dossier", admin_user_dossier},
    };
    static constexpr ModuleDescriptor kModule{"admin_investigations", kCommands};
    return kModule;
}

}  // namespace qzn
