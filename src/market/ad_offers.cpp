/*
 * Runs the session commands on sponsorship offers: staff create, edit, pause and list them, while
 * streamers browse, join, configure, report events and read their earnings. Each command ensures
 * the tables exist, checks the caller or the input where it has rules, then runs the SQL constants
 * declared at the top. An event is accepted only through an enabled opt-in to an active offer
 * inside its window, so joining comes before placement and events. Enabling and recording lock a
 * row first and count afterwards in the same transaction, so concurrent calls are counted one
 * after the other.
 */
#include "market/ad_offers.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>

#include "accounts/access.hpp"
#include "accounts/tiers.hpp"
#include "core/args.hpp"
#include "core/count_guards.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "market/ad_offer_store.hpp"
#include "market/ad_store.hpp"

namespace qzn {

namespace {

// --- Staff administration ---------------------------------------------------

constexpr std::string_view kInsertOffer =
    "INSERT INTO ad_offers (title, advertiser_name, category, creative_url, landing_url, rate_view_cents, "
    "rate_pass_cents, share_pct, min_tier, daily_cap_per_streamer, starts_at, ends_at, status, created_by) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'active', ?)";
// The status and creator are left out, so an edit neither resumes a paused offer nor changes who
// made it. The id is the last placeholder.
constexpr std::string_view kUpdateOffer =
    "UPDATE ad_offers SET title = ?, advertiser_name = ?, category = ?, creative_url = ?, landing_url = ?, "
    "rate_view_cents = ?, rate_pass_cents = ?, share_pct = ?, min_tier = ?, daily_cap_per_streamer = ?, "
    "starts_at = ?, ends_at = ? WHERE id = ?";
constexpr std::string_view kSetOfferStatus = "UPDATE ad_offers SET status = ? WHERE id = ?";
constexpr std::string_view kOfferExists = "SELECT 1 FROM ad_offers WHERE id = ? LIMIT 1";

// Without the hint the optimizer sorts the whole table for the first 300
// rows, one correlated count each; the index hands them over in order.
const std::string kListAdminAll =
    fmt::format("SELECT {} FROM ad_offers o FORCE INDEX (idx_offer_created) ORDER BY o.created_at DESC LIMIT 300",
                kAdminOfferColumns);
const std::string kListAdminByStatus = fmt::format(
    "SELECT {} FROM ad_offers o WHERE o.status = ? ORDER BY o.created_at DESC LIMIT 300", kAdminOfferColumns);

// --- Catalogue and opt-in ---------------------------------------------------

const std::string kListAvailable = fmt::format(
    "SELECT {}, (p.enabled IS NOT NULL AND p.enabled = 1) AS opted_in FROM ad_offers o "
    "LEFT JOIN ad_offer_optins p ON p.offer_id = o.id AND p.user_id = ? "
    "WHERE o.status = 'active' AND NOW() BETWEEN o.starts_at AND o.ends_at ORDER BY o.created_at DESC LIMIT 300",
    kAvailableOfferColumns);
// Unlike the catalogue, this tests neither status nor window, so a streamer still sees, and can
// leave, an offer that is paused or over. Such offers also keep counting towards the tier's limit
// in kCountOtherOptins.
const std::string kListMyOptins = fmt::format(
    "SELECT {}, TRUE AS opted_in FROM ad_offer_optins p JOIN ad_offers o ON o.id = p.offer_id "
    "WHERE p.user_id = ? AND p.enabled = 1 ORDER BY o.created_at DESC LIMIT 300",
    kAvailableOfferColumns);

// Enabling holds the caller's account row until the opt-in is written, so
// two enables of one streamer count one after the other.
constexpr std::string_view kLockCallerTier = "SELECT tier FROM users WHERE id = ? FOR UPDATE";
// The window is judged by the database's clock, and BETWEEN includes both bounds.
constexpr std::string_view kOptinOffer =
    "SELECT min_tier, status, CASE WHEN NOW() BETWEEN starts_at AND ends_at THEN 'in' ELSE 'out' END AS win "
    "FROM ad_offers WHERE id = ? LIMIT 1";
// The offer being enabled is left out so that enabling it again does not count it twice: a
// contributor who carries offers 7 and 9 and enables 9 again has one other offer, below the limit
// of 2.
constexpr std::string_view kCountOtherOptins =
    "SELECT COUNT(*) FROM ad_offer_optins WHERE user_id = ? AND enabled = 1 AND offer_id <> ?";
// Only `enabled` changes on an existing row, so a streamer who leaves and comes back finds the
// earlier placement settings. A first row takes the column defaults, also when it is written by
// someone leaving an offer never joined.
constexpr std::string_view kUpsertOptin =
    "INSERT INTO ad_offer_optins (offer_id, user_id, enabled) VALUES (?, ?, ?) "
    "ON DUPLICATE KEY UPDATE enabled = VALUES(enabled)";

// --- Placement ----------------------------------------------------------------

constexpr std::string_view kSetPlacement =
    "UPDATE ad_offer_optins SET format = ?, on_stream = ?, on_vod = ?, daily_target = ? "
    "WHERE offer_id = ? AND user_id = ? AND enabled = 1";
constexpr std::string_view kEnabledOptin =
    "SELECT 1 FROM ad_offer_optins WHERE offer_id = ? AND user_id = ? AND enabled = 1 LIMIT 1";

// --- Events -----------------------------------------------------------------

// The streamer's opt-in row is held until the event is written: passes are
// counted against the cap, and a viewer's earlier view is seen, one event
// after the other.
constexpr std::string_view kLockEnabledOptin =
    "SELECT id FROM ad_offer_optins WHERE offer_id = ? AND user_id = ? AND enabled = 1 LIMIT 1 FOR UPDATE";
// record_event_in reads these by position: 0 view rate, 1 pass rate, 2 daily cap, 3 minimum tier,
// 4 status, 5 window. A new column belongs at the end.
constexpr std::string_view kEventOffer =
    "SELECT rate_view_cents, rate_pass_cents, daily_cap_per_streamer, min_tier, status, "
    "CASE WHEN NOW() BETWEEN starts_at AND ends_at THEN 1 ELSE 0 END AS in_window FROM ad_offers WHERE id = ? LIMIT 1";
// The day starts at midnight in the database session's time zone. Three equalities followed by a
// range on recorded_at match idx_evt_daily_cap, so the count need not read the offer's older
// events.
constexpr std::string_view kCountPassesToday =
    "SELECT COUNT(*) FROM ad_offer_events WHERE offer_id = ? AND streamer_id = ? AND kind = 'pass' "
    "AND recorded_at >= CURDATE()";
// Only views are matched. A pass may store the same fingerprint, and it must not use up that
// viewer's paid view of the day.
constexpr std::string_view kViewerSeenToday =
    "SELECT 1 FROM ad_offer_events WHERE offer_id = ? AND streamer_id = ? AND viewer_fp_hash = ? "
    "AND recorded_at >= CURDATE() AND kind = 'view' LIMIT 1";
constexpr std::string_view kInsertEvent =
    "INSERT INTO ad_offer_events (offer_id, streamer_id, kind, amount_cents, viewer_fp_hash, placement) "
    "VALUES (?, ?, ?, ?, ?, ?)";

// These equal the widths of the `placement` and `viewer_fp_hash` columns. The code counts bytes
// and the columns count characters, so a text within the limit fits even when it holds multi-byte
// characters.
constexpr std::size_t kMaxPlacementBytes = 16;
constexpr std::size_t kMaxFingerprintBytes = 64;

// --- Earnings -----------------------------------------------------------------

constexpr std::string_view kEarnings =
    "SELECT COALESCE(SUM(CASE WHEN recorded_at >= CURDATE() THEN amount_cents ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN recorded_at >= NOW() - INTERVAL 7 DAY THEN amount_cents ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN recorded_at >= NOW() - INTERVAL 30 DAY THEN amount_cents ELSE 0 END), 0), "
    "COALESCE(SUM(amount_cents), 0), "
    "COALESCE(SUM(CASE WHEN kind = 'view' THEN 1 ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN kind = 'pass' THEN 1 ELSE 0 END), 0) "
    "FROM ad_offer_events WHERE streamer_id = ?";
// earned_total_cents adds views and passes over all time; COALESCE gives 0 where SUM over no
// events would be NULL. Only enabled opt-ins are listed, so money earned on an offer since left is
// absent here but still part of kEarnings.
constexpr std::string_view kMyPlacements =
    "SELECT o.id AS offer_id, o.title, o.advertiser_name, o.category, o.rate_view_cents, o.rate_pass_cents, "
    "o.daily_cap_per_streamer, o.min_tier, o.status, p.format, (p.on_stream = 1) AS on_stream, "
    "(p.on_vod = 1) AS on_vod, p.daily_target, "
    "(SELECT COUNT(*) FROM ad_offer_events e WHERE e.offer_id = o.id AND e.streamer_id = p.user_id "
    "AND e.kind = 'pass' AND e.recorded_at >= CURDATE()) AS passes_today, "
    "(SELECT COALESCE(SUM(e2.amount_cents), 0) FROM ad_offer_events e2 WHERE e2.offer_id = o.id "
    "AND e2.streamer_id = p.user_id) AS earned_total_cents "
    "FROM ad_offer_optins p JOIN ad_offers o ON o.id = p.offer_id WHERE p.user_id = ? AND p.enabled = 1 "
    "ORDER BY o.created_at DESC LIMIT 300";

// --- Shared steps -------------------------------------------------------------

// The staff commands add the staff guard to the tables, before any rule of
// theirs is looked at.
void check_staff(Ctx& ctx, std::int32_t uid) {
    ensure_ad_offers_tables(ctx);
    require_staff(ctx, uid);
}

// Keep these tiers in step with optin_limit: one accepted here without a limit there would be
// shown offers and then refused when joining.
bool is_streaming_tier(std::string_view tier) {
    return tier == "contributor" || tier == "official" || tier == "owner";
}

// How many offers a tier may carry at once; nothing for a tier that carries
// none.
std::optional<std::uint32_t> optin_limit(std::string_view tier) {
    // The owner's value is the largest a 32-bit unsigned integer holds, in effect no limit.
    // Nothing is distinct from 0 here: it leads to the refusal that speaks of the tier, not of a
    // reached maximum.
    if (tier == "contributor") return 2;
    if (tier == "official") return 5;
    if (tier == "owner") return 4294967295U;
    return std::nullopt;
}

// Whether the offer has a row; the connection counts changed rows, so an
// update that rewrites the same values changes none and still found it.
bool offer_exists(Ctx& ctx, std::string_view label, std::int64_t offer_id) {
    // The caller passes its own label, so a failed lookup is reported under the step the user
    // asked for.
    return db_step(label, [&] { return ctx.db().query_one(kOfferExists, offer_id); }).has_value();
}

// The trimmed text when it holds 1 to `limit` bytes, else nothing: an
// oversized label is dropped, never cut.
std::optional<std::string> bounded_text(const std::optional<std::string>& text, std::size_t limit) {
    if (!text) return std::nullopt;
    const auto t = trim_ws(*text);
    // A dropped text does not stop the event. A fingerprint of 70 bytes becomes nothing, and
    // record_event_in then stores the view with 0 cents.
    if (t.empty() || t.size() > limit) return std::nullopt;
    return std::string(t);
}

// Applies one of the `*_of` readers to each row in turn, keeping the query's order; no rows give
// an empty list.
template <typename T>
std::vector<T> rows_of(const db::Rows& rows, T (*record)(const db::Row&)) {
    std::vector<T> list;
    list.reserve(rows.size());
    for (const auto& row : rows) list.push_back(record(row));
    return list;
}

// --- Staff commands -----------------------------------------------------------

struct OfferCreateArgs {
    // The commands do not read this field; they act for the Caller passed beside the arguments.
    // The same goes for the other argument records here.
    SessionToken token;
    OfferCreateInput input;
};
constexpr std::string_view record_name(const OfferCreateArgs*) {
    return "OfferCreateArgs";
}
template <typename V, typename R>
requires same_record<R, OfferCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

struct OfferUpdateArgs {
    SessionToken token;
    OfferUpdateInput input;
};
constexpr std::string_view record_name(const OfferUpdateArgs*) {
    return "OfferUpdateArgs";
}
template <typename V, typename R>
requires same_record<R, OfferUpdateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

struct OfferStatusArgs {
    SessionToken token;
    std::int64_t offer_id = 0;
    std::string status;
};
constexpr std::string_view record_name(const OfferStatusArgs*) {
    return "OfferStatusArgs";
}
template <typename V, typename R>
requires same_record<R, OfferStatusArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    // Argument keys are camelCase, while the nested `input` records use snake_case (`offer_id`).
    v.field("offerId", r.offer_id);
    v.field("status", r.status);
}

struct OfferListArgs {
    SessionToken token;
    std::optional<std::string> status;
};
constexpr std::string_view record_name(const OfferListArgs*) {
    return "OfferListAdminArgs";
}
template <typename V, typename R>
requires same_record<R, OfferListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("status", r.status);
}

