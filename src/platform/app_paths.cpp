#include "platform/app_paths.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "config/app_context.hpp"

namespace qzn::paths {
namespace {

std::filesystem::path env_path(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::filesystem::path(v) : std::filesystem::path();
}

std::filesystem::path home_dir() {
    auto home = env_path("HOME");
    if (home.empty()) throw std::runtime_error("HOME is not set");
    return home;
}

}  // namespace

std::filesystem::path data_dir() {
    auto base = env_path("XDG_DATA_HOME");
    if (base.empty() || base.is_relative()) base = home_dir() / ".local" / "share";
    return base / std::string(config::kIdentifier);
}

std::filesystem::path config_home() {
    auto base = env_path("XDG_CONFIG_HOME");
    if (base.empty() || base.is_relative()) base = home_dir() / ".config";
    return base;
}

std::filesystem::path temp_dir() {
    auto dir = env_path("TMPDIR");
    return dir.empty() || dir.is_relative() ? std::filesystem::path("/tmp") : dir;
}

std::filesystem::path executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace qzn::paths
