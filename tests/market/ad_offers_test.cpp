/*
 * Drives the ad offer commands as staff and as streamers of each tier, and compares replies,
 * refusal texts and stored rows. The tests follow an offer's life: staff create it, streamers opt
 * in, choose a placement and record events, and the amounts of those events are summed as
 * earnings. Offers come from the create command, or from direct SQL when the window must be
 * relative to the database clock. Opting in must precede placement and events, and it needs a
 * running offer, so tests pause or end an offer only afterwards. The last tests race several
 * callers against the caps and limits.
 */
#include <gtest/gtest.h>

#include <set>

#include "ad_support.hpp"
#include "market/ad_offer_store.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

class AdOffersTest : public test::AdTest {
protected:
    void SetUp() override {
        AdTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // The tables must exist before the loop below empties them, as a DELETE on a missing table
        // is an error.
        ensure_ad_offers_tables(ctx);
        // Many tests count whole tables, so leftovers from an earlier test would break them.
        // DELETE does not restart the id sequence, which is why tests work with returned ids and
        // offsets from them, not with fixed ids.
        for (const char* table : {"ad_offers", "ad_offer_optins", "ad_offer_events"})
            conn->exec_text(std::string("DELETE FROM ") + table);
        // The second argument is the tier and the third the staff role. The two are independent:
        // this user has the lowest tier and passes the staff check, while oscar has the tier owner
        // and is refused by it.
        staff = user("staff", "normal", "moderation");
        normal = user("nina");
        contributor = user("carl", "contributor");
        official = user("olga", "official");
        owner = user("oscar", "owner");
    }

    // A valid create input, with `changes` laid over it.
    static json offer_input(json changes = json::object()) {
        json in{{"title", "Clavier Pro"},
                {"advertiser_name", "Acme"},
                {"category", "gaming_hardware"},
                {"creative_url", nullptr},
                {"landing_url", nullptr},
                {"rate_view_cents", 1},
                {"rate_pass_cents", 50},
                {"share_pct", 30},
                {"min_tier", "contributor"},
                {"daily_cap_per_streamer", 0},
                {"starts_at", "2020-01-01T00:00:00.000Z"},
                {"ends_at", "2099-12-31T23:59:59.000Z"}};
        // Existing keys are replaced and new ones, such as status, are added. A key cannot be
        // removed this way, so tests that need a missing field erase it from the result.
        for (auto it = changes.begin(); it != changes.end(); ++it) in[it.key()] = it.value();
        return in;
    }
    // Goes through the real command, so the input must satisfy the creation rules. Offers that
    // break them, such as one with the minimum tier Normal, need insert_offer.
    std::int64_t create(json changes = json::object()) {
        return as_ok(staff, "ad_offer_create", {{"input", offer_input(std::move(changes))}}).get<std::int64_t>();
    }
    // An offer written as another client would, its window given in SQL
    // relative to the database's clock.
    std::int64_t insert_offer(const std::string& starts_sql, const std::string& ends_sql,
                              const std::string& status = "active", const std::string& min_tier = "contributor",
                              std::int32_t cap = 0) {
        // The two window expressions are pasted into the statement because a bound parameter would
        // arrive as a plain string, not as SQL to evaluate; pass only literals written in the
        // tests. The bound values must keep the order min_tier, cap, status. The rates of 3 and 40
        // cents are what the event and earnings tests compute with.
        auto r = conn->exec(
            "INSERT INTO ad_offers (title, advertiser_name, category, rate_view_cents, rate_pass_cents, min_tier, "
            "daily_cap_per_streamer, starts_at, ends_at, status) VALUES ('Offre', 'Acme', 'saas', 3, 40, ?, ?, " +
                starts_sql + ", " + ends_sql + ", ?)",
            min_tier, cap, status);
        return static_cast<std::int64_t>(r.last_insert_id);
    }
    // A day on either side of the database clock keeps the offer running for the whole test,
    // including while callers race.
    std::int64_t running_offer(const std::string& min_tier = "contributor", std::int32_t cap = 0) {
        return insert_offer("NOW() - INTERVAL 1 DAY", "NOW() + INTERVAL 1 DAY", "active", min_tier, cap);
    }
    // Returns the raw result, so a test can check either success or the refusal text. The same
    // holds for event below.
    test::CallResult optin(const test::AdUser& who, std::int64_t offer, bool enabled) {
        return as(who, "ad_offer_set_optin", {{"offerId", offer}, {"enabled", enabled}});
    }
    test::CallResult event(const test::AdUser& who, std::int64_t offer, const std::string& kind,
                           json more = json::object()) {
        // Set after the optional fields, so the arguments win over an offerId or kind already
        // present in `more`.
        more["offerId"] = offer;
        more["kind"] = kind;
        return as(who, "ad_offer_record_event", std::move(more));
    }
    // The column is pasted into the query, so it may also be an expression such as DATE_FORMAT.
    // The value comes back as text, hence comparisons with strings such as 75 in quotes.
    std::string offer_text(const std::string& column, std::int64_t id) {
        return text("SELECT " + column + " FROM ad_offers WHERE id = ?", id);
    }
    // Keeps the order of the list, so callers can check sorting. Placement rows carry offer_id in
    // place of id, which is what the key argument is for.
    static std::vector<std::int64_t> ids(const json& list, const char* key = "id") {
        std::vector<std::int64_t> out;
        for (const auto& o : list) out.push_back(o[key].get<std::int64_t>());
        return out;
    }
    std::int64_t offers() { return count("SELECT COUNT(*) FROM ad_offers"); }

    test::AdUser staff, normal, contributor, official, owner;
};

// --- Administration -----------------------------------------------------------

