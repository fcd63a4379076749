#include "tools/palworld_saves.hpp"

#include <exception>
#include <string>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "servers/palworld_save.hpp"
#include "tools/palworld_reports.hpp"

namespace qzn {

namespace {

constexpr const char* kNoDataDir = "Dossier de données du serveur inconnu (data_dir vide).";

std::string trimmed(std::string_view text) {
    return std::string(trim_ws(text));
}

std::string required_data_dir(std::string text) {
    if (text.empty()) fail(kNoDataDir);
    return text;
}

// Runs a report on this command's worker. The report's own sentences pass
// through; anything else that stops it is told as an interrupted read.
template <typename Report>
auto run_report(Ctx& ctx, Report&& report) -> decltype(report(nullptr)) {
    const auto oodle = palworld_oodle_decoder(ctx.runtime());
    try {
        return report(oodle.get());
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail("Tâche de lecture interrompue : {}", e.what());
    }
}

// The server's data folder, on this machine.
struct DataDirArgs {
    std::string data_dir;
};
constexpr std::string_view record_name(const DataDirArgs*) {
    return "DataDirArgs";
}
template <typename V, typename R>
requires same_record<R, DataDirArgs>
void visit(V& v, R& r) {
    v.field("dataDir", r.data_dir);
}

struct PlayerPalsArgs {
    std::string data_dir;
    std::string player_uid;
};
constexpr std::string_view record_name(const PlayerPalsArgs*) {
    return "PlayerPalsArgs";
}
template <typename V, typename R>
requires same_record<R, PlayerPalsArgs>
void visit(V& v, R& r) {
    v.field("dataDir", r.data_dir);
    v.field("playerUid", r.player_uid);
}

// The player's items are found by his UID, or by his name when the UID
// names no save.
struct PlayerInventoryArgs {
    std::string data_dir;
    std::string player_uid;
    std::string player_name;
};
constexpr std::string_view record_name(const PlayerInventoryArgs*) {
    return "PlayerInventoryArgs";
}
template <typename V, typename R>
requires same_record<R, PlayerInventoryArgs>
void visit(V& v, R& r) {
    v.field("dataDir", r.data_dir);
    v.field("playerUid", r.player_uid);
    v.field("playerName", r.player_name);
}

PalworldPlayerPals palworld_player_pals(Ctx& ctx, const Caller&, const PlayerPalsArgs& r) {
    const auto data_dir = required_data_dir(trimmed(r.data_dir));
    const auto uid = trimmed(r.player_uid);
    return run_report(
        ctx, [&](const PalworldOodleDecoder* oodle) { return build_player_pals_report(data_dir, uid, oodle); });
}

PalworldPlayerInventory palworld_player_inventory(Ctx& ctx, const Caller&, const PlayerInventoryArgs& r) {
    const auto data_dir = required_data_dir(trimmed(r.data_dir));
    const auto uid = trimmed(r.player_uid);
    const auto name = trimmed(r.player_name);
    return run_report(
        ctx, [&](const PalworldOodleDecoder* oodle) { return read_palworld_inventory(data_dir, uid, name, oodle); });
}

PalworldWorldStats palworld_world_stats(Ctx& ctx, const Caller&, const DataDirArgs& r) {
    const auto data_dir = required_data_dir(trimmed(r.data_dir));
    return run_report(ctx, [&](const PalworldOodleDecoder* oodle) { return world_stats_task(data_dir, oodle); });
}

std::vector<PalworldPlayerEntry> palworld_player_levels(Ctx& ctx, const Caller&, const DataDirArgs& r) {
    const auto data_dir = required_data_dir(trimmed(r.data_dir));
    return run_report(ctx, [&](const PalworldOodleDecoder* oodle) { return player_levels_task(data_dir, oodle); });
}

}  // namespace

const ModuleDescriptor& palworld_saves_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "palworld_player_pals", .fn = bind<palworld_player_pals>()},
        {.name = "palworld_player_inventory", .fn = bind<palworld_player_inventory>()},
        {.name = "palworld_world_stats", .fn = bind<palworld_world_stats>()},
        {.name = "palworld_player_levels", .fn = bind<palworld_player_levels>()},
    };
    static constexpr ModuleDescriptor kModule{"palworld_saves", kCommands};
    return kModule;
}

}  // namespace qzn
