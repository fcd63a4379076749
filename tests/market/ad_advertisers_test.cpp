/*
 * Runs the advertiser register, list and review commands as different users and checks both the
 * answers and the rows left in ad_advertisers. Registration tests go through the command itself,
 * while listing and review tests insert their rows directly so they can choose owner and status.
 * Refusals are compared by their exact French text, so rewording a message in the back end breaks
 * these tests. After a refusal the table is read again to show that nothing was written.
 */
#include <gtest/gtest.h>

#include "ad_support.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

using test::repeat_text;

// GoogleTest builds a new fixture for each test, so the three users are created again each time.
// Only staff carries a staff role; alice and bob stand for ordinary owners.
class AdAdvertisersTest : public test::AdTest {
protected:
    void SetUp() override {
        AdTest::SetUp();
        alice = user("alice");
        bob = user("bob");
        staff = user("staff", "normal", "moderation");
    }
    // The nullptr defaults become JSON null, so an omitted siret or kyc is still sent as a key
    // with a null value.
    json input(const std::string& company, const std::string& email, json siret = nullptr,
               const std::string& sector = "gaming", json kyc = nullptr) {
        return json{{"company_name", company},
                    {"contact_email", email},
                    {"siret", siret},
                    {"sector", sector},
                    {"kyc_payload", kyc}};
    }
    std::int64_t advertisers() { return count("SELECT COUNT(*) FROM ad_advertisers"); }

    test::AdUser alice, bob, staff;
};

// The first row has both a blank company and a bad email and expects the company message, which
// fixes the order of those two checks.
TEST_F(AdAdvertisersTest, RegistrationRefusalsInCheckOrder) {
    // Local part padded so the whole address is exactly n bytes.
    const auto address = [](std::size_t n) { return repeat_text("a", static_cast<int>(n - 6)) + "@ac.fr"; };
    struct Case {
        std::string company, email, sector, expected;
    };
    // Whitespace alone counts as missing. The emails fail for different reasons: a@bc is 4 bytes,
    // one short of the minimum; address(256) is 250 letters plus the 6 bytes of @ac.fr, one over
    // the maximum; the last has no at sign.
    const Case cases[] = {
        {"   ", "bad", "gaming", "Nom d'entreprise et secteur requis."},
        {"Acme", "a@b.fr", " \t", "Nom d'entreprise et secteur requis."},
        {"Acme", "a@bc", "gaming", "Email de contact invalide."},
        {"Acme", address(256), "gaming", "Email de contact invalide."},
        {"Acme", "nobody.example.test", "gaming", "Email de contact invalide."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(as_err(alice, "ad_advertiser_register", {{"input", input(c.company, c.email, nullptr, c.sector)}}),
                  c.expected)
            << c.company << " / " << c.email;
    }
    // Must be checked before the accepted registrations below, which do add rows.
    EXPECT_EQ(advertisers(), 0);
    EXPECT_EQ(err("ad_advertiser_register", {{"token", "nope"}, {"input", input("Acme", "a@b.fr")}}),
              "Session expirée, reconnecte-toi");
    // The edges that pass: 5 bytes with an at sign, and 255 bytes.
    EXPECT_TRUE(as_ok(alice, "ad_advertiser_register", {{"input", input("Acme", "a@b.c")}}).is_number_integer());
    EXPECT_TRUE(as_ok(alice, "ad_advertiser_register", {{"input", input("Acme", address(255))}}).is_number_integer());
    // Only the two edge addresses were stored; the unknown token added nothing either.
    EXPECT_EQ(advertisers(), 2);
}

TEST_F(AdAdvertisersTest, RegistrationStoresCleanedRow) {
    // Company, email and sector are trimmed, and the email is also lowercased, including the
    // non-ASCII É. The KYC payload is stored with its spaces, because it is kept as sent.
    auto id = as_ok(alice, "ad_advertiser_register",
                    {{"input", input("  Acme SAS ", "  Contact@ÉCOLE.Fr ", "   ", " gaming ", "  raw kyc ")}});
    ASSERT_TRUE(id.is_number_integer());
    auto row = conn->query_one(
        "SELECT owner_user_id, company_name, contact_email, siret, sector, kyc_status, kyc_payload, status "
        "FROM ad_advertisers WHERE id = ?",
        id.get<std::int64_t>());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->i32(0), alice.id);
    EXPECT_EQ(row->str(1), "Acme SAS");
    EXPECT_EQ(row->str(2), "contact@école.fr");
    // A siret of only spaces is stored as NULL, not as an empty string.
    EXPECT_FALSE(row->opt_str(3));
    EXPECT_EQ(row->str(4), "gaming");
    EXPECT_EQ(row->str(5), "submitted");
    EXPECT_EQ(row->str(6), "  raw kyc ");
    EXPECT_EQ(row->str(7), "pending_review");
    // The record also comes as an array in declaration order.
    auto second = as_ok(alice, "ad_advertiser_register",
                        {{"input", json::array({"Beta", "b@beta.fr", " 123 ", "saas", nullptr})}});
    // The positions are company, email, siret, sector and KYC payload, so the third element is the
    // siret, and it is trimmed in this form too.
    EXPECT_EQ(text("SELECT siret FROM ad_advertisers WHERE id = ?", second.get<std::int64_t>()), "123");
}

