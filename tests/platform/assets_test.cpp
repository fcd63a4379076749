/*
 * Checks the embedded front end: which entry a request path picks and with what headers, how the
 * packed body relates to the plain one, and what goes into the page's content security policy.
 * Most tests go through serve() or lookup() and compare the result with the generated tables
 * kEntries and kScriptHashes, or with a value worked out here by OpenSSL or the Brotli decoder.
 * The tests share no state; those that need a script look its name up at run time, since it
 * changes with the content. Small case tables cover the policy and content type functions
 * directly.
 */
#include <gtest/gtest.h>

#include <brotli/decode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "config/app_context.hpp"
#include "core/json.hpp"
#include "platform/asset_table.hpp"
#include "platform/assets.hpp"

namespace qzn::assets {
namespace {

TEST(Assets, RootAnswersThePageWithItsPolicy) {
    auto r = serve("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->key, "/index.html");
    EXPECT_EQ(r->content_type, "text/html");
    // On an empty table the loop below would pass without comparing anything.
    ASSERT_GT(kScriptHashCount, 0u);
    for (std::size_t i = 0; i < kScriptHashCount; ++i) {
        EXPECT_NE(r->policy.find(kScriptHashes[i]), std::string::npos);
        // A source is 53 characters: 8 for the opening quote and sha256-, 44 for the base64 of 32
        // bytes, 1 for the closing quote.
        EXPECT_EQ(kScriptHashes[i].size(), 53u);
    }
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r->policy.rfind("default-src 'self'; script-src 'self' 'sha256-", 0), 0u);
}

// The built front end names its scripts by content hash: take the first one.
std::string some_script_key() {
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const std::string key(kEntries[i].key);
        // The size test comes first because size() - 3 is unsigned and would wrap on a shorter
        // key.
        if (key.size() > 3 && key.substr(key.size() - 3) == ".js") return key;
    }
    return {};
}

TEST(Assets, FallbacksAndDecoding) {
    const std::string script = some_script_key();
    ASSERT_FALSE(script.empty());
    std::string encoded = script;
    // Turns x.js into x%2Ejs. If the path were not decoded before the lookup, this case would get
    // the page and not the script.
    encoded.replace(encoded.rfind('.'), 1, "%2E");
    struct Case {
        std::string path;
        std::string key;
    } cases[] = {
        {"", "/index.html"},
        {"/index", "/index.html"},
        {"/settings/", "/index.html"},
        {"/assets/missing-abc.js", "/index.html"},
        {"/index.html?x=1#frag", "/index.html"},
        {encoded, script},
    };
    for (const auto& c : cases) {
        auto r = serve(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->key, c.key) << c.path;
    }
    // The policy goes with the page only; a script is served without one.
    EXPECT_TRUE(serve(script)->policy.empty());
    EXPECT_EQ(serve(script)->content_type, "text/javascript");
}

TEST(Assets, BrotliAsAcceptedByTheRequest) {
    struct Case {
        const char* header;
        bool accepted;
    } cases[] = {
        {"gzip, deflate, br", true}, {"br", true},          {"BR;q=0.5", true},       {"gzip, br ; q=1.0", true},
        {"br;q=0", false},           {"br;q=0.000", false}, {"gzip, deflate", false}, {"", false},
        {"brotli", false},           {"x-br", false},
    };
    // The header is matched by whole coding names, whatever their case, so brotli and x-br do not
    // count. A weight of zero refuses the coding in either spelling, 0 or 0.000.
    for (const auto& c : cases) EXPECT_EQ(accepts_brotli(c.header), c.accepted) << c.header;
}

TEST(Assets, TheBrotliBodyIsTheEmbeddedBytesAndDecodesToThePlainOne) {
    const std::string script = some_script_key();
    for (const std::string& path : {std::string("/"), script}) {
        const auto plain = serve(path);
        const auto packed = serve(path, true);
        ASSERT_TRUE(plain && packed) << path;
        EXPECT_EQ(plain->encoding, "");
        EXPECT_EQ(packed->encoding, "br");
        EXPECT_EQ(packed->key, plain->key);
        EXPECT_EQ(packed->content_type, plain->content_type);
        EXPECT_EQ(packed->policy, plain->policy);
        EXPECT_LT(packed->body.size(), plain->body.size());
        std::string decoded(plain->body.size(), '\0');
        // On input this is the room in the buffer, on output the length decoded. A longer text
        // makes the call fail, and a shorter one leaves zero bytes at the end that the comparison
        // below sees.
        std::size_t size = decoded.size();
        ASSERT_EQ(
            BrotliDecoderDecompress(packed->body.size(), reinterpret_cast<const std::uint8_t*>(packed->body.data()),
                                    &size, reinterpret_cast<std::uint8_t*>(decoded.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
        EXPECT_EQ(decoded, plain->body) << path;
    }
    // Types told by signature stay right for the packed body.
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const std::string key(kEntries[i].key);
        if (key.size() < 4 || key.substr(key.size() - 4) != ".png") continue;
        EXPECT_EQ(serve(key, true)->content_type, "image/png") << key;
        break;
    }
}

TEST(Assets, ScriptHashesMatchTheServedScripts) {
    std::vector<std::string> computed;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const auto key = kEntries[i].key;
        if (key.size() < 3 || key.substr(key.size() - 3) != ".js") continue;
        const auto body = lookup(key);
        ASSERT_TRUE(body);
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(body->data()), body->size(), digest);
        // 32 bytes encode to 44 characters, and EVP_EncodeBlock adds a terminating zero that n
        // does not count.
        unsigned char b64[64];
        const int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
        computed.push_back("'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'");
    }
    std::vector<std::string> listed(kScriptHashes, kScriptHashes + kScriptHashCount);
    std::sort(computed.begin(), computed.end());
    std::sort(listed.begin(), listed.end());
    // Both lists are sorted because their orders need not agree. Comparing them whole finds a
    // missing hash as well as one that no script has.
    EXPECT_EQ(computed, listed);
}

// The build writes its live-service origins beside the page: each one is
// in the policy the page is served with.
TEST(Assets, PolicyFollowsTheBuildsLiveServices) {
    const auto text = lookup("/live-services.json");
    ASSERT_TRUE(text) << "the front end's build wrote no live-services.json";
    const auto parsed = parse_json(*text);
    ASSERT_TRUE(parsed.ok());
    const std::string policy = page_policy();
    const auto directive = [&](std::string_view name) {
        const auto from = policy.find(name);
        // For the last directive find gives npos, and the huge count that results makes substr run
        // to the end of the policy.
        return from == std::string::npos ? std::string() : policy.substr(from, policy.find(';', from) - from);
    };
    ASSERT_FALSE(parsed.value["connect"].empty());
    // Each pair is a key of the JSON and the directive it feeds. The space put before the origin
    // in the search keeps it from matching in the middle of another source.
    for (const auto& [key, name] : {std::pair{"connect", "connect-src"}, {"media", "media-src"}, {"img", "img-src"}})
        for (const auto& origin : parsed.value[key])
            EXPECT_NE(directive(name).find(" " + origin.get<std::string>()), std::string::npos)
                << name << " lacks " << origin;
}

TEST(Assets, PolicyTakesPlainOriginsOnly) {
    struct Case {
        std::string origin;
        bool taken;
    } cases[] = {
        {"ws://127.0.0.1:3000", true},
        {"http://127.0.0.1:3000", true},
        {"https://rt.qu3nzo.app", true},
        {"wss://[::1]:443", true},
        {"ftp://host", false},
        {"http://", false},
        {"http://host/path", false},
        {"http://host:99999", false},
        {"http://host; script-src *", false},
        {"http://host 'unsafe-eval'", false},
        {"javascript:alert(1)", false},
    };
    const auto bare = config::content_security_policy();
    for (const auto& c : cases) {
        // Port 99999 is past 65535, and a space or semicolon inside an origin would begin another
        // source or directive in the policy.
        EXPECT_EQ(config::is_policy_origin(c.origin), c.taken) << c.origin;
        // A refused origin leaves the policy as it is.
        EXPECT_EQ(config::content_security_policy({{c.origin}, {}, {}}) != bare, c.taken) << c.origin;
    }
    // An origin named twice stands once.
    const auto twice = config::content_security_policy({{"ws://a.test:1", "ws://a.test:1"}, {}, {}});
    EXPECT_EQ(twice.find("ws://a.test:1"), twice.rfind("ws://a.test:1"));
}

TEST(Assets, ContentTypesBySignature) {
    EXPECT_EQ(content_type_for("/a.png", "\x89PNG\r\n\x1a\n...."), "image/png");
    EXPECT_EQ(content_type_for("/f.woff2", "wOF2...."), "font/woff2");
    EXPECT_EQ(content_type_for("/x.bin", "????"), "application/octet-stream");
    // An empty body has no signature, so this type has to come from the name.
    EXPECT_EQ(content_type_for("/favicon.ico", ""), "image/vnd.microsoft.icon");
}

}  // namespace
}  // namespace qzn::assets
