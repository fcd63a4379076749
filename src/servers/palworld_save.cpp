/*
 * Unpacks a Palworld save and searches the resulting bytes for character records, without parsing
 * the full structure. The container is recognised by a tag near its start and sent to the Oodle
 * decoder, to zlib or straight through; the scan then moves over the bytes looking for
 * length-prefixed strings, treats known ones as property names and reads their values at fixed
 * distances behind them. Records collect in one open entry that is closed when the next begins,
 * and end up as players or pals. The readers return nothing instead of reading beyond the data,
 * and decompression problems travel as text in SaveBytes.
 */
#include "servers/palworld_save.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "core/text.hpp"

namespace qzn {

namespace {

// The fixed reads further down, the four size bytes at 0 and the byte at 8, rely on this minimum
// and do not check again.
constexpr std::size_t kMinSaveLength = 12;
constexpr std::size_t kMagicWindow = 24;
constexpr std::size_t kInflateInput = 32768;
constexpr std::size_t kInflateChunk = 65536;
constexpr std::int32_t kMaxFStringLength = 512;
constexpr std::size_t kStructMemberWindow = 160;
constexpr std::size_t kGuidWindow = 40;
constexpr std::uint32_t kMaxByteArray = 4096;
constexpr std::int64_t kMaxHp = 10000000;

constexpr const char* kTooShort = "Fichier .sav trop court (en-tête manquant).";
constexpr const char* kTooLarge = "Données décompressées trop volumineuses (garde-fou).";
constexpr const char* kZeroSize = "Taille décompressée nulle dans l'en-tête PlM.";
constexpr const char* kNoOodle = "décodeur Oodle indisponible dans cette version.";

SaveBytes failed(std::string text) {
    return SaveBytes{{}, std::move(text)};
}

// zlib's message for this stream is more precise than the general text of the code, but it is not
// set for every error.
std::string zlib_error_text(const z_stream& stream, int code) {
    if (stream.msg != nullptr) return stream.msg;
    return zError(code);
}

std::optional<std::size_t> find_magic(std::string_view file, std::string_view magic) {
    const std::size_t window = std::min(file.size(), kMagicWindow);
    // The tag must lie wholly inside the window, so with 24 bytes a three-byte tag can start at 21
    // at the latest.
    for (std::size_t m = 0; m + magic.size() <= window; ++m) {
        if (file.compare(m, magic.size(), magic) == 0) return m;
    }
    return std::nullopt;
}

// The first four bytes of the file hold the decompressed size. It is checked against the limit
// before the buffer is allocated, since a damaged header could otherwise ask for up to 4 GiB. The
// file must have passed the minimum length check, because the size is read without a test.
SaveBytes decode_oodle(std::string_view file, std::string_view payload, const PalworldOodleDecoder* oodle) {
    const std::uint32_t size = *read_u32_le(file, 0);
    if (size == 0) return failed(kZeroSize);
    if (size > kPalworldMaxDecompressed) return failed(kTooLarge);
    if (oodle == nullptr) return failed(fmt::format("Décompression Oodle (PlM) : {}", kNoOodle));
    std::string out(size, '\0');
    const auto result = oodle->decode(payload, out.data(), out.size());
    if (result.error) return failed(fmt::format("Décompression Oodle (PlM) : {}", *result.error));
    // The decoder may produce less than announced; the unused tail of zeros is cut off, and the
    // minimum keeps the resize from growing the buffer.
    out.resize(std::min<std::size_t>(result.produced, size));
    return SaveBytes{std::move(out), std::nullopt};
}

// The twice-compressed "PlZ" payload: either stage's error as it is.
SaveBytes inflate_twice(std::string_view payload) {
    auto first = inflate_zlib_capped(payload);
    if (!first.ok()) return first;
    auto second = inflate_zlib_capped(first.bytes);
    return second;
}

// Tries the layouts that carry no tag: a zlib stream at 0, possibly with a second one inside, then
// a stream at 8. The letter 'x' is 0x78, the usual first byte of a zlib stream, and only saves
// pointless attempts; the inflate decides. If the inner stream does not unpack, the result of the
// first stage is kept.
SaveBytes headerless(std::string_view file) {
    if (file[0] == 'x') {
        if (auto once = inflate_zlib_capped(file); once.ok()) {
            if (!once.bytes.empty() && once.bytes[0] == 'x') {
                if (auto twice = inflate_zlib_capped(once.bytes); twice.ok()) return twice;
            }
            return once;
        }
    }
    if (file[8] == 'x') {
        if (auto shifted = inflate_zlib_capped(file.substr(8)); shifted.ok()) return shifted;
    }
    return failed(fmt::format(
        "Format .sav Palworld non reconnu (en-tête : {}). Vérifie que c'est bien Level.sav du serveur et pas une "
        "sauvegarde chiffrée.",
        hex_preview(file, 16)));
}

bool is_printable_ascii(unsigned char c) {
    return c >= 0x20 && c <= 0x7E;
}

// Splits the code point into groups of six bits behind a lead byte. U+00E9 gives C3 (0xC0 | 3) and
// A9 (0x80 | 0x29).
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-16 little-endian units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_text(std::string_view data, std::size_t start, std::size_t units) {
    // Reads without a bounds test; read_fstring has already made sure that all units lie inside
    // the data.
    const auto unit = [&](std::size_t k) {
        const auto lo = static_cast<unsigned char>(data[start + 2 * k]);
        const auto hi = static_cast<unsigned char>(data[start + 2 * k + 1]);
        return static_cast<char16_t>(lo | (hi << 8));
    };
    std::string out;
    for (std::size_t k = 0; k < units; ++k) {
        const char16_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const char16_t next = unit(k + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // Each half of a pair carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600, and the extra step of k skips the second half.
                append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (next - 0xDC00));
                ++k;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::optional<std::int64_t> read_i64_le(std::string_view data, std::size_t pos) {
    // Written as a subtraction after the first test, because pos + 8 could wrap for a very large
    // pos.
    if (pos > data.size() || data.size() - pos < 8) return std::nullopt;
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(data[pos + k]);
    return static_cast<std::int64_t>(v);
}

std::optional<float> read_f32_le(std::string_view data, std::size_t pos) {
    const auto bits = read_u32_le(data, pos);
    if (!bits) return std::nullopt;
    float f = 0;
    // Copies the bits, since reading the integer through a float pointer would be undefined
    // behaviour.
    std::memcpy(&f, &*bits, sizeof f);
    return f;
}

std::optional<unsigned char> byte_at(std::string_view data, std::size_t pos) {
    if (pos >= data.size()) return std::nullopt;
    return static_cast<unsigned char>(data[pos]);
}

// Eight upper-case digits with leading zeros, so 255 becomes "000000FF". Ids read from a save and
// ids typed by a user both take this form and can be compared as text.
std::string uid_text(std::uint32_t value) {
    return fmt::format("{:08X}", value);
}

// The type string after a name, then where its value starts: after the flag
// byte, and after the 16 GUID bytes the flag announces.
std::optional<FString> read_type(std::string_view data, std::size_t name_end) {
    return read_fstring(data, name_end);
}

std::optional<std::size_t> value_position(std::string_view data, std::size_t type_end) {
    const auto flag = byte_at(data, type_end + 8);
    if (!flag) return std::nullopt;
    // The flag sits 8 bytes behind the type string. The value follows at +9, or at +25 when a
    // non-zero flag announces a GUID.
    return type_end + 9 + (*flag != 0 ? 16 : 0);
}

// The first string readable at type end + 9 to type end + 16.
std::optional<std::string> text_value(std::string_view data, std::size_t name_end) {
    const auto type = read_type(data, name_end);
    if (!type) return std::nullopt;
    // The exact distance is not computed but tried, eight positions in all. The strict tests of
    // read_fstring reject most wrong positions, and the first that passes wins.
    for (std::size_t p = type->end + 9; p <= type->end + 16; ++p) {
        if (auto s = read_fstring(data, p)) return std::move(s->text);
    }
    return std::nullopt;
}

// A flag property: the value byte at type end + 8.
bool flag_value(std::string_view data, std::size_t name_end) {
    const auto type = read_type(data, name_end);
    if (!type) return false;
    const auto value = byte_at(data, type->end + 8);
    return value && *value != 0;
}

std::optional<float> float_value(std::string_view data, std::size_t name_end) {
    const auto type = read_type(data, name_end);
    // The type name is required here because any four bytes form some float, so a wrong type would
    // not be noticed from the value.
    if (!type || type->text != "FloatProperty") return std::nullopt;
    const auto at = value_position(data, type->end);
    if (!at) return std::nullopt;
    return read_f32_le(data, *at);
}

// What has been found so far for the character being read. An empty member means not seen or not
// usable yet, which lets a later occurrence in the same record still fill it.
struct OpenRecord {
    std::optional<std::int64_t> hp;
    std::optional<std::int64_t> max_hp;
    std::optional<std::string> character_id;
    std::optional<std::string> nickname;
    std::optional<std::string> owner_uid_hex;
    std::optional<std::string> uid_hex;
    std::optional<std::int32_t> level;
    std::optional<float> food;
    bool is_player = false;
    bool is_lucky = false;
};

bool starts_with_boss(std::string_view id) {
    return id.size() >= 5 && to_upper_ascii(id.substr(0, 5)) == "BOSS_";
}

// Turns the open record into a player or a pal and leaves open empty on every path. A player
// without an id and a pal without a character id are dropped, as nothing could refer to them.
// Calling it with no open record does nothing.
void close_character_record(std::optional<OpenRecord>& open, PalworldCharacterScan& scan) {
    if (!open) return;
    OpenRecord record = std::move(*open);
    open.reset();
    if (record.is_player) {
        if (!record.uid_hex) return;
        auto key = to_upper_ascii(*record.uid_hex);
        // If an id occurs twice, the later level replaces the earlier one here, while the player
        // list receives both entries.
        if (record.level) scan.levels[key] = *record.level;
        scan.players.push_back(PalworldPlayerEntry{record.hp, record.max_hp, std::move(key), std::move(record.nickname),
                                                   record.level, record.food});
        return;
    }
    if (!record.character_id) return;
    PalworldPal pal;
    // Has to be worked out before the next line moves the text away.
    pal.is_boss = starts_with_boss(*record.character_id);
    pal.character_id = std::move(*record.character_id);
    pal.nickname = std::move(record.nickname);
    pal.level = record.level;
    pal.owner_uid_hex = std::move(record.owner_uid_hex);
    pal.is_lucky = record.is_lucky;
    scan.pals.push_back(std::move(pal));
}

// A value out of range counts as not found, so the scan does not let it block a later, plausible
// one.
std::optional<std::int64_t> hp_in_range(std::optional<std::int64_t> v) {
    if (v && *v >= 1 && *v <= kMaxHp) return v;
    return std::nullopt;
}

}  // namespace

std::shared_ptr<const PalworldOodleDecoder> palworld_oodle_decoder(const Runtime& runtime) {
    return runtime.states.find<PalworldOodleDecoder>();
}

std::string hex_preview(std::string_view bytes, std::size_t n) {
    std::string out;
    const std::size_t count = std::min(n, bytes.size());
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) out.push_back(' ');
        out += fmt::format("{:02X}", static_cast<unsigned char>(bytes[k]));
    }
    return out;
}

// Unpacks one zlib stream piece by piece, with the output limit enforced as it grows, so a small
// input cannot expand without bound. Success requires the end mark of the stream; bytes behind it
// are ignored.
SaveBytes inflate_zlib_capped(std::string_view stream) {
    z_stream zs{};
    if (const int code = inflateInit(&zs); code != Z_OK) {
        return failed(fmt::format("Décompression zlib : {}", zlib_error_text(zs, code)));
    }
    // Declared only after inflateInit has succeeded, and frees zlib's state on every return from
    // here on.
    struct End {
        z_stream* zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};
    std::string out;
    std::string chunk(kInflateChunk, '\0');
    std::size_t fed = 0;
    while (true) {
        // New input is handed over only when the last piece is used up. Pieces of 32768 bytes also
        // keep the length within zlib's uInt, whatever the size of the file.
        if (zs.avail_in == 0 && fed < stream.size()) {
            const std::size_t n = std::min(kInflateInput, stream.size() - fed);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data() + fed));
            zs.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
        zs.avail_out = static_cast<uInt>(chunk.size());
        const int code = inflate(&zs, Z_NO_FLUSH);
        const std::size_t produced = chunk.size() - zs.avail_out;
        if (produced > 0) {
            // Tested before the append, so the result never holds more than the limit.
            if (out.size() + produced > kPalworldMaxDecompressed) return failed(kTooLarge);
            out.append(chunk.data(), produced);
        }
        if (code == Z_STREAM_END) return SaveBytes{std::move(out), std::nullopt};
        // Z_BUF_ERROR alone only means that no progress was possible in this call. It is final
        // when all input has been given and nothing came out; otherwise the loop goes on.
        if (code == Z_BUF_ERROR && zs.avail_in == 0 && fed == stream.size() && produced == 0) {
            // The input ended inside the stream: a cut file is no save.
            return failed("Décompression zlib : flux zlib tronqué (fin des données avant la fin du flux)");
        }
        // A stream that asks for a preset dictionary also lands here, as none is supplied.
        if (code != Z_OK && code != Z_BUF_ERROR) {
            return failed(fmt::format("Décompression zlib : {}", zlib_error_text(zs, code)));
        }
    }
}

