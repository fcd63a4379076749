#include <gtest/gtest.h>
#include <unistd.h>

#include "core/network_settings.hpp"
#include "support/call.hpp"
#include "support/http_server.hpp"

namespace qzn {
namespace {

using test::HttpAnswer;
using test::RouteHttpServer;

// The title element and og:title differ on purpose of the check: "Le titre" in an answer shows
// that og:title wins. Image and video are relative links, one to the page's folder and one to the
// root.
constexpr const char* kPage =
    R"(<html><head><title>Titre &amp; page</title><meta property="og:title" content="Le titre">)"
    R"(<meta property="og:description" content="Une description"><meta property="og:image" content="img/a.png">)"
    R"(<meta property="og:site_name" content="Site"><meta property="og:video" content="/v.mp4"></head></html>)";

HttpAnswer html(std::string body, int status = 200) {
    return {status, std::move(body), {}, {{"Content-Type", "text/html"}}};
}

HttpAnswer redirect(const std::string& location) {
    return {302, "moved", {}, {{"Location", location}}};
}

// A page with a tag that starts at `offset` bytes, in a body of `size`.
std::string padded(std::size_t offset, std::size_t size, const std::string& tag) {
    std::string body = "<title>Grande page</title>";
    // The offset must be at least 26, the length of the title element, and the size must leave
    // room for the tag. Otherwise these unsigned subtractions wrap round to a huge count and
    // append throws.
    body.append(offset - body.size(), ' ');
    body += tag;
    body.append(size - body.size(), ' ');
    return body;
}

class LinkPreviewsTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // The handler uses `port_`, which is filled in further down; that works because no request
        // is made before SetUp ends.
        pages_ = std::make_unique<RouteHttpServer>([this](const std::string& t) { return page(t); });
        // Whatever reaches 127.0.0.2 on the same port was never meant to.
        inner_ = std::make_unique<RouteHttpServer>([](const std::string&) { return html("<title>INTERNE</title>"); },
                                                   "127.0.0.2", pages_->port());
        port_ = std::to_string(pages_->port());
        auto& net = *backend_->runtime.states.find<NetworkSettings>();
        net.preview_host_map =
            "good.test=93.184.216.34 other.test=93.184.216.36 evil.test=10.0.0.1 " + rebind_ +
            "=93.184.216.35/127.0.0.2 93.184.216.34>127.0.0.1 93.184.216.35>127.0.0.1 93.184.216.36>127.0.0.1";
    }

    HttpAnswer page(const std::string& target) {
        if (target == "/page") return html(kPage);
        if (target == "/missing") return html("nope", 404);
        if (target == "/to-internal") return redirect("http://evil.test:" + port_ + "/page");
        if (target == "/to-literal") return redirect("http://127.0.0.1:" + port_ + "/page");
        if (target == "/to-public") return redirect("http://other.test:" + port_ + "/deep/page");
        if (target == "/to-ftp") return redirect("ftp://other.test/x");
        if (target == "/deep/page") return html(kPage);
        if (target.rfind("/chain/", 0) == 0) {
            // The number is the count of redirects still to come: /chain/2 leads to /chain/1, then
            // to /chain/0, which is the page.
            const int left = std::stoi(target.substr(7));
            return left == 0 ? html(kPage) : redirect("/chain/" + std::to_string(left - 1));
        }
        if (target == "/big") {
            // A tag inside the first 256 KiB, one before 512 KiB, one after.
            std::string body = padded(1000, 300 * 1024, R"(<meta property="og:description" content="early">)");
            // This block starts at 300 KiB, so its tag lies between the two limits; the next
            // starts at 300 + 250 = 550 KiB, beyond both.
            body += padded(100, 250 * 1024, R"(<meta property="og:site_name" content="middle">)");
            body += padded(100, 50 * 1024, R"(<meta property="og:image" content="/late.png">)");
            return html(body);
        }
        return html("", 404);
    }

    std::string url(const std::string& host, const std::string& path) const {
        return "http://" + host + ":" + port_ + path;
    }

    std::unique_ptr<RouteHttpServer> pages_;
    std::unique_ptr<RouteHttpServer> inner_;
    std::string port_;
    std::string rebind_ = "rebind-" + std::to_string(::getpid()) + ".test";
};

