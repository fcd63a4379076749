/*
 * Lets a group publish recruiting offers, collect applications and decide on them. Each command
 * checks its arguments, then goes through open_recruit_command for the session, the pool and the
 * tables; managers' commands add a right check through open_manager_command. An offer goes from
 * open to closed. An application starts as pending, is accepted or rejected once, and returns to
 * pending when the user applies again. Accepting also admits the applicant as a member, in the
 * same transaction as the decision.
 */
#include "groups/recruiting.hpp"

#include <algorithm>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "groups/custom_roles.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_schema.hpp"
#include "groups/membership.hpp"
#include "social/notifications.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

// VARCHAR lengths count characters, and group_recruit_offer_create cuts its texts to the same 120,
// 2000 and 80, so a limit must change in both places. IF NOT EXISTS leaves an existing table as it
// is: a new column added here does not reach a database that already has the table.
constexpr std::string_view kCreateOffers =
    "CREATE TABLE IF NOT EXISTS `group_recruit_offers` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`group_id` VARCHAR(100) NOT NULL, "
    "`title` VARCHAR(120) NOT NULL, "
    "`description` VARCHAR(2000) NULL, "
    "`role_label` VARCHAR(80) NULL, "
    "`status` ENUM('open','closed') NOT NULL DEFAULT 'open', "
    "`created_by` INT NOT NULL, "
    "`created_at` TIMESTAMP NULL DEFAULT current_timestamp(), "
    "`closed_at` TIMESTAMP NULL DEFAULT NULL, "
    "PRIMARY KEY (`id`), "
    "KEY `idx_recruit_group_status` (`group_id`, `status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// The unique key on offer and user is what makes kApply renew a row instead of adding a second
// one. group_id is stored here as well as on the offer, so listing and deciding can filter by
// group without a join.
constexpr std::string_view kCreateApplications =
    "CREATE TABLE IF NOT EXISTS `group_recruit_applications` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`offer_id` BIGINT NOT NULL, "
    "`group_id` VARCHAR(100) NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`message` VARCHAR(1000) NULL, "
    "`status` ENUM('pending','accepted','rejected') NOT NULL DEFAULT 'pending', "
    "`created_at` TIMESTAMP NULL DEFAULT current_timestamp(), "
    "`decided_at` TIMESTAMP NULL DEFAULT NULL, "
    "`decided_by` INT NULL, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uq_offer_user` (`offer_id`, `user_id`), "
    "KEY `idx_appl_group_status` (`group_id`, `status`), "
    "KEY `idx_appl_offer_status` (`offer_id`, `status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// The status is left out and takes the column's default, 'open'.
constexpr std::string_view kInsertOffer =
    "INSERT INTO group_recruit_offers (group_id, title, description, role_label, created_by) VALUES (?, ?, ?, ?, ?)";
// The two subqueries differ on purpose of use: application_count takes pending rows only, while
// has_applied is true for a row in any state, a rejected one included. The first parameter is the
// user, the second the group. The id settles the order of offers created in the same second.
constexpr std::string_view kOpenOffers =
    "SELECT o.id, o.title, o.description, o.role_label, o.status, DATE_FORMAT(o.created_at, '%Y-%m-%dT%H:%i:%sZ') "
    "AS created_at, (SELECT COUNT(*) FROM group_recruit_applications a WHERE a.offer_id = o.id AND a.status = "
    "'pending') AS application_count, EXISTS (SELECT 1 FROM group_recruit_applications a WHERE a.offer_id = o.id "
    "AND a.user_id = ?) AS has_applied FROM group_recruit_offers o WHERE o.group_id = ? AND o.status = 'open' ORDER "
    "BY o.created_at DESC, o.id DESC LIMIT 100";
