/*
 * Adds the late columns to the users table, keeps the owner tier on the owner's account, and reads
 * tier, trust and marks for other modules. ensure_tier_columns does this on one connection: the
 * column work goes through ensure_once, while the owner check runs on each call that has an owner
 * address configured. The readers turn missing rows and NULL values into defaults, and
 * read_tier_trust holds the decoding shared by the plain read here and the locked read of the
 * staff commands. The me_tier command sits on top of these readers and answers defaults to a
 * caller without a session.
 */
#include "accounts/tiers.hpp"

#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/sql_text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"tiers"};

// DATABASE() limits the probe to the connected schema, so a users table in another schema on the
// same server does not count. The result is 0 or 1.
constexpr std::string_view kProbeColumn =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'users' "
    "AND COLUMN_NAME = ?";
// COLUMN_TYPE is the full definition text, such as enum('normal','contributor','official'), which
// lets add_tier_columns look for a member inside it.
constexpr std::string_view kProbeTierType =
    "SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'users' "
    "AND COLUMN_NAME = 'tier'";

// The tier column admits "owner" from the start: the owner promotion below
// writes it, and a three-value column would refuse it on a strict server.
constexpr std::string_view kAddTier =
    "ALTER TABLE users ADD COLUMN tier ENUM('normal','contributor','official','owner') NOT NULL DEFAULT 'normal'";
// MODIFY replaces the whole column definition, so NOT NULL and the default are spelled out again;
// left out, they would be lost.
constexpr std::string_view kWidenTier =
    "ALTER TABLE users MODIFY COLUMN tier ENUM('normal','contributor','official','owner') NOT NULL DEFAULT "
    "'normal'";

// The name is bound into the probe and must equal the column its statement adds. With a mismatch
// the probe would keep answering 0 and the ALTER would be attempted again.
struct ColumnStep {
    std::string_view name;
    std::string_view add_statement;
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

constexpr std::string_view kPromoteOwnerHead = "UPDATE users SET tier='owner', trust_score=100 WHERE ";
// Limits the promotion to an account still at "normal". Once promoted, the row no longer matches,
// so repeated calls leave it alone, including a trust score changed since. The leading space
// separates it from the joined condition.
constexpr std::string_view kPromoteOwnerTail = " AND tier = 'normal'";
// The placeholders sit in the shared middle part and are bound as account id, then address, here
// and in the statement that takes the tier back.
constexpr std::string_view kPromoteOwner = sql_join<kPromoteOwnerHead, kSameOwnerCandidateSql, kPromoteOwnerTail>;
// Only the promotion above writes the owner tier (the staff's tier changes
// stop at official): an account whose address only looks like the owner's
// holds it from the promotions of older clients, which compared addresses
// under the column's collation. It was never the owner.
constexpr std::string_view kTakeBackOwnerTierHead = "UPDATE users SET tier='normal' WHERE ";
// Only a row holding the owner tier is reset; a lookalike account at contributor or official keeps
// its tier.
constexpr std::string_view kTakeBackOwnerTierTail = " AND tier = 'owner'";
constexpr std::string_view kTakeBackOwnerTier =
    sql_join<kTakeBackOwnerTierHead, kSameOwnerCandidateSql, kTakeBackOwnerTierTail>;
constexpr std::string_view kSelectTierTrust = "SELECT tier, trust_score FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectComped = "SELECT tier_comped FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectVerified = "SELECT verified FROM users WHERE id = ? LIMIT 1";

// False for a missing row, a NULL column or a read that yields nothing. The column name serves
// both as log label and as field looked up in the row, so it must be the column the statement
// selects.
bool read_flag(Ctx& ctx, std::string_view sql, std::string_view column, std::int32_t user_id) {
    return best_effort(kLog, fmt::format("{} read", column),
                       [&] {
                           auto row = ctx.db().query_one(sql, user_id);
                           return row && bool_or(*row, column);
                       })
        .value_or(false);
}

// The late columns themselves; a column another client added between the
// probe and the ALTER counts as added.
void add_tier_columns(db::Connection& conn) {
    // Three outcomes: no type found means the column is added, a type without 'owner' is widened,
    // and a type that has it is left alone.
    auto tier_type = db_step("tier introspect", [&] {
        auto row = conn.query_one(kProbeTierType);
        return row ? opt_str_or_none(*row, "COLUMN_TYPE") : std::nullopt;
    });
    if (!tier_type) {
        db_step("ALTER users add tier", [&] { exec_schema_change(conn, kAddTier); });
    } else if (tier_type->find("'owner'") == std::string::npos) {
        db_step("ALTER users widen tier", [&] { exec_online_change(conn, kWidenTier); });
    }
    // Each column is probed by itself, so a run that stopped halfway resumes where it left off: a
    // table that has only trust_score from this list gets the other six.
    for (const auto& column : kColumns) {
        auto count = db_step(fmt::format("{} introspect", column.name), [&] {
            auto row = conn.query_one(kProbeColumn, column.name);
            return row ? row->i64(0) : 0;
        });
        if (count == 0) {
            db_step(fmt::format("ALTER users add {}", column.name),
                    [&] { exec_schema_change(conn, column.add_statement); });
        }
    }
}

}  // namespace