struct OptinArgs {
    SessionToken token;
    std::int64_t offer_id = 0;
    bool enabled = false;
};
constexpr std::string_view record_name(const OptinArgs*) {
    return "OfferOptinArgs";
}
template <typename V, typename R>
requires same_record<R, OptinArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("offerId", r.offer_id);
    v.field("enabled", r.enabled);
}

std::int64_t ad_offer_create(Ctx& ctx, const Caller& me, const OfferCreateArgs& a) {
    const OfferInput& in = a.input;
    const auto uid = me.user_id;
    check_staff(ctx, uid);
    const auto v = validate_offer_input(in);
    // The values follow the column list of kInsertOffer. The SQL itself sets 'active', so a new
    // offer is on show as soon as its window opens, with no separate activation.
    auto r = db_step("offer insert", [&] {
        return ctx.db().exec(kInsertOffer, v.title, v.advertiser_name, v.category, v.creative_url, v.landing_url,
                             v.rate_view_cents, v.rate_pass_cents, v.share_pct, v.min_tier, v.daily_cap_per_streamer,
                             v.starts_at.sql(), v.ends_at.sql(), uid);
    });
    return static_cast<std::int64_t>(r.last_insert_id);
}

// Replaces all editable terms at once, so the input must be complete: leaving out the creative
// address clears the stored one. Existing opt-ins are not revisited; a raised tier or a shortened
// window takes effect at the next event, where record_event_in reads the offer again.
Nothing ad_offer_update(Ctx& ctx, const Caller& me, const OfferUpdateArgs& a) {
    const OfferInput& in = a.input;
    check_staff(ctx, me.user_id);
    const auto v = validate_offer_input(in);
    auto r = db_step("offer update", [&] {
        return ctx.db().exec(kUpdateOffer, v.title, v.advertiser_name, v.category, v.creative_url, v.landing_url,
                             v.rate_view_cents, v.rate_pass_cents, v.share_pct, v.min_tier, v.daily_cap_per_streamer,
                             v.starts_at.sql(), v.ends_at.sql(), in.id);
    });
    // Saving a form untouched gives 0 changed rows and an existing offer, which succeeds; an
    // unknown id gives 0 rows and no offer, which fails. The lookup is skipped whenever a row did
    // change.
    if (r.affected_rows == 0 && !offer_exists(ctx, "offer update", in.id)) fail("Offre introuvable.");
    return nullptr;
}