// Chooses the unpacking by the start of the file: "GVAS" is already plain, "PlM" goes to Oodle,
// and "PlZ" depends on the type byte behind the tag. The plain case must be tested first, and a
// tag too close to the end to have a type byte is treated as no tag.
SaveBytes decompress_palworld_save(std::string_view file, const PalworldOodleDecoder* oodle) {
    if (file.size() < kMinSaveLength) return failed(kTooShort);
    if (file.substr(0, 4) == "GVAS") return SaveBytes{std::string(file), std::nullopt};
    auto magic = find_magic(file, "PlM");
    const bool oodle_variant = magic.has_value();
    if (!magic) magic = find_magic(file, "PlZ");
    if (!magic || *magic + 3 >= file.size()) return headerless(file);
    // Skips the three letters and the type byte: a tag at 8 has its type at 11 and its payload
    // from 12.
    const std::string_view payload = file.substr(*magic + 4);
    if (oodle_variant) return decode_oodle(file, payload, oodle);
    switch (file[*magic + 3]) {
        case '0': return SaveBytes{std::string(payload), std::nullopt};
        case '1': return inflate_zlib_capped(payload);
        case '2': return inflate_twice(payload);
        default:
            // For an unknown type byte zlib is tried, and a payload that does not inflate is
            // passed on as it is; the scan then finds whatever it can.
            if (auto inflated = inflate_zlib_capped(payload); inflated.ok()) return inflated;
            return SaveBytes{std::string(payload), std::nullopt};
    }
}