TEST_F(AdOffersTest, CreationRefusalsInRuleOrder) {
    struct Case {
        json changes;
        std::string expected;
    };
    // Most cases break two rules at once, and the expected text belongs to the one checked first.
    // Together they fix the order: minimum tier, title and advertiser, category, negative rates,
    // at least one positive rate, share, daily cap, dates present and readable, end after start.
    // In the last case both dates are the same instant written in two ways, so an end equal to the
    // start is refused.
    const Case cases[] = {
        {{{"min_tier", "Official"}, {"title", ""}},
         "Tier minimum invalide : 'Official'. Attendu 'contributor' ou 'official'."},
        {{{"title", ""}, {"min_tier", "official"}}, "Titre et nom de l'annonceur requis."},
        {{{"title", "   "}}, "Titre et nom de l'annonceur requis."},
        {{{"advertiser_name", ""}, {"category", "SaaS"}}, "Titre et nom de l'annonceur requis."},
        {{{"category", "SaaS"}, {"rate_view_cents", -1}},
         "Catégorie non autorisée par politique Qu3nzo. Voir ad_category_catalog."},
        {{{"category", "alcohol"}}, "Catégorie non autorisée par politique Qu3nzo. Voir ad_category_catalog."},
        {{{"rate_view_cents", -1}, {"rate_pass_cents", 5}}, "Les tarifs forfaitaires ne peuvent pas être négatifs."},
        {{{"rate_view_cents", 0}, {"rate_pass_cents", 0}, {"share_pct", 101}},
         "Au moins un tarif (visionnage ou passage) doit être positif."},
        {{{"share_pct", 101}, {"daily_cap_per_streamer", -1}},
         "La part (share_pct) doit être comprise entre 0 et 100."},
        {{{"share_pct", -1}}, "La part (share_pct) doit être comprise entre 0 et 100."},
        {{{"daily_cap_per_streamer", -1}, {"starts_at", ""}},
         "Le quota journalier ne peut pas être négatif (0 = illimité)."},
        {{{"starts_at", ""}}, "Les dates de début et de fin sont requises."},
        {{{"ends_at", "2025-1-5"}}, "Les dates de début et de fin sont requises."},
        {{{"starts_at", "2025-03-02"}, {"ends_at", "2025-03-01"}},
         "La date de fin doit être postérieure à la date de début."},
        {{{"starts_at", "2025-03-01T10:00:00Z"}, {"ends_at", "2025-03-01 10:00:00"}},
         "La date de fin doit être postérieure à la date de début."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(as_err(staff, "ad_offer_create", {{"input", offer_input(c.changes)}}), c.expected)
            << c.changes.dump();
    // Mistyped fields are the bridge's refusal.
    for (const json& bad : {json{{"rate_view_cents", 1.5}}, json{{"rate_view_cents", "1"}}, json{{"title", nullptr}}})
        EXPECT_NE(as_err(staff, "ad_offer_create", {{"input", offer_input(bad)}}).find("invalid args"),
                  std::string::npos)
            << bad.dump();
    // Neither a broken rule nor a mistyped field may leave a row behind.
    EXPECT_EQ(offers(), 0);
}

TEST_F(AdOffersTest, WindowDatesAreReadAsInstants) {
    struct Case {
        std::string starts, ends;
        std::string listed_starts, listed_ends;
    };
    // Milliseconds are cut, not rounded: 22:59:59.999 is stored as 22:59:59. A date alone means
    // midnight, missing seconds mean zero, outer blanks are trimmed, and a time without Z is read
    // as the same clock time as one with it. 2024 is a leap year, so its 29 February is accepted.
    const Case accepted[] = {
        // The console's form, milliseconds and Z.
        {"2025-03-01T10:00:00.000Z", "2025-03-31T22:59:59.999Z", "2025-03-01T10:00:00Z", "2025-03-31T22:59:59Z"},
        {"2025-03-01T10:00:00", "2025-03-02T08:30:00", "2025-03-01T10:00:00Z", "2025-03-02T08:30:00Z"},
        {"2025-03-01", "2025-03-02", "2025-03-01T00:00:00Z", "2025-03-02T00:00:00Z"},
        {" 2025-03-01 10:00 ", "2025-03-01T10:00:01Z", "2025-03-01T10:00:00Z", "2025-03-01T10:00:01Z"},
        // Text order would put the blank first; the instants are in order.
        {"2025-03-01T10:00:00Z", "2025-03-01 11:00:00", "2025-03-01T10:00:00Z", "2025-03-01T11:00:00Z"},
        {"2024-02-29", "2024-03-01", "2024-02-29T00:00:00Z", "2024-03-01T00:00:00Z"},
    };
    for (const auto& c : accepted) {
        const auto id = create({{"starts_at", c.starts}, {"ends_at", c.ends}});
        // Reads the columns straight from the table, so the test covers what is stored and not how
        // a listing would format it.
        EXPECT_EQ(offer_text("DATE_FORMAT(starts_at, '%Y-%m-%dT%H:%i:%sZ')", id), c.listed_starts) << c.starts;
        EXPECT_EQ(offer_text("DATE_FORMAT(ends_at, '%Y-%m-%dT%H:%i:%sZ')", id), c.listed_ends) << c.ends;
    }
    // Covers dates that do not exist (30 February, 29 February 2025, month 13), hour 24, an hour
    // without minutes, a dot without digits, an offset other than Z, a Z after a bare date, the
    // year 0999 and other notations. They share the message for missing dates, so an unreadable
    // date is treated like an empty one.
    const char* refused[] = {"",
                             "   ",
                             "2025-1-5",
                             "2025-02-30",
                             "2025-02-29",
                             "2025-13-01",
                             "2025-01-05T24:00:00Z",
                             "2025-01-05T10",
                             "2025-01-05T10:00:00.Z",
                             "2025-01-05T10:00:00+02:00",
                             "2025-01-05Z",
                             "0999-01-01",
                             "05/01/2025",
                             "demain"};
    // Only the start is varied; the end keeps its valid default, so the refusal can come from
    // nothing else.
    for (const char* start : refused)
        EXPECT_EQ(as_err(staff, "ad_offer_create", {{"input", offer_input({{"starts_at", start}})}}),
                  "Les dates de début et de fin sont requises.")
            << start;
    // One row for each accepted window, so none of the refused dates was stored.
    EXPECT_EQ(offers(), static_cast<std::int64_t>(std::size(accepted)));
    // Fractions within one second are the same stored second.
    EXPECT_EQ(as_err(staff, "ad_offer_create",
                     {{"input", offer_input({{"starts_at", "2025-03-01T10:00:00.100Z"},
                                             {"ends_at", "2025-03-01T10:00:00.900Z"}})}}),
              "La date de fin doit être postérieure à la date de début.");
}

TEST_F(AdOffersTest, CreationStoresTrimmedRowAndListsIt) {
    // Outer blanks and tabs are trimmed before the values are checked and stored, so a padded
    // category or tier still matches its code. A creative address made of blanks becomes null.
    const auto id = create({{"title", "  Clavier Pro "},
                            {"advertiser_name", "\tAcme "},
                            {"category", " saas "},
                            {"creative_url", "   "},
                            {"landing_url", " https://acme.test/go "},
                            {"min_tier", " official "},
                            {"starts_at", "2025-03-01T10:00:00.000Z"}});
    auto list = as_ok(staff, "ad_offer_list_admin");
    ASSERT_EQ(list.size(), 1U);
    // created_at is copied from the reply because its value cannot be known beforehand; the other
    // fields are compared as text, key order included. The milliseconds sent with the dates are
    // gone from the listed form.
    EXPECT_EQ(list[0].dump(), json({{"id", id},
                                    {"title", "Clavier Pro"},
                                    {"advertiser_name", "Acme"},
                                    {"category", "saas"},
                                    {"creative_url", nullptr},
                                    {"landing_url", "https://acme.test/go"},
                                    {"rate_view_cents", 1},
                                    {"rate_pass_cents", 50},
                                    {"share_pct", 30},
                                    {"min_tier", "official"},
                                    {"daily_cap_per_streamer", 0},
                                    {"starts_at", "2025-03-01T10:00:00Z"},
                                    {"ends_at", "2099-12-31T23:59:59Z"},
                                    {"status", "active"},
                                    {"created_at", list[0]["created_at"]},
                                    {"active_streamers", 0}})
                                  .dump());
    // The listing does not carry the author, so the stored creator is read from the table.
    EXPECT_EQ(text("SELECT created_by FROM ad_offers WHERE id = ?", id), std::to_string(staff.id));
    // An empty tier is the lowest one; an absent address is none.
    json in = offer_input({{"min_tier", "  "}});
    // The template sets landing_url to null, so the key is erased to test a field that is absent
    // altogether. It is stored as NULL.
    in.erase("landing_url");
    const auto second = as_ok(staff, "ad_offer_create", {{"input", in}}).get<std::int64_t>();
    EXPECT_EQ(offer_text("min_tier", second), "contributor");
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_offers WHERE id = ? AND landing_url IS NULL", second), 1);
    // The array form follows the field order; extra keys are ignored.
    const auto third =
        as_ok(staff, "ad_offer_create",
              {{"input",
                json::array({"Tapis", "Acme", "saas", nullptr, nullptr, 0, 5, 0, "", 0, "2025-01-01", "2025-02-01"})}})
            .get<std::int64_t>();
    // In the array, position decides the field, title first. The view rate of 0 is accepted
    // because the pass rate of 5 is positive, and the tier in ninth place is left empty.
    EXPECT_EQ(offer_text("title", third), "Tapis");
    EXPECT_TRUE(as_ok(staff, "ad_offer_create", {{"input", offer_input({{"status", "ended"}})}}).is_number_integer());
}

TEST_F(AdOffersTest, UpdateRewritesTermsAndKeepsStatus) {
    const auto id = create();
    // Pausing first makes the later status check meaningful: an update that reset the offer to
    // active would go unnoticed on a new offer.
    as_ok(staff, "ad_offer_set_status", {{"offerId", id}, {"status", "paused"}});
    json in = offer_input({{"title", "Souris"}, {"rate_pass_cents", 75}, {"ends_at", "2030-01-01"}});
    // The update takes the same fields as creation plus the id inside the same input object.
    in["id"] = id;
    EXPECT_TRUE(as_ok(staff, "ad_offer_update", {{"input", in}}).is_null());
    EXPECT_EQ(offer_text("title", id), "Souris");
    EXPECT_EQ(offer_text("rate_pass_cents", id), "75");
    EXPECT_EQ(offer_text("ends_at", id), "2030-01-01 00:00:00");
    EXPECT_EQ(offer_text("status", id), "paused");
    // The same values again still find the offer.
    EXPECT_TRUE(as_ok(staff, "ad_offer_update", {{"input", in}}).is_null());
    // With valid terms, an unknown id is reported as such. Once share_pct is 101 as well, the same
    // id gets the share message, so the terms are checked before the offer is looked up.
    in["id"] = id + 1000;
    EXPECT_EQ(as_err(staff, "ad_offer_update", {{"input", in}}), "Offre introuvable.");
    in["share_pct"] = 101;
    EXPECT_EQ(as_err(staff, "ad_offer_update", {{"input", in}}),
              "La part (share_pct) doit être comprise entre 0 et 100.");
    in["id"] = id;
    EXPECT_EQ(as_err(staff, "ad_offer_update", {{"input", in}}),
              "La part (share_pct) doit être comprise entre 0 et 100.");
    // Still the value from the template, so the refused update changed nothing.
    EXPECT_EQ(offer_text("share_pct", id), "30");
    json no_id = offer_input();
    EXPECT_NE(as_err(staff, "ad_offer_update", {{"input", no_id}}).find("invalid args"), std::string::npos);
}

TEST_F(AdOffersTest, StatusChangesAndFilteredListing) {
    const auto a = create();
    const auto b = create();
    const auto c = create();
    // Offers made within one second would tie on created_at. This spreads them so that a higher id
    // is newer: ids 5 and 6 move back 995 and 994 seconds, and 6 is listed first.
    conn->exec_text("UPDATE ad_offers SET created_at = created_at - INTERVAL (1000 - id) SECOND");
    struct Case {
        std::int64_t offer;
        std::string status;
        std::string expected;  // empty: success
    };
    // The cases run in order on the same offers and build on each other. Setting the current
    // status again is a success, and an ended offer can be made active again. The status is
    // trimmed but matched by exact case, so Paused is refused.
    const Case cases[] = {
        {b, " paused ", ""},
        {b, "paused", ""},
        {c, "ended", ""},
        {c, "active", ""},
        {c, "ended", ""},
        {a, "Paused", "Statut invalide. Attendu 'active', 'paused' ou 'ended'."},
        {a, "open", "Statut invalide. Attendu 'active', 'paused' ou 'ended'."},
        {a, "", "Statut invalide. Attendu 'active', 'paused' ou 'ended'."},
        {c + 100, "paused", "Offre introuvable."},
    };
    for (const auto& k : cases) {
        auto r = as(staff, "ad_offer_set_status", {{"offerId", k.offer}, {"status", k.status}});
        if (k.expected.empty()) {
            EXPECT_TRUE(r.ok && r.value.is_null()) << k.status << ": " << r.error();
        } else {
            EXPECT_EQ(r.error(), k.expected) << k.status;
        }
    }
    EXPECT_EQ(offer_text("status", a), "active");
    EXPECT_EQ(offer_text("status", b), "paused");
    EXPECT_EQ(offer_text("status", c), "ended");
    EXPECT_NE(as_err(staff, "ad_offer_set_status", {{"offerId", 1.5}, {"status", "paused"}}).find("invalid args"),
              std::string::npos);

    // Newest first, according to the dates set above. A null or blank filter lists the same offers
    // as no filter.
    const std::vector<std::int64_t> all{c, b, a};
    EXPECT_EQ(ids(as_ok(staff, "ad_offer_list_admin")), all);
    for (const json& filter : {json(nullptr), json(""), json("   ")})
        EXPECT_EQ(ids(as_ok(staff, "ad_offer_list_admin", {{"status", filter}})), all) << filter.dump();
    EXPECT_EQ(ids(as_ok(staff, "ad_offer_list_admin", {{"status", " paused "}})), std::vector<std::int64_t>{b});
    // An unknown status in the filter gives an empty list, whereas setting such a status is
    // refused.
    EXPECT_TRUE(as_ok(staff, "ad_offer_list_admin", {{"status", "bogus"}}).empty());

    // Only enabled opt-ins are counted.
    optin(contributor, a, true);
    optin(official, a, true);
    optin(official, a, false);
    // Offer a is the only active one left, so it is the first row. Two users have an opt-in row
    // for it, but the official has left, which leaves 1.
    EXPECT_EQ(as_ok(staff, "ad_offer_list_admin", {{"status", "active"}})[0]["active_streamers"], 1);
}

TEST_F(AdOffersTest, StaffGateComesBeforeEveryArgumentCheck) {
    const auto id = create();
    const auto unknown_role = user("ulysse", "owner", "");
    const auto bad_input = offer_input({{"title", ""}});
    json update_input = bad_input;
    update_input["id"] = id;
    struct Case {
        std::string command;
        json args;
    };
    // The create, update and status calls carry arguments that would be refused on their own.
    // Getting the staff message instead proves that the caller is checked first.
    const Case cases[] = {
        {"ad_offer_create", {{"input", bad_input}}},
        {"ad_offer_update", {{"input", update_input}}},
        {"ad_offer_set_status", {{"offerId", id}, {"status", "bogus"}}},
        {"ad_offer_list_admin", json::object()},
    };
    for (const auto& c : cases) {
        // The tier gives no staff rights: even users with the tier owner are refused like a normal
        // one.
        for (const test::AdUser* who : std::initializer_list<const test::AdUser*>{&normal, &owner, &unknown_role})
            EXPECT_EQ(as_err(*who, c.command, c.args), "Accès refusé : staff Qu3nzo requis.") << c.command;
        // The token in the arguments takes the place of a signed-in user. An unknown one gets the
        // session message, so the session is checked before the staff role.
        json no_session = c.args;
        no_session["token"] = "not-a-session";
        EXPECT_EQ(err(c.command, no_session), "Session expirée, reconnecte-toi") << c.command;
    }
    // The lowest staff role passes like any other.
    EXPECT_EQ(as_ok(staff, "ad_offer_list_admin").size(), 1U);
    // Only the offer created at the top exists; none of the refused calls added one.
    EXPECT_EQ(offers(), 1);
}

// --- Catalogue and opt-in -----------------------------------------------------

TEST_F(AdOffersTest, CatalogueByTierAndWindow) {
    const auto for_contributors = running_offer("contributor");
    const auto for_officials = running_offer("official");
    // Normal is not a minimum the create command accepts, so it is inserted directly. It stands
    // for a row whose minimum matches no known value: tiers that may carry ads see it, and the
    // normal tier still does not.
    const auto any_tier = running_offer("Normal");
    // An offer counts as begun from the very second of its start.
    const auto starting_now = insert_offer("NOW()", "NOW() + INTERVAL 1 HOUR");
    insert_offer("NOW() + INTERVAL 1 MINUTE", "NOW() + INTERVAL 1 DAY");         // not begun
    insert_offer("NOW() - INTERVAL 1 DAY", "NOW() - INTERVAL 1 SECOND");         // ended
    insert_offer("NOW() - INTERVAL 1 DAY", "NOW() + INTERVAL 1 DAY", "paused");  // paused
    insert_offer("NOW() - INTERVAL 1 DAY", "NOW() + INTERVAL 1 DAY", "ended");   // ended by staff
    conn->exec_text("UPDATE ad_offers SET created_at = created_at - INTERVAL (1000 - id) SECOND");

    // Collects into a set so that the tier and window checks do not depend on the order, which is
    // compared separately further down.
    const auto listed = [&](const test::AdUser& who) {
        auto list = as_ok(who, "ad_offer_list_available");
        std::set<std::int64_t> out;
        for (const auto& o : list) out.insert(o["id"].get<std::int64_t>());
        return out;
    };
    EXPECT_TRUE(listed(normal).empty());
    EXPECT_EQ(listed(contributor), (std::set<std::int64_t>{for_contributors, any_tier, starting_now}));
    const std::set<std::int64_t> every_running{for_contributors, for_officials, any_tier, starting_now};
    EXPECT_EQ(listed(official), every_running);
    EXPECT_EQ(listed(owner), every_running);
    // Newest first.
    EXPECT_EQ(ids(as_ok(official, "ad_offer_list_available")),
              (std::vector<std::int64_t>{starting_now, any_tier, for_officials, for_contributors}));

    // `opted_in` follows the caller's enabled row only.
    ASSERT_TRUE(optin(contributor, for_contributors, true).ok);
    // Leaves a disabled row for this offer, so the loop can tell a check on the enabled flag from
    // one that merely looks for a row.
    ASSERT_TRUE(optin(contributor, any_tier, false).ok);
    for (const auto& o : as_ok(contributor, "ad_offer_list_available"))
        EXPECT_EQ(o["opted_in"], o["id"] == for_contributors) << o.dump();
    auto first = as_ok(contributor, "ad_offer_list_available")[0];
    std::vector<std::string> keys;
    for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
    // The streamer's view has opted_in at the end and leaves out status, created_at and
    // active_streamers, which the staff listing carries.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "title", "advertiser_name", "category", "creative_url", "landing_url",
                                        "rate_view_cents", "rate_pass_cents", "share_pct", "min_tier",
                                        "daily_cap_per_streamer", "starts_at", "ends_at", "opted_in"}));
    EXPECT_TRUE(as_ok(official, "ad_offer_list_available")[0]["opted_in"] == false);
}

