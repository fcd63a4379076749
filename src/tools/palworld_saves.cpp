#include "tools/palworld_saves.hpp"

#include <exception>
#include <string>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "servers/palworld_save.hpp"
#include "tools/palworld_reports.hpp"

namespace qzn {

namespace {

constexpr const char* kNoDataDir = "Dossier de données du serveur inconnu (data_dir vide).";

std::string trimmed(const Args& a, std::string_view key) {
    return std::string(trim_ws(a.str(key)));
}

std::string required_data_dir(std::string text) {
    if (text.empty()) fail(kNoDataDir);
    return text;
}

// Runs a report on this command's worker. The report's own sentences pass
// through; anything else that stops it is told as an interrupted read.
template <typename Report>
json run_report(Ctx& ctx, Report&& report) {
    const auto oodle = palworld_oodle_decoder(ctx.runtime());
    try {
        return report(oodle.get());
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail("Tâche de lecture interrompue : {}", e.what());
    }
}

json palworld_player_pals(Ctx& ctx, const Args& a) {
    auto data_dir = trimmed(a, "dataDir");
    const auto uid = trimmed(a, "playerUid");
    data_dir = required_data_dir(std::move(data_dir));
    return run_report(
        ctx, [&](const PalworldOodleDecoder* oodle) { return build_player_pals_report(data_dir, uid, oodle); });
}

json palworld_player_inventory(Ctx& ctx, const Args& a) {
    auto data_dir = trimmed(a, "dataDir");
    const auto uid = trimmed(a, "playerUid");
    const auto name = trimmed(a, "playerName");
    data_dir = required_data_dir(std::move(data_dir));
    return run_report(
        ctx, [&](const PalworldOodleDecoder* oodle) { return read_palworld_inventory(data_dir, uid, name, oodle); });
}

json palworld_world_stats(Ctx& ctx, const Args& a) {
    const auto data_dir = required_data_dir(trimmed(a, "dataDir"));
    return run_report(ctx, [&](const PalworldOodleDecoder* oodle) { return world_stats_task(data_dir, oodle); });
}

json palworld_player_levels(Ctx& ctx, const Args& a) {
    const auto data_dir = required_data_dir(trimmed(a, "dataDir"));
    return run_report(ctx, [&](const PalworldOodleDecoder* oodle) { return player_levels_task(data_dir, oodle); });
}

}  // namespace

const ModuleDescriptor& palworld_saves_module() {
    static constexpr CommandBinding kCommands[] = {
        {"palworld_player_pals", palworld_player_pals},
        {"palworld_player_inventory", palworld_player_inventory},
        {"palworld_world_stats", palworld_world_stats},
        {"palworld_player_levels", palworld_player_levels},
    };
    static constexpr ModuleDescriptor kModule{"palworld_saves", kCommands};
    return kModule;
}

}  // namespace qzn