// Reads a 32-bit length followed by the text with its terminator. A positive length counts single
// bytes, a negative one UTF-16 units. The bytes 06 00 00 00 and "Level" with its zero at position
// 0 give the text "Level" and end 10. It is strict on purpose of use: the scan calls it at
// arbitrary positions, and the tests decide whether a string is there at all.
std::optional<FString> read_fstring(std::string_view data, std::size_t pos) {
    const auto length = read_i32_le(data, pos);
    if (!length) return std::nullopt;
    const std::int32_t n = *length;
    const std::size_t start = pos + 4;
    // Cannot wrap, because the successful length read proves that pos + 4 lies within the data.
    const std::size_t room = data.size() - start;
    // Lengths 0 and -1 are accepted by neither branch. Otherwise every run of four zero bytes
    // would count as an empty string and the scan would stop at each one.
    if (n >= 1 && n <= kMaxFStringLength) {
        const auto count = static_cast<std::size_t>(n);
        if (count > room || data[start + count - 1] != '\0') return std::nullopt;
        for (std::size_t k = start; k + 1 < start + count; ++k) {
            if (!is_printable_ascii(static_cast<unsigned char>(data[k]))) return std::nullopt;
        }
        return FString{std::string(data.substr(start, count - 1)), start + count};
    }
    if (n <= -2 && n >= -kMaxFStringLength) {
        const auto units = static_cast<std::size_t>(-n);
        if (2 * units > room) return std::nullopt;
        const std::size_t last = start + 2 * (units - 1);
        if (data[last] != '\0' || data[last + 1] != '\0') return std::nullopt;
        return FString{utf16_text(data, start, units - 1), start + 2 * units};
    }
    return std::nullopt;
}