// The group condition ties the offer to the group whose rights were checked, so a manager cannot
// close another group's offer by its id. The status condition keeps the first closed_at when an
// offer is closed twice.
constexpr std::string_view kCloseOffer =
    "UPDATE group_recruit_offers SET status = 'closed', closed_at = NOW() WHERE id = ? AND group_id = ? AND status "
    "= 'open'";
constexpr std::string_view kCountOpenOffer =
    "SELECT COUNT(*) FROM group_recruit_offers WHERE id = ? AND group_id = ? AND status = 'open'";
constexpr std::string_view kCountMember = "SELECT COUNT(*) FROM group_members WHERE group_id = ? AND user_id = ?";
// Applying again keeps the row's id but replaces the message and wipes the former decision. As
// created_at is renewed too, the application moves to the end of the managers' list, which is
// sorted oldest first.
constexpr std::string_view kApply =
    "INSERT INTO group_recruit_applications (offer_id, group_id, user_id, message) VALUES (?, ?, ?, ?) ON DUPLICATE "
    "KEY UPDATE message = VALUES(message), status = 'pending', created_at = NOW(), decided_at = NULL, decided_by = "
    "NULL";
// The applicant's newest profile row gives the avatar.
constexpr std::string_view kPendingApplications =
    "SELECT a.id, a.offer_id, a.user_id, u.username AS pseudo, (SELECT p.avatar FROM user_profiles p WHERE "
    "p.user_id = a.user_id ORDER BY p.updated_at DESC, p.id DESC LIMIT 1) AS avatar_url, a.message, a.status, "
    "DATE_FORMAT(a.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM group_recruit_applications a JOIN users u "
    "ON u.id = a.user_id WHERE a.group_id = ? AND a.status = 'pending' AND (? = 0 OR a.offer_id = ?) ORDER BY "
    "a.created_at ASC, a.id ASC LIMIT 200";
// Takes a row lock, so it has to run inside the transaction that writes the decision. An
// application of another group, or one already decided, gives no row.
constexpr std::string_view kPendingApplicant =
    "SELECT user_id FROM group_recruit_applications WHERE id = ? AND group_id = ? AND status = 'pending' LIMIT 1 FOR "
    "UPDATE";
constexpr std::string_view kGroupName = "SELECT name FROM `groups` WHERE id = ? LIMIT 1";
// Sets the verdict, its time and the manager who gave it, and still matches pending rows only,
// like the lookup before it.
constexpr std::string_view kDecide =
    "UPDATE group_recruit_applications SET status = ?, decided_at = NOW(), decided_by = ? WHERE id = ? AND group_id "
    "= ? AND status = 'pending'";

constexpr std::string_view kInvalidParameters = "Param\u00e8tres invalides";
constexpr std::string_view kNoPending = "Aucune candidature en attente pour cet id";
constexpr std::string_view kOfferClosed = "Cette offre n'est plus ouverte";

// A trimmed text cut to `limit` characters; nothing when absent or empty.
std::optional<std::string> optional_recruit_text(const std::optional<std::string>& text, std::size_t limit) {
    if (!text) return std::nullopt;
    auto cut = truncate_trimmed(*text, limit);
    // A text of spaces only trims to nothing and is then stored as NULL, the same as an absent
    // one.
    if (cut.empty()) return std::nullopt;
    return cut;
}

// The group id of the commands that answer "Paramètres invalides" for it.
std::string group_id_or_invalid(std::string_view raw) {
    // Trimming comes before the test, so an id made of spaces is refused like an empty one.
    std::string group_id(trim_ws(raw));
    if (group_id.empty()) fail(std::string(kInvalidParameters));
    return group_id;
}

// Every command here passes through this, directly or through open_manager_command. The bindings
// ask for no session, so this call is what checks the token, and the user id it returns is the one
// to use. The table step comes last because it works on the database.
std::int32_t open_recruit_command(Ctx& ctx, const SessionToken& token) {
    const auto uid = require_session(ctx, token);
    ctx.require_db();
    ensure_group_recruit_tables(ctx);
    return uid;
}

