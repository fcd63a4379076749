/*
 * Checks the short QR links of journals: creating or finding a link for an owner and slug, and
 * looking it up by its token, which counts a scan. The fixture makes sure the table exists,
 * empties it and creates two users, so row counts are exact in each test. A link is written once
 * and later requests return it unchanged except for its scan count. Creation needs a session,
 * whereas a lookup sends just the QR token.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "social/journal_qr.hpp"
#include "social_support.hpp"

namespace qzn {
namespace {

// The order counts as well as the names, since the tests compare these lists with the keys as the
// answer gives them.
const std::vector<std::string> kLinkFields = {"token",     "owner_id",   "journal_slug", "journal_title",
                                              "cover_url", "scan_count", "created_at"};
// A lookup answers the same fields as a link except created_at.
const std::vector<std::string> kTargetFields = {"token",         "owner_id",  "journal_slug",
                                                "journal_title", "cover_url", "scan_count"};

std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

class JournalQrTest : public test::SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // The table has to exist before the DELETE below, which would otherwise fail.
        ensure_journal_qr_table(ctx);
        sql("DELETE FROM journal_qr_links");
        a = user("a");
        b = user("b");
    }
    // Without a cover the coverUrl key is left out altogether; a test that wants an explicit null
    // has to set it itself.
    json link_args(std::int32_t who, const std::string& slug, const std::string& title,
                   std::optional<std::string> cover = std::nullopt) {
        json args = {{"token", token(who)}, {"journalSlug", slug}, {"journalTitle", title}};
        if (cover) args["coverUrl"] = *cover;
        return args;
    }
    json get_or_create(std::int32_t who, const std::string& slug, const std::string& title,
                       std::optional<std::string> cover = std::nullopt) {
        return ok("journal_qr_get_or_create", link_args(who, slug, title, std::move(cover)));
    }
    // Here "token" is the link's QR token, not a session token. Each successful call adds one to
    // the scan count, so calling it is not a neutral read.
    json scan(const std::string& qr) { return ok("journal_qr_lookup", {{"token", qr}}); }
    std::int64_t rows() { return count("SELECT COUNT(*) FROM journal_qr_links"); }

    std::int32_t a = 0;
    std::int32_t b = 0;
};

TEST_F(JournalQrTest, SlugTitleAndSessionAreCheckedWithNothingWritten) {
    struct Case {
        const char* name;
        json args;
        std::string answer;  // "ok:<slug>|<title>" or the refusal
    };
    const auto with = [&](const std::string& slug, const std::string& title) { return link_args(a, slug, title); };
    // The slug is trimmed and lowered before it is checked, and the title trimmed. The title limit
    // counts bytes: 81 letters of two bytes make 162 and are refused, while 160 plain letters
    // pass. The session token is compared as sent, so blanks around a valid one make it invalid.
    // The accepted rows use different slugs, since a repeated one would find the earlier link and
    // add no row.
    const Case cases[] = {
        {"slug trimmed and lowered", with("  Mon-Journal_2 ", "  Titre  "), "ok:mon-journal_2|Titre"},
        {"slug of 120 bytes", with(std::string(120, 's'), "T"), "ok:" + std::string(120, 's') + "|T"},
        {"slug of 121 bytes", with(std::string(121, 's'), "T"), "Slug invalide (1..120 caractères)."},
        {"empty slug", with("", "T"), "Slug invalide (1..120 caractères)."},
        {"blank slug", with("   ", "T"), "Slug invalide (1..120 caractères)."},
        {"inner blank", with("mon journal", "T"), "Slug autorise a-z 0-9 - _ uniquement."},
        {"accented letter", with("été", "T"), "Slug autorise a-z 0-9 - _ uniquement."},
        {"slash", with("a/b", "T"), "Slug autorise a-z 0-9 - _ uniquement."},
        {"title of 160 letters", with("t160", std::string(160, 'x')), "ok:t160|" + std::string(160, 'x')},
        {"title of 161 letters", with("t161", std::string(161, 'x')), "Titre 1..160 caractères."},
        {"title of 81 two-byte letters",
         with("t81",
              [] {
                  std::string t;
                  for (int i = 0; i < 81; ++i) t += "é";
                  return t;
              }()),
         "Titre 1..160 caractères."},
        {"title of blanks", with("blank", " \t "), "Titre 1..160 caractères."},
        {"unknown session", {{"token", "gone"}, {"journalSlug", "x"}, {"journalTitle", "T"}}, "Session invalide."},
        {"session with blanks around",
         {{"token", " " + token(a) + " "}, {"journalSlug", "x"}, {"journalTitle", "T"}},
         "Session invalide."},
        // The session comes before the slug.
        {"bad session and bad slug",
         {{"token", "gone"}, {"journalSlug", ""}, {"journalTitle", ""}},
         "Session invalide."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case because the accepted ones leave their rows behind.
        const auto before = rows();
        const auto r = call("journal_qr_get_or_create", c.args);
        if (c.answer.starts_with("ok:")) {
            ASSERT_TRUE(r.ok) << r.error();
            EXPECT_EQ(
                "ok:" + r.value["journal_slug"].get<std::string>() + "|" + r.value["journal_title"].get<std::string>(),
                c.answer);
            EXPECT_EQ(rows(), before + 1);
        } else {
            EXPECT_EQ(r.error(), c.answer);
            EXPECT_EQ(rows(), before);
        }
    }
}

TEST_F(JournalQrTest, GetOrCreateAnswersTheFirstLinkOfEachOwner) {
    const auto first = get_or_create(a, "carnet", "  Carnet de route ", " https://cdn.test/c.png ");
    EXPECT_EQ(keys_of(first), kLinkFields);
    const auto qr = first["token"].get<std::string>();
    EXPECT_EQ(qr.size(), 16u);
    // The token is 16 lowercase hexadecimal digits, the form that the lookup insists on.
    EXPECT_TRUE(std::all_of(qr.begin(), qr.end(), [](char c) { return std::isxdigit(c) && !std::isupper(c); }));
    EXPECT_EQ(first["owner_id"], a);
    EXPECT_EQ(first["journal_title"], "Carnet de route");
    // The cover is kept exactly as sent.
    EXPECT_EQ(first["cover_url"], " https://cdn.test/c.png ");
    EXPECT_EQ(first["scan_count"], 0);
    const auto stamp = first["created_at"].get<std::string>();
    // The shape is 2026-02-01T10:00:00Z: 20 characters with the T at index 10.
    EXPECT_TRUE(stamp.size() == 20 && stamp[10] == 'T' && stamp.back() == 'Z') << stamp;

    // One scan between the two requests, so that the second must show a count of 1 and thus the
    // row as it is now, not as it was created.
    scan(qr);
    // Later calls answer the stored link, whatever title and cover they bring.
    const auto again = get_or_create(a, " CARNET ", "Autre titre", "https://cdn.test/other.png");
    EXPECT_EQ(again["token"], qr);
    EXPECT_EQ(again["journal_title"], "Carnet de route");
    EXPECT_EQ(again["cover_url"], " https://cdn.test/c.png ");
    EXPECT_EQ(again["scan_count"], 1);
    EXPECT_EQ(again["created_at"], first["created_at"]);
    // The title is checked even when the link exists.
    EXPECT_EQ(err("journal_qr_get_or_create", link_args(a, "carnet", "")), "Titre 1..160 caractères.");

    // Another user gets his own link; no cover (absent or null) is stored as NULL.
    const auto theirs = get_or_create(b, "carnet", "Carnet");
    EXPECT_NE(theirs["token"], qr);
    EXPECT_EQ(theirs["cover_url"], nullptr);
    auto null_cover = link_args(b, "autre", "Autre");
    null_cover["coverUrl"] = nullptr;
    EXPECT_EQ(ok("journal_qr_get_or_create", null_cover)["cover_url"], nullptr);
    EXPECT_EQ(get_or_create(b, "vide", "Vide", "")["cover_url"], "");
    // The two NULL covers belong to b's "carnet" and "autre". With "vide" and the link of a, that
    // makes the four rows counted next.
    EXPECT_EQ(count("SELECT COUNT(*) FROM journal_qr_links WHERE cover_url IS NULL"), 2);
    EXPECT_EQ(rows(), 4);
}

TEST_F(JournalQrTest, TheNewestOfTwoRacedLinksIsAnswered) {
    // Inserted directly, because the command would return the first link instead of adding a
    // second. The table accepts two rows with one owner and slug, so the choice between them rests
    // with the query: the later created_at wins.
    sql("INSERT INTO journal_qr_links (token, owner_id, journal_slug, journal_title, created_at) VALUES "
        "('00000000000000aa', " +
        std::to_string(a) + ", 'duo', 'Ancien', '2026-01-01 10:00:00'), ('00000000000000bb', " + std::to_string(a) +
        ", 'duo', 'Nouveau', '2026-02-01 10:00:00')");
    const auto got = get_or_create(a, "duo", "Ignoré");
    EXPECT_EQ(got["token"], "00000000000000bb");
    EXPECT_EQ(got["journal_title"], "Nouveau");
    EXPECT_EQ(got["created_at"], "2026-02-01T10:00:00Z");
}

TEST_F(JournalQrTest, LookupNormalisesTheTokenAndCountsEachScan) {
    const auto qr = get_or_create(a, "route", "Route", "https://cdn.test/r.png")["token"].get<std::string>();
    std::string upper = qr;
    // Taking unsigned char matters because toupper is undefined for negative values other than
    // EOF.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string given[] = {qr, upper, "  " + qr + "\n"};
    std::int64_t expected = 0;
    for (const auto& g : given) {
        SCOPED_TRACE(g);
        const auto got = scan(g);
        EXPECT_EQ(keys_of(got), kTargetFields);
        EXPECT_EQ(got["token"], qr);
        EXPECT_EQ(got["owner_id"], a);
        EXPECT_EQ(got["journal_slug"], "route");
        EXPECT_EQ(got["journal_title"], "Route");
        EXPECT_EQ(got["cover_url"], "https://cdn.test/r.png");
        // Each of the three spellings reaches the same row, so the counts run 1, 2, 3.
        EXPECT_EQ(got["scan_count"], ++expected);
    }
    // Asking for the link again shows the count without adding to it.
    EXPECT_EQ(get_or_create(a, "route", "Route")["scan_count"], 3);

    std::string other = qr;
    // Changes the first digit into another hexadecimal one, so the token stays well formed. The
    // table holds a single link, so this one is certain to be unknown and tests the lookup rather
    // than the format check.
    other[0] = other[0] == 'a' ? 'b' : 'a';
    struct Case {
        std::string given;
        std::string refusal;
    };
    // The format is judged first: 15 or 17 characters, or a letter beyond f, answer "Token
    // invalide."; a well-formed token without a row answers "Token inconnu."
    const Case refused[] = {
        {qr.substr(0, 15), "Token invalide."},
        {qr + "0", "Token invalide."},
        {qr.substr(0, 15) + "g", "Token invalide."},
        {"", "Token invalide."},
        {other, "Token inconnu."},
    };
    for (const auto& c : refused) EXPECT_EQ(err("journal_qr_lookup", {{"token", c.given}}), c.refusal) << c.given;
    // Still 3 after the refusals, so a failed lookup counts nothing.
    EXPECT_EQ(count("SELECT SUM(scan_count) FROM journal_qr_links"), 3);
}

TEST_F(JournalQrTest, RacingScansAllCountAndEachAnswersItsOwnCount) {
    const auto qr = get_or_create(a, "course", "Course")["token"].get<std::string>();
    constexpr int kScans = 50;
    std::vector<std::future<test::CallResult>> scans;
    for (int i = 0; i < kScans; ++i) {
        // The raw result is returned and checked later on the main thread. qr is declared before
        // scans and therefore outlives the threads even if an ASSERT leaves early, since a future
        // from std::async waits in its destructor.
        scans.push_back(std::async(std::launch::async, [&] {
            return test::call(*backend_, "journal_qr_lookup", {{"token", qr}});
        }));
    }
    std::set<std::int64_t> answered;
    for (auto& f : scans) {
        const auto r = f.get();
        ASSERT_TRUE(r.ok) << r.error();
        answered.insert(r.value["scan_count"].get<std::int64_t>());
    }
    // 50 different values with 1 as the lowest and 50 as the highest can only be 1 to 50 without a
    // gap. Two scans reading the same count would shrink the set, and a lost update would leave
    // the stored count below 50.
    EXPECT_EQ(answered.size(), static_cast<std::size_t>(kScans));
    EXPECT_EQ(*answered.begin(), 1);
    EXPECT_EQ(*answered.rbegin(), kScans);
    EXPECT_EQ(count("SELECT scan_count FROM journal_qr_links WHERE token = '" + qr + "'"), kScans);
}

}  // namespace
}  // namespace qzn