TEST_F(AdAdvertisersTest, ListingOwnAccountsOrEveryAccountForStaff) {
    const auto a1 = insert_advertiser(alice.id, "approved", "A1");
    const auto a2 = insert_advertiser(alice.id, "pending_review", "A2");
    const auto b1 = insert_advertiser(bob.id, "approved", "B1");
    const auto orphan = insert_advertiser(std::nullopt, "approved", "Orphan");
    // Rows inserted within one second would tie on created_at. Moving each back by its id in
    // seconds makes a higher id older, so newest first becomes a1, a2, b1, orphan.
    conn->exec("UPDATE ad_advertisers SET created_at = created_at - INTERVAL id SECOND");
    const auto empty_role = user("empty", "normal", "");
    // Keeps the order of the answer, so the comparisons below check sorting as well as membership.
    const auto ids = [](const json& list) {
        std::vector<std::int64_t> out;
        for (const auto& p : list) out.push_back(p["id"].get<std::int64_t>());
        return out;
    };
    struct Case {
        const test::AdUser* who;
        json status;
        std::vector<std::int64_t> expected;
    };
    // A null or blank status means no filter, and other values are trimmed first. An unknown
    // status gives an empty list rather than an error. An empty role string gives no staff view,
    // so that user sees only their own accounts, here none.
    const Case cases[] = {
        {&alice, nullptr, {a1, a2}},
        {&alice, " approved ", {a1}},
        {&alice, "  ", {a1, a2}},
        {&bob, nullptr, {b1}},
        {&empty_role, nullptr, {}},
        {&staff, nullptr, {a1, a2, b1, orphan}},
        {&staff, "approved", {a1, b1, orphan}},
        {&staff, "unknown", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(as_ok(*c.who, "ad_advertiser_list", {{"status", c.status}})), c.expected)
            << c.who->id << " " << c.status.dump();
    }
    auto profile = as_ok(alice, "ad_advertiser_list", {{"status", "approved"}})[0];
    std::vector<std::string> keys;
    for (auto it = profile.begin(); it != profile.end(); ++it) keys.push_back(it.key());
    // The vectors compare in order, so json has to keep insertion order and moving a field in the
    // answer fails here. The owner id and the KYC payload are not part of the listing.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "company_name", "contact_email", "siret", "sector", "kyc_status",
                                              "status", "created_at", "reviewed_at", "review_notes"}));
    EXPECT_TRUE(profile["reviewed_at"].is_null());
    // The UTC form, such as 2025-01-01T03:25:00Z, is 20 characters long.
    EXPECT_EQ(profile["created_at"].get<std::string>().size(), 20u);
}

TEST_F(AdAdvertisersTest, ListingKeepsTheNewest200) {
    // seq_1_to_205 is a virtual table of MariaDB's Sequence engine. Each row is one minute newer
    // than the one before, and has no owner, so the listing is done by staff.
    conn->exec_text(
        "INSERT INTO ad_advertisers (owner_user_id, company_name, contact_email, sector, created_at) "
        "SELECT NULL, CONCAT('Co', seq), 'a@b.fr', 'x', '2025-01-01' + INTERVAL seq MINUTE FROM seq_1_to_205");
    auto list = as_ok(staff, "ad_advertiser_list");
    ASSERT_EQ(list.size(), 200u);
    // Of 205 rows the newest 200 are Co205 down to Co6; Co1 to Co5 are cut off. Minute 205 is 3 h
    // 25 min after midnight.
    EXPECT_EQ(list[0]["company_name"], "Co205");
    EXPECT_EQ(list[199]["company_name"], "Co6");
    EXPECT_EQ(list[0]["created_at"], "2025-01-01T03:25:00Z");
}