std::optional<std::uint32_t> read_u32_le(std::string_view data, std::size_t pos) {
    if (pos > data.size() || data.size() - pos < 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(data[pos + k]);
    return v;
}

std::optional<std::int32_t> read_i32_le(std::string_view data, std::size_t pos) {
    const auto v = read_u32_le(data, pos);
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<std::int64_t> read_struct_int_value(std::string_view data, std::size_t pos) {
    const auto head = read_fstring(data, pos);
    if (!head || head->text != "StructProperty") return std::nullopt;
    // Limits where the search for the member may begin, so that a structure without one does not
    // pick up a "Value" from a much later property.
    const std::size_t limit = std::min(data.size(), head->end + kStructMemberWindow);
    std::optional<std::size_t> member_end;
    for (std::size_t p = head->end; p < limit;) {
        const auto s = read_fstring(data, p);
        if (!s) {
            ++p;
            continue;
        }
        if (s->text == "Value") {
            member_end = s->end;
            break;
        }
        // Jumps behind a string that is not the member, whereas unreadable positions are passed
        // one byte at a time.
        p = s->end;
    }
    if (!member_end) return std::nullopt;
    const auto type = read_fstring(data, *member_end);
    if (!type) return std::nullopt;
    const auto at = value_position(data, type->end);
    if (!at) return std::nullopt;
    if (type->text == "IntProperty") {
        if (auto v = read_i32_le(data, *at)) return static_cast<std::int64_t>(*v);
        return std::nullopt;
    }
    if (type->text == "Int64Property" || type->text == "LongProperty") return read_i64_le(data, *at);
    return std::nullopt;
}

std::optional<std::uint32_t> read_level_value(std::string_view data, std::size_t pos) {
    const auto type = read_fstring(data, pos);
    if (!type) return std::nullopt;
    if (type->text == "IntProperty") {
        // The value lies at +9, or at +25 when 16 GUID bytes come first. Here the plausible range
        // of 1 to 100 selects the position, not the flag byte.
        for (const std::size_t offset : {9u, 25u}) {
            const auto v = read_u32_le(data, type->end + offset);
            if (v && *v >= 1 && *v <= 100) return v;
        }
        return std::nullopt;
    }
    if (type->text == "ByteProperty") {
        // This type carries the name of an enumeration before its flag and its single value byte.
        // The byte is returned without a range test, which the scan makes itself.
        const auto name = read_fstring(data, type->end + 8);
        if (!name) return std::nullopt;
        const auto flag = byte_at(data, name->end);
        if (!flag) return std::nullopt;
        const auto value = byte_at(data, name->end + 1 + (*flag != 0 ? 16 : 0));
        if (!value) return std::nullopt;
        return *value;
    }
    return std::nullopt;
}

std::optional<std::size_t> first_guid_window(std::string_view data, std::size_t from) {
    const std::size_t last = data.size() < 16 ? 0 : std::min(data.size() - 16, from + kGuidWindow);
    if (data.size() < 16 || last < from) return std::nullopt;
    for (std::size_t s = from; s <= last; ++s) {
        const auto window = data.substr(s, 16);
        if (std::any_of(window.begin(), window.end(), [](char c) { return c != '\0'; })) return s;
    }
    return std::nullopt;
}

std::optional<std::string> read_guid_property(std::string_view data, std::size_t pos) {
    const auto head = read_fstring(data, pos);
    if (!head || head->text != "StructProperty") return std::nullopt;
    const auto name = read_fstring(data, head->end + 8);
    if (!name || name->text != "Guid") return std::nullopt;
    const auto at = first_guid_window(data, name->end);
    if (!at) return std::nullopt;
    return uid_text(*read_u32_le(data, *at));
}

std::optional<ByteArray> read_byte_array_property(std::string_view data, std::size_t pos) {
    const auto head = read_fstring(data, pos);
    if (!head || head->text != "ArrayProperty") return std::nullopt;
    const auto inner = read_fstring(data, head->end + 8);
    if (!inner || inner->text != "ByteProperty") return std::nullopt;
    const std::size_t t = inner->end;
    // One flag byte follows the inner type, then the count, then the data. With t = 100 and a
    // count of 3, the data starts at 105 and ends before 108. Only positions are returned, so they
    // are meaningful only together with the same data.
    const auto count = read_u32_le(data, t + 1);
    if (!count || *count > kMaxByteArray) return std::nullopt;
    if (t + 5 + *count > data.size()) return std::nullopt;
    return ByteArray{t + 5, *count, t + 5 + *count};
}

// Accepts a decimal or a hexadecimal id and gives the common eight-digit form. Text made of digits
// alone is read as decimal, so "10" gives "0000000A" while "0x10" gives "00000010". Decimal values
// keep their low 32 bits: 4294967297 gives "00000001".
std::optional<std::string> parse_player_uid(std::string_view text) {
    std::string_view t = trim_ws(text);
    if (t.empty()) return std::nullopt;
    if (std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::uint64_t value = 0;
        bool fits = true;
        for (const char c : t) {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // Tests for overflow before the multiplication. A number too large for 64 bits is not
            // refused but read as hexadecimal below.
            if (value > (UINT64_MAX - digit) / 10) {
                fits = false;
                break;
            }
            value = value * 10 + digit;
        }
        if (fits) return uid_text(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
    }
    while (t.substr(0, 2) == "0x") t.remove_prefix(2);
    while (t.substr(0, 2) == "0X") t.remove_prefix(2);
    if (t.empty()) return std::nullopt;
    if (!std::all_of(t.begin(), t.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        return std::nullopt;
    }
    // Only the last eight digits are kept, so the conversion cannot exceed 32 bits.
    if (t.size() > 8) t = t.substr(t.size() - 8);
    return uid_text(static_cast<std::uint32_t>(std::stoul(std::string(t), nullptr, 16)));
}

std::string to_upper_ascii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        // Changes ASCII letters only and does not depend on the locale; the bytes of longer UTF-8
        // sequences stay as they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Goes through the data once. The position moves by single bytes until a string is readable and
// then jumps to its end; the value readers look ahead from there without moving it, so strings
// inside a value are visited as names as well. "CharacterID" begins a record, and everything up to
// the next one belongs to it.
PalworldCharacterScan scan_palworld_characters(std::string_view data) {
    PalworldCharacterScan scan;
    std::optional<OpenRecord> open;
    std::optional<std::string> pending_uid;
    std::size_t i = 0;
    while (i + 4 <= data.size()) {
        auto name = read_fstring(data, i);
        if (!name) {
            ++i;
            continue;
        }
        i = name->end;
        const std::string_view n = name->text;
        if (n == "CharacterID") {
            // No end mark is looked for: the start of the next character is what finishes the
            // previous one.
            close_character_record(open, scan);
            open.emplace();
            open->character_id = text_value(data, i);
            // A "PlayerUId" belongs to the "CharacterID" that follows it, so it waits in
            // pending_uid and is handed over once, then cleared to keep it from reaching the next
            // record.
            open->uid_hex = std::move(pending_uid);
            pending_uid.reset();
        } else if (n == "PlayerUId") {
            if (auto uid = read_guid_property(data, i)) pending_uid = std::move(uid);
        } else if (!open) {
            continue;
        } else if (n == "Hp") {
            // The first usable value of a record wins; later occurrences are ignored.
            if (!open->hp) open->hp = hp_in_range(read_struct_int_value(data, i));
        } else if (n == "MaxHP") {
            if (!open->max_hp) open->max_hp = hp_in_range(read_struct_int_value(data, i));
        } else if (n == "Level") {
            if (!open->level) {
                if (const auto level = read_level_value(data, i); level && *level >= 1 && *level <= 100) {
                    open->level = static_cast<std::int32_t>(*level);
                }
            }
        } else if (n == "NickName") {
            if (!open->nickname) open->nickname = text_value(data, i);
        } else if (n == "IsPlayer") {
            // The flag is only ever raised, so a later false value does not undo it.
            if (flag_value(data, i)) open->is_player = true;
        } else if (n == "IsRarePal") {
            if (flag_value(data, i)) open->is_lucky = true;
        } else if (n == "FullStomach") {
            if (!open->food) {
                if (const auto food = float_value(data, i);
                    food && std::isfinite(*food) && *food >= 0 && *food <= 200) {
                    open->food = food;
                }
            }
        } else if (n == "OwnerPlayerUId" || n == "OldOwnerPlayerUIds") {
            if (!open->owner_uid_hex) open->owner_uid_hex = read_guid_property(data, i);
        }
    }
    // The last record has no successor to close it, so without this call it would be lost.
    close_character_record(open, scan);
    return scan;
}

json pal_json(const PalworldPal& pal) {
    return record_value(pal);
}

json player_json(const PalworldPlayerEntry& player) {
    return record_value(player);
}

WorldStats palworld_world_stats_from_bytes(std::string_view file, const PalworldOodleDecoder* oodle) {
    auto raw = decompress_palworld_save(file, oodle);
    if (!raw.ok()) return WorldStats{{}, std::move(raw.error)};
    auto scan = scan_palworld_characters(raw.bytes);
    // The scan holds its own copies of the texts, so the large buffer can be given up before the
    // result is built.
    raw.bytes.clear();
    raw.bytes.shrink_to_fit();
    PalworldWorldStats stats;
    stats.players.reserve(scan.players.size());
    for (const auto& player : scan.players)
        stats.players.push_back(PalworldPlayerLevel{player.uid_hex, player.nickname, player.level});
    // Must come before the pals are moved out on the next line, or the note would count an emptied
    // list.
    stats.note = fmt::format("{} joueur(s), {} Pal(s) lus.", scan.players.size(), scan.pals.size());
    stats.pals = std::move(scan.pals);
    return WorldStats{std::move(stats), std::nullopt};
}

}  // namespace qzn