// The right is checked for the given group only, so the queries that follow must filter on the
// same group_id.
std::int32_t open_manager_command(Ctx& ctx, const SessionToken& token, std::string_view group_id) {
    const auto uid = open_recruit_command(ctx, token);
    require_group_manage_guild(ctx, group_id, uid);
    return uid;
}

// A recruiting offer as its group lists it.
struct RecruitOffer {
    // Ids go out as decimal text, though the argument records take them back as integers.
    std::string id;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> role_label;
    std::string status;
    std::optional<std::string> created_at;
    // Counts the pending applications only, so it drops as managers decide.
    std::uint32_t application_count = 0;
    bool has_applied = false;
};
constexpr std::string_view record_name(const RecruitOffer*) {
    return "RecruitOffer";
}
template <typename V, typename R>
requires same_record<R, RecruitOffer>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("role_label", r.role_label);
    v.field("status", r.status);
    v.field("created_at", r.created_at);
    v.field("application_count", r.application_count);
    v.field("has_applied", r.has_applied);
}

// Reads columns by the aliases of kOpenOffers, so an alias renamed there must be renamed here.
RecruitOffer offer_of(const db::Row& row) {
    RecruitOffer out;
    out.id = std::to_string(i64_or(row, "id"));
    out.title = str_or(row, "title");
    out.description = opt_str_or_none(row, "description");
    out.role_label = opt_str_or_none(row, "role_label");
    out.status = str_or(row, "status", "open");
    out.created_at = opt_str_or_none(row, "created_at");
    // The count is raised to at least 0 before the cast, because a negative value would wrap in an
    // unsigned type: -1 would become 4294967295.
    out.application_count = static_cast<std::uint32_t>(std::max<std::int64_t>(0, i64_or(row, "application_count")));
    out.has_applied = i64_or(row, "has_applied") != 0;
    return out;
}

// An application to one of the group's offers.
struct RecruitApplication {
    std::string id;
    std::string offer_id;
    std::string user_id;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::optional<std::string> message;
    std::string status;
    std::optional<std::string> created_at;
};
constexpr std::string_view record_name(const RecruitApplication*) {
    return "RecruitApplication";
}
template <typename V, typename R>
requires same_record<R, RecruitApplication>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("offer_id", r.offer_id);
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("message", r.message);
    v.field("status", r.status);
    v.field("created_at", r.created_at);
}

// Expects the aliases of kPendingApplications. The three ids are turned into text here, while the
// avatar, message and date stay empty when the row has none.
RecruitApplication application_of(const db::Row& row) {
    RecruitApplication out;
    out.id = std::to_string(i64_or(row, "id"));
    out.offer_id = std::to_string(i64_or(row, "offer_id"));
    out.user_id = std::to_string(i64_or(row, "user_id"));
    out.pseudo = str_or(row, "pseudo");
    out.avatar_url = opt_str_or_none(row, "avatar_url");
    out.message = opt_str_or_none(row, "message");
    out.status = str_or(row, "status", "pending");
    out.created_at = opt_str_or_none(row, "created_at");
    return out;
}

struct OfferCreateArgs {
    SessionToken token;
    std::string group_id;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> role_label;
};
constexpr std::string_view record_name(const OfferCreateArgs*) {
    return "OfferCreateArgs";
}
template <typename V, typename R>
requires same_record<R, OfferCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("roleLabel", r.role_label);
}

struct OfferCloseArgs {
    SessionToken token;
    std::string group_id;
    // The default 0 is outside the valid range, so an id left unset is refused by the handler's
    // test for values of 0 or less.
    std::int64_t offer_id = 0;
};
constexpr std::string_view record_name(const OfferCloseArgs*) {
    return "OfferCloseArgs";
}
template <typename V, typename R>
requires same_record<R, OfferCloseArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("offerId", r.offer_id);
}

