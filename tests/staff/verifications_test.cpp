/*
 * Drives the verification-request commands through the backend and checks both their replies and
 * the rows they leave in the database. A request starts as pending; its author can withdraw it,
 * which deletes the row, or staff can approve or reject it, after which it stays decided. A
 * decision also writes a notification and an audit entry, and an approval can raise the
 * requester's tier. An account holds at most one pending request, so the tests withdraw, decide or
 * delete one before the same account submits again.
 */
#include <gtest/gtest.h>

#include <future>

#include "social/notifications.hpp"
#include "staff/verifications.hpp"
#include "staff_fixture.hpp"

namespace qzn {
namespace {

const std::string kReason = "Je diffuse mes parties chaque soir depuis deux ans.";  // 51 characters
const std::string kLink = "https://twitch.example/plain";

// Adds clean request and notification tables to the staff fixture, whose `tokens` and `ids` are
// looked up by account name. The helpers build arguments that are valid by default, so a test
// overrides just the field it is about.
class VerificationsTest : public test::StaffFixture {
protected:
    void SetUp() override {
        // The base set-up has to come first: the lines below already use its `backend_` and
        // `conn`.
        StaffFixture::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // The tables must exist before the deletes below, which would otherwise fail. Emptying
        // them lets the tests compare absolute row counts.
        ensure_verification_requests_table(ctx);
        ensure_notifications_tables(ctx);
        conn->exec_text("DELETE FROM verification_requests");
        conn->exec_text("DELETE FROM notifications");
    }
    json submit_args(const std::string& who, const std::string& reason = kReason, const std::string& link = kLink,
                     const std::string& category = "creator") {
        return {{"token", tokens[who]}, {"reason", reason}, {"socialLink", link}, {"category", category}};
    }
    std::int64_t submit(const std::string& who) { return ok("verification_submit", submit_args(who))["id"]; }
    // The token is written last, so it replaces one already present in `extra`. Ordinary accounts
    // go through here too, when a test wants to see them refused.
    json staff(const std::string& who, json extra = json::object()) {
        extra["token"] = tokens[who];
        return extra;
    }
};

TEST_F(VerificationsTest, SubmissionChecks) {
    // One é takes two bytes in UTF-8, so the thirty below make 60 bytes but 30 characters, the
    // shortest reason accepted.
    const std::string e_acute = "\xC3\xA9";
    std::string accents;
    for (int i = 0; i < 30; ++i) accents += e_acute;
    struct Case {
        std::string reason, link, category, error;
    };
    const Case cases[] = {
        {std::string(29, 'a'), kLink, "creator", "Raison hors bornes (30–280 caractères)."},
        {std::string(281, 'a'), kLink, "creator", "Raison hors bornes (30–280 caractères)."},
        {kReason, "HTTPS://twitch.example/x", "creator", "Lien public invalide (http(s)://… requis)."},
        {kReason, "ftp://files.example/x", "creator", "Lien public invalide (http(s)://… requis)."},
        {kReason, "http://ab", "creator", "Lien public hors bornes (10–512 caractères)."},
        {kReason, "http://", "creator", "Lien public hors bornes (10–512 caractères)."},
        {kReason, "https://x.example/" + std::string(495, 'a'), "creator",
         "Lien public hors bornes (10–512 caractères)."},
        {kReason, kLink, "pro_player", "Catégorie inconnue : pro_player"},
        {kReason, kLink, " Staff ", "Catégorie inconnue :  Staff "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err("verification_submit", submit_args("plain", c.reason, c.link, c.category)), c.error) << c.error;
    }
    // A refused submission must leave no row behind; a pending one would also block the valid
    // submission that follows from the same account.
    EXPECT_EQ(count("SELECT COUNT(*) FROM verification_requests"), 0);
    // Bounds are counted in characters after trimming: 30 accented letters
    // pass, a 10-character link passes, and the category is folded.
    auto r = ok("verification_submit", submit_args("plain", "  " + accents + "  ", "  http://abc ", " Pro-Player "));
    EXPECT_EQ(r["reason"], accents);
    EXPECT_EQ(r["social_link"], "http://abc");
    // Folding means trimming and lower-casing, nothing more: " Pro-Player " is accepted while
    // "pro_player" with an underscore was refused above.
    EXPECT_EQ(r["category"], "pro-player");
    EXPECT_EQ(r["status"], "pending");
    EXPECT_EQ(r["pseudo"], "plain");
    EXPECT_EQ(r["decided_at"], nullptr);
    EXPECT_EQ(r["decided_by_pseudo"], nullptr);
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
    // The comparison covers the order of the fields as well as their names, so a missing, added or
    // moved field fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "user_id", "pseudo", "reason", "social_link", "category", "status",
                                              "created_at", "decided_at", "decided_by", "decided_by_pseudo",
                                              "rejection_reason"}));
    // 280 characters is the longest reason accepted. Another account sends it because "plain"
    // already has a pending request.
    EXPECT_EQ(ok("verification_submit", submit_args("other", std::string(280, 'b')))["status"], "pending");
}

