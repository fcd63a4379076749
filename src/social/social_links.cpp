#include "social/social_links.hpp"

#include <array>

#include "core/account_settings.hpp"
#include "core/binding.hpp"
#include "core/build_settings.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/random.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateSocialLinks =
    "CREATE TABLE IF NOT EXISTS `user_social_links` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`user_id` INT NOT NULL, "
    "`provider` ENUM('steam','epic','battlenet','riot','xbox','psn','ea','medal') NOT NULL, "
    "`external_id` VARCHAR(128) NOT NULL, "
    "`external_username` VARCHAR(128) NULL, "
    "`avatar_url` VARCHAR(512) NULL, "
    "`linked_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uniq_user_provider` (`user_id`, `provider`), "
    "KEY `idx_user_social_links_user` (`user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
constexpr std::string_view kCountProviderValue =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
    "AND TABLE_NAME = 'user_social_links' AND COLUMN_NAME = 'provider' AND COLUMN_TYPE LIKE ?";
constexpr std::string_view kWidenProviders =
    "ALTER TABLE `user_social_links` MODIFY COLUMN `provider` "
    "ENUM('steam','epic','battlenet','riot','xbox','psn','ea','medal') NOT NULL";

constexpr std::string_view kListLinks =
    "SELECT provider, external_id, external_username, avatar_url, "
    "DATE_FORMAT(linked_at, '%Y-%m-%dT%H:%i:%sZ') AS linked_at FROM user_social_links "
    "WHERE user_id = ? ORDER BY linked_at DESC";
constexpr std::string_view kUnlink = "DELETE FROM user_social_links WHERE user_id = ? AND provider = ?";

constexpr std::array<std::string_view, 8> kProviders = {"steam", "epic", "battlenet", "riot",
                                                        "xbox",  "psn",  "ea",        "medal"};

constexpr std::string_view kClientIdMissing = "__CLIENT_ID_NOT_CONFIGURED__";
constexpr std::string_view kPsnMarker = "__PSN_MANUAL_NPSSO__";
constexpr std::string_view kUnknownProviderMarker = "__UNKNOWN_PROVIDER__";
constexpr auto kStateLifetime = std::chrono::seconds(600);

constexpr Logger kLog{"social-links"};

// One OAuth provider's fixed parts; the host is a setting, the client id a
// build setting.
struct OauthProvider {
    std::string_view name;
    std::string AccountSettings::*host;
    const char* client_id;
    std::string_view path;
    std::string_view scope;
};
constexpr OauthProvider kOauthProviders[] = {
    {"epic", &AccountSettings::epic_auth_url, build::kEpicClientId, "/id/authorize", "basic_profile%20friends_list"},
    {"battlenet", &AccountSettings::battlenet_auth_url, build::kBattlenetClientId, "/authorize", "openid"},
    {"riot", &AccountSettings::riot_auth_url, build::kRiotClientId, "/authorize", "openid"},
    {"xbox", &AccountSettings::xbox_auth_url, build::kXboxClientId, "/oauth20_authorize.srf",
     "XboxLive.signin%20XboxLive.offline_access"},
    {"ea", &AccountSettings::ea_auth_url, build::kEaClientId, "/connect/auth", "basic.identity"},
};

// Steam's OpenID 2.0 sign-in without a return to this machine: the address
// the front end shows; the real sign-in is `steam_openid_login`.
constexpr std::string_view kSteamFixedQuery =
    "/openid/login?openid.ns=http://specs.openid.net/auth/2.0&openid.mode=checkid_setup"
    "&openid.return_to=qu3nzo://oauth/steam/callback&openid.realm=qu3nzo://oauth"
    "&openid.identity=http://specs.openid.net/auth/2.0/identifier_select"
    "&openid.claimed_id=http://specs.openid.net/auth/2.0/identifier_select";

// 32 characters of 0-9a-f: the top four bits of sixteen bytes' halves, 128
// random bits in all.
std::string new_state_value() {
    return hex_encode(secure_random_bytes(16));
}

std::string issue_oauth_state(Ctx& ctx, std::string_view provider) {
    auto value = new_state_value();
    auto& states = ctx.state<OauthStates>();
    std::lock_guard lock(states.mutex);
    const auto now = states.now();
    std::erase_if(states.pending, [&](const auto& entry) { return now - entry.second.issued_at >= kStateLifetime; });
    states.pending[value] = OauthStates::Entry{std::string(provider), now};
    return value;
}

std::string build_oauth_authorize_url(const AccountSettings& settings, std::string_view provider,
                                      std::string_view state) {
    for (const auto& p : kOauthProviders) {
        if (p.name != provider) continue;
        const std::string_view client_id = *p.client_id ? std::string_view(p.client_id) : kClientIdMissing;
        return fmt::format(
            "{}{}?client_id={}&response_type=code&scope={}&redirect_uri=qu3nzo://oauth/{}/callback&state={}",
            settings.*p.host, p.path, client_id, p.scope, p.name, state);
    }
    if (provider == "steam") return fmt::format("{}{}", settings.steam_community_url, kSteamFixedQuery);
    if (provider == "psn") return std::string(kPsnMarker);
    return fmt::format("{}{}", kUnknownProviderMarker, provider);
}

