#include "parties/party_share_inject.hpp"
#include "parties/party_membership.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_admission.hpp"
#include "parties/party_records.hpp"
#include "parties/party_tables.hpp"
#include "social/profile_columns.hpp"
#include "staff/sanctions.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"parties"};

constexpr const char* kOnlyHostCloses = "Seul le créateur de la partie peut la fermer.";

constexpr std::string_view kSelectHost = "SELECT host_user_id FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kLockHost = "SELECT host_user_id FROM group_parties WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kCloseParty = "UPDATE group_parties SET status = 'closed' WHERE id = ?";
constexpr std::string_view kDeleteAllMembers = "DELETE FROM group_party_members WHERE party_id = ?";
constexpr std::string_view kDeleteMember = "DELETE FROM group_party_members WHERE party_id = ? AND user_id = ?";
constexpr std::string_view kEndParty = "UPDATE group_parties SET status = 'ended' WHERE id = ?";
constexpr std::string_view kCancelOffers =
    "UPDATE party_transfer_offers SET status = 'cancelled', responded_at = NOW() WHERE party_id = ? AND status = "
    "'pending'";

// The party's access facts and its members in one statement (polled every
// few seconds): no row when the party does not exist, one row without member
// when it has none.
constexpr std::string_view kMembersHead = "SELECT ";
constexpr std::string_view kSelectMembersTail =
    ", m.user_id, u.username AS pseudo, COALESCE(NULLIF(TRIM(u.nickname), ''), u.username) AS nickname, "
    "(SELECT up.username_style FROM user_profiles up FORCE INDEX (idx_user_profiles_user) WHERE up.user_id = m.user_id "
    "ORDER BY up.updated_at DESC, "
    "up.id DESC LIMIT 1) AS username_style, u.avatar_url, DATE_FORMAT(m.joined_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "joined_ts FROM group_parties p LEFT JOIN (group_party_members m JOIN users u ON u.id = m.user_id) ON "
    "m.party_id = p.id WHERE p.id = ? ORDER BY (m.user_id = p.host_user_id) DESC, m.joined_at ASC";
constexpr std::string_view kSelectMembers = sql_join<kMembersHead, kPartyAccessColumns, kSelectMembersTail>;

// What the four commands need once the session is checked: the pool and
// the party tables.
struct PartyCall {
    std::int32_t caller;
    std::int64_t party_id;
};

PartyCall prepare_party_call(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    ctx.require_db();
    ensure_party_tables(ctx);
    return {me.user_id, r.party_id};
}

Nothing group_party_join(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto call = prepare_party_call(ctx, me, r);
    admit_party_member(ctx, call.party_id, call.caller);
    return nullptr;
}

// The host leaving closes the party and takes everyone out with him, in one
// transaction; anyone else leaves alone. A host that cannot be read counts
// as no party: the caller's own row goes.
Nothing group_party_leave(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto call = prepare_party_call(ctx, me, r);
    const auto host = best_effort(kLog, "party leave host lookup", [&]() -> std::optional<std::int32_t> {
                          const auto row = ctx.db().query_one(kSelectHost, call.party_id);
                          if (!row) return std::nullopt;
                          return i32_or(*row, "host_user_id");
                      }).value_or(std::nullopt);
    if (host && *host == call.caller) {
        db_transaction_step("UPDATE party close", [&] {
            auto tx = ctx.db().begin();
            tx->exec(kCloseParty, call.party_id);
            tx->exec(kDeleteAllMembers, call.party_id);
            tx.commit();
        });
        // The host's machine stops replaying the guests' input.
        stop_party_injection(ctx, call.party_id);
        return nullptr;
    }
    db_step("DELETE party member", [&] { ctx.db().exec(kDeleteMember, call.party_id, call.caller); });
    return nullptr;
}

// Ends the party. The host is read under the row lock, so a host transfer
// accepted at the same moment is either before the close or refused after
// it. Cancelling the pending offers is side work: a failure (the offers
// table not made yet) keeps the close.
Nothing group_party_close(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto call = prepare_party_call(ctx, me, r);
    const auto host = db_step("SELECT host", [&]() -> std::optional<std::int32_t> {
        const auto row = ctx.db().query_one(kSelectHost, call.party_id);
        if (!row) return std::nullopt;
        return i32_or(*row, "host_user_id");
    });
    if (!host) fail(kPartyNotFound);
    if (*host != call.caller) fail(kOnlyHostCloses);
    db_transaction_step("UPDATE close", [&] {
        auto tx = ctx.db().begin();
        const auto locked = tx->query_one(kLockHost, call.party_id);
        if (!locked) fail(kPartyNotFound);
        if (i32_or(*locked, "host_user_id") != call.caller) fail(kOnlyHostCloses);
        tx->exec(kEndParty, call.party_id);
        try {
            tx->exec(kCancelOffers, call.party_id);
        } catch (const db::DbError& e) {
            // A deadlock took the whole transaction with it: run it again.
            if (is_deadlock(e)) throw;
            kLog.warn("cancel transfer offers: {}", e.what());
        }
        tx.commit();
    });
    return nullptr;
}

struct PartyMemberEntry {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> nickname;
    std::optional<std::string> username_style;
    std::optional<std::string> avatar_url;
    bool is_host = false;
    bool is_admin = false;
    std::string joined_at;
};
constexpr std::string_view record_name(const PartyMemberEntry*) {
    return "PartyMemberEntry";
}
template <typename V, typename R>
requires same_record<R, PartyMemberEntry>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("nickname", r.nickname);
    v.field("username_style", r.username_style);
    v.field("avatar_url", r.avatar_url);
    v.field("is_host", r.is_host);
    v.field("is_admin", r.is_admin);
    v.field("joined_at", r.joined_at);
}

PartyMemberEntry member_of(const db::Row& row, std::int32_t host_id, const std::vector<std::int32_t>& admins) {
    const auto user_id = i32_or(row, "user_id");
    const bool is_host = host_id != 0 && user_id == host_id;
    const bool is_admin = is_host || std::find(admins.begin(), admins.end(), user_id) != admins.end();
    return PartyMemberEntry{user_id,
                            str_or(row, "pseudo"),
                            opt_str_or_none(row, "nickname"),
                            opt_str_or_none(row, "username_style"),
                            opt_str_or_none(row, "avatar_url"),
                            is_host,
                            is_admin,
                            str_or(row, "joined_ts")};
}

std::vector<PartyMemberEntry> group_party_members(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto call = prepare_party_call(ctx, me, r);
    ensure_username_style_column(ctx);
    const auto caller = call.caller;
    const auto rows = db_step("SELECT party head", [&] {
        return ctx.db().query(kSelectMembers, caller, caller, caller, caller, call.party_id);
    });
    if (rows.empty()) fail(kPartyNotFound);
    const auto facts = party_access_from_row(rows.front());
    require_party_access(facts, caller);
    const auto admins = parse_party_admin_ids(facts.admin_user_ids);
    std::vector<PartyMemberEntry> out;
    for (const auto& row : rows) {
        if (row.is_null("user_id")) continue;
        out.push_back(member_of(row, facts.host_user_id, admins));
    }
    return out;
}

}  // namespace

const ModuleDescriptor& party_membership_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_party_join", .fn = bind<group_party_join>(), .needs = Needs::Session},
        {.name = "group_party_leave", .fn = bind<group_party_leave>(), .needs = Needs::Session},
        {.name = "group_party_close", .fn = bind<group_party_close>(), .needs = Needs::Session},
        {.name = "group_party_members", .fn = bind<group_party_members>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"party_membership", kCommands};
    return kModule;
}

}  // namespace qzn
