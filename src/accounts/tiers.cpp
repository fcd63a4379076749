#include "accounts/tiers.hpp"

#include "core/db_steps.hpp"
#include "core/session.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr const char* kProbeColumn =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'users' "
    "AND COLUMN_NAME = ?";
constexpr const char* kProbeTierType =
    "SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'users' "
    "AND COLUMN_NAME = 'tier'";

// The tier column admits "owner" from the start: the owner promotion below
// writes it, and a three-value column would refuse it on a strict server.
constexpr const char* kAddTier =
    "ALTER TABLE users ADD COLUMN tier ENUM('normal','contributor','official','owner') NOT NULL DEFAULT 'normal'";
constexpr const char* kWidenTier =
    "ALTER TABLE users MODIFY COLUMN tier ENUM('normal','contributor','official','owner') NOT NULL DEFAULT "
    "'normal'";

struct ColumnStep {
    const char* name;
    const char* add_statement;
};

constexpr ColumnStep kColumns[] = {
    {"trust_score", "ALTER TABLE users ADD COLUMN trust_score TINYINT NOT NULL DEFAULT 50"},
    {"tier_comped", "ALTER TABLE users ADD COLUMN tier_comped TINYINT(1) NOT NULL DEFAULT 0"},
    {"verified", "ALTER TABLE users ADD COLUMN verified TINYINT(1) NOT NULL DEFAULT 0"},
    {"avatar_url", "ALTER TABLE users ADD COLUMN avatar_url VARCHAR(512) NULL"},
    {"last_city", "ALTER TABLE users ADD COLUMN last_city VARCHAR(128) NULL"},
    {"last_country", "ALTER TABLE users ADD COLUMN last_country VARCHAR(128) NULL"},
    {"last_country_code", "ALTER TABLE users ADD COLUMN last_country_code VARCHAR(8) NULL"},
};

constexpr const char* kPromoteOwner =
    "UPDATE users SET tier='owner', trust_score=100 WHERE LOWER(email) = ? AND tier = 'normal'";
constexpr const char* kSelectTierTrust = "SELECT tier, trust_score FROM users WHERE id = ? LIMIT 1";
constexpr const char* kSelectComped = "SELECT tier_comped FROM users WHERE id = ? LIMIT 1";
constexpr const char* kSelectVerified = "SELECT verified FROM users WHERE id = ? LIMIT 1";

bool read_flag(Ctx& ctx, const char* sql, std::int32_t user_id) {
    try {
        auto row = ctx.db().query_one(sql, user_id);
        return row && row->opt_bool(0).value_or(false);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void ensure_tier_columns(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    auto tier_type = db_step("tier introspect", [&] {
        auto row = conn->query_one(kProbeTierType);
        return row ? std::optional<std::string>(row->str(0)) : std::nullopt;
    });
    if (!tier_type) {
        db_step("ALTER users add tier", [&] { return conn->exec_text(kAddTier); });
    } else if (tier_type->find("'owner'") == std::string::npos) {
        db_step("ALTER users widen tier", [&] { return conn->exec_text(kWidenTier); });
    }
    for (const auto& column : kColumns) {
        auto count = db_step(fmt::format("{} introspect", column.name), [&] {
            auto row = conn->query_one(kProbeColumn, column.name);
            return row ? row->i64(0) : 0;
        });
        if (count == 0) {
            db_step(fmt::format("ALTER users add {}", column.name),
                    [&] { return conn->exec_text(column.add_statement); });
        }
    }
    const auto owner = db::owner_email();
    if (owner.empty()) return;
    db_step("owner promote", [&] { return conn->exec(kPromoteOwner, owner); });
}

TierTrust fetch_tier_trust(Ctx& ctx, std::int32_t user_id) {
    TierTrust out;
    try {
        auto row = ctx.db().query_one(kSelectTierTrust, user_id);
        if (!row) return out;
        if (auto tier = row->opt_str(0)) out.tier = *tier;
        if (auto trust = row->opt_i64(1)) out.trust_score = static_cast<std::int32_t>(static_cast<std::int8_t>(*trust));
    } catch (const std::exception&) {
        return TierTrust{};
    }
    return out;
}

bool fetch_tier_comped(Ctx& ctx, std::int32_t user_id) {
    return read_flag(ctx, kSelectComped, user_id);
}

bool fetch_verified(Ctx& ctx, std::int32_t user_id) {
    return read_flag(ctx, kSelectVerified, user_id);
}

namespace {

// Without a session the page shows the plain defaults rather than an error.
json me_tier(Ctx& ctx, const Args& a) {
    auto entry = session_lookup(ctx.sessions(), trim_ws(a.str("token")));
    if (!entry) return json::array({"normal", 50});
    ctx.db();
    auto tt = fetch_tier_trust(ctx, entry->user_id);
    return json::array({tt.tier, tt.trust_score});
}

}  // namespace

const ModuleDescriptor& tiers_module() {
    static constexpr CommandBinding kCommands[] = {
        {"me_tier", me_tier},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_tier_columns", ensure_tier_columns}};
    static constexpr ModuleDescriptor kModule{"tiers", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
