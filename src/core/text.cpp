#include "core/text.hpp"
#include "core/utf8.hpp"

#include <algorithm>
#include <charconv>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace qzn {
namespace {

// Decodes one UTF-8 sequence at `i`; returns the code point and advances `i`.
// An invalid byte decodes as U+FFFD and advances one byte.
char32_t decode_at(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return cp;
}

// Start of the character that ends just before `end`.
std::size_t previous_start(std::string_view s, std::size_t end) {
    std::size_t start = end - 1;
    int steps = 0;
    while (start > 0 && steps < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
        --start;
        ++steps;
    }
    return start;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_ws(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_unicode_white_space(decode_at(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = previous_start(text, end);
        std::size_t probe = start;
        const char32_t c = decode_at(text, probe);
        if (probe != end || !is_unicode_white_space(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        int extra;
        char32_t min;
        char32_t cp;
        if (b0 < 0x80) {
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = b0 & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        decode_at(text, i);
        ++count;
    }
    return count;
}

std::string truncate_with_ellipsis(std::string_view text, std::size_t limit) {
    const auto head = utf8_prefix(text, limit);
    if (head.size() == text.size()) return std::string(text);
    return std::string(head) + "\u2026";
}

bool is_unicode_alphanumeric(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    if (u_isUAlphabetic(u)) return true;
    const auto type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool alphanumeric_before(std::string_view text, std::size_t end) {
    if (end == 0 || end > text.size()) return false;
    std::size_t i = previous_start(text, end);
    return is_unicode_alphanumeric(decode_at(text, i));
}

bool is_word_text(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = decode_at(text, i);
        if (c != U'_' && !is_unicode_alphanumeric(c)) return false;
    }
    return true;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto at = i;
        if (is_unicode_white_space(decode_at(text, i))) {
            if (at > start) words.push_back(text.substr(start, at - start));
            start = i;
        }
    }
    if (start < text.size()) words.push_back(text.substr(start));
    return words;
}

std::u32string utf8_characters(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) out += decode_at(text, i);
    return out;
}

std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < limit && i < text.size(); ++n) decode_at(text, i);
    return text.substr(0, i);
}

std::string truncate_trimmed(std::string_view text, std::size_t limit) {
    return std::string(utf8_prefix(trim_ws(text), limit));
}

std::optional<std::string> trim_optional_text(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string(trim_ws(*text));
}

std::optional<std::string> short_text_filter(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 8) return std::nullopt;
    return text;
}

std::string or_unknown(const std::optional<std::string>& text) {
    return text ? *text : "Inconnu";
}

std::string to_lower_unicode(std::string_view text) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string to_upper_unicode(std::string_view text) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool is_voice_signal_kind(std::string_view kind) {
    return kind == "offer" || kind == "answer" || kind == "ice";
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string to_nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* composing = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (composing->isNormalized(source, status) && U_SUCCESS(status)) return std::string(text);
    status = U_ZERO_ERROR;
    const icu::UnicodeString composed = composing->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    composed.toUTF8String(out);
    return out;
}

namespace {

// The ASCII characters of a character's other forms (its lower-case
// mapping, its simple case folding and its composed form): all of them in
// one form, some, or none in any.
enum class AsciiInForms { None, Some, All };
AsciiInForms ascii_in_forms(char32_t c) {
    const auto is_ascii = [](char b) { return static_cast<unsigned char>(b) < 0x80; };
    const auto one = utf8_of(c);
    const std::string forms[] = {
        to_lower_unicode(one), utf8_of(static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT))),
        to_nfc(one)};
    bool some = false;
    for (const auto& form : forms) {
        if (form == one) continue;
        if (std::all_of(form.begin(), form.end(), is_ascii)) return AsciiInForms::All;
        some = some || std::any_of(form.begin(), form.end(), is_ascii);
    }
    return some ? AsciiInForms::Some : AsciiInForms::None;
}

