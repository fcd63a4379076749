#include "social/media_upload.hpp"

#include <array>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/network_settings.hpp"
#include "platform/credentials.hpp"
#include "social/media_files.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"media-upload"};

constexpr std::array<std::string_view, 3> kCredentialAccounts = {"host", "user", "password"};

// A user's profile rows queue behind the account row, so two first uploads
// cannot both add a row.
constexpr std::string_view kLockUser = "SELECT id FROM users WHERE id = ? FOR UPDATE";
// The row every profile reader shows: the newest one.
constexpr std::string_view kNewestProfileRow =
    "SELECT id FROM user_profiles WHERE user_id = ? ORDER BY updated_at DESC, id DESC LIMIT 1";

// The column names are fixed texts, never the caller's.
struct ProfileMediaSql {
    std::string_view field;
    std::string_view update;
    std::string_view insert;
};
constexpr ProfileMediaSql kProfileMediaSql[] = {
    {"avatar", "UPDATE user_profiles SET avatar = ? WHERE id = ?",
     "INSERT INTO user_profiles (user_id, avatar) VALUES (?, ?)"},
    {"wallpaper", "UPDATE user_profiles SET wallpaper = ? WHERE id = ?",
     "INSERT INTO user_profiles (user_id, wallpaper) VALUES (?, ?)"},
};

char fold_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Puts the complete new file `partial` in place of an existing `target`:
// the SFTP rename does not replace, so the old file steps aside first and
// comes back when the new one cannot take its name.
void replace_file(platform::MediaSftp& sftp, const std::string& partial, const std::string& target,
                  const std::string& aside) {
    const bool set_aside = sftp.rename(target, aside);
    if (set_aside && sftp.rename(partial, target)) {
        sftp.remove(aside);
        return;
    }
    if (set_aside) sftp.rename(aside, target);
    sftp.remove(partial);
    fail("SFTP write : {}", "le nouveau fichier n'a pas pu remplacer l'ancien");
}

// One setting of the media host, kept in the system's credential store.
struct CredentialSetArgs {
    std::string account;
    std::string value;
};
constexpr std::string_view record_name(const CredentialSetArgs*) {
    return "CredentialSetArgs";
}
template <typename V, typename R>
requires same_record<R, CredentialSetArgs>
void visit(V& v, R& r) {
    v.field("account", r.account);
    v.field("value", r.value);
}

struct CredentialClearArgs {
    std::string account;
};
constexpr std::string_view record_name(const CredentialClearArgs*) {
    return "CredentialClearArgs";
}
template <typename V, typename R>
requires same_record<R, CredentialClearArgs>
void visit(V& v, R& r) {
    v.field("account", r.account);
}

Nothing sftp_set_credential(Ctx&, const Caller&, const CredentialSetArgs& r) {
    const auto& account = r.account;
    const auto& value = r.value;
    if (std::find(kCredentialAccounts.begin(), kCredentialAccounts.end(), account) == kCredentialAccounts.end()) {
        fail("account inconnu : {}", account);
    }
    platform::require_secret_within(platform::SecretKind::Password, value);
    try {
        platform::CredentialEntry(platform::kMediaCredentialService, account).set(value);
    } catch (const platform::CredentialInitError& e) {
        fail("{}", e.what());
    } catch (const platform::CredentialError& e) {
        fail("{}", e.what());
    }
    kLog.info("media-host setting {} stored", account);
    return nullptr;
}

Nothing sftp_clear_credential(Ctx&, const Caller&, const CredentialClearArgs& r) {
    const auto& account = r.account;
    try {
        // A missing entry is no failure: there is nothing left to forget.
        (void)platform::CredentialEntry(platform::kMediaCredentialService, account).remove();
    } catch (const platform::CredentialInitError& e) {
        fail("{}", e.what());
    } catch (const platform::CredentialError& e) {
        fail("{}", e.what());
    }
    return nullptr;
}

}  // namespace

bool is_stem_file(std::string_view name, std::string_view stem) {
    const auto head = name.substr(0, name.find('.'));
    if (head.size() != stem.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (fold_ascii(head[i]) != fold_ascii(stem[i])) return false;
    }
    return true;
}

void remove_stem_files(platform::MediaSftp& sftp, const std::string& folder_path, std::string_view stem,
                       std::string_view keep) {
    const auto names = sftp.list(folder_path);
    if (!names) {
        kLog.warn("{} could not be listed: earlier files of {} stay", folder_path, stem);
        return;
    }
    for (const auto& name : *names) {
        if (name == keep || !is_stem_file(name, stem)) continue;
        // A sub-folder of that name, or a file another upload just removed.
        if (!sftp.remove(folder_path + "/" + name)) kLog.warn("{}/{} could not be removed", folder_path, name);
    }
}

std::string sftp_upload_media(Ctx& ctx, std::string_view folder, std::string_view file_name, std::string_view stem,
                              std::string_view bytes) {
    auto sftp = platform::MediaSftp::open(ctx.state<NetworkSettings>());
    const auto remote = fmt::format("{}/{}", sftp.host().web_root, folder);
    // A new media host has no folder per kind yet.
    sftp.make_folder(remote);
    const auto target = fmt::format("{}/{}", remote, file_name);
    // Named after the stem, so the next upload clears what a crash left.
    const auto tag = std::to_string(media_now_millis());
    const auto partial = fmt::format("{}/{}.{}.part", remote, stem, tag);
    try {
        sftp.write_file(partial, bytes);
    } catch (const std::exception&) {
        sftp.remove(partial);
        throw;
    }
    if (!sftp.rename(partial, target))
        replace_file(sftp, partial, target, fmt::format("{}/{}.{}.old", remote, stem, tag));
    remove_stem_files(sftp, remote, stem, file_name);
    return fmt::format("{}/{}/{}", sftp.host().public_base, folder, file_name);
}

void update_profile_media(Ctx& ctx, std::string_view field, std::string_view url, std::int32_t user_id) {
    const ProfileMediaSql* sql = nullptr;
    for (const auto& entry : kProfileMediaSql) {
        if (entry.field == field) sql = &entry;
    }
    if (!sql) fail("update_profile_media: champ invalide '{}'", field);
    auto tx = db_step("DB update ", [&] { return ctx.db().begin(); });
    db_step("DB lecture profil ", [&] { (void)tx->query(kLockUser, user_id); });
    const auto newest = db_step("DB lecture profil ", [&] { return tx->query_one(kNewestProfileRow, user_id); });
    if (newest) {
        db_step("DB update ", [&] { (void)tx->exec(sql->update, url, newest->i64(0)); });
    } else {
        db_step("DB insert ", [&] { (void)tx->exec(sql->insert, user_id, url); });
    }
    db_step("DB update ", [&] { tx.commit(); });
}

const ModuleDescriptor& media_upload_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "sftp_clear_credential", .fn = bind<sftp_clear_credential>(), .needs = Needs::None},
        {.name = "sftp_set_credential", .fn = bind<sftp_set_credential>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"media_upload", kCommands};
    return kModule;
}

}  // namespace qzn