struct RecruitApplyArgs {
    SessionToken token;
    std::string group_id;
    std::int64_t offer_id = 0;
    std::optional<std::string> message;
};
constexpr std::string_view record_name(const RecruitApplyArgs*) {
    return "RecruitApplyArgs";
}
template <typename V, typename R>
requires same_record<R, RecruitApplyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("offerId", r.offer_id);
    v.field("message", r.message);
}

struct ApplicationsListArgs {
    SessionToken token;
    std::string group_id;
    // Absent means the applications to all of the group's offers.
    std::optional<std::int64_t> offer_id;
};
constexpr std::string_view record_name(const ApplicationsListArgs*) {
    return "ApplicationsListArgs";
}
template <typename V, typename R>
requires same_record<R, ApplicationsListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("offerId", r.offer_id);
}

struct ApplicationDecideArgs {
    SessionToken token;
    std::string group_id;
    std::int64_t application_id = 0;
    // Defaults to a refusal, so a value left unset admits nobody.
    bool accept = false;
};
constexpr std::string_view record_name(const ApplicationDecideArgs*) {
    return "ApplicationDecideArgs";
}
template <typename V, typename R>
requires same_record<R, ApplicationDecideArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("applicationId", r.application_id);
    v.field("accept", r.accept);
}

// The title is cut and tested before the session is checked, so an empty title is answered first,
// whoever calls. A title that is too long is shortened, not refused.
RecruitOffer group_recruit_offer_create(Ctx& ctx, const Caller&, const OfferCreateArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    const auto title = truncate_trimmed(r.title, 120);
    if (title.empty()) fail("Le titre de l'offre est obligatoire");
    const auto description = optional_recruit_text(r.description, 2000);
    const auto role_label = optional_recruit_text(r.role_label, 80);
    const auto uid = open_manager_command(ctx, r.token, group_id);
    const auto inserted = db_step("group_recruit_offers insert", [&] {
        return ctx.db().exec(kInsertOffer, group_id, title, description, role_label, uid);
    });
    // The answer is built from the values just inserted, without reading the row back. This is why
    // created_at is empty here although the database has set it, and why the status is written out
    // to match the column's default.
    return RecruitOffer{
        std::to_string(inserted.last_insert_id), title, description, role_label, "open", std::nullopt, 0, false};
}

// Needs a session but no membership or right in the group, so outsiders can see what they may
// apply to. The user id serves only to fill has_applied.
std::vector<RecruitOffer> group_recruit_offers_list(Ctx& ctx, const Caller&, const TokenGroupArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    const auto uid = open_recruit_command(ctx, r.token);
    const auto rows =
        db_step("group_recruit_offers select", [&] { return ctx.db().query(kOpenOffers, uid, group_id); });
    std::vector<RecruitOffer> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(offer_of(row));
    return out;
}

Nothing group_recruit_offer_close(Ctx& ctx, const Caller&, const OfferCloseArgs& r) {
    const auto group_id = group_id_or_invalid(r.group_id);
    const auto offer_id = r.offer_id;
    if (offer_id <= 0) fail(std::string(kInvalidParameters));
    open_manager_command(ctx, r.token, group_id);
    // The number of changed rows is not looked at, so closing an offer that is already closed
    // succeeds and changes nothing. Applications already pending stay in the list and can still be
    // decided, as those queries do not look at the offer's status.
    db_step("group_recruit_offers close", [&] { ctx.db().exec(kCloseOffer, offer_id, group_id); });
    return nullptr;
}

