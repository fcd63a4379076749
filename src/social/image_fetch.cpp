/*
 * Fetches an outside picture and answers it as a base64 data URL, in one command that keeps
 * nothing between calls. The trimmed URL goes through the address guard first, and the fetch takes
 * the guarded result, with one host resolver serving both. A send failure, a read failure, a
 * status outside 2xx and an oversized body each end the command with their own message. The MIME
 * type is settled last, from the response header or else the URL's extension.
 */
#include "social/image_fetch.hpp"

#include <algorithm>
#include <chrono>

#include "core/binding.hpp"
#include "core/base64.hpp"
#include "core/ctx.hpp"
#include "core/network_settings.hpp"
#include "core/text.hpp"
#include "platform/guarded_fetch.hpp"
#include "platform/net_guard.hpp"

namespace qzn {

namespace {

constexpr std::size_t kMaxImageBytes = 10 * 1048576;

platform::GuardedFetchOptions image_fetch_options() {
    platform::GuardedFetchOptions o;
    o.timeout = std::chrono::seconds(15);
    o.redirect_rule = platform::RedirectRule::StopAtLimit;
    o.redirect_limit = 5;
    // One byte past the limit tells an oversized body from one of exactly
    // the limit without reading further.
    o.body_cap = kMaxImageBytes + 1;
    return o;
}

// The query is cut off before the search for the last dot, so a dot in a parameter can't pass for
// the extension: "/cat.PNG?v=1.2" yields "PNG", then "png", then "image/png".
std::string mime_from_extension(std::string_view url) {
    const auto path = url.substr(0, url.find('?'));
    const auto dot = path.rfind('.');
    const auto ext = to_lower_unicode(dot == std::string_view::npos ? path : path.substr(dot + 1));
    if (ext == "png") return "image/png";
    if (ext == "gif") return "image/gif";
    if (ext == "webp") return "image/webp";
    if (ext == "avif") return "image/avif";
    return "image/jpeg";
}

struct ImageFetchArgs {
    std::string url;
};
constexpr std::string_view record_name(const ImageFetchArgs*) {
    return "ImageFetchArgs";
}
template <typename V, typename R>
requires same_record<R, ImageFetchArgs>
void visit(V& v, R& r) {
    v.field("url", r.url);
}

// The picture as a data URL.
std::string fetch_image_data_url(Ctx& ctx, const Caller&, const ImageFetchArgs& r) {
    const auto& url = r.url;
    const platform::HostResolver resolver(ctx.state<NetworkSettings>().preview_host_map);
    const auto guarded = platform::guard_outbound_url(trim_ws(url), resolver);
    platform::GuardedReply reply;
    try {
        reply = platform::guarded_fetch(guarded, resolver, image_fetch_options());
    } catch (const platform::FetchSendError& e) {
        fail("Téléchargement image : {}", e.what());
    } catch (const platform::FetchReadError& e) {
        fail("Lecture bytes : {}", e.what());
    }
    if (reply.status < 200 || reply.status > 299) fail("HTTP {}", reply.status);
    if (reply.body.size() > kMaxImageBytes) fail("Image trop volumineuse (> 10 Mo)");
    // The fallback type comes from the URL as guarded before the fetch, not from where a redirect
    // led. Base64 writes 4 characters for every 3 bytes, so a picture of exactly 10485760 bytes
    // gives 13981016 characters.
    return fmt::format("data:{};base64,{}", image_mime_type(reply.content_type, guarded.url.serialised),
                       encode_base64(reply.body));
}

}  // namespace

std::string image_mime_type(std::string_view content_type, std::string_view url) {
    // The header's text is copied into the data URL, so a value that isn't plain is ignored as if
    // absent.
    if (!content_type.empty() && platform::is_plain_header_value(content_type)) {
        const auto type = trim_ws(content_type.substr(0, content_type.find(';')));
        if (type.starts_with("image/")) return std::string(type);
    }
    return mime_from_extension(url);
}

const ModuleDescriptor& image_fetch_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "fetch_image_data_url", .fn = bind<fetch_image_data_url>()},
    };
    static constexpr ModuleDescriptor kModule{"image_fetch", kCommands};
    return kModule;
}

}  // namespace qzn