Nothing ad_offer_set_status(Ctx& ctx, const Caller& me, const OfferStatusArgs& a) {
    const auto offer_id = a.offer_id;
    const auto& status_as_sent = a.status;
    check_staff(ctx, me.user_id);
    // Any of the three statuses may follow any other, so an ended offer can be made active again;
    // its window still decides whether it is shown.
    const auto status = trim_ws(status_as_sent);
    if (status != "active" && status != "paused" && status != "ended")
        fail("Statut invalide. Attendu 'active', 'paused' ou 'ended'.");
    auto r = db_step("offer set status", [&] { return ctx.db().exec(kSetOfferStatus, status, offer_id); });
    if (r.affected_rows == 0 && !offer_exists(ctx, "offer set status", offer_id)) fail("Offre introuvable.");
    return nullptr;
}

std::vector<AdminOffer> ad_offer_list_admin(Ctx& ctx, const Caller& me, const OfferListArgs& a) {
    const auto& status = a.status;
    check_staff(ctx, me.user_id);
    // An absent filter and a blank one both list every offer. An unknown status is not refused: it
    // matches no row and answers an empty list.
    const std::string filter(status ? trim_ws(*status) : std::string_view());
    auto rows = db_step("offer list admin", [&] {
        return filter.empty() ? ctx.db().query(kListAdminAll) : ctx.db().query(kListAdminByStatus, filter);
    });
    return rows_of(rows, admin_offer_of);
}

