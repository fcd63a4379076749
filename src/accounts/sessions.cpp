#include "accounts/sessions.hpp"

#include <charconv>
#include <chrono>
#include <set>

#include "accounts/antibot.hpp"
#include "accounts/audit_trail.hpp"
#include "accounts/passwords.hpp"
#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "platform/credentials.hpp"
#include "platform/http_get.hpp"

namespace qzn {
namespace {

constexpr Logger kLog{"auth"};

constexpr std::chrono::seconds kPublicIpTimeout{4};

constexpr std::string_view kCreateAppSessions =
    "CREATE TABLE IF NOT EXISTS app_sessions (\n"
    "            token VARCHAR(255) NOT NULL,\n"
    "            user_id INT NOT NULL,\n"
    "            expires_at DATETIME NOT NULL,\n"
    "            created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "            PRIMARY KEY (token),\n"
    "            KEY idx_user (user_id),\n"
    "            KEY idx_expires (expires_at)\n"
    "        ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kUpsertSessionRow =
    "INSERT INTO app_sessions (token, user_id, expires_at)\n"
    "         VALUES (?, ?, NOW() + INTERVAL 7 DAY)\n"
    "         ON DUPLICATE KEY UPDATE expires_at = NOW() + INTERVAL 7 DAY, user_id = VALUES(user_id)";
constexpr std::string_view kConfirmSessionRow =
    "SELECT user_id, (expires_at > NOW()) AS live FROM app_sessions WHERE token = ? LIMIT 1";
constexpr std::string_view kDeleteSessionRow = "DELETE FROM app_sessions WHERE token = ?";
constexpr std::string_view kDeleteUserSessionRows = "DELETE FROM app_sessions WHERE user_id = ?";
// "Table doesn't exist".
constexpr unsigned kNoSuchTable = 1146;

constexpr std::string_view kStampLogin = "UPDATE users SET last_login_at = NOW(), app_version = ? WHERE id = ?";
constexpr std::string_view kCountProfiles = "SELECT COUNT(*) FROM user_profiles WHERE user_id = ?";
constexpr std::string_view kMarkProfileOnline =
    "UPDATE user_profiles SET last_status = CASE WHEN last_status = 'invisible' THEN 'invisible' ELSE 'online' END "
    "WHERE user_id = ?";
constexpr std::string_view kInsertProfileOnline =
    "INSERT INTO user_profiles (user_id, last_status) VALUES (?, 'online')";

// The row of a token is keyed by the token's SHA-256, so that reading the
// shared table never yields a usable session token.
std::string session_row_key(std::string_view token) {
    return sha256_hex(token);
}

// The six members of a stored session, with the defaults of absent ones.
struct StoredSession {
    std::string token;
    std::string user_id;
    std::string display_name;
    std::string nickname;
    std::string tier = "normal";
    std::int32_t trust_score = 50;

    // The compact written form, members in this order.
    std::string to_text() const {
        nlohmann::ordered_json out;
        out["token"] = token;
        out["user_id"] = user_id;
        out["display_name"] = display_name;
        out["nickname"] = nickname;
        out["tier"] = tier;
        out["trust_score"] = trust_score;
        return out.dump();
    }
};
constexpr std::string_view record_name(const StoredSession*) {
    return "StoredSession";
}
template <typename V, typename R>
requires same_record<R, StoredSession>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("user_id", r.user_id);
    v.field("display_name", r.display_name);
    v.field("nickname", r.nickname);
    v.field("tier", r.tier);
    v.field("trust_score", r.trust_score);
}

class StoredSessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string member_text(const json& v, std::string_view name) {
    if (!v.is_string()) {
        throw StoredSessionError(fmt::format("invalid type: {}, expected a string for `{}`", describe_json(v), name));
    }
    return v.get<std::string>();
}

std::int32_t member_trust(const json& v) {
    const bool integral = v.is_number_integer() || v.is_number_unsigned();
    if (!integral || (v.is_number_unsigned() && v.get<std::uint64_t>() > INT32_MAX) ||
        (v.is_number_integer() && (v.get<std::int64_t>() < INT32_MIN || v.get<std::int64_t>() > INT32_MAX))) {
        throw StoredSessionError(fmt::format("invalid value: {}, expected i32 for `trust_score`", describe_json(v)));
    }
    return static_cast<std::int32_t>(v.get<std::int64_t>());
}

// Reads an accepted form: an object matched by member name (other members
// ignored, repeated ones refused) or an array of three to six elements.
StoredSession read_stored_session(const json& value) {
    StoredSession s;
    if (value.is_array()) {
        if (value.size() < 3) {
            throw StoredSessionError(
                fmt::format("invalid length {}, expected struct StoredSession with 6 elements", value.size()));
        }
        if (value.size() > 6) throw StoredSessionError(fmt::format("invalid length {}, expected 6", value.size()));
        s.token = member_text(value[0], "token");
        s.user_id = member_text(value[1], "user_id");
        s.display_name = member_text(value[2], "display_name");
        if (value.size() > 3) s.nickname = member_text(value[3], "nickname");
        if (value.size() > 4) s.tier = member_text(value[4], "tier");
        if (value.size() > 5) s.trust_score = member_trust(value[5]);
        return s;
    }
    if (!value.is_object()) {
        throw StoredSessionError(fmt::format("invalid type: {}, expected struct StoredSession", describe_json(value)));
    }
    for (const char* required : {"token", "user_id", "display_name"}) {
        if (!value.contains(required)) throw StoredSessionError(fmt::format("missing field `{}`", required));
    }
    s.token = member_text(value["token"], "token");
    s.user_id = member_text(value["user_id"], "user_id");
    s.display_name = member_text(value["display_name"], "display_name");
    if (value.contains("nickname")) s.nickname = member_text(value["nickname"], "nickname");
    if (value.contains("tier")) s.tier = member_text(value["tier"], "tier");
    if (value.contains("trust_score")) s.trust_score = member_trust(value["trust_score"]);
    return s;
}

// Parses text, refusing a member that occurs twice in the top-level object.
json parse_refusing_duplicates(std::string_view text) {
    std::vector<std::set<std::string>> keys_by_depth;
    auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            if (keys_by_depth.size() <= static_cast<std::size_t>(depth)) keys_by_depth.resize(depth + 1);
            keys_by_depth[depth].clear();
        } else if (event == json::parse_event_t::key && depth == 1) {
            if (keys_by_depth.empty()) keys_by_depth.resize(1);
            if (!keys_by_depth[0].insert(parsed.get<std::string>()).second) {
                throw StoredSessionError(fmt::format("duplicate field `{}`", parsed.get<std::string>()));
            }
        }
        return true;
    };
    try {
        return json::parse(text, callback);
    } catch (const json::exception& e) {
        throw StoredSessionError(e.what());
    }
}

