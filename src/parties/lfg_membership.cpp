/*
 * Serves three session commands that browse, join and leave looking-for-group listings. Browsing
 * is a single read whose rows become `LfgListing` records. Joining and leaving share one
 * preparation step, then each runs a transaction that first locks the listing row, so changes to
 * one listing wait for each other. Membership rows hold the occupancy: free places are worked out
 * from their count and not stored. Statement failures inside a transaction pass through `tx_step`,
 * which separates deadlocks, to be run again, from errors to be answered.
 */
#include "parties/lfg_membership.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "parties/lfg_listings.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"lfg"};

constexpr const char* kInvalidListing = "Annonce invalide";
constexpr const char* kListingGone = "Annonce introuvable ou fermée";
constexpr const char* kListingFull = "Cette annonce est complète";

// Formatted into the SQL text when the string is built, so the caller's id stays the one bound
// value. The limit applies to listings before the joins, and full listings count towards it
// because the query does not filter on room.
constexpr int kListLimit = 200;

// The 200 newest open listings whose host still has an account are picked
// first through (status, created_at); only those rows then read their host,
// the host's newest profile row (through the profile's user index) and their
// two member counts. Bound: the caller.
const std::string kSelectOpenListings = fmt::format(
    "SELECT l.id, l.host_user_id, l.game, l.mode, l.roles, l.`rank`, l.region, l.languages, l.voice_required, "
    "l.slots_total, l.description, UNIX_TIMESTAMP(l.created_at) * 1000 AS created_ms, u.pseudo AS host_pseudo, "
    "up.avatar_url AS host_avatar, (SELECT COUNT(*) FROM lfg_members m WHERE m.listing_id = l.id) AS member_count, "
    "(SELECT COUNT(*) FROM lfg_members m2 WHERE m2.listing_id = l.id AND m2.user_id = ?) AS i_joined "
    "FROM (SELECT pl.id FROM lfg_listings pl JOIN users pu ON pu.id = pl.host_user_id WHERE pl.status = 'open' "
    "ORDER BY pl.created_at DESC, pl.id DESC LIMIT {}) picked JOIN lfg_listings l ON l.id = picked.id "
    "JOIN users u ON u.id = l.host_user_id{} ORDER BY l.created_at DESC, l.id DESC",
    kListLimit, kNewestProfileJoin);

// Joins and the host's leave queue on the listing row: a join sees the
// listing's last state, so racing joins never pass the size and a join never
// lands on a listing its host has just closed.
constexpr std::string_view kLockListing =
    "SELECT host_user_id, slots_total, status FROM lfg_listings WHERE id = ? LIMIT 1 FOR UPDATE";
// A plain read that takes no lock itself. It has to follow `kLockListing` in the same transaction:
// a count taken before the lock could miss the member added by the join that held it.
constexpr std::string_view kCountMembers = "SELECT COUNT(*) FROM lfg_members WHERE listing_id = ?";
// IGNORE turns a duplicate-key error into a skipped row, so a pair already stored under a unique
// key does not make the join fail.
constexpr std::string_view kInsertMember = "INSERT IGNORE INTO lfg_members (listing_id, user_id) VALUES (?, ?)";
constexpr std::string_view kCloseListing = "UPDATE lfg_listings SET status = 'closed' WHERE id = ?";
constexpr std::string_view kDeleteAllMembers = "DELETE FROM lfg_members WHERE listing_id = ?";
constexpr std::string_view kDeleteMember = "DELETE FROM lfg_members WHERE listing_id = ? AND user_id = ?";

// Runs one statement of a transaction: a deadlock goes up so that the whole
// transaction runs again; any other failure answers "{label}: {cause}".
template <typename Fn>
auto tx_step(std::string_view label, Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const db::DbError& e) {
        // The bare rethrow keeps the original exception, so the step around the transaction can
        // still recognise a deadlock. Turning it into a labelled failure here would lose the
        // rerun.
        if (is_deadlock(e)) throw;
        fail_db_step(label, e);
    }
}

