/*
 * Exercises the QR links that stand for an entity: making one, replacing its token, and resolving
 * a scanned token while counting the scan. Most tests create a link through a command, act on it,
 * then compare the answer with the row in qu3nzo_qr_links. A link belongs to one owner, type and
 * id, so tests sharing a user pick their own entities or rely on getting the same link again.
 * Scans change the stored count, which makes the order of calls matter. Two tests run calls in
 * parallel to check that no scan is lost and that one entity never gets two links.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "social/qr_links.hpp"
#include "social_support.hpp"

namespace qzn {
namespace {

// Compared as a vector with the keys of an answer, so a missing, extra or moved member fails.
const std::vector<std::string> kLinkFields = {"token", "owner_id",   "entity_type", "entity_id",
                                              "label", "scan_count", "created_at"};
// What somebody who scans a code receives: the same members without the creation time.
const std::vector<std::string> kResolvedFields = {"token",     "owner_id", "entity_type",
                                                  "entity_id", "label",    "scan_count"};

// Lists the member names in the order in which the json object iterates over them.
std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// A loose check of the form 2024-03-04T05:06:07Z: length, two separators and the final Z, not the
// digits. The size is tested first, which keeps the indexes 4 and 10 within the text.
bool is_utc_stamp(const std::string& text) {
    return text.size() == 20 && text[4] == '-' && text[10] == 'T' && text.back() == 'Z';
}

// Gives each test an empty link table and two users, with short wrappers around the commands.
class QrLinksTest : public test::SocialTest {
protected:
    // The base class goes first, as the backend and the connection used here are its own. The
    // table must exist before it can be emptied, and emptying it lets tests compare rows() with
    // absolute numbers.
    void SetUp() override {
        SocialTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_qr_links_table(ctx);
        sql("DELETE FROM qu3nzo_qr_links");
        a = user("a");
        b = user("b");
    }
    // Leaves the label out altogether when there is none, which is not the same request as a label
    // of null; the test of labels sends that one by hand.
    json link_args(std::int32_t who, const std::string& type, const std::string& id,
                   std::optional<std::string> label = std::nullopt) {
        json args = {{"token", token(who)}, {"entityType", type}, {"entityId", id}};
        if (label) args["label"] = *label;
        return args;
    }
    json get_or_create(std::int32_t who, const std::string& type, const std::string& id,
                       std::optional<std::string> label = std::nullopt) {
        return ok("qu3nzo_qr_get_or_create", link_args(who, type, id, std::move(label)));
    }
    // Not a plain read: each successful call adds one to the link's count.
    json scan(const std::string& qr) { return ok("qu3nzo_qr_lookup", {{"token", qr}}); }
    std::int64_t rows() { return count("SELECT COUNT(*) FROM qu3nzo_qr_links"); }
    // Reads the count by SQL, so looking does not alter it. The row must exist, because the result
    // is dereferenced unchecked.
    std::int64_t stored_scans(const std::string& qr) {
        return conn->query_one("SELECT scan_count FROM qu3nzo_qr_links WHERE token = ?", qr)->i64(0);
    }

    std::int32_t a = 0;
    std::int32_t b = 0;
};

TEST_F(QrLinksTest, EntityTypeAndIdAreNormalisedOrRefusedWithNothingWritten) {
    const auto me = std::to_string(a);
    struct Case {
        const char* name;
        std::string type;
        std::string id;
        std::string answer;  // "ok:<type>/<id>" or the refusal
    };
    // The refusal shows which check comes first. Blanks are trimmed before the length is measured,
    // so "   " gets the length text. Characters are checked before ownership, so "+" and the own
    // id is refused for the sign. Ownership compares text and not numbers, so a leading zero makes
    // the own id a foreign one. The type is put in lower case before that rule applies, as
    // "PROFILE" shows. The id keeps its case.
    const Case cases[] = {
        {"type with blanks and capitals", " Tv_Channel ", "chan-1", "ok:tv_channel/chan-1"},
        {"type outside the eight", "article", "7", "Type d'entité inconnu : article"},
        {"empty type", "", "7", "Type d'entité inconnu : "},
        {"blank type", "   ", "7", "Type d'entité inconnu : "},
        {"id of 64 characters", "video", std::string(64, 'v'), "ok:video/" + std::string(64, 'v')},
        {"id of 65 characters", "video", std::string(65, 'v'), "entity_id invalide (1..64 caractères)."},
        {"empty id", "group", "", "entity_id invalide (1..64 caractères)."},
        {"blank id gets the length text", "group", "   ", "entity_id invalide (1..64 caractères)."},
        {"slash", "group", "a/b", "entity_id : a-z 0-9 - _ : uniquement."},
        {"dot", "group", "a.b", "entity_id : a-z 0-9 - _ : uniquement."},
        {"accented letter", "group", "café", "entity_id : a-z 0-9 - _ : uniquement."},
        {"inner blank", "group", "a b", "entity_id : a-z 0-9 - _ : uniquement."},
        {"case and colons kept, blanks trimmed", "event", "  Cup:2026_Finale-A ", "ok:event/Cup:2026_Finale-A"},
        {"own profile", "profile", me, "ok:profile/" + me},
        {"own profile with blanks", "profile", " " + me + " ", "ok:profile/" + me},
        {"own id with a leading zero", "profile", "0" + me, "Tu ne peux gérer que ton propre QR de profil."},
        {"own id with a plus sign", "profile", "+" + me, "entity_id : a-z 0-9 - _ : uniquement."},
        {"another user's profile", "PROFILE", std::to_string(b), "Tu ne peux gérer que ton propre QR de profil."},
        {"another user's id as a group is fine", "group", std::to_string(b), "ok:group/" + std::to_string(b)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both commands have to clean and refuse their input alike. For an accepted case the
        // second one meets the link made by the first.
        for (const char* command : {"qu3nzo_qr_get_or_create", "qu3nzo_qr_regenerate"}) {
            SCOPED_TRACE(command);
            // Taken anew for each call, since the accepted cases before it have added rows.
            const auto before = rows();
            const auto r = call(command, link_args(a, c.type, c.id));
            if (c.answer.starts_with("ok:")) {
                ASSERT_TRUE(r.ok) << r.error();
                EXPECT_EQ(
                    "ok:" + r.value["entity_type"].get<std::string>() + "/" + r.value["entity_id"].get<std::string>(),
                    c.answer);
            } else {
                EXPECT_EQ(r.error(), c.answer);
                EXPECT_EQ(rows(), before);
            }
        }
    }
}

TEST_F(QrLinksTest, SessionIsCheckedAsSentAndFirst) {
    struct Case {
        const char* name;
        std::string session;
    };
    // The session token is not trimmed, unlike the type and the id: the own token between blanks
    // is unknown.
    const Case cases[] = {
        {"unknown", "gone"},
        {"own token with blanks around it", " " + token(a) + " "},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* command : {"qu3nzo_qr_get_or_create", "qu3nzo_qr_regenerate"}) {
            // "article" would be refused too, so getting the session text proves that the session
            // is checked before the entity.
            EXPECT_EQ(err(command, {{"token", c.session}, {"entityType", "article"}, {"entityId", "x"}}),
                      "Session invalide.");
        }
    }
    EXPECT_EQ(rows(), 0);
}

TEST_F(QrLinksTest, GetOrCreateAnswersTheSameLinkAndKeepsItsFirstLabel) {
    const auto first = get_or_create(a, "journal", "j-1", "  Mon journal  ");
    EXPECT_EQ(keys_of(first), kLinkFields);
    const auto qr = first["token"].get<std::string>();
    EXPECT_EQ(qr.size(), 16u);
    EXPECT_TRUE(std::all_of(qr.begin(), qr.end(), [](char c) { return std::isxdigit(c) && !std::isupper(c); }));
    EXPECT_EQ(first["owner_id"], a);
    EXPECT_EQ(first["label"], "Mon journal");
    EXPECT_EQ(first["scan_count"], 0);
    EXPECT_TRUE(is_utc_stamp(first["created_at"].get<std::string>())) << first["created_at"];
    // Raises the count to 1, so that the next request can show it found this very row and did not
    // make a new one.
    scan(qr);
    // Other case and stray blanks still lead to the same link, and the label sent now is ignored
    // because the link already has one.
    const auto again = get_or_create(a, " JOURNAL", "j-1 ", "Autre");
    EXPECT_EQ(again["token"], qr);
    EXPECT_EQ(again["label"], "Mon journal");
    EXPECT_EQ(again["scan_count"], 1);
    EXPECT_EQ(again["created_at"], first["created_at"]);
    // Another user asking for the same entity gets a link of his own.
    const auto theirs = get_or_create(b, "journal", "j-1");
    EXPECT_NE(theirs["token"], qr);
    EXPECT_EQ(theirs["owner_id"], b);
    EXPECT_EQ(theirs["scan_count"], 0);
    EXPECT_EQ(rows(), 2);
}

TEST_F(QrLinksTest, LabelsAreTrimmedAndBlankOnesStoredAsNull) {
    struct Case {
        const char* name;
        std::optional<std::string> label;
        json answer;
    };
    const Case cases[] = {
        {"absent", std::nullopt, nullptr},
        {"empty", "", nullptr},
        {"blanks only", "  \t ", nullptr},
        {"blanks around", "  Finale  ", "Finale"},
        {"accents kept", "Équipe été", "Équipe été"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each label needs an entity of its own; with a shared id, the later requests would answer
        // the first link with its label.
        const auto id = "s" + std::to_string(n++);
        const auto got = get_or_create(a, "stream", id, c.label);
        EXPECT_EQ(got["label"], c.answer);
        // Looks at the column itself, as the answer alone would not tell a stored NULL from an
        // empty string that is reported as null.
        EXPECT_EQ(conn->query_one("SELECT label IS NULL FROM qu3nzo_qr_links WHERE token = ?",
                                  got["token"].get<std::string>())
                      ->i64(0),
                  c.answer.is_null() ? 1 : 0);
    }
    // A null label reads as none.
    auto args = link_args(a, "stream", "s-null");
    args["label"] = nullptr;
    EXPECT_EQ(ok("qu3nzo_qr_get_or_create", args)["label"], nullptr);
}

TEST_F(QrLinksTest, RegenerateReplacesTheTokenAndRestartsTheCount) {
    // Without a link, regenerating simply makes one.
    const auto made = ok("qu3nzo_qr_regenerate", link_args(a, "tournament", "t9", "Coupe"));
    EXPECT_EQ(keys_of(made), kLinkFields);
    EXPECT_EQ(made["scan_count"], 0);
    const auto old_token = made["token"].get<std::string>();
    scan(old_token);
    scan(old_token);
    // The count of two scans and the label "Coupe" both belong to the replaced link, and neither
    // is carried over.
    const auto fresh = ok("qu3nzo_qr_regenerate", link_args(a, "tournament", "t9"));
    EXPECT_NE(fresh["token"], old_token);
    EXPECT_EQ(fresh["scan_count"], 0);
    EXPECT_EQ(fresh["label"], nullptr);  // this call's label, none
    EXPECT_EQ(err("qu3nzo_qr_lookup", {{"token", old_token}}), "QR inconnu.");
    EXPECT_EQ(get_or_create(a, "tournament", "t9")["token"], fresh["token"]);
    // The old row was replaced, not kept beside the new one.
    EXPECT_EQ(rows(), 1);
}

TEST_F(QrLinksTest, AFailedRegenerateKeepsTheOldLinkWorking) {
    const auto before = get_or_create(a, "group", "g1", "Guilde");
    const auto old_token = before["token"].get<std::string>();
    // A label past the column's 160 characters makes the insert fail; the
    // user reads which field, not the server's text.
    const auto refusal = err("qu3nzo_qr_regenerate", link_args(a, "group", "g1", std::string(161, 'x')));
    EXPECT_EQ(refusal, "Le champ « label » est trop long.");
    EXPECT_EQ(rows(), 1);
    // The failed insert must not cost the old link: its token is still handed out, and the scan
    // below takes its count from 0 to 1.
    EXPECT_EQ(get_or_create(a, "group", "g1")["token"], old_token);
    EXPECT_EQ(scan(old_token)["scan_count"], 1);
}

TEST_F(QrLinksTest, LookupNormalisesTheTokenAndCountsEachScan) {
    const auto link = get_or_create(a, "video", "v-42", "Clip");
    const auto qr = link["token"].get<std::string>();
    std::string upper = qr;
    // The unsigned char matters, as toupper is undefined for a negative char. A token made of
    // digits alone would come out unchanged, and its case below would still hold.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    struct Case {
        const char* name;
        std::string given;
        std::int64_t count;
    };
    // The rows depend on their order: each is one more scan of the same link, so the expected
    // counts run 1, 2, 3.
    const Case cases[] = {
        {"first scan", qr, 1},
        {"upper case", upper, 2},
        {"blanks around", "  " + qr + "\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = scan(c.given);
        EXPECT_EQ(keys_of(got), kResolvedFields);
        EXPECT_EQ(got["token"], qr);
        EXPECT_EQ(got["owner_id"], a);
        EXPECT_EQ(got["entity_type"], "video");
        EXPECT_EQ(got["entity_id"], "v-42");
        EXPECT_EQ(got["label"], "Clip");
        EXPECT_EQ(got["scan_count"], c.count);
        // The answer carries the count that includes this scan, equal to what is stored
        // afterwards.
        EXPECT_EQ(stored_scans(qr), c.count);
    }
}

TEST_F(QrLinksTest, MalformedOrUnknownTokensCountNothing) {
    const auto qr = get_or_create(a, "event", "e1")["token"].get<std::string>();
    std::string other = qr;
    // Swaps the first digit for another hexadecimal one. The token keeps its valid form but
    // differs from that of the only link in the table, so it gets past the format check and is
    // then not found.
    other[0] = other[0] == 'a' ? 'b' : 'a';
    struct Case {
        const char* name;
        std::string given;
        std::string refusal;
    };
    // The inner blank replaces one digit (8 + 1 + 7 = 16 characters), so it is refused for its
    // content and not for its length.
    const Case cases[] = {
        {"15 digits", qr.substr(0, 15), "Token invalide."},
        {"17 digits", qr + "0", "Token invalide."},
        {"letter beyond f", qr.substr(0, 15) + "g", "Token invalide."},
        {"empty", "", "Token invalide."},
        {"inner blank", qr.substr(0, 8) + " " + qr.substr(9), "Token invalide."},
        {"well formed but unknown", other, "QR inconnu."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(err("qu3nzo_qr_lookup", {{"token", c.given}}), c.refusal);
    }
    EXPECT_EQ(stored_scans(qr), 0);
}

TEST_F(QrLinksTest, RacingScansAllCountAndEachAnswersItsOwnCount) {
    const auto qr = get_or_create(a, "profile", std::to_string(a))["token"].get<std::string>();
    constexpr int kScans = 50;
    std::vector<std::future<test::CallResult>> runs;
    // std::launch::async is needed: under the default policy the calls might be deferred until
    // get() and run one after another. The token is captured by reference and declared before the
    // futures, whose destructors wait for their calls, so it outlives them even when an assertion
    // ends the test early.
    for (int i = 0; i < kScans; ++i)
        runs.push_back(std::async(std::launch::async, [&] { return call("qu3nzo_qr_lookup", {{"token", qr}}); }));
    // A set, so that two scans answering the same number would leave it short of 50.
    std::set<std::int64_t> answered;
    for (auto& run : runs) {
        const auto r = run.get();
        ASSERT_TRUE(r.ok) << r.error();
        answered.insert(r.value["scan_count"].get<std::int64_t>());
    }
    EXPECT_EQ(stored_scans(qr), kScans);
    EXPECT_EQ(answered.size(), static_cast<std::size_t>(kScans));
    // 50 different whole numbers from 1 to 50 can only be each of them once, so no scan was lost
    // and none saw another's count.
    EXPECT_EQ(*answered.begin(), 1);
    EXPECT_EQ(*answered.rbegin(), kScans);
}

TEST_F(QrLinksTest, RacingFirstRequestsForOneEntityAllAnswerOneLink) {
    constexpr int kCalls = 8;
    std::vector<std::future<test::CallResult>> runs;
    for (int i = 0; i < kCalls; ++i) {
        // No link exists yet, so several calls may find none and try to create it. All of them
        // must still succeed and answer the token that was kept.
        runs.push_back(std::async(std::launch::async,
                                  [&] { return call("qu3nzo_qr_get_or_create", link_args(a, "group", "race")); }));
    }
    std::set<std::string> tokens;
    for (auto& run : runs) {
        const auto r = run.get();
        ASSERT_TRUE(r.ok) << r.error();
        tokens.insert(r.value["token"].get<std::string>());
    }
    EXPECT_EQ(tokens.size(), 1u);
    // One token in the answers is not enough; this also rules out a second row that no call
    // reported.
    EXPECT_EQ(rows(), 1);
}

TEST(QrTokens, AreLowercaseHexOfTheAskedLength) {
    // The length counts digits, not bytes. As a byte makes two digits, the odd lengths 1, 15 and
    // 17 cover the case where half a byte is left over.
    for (const std::size_t length : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}}) {
        const auto token = random_hex_token(length);
        EXPECT_EQ(token.size(), length);
        EXPECT_TRUE(std::all_of(token.begin(), token.end(),
                                [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
    }
    // 16 hexadecimal digits allow 2^64 values, so two equal draws would mean a repeating source
    // rather than chance.
    EXPECT_NE(random_hex_token(16), random_hex_token(16));
}

}  // namespace
}  // namespace qzn
