/*
 * Turns the raw texts of a group's name, place and icon into checked values, or refuses them with
 * a sentence. A place is trimmed and cleaned first, then looked up in a fixed city table, so the
 * coordinates belong to the text that is kept. An icon's media type and Base64 text are both
 * checked before they are joined into a data URL. Cleaning and look-alike folding share one UTF-8
 * decoder and so work on characters, not bytes. No state is kept between calls.
 */
#include "groups/group_identity.hpp"

#include <array>

#include "core/base64.hpp"
#include "core/random.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// One row of the city table, in decimal degrees with west negative, as in Montréal's -73.5673. The
// look-up compares exactly, so a new row needs an upper-case country and a lower-case city with
// its accents. The array's size must grow with it: a size larger than the list would leave rows
// with an empty city at 0, 0.
struct KnownCity {
    std::string_view country;
    std::string_view city;
    double latitude;
    double longitude;
};

// Looked up in this order: the first match wins.
constexpr std::array<KnownCity, 52> kKnownCities = {{
    {"FR", "paris", 48.8566, 2.3522},
    {"FR", "marseille", 43.2965, 5.3698},
    {"FR", "lyon", 45.764, 4.8357},
    {"FR", "toulouse", 43.6047, 1.4442},
    {"FR", "nice", 43.7102, 7.262},
    {"FR", "nantes", 47.2184, -1.5536},
    {"FR", "montpellier", 43.6108, 3.8767},
    {"FR", "strasbourg", 48.5734, 7.7521},
    {"FR", "bordeaux", 44.8378, -0.5792},
    {"FR", "lille", 50.6292, 3.0573},
    {"FR", "rennes", 48.1173, -1.6778},
    {"FR", "reims", 49.2583, 4.0317},
    {"FR", "saint-étienne", 45.4397, 4.3872},
    {"FR", "toulon", 43.1242, 5.928},
    {"FR", "le havre", 49.4944, 0.1079},
    {"FR", "grenoble", 45.1885, 5.7245},
    {"FR", "dijon", 47.322, 5.0415},
    {"FR", "angers", 47.4784, -0.5632},
    {"FR", "nîmes", 43.8367, 4.3601},
    {"FR", "clermont-ferrand", 45.7772, 3.087},
    {"FR", "le mans", 48.0061, 0.1996},
    {"FR", "aix-en-provence", 43.5297, 5.4474},
    {"FR", "brest", 48.3904, -4.4861},
    {"FR", "tours", 47.3941, 0.6848},
    {"FR", "amiens", 49.8941, 2.2958},
    {"BE", "bruxelles", 50.8503, 4.3517},
    {"BE", "anvers", 51.2194, 4.4025},
    {"BE", "gand", 51.0543, 3.7174},
    {"BE", "liège", 50.6326, 5.5797},
    {"BE", "charleroi", 50.4108, 4.4446},
    {"CH", "genève", 46.2044, 6.1432},
    {"CH", "lausanne", 46.5197, 6.6323},
    {"CH", "zurich", 47.3769, 8.5417},
    {"LU", "luxembourg", 49.6116, 6.1319},
    {"MC", "monaco", 43.7384, 7.4246},
    {"CA", "montréal", 45.5017, -73.5673},
    {"CA", "québec", 46.8139, -71.208},
    {"CA", "ottawa", 45.4215, -75.6972},
    {"CA", "toronto", 43.6532, -79.3832},
    {"GB", "londres", 51.5074, -0.1278},
    {"GB", "london", 51.5074, -0.1278},
    {"US", "new york", 40.7128, -74.006},
    {"US", "los angeles", 34.0522, -118.2437},
    {"DE", "berlin", 52.52, 13.405},
    {"ES", "madrid", 40.4168, -3.7038},
    {"ES", "barcelone", 41.3851, 2.1734},
    {"ES", "barcelona", 41.3851, 2.1734},
    {"IT", "rome", 41.9028, 12.4964},
    {"IT", "milan", 45.4642, 9.19},
    {"PT", "lisbonne", 38.7223, -9.1393},
    {"NL", "amsterdam", 52.3676, 4.9041},
    {"JP", "tokyo", 35.6762, 139.6503},
}};

