#include "social/personal_data.hpp"

#include <chrono>
#include <cmath>
#include <map>

#include <set>

#include "core/account_deletion.hpp"
#include "accounts/passwords.hpp"
#include "core/account_settings.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/network_settings.hpp"
#include "core/session.hpp"
#include "core/text.hpp"
#include "platform/media_host.hpp"
#include "search/name_writes.hpp"
#include "search/tables.hpp"
#include "social/media_upload.hpp"

namespace qzn {

namespace {

constexpr std::string_view kExportNotice =
    "Export RGPD article 15 — données personnelles disponibles côté backend Qu3nzo. Les conversations DM et données "
    "collaboratives partagées (engagement, réactions) ne sont pas incluses pour préserver la vie privée des tiers.";

struct ExportSection {
    std::string_view key;
    std::string_view sql;
};
// Read in this order; each binds the user id once.
constexpr ExportSection kExportSections[] = {
    {"account",
     "SELECT id, username, nickname, email, tier, trust_score, created_at, last_login_at FROM users WHERE id = ?"},
    {"profile",
     "SELECT user_id, avatar, wallpaper, bio, country, city, games, birthday, gender FROM user_profiles "
     "WHERE user_id = ?"},
    {"privacy", "SELECT * FROM user_privacy WHERE user_id = ?"},
    {"social_links",
     "SELECT id, provider, external_id, external_username, linked_at FROM user_social_links WHERE user_id = ?"},
    {"posts", "SELECT id, content, created_at FROM posts WHERE user_id = ? ORDER BY created_at DESC LIMIT 1000"},
    {"known_devices", "SELECT device_fp, first_seen_at, last_seen_at FROM user_known_devices WHERE user_id = ?"},
};

constexpr Logger kLog{"gdpr"};

std::uint64_t unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return since.count() < 0
               ? 0
               : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// One column's value in the export: texts (dates, times and DECIMAL come as
// text), signed integers, finite numbers; unsigned integers as decimal text
// so no value is lost; binary data and NULL as null.
json export_value(const db::Value& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return is_valid_utf8(v) ? json(v) : json(nullptr);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return v;
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return std::isfinite(v) ? json(v) : json(nullptr);
            } else {
                return nullptr;
            }
        },
        value);
}

// Rows as objects whose members are sorted by name.
json rows_to_json_objects(const db::Rows& rows) {
    json out = json::array();
    for (const auto& row : rows) {
        std::map<std::string, json> sorted;
        for (std::size_t i = 0; i < row.size(); ++i) sorted.emplace(row.names()[i], export_value(row.at(i)));
        json object = json::object();
        for (auto& [name, value] : sorted) object[name] = std::move(value);
        out.push_back(std::move(object));
    }
    return out;
}

// A section's rows, or null when its query fails (a missing table or column).
json export_section(Ctx& ctx, std::int32_t uid, std::string_view sql) {
    try {
        return rows_to_json_objects(ctx.db().query(sql, uid));
    } catch (const db::DbError& e) {
        kLog.info("section non lue : {}", e.what());
        return nullptr;
    }
}

// The export: every section's rows (null for a section that could not be
// read) and the notice, keyed by name in name order.
struct UserDataExport {
    std::uint64_t generated_at_unix = 0;
    std::int32_t user_id = 0;
    std::int32_t format_version = 1;
    json data;
};
constexpr std::string_view record_name(const UserDataExport*) {
    return "UserDataExport";
}
template <typename V, typename R>
requires same_record<R, UserDataExport>
void visit(V& v, R& r) {
    v.field("generated_at_unix", r.generated_at_unix);
    v.field("user_id", r.user_id);
    v.field("format_version", r.format_version);
    v.field("data", r.data);
}

UserDataExport gdpr_export_user_data(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ctx.require_db();
    std::map<std::string, json> data;
    for (const auto& section : kExportSections) data.emplace(section.key, export_section(ctx, uid, section.sql));
    data.emplace("notice", kExportNotice);
    json ordered = json::object();
    for (auto& [key, value] : data) ordered[key] = std::move(value);
    return UserDataExport{unix_now(), uid, 1, std::move(ordered)};
}

