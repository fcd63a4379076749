/*
 * Builds the reports on a server's pals, world statistics, player levels and inventories, reading
 * the saves anew on each call. A report starts from the world save, and a failure to find, read or
 * decompress it ends the report through fail(). Trouble with a player's own save only leaves data
 * out, and the note tells the user what was missing. The byte scans share one pattern: try
 * read_fstring at a position, jump to the end of the string on success, else move on one byte.
 * They rely on that end lying past the position, or they would not finish.
 */
#include "tools/palworld_reports.hpp"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/errors.hpp"
#include "core/text.hpp"
#include "games/mods_install.hpp"
#include "tools/palworld_files.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

// Caps the names in a note, so a busy world does not flood the message.
constexpr std::size_t kListedNames = 12;
// Counted from the first byte of a container's GUID: the 16 bytes of the GUID plus 65536 bytes
// after it.
constexpr std::size_t kContainerWindow = 65552;
constexpr std::size_t kRawDataWindow = 65536;
// How far past a "...ContainerId" name its "Guid" may start.
constexpr std::size_t kContainerIdWindow = 512;
// Slot counts outside 1 to this value are taken as misread data and skipped.
constexpr std::int32_t kMaxSlotCount = 999999;
constexpr std::string_view kItemAnchor = "ItemContainerSaveData";
constexpr const char* kNoWorldSave = "Level.sav introuvable (le serveur a-t-il déjà sauvegardé ?).";

struct WorldSave {
    fs::path path;
    std::string bytes;
};

fs::path level_save_or_fail(std::string_view data_dir, std::string_view missing_text) {
    auto found = find_palworld_level_save(fs::path(std::string(data_dir)));
    if (!found) fail(std::string(missing_text));
    return *found;
}

// The bytes are moved out, as a save can be hundreds of megabytes and a copy would double that.
std::string read_or_fail(const fs::path& path) {
    auto file = read_save_file(path);
    if (!file.ok()) fail(*file.error);
    return std::move(file.bytes);
}

// The world save found, read and decompressed, or the failure of a step.
WorldSave load_world(std::string_view data_dir, std::string_view missing_text, const PalworldOodleDecoder* oodle) {
    // The path stays with the bytes because the player saves are looked up beside the world save.
    WorldSave world{level_save_or_fail(data_dir, missing_text), {}};
    auto raw = decompress_palworld_save(read_or_fail(world.path), oodle);
    if (!raw.ok()) fail(*raw.error);
    world.bytes = std::move(raw.bytes);
    return world;
}

// A save of the player's own, decompressed; nothing when any step fails.
std::optional<std::string> load_optional_save(const std::optional<fs::path>& path, const PalworldOodleDecoder* oodle) {
    // An absent path is accepted, so the result of a lookup can be passed straight in.
    if (!path) return std::nullopt;
    auto file = read_save_file(*path);
    if (!file.ok()) return std::nullopt;
    auto raw = decompress_palworld_save(file.bytes, oodle);
    if (!raw.ok()) return std::nullopt;
    return std::move(raw.bytes);
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return to_upper_ascii(a) == to_upper_ascii(b);
}

std::string join_first(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t k = 0; k < names.size() && k < kListedNames; ++k) {
        if (k > 0) out += ", ";
        out += names[k];
    }
    return out;
}

// The set drops repeated owners and sorts them, so the note reads the same whatever order the pals
// were scanned in. Pals without an owner are left out.
std::string owners_list(const PalworldCharacterScan& scan) {
    std::set<std::string> owners;
    for (const auto& pal : scan.pals) {
        if (pal.owner_uid_hex) owners.insert(*pal.owner_uid_hex);
    }
    return join_first(std::vector<std::string>(owners.begin(), owners.end()));
}