TEST_F(AdOffersTest, OptInLimitsByTier) {
    std::vector<std::int64_t> offer;
    // Seven offers are enough to pass the limit of five after offer 0 has been set aside for the
    // ended case.
    for (int i = 0; i < 7; ++i) offer.push_back(running_offer());
    // Builds the whole message, so both the tier name and the number are checked, not merely that
    // a limit was hit.
    const auto limit = [](const std::string& tier, int n) {
        return "Limite atteinte : ton tier '" + tier + "' autorise au maximum " + std::to_string(n) +
               " offres actives.";
    };
    // A contributor carries two.
    EXPECT_TRUE(optin(contributor, offer[0], true).ok);
    EXPECT_TRUE(optin(contributor, offer[1], true).ok);
    EXPECT_EQ(optin(contributor, offer[2], true).error(), limit("contributor", 2));
    // Enabling again one he carries is not counted against him.
    EXPECT_TRUE(optin(contributor, offer[1], true).ok);
    // An ended offer still fills its place until it is left.
    conn->exec("UPDATE ad_offers SET status = 'ended' WHERE id = ?", offer[0]);
    // Still refused: the places taken are counted from the enabled opt-ins, whatever the status of
    // their offers. Leaving offer 0 is what frees a place.
    EXPECT_EQ(optin(contributor, offer[2], true).error(), limit("contributor", 2));
    EXPECT_TRUE(optin(contributor, offer[0], false).ok);
    EXPECT_TRUE(optin(contributor, offer[2], true).ok);
    // He now holds offers 1 and 2. Enabling offer 1 twice did not count twice.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_offer_optins WHERE user_id = ? AND enabled = 1", contributor.id), 2);

    // An official carries five.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(optin(official, offer[i + 1], true).ok) << i;
    // He holds offers 1 to 5. Offer 0 was ended above and can no longer be joined, so both loops
    // start at offer 1; the owner's then takes six, one more than an official may.
    EXPECT_EQ(optin(official, offer[6], true).error(), limit("official", 5));
    // The owner has no limit.
    for (int i = 1; i < 7; ++i) EXPECT_TRUE(optin(owner, offer[i], true).ok) << i;
}