struct UnlinkArgs {
    SessionToken token;
    std::string provider;
};
constexpr std::string_view record_name(const UnlinkArgs*) {
    return "UnlinkArgs";
}
template <typename V, typename R>
requires same_record<R, UnlinkArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("provider", r.provider);
}

struct OauthStartArgs {
    std::string provider;
};
constexpr std::string_view record_name(const OauthStartArgs*) {
    return "OauthStartArgs";
}
template <typename V, typename R>
requires same_record<R, OauthStartArgs>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
}

struct OauthStateArgs {
    std::string state;
};
constexpr std::string_view record_name(const OauthStateArgs*) {
    return "OauthStateArgs";
}
template <typename V, typename R>
requires same_record<R, OauthStateArgs>
void visit(V& v, R& r) {
    v.field("state", r.state);
}

std::vector<SocialLink> social_links_list(Ctx& ctx, const Caller& me, const NoArgs&) {
    ctx.require_db();
    ensure_social_links_table(ctx);
    const auto rows = db_step("social_links_list", [&] { return ctx.db().query(kListLinks, me.user_id); });
    std::vector<SocialLink> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(social_link_of(row));
    return out;
}

Nothing social_links_unlink(Ctx& ctx, const Caller& me, const UnlinkArgs& r) {
    const auto provider = normalize_provider(r.provider);
    ctx.require_db();
    ensure_social_links_table(ctx);
    db_step("social_links_unlink", [&] { return ctx.db().exec(kUnlink, me.user_id, provider); });
    return nullptr;
}

// The address the browser opens to authorise the link.
std::string social_links_oauth_start(Ctx& ctx, const Caller&, const OauthStartArgs& r) {
    const auto provider = normalize_provider(r.provider);
    const auto state = issue_oauth_state(ctx, provider);
    return build_oauth_authorize_url(ctx.state<AccountSettings>(), provider, state);
}

// The provider the state was issued for; a state is good once.
std::string social_links_oauth_consume_state(Ctx& ctx, const Caller&, const OauthStateArgs& r) {
    const auto state = std::string(trim_ws(r.state));
    if (state.empty()) fail("State OAuth manquant — callback rejeté (CSRF).");
    auto& states = ctx.state<OauthStates>();
    std::lock_guard lock(states.mutex);
    const auto found = states.pending.find(state);
    if (found == states.pending.end()) fail("State OAuth invalide ou expiré — callback rejeté (CSRF).");
    const auto entry = found->second;
    states.pending.erase(found);
    if (states.now() - entry.issued_at >= kStateLifetime)
        fail("State OAuth invalide ou expiré — callback rejeté (CSRF).");
    return entry.provider;
}

}  // namespace

void ensure_social_links_table(Ctx& ctx) {
    ensure_once(ctx, "user_social_links", [&] {
        auto conn = ctx.db().acquire();
        db_step("user_social_links create", [&] { return exec_schema_change(*conn, kCreateSocialLinks); });
        // A table made when fewer providers existed is widened; the change
        // never narrows the list.
        for (const std::string_view pattern : {"%'ea'%", "%'medal'%"}) {
            best_effort(kLog, "user_social_links provider widening", [&] {
                if (conn->query_one(kCountProviderValue, pattern)->i64(0) == 0) conn->exec_text(kWidenProviders);
            });
        }
    });
}

std::string normalize_provider(std::string_view input) {
    const auto name = to_lower_unicode(trim_ws(input));
    for (const auto provider : kProviders)
        if (provider == name) return name;
    fail("Provider inconnu : {}", input);
}

SocialLink social_link_of(const db::Row& row) {
    return SocialLink{str_or(row, "provider"), str_or(row, "external_id"), opt_str_or_none(row, "external_username"),
                      opt_str_or_none(row, "avatar_url"), opt_str_or_none(row, "linked_at")};
}

const ModuleDescriptor& social_links_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "social_links_list", .fn = bind<social_links_list>(), .needs = Needs::Session},
        {.name = "social_links_unlink", .fn = bind<social_links_unlink>(), .needs = Needs::Session},
        {.name = "social_links_oauth_start", .fn = bind<social_links_oauth_start>(), .needs = Needs::None},
        {.name = "social_links_oauth_consume_state",
         .fn = bind<social_links_oauth_consume_state>(),
         .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_social_links_table", ensure_social_links_table}};
    static constexpr StateBinding kStates[] = {
        {"AccountSettings", [](Runtime& r) { r.states.emplace<AccountSettings>(AccountSettings::from_environment()); }},
        {"OauthStates", [](Runtime& r) { r.states.emplace<OauthStates>(); }},
    };
    static constexpr ModuleDescriptor kModule{"social_links", kCommands, kSteps, {}, kStates};
    return kModule;
}

}  // namespace qzn