// --- Account deletion --------------------------------------------------------

constexpr std::string_view kReadAccount = "SELECT password, username FROM users WHERE id = ? LIMIT 1";
// The media the user attached to posts and messages, as the clients stored
// their addresses.
constexpr std::string_view kMediaUrlQueries[] = {
    "SELECT media_url FROM posts WHERE user_id = ? AND media_url IS NOT NULL AND media_url <> ''",
    "SELECT media_url FROM dm_messages_v2 WHERE sender_id = ? AND media_url IS NOT NULL AND media_url <> ''",
};
// The first step of the erasure: no credential is left to sign in with,
// and the account shows as deleted; its name and address stay until the
// rest of its rows are gone.
constexpr std::string_view kClearCredentials =
    "UPDATE users SET nickname = '[supprimé]', password = '', twofa_secret = NULL, device_fp = NULL WHERE id = ?";

std::vector<std::string> collect_media_urls(Ctx& ctx, std::int32_t uid) {
    std::vector<std::string> urls;
    for (const auto sql : kMediaUrlQueries) {
        best_effort(kLog, "gdpr_delete_account: media", [&] {
            for (const auto& row : ctx.db().query(sql, uid)) urls.push_back(row.str(0));
        });
    }
    return urls;
}

// The user's files on the media host, best effort, after the deletion has
// committed: the avatar and wallpaper files named after the user, the files
// of the user's posts and messages that the user uploaded (a planted address
// naming someone else's file stays), and the user's direct-message uploads.
std::uint64_t purge_user_media(const NetworkSettings& settings, const std::string& username,
                               const std::vector<std::string>& urls) {
    const auto host = platform::media_host(settings);
    if (!host) return 0;
    std::optional<platform::MediaSftp> sftp;
    try {
        sftp.emplace(platform::MediaSftp::open(settings));
    } catch (const std::exception& e) {
        kLog.warn("gdpr_delete_account: nettoyage SFTP échoué (best-effort) : {}", e.what());
        return 0;
    }
    const auto segment = platform::media_user_segment(username);
    std::uint64_t removed = 0;
    for (const auto& [folder, suffix] : {std::pair{"avatar", "_avatar"}, std::pair{"wallpaper", "_wallpaper"}}) {
        const auto dir = fmt::format("{}/{}", host->web_root, folder);
        const auto entries = sftp->list(dir);
        if (!entries) continue;
        const auto prefix = segment + suffix;
        for (const auto& name : *entries) {
            if (is_stem_file(name, prefix) && sftp->remove(dir + "/" + name)) ++removed;
        }
    }
    std::set<std::string> done;
    for (const auto& url : urls) {
        const auto path = remote_path_for_media_url(*host, url);
        if (!path || !done.insert(*path).second) continue;
        const auto name = std::string_view(*path).substr(path->rfind('/') + 1);
        if (platform::is_media_upload_of(name, segment) && sftp->remove(host->web_root + "/" + *path)) ++removed;
    }
    const auto dm_folder = host->web_root + "/dm-media";
    if (const auto entries = sftp->list(dm_folder)) {
        for (const auto& name : *entries) {
            if (done.contains("dm-media/" + name) || !platform::is_media_upload_of(name, segment)) continue;
            if (sftp->remove(dm_folder + "/" + name)) ++removed;
        }
    }
    return removed;
}

struct DeleteAccountArgs {
    SessionToken token;
    std::string confirm_password;
};
constexpr std::string_view record_name(const DeleteAccountArgs*) {
    return "DeleteAccountArgs";
}
template <typename V, typename R>
requires same_record<R, DeleteAccountArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("confirmPassword", r.confirm_password);
}