// The first "Level" of a player save that holds 1 to 100.
std::optional<std::int32_t> level_in_player_save(std::string_view data) {
    // At least four bytes must remain for a string to be tried.
    for (std::size_t i = 0; i + 4 <= data.size();) {
        const auto name = read_fstring(data, i);
        if (!name) {
            ++i;
            continue;
        }
        if (name->text == "Level") {
            const auto level = read_level_value(data, name->end);
            // A "Level" holding 0 or 101 does not end the search; the scan goes on after that
            // name. The range check also makes the cast lossless.
            if (level && *level >= 1 && *level <= 100) return static_cast<std::int32_t>(*level);
        }
        i = name->end;
    }
    return std::nullopt;
}

std::optional<std::int32_t> player_level(const PalworldCharacterScan& scan, const std::string& uid,
                                         const fs::path& world_path, const PalworldOodleDecoder* oodle) {
    // The world scan is asked first, which spares reading a second file. The id is upper-cased to
    // match the keys of scan.levels.
    if (const auto known = scan.levels.find(to_upper_ascii(uid)); known != scan.levels.end()) return known->second;
    const auto folder = player_save_folder(world_path);
    if (!folder) return std::nullopt;
    const auto save = load_optional_save(find_player_save(*folder, uid), oodle);
    if (!save) return std::nullopt;
    return level_in_player_save(*save);
}

// Three outcomes: the id could not be parsed, the player has pals, or the player has none. The
// first and last list the owners found, so the user can compare them with the id that was sent.
// `own` has a meaning only when `parsed` is set.
std::string pals_note(std::string_view received, const std::optional<std::string>& parsed, std::size_t total,
                      std::size_t own, const PalworldCharacterScan& scan) {
    if (!parsed) {
        return fmt::format("UID joueur illisible (reçu « {} »). {} Pals lus. Propriétaires détectés : [{}].", received,
                           total, owners_list(scan));
    }
    if (own > 0) return fmt::format("{} Pals lus au total dans le monde.", total);
    return fmt::format(
        "Aucun Pal pour ce joueur (UID « {} » → {}). {} Pals lus au total. Propriétaires détectés : [{}].", received,
        *parsed, total, owners_list(scan));
}

// Lists the keys player_level looks up, so a failed lookup can be compared with what the world
// really holds.
std::string known_players(const PalworldCharacterScan& scan) {
    std::vector<std::string> keys;
    for (const auto& [key, level] : scan.levels) keys.push_back(key);
    return join_first(keys);
}

std::vector<std::string> player_stems(const std::optional<fs::path>& folder) {
    std::vector<std::string> stems;
    if (!folder) return stems;
    for (const auto& entry : read_dir_entries(*folder)) {
        const auto name = entry.filename();
        if (name.extension().string() != ".sav") continue;
        const std::string stem = name.stem().string();
        if (!is_valid_utf8(stem)) continue;
        stems.push_back(to_upper_ascii(stem));
    }
    // Sorted, so the first stem matching a prefix does not depend on how the file system lists the
    // folder.
    std::sort(stems.begin(), stems.end());
    return stems;
}

// Surrounding blanks and ASCII case are ignored, so " Bob " finds "bob", while accented letters
// must match exactly. If two players share a name, the first in the scan wins.
std::optional<std::string> uid_of_name(const PalworldCharacterScan& scan, std::string_view player_name) {
    const std::string wanted = to_lower_ascii(trim_ws(player_name));
    for (const auto& player : scan.players) {
        if (player.nickname && to_lower_ascii(trim_ws(*player.nickname)) == wanted) {
            return to_upper_ascii(player.uid_hex);
        }
    }
    return std::nullopt;
}

// Returns the first eight characters of the matching stem, not the id itself: "0A1B2C3D" with a
// stem "0A1B2C3D0000" gives "0A1B2C3D". The stems are upper-cased, so the id must be too.
std::optional<std::string> stem_key(const std::vector<std::string>& stems, const std::optional<std::string>& uid) {
    if (!uid || *uid == "00000000") return std::nullopt;
    for (const auto& stem : stems) {
        if (stem.starts_with(*uid)) return stem.substr(0, 8);
    }
    return std::nullopt;
}

