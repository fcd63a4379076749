/*
 * Hands a party from its host to another member by way of an offer row that starts pending and
 * ends accepted, declined or cancelled. Making an offer locks the party, closes its pending offers
 * and inserts the new one; the target finds it in his inbox and answers it, or the sender
 * withdraws it. Answers and withdrawals first read the offer without a lock, to choose the refusal
 * text, then write only if it is still pending, so the first of two competing changes wins.
 * Accepting also needs a transaction, because host and status must change together; both
 * transactions lock the party row first.
 */
#include "parties/party_transfers.hpp"

#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "parties/party_tables.hpp"

namespace qzn {

namespace {

constexpr const char* kOfferAlreadyHandled = "Cette offre a déjà été traitée.";
// One text for two cases: the read behind a withdrawal filters on pending, so it cannot tell a
// missing offer from a handled one.
constexpr const char* kOfferGoneOrHandled = "Offre introuvable ou déjà traitée.";
constexpr const char* kTargetNotInParty = "Le joueur cible n'est pas dans la partie.";
constexpr const char* kHostChanged = "L'host a changé entre temps — offre obsolète.";

// The party row stays locked from the checks to the new offer, so that two
// offers at once leave one pending.
constexpr std::string_view kLockTransferParty =
    "SELECT host_user_id, title, status FROM group_parties WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kCountMember = "SELECT COUNT(*) FROM group_party_members WHERE party_id = ? AND user_id = ?";
// Selects by party alone, whoever sent the offer, so one left by a former host is closed too.
constexpr std::string_view kCancelOlder =
    "UPDATE party_transfer_offers SET status = 'cancelled', responded_at = NOW() WHERE party_id = ? AND status = "
    "'pending'";
constexpr std::string_view kInsertOffer =
    "INSERT INTO party_transfer_offers (party_id, from_user_id, to_user_id, status) VALUES (?, ?, ?, 'pending')";
constexpr std::string_view kUsername = "SELECT username FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kOfferCreatedAt =
    "SELECT DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM party_transfer_offers WHERE id = ? LIMIT 1";

constexpr std::string_view kReadOffer =
    "SELECT party_id, from_user_id, to_user_id, status FROM party_transfer_offers WHERE id = ? LIMIT 1";
constexpr std::string_view kLockTransferPartyRow = "SELECT id FROM group_parties WHERE id = ? FOR UPDATE";
// The locking read sees the latest committed status, and gives no row once the offer is handled.
constexpr std::string_view kLockPendingOffer =
    "SELECT id FROM party_transfer_offers WHERE id = ? AND status = 'pending' FOR UPDATE";
// The only guard that matters across clients: the host changes only while it
// is still the offer's sender.
constexpr std::string_view kChangeHost = "UPDATE group_parties SET host_user_id = ? WHERE id = ? AND host_user_id = ?";
// Changes of status are conditional on the offer being pending still.
constexpr std::string_view kSetStatus =
    "UPDATE party_transfer_offers SET status = ?, responded_at = NOW() WHERE id = ? AND status = 'pending'";
constexpr std::string_view kPendingSender =
    "SELECT from_user_id FROM party_transfer_offers WHERE id = ? AND status = 'pending' LIMIT 1";

// The inner joins drop an offer whose party or sender no longer exists. The id settles the order
// of offers made in the same second.
constexpr std::string_view kInbox =
    "SELECT o.id, o.party_id, p.title AS party_title, o.from_user_id, uf.username AS from_pseudo, o.to_user_id, "
    "o.status, DATE_FORMAT(o.created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM party_transfer_offers o JOIN "
    "group_parties p ON p.id = o.party_id JOIN users uf ON uf.id = o.from_user_id WHERE o.to_user_id = ? AND "
    "o.status = 'pending' AND p.status <> 'ended' ORDER BY o.created_at DESC, o.id DESC LIMIT 50";

// Filled by position in two places below: keep the order of the members in step with both, as
// neighbours of compatible types would swap silently.
struct TransferOffer {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::string party_title;
    std::int32_t from_user_id = 0;
    std::string from_pseudo;
    std::int32_t to_user_id = 0;
    std::string status;
    // Empty when a new offer's time could not be read back.
    std::string created_at;
};
constexpr std::string_view record_name(const TransferOffer*) {
    return "TransferOffer";
}
// The requires clause is what separates this template from the two other visits below, which have
// the same signature. The keys are separate from the member names: snake_case here, camelCase in
// the arguments.
template <typename V, typename R>
requires same_record<R, TransferOffer>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("party_title", r.party_title);
    v.field("from_user_id", r.from_user_id);
    v.field("from_pseudo", r.from_pseudo);
    v.field("to_user_id", r.to_user_id);
    v.field("status", r.status);
    v.field("created_at", r.created_at);
}

// Carries no sender: the offer is always made in the name of the session's user.
struct TransferOfferArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::int32_t to_user_id = 0;
};
constexpr std::string_view record_name(const TransferOfferArgs*) {
    return "TransferOfferArgs";
}
template <typename V, typename R>
requires same_record<R, TransferOfferArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("toUserId", r.to_user_id);
}

