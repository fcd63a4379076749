#pragma once
// Serving the embedded front end: every path is answered from the table, the
// page stands in for unknown paths, and the page carries the policy header.
#include <optional>
#include <string>
#include <string_view>

namespace qzn::assets {

// The uncompressed bytes of an entry, or nothing.
std::optional<std::string> lookup(std::string_view key);

struct Response {
    std::string key;  // the entry finally answered
    std::string body;
    std::string content_type;
    std::string policy;    // content-security policy; set for HTML only
    std::string encoding;  // "br" when `body` is the embedded brotli bytes
};

// Whether an Accept-Encoding header value accepts brotli ("br" listed with a
// quality above zero).
bool accepts_brotli(std::string_view accept_encoding);

// Answers a request path (query and fragment are ignored). Nothing only when
// not even the page is in the table. With `brotli`, the body is the embedded
// compressed bytes as they are (nothing is decompressed in memory).
std::optional<Response> serve(std::string_view url_path, bool brotli = false);

// The policy with every script hash added to `script-src` and the live
// service origins the front end was built with.
std::string page_policy();

std::string_view content_type_for(std::string_view key, std::string_view body);

}  // namespace qzn::assets