// --- Catalogue and opt-in -----------------------------------------------------

std::vector<AvailableOffer> ad_offer_list_available(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ensure_ad_offers_tables(ctx);
    const auto tier = fetch_tier_trust(ctx, uid).tier;
    // A tier that carries no offers gets an empty catalogue rather than an error, and the query is
    // not run.
    if (!is_streaming_tier(tier)) return {};
    auto rows = db_step("offer list available", [&] { return ctx.db().query(kListAvailable, uid); });
    std::vector<AvailableOffer> list;
    for (const auto& row : rows) {
        // The tier is compared after the query has stopped at 300 rows, so the answer can hold
        // fewer than the query returned.
        if (tier_at_least(tier, row.str("min_tier"))) list.push_back(available_offer_of(row));
    }
    return list;
}

struct OptinOffer {
    std::string min_tier;
    std::string status;
    // True when the current time lies inside the window. It says nothing of the status, which is
    // tested apart.
    bool running = false;
};

// Takes the caller's connection so that the read belongs to the transaction open on it. Positions
// follow kOptinOffer: 0 tier, 1 status, 2 the window as 'in' or 'out'.
OptinOffer optin_offer(db::Connection& conn, std::int64_t offer_id) {
    auto row = tx_step("offer lookup", [&] { return conn.query_one(kOptinOffer, offer_id); });
    if (!row) fail("Offre introuvable.");
    return OptinOffer{row->str(0), row->str(1), row->str(2) == "in"};
}