struct TransferRespondArgs {
    SessionToken token;
    std::int64_t offer_id = 0;
    bool accept = false;
};
constexpr std::string_view record_name(const TransferRespondArgs*) {
    return "TransferRespondArgs";
}
template <typename V, typename R>
requires same_record<R, TransferRespondArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("offerId", r.offer_id);
    v.field("accept", r.accept);
}

struct TransferCancelArgs {
    SessionToken token;
    std::int64_t offer_id = 0;
};
constexpr std::string_view record_name(const TransferCancelArgs*) {
    return "TransferCancelArgs";
}
template <typename V, typename R>
requires same_record<R, TransferCancelArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("offerId", r.offer_id);
}

// Takes a connection rather than the context, so that the count runs inside the transaction of
// whoever calls it.
bool is_member_row(db::Connection& conn, std::int64_t party_id, std::int32_t user_id) {
    auto row = conn.query_one(kCountMember, party_id, user_id);
    return row && row->i64(0) > 0;
}

// A text read by a statement whose failure only leaves the text empty.
template <typename... T>
std::string text_or_empty(Ctx& ctx, std::string_view label, std::string_view sql, std::string_view column,
                          T&&... values) {
    // A missing row gives an empty text as well, so the caller cannot tell it from a failure.
    return best_effort(kDbLog, label,
                       [&] {
                           auto row = ctx.db().query_one(sql, std::forward<T>(values)...);
                           return row ? str_or(*row, column) : std::string();
                       })
        .value_or(std::string());
}

TransferOffer group_party_transfer_offer(Ctx& ctx, const Caller& me, const TransferOfferArgs& r) {
    const auto party_id = r.party_id;
    const auto to_user_id = r.to_user_id;
    const auto uid = me.user_id;
    ctx.require_db();
    require_target_account(ctx, to_user_id);
    // Tables are ensured before the transaction begins: in MySQL a CREATE TABLE commits
    // implicitly, which would release the party's lock halfway.
    ensure_party_tables(ctx);
    ensure_transfer_offers_table(ctx);
    // Declared outside because the transaction step hands back only the offer's id.
    std::string title;
    const auto offer_id = db_transaction_step("INSERT offer", [&] {
        auto tx = ctx.db().begin();
        auto party = db_step("SELECT party", [&] { return tx->query_one(kLockTransferParty, party_id); });
        if (!party) fail(kPartyNotFound);
        const auto host = i32_or(*party, "host_user_id");
        // Checked under the lock, so the host cannot change between this test and the insert.
        if (host != uid) fail("Seul le créateur de la partie peut transférer.");
        if (str_or(*party, "status") == "ended") fail("Cette partie est terminée.");
        if (to_user_id == host) fail("Tu es déjà host.");
        const auto member =
            check_read(kDbLog, "transfer target membership", [&] { return is_member_row(*tx, party_id, to_user_id); });
        // A membership read that failed has no value and counts as not a member: in doubt, no
        // offer is made.
        if (!member.value_or(false)) fail(kTargetNotInParty);
        title = str_or(*party, "title");
        // Must come before the insert: it picks by party and status only, so run afterwards it
        // would cancel the new offer too.
        tx->exec(kCancelOlder, party_id);
        const auto id = static_cast<std::int64_t>(tx->exec(kInsertOffer, party_id, uid, to_user_id).last_insert_id);
        tx.commit();
        return id;
    });
    // Read after the commit, for display only: the offer stands even if the name or the time comes
    // back empty.
    auto pseudo = text_or_empty(ctx, "transfer sender name", kUsername, "username", uid);
    auto created_at = text_or_empty(ctx, "transfer offer time", kOfferCreatedAt, "ts", offer_id);
    return TransferOffer{offer_id,          party_id,   std::move(title), uid,
                         std::move(pseudo), to_user_id, "pending",        std::move(created_at)};
}