// Counted in characters, not bytes. The refusal sentence in `checked_group_name` spells out the 60
// itself, so the two change together.
constexpr std::size_t kMaxNameLength = 60;
constexpr std::size_t kMaxCityLength = 120;
constexpr std::string_view kAcceptedIconTypes[] = {"image/png", "image/jpeg", "image/webp", "image/gif"};
constexpr const char* kIconInvalid = "Icône invalide (PNG, JPG, WEBP ou GIF)";

// Decodes one character of a UTF-8 text at `pos` and moves past it; a
// malformed byte reads as U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    // The position moves before any check, so each call consumes at least one byte and the
    // callers' loops end even on malformed text.
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) return lead;
    // The lead byte tells how many continuation bytes follow; a continuation byte standing alone
    // (0x80 to 0xBF) gives -1.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // Keeps the payload bits of the lead: five, four or three for one, two or three following
    // bytes. É is C3 89: 0xC3 & 0x1F is 3, then 3 << 6 | 9 gives 0xC9.
    char32_t c = lead & (0x3F >> extra);
    for (; extra > 0; --extra) {
        // A cut-off sequence ends here without consuming the byte that broke it, so the next call
        // reads that byte as a fresh start.
        if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    }
    return c;
}

// Covers the C0 range, DEL and the C1 range. C1 characters take two bytes in UTF-8, so the test
// needs a decoded character.
bool is_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The folded form of one character, or 0 when it is dropped.
char fold_character(char32_t c) {
    switch (c) {
        case U'À':
        case U'Â':
        case U'Ä':
        case U'à':
        case U'â':
        case U'ä': return 'a';
        case U'Ç':
        case U'ç': return 'c';
        case U'È':
        case U'É':
        case U'Ê':
        case U'Ë':
        case U'è':
        case U'é':
        case U'ê':
        case U'ë': return 'e';
        case U'Î':
        case U'Ï':
        case U'î':
        case U'ï': return 'i';
        case U'Ô':
        case U'Ö':
        case U'ô':
        case U'ö': return 'o';
        case U'Ù':
        case U'Û':
        case U'Ü':
        case U'ù':
        case U'û':
        case U'ü': return 'u';
        // Digits that resemble a letter fold to it, so "C0d3 L4b" and "codelab" both give
        // "codelab".
        case U'0': return 'o';
        case U'1': return 'i';
        case U'3': return 'e';
        case U'4': return 'a';
        case U'5': return 's';
        case U'7': return 't';
        // These four have no letter here and stay as digits, which keeps names differing only by
        // them apart.
        case U'2':
        case U'6':
        case U'8':
        case U'9': return static_cast<char>(c);
        default: break;
    }
    if (c >= U'A' && c <= U'Z') return static_cast<char>(c - U'A' + 'a');
    if (c >= U'a' && c <= U'z') return static_cast<char>(c);
    // Spaces, punctuation, unlisted accented letters such as ñ and the U+FFFD of a malformed byte
    // end here. Zero can mark a dropped character because no kept one folds to it.
    return 0;
}

// The decoded size of a padded standard Base64 text, or nothing when the
// text is not one.
std::optional<std::size_t> base64_decoded_size(std::string_view text) {
    // Padded Base64 comes in groups of four characters, so any other length is refused, as is an
    // empty text.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    // Only the counted padding is exempt from the alphabet check; an equals sign anywhere else is
    // refused, as in "a===", where the second character fails.
    for (std::size_t i = 0; i < text.size() - padding; ++i)
        if (base64_sextet(text[i]) < 0) return std::nullopt;
    // Each group of four stands for three bytes, less one per padding sign: "QUI=" gives 4 / 4 * 3
    // - 1 = 2. Nothing needs decoding to know the size.
    return text.size() / 4 * 3 - padding;
}

}  // namespace

std::string new_group_id() {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string id;
    // Each byte gives two digits, high half first, so 0x0A becomes "0A" and the length stays 12.
    // Whether the id is already taken is not checked here.
    for (auto byte : secure_random_bytes(6)) {
        id += kHex[byte >> 4];
        id += kHex[byte & 0x0F];
    }
    return id;
}

