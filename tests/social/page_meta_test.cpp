/*
 * Compares two families of page readers on the same markup: the ones for link cards (meta_attr,
 * meta_lookup, page_title, absolute_url) and the ones for messages, whose names start with og.
 * They differ on purpose-built cases of quoting, trimming, entity decoding and address joining,
 * and the tables hold the expected answer of each side by side. A change to one family should
 * therefore leave the other's column as it is. The last test covers the decoding of page bytes
 * that are not valid UTF-8.
 */
#include <gtest/gtest.h>

#include "social/page_meta.hpp"

namespace qzn {
namespace {

using Opt = std::optional<std::string>;

// An attribute that is present but empty gives an empty string, and one that cannot be read gives
// no value; the lookups depend on that difference.
TEST(PageMeta, AttributeReadersDiffer) {
    struct Case {
        const char* tag;
        const char* name;
        Opt link_meta;
        Opt og;
    };
    const Case cases[] = {
        // Spaces around "=" and apostrophes: only the link-card reader.
        {R"(<meta property = "og:title" content = 'Hello'>)", "content", "Hello", std::nullopt},
        // data-content= counts for the message reader only.
        {R"(<meta data-content="x" content="y" property="og:title">)", "content", "y", "x"},
        {R"(<META PROPERTY="OG:TITLE" CONTENT="Keep Case">)", "content", "Keep Case", "Keep Case"},
        {R"(<meta property="og:title" content=Hello>)", "content", std::nullopt, std::nullopt},
        {R"(<meta property="og:title" content="&nbsp;Hi">)", "content", "&nbsp;Hi", "Hi"},
        {R"(<meta property="og:title" content="unclosed>)", "content", std::nullopt, std::nullopt},
        {R"(<meta property="og:title" content="">)", "content", "", ""},
    };
    // Each tag goes through both readers, so a row fails on the side that changed. For &nbsp;Hi
    // the card reader hands back the raw text, and the message reader has already decoded and
    // trimmed it.
    for (const auto& c : cases) {
        EXPECT_EQ(meta_attr(c.tag, c.name), c.link_meta) << c.tag;
        EXPECT_EQ(og_attr(c.tag, c.name), c.og) << c.tag;
    }
}

TEST(PageMeta, LookupsAndTitles) {
    // The wanted keys' order decides, an empty first tag ends its key.
    const std::string twice = R"(<meta property="og:title" content=""><meta property="og:title" content="B">)"
                              R"(<meta name="twitter:title" content="T">)";
    // The empty first og:title ends the search for that key, so B is never reached and the next
    // key gives T. The message reader below skips the empty tag and finds B.
    EXPECT_EQ(meta_lookup(twice, {"og:title", "twitter:title"}), "T");
    EXPECT_EQ(og_meta(twice, "og:title"), "B");
    const std::string order = R"(<meta name="twitter:title" content="tw"><meta property="og:title" content="og">)";
    // The twitter tag stands first in the page, yet og:title wins because it is first in the list
    // of keys.
    EXPECT_EQ(meta_lookup(order, {"og:title", "twitter:title"}), "og");
    // A content of &nbsp;Hi: trimmed then decoded for the cards.
    EXPECT_EQ(meta_lookup(R"(<meta property="og:title" content="&nbsp;Hi">)", {"og:title"}), " Hi");
    // Decoded first and trimmed afterwards, so the space that came from the entity is gone; in the
    // card lookup it is still there.
    EXPECT_EQ(og_meta(R"(<meta property="og:title" content="&nbsp;Hi">)", "og:title"), "Hi");
    // Entities: one level, each set in its own order.
    EXPECT_EQ(page_title("<title>&amp;lt;b&amp;gt;</title>"), "<b>");
    // The ampersand is replaced before the angle brackets: &amp;lt; turns into &lt; and then into
    // an opening bracket.
    EXPECT_EQ(og_page_title("<title>&amp;lt;b&amp;gt;</title>"), "<b>");
    // Each entity is replaced in one pass, so &amp;amp; stops at &amp; and does not shrink to a
    // bare ampersand.
    EXPECT_EQ(unescape_html("&amp;amp; &#x27;"), "&amp; '");
    EXPECT_EQ(og_unescape("&#x27;"), "&#x27;");
    // A title needs its closing tag, and one made only of white space counts as none.
    EXPECT_EQ(page_title("<title>Only open"), std::nullopt);
    EXPECT_EQ(page_title("<title>  \n </title>"), std::nullopt);
    EXPECT_EQ(og_page_title("<TITLE lang=fr> Bonjour </TITLE>"), "Bonjour");
}

// The message side joins text and leaves dot segments in place, while the card side resolves the
// address. For ../x.png that gives /dir/../x.png on one side and /x.png on the other.
TEST(PageMeta, AbsoluteAddresses) {
    const std::string base = "https://site.test/dir/page.html";
    struct Case {
        const char* value;
        const char* og;
        const char* card;
    };
    const Case cases[] = {
        {"img/x.png", "https://site.test/dir/img/x.png", "https://site.test/dir/img/x.png"},
        {"/x.png", "https://site.test/x.png", "https://site.test/x.png"},
        {"//cdn.test/x.png", "https://cdn.test/x.png", "https://cdn.test/x.png"},
        {"../x.png", "https://site.test/dir/../x.png", "https://site.test/x.png"},
        {"http://other.test/a", "http://other.test/a", "http://other.test/a"},
        {"HTTP://Other.test/a", "https://site.test/dir/HTTP://Other.test/a", "http://other.test/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(og_absolute_url(base, c.value), c.og) << c.value;
        EXPECT_EQ(absolute_url(base, c.value), c.card) << c.value;
    }
    // A base without any path still yields one slash between host and path.
    EXPECT_EQ(og_absolute_url("http://site.test", "/x"), "http://site.test/x");
}

TEST(PageMeta, LossyDecoding) {
    // The lone byte E9 is not valid UTF-8; it becomes U+FFFD, written EF BF BD, and the text after
    // it is kept.
    EXPECT_EQ(decode_utf8_lossy("caf\xE9 ok"), "caf\xEF\xBF\xBD ok");
    // A character cut at the end becomes one replacement.
    EXPECT_EQ(decode_utf8_lossy("a\xE2\x82"), "a\xEF\xBF\xBD");
    EXPECT_EQ(decode_utf8_lossy("\xE2\x82\xAC"), "\xE2\x82\xAC");
    // These bytes would encode the surrogate D800, which UTF-8 forbids. ED cannot be followed by
    // A0, so each of the three bytes is replaced on its own, unlike the cut character above, which
    // gives one replacement.
    EXPECT_EQ(decode_utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qzn
