// The clip-sharing service through the dispatch, against a loopback stand-in
// for its public API: account ids, credit names, the shared public key (and
// its renewal when the service refuses it), the clip list and the link row.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/account_settings.hpp"
#include "social/social_links.hpp"
#include "streaming/medal.hpp"
#include "support/call.hpp"
#include "support/http_server.hpp"
#include "support/seed.hpp"

namespace qzn::test {
namespace {

// Enough for a link to succeed: a clip address, and a credit line that yields the name "Zed".
const std::string kOneClip =
    "{\"contentObjects\":[{\"credits\":\"Credits to Zed (@zed)\",\"directClipUrl\":\"https://cdn.test/1.mp4\"}]}";

// The service's two requests: "/v1/generate_public_key" hands out `key_body`
// with `key_status`; "/v1/latest" answers `clips` when the Authorization
// header holds the accepted key, else 401.
struct FakeMedal {
    // Held by both `answer` and `set`, so a request never meets a change that is half made.
    std::mutex mutex;
    int key_status = 200;
    std::string key_body = R"({"publicKey":"pub_first1"})";
    // Kept apart from `key_body`, so a test can hand out one key and accept another, as after a
    // revocation.
    std::string accepted = "pub_first1";
    int latest_status = 200;
    std::string clips = kOneClip;

    // Declared last on purpose: members are built in order and destroyed in reverse, so the fields
    // that `answer` reads exist before the server starts and outlive it.
    RouteHttpServer server{[this](const std::string& target) { return answer(target); }};

    // Relies on the server having recorded the current request before it asks for the answer, as
    // the last recorded head is taken to be that request's. Requests must therefore come one at a
    // time.
    HttpAnswer answer(const std::string& target) {
        std::lock_guard lock(mutex);
        if (target == "/v1/generate_public_key") return {key_status, key_body};
        // `rfind` with position 0 is a prefix test; the query after the question mark is left to
        // the tests to check.
        if (target.rfind("/v1/latest?", 0) == 0) {
            const auto heads = server.heads();
            const auto& head = heads.back();
            // The key must fill the whole header line, ended by a line break or by the end of the
            // head. With "pub_first1" accepted, a sent "pub_first10" still gets 401.
            if (head.find("\r\nAuthorization: " + accepted + "\r\n") == std::string::npos &&
                !head.ends_with("\r\nAuthorization: " + accepted))
                return {401, R"({"error":"unauthorized"})"};
            return {latest_status, clips};
        }
        return {404, "{}"};
    }
    // Runs `change` with the lock held, so the callback must not call `set` or `answer` itself:
    // the mutex is not recursive.
    void set(const std::function<void(FakeMedal&)>& change) {
        std::lock_guard lock(mutex);
        change(*this);
    }
    // The request paths (without their query), in order.
    std::vector<std::string> paths() const {
        // Without a question mark `find` gives npos, and `substr` then keeps the whole target.
        std::vector<std::string> out;
        for (const auto& target : server.targets()) out.push_back(target.substr(0, target.find('?')));
        return out;
    }
};

// Signs in one account, alice, and points the backend's settings at the loopback server, so that a
// test can check both the stored link row and the requests that were sent.
class MedalTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        auto ctx = routine_ctx(*backend_);
        ensure_social_links_table(ctx);
        conn = database().connect();
        conn->exec_text("DELETE FROM user_social_links");
        conn->exec_text("DELETE FROM users");
        // A reference into the running backend's state: the changes below reach the calls made
        // later.
        auto& settings = *backend_->runtime.states.find<AccountSettings>();
        settings.medal_api_root = fake.server.url() + "/v1";
        // Shown in the refusal text of `kInvalidId`. It does not limit the accepted addresses: the
        // link tests pass medal.tv ones.
        settings.medal_web_domain = "medal.test";
        settings.medal_key_prefix = "pub_";
        alice = seed_user(*conn, "alice", "alice@example.test");
        token = sign_in(*backend_, alice, "alice");
    }
    json link_args(const std::string& input) const { return {{"token", token}, {"input", input}}; }
    // Columns by index: 0 account id, 1 name, 2 avatar, 3 link time. Empty when alice has no link.
    std::optional<db::Row> link_row() {
        return conn->query_one(
            "SELECT external_id, external_username, avatar_url, linked_at FROM user_social_links WHERE user_id = ? "
            "AND provider = 'medal'",
            alice);
    }
    // Counts alice's rows for any provider, so a relink that added a second row would show.
    std::int64_t links() {
        return conn->query_one("SELECT COUNT(*) FROM user_social_links WHERE user_id = ?", alice)->i64(0);
    }
    void clips(const std::string& body) {
        fake.set([&](FakeMedal& f) { f.clips = body; });
    }