TEST_F(VerificationsTest, LifeCycle) {
    // The tier is set directly in the database. It makes this account ineligible to submit and, at
    // the same time, a recipient of the submission notices counted further down.
    conn->exec("UPDATE users SET tier = 'official' WHERE id = ?", ids["third"]);
    // The official user without a request is already verified.
    EXPECT_EQ(err("verification_submit", submit_args("third")), "Compte déjà vérifié.");
    EXPECT_EQ(ok("verification_my_latest", {{"token", tokens["plain"]}}), nullptr);

    const auto first = submit("plain");
    EXPECT_EQ(err("verification_submit", submit_args("plain")), "Une demande est déjà en attente — annule-la d'abord.");
    // Another user's withdrawal changes nothing; the requester's removes it.
    EXPECT_EQ(err("verification_cancel_mine", {{"token", tokens["other"]}, {"id", first}}),
              "Demande introuvable ou déjà décidée.");
    EXPECT_EQ(ok("verification_cancel_mine", {{"token", tokens["plain"]}, {"id", first}}), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM verification_requests"), 0);

    const auto second = submit("plain");
    // The official user was told of each submission; the one statement
    // reaches every official or owner-tier account.
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE kind = 'verification_submitted' AND user_id = " +
                    std::to_string(ids["third"])),
              2);
    // The notice gives the length of the reason, 51 for `kReason`, and not its text.
    EXPECT_EQ(conn->query_one("SELECT body FROM notifications WHERE kind = 'verification_submitted' LIMIT 1")->str(0),
              "Catégorie : creator. 51 caractères.");

    // Rights: reading needs the moderation logs, approving the tier right.
    EXPECT_EQ(err("verification_pending_count", staff("plain")),
              "Accès refusé : consulter les logs de modération nécessite un rôle staff.");
    // The staff commands take the token as it is, so a leading space invalidates the session,
    // whereas `verification_my_latest` trims it first.
    EXPECT_EQ(err("verification_pending_count", {{"token", " " + tokens["moderation"]}}), "Session invalide.");
    EXPECT_EQ(ok("verification_my_latest", {{"token", " " + tokens["plain"] + " "}})["id"], second);
    EXPECT_EQ(ok("verification_pending_count", staff("moderation")), 1);
    // Approving changes a tier and needs a higher right than rejecting: the moderator refused here
    // is allowed to reject a request below.
    EXPECT_EQ(err("verification_approve", staff("moderation", {{"id", second}})),
              "Accès refusé : modifier le tier d'un utilisateur nécessite un rôle staff.");
    EXPECT_EQ(err("verification_approve", staff("admin", {{"id", 999999}})), "Demande introuvable.");

    const auto approved = ok("verification_approve", staff("admin", {{"id", second}}));
    EXPECT_EQ(approved["status"], "approved");
    EXPECT_EQ(approved["decided_by_pseudo"], "admin");
    EXPECT_EQ(approved["rejection_reason"], nullptr);
    EXPECT_EQ(conn->query_one("SELECT tier FROM users WHERE id = ?", ids["plain"])->str(0), "official");
    // A decision is final: a second approval, a rejection and a withdrawal are all refused once
    // the status has left pending.
    EXPECT_EQ(err("verification_approve", staff("admin", {{"id", second}})), "Demande déjà décidée.");
    EXPECT_EQ(err("verification_reject", staff("admin", {{"id", second}, {"rejectionReason", "x"}})),
              "Demande déjà décidée.");
    EXPECT_EQ(err("verification_cancel_mine", {{"token", tokens["plain"]}, {"id", second}}),
              "Demande introuvable ou déjà décidée.");
    // Exactly one notice, although approval was attempted again after it succeeded: the refused
    // attempt adds nothing. The audit count below shows the same.
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE kind = 'verification_approved' AND body = 'Bienvenue "
                    "dans le tier Officiel.'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action = 'verification_approve' AND note = 'vr#" +
                    std::to_string(second) + "' AND before_value = 'pending' AND after_value = 'approved'"),
              1);

    // Rejections: blank reason, too long a reason, and nobody decides his own.
    const auto third = submit("other");
    EXPECT_EQ(
        err("verification_reject", staff("moderation", {{"id", third}, {"rejectionReason", std::string(281, 'r')}})),
        "Motif trop long (280 caractères max).");
    // The over-long reason above left the request pending, so it can still be rejected. A blank
    // reason is replaced by "Non précisé", and that text reaches the reply, the notice and the
    // audit note alike.
    const auto rejected = ok("verification_reject", staff("moderation", {{"id", third}, {"rejectionReason", "  "}}));
    EXPECT_EQ(rejected["status"], "rejected");
    EXPECT_EQ(rejected["rejection_reason"], "Non précisé");
    EXPECT_EQ(conn->query_one("SELECT tier FROM users WHERE id = ?", ids["other"])->str(0), "normal");
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE kind = 'verification_rejected' AND body = 'Non précisé'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action = 'verification_reject' AND note = 'vr#" +
                    std::to_string(third) + ": Non précisé'"),
              1);

    // With the normal tier the admin can file a request and still keeps the staff role, so the
    // refusals below come from the own-request rule and not from missing rights.
    conn->exec("UPDATE users SET tier = 'normal' WHERE id = ?", ids["admin"]);
    const auto own = submit("admin");
    EXPECT_EQ(err("verification_approve", staff("admin", {{"id", own}})),
              "Tu ne peux pas décider de ta propre demande.");
    // An empty reason is acceptable in itself, as shown above, which leaves the ownership rule as
    // the cause of this refusal.
    EXPECT_EQ(err("verification_reject", staff("admin", {{"id", own}, {"rejectionReason", ""}})),
              "Tu ne peux pas décider de ta propre demande.");
    // A requester who became owner meanwhile keeps the owner tier.
    conn->exec("UPDATE users SET tier = 'owner' WHERE id = ?", ids["admin"]);
    // Another staff member has to decide, since the admin cannot. The request becomes approved,
    // but the tier is not lowered from owner to official.
    EXPECT_EQ(ok("verification_approve", staff("super_admin", {{"id", own}}))["status"], "approved");
    EXPECT_EQ(conn->query_one("SELECT tier FROM users WHERE id = ?", ids["admin"])->str(0), "owner");
}