TEST_F(AdOffersTest, OptInRefusalsAndLeaving) {
    const auto running = running_offer();
    const auto for_officials = running_offer("official");
    const auto any_tier = running_offer("Normal");
    const auto paused = insert_offer("NOW() - INTERVAL 1 DAY", "NOW() + INTERVAL 1 DAY", "paused");
    const auto later = insert_offer("NOW() + INTERVAL 1 HOUR", "NOW() + INTERVAL 1 DAY");
    struct Case {
        const test::AdUser* who;
        std::int64_t offer;
        std::string expected;
    };
    // The normal tier meets two separate refusals: one names the minimum tier of the offer, the
    // other says that this tier may not carry ads at all. The second appears on the offer with the
    // minimum Normal, where no known tier is asked for. Paused and not yet started offers share
    // one message.
    const Case cases[] = {
        {&contributor, running + 1000, "Offre introuvable."},
        {&normal, running, "Cette offre nécessite le tier 'contributor'. Ton tier actuel : 'normal'."},
        {&contributor, for_officials, "Cette offre nécessite le tier 'official'. Ton tier actuel : 'contributor'."},
        {&normal, any_tier, "Ton tier ne permet pas de diffuser des publicités."},
        {&contributor, paused, "Cette offre n'est pas diffusable actuellement."},
        {&contributor, later, "Cette offre n'est pas diffusable actuellement."},
    };
    for (const auto& c : cases) EXPECT_EQ(optin(*c.who, c.offer, true).error(), c.expected) << c.offer;
    // A refused opt-in must not leave a row, not even a disabled one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_offer_optins"), 0);

    // Leaving is never refused, but the offer must exist.
    EXPECT_EQ(optin(normal, running + 1000, false).error(), "Offre introuvable.");
    // This user could join none of these offers, because of his tier and because two are not
    // running. Leaving skips those checks and only needs the offer to exist.
    for (auto id : {paused, later, for_officials}) EXPECT_TRUE(optin(normal, id, false).ok) << id;
    // Leaving an offer never joined writes a disabled row with the default
    // placement, which a later enable keeps.
    EXPECT_TRUE(optin(contributor, running, false).ok);
    // The five columns joined: enabled 0, format banner, on_stream 1, on_vod 0, daily_target 0.
    EXPECT_EQ(text("SELECT CONCAT(enabled, format, on_stream, on_vod, daily_target) FROM ad_offer_optins "
                   "WHERE offer_id = ? AND user_id = ?",
                   running, contributor.id),
              "0banner100");
    EXPECT_TRUE(optin(contributor, running, true).ok);
    // Only the leading digit has changed, so enabling keeps the placement already stored.
    EXPECT_EQ(text("SELECT CONCAT(enabled, format, on_stream, on_vod, daily_target) FROM ad_offer_optins "
                   "WHERE offer_id = ? AND user_id = ?",
                   running, contributor.id),
              "1banner100");
    // Leaving and joining again reuse one row for each offer and user.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_offer_optins WHERE offer_id = ? AND user_id = ?", running, contributor.id),
              1);
    // The flag must be a JSON boolean; the number 1 is not converted.
    EXPECT_NE(as_err(contributor, "ad_offer_set_optin", {{"offerId", running}, {"enabled", 1}}).find("invalid args"),
              std::string::npos);
}