    // Each test gets a new fixture, hence a new server whose request list starts empty.
    FakeMedal fake;
    std::unique_ptr<db::Connection> conn;
    std::int32_t alice = 0;
    std::string token;
};

const std::string kInvalidId =
    "Identifiant Medal invalide. Colle l'URL de ton profil (medal.test/users/…) ou ton userId.";
const std::string kNoPublicClip = "Aucun clip public trouvé pour ce compte Medal. Vérifie l'URL de ton profil.";

// Needs no backend: the parsers are plain functions from text to text.
TEST(MedalParsers, TextRules) {
    struct IdCase {
        std::string input;
        std::optional<std::string> id;
    };
    // Either the trimmed text starts with digits, and those are the id ("12ab34" gives "12"), or
    // the digits after "users/" are taken, whatever stands before or after them. A reference with
    // neither gives no id.
    const IdCase ids[] = {
        {"12345", "12345"},
        {" \n12345\t ", "12345"},
        {"https://medal.tv/users/987654/clips?sort=new", "987654"},
        {"https://medal.tv/fr/users/987654", "987654"},
        {"12ab34", "12"},
        {" 12ab34 ", "12"},
        {"users/abc", std::nullopt},
        {"https://medal.tv/abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : ids) EXPECT_EQ(medal_user_id_from_ref(c.input), c.id) << c.input;
    // The digits stay text, so leading zeros survive; a first character that is no digit gives an
    // empty text.
    EXPECT_EQ(leading_digits("0042x9"), "0042");
    EXPECT_EQ(leading_digits("x9"), "");

    struct KeyCase {
        std::string body;
        std::optional<std::string> key;
    };
    // The key is the prefix plus the letters, digits and underscores after it, so the closing
    // quote or a blank ends it. A bare prefix is no key.
    const KeyCase keys[] = {
        {R"({"publicKey":"pub_Ab9_z"})", "pub_Ab9_z"},
        {"your key: pub_123 enjoy", "pub_123"},
        {R"({"k":"pub_"} pub_later)", std::nullopt},  // only the first occurrence counts
        {"no key here", std::nullopt},
        {"pub_", std::nullopt},
    };
    for (const auto& c : keys) EXPECT_EQ(extract_public_key(c.body, "pub_"), c.key) << c.body;

    struct CreditCase {
        std::string credits;
        std::optional<std::string> name;
    };
    // The name runs from "Credits to " to the first parenthesis, trimmed: "Anna Lee (x) (y)" gives
    // "Anna Lee". The opening words are case-sensitive, and a name that is blank after trimming
    // counts as none.
    const CreditCase credits[] = {
        {"Credits to Zed (@zed)", "Zed"}, {"  Credits to Anna Lee (x) (y)  ", "Anna Lee"},
        {"Credits to Solo", "Solo"},      {"Credits to    (@nobody)", std::nullopt},
        {"Credits to ", std::nullopt},    {"credits to Zed (@zed)", std::nullopt},
        {"By Zed", std::nullopt},
    };
    for (const auto& c : credits) EXPECT_EQ(credits_name(c.credits), c.name) << c.credits;
}

TEST_F(MedalTest, LinkReadsTheAccountIdAndAsksForOneClip) {
    struct Case {
        std::string input;
        std::string id;
    };
    const Case cases[] = {
        {" 12345\n", "12345"},
        {"https://medal.tv/users/987654/clips?x=1", "987654"},
        {" 12ab34 ", "12"},
    };
    // The same account links three times in a row, so the row count of 1 also shows that each link
    // replaces the one before.
    for (const auto& c : cases) {
        const auto answer = ok("medal_link", link_args(c.input));
        EXPECT_EQ(answer, (json{{"provider", "medal"},
                                {"external_id", c.id},
                                {"external_username", "Zed"},
                                {"avatar_url", nullptr},
                                {"linked_at", nullptr}}))
            << c.input;
        // One clip is enough to prove that the account has public clips and to read its name.
        EXPECT_EQ(fake.server.targets().back(), "/v1/latest?userId=" + c.id + "&limit=1") << c.input;
        EXPECT_EQ(link_row()->str(0), c.id) << c.input;
        EXPECT_EQ(links(), 1) << c.input;
    }
    // The key was fetched once for all three links; every request says who we are.
    EXPECT_EQ(fake.paths(),
              (std::vector<std::string>{"/v1/generate_public_key", "/v1/latest", "/v1/latest", "/v1/latest"}));
    for (const auto& head : fake.server.heads()) EXPECT_NE(head.find("User-Agent: Qu3nzo/1.0"), std::string::npos);
    // The count is taken before the bad inputs and compared after them: an unreadable id is
    // refused without any request.
    const auto requests = fake.server.requests();
    for (const char* input : {"users/abc", "https://medal.tv/abc", "", "   "})
        EXPECT_EQ(err("medal_link", link_args(input)), kInvalidId) << input;
    EXPECT_EQ(fake.server.requests(), requests);
    EXPECT_EQ(err("medal_link", {{"token", "nope"}, {"input", "12"}}), "Session expirée, reconnecte-toi");
}

TEST_F(MedalTest, LinkNeedsAPublicClipAndKeepsTheName) {
    struct Case {
        const char* name;
        std::string clips;
        std::optional<std::string> error;
        std::optional<std::string> username;
    };
    // A clip counts only if its address is a text, so the number 12 is refused like an empty list.
    // A missing name is no error: the link is stored without one. For the answer that is not JSON
    // only the start of the message is given, as the parser's own words follow it.
    const Case cases[] = {
        {"no list", R"({"other":[]})", kNoPublicClip, std::nullopt},
        {"empty list", R"({"contentObjects":[]})", kNoPublicClip, std::nullopt},
        {"address not a text", R"({"contentObjects":[{"directClipUrl":12}]})", kNoPublicClip, std::nullopt},
        {"not JSON", "<html>", "réponse Medal illisible: ", std::nullopt},
        {"name from a later clip",
         "{\"contentObjects\":[{\"credits\":\"Credits to  (@x)\"},"
         "{\"credits\":\"Credits to Ann (@a)\",\"directClipUrl\":\"u\"}]}",
         std::nullopt, "Ann"},
        {"no name", R"({"contentObjects":[{"credits":"by Ann","directClipUrl":"u"}]})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case starts unlinked; otherwise the zero count after a refusal, or the missing
        // name, could be upset by the row of an earlier case.
        conn->exec_text("DELETE FROM user_social_links");
        clips(c.clips);
        const auto r = call("medal_link", link_args("4242"));
        if (c.error) {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_EQ(r.error().substr(0, c.error->size()), *c.error) << c.name;
            EXPECT_EQ(links(), 0) << c.name;
            continue;
        }
        EXPECT_TRUE(r.ok) << c.name << ": " << r.error();
        // No name is a JSON null in the answer and an SQL NULL in the row, not an empty text.
        EXPECT_EQ(r.value["external_username"], c.username ? json(*c.username) : json(nullptr)) << c.name;
        EXPECT_EQ(link_row()->opt_str(1), c.username) << c.name;
    }
}

TEST_F(MedalTest, RelinkKeepsOneRowAndTheAvatar) {
    ok("medal_link", link_args("111"));
    // Plants an avatar, which linking itself does not supply, and an old date, so that the relink
    // shows which of the two it overwrites.
    conn->exec(
        "UPDATE user_social_links SET avatar_url = 'https://cdn.test/a.png', linked_at = '2020-01-01' WHERE "
        "user_id = ?",
        alice);
    clips("{\"contentObjects\":[{\"credits\":\"Credits to Bea (@b)\",\"directClipUrl\":\"u\"}]}");
    const auto answer = ok("medal_link", link_args("222"));
    EXPECT_EQ(answer["linked_at"], nullptr);
    EXPECT_EQ(links(), 1);
    const auto row = link_row();
    EXPECT_EQ(row->str(0), "222");
    EXPECT_EQ(row->str(1), "Bea");
    EXPECT_EQ(row->str(2), "https://cdn.test/a.png");
    // The stored time was renewed, although the answer gives `linked_at` as null.
    EXPECT_NE(row->str(3).substr(0, 4), "2020");
    // A refused relink leaves the link as it was.
    clips(R"({"contentObjects":[]})");
    EXPECT_EQ(err("medal_link", link_args("333")), kNoPublicClip);
    EXPECT_EQ(link_row()->str(0), "222");
}

TEST_F(MedalTest, KeyFetchFailures) {
    // The status of the key answer is not looked at, only its body.
    fake.set([](FakeMedal& f) {
        // Status and body both fail here, but the error names only the missing key.
        f.key_status = 500;
        f.key_body = "oops";
    });
    EXPECT_EQ(err("medal_link", link_args("12")), "Clé publique Medal introuvable dans la réponse.");
    EXPECT_EQ(links(), 0);
    // Nothing was kept: the next call asks again and finds the key.
    fake.set([](FakeMedal& f) { f.key_body = "error page, still: pub_first1."; });
    // The status is still 500. The key is read out of the prose up to the full stop, and the
    // server accepts it.
    ok("medal_link", link_args("12"));
    // The failed call stopped after its key request and asked for no clips.
    EXPECT_EQ(fake.paths(),
              (std::vector<std::string>{"/v1/generate_public_key", "/v1/generate_public_key", "/v1/latest"}));
    // An unreachable service.
    backend_->runtime.states.find<AccountSettings>()->medal_api_root = "http://127.0.0.1:1/v1";
    // With a key still cached, the call would skip the key request, whose failure is what is
    // tested here.
    backend_->runtime.states.find<MedalKeyCache>()->key.reset();
    const auto unreachable = err("medal_link", link_args("12"));
    // Only the prefix is compared, as the transport's own error text follows it.
    EXPECT_EQ(unreachable.substr(0, std::string("génération clé Medal: ").size()), "génération clé Medal: ");
}

TEST_F(MedalTest, RefusedKeyIsReplacedOnce) {
    ok("medal_link", link_args("12"));
    // The service revokes the key it gave and hands out another.
    fake.set([](FakeMedal& f) {
        // The cached "pub_first1" is now refused, and a fresh key request would give the new one.
        f.accepted = "pub_second2";
        f.key_body = R"({"publicKey":"pub_second2"})";
    });
    ok("medal_clips_list", {{"token", token}});
    // The first two requests belong to the link. The list then tries the old key, gets 401,
    // fetches a new key and repeats the clip request, without the caller noticing.
    EXPECT_EQ(fake.paths(), (std::vector<std::string>{"/v1/generate_public_key", "/v1/latest", "/v1/latest",
                                                      "/v1/generate_public_key", "/v1/latest"}));
    EXPECT_EQ(backend_->runtime.states.find<MedalKeyCache>()->key, "pub_second2");
    // A service that refuses every key: one renewal, then its status.
    fake.set([](FakeMedal& f) { f.accepted = "pub_never"; });
    EXPECT_EQ(err("medal_clips_list", {{"token", token}}), "Medal a répondu 401 Unauthorized — réessaie plus tard.");
    // Five requests so far, then three more: the clips with the cached key, one renewal, and the
    // clips again. A second 401 ends the call instead of starting another round.
    EXPECT_EQ(fake.server.requests(), 8);
    // The refused key is dropped, so the next call begins by fetching one.
    EXPECT_EQ(backend_->runtime.states.find<MedalKeyCache>()->key, std::nullopt);
    // Other failures keep the key.
    fake.set([](FakeMedal& f) {
        // The server accepts the key it hands out again, so the 503 comes from the clip request
        // and says nothing against the key.
        f.accepted = "pub_second2";
        f.latest_status = 503;
    });
    EXPECT_EQ(err("medal_clips_list", {{"token", token}}),
              "Medal a répondu 503 Service Unavailable — réessaie plus tard.");
    EXPECT_EQ(backend_->runtime.states.find<MedalKeyCache>()->key, "pub_second2");
}

TEST_F(MedalTest, ClipsListNeedsALinkAndClampsTheLimit) {
    // The missing link is found before the service is contacted.
    EXPECT_EQ(err("medal_clips_list", {{"token", token}}), "Aucun compte Medal lié. Connecte-le dans Réglages > Jeux.");
    EXPECT_EQ(fake.server.requests(), 0);
    ok("medal_link", link_args("777"));
    struct Case {
        json limit;  // null: left out
        std::string sent;
    };
    // A limit left out becomes 24; the others are held between 1 and 100, so 0 is sent as 1 and
    // 500 as 100.
    const Case cases[] = {{nullptr, "24"}, {0, "1"}, {500, "100"}, {100, "100"}, {7, "7"}};
    for (const auto& c : cases) {
        json a = {{"token", token}};
        if (!c.limit.is_null()) a["limit"] = c.limit;
        ok("medal_clips_list", a);
        EXPECT_EQ(fake.server.targets().back(), "/v1/latest?userId=777&limit=" + c.sent) << c.limit;
        EXPECT_NE(fake.server.heads().back().find("\r\nAuthorization: pub_first1"), std::string::npos);
    }
    const auto requests = fake.server.requests();
    // Clamping applies to whole numbers from 0 up. A negative number, a fraction or a text is
    // refused as an argument, again before any request.
    for (const json& limit : {json(-3), json(12.5), json("5")})
        EXPECT_EQ(err("medal_clips_list", {{"token", token}, {"limit", limit}}).substr(0, 12), "invalid args") << limit;
    EXPECT_EQ(fake.server.requests(), requests);
}

TEST_F(MedalTest, ClipsListMapsEachClip) {
    ok("medal_link", link_args("777"));
    // Entries without a text address, or that are no objects, are left out without failing the
    // list. The fourth clip has an address but unusable numbers, so it stays and gets defaults.
    clips(R"({"contentObjects":[
        {"contentId":"c1","contentTitle":"Ace!","directClipUrl":"https://cdn.test/1.mp4","contentViews":10,
         "contentLikes":-2,"videoLengthSeconds":30,"createdTimestamp":1700000000000},
        {"contentId":"skip","contentTitle":"no address"},
        {"contentId":"skip","directClipUrl":5},
        {"directClipUrl":"https://cdn.test/2.mp4","contentViews":12.5,"contentLikes":"12",
         "videoLengthSeconds":18446744073709551615},
        "not an object"
    ]})");
    const auto list = ok("medal_clips_list", {{"token", token}});
    // Stops the test here if the size is wrong, since the entries are indexed below.
    ASSERT_EQ(list.size(), 2u);
    // Dumped texts are compared because json's own equality takes 10 and 10.0 as the same number.
    EXPECT_EQ(list[0].dump(), json({{"content_id", "c1"},
                                    {"title", "Ace!"},
                                    {"direct_url", "https://cdn.test/1.mp4"},
                                    {"views", 10},
                                    {"likes", -2},
                                    {"length_seconds", 30},
                                    {"created_ts", 1700000000000}})
                                  .dump());
    // A fraction, a number in quotes and a value beyond the signed 64-bit range each become 0, as
    // does a missing one. The title has a default text, the id an empty one.
    EXPECT_EQ(list[1].dump(), json({{"content_id", ""},
                                    {"title", "Clip Medal"},
                                    {"direct_url", "https://cdn.test/2.mp4"},
                                    {"views", 0},
                                    {"likes", 0},
                                    {"length_seconds", 0},
                                    {"created_ts", 0}})
                                  .dump());
    // Valid JSON without a clip list means no clips here, whereas linking treats a missing list as
    // an error.
    for (const char* body : {R"({"other":1})", R"({"contentObjects":{}})", "[]"}) {
        clips(body);
        EXPECT_EQ(ok("medal_clips_list", {{"token", token}}), json::array()) << body;
    }
    clips("not json");
    // 26 counts bytes, not letters: the "é" takes two in UTF-8.
    EXPECT_EQ(err("medal_clips_list", {{"token", token}}).substr(0, 26), "réponse Medal illisible: ");
}

}  // namespace
}  // namespace qzn::test