// Judges the form of the id, not its existence. A well-formed id without a row passes: a join then
// answers `kListingGone`, while a leave deletes nothing and succeeds.
std::int64_t parse_listing_id(const std::string& text) {
    const auto id = parse_decimal_i64(text);
    if (!id) fail(kInvalidListing);
    return *id;
}

std::vector<std::string> split_commas(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // `<=` lets the loop visit the empty piece after a trailing comma, and `start = end + 1` then
    // passes the size and ends it. For "a,,b " the pieces are "a", "" and "b", and the result is
    // {"a", "b"}; an empty text gives an empty list.
    while (start <= text.size()) {
        auto end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        const auto piece = trim_ws(text.substr(start, end - start));
        if (!piece.empty()) out.emplace_back(piece);
        start = end + 1;
    }
    return out;
}

// One open listing; the ids travel as texts.
struct LfgListing {
    std::string id;
    std::string game;
    std::string mode;
    std::string host_user_id;
    std::string host_pseudo;
    std::optional<std::string> host_avatar_url;
    std::vector<std::string> roles;
    std::string rank;
    std::string region;
    std::vector<std::string> languages;
    bool voice_required = false;
    // Derived for each read from the size and the member count, never below zero.
    std::int64_t slots_open = 0;
    std::int32_t slots_total = 0;
    std::string description;
    // Milliseconds since the Unix epoch; the query multiplies `UNIX_TIMESTAMP` by 1000.
    std::int64_t created_at = 0;
    bool joined = false;
};
constexpr std::string_view record_name(const LfgListing*) {
    return "LfgListing";
}
template <typename V, typename R>
requires same_record<R, LfgListing>
void visit(V& v, R& r) {
    // The quoted names are what the visitor receives, so renaming a member leaves them unchanged
    // while editing a string changes the record's outward shape.
    v.field("id", r.id);
    v.field("game", r.game);
    v.field("mode", r.mode);
    v.field("host_user_id", r.host_user_id);
    v.field("host_pseudo", r.host_pseudo);
    v.field("host_avatar_url", r.host_avatar_url);
    v.field("roles", r.roles);
    v.field("rank", r.rank);
    v.field("region", r.region);
    v.field("languages", r.languages);
    v.field("voice_required", r.voice_required);
    v.field("slots_open", r.slots_open);
    v.field("slots_total", r.slots_total);
    v.field("description", r.description);
    v.field("created_at", r.created_at);
    v.field("joined", r.joined);
}

LfgListing listing_of(const db::Row& row) {
    // The size and the count are read first because the free places need both: 5 places with 3
    // members leave 2, and 5 places with 6 members give 0 through the `max` instead of -1.
    const auto slots_total = i32_or(row, "slots_total", 5);
    const auto members = i64_or(row, "member_count");
    // The values are matched to the fields by position. Many neighbours are strings, so a swap
    // here or in the struct would still compile and put texts under the wrong names. The column
    // names must follow the aliases of `kSelectOpenListings`.
    return LfgListing{std::to_string(i64_or(row, "id")),
                      str_or(row, "game"),
                      str_or(row, "mode"),
                      std::to_string(i32_or(row, "host_user_id")),
                      str_or(row, "host_pseudo"),
                      opt_str_or_none(row, "host_avatar"),
                      split_commas(str_or(row, "roles")),
                      str_or(row, "rank", "casu"),
                      str_or(row, "region", "EU-West"),
                      split_commas(str_or(row, "languages")),
                      bool_or(row, "voice_required"),
                      std::max<std::int64_t>(slots_total - members, 0),
                      slots_total,
                      str_or(row, "description"),
                      i64_or(row, "created_ms"),
                      i64_or(row, "i_joined") > 0};
}

std::vector<LfgListing> lfg_list(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_lfg_tables(ctx);
    const auto rows = db_step("lfg_list select", [&] { return ctx.db().query(kSelectOpenListings, caller); });
    std::vector<LfgListing> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(listing_of(row));
    return out;
}