// The stored session as the front end hands it over: read in the accepted
// forms (an object or an array), with errors of its own under the
// argument's key. Its TypeScript form stays open: the generated argument
// records leave out every key named "token".
struct StoredSessionArg {
    StoredSession session;

    using ts_form = json;
    static StoredSessionArg read_arg(const Args& a, std::string_view key) {
        try {
            return StoredSessionArg{read_stored_session(a.value(key))};
        } catch (const StoredSessionError& e) {
            a.invalid(key, e.what());
        }
    }
};

struct SaveSessionArgs {
    StoredSessionArg session;
};
constexpr std::string_view record_name(const SaveSessionArgs*) {
    return "SaveSessionArgs";
}
template <typename V, typename R>
requires same_record<R, SaveSessionArgs>
void visit(V& v, R& r) {
    v.field("session", r.session);
}

std::optional<std::int32_t> parse_user_id(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int32_t value = 0;
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<platform::CredentialEntry> open_session_entry(Ctx& ctx) {
    try {
        return platform::CredentialEntry(ctx.settings().credential_service, kStoredSessionAccount);
    } catch (const platform::CredentialInitError& e) {
        fail("Initialisation Keychain : {}", e.what());
    }
}

// The session of the stored record is confirmed when its row exists, belongs
// to the same user and has not expired.
bool session_row_confirms(Ctx& ctx, std::string_view token, std::int32_t user_id) {
    return best_effort(kLog, "app_sessions lookup",
                       [&] {
                           auto row = ctx.db().query_one(kConfirmSessionRow, session_row_key(token));
                           return row && i32_or(*row, "user_id") == user_id && bool_or(*row, "live");
                       })
        .value_or(false);
}

// Stores the masked public address of the machine for the account. It runs
// after the sign-in answered, so it holds the pool itself rather than the
// command's context; the address is a nice-to-have and a failure is only
// logged.
void record_public_ip(const std::shared_ptr<db::Pool>& pool, const std::string& echo_url, std::int32_t user_id) {
    best_effort(kLog, "record_ip", [&] {
        auto reply = platform::http_get(echo_url, kPublicIpTimeout);
        if (reply) record_ip_seen(*pool, user_id, reply->body);
    });
}

}  // namespace

void ensure_app_sessions_table(Ctx& ctx) {
    ensure_once(ctx, "app_sessions", [&] {
        auto conn = ctx.db().acquire();
        db_step("app_sessions create", [&] { return exec_schema_change(*conn, kCreateAppSessions); });
    });
}

void store_session_row(Ctx& ctx, std::string_view token, std::int32_t user_id) {
    if (!best_effort(kLog, "app_sessions", [&] { ctx.require_db(); })) return;
    // A failed creation is tried again at the next write.
    best_effort(kLog, "", [&] { ensure_app_sessions_table(ctx); });
    best_effort(kLog, "app_sessions upsert",
                [&] { ctx.db().exec(kUpsertSessionRow, session_row_key(token), user_id); });
}