// Full case folding of every character: the small final sigma folds onto
// the sigma, Cherokee small letters onto their capitals, a Greek letter with
// its iota subscript onto the two letters. A character outside ASCII whose
// full folding holds ASCII letters (the sharp s into "ss") takes its simple
// folding instead: "groß" is not "gross", only "GROẞ".
std::string case_folded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : utf8_characters(text)) {
        if (c < 0x80) {
            out += utf8_of(static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)));
            continue;
        }
        icu::UnicodeString one(static_cast<UChar32>(c));
        one.foldCase(U_FOLD_CASE_DEFAULT);
        std::string full;
        one.toUTF8String(full);
        if (std::any_of(full.begin(), full.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
            out += utf8_of(static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)));
        } else {
            out += full;
        }
    }
    return out;
}

// One run of an identity: composed (an accent typed as its own character
// and the accented letter are one text), lowered whole so that a letter's
// mapping still reads its neighbours, case-folded and composed again.
std::string identity_run(std::string_view run) {
    return to_nfc(case_folded(to_nfc(to_lower_unicode(to_nfc(run)))));
}

// The text as an identity, but for the characters outside ASCII that another
// form of theirs would turn into ASCII ones only (the KELVIN SIGN, the long
// s, the GREEK QUESTION MARK), which are kept as they are between the runs.
std::string identity_form(std::string_view text) {
    std::string out;
    std::string run;
    for (const char32_t c : utf8_characters(text)) {
        if (c >= 0x80 && ascii_in_forms(c) == AsciiInForms::All) {
            out += identity_run(run);
            run.clear();
            out += utf8_of(c);
        } else {
            run += utf8_of(c);
        }
    }
    return out + identity_run(run);
}

}  // namespace

bool lowers_onto_ascii(std::string_view text) {
    for (const char32_t c : utf8_characters(text)) {
        if (c >= 0x80 && ascii_in_forms(c) != AsciiInForms::None) return true;
    }
    return false;
}

bool same_identity(std::string_view a, std::string_view b) {
    return identity_form(a) == identity_form(b);
}

std::string identity_key(std::string_view text) {
    return identity_form(trim_ws(text));
}

IdentityFlaw identity_flaw(std::string_view text) {
    for (const char32_t c : utf8_characters(text)) {
        const auto code = static_cast<UChar32>(c);
        // Shown nowhere or turning the text around: U+202E makes an address
        // read backwards on every screen that shows it.
        if (u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
            u_hasBinaryProperty(code, UCHAR_BIDI_CONTROL) || u_charType(code) == U_CONTROL_CHAR ||
            u_charType(code) == U_FORMAT_CHAR || c == 0xFFFD)
            return IdentityFlaw::Invisible;
        // A line or paragraph break inside the text, a code point no version
        // of Unicode gives a meaning to (a later one may give it a case
        // mapping, and so another key), one of private use or a
        // noncharacter: each shows as nothing anyone can read back.
        const auto type = u_charType(code);
        if (type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR || type == U_UNASSIGNED ||
            type == U_PRIVATE_USE_CHAR || u_hasBinaryProperty(code, UCHAR_NONCHARACTER_CODE_POINT))
            return IdentityFlaw::Invisible;
    }
    // A combining mark first has no letter to sit on: shown on whatever
    // stands before the text, it is read as part of nothing.
    if (const auto composed = utf8_characters(to_nfc(text)); !composed.empty()) {
        const auto type = u_charType(static_cast<UChar32>(composed.front()));
        if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK)
            return IdentityFlaw::Invisible;
    }
    if (lowers_onto_ascii(text)) return IdentityFlaw::OntoAscii;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* compatibility = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) return IdentityFlaw::Compatibility;
    const auto composed = to_nfc(text);
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(composed.data(), static_cast<int32_t>(composed.size())));
    const bool plain = compatibility->isNormalized(source, status);
    if (U_FAILURE(status) || !plain) return IdentityFlaw::Compatibility;
    return IdentityFlaw::None;
}

std::optional<std::int64_t> parse_decimal_i64(std::string_view text) {
    auto digits = trim_ws(text);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // Read with the sign in place so the lowest value stays in range.
    std::string signed_digits = negative ? "-" : "";
    signed_digits.append(digits);
    std::int64_t value = 0;
    const auto* end = signed_digits.data() + signed_digits.size();
    const auto [ptr, ec] = std::from_chars(signed_digits.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::string shell_single_quote(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out += '\'';
    return out;
}

}  // namespace qzn
