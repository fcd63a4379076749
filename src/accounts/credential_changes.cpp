/*
 * Changes the password or e-mail address of the signed-in account. Each handler first checks the
 * input on its own, then requires the database and verifies the current password before it writes.
 * A password change is a single update, while an address change also moves the account's identity
 * claim, so its writes share one transaction. The uniqueness check made before that transaction
 * only gives an early answer; the update and the claim inside it settle races between accounts.
 */
#include "accounts/credential_changes.hpp"

#include "accounts/identity_keys.hpp"
#include "accounts/identity_lookup.hpp"
#include "accounts/passwords.hpp"
#include "accounts/signin_guards.hpp"
#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"

namespace qzn {
namespace {

constexpr std::string_view kReadPassword = "SELECT password FROM users WHERE id = ?";
constexpr std::string_view kUpdatePassword = "UPDATE users SET password = ? WHERE id = ?";
constexpr std::string_view kUpdateEmail = "UPDATE users SET email = ?, email_key = ? WHERE id = ?";
// The literal 1 is IdentityKind::Email and must stay equal to it. User name claims have another
// kind and are left alone.
constexpr std::string_view kDropOtherEmailClaims =
    "DELETE FROM identity_claims WHERE kind = 1 AND user_id = ? AND claimed_key <> ?";
// Needed because a trigger empties the key when the address text changes; without it the row would
// count as not keyed yet.
constexpr std::string_view kKeepEmailKey = "UPDATE users SET email_key = ? WHERE id = ?";

// Fails with "Mot de passe actuel incorrect" unless `password` is the
// account's current one.
void require_current_password(Ctx& ctx, std::int32_t user_id, std::string_view password) {
    const auto row = db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kReadPassword, user_id); });
    // The session can outlive its account row, so a missing row fails explicitly instead of being
    // dereferenced.
    if (!row) {
        fail("{}: no rows returned by a query that expected to return at least one row", texts::kDatabaseErrorLabel);
    }
    if (!verify_password(row->str(0), password)) fail("Mot de passe actuel incorrect");
}

}  // namespace

bool is_plausible_email(std::string_view email) {
    const auto at = email.find('@');
    // Refuses "@b.c", which has nothing before the sign, and "a@b@c", which has two.
    if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos) return false;
    if (email.substr(at + 1).find('.') == std::string_view::npos) return false;
    return email.find(' ') == std::string_view::npos;
}

namespace {

struct ChangePasswordArgs {
    std::string current_password;
    std::string new_password;
};
constexpr std::string_view record_name(const ChangePasswordArgs*) {
    return "ChangePasswordArgs";
}
template <typename V, typename R>
requires same_record<R, ChangePasswordArgs>
void visit(V& v, R& r) {
    // The wire names are camelCase, unlike the members; clients depend on these strings.
    v.field("currentPassword", r.current_password);
    v.field("newPassword", r.new_password);
}

// The new address is read before the current password.
struct ChangeEmailArgs {
    std::string new_email;
    std::string current_password;
};
constexpr std::string_view record_name(const ChangeEmailArgs*) {
    return "ChangeEmailArgs";
}
template <typename V, typename R>
requires same_record<R, ChangeEmailArgs>
void visit(V& v, R& r) {
    v.field("newEmail", r.new_email);
    v.field("currentPassword", r.current_password);
}

Nothing auth_change_password(Ctx& ctx, const Caller& me, const ChangePasswordArgs& r) {
    const std::int32_t user_id = me.user_id;
    const std::string& current = r.current_password;
    const std::string& replacement = r.new_password;
    if (replacement.size() < kMinPasswordBytes) fail("Nouveau mot de passe trop court (minimum 8 caractères)");
    // Compares the two typed texts. Since `current` is verified against the stored hash further
    // down, passing both checks means the password really changes.
    if (replacement == current) fail("Le nouveau mot de passe doit différer de l'ancien");
    ctx.require_db();
    // Runs before the current password is checked, so a breached replacement is refused whichever
    // current password was typed.
    refuse_breached_password(ctx, replacement);
    require_current_password(ctx, user_id, current);
    const std::string hash = hash_password(replacement);
    db_step(texts::kPasswordUpdateLabel, [&] { return ctx.db().exec(kUpdatePassword, hash, user_id); });
    return nullptr;
}

Nothing auth_change_email(Ctx& ctx, const Caller& me, const ChangeEmailArgs& r) {
    const std::int32_t user_id = me.user_id;
    const auto address = account_address_form(r.new_email);
    // An address without an account form, such as one containing a KELVIN SIGN, falls back to its
    // trimmed text. It then counts as present and is refused for its format instead of being
    // reported as missing.
    const std::string email = address.value_or(std::string(trim_ws(r.new_email)));
    if (email.empty()) fail("Email requis");
    if (!address || !is_plausible_email(email)) fail("Format d'email invalide");
    // Inspects the text as typed, since composing and lower-casing may already have altered
    // `email`.
    if (const auto flaw = identity_flaw(trim_ws(r.new_email)); flaw == IdentityFlaw::Invisible) {
        fail(std::string(texts::kEmailInvisibleCharacter));
    } else if (flaw != IdentityFlaw::None) {
        fail(std::string(texts::kEmailCompatibilityForm));
    }
    const auto key = storable_identity_key(email);
    if (!key) fail("Format d'email invalide");
    ctx.require_db();
    require_current_password(ctx, user_id, r.current_password);
    ensure_identity_keys(ctx);
    // Declared to return an ExecResult, though it always fails, so that it can also serve as the
    // duplicate handler of unique_step.
    const auto email_taken = [&]() -> db::ExecResult { fail("{} {}", markers::kEmailTaken, texts::kEmailAlreadyUsed); };
    // Leaves out the account itself, so changing only the case of one's own address is not refused
    // as taken.
    if (identity_taken(ctx, IdentityKind::Email, email, user_id)) email_taken();
    // The owner's address (or its identity) is claimed by a registration
    // only: an account changing to it before the owner registered would
    // become the owner, and keep the owner's own registration out.
    if (is_owner_address(email, ctx.settings().owner_email) || is_owner_look_alike(ctx, email))
        fail("{} {}", markers::kEmailTaken, texts::kEmailReserved);
    // The new address's claim replaces the old one with the address itself:
    // another account taking it meanwhile holds it, or waits for this.
    db_transaction_step("Erreur mise à jour email ", [&] {
        auto tx = ctx.db().begin();
        // A duplicate reported by a unique index gets the same "taken" answer as the early check.
        unique_step(
            "Erreur mise à jour email ", [&] { return tx->exec(kUpdateEmail, email, *key, user_id); }, email_taken);
        // Spares a claim on the new key, which the account already holds when only the case
        // changed.
        tx->exec(kDropOtherEmailClaims, user_id, *key);
        // Failing here leaves before the commit, so the address and the old claim deleted above
        // stay as they were.
        if (!claim_identity(*tx, IdentityKind::Email, *key, user_id)) email_taken();
        // A change of case alone keeps the key, which the update emptied.
        tx->exec(kKeepEmailKey, *key, user_id);
        tx.commit();
    });
    return nullptr;
}

}  // namespace

// Both commands require a session, which is where the handlers get the account to change; no
// argument names one.
const ModuleDescriptor& credential_changes_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "auth_change_password", .fn = bind<auth_change_password>(), .needs = Needs::Session},
        {.name = "auth_change_email", .fn = bind<auth_change_email>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"credential_changes", kCommands};
    return kModule;
}

}  // namespace qzn
