/*
 * Fetches a web page and reduces its meta tags to a small card, in two variants registered as the
 * commands of one module. Both take the same path: the address passes the outbound guard, the
 * guarded result is fetched with the variant's own options, a status outside 200-299 is refused,
 * and the decoded body is searched for tags in order of preference. They differ in the address
 * they report: og_scrap_url answers with the requested one, fetch_link_meta with the one reached
 * after redirects. Each also uses that address as the base for its image.
 */
#include "social/link_previews.hpp"

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/network_settings.hpp"
#include "platform/guarded_fetch.hpp"
#include "platform/net_guard.hpp"
#include "social/page_meta.hpp"

namespace qzn {

namespace {

using platform::GuardedFetchOptions;
using platform::RedirectRule;

constexpr std::string_view kBotUserAgent = "Mozilla/5.0 (compatible; Qu3nzoBot/1.0; +https://qu3nzo.com/bot)";
constexpr std::string_view kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";

// Tighter than link_meta_options: 8 seconds, 5 redirects and 256 KiB of body, against 12 seconds,
// 10 redirects and 512 KiB. The redirect rules differ as well, so the two sets are not
// interchangeable.
GuardedFetchOptions og_scrap_options() {
    GuardedFetchOptions o;
    o.timeout = std::chrono::seconds(8);
    o.user_agent = kBotUserAgent;
    o.accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    o.accept_language = "fr,en-US;q=0.7,en;q=0.3";
    o.redirect_rule = RedirectRule::StopAtLimit;
    o.redirect_limit = 5;
    o.body_cap = 256 * 1024;
    return o;
}

// accept and accept_language are not set here, so they keep whatever GuardedFetchOptions gives by
// default.
GuardedFetchOptions link_meta_options() {
    GuardedFetchOptions o;
    o.timeout = std::chrono::seconds(12);
    o.user_agent = kBrowserUserAgent;
    o.redirect_rule = RedirectRule::FailPastLimit;
    o.redirect_limit = 10;
    o.body_cap = 512 * 1024;
    return o;
}

// The address to preview.
struct PreviewArgs {
    std::string url;
};
constexpr std::string_view record_name(const PreviewArgs*) {
    return "PreviewArgs";
}
template <typename V, typename R>
requires same_record<R, PreviewArgs>
void visit(V& v, R& r) {
    v.field("url", r.url);
}

// The card of a link in a message.
struct OgPreview {
    std::string url;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> image;
    std::optional<std::string> site_name;
};
constexpr std::string_view record_name(const OgPreview*) {
    return "OgPreview";
}
template <typename V, typename R>
requires same_record<R, OgPreview>
void visit(V& v, R& r) {
    v.field("url", r.url);
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("image", r.image);
    v.field("site_name", r.site_name);
}

// The card of a link in a post, after its redirects.
struct LinkMeta {
    std::string url;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> image;
    std::optional<std::string> site_name;
    std::optional<std::string> video_url;
};
constexpr std::string_view record_name(const LinkMeta*) {
    return "LinkMeta";
}
template <typename V, typename R>
requires same_record<R, LinkMeta>
void visit(V& v, R& r) {
    v.field("url", r.url);
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("image", r.image);
    // This card writes siteName and videoUrl in camelCase, while OgPreview writes site_name;
    // renaming a key changes what the receiver of the card has to read.
    v.field("siteName", r.site_name);
    v.field("videoUrl", r.video_url);
}

template <typename... Keys>
std::optional<std::string> first_og(std::string_view page, Keys... keys) {
    // The fold runs the keys left to right and calls og_meta only while nothing is found. With
    // "og:image" absent and "og:image:url" present, "twitter:image" is never looked up, so
    // argument order is the priority.
    std::optional<std::string> found;
    ((found = found ? found : og_meta(page, keys)), ...);
    return found;
}

OgPreview og_scrap_url(Ctx& ctx, const Caller&, const PreviewArgs& r) {
    const auto& url = r.url;
    const platform::HostResolver resolver(ctx.state<NetworkSettings>().preview_host_map);
    // This stands outside the try block, so a refusal by the guard is not reworded as an "HTTP
    // GET" failure. The same resolver then serves the fetch, which keeps both on one host map.
    const auto guarded = platform::guard_outbound_url(url, resolver);
    // A reference into guarded, which must therefore outlive the last use of requested below.
    const auto& requested = guarded.url.serialised;
    platform::GuardedReply reply;
    try {
        reply = platform::guarded_fetch(guarded, resolver, og_scrap_options());
    } catch (const platform::FetchSendError& e) {
        fail("HTTP GET : {}", e.what());
    } catch (const platform::FetchReadError& e) {
        fail("HTTP read : {}", e.what());
    }
    // Only 2xx replies are parsed; a 404, or a 302 still standing after the fetch, ends here.
    if (reply.status < 200 || reply.status > 299) fail("HTTP {}", reply.status);
    const auto page = decode_utf8_lossy(reply.body);
    auto title = first_og(page, "og:title", "twitter:title");
    // The page's own title is consulted only when neither meta tag gave one.
    if (!title) title = og_page_title(page);
    auto image = first_og(page, "og:image", "og:image:url", "twitter:image");
    if (image) image = og_absolute_url(requested, *image);
    OgPreview out;
    out.url = requested;
    out.title = std::move(title);
    out.description = first_og(page, "og:description", "twitter:description", "description");
    out.image = std::move(image);
    out.site_name = og_meta(page, "og:site_name");
    return out;
}

LinkMeta fetch_link_meta(Ctx& ctx, const Caller&, const PreviewArgs& r) {
    const auto& url = r.url;
    if (!url.starts_with("http://") && !url.starts_with("https://")) fail("URL invalide (http/https requis).");
    const platform::HostResolver resolver(ctx.state<NetworkSettings>().preview_host_map);
    const auto guarded = platform::guard_outbound_url(url, resolver);
    platform::GuardedReply reply;
    try {
        reply = platform::guarded_fetch(guarded, resolver, link_meta_options());
    } catch (const platform::FetchSendError& e) {
        fail("Requête : {}", e.what());
    } catch (const platform::FetchReadError& e) {
        fail("Lecture : {}", e.what());
    }
    if (reply.status < 200 || reply.status > 299) fail("HTTP {}", reply.status);
    // A reference into reply, which has to stay alive until the card is filled.
    const auto& final_url = reply.final_url;
    const auto page = decode_utf8_lossy(reply.body);
    auto title = meta_lookup(page, {"og:title", "twitter:title"});
    if (!title) title = page_title(page);
    auto image = meta_lookup(page, {"og:image:secure_url", "og:image", "twitter:image", "twitter:image:src"});
    // A relative image path belongs to the page that was finally served, so the base is the
    // address after redirects, not the one the caller gave. The video below follows the same rule.
    if (image) image = absolute_url(final_url, *image);
    auto video = meta_lookup(page, {"og:video:url", "og:video:secure_url", "og:video"});
    if (video) video = absolute_url(final_url, *video);
    LinkMeta out;
    out.url = final_url;
    out.title = std::move(title);
    out.description = meta_lookup(page, {"og:description", "twitter:description", "description"});
    out.image = std::move(image);
    out.site_name = meta_lookup(page, {"og:site_name"});
    out.video_url = std::move(video);
    return out;
}

}  // namespace

const ModuleDescriptor& link_previews_module() {
    // Static storage keeps both the table and the descriptor alive for the whole program, which
    // the returned reference relies on.
    static constexpr CommandBinding kCommands[] = {
        {.name = "og_scrap_url", .fn = bind<og_scrap_url>(), .needs = Needs::None},
        {.name = "fetch_link_meta", .fn = bind<fetch_link_meta>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"link_previews", kCommands};
    return kModule;
}

}  // namespace qzn