// The row passed in was read without a lock, so only its party and sender are used; its status is
// tested again here.
void accept_offer(Ctx& ctx, std::int64_t offer_id, const db::Row& offer, std::int32_t uid) {
    const auto party_id = i64_or(offer, "party_id");
    const auto from_user_id = i32_or(offer, "from_user_id");
    db_transaction_step("UPDATE host", [&] {
        auto tx = ctx.db().begin();
        // The party first, as every party write locks it.
        tx->query(kLockTransferPartyRow, party_id);
        // Declining and withdrawing do not lock the party, so this row lock is what holds them
        // back; after the commit they find nothing pending.
        if (!tx->query_one(kLockPendingOffer, offer_id)) fail(kOfferAlreadyHandled);
        // A member who left meanwhile cannot take the party over.
        if (!is_member_row(*tx, party_id, uid)) fail(kTargetNotInParty);
        // For an offer from 7 to 9, the update matches only while 7 is host. If 12 has become host
        // it changes no row, and the failure leaves before the commit. Sender and target differ,
        // since nobody can make an offer to himself, so a matched row is a changed row.
        if (tx->exec(kChangeHost, uid, party_id, from_user_id).affected_rows == 0) fail(kHostChanged);
        // The count needs no test: the offer was locked as pending above.
        tx->exec(kSetStatus, "accepted", offer_id);
        tx.commit();
    });
}

Nothing group_party_transfer_respond(Ctx& ctx, const Caller& me, const TransferRespondArgs& r) {
    const auto offer_id = r.offer_id;
    const bool accept = r.accept;
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_party_tables(ctx);
    ensure_transfer_offers_table(ctx);
    auto offer = db_step("SELECT offer", [&] { return ctx.db().query_one(kReadOffer, offer_id); });
    if (!offer) fail("Offre introuvable.");
    // Tested before the status, so that a stranger to the offer does not learn whether it was
    // handled.
    if (i32_or(*offer, "to_user_id") != uid) fail("Cette offre ne t'est pas adressée.");
    if (str_or(*offer, "status") != "pending") fail(kOfferAlreadyHandled);
    if (accept) {
        accept_offer(ctx, offer_id, *offer, uid);
        return nullptr;
    }
    // Declining touches one row, so the conditional update is enough without a transaction.
    const auto changed =
        db_step("UPDATE offer declined", [&] { return ctx.db().exec(kSetStatus, "declined", offer_id).affected_rows; });
    // Zero rows means that the offer was handled between the read and this update.
    if (changed == 0) fail(kOfferAlreadyHandled);
    return nullptr;
}

Nothing group_party_transfer_cancel(Ctx& ctx, const Caller& me, const TransferCancelArgs& r) {
    const auto offer_id = r.offer_id;
    const auto uid = me.user_id;
    ctx.require_db();
    // Only the offers table is used here, so the party tables are not ensured.
    ensure_transfer_offers_table(ctx);
    auto offer = db_step("SELECT offer", [&] { return ctx.db().query_one(kPendingSender, offer_id); });
    if (!offer) fail(kOfferGoneOrHandled);
    // Compares with the offer's sender, not the current host: a sender who has since lost the
    // party can still withdraw.
    if (i32_or(*offer, "from_user_id") != uid) fail("Seul l'émetteur de l'offre peut l'annuler.");
    const auto changed =
        db_step("UPDATE cancel", [&] { return ctx.db().exec(kSetStatus, "cancelled", offer_id).affected_rows; });
    if (changed == 0) fail(kOfferGoneOrHandled);
    return nullptr;
}

std::vector<TransferOffer> group_party_transfer_inbox(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_party_tables(ctx);
    ensure_transfer_offers_table(ctx);
    const auto rows = db_step("SELECT inbox", [&] { return ctx.db().query(kInbox, uid); });
    std::vector<TransferOffer> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        // The fallback status matches the query, which lets only pending offers through.
        out.push_back(TransferOffer{i64_or(row, "id"), i64_or(row, "party_id"), str_or(row, "party_title"),
                                    i32_or(row, "from_user_id"), str_or(row, "from_pseudo"), i32_or(row, "to_user_id"),
                                    str_or(row, "status", "pending"), str_or(row, "ts")});
    }
    return out;
}

}  // namespace

// The tables are static because the descriptor is returned by reference and must outlive the call.
const ModuleDescriptor& party_transfers_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_party_transfer_offer", .fn = bind<group_party_transfer_offer>(), .needs = Needs::Session},
        {.name = "group_party_transfer_respond", .fn = bind<group_party_transfer_respond>(), .needs = Needs::Session},
        {.name = "group_party_transfer_cancel", .fn = bind<group_party_transfer_cancel>(), .needs = Needs::Session},
        {.name = "group_party_transfer_inbox", .fn = bind<group_party_transfer_inbox>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_transfer_offers_table", ensure_transfer_offers_table}};
    static constexpr ModuleDescriptor kModule{"party_transfers", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
