#pragma once
// The client's folders on this machine. The data folder follows the XDG
// convention and is named after the application identifier.
#include <filesystem>

namespace qzn::paths {

// $XDG_DATA_HOME/com.quenzo.app, else ~/.local/share/com.quenzo.app. Not
// created here; throws std::runtime_error when no home folder is known.
std::filesystem::path data_dir();
// $XDG_CONFIG_HOME, else ~/.config (the autostart entry lives below it).
std::filesystem::path config_home();
// The user's temporary folder: $TMPDIR, else /tmp.
std::filesystem::path temp_dir();
// The folder of the running executable (its tools folder sits beside it).
std::filesystem::path executable_dir();

}  // namespace qzn::paths
