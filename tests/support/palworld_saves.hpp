#pragma once
// Palworld-like save files for tests: a writer of GVAS-style property
// streams holding what the save reader looks for (characters with their
// player UID, level, HP, food, nickname and owner; item containers with
// their slots), the container wrappings (raw, "PlZ" 0/1/2, "PlM", headerless
// zlib), and a server data folder laid out as a dedicated server keeps it.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qzn::test::palworld {

class SaveWriter {
public:
    SaveWriter& raw(std::string_view bytes) {
        out_.append(bytes);
        return *this;
    }
    SaveWriter& u8(std::uint8_t v) {
        out_.push_back(static_cast<char>(v));
        return *this;
    }
    SaveWriter& u32(std::uint32_t v) {
        for (int k = 0; k < 4; ++k) out_.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
        return *this;
    }
    SaveWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    SaveWriter& i64(std::int64_t v) {
        const auto u = static_cast<std::uint64_t>(v);
        for (int k = 0; k < 8; ++k) out_.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
        return *this;
    }
    SaveWriter& f32(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return u32(bits);
    }
    SaveWriter& zeros(std::size_t n) {
        out_.append(n, '\0');
        return *this;
    }
    // The save format's 8-bit string: length with the terminator, then it.
    SaveWriter& fstring(std::string_view text) {
        i32(static_cast<std::int32_t>(text.size() + 1));
        out_.append(text);
        return u8(0);
    }
    // The UTF-16 form: a negative unit count, terminator included.
    SaveWriter& utf16(std::u16string_view text) {
        i32(-static_cast<std::int32_t>(text.size() + 1));
        for (const char16_t c : text) u8(static_cast<std::uint8_t>(c & 0xFF)).u8(static_cast<std::uint8_t>(c >> 8));
        return u8(0).u8(0);
    }
    // A 16-byte GUID whose first four bytes hold `first` (little-endian).
    SaveWriter& guid(std::uint32_t first, std::uint8_t fill = 0xAB) {
        u32(first);
        out_.append(12, static_cast<char>(fill));
        return *this;
    }

    // name, type, 8 size bytes, a flag byte (with a GUID after it when set),
    // then the 32-bit value.
    SaveWriter& int_property(std::string_view name, std::int32_t value, bool with_guid = false) {
        fstring(name).fstring("IntProperty").zeros(8).u8(with_guid ? 1 : 0);
        if (with_guid) guid(0x5EED, 0x11);
        return i32(value);
    }
    // A level written as an enum byte.
    SaveWriter& byte_property(std::string_view name, std::uint8_t value) {
        return fstring(name).fstring("ByteProperty").zeros(8).fstring("None").u8(0).u8(value);
    }
    SaveWriter& text_property(std::string_view name, std::string_view text, std::string_view type = "StrProperty") {
        return fstring(name).fstring(type).zeros(8).u8(0).fstring(text);
    }
    SaveWriter& flag_property(std::string_view name, bool value) {
        return fstring(name).fstring("BoolProperty").zeros(8).u8(value ? 1 : 0).u8(0);
    }
    SaveWriter& float_property(std::string_view name, float value) {
        return fstring(name).fstring("FloatProperty").zeros(8).u8(0).f32(value);
    }
    SaveWriter& guid_property(std::string_view name, std::uint32_t uid) {
        return fstring(name).fstring("StructProperty").zeros(8).fstring("Guid").guid(uid);
    }
    // HP and max HP: a struct whose "Value" member holds the number.
    SaveWriter& struct_int_property(std::string_view name, std::int64_t value,
                                    std::string_view type = "Int64Property") {
        fstring(name).fstring("StructProperty").zeros(8).fstring("FixedPoint64").zeros(17);
        fstring("Value").fstring(type).zeros(8).u8(0);
        return type == "IntProperty" ? i32(static_cast<std::int32_t>(value)) : i64(value);
    }
    // A byte array: "ArrayProperty", 8 size bytes, "ByteProperty", a flag
    // byte, the count and the bytes.
    SaveWriter& byte_array_property(std::string_view name, std::string_view bytes) {
        fstring(name).fstring("ArrayProperty").zeros(8).fstring("ByteProperty").u8(0);
        u32(static_cast<std::uint32_t>(bytes.size()));
        return raw(bytes);
    }

    const std::string& bytes() const { return out_; }
    std::size_t size() const { return out_.size(); }

private:
    std::string out_;
};

struct Player {
    std::uint32_t uid = 0;
    std::optional<std::string> nickname{};
    std::optional<std::int32_t> level{};
    std::optional<std::int64_t> hp{};
    std::optional<std::int64_t> max_hp{};
    std::optional<float> food{};
};

struct Pal {
    std::string character_id;
    std::optional<std::uint32_t> owner;
    std::optional<std::int32_t> level;
    std::optional<std::string> nickname{};
    bool lucky = false;
};

struct Slot {
    std::string item;
    std::int32_t count = 0;
};

struct Container {
    std::uint32_t id = 0;  // the GUID's first bytes; its other bytes are 0xC7
    std::vector<Slot> slots;
};

inline std::string container_guid(std::uint32_t id) {
    SaveWriter w;
    w.guid(id, 0xC7);
    return w.bytes();
}

// One slot's blob: 4 unread bytes, the count, the item id, some padding.
inline std::string slot_blob(const Slot& slot) {
    SaveWriter w;
    w.zeros(4).i32(slot.count).fstring(slot.item).zeros(8);
    return w.bytes();
}

