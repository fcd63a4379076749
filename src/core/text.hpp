#pragma once
// Small text routines every module shares. Trimming removes the characters of
// the Unicode White_Space property at both ends; limits count characters.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lifetime.hpp"

namespace qzn {

// True for a code point of the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// The text without White_Space characters at either end (a view into `text`).
std::string_view trim_ws(std::string_view text QZN_LIFETIMEBOUND);
template <TemporaryString Text>
std::string_view trim_ws(Text&& text QZN_LIFETIMEBOUND) {
    return trim_ws(std::string_view(text));
}

// A signed 64-bit decimal after trimming: one optional sign, then ASCII
// digits only, within range ("+17" and "017" read 17; "1e1", "17 ", "0x11"
// inside the trimmed text do not read).
std::optional<std::int64_t> parse_decimal_i64(std::string_view text);

// Whether `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Number of characters (Unicode scalar values) of a UTF-8 text.
std::size_t utf8_length(std::string_view text);

// The first `limit` characters of `text`, never splitting a character.
std::string_view utf8_prefix(std::string_view text QZN_LIFETIMEBOUND, std::size_t limit);
template <TemporaryString Text>
std::string_view utf8_prefix(Text&& text QZN_LIFETIMEBOUND, std::size_t limit) {
    return utf8_prefix(std::string_view(text), limit);
}

// The text when it has at most `limit` characters, else its first `limit`
// characters followed by U+2026; nothing is trimmed.
std::string truncate_with_ellipsis(std::string_view text, std::size_t limit);

// Whether the character that ends just before byte `end` is a letter or a
// digit in the Unicode sense (false at the start of the text).
bool alphanumeric_before(std::string_view text, std::size_t end);

// A letter or a number in the Unicode sense (Alphabetic, or a Nd, Nl or No
// character).
bool is_unicode_alphanumeric(char32_t c);

// Whether every character of `text` is a Unicode letter or number, or "_"
// (true for the empty text).
bool is_word_text(std::string_view text);

// The words of `text` between runs of White_Space characters, in order; no
// word is empty.
std::vector<std::string_view> split_white_space(std::string_view text QZN_LIFETIMEBOUND);
template <TemporaryString Text>
std::vector<std::string_view> split_white_space(Text&& text QZN_LIFETIMEBOUND) {
    return split_white_space(std::string_view(text));
}

// A trimmed copy of `text` cut to at most `limit` characters.
std::string truncate_trimmed(std::string_view text, std::size_t limit);

// Absent stays absent; a present text becomes a trimmed copy (possibly empty).
std::optional<std::string> trim_optional_text(const std::optional<std::string>& text);

// The text when it is 1 to 8 bytes long, else absent (short codes such as a
// country hint).
std::optional<std::string> short_text_filter(const std::optional<std::string>& text);

// The text, or "Inconnu" when absent.
std::string or_unknown(const std::optional<std::string>& text);

// Full Unicode lower-case mapping of a UTF-8 text.
std::string to_lower_unicode(std::string_view text);
// Full Unicode upper-case mapping of a UTF-8 text.
std::string to_upper_unicode(std::string_view text);
// The text with only its ASCII capitals turned into small letters.
std::string to_lower_ascii(std::string_view text);

// The text in Unicode's composed normal form (NFC): an accent typed as a
// character of its own after its letter becomes the accented letter.
std::string to_nfc(std::string_view text);

// True when the Unicode lower-case mapping, case folding or composed form
// turns a character outside ASCII into ASCII ones (the KELVIN SIGN into "k",
// the capital I with a dot above into "i" and a combining dot, the GREEK
// QUESTION MARK into ";"): kept so, such a text spells another one.
bool lowers_onto_ascii(std::string_view text);
// Whether two identities (e-mail addresses, user names) are the same one:
// equal once composed (NFC), lower-cased and case-folded (the final sigma is
// the sigma), and nothing else folded (accents, width and ignorable
// characters count). A character that one of those forms turns into ASCII
// only (the KELVIN SIGN) stays as it is, so that it never equals the ASCII
// letter it imitates; the dotted capital I lowers to "i" and a combining dot,
// still another text than "i".
bool same_identity(std::string_view a, std::string_view b);

// The stored key of an identity (an e-mail address, a user name): trimmed,
// then equal for two texts exactly when `same_identity` takes them for one,
// so that a byte-for-byte comparison of keys decides who is who. Composed
// (NFC), lowered and fully case-folded, composed again; the characters that
// one of those forms would turn into ASCII only stay as they are.
std::string identity_key(std::string_view text);

// Why a text may not become a new identity: a character shown as nothing or
// turning the text around (the default-ignorable characters, the
// bidirectional controls, other controls and format characters); a
// character that lowering or folding turns into ASCII (the KELVIN SIGN); a
// compatibility form that reads as another text (full width, ligatures,
// superscripts: what NFKC changes).
enum class IdentityFlaw { None, Invisible, OntoAscii, Compatibility };
IdentityFlaw identity_flaw(std::string_view text);

// The text as one word for a POSIX shell: in single quotes, each inner quote
// written '\''.
std::string shell_single_quote(std::string_view text);

// The three WebRTC signalling kinds accepted by every voice channel.
bool is_voice_signal_kind(std::string_view kind);

}  // namespace qzn