TEST_F(AdAdvertisersTest, ReviewIsStaffWork) {
    const auto id = insert_advertiser(alice.id, "pending_review");
    // The official value in the second argument does not make up for an empty staff role: this
    // user is refused just like alice.
    const auto empty_role = user("empty", "official", "");
    for (const test::AdUser* who : std::vector<const test::AdUser*>{&alice, &empty_role}) {
        EXPECT_EQ(as_err(*who, "ad_advertiser_review", {{"advertiserId", id}, {"approve", true}}),
                  "Accès refusé : staff Qu3nzo requis.");
        // Refused before the unknown id is looked at.
        EXPECT_EQ(as_err(*who, "ad_advertiser_review", {{"advertiserId", 999999}, {"approve", true}}),
                  "Accès refusé : staff Qu3nzo requis.");
    }
    EXPECT_EQ(text("SELECT status FROM ad_advertisers WHERE id = ?", id), "pending_review");

    EXPECT_TRUE(
        as_ok(staff, "ad_advertiser_review", {{"advertiserId", id}, {"approve", true}, {"notes", "ok"}}).is_null());
    // One approval sets both status and kyc_status, and records the reviewer, the notes and the
    // time.
    auto row = conn->query_one(
        "SELECT status, kyc_status, reviewed_by, review_notes, reviewed_at IS NOT NULL FROM ad_advertisers WHERE id = "
        "?",
        id);
    EXPECT_EQ(row->str(0), "approved");
    EXPECT_EQ(row->str(1), "verified");
    EXPECT_EQ(row->i32(2), staff.id);
    EXPECT_EQ(row->str(3), "ok");
    EXPECT_EQ(row->i64(4), 1);
    // Repeated at once (nothing changes in the same second) it still answers null.
    EXPECT_TRUE(
        as_ok(staff, "ad_advertiser_review", {{"advertiserId", id}, {"approve", true}, {"notes", "ok"}}).is_null());
    // An approved account can still be rejected. Leaving out the notes clears the earlier "ok" to
    // NULL instead of keeping it.
    EXPECT_TRUE(as_ok(staff, "ad_advertiser_review", {{"advertiserId", id}, {"approve", false}}).is_null());
    row = conn->query_one("SELECT status, kyc_status, review_notes FROM ad_advertisers WHERE id = ?", id);
    EXPECT_EQ(row->str(0), "rejected");
    EXPECT_EQ(row->str(1), "rejected");
    EXPECT_FALSE(row->opt_str(2));
    // An unknown id must stay distinct from the repeated approval above, which found its row but
    // had nothing to change.
    EXPECT_EQ(as_err(staff, "ad_advertiser_review", {{"advertiserId", 999999}, {"approve", true}}),
              "Annonceur introuvable.");
}

TEST_F(AdAdvertisersTest, FailingRoleReadRefuses) {
    const auto id = insert_advertiser(alice.id, "pending_review");
    // Renaming the column makes the role query itself fail. The staff user really has the role, so
    // the refusal below can only come from the failed read being treated as no access.
    conn->exec_text(
        "ALTER TABLE users CHANGE staff_role staff_role_gone ENUM('moderation','admin','super_admin','owner') NULL");
    const auto r = as(staff, "ad_advertiser_review", {{"advertiserId", id}, {"approve", true}});
    // Restored before the checks, so a failed one cannot leave the table altered for later tests.
    // CHANGE needs the full column definition again, so the ENUM list has to match the users
    // table.
    conn->exec_text(
        "ALTER TABLE users CHANGE staff_role_gone staff_role ENUM('moderation','admin','super_admin','owner') NULL");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error(), "Accès refusé : staff Qu3nzo requis.");
    EXPECT_EQ(text("SELECT status FROM ad_advertisers WHERE id = ?", id), "pending_review");
}

}  // namespace
}  // namespace qzn
