/*
 * Pins down the text helpers on Unicode input: trimming, cutting, lower-casing, and the comparison
 * and screening of addresses and user names. The identity tests build on the trimming ones, since
 * same_identity and lowers_onto_ascii are given trimmed text while identity_key takes it raw and
 * must still agree with them. Many inputs are written as byte or code point escapes, because
 * look-alike and invisible characters could not be told apart in the source. The tests share no
 * state.
 */
#include <gtest/gtest.h>

#include "core/text.hpp"

namespace qzn {
namespace {

// Trimming comes before cutting, and the limit counts characters. With " abc " and a limit of 3,
// cutting first would keep " ab" and end as "ab" instead of "abc".
TEST(Text, TruncateTrimmed) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {"  h\xC3\xA9llo  ", 3, "h\xC3\xA9l"},  // 3 characters, 4 bytes
        {" abc ", 3, "abc"},
        {"     ", 5, ""},
        {"anything", 0, ""},
        {"\xE2\x80\x83mot\xE3\x80\x80", 10, "mot"},  // em space and ideographic space
        {"a\xE2\x80\x8B", 5, "a\xE2\x80\x8B"},       // zero-width space is not White_Space
    };
    for (const auto& c : cases) EXPECT_EQ(truncate_trimmed(c.text, c.limit), c.expected) << c.text;
}

// Malformed bytes must come through trimming unchanged, neither dropped nor replaced: \xFF never
// occurs in UTF-8, and \xC3 alone is a lead byte without its continuation. Telling that a text is
// malformed is left to is_valid_utf8.
TEST(Text, TrimKeepsInvalidBytes) {
    EXPECT_EQ(trim_ws(" \xFF "), "\xFF");
    EXPECT_EQ(trim_ws("\xC3"), "\xC3");
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
    EXPECT_TRUE(is_valid_utf8("h\xC3\xA9"));
}

