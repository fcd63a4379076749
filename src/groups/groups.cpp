/*
 * Founds, edits and deletes groups. Each command refuses certain arguments before it resolves the
 * session, then checks the caller's rights against the database and writes in a transaction.
 * Founding and editing also refresh the group's search entry inside that transaction, so the
 * search cannot keep a change that was rolled back. Deleting only starts the removal and then
 * signals the group deletion, which empties the rest later.
 */
#include "groups/groups.hpp"

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/group_deletion.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "core/texts.hpp"
#include "feed_heads/module.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_identity.hpp"
#include "groups/group_records.hpp"
#include "groups/group_schema.hpp"
#include "search/name_writes.hpp"
#include "search/tables.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

// Only the stored name is trimmed here, so the parameter must come in already trimmed: one with a
// leading space would match nothing. Case is ignored on both sides.
constexpr std::string_view kCountSameName = "SELECT COUNT(*) FROM `groups` WHERE LOWER(TRIM(name)) = LOWER(?)";
constexpr std::string_view kCountCreated = "SELECT COUNT(*) FROM `groups` WHERE created_by = ?";
// Privacy, type and kind are fixed in the text, so every new group starts public. The nine
// parameters fill the columns around them: id to founder first, then country to longitude.
constexpr std::string_view kInsertGroup =
    "INSERT INTO `groups` (id, name, description, icon, created_by, privacy, group_type, kind, country, city, "
    "latitude, longitude) VALUES (?, ?, ?, ?, ?, 'public', 'gaming', 'community', ?, ?, ?, ?)";
constexpr std::string_view kInsertOwner = "INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, 'owner')";
constexpr std::string_view kUpdateName = "UPDATE `groups` SET name = ?, updated_at = NOW() WHERE id = ?";
constexpr std::string_view kUpdateDescription = "UPDATE `groups` SET description = ?, updated_at = NOW() WHERE id = ?";
constexpr std::string_view kUpdateIcon = "UPDATE `groups` SET icon = ?, updated_at = NOW() WHERE id = ?";
constexpr std::string_view kSelectName = "SELECT name FROM `groups` WHERE id = ? LIMIT 1";

// Normal accounts may found this many groups; higher tiers have no limit.
constexpr std::int64_t kNormalCreationLimit = 3;

// Exact match on the tier's name: an empty or unknown tier falls under the limit.
bool tier_is_free_of_limit(std::string_view tier) {
    return tier == "contributor" || tier == "official" || tier == "owner";
}

// A failing check query lets the creation go on (the insert still guards the
// group's id); only a positive count refuses.
std::int64_t count_or_zero(Ctx& ctx, std::string_view label, std::string_view sql, const db::Value& value) {
    // A failed query leaves no value and ends as 0, the same as an empty result, so both callers
    // let the creation through; the failure does not reach the user.
    return best_effort(kLog, label,
                       [&] {
                           auto row = ctx.db().query_one(sql, value);
                           return row ? row->i64(0) : std::int64_t{0};
                       })
        .value_or(0);
}

void require_free_name(Ctx& ctx, const std::string& name) {
    if (count_or_zero(ctx, "group name check", kCountSameName, name) > 0) fail("Ce nom de groupe est déjà pris");
}

void require_creation_allowed(Ctx& ctx, std::int32_t uid) {
    if (tier_is_free_of_limit(fetch_tier_trust(ctx, uid).tier)) return;
    // The count is taken before the new group exists: with 2 groups founded the third is allowed,
    // with 3 the fourth is refused. It goes by `created_by`, not by the groups the account is a
    // member of.
    if (count_or_zero(ctx, "group creation count", kCountCreated, db::Value(std::int64_t{uid})) >=
        kNormalCreationLimit) {
        fail("Limite atteinte : un compte Normal peut créer {} groupes. Passe Contributeur pour en créer davantage.",
             kNormalCreationLimit);
    }
}

