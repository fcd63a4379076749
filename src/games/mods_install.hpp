#pragma once
// The local Minecraft installation's mods folder: where it is, the one rule
// that turns a received name into a mod file name, the ".disabled" switch and
// the folder's listing, deletion and toggle commands.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/module.hpp"
#include "platform/net_guard.hpp"

namespace qzn {

// "$APPDATA/.minecraft" when APPDATA is set, else "$HOME/.minecraft" (the
// game's own folder on Linux). Fails with "Variable d'environnement APPDATA
// introuvable." when neither is set to valid Unicode. Creates nothing.
std::filesystem::path local_minecraft_dir();

// The "mods" folder of local_minecraft_dir(); computed at every use, never created.
std::filesystem::path local_mods_dir();

// The mod file name for a received name: trimmed, backslashes read as
// slashes, the last segment kept, characters other than letters, digits,
// " ()+-._" dropped; fails with "Nom de fichier invalide.", "Nom de fichier
// trop long (max 128)." or "Seuls les fichiers .jar sont acceptés.".
std::string check_jar_file_name(std::string_view name);

// Whether `path` lies inside `root`, comparing whole components; both are
// expected in canonical form.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& root);

// A path as text, characters that cannot be represented read as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The mod catalogue's file hosts, media files first (the build setting).
const std::vector<std::string>& curseforge_download_hosts();

// The parsed address when it is written "https://" in lower case and its
// host is one of curseforge_download_hosts(); else fails with "URL CurseForge
// doit être en HTTPS.", "URL invalide : {e}" or "Domaine non autorisé
// ({host}). Whitelist CurseForge : [...]". Every redirect hop passes it too.
platform::ParsedUrl check_mod_download_url(std::string_view url);

const ModuleDescriptor& mods_install_module();

}  // namespace qzn