void upsert_optin(db::Connection& conn, std::int64_t offer_id, std::int32_t uid, bool enabled) {
    tx_step("optin upsert", [&] { return conn.exec(kUpsertOptin, offer_id, uid, enabled ? 1 : 0); });
}

// Enabling checks the tier, the offer and the tier's number of offers, and
// writes, in one transaction under the caller's locked account row.
void enable_optin(Ctx& ctx, std::int32_t uid, std::int64_t offer_id) {
    // Kept ahead of begin(): in MySQL and MariaDB a schema statement inside an open transaction
    // commits it, which would release the row lock taken below.
    ensure_count_guards(ctx);
    db_transaction_step("optin", [&] {
        auto tx = ctx.db().begin();
        // A second enable by the same streamer waits here and then counts what the first one
        // wrote. Without the lock, two calls from a contributor carrying one offer would both
        // count 1, both pass the limit of 2 and leave three offers.
        auto tier_row = tx_step("optin lock", [&] { return tx->query_one(kLockCallerTier, uid); });
        write_count_guard(*tx, "ad_offer_optins", uid);
        // A missing account row or a NULL tier counts as "normal", for which optin_limit has no
        // entry, so such a caller is refused at that test at the latest.
        const std::string tier = tier_row ? tier_row->opt_str(0).value_or("normal") : std::string("normal");
        const auto offer = optin_offer(*tx, offer_id);
        if (!tier_at_least(tier, offer.min_tier))
            fail("Cette offre nécessite le tier '{}'. Ton tier actuel : '{}'.", offer.min_tier, tier);
        if (offer.status != "active" || !offer.running) fail("Cette offre n'est pas diffusable actuellement.");
        auto count = tx_step("optin count", [&] { return tx->query_one(kCountOtherOptins, uid, offer_id); });
        const auto carried = static_cast<std::uint64_t>(count ? count->i64(0) : 0);
        const auto limit = optin_limit(tier);
        if (!limit) fail("Ton tier ne permet pas de diffuser des publicités.");
        // `carried` excludes this offer, hence >=: with a limit of 5, four others let it in as the
        // fifth, and five others refuse it.
        if (carried >= *limit)
            fail("Limite atteinte : ton tier '{}' autorise au maximum {} offres actives.", tier, *limit);
        upsert_optin(*tx, offer_id, uid, true);
        // Reached only when every check has passed; a `fail` above leaves the block without
        // committing.
        tx.commit();
    });
}