// Blank and absent become the same thing: "   " gives none, so a new group stores NULL and not an
// empty text, while " chess " gives "chess".
std::optional<std::string> blank_as_none(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto trimmed = trim_ws(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// The name and the token are required; the optional fields may be left out, and a group without
// them is stored with NULL in their place.
struct GroupCreateArgs {
    std::string name;
    SessionToken token;
    std::optional<std::string> description;
    std::optional<PickedIcon> icon;
    std::optional<std::string> country;
    std::optional<std::string> city;
};
constexpr std::string_view record_name(const GroupCreateArgs*) {
    return "GroupCreateArgs";
}
template <typename V, typename R>
requires same_record<R, GroupCreateArgs>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("token", r.token);
    v.field("description", r.description);
    v.field("icon", r.icon);
    v.field("country", r.country);
    v.field("city", r.city);
}

// The name is checked before the session.
GroupCard group_create(Ctx& ctx, const Caller&, const GroupCreateArgs& r) {
    const auto description = blank_as_none(r.description);
    const auto& icon = r.icon;
    const auto& country = r.country;
    const auto& city = r.city;
    // Trades the raw name for the checked one; everything after this line, from the uniqueness
    // check to the returned card, has to use `name` and not `r.name`.
    const auto name = checked_group_name(r.name, "Le nom du groupe est obligatoire");
    const auto uid = require_session(ctx, r.token);
    if (description) require_bytes_within("description", *description);
    const auto icon_url = icon ? std::optional(checked_icon_data_url(*icon)) : std::nullopt;
    ctx.require_db();
    ensure_groups_schema(ctx);
    // Both refusals come before an id is drawn or a transaction opened, so a refused creation
    // leaves no group behind. A taken name is reported ahead of the limit.
    require_free_name(ctx, name);
    require_creation_allowed(ctx, uid);
    const auto id = new_group_id();
    const auto place = normalize_group_place(country, city);
    // Both coordinates come from the same optional, so a group has latitude and longitude together
    // or neither.
    const auto latitude = place.coordinates ? std::optional(place.coordinates->latitude) : std::nullopt;
    const auto longitude = place.coordinates ? std::optional(place.coordinates->longitude) : std::nullopt;
    // The group and its owner's membership stand or fall together; the
    // search's tables are made before their transaction opens.
    db_step("Erreur création groupe ", [&] { ensure_search_index(ctx); });
    // MySQL commits an open transaction when it meets a CREATE TABLE. From here to the commit no
    // table may be created, or the group could stay without its owner.
    auto tx = db_step("Erreur création groupe ", [&] { return ctx.db().begin(); });
    db_step("Erreur création groupe ", [&] {
        tx->exec(kInsertGroup, id, name, description, icon_url, uid, place.country, place.city, latitude, longitude);
    });
    // The group row goes in first and the membership second, followed by the feed's member change
    // on the same transaction, so a rollback takes all three back.
    db_step("Erreur ajout membre ", [&] {
        tx->exec(kInsertOwner, id, uid);
        feed_member_changed(*tx, id, uid);
    });
    db_step("Erreur création groupe ", [&] { index_group_for_search(ctx, *tx, id); });
    db_step("Erreur création groupe ", [&] { tx.commit(); });
    // Built from the values just written, without reading the row again. A change to what the
    // insert stores has to be made here too.
    return GroupCard{id, name, icon_url, description, std::to_string(uid)};
}

// An absent icon, name or description means "leave it as it is"; only the group id and the token
// are always needed.
struct GroupUpdateArgs {
    std::optional<PickedIcon> icon;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::string group_id;
    SessionToken token;
};
constexpr std::string_view record_name(const GroupUpdateArgs*) {
    return "GroupUpdateArgs";
}
template <typename V, typename R>
requires same_record<R, GroupUpdateArgs>
void visit(V& v, R& r) {
    v.field("icon", r.icon);
    v.field("name", r.name);
    v.field("description", r.description);
    v.field("groupId", r.group_id);
    v.field("token", r.token);
}

// A blank group id is refused before the session.
GroupCard group_update(Ctx& ctx, const Caller&, const GroupUpdateArgs& r) {
    const auto& icon = r.icon;
    const auto& raw_name = r.name;
    const auto& raw_description = r.description;
    const auto group_id = checked_group_id(r.group_id);
    const auto uid = require_session(ctx, r.token);
    const auto name = raw_name ? std::optional(checked_group_name(*raw_name, "Le nom du groupe ne peut pas être vide"))
                               : std::nullopt;
    // Unlike at creation, a blank description is kept as an empty text: "   " becomes "" and
    // clears the stored one, while an absent description leaves the column untouched.
    const auto description = raw_description ? std::optional<std::string>(trim_ws(*raw_description)) : std::nullopt;
    ctx.require_db();
    ensure_groups_schema(ctx);
    const auto role = db_step(texts::kDatabaseErrorLabel, [&] { return fetch_member_role(ctx.db(), group_id, uid); });
    // Comes before the platform admin test, so even a platform admin needs a membership in the
    // group to edit it. The one message covers a missing group and a missing membership alike.
    if (!role) fail(kGroupNotFoundOrNotMember);
    // The role "admin" is not enough to edit, although `group_delete` accepts it.
    if (*role != "owner" && !is_platform_admin(ctx, uid)) fail(kManageGuildRequired);
    if (description) require_bytes_within("description", *description);
    const auto icon_url = icon ? std::optional(checked_icon_data_url(*icon)) : std::nullopt;
    if (name || description) db_step("Erreur mise à jour nom ", [&] { ensure_search_index(ctx); });
    // Opened even when no field was given: the commit then writes nothing and the caller simply
    // gets the current card. With several fields, all the changes show at once or none does.
    auto tx = db_step("Erreur mise à jour nom ", [&] { return ctx.db().begin(); });
    if (name) db_step("Erreur mise à jour nom ", [&] { tx->exec(kUpdateName, *name, group_id); });
    if (description)
        db_step("Erreur mise à jour description ", [&] { tx->exec(kUpdateDescription, *description, group_id); });
    // The search finds a group by its name and the browse also by its
    // description: both are indexed again from the row as it now stands.
    if (name || description)
        db_step(name ? "Erreur mise à jour nom " : "Erreur mise à jour description ",
                [&] { index_group_for_search(ctx, *tx, group_id); });
    // The icon is written after the indexing and does not trigger it: the search entry is rebuilt
    // for the name and the description only.
    if (icon_url) db_step("Erreur mise à jour icône ", [&] { tx->exec(kUpdateIcon, *icon_url, group_id); });
    db_step("Erreur mise à jour nom ", [&] { tx.commit(); });
    // Read after the commit, because another connection would not see the new values before it.
    // The card thus also carries the fields this call left alone.
    auto card = db_step("Erreur lecture groupe ", [&] { return fetch_group_card(*ctx.db().acquire(), group_id); });
    if (!card) fail("Erreur lecture groupe : groupe introuvable");
    return *card;
}

// `confirm_name` is what the user typed to confirm, compared with the stored name before anything
// is deleted.
struct GroupDeleteArgs {
    std::string group_id;
    std::string confirm_name;
    SessionToken token;
};
constexpr std::string_view record_name(const GroupDeleteArgs*) {
    return "GroupDeleteArgs";
}
template <typename V, typename R>
requires same_record<R, GroupDeleteArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("confirmName", r.confirm_name);
    v.field("token", r.token);
}