inline void write_player(SaveWriter& w, const Player& p) {
    w.guid_property("PlayerUId", p.uid);
    w.text_property("CharacterID", "Player", "NameProperty");
    w.flag_property("IsPlayer", true);
    if (p.level) w.int_property("Level", *p.level);
    if (p.nickname) w.text_property("NickName", *p.nickname);
    if (p.hp) w.struct_int_property("Hp", *p.hp);
    if (p.max_hp) w.struct_int_property("MaxHP", *p.max_hp);
    if (p.food) w.float_property("FullStomach", *p.food);
}

inline void write_pal(SaveWriter& w, const Pal& p) {
    w.text_property("CharacterID", p.character_id, "NameProperty");
    if (p.level) w.int_property("Level", *p.level);
    if (p.nickname) w.text_property("NickName", *p.nickname);
    if (p.owner) w.guid_property("OwnerPlayerUId", *p.owner);
    if (p.lucky) w.flag_property("IsRarePal", true);
}

inline void write_container(SaveWriter& w, const Container& c) {
    w.raw(container_guid(c.id)).zeros(4);
    w.fstring("Slots").fstring("ArrayProperty").zeros(8).fstring("StructProperty").u8(0);
    for (const auto& slot : c.slots) w.byte_array_property("RawData", slot_blob(slot));
    w.fstring("BelongInfo").fstring("StructProperty").zeros(8);
}

// A world save's decompressed bytes.
inline std::string world_save(const std::vector<Player>& players, const std::vector<Pal>& pals,
                              const std::vector<Container>& containers = {}) {
    SaveWriter w;
    w.raw("GVAS").u32(3).u32(522).zeros(16).fstring("/Script/Pal.PalWorldSaveGame");
    w.fstring("worldSaveData").fstring("StructProperty").zeros(8).fstring("PalWorldSaveData").zeros(17);
    w.fstring("CharacterSaveParameterMap").fstring("MapProperty").zeros(8);
    for (const auto& p : players) write_player(w, p);
    for (const auto& p : pals) write_pal(w, p);
    if (!containers.empty()) {
        w.fstring("ItemContainerSaveData").fstring("MapProperty").zeros(8);
        for (const auto& c : containers) write_container(w, c);
    }
    w.fstring("None").zeros(4);
    return w.bytes();
}

// A player save's decompressed bytes, naming the player's containers.
inline std::string player_save(const std::vector<std::uint32_t>& containers, std::optional<std::int32_t> level = {}) {
    SaveWriter w;
    w.raw("GVAS").u32(3).u32(522).zeros(16).fstring("/Script/Pal.PalWorldPlayerSaveGame");
    if (level) w.int_property("Level", *level);
    static constexpr const char* kNames[] = {"CommonContainerId", "DropSlotContainerId", "EssentialContainerId",
                                             "WeaponLoadOutContainerId", "PlayerEquipArmorContainerId"};
    for (std::size_t k = 0; k < containers.size(); ++k) {
        w.fstring(kNames[k % 5]).fstring("StructProperty").zeros(8).fstring("PalContainerId").zeros(17);
        w.fstring("ID").fstring("StructProperty").zeros(8).fstring("Guid").raw(container_guid(containers[k]));
    }
    w.fstring("None").zeros(4);
    return w.bytes();
}

inline std::string zlib(std::string_view bytes, int level = 6) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), level) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

// The 12-byte header a "PlZ" save carries: sizes, magic, type byte.
inline std::string plz(std::string_view payload, char type, std::uint32_t raw_size = 0) {
    SaveWriter w;
    w.u32(raw_size).u32(static_cast<std::uint32_t>(payload.size())).raw("PlZ").u8(static_cast<std::uint8_t>(type));
    w.raw(payload);
    return w.bytes();
}

// A "PlM" save: declared size, compressed size, magic, type byte, payload.
inline std::string plm(std::uint32_t declared, std::string_view payload) {
    SaveWriter w;
    w.u32(declared).u32(static_cast<std::uint32_t>(payload.size())).raw("PlM").u8('1').raw(payload);
    return w.bytes();
}

enum class Wrap { Raw, PlZStored, PlZ, PlZTwice, Headerless };

inline std::string wrap(std::string_view gvas, Wrap how) {
    switch (how) {
        case Wrap::Raw: return std::string(gvas);
        case Wrap::PlZStored: return plz(gvas, '0');
        case Wrap::PlZ: return plz(zlib(gvas), '1');
        case Wrap::PlZTwice: return plz(zlib(zlib(gvas)), '2');
        case Wrap::Headerless: return zlib(gvas);
    }
    return std::string(gvas);
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A server data folder: the world save under Pal/Saved/SaveGames/0/{world}
// and the player saves (stem, bytes) in its Players folder. Answers the
// world save's path.
inline std::filesystem::path write_server(const std::filesystem::path& data_dir, std::string_view level_bytes,
                                          const std::vector<std::pair<std::string, std::string>>& players = {},
                                          const std::string& world = "0123456789ABCDEF") {
    const auto world_dir = data_dir / "Pal" / "Saved" / "SaveGames" / "0" / world;
    write_file(world_dir / "Level.sav", level_bytes);
    for (const auto& [stem, bytes] : players) write_file(world_dir / "Players" / (stem + ".sav"), bytes);
    return world_dir / "Level.sav";
}

}  // namespace qzn::test::palworld