struct AccountDeletion {
    std::int32_t deleted_user_id = 0;
    std::uint64_t anonymized_at_unix = 0;
    std::vector<std::string> tables_cleared;
    std::uint64_t remote_files_deleted = 0;
};
constexpr std::string_view record_name(const AccountDeletion*) {
    return "AccountDeletion";
}
template <typename V, typename R>
requires same_record<R, AccountDeletion>
void visit(V& v, R& r) {
    v.field("deleted_user_id", r.deleted_user_id);
    v.field("anonymized_at_unix", r.anonymized_at_unix);
    v.field("tables_cleared", r.tables_cleared);
    v.field("remote_files_deleted", r.remote_files_deleted);
}

AccountDeletion gdpr_delete_account(Ctx& ctx, const Caller& me, const DeleteAccountArgs& r) {
    const auto& confirm = r.confirm_password;
    const auto uid = me.user_id;
    if (confirm.empty()) fail("Mot de passe requis pour confirmer la suppression");
    ctx.require_db();
    const auto account =
        db_step("gdpr_delete_account: lecture user ", [&] { return ctx.db().query_one(kReadAccount, uid); });
    if (!account) fail("Utilisateur introuvable");
    const auto stored = opt_str_or_none(*account, "password");
    if (!stored) fail("gdpr_delete_account: lecture user : mot de passe NULL");
    if (!verify_password(*stored, confirm)) fail("Mot de passe incorrect");
    const auto username = opt_str_or_none(*account, "username");
    const auto media_urls = username ? collect_media_urls(ctx, uid) : std::vector<std::string>();

    // The first step commits whole: the credentials, the deletion mark, the
    // stored sessions (one left behind would sign the account in again after
    // a restart) and the job that empties the personal rows in the
    // background, however many they are.
    ensure_account_deletion_tables(ctx);
    std::vector<std::string> cleared{"users (anonymisé)"};
    for (auto& table : account_deletion_tables(ctx, DeletionEnd::Anonymise, "gdpr_delete_account: lecture user "))
        cleared.push_back(std::move(table));
    db_step("gdpr_delete_account: validation ", [&] { ensure_search_index(ctx); });
    db_transaction_step("gdpr_delete_account: validation ", [&] {
        auto tx = db_step("gdpr_delete_account: transaction ", [&] { return ctx.db().begin(); });
        tx_step("gdpr_delete_account: anonymisation users ", [&] { return tx->exec(kClearCredentials, uid); });
        tx_step("gdpr_delete_account: anonymisation users ", [&] { index_user_for_search(ctx, *tx, uid); });
        start_account_deletion(ctx, *tx, uid, DeletionEnd::Anonymise, "gdpr_delete_account: anonymisation users ");
        // This is the deletion itself: what the call writes from here on is
        // the deletion's, no longer the account's.
        end_account_writes();
        tx_step("gdpr_delete_account: validation ", [&] { tx.commit(); });
    });
    account_deletion_started(ctx, uid);
    const auto files = username ? purge_user_media(ctx.state<NetworkSettings>(), *username, media_urls) : 0;
    return AccountDeletion{uid, unix_now(), std::move(cleared), files};
}

}  // namespace

std::optional<std::string> remote_path_for_media_url(const platform::MediaHost& host, std::string_view url) {
    const auto trimmed = trim_ws(url);
    const auto base = host.public_base + "/";
    if (host.public_base.empty() || !trimmed.starts_with(base)) return std::nullopt;
    auto rest = trimmed.substr(base.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest.find("..") != std::string_view::npos) return std::nullopt;
    // Only plain folder and file names: never a path that leaves the root.
    for (std::string_view tail = rest; !tail.empty();) {
        const auto slash = tail.find('/');
        if (!platform::is_single_segment(tail.substr(0, slash))) return std::nullopt;
        if (slash == std::string_view::npos) break;
        tail.remove_prefix(slash + 1);
    }
    return std::string(rest);
}

const ModuleDescriptor& personal_data_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "gdpr_export_user_data", .fn = bind<gdpr_export_user_data>(), .needs = Needs::Session},
        {.name = "gdpr_delete_account", .fn = bind<gdpr_delete_account>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"personal_data", kCommands};
    return kModule;
}

}  // namespace qzn