// The caller and the listing of a join or a leave: the token is judged
// before the listing id, and the id before any database work.
struct ListingCall {
    // `lfg_join` and `lfg_leave` unpack these two by position, so their order matters.
    std::int32_t caller = 0;
    std::int64_t listing_id = 0;
};

struct LfgListingArgs {
    SessionToken token;
    std::string listing_id;
};
constexpr std::string_view record_name(const LfgListingArgs*) {
    return "LfgListingArgs";
}
template <typename V, typename R>
requires same_record<R, LfgListingArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("listingId", r.listing_id);
}

// The listing id is read with the token and judged after the session.
ListingCall listing_call(Ctx& ctx, const Caller& me, const LfgListingArgs& r) {
    const auto caller = me.user_id;
    const auto listing_id = parse_listing_id(r.listing_id);
    ctx.require_db();
    // MySQL commits implicitly at CREATE TABLE, so the tables are ensured here, ahead of the
    // transactions that join and leave open.
    ensure_lfg_tables(ctx);
    return {caller, listing_id};
}

// Works in a fixed order: lock the listing, check that it is open, write the count guard, count
// the members, compare with the size, insert, commit. The lock is held up to the commit, so the
// count stays true for the insert that relies on it.
Nothing lfg_join(Ctx& ctx, const Caller& me, const LfgListingArgs& r) {
    const auto [caller, listing_id] = listing_call(ctx, me, r);
    ensure_count_guards(ctx);
    db_transaction_step("lfg_join check", [&] {
        // Begun inside the lambda, so a rerun after a deadlock starts a new transaction and reads
        // the listing afresh.
        auto tx = ctx.db().begin();
        const auto listing = tx_step("lfg_join check", [&] { return tx->query_one(kLockListing, listing_id); });
        if (!listing || str_or(*listing, "status") != "open") fail(kListingGone);
        write_count_guard(*tx, "lfg_slots", listing_id);
        const auto members = tx_step("lfg_join check", [&] {
            const auto row = tx->query_one(kCountMembers, listing_id);
            return row ? row->i64(0) : 0;
        });
        // Tested before the insert, hence `>=`: with 5 places, 4 members let the caller in as the
        // fifth, and 5 members refuse.
        if (members >= i32_or(*listing, "slots_total")) fail(kListingFull);
        tx_step("lfg_join insert", [&] { tx->exec(kInsertMember, listing_id, caller); });
        tx.commit();
    });
    return nullptr;
}

// The caller's id against the host's chooses the effect: the host closes the listing and empties
// it, while another caller removes just their own row. Leaving a listing one is not in deletes
// nothing and still succeeds, so the command can be repeated.
Nothing lfg_leave(Ctx& ctx, const Caller& me, const LfgListingArgs& r) {
    const auto [caller, listing_id] = listing_call(ctx, me, r);
    db_transaction_step("lfg_leave host", [&] {
        auto tx = ctx.db().begin();
        const auto listing = tx_step("lfg_leave host", [&] { return tx->query_one(kLockListing, listing_id); });
        // A missing listing takes the other branch, which also clears a membership row left
        // without its listing.
        if (listing && i32_or(*listing, "host_user_id") == caller) {
            // The closing and the purge share one commit, so other connections do not see
            // committed data with the listing closed but its members still there.
            tx_step("lfg_leave close", [&] { tx->exec(kCloseListing, listing_id); });
            tx_step("lfg_leave purge", [&] { tx->exec(kDeleteAllMembers, listing_id); });
        } else {
            tx_step("lfg_leave delete", [&] { tx->exec(kDeleteMember, listing_id, caller); });
        }
        tx.commit();
    });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& lfg_membership_module() {
    // Static because the descriptor refers to this table and the function returns a reference;
    // both must outlive the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "lfg_list", .fn = bind<lfg_list>(), .needs = Needs::Session},
        {.name = "lfg_join", .fn = bind<lfg_join>(), .needs = Needs::Session},
        {.name = "lfg_leave", .fn = bind<lfg_leave>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"lfg_membership", kCommands};
    return kModule;
}

}  // namespace qzn
