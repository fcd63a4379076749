/*
 * Checks how a picture URL becomes a base64 data URL: the choice of MIME type, redirects, the size
 * limit and refused addresses. Each test starts a loopback HTTP server whose handler picks its
 * answer from the request target, while a host map gives made-up names public addresses and leads
 * those on to 127.0.0.1. The command therefore judges the addresses as public ones but talks to
 * the local server. That server records the targets it receives, which lets the refusal test show
 * which requests were really made.
 */
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "core/network_settings.hpp"
#include "social/image_fetch.hpp"
#include "support/call.hpp"
#include "support/http_server.hpp"

namespace qzn {
namespace {

using test::HttpAnswer;
using test::RouteHttpServer;

// 10 * 1048576 = 10485760 bytes. /exact serves this many and must pass, /over serves one more and
// must be refused, so this value has to move together with the command's own limit.
constexpr std::size_t kLimit = 10 * 1048576;

// The type goes into the header exactly as given, so a route can send an empty or oddly cased
// Content-Type.
HttpAnswer picture(std::string body, const std::string& type) {
    return {200, std::move(body), {}, {{"Content-Type", type}}};
}

HttpAnswer redirect(const std::string& location) {
    return {302, "moved", {}, {{"Location", location}}};
}

class ImageFetchTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // The handler runs when a request arrives, so it may read port_, which is filled in only
        // after the server exists and has its port.
        server_ = std::make_unique<RouteHttpServer>([this](const std::string& t) { return answer(t); });
        port_ = std::to_string(server_->port());
        // Public names that the test's host map sends to the loopback server.
        backend_->runtime.states.find<NetworkSettings>()->preview_host_map =
            "pics.test=93.184.216.34 other.test=93.184.216.36 evil.test=10.0.0.1 93.184.216.34>127.0.0.1 "
            "93.184.216.36>127.0.0.1";
    }

    // Targets are matched whole, query included: /page.png without ?size=2 would fall through to
    // the 404.
    HttpAnswer answer(const std::string& target) {
        if (target == "/a.png") return picture("PNGDATA", "image/png; charset=binary");
        if (target == "/page.png?size=2") return picture("PNGDATA", "text/html");
        if (target == "/PIC.WEBP") return picture("W", "");
        if (target == "/shout.gif") return picture("G", "Image/GIF");
        if (target == "/noext") return picture("J", "application/octet-stream");
        if (target == "/empty.png") return picture("", "application/octet-stream");
        if (target == "/exact") return picture(std::string(kLimit, 'x'), "image/jpeg");
        if (target == "/over") return picture(std::string(kLimit + 1, 'x'), "image/jpeg");
        if (target == "/to-internal") return redirect("http://evil.test:" + port_ + "/a.png");
        if (target == "/to-other") return redirect("http://other.test:" + port_ + "/a.png");
        // rfind at position 0 is a prefix test, and 7 is the length of "/chain/". /chain/2 leads
        // to /chain/1, then to /chain/0, which serves the picture, so the number is the count of
        // redirects needed. The Location here is a bare path, which covers relative redirects too.
        if (target.rfind("/chain/", 0) == 0) {
            const int left = std::stoi(target.substr(7));
            return left == 0 ? picture("END", "image/png") : redirect("/chain/" + std::to_string(left - 1));
        }
        return {404, "missing", {}, {{"Content-Type", "text/plain"}}};
    }

    std::string url(const std::string& path, const std::string& host = "pics.test") const {
        return "http://" + host + ":" + port_ + path;
    }

    std::unique_ptr<RouteHttpServer> server_;
    std::string port_;
};