void delete_session_rows(db::Connection& tx, std::int32_t user_id) {
    try {
        tx.exec(kDeleteUserSessionRows, user_id);
    } catch (const db::DbError& e) {
        if (e.code() != kNoSuchTable) throw;
    }
}

AuthSession begin_session(Ctx& ctx, std::int32_t user_id, std::string display_name, std::string nickname,
                          std::string locale) {
    AuthSession session;
    session.token = generate_session_token();
    insert_session(ctx.sessions(), session.token, user_id, display_name);
    store_session_row(ctx, session.token, user_id);
    session.user_id = std::to_string(user_id);
    session.display_name = std::move(display_name);
    session.nickname = std::move(nickname);
    session.locale = std::move(locale);
    const TierTrust standing = fetch_tier_trust(ctx, user_id);
    session.tier = standing.tier;
    session.trust_score = standing.trust_score;
    return session;
}

AuthSession open_session(Ctx& ctx, const OpenSessionInput& in) {
    // First: a sign-in the journal cannot file is refused before it leaves
    // any trace, as a wrong password would be.
    record_login_attempt(ctx, in.login_name, true, in.device.device_fp);
    best_effort(kLog, "last_login stamp", [&] { ctx.db().exec(kStampLogin, kClientVersion, in.user_id); });
    best_effort(kLog, "record_ip", [&] {
        ctx.runtime().upkeep.later([pool = ctx.db().shared_from_this(), url = ctx.settings().public_ip_url,
                                    user_id = in.user_id] { record_public_ip(pool, url, user_id); });
    });
    best_effort(kLog, "presence", [&] {
        const bool has_profile = best_effort(kLog, "user_profiles count", [&] {
                                     auto count = ctx.db().query_one(kCountProfiles, in.user_id);
                                     return count && count->i64(0) > 0;
                                 }).value_or(false);
        ctx.db().exec(has_profile ? kMarkProfileOnline : kInsertProfileOnline, in.user_id);
    });
    const auto warning =
        best_effort(kLog, "", [&] { return check_known_device(ctx, in.user_id, in.device); }).value_or(AtoWarning{});
    best_effort(kLog, "", [&] { recompute_bot_score(ctx, in.user_id); });

    AuthSession session = begin_session(ctx, in.user_id, in.display_name, in.nickname, in.locale);
    if (warning.any()) session.ato_warning = warning;
    return session;
}

namespace {

Nothing auth_save_session(Ctx& ctx, const Caller&, const SaveSessionArgs& r) {
    const StoredSession& session = r.session.session;
    if (trim_ws(session.token).empty()) fail("Token vide refusé par le Keychain");
    const std::string text = session.to_text();
    platform::require_secret_within(platform::SecretKind::Token, text);
    auto entry = open_session_entry(ctx);
    try {
        entry->set(text);
    } catch (const platform::CredentialError& e) {
        fail("Écriture Keychain : {}", e.what());
    }
    return nullptr;
}

std::optional<StoredSession> auth_load_session(Ctx& ctx, const Caller&, const NoArgs&) {
    auto entry = open_session_entry(ctx);
    std::optional<std::string> text;
    try {
        text = entry->get();
    } catch (const platform::CredentialError& e) {
        fail("Lecture Keychain : {}", e.what());
    }
    if (!text) return std::nullopt;
    StoredSession session;
    try {
        session = read_stored_session(parse_refusing_duplicates(*text));
    } catch (const StoredSessionError& e) {
        fail("Lecture session corrompue : {}", e.what());
    }
    const auto user_id = parse_user_id(session.user_id);
    if (!user_id) return session;
    if (!session_row_confirms(ctx, session.token, *user_id)) return std::nullopt;
    insert_session(ctx.sessions(), session.token, *user_id, session.display_name);
    store_session_row(ctx, session.token, *user_id);
    return session;
}

Nothing auth_clear_session(Ctx& ctx, const Caller&, const NoArgs&) {
    for (const auto& token : drain_sessions(ctx.sessions())) {
        if (trim_ws(token).empty()) continue;
        best_effort(kLog, "app_sessions delete", [&] { ctx.db().exec(kDeleteSessionRow, session_row_key(token)); });
    }
    auto entry = open_session_entry(ctx);
    try {
        entry->remove();
    } catch (const platform::CredentialError& e) {
        fail("Suppression Keychain : {}", e.what());
    }
    return nullptr;
}

}  // namespace

const ModuleDescriptor& sessions_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "auth_save_session", .fn = bind<auth_save_session>()},
        {.name = "auth_load_session", .fn = bind<auth_load_session>()},
        {.name = "auth_clear_session", .fn = bind<auth_clear_session>()},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_app_sessions_table", ensure_app_sessions_table}};
    static constexpr ModuleDescriptor kModule{"sessions", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
