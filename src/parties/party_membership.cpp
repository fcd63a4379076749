#include "parties/party_share_inject.hpp"
#include "parties/party_membership.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_admission.hpp"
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
    "(SELECT up.username_style FROM user_profiles up WHERE up.user_id = m.user_id ORDER BY up.updated_at DESC, "
    "up.id DESC LIMIT 1) AS username_style, u.avatar_url, DATE_FORMAT(m.joined_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "joined_ts FROM group_parties p LEFT JOIN (group_party_members m JOIN users u ON u.id = m.user_id) ON "
    "m.party_id = p.id WHERE p.id = ? ORDER BY (m.user_id = p.host_user_id) DESC, m.joined_at ASC";
constexpr std::string_view kSelectMembers = sql_join<kMembersHead, kPartyAccessColumns, kSelectMembersTail>;

// The opening of the four commands: the arguments, the session, the pool and
// the party tables.
struct PartyCall {
    std::int32_t caller;
    std::int64_t party_id;
};

PartyCall open_party_call(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    ensure_party_tables(ctx);
    return {caller, party_id};
}

json group_party_join(Ctx& ctx, const Args& a) {
    const auto call = open_party_call(ctx, a);
    admit_party_member(ctx, call.party_id, call.caller);
    return nullptr;
}

// The host leaving closes the party and takes everyone out with him, in one
// transaction; anyone else leaves alone. A host that cannot be read counts
// as no party: the caller's own row goes.
json group_party_leave(Ctx& ctx, const Args& a) {
    const auto call = open_party_call(ctx, a);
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
json group_party_close(Ctx& ctx, const Args& a) {
    const auto call = open_party_call(ctx, a);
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

json member_row_json(const db::Row& row, std::int32_t host_id, const std::vector<std::int32_t>& admins) {
    const auto user_id = i32_or(row, "user_id");
    const bool is_host = host_id != 0 && user_id == host_id;
    const bool is_admin = is_host || std::find(admins.begin(), admins.end(), user_id) != admins.end();
    return json{
        {"user_id", user_id},
        {"pseudo", str_or(row, "pseudo")},
        {"nickname", text_or_null(row, "nickname")},
        {"username_style", text_or_null(row, "username_style")},
        {"avatar_url", text_or_null(row, "avatar_url")},
        {"is_host", is_host},
        {"is_admin", is_admin},
        {"joined_at", str_or(row, "joined_ts")},
    };
}

json group_party_members(Ctx& ctx, const Args& a) {
    const auto call = open_party_call(ctx, a);
    ensure_username_style_column(ctx);
    const auto caller = call.caller;
    const auto rows = db_step("SELECT party head", [&] {
        return ctx.db().query(kSelectMembers, caller, caller, caller, caller, call.party_id);
    });
    if (rows.empty()) fail(kPartyNotFound);
    const auto facts = party_access_from_row(rows.front());
    require_party_access(facts, caller);
    const auto admins = parse_party_admin_ids(facts.admin_user_ids);
    json out = json::array();
    for (const auto& row : rows) {
        if (row.is_null("user_id")) continue;
        out.push_back(member_row_json(row, facts.host_user_id, admins));
    }
    return out;
}

}  // namespace

const ModuleDescriptor& party_membership_module() {
    static constexpr CommandBinding kCommands[] = {
        {"group_party_join", group_party_join},
        {"group_party_leave", group_party_leave},
        {"group_party_close", group_party_close},
        {"group_party_members", group_party_members},
    };
    static constexpr ModuleDescriptor kModule{"party_membership", kCommands};
    return kModule;
}

}  // namespace qzn