Nothing ad_offer_set_optin(Ctx& ctx, const Caller& me, const OptinArgs& a) {
    const auto offer_id = a.offer_id;
    const auto enabled = a.enabled;
    const auto uid = me.user_id;
    ensure_ad_offers_tables(ctx);
    if (enabled) {
        enable_optin(ctx, uid, offer_id);
        return nullptr;
    }
    // Leaving an offer is never refused, whatever the tier or the offer's
    // state; the offer must only exist.
    db_transaction_step("optin", [&] {
        auto conn = ctx.db().acquire();
        // Called only for its error on an unknown offer; the record it answers is dropped. No
        // account lock or count is needed, since leaving can only lower the number of offers
        // carried.
        optin_offer(*conn, offer_id);
        upsert_optin(*conn, offer_id, uid, false);
    });
    return nullptr;
}

std::vector<AvailableOffer> ad_offer_my_optins(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ensure_ad_offers_tables(ctx);
    auto rows = db_step("my optins", [&] { return ctx.db().query(kListMyOptins, uid); });
    return rows_of(rows, available_offer_of);
}

// --- Placement ----------------------------------------------------------------

struct PlacementInput {
    std::int64_t offer_id = 0;
    std::string format;
    bool on_stream = false;
    bool on_vod = false;
    // 0 stands for automatic, as the refusal text in ad_offer_set_placement says. The value is
    // stored and reported back; what stops passes is the offer's daily_cap_per_streamer, not this
    // target.
    std::int32_t daily_target = 0;
};

