#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "core/account_settings.hpp"
#include "platform/http_get.hpp"
#include "social/social_links.hpp"
#include "social/steam_signin.hpp"
#include "social_support.hpp"
#include "support/http_server.hpp"
#include "support/source_paths.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kSteamId = "76561197960287930";
const std::string kInvalid = "Signature Steam invalide — connexion rejetee.";

// Steam's sign-in, verification and profile document, on loopback. The
// sign-in page answers at once with the positive assertion a user's
// sign-in would give, redirecting the browser to the return address.
class FakeSteam {
public:
    FakeSteam() : server_([this](const std::string& target) { return answer(target); }) {}

    std::string url() const { return server_.url(); }
    std::vector<std::string> bodies() const { return server_.bodies(); }

    // What the assertion carries; tests change it before the sign-in.
    std::function<void(Pairs&)> forge = [](Pairs&) {};
    std::string verdict = "ns:http://specs.openid.net/auth/2.0\nis_valid:true\n";
    int profile_status = 200;
    // The name has blanks around it and an ampersand entity inside CDATA: the blanks are expected
    // to go, while the entity stays as written, since CDATA holds literal text.
    std::string profile =
        "<?xml version=\"1.0\"?><profile><steamID64>76561197960287930</steamID64><steamID><![CDATA[  Gabe &amp; co "
        " ]]></steamID><avatarFull><![CDATA[https://avatars.example/full.jpg]]></avatarFull></profile>";
    std::string steam_id = kSteamId;

private:
    // Plays three roles by path: the login page with a query redirects the browser, the bare
    // /openid/login gives the verdict, and /profiles/ gives the XML. Other targets get 404, so a
    // wrong address shows up as a failure.
    test::HttpAnswer answer(const std::string& target) {
        if (target.starts_with("/openid/login?")) {
            const auto return_to = test::query_value(target, "openid.return_to");
            const auto claimed = url() + "/openid/id/" + steam_id;
            Pairs pairs = {
                {"openid.ns", "http://specs.openid.net/auth/2.0"},
                {"openid.mode", "id_res"},
                {"openid.op_endpoint", url() + "/openid/login"},
                {"openid.claimed_id", claimed},
                {"openid.identity", claimed},
                {"openid.return_to", return_to},
                {"openid.response_nonce", "2026-12-17T18:00:00Zx1"},
                {"openid.assoc_handle", "1234567890"},
                {"openid.signed", "signed,op_endpoint,claimed_id,identity,return_to,response_nonce,assoc_handle"},
                {"openid.sig", "c2lnbmF0dXJl="},
            };
            // Runs on the complete list before encoding, so a forger can change, replace or append
            // pairs. The list may hold the same key twice, which the doubled key case needs.
            forge(pairs);
            std::string query;
            for (const auto& [k, v] : pairs)
                query += (query.empty() ? "" : "&") + platform::url_encode(k) + "=" + platform::url_encode(v);
            return {302, "", std::chrono::milliseconds(0), {{"Location", return_to + "?" + query}}};
        }
        if (target == "/openid/login") return {200, verdict};
        if (target.starts_with("/profiles/")) return {profile_status, profile};
        return {404, ""};
    }

    // Declared last so that the fields its handler reads exist before the server starts and
    // outlive it: members are built in order and destroyed in reverse.
    test::RouteHttpServer server_;
};

class SteamSigninTest : public test::SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        sql("DROP TABLE IF EXISTS user_social_links");
        auto ctx = test::routine_ctx(*backend_);
        ensure_social_links_table(ctx);
        use_browser(qzn::test::source_dir() + "/tests/support/browser_standin.py");
        alice = user("alice");
    }
    void use_browser(const std::string& program) {
        // Changes the live back end's settings in place, so it has to come before the sign-in that
        // should use them. steam_community_url points the whole exchange at the fake.
        auto& settings = *backend_->runtime.states.find<AccountSettings>();
        settings.steam_community_url = steam.url();
        settings.browser_command = program;
    }
    // Blocks until the browser comes back, the wait ends or a newer sign-in replaces this one.
    test::CallResult sign_in() { return call("steam_openid_login", {{"token", token(alice)}}); }
    std::string refusal() {
        // ASSERT cannot be used in a function that returns a value, so an unexpected success is
        // only recorded and the error is still read.
        auto r = sign_in();
        EXPECT_FALSE(r.ok) << r.value.dump();
        return r.error();
    }

    FakeSteam steam;
    std::int32_t alice = 0;
};

