#include "accounts/credential_changes.hpp"
#include "core/guards.hpp"

#include "accounts/passwords.hpp"
#include "accounts/signin_guards.hpp"
#include "core/text.hpp"

namespace qzn {
namespace {

constexpr const char* kReadPassword = "SELECT password FROM users WHERE id = ?";
constexpr const char* kUpdatePassword = "UPDATE users SET password = ? WHERE id = ?";
constexpr const char* kCountOtherEmail = "SELECT COUNT(*) FROM users WHERE email = ? AND id <> ?";
constexpr const char* kUpdateEmail = "UPDATE users SET email = ? WHERE id = ?";

// Fails with "Mot de passe actuel incorrect" unless `password` is the
// account's current one.
void require_current_password(Ctx& ctx, std::int32_t user_id, std::string_view password) {
    std::string stored;
    try {
        auto row = ctx.db().query_one(kReadPassword, user_id);
        if (!row) fail("Erreur base de données : no rows returned by a query that expected to return at least one row");
        stored = row->str(0);
    } catch (const db::DbError& e) {
        fail("Erreur base de données : {}", e.what());
    }
    if (!verify_password(stored, password)) fail("Mot de passe actuel incorrect");
}

}  // namespace

bool is_plausible_email(std::string_view email) {
    const auto at = email.find('@');
    if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos) return false;
    if (email.substr(at + 1).find('.') == std::string_view::npos) return false;
    return email.find(' ') == std::string_view::npos;
}

namespace {

json auth_change_password(Ctx& ctx, const Args& a) {
    const std::int32_t user_id = require_session(ctx, a);
    const std::string current = a.str("currentPassword");
    const std::string replacement = a.str("newPassword");
    if (replacement.size() < kMinPasswordBytes) fail("Nouveau mot de passe trop court (minimum 8 caractères)");
    if (replacement == current) fail("Le nouveau mot de passe doit différer de l'ancien");
    ctx.db();
    refuse_breached_password(replacement);
    require_current_password(ctx, user_id, current);
    const std::string hash = hash_password(replacement);
    try {
        ctx.db().exec(kUpdatePassword, hash, user_id);
    } catch (const db::DbError& e) {
        fail("Erreur mise à jour mot de passe : {}", e.what());
    }
    return nullptr;
}

json auth_change_email(Ctx& ctx, const Args& a) {
    const std::int32_t user_id = require_session(ctx, a);
    const std::string email = to_lower_unicode(trim_ws(a.str("newEmail")));
    if (email.empty()) fail("Email requis");
    if (!is_plausible_email(email)) fail("Format d'email invalide");
    ctx.db();
    require_current_password(ctx, user_id, a.str("currentPassword"));
    std::int64_t taken = 0;
    try {
        auto row = ctx.db().query_one(kCountOtherEmail, email, user_id);
        taken = row ? row->i64(0) : 0;
    } catch (const db::DbError& e) {
        fail("Erreur base de données : {}", e.what());
    }
    if (taken > 0) fail("__EMAIL_TAKEN__ Cet email est déjà associé à un compte");
    try {
        ctx.db().exec(kUpdateEmail, email, user_id);
    } catch (const db::DbError& e) {
        fail("Erreur mise à jour email : {}", e.what());
    }
    return nullptr;
}

}  // namespace

const ModuleDescriptor& credential_changes_module() {
    static constexpr CommandBinding kCommands[] = {
        {"auth_change_password", auth_change_password},
        {"auth_change_email", auth_change_email},
    };
    static constexpr ModuleDescriptor kModule{"credential_changes", kCommands};
    return kModule;
}

}  // namespace qzn