constexpr std::string_view record_name(const PlacementInput*) {
    return "PlacementInput";
}
// Allows the input to come as an array as well. The order of the fields in `visit` is then the
// order of the values, so moving one changes what existing callers send.
constexpr bool positional_form(const PlacementInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, PlacementInput>
void visit(V& v, R& r) {
    v.field("offer_id", r.offer_id);
    v.field("format", r.format);
    v.field("on_stream", r.on_stream);
    v.field("on_vod", r.on_vod);
    v.field("daily_target", r.daily_target);
}

struct PlacementArgs {
    SessionToken token;
    PlacementInput input;
};
constexpr std::string_view record_name(const PlacementArgs*) {
    return "PlacementArgs";
}
template <typename V, typename R>
requires same_record<R, PlacementArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

Nothing ad_offer_set_placement(Ctx& ctx, const Caller& me, const PlacementArgs& a) {
    const auto& in = a.input;
    const auto uid = me.user_id;
    ensure_ad_offers_tables(ctx);
    const auto format = trim_ws(in.format);
    if (format != "banner" && format != "sequence" && format != "manual")
        fail("Format invalide. Attendu 'banner', 'sequence' ou 'manual'.");
    if (in.daily_target < 0) fail("L'objectif quotidien ne peut pas être négatif (0 = automatique).");
    // Both switches off would leave the offer enabled but placed nowhere. A streamer who wants
    // that leaves through ad_offer_set_optin instead.
    if (!in.on_stream && !in.on_vod) fail("Choisis au moins un emplacement : stream ou vidéos (VOD).");
    // The statement requires `enabled = 1`, so settings cannot be saved before joining. The
    // offer's own status and window are not looked at, so a paused offer can still be configured.
    auto r = db_step("set placement", [&] {
        return ctx.db().exec(kSetPlacement, format, in.on_stream, in.on_vod, in.daily_target, in.offer_id, uid);
    });
    // Saving the settings it already has changes no row and still succeeds.
    if (r.affected_rows == 0 &&
        !db_step("set placement", [&] { return ctx.db().query_one(kEnabledOptin, in.offer_id, uid); }))
        fail("Offre non activée. Active-la d'abord pour configurer sa diffusion.");
    return nullptr;
}

// --- Events -------------------------------------------------------------------

struct OfferEventInput {
    std::int64_t offer_id = 0;
    std::string kind;
    std::optional<std::string> placement;
    // Nothing when absent, blank or longer than 64 bytes once ad_offer_record_event has cleaned
    // it.
    std::optional<std::string> fingerprint;
};

// Checks the offer and writes the event inside the transaction that holds
// the streamer's opt-in row; answers the new event's id.
std::int64_t record_event_in(db::Connection& tx, std::int32_t uid, const std::string& tier, const OfferEventInput& in) {
    // A missing opt-in and a missing offer get the same sentence.
    const auto refused = [] { fail("Offre non activée par ce compte."); };
    // This locking read must stay ahead of the plain reads. Under InnoDB's repeatable read the
    // first plain read fixes the snapshot; taken before the wait for the lock, it would hide the
    // event the previous holder has just committed, and the cap could be passed.
    if (!tx_step("event offer lookup", [&] { return tx.query_one(kLockEnabledOptin, in.offer_id, uid); })) refused();
    auto offer = tx_step("event offer lookup", [&] { return tx.query_one(kEventOffer, in.offer_id); });
    if (!offer) refused();
    // Tested again at each event, though joining tested it too: staff may have paused the offer,
    // or its window may have closed, since the opt-in.
    if (offer->str(4) != "active" || offer->i64(5) != 1) fail("Cette offre n'est pas diffusable actuellement.");
    const auto min_tier = offer->str(3);
    if (!tier_at_least(tier, min_tier)) fail("Cette offre nécessite le tier '{}'.", min_tier);
    std::int32_t amount = 0;
    if (in.kind == "pass") {
        // The cap concerns passes only; views are not limited in number. With a cap of 3, two
        // earlier passes today let the third in, and three refuse the next. A cap of 0 skips the
        // count.
        const auto cap = offer->i32(2);
        if (cap > 0) {
            auto n = tx_step("cap count", [&] { return tx.query_one(kCountPassesToday, in.offer_id, uid); });
            if ((n ? n->i64(0) : 0) >= static_cast<std::int64_t>(cap))
                fail("Plafond quotidien atteint pour cette offre ({} passages/jour).", cap);
        }
        amount = offer->i32(1);
    } else if (in.fingerprint) {
        // A view earns once per viewer, offer and day; a view without a
        // viewer to tell apart is recorded without earning.
        const bool seen = tx_step("view repeat", [&] {
                              return tx.query_one(kViewerSeenToday, in.offer_id, uid, *in.fingerprint);
                          }).has_value();
        // A repeated view is still inserted, with 0 cents, so it adds to the number of views but
        // not to the earnings. At a rate of 1 cent, three views by one viewer on one day store 1,
        // 0 and 0.
        amount = seen ? 0 : offer->i32(0);
    }
    // The amount is copied into the event, so a later change of the offer's rates leaves past
    // earnings as they were.
    auto r = tx_step("event insert", [&] {
        return tx.exec(kInsertEvent, in.offer_id, uid, in.kind, amount, in.fingerprint, in.placement);
    });
    return static_cast<std::int64_t>(r.last_insert_id);
}

struct OfferEventArgs {
    SessionToken token;
    std::int64_t offer_id = 0;
    std::string kind;
    std::optional<std::string> placement;
    std::optional<std::string> viewer_fp_hash;
};
constexpr std::string_view record_name(const OfferEventArgs*) {
    return "OfferEventArgs";
}
template <typename V, typename R>
requires same_record<R, OfferEventArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("offerId", r.offer_id);
    v.field("kind", r.kind);
    v.field("placement", r.placement);
    v.field("viewerFpHash", r.viewer_fp_hash);
}