TEST_F(VerificationsTest, StaffListOrderAndLimits) {
    for (const char* who : {"plain", "other", "third"}) submit(who);
    // Each row moves back by as many minutes as its id, which gives distinct dates in reverse
    // order of ids. With ids 7, 8 and 9, row 7 becomes the newest, so `oldest` below is the lowest
    // id but the latest date.
    conn->exec_text("UPDATE verification_requests SET created_at = NOW() - INTERVAL id MINUTE");
    const auto oldest = conn->query_one("SELECT MIN(id) FROM verification_requests")->i64(0);
    ok("verification_reject", staff("admin", {{"id", oldest + 2}, {"rejectionReason", "non"}}));

    auto all = ok("verification_list_admin", staff("moderation"));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["id"], oldest);  // pending first, newest first: older ids were moved further back
    EXPECT_EQ(all[1]["id"], oldest + 1);
    EXPECT_EQ(all[2]["status"], "rejected");
    // A null `onlyPending` is accepted and gives the same first row as leaving the key out.
    EXPECT_EQ(all[0]["id"], ok("verification_list_admin", staff("moderation", {{"onlyPending", nullptr}}))[0]["id"]);
    const auto pending = ok("verification_list_admin", staff("moderation", {{"onlyPending", true}}));
    EXPECT_EQ(pending.size(), 2u);
    // A limit of 0 is raised to 1 instead of returning nothing, and 1000 is accepted; a negative
    // limit fails the call.
    EXPECT_EQ(ok("verification_list_admin", staff("moderation", {{"limit", 0}})).size(), 1u);
    EXPECT_EQ(ok("verification_list_admin", staff("moderation", {{"limit", 1000}})).size(), 3u);
    EXPECT_FALSE(call("verification_list_admin", staff("moderation", {{"limit", -1}})).ok);
}

TEST_F(VerificationsTest, RacingSubmissionsLeaveOnePendingRequest) {
    for (int round = 0; round < 5; ++round) {
        std::vector<std::future<test::CallResult>> calls;
        for (int i = 0; i < 4; ++i) {
            // The async policy starts a thread per call. A deferred one would run the calls one
            // after another inside `get()` and there would be no race.
            calls.push_back(std::async(std::launch::async, [&] {
                return test::call(*backend_, "verification_submit", submit_args("plain"));
            }));
        }
        int accepted = 0;
        for (auto& c : calls) accepted += c.get().ok ? 1 : 0;
        EXPECT_EQ(accepted, 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM verification_requests WHERE status = 'pending'"), 1);
        // Without this the pending row would make every submission of the next round fail, and
        // `accepted` would be 0.
        conn->exec_text("DELETE FROM verification_requests");
    }
}

}  // namespace
}  // namespace qzn