TEST(Text, ShortTextFilter) {
    EXPECT_EQ(short_text_filter(std::nullopt), std::nullopt);
    // An empty filter counts as no filter, just like an absent one.
    EXPECT_EQ(short_text_filter(std::string()), std::nullopt);
    EXPECT_EQ(short_text_filter(std::string("FR")), "FR");
    // Four characters pass although they take eight bytes. A fifth, in the next check, discards
    // the whole filter instead of shortening it.
    EXPECT_EQ(short_text_filter(std::string("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(short_text_filter(std::string("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")), std::nullopt);
}

TEST(Text, OptionalHelpers) {
    // Blank text stays present as an empty string; an absent one stays absent. This differs from
    // short_text_filter, which turns an empty string into nullopt.
    EXPECT_EQ(trim_optional_text(std::string("   ")), std::string());
    EXPECT_EQ(trim_optional_text(std::nullopt), std::nullopt);
    EXPECT_EQ(trim_optional_text(std::string(" a ")), "a");
    EXPECT_EQ(or_unknown(std::nullopt), "Inconnu");
    EXPECT_EQ(or_unknown(std::string("x")), "x");
}

// The match is exact: neither capitals nor a space on either side is forgiven.
TEST(Text, VoiceSignalKinds) {
    for (const char* yes : {"offer", "answer", "ice"}) EXPECT_TRUE(is_voice_signal_kind(yes)) << yes;
    for (const char* no : {"Offer", "ICE", "ice ", " answer", "candidate", ""})
        EXPECT_FALSE(is_voice_signal_kind(no)) << no;
}

TEST(Text, LowerCaseIsFullUnicode) {
    EXPECT_EQ(to_lower_unicode("\xC3\x89LODIE@Example.COM"), "\xC3\xA9lodie@example.com");
    // One code point becomes two, i and U+0307, and two bytes become three, so the result may be
    // longer than the input.
    EXPECT_EQ(to_lower_unicode("\xC4\xB0"), "i\xCC\x87");  // capital I with dot: full mapping
}

// Two identities are the same once composed, lower-cased and case-folded,
// nothing else folded; a character that one of those turns into an ASCII
// one keeps its form.
TEST(Text, SameIdentity) {
    struct Case {
        const char* what;
        std::string a, b;
        // True when composing, lower-casing or folding would turn a character of `a` into an ASCII
        // one. `b` is not examined for it.
        bool onto_ascii;  // of `a`
        bool same;
    };
    const Case cases[] = {
        {"ASCII capitals", "Kevin@Example.COM", "kevin@example.com", false, true},
        {"other capitals", "\u00c9LODIE@x.fr", "\u00e9lodie@x.fr", false, true},
        {"an accent", "k\u00e9vin@x.fr", "kevin@x.fr", false, false},
        {"full-width letters", "\uff4b\uff45vin@x.fr", "kevin@x.fr", false, false},
        {"a zero-width space", "ke\u200bvin@x.fr", "kevin@x.fr", false, false},
        {"a KELVIN SIGN", "\u212aevin@x.fr", "kevin@x.fr", true, false},
        {"a KELVIN SIGN both sides", "\u212aevin@X.fr", "\u212aevin@x.fr", true, true},
        {"a dotted capital I", "KEV\u0130N@x.fr", "kevin@x.fr", true, false},
        {"a dotted capital I and its lower case", "KEV\u0130N@x.fr", "kevi\u0307n@x.fr", true, true},
        {"a final sigma", "\u039f\u0394\u03a5\u03a3\u03a3\u0395\u0391\u03a3@x.gr",
         "\u03bf\u03b4\u03c5\u03c3\u03c3\u03b5\u03b1\u03c2@x.gr", false, true},
        {"an ANGSTROM SIGN (lowered outside ASCII)", "\u212b@x.fr", "\u00e5@x.fr", false, true},
        {"an accent typed apart", "E\u0301lise@x.fr", "\u00e9lise@x.fr", false, true},
        {"an accent typed apart, the plain letter", "e\u0301lise@x.fr", "elise@x.fr", false, false},
        {"a final sigma typed small", "\u03bd\u03b9\u03ba\u03bf\u03c2@x.gr", "\u03bd\u03b9\u03ba\u03bf\u03c3@x.gr",
         false, true},
        {"a final sigma in capitals", "\u039d\u0399\u039a\u039f\u03a3.a@x.gr", "\u03bd\u03b9\u03ba\u03bf\u03c2.a@x.gr",
         false, true},
        {"a long s (folded into ASCII)", "\u017fam@x.fr", "sam@x.fr", true, false},
        {"a GREEK QUESTION MARK (composed into ASCII)", "a\u037e@x.fr", "a;@x.fr", true, false},
        {"a capital sharp s", "GRO\u1e9e@x.de", "gro\u00df@x.de", false, true},
        {"a sharp s is not two s", "gro\u00df@x.de", "gross@x.de", false, false},
        {"Cherokee capitals", "\u13a0\u13a1\u13a2@x.us", "\uab70\uab71\uab72@x.us", false, true},
        {"Georgian capitals (Mtavruli)", "\u1c90\u1c91@x.ge", "\u10d0\u10d1@x.ge", false, true},
        {"a Greek letter with its iota subscript, in capitals", "\u1fb3@x.gr", "\u1fbc@x.gr", false, true},
        {"surrounding white space", " kevin@x.fr\u3000", "kevin@x.fr", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lowers_onto_ascii(trim_ws(c.a)), c.onto_ascii);
        EXPECT_EQ(same_identity(trim_ws(c.a), trim_ws(c.b)), c.same);
        // The comparison must not depend on which side comes first.
        EXPECT_EQ(same_identity(trim_ws(c.b), trim_ws(c.a)), c.same);
        // The stored key decides the same way, byte for byte.
        EXPECT_EQ(identity_key(c.a) == identity_key(c.b), c.same);
    }
}

// What a new address or user name may not hold.
TEST(Text, IdentityFlaws) {
    // One flaw is expected per text. Malformed UTF-8 (\xff) and control characters count as
    // Invisible. U+212A is reported as OntoAscii, while characters that only compatibility
    // normalization replaces, such as the ff ligature, a superscript two or an em space, are
    // Compatibility. An accent typed apart passes as long as a letter precedes it, and a sharp s
    // passes although full case folding would make it ss.
    const std::pair<std::string, IdentityFlaw> cases[] = {
        {"alice@accept.test", IdentityFlaw::None},
        {"\u00e9lise@accept.test", IdentityFlaw::None},
        {"e\u0301lise@accept.test", IdentityFlaw::None},
        {"gro\u00df", IdentityFlaw::None},
        {"\u13a0\u13a1", IdentityFlaw::None},
        {"\u4e2d\u6587@accept.test", IdentityFlaw::None},
        {"ali\u202ecet@accept.test", IdentityFlaw::Invisible},
        {"ali\u202dce", IdentityFlaw::Invisible},
        {"ali\u200fce", IdentityFlaw::Invisible},
        {"ali\u2066ce\u2069", IdentityFlaw::Invisible},
        {"ali\u200bce", IdentityFlaw::Invisible},
        {"ali\u200dce", IdentityFlaw::Invisible},
        {"ali\u2060ce", IdentityFlaw::Invisible},
        {"ali\ufeffce", IdentityFlaw::Invisible},
        {"ali\u00adce", IdentityFlaw::Invisible},
        {"ali\u034fce", IdentityFlaw::Invisible},
        {"ali\u115fce", IdentityFlaw::Invisible},
        {"ali\ufe0fce", IdentityFlaw::Invisible},
        {"ali\U000e0041ce", IdentityFlaw::Invisible},
        {"ali\u0007ce", IdentityFlaw::Invisible},
        {"ali\xffce", IdentityFlaw::Invisible},
        // Beyond those, what the profiles of RFC 8265 leave out: line and
        // paragraph separators, unassigned code points, private use,
        // noncharacters, and a combining mark with nothing before it.
        {"ali\u2028ce", IdentityFlaw::Invisible},
        {"ali\u2029ce@accept.test", IdentityFlaw::Invisible},
        {"ali\u0378ce", IdentityFlaw::Invisible},
        {"ali\U000e0080ce", IdentityFlaw::Invisible},
        {"ali\ue000ce@accept.test", IdentityFlaw::Invisible},
        {"ali\U000f0000ce", IdentityFlaw::Invisible},
        {"ali\ufdd0ce", IdentityFlaw::Invisible},
        {"ali\ufffece", IdentityFlaw::Invisible},
        {"ali\U0001fffece", IdentityFlaw::Invisible},
        {"\u0301alice@accept.test", IdentityFlaw::Invisible},
        {"\u20dddalice", IdentityFlaw::Invisible},
        {"\u0903alice", IdentityFlaw::Invisible},
        {"alice\u0301", IdentityFlaw::None},
        {"\u212aevin", IdentityFlaw::OntoAscii},
        {"\uff41lice@accept.test", IdentityFlaw::Compatibility},
        {"je\ufb00rey@accept.test", IdentityFlaw::Compatibility},
        {"alice\u00b2@accept.test", IdentityFlaw::Compatibility},
        {"\u2460alice", IdentityFlaw::Compatibility},
        {"alice\u2003bob", IdentityFlaw::Compatibility},
    };
    for (const auto& [text, flaw] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(identity_flaw(text), flaw);
    }
}

}  // namespace
}  // namespace qzn