// Anyone signed in who is not a member, and not banned from the group, may
// apply to an open offer; applying again renews the one row.
Nothing group_recruit_apply(Ctx& ctx, const Caller&, const RecruitApplyArgs& r) {
    const auto group_id = group_id_or_invalid(r.group_id);
    const auto offer_id = r.offer_id;
    if (offer_id <= 0) fail(std::string(kInvalidParameters));
    const auto message = optional_recruit_text(r.message, 1000);
    const auto uid = open_recruit_command(ctx, r.token);
    // The membership count below reads group_members, which the recruiting tables' own step does
    // not create.
    ensure_groups_schema(ctx);
    // The count is 1 for an open offer of this group and 0 for one that is closed, unknown or
    // another group's. A read that yields no value also counts as 0, so the application is
    // refused.
    const auto open = check_read(kLog, "open offer count", [&] {
                          auto row = ctx.db().query_one(kCountOpenOffer, offer_id, group_id);
                          return row ? row->i64(0) : std::int64_t{0};
                      }).value_or(0);
    if (open == 0) fail(std::string(kOfferClosed));
    // Here a read that yields no value counts as not being a member, and the application goes on,
    // unlike the offer check above.
    const auto member = best_effort(kLog, "membership count", [&] {
                            auto row = ctx.db().query_one(kCountMember, group_id, uid);
                            return row ? row->i64(0) : std::int64_t{0};
                        }).value_or(0);
    if (member > 0) fail("Tu es d\u00e9j\u00e0 membre de ce groupe");
    // The borrowed connection is a temporary that is released at the end of this statement, before
    // the insert asks for its own.
    refuse_banned(*ctx.db().acquire(), group_id, uid);
    // Inserts a pending row, or renews the user's existing one for this offer, whatever had been
    // decided on it.
    db_step("group_recruit_applications insert", [&] { ctx.db().exec(kApply, offer_id, group_id, uid, message); });
    return nullptr;
}

std::vector<RecruitApplication> group_recruit_applications_list(Ctx& ctx, const Caller&,
                                                                const ApplicationsListArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    // 0 stands for no filter, as ids start at 1. The value is bound twice: with 0 the test `? = 0`
    // holds and all offers match; with 7 it fails and only rows with offer_id 7 remain.
    const auto offer_filter = r.offer_id.value_or(0);
    open_manager_command(ctx, r.token, group_id);
    const auto rows = db_step("group_recruit_applications select", [&] {
        return ctx.db().query(kPendingApplications, group_id, offer_filter, offer_filter);
    });
    std::vector<RecruitApplication> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(application_of(row));
    return out;
}

// The name is used only in the text of the notice, so a missing name or a failed read gives "le
// groupe" instead of stopping the decision.
std::string group_name_or_default(Ctx& ctx, std::string_view group_id) {
    const auto name = best_effort(kLog, "group name read", [&] {
                          auto row = ctx.db().query_one(kGroupName, group_id);
                          return row ? row->opt_str(0) : std::nullopt;
                      }).value_or(std::nullopt);
    return name.value_or("le groupe");
}