// The group id and the confirmation are checked before the session.
Nothing group_delete(Ctx& ctx, const Caller&, const GroupDeleteArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    const std::string confirm(trim_ws(r.confirm_name));
    if (confirm.empty()) fail("Tape le nom du groupe pour confirmer");
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    const auto role = db_step(texts::kDatabaseErrorLabel, [&] { return fetch_member_role(ctx.db(), group_id, uid); });
    // A platform admin passes without being a member. For anyone else an absent role equals
    // neither "owner" nor "admin", so a stranger is refused here, before learning whether the
    // group exists.
    if (!is_platform_admin(ctx, uid) && role != std::optional<std::string>("owner") &&
        role != std::optional<std::string>("admin")) {
        fail("Réservé au propriétaire, admin du groupe, ou staff Qu3nzo.");
    }
    auto stored = db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kSelectName, group_id); });
    if (!stored) fail(kGroupNotFound);
    // Surrounding blanks are dropped on both sides but case counts: "My Group " confirms "My
    // Group", "my group" does not.
    if (trim_ws(stored->str(0)) != confirm) fail("Le nom de confirmation ne correspond pas");
    // The group goes for everybody in one short transaction; its members
    // are emptied by the background loop, in batches.
    ensure_group_deletion_tables(ctx);
    // Gives false when `start_group_deletion` declines; the transaction is then left without a
    // commit and the caller is told that the group was not found. This covers a group that went
    // away after its name was read above.
    const auto started = db_transaction_step("Erreur suppression groupe ", [&] {
        auto tx = db_step("Erreur suppression groupe ", [&] { return ctx.db().begin(); });
        if (!tx_step("Erreur suppression groupe ", [&] { return start_group_deletion(ctx, *tx, group_id); }))
            return false;
        tx_step("Erreur suppression groupe ", [&] { tx.commit(); });
        return true;
    });
    if (!started) fail(kGroupNotFound);
    // Called only once the commit has succeeded, so that the deletion work finds the started
    // deletion in the database.
    group_deletion_started(ctx);
    return nullptr;
}

}  // namespace

const ModuleDescriptor& groups_module() {
    // The commands ask for no session from the binding because each calls `require_session`
    // itself, after its first argument checks. Requiring it here would change which refusal a
    // caller with both a bad argument and a bad token sees.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_create", .fn = bind<group_create>(), .needs = Needs::None},
        {.name = "group_update", .fn = bind<group_update>(), .needs = Needs::None},
        {.name = "group_delete", .fn = bind<group_delete>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"groups", kCommands};
    return kModule;
}

}  // namespace qzn