// The console's id goes first, then the id found by name; each counts only if a save on disk
// begins with it. Failing both, a single save on disk is taken, while two or more leave the player
// unresolved.
std::optional<std::string> player_key(const std::vector<std::string>& stems, const std::optional<std::string>& console,
                                      const std::optional<std::string>& by_name) {
    if (auto key = stem_key(stems, console)) return key;
    if (auto key = stem_key(stems, by_name)) return key;
    if (stems.size() == 1) return stems.front().substr(0, 8);
    return std::nullopt;
}

// The slots of the container whose GUID ends at `after`: each "RawData"
// after "Slots" up to "BelongInfo" that holds a count and an identifier.
void add_container_items(std::string_view world, std::size_t after, std::map<std::string, std::int64_t>& totals) {
    // `after - 16` is the GUID's first byte. A GUID at 1000 gives `after` 1016 and a limit of
    // 66552, or the end of the data if that comes sooner.
    const std::size_t limit = std::min(world.size(), after - 16 + kContainerWindow);
    // A "RawData" met before "Slots" does not belong to a slot and is passed over.
    bool in_slots = false;
    for (std::size_t p = after; p + 4 <= limit;) {
        const auto name = read_fstring(world, p);
        if (!name) {
            ++p;
            continue;
        }
        p = name->end;
        if (name->text == "Slots") {
            in_slots = true;
        } else if (in_slots && name->text == "RawData") {
            const auto array = read_byte_array_property(world, name->end);
            if (!array) continue;
            // Jumps over the array, so its content is not scanned again for names.
            p = array->end;
            // The smallest useful blob: the count sits at bytes 4 to 7 and the item's string
            // starts at 8 with a four-byte length, which makes 12.
            if (array->count < 12) continue;
            const auto blob = world.substr(array->start, array->count);
            const auto count = read_i32_le(blob, 4);
            if (!count || *count < 1 || *count > kMaxSlotCount) continue;
            const auto item = read_fstring(blob, 8);
            // An empty or "None" identifier marks a slot without an item.
            if (!item || item->text.empty() || item->text == "None") continue;
            totals[item->text] += *count;
        } else if (in_slots && name->text == "BelongInfo") {
            // The window can be longer than the container, so this name ends the scan before later
            // data is added to its totals.
            break;
        }
    }
}

std::vector<PalworldItemLine> item_lines(const std::map<std::string, std::int64_t>& totals) {
    std::vector<std::pair<std::string, std::int64_t>> lines(totals.begin(), totals.end());
    // The map hands over the items sorted by identifier, and the stable sort keeps that order
    // among equal totals: Berry 5, Stone 5, Wood 9 becomes Wood, Berry, Stone.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<PalworldItemLine> items;
    items.reserve(lines.size());
    for (const auto& [id, total] : lines) {
        // Totals add up in 64 bits; a line shows at most the 32-bit ceiling.
        items.push_back({id, static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX))});
    }
    return items;
}

}  // namespace

PalworldPlayerPals build_player_pals_report(std::string_view data_dir, std::string_view player_uid,
                                            const PalworldOodleDecoder* oodle) {
    const auto missing = fmt::format(
        "Level.sav introuvable sous « {} ». Le serveur a-t-il déjà sauvegardé ? (Astuce : lance la commande RCON "
        "`Save` puis réessaie.)",
        data_dir);
    auto world = load_world(data_dir, missing, oodle);
    const auto scan = scan_palworld_characters(world.bytes);
    // Gives the world's memory back before player_level may load a player's save. The scan is
    // still used below, so it must own its text and not point into these bytes.
    world.bytes = std::string();
    const std::size_t total = scan.pals.size();
    const auto parsed = parse_player_uid(player_uid);
    std::optional<std::int32_t> level;
    std::vector<PalworldPal> pals;
    std::size_t own = 0;
    // An id that cannot be parsed is no failure: the report then has no pals and no level, but
    // keeps the world's total and a note.
    if (parsed) {
        level = player_level(scan, *parsed, world.path, oodle);
        for (const auto& pal : scan.pals) {
            if (pal.owner_uid_hex && equal_ignoring_ascii_case(*pal.owner_uid_hex, *parsed)) {
                pals.push_back(pal);
                ++own;
            }
        }
    }
    auto note = pals_note(player_uid, parsed, total, own, scan);
    // Added to the note already built, so the remark on the pals is kept.
    if (parsed && !level) {
        note = fmt::format("{} Niveau joueur introuvable (cherché {}). UID joueurs détectés : [{}].", note, *parsed,
                           known_players(scan));
    }
    return PalworldPlayerPals{
        std::string(player_uid), path_text(world.path), static_cast<std::uint64_t>(total), std::move(pals), level, true,
        std::move(note)};
}

