#include "platform/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "config/app_context.hpp"
#include "core/json.hpp"
#include "platform/asset_table.hpp"
#include "core/lifetime.hpp"

namespace qzn::assets {
namespace {

const std::unordered_map<std::string_view, const Entry*>& index() {
    static const auto* map = [] {
        auto* m = new std::unordered_map<std::string_view, const Entry*>();
        for (std::size_t i = 0; i < kEntryCount; ++i) m->emplace(kEntries[i].key, &kEntries[i]);
        return m;
    }();
    return *map;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

const Entry* find_entry(std::string_view key) {
    auto it = index().find(key);
    return it == index().end() ? nullptr : it->second;
}

// The first bytes of an entry, enough to tell its type by signature.
std::string head_of(const Entry& e) {
    std::string out(std::min<std::size_t>(16, e.raw_size), '\0');
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return {};
    std::size_t in_left = static_cast<std::size_t>(e.end - e.begin);
    const std::uint8_t* in = e.begin;
    std::size_t out_left = out.size();
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
    BrotliDecoderDecompressStream(state, &in_left, &in, &out_left, &next_out, nullptr);
    BrotliDecoderDestroyInstance(state);
    out.resize(out.size() - out_left);
    return out;
}

bool token_is(std::string_view token, std::string_view name) {
    if (token.size() != name.size()) return false;
    for (std::size_t i = 0; i < token.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(token[i])) != name[i]) return false;
    return true;
}

std::string_view trimmed(std::string_view s QZN_LIFETIMEBOUND) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

template <TemporaryString Text>
std::string_view trimmed(Text&& s QZN_LIFETIMEBOUND) {
    return trimmed(std::string_view(s));
}

}  // namespace

bool accepts_brotli(std::string_view header) {
    while (!header.empty()) {
        const auto comma = header.find(',');
        auto item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const auto semi = item.find(';');
        if (!token_is(trimmed(item.substr(0, semi)), "br")) continue;
        if (semi == std::string_view::npos) return true;
        // "br;q=0" refuses it; any other weight accepts it.
        auto param = trimmed(item.substr(semi + 1));
        if (param.size() < 2 || std::tolower(static_cast<unsigned char>(param[0])) != 'q' || param[1] != '=')
            return true;
        param = trimmed(param.substr(2));
        return param.find_first_not_of("0.") != std::string_view::npos;
    }
    return false;
}

namespace {

std::optional<Response> answer(const Entry& e, std::string_view key, bool brotli) {
    Response r;
    r.key = std::string(key);
    if (brotli) {
        r.body.assign(reinterpret_cast<const char*>(e.begin), static_cast<std::size_t>(e.end - e.begin));
        r.encoding = "br";
        r.content_type = std::string(content_type_for(key, head_of(e)));
    } else {
        auto body = lookup(key);
        if (!body) return std::nullopt;
        r.content_type = std::string(content_type_for(key, *body));
        r.body = std::move(*body);
    }
    if (r.content_type == "text/html") r.policy = page_policy();
    return r;
}

}  // namespace

std::optional<std::string> lookup(std::string_view key) {
    const Entry* found = find_entry(key);
    if (!found) return std::nullopt;
    const Entry& e = *found;
    std::string out(e.raw_size, '\0');
    std::size_t size = out.size();
    const auto rc = BrotliDecoderDecompress(static_cast<std::size_t>(e.end - e.begin), e.begin, &size,
                                            reinterpret_cast<std::uint8_t*>(out.data()));
    if (rc != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    out.resize(size);
    return out;
}

std::string_view content_type_for(std::string_view key, std::string_view body) {
    if (ends_with(key, ".html")) return "text/html";
    if (ends_with(key, ".css")) return "text/css";
    if (ends_with(key, ".js") || ends_with(key, ".mjs")) return "text/javascript";
    if (ends_with(key, ".json")) return "application/json";
    if (ends_with(key, ".svg")) return "image/svg+xml";
    if (ends_with(key, ".ico")) return "image/vnd.microsoft.icon";
    auto starts = [&](std::string_view sig) { return body.substr(0, sig.size()) == sig; };
    if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts("RIFF") && body.size() >= 12 && body.substr(8, 4) == "WEBP") return "image/webp";
    if (starts("wOF2")) return "font/woff2";
    if (starts("wOFF")) return "font/woff";
    if (starts("\xFF\xD8\xFF")) return "image/jpeg";
    if (starts("GIF8")) return "image/gif";
    if (ends_with(key, ".wasm")) return "application/wasm";
    return "application/octet-stream";
}

config::LiveOrigins live_origins() {
    // Written by the front end's build; an entry that is not a list of texts
    // is left out (the policy keeps its own entries either way).
    config::LiveOrigins out;
    const auto text = lookup("/live-services.json");
    if (!text) return out;
    const auto parsed = parse_json(*text, 4);
    if (!parsed.ok() || !parsed.value.is_object()) return out;
    const auto read = [&](const char* name, std::vector<std::string>& into) {
        const auto it = parsed.value.find(name);
        if (it == parsed.value.end() || !it->is_array()) return;
        for (const auto& v : *it)
            if (v.is_string()) into.push_back(v.get<std::string>());
    };
    read("connect", out.connect);
    read("media", out.media);
    read("img", out.img);
    return out;
}

std::string page_policy() {
    std::string policy = config::content_security_policy(live_origins());
    std::string hashes;
    for (std::size_t i = 0; i < kScriptHashCount; ++i) {
        hashes += ' ';
        hashes += kScriptHashes[i];
    }
    const std::string directive = "script-src 'self'";
    if (auto pos = policy.find(directive); pos != std::string::npos) policy.insert(pos + directive.size(), hashes);
    return policy;
}

std::optional<Response> serve(std::string_view url_path, bool brotli) {
    std::string_view path = url_path.substr(0, url_path.find_first_of("?#"));
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded = percent_decode(path);
    if (decoded.empty() || decoded == "/")
        decoded = "index.html";
    else if (decoded.front() == '/')
        decoded.erase(0, 1);
    const std::string key = "/" + decoded;
    for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if (const Entry* e = find_entry(candidate)) return answer(*e, candidate, brotli);
    }
    return std::nullopt;
}

}  // namespace qzn::assets