TEST_F(SteamSigninTest, LinksTheVerifiedAccount) {
    const auto linked = sign_in();
    ASSERT_TRUE(linked.ok) << linked.error();
    EXPECT_EQ(linked.value.dump(),
              R"({"provider":"steam","external_id":"76561197960287930","external_username":"Gabe &amp; co",)"
              R"("avatar_url":"https://avatars.example/full.jpg","linked_at":null})");
    // The verification repeats the answer with the mode changed.
    const auto bodies = steam.bodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("openid.mode=check_authentication"), std::string::npos);
    // The signature ends in =, which must be encoded again as %3D when the answer is sent back.
    EXPECT_NE(bodies[0].find("openid.sig=c2lnbmF0dXJl%3D"), std::string::npos);
    // A user without a profile row gets one holding the Steam id.
    EXPECT_EQ(text("SELECT steam_username FROM user_profiles WHERE user_id = " + std::to_string(alice)), kSteamId);

    // A second account replaces the row; a missing profile clears the name.
    steam.steam_id = "76561197960287931";
    // Only the profile fetch fails now; the link itself must still succeed, with null for the name
    // and picture instead of the first account's values.
    steam.profile_status = 404;
    steam.profile = "not found";
    const auto again = sign_in();
    ASSERT_TRUE(again.ok) << again.error();
    EXPECT_EQ(again.value["external_username"], nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_social_links WHERE user_id = " + std::to_string(alice)), 1);
    EXPECT_EQ(text("SELECT external_id FROM user_social_links"), "76561197960287931");
    EXPECT_TRUE(is_null("SELECT avatar_url FROM user_social_links"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_profiles WHERE user_id = " + std::to_string(alice)), 1);
    EXPECT_EQ(text("SELECT steam_username FROM user_profiles WHERE user_id = " + std::to_string(alice)),
              "76561197960287931");
}

TEST_F(SteamSigninTest, RefusedAnswers) {
    // Builds a forger that overwrites each pair with the given key. key and value are captured by
    // copy, because the forger is called after set has returned.
    const auto set = [](std::string key, std::string value) {
        return [key, value](Pairs& pairs) {
            for (auto& [k, v] : pairs)
                if (k == key) v = value;
        };
    };
    const auto steam_url = steam.url();
    struct Case {
        std::string name;
        std::function<void(Pairs&)> forge;
        std::string verdict;
        std::string error;
    };
    const std::string valid = "is_valid:true\n";
    // The verdict is valid in every case but "not valid", so the other refusals come from the back
    // end's own checks. The digit cases and "claimed elsewhere" change claimed_id and identity
    // together; otherwise the difference between the two could be the cause of the refusal.
    const std::vector<Case> cases = {
        {"cancelled",
         [](Pairs& p) {
             p = {{"openid.ns", "http://specs.openid.net/auth/2.0"}, {"openid.mode", "cancel"}};
         },
         valid, "Reponse Steam invalide (claimed_id absent)."},
        {"not valid", [](Pairs&) {}, "ns:http://specs.openid.net/auth/2.0\nis_valid:false\n", kInvalid},
        {"16 digits",
         [&](Pairs& p) {
             set("openid.claimed_id", steam_url + "/openid/id/7656119796028793")(p);
             set("openid.identity", steam_url + "/openid/id/7656119796028793")(p);
         },
         valid, "SteamID64 introuvable dans la reponse."},
        {"18 digits",
         [&](Pairs& p) {
             set("openid.claimed_id", steam_url + "/openid/id/765611979602879301")(p);
             set("openid.identity", steam_url + "/openid/id/765611979602879301")(p);
         },
         valid, "SteamID64 introuvable dans la reponse."},
        {"other endpoint", set("openid.op_endpoint", "https://evil.example/openid/login"), valid, kInvalid},
        {"other return", set("openid.return_to", "http://127.0.0.1:1/callback"), valid, kInvalid},
        {"identity differs", set("openid.identity", steam_url + "/openid/id/76561197960287999"), valid, kInvalid},
        {"claimed elsewhere",
         [&](Pairs& p) {
             set("openid.claimed_id", "https://evil.example/openid/id/76561197960287930")(p);
             set("openid.identity", "https://evil.example/openid/id/76561197960287930")(p);
         },
         valid, kInvalid},
        {"unsigned return", set("openid.signed", "signed,op_endpoint,claimed_id,identity"), valid, kInvalid},
        {"doubled key", [](Pairs& p) { p.emplace_back("openid.claimed_id", "76561197960287999"); }, valid, kInvalid},
    };
    for (const auto& c : cases) {
        steam.forge = c.forge;
        steam.verdict = c.verdict;
        EXPECT_EQ(refusal(), c.error) << c.name;
    }
    // None of the refused answers may have stored a link or a profile row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_social_links"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_profiles"), 0);
    EXPECT_EQ(err("steam_openid_login", {{"token", "nope"}}), "Session expiree, reconnecte-toi");
}

TEST_F(SteamSigninTest, BrowserProblemsAndTimeOut) {
    use_browser("/nonexistent/browser");
    EXPECT_EQ(refusal().rfind("ouverture navigateur: ", 0), 0u);

    // A browser that never comes back: the wait ends and the port is free.
    const auto folder = std::filesystem::temp_directory_path() / ("qzn-steam-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto script = folder / "browser";
    {
        // The inner scope closes the file before it is run; Linux refuses to execute a file that
        // is still open for writing.
        std::ofstream out(script);
        out << "#!/bin/sh\necho \"$1\" > '" << (folder / "url").string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    use_browser(script.string());
    backend_->runtime.states.find<SteamSigninTimings>()->wait = std::chrono::milliseconds(1500);
    EXPECT_EQ(refusal(), "Delai depasse : connexion Steam non terminee.");
    std::string address;
    std::ifstream(folder / "url") >> address;
    // The realm holds the listener's own address. Cutting the scheme and host leaves text that
    // starts with the port, and stoi stops at the first character that is no digit: 45123/ gives
    // 45123.
    const auto port =
        std::stoi(test::query_value(address, "openid.realm").substr(std::string("http://127.0.0.1:").size()));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    // The connection must fail: after the timeout nothing may still listen on that port.
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    std::filesystem::remove_all(folder);
}

// Sign-ins waiting for the browser hold no command worker: with more of
// them than workers, another command still answers at once. One wait at a
// time: each new sign-in ends the one before, and the last one still
// completes when the browser comes back.
TEST_F(SteamSigninTest, WaitingSigninsHoldNoWorker) {
    const auto folder = std::filesystem::temp_directory_path() / ("qzn-steam-wait-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto urls = folder / "urls";
    const auto script = folder / "browser";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\necho \"$1\" >> '" << urls.string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    use_browser(script.string());
    // Longer than the 30 s budget before scaling, so that a sign-in answering early was replaced
    // and did not time out.
    backend_->runtime.states.find<SteamSigninTimings>()->wait = std::chrono::seconds(120);

    constexpr int kSignins = 6;  // the test back end has 4 workers
    // Futures from std::async wait for their task when destroyed, so a failed ASSERT below leaves
    // the test only after the sign-ins have ended.
    std::vector<std::future<test::CallResult>> signins;
    for (int i = 0; i < kSignins; ++i) {
        signins.push_back(std::async(std::launch::async, [this] { return sign_in(); }));
    }
    const auto recorded = [&] {
        std::ifstream in(urls);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    };
    // One deadline shared by the three waits that follow, not a fresh allowance for each.
    const auto budget = std::chrono::steady_clock::now() + qzn::test::scaled(std::chrono::seconds(30));
    // Waits until all six browsers have been started, which shows that no sign-in is stuck behind
    // the four workers.
    while (recorded().size() < kSignins && std::chrono::steady_clock::now() < budget)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(recorded().size(), static_cast<std::size_t>(kSignins));

    // Another command answers while the sign-in waits.
    auto other = std::async(std::launch::async, [this] {
        return call("social_links_list", {{"token", token(alice)}});
    });
    ASSERT_EQ(other.wait_until(budget), std::future_status::ready);
    EXPECT_TRUE(other.get().ok);

    // Each new sign-in ended the one waiting before it: all but one answer.
    std::vector<bool> answered(kSignins, false);
    int replaced = 0;
    while (replaced < kSignins - 1 && std::chrono::steady_clock::now() < budget) {
        for (int i = 0; i < kSignins; ++i) {
            // answered is tested first because get() leaves its future without a state, and
            // waiting on such a future is undefined. A zero wait only asks whether the result is
            // there.
            if (answered[i] || signins[i].wait_for(std::chrono::seconds(0)) != std::future_status::ready) continue;
            answered[i] = true;
            ++replaced;
            EXPECT_EQ(signins[i].get().error(), "tache loopback: remplacee par une nouvelle connexion Steam");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(replaced, kSignins - 1);
    // The survivor is found, not assumed to be the last started: the threads may reach the back
    // end in any order.
    const auto waiting =
        static_cast<std::size_t>(std::find(answered.begin(), answered.end(), false) - answered.begin());

    // The browser comes back to the live listener; the others are closed.
    for (const auto& address : recorded()) {
        const std::string command =
            "python3 '" + qzn::test::source_dir() + "/tests/support/browser_standin.py' '" + address + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    ASSERT_EQ(signins[waiting].wait_until(budget + qzn::test::scaled(std::chrono::seconds(30))),
              std::future_status::ready);
    const auto linked = signins[waiting].get();
    ASSERT_TRUE(linked.ok) << linked.error();
    EXPECT_EQ(linked.value["external_id"], kSteamId);
    std::filesystem::remove_all(folder);
}

TEST(SteamXml, TagText) {
    struct Case {
        std::string document, tag;
        std::optional<std::string> text;
    };
    // Text is trimmed, inside or outside CDATA, and blank text counts as none. The opening tag
    // must match up to its closing bracket: an attribute makes it no match, and steamID64 is not
    // taken for steamID. A missing end tag gives no value.
    const Case cases[] = {
        {"<steamID> Gabe </steamID>", "steamID", "Gabe"},
        {"<steamID><![CDATA[ Gabe ]]></steamID>", "steamID", "Gabe"},
        {"<steamID><![CDATA[]]></steamID>", "steamID", std::nullopt},
        {"<steamID>   </steamID>", "steamID", std::nullopt},
        {"<steamID a=\"1\">x</steamID>", "steamID", std::nullopt},
        {"<steamID>x", "steamID", std::nullopt},
        {"<steamID64>1</steamID64><steamID>n</steamID>", "steamID", "n"},
        {"<avatarFull>https://a/b.jpg</avatarFull>", "avatarFull", "https://a/b.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_tag_text(c.document, c.tag), c.text) << c.document;
}

}  // namespace
}  // namespace qzn