PalworldWorldStats world_stats_task(std::string_view data_dir, const PalworldOodleDecoder* oodle) {
    const auto path = level_save_or_fail(data_dir, kNoWorldSave);
    // The bytes go in as read from disk: this call takes the decoder itself, so load_world is not
    // used here.
    auto stats = palworld_world_stats_from_bytes(read_or_fail(path), oodle);
    if (stats.error) fail(*stats.error);
    return std::move(stats.value);
}

std::vector<PalworldPlayerEntry> player_levels_task(std::string_view data_dir, const PalworldOodleDecoder* oodle) {
    auto world = load_world(data_dir, kNoWorldSave, oodle);
    const auto scan = scan_palworld_characters(world.bytes);
    // Pointers are sorted instead of whole entries. They stay valid because the scan is const and
    // outlives them, and the entries are copied out before returning.
    std::vector<const PalworldPlayerEntry*> leveled;
    for (const auto& player : scan.players) {
        if (player.level) leveled.push_back(&player);
    }
    std::stable_sort(leveled.begin(), leveled.end(),
                     [](const auto* a, const auto* b) { return a->uid_hex < b->uid_hex; });
    std::vector<PalworldPlayerEntry> players;
    players.reserve(leveled.size());
    for (const auto* player : leveled) players.push_back(*player);
    return players;
}

PalworldPlayerInventory read_palworld_inventory(std::string_view data_dir, std::string_view player_uid,
                                                std::string_view player_name, const PalworldOodleDecoder* oodle) {
    auto world = load_world(data_dir, kNoWorldSave, oodle);
    // A view into world.bytes, which must stay unchanged until the last note is built.
    const std::string_view data = world.bytes;
    const auto scan = scan_palworld_characters(data);
    const auto folder = player_save_folder(world.path);
    const auto stems = player_stems(folder);
    const auto console = parse_player_uid(player_uid);
    const auto by_name = uid_of_name(scan, player_name);
    const auto key = player_key(stems, console, by_name);
    const auto diagnostic = fmt::format("[uid RCON={} · pseudo=\"{}\" · saves disque={} · records monde={}]",
                                        player_uid, player_name, stems.size(), scan.players.size());
    if (!key) {
        return PalworldPlayerInventory{
            std::string(player_uid), {}, true, fmt::format("Save joueur introuvable pour ce joueur. {}", diagnostic)};
    }
    // The key comes from a save seen a moment ago, but the folder is listed again here, so the
    // file may be gone; the first note below covers that.
    const auto save_path = folder ? find_player_save(*folder, *key) : std::nullopt;
    std::vector<std::string> guids;
    // A save that cannot be loaded leaves the list empty, just like one without containers.
    if (const auto save = load_optional_save(save_path, oodle)) guids = collect_container_ids(*save);

    const auto anchor_at = data.size() >= kItemAnchor.size() ? data.find(kItemAnchor) : std::string_view::npos;
    // Without the anchor the search covers the whole world; with it, earlier occurrences of a GUID
    // are ignored.
    const std::size_t anchor = anchor_at == std::string_view::npos ? 0 : anchor_at;
    std::map<std::string, std::int64_t> totals;
    std::size_t located = 0;
    std::optional<std::size_t> first_located;
    if (data.size() >= anchor + 16) {
        for (const auto& guid : guids) {
            // Only the first occurrence after the anchor is used for each GUID.
            const auto at = data.find(guid, anchor);
            if (at == std::string_view::npos) continue;
            ++located;
            if (!first_located) first_located = at;
            // The totals are shared by the containers: 30 of an item in one and 20 in another give
            // a single line of 50.
            add_container_items(data, at + 16, totals);
        }
    }
    std::string note;
    // The cases follow the order of the steps, so the note names the first one that yielded
    // nothing: the file, its containers, then their items.
    if (!save_path) {
        note = fmt::format("Save joueur Players/{}*.sav introuvable — inventaire indisponible. {}", *key, diagnostic);
    } else if (guids.empty()) {
        note = fmt::format("Aucun conteneur trouvé dans le save joueur (structure inattendue). {}", diagnostic);
    } else if (totals.empty()) {
        std::string sample = no_blob_text();
        if (first_located) {
            if (const auto blob = find_raw_data(data, *first_located + 16)) {
                sample = raw_data_preview(data, blob->first, blob->second);
            }
        }
        note = fmt::format("{} conteneur(s), {} localisé(s), 0 item lu. blob1=[{}]", guids.size(), located, sample);
    } else {
        note = fmt::format("{} conteneur(s) joueur, {} localisé(s) dans le world save.", guids.size(), located);
    }
    // The resolved key is returned here, while the early return above gives back the id as it was
    // received.
    return PalworldPlayerInventory{*key, item_lines(totals), true, std::move(note)};
}