TEST_F(LinkPreviewsTest, PreviewsOfAPublicPage) {
    // This command trims the address and lowers the case of scheme and host; fetch_link_meta
    // refuses both forms, as the table in the next test shows.
    const auto og = ok("og_scrap_url", {{"url", "  HTTP://GOOD.test:" + port_ + "/page  "}});
    EXPECT_EQ(og.dump(), json({{"url", url("good.test", "/page")},
                               {"title", "Le titre"},
                               {"description", "Une description"},
                               {"image", url("good.test", "/img/a.png")},
                               {"site_name", "Site"}})
                             .dump());
    // Links are resolved against the address reached after the redirect: img/a.png on /deep/page
    // becomes /deep/img/a.png on other.test, and /v.mp4 goes to that host's root.
    const auto card = ok("fetch_link_meta", {{"url", url("good.test", "/to-public")}});
    EXPECT_EQ(card.dump(), json({{"url", url("other.test", "/deep/page")},
                                 {"title", "Le titre"},
                                 {"description", "Une description"},
                                 {"image", url("other.test", "/deep/img/a.png")},
                                 {"siteName", "Site"},
                                 {"videoUrl", url("other.test", "/v.mp4")}})
                               .dump());
    EXPECT_EQ(inner_->requests(), 0);
}

TEST_F(LinkPreviewsTest, RefusalsAndFailuresAsOneTable) {
    struct Case {
        const char* command;
        std::string url;
        std::string error;
    };
    // A literal internal address and a name that resolves to one have different texts. An ftp
    // redirect is reported as an error naming the protocol, not as a plain 302.
    const Case cases[] = {
        {"og_scrap_url", "http://127.0.0.1:" + port_ + "/page", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"fetch_link_meta", "http://127.0.0.1:" + port_ + "/page", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"og_scrap_url", url("evil.test", "/page"), "Hôte résout vers une adresse interne (SSRF bloqué)"},
        {"fetch_link_meta", " " + url("good.test", "/page"), "URL invalide (http/https requis)."},
        {"fetch_link_meta", "HTTP://good.test:" + port_ + "/page", "URL invalide (http/https requis)."},
        {"og_scrap_url", url("good.test", "/missing"), "HTTP 404"},
        {"fetch_link_meta", url("good.test", "/missing"), "HTTP 404"},
        // Redirects to internal hosts are not followed: the 302 is the answer.
        {"og_scrap_url", url("good.test", "/to-internal"), "HTTP 302"},
        {"fetch_link_meta", url("good.test", "/to-internal"), "HTTP 302"},
        {"og_scrap_url", url("good.test", "/to-literal"), "HTTP 302"},
        // Four redirects are followed, the fifth is the answer; cards follow ten.
        {"og_scrap_url", url("good.test", "/chain/5"), "HTTP 302"},
        {"fetch_link_meta", url("good.test", "/chain/11"), "Requête : plus de 10 redirections"},
        {"og_scrap_url", url("good.test", "/to-ftp"),
         "HTTP GET : redirection vers un protocole non pris en charge : ftp"},
    };
    const auto before = pages_->requests();
    for (const auto& c : cases) EXPECT_EQ(err(c.command, {{"url", c.url}}), c.error) << c.command << " " << c.url;
    // Shows that requests did go out during the loop, so the zero below is not simply a lack of
    // traffic.
    EXPECT_GT(pages_->requests(), before);
    EXPECT_EQ(inner_->requests(), 0);
    // The longest chains that still succeed, one redirect fewer than the refused ones above. The
    // card's url is the last address, not the one asked for.
    EXPECT_EQ(ok("og_scrap_url", {{"url", url("good.test", "/chain/4")}})["title"], "Le titre");
    EXPECT_EQ(ok("fetch_link_meta", {{"url", url("good.test", "/chain/10")}})["url"], url("good.test", "/chain/0"));
}

TEST_F(LinkPreviewsTest, ANameIsResolvedOnceAndThoseAddressesUsed) {
    // The name answers public first and internal after: the request goes
    // where the guard looked, never to the second answer.
    const auto og = ok("og_scrap_url", {{"url", url(rebind_, "/page")}});
    // Only `pages_` can give this title; the other server's page is called INTERNE.
    EXPECT_EQ(og["title"], "Le titre");
    EXPECT_EQ(inner_->requests(), 0);
}

TEST_F(LinkPreviewsTest, BodiesAreReadUpToTheirCap) {
    // Reaching the cap is not an error: tags found before the cut are used. The tag just after 300
    // KiB is missing here but present in the card below, and the one after 550 KiB is in neither.
    const auto og = ok("og_scrap_url", {{"url", url("good.test", "/big")}});
    EXPECT_EQ(og["title"], "Grande page");
    EXPECT_EQ(og["description"], "early");
    // A value that was not found is given as null under its key.
    EXPECT_EQ(og["site_name"], nullptr);
    EXPECT_EQ(og["image"], nullptr);
    const auto card = ok("fetch_link_meta", {{"url", url("good.test", "/big")}});
    EXPECT_EQ(card["description"], "early");
    EXPECT_EQ(card["siteName"], "middle");
    EXPECT_EQ(card["image"], nullptr);
}

}  // namespace
}  // namespace qzn