TEST_F(ImageFetchTest, MimeTypeFromTheHeaderOrTheExtension) {
    struct Case {
        std::string content_type;
        std::string url;
        std::string mime;
    };
    // A usable header wins over the extension once its parameters and outer blanks are gone. The
    // header is matched by case, so "Image/PNG" is passed over and .gif decides, whereas the
    // extension matches in any case and is read before the query. With neither usable the answer
    // is image/jpeg, even for .bmp.
    const Case cases[] = {
        {"image/png; charset=binary", "http://x.test/a", "image/png"},
        {" image/svg+xml ", "http://x.test/a.png", "image/svg+xml"},
        {"text/html", "http://x.test/a.png?v=1.2", "image/png"},
        {"", "http://x.test/A.WEBP", "image/webp"},
        {"Image/PNG", "http://x.test/a.gif", "image/gif"},
        {"image/png\x80", "http://x.test/a.avif", "image/avif"},
        {"", "http://x.test/photo", "image/jpeg"},
        {"", "http://x.test/photo.jpg", "image/jpeg"},
        {"", "http://x.test/photo.bmp", "image/jpeg"},
    };
    for (const auto& c : cases) EXPECT_EQ(image_mime_type(c.content_type, c.url), c.mime) << c.url;
}

TEST_F(ImageFetchTest, AnswersDataUrls) {
    struct Case {
        std::string url;
        std::string answer;
    };
    const Case cases[] = {
        {"  " + url("/a.png") + "\n", "data:image/png;base64," + encode_base64("PNGDATA")},
        {url("/page.png?size=2"), "data:image/png;base64," + encode_base64("PNGDATA")},
        {url("/PIC.WEBP"), "data:image/webp;base64,Vw=="},
        {url("/shout.gif"), "data:image/gif;base64,Rw=="},
        {url("/noext"), "data:image/jpeg;base64,Sg=="},
        {url("/empty.png"), "data:image/png;base64,"},
        // Four redirects are followed, to any public host.
        {url("/chain/4"), "data:image/png;base64," + encode_base64("END")},
        {url("/to-other"), "data:image/png;base64," + encode_base64("PNGDATA")},
    };
    for (const auto& c : cases) EXPECT_EQ(ok("fetch_image_data_url", {{"url", c.url}}), c.answer) << c.url;
    // The full body is compared, not just its length, so a picture cut short at the limit would
    // show.
    const auto exact = ok("fetch_image_data_url", {{"url", url("/exact")}}).get<std::string>();
    EXPECT_EQ(exact, "data:image/jpeg;base64," + encode_base64(std::string(kLimit, 'x')));
}

TEST_F(ImageFetchTest, RefusalsAndFailures) {
    struct Case {
        std::string url;
        std::string error;
    };
    // The order of the rows matters: the list of targets checked after the loop follows it.
    const Case cases[] = {
        {"ftp://pics.test/a.png", "URL doit commencer par http:// ou https://"},
        {"http://127.0.0.1:" + port_ + "/a.png", "Adresse réseau interne interdite (SSRF bloqué)"},
        {url("/a.png", "evil.test"), "Hôte résout vers une adresse interne (SSRF bloqué)"},
        {url("/missing.png"), "HTTP 404"},
        {url("/over"), "Image trop volumineuse (> 10 Mo)"},
        // A redirect the guard refuses, and a fifth one, answer the redirect itself.
        {url("/to-internal"), "HTTP 302"},
        {url("/chain/5"), "HTTP 302"},
    };
    for (const auto& c : cases) EXPECT_EQ(err("fetch_image_data_url", {{"url", c.url}}), c.error) << c.url;
    // The guard's refusals come before any request: only the four fetched
    // addresses (and the first hop of each chain) reached the server.
    EXPECT_EQ(server_->targets(), (std::vector<std::string>{"/missing.png", "/over", "/to-internal", "/chain/5",
                                                            "/chain/4", "/chain/3", "/chain/2", "/chain/1"}));
    // Nothing listens on this port: the request itself fails.
    EXPECT_EQ(err("fetch_image_data_url", {{"url", "http://pics.test:1/a.png"}}).rfind("Téléchargement image : ", 0),
              0u);
}

}  // namespace
}  // namespace qzn