TEST_F(AdOffersTest, MyOptInsWhateverTheOfferOrTier) {
    const auto a = running_offer();
    const auto b = running_offer();
    const auto c = running_offer();
    // Gives the offers distinct creation times, the higher id being the newer, so that the
    // expected order b, a is certain.
    conn->exec_text("UPDATE ad_offers SET created_at = created_at - INTERVAL (1000 - id) SECOND");
    ASSERT_TRUE(optin(contributor, a, true).ok);
    ASSERT_TRUE(optin(contributor, b, true).ok);
    ASSERT_TRUE(optin(contributor, c, false).ok);
    // The opt-ins had to come first, as a paused or expired offer cannot be joined. After these
    // three changes the user could join neither a nor b, yet both stay in his list, because it
    // depends on his enabled opt-ins alone.
    conn->exec("UPDATE ad_offers SET status = 'paused' WHERE id = ?", a);
    conn->exec("UPDATE ad_offers SET ends_at = NOW() - INTERVAL 1 HOUR WHERE id = ?", b);
    conn->exec("UPDATE users SET tier = 'normal' WHERE id = ?", contributor.id);
    auto list = as_ok(contributor, "ad_offer_my_optins");
    // Offer c is missing because its opt-in is disabled, not because of its status.
    EXPECT_EQ(ids(list), (std::vector<std::int64_t>{b, a}));
    for (const auto& o : list) EXPECT_EQ(o["opted_in"], true);
    EXPECT_TRUE(as_ok(official, "ad_offer_my_optins").empty());
}

// --- Placement ----------------------------------------------------------------

TEST_F(AdOffersTest, PlacementRulesInOrder) {
    // The three offers give three states for this user: an enabled opt-in, a disabled row and no
    // row at all. The last two must get the same answer, as must an id that does not exist.
    const auto offer = running_offer();
    const auto left = running_offer();
    const auto never = running_offer();
    ASSERT_TRUE(optin(contributor, offer, true).ok);
    ASSERT_TRUE(optin(contributor, left, false).ok);
    const auto placement = [](std::int64_t id, const std::string& format, bool on_stream, bool on_vod, int target) {
        return json{{"offer_id", id},
                    {"format", format},
                    {"on_stream", on_stream},
                    {"on_vod", on_vod},
                    {"daily_target", target}};
    };
    struct Case {
        json input;
        std::string expected;  // empty: success
        std::string stored;    // format, on_stream, on_vod, daily_target after the call
    };
    // The first input breaks three rules and gets the format message; the third breaks two and
    // gets the one on the target. So the order is format, then target, then at least one place.
    // Refused calls leave banner100, the default placement with on_stream 1, on_vod 0 and target
    // 0. Sending the same valid placement twice succeeds both times, although the second changes
    // nothing.
    const Case cases[] = {
        {placement(offer, "popup", false, false, -1), "Format invalide. Attendu 'banner', 'sequence' ou 'manual'.",
         "banner100"},
        {placement(offer, "Banner", true, false, 0), "Format invalide. Attendu 'banner', 'sequence' ou 'manual'.",
         "banner100"},
        {placement(offer, "manual", false, false, -1),
         "L'objectif quotidien ne peut pas être négatif (0 = automatique).", "banner100"},
        {placement(offer, "manual", false, false, 3), "Choisis au moins un emplacement : stream ou vidéos (VOD).",
         "banner100"},
        {placement(offer, " sequence\n", true, true, 4), "", "sequence114"},
        {placement(offer, "sequence", true, true, 4), "", "sequence114"},
        {placement(offer, "manual", false, true, 0), "", "manual010"},
        {placement(left, "manual", true, false, 0),
         "Offre non activée. Active-la d'abord pour configurer sa diffusion.", ""},
        {placement(never, "manual", true, false, 0),
         "Offre non activée. Active-la d'abord pour configurer sa diffusion.", ""},
        {placement(never + 100, "manual", true, false, 0),
         "Offre non activée. Active-la d'abord pour configurer sa diffusion.", ""},
    };
    for (const auto& c : cases) {
        auto r = as(contributor, "ad_offer_set_placement", {{"input", c.input}});
        if (c.expected.empty()) {
            EXPECT_TRUE(r.ok && r.value.is_null()) << c.input.dump() << ": " << r.error();
        } else {
            EXPECT_EQ(r.error(), c.expected) << c.input.dump();
        }
        // The query reads the row of `offer`, whichever offer the case names. Cases about the
        // other offers leave this text empty, so they skip the check.
        if (!c.stored.empty()) {
            EXPECT_EQ(text("SELECT CONCAT(format, on_stream, on_vod, daily_target) FROM ad_offer_optins "
                           "WHERE offer_id = ? AND user_id = ?",
                           offer, contributor.id),
                      c.stored)
                << c.input.dump();
        }
    }
    // An enabled opt-in of a paused offer can still be set.
    conn->exec("UPDATE ad_offers SET status = 'paused' WHERE id = ?", offer);
    EXPECT_TRUE(as_ok(contributor, "ad_offer_set_placement", {{"input", placement(offer, "banner", true, false, 1)}})
                    .is_null());
    // A placement must name its five fields; a missing target is a refusal by the bridge, not a
    // default of 0.
    json missing = placement(offer, "banner", true, false, 1);
    missing.erase("daily_target");
    EXPECT_NE(as_err(contributor, "ad_offer_set_placement", {{"input", missing}}).find("invalid args"),
              std::string::npos);
    // The array form takes its values in the order offer, format, on_stream, on_vod, target.
    EXPECT_TRUE(as_ok(contributor, "ad_offer_set_placement", {{"input", json::array({offer, "manual", true, true, 2})}})
                    .is_null());
}