std::vector<std::string> collect_container_ids(std::string_view save) {
    std::vector<std::string> guids;
    for (std::size_t i = 0; i + 4 <= save.size();) {
        const auto name = read_fstring(save, i);
        if (!name) {
            ++i;
            continue;
        }
        // The outer scan resumes right after this name, not after the window, so another container
        // name inside the window is still seen.
        i = name->end;
        if (name->text.size() < 11 || !name->text.ends_with("ContainerId")) continue;
        const std::size_t limit = std::min(save.size(), name->end + kContainerIdWindow);
        for (std::size_t p = name->end; p + 4 <= limit;) {
            const auto s = read_fstring(save, p);
            if (!s) {
                ++p;
                continue;
            }
            if (s->text != "Guid") {
                p = s->end;
                continue;
            }
            if (const auto at = first_guid_window(save, s->end)) {
                auto guid = std::string(save.substr(*at, 16));
                // A GUID met twice is kept once; otherwise the caller would count that container's
                // items twice.
                if (std::find(guids.begin(), guids.end(), guid) == guids.end()) guids.push_back(std::move(guid));
            }
            // Only the first "Guid" after the name is considered, whether or not an identifier was
            // read from it.
            break;
        }
    }
    return guids;
}

// Serves the note on an inventory with no items. Unlike add_container_items it asks for neither
// "Slots" nor a readable item, so it can show bytes the other scan rejected.
std::optional<std::pair<std::size_t, std::size_t>> find_raw_data(std::string_view data, std::size_t start) {
    const std::size_t limit = std::min(data.size(), start + kRawDataWindow);
    for (std::size_t p = start; p + 4 <= limit;) {
        const auto name = read_fstring(data, p);
        if (!name) {
            ++p;
            continue;
        }
        p = name->end;
        if (name->text != "RawData") continue;
        const auto array = read_byte_array_property(data, name->end);
        if (!array) continue;
        // Arrays of 7 bytes or fewer are skipped and the search goes on behind them. The pair is
        // the offset in `data` and the length.
        if (array->count > 7) return std::pair{array->start, array->count};
        p = array->end;
    }
    return std::nullopt;
}

// The label gives the full length though at most 48 bytes are previewed: an array of 200 starts
// with "200o:". `start` must not exceed the size of `data`, or substr throws.
std::string raw_data_preview(std::string_view data, std::size_t start, std::size_t count) {
    return fmt::format("{}o:{}", count, hex_preview(data.substr(start, std::min<std::size_t>(count, 48)), 48));
}

// Fills the sample when no container was located, or when find_raw_data found nothing after the
// first one.
std::string no_blob_text() {
    return "aucun blob";
}

}  // namespace qzn