// The decision, the new membership and the applicant's notice commit
// together; the pending row is locked first, so of two managers deciding at
// once the second finds nothing pending.
Nothing group_recruit_application_decide(Ctx& ctx, const Caller&, const ApplicationDecideArgs& r) {
    const auto group_id = group_id_or_invalid(r.group_id);
    const auto application_id = r.application_id;
    const auto accept = r.accept;
    if (application_id <= 0) fail(std::string(kInvalidParameters));
    const auto uid = open_manager_command(ctx, r.token, group_id);
    // These steps must stay ahead of the transaction. In MySQL a CREATE or ALTER TABLE commits the
    // open transaction implicitly, which would split the decision from the membership.
    ensure_groups_schema(ctx);
    ensure_custom_roles_tables(ctx);
    ensure_notifications_tables(ctx);
    const auto name = group_name_or_default(ctx, group_id);
    // The payload is JSON written by hand, so double quotes are dropped from the id, where one
    // would end the string early. The doubled braces in the format print as single ones: the id g1
    // gives {"group_id":"g1"}.
    std::string quoted_id(group_id);
    quoted_id.erase(std::remove(quoted_id.begin(), quoted_id.end(), '"'), quoted_id.end());
    const auto payload = fmt::format(R"({{"group_id":"{}"}})", quoted_id);
    db_transaction_step("group_recruit_applications decide", [&] {
        auto tx = ctx.db().begin();
        // Finds who applied and locks the row. The applicant comes from the stored application and
        // not from the request, so the caller names only the application.
        const auto applicant = tx_step("group_recruit_applications lookup", [&] {
            auto row = tx->query_one(kPendingApplicant, application_id, group_id);
            return row ? row->opt_i32(0) : std::nullopt;
        });
        // Reached when the id is unknown, belongs to another group or has already been decided.
        if (!applicant) fail(std::string(kNoPending));
        tx_step("group_recruit_applications decide",
                [&] { tx->exec(kDecide, accept ? "accepted" : "rejected", uid, application_id, group_id); });
        // An applicant banned since he applied is not let in.
        if (accept) {
            // Only Banned stops the decision; any other result goes on to the notice and the
            // commit. The failure leaves before tx.commit(), so the 'accepted' written above is
            // not committed.
            const auto admission =
                tx_step("INSERT group_members on recruit", [&] { return admit_member(*tx, group_id, *applicant); });
            if (admission == Admission::Banned) fail(std::string(kBannedFromGroup));
        }
        // The notice is written on the same transaction, so it becomes visible only with the
        // decision. best_effort keeps an error in it from failing the decision.
        best_effort(kLog, "recruit notification", [&] {
            if (accept) {
                insert_notification(*tx, *applicant, "group_recruit_accepted", "Candidature accept\u00e9e",
                                    fmt::format("Tu as rejoint \u00ab {} \u00bb apr\u00e8s ta candidature.", name),
                                    payload);
            } else {
                insert_notification(
                    *tx, *applicant, "group_recruit_rejected", "Candidature refus\u00e9e",
                    fmt::format("Ta candidature pour \u00ab {} \u00bb n'a pas \u00e9t\u00e9 retenue.", name), payload);
            }
        });
        // The commit comes last, once the decision, the admission and the notice have had their
        // turn, and has a step of its own so that its failure is reported too.
        tx_step("group_recruit_applications decide", [&] { tx.commit(); });
    });
    return nullptr;
}

}  // namespace

void ensure_group_recruit_tables(Ctx& ctx) {
    // The connection is taken inside the callback, so a call that has nothing left to do borrows
    // none. Both tables are created on that one connection, each under its own label.
    ensure_once(ctx, "group_recruit", [&] {
        auto conn = ctx.db().acquire();
        db_step("group_recruit_offers create", [&] { exec_schema_change(*conn, kCreateOffers); });
        db_step("group_recruit_applications create", [&] { exec_schema_change(*conn, kCreateApplications); });
    });
}

const ModuleDescriptor& recruiting_module() {
    // Needs::None leaves the session to the handlers, which read the token from their arguments. A
    // new command here must call open_recruit_command or open_manager_command, or it would run
    // with no session check.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_recruit_offer_create", .fn = bind<group_recruit_offer_create>(), .needs = Needs::None},
        {.name = "group_recruit_offers_list", .fn = bind<group_recruit_offers_list>(), .needs = Needs::None},
        {.name = "group_recruit_offer_close", .fn = bind<group_recruit_offer_close>(), .needs = Needs::None},
        {.name = "group_recruit_apply", .fn = bind<group_recruit_apply>(), .needs = Needs::None},
        {.name = "group_recruit_applications_list",
         .fn = bind<group_recruit_applications_list>(),
         .needs = Needs::None},
        {.name = "group_recruit_application_decide",
         .fn = bind<group_recruit_application_decide>(),
         .needs = Needs::None},
    };
    // The same function is also published as a schema step, so the tables can be prepared without
    // waiting for a first command.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_group_recruit_tables", ensure_group_recruit_tables}};
    static constexpr ModuleDescriptor kModule{"recruiting", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