std::string strip_controls_truncate(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t kept = 0;
    std::size_t pos = 0;
    while (pos < text.size() && kept < limit) {
        const auto start = pos;
        // A dropped control character does not count toward the limit: "a", tab, "b" with a limit
        // of 2 gives "ab".
        if (is_control(next_code_point(text, pos))) continue;
        // Copies the source bytes rather than the decoded character, so a malformed byte passes
        // through unchanged and a character is never cut in half.
        out.append(text.substr(start, pos - start));
        ++kept;
    }
    return out;
}

std::optional<Coordinates> lookup_city_coords(const std::optional<std::string>& country,
                                              const std::optional<std::string>& city) {
    if (!city) return std::nullopt;
    const auto wanted_city = to_lower_unicode(*city);
    // A missing country and an empty one both become an empty text, which turns the country test
    // off below.
    const auto wanted_country = country ? to_upper_unicode(*country) : std::string();
    for (const auto& row : kKnownCities) {
        if (row.city != wanted_city) continue;
        if (!wanted_country.empty() && row.country != wanted_country) continue;
        return Coordinates{row.latitude, row.longitude};
    }
    return std::nullopt;
}

GroupPlace normalize_group_place(const std::optional<std::string>& country, const std::optional<std::string>& city) {
    GroupPlace place;
    if (country) {
        const auto code = trim_ws(*country);
        // Anything but a two-letter code leaves the country unset rather than failing: "fr"
        // becomes "FR", "France" is left out.
        if (code.size() == 2 && is_ascii_letter(code[0]) && is_ascii_letter(code[1]))
            place.country = to_upper_unicode(code);
    }
    if (city) {
        const auto trimmed = trim_ws(*city);
        if (!trimmed.empty()) place.city = strip_controls_truncate(trimmed, kMaxCityLength);
    }
    // Uses the normalized values, so a country left out above no longer restricts the match:
    // "France" with "Paris" still finds Paris, while "BE" with "Paris" finds nothing.
    place.coordinates = lookup_city_coords(place.country, place.city);
    return place;
}

std::string checked_group_name(std::string_view raw, const char* empty_refusal) {
    const auto name = trim_ws(raw);
    if (name.empty()) fail(empty_refusal);
    // Measured after trimming and in characters, so 60 accented letters pass although they take
    // more than 60 bytes.
    if (utf8_length(name) > kMaxNameLength) fail("Nom trop long (max 60 caractères)");
    return std::string(name);
}

std::optional<PickedIcon> read_picked_icon(const Args& a, std::string_view key) {
    auto record = a.opt_object(key, "PickedIcon", {"filename", "mime", "base64"});
    if (!record) return std::nullopt;
    return PickedIcon{record->str("filename"), record->str("mime"), record->str("base64")};
}

std::string checked_icon_data_url(const PickedIcon& icon) {
    bool accepted = false;
    for (auto type : kAcceptedIconTypes) accepted = accepted || icon.mime == type;
    const auto size = base64_decoded_size(icon.base64);
    // Type and encoding are judged before the weight, so a text that is not Base64 gets the
    // invalid sentence however long it is.
    if (!accepted || !size) fail(kIconInvalid);
    if (*size > kMaxIconBytes) fail(kIconTooHeavy);
    return fmt::format("data:{};base64,{}", icon.mime, icon.base64);
}

std::string mime_from_extension(std::string_view filename) {
    const auto dot = filename.rfind('.');
    // Without a dot the whole name is taken as the extension, so "png" alone gives image/png;
    // "photo.JPG" gives image/jpeg.
    const auto extension = to_lower_ascii(dot == std::string_view::npos ? filename : filename.substr(dot + 1));
    if (extension == "png") return "image/png";
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "webp") return "image/webp";
    if (extension == "gif") return "image/gif";
    return "application/octet-stream";
}

std::string fold_name_for_match(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size())
        if (const char folded = fold_character(next_code_point(text, pos))) out += folded;
    return out;
}

}  // namespace qzn