void ensure_tier_columns(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    // Only this lambda is limited to one run; the owner steps below it repeat on every call.
    ensure_once(ctx, "tier_columns", [&] { add_tier_columns(*conn); });
    const auto& owner = ctx.settings().owner_email;
    // With no owner address configured, nobody is promoted and no owner tier is taken back.
    if (owner.empty()) return;
    // The candidates can include accounts whose address merely resembles the owner's. is_owner
    // separates the two cases: promote the real one, reset the others.
    const auto candidates = db_step("owner promote", [&] { return owner_address_candidates(*conn, owner); });
    for (const auto& account : candidates) {
        if (account.is_owner) {
            db_step("owner promote", [&] { return conn->exec(kPromoteOwner, account.user_id, account.email); });
            continue;
        }
        // The affected row count keeps the log quiet: the warning appears only when an account
        // really lost the tier, not on each later call.
        const auto taken_back = db_step("owner tier bootstrap", [&] {
            return conn->exec(kTakeBackOwnerTier, account.user_id, account.email).affected_rows;
        });
        if (taken_back > 0)
            kLog.warn("owner tier taken back from account {}: its address only looks like the owner's",
                      account.user_id);
    }
}

// Starts from the struct defaults and overrides what the row provides, so a NULL tier beside a
// trust of 80 reads as "normal" with 80.
TierTrust read_tier_trust(const db::Row& row) {
    TierTrust out;
    out.tier = str_or(row, "tier", out.tier);
    // The column is a TINYINT: the value is read as the signed byte it is.
    if (auto trust = opt_i64_or_none(row, "trust_score")) {
        out.trust_score = static_cast<std::int32_t>(static_cast<std::int8_t>(*trust));
    }
    return out;
}

TierTrust fetch_tier_trust(Ctx& ctx, std::int32_t user_id) {
    // check_read is used here while the flags go through best_effort: a server that is down must
    // surface, or an official account would pass for a normal one.
    return check_read(kLog, "tier read",
                      [&] {
                          auto row = ctx.db().query_one(kSelectTierTrust, user_id);
                          return row ? read_tier_trust(*row) : TierTrust{};
                      })
        .value_or(TierTrust{});
}

bool fetch_tier_comped(Ctx& ctx, std::int32_t user_id) {
    return read_flag(ctx, kSelectComped, "tier_comped", user_id);
}

bool fetch_verified(Ctx& ctx, std::int32_t user_id) {
    return read_flag(ctx, kSelectVerified, "verified", user_id);
}

namespace {

struct TierOfMeArgs {
    SessionToken token;
};
constexpr std::string_view record_name(const TierOfMeArgs*) {
    return "TierOfMeArgs";
}
template <typename V, typename R>
requires same_record<R, TierOfMeArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

// The caller's tier and trust score, as the pair [tier, trust].
struct TierStanding {
    std::string tier;
    std::int32_t trust_score = 0;
};
constexpr std::string_view record_name(const TierStanding*) {
    return "TierStanding";
}
// Sends the reply as an array, which makes the order of the fields in visit part of the interface:
// tier first, trust second.
constexpr bool array_reply_form(const TierStanding*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, TierStanding>
void visit(V& v, R& r) {
    v.field("tier", r.tier);
    v.field("trust_score", r.trust_score);
}

// Without a session the page shows the plain defaults rather than an error.
TierStanding me_tier(Ctx& ctx, const Caller&, const TierOfMeArgs& r) {
    const auto user_id = session_user(ctx, r.token);
    // These literals repeat the TierTrust defaults and the column defaults; change them together,
    // or signed-out and new accounts will show different values.
    if (!user_id) return TierStanding{"normal", 50};
    ctx.require_db();
    auto tt = fetch_tier_trust(ctx, *user_id);
    return TierStanding{tt.tier, tt.trust_score};
}

}  // namespace

const ModuleDescriptor& tiers_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "me_tier", .fn = bind<me_tier>()},
    };
    // Also offers the column work as a named schema step, besides the direct calls from other
    // modules.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_tier_columns", ensure_tier_columns}};
    static constexpr ModuleDescriptor kModule{"tiers", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