std::int64_t ad_offer_record_event(Ctx& ctx, const Caller& me, const OfferEventArgs& a) {
    // The arguments are const, so the kind, placement and fingerprint are cleaned in this copy,
    // which is what the transaction then sees.
    OfferEventInput in{a.offer_id, a.kind, a.placement, a.viewer_fp_hash};
    const auto uid = me.user_id;
    ensure_ad_offers_tables(ctx);
    in.kind = std::string(trim_ws(in.kind));
    if (in.kind != "view" && in.kind != "pass") fail("Type d'événement invalide. Attendu 'view' ou 'pass'.");
    // The tier is settled before the transaction opens, which keeps the account read out of the
    // time the opt-in row is locked.
    const auto tier = fetch_tier_trust(ctx, uid).tier;
    if (!is_streaming_tier(tier)) fail("Ton tier ne permet pas de diffuser des publicités.");
    in.placement = bounded_text(in.placement, kMaxPlacementBytes);
    in.fingerprint = bounded_text(in.fingerprint, kMaxFingerprintBytes);
    return db_transaction_step("event", [&] {
        auto tx = ctx.db().begin();
        const auto id = record_event_in(*tx, uid, tier, in);
        // Committing releases the opt-in row; the next event of this streamer on this offer can
        // then count this one.
        tx.commit();
        return id;
    });
}

// --- Earnings -----------------------------------------------------------------

OfferEarnings ad_offer_earnings(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ensure_ad_offers_tables(ctx);
    auto row = db_step("earnings", [&] { return ctx.db().query_one(kEarnings, uid); });
    // Sums without GROUP BY answer one row even when there are no events, and COALESCE makes them
    // 0, so a new streamer reads zeros. An absent row is therefore an error, not an empty account.
    if (!row) fail("earnings: no row");
    return offer_earnings_of(*row);
}

std::vector<PlacementSummary> ad_offer_my_placements(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ensure_ad_offers_tables(ctx);
    auto rows = db_step("my placements", [&] { return ctx.db().query(kMyPlacements, uid); });
    return rows_of(rows, placement_summary_of);
}

}  // namespace

const ModuleDescriptor& ad_offers_module() {
    // Every command asks for a session, but the table does not express the staff rule: the staff
    // commands enforce it through check_staff, and a new one must call it itself.
    static constexpr CommandBinding kCommands[] = {
        {.name = "ad_offer_create", .fn = bind<ad_offer_create>(), .needs = Needs::Session},
        {.name = "ad_offer_update", .fn = bind<ad_offer_update>(), .needs = Needs::Session},
        {.name = "ad_offer_set_status", .fn = bind<ad_offer_set_status>(), .needs = Needs::Session},
        {.name = "ad_offer_list_admin", .fn = bind<ad_offer_list_admin>(), .needs = Needs::Session},
        {.name = "ad_offer_list_available", .fn = bind<ad_offer_list_available>(), .needs = Needs::Session},
        {.name = "ad_offer_set_optin", .fn = bind<ad_offer_set_optin>(), .needs = Needs::Session},
        {.name = "ad_offer_my_optins", .fn = bind<ad_offer_my_optins>(), .needs = Needs::Session},
        {.name = "ad_offer_set_placement", .fn = bind<ad_offer_set_placement>(), .needs = Needs::Session},
        {.name = "ad_offer_record_event", .fn = bind<ad_offer_record_event>(), .needs = Needs::Session},
        {.name = "ad_offer_earnings", .fn = bind<ad_offer_earnings>(), .needs = Needs::Session},
        {.name = "ad_offer_my_placements", .fn = bind<ad_offer_my_placements>(), .needs = Needs::Session},
    };
    // Registers as a schema step the same function the commands call; ensure_once inside it lets
    // both stand side by side.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_ad_offers_tables", ensure_ad_offers_tables}};
    // Static storage keeps the returned reference, and the arrays the descriptor is built from,
    // valid for the life of the program.
    static constexpr ModuleDescriptor kModule{"ad_offers", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
