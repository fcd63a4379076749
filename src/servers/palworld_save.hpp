#pragma once
// Reading a Palworld save's bytes: the container (raw "GVAS", the "PlZ"
// zlib variants, headerless zlib, the "PlM" Oodle variant) and a best-effort
// probe of the decompressed property stream for the players and pals of a
// world. Pure functions of the bytes: no file, no state, no network. The
// local save commands and the SFTP world figures both read through here.
//
// This build carries no Oodle decoder: a "PlM" save is refused after its size
// checks unless a decoder was registered as a process-wide state (tests do).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/records.hpp"
#include "core/runtime.hpp"

namespace qzn {

// A 2 GiB ceiling on any decompressed save; exactly 2^31 is still accepted.
inline constexpr std::uint64_t kPalworldMaxDecompressed = 2147483648ULL;

// The Oodle-family decoder "PlM" saves need. It fills `out` (sized to the
// declared decompressed size) from the payload and tells how many bytes it
// produced, or its own error text.
class PalworldOodleDecoder {
public:
    struct Result {
        std::size_t produced = 0;
        std::optional<std::string> error;
    };
    virtual ~PalworldOodleDecoder() = default;
    virtual Result decode(std::string_view payload, char* out, std::size_t size) const = 0;
};

// The decoder registered in this runtime, or null (the shipped case).
std::shared_ptr<const PalworldOodleDecoder> palworld_oodle_decoder(const Runtime& runtime);

// Decompressed bytes or the French sentence that says why not.
struct SaveBytes {
    std::string bytes;
    std::optional<std::string> error;
    bool ok() const { return !error.has_value(); }
};

SaveBytes decompress_palworld_save(std::string_view file, const PalworldOodleDecoder* oodle);
SaveBytes inflate_zlib_capped(std::string_view stream);
// The first min(n, size) bytes as upper-case hexadecimal pairs joined by
// single spaces ("47 56 41 53").
std::string hex_preview(std::string_view bytes, std::size_t n);

// --- Primitive readers: every read is bounds-checked; none fails. ---------

struct FString {
    std::string text;
    std::size_t end = 0;
};

std::optional<FString> read_fstring(std::string_view data, std::size_t pos);
std::optional<std::uint32_t> read_u32_le(std::string_view data, std::size_t pos);
std::optional<std::int32_t> read_i32_le(std::string_view data, std::size_t pos);
std::optional<std::int64_t> read_struct_int_value(std::string_view data, std::size_t pos);
std::optional<std::uint32_t> read_level_value(std::string_view data, std::size_t pos);
std::optional<std::string> read_guid_property(std::string_view data, std::size_t pos);
// The first non-zero 16-byte window from `from` up to min(size - 16,
// from + 40), or nothing.
std::optional<std::size_t> first_guid_window(std::string_view data, std::size_t from);

struct ByteArray {
    std::size_t start = 0;
    std::size_t count = 0;
    std::size_t end = 0;
};
std::optional<ByteArray> read_byte_array_property(std::string_view data, std::size_t pos);

// A UID typed by a user or printed by the server console (decimal or
// hexadecimal) in the save's eight-digit upper-case form.
std::optional<std::string> parse_player_uid(std::string_view text);

// ASCII letters upper-cased, every other byte kept.
std::string to_upper_ascii(std::string_view text);

// --- Records ---------------------------------------------------------------

struct PalworldPal {
    std::string character_id;
    std::optional<std::string> nickname;
    std::optional<std::int32_t> level;
    std::optional<std::string> owner_uid_hex;
    bool is_lucky = false;
    bool is_boss = false;
};

struct PalworldPlayerEntry {
    std::optional<std::int64_t> hp;
    std::optional<std::int64_t> max_hp;
    std::string uid_hex;
    std::optional<std::string> nickname;
    std::optional<std::int32_t> level;
    std::optional<float> food;
};

struct PalworldCharacterScan {
    std::vector<PalworldPal> pals;
    std::vector<PalworldPlayerEntry> players;
    std::map<std::string, std::int32_t> levels;  // upper-case uid -> level
};

PalworldCharacterScan scan_palworld_characters(std::string_view data);

constexpr std::string_view record_name(const PalworldPal*) {
    return "PalworldPal";
}
template <typename V, typename R>
requires same_record<R, PalworldPal>
void visit(V& v, R& r) {
    v.field("character_id", r.character_id);
    v.field("nickname", r.nickname);
    v.field("level", r.level);
    v.field("owner_uid_hex", r.owner_uid_hex);
    v.field("is_lucky", r.is_lucky);
    v.field("is_boss", r.is_boss);
}
constexpr std::string_view record_name(const PalworldPlayerEntry*) {
    return "PalworldPlayer";
}
template <typename V, typename R>
requires same_record<R, PalworldPlayerEntry>
void visit(V& v, R& r) {
    v.field("uid_hex", r.uid_hex);
    v.field("level", r.level);
    v.field("nickname", r.nickname);
    v.field("hp", r.hp);
    v.field("max_hp", r.max_hp);
    v.field("food", r.food);
}

json pal_json(const PalworldPal& pal);
// `PalworldPlayer`: uid_hex, level, nickname, hp, max_hp, food (entries with a
// level only).
json player_json(const PalworldPlayerEntry& player);

// A player of the world figures.
struct PalworldPlayerLevel {
    std::string uid_hex;
    std::optional<std::string> nickname;
    std::optional<std::int32_t> level;
};
constexpr std::string_view record_name(const PalworldPlayerLevel*) {
    return "PalworldPlayerLevel";
}
template <typename V, typename R>
requires same_record<R, PalworldPlayerLevel>
void visit(V& v, R& r) {
    v.field("uid_hex", r.uid_hex);
    v.field("nickname", r.nickname);
    v.field("level", r.level);
}

// The world figures of a save: every player and every pal read.
struct PalworldWorldStats {
    std::vector<PalworldPlayerLevel> players;
    std::vector<PalworldPal> pals;
    bool best_effort = true;
    std::string note;
};
constexpr std::string_view record_name(const PalworldWorldStats*) {
    return "PalworldWorldStats";
}
template <typename V, typename R>
requires same_record<R, PalworldWorldStats>
void visit(V& v, R& r) {
    v.field("players", r.players);
    v.field("pals", r.pals);
    v.field("best_effort", r.best_effort);
    v.field("note", r.note);
}

// The world figures of a save's raw bytes, or the decompression's sentence.
struct WorldStats {
    PalworldWorldStats value;
    std::optional<std::string> error;
};
WorldStats palworld_world_stats_from_bytes(std::string_view file, const PalworldOodleDecoder* oodle);

}  // namespace qzn