// --- Events -------------------------------------------------------------------

TEST_F(AdOffersTest, EventRefusalsInStepOrder) {
    const auto offer = running_offer();
    const auto for_officials = running_offer("official");
    const auto any_tier = running_offer("Normal");
    const auto ended = running_offer();
    const auto left = running_offer();
    const auto later = running_offer();
    // Joined while they are running. The status and start date are changed further down, because
    // the opt-in command would refuse them afterwards.
    for (auto id : {offer, any_tier, ended, later}) ASSERT_TRUE(optin(owner, id, true).ok);
    ASSERT_TRUE(optin(contributor, offer, true).ok);
    ASSERT_TRUE(optin(contributor, any_tier, true).ok);
    ASSERT_TRUE(optin(official, for_officials, true).ok);
    // Writes a disabled row, so the case on this offer shows that having a row is not enough to
    // record events.
    ASSERT_TRUE(optin(owner, left, false).ok);
    // The contributor carried the official offer when he was one.
    conn->exec("INSERT INTO ad_offer_optins (offer_id, user_id) VALUES (?, ?)", for_officials, contributor.id);
    conn->exec("UPDATE ad_offers SET status = 'ended' WHERE id = ?", ended);
    conn->exec("UPDATE ad_offers SET starts_at = NOW() + INTERVAL 1 HOUR WHERE id = ?", later);
    struct Case {
        const test::AdUser* who;
        std::int64_t offer;
        std::string kind;
        std::string expected;
    };
    // Where a case breaks several rules, the first one checked answers: the kind, then whether the
    // tier may carry ads, then the enabled opt-in. An unknown offer therefore reads as not
    // activated, with no message of its own. The kind is matched by exact case. The last case has
    // an enabled opt-in on a running offer, so only the minimum tier is left to refuse it.
    const Case cases[] = {
        {&normal, offer + 1000, "PASS", "Type d'événement invalide. Attendu 'view' ou 'pass'."},
        {&owner, offer, "Pass", "Type d'événement invalide. Attendu 'view' ou 'pass'."},
        {&owner, offer, "click", "Type d'événement invalide. Attendu 'view' ou 'pass'."},
        {&normal, offer + 1000, "pass", "Ton tier ne permet pas de diffuser des publicités."},
        {&official, offer + 1000, "view", "Offre non activée par ce compte."},
        {&official, offer, "pass", "Offre non activée par ce compte."},
        {&owner, left, "pass", "Offre non activée par ce compte."},
        {&owner, ended, "pass", "Cette offre n'est pas diffusable actuellement."},
        {&owner, later, "view", "Cette offre n'est pas diffusable actuellement."},
        {&contributor, for_officials, "pass", "Cette offre nécessite le tier 'official'."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(event(*c.who, c.offer, c.kind).error(), c.expected) << c.offer << " " << c.kind;
    // Refused events are not recorded, not even with an amount of 0.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_offer_events"), 0);
    EXPECT_NE(as(owner, "ad_offer_record_event", {{"offerId", "1"}, {"kind", "pass"}}).error().find("invalid args"),
              std::string::npos);

    // Accepted: a padded kind, every minimum met by the owner, a minimum
    // outside the tiers met by a contributor.
    const auto first = event(owner, offer, " pass ");
    const auto second = event(contributor, any_tier, "pass");
    const auto third = event(official, for_officials, "pass");
    ASSERT_TRUE(first.ok && second.ok && third.ok) << first.error() << second.error() << third.error();
    // The reply is the id of the new event row, so it grows with each accepted call, whoever makes
    // it.
    EXPECT_LT(first.value.get<std::int64_t>(), second.value.get<std::int64_t>());
    EXPECT_LT(second.value.get<std::int64_t>(), third.value.get<std::int64_t>());
    EXPECT_EQ(text("SELECT kind FROM ad_offer_events WHERE id = ?", first.value.get<std::int64_t>()), "pass");
}

TEST_F(AdOffersTest, DailyCapCountsTodaysPassesOnly) {
    // The same user carries a capped offer and one with a cap of 0, which means no limit. The
    // second shows that passes on one are not held against the other.
    const auto capped = running_offer("contributor", 2);
    const auto free = running_offer("contributor", 0);
    ASSERT_TRUE(optin(contributor, capped, true).ok);
    ASSERT_TRUE(optin(contributor, free, true).ok);
    EXPECT_TRUE(event(contributor, capped, "pass").ok);
    EXPECT_TRUE(event(contributor, capped, "pass").ok);
    // The third pass is the first one over the cap of 2, and the message quotes that number.
    EXPECT_EQ(event(contributor, capped, "pass").error(),
              "Plafond quotidien atteint pour cette offre (2 passages/jour).");
    // Views are never capped.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(event(contributor, capped, "view").ok);
    // Yesterday's passes do not count today.
    conn->exec_text("UPDATE ad_offer_events SET recorded_at = CURDATE() - INTERVAL 1 SECOND WHERE kind = 'pass'");
    // The two earlier passes now lie in the last second of yesterday by the database's date, so
    // the day starts again with two free places and the third pass is refused once more.
    EXPECT_TRUE(event(contributor, capped, "pass").ok);
    EXPECT_TRUE(event(contributor, capped, "pass").ok);
    EXPECT_FALSE(event(contributor, capped, "pass").ok);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(event(contributor, free, "pass").ok) << i;
    // Two moved to yesterday and two from today; the refused passes left no row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_offer_events WHERE offer_id = ? AND kind = 'pass'", capped), 4);
}

TEST_F(AdOffersTest, EventAmountsAndStoredTexts) {
    const auto offer = running_offer();  // 3 cents a view, 40 a pass
    ASSERT_TRUE(optin(contributor, offer, true).ok);
    // 64 characters is the longest fingerprint kept; the case with 65 below is stored without one.
    const std::string fp64(64, 'a');
    struct Case {
        std::string kind;
        json more;
        std::int32_t amount;
        std::optional<std::string> fingerprint, placement;
    };
    // The cases run in order on one offer, so a later view depends on the viewers already
    // recorded: the padded fp64 matches the earlier one after trimming and gets 0. A text that is
    // too long is dropped whole, not cut, and the event is still recorded. A placement of 16 bytes
    // is kept and one of 17 or 18 is not. The last pass pays 40 although viewer-2 already has a
    // view, since only views are paid once per viewer.
    const Case cases[] = {
        {"pass", {{"placement", "stream-overlay"}}, 40, std::nullopt, "stream-overlay"},
        {"view", {{"viewerFpHash", fp64}, {"placement", std::string(16, 'p')}}, 3, fp64, std::string(16, 'p')},
        // The same viewer again that day earns nothing.
        {"view", {{"viewerFpHash", " " + fp64 + " "}}, 0, fp64, std::nullopt},
        // A view without a viewer to tell apart earns nothing.
        {"view", json::object(), 0, std::nullopt, std::nullopt},
        {"view", {{"viewerFpHash", nullptr}, {"placement", nullptr}}, 0, std::nullopt, std::nullopt},
        {"view",
         {{"viewerFpHash", std::string(65, 'b')}, {"placement", std::string(17, 'p')}},
         0,
         std::nullopt,
         std::nullopt},
        {"view", {{"viewerFpHash", "   "}, {"placement", "   "}}, 0, std::nullopt, std::nullopt},
        // Nine two-byte characters are 18 bytes.
        {"view", {{"viewerFpHash", "viewer-2"}, {"placement", "ééééééééé"}}, 3, "viewer-2", std::nullopt},
        {"pass", {{"viewerFpHash", "viewer-2"}}, 40, "viewer-2", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = event(contributor, offer, c.kind, c.more);
        ASSERT_TRUE(r.ok) << c.more.dump() << ": " << r.error();
        auto row =
            conn->query_one("SELECT amount_cents, viewer_fp_hash, placement, kind FROM ad_offer_events WHERE id = ?",
                            r.value.get<std::int64_t>());
        ASSERT_TRUE(row);
        // The column numbers follow the SELECT list: amount, fingerprint, placement, kind.
        EXPECT_EQ(row->i32(0), c.amount) << c.more.dump();
        EXPECT_EQ(row->opt_str(1), c.fingerprint) << c.more.dump();
        EXPECT_EQ(row->opt_str(2), c.placement) << c.more.dump();
        EXPECT_EQ(row->str(3), c.kind);
    }
    // A viewer seen yesterday earns again today; the share is never taken.
    conn->exec_text("UPDATE ad_offer_events SET recorded_at = CURDATE() - INTERVAL 1 SECOND");
    auto again = event(contributor, offer, "view", {{"viewerFpHash", fp64}});
    ASSERT_TRUE(again.ok);
    // The full view rate is paid again because the views of this viewer now belong to yesterday.
    EXPECT_EQ(count("SELECT amount_cents FROM ad_offer_events WHERE id = ?", again.value.get<std::int64_t>()), 3);
    // A rate of 0 records an event of 0.
    conn->exec("UPDATE ad_offers SET rate_pass_cents = 0 WHERE id = ?", offer);
    // The amount comes from the rate at the time of recording: passes paid 40 before the change
    // and pay 0 after it. A zero rate is no reason to refuse the event.
    auto free = event(contributor, offer, "pass");
    ASSERT_TRUE(free.ok);
    EXPECT_EQ(count("SELECT amount_cents FROM ad_offer_events WHERE id = ?", free.value.get<std::int64_t>()), 0);
}

// --- Earnings -----------------------------------------------------------------

TEST_F(AdOffersTest, EarningsWindowsOverDatedRows) {
    // With no events the sums must come back as 0; a plain SQL SUM over no rows would give NULL.
    EXPECT_EQ(as_ok(contributor, "ad_offer_earnings").dump(), json({{"todayCents", 0},
                                                                    {"weekCents", 0},
                                                                    {"monthCents", 0},
                                                                    {"totalCents", 0},
                                                                    {"viewsTotal", 0},
                                                                    {"passesTotal", 0}})
                                                                  .dump());
    const auto offer = running_offer();
    const auto other = running_offer();
    struct Seed {
        std::int32_t streamer;
        std::int64_t offer;
        const char* kind;
        std::int32_t amount;
        const char* when;
    };
    // Each non-zero amount of this streamer has its own decimal place, so a total shows at a
    // glance which rows it includes. The dates fall one each into today, yesterday, beyond a week
    // and beyond a month, and the last row belongs to someone else.
    const Seed seeds[] = {
        {contributor.id, offer, "pass", 100, "NOW()"},
        {contributor.id, offer, "view", 0, "NOW()"},
        {contributor.id, other, "view", 7, "CURDATE() - INTERVAL 1 SECOND"},  // before midnight
        {contributor.id, offer, "pass", 1000, "NOW() - INTERVAL 8 DAY"},
        {contributor.id, offer, "pass", 10000, "NOW() - INTERVAL 31 DAY"},
        {official.id, offer, "pass", 55555, "NOW()"},  // another streamer
    };
    // The date is an SQL expression, so it is pasted into the statement and not bound, which
    // leaves four values to bind.
    for (const auto& s : seeds)
        conn->exec(std::string("INSERT INTO ad_offer_events (offer_id, streamer_id, kind, amount_cents, recorded_at) "
                               "VALUES (?, ?, ?, ?, ") +
                       s.when + ")",
                   s.offer, s.streamer, s.kind, s.amount);
    // Today is 100, as the 7 was earned just before midnight. The week adds it for 107, the month
    // adds 1000 for 1107, and the total adds 10000 for 11107. The counts have no window: two
    // views, the one worth 0 included, and three passes. Both offers contribute to the same sums.
    EXPECT_EQ(as_ok(contributor, "ad_offer_earnings").dump(), json({{"todayCents", 100},
                                                                    {"weekCents", 107},
                                                                    {"monthCents", 1107},
                                                                    {"totalCents", 11107},
                                                                    {"viewsTotal", 2},
                                                                    {"passesTotal", 3}})
                                                                  .dump());
}

TEST_F(AdOffersTest, PlacementReportPerOffer) {
    EXPECT_TRUE(as_ok(contributor, "ad_offer_my_placements").empty());
    const auto a = running_offer("contributor", 4);
    const auto b = running_offer();
    const auto c = running_offer();
    // Makes b newer than a, so b is expected first in the report.
    conn->exec_text("UPDATE ad_offers SET created_at = created_at - INTERVAL (1000 - id) SECOND");
    ASSERT_TRUE(optin(contributor, a, true).ok);
    ASSERT_TRUE(optin(contributor, b, true).ok);
    ASSERT_TRUE(optin(official, c, true).ok);
    as_ok(contributor, "ad_offer_set_placement",
          {{"input",
            {{"offer_id", b}, {"format", "manual"}, {"on_stream", false}, {"on_vod", true}, {"daily_target", 6}}}});
    ASSERT_TRUE(event(contributor, a, "pass").ok);
    ASSERT_TRUE(event(contributor, a, "view", {{"viewerFpHash", "v1"}}).ok);
    ASSERT_TRUE(event(official, c, "pass").ok);
    // Inserted directly because the command gives no way to choose a date. This pass must count in
    // the total but not in today's passes.
    conn->exec(
        "INSERT INTO ad_offer_events (offer_id, streamer_id, kind, amount_cents, recorded_at) "
        "VALUES (?, ?, 'pass', 40, NOW() - INTERVAL 2 DAY)",
        a, contributor.id);
    // Paused only now, since events on a paused offer are refused. The report must still show it,
    // with its status.
    conn->exec("UPDATE ad_offers SET status = 'paused' WHERE id = ?", a);
    auto list = as_ok(contributor, "ad_offer_my_placements");
    ASSERT_EQ(list.size(), 2U);
    // Offer b has no events, so its counters must read 0 and the row must not be lost for lack of
    // them. The format, places and target are those set above.
    EXPECT_EQ(list[0].dump(), json({{"offer_id", b},
                                    {"title", "Offre"},
                                    {"advertiser_name", "Acme"},
                                    {"category", "saas"},
                                    {"rate_view_cents", 3},
                                    {"rate_pass_cents", 40},
                                    {"daily_cap_per_streamer", 0},
                                    {"min_tier", "contributor"},
                                    {"status", "active"},
                                    {"format", "manual"},
                                    {"on_stream", false},
                                    {"on_vod", true},
                                    {"daily_target", 6},
                                    {"passes_today", 0},
                                    {"earned_total_cents", 0}})
                                  .dump());
    EXPECT_EQ(list[1]["offer_id"], a);
    EXPECT_EQ(list[1]["status"], "paused");
    EXPECT_EQ(list[1]["on_stream"], true);
    EXPECT_EQ(list[1]["passes_today"], 1);
    // 40 for today's pass, 3 for the view and 40 for the older pass. The official's pass on offer
    // c does not appear in this report.
    EXPECT_EQ(list[1]["earned_total_cents"], 83);
    // Leaving an offer removes it from the report.
    ASSERT_TRUE(optin(contributor, b, false).ok);
    EXPECT_EQ(ids(as_ok(contributor, "ad_offer_my_placements"), "offer_id"), std::vector<std::int64_t>{a});
}

TEST_F(AdOffersTest, ListsStopAtThreeHundred) {
    // One more than the limit of 300. The creation times run from 1000 seconds ago for the first
    // to 700 for the last, so each offer has its own and the first is the oldest.
    for (int i = 0; i < 301; ++i)
        conn->exec_text(
            "INSERT INTO ad_offers (title, advertiser_name, category, starts_at, ends_at, created_at) "
            "VALUES ('Offre', 'Acme', 'saas', NOW() - INTERVAL 1 DAY, NOW() + INTERVAL 1 DAY, NOW() - INTERVAL " +
            std::to_string(1000 - i) + " SECOND)");
    // One statement opts the owner in to the 301 offers, with the column defaults for the rest.
    // Three of the lists need this user's tier or his opt-ins.
    conn->exec("INSERT INTO ad_offer_optins (offer_id, user_id) SELECT id, ? FROM ad_offers", owner.id);
    // The first insert has both the lowest id and the earliest creation time, so it is the row
    // that a list ordered newest first must drop.
    const auto oldest = count("SELECT MIN(id) FROM ad_offers");
    for (const char* command : {"ad_offer_my_placements", "ad_offer_my_optins", "ad_offer_list_available"}) {
        auto list = as_ok(owner, command);
        ASSERT_EQ(list.size(), 300U) << command;
        // The size alone would not show which offer was cut. Placement rows name the offer
        // offer_id, the other lists id.
        for (const auto& o : list) EXPECT_NE(o.contains("id") ? o["id"] : o["offer_id"], oldest) << command;
    }
    EXPECT_EQ(as_ok(staff, "ad_offer_list_admin").size(), 300U);
}

// --- Races ----------------------------------------------------------------------

TEST_F(AdOffersTest, RacingPassesStopAtTheCap) {
    // A cap of 3 against ten concurrent passes, so some calls must find the cap reached while
    // others are still being recorded.
    const auto offer = running_offer("contributor", 3);
    ASSERT_TRUE(optin(contributor, offer, true).ok);
    auto results = race(10, [&](int) { return event(contributor, offer, "pass"); });
    int accepted = 0;
    for (const auto& r : results) {
        if (r.ok) {
            ++accepted;
        } else {
            // A loser must get the ordinary cap message; a lock or database error reaching the
            // caller would fail here.
            EXPECT_EQ(r.error(), "Plafond quotidien atteint pour cette offre (3 passages/jour).");
        }
    }
    // More than three would mean that two calls counted the same passes before either had inserted
    // its own. Fewer would mean a call was refused while there was still room.
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_offer_events WHERE offer_id = ?", offer), 3);
}

TEST_F(AdOffersTest, RacingEnablesStopAtTheTierLimit) {
    std::vector<std::int64_t> offer;
    for (int i = 0; i < 5; ++i) offer.push_back(running_offer());
    // Each caller enables a different offer, so the calls share no opt-in row. The limit is
    // counted per user, and holding it takes more than a unique key on offer and user.
    auto results = race(5, [&](int i) { return optin(contributor, offer[static_cast<std::size_t>(i)], true); });
    int accepted = 0;
    for (const auto& r : results) {
        if (r.ok) {
            ++accepted;
        } else {
            EXPECT_EQ(r.error(), "Limite atteinte : ton tier 'contributor' autorise au maximum 2 offres actives.");
        }
    }
    // Exactly two succeed, the contributor's limit, and the stored rows must agree with the
    // replies.
    EXPECT_EQ(accepted, 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_offer_optins WHERE user_id = ? AND enabled = 1", contributor.id), 2);
}

TEST_F(AdOffersTest, RacingViewsOfOneViewerPayOnce) {
    const auto offer = running_offer();
    ASSERT_TRUE(optin(contributor, offer, true).ok);
    // Twenty views from one viewer at once. Unlike passes over the cap, repeated views are
    // accepted, so each call must succeed.
    auto results = race(20, [&](int) { return event(contributor, offer, "view", {{"viewerFpHash", "viewer-1"}}); });
    for (const auto& r : results) EXPECT_TRUE(r.ok) << r.error();
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_offer_events WHERE offer_id = ?", offer), 20);
    // Only one view may find that this viewer has not been paid for today; the other 19 are stored
    // with an amount of 0.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_offer_events WHERE offer_id = ? AND amount_cents > 0", offer), 1);
    // One view at 3 cents. Paying twice would show 6 here.
    EXPECT_EQ(as_ok(contributor, "ad_offer_earnings")["todayCents"], 3);
}

}  // namespace
}  // namespace qzn
